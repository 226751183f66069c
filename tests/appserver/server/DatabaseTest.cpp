// The database layer: guarded statements read only what the policy allows,
// transactions are whole, and the demo data is the same every time.
#include <gtest/gtest.h>

#include "TestDatabase.h"
#include "appserver/DemoSchema.h"

namespace {

class Database : public ::testing::Test {
 protected:
  void SetUp() override {
    FDb = OpenSqliteDatabase(MakeDemoDatabase(FFolder));
    FPolicy.Tables = {"INVMB", "INVMH", "PURMA"};
  }
  TTempFolder FFolder;
  std::unique_ptr<TDbConnection> FDb;
  TReadPolicy FPolicy;
};

TEST_F(Database, GuardedStatementsRefuseEverythingButReadingAllowedTables) {
  const char* const refused[] = {
      "DELETE FROM INVMB",
      "UPDATE INVMB SET MB002='x'",
      "INSERT INTO INVMB (MB001) VALUES ('X')",
      "SELECT * FROM QMRRT",                       // a table the program may not read
      "SELECT MB001 FROM INVMB; DELETE FROM INVMB",  // two statements
      "PRAGMA journal_mode=DELETE",
      "ATTACH DATABASE '/tmp/x.db' AS x",
      "SELECT load_extension('x')",
      "SELECT randomblob(1000000000)",
      "CREATE TABLE T (A)",
      "DROP TABLE INVMB",
      "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n+1 FROM r) SELECT n FROM r",
      "",
      "not sql at all",
  };
  for (const char* sql : refused) EXPECT_THROW(FDb->PrepareGuarded(sql, FPolicy), EDbRefused) << sql;
  EXPECT_EQ(Scalar(*FDb, "SELECT count(*) FROM INVMB"), "40");

  auto ok = FDb->PrepareGuarded(
      "SELECT INVMB.MB001, PURMA.MA002 FROM INVMB LEFT JOIN PURMA ON PURMA.MA001=INVMB.MB032 "
      "WHERE upper(INVMB.MB001) LIKE 'A%' AND (SELECT count(*) FROM INVMH WHERE MH001=MB001) >= 0",
      FPolicy);
  EXPECT_TRUE(ok->Step());
}

TEST_F(Database, ATransactionNotCommittedLeavesNothing) {
  {
    TDbTransaction t(*FDb);
    FDb->Execute("DELETE FROM INVMH");
  }
  EXPECT_NE(Scalar(*FDb, "SELECT count(*) FROM INVMH"), "0");
  EXPECT_EQ(Scalar(*FDb, "PRAGMA journal_mode"), "wal");
}

TEST_F(Database, TheDemoDataIsDeterministic) {
  TTempFolder other;
  auto second = OpenSqliteDatabase(MakeDemoDatabase(other));
  for (const char* sql : {"SELECT group_concat(MB001||MB002||MB025||MB032||FLAG, ',') FROM INVMB",
                          "SELECT group_concat(MH001||MH002||MH003||MH004||MH005, ',') FROM INVMH",
                          "SELECT group_concat(MA001||MA002||MA014, ',') FROM PURMA"})
    EXPECT_EQ(Scalar(*FDb, sql), Scalar(*second, sql)) << sql;
  int lines = 0;
  for (int i = 1; i <= 40; ++i) lines += DemoLineCount(i);
  EXPECT_EQ(Scalar(*FDb, "SELECT count(*) FROM INVMH"), std::to_string(lines));
  // Suppliers of every status the program reacts to exist.
  EXPECT_EQ(Scalar(*FDb, "SELECT count(DISTINCT MA014) FROM PURMA"), "3");
}

TEST_F(Database, MaintainedTablesCarryAuditAndUserDefinedColumns) {
  const TTableDef& lines = DemoTable("invmh");
  for (const char* column : {"MH001", "MH010", "COMPANY", "MODI_DATE", "FLAG", "UDF01", "UDF12", "UDF51", "UDF62"})
    EXPECT_NE(lines.Find(column), nullptr) << column;
  EXPECT_TRUE(lines.Find("FLAG")->Numeric);
  EXPECT_EQ(lines.Find("MH003")->Size, 20);
  EXPECT_THROW(DemoTable("NOSUCH"), EDbError);
}

}  // namespace
