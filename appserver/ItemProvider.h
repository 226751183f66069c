// "pvdMain": the program's head rows (the head table's columns and the joined
// name) with their lines nested in "qryBody"; changes are resolved by
// TDeltaResolver.
#pragma once

#include "appserver/DeltaResolver.h"
#include "appserver/KeysetProvider.h"

class TItemProvider : public TKeysetProvider {
 public:
  explicit TItemProvider(TSession& session) : TKeysetProvider(session), FResolver(session) {}

  std::string ApplyUpdates(std::string_view delta, int32_t maxErrors, int32_t& errorCount) override {
    return FResolver.Apply(delta, maxErrors, errorCount);
  }
  TDeltaResolver& Resolver() { return FResolver; }

 protected:
  std::vector<TProviderColumn> HeadColumns() override;
  std::vector<TProviderColumn> LineColumns() override;
  std::string NestedName() const override { return "qryBody"; }

 private:
  TDeltaResolver FResolver;
};

// "pvdColor": per head, its key and one attribute text per coloured head
// component of the program's colour rules; per line ("qryBodyColor"), the
// line key and one text per coloured body component. Without rules it
// answers the keys alone, cheaply.
class TColourProvider : public TKeysetProvider {
 public:
  using TKeysetProvider::TKeysetProvider;

 protected:
  std::vector<TProviderColumn> HeadColumns() override;
  std::vector<TProviderColumn> LineColumns() override;
  std::string NestedName() const override { return "qryBodyColor"; }

 private:
  // CASE expressions of the enabled components of a section ("head", "body").
  std::vector<TProviderColumn> Rules(const std::string& section);
};
