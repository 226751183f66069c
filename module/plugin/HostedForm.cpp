/*
 * Free marks the form as destroying, runs its destroy event through BeforeDestruction, and then
 * deletes it.
 */
#include "module/plugin/HostedForm.h"

TfrmRozudorClass frmRozudorClass = nullptr;

THostedForm::THostedForm() = default;
THostedForm::~THostedForm() = default;

void THostedForm::Free() {
  if (FDestroying) return;
  FDestroying = true;
  BeforeDestruction();
  delete this;
}

void THostedForm::BeforeDestruction() {
  if (TNotifyEvent destroy = OnDestroy()) destroy(this);
}
