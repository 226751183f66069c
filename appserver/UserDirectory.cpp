#include "appserver/UserDirectory.h"

#include <crypt.h>

#include <algorithm>
#include <cstring>

#include "appserver/ClientConnection.h"
#include "appserver/LoginFailures.h"
#include "appserver/ServerText.h"
#include "appserver/Session.h"
#include "platform/sys/Exceptions.h"

namespace {

// Per user name and per peer address: many names from one address, or one
// name from many addresses, are slowed down alike.
TLoginFailures& UserFailures() {
  static TLoginFailures failures;
  return failures;
}

TLoginFailures& AddressFailures() {
  static TLoginFailures failures;
  return failures;
}

// The longest user code the user column holds, in stored bytes.
constexpr size_t kUserCodeBytes = 10;

std::string StoredHash(TDbConnection& db, const std::string& user) {
  auto s = db.Prepare("SELECT PW002 FROM QMRPW WHERE PW001=?");
  s->Bind(1, TDbValue::Of(user));
  return s->Step() ? s->Column(0).AsText() : std::string();
}

// A hash that matches no password, so that an unknown user costs as much
// time as a known one.
const std::string& DummyHash() {
  static const std::string hash = HashPassword("no user has this password");
  return hash;
}

}  // namespace

std::string HashPassword(const std::string& password) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt)) throw EOleError("No password salt available");
  crypt_data data{};
  // crypt_rn answers null on failure instead of a failure token, and is not
  // one of the functions the sanitizers replace (whose originals they cannot
  // find when the library is loaded after start).
  const char* hash = crypt_rn(password.c_str(), salt, &data, sizeof data);
  if (!hash || hash[0] == '*') throw EOleError("Password hashing failed");
  return hash;
}

bool PasswordMatches(const std::string& password, const std::string& hash) {
  if (hash.empty()) return false;
  crypt_data data{};
  const char* again = crypt_rn(password.c_str(), hash.c_str(), &data, sizeof data);
  if (!again || again[0] == '*') return false;
  size_t length = std::strlen(again);
  if (length != hash.size()) return false;
  unsigned char difference = 0;
  for (size_t i = 0; i < length; ++i) difference |= static_cast<unsigned char>(again[i] ^ hash[i]);
  return difference == 0;
}

void SetUserPassword(TDbConnection& db, const std::string& user, const std::string& password) {
  auto s = db.Prepare(UpsertSql(db.Kind(), "QMRPW", {"PW001", "PW002"}, {"PW001"}, "VALUES (?, ?)"));
  s->Bind(1, TDbValue::Of(user));
  s->Bind(2, TDbValue::Of(HashPassword(password)));
  s->Step();
}

int LoginDelayMilliseconds(int failures) {
  // The first two mistakes are free; then a quarter second more per failure,
  // up to three seconds.
  if (failures < 2) return 0;
  int delay = (failures - 1) * 250;
  return delay > 3000 ? 3000 : delay;
}

void ResetLoginFailures() {
  UserFailures().Reset();
  AddressFailures().Reset();
}

size_t LoginFailureEntries() { return UserFailures().Size() + AddressFailures().Size(); }

namespace {

// Refuses the attempt and counts it against the address, and against the
// user name when it is one the user column could hold.
int Refuse(const std::string& user, const std::string& address) {
  if (!user.empty()) UserFailures().Fail(user);
  AddressFailures().Fail(address);
  return kLoginRefused;
}

}  // namespace

int PasswordLogin(TSession& session, const std::string& user, const std::string& password,
                  const std::string& company) {
  // Any attempt ends the session's earlier login, whatever it answers.
  session.Logout();
  // Over TCP the answer is held back by the connection, not by a sleeping
  // worker: a guesser's connections wait, everybody else is answered. In
  // process the caller is the installation itself.
  std::string address = session.Client() ? session.Client()->Peer() : std::string("in process");
  int delay = LoginDelayMilliseconds(std::max(UserFailures().Count(user), AddressFailures().Count(address)));
  if (session.Client()) session.Client()->HoldReply(delay);
  if (Utf8ToCodePage(user, session.CodePage()).size() > kUserCodeBytes) return Refuse("", address);
  std::string hash = StoredHash(session.Db(), user);
  bool matches = PasswordMatches(password, hash.empty() ? DummyHash() : hash) && !hash.empty();
  if (!matches) return Refuse(user, address);
  auto s = session.Db().Prepare("SELECT MB003 FROM QMRMB WHERE MB001=?");
  s->Bind(1, TDbValue::Of(company));
  if (!s->Step()) return kLoginNoCompany;
  std::string database = s->Column(0).AsText();
  int answer = session.Login("", user, company, database);
  if (answer == 1) return Refuse(user, address);
  if (answer != 0) return kLoginNoCompany;
  UserFailures().Clear(user);
  return kLoginAccepted;
}

Variant UserPrograms(TSession& session) {
  session.RequireLogin();
  auto s = session.Db().Prepare("SELECT RT002, RT003 FROM QMRRT WHERE RT001=? ORDER BY RT002");
  s->Bind(1, TDbValue::Of(session.User()));
  std::vector<Variant> rows;
  while (s->Step()) rows.push_back(DbRow(*s));
  return rows.empty() ? Variant() : VarArrayFrom(std::move(rows));
}

Variant UserPhrases(TSession& session) {
  session.RequireLogin();
  auto s = session.Db().Prepare("SELECT PH003 FROM QMRPH WHERE PH001=? AND PH002=? ORDER BY PH003");
  s->Bind(1, TDbValue::Of(session.User()));
  s->Bind(2, TDbValue::Of(session.Company()));
  std::vector<Variant> phrases;
  while (s->Step()) phrases.push_back(WideResult(s->Column(0).AsText()));
  return VarArrayFrom(std::move(phrases));
}

void AddUserPhrase(TSession& session, const std::string& phrase) {
  session.RequireLogin();
  if (phrase.empty()) return;
  // The phrase column's size, in stored bytes.
  if (Utf8ToCodePage(phrase, session.CodePage()).size() > 255) throw EOleError("A phrase is longer than 255 bytes");
  // Every column is key: an existing phrase is left as it is.
  auto s = session.Db().Prepare(
      UpsertSql(session.Db().Kind(), "QMRPH", {"PH001", "PH002", "PH003"}, {"PH001", "PH002", "PH003"}, "VALUES (?, ?, ?)"));
  s->Bind(1, TDbValue::Of(session.User()));
  s->Bind(2, TDbValue::Of(session.Company()));
  s->Bind(3, TDbValue::Of(phrase));
  s->Step();
}

void DeleteUserPhrase(TSession& session, const std::string& phrase) {
  session.RequireLogin();
  auto s = session.Db().Prepare("DELETE FROM QMRPH WHERE PH001=? AND PH002=? AND PH003=?");
  s->Bind(1, TDbValue::Of(session.User()));
  s->Bind(2, TDbValue::Of(session.Company()));
  s->Bind(3, TDbValue::Of(phrase));
  s->Step();
}
