// TDataSet: the cursor. Navigation, order, locate, bookmarks, display of
// other records, and nested datasets following their head.
#include <algorithm>

#include "platform/data/DataSet.h"
#include "platform/sys/StrUtils.h"

namespace {

// Event handlers are optional, so an unset event is skipped and callers can fire any event without
// checking it first.
void Fire(const TDataSetNotifyEvent& event, TDataSet* dataSet) {
  if (event) event(dataSet);
}

// Splits a ';'-separated list, trims each piece and drops empty ones, so "A; ;B;" gives {"A","B"}.
// The loop runs while start <= size so that the piece after the last ';' is read: for "A;B", start
// goes 0, then 2, then 4, and the loop stops.
std::vector<AnsiString> SplitFieldList(std::string_view list) {
  std::vector<AnsiString> names;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string_view::npos) end = list.size();
    AnsiString name = Trim(list.substr(start, end - start));
    if (!name.empty()) names.push_back(name);
    start = end + 1;
  }
  return names;
}

// Field names are compared without regard to case, through SameText.
bool InList(const std::vector<AnsiString>& list, const AnsiString& name) {
  for (const AnsiString& n : list)
    if (SameText(n, name)) return true;
  return false;
}

// Only byte and wide strings count as text here. Partial-key prefixes and case folding apply to
// these two storages and to no others.
bool IsTextStorage(TStorageClass s) {
  return s == TStorageClass::scBytes || s == TStorageClass::scWide;
}

}  // namespace

// ---- position ------------------------------------------------------------------------------

void TDataSet::SetEmptyPosition() {
  // With no current record, Bof and Eof are both true. The version stamp is taken now so the next
  // Sync sees nothing to re-resolve.
  FCurrent = kNoRecord;
  FPos = 0;
  FBof = FEof = true;
  FSyncVersion = FView ? FTable->Version(FGroup) : 0;
}

// Moves to the first record like First, but fires no scroll events, so FollowMaster can call it
// while it rebuilds the view.
void TDataSet::PositionAtFirst() {
  if (FView && FView->Count() > 0) {
    MoveTo(0);
    FBof = true;
    FEof = false;
  } else {
    SetEmptyPosition();
  }
}

// The caller must pass position < Count and sets Bof/Eof itself. Stamping the version records that
// FPos and FCurrent match the view as it is now.
void TDataSet::MoveTo(size_t position) {
  FPos = position;
  FCurrent = FView->At(position);
  FSyncVersion = FTable->Version(FGroup);
}

// Re-resolves the cursor lazily, only when the table version for this group has changed since the
// last stamp. It first keeps FPos if the same record is still there, then searches the view for
// the record, and otherwise clamps to the nearest position.
void TDataSet::Sync() const {
  if (!FView) {
    FCurrent = kNoRecord;
    FPos = 0;
    return;
  }
  uint64_t version = FTable->Version(FGroup);
  if (version == FSyncVersion) return;
  FSyncVersion = version;
  size_t count = FView->Count();
  // With no current record the search is skipped, so a dataset that was empty and has since gained
  // rows lands on the clamped position, which is the first row.
  if (FCurrent != kNoRecord) {
    if (FPos < count && FView->At(FPos) == FCurrent) return;
    size_t at = FTable->PositionOf(*FView, FCurrent);
    if (at != SIZE_MAX) {
      FPos = at;
      return;
    }
  }
  // The current record went away (deleted or reverted through another
  // cursor): stay at the same place.
  if (count == 0) {
    FCurrent = kNoRecord;
    FPos = 0;
    FBof = FEof = true;
    return;
  }
  // For example, with 5 rows at FPos 4, deleting that row leaves a count of 4, and the cursor
  // moves to FPos 3, the new last row.
  FPos = std::min(FPos, count - 1);
  FCurrent = FView->At(FPos);
  FBof = FEof = false;
}

uint32_t TDataSet::MasterRecordId() const {
  // While editing or inserting, followers must group under the record being edited, so FEditId is
  // returned instead of the browse record.
  if (FState == dsInsert || FState == dsEdit) return FEditId;
  Sync();
  return FCurrent;
}

bool TDataSet::Bof() const {
  // Inactive gives true. During insert, !Active() is false, so the pending record is never at Bof
  // or Eof.
  if (!Active() || FState == dsInsert) return !Active();
  Sync();
  return FBof;
}

bool TDataSet::Eof() const {
  if (!Active() || FState == dsInsert) return !Active();
  Sync();
  return FEof;
}

// A pending insert counts as content, so an empty view that is being inserted into is not empty.
bool TDataSet::IsEmpty() const { return RecordCount() == 0 && FState != dsInsert; }

int TDataSet::RecordCount() const {
  // Counts the rows of the view only; a pending insert is not included.
  if (!Active() || !FView) return 0;
  return static_cast<int>(FView->Count());
}

// One-based. It returns -1 when inactive, inserting, or when there is no current record.
int TDataSet::RecNo() const {
  if (!Active() || FState == dsInsert) return -1;
  Sync();
  if (FCurrent == kNoRecord) return -1;
  return static_cast<int>(FPos) + 1;
}

// ---- moves -----------------------------------------------------------------------------------

template <typename Move>
void TDataSet::Scroll(Move move) {
  // Shared frame for every move: checks, BeforeScroll, Sync, then the move, which gets the view's
  // row count at that moment, then AfterMove.
  CheckActive();
  CheckBrowseMode();
  Fire(BeforeScroll, this);
  // BeforeScroll may have fetched records or moved elsewhere.
  Sync();
  uint32_t before = FCurrent;
  move(FView ? FView->Count() : 0);
  // Comparing record ids means a move that lands on the same record still fires AfterScroll. It
  // skips recalculation and follower updates.
  AfterMove(FCurrent != before);
}

void TDataSet::AfterMove(bool recordChanged) {
  // Calculated fields and nested followers depend only on which record is current, so they are
  // refreshed only when it changes.
  if (recordChanged) {
    CalculateFields();
    NotifyFollowers();
  }
  Fire(AfterScroll, this);
  DataEvent(deDataSetScroll);
}

void TDataSet::First() {
  Scroll([this](size_t count) {
    if (count == 0) return SetEmptyPosition();
    MoveTo(0);
    FBof = true;
    FEof = false;
  });
}

// Eof is set on reaching the last record, in the same way First sets Bof.
void TDataSet::Last() {
  Scroll([this](size_t count) {
    if (count == 0) return SetEmptyPosition();
    MoveTo(count - 1);
    FBof = false;
    FEof = true;
  });
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

// Returns the signed number of records actually moved. Eof or Bof is set only when the request
// overshoots: with 5 rows at FPos 3, MoveBy(3) has room 1, moves to 4, sets Eof and returns 1,
// while MoveBy(1) reaches 4 without setting Eof. Once Eof is set, further forward moves return 0.
// A distance of 0 moves nothing but still fires the scroll events.
int TDataSet::MoveBy(int distance) {
  int moved = 0;
  Scroll([&](size_t count) {
    if (count == 0) return SetEmptyPosition();
    if (distance > 0) {
      FBof = false;
      if (FEof) return;
      size_t room = count - 1 - FPos;
      size_t step = std::min<size_t>(room, static_cast<size_t>(distance));
      if (static_cast<size_t>(distance) > room) FEof = true;
      MoveTo(FPos + step);
      moved = static_cast<int>(step);
    } else if (distance < 0) {
      FEof = false;
      if (FBof) return;
      // The negation is done in 64 bits so that INT_MIN does not overflow.
      size_t want = static_cast<size_t>(-static_cast<int64_t>(distance));
      size_t step = std::min(FPos, want);
      if (want > FPos) FBof = true;
      MoveTo(FPos - step);
      moved = -static_cast<int>(step);
    }
  });
  return moved;
}

void TDataSet::SetRecNo(int recNo) {
  if (!Active() || FState == dsInsert) return;
  // An out-of-range record number is ignored silently. It is checked again against the count
  // inside the move, because BeforeScroll may change the row count.
  if (recNo < 1 || recNo > RecordCount()) return;
  Scroll([&](size_t count) {
    if (static_cast<size_t>(recNo) > count) return;
    MoveTo(static_cast<size_t>(recNo - 1));
    FBof = FEof = false;
  });
}

// ---- order -----------------------------------------------------------------------------------

TIndexSpec TDataSet::SpecFromFields(std::string_view fields, unsigned options,
                                    std::string_view desc, std::string_view caseIns) const {
  // The ixDescending and ixCaseInsensitive options apply to every key, while the desc and caseIns
  // lists apply only to the fields they name. Fields without a column, such as calculated ones,
  // and nested dataset fields are rejected.
  std::vector<AnsiString> descList = SplitFieldList(desc);
  std::vector<AnsiString> ciList = SplitFieldList(caseIns);
  TIndexSpec spec;
  for (const AnsiString& name : SplitFieldList(fields)) {
    TField* f = FieldByName(name);
    if (f->FColumn < 0 || f->DataType() == ftDataSet)
      DatabaseError(FName + ": Field '" + name + "' cannot be used in an index");
    TIndexKey key;
    key.Column = f->FColumn;
    key.Descending = (options & ixDescending) || InList(descList, name);
    key.CaseInsensitive = (options & ixCaseInsensitive) || InList(ciList, name);
    spec.push_back(key);
  }
  return spec;
}

TIndexSpec TDataSet::CurrentIndexSpec() const {
  // A named index takes precedence over IndexFieldNames. An empty spec means the table's natural
  // order.
  if (!FIndexName.empty()) {
    const TIndexDef* def = FIndexDefs.Find(FIndexName);
    if (!def) DatabaseError(FName + ": Index '" + FIndexName + "' not found");
    return SpecFromFields(def->Fields, def->Options, def->DescFields, def->CaseInsFields);
  }
  if (!FIndexFieldNames.empty()) return SpecFromFields(FIndexFieldNames, 0, "", "");
  return {};
}

void TDataSet::AcquireCurrentView() {
  FViewSpec = CurrentIndexSpec();
  // With no master record (group kNoRecord) there is no view. Clearing the stamp makes the next
  // Sync re-resolve, unless the table version is itself zero.
  FView = FGroup == kNoRecord ? nullptr : &FTable->AcquireView(FGroup, FViewSpec);
  FSyncVersion = 0;
}

void TDataSet::ReleaseCurrentView() {
  // Releases the cursor's own view and every view acquired for Locate or FindRecords, pairing each
  // AcquireView.
  if (FView) FTable->ReleaseView(FGroup, *FView);
  FView = nullptr;
  for (auto& [group, view] : FLocateViews) FTable->ReleaseView(group, *view);
  FLocateViews.clear();
}

void TDataSet::SwitchOrder() {
  if (!Active()) return;
  CheckBrowseMode();
  // Syncing under the old view fixes which record is current, so the second Sync can find that
  // record in the new order.
  Sync();
  TIndexSpec spec = CurrentIndexSpec();
  // The new view is acquired before the old one is released. If the spec is unchanged, the shared
  // view is not dropped in between, and if acquiring throws, FView still holds the old view.
  TRecordView* view = FGroup == kNoRecord ? nullptr : &FTable->AcquireView(FGroup, spec);
  if (FView) FTable->ReleaseView(FGroup, *FView);
  FView = view;
  FViewSpec = spec;
  // The current record stays current; only its position changes.
  FSyncVersion = 0;
  Sync();
  DataEvent(deDataSetChange);
}

void TDataSet::SetIndexFieldNames(const AnsiString& names) {
  AnsiString oldNames = FIndexFieldNames, oldName = FIndexName;
  FIndexFieldNames = names;
  FIndexName.clear();
  // If the new order fails, both index properties are restored before the error is passed on.
  try {
    SwitchOrder();
  } catch (...) {
    FIndexFieldNames = oldNames;
    FIndexName = oldName;
    throw;
  }
}

void TDataSet::SetIndexName(const AnsiString& name) {
  if (!name.empty() && Active() && !FIndexDefs.Find(name))
    DatabaseError(FName + ": Index '" + name + "' not found");
  FIndexName = name;
  FIndexFieldNames.clear();
  SwitchOrder();
}

void TDataSet::AddIndex(const AnsiString& name, const AnsiString& fields, unsigned options,
                        const AnsiString& descFields, const AnsiString& caseInsFields) {
  // When active, a spec is built and discarded only to raise errors for unusable fields. An
  // inactive dataset adds the definition unchecked.
  if (Active()) SpecFromFields(fields, options, descFields, caseInsFields);  // checks the fields
  FIndexDefs.Add({name, fields, options, descFields, caseInsFields});
}

void TDataSet::DeleteIndex(const AnsiString& name) {
  // Checked before the delete; removing the current index drops the dataset back to natural order.
  bool current = SameText(FIndexName, name);
  FIndexDefs.Delete(name);
  if (current) SetIndexName("");
}

// ---- locate ----------------------------------------------------------------------------------

const std::vector<TField*>& TDataSet::SearchFields(std::string_view keyFields) const {
  // The resolved fields are cached under the exact key string, so "A;B" and "A; B" are resolved
  // separately. The cache is updated only after all checks pass, and the row builder is created
  // once from the table layout and then reused.
  if (FSearch.Builder && FSearch.KeyFields == keyFields) return FSearch.Fields;
  std::vector<TField*> fields;
  for (const AnsiString& name : SplitFieldList(keyFields)) fields.push_back(FieldByName(name));
  if (fields.empty()) DatabaseError(FName + ": No fields to locate on");
  for (TField* f : fields)
    if (f->FColumn < 0) DatabaseError(FName + ": Field '" + f->FieldName() + "' cannot be located on");
  if (!FSearch.Builder) FSearch.Builder = std::make_unique<TRowBuilder>(FTable->Layout());
  FSearch.KeyFields = AnsiString(keyFields);
  FSearch.Fields = std::move(fields);
  return FSearch.Fields;
}

// Builds an ascending key row from the converted values. Case folding is marked only on text
// columns, even when caseInsensitive is asked for.
bool TDataSet::SearchKey(const std::vector<TField*>& fields, const std::vector<Variant>& values,
                         bool caseInsensitive, TRow& key, TIndexSpec& keys) const {
  if (values.size() != fields.size()) DatabaseError(FName + ": Wrong number of key values");
  const TRowLayout& layout = FTable->Layout();
  TRowBuilder& builder = *FSearch.Builder;
  // The builder is shared across searches, so it is cleared before each key.
  builder.Reset();
  keys.clear();
  for (size_t i = 0; i < fields.size(); ++i) {
    TField* f = fields[i];
    try {
      builder.Set(f->FColumn, f->Convert(values[i]));
    } catch (const Exception&) {
      return false;  // a key that the field cannot hold matches no record
    }
    bool text = IsTextStorage(layout.Storage(f->FColumn));
    keys.push_back({f->FColumn, false, caseInsensitive && text});
  }
  key = builder.Finish();
  return true;
}

// Finds the first matching record in this cursor's order and returns its position in FView. It
// tries the cursor's own view, then an existing table view on the key columns, then a view from an
// index definition, and finally a linear scan.
bool TDataSet::FindRecord(std::string_view keyFields, const Variant& keyValues,
                          TLocateOptions options, size_t& position) {
  const std::vector<TField*>& fields = SearchFields(keyFields);
  std::vector<Variant> values;
  // Several fields need an array of values. For a single field, only a one-element array is
  // unpacked; any other value, including a longer array, is passed as the one key value.
  if (keyValues.IsArray() && (fields.size() > 1 || keyValues.Array().ElementCount() == 1))
    values = keyValues.Array().Elements();
  else
    values.push_back(keyValues.Deref());
  TRow key;
  TIndexSpec keys;
  bool caseInsensitive = (options & loCaseInsensitive) != 0;
  bool partial = (options & loPartialKey) != 0;
  if (!SearchKey(fields, values, caseInsensitive, key, keys)) return false;
  // The key is converted before the empty-view check, so a wrong number of values raises an error
  // even on an empty dataset.
  if (!FView || FView->Count() == 0) return false;
  const TRowLayout& layout = FTable->Layout();
  int keyCount = static_cast<int>(keys.size());
  // Partial keys may be searched through an index only on its last key.
  bool partialOnLast = partial && IsTextStorage(layout.Storage(keys.back().Column));
  bool indexable = true;
  // In index order, a prefix bound works only on the last key, so a partial search with text on an
  // earlier key falls back to the scan.
  if (partial)
    for (int k = 0; k + 1 < keyCount; ++k)
      if (IsTextStorage(layout.Storage(keys[k].Column))) indexable = false;

  // The key once, in the form the rows keep their values: the scan below
  // compares raw slots and bytes, not variants.
  struct TProbe {
    int Column;
    TStorageClass Storage;
    bool Null, Prefix, CaseInsensitive;
    std::string_view Bytes;
    int64_t Int;
    double Float;
  };
  std::vector<TProbe> probes;
  for (const TIndexKey& k : keys) {
    TStorageClass storage = layout.Storage(k.Column);
    bool null = key.IsNull(layout, k.Column);
    bool text = IsTextStorage(storage) || storage == TStorageClass::scVariant;
    // Every text key is a prefix when the search is partial. The scan folds case only for scBytes
    // columns; scWide values compare exactly.
    probes.push_back({k.Column, storage, null, partial && IsTextStorage(storage),
                      k.CaseInsensitive && storage == TStorageClass::scBytes,
                      !null && text ? key.Bytes(k.Column) : std::string_view(),
                      !null && !text ? key.Int(k.Column) : 0,
                      !null && storage == TStorageClass::scDouble ? key.Float(k.Column) : 0.0});
  }
  // A null matches only a null. Storages without a fast case here, such as variant, are compared
  // through CompareColumn against the key row.
  auto matches = [&](uint32_t id) {
    const TRow& row = FTable->Row(id);
    for (const TProbe& p : probes) {
      bool null = row.IsNull(layout, p.Column);
      if (null || p.Null) {
        if (null != p.Null) return false;
        continue;
      }
      switch (p.Storage) {
        case TStorageClass::scBytes:
        case TStorageClass::scWide: {
          std::string_view value = row.Bytes(p.Column);
          if (p.Prefix) {
            if (value.size() < p.Bytes.size()) return false;
            value = value.substr(0, p.Bytes.size());
          }
          if (p.CaseInsensitive ? CompareBytes(value, p.Bytes, true) != 0 : value != p.Bytes)
            return false;
          break;
        }
        case TStorageClass::scDouble:
          if (row.Float(p.Column) != p.Float) return false;
          break;
        case TStorageClass::scInt64:
        case TStorageClass::scCurrency:
        case TStorageClass::scBoolean:
          if (row.Int(p.Column) != p.Int) return false;
          break;
        default:
          if (CompareColumn(layout, row, key, p.Column, p.CaseInsensitive) != 0) return false;
          break;
      }
    }
    return true;
  };

  if (indexable) {
    TRecordView* view = nullptr;
    // The cursor's own view serves if its leading keys match the key columns and their case
    // folding; sort direction is not compared.
    if (FViewSpec.size() >= keys.size()) {
      bool leading = true;
      for (size_t k = 0; k < keys.size() && leading; ++k)
        leading = FViewSpec[k].Column == keys[k].Column &&
                  FViewSpec[k].CaseInsensitive == keys[k].CaseInsensitive;
      if (leading) view = FView;
    }
    if (!view) view = FTable->FindView(FGroup, keys);
    if (!view) {
      // An index definition whose leading fields are the key fields serves
      // every later Locate on them while the cursor stays in this group.
      for (int i = 0; i < FIndexDefs.Count() && !view; ++i) {
        const TIndexDef& def = FIndexDefs[i];
        TIndexSpec spec = SpecFromFields(def.Fields, def.Options, def.DescFields, def.CaseInsFields);
        if (spec.size() < keys.size()) continue;
        bool leading = true;
        for (size_t k = 0; k < keys.size() && leading; ++k)
          leading = spec[k].Column == keys[k].Column &&
                    spec[k].CaseInsensitive == keys[k].CaseInsensitive;
        if (!leading) continue;
        view = &FTable->AcquireView(FGroup, spec);
        FLocateViews.emplace_back(FGroup, view);
      }
    }
    if (view) {
      // The lower bound must itself match, or nothing in the view does. In the cursor's own view,
      // that first match is already the answer.
      size_t lo = FTable->LowerBound(*view, key, keyCount, partialOnLast);
      if (!FTable->LeadingKeysEqual(*view, lo, key, keyCount, partialOnLast)) return false;
      if (view == FView) {
        position = lo;
        return true;
      }
      // Another view may order the matches differently, so the range [lo, hi) is scanned for the
      // match that comes first under FViewSpec, and that match is then mapped to its FView
      // position.
      size_t hi = FTable->UpperBound(*view, key, keyCount, partialOnLast);
      // The first match in this cursor's own order.
      uint32_t best = view->At(lo);
      for (size_t i = lo + 1; i < hi; ++i)
        if (FTable->CompareInView(FViewSpec, view->At(i), best) < 0) best = view->At(i);
      position = FTable->PositionOf(*FView, best);
      return position != SIZE_MAX;
    }
  }
  // The scan walks FView in order, so its first hit is the first match in the cursor's order.
  for (size_t i = 0; i < FView->Count(); ++i) {
    if (matches(FView->At(i))) {
      position = i;
      return true;
    }
  }
  return false;
}

// Returns bookmarks to every exact, case-sensitive match, in the order of a view on exactly the
// key columns, creating that view if needed. The cursor does not move and no events fire. A value
// the fields cannot hold, or having no group, gives an empty result.
std::vector<TBookmark> TDataSet::FindRecords(std::string_view keyFields, const std::vector<Variant>& keyValues) {
  CheckActive();
  TRow key;
  TIndexSpec keys;
  if (!SearchKey(SearchFields(keyFields), keyValues, false, key, keys) || FGroup == kNoRecord) return {};
  TRecordView* view = FTable->FindView(FGroup, keys);
  if (!view) {
    view = &FTable->AcquireView(FGroup, keys);
    FLocateViews.emplace_back(FGroup, view);
  }
  const int keyCount = static_cast<int>(keys.size());
  const size_t hi = FTable->UpperBound(*view, key, keyCount, false);
  std::vector<TBookmark> found;
  for (size_t i = FTable->LowerBound(*view, key, keyCount, false); i < hi; ++i)
    found.push_back({FTable, view->At(i)});
  return found;
}

bool TDataSet::Locate(std::string_view keyFields, const Variant& keyValues, TLocateOptions options) {
  CheckActive();
  CheckBrowseMode();
  // BeforeScroll fires even when nothing is found. On failure the cursor stays put and AfterScroll
  // does not fire.
  Fire(BeforeScroll, this);
  Sync();
  size_t position = 0;
  if (!FindRecord(keyFields, keyValues, options, position)) return false;
  uint32_t before = FCurrent;
  MoveTo(position);
  FBof = FEof = false;
  AfterMove(FCurrent != before);
  return true;
}

// Keys on the first N fields of the current index: with index fields "A;B;C" and two values, this
// becomes Locate("A;B", [v1, v2]). An index name with no definition leaves the list empty and
// raises the error.
bool TDataSet::FindKey(const std::vector<Variant>& keyValues) {
  CheckActive();
  std::vector<AnsiString> fields;
  if (!FIndexName.empty()) {
    if (const TIndexDef* def = FIndexDefs.Find(FIndexName)) fields = SplitFieldList(def->Fields);
  } else {
    fields = SplitFieldList(FIndexFieldNames);
  }
  if (fields.empty() || keyValues.empty() || keyValues.size() > fields.size())
    DatabaseError(FName + ": No index for FindKey");
  AnsiString names;
  for (size_t i = 0; i < keyValues.size(); ++i) names += (i ? ";" : "") + fields[i];
  if (keyValues.size() == 1) return Locate(names, keyValues[0]);
  // The array's bounds are 0 to n-1, matching the order of the field names.
  Variant array = VarArrayCreate({0, static_cast<int32_t>(keyValues.size()) - 1});
  for (size_t i = 0; i < keyValues.size(); ++i) array[static_cast<int32_t>(i)] = keyValues[i];
  return Locate(names, array);
}

// ---- bookmarks -------------------------------------------------------------------------------

TBookmark TDataSet::GetBookmark() const {
  // Gives an empty bookmark when inactive, inserting, or without a current record.
  if (!Active() || FState == dsInsert) return {};
  Sync();
  if (FCurrent == kNoRecord) return {};
  return {FTable, FCurrent};
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const {
  // A bookmark is usable only on the same table, for a live record in this cursor's current group;
  // for a follower, that group is the master's current record.
  return Active() && FView && bookmark.Table == FTable && FTable->IsLive(bookmark.Id) &&
         FTable->GroupOf(bookmark.Id) == FGroup;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  CheckActive();
  if (!BookmarkValid(bookmark)) DatabaseError(FName + ": Record not found");
  // Validity is checked before BeforeScroll. The position is resolved again afterwards, and a
  // record missing from the view still raises an error.
  Scroll([&](size_t) {
    size_t at = FView ? FTable->PositionOf(*FView, bookmark.Id) : SIZE_MAX;
    if (at == SIZE_MAX) DatabaseError(FName + ": Record not found");
    MoveTo(at);
    FBof = FEof = false;
  });
}

// Invalid bookmarks sort before valid ones. Bookmarks from other tables are ordered by id alone,
// and those from this table by the cursor's current order.
int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
  if (a == b) return 0;
  if (!a.Valid()) return -1;
  if (!b.Valid()) return 1;
  if (a.Table != FTable || b.Table != FTable) return a.Id < b.Id ? -1 : 1;
  return FTable->CompareInView(FViewSpec, a.Id, b.Id);
}

// ---- nested datasets ---------------------------------------------------------------------------

void TDataSet::NotifyFollowers() {
  // Inactive followers are skipped; each active follower cascades to its own followers through
  // FollowMaster.
  for (TDataSet* f : Followers())
    if (f->Active()) f->FollowMaster();
}

void TDataSet::FollowMaster() {
  TDataSet* master = FDataSetField->DataSet();
  uint32_t group = master->MasterRecordId();
  // If the master still points at the same group, only the position is refreshed, and no events
  // fire.
  if (group == FGroup) {
    Sync();
    return;
  }
  // A follower in edit or insert state goes through CheckBrowseMode before its group view is
  // replaced.
  if (FState == dsEdit || FState == dsInsert) CheckBrowseMode();
  ReleaseCurrentView();
  FGroup = group;
  AcquireCurrentView();
  PositionAtFirst();
  CalculateFields();
  NotifyFollowers();
  // AfterScroll fires here without a matching BeforeScroll, since the move comes from the master.
  Fire(AfterScroll, this);
  DataEvent(deDataSetChange);
}

// After a change in its data, followers whose group changed have already been rebuilt by
// FollowMaster. Those whose group stayed the same are refreshed recursively.
void TDataSet::DataChangedBelow() {
  Sync();
  CalculateFields();
  for (TDataSet* f : Followers()) {
    if (!f->Active()) continue;
    uint32_t group = f->FGroup;
    f->FollowMaster();
    if (f->FGroup == group) f->DataChangedBelow();
  }
  DataEvent(deDataSetChange);
}

// ---- display of other records ----------------------------------------------------------------

TDataSet::TDisplayRecordScope::TDisplayRecordScope(TDataSet& dataSet, int recNo)
    : FDataSet(dataSet), FSavedId(dataSet.FDisplayId), FSavedCalcFor(dataSet.FCalcFor) {
  // The scope does nothing when another display record is already set, or when recNo is out of
  // range. In those cases FValid is not set, and the destructor restores nothing.
  if (!dataSet.Active() || !dataSet.FView || dataSet.FDisplayId != kNoRecord) return;
  if (recNo < 1 || static_cast<size_t>(recNo) > dataSet.FView->Count()) return;
  FSavedCalc = dataSet.FCalcValues;
  dataSet.FDisplayId = dataSet.FView->At(static_cast<size_t>(recNo - 1));
  FValid = true;
  // If calculating fields for the display record fails, the saved record and calculated values are
  // put back before the error is passed on.
  try {
    dataSet.CalculateFields();
  } catch (...) {
    dataSet.FDisplayId = FSavedId;
    dataSet.FCalcValues = std::move(FSavedCalc);
    dataSet.FCalcFor = FSavedCalcFor;
    throw;
  }
}

TDataSet::TDisplayRecordScope::~TDisplayRecordScope() {
  // Restores the display record and the calculated values saved at construction, so the current
  // record's calculated fields are back as they were.
  if (!FValid) return;
  FDataSet.FDisplayId = FSavedId;
  FDataSet.FCalcValues = std::move(FSavedCalc);
  FDataSet.FCalcFor = FSavedCalcFor;
}
