// The server broker over the real host-service back end on a demo database,
// with the host's own pieces (the application object, the lookup window)
// recorded: what each operation sends, what it makes of the answers, and
// what it does when a service is missing or answers badly.
#include <gtest/gtest.h>

#include "module/server/Brokers.h"
#include "platform/data/ClientDataSet.h"
#include "platform/sys/StrUtils.h"
#include "tests/module/server/BrokerFixture.h"

namespace {

using BrokerServices = BrokerTest;

TEST_F(BrokerServices, ConnectsTheServicesAndLoadsProgramInformationAndSystemParameters) {
  // The product is set before Connect because the validator is given it while connecting; the
  // check after the connection reads it back from the shared Services object.
  Form->ProductID = 5;
  Connect();
  // Calls records each service the broker asks the host for, by name. The expected order is
  // validator, lookup window, counter, so a change in the order of requests fails here.
  EXPECT_EQ(Host->Calls, (std::vector<std::string>{"Com_Validator", "Com_F2Window", "Com_Counter"}));
  EXPECT_EQ(Broker->GetProgramName(), "品号认可制造商维护"_gb);
  EXPECT_EQ(Broker->FProgramClass, 1);
  EXPECT_FALSE(Broker->FProgramFlag);
  // For the demo program row, GetProgramInfo23 answers the single character ";".
  EXPECT_EQ(Broker->GetProgramInfo23(), ";");
  // The validator was told the form's product and the base-data setting first.
  EXPECT_EQ(Services.Get("ProductID").AsInteger(), 5);

  // LoadSystemParams must succeed first, because every GetSystemParam lookup below reads what it
  // loaded.
  ASSERT_TRUE(Broker->LoadSystemParams());
  AnsiString value = "untouched";
  // An empty name leaves the output alone, which is why the pre-filled "untouched" survives.
  Broker->GetSystemParam("", value);
  EXPECT_EQ(value, "untouched");
  const std::pair<const char*, AnsiString> expected[] = {
      {"SYS001", "1"}, {"sys002", "/"}, {"QMR002", "示范公司"_gb}, {"NOSUCH", ""}};
  // The lowercase name sys002 still yields a value. The last name, NOSUCH, overwrites the value
  // left by the previous lookup with an empty string instead of keeping it.
  for (const auto& [name, text] : expected) {
    Broker->GetSystemParam(name, value);
    EXPECT_EQ(value, text) << name;
  }

  // A second connection keeps the services it has.
  Host->Calls.clear();
  // When the services are already held, ConnectServices returns true without asking the host for
  // anything.
  EXPECT_TRUE(Broker->ConnectServices());
  EXPECT_TRUE(Host->Calls.empty());
}

TEST_F(BrokerServices, AnEnglishInterfaceTakesTheEnglishProgramName) {
  // Code page 437 selects the English interface. The name read while connecting and a fresh
  // LookupProgramName then both come back in English.
  Form->UICodePage = "437";
  Connect();
  EXPECT_EQ(Broker->GetProgramName(), "Item Approved Manufacturers");
  AnsiString name;
  Broker->LookupProgramName("AMLM01", name);
  EXPECT_EQ(name, "Item Approved Manufacturers");
}

TEST_F(BrokerServices, CheckValueFindsKnownSuppliersOnly) {
  Connect();
  // FServerData is a set of name=value lines. BaseLimited is passed on to the validator, as the
  // check of Services after the call shows, and MAX_RECORD feeds MaxRecordCount.
  Broker->FServerData->SetText("BaseLimited=N\r\nMAX_RECORD=20");
  Variant row;
  // The keys are a variant array. A match fills row with the record, whose element 0 is the name
  // and whose element 12 reads "2" on the demo data.
  ASSERT_TRUE(Broker->CheckValue("PURMA", "01", row, VarArrayOf({"V0003"})));
  EXPECT_EQ(VarToWideStr(row[0]), u"供应商003");
  EXPECT_EQ(VarToStr(row[12]), "2");
  EXPECT_EQ(VarToStr(Services.Get("BaseLimited")), "N");
  // An unknown key makes CheckValue return false.
  EXPECT_FALSE(Broker->CheckValue("PURMA", "01", row, VarArrayOf({"NOSUCH"})));
  Variant rows;
  // QueryData answers nested arrays: rows[0][0] is the first field of the first row, UDF51 for the
  // INVMH key.
  EXPECT_TRUE(Broker->QueryData("NUMFD", "01", rows, VarArrayOf({"INVMH"})));
  EXPECT_EQ(VarToStr(rows[0][0]), "UDF51");
}

TEST_F(BrokerServices, LookupProgramNameSendsTheCodeQuotedAndKeepsAnUnknownCode) {
  // The recording proxy forwards GETCOUNTER to the real services. The demo database still answers,
  // while LastArgs keeps the exact arguments that were sent.
  auto* proxy = new TTestService("Counter");
  Variant real = Services;
  // real is captured by value, so the lambda holds its own reference to the services.
  proxy->Record("GETCOUNTER", [real](TVariantArgs a) { return real.Invoke("GETCOUNTER", a[0], a[1], a[2]); });
  Counter = Variant(static_cast<TAutoObject*>(proxy));
  Connect();

  AnsiString name;
  // The embedded quote checks the escaping: the code appears as 'AML''01' in the WHERE clause.
  // Since no row matches, name falls back to the code as given.
  Broker->LookupProgramName("AML'01", name);
  EXPECT_EQ(name, "AML'01");
  const std::vector<Variant>& args = proxy->LastArgs["GETCOUNTER"];
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(VarToStr(args[0]), "SimpleSQL");
  // The second argument is an array of four: the SQL text, the same field list, the database, and
  // the flag "N". The third argument carries "DEMO" twice.
  EXPECT_EQ(VarToStr(args[1][0]), "SELECT MB002,MB011,MB012,MB013 FROM ADMMB WHERE MB001='AML''01'");
  EXPECT_EQ(VarToStr(args[1][1]), "MB002,MB011,MB012,MB013");
  EXPECT_EQ(VarToStr(args[1][2]), "DEMO");
  EXPECT_EQ(VarToStr(args[1][3]), "N");
  EXPECT_EQ(VarToStr(args[2][0]), "DEMO");
  EXPECT_EQ(VarToStr(args[2][1]), "DEMO");

  Broker->LookupProgramName("AMLM01", name);
  EXPECT_EQ(name, "品号认可制造商维护"_gb);
}

TEST_F(BrokerServices, QueryMaxSeqSendsTheListedFieldsCurrentValues) {
  // The validator stub writes "0042" into its seventh argument, which is passed by reference, and
  // returns found. The test can then switch between a found answer and a not-found answer.
  auto* validator = new TTestService("Validator");
  bool found = true;
  validator->Record("QueryMaxSeq", [&found](TVariantArgs a) {
    // Deref writes through to the caller's variable, and this write is how the broker receives the
    // sequence.
    a[6].Deref() = Variant("0042");
    return Variant(found);
  });
  Validator = Variant(static_cast<TAutoObject*>(validator));
  Connect();
  TClientDataSet lines;
  lines.FieldDefs().Add("MH001", ftString, 20);
  lines.FieldDefs().Add("MH002", ftString, 10);
  // One appended row becomes the current record, and its field values are what QueryMaxSeq sends.
  lines.CreateDataSet();
  lines.Append();
  lines.FieldByName("MH001")->SetAsString("A0000001");
  lines.FieldByName("MH002")->SetAsString("V0003");

  AnsiString seq;
  // The field list keeps its trailing comma. The broker sends the list unchanged and builds the
  // value array from the current record, in list order.
  Broker->QueryMaxSeq(&lines, "INVMH", seq, "extra", "MH001,MH002,");
  EXPECT_EQ(seq, "0042");
  const std::vector<Variant>& args = validator->LastArgs["QueryMaxSeq"];
  ASSERT_EQ(args.size(), 7u);
  EXPECT_TRUE(args[0] == Variant("INVMH"));
  EXPECT_TRUE(args[1] == Variant("MH001,MH002,"));
  EXPECT_TRUE(args[2] == VarArrayOf({"A0000001", "V0003"}));
  EXPECT_TRUE(args[3] == Variant("extra"));
  // The program code and the database come from the broker's own state, not from the call's
  // arguments.
  EXPECT_TRUE(args[4] == Variant("AMLM01"));
  EXPECT_TRUE(args[5] == Variant("DEMO"));

  // A validator answer of false turns seq into "unKnow".
  found = false;
  Broker->QueryMaxSeq(&lines, "INVMH", seq, "extra", "MH001,");
  EXPECT_EQ(seq, "unKnow");
  found = true;
  // A field name the dataset lacks also gives "unKnow", even though the validator would answer
  // found. It also leaves an alert line tagged with the method's name.
  Broker->QueryMaxSeq(&lines, "INVMH", seq, "extra", "NOSUCH,");
  EXPECT_EQ(seq, "unKnow");
  EXPECT_NE(AlertLog().find("Alert_Brokers-QueryMaxSeq"), std::string::npos);
}

TEST_F(BrokerServices, MaxRecordCountStaysWithinZeroToForty) {
  // MAX_RECORD is clamped to 0..40. For example, 75 gives 40 and 20 stays 20, while text, a
  // negative number or a missing key all give 0.
  const std::pair<const char*, int> cases[] = {
      {"MAX_RECORD=75", 40}, {"MAX_RECORD=20", 20}, {"MAX_RECORD=abc", 0}, {"MAX_RECORD=-5", 0}, {"", 0}};
  for (const auto& [lines, count] : cases) {
    Broker->FServerData->SetText(lines);
    EXPECT_EQ(Broker->MaxRecordCount(), count) << lines;
  }
}

TEST_F(BrokerServices, LookupF2OpensCollectsOrDeliversByTheFormsLookupMode) {
  // The stub window answers one row holding "V0003", and the broker hands that back in result.
  F2->Record("F2GetData", [](TVariantArgs) { return VarArrayOf({VarArrayOf({"V0003"})}); });
  Connect();
  Broker->FServerData->SetText("BaseLimited=Y");
  // The rights decide elements 15 and 16 of the request. With 35 and 32 both are true; with only
  // 34, element 15 is false and element 16 is true.
  Form->Rights = {35, 32};
  Variant keys = VarArrayOf({"K1"});

  Variant result;
  // Mode 0 calls F2GetData once with a single array. The three texts go in reverse order (t3, t2,
  // t1), and element 7 is the form's handle because the handle argument is 0.
  Broker->LookupF2("PURMA", "02", result, "t1", "t2", "t3", 0, true, false, "V00", keys);
  EXPECT_EQ(VarToStr(result[0][0]), "V0003");
  const std::vector<Variant>& sent = F2->LastArgs["F2GetData"];
  ASSERT_EQ(sent.size(), 1u);
  const Variant& r = sent[0];
  // A high bound of 18 means 19 elements, indexed from 0.
  ASSERT_EQ(VarArrayHighBound(r, 1), 18);
  const std::vector<Variant> mode0 = {"PURMA", "02", keys, false, "V00", "DEMO", "DEMO",
                                      Variant(static_cast<long long>(Form->Handle())), 1, true, 3, "t3", "t2",
                                      "t1", "Y", true, true, HostObject, "QM"};
  for (int i = 0; i <= 18; ++i) EXPECT_TRUE(r[i] == mode0[static_cast<size_t>(i)]) << "element " << i;

  // A window of its own replaces the form's.
  Broker->LookupF2("PURMA", "02", result, "", "", "", 4711, false, false, "", Variant());
  EXPECT_EQ(F2->LastArgs["F2GetData"][0][7].AsInt64(), 4711);
  Form->Rights = {34};
  Broker->LookupF2("PURMA", "02", result, "", "", "", 0, false, false, "", Variant());
  // With rights {34} only, element 15 turns false while element 16 stays true.
  EXPECT_FALSE(F2->LastArgs["F2GetData"][0][15].AsBoolean());
  EXPECT_TRUE(F2->LastArgs["F2GetData"][0][16].AsBoolean());

  // Mode 1 stores the request in the form and calls no window.
  F2->Calls.clear();
  // Mode 1 writes a 14-element request into Form->Request and never calls the window. Element 6
  // carries the product ID, which the hostile-answer test reads there.
  Form->Mode = 1;
  for (const char* text3 : {"", "t3"}) {
    Broker->LookupF2("PURMA", "61", result, "t1", "t2", text3, 0, true, true, "V0", keys);
    // texts holds when text3 is non-empty. Then the request carries t3, t2, t1; otherwise all
    // three slots are empty, so an empty third text blanks the other two as well.
    const bool texts = *text3 != 0;
    const std::vector<Variant> mode1 = {"PURMA", "61", keys, 1, "V0", "DEMO", 3, texts ? "t3" : "",
                                        texts ? "t2" : "", texts ? "t1" : "", "Y", "", "", "9"};
    ASSERT_EQ(VarArrayHighBound(Form->Request, 1), 13);
    for (int i = 0; i <= 13; ++i)
      EXPECT_TRUE(Form->Request[i] == mode1[static_cast<size_t>(i)]) << "element " << i << " text3 " << text3;
  }
  EXPECT_TRUE(F2->Calls.empty());

  // Mode 2 delivers the form's answer.
  Form->Mode = 2;
  // Mode 2 returns the form's Answer as the result, again without calling the window.
  Form->Answer = VarArrayOf({VarArrayOf({"V0009"})});
  Broker->LookupF2("PURMA", "02", result, "", "", "", 0, false, false, "", Variant());
  EXPECT_EQ(VarToStr(result[0][0]), "V0009");
  EXPECT_TRUE(F2->Calls.empty());
}

TEST_F(BrokerServices, TheLookupWindowsOtherMembersGetTheirShapes) {
  // Each stub imitates one member of the window. GetPhrase2 appends "!" to its fourth argument,
  // which is passed by reference, and returns -1 when that text becomes "cancel!".
  F2->Record("ShowInputDay", [](TVariantArgs) { return Variant("20110307"); });
  F2->Record("GetPhrase2", [](TVariantArgs a) {
    a[3].Deref() = Variant(VarToStr(a[3]) + "!");
    return Variant(VarToStr(a[3]) == "cancel!" ? -1 : 0);
  });
  F2->Record("ShowCharaters", [](TVariantArgs a) {
    a[2].Deref() = Variant(99);
    return Variant("chars");
  });
  F2->Record("GetCalcValue", [](TVariantArgs a) { return Variant(VarToStr(a[0]) + "=2"); });
  Connect();

  AnsiString text;
  Broker->ShowInputDay(true, "20110301", text);
  EXPECT_EQ(text, "20110307");
  const std::vector<Variant>& day = F2->LastArgs["ShowInputDay"];
  // ShowInputDay packs its inputs into one array: the flag, the start day and the database.
  EXPECT_TRUE(day.at(0) == VarArrayOf({true, "20110301", "DEMO"}));

  Broker->GetPhrase("good", text);
  EXPECT_EQ(text, "good!");
  const std::vector<Variant>& phrase = F2->LastArgs["GetPhrase2"];
  // GetPhrase sends "QM", the database and the form's handle ahead of the text.
  EXPECT_EQ(VarToStr(phrase.at(0)), "QM");
  EXPECT_EQ(VarToStr(phrase.at(1)), "DEMO");
  EXPECT_EQ(phrase.at(2).AsInt64(), Form->Handle());
  // The -1 answer empties the text rather than keeping the "cancel!" the window wrote.
  Broker->GetPhrase("cancel", text);
  EXPECT_EQ(text, "");

  Variant result;
  // With empty third and fourth arguments and a zero handle, the broker sends "QM", the database,
  // and the form's handle as text.
  Broker->ShowCharacters(7, true, "", "", 0, result);
  EXPECT_EQ(VarToStr(result), "chars");
  const std::vector<Variant>& chars = F2->LastArgs["ShowCharaters"];
  EXPECT_TRUE(chars.at(0) == Variant("QM"));
  EXPECT_TRUE(chars.at(1) == Variant("DEMO"));
  EXPECT_EQ(chars.at(2).AsInteger(), 7);
  EXPECT_TRUE(chars.at(3).AsBoolean());
  EXPECT_EQ(VarToStr(chars.at(4)), IntToStr(Form->Handle()));
  // Non-empty texts and a nonzero handle replace those defaults: "U2" goes first and 12 is sent as
  // the text "12".
  Broker->ShowCharacters(1, false, "U2", "C2", 12, result);
  EXPECT_EQ(VarToStr(F2->LastArgs["ShowCharaters"].at(0)), "U2");
  EXPECT_EQ(VarToStr(F2->LastArgs["ShowCharaters"].at(4)), "12");

  Broker->Calculate("1+1", text);
  EXPECT_EQ(text, "1+1=2");
  // GetCalcValue receives the form's handle as a number in its second argument.
  EXPECT_EQ(F2->LastArgs["GetCalcValue"].at(1).AsInt64(), Form->Handle());
}

TEST_F(BrokerServices, AFailingCalculatorAsksForANewerLookupComponent) {
  // The stub throws an OLE error. Calculate catches it, empties the text and shows exactly one box
  // naming the lookup component.
  F2->Record("GetCalcValue", [](TVariantArgs) -> Variant { throw EOleError("no calculator"); });
  Connect();
  // The box is modal, so its answer must be queued before the call that shows it.
  Tester.AnswerWithButton("OK");
  AnsiString text = "before";
  Broker->Calculate("1+1", text);
  EXPECT_EQ(text, "");
  ASSERT_EQ(Tester.Shown().size(), 1u);
  EXPECT_EQ(Tester.Shown()[0].Text, "<db>请更新F2WindowC.dll "_gb);
}

// rc -1..-7 name the program; any other negative code shows an empty text.
TEST_F(BrokerServices, RunProgramShowsTheHostsErrorsNamingTheProgram) {
  Connect();
  // Each case gives the code ExecWork returns, whether errors are shown, the form's language, and
  // the box text expected.
  const struct {
    int Rc;
    bool Show;
    int Language;
    const char* Text;  // UTF-8; null: no box
  } cases[] = {
      {0, true, 0, nullptr},
      {-1, false, 0, nullptr},
      {-1, true, 0, "[品号认可制造商维护]作业程序文档不存在! "},
      {-2, true, 0, "[品号认可制造商维护]作业程序文档装入失败! "},
      {-3, true, 0, "[品号认可制造商维护]作业程序启动时无法录入公用元件! "},
      {-4, true, 0, "[品号认可制造商维护]作业程序启动时取作业权限错误! "},
      {-5, true, 0, "[品号认可制造商维护]作业程序无运行作业权限! "},
      {-6, true, 0, "[品号认可制造商维护]作业程序起始化错误! "},
      {-7, true, 0, "[品号认可制造商维护]作业程序发生不可预知的错误! "},
      {-9, true, 0, " "},
      {-5, true, 2, "[品號認可制造商維護]作業程序無運行作業權限!           "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Rc);
    // ExecWorkAnswer is what the recorded host returns from ExecWork. RunProgram returns it
    // unchanged.
    ExecWorkAnswer = c.Rc;
    Form->Language = c.Language;
    // Language 2 goes with code page 950 and the traditional text, so the expected text is
    // converted to the same page before comparing.
    Form->UICodePage = c.Language == 2 ? "950" : "936";
    const size_t shown = Tester.Shown().size();
    // A box is answered only where one is expected. The size check below catches a box that is
    // missing or extra.
    if (c.Text) Tester.AnswerWithButton("OK");
    Variant output = "stale";
    EXPECT_EQ(Broker->RunProgram("AMLM01", "MB001='A1'", c.Show, output, Variant()), c.Rc);
    // RunProgram clears output for every code, including success.
    EXPECT_TRUE(output.IsEmpty());
    ASSERT_EQ(Tester.Shown().size(), shown + (c.Text ? 1 : 0));
    if (c.Text) {
      const unsigned page = c.Language == 2 ? 950 : 936;
      EXPECT_EQ(Tester.Shown().back().Text, WideToAnsi(Utf8ToWide(c.Text), page));
    }
  }
  const std::vector<Variant>& args = Host->LastArgs["ExecWork"];
  ASSERT_EQ(args.size(), 5u);
  // ExecWork's first argument bundles "QM", the database, the program code and the form's handle.
  // The second argument is the filter text.
  EXPECT_TRUE(args[0] == VarArrayOf({"QM", "DEMO", "AMLM01", Variant(static_cast<long long>(Form->Handle()))}));
  EXPECT_EQ(VarToStr(args[1]), "MB001='A1'");
  // With no options passed, the third argument defaults to {0, 4, empty} and the fourth is 2.
  // Passing an array replaces the default, as the next call shows.
  EXPECT_TRUE(args[2] == VarArrayOf({0, 4, Variant()}));
  EXPECT_EQ(args[3].AsInteger(), 2);

  Variant output;
  Broker->RunProgram("AMLM01", "", false, output, VarArrayOf({0, 0, Variant()}));
  EXPECT_TRUE(Host->LastArgs["ExecWork"][2] == VarArrayOf({0, 0, Variant()}));

  // RunTask sends its first array as given and an empty filter. It wraps its second array as {6,
  // 0, params}, and its fourth argument is 0 instead of 2.
  Broker->RunTask(VarArrayOf({"QM", "DEMO", "PF01", 0}), VarArrayOf({true, VarArrayOf({"A1"})}), output);
  const std::vector<Variant>& task = Host->LastArgs["ExecWork"];
  EXPECT_TRUE(task[0] == VarArrayOf({"QM", "DEMO", "PF01", 0}));
  EXPECT_TRUE(task[1].IsEmpty());
  EXPECT_TRUE(task[2] == VarArrayOf({6, 0, VarArrayOf({true, VarArrayOf({"A1"})})}));
  EXPECT_EQ(task[3].AsInteger(), 0);
}

TEST_F(BrokerServices, SendToSignOffBuildsTheJobRowAndShowsTheCountersAnswer) {
  // The loop changes answer between calls, so each case shows how SendToSignOff treats one
  // GETCOUNTER result.
  auto* counter = new TTestService("Counter");
  int answer = 0;
  counter->Record("GETCOUNTER", [&answer](TVariantArgs) { return Variant(answer); });
  Counter = Variant(static_cast<TAutoObject*>(counter));
  Connect();
  // param builds an n-element array p0..p(n-1), the shape whose length SendToSignOff checks.
  auto param = [](int count) {
    Variant p = VarArrayCreate({0, count - 1});
    for (int i = 0; i < count; ++i) p[i] = Variant("p" + std::to_string(i));
    return p;
  };

  // 14 or 16 parameters are sent to the counter, while 15 are refused before any call. Answer 0
  // succeeds with a box, answers 1 and 2 fail with a box, and 7 fails with no box.
  const struct {
    int Elements;
    int Answer;
    const char* Box;  // the button that answers it; null: no box
    bool Result;
  } cases[] = {
      {14, 0, "OK", true}, {16, 1, "OK", false}, {16, 2, "OK", false}, {14, 7, nullptr, false},
      {15, 0, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Elements) + " elements, answer " + std::to_string(c.Answer));
    answer = c.Answer;
    counter->Calls.clear();
    if (c.Box) Tester.AnswerWithButton(c.Box);
    const size_t shown = Tester.Shown().size();
    EXPECT_EQ(Broker->SendToSignOff(1, param(c.Elements)), c.Result);
    EXPECT_EQ(Tester.Shown().size(), shown + (c.Box ? 1 : 0));
    // Only the 15-element case leaves the counter uncalled.
    EXPECT_EQ(counter->Calls.size(), c.Elements == 15 ? 0u : 1u);
  }
  EXPECT_NE(AlertLog().find("UnDefined Error from Counter"), std::string::npos);

  // The rows of the last call with 16 elements and of one with 14.
  auto outerRow = [&](int elements) {
    // Answer 0 and a queued OK keep each call on the success path, so the row it sent can be read.
    answer = 0;
    Tester.AnswerWithButton("OK");
    Broker->SendToSignOff(1, param(elements));
    const std::vector<Variant>& args = counter->LastArgs["GETCOUNTER"];
    EXPECT_EQ(VarToStr(args.at(0)), "INSERTSGJOB");
    // The outer row is element 0 of GETCOUNTER's second argument; the command is INSERTSGJOB.
    return Variant(args.at(1)[0]);
  };
  Variant o = outerRow(14);
  // With 14 parameters the outer row has 12 elements. Element 2 is p6, elements 7 and 8 are null,
  // element 10 is "936", and the last element is "SP7".
  ASSERT_EQ(VarArrayHighBound(o, 1), 11);
  EXPECT_TRUE(o[11] == Variant("SP7"));
  EXPECT_TRUE(o[10] == Variant("936"));
  EXPECT_TRUE(o[7].IsNull() && o[8].IsNull());
  EXPECT_TRUE(o[2] == Variant("p6"));
  const Variant job = o[4];
  // The job has 17 elements: "QM", the database and the program code, then p1, p2, p0, followed by
  // p3..p13 in order.
  ASSERT_EQ(VarArrayHighBound(job, 1), 16);
  const std::vector<Variant> job14 = {"QM", "DEMO", "AMLM01", "p1", "p2", "p0", "p3", "p4", "p5",
                                      "p6", "p7", "p8", "p9", "p10", "p11", "p12", "p13"};
  for (int i = 0; i <= 16; ++i) EXPECT_TRUE(job[i] == job14[static_cast<size_t>(i)]) << i;

  Broker->FSignOffSetting1 = "x§y"_gb;
  // With 16 parameters and this setting, the outer row grows to 14 elements, ending p12, p13,
  // "SP8". p14 and p15 fill the job's last two slots, while slot 14 holds p11.
  o = outerRow(16);
  ASSERT_EQ(VarArrayHighBound(o, 1), 13);
  EXPECT_TRUE(o[11] == Variant("p12"));
  EXPECT_TRUE(o[12] == Variant("p13"));
  EXPECT_TRUE(o[13] == Variant("SP8"));
  EXPECT_TRUE(o[4][15] == Variant("p14"));
  EXPECT_TRUE(o[4][16] == Variant("p15"));
  EXPECT_TRUE(o[4][14] == Variant("p11"));
}

TEST_F(BrokerServices, FreeingReleasesTheServicesInOrder) {
  // Both services write into Released when they are destroyed, so the release order can be
  // compared.
  Validator = Variant(static_cast<TAutoObject*>(new TTestService("Validator", &Released)));
  Counter = Variant(static_cast<TAutoObject*>(new TTestService("Counter", &Released)));
  Connect();
  // Only the broker holds them now.
  Validator.Clear();
  Counter.Clear();
  F2Window.Clear();
  HostObject.Clear();
  F2 = nullptr;
  Host = nullptr;
  // Freeing the form frees the broker with it. The services go in the order lookup window,
  // validator, counter, and then the host's application object.
  Form->Free();
  Form = nullptr;
  EXPECT_EQ(Released, (std::vector<std::string>{"F2Window", "Validator", "Counter", "AppObject"}));
}

// Every operation of a broker without services answers its empty value and
// calls nothing, not even the host's application object.
TEST_F(BrokerServices, AMissingServiceAnswersTheEmptyValueAndCallsNothing) {
  // The first pass has no application object at all. The second connects one while FServices is
  // empty, so the broker holds a host but no service.
  for (bool withHost : {false, true}) {
    SCOPED_TRACE(withHost ? "host without services" : "no host");
    if (withHost) {
      Broker->FAppObject = HostObject;
      Broker->FServices = {};
      // Even with an empty FServices, ConnectServices reports success.
      ASSERT_TRUE(Broker->ConnectServices());
      Host->Calls.clear();
      // The name is cleared so the ProgramName case answers an empty text.
      Broker->FProgramName = "";
    }
    auto text = [](const AnsiString& s) { return "'" + s + "'"; };
    // var tells an unassigned result apart from an empty text. The pre-set values 1 and "x" show
    // that each call overwrote its output.
    auto var = [](const Variant& v) { return v.IsEmpty() ? std::string("unassigned") : "'" + VarToStr(v) + "'"; };
    const std::pair<const char*, std::function<std::string()>> cases[] = {
        {"LoadSystemParams", [&] { return std::string(Broker->LoadSystemParams() ? "true" : "false"); }},
        {"CheckValue", [&] { Variant r; return std::string(Broker->CheckValue("PURMA", "01", r, Variant()) ? "true" : "false"); }},
        {"QueryData", [&] { Variant r; return std::string(Broker->QueryData("PURMA", "01", r, Variant()) ? "true" : "false"); }},
        {"ServerCall", [&] { Variant r = 1; Broker->ServerCall("SimpleSQL", Variant(), r); return var(r); }},
        {"LookupProgramName", [&] { AnsiString n; Broker->LookupProgramName("AMLM01", n); return text(n); }},
        {"QueryMaxSeq", [&] { AnsiString s; Broker->QueryMaxSeq(nullptr, "INVMH", s, Variant(), "MH001,"); return text(s); }},
        {"LookupF2", [&] { Variant r = 1; Broker->LookupF2("PURMA", "02", r, "", "", "", 0, false, false, "", Variant()); return var(r); }},
        {"ShowInputDay", [&] { AnsiString r = "x"; Broker->ShowInputDay(false, "", r); return text(r); }},
        {"GetPhrase", [&] { AnsiString r = "x"; Broker->GetPhrase("", r); return text(r); }},
        {"ShowCharacters", [&] { Variant r = 1; Broker->ShowCharacters(0, false, "", "", 0, r); return var(r); }},
        {"Calculate", [&] { AnsiString r = "x"; Broker->Calculate("1", r); return text(r); }},
        {"SendToSignOff", [&] { return std::string(Broker->SendToSignOff(1, VarArrayCreate({0, 13})) ? "true" : "false"); }},
        {"ProgramName", [&] { return text(Broker->GetProgramName()); }},
    };
    // Variant outputs become unassigned and text outputs become empty. The exceptions are
    // LookupProgramName, which keeps the code, and QueryMaxSeq, which gives "unKnow".
    const char* expected[] = {"false", "false", "false", "unassigned", "'AMLM01'", "'unKnow'", "unassigned",
                              "''",    "''",    "unassigned", "''", "false", "''"};
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].second(), expected[i]) << cases[i].first;
    EXPECT_TRUE(F2->Calls.empty());
    EXPECT_TRUE(Host->Calls.empty());
  }
  // Without the host: no message text, no program run, no product but 3.
  Broker->FAppObject.Clear();
  AnsiString message = "x";
  Broker->GetMessageText("E", "000001", message);
  EXPECT_EQ(message, "");
  Variant output = 1;
  // Without the host, RunProgram returns -1 and shows no box, even with show set.
  EXPECT_EQ(Broker->RunProgram("AMLM01", "", true, output, Variant()), -1);
  Broker->RunTask(Variant(), Variant(), output);
  EXPECT_TRUE(output.IsEmpty());
  // GetProductID falls back to 3 when there is no host to ask.
  EXPECT_EQ(Broker->GetProductID(), 3);
  EXPECT_FALSE(Broker->ConnectServices());
  EXPECT_TRUE(Host->Calls.empty());
  EXPECT_TRUE(Tester.Shown().empty());
  // None of these paths writes an alert line.
  EXPECT_EQ(AlertLog(), "");
}

// Wraps a THostileService built from the three arguments in a Variant, so it can be assigned
// wherever the test holds a service.
Variant Hostile(Variant returned, Variant writtenBack = Variant(), bool raises = false) {
  return Variant(static_cast<TAutoObject*>(new THostileService(returned, writtenBack, raises)));
}
Variant Raising() { return Hostile(Variant(), Variant(), true); }

// Answers of the wrong shape, nothing, or an error: never a read out of
// range, the operation's empty answer, and a line in the alert log.
TEST_F(BrokerServices, HostileAnswersGiveTheEmptyAnswerAndAnAlertLine) {
  // shortRow is one-dimensional with two elements, and square is 3 by 3. empty has a high bound
  // below its low bound, so it has no elements, and offset's first dimension starts at 1.
  const Variant shortRow = VarArrayOf({"名称", "PF"});
  const Variant square = VarArrayCreate({0, 2, 0, 2});
  const Variant empty = VarArrayCreate({0, -1});
  const Variant offset = VarArrayCreate({1, 2, 0, 1});
  // The program-information cases still expect ConnectServices to return true. A two-element row
  // gives name and print format while FProgramClass stays 0; other bad answers leave the name
  // empty.
  const struct {
    // The name also decides, in the loop, whether the broker is connected before Act.
    const char* Name;
    std::function<void()> Arrange;
    std::function<std::string()> Act;
    // std::to_string of a bool gives "1" or "0", so "10" reads as true followed by a count of
    // zero.
    const char* Expected;
    // The cases that pass quietly are nested parameter names (skipped and not stored), null
    // parameters, an empty name row, and no rows.
    bool Logged;
  } cases[] = {
      {"program information of two elements", [&] { Validator = Hostile(true, shortRow); },
       [&] { const bool ok = Broker->ConnectServices(); return std::to_string(ok) + Broker->GetProgramName() + "|" + Broker->GetPrintFormat() + "|" + std::to_string(Broker->FProgramClass); },
       "1名称|PF|0", true},
      {"program information two-dimensional", [&] { Validator = Hostile(true, square); },
       [&] { const bool ok = Broker->ConnectServices(); return std::to_string(ok) + Broker->GetProgramName(); }, "1", true},
      {"program information null", [&] { Validator = Hostile(true, Variant::Null()); },
       [&] { const bool ok = Broker->ConnectServices(); return std::to_string(ok) + Broker->GetProgramName(); }, "1", true},
      {"validator raising", [&] { Validator = Raising(); },
       [&] { const bool ok = Broker->ConnectServices(); return std::to_string(ok) + Broker->GetProgramName(); }, "1", true},
      {"host raising for a service", [&] { HostObject = Hostile(Variant(), Variant(), true); },
       [&] { return std::to_string(Broker->ConnectServices()); }, "0", true},
      {"system parameters one-dimensional", [&] { Counter = Hostile(shortRow); },
       [&] { return std::to_string(Broker->LoadSystemParams()); }, "0", true},
      {"system parameters of the wrong bounds", [&] { Counter = Hostile(offset); },
       [&] { return std::to_string(Broker->LoadSystemParams()); }, "0", true},
      {"system parameters of nested arrays", [&] { Variant d = VarArrayCreate({0, 1, 0, 0}); d.At({0, 0}) = shortRow; d.At({1, 0}) = "v"; Counter = Hostile(d); },
       [&] { const bool ok = Broker->LoadSystemParams(); return std::to_string(ok) + std::to_string(Broker->FSystemParams->Count()); }, "10", false},
      {"system parameters null", [&] { Counter = Hostile(Variant::Null()); },
       [&] { return std::to_string(Broker->LoadSystemParams()); }, "0", false},
      {"program name row not an array", [&] { Counter = Hostile(VarArrayOf({"AMLM01"})); },
       [&] { AnsiString n; Broker->LookupProgramName("AMLM01", n); return std::string(n); }, "AMLM01", true},
      {"program name row empty", [&] { Counter = Hostile(VarArrayOf({empty})); },
       [&] { AnsiString n; Broker->LookupProgramName("AMLM01", n); return "'" + n + "'"; }, "''", false},
      {"program name of no rows", [&] { Counter = Hostile(empty); },
       [&] { AnsiString n; Broker->LookupProgramName("AMLM01", n); return std::string(n); }, "AMLM01", false},
      {"check raising", [&] { Validator = Raising(); },
       [&] { Variant r; return std::to_string(Broker->CheckValue("PURMA", "01", r, Variant())); }, "0", true},
      {"query raising", [&] { Validator = Raising(); },
       [&] { Variant r; return std::to_string(Broker->QueryData("PURMA", "01", r, Variant())); }, "0", true},
      {"sequence raising", [&] { Validator = Raising(); },
       [&] { AnsiString s; Broker->QueryMaxSeq(nullptr, "INVMH", s, Variant(), ""); return std::string(s); }, "unKnow", true},
      {"sequence answering an array", [&] { Validator = Hostile(true, square); },
       [&] { AnsiString s; Broker->QueryMaxSeq(nullptr, "INVMH", s, Variant(), ""); return std::string(s); }, "unKnow", true},
      {"sign-off raising", [&] { Counter = Raising(); },
       [&] { return std::to_string(Broker->SendToSignOff(1, VarArrayCreate({0, 13}))); }, "0", true},
      {"sign-off answering a text", [&] { Counter = Hostile("OK"); },
       [&] { return std::to_string(Broker->SendToSignOff(1, VarArrayCreate({0, 13}))); }, "0", true},
      {"sign-off parameters two-dimensional", [&] {},
       [&] { return std::to_string(Broker->SendToSignOff(1, square)); }, "0", true},
      {"calendar answering an array", [&] { F2Window = Hostile(shortRow); },
       [&] { AnsiString r = "x"; Broker->ShowInputDay(false, "", r); return "'" + r + "'"; }, "''", true},
      {"product unreadable", [&] { HostProductID.reset(); },
       [&] { return std::to_string(Broker->GetProductID()); }, "3", true},
      {"product unreadable in the lookup request", [&] { HostProductID.reset(); Form->Mode = 1; },
       [&] { Variant r; Broker->LookupF2("PURMA", "61", r, "", "", "", 0, false, false, "", Variant()); return std::to_string(Form->Request[6].AsInteger()); }, "3", true},
  };
  // The host and the lookup window outlive every case's broker.
  const Variant keepHost = HostObject, keepF2 = F2Window;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh broker for every case, connected where the case allows.
    HostProductID = 3;
    Form->Mode = 0;
    Validator = Services;
    Counter = Services;
    HostObject = Variant(static_cast<TAutoObject*>(Host));
    F2Window = Variant(static_cast<TAutoObject*>(F2));
    c.Arrange();
    // A new broker per case keeps services and program data from carrying over between cases.
    Broker->Free();
    Broker = new TBrokers(Form);
    Broker->FProgramCode = "AMLM01";
    Broker->FDatabase = "DEMO";
    Broker->FAppObject = HostObject;
    // Cases that test connecting itself skip this call, so Act performs the first connection.
    if (std::string(c.Name).rfind("program information", 0) != 0 && std::string(c.Name) != "validator raising" &&
        std::string(c.Name) != "host raising for a service")
      Broker->ConnectServices();
    // The log is cleared after connecting, so only Act's alert lines count.
    ClearAlertLog();
    EXPECT_EQ(c.Act(), c.Expected);
    EXPECT_EQ(AlertLog().find("Alert_Brokers-") != std::string::npos, c.Logged) << AlertLog();
  }
}

}  // namespace
