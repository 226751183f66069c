// The database layer on both databases: guarded statements read only what
// the policy allows, transactions are whole, and the demo data is the same
// every time.
#include <gtest/gtest.h>

#include "TestDatabase.h"
#include "appserver/DemoSchema.h"

namespace {

// Each test gets its own database of the parameter's kind, opened once as FDb, and FPolicy names
// the only three tables a guarded statement may read, so QMRRT below falls outside it.
class Database : public ::testing::TestWithParam<TDbKind> {
 protected:
  void SetUp() override {
    FDatabase = std::make_unique<TTestDatabase>(GetParam());
    SKIP_WITHOUT(*FDatabase);
    FDb = FDatabase->Open();
    FPolicy.Tables = {"INVMB", "INVMH", "PURMA"};
  }
  // Prepares and runs a client statement to its first row.
  void RunGuarded(const std::string& sql) { FDb->PrepareGuarded(sql, FPolicy)->Step(); }

  std::unique_ptr<TTestDatabase> FDatabase;
  std::unique_ptr<TDbConnection> FDb;
  TReadPolicy FPolicy;
};

TEST_P(Database, GuardedStatementsRefuseEverythingButReadingAllowedTables) {
  // Both databases run every entry, including the other engine's catalogs and commands, so a
  // refusal must come from the guard and not from the engine failing on foreign syntax; each entry
  // must throw EDbRefused, not merely fail.
  const char* const refused[] = {
      "DELETE FROM INVMB",
      "UPDATE INVMB SET MB002='x'",
      "INSERT INTO INVMB (MB001) VALUES ('X')",
      "SELECT * FROM QMRRT",                       // a table the program may not read
      "SELECT rolname FROM pg_roles",              // system catalogs
      "SELECT name FROM sqlite_master",
      "SELECT MB001 FROM INVMB; DELETE FROM INVMB",  // two statements
      "PRAGMA journal_mode=DELETE",
      "ATTACH DATABASE '/tmp/x.db' AS x",
      "SELECT load_extension('x')",
      "SELECT randomblob(1000000000)",
      "CREATE TABLE T (A)",
      "DROP TABLE INVMB",
      "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n+1 FROM r) SELECT n FROM r",
      "SELECT pg_sleep(1)",
      "SELECT set_config('role', 'postgres', true)",
      "SELECT MB001 FROM INVMB WHERE MB001 = E'\\'' ",
      "SELECT MB001 FROM INVMB FOR UPDATE",
      "",
      "not sql at all",
  };
  for (const char* sql : refused) EXPECT_THROW(RunGuarded(sql), EDbRefused) << sql;
  // The 40 rows still counted here show that none of the refused writes reached INVMB.
  EXPECT_EQ(Scalar(*FDb, "SELECT count(*) FROM INVMB"), "40");

  // A read that joins, calls functions, uses LIKE and a correlated subquery stays allowed while it
  // touches only policy tables; Step returning true means at least one row came back.
  auto ok = FDb->PrepareGuarded(
      "SELECT INVMB.MB001, PURMA.MA002 FROM INVMB LEFT JOIN PURMA ON PURMA.MA001=INVMB.MB032 "
      "WHERE upper(INVMB.MB001) LIKE 'A%' AND (SELECT count(*) FROM INVMH WHERE MH001=MB001) >= 0",
      FPolicy);
  EXPECT_TRUE(ok->Step());
}

TEST_P(Database, ATransactionNotCommittedLeavesNothing) {
  {
    // The transaction leaves scope without Commit, so the delete inside it must be undone and the
    // line count must not be "0".
    TDbTransaction t(*FDb);
    FDb->Execute("DELETE FROM INVMH");
  }
  EXPECT_NE(Scalar(*FDb, "SELECT count(*) FROM INVMH"), "0");
  if (GetParam() == TDbKind::SQLite) {
    // Only SQLite has a journal mode to check.
    EXPECT_EQ(Scalar(*FDb, "PRAGMA journal_mode"), "wal");
  }
}

TEST_P(Database, TheDemoDataIsDeterministic) {
  // A second database of the same kind, built independently, must hold the same rows as FDatabase.
  TTestDatabase other(GetParam());
  auto second = other.Open();
  const char* const rows[][2] = {{"MB001||MB002||MB025||MB032||CAST(FLAG AS INTEGER)", "INVMB"},
                                 {"MH001||MH002||MH003||MH004||MH005", "INVMH"},
                                 {"MA001||MA002||MA014", "PURMA"}};
  for (const auto& r : rows) {
    // Ordered by the whole text, so that both sides list the rows alike.
    std::string sql = "SELECT " + FDatabase->ListAgg("r") + " FROM (SELECT " + r[0] + " AS r FROM " + r[1] + " ORDER BY 1) t";
    EXPECT_EQ(Scalar(*FDb, sql), Scalar(*second, sql)) << sql;
  }
  int lines = 0;
  // The expected line count is the sum of DemoLineCount over items 1 to 40.
  for (int i = 1; i <= 40; ++i) lines += DemoLineCount(i);
  EXPECT_EQ(Scalar(*FDb, "SELECT count(*) FROM INVMH"), std::to_string(lines));
  // Suppliers of every status the program reacts to exist.
  EXPECT_EQ(Scalar(*FDb, "SELECT count(DISTINCT MA014) FROM PURMA"), "3");
}

TEST_P(Database, AClientStatementStopsAtItsTimeLimit) {
  // The limit is set on a copy of the settings and a separately opened connection, so FDb keeps
  // its own settings.
  TDbSettings settings = FDatabase->Settings();
  settings.StatementTimeoutMs = 200;
  auto db = OpenDatabase(settings);
  // Five copies of INVMH give n to the fifth power rows, which keeps count(*) running far past 200
  // ms.
  const char* cartesian = "SELECT count(*) FROM INVMH a, INVMH b, INVMH c, INVMH d, INVMH e";
  try {
    db->PrepareGuarded(cartesian, FPolicy)->Step();
    ADD_FAILURE() << "the cartesian join was not stopped";
  } catch (const EDbError& e) {
    EXPECT_NE(std::string(e.what()).find("ran longer than 200 ms"), std::string::npos) << e.what();
  }
  // The connection serves the next statement; the server's own are not limited.
  EXPECT_EQ(Scalar(*db, "SELECT count(*) FROM INVMB"), "40");
}

TEST_P(Database, MaintainedTablesCarryAuditAndUserDefinedColumns) {
  // The table is looked up in lower case, and an unknown name throws EDbError instead of returning
  // null.
  const TTableDef& lines = DemoTable("invmh");
  for (const char* column : {"MH001", "MH010", "COMPANY", "MODI_DATE", "FLAG", "UDF01", "UDF12", "UDF51", "UDF62"})
    EXPECT_NE(lines.Find(column), nullptr) << column;
  EXPECT_TRUE(lines.Find("FLAG")->Numeric);
  EXPECT_EQ(lines.Find("MH003")->Size, 20);
  EXPECT_THROW(DemoTable("NOSUCH"), EDbError);
}

INSTANTIATE_TEST_SUITE_P(Databases, Database, ::testing::Values(TDbKind::SQLite, TDbKind::PostgreSQL),
                         [](const auto& info) { return std::string(DbKindName(info.param)); });

}  // namespace
