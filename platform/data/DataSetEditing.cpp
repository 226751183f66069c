// TDataSet: editing. Insert, edit, post, cancel, delete, field values,
// calculated fields and the change log.
#include "platform/data/DataSet.h"

namespace {

// Calls a notify handler only when one is assigned, so unassigned Before and After events cost
// nothing.
void Fire(const TDataSetNotifyEvent& event, TDataSet* dataSet) {
  if (event) event(dataSet);
}

// Edit and insert are the two states that hold a pending edit buffer (FEditId, FEditValues).
bool Editing(TDataSetState state) { return state == dsEdit || state == dsInsert; }

}  // namespace

// Broadcasts deUpdateState only on an actual change, so repeated returns to dsBrowse do not notify
// the sources twice.
void TDataSet::SetState(TDataSetState state) {
  if (FState == state) return;
  FState = state;
  DataEvent(deUpdateState);
}

void TDataSet::CheckCanModify() const {
  if (FReadOnly) DatabaseError(FName + ": Cannot modify a read-only dataset");
}

void TDataSet::UpdateRecord() {
  if (!Editing(FState)) DatabaseError(FName + ": Dataset not in edit or insert mode");
  // Makes the data sources' links write their controls' pending text into the edit buffer; outside
  // edit or insert this raises instead.
  DataEvent(deUpdateRecord);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  // Followers settle first, then pending control text is collected; a record with any written
  // field is posted, an untouched one cancelled. In browse mode only the notification and the
  // followers' check happen.
  DataEvent(deCheckBrowseMode);
  // Lines settle before their head moves or leaves edit.
  CheckFollowersBrowseMode();
  if (!Editing(FState)) return;
  UpdateRecord();
  if (FModified)
    Post();
  else
    Cancel();
}

void TDataSet::CheckFollowersBrowseMode() {
  // Recurses through CheckBrowseMode, so each editing follower posts or cancels after its own
  // followers have done so.
  for (TDataSet* f : Followers())
    if (f->Active() && Editing(f->FState)) f->CheckBrowseMode();
}

void TDataSet::CancelFollowers() {
  for (TDataSet* f : Followers())
    if (f->Active() && Editing(f->FState)) f->Cancel();
}

// ---- insert --------------------------------------------------------------------------------

void TDataSet::Insert() { DoInsert(false); }
void TDataSet::Append() { DoInsert(true); }

// Shared by Insert and Append. Any edit is settled and the Before handlers run before the state
// checks, since those handlers may start an edit or move the master.
void TDataSet::DoInsert(bool append) {
  CheckActive();
  CheckCanModify();
  CheckBrowseMode();
  Fire(BeforeInsert, this);
  Fire(BeforeScroll, this);
  Sync();
  // A new record belongs to a group; without a current master record there is no group to place it
  // in.
  if (FGroup == kNoRecord)
    DatabaseError(FName + ": Cannot insert a record without a current master record");
  if (Editing(FState)) DatabaseError(FName + ": Dataset already in edit or insert mode");
  // FReturnTo keeps the browsed record so UndoInsert can return to it; FInsertBefore is kNoRecord
  // for Append, otherwise the current record.
  FReturnTo = FCurrent;
  FInsertBefore = append ? kNoRecord : FCurrent;
  // The new row is only pending in the table under FGroup; PostInsert makes it real and
  // DiscardPending drops it.
  FEditId = FTable->NewPending(FGroup);
  FEditValues.assign(FTable->Layout().ColumnCount(), Variant::Null());
  FEditSnapshot.reset();
  FModified = false;
  // The serial identifies this insert: if a handler cancels it and starts another, the serial
  // differs and the code below leaves the newer insert alone.
  uint64_t serial = ++FInsertSerial;
  SetState(dsInsert);
  try {
    CalculateFields();
    NotifyFollowers();
    Fire(OnNewRecord, this);
  } catch (...) {
    // Rolls back only this same insert, still in progress, so an insert already cancelled by a
    // handler is not undone twice.
    if (FState == dsInsert && FInsertSerial == serial) UndoInsert();
    throw;
  }
  // OnNewRecord may have cancelled the insert (or started another one).
  if (FState != dsInsert || FInsertSerial != serial) return;
  // Values set in OnNewRecord are defaults, not user edits, so an untouched new record is
  // cancelled, not posted, by a later CheckBrowseMode.
  FModified = false;
  DataEvent(deDataSetChange);
  Fire(AfterInsert, this);
  Fire(AfterScroll, this);
}

void TDataSet::UndoInsert() {
  // Followers are cancelled before the pending row they hang under is discarded, then the record
  // remembered by DoInsert becomes current again.
  CancelFollowers();
  FTable->DiscardPending(FEditId);
  FEditId = kNoRecord;
  FEditValues.clear();
  FModified = false;
  FCurrent = FReturnTo;
  FSyncVersion = 0;
  Sync();
  // Both flags are true exactly when there is no view or it has no rows; cancelling an insert into
  // an empty group leaves both set.
  FBof = FEof = FView == nullptr || FView->Count() == 0;
  SetState(dsBrowse);
  CalculateFields();
  NotifyFollowers();
  DataEvent(deDataSetChange);
}

// ---- edit ------------------------------------------------------------------------------------

void TDataSet::Edit() {
  CheckActive();
  if (Editing(FState)) return;
  // Editing an empty dataset starts an insert instead, so Edit always ends with a record in the
  // buffer.
  if (IsEmpty()) {
    Insert();
    return;
  }
  CheckCanModify();
  CheckBrowseMode();
  Fire(BeforeEdit, this);
  Sync();
  if (FCurrent == kNoRecord) DatabaseError(FName + ": No current record");
  // Edit works on the live row id; the buffer holds a copy of every column, so the table row stays
  // unchanged until PostEdit.
  FEditId = FCurrent;
  const TRowLayout& layout = FTable->Layout();
  const TRow& row = FTable->Row(FEditId);
  FEditValues.resize(layout.ColumnCount());
  for (int c = 0; c < layout.ColumnCount(); ++c) FEditValues[c] = row.Get(layout, c);
  // The rows below the record are snapshotted only when the table has nested data, so Cancel can
  // restore what nested datasets changed while the head was in edit.
  FEditSnapshot = FTable->Metadata().HasNested() ? FTable->SnapshotBelow(FEditId) : nullptr;
  FModified = false;
  SetState(dsEdit);
  CalculateFields();
  DataEvent(deRecordChange);
  Fire(AfterEdit, this);
}

// ---- post and cancel ---------------------------------------------------------------------------

void TDataSet::CheckRequiredFields() {
  // Read-only, non-data and nested dataset fields are skipped; the first null required field is
  // focused through deFocusControl before the error, so the user lands on it.
  for (TField* f : FFields) {
    if (f->Required() && !f->ReadOnly() && f->IsDataField() && f->DataType() != ftDataSet &&
        f->IsNull()) {
      f->FocusControl();
      DatabaseError("Field '" + f->DisplayName() + "' must have a value");
    }
  }
}

TRow TDataSet::BuildEditRow() const {
  TRowBuilder builder(FTable->Layout());
  // Copies the buffer into a fresh row one column at a time in column order.
  for (size_t c = 0; c < FEditValues.size(); ++c) builder.Set(static_cast<int>(c), FEditValues[c]);
  return builder.Finish();
}

void TDataSet::Post() {
  CheckActive();
  // Control text reaches the buffer first, followers post before their head, and BeforePost can
  // still end the edit.
  UpdateRecord();
  CheckFollowersBrowseMode();
  Fire(BeforePost, this);
  if (!Editing(FState)) return;  // BeforePost cancelled
  CheckRequiredFields();
  TRow row = BuildEditRow();
  // The id is kept because FEditId is cleared below; the posted record becomes current, so an
  // insert leaves the cursor on the new row.
  uint32_t id = FEditId;
  if (FState == dsInsert)
    FTable->PostInsert(id, std::move(row), FInsertBefore);
  else
    FTable->PostEdit(id, std::move(row));
  FEditId = kNoRecord;
  FEditValues.clear();
  FEditSnapshot.reset();
  FModified = false;
  FCurrent = id;
  FSyncVersion = 0;
  Sync();
  // A posted record is current, so the cursor is neither before the first nor after the last row.
  FBof = FEof = false;
  SetState(dsBrowse);
  CalculateFields();
  NotifyFollowers();
  DataEvent(deDataSetChange);
  Fire(AfterPost, this);
}

void TDataSet::Cancel() {
  CheckActive();
  if (!Editing(FState)) return;
  // Followers are cancelled before BeforeCancel runs; the state is checked again because that
  // handler may have ended the edit itself.
  CancelFollowers();
  Fire(BeforeCancel, this);
  if (!Editing(FState)) return;
  if (FState == dsInsert) {
    UndoInsert();
  } else {
    // Puts back the nested rows as they were when Edit started.
    if (FEditSnapshot) FTable->RestoreBelow(*FEditSnapshot);
    FEditSnapshot.reset();
    FEditId = kNoRecord;
    FEditValues.clear();
    FModified = false;
    FSyncVersion = 0;
    Sync();
    SetState(dsBrowse);
    CalculateFields();
    // Rows below this record may have been restored, so each active follower reloads what lies
    // below.
    for (TDataSet* f : Followers())
      if (f->Active()) f->DataChangedBelow();
    DataEvent(deDataSetChange);
  }
  Fire(AfterCancel, this);
}

// ---- delete ----------------------------------------------------------------------------------

void TDataSet::Delete() {
  CheckActive();
  // Deleting a record still being inserted only cancels it; the table is not touched.
  if (FState == dsInsert) {
    Cancel();
    return;
  }
  if (IsEmpty()) DatabaseError(FName + ": Cannot perform this operation on an empty dataset");
  CheckCanModify();
  CheckFollowersBrowseMode();
  Fire(BeforeDelete, this);
  Fire(BeforeScroll, this);
  Sync();
  // In edit mode the record being edited is deleted and its unposted buffer dropped.
  uint32_t id = FState == dsEdit ? FEditId : FCurrent;
  if (id == kNoRecord || !FTable->IsLive(id)) DatabaseError(FName + ": Record not found");
  // The cursor keeps its index where it can: at index 4 of 5 rows, deleting leaves 4 rows and
  // MoveTo(min(4, 3)) lands on the new last row.
  size_t position = FPos;
  FEditId = kNoRecord;
  FEditValues.clear();
  FEditSnapshot.reset();
  FModified = false;
  FTable->Delete(id);
  size_t count = FView ? FView->Count() : 0;
  if (count == 0) {
    SetEmptyPosition();
  } else {
    MoveTo(std::min(position, count - 1));
    FBof = FEof = false;
  }
  SetState(dsBrowse);
  CalculateFields();
  NotifyFollowers();
  DataEvent(deDataSetChange);
  Fire(AfterDelete, this);
  Fire(AfterScroll, this);
}

// ---- field values ----------------------------------------------------------------------------

namespace {

bool ReadsEditBuffer(TDataSetState state, TDataSetState calcFrom) {
  // Inside OnCalcFields the state is dsCalcFields and FCalcFrom holds the state before, so the
  // handler still reads the edit buffer when called from edit or insert.
  return Editing(state) || (state == dsCalcFields && Editing(calcFrom));
}

}  // namespace

Variant TDataSet::ReadField(const TField* field) const {
  if (!Active()) return Variant::Null();
  // Calculated fields have no column and read their slot in FCalcValues, recalculated only when
  // FCalcFor is not the record now read: the display record first, then the edited one, then the
  // current one.
  if (field->FColumn < 0) {
    if (field->FCalcSlot < 0) return Variant::Null();
    if (FState != dsCalcFields) {
      uint32_t target = FDisplayId != kNoRecord ? FDisplayId
                        : Editing(FState)       ? FEditId
                                                : (Sync(), FCurrent);
      // Inside OnCalcFields no recalculation happens, which would recurse into the handler.
      if (FCalcFor != target) const_cast<TDataSet*>(this)->CalculateFields();
    }
    return FCalcValues[field->FCalcSlot];
  }
  // A nested dataset field holds no scalar value.
  if (field->DataType() == ftDataSet) return Variant::Null();
  bool editBuffer = ReadsEditBuffer(FState, FCalcFrom);
  // A shown record other than the edited one is read from the table, while the edited record is
  // read from the buffer, so a grid shows its unposted values.
  if (FDisplayId != kNoRecord && !(editBuffer && FDisplayId == FEditId))
    return FTable->Row(FDisplayId).Get(FTable->Layout(), field->FColumn);
  if (editBuffer) return FEditValues[field->FColumn];
  Sync();
  if (FCurrent == kNoRecord) return Variant::Null();
  return FTable->Row(FCurrent).Get(FTable->Layout(), field->FColumn);
}

const TRow* TDataSet::DirectRow(const TField* field) const {
  // Hands out a table row only when the value really comes from the table; during edit it returns
  // null so callers fall back to ReadField and the buffer.
  if (!Active() || field->FColumn < 0 || ReadsEditBuffer(FState, FCalcFrom)) return nullptr;
  if (FDisplayId != kNoRecord) return &FTable->Row(FDisplayId);
  Sync();
  return FCurrent == kNoRecord ? nullptr : &FTable->Row(FCurrent);
}

Variant TDataSet::ReadOldValue(const TField* field) const {
  if (!Active() || field->FColumn < 0 || field->DataType() == ftDataSet) return Variant::Null();
  uint32_t id = Editing(FState) ? FEditId : (Sync(), FCurrent);
  if (id == kNoRecord || !FTable->IsLive(id)) return Variant::Null();
  // A record with status usInserted has no original row, so its old values read as null.
  if (FTable->Status(id) == TUpdateStatus::usInserted) return Variant::Null();
  return FTable->OriginalRow(id).Get(FTable->Layout(), field->FColumn);
}

void TDataSet::WriteField(TField* field, const Variant& value) {
  CheckActive();
  bool calculated = field->FColumn < 0;
  // Nested dataset fields and calculated fields without a slot can never be written.
  if (field->DataType() == ftDataSet || (calculated && field->FCalcSlot < 0))
    DatabaseError("Field '" + field->DisplayName() + "' cannot be modified");
  // In dsCalcFields only calculated fields may be written, and the read-only flag does not apply
  // there.
  bool writable = Editing(FState) || (calculated && FState == dsCalcFields);
  if (!writable) DatabaseError(FName + ": Dataset not in edit or insert mode");
  if (field->ReadOnly() && FState != dsCalcFields)
    DatabaseError("Field '" + field->DisplayName() + "' cannot be modified");
  auto slot = [&]() -> Variant& {
    return calculated ? FCalcValues[field->FCalcSlot] : FEditValues[field->FColumn];
  };
  // A write from OnCalcFields only stores the value; validation, events and recalculation would
  // recurse.
  if (FState == dsCalcFields) {
    slot() = value;
    return;
  }
  Variant old = slot();
  slot() = value;
  // FValidating keeps a handler that writes the same field from re-entering its own OnValidate.
  if (field->OnValidate && !field->FValidating) {
    uint64_t serial = FInsertSerial;
    uint32_t editing = FEditId;
    field->FValidating = true;
    try {
      field->OnValidate(field);
    } catch (...) {
      field->FValidating = false;
      // The handler may have left edit mode; only the same edit is restored.
      if (Editing(FState) && FEditId == editing && FInsertSerial == serial) slot() = old;
      throw;
    }
    field->FValidating = false;
    // If the handler posted, cancelled or moved to another record, the flag, OnChange and
    // recalculation are skipped since they would touch another edit.
    if (!Editing(FState) || FEditId != editing) return;
  }
  // Writes to calculated fields never set FModified, so on their own they never make
  // CheckBrowseMode post.
  if (!calculated) FModified = true;
  if (field->OnChange) field->OnChange(field);
  if (!FCalcFields.empty() && Editing(FState)) CalculateFields();
  DataEvent(deFieldChange, field);
}

void TDataSet::CalculateFields() {
  uint32_t target = FDisplayId != kNoRecord ? FDisplayId
                    : Editing(FState)       ? FEditId
                                            : (Sync(), FCurrent);
  // FCalcFor is set even when nothing is calculated, so ReadField does not ask again for the same
  // record.
  FCalcFor = target;
  if (FCalcFields.empty()) return;
  // Slots are nulled first, so without a handler or a record every calculated field reads null.
  for (Variant& v : FCalcValues) v = Variant::Null();
  if (!OnCalcFields || target == kNoRecord) return;
  TDataSetState saved = FState;
  FCalcFrom = saved;
  // The state is switched directly, not through SetState, so no deUpdateState reaches the sources;
  // it is restored even when the handler throws.
  FState = dsCalcFields;
  try {
    OnCalcFields(this);
  } catch (...) {
    FState = saved;
    throw;
  }
  FState = saved;
}

// ---- change log ------------------------------------------------------------------------------

int TDataSet::ChangeCount() const { return Active() ? FTable->TreeChangeCount() : 0; }

void TDataSet::CancelUpdates() {
  CheckActive();
  // A pending edit is cancelled first so its buffer is not posted over the reverted table.
  if (Editing(FState)) Cancel();
  FTable->CancelUpdates();
  DataChangedBelow();
}

void TDataSet::MergeChangeLog() {
  CheckActive();
  FTable->MergeChangeLog();
}

TUpdateStatus TDataSet::UpdateStatus() const {
  if (!Active()) return TUpdateStatus::usUnmodified;
  // A pending insert reports usInserted though its row is not yet posted.
  if (FState == dsInsert) return TUpdateStatus::usInserted;
  Sync();
  return FCurrent == kNoRecord ? TUpdateStatus::usUnmodified : FTable->Status(FCurrent);
}
