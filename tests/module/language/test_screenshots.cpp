// A document form after the conversion for its interface, its language
// package and the company's settings document, photographed for a
// simplified and for a traditional interface. The pictures are kept in the
// build folder for review.
#include <gtest/gtest.h>

#include <QLabel>

#include "module/environment/MT_Doc.h"
#include "module/language/LanguageController.h"
#include "tests/module/environment/InstallFixture.h"
#include "tests/module/environment/SettingsForm.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

const char kSettings[] =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?><MT_User CompanyID=\"C\" ProgID=\"AMLM01\"><Components>"
    "<Component ID=\"edMH002\"><Parent>Tail</Parent></Component>"
    "<Component ID=\"tbsUDF\"><DCVisible>n</DCVisible></Component>"
    "<Component ID=\"lblMH002\"><DisplayLabel>品号</DisplayLabel></Component>"
    "</Components><gdBody1>"
    "<Field ID=\"MB003\"><Index>0</Index><DisplayLabel>厂商</DisplayLabel></Field>"
    "<Field ID=\"MB002\"><Index>1</Index><DisplayLabel>承认型号</DisplayLabel></Field>"
    "<Field ID=\"MB001\"><Index>2</Index><DisplayLabel>品号</DisplayLabel></Field>"
    "<Field ID=\"MB004\"><DisplayLabel>主要来源</DisplayLabel></Field>"
    "</gdBody1></MT_User>";

// Three sample lines, shown as the interface shows field texts.
void FillBody(TDataSet* data, const TCodeConverter& converter) {
  // Every string field gets a sample per row: MB003 gets one fixed text, and the others get their
  // field name and row, e.g. "MB001-2" on row 2. Non-string fields stay empty.
  for (int row = 1; row <= 3; ++row) {
    data->Append();
    for (TField* field : data->FieldList()) {
      if (field->DataType() != ftString) continue;
      const AnsiString sample = field->FieldName() == "MB003" ? "联华电子"_gb : field->FieldName() + "-" + std::to_string(row);
      // Samples go through ToDisplayText so the grid holds what the converted interface would
      // display, as the form's own texts do.
      field->SetAsString(converter.ToDisplayText(sample));
    }
    data->Post();
  }
  // Rewinds to row 1 so the picture starts at the first line.
  data->First();
}

class SettingsScreenshots : public InstallTest {
 protected:
  // The UI tester reports its problems as test failures instead of stopping the run.
  SettingsScreenshots() : Ui([](const std::string& message) { ADD_FAILURE() << message; }) {}
  // Screen is global, so a charset set while photographing one case is reset to the default here,
  // and events are processed, so it does not carry into later tests.
  ~SettingsScreenshots() override {
    Screen->MenuFont()->SetCharset(DEFAULT_CHARSET);
    Screen->HintFont()->SetCharset(DEFAULT_CHARSET);
    Screen->IconFont()->SetCharset(DEFAULT_CHARSET);
    TUiTester::ProcessEvents();
  }

  // Builds, adjusts and photographs the form; answers the caption of the
  // moved edit's label as shown.
  void Photograph(const std::string& uiCodePage, const char* language, const std::string& package,
                  const char* file) {
    // The client settings fix the interface code page for each case (936 or 950); the database
    // side stays 936 in both.
    SetStandardRegistry();
    WriteClientSettings("[CodePage]\nUICodePage=" + uiCodePage + "\nDBCodePage=936\n");
    WriteTextFile(ClientPath() + "MultiLanguage/" + language + "/TfrmSettings.Lng",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + package);
    auto* form = TForm::Create<TSettingsForm>(nullptr);
    auto* converter = new TCodeConverter(form);
    auto* languages = new TQmLangController(form);

    // Conversion, then the language package, then the company settings: each later step is applied
    // over what the earlier ones set.
    converter->ConvertForm(form);
    languages->SetLangPackageName("TfrmSettings");
    languages->SetActive(true);
    languages->GetReader()->ApplyTo(form);
    TMT_Doc settings(GB(kSettings));
    settings.FConverter = converter;
    settings.ApplyComponentSettings(form);
    settings.ApplyGridSettings(form->gdBody1, "gdBody1");
    FillBody(form->cdsBody1.get(), *converter);

    form->Show();
    EXPECT_EQ(form->edMH002->Parent(), form->pnlFoot);
    EXPECT_FALSE(form->tbsUDF->TabVisible());
    // Index 0 in the settings puts MB003 first, ahead of its original position.
    EXPECT_EQ(form->cdsBody1->Fields(0)->FieldName(), "MB003");
    EXPECT_EQ(form->cdsBody1->Fields(0)->DisplayLabel(), converter->ToDisplayText("厂商"_gb));
    if (uiCodePage == "950") {
      EXPECT_EQ(form->gdBody1->TitleFont()->Charset(), CHINESEBIG5_CHARSET);
    }
    // Reads the text from the real Qt widget after Show, so the check is on what is shown and not
    // on a stored caption.
    FShownLabel = static_cast<QLabel*>(form->lblMH002->Widget())->text().toStdString();
    EXPECT_TRUE(TUiTester::SaveScreenshot(form, AnsiString(VEL_SCREENSHOT_DIR "/") + file));
    form->Free();
  }

  TUiTester Ui;
  std::string FShownLabel;
};

TEST_F(SettingsScreenshots, SimplifiedInterface) {
  Photograph("936", "CHS",
             "<TfrmSettings><frmSettings Caption=\"品号承认厂商维护\"/><cbMH004 Caption=\"主供应商(&amp;M)\"/>"
             "<pnlFoot Caption=\"备注\"/></TfrmSettings>",
             "settings_language_936.png");
  EXPECT_EQ(FShownLabel, "品号");
}

TEST_F(SettingsScreenshots, TraditionalInterfaceInCharacterSet136) {
  Photograph("950", "CHT",
             "<TfrmSettings><frmSettings Caption=\"品號承認廠商維護\"/><cbMH004 Caption=\"主供應商(&amp;M)\"/>"
             "<pnlFoot Caption=\"備註\"/></TfrmSettings>",
             "settings_language_950.png");
  EXPECT_EQ(FShownLabel, "品號");  // Big5 bytes shown through character set 136
}

}  // namespace
