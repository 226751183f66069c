// The form editing item A0000002 with its lines, photographed for a
// simplified interface and for a traditional one over the simplified
// database. The pictures are kept in the build folder for review.
#include <fstream>
#include <sstream>

#include "tests/module/program/Amlm01FormFixture.h"

namespace {

class Amlm01Screens : public Amlm01FormTest {
 protected:
  // The installation's client settings with the interface code page
  // replaced, for one test.
  void UseInterfaceCodePage(const char* CodePage) {
    const std::string path = TDocumentInstallation::Get().File("VelmoraC.ini");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    FSavedSettings = text.str();
    std::string changed = FSavedSettings;
    const size_t at = changed.find("UICodePage=936");
    ASSERT_NE(std::string::npos, at);
    changed.replace(at, 14, std::string("UICodePage=") + CodePage);
    std::ofstream(path, std::ios::trunc) << changed;
  }
  void TearDown() override {
    Amlm01FormTest::TearDown();
    if (!FSavedSettings.empty())
      std::ofstream(TDocumentInstallation::Get().File("VelmoraC.ini"), std::ios::trunc) << FSavedSettings;
  }

  // Edits A0000002: a remark on its first line and a new, withdrawn line;
  // keeps what the interface shows of the new line and the captions.
  void Photograph(const char* File) {
    TfrmAmlm01* form = EditItem("A0000002");
    ASSERT_NE(nullptr, form);
    TdmAmlm01* data = form->Amlm01Data();
    TClientDataSet* lines = data->cdsBody1;
    lines->First();
    lines->Edit();
    lines->FieldByName("MH010")->SetText(form->ToDisplayText("样品已确认"_gb));
    lines->Post();
    lines->Append();
    lines->FieldByName("MH002")->SetAsString("V0001");
    lines->FieldByName("MH003")->SetAsString("NEW-1");
    lines->FieldByName("MH004")->SetAsString("N");
    lines->FieldByName("MH008")->SetAsString("20240101");
    lines->FieldByName("MH010")->SetText(form->ToDisplayText("试产中"_gb));
    lines->Post();
    TUiTester::ProcessEvents();
    EXPECT_TRUE(TUiTester::SaveScreenshot(form, Shot(File)));
    const unsigned codePage = form->GetUICodePage() == "950" ? 950 : 936;
    auto shown = [codePage](const AnsiString& text) { return WideToUtf8(AnsiToWide(text, codePage)); };
    ModelCaption = shown(data->cdsBody1MH003->DisplayLabel());
    Remark = shown(lines->FieldByName("MH010")->DisplayText());
    ShortName = shown(lines->FieldByName("MH002C")->DisplayText());
    // The title bar is the system's, drawn in its code page.
    Caption = Utf8(form->Caption());
    form->DoCancel(false);
  }

  // As the interface shows them, in UTF-8.
  std::string FSavedSettings, ModelCaption, Remark, ShortName, Caption;
};

TEST_F(Amlm01Screens, SimplifiedInterface) {
  Photograph("amlm01_gb.png");
  EXPECT_EQ("认可型号", ModelCaption);
  EXPECT_EQ("试产中", Remark);
  EXPECT_EQ("供应商001", ShortName);
  EXPECT_NE(std::string::npos, Caption.find("品号认可制造商维护"));
}

TEST_F(Amlm01Screens, TraditionalInterfaceOverSimplifiedData) {
  UseInterfaceCodePage("950");
  Photograph("amlm01_big5.png");
  EXPECT_EQ("認可型號", ModelCaption);
  EXPECT_EQ("試產中", Remark);
  EXPECT_EQ("供應商001", ShortName);
  EXPECT_NE(std::string::npos, Caption.find("品号认可制造商维护")) << Caption;
}

}  // namespace
