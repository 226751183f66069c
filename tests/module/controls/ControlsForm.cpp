/*
 * Builds an 800×600 test form with a head panel of framework data edits, combo boxes and a plain
 * edit, and a grid below it. The form records every WM_F2REQUEST it receives in Requests.
 */
#include "ControlsForm.h"

// The class info is built once, on first use, with TForm's info as its parent.
const TClassInfo& TfrmControls::StaticClassInfo() {
  static const TClassInfo info = TPublish<TfrmControls>("TfrmControls", &TForm::StaticClassInfo());
  return info;
}

TfrmControls::TfrmControls(TComponent* owner) : TForm(owner) {
  SetBounds(0, 0, 800, 600);
  pnlHead = Make<TPanel>("pnlHead", this, 0, 0);
  pnlHead->SetBounds(0, 0, 800, 150);
  edItem = Make<TQmDBEdit>("edItem", pnlHead, 94, 32);
  edName = Make<TQmBtnDBEdit>("edName", pnlHead, 94, 64);
  cboState = Make<TQmDBComboBox>("cboState", pnlHead, 400, 32);
  cbTopRow = Make<TQmComboBox>("cbTopRow", pnlHead, 400, 64);
  edOther = Make<TEdit>("edOther", pnlHead, 400, 100);
  gdItems = Make<TFDBGrid>("gdItems", this, 0, 160);
  gdItems->SetBounds(0, 160, 560, 220);
  SetMessageHandler(WM_F2REQUEST, MakeEvent<&TfrmControls::F2Request>(this));
}

void TfrmControls::F2Request(TMessage& message) {
  auto* control = reinterpret_cast<TComponent*>(message.LParam);
  // The requesting control's name is recorded only when WParam is zero and LParam is not null. Any
  // other request is logged as "?".
  Requests.push_back(message.WParam == 0 && control ? std::string(control->Name()) : "?");
}
