// Saved query schemes of the session's user: "pvdConSave" answers the schemes
// of the user and program chosen by LoadTable; InsertConTable,
// DeleteConTable and ChangeConName change them. A scheme belongs to its user:
// calls naming another user or program are refused.
#pragma once

#include <string>

#include "appserver/Session.h"
#include "platform/data/Provider.h"

class TSavedSchemes : public TDataProvider {
 public:
  explicit TSavedSchemes(TSession& session) : FSession(session) {}

  // Each answers "" or an error text, as the module expects.
  std::string Load(const Variant& args);
  std::string Insert(const Variant& args);
  std::string Delete(const Variant& args);
  std::string Rename(const Variant& from, const Variant& to);

  Variant DataRequest(const Variant&) override { return Variant(); }
  std::string GetRecords(int32_t count, int32_t& recsOut, uint32_t options) override;
  std::string ApplyUpdates(std::string_view delta, int32_t maxErrors, int32_t& errorCount) override;

 private:
  std::string Owner(const Variant& args, int userIndex, int programIndex);

  TSession& FSession;
  std::string FProgram;
  bool FLoaded = false;
};
