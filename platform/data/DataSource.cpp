/*
 * Passes a dataset's events on to the controls bound to it. TDataSet calls a source's DataEvent,
 * which routes each event kind to the matching virtual notification of the links that are still
 * registered and active, then raises OnDataChange or OnStateChange. Sources list themselves in the
 * dataset's FDataSources and links in their source's FLinks, and each side erases itself when it
 * rebinds or is destroyed. A link caches FActive and FEditing and calls ActiveChanged or
 * EditingChanged only when one of them flips. TFieldDataLink binds to one field by name while
 * active and hands the notifications to its control's hook events.
 */
#include "platform/data/DataSource.h"

#include <algorithm>

// ---- data source ---------------------------------------------------------------------------

TDataSource::~TDataSource() {
  // Going away calls no handler: their objects may be gone already.
  OnDataChange.Clear();
  OnStateChange.Clear();
  OnUpdateData.Clear();
  // Iterates over a copy because each SetDataSource(nullptr) erases that link from FLinks while
  // the loop runs.
  for (TDataLink* link : std::vector<TDataLink*>(FLinks)) link->SetDataSource(nullptr);
  SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == FDataSet) return;
  // The source leaves its old dataset's list before joining the new one, so it is never in two
  // lists at once.
  if (FDataSet) std::erase(FDataSet->FDataSources, this);
  FDataSet = dataSet;
  if (FDataSet) FDataSet->FDataSources.push_back(this);
  // Re-evaluates every link's Active flag and raises OnStateChange when the source's effective
  // state differs from FLastState.
  NotifyActive();
}

void TDataSource::SetEnabled(bool enabled) {
  if (FEnabled == enabled) return;
  FEnabled = enabled;
  NotifyActive();
}

// A disabled or unbound source reports dsInactive whatever its dataset's state, so links and
// OnStateChange see a disabled source as closed.
TDataSetState TDataSource::State() const {
  return FDataSet && FEnabled ? FDataSet->State() : dsInactive;
}

void TDataSource::Edit() {
  if (FAutoEdit && FDataSet && FDataSet->State() == dsBrowse) FDataSet->Edit();
}

void TDataSource::NotifyActive() {
  // A copy, since an ActiveChanged handler may unbind links.
  for (TDataLink* link : std::vector<TDataLink*>(FLinks)) link->UpdateActive();
  TDataSetState state = State();
  if (state != FLastState) {
    FLastState = state;
    if (OnStateChange) OnStateChange(this);
  }
}

void TDataSource::DataEvent(TDataEvent event, TField* field) {
  if (!FEnabled) return;
  // Handlers may unbind links while the loop runs, so it walks a snapshot and live() skips any
  // link no longer in FLinks, including one whose destructor has already removed it.
  std::vector<TDataLink*> links = FLinks;
  auto live = [&](TDataLink* link) {
    return std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end();
  };
  switch (event) {
    // State changes reach every live link, active or not, because UpdateActive is what turns a
    // link active; this case never raises OnDataChange.
    case deUpdateState: {
      for (TDataLink* link : links)
        if (live(link)) {
          link->UpdateActive();
          link->UpdateEditing();
        }
      TDataSetState state = State();
      if (state != FLastState) {
        FLastState = state;
        if (OnStateChange) OnStateChange(this);
      }
      return;
    }
    case deFieldChange:
    case deRecordChange:
      for (TDataLink* link : links)
        if (live(link) && link->Active()) link->RecordChanged(field);
      break;
    case deDataSetChange:
      for (TDataLink* link : links)
        if (live(link) && link->Active()) link->DataSetChanged();
      break;
    case deDataSetScroll:
      for (TDataLink* link : links)
        if (live(link) && link->Active()) link->DataSetScrolled();
      break;
    case deLayoutChange:
      for (TDataLink* link : links)
        if (live(link) && link->Active()) link->LayoutChanged();
      break;
    // Asks each active link to write its control's pending text into the field before post; like
    // the next two cases it returns without OnDataChange, since no shown data changed.
    case deUpdateRecord:
      for (TDataLink* link : links)
        if (live(link) && link->Active()) link->UpdateData();
      if (OnUpdateData) OnUpdateData(this);
      return;
    case deCheckBrowseMode:
      for (TDataLink* link : links)
        if (live(link) && link->Active()) link->CheckBrowseMode();
      return;
    case deFocusControl: {
      // The field is passed by address; the first link that takes the focus clears it, which ends
      // the loop, so at most one control is focused.
      TField* target = field;
      for (TDataLink* link : links) {
        if (!target) break;
        if (live(link) && link->Active()) link->FocusControl(&target);
      }
      return;
    }
  }
  // Only deFieldChange passes its field; record, dataset, scroll and layout changes pass null.
  if (OnDataChange) OnDataChange(this, event == deFieldChange ? field : nullptr);
}

// ---- data link -----------------------------------------------------------------------------

TDataLink::~TDataLink() {
  if (FDataSource) std::erase(FDataSource->FLinks, this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == FDataSource) return;
  if (FDataSource) std::erase(FDataSource->FLinks, this);
  FDataSource = source;
  if (FDataSource) FDataSource->FLinks.push_back(this);
  UpdateActive();
  UpdateEditing();
}

TDataSet* TDataLink::DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }

void TDataLink::UpdateActive() {
  bool active = FDataSource && FDataSource->Enabled() && FDataSource->DataSet() &&
                FDataSource->DataSet()->Active();
  if (active == FActive) return;
  FActive = active;
  ActiveChanged();
}

void TDataLink::UpdateEditing() {
  TDataSet* d = DataSet();
  // A read-only link never counts as editing, even while its dataset is in edit or insert.
  bool editing = FActive && d && (d->State() == dsEdit || d->State() == dsInsert) && !FReadOnly;
  if (editing == FEditing) return;
  FEditing = editing;
  EditingChanged();
}

bool TDataLink::Edit() {
  // The source's Edit still obeys AutoEdit; the answer reflects the dataset afterwards, so with
  // AutoEdit off and the dataset browsing it returns false.
  if (!FReadOnly && FDataSource && FActive) FDataSource->Edit();
  UpdateEditing();
  return FEditing;
}

void TDataLink::UpdateRecord() {
  // FUpdating stops a nested UpdateRecord while UpdateData runs, and is cleared on an exception so
  // the link can update again.
  if (FUpdating) return;
  FUpdating = true;
  try {
    UpdateData();
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

// ---- field data link -------------------------------------------------------------------------

void TFieldDataLink::SetFieldName(const AnsiString& name) {
  if (name == FFieldName) return;
  FFieldName = name;
  BindField();
}

void TFieldDataLink::BindField() {
  TDataSet* d = DataSet();
  // The field is looked up only while the link is active with a name; an unchanged result does
  // nothing, and a new one drops the control's pending change and redraws it.
  TField* field = Active() && d && !FFieldName.empty() ? d->FindField(FFieldName) : nullptr;
  if (field == FField) return;
  FField = field;
  FModified = false;
  if (OnDataChange) OnDataChange(Control);
}

bool TFieldDataLink::CanModify() const {
  return !ReadOnly() && FField && FField->CanModify();
}

bool TFieldDataLink::Edit() {
  if (!CanModify()) return false;
  return TDataLink::Edit();
}

void TFieldDataLink::Reset() {
  FModified = false;
  if (OnDataChange) OnDataChange(Control);
}

void TFieldDataLink::ActiveChanged() {
  BindField();
  if (OnActiveChange) OnActiveChange(Control);
}

void TFieldDataLink::EditingChanged() {
  if (OnEditingChange) OnEditingChange(Control);
}

void TFieldDataLink::RecordChanged(TField* field) {
  // A change of another field is ignored; a null field means the whole record changed.
  if (field && field != FField) return;
  FModified = false;
  if (OnDataChange) OnDataChange(Control);
}

void TFieldDataLink::LayoutChanged() { BindField(); }

void TFieldDataLink::UpdateData() {
  // Writes only when the control changed its text; if OnUpdateData throws, FModified stays set and
  // the text remains pending.
  if (!FModified) return;
  if (OnUpdateData) OnUpdateData(Control);
  FModified = false;
}

void TFieldDataLink::FocusControl(TField** field) {
  if (!field || *field != FField || !FField) return;
  // *field is cleared only when the control reports that it took the focus, so later links can
  // still try.
  if (OnFocusControl && OnFocusControl(Control)) *field = nullptr;
}
