// "AppSv01S.Class1", the application-server object of a client connection,
// and "F2WindowS.Class1", the lookup server the module only connects to.
//
// Members of AppSv01S (names ignore case), all but Connect for the accepted
// login only:
//   Connect([program, user, company, database, send-user flag, program flag]) -> 0 accepted
//   SvrData -> "NAME=value" lines: tables, keys, queries, rights of the program
//   Whatis/WhatIs("TODAY" | "SQLTYPE" | "SEQNO")
//   GetRecCount -> heads the current "pvdMain" request matches
//   GetBaseLimitedRecs(prefix, condition, count) -> null: no base-data limits
//   SetTopRow(n), SetIsSeq(flag)
//   GetFormat(company, program) -> form settings XML or ""
//   LoadTable([user, program]), InsertConTable([...7]), DeleteConTable([...3]),
//   ChangeConName([old, user, program], [new, user, program]) -> "" or error text
//   ProviderDataRequest / ProviderGetRecords / ProviderApplyUpdates for the
//   providers "pvdMain", "pvdColor" and "pvdConSave" (platform/data/Provider.h)
#pragma once

#include <memory>

#include "appserver/ItemProvider.h"
#include "appserver/SavedSchemes.h"
#include "appserver/ServerObject.h"
#include "appserver/Session.h"
#include "platform/data/Provider.h"

class TAppServer : public TServerObject {
 public:
  explicit TAppServer(TServerConfig config);

  TSession& Session() { return *FSession; }
  TItemProvider& Items() { return *FItems; }
  // The server values of the logged-in program, one "NAME=value" per line.
  std::string ServerValues() const;

 protected:
  ~TAppServer() override;

 private:
  std::unique_ptr<TSession> FSession;
  std::unique_ptr<TItemProvider> FItems;
  std::unique_ptr<TColourProvider> FColours;
  std::unique_ptr<TSavedSchemes> FSchemes;
  TProviderRegistry FProviders;
};

class TLookupServer : public TServerObject {
 protected:
  ~TLookupServer() override;
};

// The ProgIDs this server serves and a factory for them (null for others).
extern const char* const kAppServerProgId;
extern const char* const kLookupServerProgId;
extern const char* const kServicesProgId;
TAutoObject* CreateServerObject(std::string_view progId, const TServerConfig& config);
