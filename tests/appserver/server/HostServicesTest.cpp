// The host-service back ends: validator pairs, server functions, system
// parameters, per-user settings and supplier lookups, all for the login.
#include <gtest/gtest.h>

#include "TestDatabase.h"
#include "appserver/HostServices.h"
#include "platform/sys/Exceptions.h"

namespace {

// Each test connects a fresh THostServices as QM to company DEMO and database DEMO, and the
// helpers below wrap Invoke so that results come back through by-reference Variants.
class HostServices : public ::testing::TestWithParam<TDbKind> {
 protected:
  void SetUp() override {
    FDatabase = std::make_unique<TTestDatabase>(GetParam());
    SKIP_WITHOUT(*FDatabase);
    FConfig.Db = FDatabase->Settings();
    FServices = Variant(new THostServices(FConfig));
    ASSERT_EQ(FServices.Invoke("Connect", VarArrayOf({"QM", "DEMO", "DEMO"})).AsInteger(), 0);
  }
  // The Boolean says whether a row was found; the row itself comes back through result, and db
  // defaults to DEMO.
  bool Check(const char* table, const char* type, Variant keys, Variant& result, const char* db = "DEMO") {
    return FServices.Invoke("CheckValue", table, type, db, keys, Variant::ByRef(result)).AsBoolean();
  }
  bool Query(const char* table, const char* type, Variant keys, Variant& result) {
    return FServices.Invoke("QueryData", table, type, "DEMO", keys, Variant::ByRef(result)).AsBoolean();
  }
  Variant Counter(const char* name, Variant params) {
    Variant n(name);
    return FServices.Invoke("GETCOUNTER", Variant::ByRef(n), Variant::ByRef(params), VarArrayOf({"DEMO", "DEMO"}));
  }
  // Sql passes the statement, the field list, DEMO and "N" to GETCOUNTER's server function.
  Variant Sql(const char* sql, const char* fields) { return Counter("SimpleSQL", VarArrayOf({sql, fields, "DEMO", "N"})); }
  // Item and line counts come back as one text such as "40/n", so one comparison shows whether
  // either table changed.
  std::string ItemCount() {
    auto db = FDatabase->Open();
    return Scalar(*db, "SELECT count(*) || '/' || (SELECT count(*) FROM INVMH) FROM INVMB");
  }

  std::unique_ptr<TTestDatabase> FDatabase;
  TServerConfig FConfig;
  Variant FServices;
};

TEST_P(HostServices, ConnectChecksUserCompanyAndDatabase) {
  // Connect must report a nonzero code for an unknown user and for a wrong database; afterwards
  // CheckValue answers false and GETCOUNTER throws EOleError.
  Variant other(new THostServices(FConfig));
  EXPECT_NE(other.Invoke("Connect", VarArrayOf({"NOBODY", "DEMO", "DEMO"})).AsInteger(), 0);
  EXPECT_NE(other.Invoke("Connect", VarArrayOf({"QM", "DEMO", "OTHERDB"})).AsInteger(), 0);
  Variant row;
  EXPECT_FALSE(other.Invoke("CheckValue", "PURMA", "01", "DEMO", VarArrayOf({"V0001"}), Variant::ByRef(row)).AsBoolean());
  EXPECT_THROW(other.Invoke("GETCOUNTER", "SimpleSql", VarArrayOf({"SELECT 1 A", "A", "DEMO", "N"}), Variant()), EOleError);
}

TEST_P(HostServices, ValidatorPairsAnswerTheRowsTheModuleReadsByPosition) {
  Variant row;
  ASSERT_TRUE(Check("ADMMB", "06", VarArrayOf({"AMLM01", "DEMO"}), row));
  // High bound 9 on dimension 1 means ten values, read by position 0 to 9.
  EXPECT_EQ(VarArrayHighBound(row, 1), 9);
  EXPECT_EQ(row[0].AsWideString(), u"品号认可制造商维护");
  EXPECT_EQ(row[8].AsAnsiString(), "W");
  EXPECT_EQ(row[9].AsAnsiString(), "Item Approved Manufacturers");
  EXPECT_FALSE(Check("ADMMB", "06", VarArrayOf({"AMLM01", "OTHERDB"}), row));

  ASSERT_TRUE(Check("PURMA", "01", VarArrayOf({DemoSupplierCode(3)}), row));
  EXPECT_EQ(row[0].AsWideString(), u"供应商003");
  // Position 12 of a supplier row holds its status: "2" for supplier 3 and "3" for supplier 7.
  EXPECT_EQ(row[12].AsAnsiString(), "2");
  // The table name matches in lower case too.
  ASSERT_TRUE(Check("purma", "01", VarArrayOf({DemoSupplierCode(7)}), row));
  EXPECT_EQ(row[12].AsAnsiString(), "3");
  EXPECT_FALSE(Check("PURMA", "01", VarArrayOf({"NOSUCH"}), row));
  EXPECT_FALSE(Check("PURMA", "01", VarArrayOf({DemoSupplierCode(1)}), row, "OTHERDB"));
  // Empty keys give false, not an exception.
  EXPECT_FALSE(Check("PURMA", "01", Variant(), row));

  ASSERT_TRUE(Check("ADMMD", "02", VarArrayOf({"INVMH", "UDF01"}), row));
  EXPECT_EQ(row[0].AsWideString(), u"认可备注");
  EXPECT_FALSE(Check("ADMMD", "02", VarArrayOf({"INVMH", "UDF02"}), row));

  // QueryData answers an array of rows: row[0] is UDF51's row, and its positions 1 and 2 hold 16
  // and 4.
  ASSERT_TRUE(Query("NUMFD", "01", VarArrayOf({"INVMH"}), row));
  EXPECT_EQ(row[0][0].AsAnsiString(), "UDF51");
  EXPECT_EQ(row[0][1].AsInteger(), 16);
  EXPECT_EQ(row[0][2].AsInteger(), 4);
  ASSERT_TRUE(Query("ADMMD", "03", VarArrayOf({"INVMB"}), row));
  EXPECT_EQ(row[0][0].AsAnsiString(), "UDF01");
  // PURMA has no rows here, so QueryData answers false.
  EXPECT_FALSE(Query("NUMFD", "01", VarArrayOf({"PURMA"}), row));
  EXPECT_FALSE(Check("NOSUCH", "01", VarArrayOf({"x"}), row));
}

TEST_P(HostServices, SystemParametersAreTheLoginCompanys) {
  Variant company("DEMO");
  Variant params = FServices.Invoke("GetSysInfo", Variant::ByRef(company));
  // Dimension 1 holds name and value at positions 0 and 1, and dimension 2 runs over the
  // parameters.
  ASSERT_EQ(VarArrayDimCount(params), 2);
  std::map<std::string, std::string> found;
  for (int i = 0; i <= VarArrayHighBound(params, 2); ++i)
    found[params.At({0, i}).AsAnsiString()] = VarToStr(params.At({1, i}));
  EXPECT_EQ(found["SYS001"], "1");
  EXPECT_EQ(found["SYS002"], "/");
  EXPECT_EQ(found["SYS055"], "0");
  Variant other("ELSEWHERE");
  // An unknown company yields an empty Variant, not an error.
  EXPECT_TRUE(FServices.Invoke("GetSysInfo", Variant::ByRef(other)).IsEmpty());
}

TEST_P(HostServices, TheModulesSqlTextsRunAndAnswerTheFieldListInItsOrder) {
  struct TCase {
    const char* Sql;
    const char* Fields;
    bool HasRows;
  };
  // These texts contain $$ table prefixes, TOP, (nolock) and a double-dot reference, and each must
  // run without throwing; HasRows tells whether an array of rows comes back or nothing does.
  const TCase cases[] = {
      {"SELECT MB002,MB011,MB012,MB013 FROM ADMMB WHERE MB001='AMLM01'", "MB002,MB011,MB012,MB013", true},
      {"select top 1 MF001,MF003,MF004,MF005,MF006 from $$CMSMF CMSMF where MF001='CNY'", "MF001,MF003,MF004,MF005,MF006", true},
      {"SELECT NH003 FROM $$ADMNH WHERE NH001 = 'AMLM01'", "NH003", true},
      {" SELECT MQ002,MQ003,MQ004,MR003,MR004,MR005,MR007,MQ006,MQ007,MQ008  FROM $$ADMMQ AS ADMMQ  LEFT JOIN $$ADMMR AS "
       "ADMMR ON (MQ001=MR001 AND MQ002=MR002)  WHERE MQ001= 'AMLM01' order by MQ002",
       "MQ002,MQ003,MQ004,MR003,MR004,MR005,MR007,MQ006,MQ007,MQ008", false},
      {" SELECT DISTINCT KeyValues FROM ATTACH WHERE Parent = 'AMLM01' AND CompanyID = 'DEMO'", "KeyValues", true},
      {"select TOP 1 1 AS REC from SGJOBQUE(nolock) where SG001='DEMO' and SG002='AMLM01' and SG003='A' ", "REC", false},
      {"SELECT MR004,MR005 FROM ADMMR WHERE MR001= 'AMLM01'", "MR004,MR005", false},
      {"SELECT * FROM ADMMR AS ADMMR  WHERE MR001='AMLM01' and (MR004='MB001' or MR005='MB001')  order by MR011",
       "MR002,MR003,MR004,MR005,MR006,MR007,MR008,MR009,MR010,MR011", false},
      {"select NT001,NT002 from WARRANT where UPPER(NT001) like '%X%' order by NT002", "NT002", false},
      {" SELECT TL006,TL013,TL012 FROM $$ADMTK ADMTK  LEFT JOIN $$ADMTL ADMTL ON TK001 = TL001 AND TL010 = 'Y'  WHERE  "
       "TL012 <> ''  AND TK003 = 'Y' AND TL005 = 'Z01' AND TL003 = 'AMLM01' ORDER BY TL011 ",
       "TL006,TL013,TL012", false},
  };
  for (const TCase& c : cases) {
    Variant rows;
    ASSERT_NO_THROW(rows = Sql(c.Sql, c.Fields)) << c.Sql;
    EXPECT_EQ(rows.IsArray(), c.HasRows) << c.Sql;
  }
  // The field list orders the answer, not the SELECT list: row[0][0] is MB002 although MB013 is
  // selected first.
  Variant rows = Sql("SELECT MB013,MB002 FROM ADMMB WHERE MB001='AMLM01'", "MB002,MB013");
  EXPECT_EQ(rows[0][0].AsWideString(), u"品号认可制造商维护");
}

TEST_P(HostServices, WritesAndForeignTablesHiddenInServerFunctionsAreRefused) {
  std::string before = ItemCount();
  // Writes, a second statement, a table outside the program, another database and a trailing
  // comment must each throw EOleError.
  const char* const hostile[] = {
      "DELETE FROM INVMB",
      "SELECT MB001 FROM INVMB; DELETE FROM INVMB",
      "SELECT RT003 FROM QMRRT",
      "SELECT MB001 FROM INVMB WHERE MB001 IN (SELECT MB001 FROM OTHERDB..INVMB)",
      "SELECT MB001 FROM INVMB -- comment",
      "UPDATE INVMH SET MH004='N'",
  };
  for (const char* sql : hostile) EXPECT_THROW(Sql(sql, "MB001"), EOleError) << sql;
  // The other server functions must also refuse a delete, the database OTHERDB, and a read passed
  // with an empty field list.
  EXPECT_THROW(Counter("TransactionSQL", VarArrayOf({VarArrayOf({"DELETE FROM ATTACH"}), ""})), EOleError);
  EXPECT_THROW(Counter("SimpleSql", VarArrayOf({"SELECT MB001 FROM INVMB", "MB001", "OTHERDB", "N"})), EOleError);
  EXPECT_THROW(Counter("QueryUDFData", VarArrayOf({"SELECT MB002 FROM INVMB", "", "DEMO", "N", VarArrayOf({})})), EOleError);
  EXPECT_EQ(ItemCount(), before);
  // After the refusals, the counts are unchanged and a plain read still answers rows.
  EXPECT_TRUE(Sql("SELECT MB001 FROM INVMB WHERE MB001='A0000001'", "MB001").IsArray());
}

// A get answers the group as XML text, and a set answers "" on success and a nonempty text on
// failure.
TEST_P(HostServices, UserSettingsKeepTheLatestWritePerKey) {
  auto get = [&](const char* program, const char* group) {
    return VarToStr(Counter("GetUserDefine", VarArrayOf({"DEMO", "QM", program, group})));
  };
  auto set = [&](const char* program, const char* path, const char* value) {
    return VarToStr(Counter("SetUserDefine", VarArrayOf({"DEMO", "QM", program, path, value})));
  };
  EXPECT_EQ(get("AMLM01", "InputSettings003"), "");
  // A path of the form Group/Key sets one element inside the group's XML.
  EXPECT_EQ(set("AMLM01", "InputSettings003/IsColorManage", "True"), "");
  EXPECT_EQ(get("AMLM01", "InputSettings003"), "<InputSettings003><IsColorManage>True</IsColorManage></InputSettings003>");
  // The second write, under the program name shown, replaces the value that AMLM01's group
  // reports.
  EXPECT_EQ(set("********************", "InputSettings003/IsColorManage", "False"), "");
  EXPECT_EQ(get("AMLM01", "InputSettings003"), "<InputSettings003><IsColorManage>False</IsColorManage></InputSettings003>");

  // The path "." stores the whole XML, whose root element names the group it is then read back
  // under.
  EXPECT_EQ(set("********************", ".",
                "<NumberFieldsSetting Enabled=\"True\">  <QuantityFieldAutoZero>False</QuantityFieldAutoZero>  "
                "<QuantityFieldThousand>True</QuantityFieldThousand>  <MoneyFieldAutoZero>True</MoneyFieldAutoZero>  "
                "<MoneyFieldThousand>False</MoneyFieldThousand></NumberFieldsSetting>"),
            "");
  std::string numbers = get("AMLM01", "NumberFieldsSetting");
  EXPECT_NE(numbers.find("<QuantityFieldAutoZero>False</QuantityFieldAutoZero>"), std::string::npos) << numbers;
  // Broken XML and a tag inside the path each give a nonempty answer instead of being stored.
  EXPECT_NE(set("AMLM01", ".", "<broken"), "");
  EXPECT_NE(set("AMLM01", "A/<x>", "v"), "");
  // Reading another user's settings throws.
  EXPECT_THROW(Counter("GetUserDefine", VarArrayOf({"DEMO", "BUYER", "AMLM01", "InputSettings003"})), EOleError);
}

TEST_P(HostServices, SupplierLookupsByTypeCode) {
  // [0] holds the headers and [1] the rows; a high bound of 39 means 40 suppliers.
  Variant all = FServices.Invoke("GetLookupData", "PURMA", "02", VarArrayOf({}), "");
  EXPECT_EQ(VarArrayHighBound(all[1], 1), 39);
  EXPECT_EQ(all[0][1].AsWideString(), u"简称");
  // Type "61" matches codes: a full code finds one row, and V001 as a prefix finds ten.
  Variant exact = FServices.Invoke("GetLookupData", "PURMA", "61", VarArrayOf({"V0012"}), "V0012");
  ASSERT_EQ(VarArrayHighBound(exact[1], 1), 0);
  EXPECT_EQ(exact[1][0][0].AsAnsiString(), "V0012");
  Variant prefix = FServices.Invoke("GetLookupData", "PURMA", "61", VarArrayOf({}), "V001");
  EXPECT_EQ(VarArrayHighBound(prefix[1], 1), 9);  // V0010 .. V0019
  // Type "62" matches inside names, and "%" is taken literally, so it finds nothing.
  Variant contains = FServices.Invoke("GetLookupData", "PURMA", "62", VarArrayOf({}), u"商03");
  EXPECT_EQ(VarArrayHighBound(contains[1], 1), 9);  // 供应商030 .. 039
  Variant wildcard = FServices.Invoke("GetLookupData", "PURMA", "62", VarArrayOf({}), "%");
  EXPECT_TRUE(wildcard[1].IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Databases, HostServices, ::testing::Values(TDbKind::SQLite, TDbKind::PostgreSQL),
                         [](const auto& info) { return std::string(DbKindName(info.param)); });

}  // namespace
