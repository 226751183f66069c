// "ServicesS.Class1": the server side of the host's services for the
// programs this server serves. The host's validator, counter and lookup
// window answer the module from here; the member shapes are the services'
// own, so a host may hand this object out as its validator and counter.
//
// Members (names ignore case):
//   Connect([user, company, database]) -> 0 accepted, else a refusal code
//   CheckValue(Table, TypeCode, Database, Keys, var Result) -> boolean
//   QueryData(Table, TypeCode, Database, Keys, var Result) -> boolean
//   QueryMaxSeq(Table, Fields, Values, Extra, Program, Database, var Seq) -> false, Seq "unKnow"
//   GetSysInfo(var Company) -> [0..1, 0..n-1] names and values
//   GETCOUNTER(var Name, var Params, Context) -> per server function
//   GetLookupData(Table, TypeCode, Keys, Text) -> [captions, row set]
//   Login([user, password, company]) -> 0 accepted, 1 refused (unknown user
//     and wrong password alike), 2 unknown company; logs in as Connect does
//   GetTicket -> over TCP, after Login: the signed login ticket the client's
//     further connections present (user, company, expiry); "" in process
//   GetLoginInfo -> [user, company, database] of the login
//   GetPrograms -> rows [program code, rights text] of the logged-in user
//   GetPhrases -> the user's phrases for the login's company;
//   AddPhrase(text), DeletePhrase(text)
//   properties ProductID, BaseLimited (kept, not used for answers)
// Every answer uses the session's login; a call naming another company or
// database finds nothing.
#pragma once

#include <memory>

#include "appserver/Session.h"
#include "appserver/ServerObject.h"

class THostServices : public TServerObject {
 public:
  explicit THostServices(TServerConfig config);

  TSession& Session() { return *FSession; }

 protected:
  ~THostServices() override;

 private:
  std::unique_ptr<TSession> FSession;
  Variant FProductID, FBaseLimited;
  bool FPasswordLogin = false;
};
