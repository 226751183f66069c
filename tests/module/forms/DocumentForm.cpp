/*
 * Builds the document form the tests open through the controller. CreateDocumentForm makes each
 * form and records it in a file-scope pointer, which LastDocumentForm returns. The constructor
 * adds a second head page and four head edits. SetupForm binds those edits to the data module's
 * main source. Each override calls the base first and then adds its own step, so the F2 and help
 * overrides only record what the framework passes on.
 */
#include "tests/module/forms/DocumentForm.h"

#include "platform/sys/CodePages.h"

namespace {
// Only CreateDocumentForm writes this, so it holds whichever form the factory made last.
TfrmDocument* gLast = nullptr;
VudIvarida* NewDocumentData(TComponent* Owner) { return TDataModule::Create<TdmDocument>(Owner); }
}  // namespace

const TClassInfo& TfrmDocument::StaticClassInfo() {
  static const TClassInfo info = TPublish<TfrmDocument>("TfrmDocument", &TfrmDouble::StaticClassInfo());
  return info;
}

// The form is created without an owner; the fixture assigns this function to frmRozudorClass, so
// the controller's OpenForm builds a TfrmDocument through it.
THostedForm* CreateDocumentForm() {
  auto* form = TForm::Create<TfrmDocument>(nullptr);
  gLast = form;
  return form;
}

TfrmDocument* LastDocumentForm() { return gLast; }

TfrmDocument::TfrmDocument(TComponent* Owner) : TfrmDouble(Owner) {
  // As the library would be named where the host loads it.
  FModuleFileName = "/opt/velmora/lib/velmora/current/libAmlm01C.so";
  SetBounds(0, 0, 900, 600);
  pgHead->SetHeight(150);
  // SetPageIndex(1) places the new page second among pgHead's pages, where the page keys reach it
  // after tbsHead1.
  tbsHead2 = AddPage(pgHead, "tbsHead2", "其他");
  tbsHead2->SetPageIndex(1);
  auto edit = [this](const char* name, TWinControl* parent, int top, const char* caption) {
    auto* e = new TQmDBEdit(this);
    e->SetName(name);
    e->SetParent(parent);
    e->SetBounds(90, top, 200, 21);
    e->SetCaption(GB(caption));
    e->SetTabStop(true);
    return e;
  };
  // Each edit sits at x 90 and is 200 by 21; the caption goes through GB before it is set, and tab
  // stop is on so focus can move through the head fields.
  edMB001 = edit("edMB001", tbsHead1, 10, "品号");
  edMB002 = edit("edMB002", tbsHead1, 40, "品名");
  edMB003 = edit("edMB003", tbsHead1, 70, "规格");
  edMB004 = edit("edMB004", tbsHead2, 10, "单位");
}

TDataModuleClass TfrmDocument::DataModuleClass() { return &NewDocumentData; }

void TfrmDocument::InitFormState() {
  TfrmDouble::InitFormState();
  FFocusGridOnEdit = nullptr;
  // Required-field checks on save now also cover MH002 and MH003 of cdsBody1, so an empty supplier
  // cell on a line stops the save.
  MergeRequiredFields("cdsBody1:MH002,MH003");
}

void TfrmDocument::SetupForm() {
  TfrmDouble::SetupForm();
  for (TQmDBEdit* e : {edMB001, edMB002, edMB003, edMB004}) {
    e->SetDataSource(Data()->dsMain);
    // The field name is the control name without its two-letter prefix: "edMB003" binds to MB003.
    e->SetDataField(e->Name().substr(2));
  }
  // The item code is read-only, so it cannot be changed in an existing head.
  edMB001->SetReadOnly(true);
  FindPageEndControls();
}

void TfrmDocument::DoF2Key(Word& Key, TWinControl* Control) {
  TfrmDouble::DoF2Key(Key, Control);
  // The control name is recorded only after the base handler returns; a null control is recorded
  // as "?".
  F2Requests.push_back(Control ? std::string(Control->Name()) : std::string("?"));
}

void TfrmDocument::GetHelpTopic(const AnsiString& Prefix, AnsiString& Topic) {
  ++HelpCalls;
  TfrmDouble::GetHelpTopic(Prefix, Topic);
}
