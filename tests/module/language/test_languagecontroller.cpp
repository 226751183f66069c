// Language packages applied to a real form: folders per interface language,
// property paths, combo selections, exclusions, text lookups, and packages
// that are missing or broken.
#include <gtest/gtest.h>

#include <filesystem>

#include "module/language/LanguageController.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/wwDBComb.h"
#include "tests/module/environment/InstallFixture.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

class LanguageTest : public InstallTest {
 protected:
  // The interface page varies per call, while the database page is always 936.
  void Install(const std::string& uiCodePage = "936") {
    SetStandardRegistry();
    WriteClientSettings("[CodePage]\nUICodePage=" + uiCodePage + "\nDBCodePage=936\n");
  }
  // Package folders lie under MultiLanguage, one per language code, and end with a slash so file
  // names can be appended directly.
  std::string Folder(const char* language) const { return ClientPath() + "MultiLanguage/" + language + "/"; }
  void WritePackage(const char* language, const std::string& name, const std::string& utf8Body) {
    // Packages are written as UTF-8 XML with a declaration; lookups turn their texts into the
    // interface code page.
    WriteTextFile(Folder(language) + name + ".Lng", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + utf8Body);
  }
};

TEST_F(LanguageTest, TheFolderFollowsTheInterfaceCodePage) {
  const struct {
    const char* Page;
    const char* Language;
  } cases[] = {{"936", "CHS"}, {"950", "CHT"}, {"437", "ENG"}};
  for (const auto& c : cases) {
    Install(c.Page);
    // LanguageFolder stays empty until the folder exists on disk, so it checks the directory and
    // not only the mapping.
    EXPECT_EQ(LanguageFolder(dtClient), "") << c.Page;  // no folder yet
    std::filesystem::create_directories(Folder(c.Language));
    EXPECT_EQ(LanguageFolder(dtClient), Folder(c.Language)) << c.Page;
  }
  Install("1252");
  EXPECT_EQ(LanguageFolder(dtClient), "");
  // With the registry removed the answer is empty as well.
  RemoveRegistry();
  EXPECT_EQ(LanguageFolder(dtClient), "");
}

TEST_F(LanguageTest, TextLookupsAnswerThePackageTextOrTheDefault) {
  Install("950");
  // sEmpty has no Msg attribute, so a lookup of it falls back to the default.
  WritePackage("CHT", "TfrmBase", "<TfrmBase><sNoBodyRec Msg=\"沒有單身資料\"/><sEmpty/></TfrmBase>");
  AnsiString text;
  LoadLangText(dtClient, "TfrmBase", "sNoBodyRec", text, "default");
  // The UTF-8 text in the package comes back in the interface code page 950.
  EXPECT_EQ(text, WideToAnsi(Utf8ToWide("沒有單身資料"), 950));  // in the interface code page
  LoadLangText(dtClient, "TfrmBase", "sEmpty", text, "default");
  EXPECT_EQ(text, "default");
  LoadLangText(dtClient, "TfrmBase", "sMissing", text, "default");
  EXPECT_EQ(text, "default");
  // A package that does not exist and a package with an unclosed element both give the default
  // rather than an exception.
  LoadLangText(dtClient, "TfrmNone", "sNoBodyRec", text, "default");
  EXPECT_EQ(text, "default");
  WritePackage("CHT", "TfrmBroken", "<TfrmBroken><sNoBodyRec Msg=\"x\"></TfrmBroken>");
  LoadLangText(dtClient, "TfrmBroken", "sNoBodyRec", text, "default");
  EXPECT_EQ(text, "default");
  // A package changed on disk is read again.
  WritePackage("CHT", "TfrmBase", "<TfrmBase><sNoBodyRec Msg=\"new text\"/></TfrmBase>");
  // The write time is moved five seconds ahead, so a reload that compares write times sees the
  // rewrite even on a file system with coarse timestamps.
  std::filesystem::last_write_time(Folder("CHT") + "TfrmBase.Lng",
                                   std::filesystem::file_time_type::clock::now() + std::chrono::seconds(5));
  LoadLangText(dtClient, "TfrmBase", "sNoBodyRec", text, "default");
  EXPECT_EQ(text, "new text");
}

TEST_F(LanguageTest, WithoutAFolderNoFileOfTheCurrentFolderIsRead) {
  Install("950");
  // The current directory is switched to a root that holds a package, to prove lookups never fall
  // back to it. It is restored before the assertions, so a failure cannot leave it changed.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(Root());
  WriteTextFile(Root() + "TfrmBase.Lng", "<TfrmBase><sNoBodyRec Msg=\"from here\"/></TfrmBase>");
  AnsiString text;
  LoadLangText(dtClient, "TfrmBase", "sNoBodyRec", text, "default");
  std::filesystem::current_path(previous);
  EXPECT_EQ(text, "default");
  TQmLangController controller(nullptr);
  controller.SetLangPackageName("TfrmBase");
  // Without a language folder the controller gets no file name, and activating it throws.
  EXPECT_EQ(controller.FileName(), "");
  EXPECT_THROW(controller.SetActive(true), LanguageControllerError);
}

class ControllerTest : public LanguageTest {
 protected:
  ControllerTest() : Ui([](const std::string& message) { ADD_FAILURE() << message; }) {
    // Every test starts from the same form: a panel owning a label, a combo with its one item
    // selected, a memo, and a status bar with one panel.
    Install("936");
    FForm = TForm::Create<TForm>(nullptr);
    FForm->SetName("frmTest");
    FPanel = new TPanel(FForm);
    FPanel->SetName("pnlHead");
    FPanel->SetParent(FForm);
    FPanel->SetCaption("head");
    FOwned = new TLabel(FPanel);  // owned by the panel, not the form
    FOwned->SetName("lblOwned");
    FOwned->SetParent(FPanel);
    FCombo = new TComboBox(FForm);
    FCombo->SetName("cboKind");
    FCombo->SetParent(FForm);
    FCombo->Items()->SetText("one");
    FCombo->SetItemIndex(0);
    FMemo = new TMemo(FForm);
    FMemo->SetName("Memo1");
    FMemo->SetParent(FForm);
    FStatus = new TStatusBar(FForm);
    FStatus->SetName("Status");
    FStatus->SetParent(FForm);
    // A single panel means Panels.Items_0 exists and Panels.Items_5 does not.
    FStatus->Panels()->AddItem();
  }
  ~ControllerTest() override {
    // Freeing the form frees everything it owns, including the label through the panel.
    FForm->Free();
    TUiTester::ProcessEvents();
  }
  TUiTester Ui;
  TForm* FForm;
  TPanel* FPanel;
  TLabel* FOwned;
  TComboBox* FCombo;
  TMemo* FMemo;
  TStatusBar* FStatus;
};

TEST_F(ControllerTest, APackageReachesEveryKindOfProperty) {
  // The package covers root attributes, nested property paths, a set value with spaces, list items
  // beyond the current count, a missing panel, an unknown property and an unparsable width. The
  // last three must be skipped without an exception.
  WritePackage("CHS", "TfrmTest",
               "<TfrmTest Caption=\"根\" Hint=\"root hint\">"
               "<frmTest Caption=\"窗体\"/>"
               "<pnlHead Caption=\"单头\" Color=\"clRed\" Font.Name=\"Tahoma\" Font.Style=\" [fsBold] \"/>"
               "<lblOwned Caption=\"名称\"/>"
               "<cboKind Items_2=\"三\" Style=\"csDropDownList\"/>"
               "<Memo1 Lines_0=\"第一行\" Lines_99999=\"far away\"/>"
               "<Status Panels.Items_0.Text=\"就绪\" Panels.Items_5.Text=\"none\" NoSuch=\"x\" Width=\"abc\"/>"
               "</TfrmTest>");
  TQmLangController controller(FForm);
  std::vector<std::string> journal;
  // The recorder logs each BeforeLoadComponent call as component name, "<", element name, and logs
  // "open" for AfterOpen, so the order of the events can be checked.
  struct TRecorder {
    std::vector<std::string>* Journal;
    void Before(TComponent* c, pugi::xml_node n) { Journal->push_back(c->Name() + "<" + n.name()); }
    void Opened(TObject*) { Journal->push_back("open"); }
  } recorder{&journal};
  controller.BeforeLoadComponent = MakeEvent<&TRecorder::Before>(&recorder);
  controller.AfterOpen = MakeEvent<&TRecorder::Opened>(&recorder);
  controller.SetLangPackageName("TfrmTest");
  // Under interface page 936 the name resolves to the CHS folder plus ".Lng"; nothing is loaded
  // until SetActive.
  EXPECT_EQ(controller.FileName(), Folder("CHS") + "TfrmTest.Lng");
  EXPECT_FALSE(controller.Active());
  controller.SetActive(true);
  controller.GetReader()->ApplyTo(FForm);

  // The root element's attributes are applied to the form first and its own element afterwards, so
  // that Caption wins while the root-only Hint stays.
  EXPECT_EQ(FForm->Caption(), "窗体"_gb);  // the root first, then its own element
  EXPECT_EQ(FForm->Hint(), "root hint");
  EXPECT_EQ(FPanel->Caption(), "单头"_gb);
  EXPECT_EQ(FPanel->Color(), clRed);
  EXPECT_EQ(FPanel->Font()->Name(), "Tahoma");
  EXPECT_TRUE(FPanel->Font()->Style().Contains(TFontStyle::fsBold));
  EXPECT_EQ(FOwned->Caption(), "名称"_gb);
  // Items_2 on a one-item list pads index 1 with an empty item, and the selection stays on 0.
  ASSERT_EQ(FCombo->Items()->Count(), 3);  // an empty second item, the third set
  EXPECT_EQ(FCombo->Items()->Strings(1), "");
  EXPECT_EQ(FCombo->Items()->Strings(2), "三"_gb);
  EXPECT_EQ(FCombo->ItemIndex(), 0);
  EXPECT_EQ(FCombo->Style(), csDropDownList);
  // Lines_99999 is refused, so only the line set by Lines_0 exists.
  EXPECT_EQ(FMemo->Lines()->Count(), 1);  // the far line is refused
  EXPECT_EQ(FMemo->Lines()->Strings(0), "第一行"_gb);
  EXPECT_EQ(FStatus->Panels()->Items(0)->Text(), "就绪"_gb);
  // AfterOpen fires at activation, before any component is loaded. The root element is reported
  // against the form before the form's own element, and the other components follow.
  EXPECT_EQ(journal, (std::vector<std::string>{"open", "frmTest<TfrmTest", "frmTest<frmTest", "pnlHead<pnlHead",
                                                "lblOwned<lblOwned", "cboKind<cboKind", "Memo1<Memo1",
                                                "Status<Status"}));
}

TEST_F(ControllerTest, ExcludedComponentsKeepTheirTextsButNotWhatTheyOwn) {
  TQmLangController controller(FForm);
  // Inline package text serves as the source instead of a file.
  controller.PackageText()->SetText("<TfrmTest><pnlHead Caption=\"P\"/><lblOwned Caption=\"L\"/></TfrmTest>");
  controller.SetActive(true);
  // The name is trimmed and matched regardless of case, so " PNLHEAD " excludes pnlHead.
  controller.ExcludeControls()->Add(" PNLHEAD ");  // copied into the open reader at once
  controller.GetReader()->ApplyTo(FForm);
  EXPECT_EQ(FPanel->Caption(), "head");
  // Exclusion covers the panel itself only; the label it owns is still translated.
  EXPECT_EQ(FOwned->Caption(), "L");
}

TEST_F(ControllerTest, StatesAndErrors) {
  TQmLangController controller(FForm);
  try {
    // GetReader throws until the controller is active.
    controller.GetReader();
    FAIL();
  } catch (const LanguageControllerError& error) {
    EXPECT_EQ(error.Message(), "No active LanguageController!");
  }
  try {
    // With neither a file nor inline text, activation reports the missing file.
    controller.SetActive(true);
    FAIL();
  } catch (const LanguageControllerError& error) {
    EXPECT_EQ(error.Message(), "Cannot Find File !");
  }
  const struct {
    const char* Name;
    std::string Text;
  } broken[] = {{"truncated", "<TfrmTest><pnlHead Caption=\"x\"/>"},
                {"rootless", "plain"},
                {"comment only", "<!-- -->"}};
  for (const auto& c : broken) {
    WriteTextFile(Folder("CHS") + "Broken.Lng", c.Text);
    controller.SetFileName(Folder("CHS") + "Broken.Lng");
    try {
      controller.SetActive(true);
      ADD_FAILURE() << c.Name;
    } catch (const LanguageControllerError& error) {
      EXPECT_NE(error.Message().find("Broken.Lng"), std::string::npos) << c.Name;
    }
    EXPECT_FALSE(controller.Active()) << c.Name;
  }
  WriteTextFile(Folder("CHS") + "Good.Lng", "<TfrmTest/>");
  controller.SetFileName(Folder("CHS") + "Good.Lng");
  controller.SetActive(true);
  EXPECT_TRUE(controller.Active());
  controller.PackageText()->SetText("<Inline/>");  // inline text replaces the file
  EXPECT_FALSE(controller.Active());
  // Setting inline text deactivates the controller and clears the file name.
  EXPECT_EQ(controller.FileName(), "");
  // A controller read from a resource activates once loading is over.
  TQmLangController streamed(nullptr);
  streamed.PackageText()->SetText("<TfrmTest/>");
  // Between BeginLoading and EndLoading, SetActive(true) only takes effect when EndLoading runs.
  streamed.BeginLoading();
  streamed.SetActive(true);
  EXPECT_FALSE(streamed.Active());
  streamed.EndLoading();
  EXPECT_TRUE(streamed.Active());
}

TEST_F(ControllerTest, DataAwareCombosKeepTheirSelectionToo) {
  auto* combo = new TwwDBComboBox(FForm);
  combo->SetName("cboUDF01");
  combo->SetParent(FForm);
  combo->Items()->SetText("A\r\nB");
  combo->SetItemIndex(1);
  TQmLangController controller(FForm);
  controller.PackageText()->SetText("<TfrmTest><cboUDF01 Items_0=\"X\" Items_1=\"Y\"/></TfrmTest>");
  controller.SetActive(true);
  // The factory picks TwwDBCustomComboBoxRead for the data-aware combo, even with an empty node.
  EXPECT_NE(dynamic_cast<TwwDBCustomComboBoxRead*>(
                TReaderFactory::CreateReader(combo, pugi::xml_node(), controller.FDocument.get()).get()),
            nullptr);
  controller.GetReader()->ApplyTo(FForm);
  EXPECT_EQ(combo->Items()->Text(), "X\r\nY\r\n");
  // The replaced items keep the selection at index 1, as with the plain combo.
  EXPECT_EQ(combo->ItemIndex(), 1);
}

TEST(PropertyPaths, SetAndTrySet) {
  TPanel panel(nullptr);
  // A dotted path reaches the font's Charset, and the numeric text is parsed.
  EXPECT_TRUE(TrySetPropertyByPath(&panel, "Font.Charset", "136"));
  EXPECT_EQ(panel.Font()->Charset(), 136);
  // Enumerated values are accepted by name, with surrounding spaces trimmed.
  EXPECT_TRUE(TrySetPropertyByPath(&panel, "Cursor", "crHourGlass"));
  EXPECT_EQ(panel.Cursor(), crHourGlass);
  EXPECT_TRUE(TrySetPropertyByPath(&panel, "Align", " alTop "));
  // TrySetPropertyByPath returns false for an unknown subproperty or an unparsable value.
  // SetPropertyByPath throws LanguageControllerError for an unknown path.
  EXPECT_FALSE(TrySetPropertyByPath(&panel, "Font.Nothing", "1"));
  EXPECT_FALSE(TrySetPropertyByPath(&panel, "Width", "wide"));
  EXPECT_THROW(SetPropertyByPath(&panel, "Nothing.Name", "x"), LanguageControllerError);
  // GetObjectProperty returns the object behind a class-typed property and null for a string
  // property.
  EXPECT_EQ(GetObjectProperty(&panel, "Font"), panel.Font());
  EXPECT_EQ(GetObjectProperty(&panel, "Caption"), nullptr);
}

}  // namespace
