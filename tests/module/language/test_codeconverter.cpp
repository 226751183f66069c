// The code converter under each combination of code pages, its arrays, its
// refusal to store what a code page cannot hold, and a whole form converted
// for a traditional interface.
#include <gtest/gtest.h>

#include "module/language/CodeConverter.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Grids.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "tests/module/environment/InstallFixture.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

// kGB and kBig5 hold the same text in the two encodings. kBig5 is produced by the translator
// itself, so the expectations match its mapping by construction.
const AnsiString kGB = "软件设置"_gb;
const AnsiString kBig5 = TTranslator().GBtoBIG5("软件设置"_gb);

class CodeConverterTest : public InstallTest {
 protected:
  // Rebuilds the environment for one combination: registry, system code page scope, then the
  // client settings with the given CodePage section.
  void Configure(unsigned system, const std::string& codePages) {
    SetStandardRegistry();
    // reset() destroys the previous scope before the new one is constructed. A plain assignment
    // would construct the new one first.
    FCodePage.reset();
    FCodePage = std::make_unique<TCodePageScope>(system);
    WriteClientSettings("[CodePage]\n" + codePages + "\n");
  }
  std::unique_ptr<TCodePageScope> FCodePage;
};

// The converter's result-parameter conversions as functions of their input.
template <void (TCodeConverter::*Convert)(const Variant&, Variant&) const>
Variant Converted(const TCodeConverter& c, const Variant& v) {
  Variant r;
  (c.*Convert)(v, r);
  return r;
}
// These aliases turn the out-parameter methods into functions that return their result, so
// expectations can compare them inline.
constexpr auto Display = Converted<&TCodeConverter::ToDisplay>;
constexpr auto Storage = Converted<&TCodeConverter::ToStorage>;
constexpr auto DisplayDB = Converted<&TCodeConverter::ToDisplayDB>;
constexpr auto StorageDB = Converted<&TCodeConverter::ToStorageDB>;

TEST_F(CodeConverterTest, EachCombinationOfCodePagesConvertsTheRightWay) {
  // Each row holds the system page, the settings text, and the two modes the constructor must
  // derive. It then lists the results of kGB through ToDisplay, kBig5 through ToStorage, DBText
  // through ToDisplayDB and Typed through ToStorageDB.
  const struct {
    const char* Name;
    unsigned System;
    const char* Pages;
    int LanguageMode, DBMode;
    AnsiString Shown, Stored, ShownFromDB, StoredToDB;  // of kGB, kBig5, db text, typed text
    AnsiString DBText, Typed;
  } cases[] = {
      {"GB everywhere", 936, "UICodePage=936\nDBCodePage=936", 0, 0, kGB, kBig5, kGB, kGB, kGB, kGB},
      {"Big5 interface over GB data", 936, "UICodePage=950\nDBCodePage=936", 2, 2, kBig5, kGB, kBig5, kGB, kGB, kBig5},
      // Big5 data under a GB interface: the database conversion works even
      // though the interface needs none.
      {"GB interface over Big5 data", 936, "UICodePage=936\nDBCodePage=950", 0, 1, kGB, kBig5, kGB, kBig5, kBig5, kGB},
      {"GB interface on a Big5 system", 950, "UICodePage=936\nDBCodePage=950", 4, 1, kGB, kBig5, kGB, kBig5, kBig5, kGB},
  };
  for (const auto& c : cases) {
    Configure(c.System, c.Pages);
    // The settings are read when the converter is built, so every case constructs its own
    // converter after Configure.
    TCodeConverter converter(nullptr);
    EXPECT_EQ(converter.FLanguageMode, c.LanguageMode) << c.Name;
    EXPECT_EQ(converter.FDBConvertMode, c.DBMode) << c.Name;
    // A translator is created exactly when some mode is nonzero. In the first row both modes are 0
    // and it stays null.
    EXPECT_EQ(converter.FTranslator != nullptr, c.LanguageMode != 0 || c.DBMode != 0) << c.Name;
    // In the first row every call returns its input unchanged. In the second, kGB is shown as
    // kBig5 and typed kBig5 is stored as kGB.
    EXPECT_EQ(Display(converter, kGB).AsAnsiString(), c.Shown) << c.Name;
    EXPECT_EQ(Storage(converter, kBig5).AsAnsiString(), c.Stored) << c.Name;
    EXPECT_EQ(DisplayDB(converter, c.DBText).AsAnsiString(), c.ShownFromDB) << c.Name;
    EXPECT_EQ(StorageDB(converter, c.Typed).AsAnsiString(), c.StoredToDB) << c.Name;
  }
}

TEST_F(CodeConverterTest, ArraysConvertTheirTextsOnly) {
  Configure(936, "UICodePage=950\nDBCodePage=936");
  TCodeConverter converter(nullptr);
  // A 2x2 array holds a GB text, an integer, a null and an ASCII text; only the GB text is
  // expected to change.
  Variant grid = VarArrayCreate({0, 1, 0, 1});
  grid.At({0, 0}) = Variant(kGB);
  grid.At({0, 1}) = Variant(12);
  grid.At({1, 0}) = Variant::Null();
  grid.At({1, 1}) = Variant("MB001");
  const Variant shown = Display(converter, grid);
  EXPECT_EQ(shown.At({0, 0}).AsAnsiString(), kBig5);
  // Comparing types shows the integer is passed through, not turned into text.
  EXPECT_EQ(shown.At({0, 1}).Type(), Variant(12).Type());
  EXPECT_EQ(shown.At({0, 1}).AsInteger(), 12);
  EXPECT_TRUE(shown.At({1, 0}).IsNull());
  EXPECT_EQ(shown.At({1, 1}).AsAnsiString(), "MB001");
  // The converted array is a separate result; the argument still holds GB.
  EXPECT_EQ(grid.At({0, 0}).AsAnsiString(), kGB);  // the argument stays

  // Arrays inside arrays are converted element by element too, and the double inside keeps its
  // value.
  const Variant nested = Display(converter, VarArrayOf({Variant(kGB), VarArrayOf({Variant(kGB), Variant(3.5)})}));
  EXPECT_EQ(nested[0].AsAnsiString(), kBig5);
  EXPECT_EQ(nested[1][0].AsAnsiString(), kBig5);
  EXPECT_EQ(nested[1][1].AsDouble(), 3.5);
  // An empty Variant comes back empty, and an empty string converts to an empty string.
  EXPECT_TRUE(Display(converter, Variant()).IsEmpty());
  EXPECT_EQ(converter.Big5ToGB(""), "");
}

TEST_F(CodeConverterTest, StorageRefusesToLoseCharactersWhileDisplayShowsAReplacement) {
  Configure(936, "UICodePage=936\nDBCodePage=950");
  TCodeConverter converter(nullptr);
  // A simplified character without a Big5 counterpart.
  const AnsiString typed = "MB001 硷"_gb;
  // Storing to a Big5 database throws EConvertError instead of writing a replacement. A single
  // such element inside an array fails the whole call.
  EXPECT_THROW(StorageDB(converter, typed), EConvertError);
  EXPECT_THROW(StorageDB(converter, VarArrayOf({Variant("ok"), Variant(typed)})), EConvertError);
  // The plain conversion puts "?" in place of the character, which is what display is allowed to
  // do.
  EXPECT_EQ(converter.GBToBig5(typed), "MB001 ?");
  // Bytes that are not Big5 at all cannot be stored as GB either.
  Configure(936, "UICodePage=950\nDBCodePage=936");
  TCodeConverter big5(nullptr);
  // Storage throws on the invalid trailing bytes, while the valid kBig5 in the next line still
  // converts.
  EXPECT_THROW(Storage(big5, AnsiString("\xA4\xA4\xFF\xFF")), EConvertError);
  EXPECT_EQ(Storage(big5, kBig5).AsAnsiString(), kGB);
}

TEST(Translator, AMissingConfigurationIsNamed) {
  try {
    // The constructor throws an Exception naming the first configuration file it cannot load.
    TTranslator translator("no-such-s2t.json", "tw2s.json");
    FAIL() << "no error";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "Load Library no-such-s2t.json Error!");
  }
  // Word-level vocabulary stays as written: only characters change.
  TTranslator translator;
  // The round trip gives back the original GB bytes.
  EXPECT_EQ(translator.BIG5toGB(translator.GBtoBIG5("软件"_gb)), "软件"_gb);
}

class ConvertFormTest : public CodeConverterTest {
 protected:
  // Every message the UI tester reports becomes a test failure, so an unexpected dialog cannot
  // pass unnoticed.
  ConvertFormTest() : Ui([](const std::string& message) { ADD_FAILURE() << message; }) {}
  ~ConvertFormTest() override {
    // The form owns every component BuildForm creates, so freeing it frees them all. ProcessEvents
    // then handles what the free posted.
    if (FForm) FForm->Free();
    TUiTester::ProcessEvents();
  }
  void BuildForm() {
    FForm = new TForm(nullptr);
    FForm->SetName("frmTest");
    FForm->SetCaption("测试"_gb);
    FLabel = new TLabel(FForm);
    FLabel->SetName("lblName");
    FLabel->SetParent(FForm);
    FLabel->SetCaption("名称"_gb);
    FCombo = new TComboBox(FForm);
    FCombo->SetName("cboKind");
    FCombo->SetParent(FForm);
    // The combo starts as csDropDownList so the test can see the converter change its style.
    FCombo->SetStyle(csDropDownList);
    FCombo->Items()->SetText("甲类\r\n乙类"_gb);
    // The second item is selected so the test can check that the selection survives the items
    // being rewritten.
    FCombo->SetItemIndex(1);
    FGrid = new TStringGrid(FForm);
    FGrid->SetName("sgCond");
    FGrid->SetParent(FForm);
    FGrid->SetCells(1, 1, "条件"_gb);
    FStatus = new TStatusBar(FForm);
    FStatus->SetName("Status");
    FStatus->SetParent(FForm);
    static_cast<TStatusPanel*>(FStatus->Panels()->AddItem())->SetText("就绪"_gb);
    // The menu has no items; only its OwnerDraw flag is checked.
    FMenu = new TPopupMenu(FForm);
    FMenu->SetName("pmMain");
  }
  TUiTester Ui;
  TForm* FForm = nullptr;
  TLabel* FLabel = nullptr;
  TComboBox* FCombo = nullptr;
  TStringGrid* FGrid = nullptr;
  TStatusBar* FStatus = nullptr;
  TPopupMenu* FMenu = nullptr;
};

// Builds the expected Big5 text from GB with a fresh translator.
AnsiString Big5(const AnsiString& gb) { return TTranslator().GBtoBIG5(gb); }

TEST_F(ConvertFormTest, ATraditionalInterfaceConvertsEveryText) {
  Configure(936, "UICodePage=950\nDBCodePage=936");
  BuildForm();
  TCodeConverter converter(FForm);
  converter.ConvertForm(FForm);
  EXPECT_EQ(FForm->Caption(), "测试"_gb);  // only a Big5 system converts the caption
  EXPECT_EQ(FLabel->Caption(), Big5("名称"_gb));
  // Besides the converted caption, the label's font gets the Big5 charset.
  EXPECT_EQ(FLabel->Font()->Charset(), CHINESEBIG5_CHARSET);
  // Items()->Text() ends every item with a line break, hence the trailing CRLF in the expected
  // text.
  EXPECT_EQ(FCombo->Items()->Text(), Big5("甲类\r\n乙类\r\n"_gb));
  EXPECT_EQ(FCombo->ItemIndex(), 1);
  // Under the Big5 interface the combo is switched to owner-drawn fixed items.
  EXPECT_EQ(FCombo->Style(), csOwnerDrawFixed);
  EXPECT_EQ(FGrid->Cells(1, 1), Big5("条件"_gb));
  EXPECT_EQ(FStatus->Panels()->Items(0)->Text(), Big5("就绪"_gb));
  EXPECT_TRUE(FMenu->OwnerDraw());
  // The screen's hint font is changed as well, so the conversion reaches beyond the form.
  EXPECT_EQ(Screen->HintFont()->Charset(), CHINESEBIG5_CHARSET);
}

TEST_F(ConvertFormTest, AGBInterfaceOnABig5SystemOnlyConvertsTheCaption) {
  Configure(950, "UICodePage=936\nDBCodePage=936");
  BuildForm();
  TCodeConverter converter(FForm);
  // Mode 4 comes from the GB interface on system page 950, as in the last row of the combination
  // table, even though the data here is GB.
  ASSERT_EQ(converter.FLanguageMode, 4);
  converter.ConvertForm(FForm);
  // In this mode only the form caption is converted; the label keeps GB and the screen menu font
  // keeps the GB charset.
  EXPECT_EQ(FForm->Caption(), Big5("测试"_gb));
  EXPECT_EQ(FLabel->Caption(), "名称"_gb);
  EXPECT_EQ(Screen->MenuFont()->Charset(), GB2312_CHARSET);
}

TEST_F(ConvertFormTest, FilterLinesKeepNamedPropertiesOrWholeComponents) {
  Configure(936, "UICodePage=950\nDBCodePage=936");
  BuildForm();
  TCodeConverter converter(FForm);
  // ParentFont is turned on here; afterwards it is off even though the filtered label keeps its
  // caption.
  FLabel->SetParentFont(true);
  // Names match regardless of case ("LBLNAME" hits lblName). A bare name keeps the whole
  // component, while a nested array of a name and property names keeps only those properties.
  converter.ConvertFormFiltered(FForm, VarArrayOf({Variant("LBLNAME"), VarArrayOf({Variant("cboKind"), Variant("Items")})}));
  EXPECT_EQ(FLabel->Caption(), "名称"_gb);  // named without properties: left whole
  EXPECT_FALSE(FLabel->ParentFont());
  EXPECT_EQ(FCombo->Items()->Text(), "甲类\r\n乙类\r\n"_gb);  // Items kept
  EXPECT_EQ(FCombo->Font()->Charset(), CHINESEBIG5_CHARSET);  // the rest converted
  EXPECT_EQ(FGrid->Cells(1, 1), Big5("条件"_gb));
  // A name with properties is stored as one entry, with the component name and the property joined
  // by a \x03 separator.
  EXPECT_EQ(converter.FFilterList[1], "cboKind\x03Items");
}

TEST_F(ConvertFormTest, MessagesUseTheOwnerCaptionAndTheInterfaceFont) {
  Configure(936, "UICodePage=950\nDBCodePage=936");
  BuildForm();
  TCodeConverter converter(FForm);
  int charset = 0;
  // The handler records the dialog's font charset before answering Yes, so the dialog's own font
  // can be checked afterwards.
  Ui.AnswerModal([&](TForm* dialog) {
    charset = dialog->Font()->Charset();
    dialog->SetModalResult(mrYes);
  });
  EXPECT_EQ(converter.ShowMessage("OK?", mtConfirmation, mbYesNoCancel), mrYes);
  ASSERT_EQ(Ui.Shown().size(), 1u);
  // The dialog caption comes from the form given to the converter's constructor.
  EXPECT_EQ(Ui.Shown()[0].Caption, "测试"_gb);
  EXPECT_EQ(Ui.Shown()[0].Text, "OK?      ");  // the GB system adds six blanks
  EXPECT_EQ(charset, CHINESEBIG5_CHARSET);
}

}  // namespace
