// The application server as the module reaches it, in process and over TCP:
// login and server values, packets in key order, conditions, saves with
// record versions, rights, colour rules and saved schemes.
#include <gtest/gtest.h>

#include <set>

#include "DeltaBuilder.h"
#include "ServerFixture.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/Exceptions.h"

namespace {

// Each test runs once for every case AllServerCases yields, named by ServerCaseName, through the
// instantiation at the end.
class AppServer : public TServerFixture {};

// Reads one value from CRLF-separated "name=value" lines; for "A=1\r\nB=2" and name B, at is 5,
// start is 7, no CRLF follows, and substr returns "2". An absent name gives "<missing>", so it is
// told apart from a present but empty value.
std::string Value(const std::string& lines, const std::string& name) {
  size_t at = lines.find(name + "=");
  if (at == std::string::npos) return "<missing>";
  size_t start = at + name.size() + 1;
  return lines.substr(start, lines.find("\r\n", start) - start);
}

TEST_P(AppServer, LoginAnswersTheProgramsServerValues) {
  Variant server = Login();
  std::string values = VarToStr(server.Invoke("SvrData"));
  EXPECT_EQ(Value(values, "M11_TABLE"), "INVMB");
  EXPECT_EQ(Value(values, "M11_KEY"), "MB001");
  EXPECT_EQ(Value(values, "D11_TABLE"), "INVMH");
  EXPECT_EQ(Value(values, "D11_KEY"), "MH001,MH002,MH003");
  // Holds when "LEFT JOIN PURMA" starts at the first "LEFT" in the select, so no other left join
  // comes before it.
  EXPECT_EQ(Value(values, "D11_SELECT").find("LEFT JOIN PURMA"), Value(values, "D11_SELECT").find("LEFT"));
  EXPECT_EQ(Value(values, "POWER_DATA"), "AMLM01,Y,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY");
  EXPECT_EQ(Value(values, "USER_GROUP"), "G01");
  EXPECT_EQ(Value(values, "GROUP_LIST"), "'G01'");
  EXPECT_EQ(Value(values, "MAX_RECORD"), "40");
  // H11_TABLE must be sent but empty; "<missing>" would fail here.
  EXPECT_EQ(Value(values, "H11_TABLE"), "");
  EXPECT_EQ(server.Invoke("WhatIs", "SQLTYPE").AsInteger(), 0);
  // The lowercase method name must also be answered; TODAY must come back as eight characters.
  EXPECT_EQ(VarToStr(server.Invoke("whatis", "TODAY")).size(), 8u);
  EXPECT_TRUE(server.Invoke("GetBaseLimitedRecs", "D11_", "INVMH.MH001='A0000001'", 3).IsNull());
  // An empty answer names the default document; a company other than the login's must throw.
  EXPECT_EQ(VarToStr(server.Invoke("GetFormat", "DEMO", "AMLM01")), "");  // the default document
  EXPECT_THROW(server.Invoke("GetFormat", "OTHER", "AMLM01"), EOleError);
}

TEST_P(AppServer, NothingIsAnsweredWithoutAnAcceptedLogin) {
  Variant server = Create("AppSv01S.Class1");
  // Connect refuses an unknown database and an unknown program with a non-zero code, and after
  // both refusals every method of the session must throw.
  EXPECT_NE(server.Invoke("Connect", VarArrayOf({"AMLM01", "QM", "DEMO", "OTHERDB", true, false})).AsInteger(), 0);
  EXPECT_NE(server.Invoke("Connect", VarArrayOf({"NOPROG", "QM", "DEMO", "DEMO", true, false})).AsInteger(), 0);
  EXPECT_THROW(server.Invoke("SvrData"), EOleError);
  EXPECT_THROW(server.Invoke("GetRecCount"), EOleError);
  EXPECT_THROW(Fetch(server, "pvdMain", 40), EOleError);
  // Creating another class still works without a login.
  EXPECT_NO_THROW(Create("F2WindowS.Class1"));
}

TEST_P(AppServer, PacketsFollowTheKeyOrderWithLinesNested) {
  Variant server = Login();
  Request(server, "pvdMain", "", "");
  EXPECT_EQ(server.Invoke("GetRecCount").AsInteger(), 100);
  std::vector<std::string> keys;
  int packets = 0;
  for (;;) {
    // Only the first fetch resets the cursor; later calls go on where it stopped, so 100 items at
    // 40 a packet come as 40, 40 and 20, and the third is flagged all fetched.
    TDataPacket p = Fetch(server, "pvdMain", 40, packets == 0 ? kGetRecordsReset : 0);
    ++packets;
    int nested = p.Metadata.IndexOf("qryBody");
    ASSERT_GE(nested, 0);
    const TPacketMetadata& lines = *p.Metadata.Columns[nested].Nested;
    for (const TPacketRow& head : p.Rows.Rows) {
      keys.push_back(Cell(p, head, "MB001"));
      // Turns the key into its number, "A0000007" into 7, to look up how many lines that demo item
      // must carry.
      int n = std::stoi(keys.back().substr(1));
      const auto& lineRows = head.Nested.at(nested).Rows;
      EXPECT_EQ(static_cast<int>(lineRows.size()), DemoLineCount(n)) << keys.back();
      for (const TPacketRow& line : lineRows) {
        EXPECT_EQ(VarToStr(line.Values[lines.IndexOf("MH001")]), keys.back());
        EXPECT_FALSE(VarToStr(line.Values[lines.IndexOf("MH002C")]).empty());
      }
      EXPECT_FALSE(Cell(p, head, "MA002C").empty());
    }
    if (p.Flags & kPacketAllFetched) break;
    // Stops a run that never flags all fetched.
    ASSERT_LT(packets, 10);
  }
  EXPECT_EQ(packets, 3);
  ASSERT_EQ(keys.size(), 100u);
  // Sorted order and 100 distinct keys show that no item repeats or goes missing across packet
  // boundaries.
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 100u);
}

// Each condition and order in the query dialog's form must select the same keys, in the same
// order, as the plain SQL the test runs on the database itself.
TEST_P(AppServer, ConditionsAndOrdersOfTheQueryDialogSelectWhatTheDatabaseSelects) {
  Variant server = Login();
  struct TCase {
    const char* Condition;
    const char* Order;
    const char* Expected;  // the same selection written for the database directly
  };
  const TCase cases[] = {
      {"INVMB.MB025 IN ('P','M')", "INVMB.MB002 desc", "SELECT MB001 FROM INVMB WHERE MB025 IN ('P','M') ORDER BY MB002 DESC"},
      {" (INVMB.MB001 >= 'A0000050' ) AND (INVMB.MB004 like '%K%') ", "MB001",
       "SELECT MB001 FROM INVMB WHERE MB001 >= 'A0000050' AND MB004 LIKE '%K%' ORDER BY MB001"},
      {"((INVMB.MB001 like 'A00000%')) and  ( select count(*) FROM DEMO..INVMH INVMH where  (INVMB.MB001=INVMH.MH001) "
       "and  ( (INVMH.MH004 = 'N') ) ) > 0 ",
       "", "SELECT MB001 FROM INVMB WHERE MB001 IN (SELECT MH001 FROM INVMH WHERE MH004='N') ORDER BY MB001"},
      {"PURMA.MA002 like '%01%'", "PURMA.MA002 asc, INVMB.MB001 desc",
       "SELECT MB001 FROM INVMB JOIN PURMA ON MA001=MB032 WHERE MA002 LIKE '%01%' ORDER BY MA002, MB001 DESC"},
  };
  auto db = Db();
  for (const TCase& c : cases) {
    std::vector<std::string> expected;
    auto s = db->Prepare(c.Expected);
    while (s->Step()) expected.push_back(s->Column(0).AsText());
    Request(server, "pvdMain", c.Condition, c.Order);
    EXPECT_EQ(server.Invoke("GetRecCount").AsInteger(), static_cast<int>(expected.size())) << c.Condition;
    std::vector<std::string> got;
    // Fetching seven rows at a time makes each result cross several packets; twenty rounds cap a
    // result at 140 rows.
    for (int guard = 0; guard < 20; ++guard) {
      TDataPacket p = Fetch(server, "pvdMain", 7);
      for (const TPacketRow& head : p.Rows.Rows) got.push_back(Cell(p, head, "MB001"));
      if (p.Flags & kPacketAllFetched) break;
    }
    EXPECT_EQ(got, expected) << c.Condition;
  }
}

TEST_P(AppServer, TheRowLimitCapsCountAndRows) {
  Variant server = Login();
  // A top-row limit of 30 must cut both the count and the rows: fetches of 20 give 20 and then 10,
  // and the second is flagged all fetched.
  server.Invoke("SetTopRow", 30);
  Request(server, "pvdMain", "", "");
  EXPECT_EQ(server.Invoke("GetRecCount").AsInteger(), 30);
  TDataPacket first = Fetch(server, "pvdMain", 20);
  TDataPacket second = Fetch(server, "pvdMain", 20);
  EXPECT_EQ(first.Rows.Rows.size() + second.Rows.Rows.size(), 30u);
  EXPECT_TRUE(second.Flags & kPacketAllFetched);
  // With the limit set back to 0 all 100 come back, and -1 asks for every row in one packet.
  server.Invoke("SetTopRow", 0);
  Request(server, "pvdMain", "", "");
  EXPECT_EQ(server.Invoke("GetRecCount").AsInteger(), 100);
  EXPECT_EQ(Fetch(server, "pvdMain", -1).Rows.Rows.size(), 100u);
}

TEST_P(AppServer, HostileConditionsAreRefusedAndWriteNothing) {
  Variant server = Login();
  const char* const hostile[] = {
      "1=1; DELETE FROM INVMB",
      "1=1 UNION SELECT MA001 FROM PURMA",
      "1=1) UNION SELECT RT003 FROM QMRRT WHERE (1=1",
      "MB001 IN (SELECT RT001 FROM QMRRT)",
      "1=1 --",
      "MB001='x' /*",
      "load_extension('x') = 1",
  };
  // Each condition must throw an error whose text says "refused"; if Request returns, the case is
  // reported as accepted.
  for (const char* condition : hostile) {
    try {
      Request(server, "pvdMain", condition, "");
      ADD_FAILURE() << "accepted: " << condition;
    } catch (const EOleError& e) {
      EXPECT_NE(std::string(e.what()).find("refused"), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(Request(server, "pvdMain", "", "MB001; DROP TABLE INVMB"), EOleError);
  // The table still holds 100 items, and the same session must still answer a plain request of 40
  // rows.
  EXPECT_EQ(Scalar(*Db(), "SELECT count(*) FROM INVMB"), "100");
  Request(server, "pvdMain", "", "");
  EXPECT_EQ(Fetch(server, "pvdMain", 40).Rows.Rows.size(), 40u);
}

// The item whose lines a save changes: item 3 has three lines.
const char* const kItem = "INVMB.MB001='A0000003'";

// One save edits the first line, deletes the second and inserts a new one, so the item keeps three
// lines. The MH010 text goes in code page 936.
TEST_P(AppServer, ASaveChangesInsertsAndDeletesLinesInOneGo) {
  Variant server = Login("BUYER");
  Request(server, "pvdMain", kItem, "");
  TDataPacket p = Fetch(server, "pvdMain", 40);
  ASSERT_EQ(p.Rows.Rows.size(), 1u);
  const TPacketRow& head = p.Rows.Rows[0];
  int nested = p.Metadata.IndexOf("qryBody");
  const auto& lines = head.Nested[nested].Rows;
  ASSERT_EQ(lines.size(), 3u);
  TDeltaBuilder delta(p.Metadata);
  // The insert also sends MH002C, CREATOR and FLAG; the checks below expect CREATOR as BUYER and
  // FLAG as 1, whatever the row carries.
  delta.EditHead(head)
      .EditLine(lines[0], {{"MH006", Variant("DOC-NEW")}, {"MH010", Variant(WideToAnsi(u"备注", 936))}})
      .DeleteLine(lines[1])
      .InsertLine({{"MH001", Variant("A0000003")}, {"MH002", Variant("V0001")}, {"MH003", Variant("NEW-MODEL")},
                   {"MH004", Variant("Y")}, {"MH005", Variant("N")}, {"MH007", Variant("20240601")},
                   {"MH008", Variant("20240601")}, {"MH002C", Variant("ignored")}, {"CREATOR", Variant("FORGED")}, {"FLAG", Variant(1.0)}});
  TDispatchProviderServer providers(server);
  int32_t errors = -1;
  TErrorPacket result = DecodeErrorPacket(providers.ApplyUpdates("pvdMain", delta.Encode(), 0, errors));
  // On failure, prints the first error's message.
  ASSERT_EQ(errors, 0) << (result.Errors.empty() ? "" : result.Errors[0].Message);
  EXPECT_TRUE(result.Committed);

  auto db = Db();
  const TPacketMetadata& lm = *p.Metadata.Columns[nested].Nested;
  std::string edited = VarToStr(lines[0].Values[lm.IndexOf("MH003")]);
  std::string deleted = VarToStr(lines[1].Values[lm.IndexOf("MH003")]);
  EXPECT_EQ(Scalar(*db, "SELECT count(*) FROM INVMH WHERE MH001='A0000003'"), "3");
  EXPECT_EQ(Scalar(*db, "SELECT count(*) FROM INVMH WHERE MH003='" + deleted + "'"), "0");
  // The edited line's expected FLAG is the last digit of its model plus one: a model ending in "1"
  // expects 2, followed by MODIFIER BUYER.
  EXPECT_EQ(Scalar(*db, "SELECT MH006 || MH010 || CAST(FLAG AS INTEGER) || MODIFIER FROM INVMH WHERE MH003='" + edited + "'"),
            "DOC-NEW备注" + std::to_string(edited.back() - '0' + 1) + "BUYER");
  EXPECT_EQ(Scalar(*db, "SELECT CREATOR || USR_GROUP || CAST(FLAG AS INTEGER) || COMPANY || MH002 FROM INVMH WHERE MH003='NEW-MODEL'"),
            "BUYERG011DEMOV0001");
  // The head's FLAG goes from 3, as the next test shows unchanged, to 4 with one save of head and
  // lines.
  EXPECT_EQ(Scalar(*db, "SELECT CAST(FLAG AS INTEGER) || MODIFIER FROM INVMB WHERE MB001='A0000003'"), "4BUYER");
}

TEST_P(AppServer, TheSecondOfTwoConcurrentEditsIsRefusedAndTheFirstStands) {
  Variant first = Login("QM"), second = Login("BUYER");
  auto read = [](Variant& server) {
    Request(server, "pvdMain", kItem, "");
    return Fetch(server, "pvdMain", 40);
  };
  // Both sessions read the item before either saves, so both hold the same version.
  TDataPacket a = read(first), b = read(second);
  int nested = a.Metadata.IndexOf("qryBody");
  auto save = [&](Variant& server, const TDataPacket& p, const char* model, TErrorPacket& out) {
    TDeltaBuilder delta(p.Metadata);
    delta.EditHead(p.Rows.Rows[0]).EditLine(p.Rows.Rows[0].Nested[nested].Rows[0], {{"MH006", Variant(model)}});
    int32_t errors = -1;
    TDispatchProviderServer providers(server);
    out = DecodeErrorPacket(providers.ApplyUpdates("pvdMain", delta.Encode(), 0, errors));
    return errors;
  };
  TErrorPacket result;
  // The first save commits; the second, with 0 errors allowed, must stop at its first refusal,
  // with one error and no commit, and its message must name the line by MH001=A0000003.
  ASSERT_EQ(save(first, a, "FIRST", result), 0);
  // With no error allowed the apply stops at the first refusal.
  ASSERT_EQ(save(second, b, "SECOND", result), 1);
  EXPECT_FALSE(result.Committed);
  bool namesTheLine = false;
  for (const TReconcileErrorInfo& e : result.Errors)
    namesTheLine = namesTheLine || (e.Message.find("MH001=A0000003") != std::string::npos &&
                                    e.Message.find("changed by another user") != std::string::npos);
  EXPECT_TRUE(namesTheLine) << result.Errors[0].Message;
  const TPacketMetadata& lm = *a.Metadata.Columns[nested].Nested;
  std::string model = VarToStr(a.Rows.Rows[0].Nested[nested].Rows[0].Values[lm.IndexOf("MH003")]);
  // The database keeps the first save's value.
  EXPECT_EQ(Scalar(*Db(), "SELECT MH006 FROM INVMH WHERE MH003='" + model + "'"), "FIRST");
}

TEST_P(AppServer, SavesNeedTheModifyRightAndLeaveItemHeadersAlone) {
  // VIEWER's save must throw rather than come back as an error packet.
  Variant viewer = Login("VIEWER");
  Request(viewer, "pvdMain", kItem, "");
  TDataPacket p = Fetch(viewer, "pvdMain", 40);
  int nested = p.Metadata.IndexOf("qryBody");
  TDeltaBuilder edit(p.Metadata);
  edit.EditHead(p.Rows.Rows[0]).EditLine(p.Rows.Rows[0].Nested[nested].Rows[0], {{"MH006", Variant("X")}});
  TDispatchProviderServer viewerProviders(viewer);
  int32_t errors = 0;
  EXPECT_THROW(viewerProviders.ApplyUpdates("pvdMain", edit.Encode(), 0, errors), EOleError);

  Variant buyer = Login("BUYER");
  TDispatchProviderServer providers(buyer);
  struct TCase {
    const char* Name;
    std::string Delta;
  };
  TDeltaBuilder rename(p.Metadata), add(p.Metadata), remove(p.Metadata);
  rename.EditHead(p.Rows.Rows[0]).SetHead("MB002", Variant("RENAMED"));
  add.HeadChange(p.Rows.Rows[0], TRowChange::rcInserted).SetHead("MB001", Variant("NEWITEM"));
  remove.HeadChange(p.Rows.Rows[0], TRowChange::rcDeleted);
  // A head column edit, a head insert and a head delete must each come back with exactly one
  // error; errors is reset by every call.
  const TCase cases[] = {{"head column", rename.Encode()}, {"head insert", add.Encode()}, {"head delete", remove.Encode()}};
  for (const TCase& c : cases) {
    TErrorPacket result = DecodeErrorPacket(providers.ApplyUpdates("pvdMain", c.Delta, 0, errors));
    EXPECT_EQ(errors, 1) << c.Name;
  }
  auto db = Db();
  // The lines, the head name and FLAG 3 are all unchanged, and the item count is still 100, so
  // none of the refused deltas wrote anything.
  EXPECT_EQ(Scalar(*db, "SELECT " + ListAgg("MH006") + " || min(MB002) || min(CAST(INVMB.FLAG AS INTEGER)) FROM INVMH "
                        "JOIN INVMB ON MB001=MH001 WHERE MH001='A0000003'"),
            "DOC000003,DOC000003,DOC000003品名00000033");
  EXPECT_EQ(Scalar(*db, "SELECT count(*) FROM INVMB"), "100");
  // A delta that cannot be read throws instead of giving an error packet.
  EXPECT_THROW(providers.ApplyUpdates("pvdMain", "VDPK garbage", 0, errors), EOleError);
}

TEST_P(AppServer, ColourRulesComeWithTheKeysOfHeadsAndLines) {
  Variant server = Login();
  // pvdColor gives, per item, its key, a gdHead rule text, and its lines under qryBodyColor with a
  // gdBody1 text each.
  Request(server, "pvdColor", kItem, "");
  TDataPacket p = Fetch(server, "pvdColor", 40);
  ASSERT_EQ(p.Rows.Rows.size(), 1u);
  EXPECT_EQ(Cell(p, p.Rows.Rows[0], "MB001"), "A0000003");
  ASSERT_GE(p.Metadata.IndexOf("gdHead"), 0);
  int nested = p.Metadata.IndexOf("qryBodyColor");
  ASSERT_GE(nested, 0);
  const TPacketMetadata& lines = *p.Metadata.Columns[nested].Nested;
  int unapproved = 0;
  for (const TPacketRow& line : p.Rows.Rows[0].Nested[nested].Rows)
    if (VarToStr(line.Values[lines.IndexOf("gdBody1")]).find("colorx=255") != std::string::npos) ++unapproved;
  // Exactly one line of the item must carry "colorx=255" in gdBody1.
  EXPECT_EQ(unapproved, 1);  // the third line of every item is not approved

  Request(server, "pvdColor", "INVMB.MB025='M'", "");
  TDataPacket made = Fetch(server, "pvdColor", 40);
  ASSERT_FALSE(made.Rows.Rows.empty());
  // Every item whose MB025 is 'M' must carry "bkcolor=65535" in its head rule.
  for (const TPacketRow& head : made.Rows.Rows) EXPECT_NE(Cell(made, head, "gdHead").find("bkcolor=65535"), std::string::npos);
}

TEST_P(AppServer, SavedSchemesBelongToTheirUser) {
  Variant server = Login();
  // An empty answer means success here and for the calls below; a non-empty one means refusal.
  EXPECT_EQ(VarToStr(server.Invoke("LoadTable", VarArrayOf({"QM", "AMLM01"}))), "");
  // The explicit length takes 36 bytes of the literal, control characters included, and the same
  // bytes must come back in VCONDITION.
  std::string payload = std::string("500\x07(INVMB.MB001 like 'A%')\r\n\x03MB001\x08" "0\x09\x03" "0\x03", 36);
  Variant scheme = VarArrayOf({u"我的方案", "QM", "20240601", "AMLM01", Variant(payload), 1, false});
  EXPECT_EQ(VarToStr(server.Invoke("InsertConTable", scheme)), "");
  // A second insert of an existing name is refused; setting the last element to true lets the same
  // insert go through.
  EXPECT_NE(VarToStr(server.Invoke("InsertConTable", scheme)), "");  // exists, not replaced
  scheme[6] = true;
  EXPECT_EQ(VarToStr(server.Invoke("InsertConTable", scheme)), "");
  // A scheme for another user is refused in this session.
  EXPECT_NE(VarToStr(server.Invoke("InsertConTable", VarArrayOf({"X", "BUYER", "20240601", "AMLM01", "", 0, false}))), "");

  TDataPacket p = Fetch(server, "pvdConSave", -1);
  ASSERT_EQ(p.Rows.Rows.size(), 1u);
  EXPECT_EQ(Cell(p, p.Rows.Rows[0], "VCONDITION"), payload);
  // ActivePage comes from the sixth element of the saved scheme, here 1.
  EXPECT_EQ(Cell(p, p.Rows.Rows[0], "ActivePage"), "1");

  EXPECT_EQ(VarToStr(server.Invoke("ChangeConName", VarArrayOf({u"我的方案", "QM", "AMLM01"}),
                                   VarArrayOf({"Renamed", "QM", "AMLM01"}))),
            "");
  // Renaming under QM succeeds; deleting the renamed scheme as BUYER is refused, and as QM it
  // leaves no schemes.
  EXPECT_NE(VarToStr(server.Invoke("DeleteConTable", VarArrayOf({"Renamed", "BUYER", "AMLM01"}))), "");
  EXPECT_EQ(VarToStr(server.Invoke("DeleteConTable", VarArrayOf({"Renamed", "QM", "AMLM01"}))), "");
  EXPECT_TRUE(Fetch(server, "pvdConSave", -1).Rows.Rows.empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, AppServer, AllServerCases(), ServerCaseName);

}  // namespace
