// Signing in with a password, the user's programs and phrases, through the
// host services object as the work center calls it.
#include <gtest/gtest.h>

#include "appserver/AppServer.h"
#include "appserver/LoginFailures.h"
#include "appserver/UserDirectory.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/Exceptions.h"
#include "tests/appserver/server/TestDatabase.h"

namespace {

// Converts a returned Variant to UTF-8 so results can be compared with plain string literals.
std::string Utf8(const Variant& v) { return WideToUtf8(VarToWideStr(v)); }

class UserDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears the failure record that LoginFailureEntries reads, so the counts asserted in a test
    // do not include an earlier test's failed sign-ins.
    ResetLoginFailures();
    FConfig.Db = FDatabase.Settings();
    // The object is made from FConfig, so the test database's settings must be in place before
    // this call.
    FServices = Variant(CreateServerObject("ServicesS.Class1", FConfig));
  }
  // Sends user, password and company as one three-element array, and returns the result code that
  // is compared with the kLogin constants.
  int Login(const char* user, const char* password, const char* company = "DEMO") {
    return FServices.Invoke("Login", VarArrayOf({Variant(user), Variant(password), Variant(company)})).AsInteger();
  }
  TTestDatabase FDatabase{TDbKind::SQLite, 5};
  TServerConfig FConfig;
  Variant FServices;
};

TEST(PasswordHashes, AreSaltedYescryptComparedWhole) {
  std::string a = HashPassword("demo"), b = HashPassword("demo");
  EXPECT_EQ(0u, a.rfind("$y$", 0));
  // Two hashes of the same password differ, so each hash carries its own salt.
  EXPECT_NE(a, b);
  EXPECT_TRUE(PasswordMatches("demo", a));
  EXPECT_FALSE(PasswordMatches("Demo", a));
  EXPECT_FALSE(PasswordMatches("demo", ""));
  // Dropping the last character must fail, so the stored hash is compared in full.
  EXPECT_FALSE(PasswordMatches("demo", a.substr(0, a.size() - 1)));
}

TEST(PasswordHashes, RepeatedFailuresWaitLongerUpToALimit) {
  EXPECT_EQ(0, LoginDelayMilliseconds(0));
  EXPECT_EQ(0, LoginDelayMilliseconds(1));
  // The first failure adds no wait; waits begin with the second.
  EXPECT_LT(0, LoginDelayMilliseconds(2));
  EXPECT_LT(LoginDelayMilliseconds(3), LoginDelayMilliseconds(5));
  // Even at 1000 failures the wait stays at the 3000 ms ceiling.
  EXPECT_EQ(3000, LoginDelayMilliseconds(1000));
}

// Failures are forgotten a while after the last one, and however many names
// fail the table keeps a fixed size, losing the oldest first.
TEST(LoginFailureTable, ForgetsOldFailuresAndKeepsItsSize) {
  TLoginFailures failures;
  auto start = TLoginFailures::TClock::now();
  failures.Fail("QM", start);
  failures.Fail("QM", start + std::chrono::minutes(1));
  EXPECT_EQ(failures.Count("QM", start + std::chrono::minutes(2)), 2);
  // The last failure was at minute 1, so at minute 17, sixteen minutes later, both failures have
  // been forgotten.
  EXPECT_EQ(failures.Count("QM", start + std::chrono::minutes(17)), 0);
  for (size_t i = 0; i < TLoginFailures::kMaxEntries + 100; ++i)
    failures.Fail("U" + std::to_string(i), start + std::chrono::milliseconds(i));
  EXPECT_EQ(failures.Size(), TLoginFailures::kMaxEntries);
  // Names were added one millisecond apart, so U0 is the oldest and is dropped, while the newest
  // name keeps its single failure.
  EXPECT_EQ(failures.Count("U0", start + std::chrono::seconds(10)), 0);
  EXPECT_EQ(failures.Count("U" + std::to_string(TLoginFailures::kMaxEntries + 99), start + std::chrono::seconds(10)), 1);
}

// Names longer than the user column are refused before they are looked up
// or counted: they cannot grow the table.
TEST_F(UserDirectory, LongUserNamesAreRefusedWithoutBeingCounted) {
  for (int i = 0; i < 50; ++i) EXPECT_EQ(kLoginRefused, Login(std::string(9000, static_cast<char>('a' + i % 26)).c_str(), "x"));
  EXPECT_LE(LoginFailureEntries(), 1u);
  // A name of ordinary length is counted, which brings the entries to exactly 2.
  EXPECT_EQ(kLoginRefused, Login("QMX", "x"));
  EXPECT_EQ(LoginFailureEntries(), 2u);
}

TEST_F(UserDirectory, AddedPhrasesKeepToTheirColumn) {
  ASSERT_EQ(kLoginAccepted, Login("QM", "demo"));
  // A 256-character phrase throws; 255 characters fit and become QM's fourth phrase (high bound
  // 3).
  EXPECT_THROW(FServices.Invoke("AddPhrase", Variant(std::string(256, 'p'))), EOleError);
  FServices.Invoke("AddPhrase", Variant(std::string(255, 'p')));
  EXPECT_EQ(3, VarArrayHighBound(FServices.Invoke("GetPhrases"), 1));
}

TEST_F(UserDirectory, UnknownUsersAndWrongPasswordsGetOneAnswer) {
  // A wrong password, an unknown user and empty input all get the same code, so a caller cannot
  // tell which one happened.
  EXPECT_EQ(kLoginRefused, Login("QM", "wrong"));
  EXPECT_EQ(kLoginRefused, Login("NOBODY", "demo"));
  EXPECT_EQ(kLoginRefused, Login("", ""));
  EXPECT_EQ(kLoginNoCompany, Login("QM", "demo", "NOCOMPANY"));
  // None of the failed attempts above signed the session in.
  EXPECT_THROW(FServices.Invoke("GetPrograms"), EOleError);  // still not signed in
  EXPECT_EQ(kLoginAccepted, Login("QM", "demo"));
  // Element 0 is the user and element 2 is the company.
  Variant info = FServices.Invoke("GetLoginInfo");
  EXPECT_EQ("QM", Utf8(info[0]));
  EXPECT_EQ("DEMO", Utf8(info[2]));
}

TEST_F(UserDirectory, NoPasswordIsStoredInPlainText) {
  auto db = FDatabase.Open();
  EXPECT_EQ("0", Scalar(*db, "SELECT COUNT(*) FROM QMRPW WHERE PW002 LIKE '%demo%'"));
  // Four stored passwords begin with the same "$y$" prefix that HashPassword produces.
  EXPECT_EQ("4", Scalar(*db, "SELECT COUNT(*) FROM QMRPW WHERE PW002 LIKE '$y$%'"));
}

TEST_F(UserDirectory, ProgramsAndRightsOfTheSignedInUser) {
  ASSERT_EQ(kLoginAccepted, Login("VIEWER", "demo"));
  Variant programs = FServices.Invoke("GetPrograms");
  ASSERT_TRUE(programs.IsArray());
  // A high bound of 0 means VIEWER has exactly one program.
  ASSERT_EQ(0, VarArrayHighBound(programs, 1));
  EXPECT_EQ("AMLM01", Utf8(programs[0][0]));
  EXPECT_EQ("AMLM01,Y,N,YNNNNNNNNNNN,NNNNNNN,NNNNNNN", Utf8(programs[0][1]));
  ASSERT_EQ(kLoginAccepted, Login("NORIGHT", "demo"));
  // A user with no rights gets an empty Variant, not an empty array.
  EXPECT_TRUE(FServices.Invoke("GetPrograms").IsEmpty());
}

TEST_F(UserDirectory, PhrasesBelongToTheLoginsUserAndCompany) {
  ASSERT_EQ(kLoginAccepted, Login("QM", "demo"));
  Variant phrases = FServices.Invoke("GetPhrases");
  ASSERT_TRUE(phrases.IsArray());
  EXPECT_EQ(2, VarArrayHighBound(phrases, 1));
  FServices.Invoke("AddPhrase", Variant(u"新短语"));
  // Adding a duplicate or an empty phrase changes nothing, so only one phrase is added and the
  // high bound goes from 2 to 3.
  FServices.Invoke("AddPhrase", Variant(u"新短语"));  // once only
  FServices.Invoke("AddPhrase", Variant(""));        // nothing
  EXPECT_EQ(3, VarArrayHighBound(FServices.Invoke("GetPhrases"), 1));
  FServices.Invoke("DeletePhrase", Variant(u"新短语"));
  EXPECT_EQ(2, VarArrayHighBound(FServices.Invoke("GetPhrases"), 1));
  ASSERT_EQ(kLoginAccepted, Login("BUYER", "demo"));
  // A high bound of -1 means BUYER's array has no phrases.
  EXPECT_EQ(-1, VarArrayHighBound(FServices.Invoke("GetPhrases"), 1));
}

}  // namespace
