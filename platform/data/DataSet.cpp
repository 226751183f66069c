// TDataSet: lifecycle, fields, definitions, events by name and notifications.
#include "platform/data/DataSet.h"

#include <strings.h>

#include <algorithm>

#include "platform/data/DataSource.h"
#include "platform/sys/StrUtils.h"

namespace {

// Folds only ASCII letters, so "cust_Id" becomes "CUST_ID" while bytes outside a to z stay as they
// are; FFieldIndex keys and FindField look-ups both go through it, so they agree on what counts as
// the same name.
AnsiString UpperName(std::string_view name) {
  AnsiString upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// Pairs an event's name with a pointer to the member, so the destructor, GetEventByName and
// SetEventByName can walk every event through one table.
struct TNamedEvent {
  const char* Name;
  TDataSetNotifyEvent TDataSet::*Member;
};

// Eighteen entries, one per TDataSetNotifyEvent member; names are matched with SameText, so
// "afterpost" finds AfterPost.
const TNamedEvent kDataSetEvents[] = {
    {"BeforeOpen", &TDataSet::BeforeOpen},     {"AfterOpen", &TDataSet::AfterOpen},
    {"BeforeClose", &TDataSet::BeforeClose},   {"AfterClose", &TDataSet::AfterClose},
    {"BeforeInsert", &TDataSet::BeforeInsert}, {"AfterInsert", &TDataSet::AfterInsert},
    {"BeforeEdit", &TDataSet::BeforeEdit},     {"AfterEdit", &TDataSet::AfterEdit},
    {"BeforePost", &TDataSet::BeforePost},     {"AfterPost", &TDataSet::AfterPost},
    {"BeforeCancel", &TDataSet::BeforeCancel}, {"AfterCancel", &TDataSet::AfterCancel},
    {"BeforeDelete", &TDataSet::BeforeDelete}, {"AfterDelete", &TDataSet::AfterDelete},
    {"BeforeScroll", &TDataSet::BeforeScroll}, {"AfterScroll", &TDataSet::AfterScroll},
    {"OnNewRecord", &TDataSet::OnNewRecord},   {"OnCalcFields", &TDataSet::OnCalcFields},
};

// Unassigned events are skipped, so callers fire without checking first.
void Fire(const TDataSetNotifyEvent& event, TDataSet* dataSet) {
  if (event) event(dataSet);
}

// Recurses through ChildDefs for each ftDataSet column; the only attribute taken from a definition
// is caRequired.
std::shared_ptr<TPacketMetadata> MetadataFromDefs(const std::vector<TFieldDef>& defs) {
  auto meta = std::make_shared<TPacketMetadata>();
  for (const TFieldDef& d : defs) {
    TPacketColumn c;
    c.Name = d.Name;
    c.DataType = d.DataType;
    c.Size = d.Size;
    c.Attributes = d.Required ? caRequired : 0;
    if (d.DataType == ftDataSet) c.Nested = MetadataFromDefs(d.ChildDefs);
    meta->Columns.push_back(std::move(c));
  }
  return meta;
}

}  // namespace

// ---- definitions -----------------------------------------------------------------------

void TIndexDefs::Add(const TIndexDef& def) {
  // A definition whose name already exists (ignoring case) replaces the old one in its position;
  // otherwise it goes at the end.
  int at = IndexOf(def.Name);
  if (at >= 0)
    FItems[at] = def;
  else
    FItems.push_back(def);
}

int TIndexDefs::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (SameText(FItems[i].Name, name)) return static_cast<int>(i);
  return -1;
}

const TIndexDef* TIndexDefs::Find(std::string_view name) const {
  int at = IndexOf(name);
  return at < 0 ? nullptr : &FItems[at];
}

// Deleting an absent name does nothing.
void TIndexDefs::Delete(std::string_view name) {
  int at = IndexOf(name);
  if (at >= 0) FItems.erase(FItems.begin() + at);
}

// Names are not checked for duplicates; the returned reference lasts only until the next Add,
// which may reallocate FItems.
TFieldDef& TFieldDefs::Add(const AnsiString& name, TFieldType type, int size, bool required) {
  FItems.push_back({name, type, size, required, {}});
  return FItems.back();
}

// ---- lifecycle ---------------------------------------------------------------------------

TDataSet::TDataSet() = default;

// Each event is cleared first, so the Close below fires nothing; followers are closed and
// detached, and the dataset fields' follower lists are emptied, so Close's CloseFollowers finds
// nobody to remember for reopening.
TDataSet::~TDataSet() {
  // A dataset going away calls no handler: their objects may be gone already.
  for (const TNamedEvent& e : kDataSetEvents) (this->*e.Member).Clear();
  for (TDataSet* follower : Followers()) {
    follower->Close();
    follower->FDataSetField = nullptr;
  }
  for (auto& owned : FOwned)
    if (auto* f = dynamic_cast<TDataSetField*>(owned.get())) f->FFollowers.clear();
  Close();
  if (FDataSetField) RemoveFollower(this);
  // A copy is walked so that changes to FDataSources during NotifyActive do not disturb the loop.
  for (TDataSource* source : std::vector<TDataSource*>(FDataSources)) {
    source->FDataSet = nullptr;
    source->NotifyActive();
  }
}

void TDataSet::SetActive(bool active) {
  if (active)
    Open();
  else
    Close();
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset");
}

// The base class supplies no records: only a nested, non-clone dataset gets a table in Open, and
// any other dataset fails with "Missing data provider" unless a subclass overrides OpenData.
void TDataSet::OpenData() {}
void TDataSet::CloseData() {}

void TDataSet::AttachStore(std::shared_ptr<TDataStore> store, TRecordTable* table, uint32_t group) {
  FStore = std::move(store);
  FTable = table;
  FGroup = group;
}

void TDataSet::Open() {
  if (Active()) return;
  // The head is the dataset owning the dataset field; a nested dataset can open only while its
  // head is open.
  TDataSet* master = FDataSetField ? FDataSetField->DataSet() : nullptr;
  if (master && !master->Active())
    DatabaseError("Cannot open dataset '" + FName + "' while its master dataset is closed");
  Fire(BeforeOpen, this);
  try {
    // A nested dataset shares the head's store and reads the nested table of its column, grouped
    // by the head's current record, so it shows that record's lines; a clone instead goes through
    // OpenData.
    if (master && !FIsClone)
      AttachStore(master->FStore, master->FTable->Nested(FDataSetField->FColumn),
                  master->MasterRecordId());
    else
      OpenData();
    if (!FTable) DatabaseError("Missing data provider or data packet");
    BindFields();
    FState = dsBrowse;
    AcquireCurrentView();
    PositionAtFirst();
    CalculateFields();
  } catch (...) {
    ReleaseCurrentView();
    FState = dsInactive;
    UnbindFields();
    FStore.reset();
    FTable = nullptr;
    FGroup = kNoRecord;
    CloseData();
    throw;
  }
  // Data sources hear the new state before the followers reopen and before AfterOpen runs.
  DataEvent(deUpdateState);
  ReopenFollowers();
  Fire(AfterOpen, this);
  Fire(AfterScroll, this);
}

void TDataSet::Close() {
  if (!Active()) return;
  Fire(BeforeClose, this);
  // Open followers are closed first and remembered, so the next Open of this dataset reopens them.
  CloseFollowers(true);
  // An unposted insert exists in the table as a pending record and must be discarded there; an
  // edit needs only the local buffers dropped.
  if (FState == dsInsert && FTable) FTable->DiscardPending(FEditId);
  FEditValues.clear();
  FEditSnapshot.reset();
  FEditId = kNoRecord;
  FModified = false;
  ReleaseCurrentView();
  FState = dsInactive;
  // Data sources hear the inactive state while the fields still exist; the dynamic fields are
  // destroyed only afterwards.
  DataEvent(deUpdateState);
  UnbindFields();
  FSearch = {};
  FStore.reset();
  FTable = nullptr;
  FGroup = kNoRecord;
  SetEmptyPosition();
  CloseData();
  Fire(AfterClose, this);
}

// ---- fields ------------------------------------------------------------------------------

TField* TDataSet::Fields(int index) const {
  if (index < 0 || index >= FieldCount()) DatabaseError("List index out of bounds (" + std::to_string(index) + ")");
  return FFields[index];
}

// Binary search over names sorted in upper case; a miss returns null, and of several fields with
// one name the first is returned.
TField* TDataSet::FindField(std::string_view name) const {
  AnsiString key = UpperName(name);
  auto it = std::lower_bound(FFieldIndex.begin(), FFieldIndex.end(), key,
                             [](const auto& entry, const AnsiString& k) { return entry.first < k; });
  return it != FFieldIndex.end() && it->first == key ? it->second : nullptr;
}

TField* TDataSet::FieldByName(std::string_view name) const {
  TField* field = FindField(name);
  if (!field) DatabaseError(FName + ": Field '" + AnsiString(name) + "' not found");
  return field;
}

void TDataSet::AddOwnedField(std::unique_ptr<TField> field) {
  FFields.push_back(field.get());
  FOwned.push_back(std::move(field));
  RebuildFieldIndex();
}

// Data fields are refused while open; the two checks after this one refuse every other kind as
// well, each with the message "to an open dataset".
TField* TDataSet::AddField(TFieldType type, const AnsiString& fieldName, int size, TFieldKind kind) {
  if (Active() && kind == TFieldKind::fkData)
    DatabaseError("Cannot add data field '" + fieldName + "' to an open dataset");
  if (type == ftDataSet) return AddDataSetField(fieldName);
  if (Active()) DatabaseError("Cannot add field '" + fieldName + "' to an open dataset");
  AddOwnedField(std::unique_ptr<TField>(new TField(this, type, fieldName, size, kind)));
  return FFields.back();
}

TDataSetField* TDataSet::AddDataSetField(const AnsiString& fieldName) {
  if (Active()) DatabaseError("Cannot add field '" + fieldName + "' to an open dataset");
  auto* field = new TDataSetField(this, fieldName);
  AddOwnedField(std::unique_ptr<TField>(field));
  return field;
}

// Followers of a removed dataset field are detached but keep their state; the field object is
// destroyed only if this dataset owns it.
void TDataSet::RemoveField(TField* field) {
  if (Active()) DatabaseError("Cannot remove a field of an open dataset");
  if (auto* df = dynamic_cast<TDataSetField*>(field)) {
    for (TDataSet* follower : df->FFollowers) follower->FDataSetField = nullptr;
    df->FFollowers.clear();
  }
  std::erase(FFields, field);
  std::erase_if(FOwned, [&](const std::unique_ptr<TField>& f) { return f.get() == field; });
  RebuildFieldIndex();
}

// FNestedFields is rebuilt alongside the name index, since Followers() and the destructor rely on
// it to find nested datasets.
void TDataSet::RebuildFieldIndex() {
  FNestedFields.clear();
  for (TField* f : FFields)
    if (auto* df = dynamic_cast<TDataSetField*>(f)) FNestedFields.push_back(df);
  FFieldIndex.clear();
  for (TField* f : FFields) FFieldIndex.emplace_back(UpperName(f->FieldName()), f);
  // The first field of a name wins, as a lookup by name finds it.
  std::stable_sort(FFieldIndex.begin(), FFieldIndex.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  FFieldIndex.erase(std::unique(FFieldIndex.begin(), FFieldIndex.end(),
                                [](const auto& a, const auto& b) { return a.first == b.first; }),
                    FFieldIndex.end());
}

// Persistent data fields are matched to columns by name, ignoring case; only a nested-versus-plain
// mismatch is refused here, and other type differences are not checked.
void TDataSet::BindFields() {
  const TPacketMetadata& meta = FTable->Metadata();
  std::vector<bool> bound(meta.Columns.size(), false);
  for (TField* f : FFields) {
    f->FColumn = -1;
    if (f->FFieldKind != TFieldKind::fkData) continue;
    int column = meta.IndexOf(f->FFieldName);
    if (column < 0) DatabaseError(FName + ": Field '" + f->FFieldName + "' not found");
    const TPacketColumn& c = meta.Columns[column];
    if ((f->FDataType == ftDataSet) != (c.DataType == ftDataSet))
      DatabaseError(FName + ": Type mismatch for field '" + f->FFieldName + "', expecting: " +
                    FieldTypeName(f->FDataType) + " actual: " + FieldTypeName(c.DataType));
    f->FColumn = column;
    bound[column] = true;
    // Required and size are copied only on the first bind; fields sized by hand (size not 0) keep
    // their size.
    if (!f->FBound) {
      f->FBound = true;
      if (c.Has(caRequired)) f->FRequired = true;
      if (f->FSize == 0) f->FSize = c.Size;
    }
  }
  // Each column not claimed by a persistent field becomes a dynamic field carrying the column's
  // attributes; caHidden affects only non-nested columns.
  for (size_t i = 0; i < meta.Columns.size(); ++i) {
    if (bound[i]) continue;
    const TPacketColumn& c = meta.Columns[i];
    std::unique_ptr<TField> field;
    if (c.DataType == ftDataSet)
      field.reset(new TDataSetField(this, c.Name));
    else
      field.reset(new TField(this, c.DataType, c.Name, c.Size, TFieldKind::fkData));
    field->FRequired = c.Has(caRequired);
    field->FReadOnly = c.Has(caReadOnly);
    if (c.DataType != ftDataSet) field->FVisible = !c.Has(caHidden);
    field->FColumn = static_cast<int>(i);
    field->FDynamic = true;
    FFields.push_back(field.get());
    FOwned.push_back(std::move(field));
  }
  FCalcFields.clear();
  // Every field without a column, apart from dataset fields, gets a calculated slot in field
  // order: with A on column 0 and a calculated C, C takes slot 0.
  for (TField* f : FFields) {
    f->FCalcSlot = -1;
    if (f->FColumn < 0 && f->FDataType != ftDataSet) {
      f->FCalcSlot = static_cast<int>(FCalcFields.size());
      FCalcFields.push_back(f);
    }
  }
  FCalcValues.assign(FCalcFields.size(), Variant::Null());
  // kNoRecord marks the calculated values as computed for no record, which forces a recalculation
  // on the next read.
  FCalcFor = kNoRecord;
  RebuildFieldIndex();
}

void TDataSet::UnbindFields() {
  std::vector<TField*> gone;
  for (TField* f : FFields)
    if (f->FDynamic) gone.push_back(f);
  // Field data links pointing at a field about to be destroyed call BindField before the field
  // disappears.
  for (TDataSource* source : FDataSources)
    for (TDataLink* link : source->DataLinks())
      if (auto* fl = dynamic_cast<TFieldDataLink*>(link))
        if (std::find(gone.begin(), gone.end(), fl->Field()) != gone.end()) fl->BindField();
  for (TField* f : gone) {
    if (auto* df = dynamic_cast<TDataSetField*>(f)) {
      for (TDataSet* follower : std::vector<TDataSet*>(df->FFollowers)) {
        follower->Close();
        follower->FDataSetField = nullptr;
      }
      df->FFollowers.clear();
      // Detached followers are dropped from FReopen, so the next Open does not reopen datasets
      // that no longer follow this one.
      std::erase_if(FReopen, [&](TDataSet* d) { return d->FDataSetField == nullptr; });
    }
  }
  std::erase_if(FFields, [](TField* f) { return f->FDynamic; });
  std::erase_if(FOwned, [](const std::unique_ptr<TField>& f) { return f->FDynamic; });
  // Persistent fields survive closing but lose their column until the next bind.
  for (TField* f : FFields) f->FColumn = -1;
  FCalcFields.clear();
  FCalcValues.clear();
  FCalcFor = kNoRecord;
  RebuildFieldIndex();
}

// Field definitions take precedence; otherwise the persistent data fields describe the layout,
// nested ones through their nested dataset's own fields, or through empty metadata when there is
// none.
std::shared_ptr<TPacketMetadata> TDataSet::MetadataFromDefinitions() const {
  if (FFieldDefs.Count() > 0) return MetadataFromDefs(FFieldDefs.Items());
  auto meta = std::make_shared<TPacketMetadata>();
  for (TField* f : FFields) {
    if (f->FFieldKind != TFieldKind::fkData || f->FDynamic) continue;
    TPacketColumn c;
    c.Name = f->FFieldName;
    c.DataType = f->FDataType;
    c.Size = f->FSize;
    c.Attributes = f->FRequired ? caRequired : 0;
    if (f->FDataType == ftDataSet) {
      TDataSet* nested = static_cast<TDataSetField*>(f)->NestedDataSet();
      c.Nested = nested ? nested->MetadataFromDefinitions() : std::make_shared<TPacketMetadata>();
    }
    meta->Columns.push_back(std::move(c));
  }
  if (meta->Columns.empty()) DatabaseError(FName + ": Missing field definitions");
  return meta;
}

// ---- nesting -----------------------------------------------------------------------------

void TDataSet::SetDataSetField(TDataSetField* field) {
  // Only nesting a dataset directly in its own field is refused here.
  if (field == FDataSetField) return;
  if (Active()) DatabaseError("Cannot change the master of an open dataset");
  if (field && field->DataSet() == this) DatabaseError("A dataset cannot be nested in itself");
  if (FDataSetField) RemoveFollower(this);
  FDataSetField = field;
  // Binding explicitly turns a clone back into an ordinary nested dataset.
  FIsClone = false;
  if (field) field->FFollowers.push_back(this);
}

// A clone follows the same head field as its source, so it closes with the head; CloseFollowers
// never remembers it for reopening.
void TDataSet::MarkClone(TDataSet* source) {
  if (FDataSetField) RemoveFollower(this);
  FIsClone = true;
  FDataSetField = source->FDataSetField;
  if (FDataSetField) FDataSetField->FFollowers.push_back(this);
}

// Removes the follower from the list of this dataset's own head field; callers pass this.
void TDataSet::RemoveFollower(TDataSet* follower) {
  if (FDataSetField) std::erase(FDataSetField->FFollowers, follower);
}

// Concatenates the followers of each dataset field in field order; a dataset following two fields
// would appear twice.
std::vector<TDataSet*> TDataSet::Followers() const {
  std::vector<TDataSet*> result;
  for (const TDataSetField* df : FNestedFields)
    result.insert(result.end(), df->FFollowers.begin(), df->FFollowers.end());
  return result;
}

// Searches depth first through open, non-clone followers, returning the dataset whose table
// matches.
TDataSet* TDataSet::OwnerOfTable(const TRecordTable* table) {
  if (table == FTable) return this;
  for (TDataSet* f : Followers()) {
    if (f->FIsClone || !f->Active()) continue;
    if (TDataSet* owner = f->OwnerOfTable(table)) return owner;
  }
  return nullptr;
}

void TDataSet::CloseFollowers(bool remember) {
  for (TDataSet* f : Followers()) {
    if (!f->Active()) continue;
    if (remember && !f->FIsClone) FReopen.push_back(f);
    f->Close();
  }
}

// FReopen is emptied before any Open runs; a remembered dataset whose field was removed meanwhile
// is no longer a follower and stays closed.
void TDataSet::ReopenFollowers() {
  std::vector<TDataSet*> reopen;
  reopen.swap(FReopen);
  std::vector<TDataSet*> followers = Followers();
  for (TDataSet* f : reopen)
    if (std::find(followers.begin(), followers.end(), f) != followers.end()) f->Open();
}

// ---- events by name ----------------------------------------------------------------------

bool TDataSet::GetEventByName(std::string_view name, TEventMethod& method) const {
  // TEventMethod::Of stores the code and object without their signature, so SetEventByName can
  // restore them.
  for (const TNamedEvent& e : kDataSetEvents) {
    if (SameText(e.Name, name)) {
      method = TEventMethod::Of(this->*e.Member);
      return true;
    }
  }
  return false;
}

bool TDataSet::SetEventByName(std::string_view name, const TEventMethod& method) {
  for (const TNamedEvent& e : kDataSetEvents) {
    if (SameText(e.Name, name)) {
      this->*e.Member = method.As<TDataSetNotifyEvent>();
      return true;
    }
  }
  return false;
}

// ---- notifications -----------------------------------------------------------------------

void TDataSet::DataEvent(TDataEvent event, TField* field) {
  // While controls are disabled, events are dropped; only a layout change is kept, upgrading what
  // EnableControls will send.
  if (FDisableCount > 0) {
    if (event == deLayoutChange) FEnableEvent = deLayoutChange;
    return;
  }
  // A copy is walked and each source is rechecked, so a source removed by an earlier source's
  // handler receives nothing.
  for (TDataSource* source : std::vector<TDataSource*>(FDataSources)) {
    if (std::find(FDataSources.begin(), FDataSources.end(), source) != FDataSources.end())
      source->DataEvent(event, field);
  }
}

void TDataSet::DisableControls() {
  // Calls nest: only the first one records the state and resets the pending event to
  // deDataSetChange.
  if (FDisableCount++ == 0) {
    FDisableState = FState;
    FEnableEvent = deDataSetChange;
  }
}

// Extra calls are ignored; for Disable, Disable, Enable, Enable only the last sends anything:
// deUpdateState if the state differs from the one at the first Disable, then the pending event if
// active.
void TDataSet::EnableControls() {
  if (FDisableCount == 0) return;
  if (--FDisableCount > 0) return;
  if (FState != FDisableState) DataEvent(deUpdateState);
  if (Active()) DataEvent(FEnableEvent);
}

// ---- control types --------------------------------------------------------------------------

const TFieldControlType* TDataSet::FindControlType(std::string_view fieldName) const {
  for (const TFieldControlType& type : FControlTypes) {
    if (SameText(type.FieldName, fieldName)) return &type;
  }
  return nullptr;
}

// Names are matched ignoring case; an empty kind removes the entry, and a missing field with an
// empty kind changes nothing apart from the layout notice.
void TDataSet::SetControlType(const AnsiString& fieldName, const AnsiString& kind, const AnsiString& parameters) {
  auto found = std::find_if(FControlTypes.begin(), FControlTypes.end(),
                            [&](const TFieldControlType& type) { return SameText(type.FieldName, fieldName); });
  if (kind.empty()) {
    if (found != FControlTypes.end()) FControlTypes.erase(found);
  } else if (found != FControlTypes.end()) {
    found->Kind = kind;
    found->Parameters = parameters;
  } else {
    FControlTypes.push_back({fieldName, kind, parameters});
  }
  FieldLayoutChanged();
}

// With view ids [7, 3, 9] and FInsertBefore 3 the result is 2; with an append (kNoRecord) it is 4;
// an id not in the view also gives 4, the size plus one.
int TDataSet::InsertRecNo() const {
  if (FState != dsInsert || !FView) return 0;
  if (FInsertBefore == kNoRecord) return static_cast<int>(FView->Count()) + 1;
  const std::vector<uint32_t>& ids = FView->Ids();
  auto found = std::find(ids.begin(), ids.end(), FInsertBefore);
  return found == ids.end() ? static_cast<int>(ids.size()) + 1 : static_cast<int>(found - ids.begin()) + 1;
}
