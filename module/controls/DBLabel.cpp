/*
 * Publishes a label that sits beside a windowed control and can show the display label of the
 * field that control edits. A focus control set while the form loads is only held in FPending,
 * watched by free notification, and attached in Loaded; otherwise it is attached at once.
 * Attaching checks the binding through BindingIsUnique, then refreshes the caption and moves the
 * label, and every layout setter repeats that refresh and move.
 */
#include "module/controls/DBLabel.h"

#include <algorithm>

#include "module/controls/F2Button.h"
#include "platform/data/DataSource.h"
#include "platform/sys/CodePages.h"

// Names in the order of TPos, so the published Pos value maps onto psTop through psBottom.
const TEnumInfo PosInfo{"TPos", {"psTop", "psLeft", "psRight", "psBottom"}};

const TClassInfo& TDBLabel::StaticClassInfo() {
  static const TClassInfo info = TPublish<TDBLabel>("TDBLabel", &TLabel::StaticClassInfo())
      .Boolean("AutoAlign", &TDBLabel::AutoAlign, &TDBLabel::SetAutoAlign)
      .Boolean("AutoCaption", &TDBLabel::AutoCaption, &TDBLabel::SetAutoCaption)
      .Object<TWinControl>("FocusControl", "TWinControl", &TDBLabel::FocusControl, &TDBLabel::SetFocusControl)
      .Integer("Gap", &TDBLabel::Gap, &TDBLabel::SetGap)
      .Enumeration("Pos", PosInfo, &TDBLabel::Pos, &TDBLabel::SetPos);
  return info;
}

TDBLabel::TDBLabel(TComponent* owner) : TLabel(owner) { SetCaption("挂靠标签"_gb); }

void TDBLabel::SetFocusControl(TWinControl* control) {
  if (Loading()) {
    // The old pending control stops notifying this label before the new one is watched, so only
    // the latest reference can clear FPending.
    if (FPending) FPending->RemoveFreeNotification(this);
    FPending = control;
    if (control) control->FreeNotification(this);
    return;
  }
  Attach(control);
}

void TDBLabel::Loaded() {
  TLabel::Loaded();
  TWinControl* pending = FPending;
  FPending = nullptr;
  if (pending) {
    // From here on the reference is held as the label's focus control, so the pending watch is
    // dropped.
    pending->RemoveFreeNotification(this);
    Attach(pending);
  }
}

void TDBLabel::Attach(TWinControl* control) {
  // A null control skips the check and detaches without refreshing or moving; a failed check
  // returns before anything changes.
  if (control && !BindingIsUnique(this, &TDBLabel::FocusControl, control,
                                  "不能同时有两个 DBLabel 指到同一个 Control."_gb))
    return;
  TLabel::SetFocusControl(control);
  if (!control) return;
  RefreshCaption();
  AlignToControl();
}

void TDBLabel::SetAutoAlign(bool value) {
  FAutoAlign = value;
  RefreshCaption();
  AlignToControl();
}

void TDBLabel::SetAutoCaption(bool value) {
  FAutoCaption = value;
  RefreshCaption();
  AlignToControl();
}

void TDBLabel::SetGap(uint8_t gap) {
  if (gap == FGap) return;
  FGap = gap;
  RefreshCaption();
  AlignToControl();
}

void TDBLabel::SetPos(TPos pos) {
  if (pos == FPos) return;
  FPos = pos;
  RefreshCaption();
  AlignToControl();
}

void TDBLabel::RefreshCaption() {
  TWinControl* control = FocusControl();
  if (!FAutoCaption || !control) return;
  if (PropType(control, "DataSource") != tkClass) return;
  auto* source = dynamic_cast<TDataSource*>(GetObjectProp(control, "DataSource"));
  TDataSet* dataSet = source ? source->DataSet() : nullptr;
  if (!dataSet) return;
  TField* field = dataSet->FindField(GetStrProp(control, "DataField"));
  if (field) SetCaption(field->DisplayLabel());
}

void TDBLabel::AlignToControl() {
  TWinControl* c = FocusControl();
  if (!FAutoAlign || !c) return;
  // Centred beside the control; halves truncate towards zero.
  int centred = c->Height() == Height() ? c->Top() : c->Top() + c->Height() / 2 - Height() / 2;
  int left = c->Left(), top = c->Top();
  switch (FPos) {
    case psTop:
      top = std::max(0, c->Top() - Height() - FGap);
      break;
    case psLeft:
      // Example: control Left 100, label Width 40, Gap 4 give left 56; a result below 0 becomes 0.
      left = std::max(0, c->Left() - Width() - FGap);
      top = std::max(0, centred);
      break;
    case psRight:
      left = std::max(0, c->Left() + c->Width() + FGap);
      top = std::max(0, centred);
      break;
    case psBottom:
      top = std::max(0, c->Top() + c->Height() + FGap);
      break;
  }
  SetBounds(left, top, Width(), Height());
}

void TDBLabel::Notification(TComponent* component, TOperation operation) {
  TLabel::Notification(component, operation);
  if (operation == opRemove && component == FPending) FPending = nullptr;
}
