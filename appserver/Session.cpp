#include "appserver/Session.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>

#include "platform/sys/Exceptions.h"

TSession::TSession(TServerConfig config) : FConfig(std::move(config)), FDb(OpenDatabase(FConfig.Db)) {}

TSession::~TSession() = default;

namespace {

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
  FLoggedIn = false;
  bool found = false;
  std::string group = One(*FDb, "SELECT MA003 FROM QMRMA WHERE MA001=?", {user}, found);
  if (!found) return 1;
  // The company decides the database: a client cannot pick another one.
  std::string companyDatabase = One(*FDb, "SELECT MB003 FROM QMRMB WHERE MB001=?", {company}, found);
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
  FBaseLimited = "N";
  if (def) {
    auto s = FDb->Prepare("SELECT RT003, RT004, RT005 FROM QMRRT WHERE RT001=? AND RT002=?");
    s->Bind(1, TDbValue::Of(user));
    s->Bind(2, TDbValue::Of(def->Code));
    if (s->Step()) {
      FPowerData = s->Column(0).AsText();
      FExPower = s->Column(1).AsText();
      FBaseLimited = s->Column(2).AsText();
    }
  }
  FGroupList.clear();
  auto groups = FDb->Prepare("SELECT GP002 FROM QMRGP WHERE GP001=? ORDER BY GP002");
  groups->Bind(1, TDbValue::Of(user));
  while (groups->Step()) FGroupList += (FGroupList.empty() ? "'" : ",'") + groups->Column(0).AsText() + "'";
  FLoggedIn = true;
  return 0;
}

void TSession::RequireLogin() const {
  if (!FLoggedIn) throw EOleError("Not connected: the session has no accepted login");
}

bool TSession::CanModify() const {
  // POWER_DATA is "program,P1,P2,P3,P4,P5"; the second position of P3 is the
  // edit right.
  if (!FLoggedIn || !FProgram) return false;
  size_t p = 0;
  for (int field = 0; field < 3; ++field) {
    p = FPowerData.find(',', p);
    if (p == std::string::npos) return false;
    ++p;
  }
  return p + 1 < FPowerData.size() && FPowerData[p + 1] == 'Y';
}

void TSession::RequireModifyRight() const {
  RequireLogin();
  if (!CanModify()) throw EOleError("Access denied: user " + FUser + " may not change the data of this program");
}

const TReadPolicy& TSession::Readable() const {
  static const TReadPolicy none;
  if (FProgram) return FProgram->Readable;
  // Host-service sessions serve every program of the catalogue.
  const TProgramDef* all = FindProgram("AMLM01");
  return FLoggedIn && all ? all->Readable : none;
}

std::string TSession::Today() { return AuditStamp().substr(0, 8); }

std::string TSession::AuditStamp() {
  timeval now{};
  gettimeofday(&now, nullptr);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02d%02d%02d%02d%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_usec / 1000));
  return buffer;
}
