// The server as the last line of defence, on both databases and both
// transports: deltas a modified client could send are refused whole (one
// reconcile error naming the record, nothing written), and client SQL that
// would hold the server or blow up its answer is stopped with a clear error
// while the server goes on answering.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "DeltaBuilder.h"
#include "ServerFixture.h"
#include "platform/sys/Exceptions.h"

namespace {

class Defence : public TServerFixture {
 protected:
  int ItemCount() const override { return 20; }
  // Small limits keep each attack short.
  void Configure(TServerConfig& config) override {
    config.Db.StatementTimeoutMs = 300;
    config.Db.MaxAnswerBytes = 16 << 10;
  }

  static TDataPacket Read(const Variant& server, const char* item) {
    Request(server, "pvdMain", (std::string("INVMB.MB001='") + item + "'").c_str(), "");
    return Fetch(server, "pvdMain", 40, kGetRecordsReset);
  }
  static const TPacketRow& LineOf(const TDataPacket& p, size_t n) {
    return p.Rows.Rows.at(0).Nested.at(p.Metadata.IndexOf("qryBody")).Rows.at(n);
  }
  static const TPacketRow& FirstLine(const TDataPacket& p) { return LineOf(p, 0); }

  // Everything of the item a save could touch, as one text.
  std::string Document(const char* item) {
    auto db = Db();
    std::string where = std::string(" WHERE MH001='") + item + "'";
    return Scalar(*db, "SELECT count(*) FROM INVMH" + where) + "|" +
           Scalar(*db, "SELECT " + ListAgg("MH002 || MH003 || MH004 || MH005 || MH006 || MH009 || CAST(FLAG AS INTEGER)") +
                           " FROM INVMH" + where) +
           "|" + Scalar(*db, std::string("SELECT CAST(FLAG AS INTEGER) FROM INVMB WHERE MB001='") + item + "'");
  }

  static TErrorPacket Apply(const Variant& server, const std::string& delta, int32_t& errors) {
    TDispatchProviderServer providers(server);
    return DecodeErrorPacket(providers.ApplyUpdates("pvdMain", delta, 0, errors));
  }
};

// A new line of item 3 as the client's form makes it, with changes.
std::map<std::string, Variant> NewLine(std::map<std::string, Variant> changes) {
  std::map<std::string, Variant> line = {{"MH001", Variant("A0000003")}, {"MH002", Variant("V0001")},
                                         {"MH003", Variant("NEW-MODEL")}, {"MH004", Variant("Y")},
                                         {"MH005", Variant("N")},        {"MH007", Variant("20240601")},
                                         {"MH008", Variant("20240601")}};
  for (auto& [column, value] : changes) line[column] = value;
  return line;
}

TEST_P(Defence, DeltasBreakingTheProgramsRulesAreRefusedWhole) {
  Variant buyer = Login("BUYER");
  TDataPacket item = Read(buyer, "A0000003");
  struct TCase {
    const char* Name;
    std::function<void(TDeltaBuilder&)> Build;
    const char* Expected;  // in the reconcile error
  };
  const TCase cases[] = {
      {"blocked supplier", [](TDeltaBuilder& d) { d.InsertLine(NewLine({{"MH002", Variant("V0007")}})); }, "status 3"},
      {"unknown supplier", [](TDeltaBuilder& d) { d.InsertLine(NewLine({{"MH002", Variant("NOSUCH")}})); }, "does not exist"},
      {"second main source", [](TDeltaBuilder& d) { d.InsertLine(NewLine({{"MH005", Variant("Y")}})); }, "one main source"},
      {"expiry before effective",
       [](TDeltaBuilder& d) { d.InsertLine(NewLine({{"MH008", Variant("20240601")}, {"MH009", Variant("20240101")}})); },
       "not after the effective date"},
      {"expiry on the effective date",
       [](TDeltaBuilder& d) { d.InsertLine(NewLine({{"MH008", Variant("20240601")}, {"MH009", Variant("20240601")}})); },
       "not after the effective date"},
      {"approval flag not Y/N", [](TDeltaBuilder& d) { d.InsertLine(NewLine({{"MH004", Variant("X")}})); }, "MH004"},
      // The rules the form checks before a post, kept by the server too.
      {"no manufacturer", [](TDeltaBuilder& d) { d.InsertLine(NewLine({{"MH002", Variant("")}})); }, "MH002"},
      {"no approved model", [](TDeltaBuilder& d) { d.InsertLine(NewLine({{"MH003", Variant("")}})); }, "MH003"},
      {"no sample date", [](TDeltaBuilder& d) { d.InsertLine(NewLine({{"MH007", Variant::Null()}})); }, "MH007"},
      {"30 February", [](TDeltaBuilder& d) { d.InsertLine(NewLine({{"MH007", Variant("20240230")}})); }, "not a date"},
      {"month 13", [](TDeltaBuilder& d) { d.InsertLine(NewLine({{"MH008", Variant("20241399")}})); }, "not a date"},
      {"letters in a date",
       [](TDeltaBuilder& d) { d.InsertLine(NewLine({{"MH004", Variant("N")}, {"MH009", Variant("2025O101")}})); }, "not a date"},
      {"approved without effective date", [](TDeltaBuilder& d) { d.InsertLine(NewLine({{"MH008", Variant("")}})); },
       "needs MH008"},
      {"not approved without expiry date", [](TDeltaBuilder& d) { d.InsertLine(NewLine({{"MH004", Variant("N")}})); },
       "needs MH008 and MH009"},
      {"not approved without effective date",
       [](TDeltaBuilder& d) {
         d.InsertLine(NewLine({{"MH004", Variant("N")}, {"MH008", Variant("")}, {"MH009", Variant("20250101")}}));
       },
       "needs MH008 and MH009"},
      {"not approved yet the main source",
       [](TDeltaBuilder& d) {
         d.InsertLine(NewLine({{"MH004", Variant("N")}, {"MH005", Variant("Y")}, {"MH009", Variant("20250101")}}));
       },
       "cannot be the main source"},
      {"an edited line loses its sample date",
       [&](TDeltaBuilder& d) { d.EditLine(LineOf(item, 1), {{"MH007", Variant("")}}); }, "MH007"},
      {"+Inf", [](TDeltaBuilder& d) { d.InsertLine(NewLine({{"UDF51", Variant(std::numeric_limits<double>::infinity())}})); },
       "not a finite number"},
      {"NaN", [](TDeltaBuilder& d) { d.InsertLine(NewLine({{"UDF52", Variant(std::numeric_limits<double>::quiet_NaN())}})); },
       "not a finite number"},
  };
  std::string before = Document("A0000003");
  for (const TCase& c : cases) {
    TDeltaBuilder delta(item.Metadata);
    delta.EditHead(item.Rows.Rows[0]);
    // A valid change first: it must not be written either.
    delta.EditLine(FirstLine(item), {{"MH006", Variant("CHANGED")}});
    c.Build(delta);
    int32_t errors = -1;
    TErrorPacket result = Apply(buyer, delta.Encode(), errors);
    EXPECT_EQ(errors, 1) << c.Name;
    EXPECT_FALSE(result.Committed) << c.Name;
    ASSERT_FALSE(result.Errors.empty()) << c.Name;
    EXPECT_NE(result.Errors[0].Message.find(c.Expected), std::string::npos) << c.Name << ": " << result.Errors[0].Message;
    EXPECT_NE(result.Errors[0].Message.find("=A0000003"), std::string::npos) << result.Errors[0].Message;
    EXPECT_EQ(Document("A0000003"), before) << c.Name;
  }

  // A leap day is a date; a line not approved with both dates is accepted.
  TDeltaBuilder valid(item.Metadata);
  valid.EditHead(item.Rows.Rows[0])
      .InsertLine(NewLine({{"MH003", Variant("LEAP")}, {"MH007", Variant("20240229")}}))
      .InsertLine(NewLine({{"MH003", Variant("REVOKED")}, {"MH004", Variant("N")}, {"MH009", Variant("20250101")}}));
  int32_t validErrors = -1;
  TErrorPacket accepted = Apply(buyer, valid.Encode(), validErrors);
  ASSERT_EQ(validErrors, 0) << (accepted.Errors.empty() ? "" : accepted.Errors[0].Message);
  item = Read(buyer, "A0000003");

  // Status "2" is the client's to decide (by host generation): accepted.
  TDeltaBuilder warned(item.Metadata);
  warned.EditHead(item.Rows.Rows[0]).InsertLine(NewLine({{"MH002", Variant("V0003")}}));
  int32_t errors = -1;
  TErrorPacket result = Apply(buyer, warned.Encode(), errors);
  EXPECT_EQ(errors, 0) << (result.Errors.empty() ? "" : result.Errors[0].Message);
  EXPECT_EQ(Scalar(*Db(), "SELECT MH002 FROM INVMH WHERE MH003='NEW-MODEL'"), "V0003");
}

TEST_P(Defence, LinesNeedAnExistingHeadAsTheClientReadIt) {
  Variant buyer = Login("BUYER"), other = Login("QM");
  TDataPacket item = Read(buyer, "A0000003");
  std::string before = Document("A0000003");

  // An unmodified head that does not exist, with a new line.
  TPacketRow ghost = item.Rows.Rows[0];
  ghost.Values[item.Metadata.IndexOf("MB001")] = Variant("GHOST-ITEM");
  TDeltaBuilder orphan(item.Metadata);
  orphan.HeadChange(ghost, TRowChange::rcUnmodified).InsertLine(NewLine({{"MH001", Variant("GHOST-ITEM")}}));
  int32_t errors = -1;
  TErrorPacket result = Apply(buyer, orphan.Encode(), errors);
  EXPECT_EQ(errors, 1);
  EXPECT_NE(result.Errors.at(0).Message.find("MB001=GHOST-ITEM"), std::string::npos) << result.Errors[0].Message;
  EXPECT_EQ(Scalar(*Db(), "SELECT count(*) FROM INVMH WHERE MH001='GHOST-ITEM'"), "0");
  // The database refuses such a line by itself too.
  auto db = Db();
  EXPECT_THROW(
      {
        TDbTransaction t(*db);
        db->Execute("INSERT INTO INVMH (MH001, MH002, MH003) VALUES ('GHOST-ITEM', 'V0001', 'X')");
        t.Commit();
      },
      EDbError);

  // Another user saves the item; a line change sent under the head as read
  // before, unmodified, is refused by the head's version.
  TDataPacket fresh = Read(other, "A0000003");
  TDeltaBuilder first(fresh.Metadata);
  first.EditHead(fresh.Rows.Rows[0]).EditLine(FirstLine(fresh), {{"MH010", Variant("by QM")}});
  ASSERT_EQ((Apply(other, first.Encode(), errors), errors), 0);
  std::string saved = Document("A0000003");
  ASSERT_NE(saved, before);
  TDeltaBuilder stale(item.Metadata);
  stale.HeadChange(item.Rows.Rows[0], TRowChange::rcUnmodified).InsertLine(NewLine({}));
  result = Apply(buyer, stale.Encode(), errors);
  EXPECT_EQ(errors, 1);
  EXPECT_NE(result.Errors.at(0).Message.find("changed by another user"), std::string::npos) << result.Errors[0].Message;
  EXPECT_EQ(Document("A0000003"), saved);
}

TEST_P(Defence, RightsByCreatorDecideWhoMayChangeARecord) {
  // OWNONLY may edit only what he created; the demo items are QM's.
  Variant own = Login("OWNONLY");
  TDataPacket item = Read(own, "A0000003");
  std::string before = Document("A0000003");
  TDeltaBuilder delta(item.Metadata);
  delta.EditHead(item.Rows.Rows[0]).EditLine(FirstLine(item), {{"MH006", Variant("NOT HIS")}});
  int32_t errors = -1;
  TErrorPacket result = Apply(own, delta.Encode(), errors);
  EXPECT_EQ(errors, 1);
  EXPECT_NE(result.Errors.at(0).Message.find("may not change"), std::string::npos) << result.Errors[0].Message;
  EXPECT_EQ(Document("A0000003"), before);

  // A refused delete names the record the client read.
  Variant buyer = Login("BUYER");
  TDeltaBuilder remove(item.Metadata);
  remove.HeadChange(item.Rows.Rows[0], TRowChange::rcDeleted);
  result = Apply(buyer, remove.Encode(), errors);
  EXPECT_NE(result.Errors.at(0).Message.find("MB001=A0000003"), std::string::npos) << result.Errors[0].Message;
}

TEST_P(Defence, ClientSqlIsStoppedAtItsLimitsAndTheServerGoesOn) {
  Variant server = Login();
  Variant services = Create("ServicesS.Class1");
  ASSERT_EQ(services.Invoke("Connect", VarArrayOf({"QM", "DEMO", "DEMO"})).AsInteger(), 0);
  auto sql = [&](const std::string& text) {
    Variant name("SimpleSql");
    Variant params = VarArrayOf({text, "N", "DEMO", "N"});
    return services.Invoke("GETCOUNTER", Variant::ByRef(name), Variant::ByRef(params), VarArrayOf({"DEMO", "DEMO"}));
  };
  using TClock = std::chrono::steady_clock;
  struct TAttack {
    const char* Name;
    std::function<void()> Run;
    const char* Expected;
  };
  const std::string cartesian = "(SELECT count(*) FROM INVMH a, INVMH b, INVMH c, INVMH d, INVMH e, INVMH f) > 0";
  const TAttack attacks[] = {
      {"cartesian SimpleSql", [&] { sql("SELECT count(*) AS N FROM INVMH a, INVMH b, INVMH c, INVMH d, INVMH e, INVMH f"); },
       "ran longer than"},
      {"cartesian condition",
       [&] {
         Request(server, "pvdMain", cartesian.c_str(), "");
         Fetch(server, "pvdMain", 40, kGetRecordsReset);
       },
       "ran longer than"},
      {"cartesian order",
       [&] {
         Request(server, "pvdMain", "", "coalesce((SELECT count(*) FROM INVMH a, INVMH b, INVMH c, INVMH d, INVMH e), 0)");
       },
       ""},
  };
  for (const TAttack& a : attacks) {
    auto start = TClock::now();
    try {
      a.Run();
      ADD_FAILURE() << a.Name << " was answered";
    } catch (const EOleError& e) {
      EXPECT_NE(std::string(e.what()).find(a.Expected), std::string::npos) << a.Name << ": " << e.what();
    }
    EXPECT_LT(TClock::now() - start, std::chrono::seconds(5)) << a.Name;
    auto login = TClock::now();
    Variant fresh = Login("BUYER");
    EXPECT_LT(TClock::now() - login, std::chrono::seconds(1)) << a.Name;
  }
  EXPECT_EQ(Scalar(*Db(), "SELECT count(*) FROM INVMB"), "20");

  // Functions that grow a text past the limits are not offered (SQLite's
  // printf answered null past its length limit, reported as success);
  // what a statement still makes too long is an error naming the limit.
  const std::pair<const char*, const char*> grown[] = {
      {"SELECT printf('%.*c', 100000000, 'x') AS N", "not allowed"},
      {"SELECT replace(replace(MH003, 'M', MH003), 'M', MH003) AS N FROM INVMH", "not allowed"},
      {"SELECT concat(MH003, MH003) AS N FROM INVMH", "concat"},
      {"SELECT MH003 || MH003 || MH003 AS N FROM INVMH", ""},
  };
  for (const auto& [text, expected] : grown) {
    if (!*expected) {
      EXPECT_TRUE(sql(text).IsArray()) << text;
      continue;
    }
    try {
      Variant rows = sql(text);
      ADD_FAILURE() << text << " was answered";
    } catch (const EOleError& e) {
      EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << text << ": " << e.what();
    }
  }

  // Rows past the answer limit stop the statement there: PostgreSQL's rows
  // are read one at a time and counted, as SQLite's are.
  try {
    sql("SELECT a.MH003 AS N FROM INVMH a, INVMH b, INVMH c");
    ADD_FAILURE() << "the answer limit of a server function was not kept";
  } catch (const EOleError& e) {
    EXPECT_NE(std::string(e.what()).find("larger than 16384 bytes"), std::string::npos) << e.what();
  }

  // Every item in one packet passes the answer limit, and says so; packets
  // of a few items stay below it.
  Request(server, "pvdMain", "", "");
  try {
    Fetch(server, "pvdMain", -1, kGetRecordsReset);
    ADD_FAILURE() << "the answer limit was not kept";
  } catch (const EOleError& e) {
    EXPECT_NE(std::string(e.what()).find("larger than 16384 bytes"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Fetch(server, "pvdMain", 3, kGetRecordsReset).Rows.Rows.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Servers, Defence, AllServerCases(), ServerCaseName);

}  // namespace
