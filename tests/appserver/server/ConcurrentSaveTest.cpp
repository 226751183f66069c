// Saves of one item on both databases, in process: two sessions saving the
// same item at the same moment, and keys passed from line to line within one
// save.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "DeltaBuilder.h"
#include "ServerFixture.h"

namespace {

class ConcurrentSave : public ::testing::TestWithParam<TDbKind> {
 protected:
  void SetUp() override {
    FDatabase = std::make_unique<TTestDatabase>(GetParam(), 10);
    SKIP_WITHOUT(*FDatabase);
    FConfig.Db = FDatabase->Settings();
  }

  TAppServer* Server(const char* user) {
    auto* server = new TAppServer(FConfig);
    FServers.emplace_back(server);
    EXPECT_EQ(server->Session().Login("AMLM01", user, "DEMO", "DEMO"), 0);
    return server;
  }
  static TDataPacket Read(TAppServer* server, const char* item) {
    Variant v(server);
    Request(v, "pvdMain", (std::string("INVMB.MB001='") + item + "'").c_str(), "");
    return Fetch(v, "pvdMain", 40, kGetRecordsReset);
  }
  static const std::vector<TPacketRow>& Lines(const TDataPacket& p) {
    return p.Rows.Rows.at(0).Nested.at(p.Metadata.IndexOf("qryBody")).Rows;
  }
  static std::string Cell(const TDataPacket& p, const TPacketRow& line, const char* column) {
    return VarToStr(line.Values.at(p.Metadata.Columns[p.Metadata.IndexOf("qryBody")].Nested->IndexOf(column)));
  }
  static TErrorPacket Apply(TAppServer* server, const std::string& delta, int32_t& errors, int32_t maxErrors = 0) {
    return DecodeErrorPacket(server->Items().ApplyUpdates(delta, maxErrors, errors));
  }
  // The item's lines as "supplier/model/main" in key order.
  std::string Keys(const char* item) {
    auto db = FDatabase->Open();
    return Scalar(*db, "SELECT " + FDatabase->ListAgg("MH002 || '/' || MH003 || '/' || MH005") +
                           " FROM (SELECT * FROM INVMH WHERE MH001='" + item + "' ORDER BY MH002, MH003) l");
  }

  std::unique_ptr<TTestDatabase> FDatabase;
  TServerConfig FConfig;
  std::vector<TAutoRef<TAppServer>> FServers;
};

// An item without a main source; each session adds one in a save of lines
// only (the head travels unchanged). Alone, each save keeps one main source;
// both together would leave two.
TEST_P(ConcurrentSave, TwoSessionsAddingAMainSourceToOneItemDoNotBothCommit) {
  FDatabase->Open()->Execute("UPDATE INVMH SET MH005='N' WHERE MH001='A0000003'");
  TAppServer* first = Server("QM");
  TAppServer* second = Server("BUYER");
  TDataPacket a = Read(first, "A0000003"), b = Read(second, "A0000003");
  auto addMain = [](const TDataPacket& p, const char* model) {
    TDeltaBuilder delta(p.Metadata);
    delta.HeadChange(p.Rows.Rows[0], TRowChange::rcUnmodified)
        .InsertLine({{"MH001", Variant("A0000003")}, {"MH002", Variant("V0001")}, {"MH003", Variant(model)},
                     {"MH004", Variant("Y")}, {"MH005", Variant("Y")}, {"MH007", Variant("20240601")},
                     {"MH008", Variant("20240601")}});
    return delta.Encode();
  };
  std::string firstDelta = addMain(a, "FIRST"), secondDelta = addMain(b, "SECOND");
  int32_t firstErrors = -1, secondErrors = -1;
  TErrorPacket firstResult, secondResult;
  std::thread other;
  // The second save starts while the first is half-way, and runs while
  // the first goes on to commit.
  first->Items().Resolver().AfterStatement = [&](int statement) {
    if (statement != 1) return;
    other = std::thread([&] { secondResult = Apply(second, secondDelta, secondErrors); });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
  };
  firstResult = Apply(first, firstDelta, firstErrors);
  other.join();
  // One of them commits; the other is refused as a concurrent change.
  ASSERT_EQ(firstErrors + secondErrors, 1);
  const TErrorPacket& refused = firstErrors == 1 ? firstResult : secondResult;
  EXPECT_FALSE(refused.Committed);
  EXPECT_NE(refused.Errors.at(0).Message.find("changed by another user"), std::string::npos) << refused.Errors[0].Message;
  EXPECT_EQ(Scalar(*FDatabase->Open(), "SELECT MH003 FROM INVMH WHERE MH001='A0000003' AND MH005='Y'"),
            firstErrors == 0 ? "FIRST" : "SECOND");
  // The line-only save gave the item its next version.
  EXPECT_EQ(Scalar(*FDatabase->Open(), "SELECT CAST(FLAG AS INTEGER) FROM INVMB WHERE MB001='A0000003'"), "4");
}

// Line B takes the key line A gives up, A takes a new one; B comes first in
// the save. Any end without duplicates commits; a duplicate at the end is
// refused whole.
TEST_P(ConcurrentSave, KeysPassedFromLineToLineInOneSaveCommit) {
  TAppServer* server = Server("QM");
  TDataPacket item = Read(server, "A0000003");
  const std::vector<TPacketRow>& lines = Lines(item);
  ASSERT_EQ(lines.size(), 3u);
  std::string supplierA = Cell(item, lines[0], "MH002"), modelA = Cell(item, lines[0], "MH003");
  std::string modelB = Cell(item, lines[1], "MH003");
  std::string before = Keys("A0000003");

  TDeltaBuilder duplicate(item.Metadata);
  duplicate.EditHead(item.Rows.Rows[0])
      .EditLine(lines[1], {{"MH002", Variant(supplierA)}, {"MH003", Variant(modelA)}});
  int32_t errors = -1;
  TErrorPacket refused = Apply(server, duplicate.Encode(), errors);
  EXPECT_EQ(errors, 1);
  EXPECT_FALSE(refused.Committed);
  EXPECT_EQ(Keys("A0000003"), before);
  // Not even when the client allows every error: the line would be left
  // under a key of nobody's making.
  refused = Apply(server, duplicate.Encode(), errors, -1);
  EXPECT_FALSE(refused.Committed);
  EXPECT_EQ(Keys("A0000003"), before);

  TDeltaBuilder chain(item.Metadata);
  chain.EditHead(item.Rows.Rows[0])
      .EditLine(lines[1], {{"MH002", Variant(supplierA)}, {"MH003", Variant(modelA)}})
      .EditLine(lines[0], {{"MH003", Variant("M-NEW")}})
      .EditLine(lines[2], {{"MH003", Variant(modelB)}});
  TErrorPacket saved = Apply(server, chain.Encode(), errors);
  ASSERT_EQ(errors, 0) << (saved.Errors.empty() ? "" : saved.Errors[0].Message);
  EXPECT_TRUE(saved.Committed);
  auto db = FDatabase->Open();
  auto at = [&](const std::string& supplier, const std::string& model) {
    return Scalar(*db, "SELECT count(*) FROM INVMH WHERE MH001='A0000003' AND MH002='" + supplier + "' AND MH003='" +
                           model + "'");
  };
  EXPECT_EQ(at(supplierA, "M-NEW"), "1");
  EXPECT_EQ(at(supplierA, modelA), "1");
  EXPECT_EQ(at(Cell(item, lines[2], "MH002"), modelB), "1");
  EXPECT_EQ(Scalar(*db, "SELECT count(*) FROM INVMH WHERE MH001='A0000003'"), "3");
  EXPECT_EQ(Scalar(*db, "SELECT count(*) FROM INVMH WHERE MH003 LIKE '%parked%'"), "0");
}

INSTANTIATE_TEST_SUITE_P(Databases, ConcurrentSave, ::testing::Values(TDbKind::SQLite, TDbKind::PostgreSQL),
                         [](const auto& info) { return std::string(DbKindName(info.param)); });

}  // namespace
