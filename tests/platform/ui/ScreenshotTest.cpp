// The sample form rendered with simplified-Chinese texts through a 936
// character set, then with the same texts as Big5 through a 950 character
// set. Both screenshots are kept in the build folder for review.
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QWidget>

#include "SampleForm.h"
#include "UiTestSupport.h"

namespace {

AnsiString GbToBig5(const AnsiString& text) { return WideToAnsi(AnsiToWide(text, 936), 950); }

// Converts every text the form shows from 936 to 950 bytes, reaching the
// components only through their published properties, as language packages
// do.
void ConvertFormTexts(TForm* form) {
  auto convertText = [](TObject* object, const char* name) {
    if (PropIsType(object, name, tkString)) SetStrProp(object, name, GbToBig5(GetStrProp(object, name)));
  };
  for (int i = 0; i < form->ComponentCount(); ++i) {
    TComponent* component = form->Components(i);
    for (const char* name : {"Caption", "Hint", "Text"}) convertText(component, name);
    for (const char* name : {"Items", "Lines"}) {
      if (auto* strings = dynamic_cast<TStrings*>(GetObjectProp(component, name))) {
        int index = static_cast<int>(GetOrdProp(component, "ItemIndex"));
        strings->SetText(GbToBig5(strings->Text()));
        if (IsPublishedProp(component, "ItemIndex")) SetOrdProp(component, "ItemIndex", index);
      }
    }
    if (auto* panels = dynamic_cast<TCollection*>(GetObjectProp(component, "Panels"))) {
      for (int p = 0; p < panels->Count(); ++p) convertText(panels->Items(p), "Text");
    }
  }
  convertText(form, "Caption");
}

class UiScreenshots : public UiTest {
 protected:
  ~UiScreenshots() override { Screen->MenuFont()->SetCharset(DEFAULT_CHARSET); }
};

TEST_F(UiScreenshots, SimplifiedThrough936AndBig5Through950ShowTheSameCharacters) {
  Screen->MenuFont()->SetName("SimSun");
  Screen->MenuFont()->SetCharset(GB2312_CHARSET);
  TfrmSample* form = TForm::Create<TfrmSample>(nullptr);
  form->Show();
  form->edName->SetFocus();
  EXPECT_EQ(static_cast<QLineEdit*>(form->edName->Widget())->text(), QString::fromUtf8("物料"));
  EXPECT_EQ(static_cast<QLabel*>(form->lblMaker->Widget())->text(), QString::fromUtf8("厂商"));
  EXPECT_EQ(form->MainMenu->MenuBar()->actions().at(0)->text(), QString::fromUtf8("文件(&F)"));
  EXPECT_TRUE(TUiTester::SaveScreenshot(form, VEL_UI_SCREENSHOT_DIR "/sample_form_936.png"));

  // Fonts first, then the texts, as the language conversion does it.
  form->Font()->SetCharset(CHINESEBIG5_CHARSET);
  Screen->MenuFont()->SetCharset(CHINESEBIG5_CHARSET);
  ConvertFormTexts(form);
  EXPECT_EQ(form->edName->Text(), GbToBig5(Gb("物料")));
  EXPECT_EQ(form->edName->Text().find('?'), AnsiString::npos);
  EXPECT_EQ(static_cast<QLineEdit*>(form->edName->Widget())->text(), QString::fromUtf8("物料"));
  EXPECT_EQ(static_cast<QLabel*>(form->lblMaker->Widget())->text(), QString::fromUtf8("厂商"));
  EXPECT_EQ(form->MainMenu->MenuBar()->actions().at(1)->text(), QString::fromUtf8("功能(&U)"));
  EXPECT_EQ(form->cboKind->ItemIndex(), 0);
  EXPECT_EQ(form->Status->Panels()->Items(0)->Text(), GbToBig5(Gb("最后")));
  EXPECT_TRUE(TUiTester::SaveScreenshot(form, VEL_UI_SCREENSHOT_DIR "/sample_form_950.png"));

  // Read as the wrong code page the same bytes would be mojibake: the
  // conversion above really changed the bytes.
  EXPECT_NE(AnsiToWide(form->edName->Text(), 936), Utf8ToWide("物料"));
  form->Free();
}

}  // namespace
