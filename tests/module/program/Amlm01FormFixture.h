// The approved-manufacturer form opened through the controller in process,
// over a fresh copy of the demo database for every test, with the work
// center's application object as the host's.
#pragma once

#include "module/program/Amlm01CF.h"
#include "tests/module/forms/DocumentFixture.h"

// The form as the shipped library creates it; only the library's file name
// is the installed one (the tests link the module statically), since the
// program code is read from it.
class TfrmAmlm01UnderTest : public TfrmAmlm01 {
 public:
  explicit TfrmAmlm01UnderTest(TComponent* Owner) : TfrmAmlm01(Owner) {
    FModuleFileName = "/opt/velmora/lib/velmora/current/libAmlm01C.so";
  }
  void SetModuleFileName(const AnsiString&) override {}
};

class Amlm01FormTest : public DocumentFormTest {
 protected:
  void SetUp() override {
    DocumentFormTest::SetUp();
#if VELMORA_OLDER_HOST
    // The older build runs only under a host of the older generation.
    Center.reset();
    TWorkCenterOptions options;
    options.InstallFolder = TDocumentInstallation::Get().File("");
    options.DependencyVersion = 7010;
    Center = std::make_unique<TWorkCenter>(options);
    ASSERT_EQ("", Center->SignIn(User(), "demo", "DEMO"));
    Controller->FAppObject = Center->AppObject();
#endif
    frmRozudorClass = [] { return static_cast<THostedForm*>(LastForm = TForm::Create<TfrmAmlm01UnderTest>(nullptr)); };
  }

  // Opens the program as the host does and shows it.
  TfrmAmlm01* OpenProgram(int mode = 0, int permissions = 0xFF, const Variant& modeParam = Variant()) {
    LastForm = nullptr;
    const Variant param = VarArrayOf({User(), "DEMO", Center->Database(), 0, ""});
    if (Controller->OpenForm(param) != 0) return nullptr;
    Controller->SetOpenMode(mode, permissions, modeParam);
    Controller->SetVisible(true);
    TUiTester::ProcessEvents();
    return LastForm;
  }

  // Opened and editing item Code, its lines shown.
  TfrmAmlm01* EditItem(const char* Code) {
    TfrmAmlm01* form = OpenProgram();
    if (!form) return nullptr;
    TdmAmlm01* data = form->Amlm01Data();
    if (!data->cdsMain->Locate("MB001", Variant(Code)) || !form->DoEdit()) return nullptr;
    return form;
  }

  static inline TfrmAmlm01* LastForm = nullptr;
};

// The program open and editing one item, its form, data module and lines at
// hand.
class Amlm01EditedItem : public Amlm01FormTest {
 protected:
  void EditIntoMembers(const char* Code) {
    Form = EditItem(Code);
    ASSERT_NE(nullptr, Form);
    Data = Form->Amlm01Data();
    Lines = Data->cdsBody1;
  }

  TfrmAmlm01* Form = nullptr;
  TdmAmlm01* Data = nullptr;
  TClientDataSet* Lines = nullptr;
};
