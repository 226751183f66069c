/*
 * Holds one client's login, rights and lazily opened database connection. Login checks the user
 * against QMRMA and the company against QMRMB, then loads the program's rights from QMRRT and the
 * user's groups from QMRGP. HasRight reads elements of the loaded rights string, and the record
 * and modify checks combine those elements. Interrupt may run from another thread, so FDb and
 * FInterrupted are guarded by FDbLock.
 */
#include "appserver/Session.h"

#include <sys/time.h>

#include <cctype>
#include <cstdio>
#include <vector>
#include <ctime>

#include "appserver/ClientConnection.h"
#include "platform/sys/Exceptions.h"

TSession::TSession(TServerConfig config) : FConfig(std::move(config)) {
  // This is paired with Remove in the destructor. In process, Client is null and nothing is
  // registered.
  if (FConfig.Client) FConfig.Client->Add(this);
}

// The connection opens at the first use (the login): an object created but
// never logged in holds no database connection.
TDbConnection& TSession::Db() {
  if (!FDb) {
    // The connection is opened outside the lock, so a slow connect does not hold up Interrupt.
    std::unique_ptr<TDbConnection> db = OpenDatabase(FConfig.Db);
    std::lock_guard<std::mutex> guard(FDbLock);
    FDb = std::move(db);
    // An Interrupt that arrived before the connection existed only set FInterrupted, so it is
    // applied to the new connection here.
    if (FInterrupted) FDb->Interrupt();
  }
  return *FDb;
}

void TSession::Interrupt() {
  std::lock_guard<std::mutex> guard(FDbLock);
  FInterrupted = true;
  if (FDb) FDb->Interrupt();
}

bool TSession::TicketAllows(const std::string& user, const std::string& company) const {
  return !FConfig.Client || FConfig.Client->Allows(user, company);
}

TSession::~TSession() {
  // Out of the connection's reach before the database goes.
  if (FConfig.Client) FConfig.Client->Remove(this);
}

namespace {

// Binds args to placeholders 1, 2, ... in order and answers the first column of the first row. The
// found flag tells an empty value apart from no row at all.
std::string One(TDbConnection& db, const std::string& sql, std::initializer_list<std::string> args, bool& found) {
  auto s = db.Prepare(sql);
  int i = 1;
  for (const std::string& a : args) s->Bind(i++, TDbValue::Of(a));
  found = s->Step();
  return found ? s->Column(0).AsText() : std::string();
}

}  // namespace

int TSession::Login(const std::string& program, const std::string& user, const std::string& company,
                    const std::string& database) {
  Logout();
  bool found = false;
  std::string group = One(Db(), "SELECT MA003 FROM QMRMA WHERE MA001=?", {user}, found);
  if (!found) return 1;
  // The company decides the database: a client cannot pick another one.
  std::string companyDatabase = One(Db(), "SELECT MB003 FROM QMRMB WHERE MB001=?", {company}, found);
  if (!found || companyDatabase != database) return 2;
  const TProgramDef* def = nullptr;
  if (!program.empty()) {
    def = FindProgram(program);
    if (!def) return 3;
  }
  FProgram = def;
  FUser = user;
  FCompany = company;
  FDatabase = database;
  FUserGroup = group;
  FPowerData.clear();
  FExPower.clear();
  // These are the values kept when QMRRT has no row for this user and program: no rights, and
  // BaseLimited "N".
  FBaseLimited = "N";
  if (def) {
    auto s = Db().Prepare("SELECT RT003, RT004, RT005 FROM QMRRT WHERE RT001=? AND RT002=?");
    s->Bind(1, TDbValue::Of(user));
    s->Bind(2, TDbValue::Of(def->Code));
    if (s->Step()) {
      FPowerData = s->Column(0).AsText();
      FExPower = s->Column(1).AsText();
      FBaseLimited = s->Column(2).AsText();
    }
  }
  FGroupList.clear();
  auto groups = Db().Prepare("SELECT GP002 FROM QMRGP WHERE GP001=? ORDER BY GP002");
  groups->Bind(1, TDbValue::Of(user));
  while (groups->Step()) FGroupList += (FGroupList.empty() ? "'" : ",'") + groups->Column(0).AsText() + "'";
  FLoggedIn = true;
  if (FConfig.Client) FConfig.Client->MarkLoggedIn();
  return 0;
}

void TSession::Logout() {
  FLoggedIn = false;
  FProgram = nullptr;
  FUser.clear();
  FCompany.clear();
  FDatabase.clear();
  FUserGroup.clear();
  FPowerData.clear();
  FGroupList.clear();
  FExPower.clear();
  FBaseLimited.clear();
}

void TSession::RequireLogin() const {
  if (!FLoggedIn) throw EOleError("Not connected: the session has no accepted login");
}

bool TSession::HasRight(int element) const {
  if (!FLoggedIn || !FProgram) return false;
  // POWER_DATA is "program,P1,P2,P3,P4,P5": P1 gives 30, P2 gives 31; in P3
  // positions 2-6 give 38-42, 7 and 8 give 32/34 and 33/35 ("Y"/"R"), 9
  // gives 36, 10-12 give 43-45; positions 1-7 of P4 and P5 give 46-52 and
  // 53-59.
  std::vector<std::string> fields;
  // Splits on every comma and keeps empty fields. An empty rights string gives one empty field, so
  // every element below is false.
  size_t start = 0;
  for (;;) {
    size_t comma = FPowerData.find(',', start);
    fields.push_back(FPowerData.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // True when the field exists, has at least position characters, and holds the wanted letter
  // there in either case ('y' counts as 'Y').
  auto at = [&fields](size_t field, size_t position, char wanted) {
    return field < fields.size() && position >= 1 && position <= fields[field].size() &&
           std::toupper(static_cast<unsigned char>(fields[field][position - 1])) == wanted;
  };
  // Element 30 reads field 1 and element 31 reads field 2, and that field must be exactly one "Y".
  // The size check runs only after at() has shown the field exists.
  if (element == 30 || element == 31) return at(static_cast<size_t>(element - 29), 1, 'Y') && fields[element - 29].size() == 1;
  if (element >= 38 && element <= 42) return at(3, static_cast<size_t>(element - 36), 'Y');
  if (element == 32 || element == 33) return at(3, static_cast<size_t>(element - 25), 'Y');
  // With P3 "NYYYYYRN", element 34 is true because position 7 is 'R', while element 32 is false.
  if (element == 34 || element == 35) return at(3, static_cast<size_t>(element - 27), 'R');
  if (element == 36) return at(3, 9, 'Y');
  if (element >= 43 && element <= 45) return at(3, static_cast<size_t>(element - 33), 'Y');
  if (element >= 46 && element <= 52) return at(4, static_cast<size_t>(element - 45), 'Y');
  if (element >= 53 && element <= 59) return at(5, static_cast<size_t>(element - 52), 'Y');
  return false;
}

namespace {

// The edit or delete right of a record: own (or no creator), the creator in
// one of the user's groups, or another's.
int RecordRight(const TSession& s, const std::string& creator, const std::string& group, int own, int groups, int others) {
  // Without right 31, every record counts as the user's own. Another user's record whose group is
  // in the list checks the groups element (47 for edit), and any other record checks the others
  // element (54).
  if (!s.HasRight(31) || creator.empty() || creator == s.User()) return own;
  const std::string& list = s.GroupList();
  bool inGroups = !group.empty() && (list.find("'" + group + "'") != std::string::npos ||
                                     list.find("\"" + group + "\"") != std::string::npos);
  return inGroups ? groups : others;
}

}  // namespace

bool TSession::MayEditRecord(const std::string& creator, const std::string& group) const {
  return HasRight(RecordRight(*this, creator, group, 38, 47, 54));
}

bool TSession::MayDeleteRecord(const std::string& creator, const std::string& group) const {
  return HasRight(RecordRight(*this, creator, group, 39, 48, 55));
}

// True when the user may edit his own records, or when rights depend on the creator and he may
// edit his groups' records or others'.
bool TSession::CanModify() const { return HasRight(38) || (HasRight(31) && (HasRight(47) || HasRight(54))); }

void TSession::RequireModifyRight() const {
  RequireLogin();
  if (!CanModify()) throw EOleError("Access denied: user " + FUser + " may not change the data of this program");
}

const TReadPolicy& TSession::Readable() const {
  static const TReadPolicy none;
  if (FProgram) return FProgram->Readable;
  // Host-service sessions serve every program of the catalogue.
  const TProgramDef* all = FindProgram("AMLM01");
  // Before login, or when the catalogue has no "AMLM01", the empty static policy is returned, so
  // nothing is readable.
  return FLoggedIn && all ? all->Readable : none;
}

// Today is the first eight characters of one stamp, so the date and time come from a single
// local-time reading.
std::string TSession::Today() { return AuditStamp().substr(0, 8); }

std::string TSession::AuditStamp() {
  timeval now{};
  gettimeofday(&now, nullptr);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char buffer[96];
  // Milliseconds come from tv_usec / 1000, so 09:05:03.042 gives "090503042" for hhmmsszzz.
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d%02d%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 1000));
  return buffer;
}
