/*
 * Builds a hosted program form whose real window is a separate visual-layer form holding one edit
 * line, and passes the host's show, visibility, bring-to-front and handle calls on to that window.
 * The window's events go to the member handlers. Showing the window focuses the line and tells the
 * host. Keys are written to the shared test journal. Closing with a changed line asks the
 * catalogue's question through the host's application object, and a close that would free the form
 * instead hides the window and queues a free of the whole hosted form.
 */
#include "tests/host/workcenter/WindowedTestForm.h"

#include <QTimer>

#include "platform/sys/MessageBoxes.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "tests/module/plugin/TestJournal.h"

THostedForm* CreateWindowedTestForm() { return new TWindowedTestForm; }

TWindowedTestForm::TWindowedTestForm() {
  FVersionText = "WINDOWED-1.0";
  // Grants permission bits 0 through 8, nine in all.
  for (int i = 0; i <= 8; ++i) FPermissions.set(i);
  FWindow = TForm::Create<TForm>(nullptr);
  FWindow->SetCaption("TSTW02");
  // At the screen's corner, where programs' windows often put themselves.
  FWindow->SetBounds(0, 0, 320, 120);
  FLine = new TEdit(FWindow);
  FLine->SetName("edLine");
  FLine->SetParent(FWindow);
  FLine->SetBounds(10, 10, 280, 24);
  FLine->OnKeyPress = MakeEvent<&TWindowedTestForm::LineKeyPress>(this);
  // With key preview on, the window's OnKeyDown also runs for keys aimed at the edit line, so the
  // journal records those keys as well as the line's own "key:" entries.
  FWindow->SetKeyPreview(true);
  FWindow->OnKeyDown = MakeEvent<&TWindowedTestForm::WindowKeyDown>(this);
  FWindow->OnShow = MakeEvent<&TWindowedTestForm::WindowShow>(this);
  FWindow->OnHide = MakeEvent<&TWindowedTestForm::WindowHide>(this);
  FWindow->OnCloseQuery = MakeEvent<&TWindowedTestForm::WindowCloseQuery>(this);
  FWindow->OnClose = MakeEvent<&TWindowedTestForm::WindowClose>(this);
}

// The edit line was created with the window as its owner, so freeing the window also frees the
// line.
TWindowedTestForm::~TWindowedTestForm() { FWindow->Free(); }

bool TWindowedTestForm::InitFromHost(const Variant& param) {
  // The window stays hidden until the host shows it; the first two parameters fill the first two
  // login fields, and the program code and caption are fixed.
  SetVisible(false);
  FLogin = {VarToStr(param[0]), VarToStr(param[1]), "TSTW02", "Windowed test"};
  return true;
}

int TWindowedTestForm::ShowModal() { return FWindow->ShowModal(); }
bool TWindowedTestForm::Visible() const { return FWindow->Visible(); }
void TWindowedTestForm::SetVisible(bool value) { FWindow->SetVisible(value); }
void TWindowedTestForm::BringToFront() { FWindow->BringToFront(); }
intptr_t TWindowedTestForm::WindowHandle() { return FWindow->Handle(); }

void TWindowedTestForm::WindowShow(TObject*) {
  FWindow->FocusControl(FLine);
  if (FOnShow) FOnShow(this);
}

void TWindowedTestForm::WindowHide(TObject*) {
  if (FOnHide) FOnHide(this);
}

void TWindowedTestForm::LineKeyPress(TObject*, char& key) { Journal().push_back(std::string("key:") + key); }

void TWindowedTestForm::WindowKeyDown(TObject*, Word& key, TShiftState) {
  Journal().push_back("form down:" + std::to_string(key));
}

void TWindowedTestForm::WindowCloseQuery(TObject*, bool& canClose) {
  // An unchanged line lets the window close without a question or a journal entry.
  if (!FLine->Modified()) return;
  Journal().push_back("ask");
  AnsiString question = VarToStr(FAppObject.Invoke("GetMessage", "D", "000002"));
  int answer = MessageBox(question, "TSTW02", MB_YESNOCANCEL | MB_ICONWARNING);
  // Both Yes and No let the window close; only Cancel keeps it open.
  canClose = answer != mrCancel;
}

void TWindowedTestForm::WindowClose(TObject*, TCloseAction& action) {
  // The host's close handler may change the action; any action other than caFree is kept as the
  // handler set it.
  action = TCloseAction::caFree;
  if (FOnClose) FOnClose(this, action);
  if (action != TCloseAction::caFree) return;
  // The form goes as a whole: the window only hides now, and the hosted
  // form (with its destroy event) is freed once the event loop runs.
  action = TCloseAction::caHide;
  // The flag keeps a second close event, arriving before the event loop runs, from queueing a
  // second free.
  if (FFreeQueued) return;
  FFreeQueued = true;
  QTimer::singleShot(0, [this] { Free(); });
}
