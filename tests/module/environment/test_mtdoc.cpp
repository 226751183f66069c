// The form settings document applied to a real form and dataset: moving,
// hiding and relabelling controls, column order and labels, marks, defaults,
// and what becomes of documents that are not documents.
#include <gtest/gtest.h>

#include <filesystem>

#include "module/environment/MT_Doc.h"
#include "module/language/CodeConverter.h"
#include "platform/sys/CodePages.h"
#include "tests/module/environment/InstallFixture.h"
#include "tests/module/environment/SettingsForm.h"

namespace {

// Wraps a body in an MT_User root that declares GB2312 and passes the whole text through GB, so
// each test document is given in the encoding its declaration names.
AnsiString Document(const std::string& body) {
  return GB("<?xml version=\"1.0\" encoding=\"GB2312\"?><MT_User CompanyID=\"C\" ProgID=\"AMLM01\">" + body +
            "</MT_User>");
}

// Nests component entries inside a Components element of that document.
AnsiString Components(const std::string& components) {
  return Document("<Components>" + components + "</Components>");
}

class MTDocTest : public InstallTest {
 protected:
  // The standard registry is written before a fresh settings form is created, and each test gets
  // its own form, freed in the destructor.
  MTDocTest() {
    SetStandardRegistry();
    FForm = TForm::Create<TSettingsForm>(nullptr);
  }
  ~MTDocTest() override { FForm->Free(); }
  // Concatenates every file in the client's Log folder, or returns empty when that folder does not
  // exist, so a test can search for an alert without knowing the log file's name.
  std::string AlertLog() const {
    std::string all;
    if (!std::filesystem::exists(ClientPath() + "Log")) return all;
    for (const auto& entry : std::filesystem::directory_iterator(ClientPath() + "Log"))
      all += ReadTextFile(entry.path().string());
    return all;
  }
  // Field names of cdsBody1 in their current order, used to show that a pass changed nothing.
  std::vector<AnsiString> FieldOrder() const {
    std::vector<AnsiString> names;
    for (TField* field : FForm->cdsBody1->FieldList()) names.push_back(field->FieldName());
    return names;
  }
  TSettingsForm* FForm;
};

TEST_F(MTDocTest, TheDefaultDocumentAndTextsThatAreNoDocuments) {
  TMT_Doc empty;
  EXPECT_STREQ(empty.FRoot.name(), "MT_User");
  EXPECT_STREQ(empty.FComponents.name(), "Components");
  EXPECT_EQ(DefaultSettingsDocument(),
            "<?xml version=\"1.0\" encoding=\"GB2312\"?><!-- 澄川ERP用户设置 --><MT_User CompanyID=\"\" ProgID=\"\"><Components /></MT_User>"_gb);
  // A document without Components gets an empty one.
  TMT_Doc bare(Document("<gdBody1/>"));
  EXPECT_STREQ(bare.FComponents.name(), "Components");
  // The added Components has no following sibling, so it was appended after gdBody1 as the root's
  // last child.
  EXPECT_EQ(bare.FComponents.next_sibling(), pugi::xml_node());

  // Every text below must raise EXmlDocumentError; the last one shows that an unclosed root fails
  // the document even after a complete component.
  const struct {
    const char* Name;
    std::string Text;
  } bad[] = {
      {"empty", ""},
      {"truncated", "<MT_User><Components><Component ID=\"edMH002\"><Caption>x</Cap"},
      {"rootless", "just text"},
      {"comment only", "<!-- nothing -->"},
      {"doctype only", "<!DOCTYPE MT_User>"},
      {"two roots", "<MT_User/><MT_User/>"},
      {"unclosed root after a whole component", "<MT_User><Components><Component ID=\"edMH002\"/></Components>"},
  };
  // The case name is streamed into the failure message so a failing text can be identified.
  for (const auto& c : bad) EXPECT_THROW(TMT_Doc doc(c.Text), EXmlDocumentError) << c.Name;
  // A document type declaration in front of a real document is fine.
  TMT_Doc typed("<!DOCTYPE MT_User><MT_User><Components/></MT_User>");
  EXPECT_STREQ(typed.FRoot.name(), "MT_User");
}

TEST_F(MTDocTest, ComponentSettingsMoveHideAndRelabel) {
  // IDs match regardless of case, so EDMH002 reaches edMH002; an unknown Parent ("nowhere") leaves
  // lblMH002 on tbsHead1 while its label still changes, an unknown ID ("nothing") is skipped, and
  // frmSettings names the form itself.
  TMT_Doc doc(Components(
      "<Component ID=\"EDMH002\"><Parent>Tail</Parent><Enabled>0</Enabled></Component>"
      "<Component ID=\"cbMH004\"><Parent>自定义</Parent><Checked>-1</Checked></Component>"
      "<Component ID=\"lblMH002\"><DisplayLabel>料号</DisplayLabel><Parent>nowhere</Parent></Component>"
      "<Component ID=\"tbsUDF\"><DCVisible>n</DCVisible></Component>"
      "<Component ID=\"frmSettings\"><Caption>新标题</Caption></Component>"
      "<Component ID=\"nothing\"><Visible>0</Visible></Component>"));
  doc.ApplyComponentSettings(FForm);
  EXPECT_EQ(FForm->edMH002->Parent(), FForm->pnlFoot);
  EXPECT_FALSE(FForm->edMH002->Enabled());
  EXPECT_EQ(FForm->cbMH004->Parent(), FForm->tbsUDF);  // by the page's caption
  EXPECT_TRUE(FForm->cbMH004->Checked());
  EXPECT_EQ(FForm->lblMH002->Caption(), "料号"_gb);
  EXPECT_EQ(FForm->lblMH002->Parent(), FForm->tbsHead1);
  EXPECT_FALSE(FForm->tbsUDF->TabVisible());
  EXPECT_EQ(FForm->Caption(), "新标题"_gb);
}

// Only "n", "N", "0" and "False" turn a control off; "No", an empty value, "-1" and "Y" all turn
// it on, for DCVisible and Checked alike.
TEST_F(MTDocTest, VisibilityAndBooleansFollowTheRule) {
  const struct {
    const char* Value;
    bool Visible;
  } cases[] = {{"n", false}, {"N", false}, {"No", true}, {"", true}, {"0", false},
               {"False", false}, {"-1", true}, {"Y", true}};
  for (const auto& c : cases) {
    // Each case starts from the opposite state, so a value the pass ignored would fail the check.
    FForm->edMH002->SetVisible(!c.Visible);
    FForm->cbMH004->SetChecked(!c.Visible);
    TMT_Doc doc(Components(std::string("<Component ID=\"edMH002\"><DCVisible>") + c.Value +
                           "</DCVisible></Component><Component ID=\"cbMH004\"><Checked>" + c.Value +
                           "</Checked></Component>"));
    doc.ApplyComponentSettings(FForm);
    EXPECT_EQ(FForm->edMH002->Visible(), c.Visible) << "'" << c.Value << "'";
    EXPECT_EQ(FForm->cbMH004->Checked(), c.Visible) << "'" << c.Value << "'";
  }
}

// "wide" is not a number, so Width keeps 160 and the alert log names Width, yet Height on the same
// component and the next component's Caption are still applied.
TEST_F(MTDocTest, AWrongKindOfValueIsLoggedAndThePassGoesOn) {
  TMT_Doc doc(Components(
      "<Component ID=\"edMH002\"><Width>wide</Width><Height>30</Height></Component>"
      "<Component ID=\"cbMH004\"><Caption>后来</Caption></Component>"));
  doc.ApplyComponentSettings(FForm);
  EXPECT_EQ(FForm->edMH002->Width(), 160);
  EXPECT_EQ(FForm->edMH002->Height(), 30);
  EXPECT_EQ(FForm->cbMH004->Caption(), "后来"_gb);
  EXPECT_NE(AlertLog().find("Width"), std::string::npos);
}

// Index values are sorted as numbers, so 10 lands after 2; MB010's non-numeric Index still lets
// its Visible apply, NOFIELD matches no field and is skipped, and 99 is clamped to index 11.
TEST_F(MTDocTest, GridSettingsRelabelAndReorderInNumericOrder) {
  TMT_Doc doc(Document(
      "<gdBody1>"
      "<Field ID=\"MB003\"><Index>10</Index><DisplayLabel>厂商</DisplayLabel></Field>"
      "<Field ID=\"MB008\"><Index>2</Index><DisplayWidth>15</DisplayWidth></Field>"
      "<Field ID=\"MB006\"><Index>0</Index><DisplayLabel>备注</DisplayLabel></Field>"
      "<Field ID=\"MB010\"><Index>x</Index><Visible>False</Visible></Field>"
      "<Field ID=\"MB011\"><Index>99</Index></Field>"
      "<Field ID=\"NOFIELD\"><Index>1</Index></Field>"
      "</gdBody1>"));
  doc.ApplyGridSettings(FForm->gdBody1, "gdBody1");
  TClientDataSet& body = *FForm->cdsBody1;
  EXPECT_EQ(body.FieldByName("MB003")->DisplayLabel(), "厂商"_gb);
  EXPECT_EQ(body.FieldByName("MB008")->DisplayWidth(), 15);
  EXPECT_FALSE(body.FieldByName("MB010")->Visible());
  // The memo keeps its label but takes its position.
  EXPECT_EQ(body.FieldByName("MB006")->DisplayLabel(), "MB006");
  EXPECT_EQ(body.FieldByName("MB006")->Index(), 0);
  EXPECT_EQ(body.FieldByName("MB008")->Index(), 2);
  EXPECT_EQ(body.FieldByName("MB003")->Index(), 10);
  EXPECT_EQ(body.FieldByName("MB011")->Index(), 11);  // clamped to the last place
  // Without the grid element nothing happens.
  const auto before = FieldOrder();
  doc.ApplyGridSettings(FForm->gdBody1, "gdHead");
  EXPECT_EQ(FieldOrder(), before);
}

TEST_F(MTDocTest, SingleSettingsAndTheNotSetMarker) {
  // The ID holds an apostrophe and a quote (written as &quot;), and the lookup by its raw text
  // still finds it.
  TMT_Doc doc(Document(
      "<Components><Component ID=\"ed'1&quot;x\"><RefFileID>PURMA</RefFileID></Component>"
      "<Component ID=\"edMH002\"><F2Field></F2Field></Component></Components>"
      "<gdBody1><Field ID=\"UDF01\"><ControlType>Combo</ControlType></Field></gdBody1>"));
  EXPECT_EQ(doc.ReadComponentSetting("ed'1\"x", "RefFileID"), "PURMA");
  // An element that is present but empty reads as "", which differs from kNotSet.
  EXPECT_EQ(doc.ReadComponentSetting("edMH002", "F2Field"), "");
  EXPECT_EQ(doc.ReadComponentSetting("edMH002", "RefFileID"), kNotSet);
  EXPECT_EQ(kNotSet, std::string("\0\0", 2));
  EXPECT_EQ(doc.ReadComponentSetting("missing", "RefFileID"), kNotSet);
  // A missing component, a missing setting and a setting name that is no valid expression all give
  // kNotSet instead of raising.
  EXPECT_EQ(doc.ReadComponentSetting("edMH002", "bad[["), kNotSet);
  EXPECT_EQ(doc.ReadFieldSetting("gdBody1", "UDF01", "ControlType"), "Combo");
  EXPECT_EQ(doc.ReadFieldSetting("gdBody1", "UDF02", "ControlType"), kNotSet);
  EXPECT_EQ(doc.ReadFieldSetting("gdHead", "UDF01", "ControlType"), kNotSet);
}

TEST_F(MTDocTest, MarkedIdentifiers) {
  // ListMarkedIDs appends to the list it is given, separated by commas; edMH002 and cbMH004 appear
  // as MH002 and MH004, abc stays whole, and the grid's MB002 comes after them.
  TMT_Doc doc(Document(
      "<Components><Component ID=\"edMH002\"><Required>-1</Required></Component>"
      "<Component ID=\"cbMH003\"><Required>0</Required></Component>"
      "<Component ID=\"cbMH004\"><Required>-1</Required></Component>"
      "<Component ID=\"abc\"><Required>-1</Required></Component></Components>"
      "<gdBody1><Field ID=\"MB002\"><Required>-1</Required></Field></gdBody1>"));
  AnsiString list;
  doc.ListMarkedIDs("Components/*[Required='-1']", list);
  EXPECT_EQ(list, "MH002,MH004,abc");
  doc.ListMarkedIDs("gdBody1/*[Required='-1']", list);
  EXPECT_EQ(list, "MH002,MH004,abc,MB002");
  // An invalid expression leaves the list as it was rather than raising.
  doc.ListMarkedIDs("Components/*[", list);  // not an expression
  EXPECT_EQ(list, "MH002,MH004,abc,MB002");
}

TEST_F(MTDocTest, UserDefinedComboItemsAndDefaults) {
  // "old" is set first to show that Items replaces the list instead of adding to it.
  FForm->cboUDF01->Items()->SetText("old");
  TMT_Doc doc(Document(
      "<Components><Component ID=\"cboUDF01\"><Items>甲&#13;&#10;A\nB&#13;&#10;2</Items>"
      "<DEFAULTTEXT>缺省</DEFAULTTEXT></Component>"
      "<Component ID=\"edMH002\"><Items>x</Items></Component></Components>"
      "<gdBody1><Field ID=\"MB012\"/>"
      "<Field ID=\"UDF01\"><ControlType>Combo</ControlType><DefaultText>Y</DefaultText></Field></gdBody1>"));
  doc.ApplyComponentSettings(FForm);
  ASSERT_EQ(FForm->cboUDF01->Items()->Count(), 2);
  EXPECT_EQ(FForm->cboUDF01->Items()->Strings(0), "甲\tA"_gb);
  EXPECT_EQ(FForm->cboUDF01->Items()->Strings(1), "B\t2");
  // Defaults go to a visible combo placed on the form.
  TClientDataSet& body = *FForm->cdsBody1;
  // An appended record gives the defaults a row to fill; Cancel at the end drops it.
  body.Append();
  // With Left at 0 the combo counts as not placed, so MB012 stays empty; once Left is 90 the
  // combo's DEFAULTTEXT reaches MB012.
  FForm->cboUDF01->SetLeft(0);
  doc.ApplyDefaultTexts(FForm);
  EXPECT_EQ(body.FieldByName("MB012")->AsString(), "");
  FForm->cboUDF01->SetLeft(90);
  doc.ApplyDefaultTexts(FForm);
  EXPECT_EQ(body.FieldByName("MB012")->AsString(), "缺省"_gb);
  body.Cancel();
}

TEST_F(MTDocTest, ValuesGoThroughTheConverter) {
  // UI code page 950 against database code page 936 makes the converter translate GB text to Big5.
  WriteClientSettings("[CodePage]\nUICodePage=950\nDBCodePage=936\n");
  TCodeConverter converter(nullptr);
  TMT_Doc doc(Components("<Component ID=\"lblMH002\"><DisplayLabel>品号</DisplayLabel></Component>"
                         "<Component ID=\"edMH002\"><Parent>单尾</Parent></Component>"));
  // The converter lives on the test's stack and is attached after the document is built but before
  // the pass.
  doc.FConverter = &converter;
  doc.ApplyComponentSettings(FForm);
  // Captions are converted, while the Parent text 单尾 still finds pnlFoot, and ReadComponentSetting
  // returns the stored GB text unconverted.
  EXPECT_EQ(FForm->lblMH002->Caption(), converter.GBToBig5("品号"_gb));
  EXPECT_EQ(FForm->edMH002->Parent(), FForm->pnlFoot);
  EXPECT_EQ(doc.ReadComponentSetting("lblMH002", "DisplayLabel"), "品号"_gb);
}

// ReadXmlValue takes a path, an attribute name and a default; an empty or blank attribute name
// reads the element text, and a missing node, an invalid path, a truncated or empty text all give
// the default.
TEST(XmlText, ReadXmlValueAnswersTheDefaultOnAnyFailure) {
  const AnsiString answer =
      "<Response><ResponseContent><ContentText><URL kind=\"a\">http://x/y</URL></ContentText></ResponseContent></Response>";
  EXPECT_EQ(ReadXmlValue(answer, "//Response/ResponseContent/ContentText/URL", "", "-"), "http://x/y");
  EXPECT_EQ(ReadXmlValue(answer, "//URL", "kind", "-"), "a");
  EXPECT_EQ(ReadXmlValue(answer, "//URL", " ", "-"), "http://x/y");
  EXPECT_EQ(ReadXmlValue(answer, "//Missing", "", "-"), "-");
  EXPECT_EQ(ReadXmlValue(answer, "//URL[", "", "-"), "-");
  EXPECT_EQ(ReadXmlValue("<Response><URL>x</URL>", "//URL", "", "-"), "-");  // truncated
  EXPECT_EQ(ReadXmlValue("", "//URL", "", "-"), "-");
  // Mismatched tags yield a document without a root element rather than an exception.
  EXPECT_FALSE(LoadXmlText(u"<a><b></a>")->document_element());
}

}  // namespace
