/*
 * Builds the application-server object of one client connection: a single session that the three
 * providers and every method lambda share, with the providers registered under their names.
 * Connect establishes the login through the session, and most other methods call RequireLogin
 * before they act. SvrData returns ServerValues, which reads the logged-in session's program and
 * rights as CRLF-ended "NAME=value" lines. CreateServerObject maps a ProgID, ignoring case, to a
 * newly allocated object, or to null for any other name.
 */
#include "appserver/AppServer.h"

#include "appserver/HostServices.h"
#include "appserver/ServerText.h"
#include "platform/sys/Exceptions.h"

const char* const kAppServerProgId = "AppSv01S.Class1";
const char* const kLookupServerProgId = "F2WindowS.Class1";
const char* const kServicesProgId = "ServicesS.Class1";

// FSession must be set up before the providers that take *FSession, and it is, because members are
// initialised in declaration order and FSession is declared first.
TAppServer::TAppServer(TServerConfig config)
    : FSession(std::make_unique<TSession>(std::move(config))),
      FItems(std::make_unique<TItemProvider>(*FSession)),
      FColours(std::make_unique<TColourProvider>(*FSession)),
      FSchemes(std::make_unique<TSavedSchemes>(*FSession)) {
  // Lambdas that capture s by reference refer to the heap session owned by FSession, so they stay
  // valid after the constructor returns, for as long as the object lives.
  TSession& s = *FSession;
  FProviders.Register("pvdMain", FItems.get());
  FProviders.Register("pvdColor", FColours.get());
  FProviders.Register("pvdConSave", FSchemes.get());
  DefineProviderMembers(*this, FProviders);

  DefineMethod("Connect", [&s](TVariantArgs a) {
    RequireArgs(a, 1, "Connect");
    const Variant& login = a[0].Deref();
    // The array must have a high bound of at least 3, so that element 3 (the database) can be
    // read.
    if (!login.IsArray() || VarArrayHighBound(login, 1) < 3)
      throw EOleError("Connect expects [program, user, company, database, ...]");
    std::string user = ElementText(login, 1, s.CodePage()), company = ElementText(login, 2, s.CodePage());
    // Over TCP the user is the one the connection's login ticket names; a
    // refused attempt ends the earlier login.
    if (!s.TicketAllows(user, company)) {
      s.Logout();
      // 1 tells the caller the login was refused; anything else comes from Login, and the header
      // names 0 as accepted.
      return Variant(1);
    }
    return Variant(s.Login(ElementText(login, 0, s.CodePage()), user, company, ElementText(login, 3, s.CodePage())));
  });
  DefineMethod("SvrData", [this](TVariantArgs) { return WideResult(ServerValues()); });
  DefineMethod("Whatis", [&s](TVariantArgs a) {
    RequireArgs(a, 1, "Whatis");
    s.RequireLogin();
    // Upper-casing lets "today" and "Today" both match.
    std::string what = UpperAscii(ArgText(a[0], s.CodePage()));
    if (what == "TODAY") return Variant(TSession::Today());
    // The SQL Server dialect: the server translates it for its database.
    if (what == "SQLTYPE") return Variant(0);
    if (what == "SEQNO") return Variant(s.SeqNo);
    throw EOleError("Whatis does not know " + what);
  });
  DefineMethod("GetRecCount", [this](TVariantArgs) { return Variant(static_cast<int>(FItems->RecordCount())); });
  // The demo installation has no base-data limits: every line is allowed.
  // The condition is never run.
  DefineMethod("GetBaseLimitedRecs", [&s](TVariantArgs a) {
    RequireArgs(a, 3, "GetBaseLimitedRecs");
    s.RequireLogin();
    return Variant::Null();
  });
  DefineMethod("SetTopRow", [&s](TVariantArgs a) {
    RequireArgs(a, 1, "SetTopRow");
    s.RequireLogin();
    // Empty or null gives 0, and a negative count is clamped to 0, so -5 stores 0.
    int rows = a[0].Deref().IsEmptyOrNull() ? 0 : a[0].AsInteger();
    s.TopRow = rows > 0 ? rows : 0;
    return Variant();
  });
  DefineMethod("SetIsSeq", [&s](TVariantArgs a) {
    RequireArgs(a, 1, "SetIsSeq");
    s.RequireLogin();
    // Empty or null turns the flag off.
    s.IsSeq = !a[0].Deref().IsEmptyOrNull() && a[0].AsBoolean();
    return Variant();
  });
  DefineMethod("GetFormat", [&s](TVariantArgs a) {
    RequireArgs(a, 2, "GetFormat");
    s.RequireLogin();
    std::string company = ArgText(a[0], s.CodePage()), program = ArgText(a[1], s.CodePage());
    // SameText ignores case, and the query binds the session's own company rather than the
    // argument.
    if (!SameText(company, s.Company())) throw EOleError("Access denied: settings of another company");
    auto q = s.Db().Prepare("SELECT FM003 FROM ADMFM WHERE FM001=? AND FM002=?");
    q->Bind(1, TDbValue::Of(s.Company()));
    q->Bind(2, TDbValue::Of(program));
    // When no row matches, the reply is an empty string rather than an error.
    return WideResult(q->Step() ? q->Column(0).AsText() : std::string());
  });
  DefineMethod("LoadTable", [this](TVariantArgs a) {
    RequireArgs(a, 1, "LoadTable");
    return WideResult(FSchemes->Load(a[0]));
  });
  DefineMethod("InsertConTable", [this](TVariantArgs a) {
    RequireArgs(a, 1, "InsertConTable");
    return WideResult(FSchemes->Insert(a[0]));
  });
  DefineMethod("DeleteConTable", [this](TVariantArgs a) {
    RequireArgs(a, 1, "DeleteConTable");
    return WideResult(FSchemes->Delete(a[0]));
  });
  DefineMethod("ChangeConName", [this](TVariantArgs a) {
    RequireArgs(a, 2, "ChangeConName");
    return WideResult(FSchemes->Rename(a[0], a[1]));
  });
}

TAppServer::~TAppServer() = default;

// Throws unless a login was accepted and the session has a program, so every returned line
// describes that program.
std::string TAppServer::ServerValues() const {
  const TSession& s = *FSession;
  s.RequireLogin();
  const TProgramDef* p = s.Program();
  if (!p) throw EOleError("The session serves no program");
  std::string lines;
  auto line = [&lines](const char* name, const std::string& value) { lines += std::string(name) + "=" + value + "\r\n"; };
  line("M11_TABLE", p->HeadTable);
  line("M11_KEY", p->HeadKey);
  line("M11_SELECT", p->HeadSelect);
  line("D11_TABLE", p->LineTable);
  line("D11_KEY", p->LineKey);
  line("D11_SELECT", p->LineSelect);
  // These four names are always sent, each with an empty value.
  for (const char* empty : {"H11_TABLE", "H11_KEY", "F11_TABLE", "F11_KEY"}) line(empty, "");
  line("USER_GROUP", s.UserGroup());
  line("POWER_DATA", s.PowerData());
  line("GROUP_LIST", s.GroupList());
  line("EX_POWER", s.ExPower());
  line("BaseLimited", s.BaseLimited());
  // Never below 1: a packet size of 0 would fetch nothing.
  line("MAX_RECORD", std::to_string(p->MaxRecord > 0 ? p->MaxRecord : 20));
  return lines;
}

TLookupServer::~TLookupServer() = default;

// The caller owns the returned object; an unknown ProgID gives nullptr, not an exception.
TAutoObject* CreateServerObject(std::string_view progId, const TServerConfig& config) {
  if (SameText(progId, kAppServerProgId)) return new TAppServer(config);
  if (SameText(progId, kServicesProgId)) return new THostServices(config);
  if (SameText(progId, kLookupServerProgId)) return new TLookupServer;
  return nullptr;
}
