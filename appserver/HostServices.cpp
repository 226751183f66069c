/*
 * Builds the "ServicesS.Class1" host services object: one session made from the config, plus a
 * table of named methods and two properties. Each method converts its Variant arguments to text in
 * the session's code page and hands the work to the session or to free functions. The lambdas
 * share that session and the FPasswordLogin flag. Login sets the flag, Connect clears it, and
 * GetTicket requires it. Login or Connect must come first; GetTicket and GetLoginInfo refuse a
 * session that has not logged in.
 */
#include "appserver/HostServices.h"

#include <ctime>

#include "appserver/ClientConnection.h"
#include "appserver/ServerFunctions.h"
#include "appserver/ServerText.h"
#include "appserver/UserDirectory.h"
#include "appserver/Validator.h"
#include "platform/sys/Exceptions.h"

namespace {

// Every text argument passes through here, so every method reads its strings in the login
// session's code page.
std::string Text(const TSession& session, const Variant& v) { return ArgText(v, session.CodePage()); }

}  // namespace

// The lambdas keep a reference to the session that the unique_ptr owns on the heap. That reference
// stays valid for as long as this object lives.
THostServices::THostServices(TServerConfig config) : FSession(std::make_unique<TSession>(std::move(config))) {
  TSession& s = *FSession;
  DefineMethod("Connect", [this, &s](TVariantArgs a) {
    RequireArgs(a, 1, "Connect");
    const Variant& login = a[0].Deref();
    // The array's first dimension must reach index 2, giving three elements. Any extra elements
    // are ignored.
    if (!login.IsArray() || VarArrayHighBound(login, 1) < 2) throw EOleError("Connect expects [user, company, database]");
    std::string user = Text(s, login[0]), company = Text(s, login[1]);
    // A Connect login never qualifies for GetTicket, even when an earlier Login set the flag.
    FPasswordLogin = false;
    // When the session's ticket check refuses this user and company, the session is logged out and
    // 1 is returned without calling Login.
    if (!s.TicketAllows(user, company)) {
      s.Logout();
      return Variant(1);
    }
    return Variant(s.Login("", user, company, Text(s, login[2])));
  });
  DefineMethod("CheckValue", [&s](TVariantArgs a) {
    RequireArgs(a, 5, "CheckValue");
    return Variant(ValidatorCheck(s, Text(s, a[0]), Text(s, a[1]), Text(s, a[2]), a[3], a[4].Deref()));
  });
  DefineMethod("QueryData", [&s](TVariantArgs a) {
    RequireArgs(a, 5, "QueryData");
    return Variant(ValidatorQuery(s, Text(s, a[0]), Text(s, a[1]), Text(s, a[2]), a[3], a[4].Deref()));
  });
  // No program of this server numbers its keys through the validator.
  DefineMethod("QueryMaxSeq", [](TVariantArgs a) {
    RequireArgs(a, 7, "QueryMaxSeq");
    // The seventh argument is written through its reference, so the caller's variable receives the
    // text.
    a[6].Deref() = Variant("unKnow");
    return Variant(false);
  });
  DefineMethod("GetSysInfo", [&s](TVariantArgs a) {
    RequireArgs(a, 1, "GetSysInfo");
    return SystemParameters(s, Text(s, a[0]));
  });
  DefineMethod("GETCOUNTER", [&s](TVariantArgs a) {
    RequireArgs(a, 3, "GETCOUNTER");
    return RunServerFunction(s, Text(s, a[0]), a[1], a[2]);
  });
  DefineMethod("GetLookupData", [&s](TVariantArgs a) {
    RequireArgs(a, 4, "GetLookupData");
    return LookupData(s, Text(s, a[0]), Text(s, a[1]), Text(s, a[3]));
  });
  DefineMethod("Login", [this, &s](TVariantArgs a) {
    RequireArgs(a, 1, "Login");
    FPasswordLogin = false;
    const Variant& login = a[0].Deref();
    if (!login.IsArray() || VarArrayHighBound(login, 1) < 2) throw EOleError("Login expects [user, password, company]");
    int answer = PasswordLogin(s, Text(s, login[0]), Text(s, login[1]), Text(s, login[2]));
    // The client connection records the proven user and company only when the answer is accepted
    // and a client connection exists.
    if (answer == kLoginAccepted && s.Client()) s.Client()->Proved(s.User(), s.Company());
    // The flag is taken from this answer alone, so a refused login after an accepted one clears
    // it.
    FPasswordLogin = answer == kLoginAccepted;
    return Variant(answer);
  });
  // Over TCP, the ticket the client's further connections present; in
  // process there is nothing to present it to.
  DefineMethod("GetTicket", [this, &s](TVariantArgs) {
    s.RequireLogin();
    // The login check runs before the flag check, so a session that has not logged in gets the
    // login error.
    if (!FPasswordLogin) throw EOleError("Access denied: a ticket needs a password login");
    if (!s.Client()) return Variant(u"");
    // The expiry is the current time in seconds plus the client's lifetime; for example, a time of
    // 1000 and a lifetime of 3600 give 4600.
    TLoginTicket ticket{s.User(), s.Company(), static_cast<int64_t>(std::time(nullptr)) + s.Client()->TicketLifetime()};
    return Variant(WideResult(SignLoginTicket(ticket, s.Client()->TicketKey())));
  });
  DefineMethod("GetLoginInfo", [&s](TVariantArgs) {
    s.RequireLogin();
    // Returns a three-element array in the order user, company, database.
    return VarArrayOf({WideResult(s.User()), WideResult(s.Company()), WideResult(s.Database())});
  });
  DefineMethod("GetPrograms", [&s](TVariantArgs) { return UserPrograms(s); });
  DefineMethod("GetPhrases", [&s](TVariantArgs) { return UserPhrases(s); });
  DefineMethod("AddPhrase", [&s](TVariantArgs a) {
    RequireArgs(a, 1, "AddPhrase");
    AddUserPhrase(s, Text(s, a[0]));
    return Variant();
  });
  DefineMethod("DeletePhrase", [&s](TVariantArgs a) {
    RequireArgs(a, 1, "DeletePhrase");
    DeleteUserPhrase(s, Text(s, a[0]));
    return Variant();
  });
  // Both properties store whatever Variant they are given and return it unchanged.
  DefineProperty(
      "ProductID", [this](TVariantArgs) { return FProductID; },
      [this](TVariantArgs, const Variant& v) { FProductID = v; });
  DefineProperty(
      "BaseLimited", [this](TVariantArgs) { return FBaseLimited; },
      [this](TVariantArgs, const Variant& v) { FBaseLimited = v; });
}

THostServices::~THostServices() = default;
