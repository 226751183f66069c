// Base of the server's automation objects: whatever goes wrong inside a
// member (a refused statement, a database error) reaches the caller as an
// automation error with its text, in process exactly as over a connection.
#pragma once

#include "platform/automation/AutoObject.h"

class TServerObject : public TDispatchObject {
 public:
  Variant Invoke(std::string_view member, unsigned kind, TVariantArgs args) override;

 protected:
  ~TServerObject() override;
};
