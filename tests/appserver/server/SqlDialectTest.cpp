// The SQL Server shapes the module writes, as the server's database reads them.
#include <gtest/gtest.h>

#include "appserver/Database.h"
#include "appserver/SqlDialect.h"

namespace {

// Each case builds a fresh translator for SQLite with DEMO as the database name, so no state
// carries over between cases; the expectations show DEMO.. and demo.dbo. qualifiers dropped,
// leaving bare table names.
TSqlTranslator Translator() { return TSqlTranslator(TSqlTarget::SQLite, "DEMO"); }

TEST(SqlDialect, AcceptedShapesAreTranslated) {
  struct TCase {
    const char* Input;
    const char* Expected;
  };
  // SQL Server text and the SQLite text it must become: TOP n turns into a trailing LIMIT n, $$
  // prefixes and lock hints vanish, bracketed names get double quotes, and N'...' loses its N.
  const TCase statements[] = {
      {"select top 1 MF001,MF003 from $$CMSMF CMSMF where MF001='CNY'",
       "select MF001,MF003 from CMSMF CMSMF where MF001='CNY' LIMIT 1"},
      {"select TOP 1 1 AS REC from SGJOBQUE(nolock) where SG001='A'",
       "select 1 AS REC from SGJOBQUE where SG001='A' LIMIT 1"},
      {"SELECT NH003 FROM $$ADMNH WHERE NH001 = 'AMLM01'", "SELECT NH003 FROM ADMNH WHERE NH001 = 'AMLM01'"},
      {"SELECT a FROM DEMO..INVMB WITH (NOLOCK)", "SELECT a FROM INVMB"},
      {"SELECT a FROM demo.dbo.INVMB", "SELECT a FROM INVMB"},
      {"SELECT [MB001] FROM INVMB WHERE MB002 = N'品名'", "SELECT \"MB001\" FROM INVMB WHERE MB002 = '品名'"},
  };
  // The input is streamed after the check, so a mismatch names the failing case.
  for (const TCase& c : statements) EXPECT_EQ(Translator().Statement(c.Input), c.Expected) << c.Input;

  // Condition fragments keep their leading blanks but lose trailing ones, and a blank one becomes
  // empty. A + between columns or string literals becomes ||, while UDF51+1 stays addition. A
  // semicolon or -- inside a quoted literal with a doubled quote passes unchanged.
  const TCase conditions[] = {
      {" (INVMB.MB001 = 'A' ) AND (INVMB.MB002 like '%x%') ", " (INVMB.MB001 = 'A' ) AND (INVMB.MB002 like '%x%')"},
      {"INVMB.MB025 IN ('P','M')", "INVMB.MB025 IN ('P','M')"},
      {"(SUBSTRING(INVMB.CREATE_DATE ,1,8 ) >= '20240101')", "(substr(INVMB.CREATE_DATE ,1,8 ) >= '20240101')"},
      {"MB001+MB002 >= 'A'+'B'", "MB001||MB002 >= 'A'||'B'"},
      {"UDF51+1 > 2", "UDF51+1 > 2"},
      {"((INVMB.MB001 like 'A%')) and  ( select count(*) FROM DEMO..INVMH INVMH where  (INVMB.MB001=INVMH.MH001) "
       "and  ( (INVMH.MH002 = 'V01') ) ) > 0 ",
       "((INVMB.MB001 like 'A%')) and  ( select count(*) FROM INVMH INVMH where  (INVMB.MB001=INVMH.MH001) "
       "and  ( (INVMH.MH002 = 'V01') ) ) > 0"},
      {"1=1", "1=1"},
      {"  ", ""},
      {"MB002 = 'it''s; -- not a comment'", "MB002 = 'it''s; -- not a comment'"},
  };
  for (const TCase& c : conditions) EXPECT_EQ(Translator().Condition(c.Input), c.Expected) << c.Input;

  // Order splits on commas and strips the direction word, so the first term's Expression is
  // INVMB.MB002 with Descending set.
  auto order = Translator().Order("INVMB.MB002 desc,X.MA002 asc, MB001");
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0].Expression, "INVMB.MB002");
  EXPECT_TRUE(order[0].Descending);
  EXPECT_FALSE(order[1].Descending);
  EXPECT_EQ(order[2].Expression, "MB001");
  // An empty order gives no terms rather than throwing.
  EXPECT_TRUE(Translator().Order("").empty());
}

TEST(SqlDialect, HostileOrUntranslatableTextIsRefused) {
  // Each must throw EDbRefused: a second statement, UNION, parentheses closing or opening outside
  // the fragment, comments, an unterminated literal, subqueries using TOP or another database, and
  // dollar or positional parameter text.
  const char* const conditions[] = {
      "1=1; DELETE FROM INVMB",
      "1=1 UNION SELECT MA001 FROM PURMA",
      "1=1) OR (1=1",
      "(1=1",
      "1=1 -- the rest",
      "1=1 /* hidden */",
      "MB001 = 'unterminated",
      "MB001 IN (SELECT TOP 1 MB001 FROM INVMB)",
      "MB001 IN (SELECT MB001 FROM OTHERDB..INVMB)",
      "MB001 = $a$x$a$",
      "MB001 = $1",
  };
  for (const char* c : conditions) EXPECT_THROW(Translator().Condition(c), EDbRefused) << c;
  // Statement refuses DELETE, UPDATE and a second statement after a semicolon.
  const char* const statements[] = {"DELETE FROM INVMB", "UPDATE INVMB SET MB002=''", "select 1; select 2"};
  for (const char* s : statements) EXPECT_THROW(Translator().Statement(s), EDbRefused) << s;
  // Order refuses a trailing comma, a doubled direction, a subquery, UNION and a second statement.
  const char* const orders[] = {"MB001; DROP TABLE INVMB", "(SELECT 1)", "MB001 desc desc", "MB001,", "1=1 UNION"};
  for (const char* o : orders) EXPECT_THROW(Translator().Order(o), EDbRefused) << o;
}

TEST(SqlDialect, PostgreSQLReadsTheSameShapesItsOwnWay) {
  // With the PostgreSQL target the same shapes differ: bracketed names come out quoted in
  // lowercase, ISNULL becomes coalesce, LIKE becomes ILIKE and LEN becomes length.
  TSqlTranslator pg(TSqlTarget::PostgreSQL, "DEMO");
  EXPECT_EQ(pg.Statement("select top 2 [MB001], ISNULL(MB002,'') from $$INVMB where MB002 like N'%x%'"),
            "select \"mb001\", coalesce(MB002,'') from INVMB where MB002 ILIKE '%x%' LIMIT 2");
  EXPECT_EQ(pg.Condition("LEN(MB001)+1 > 2 AND MB001+'x' = 'Ax'"), "length(MB001)+1 > 2 AND MB001||'x' = 'Ax'");
  // Literals whose escapes or quoting PostgreSQL reads differently.
  for (const char* c : {"MB001 = E'\\' OR 1=1'", "MB001 = X'41'"}) EXPECT_THROW(pg.Condition(c), EDbRefused) << c;
  // What a read-only role cannot forbid by itself.
  for (const char* sql : {"SELECT pg_sleep(10)", "SELECT count(*) FROM pg_catalog.pg_authid",
                          "SELECT \"set_config\"('role','x',true)", "SELECT 1 FROM information_schema.tables",
                          "SELECT lo_import('/etc/passwd')", "SELECT repeat('x', 100000000)"})
    EXPECT_THROW(RefuseUnsafePostgresText(sql), EDbRefused) << sql;
  // RefuseUnsafePostgresText is called on its own, apart from translation; this ordinary query
  // with count, coalesce and ? placeholders must not throw.
  EXPECT_NO_THROW(RefuseUnsafePostgresText("SELECT count(*), coalesce(MB001,'') FROM INVMB WHERE MB001 IN (?, ?)"));
}

}  // namespace
