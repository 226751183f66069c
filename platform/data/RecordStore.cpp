/*
 * Keeps the records of a dataset as a tree of tables: each ftDataSet column has its own table,
 * whose records are grouped by the id of their owning record. A record id is its index in
 * FRecords, and NewRecord only ever appends, so freed slots stay behind. Each group has a natural
 * view ordered by order key, plus shared, counted index views; Link and Unlink keep every view
 * sorted as rows are posted. SetStatus feeds a change log that cancel, merge and revert walk, and
 * snapshots save and restore whole subtrees of lines.
 */
#include "platform/data/RecordStore.h"

#include <algorithm>
#include <unordered_set>

#include "platform/data/DBErrors.h"

namespace {

// Natural-order keys leave room for inserts between neighbours.
constexpr uint64_t kOrderGap = uint64_t(1) << 20;

std::vector<TFieldType> TypesOf(const TPacketMetadata& metadata) {
  std::vector<TFieldType> types;
  for (const TPacketColumn& c : metadata.Columns) types.push_back(c.DataType);
  return types;
}

}  // namespace

TRecordTable::TRecordTable(std::shared_ptr<const TPacketMetadata> metadata, TRecordTable* parent,
                           int parentColumn)
    : FMetadata(std::move(metadata)),
      FLayout(TypesOf(*FMetadata)),
      FParent(parent),
      FParentColumn(parentColumn) {
  // FNested is indexed by column, so only ftDataSet columns with nested metadata get a table and
  // every other slot stays null.
  FNested.resize(FMetadata->Columns.size());
  for (size_t c = 0; c < FMetadata->Columns.size(); ++c) {
    const TPacketColumn& column = FMetadata->Columns[c];
    if (column.DataType == ftDataSet && column.Nested)
      FNested[c] = std::make_unique<TRecordTable>(column.Nested, this, static_cast<int>(c));
  }
}

TRecordTable::~TRecordTable() = default;

TRecordTable* TRecordTable::Nested(int column) const {
  if (column < 0 || column >= static_cast<int>(FNested.size())) return nullptr;
  return FNested[column].get();
}

// ---- records -------------------------------------------------------------------------

const TRow& TRecordTable::OriginalRow(uint32_t id) const {
  const TRecord& r = FRecords[id];
  // An unmodified record has no Original, so its current row serves as the original.
  return r.Original.Empty() ? r.Current : r.Original;
}

bool TRecordTable::IsLive(uint32_t id) const {
  return id < FRecords.size() && FRecords[id].Life == TLife::lfLive;
}

bool TRecordTable::IsPending(uint32_t id) const {
  return id < FRecords.size() && FRecords[id].Life == TLife::lfPending;
}

bool TRecordTable::IsValidId(uint32_t id) const { return IsLive(id) || IsPending(id); }

uint32_t TRecordTable::NewRecord(uint32_t group, TLife life) {
  // kNoRecord is the sentinel for no record, so ids must stay below it. GroupFor makes the group
  // exist even before any record of it is linked.
  if (FRecords.size() >= kNoRecord - 1) DatabaseError("Too many records in one dataset");
  GroupFor(group);
  TRecord& r = FRecords.emplace_back();
  r.Group = group;
  r.Life = life;
  return static_cast<uint32_t>(FRecords.size() - 1);
}

uint32_t TRecordTable::AppendFetched(uint32_t group, TRow row) {
  // A fetched record goes to the end of the natural order and is never logged as a change.
  uint32_t id = NewRecord(group, TLife::lfLive);
  FRecords[id].Current = std::move(row);
  AssignOrderKey(id, kNoRecord);
  Link(id);
  return id;
}

uint32_t TRecordTable::NewPending(uint32_t group) { return NewRecord(group, TLife::lfPending); }

// Turns a pending record into a fetched one: it becomes live and linked but keeps its unmodified
// status.
void TRecordTable::PostFetched(uint32_t id, TRow row) {
  TRecord& r = FRecords[id];
  r.Current = std::move(row);
  r.Life = TLife::lfLive;
  AssignOrderKey(id, kNoRecord);
  Link(id);
}

void TRecordTable::PostInsert(uint32_t id, TRow row, uint32_t before) {
  if (!IsPending(id)) DatabaseError("Record is not being inserted");
  TRecord& r = FRecords[id];
  r.Current = std::move(row);
  r.Life = TLife::lfLive;
  // The order key places the record just before `before` in natural order, or at the end when that
  // record is not live in the group.
  AssignOrderKey(id, before);
  Link(id);
  SetStatus(id, TUpdateStatus::usInserted);
}

void TRecordTable::PostEdit(uint32_t id, TRow row) {
  if (!IsLive(id)) DatabaseError("Record not found or deleted");
  // The views are sorted by the current row, so the record must be unlinked while it still has its
  // old values. Only the first edit keeps an Original; a record that is already modified or
  // inserted keeps its status.
  Unlink(id);
  TRecord& r = FRecords[id];
  if (r.Status == TUpdateStatus::usUnmodified) {
    r.Original = std::move(r.Current);
    SetStatus(id, TUpdateStatus::usModified);
  }
  r.Current = std::move(row);
  Link(id);
}

void TRecordTable::Delete(uint32_t id) {
  if (!IsLive(id)) DatabaseError("Record not found or deleted");
  // Lines go first and recursively. Ids() is copied because each Delete changes the view being
  // walked.
  for (auto& nested : FNested) {
    if (!nested) continue;
    std::vector<uint32_t> lines = nested->Natural(id).Ids();
    for (uint32_t line : lines) nested->Delete(line);
  }
  Unlink(id);
  // An inserted record never reached the server, so it is freed outright; any other record keeps
  // its data, marked deleted, for the delta.
  if (FRecords[id].Status == TUpdateStatus::usInserted) {
    Free(id);
  } else {
    FRecords[id].Life = TLife::lfDeleted;
    SetStatus(id, TUpdateStatus::usDeleted);
  }
}

// A pending record was never linked, so only the lines posted under its id need freeing before it.
void TRecordTable::DiscardPending(uint32_t id) {
  if (!IsPending(id)) return;
  FreeBelow(id);
  Free(id);
}

void TRecordTable::SetStatus(uint32_t id, TUpdateStatus status) {
  TRecord& r = FRecords[id];
  bool was = r.Status != TUpdateStatus::usUnmodified;
  bool now = status != TUpdateStatus::usUnmodified;
  // FChangeCount counts records whose status is not unmodified. Logged keeps a record to one log
  // entry; entries that went back to unmodified are pruned later by ChangedRecords.
  FChangeCount += int(now) - int(was);
  r.Status = status;
  if (now && !r.Logged) {
    r.Logged = true;
    FChangeLog.push_back(id);
  }
}

void TRecordTable::Free(uint32_t id) {
  // The status is cleared first so the change count drops, then the row data is released; the slot
  // itself stays in FRecords.
  SetStatus(id, TUpdateStatus::usUnmodified);
  TRecord& r = FRecords[id];
  r.Life = TLife::lfFree;
  r.Current = TRow();
  r.Original = TRow();
}

// Unlike Delete, lines vanish here without deleted status or log entries. The size check avoids
// creating groups through Natural for owners that never had lines.
void TRecordTable::FreeBelow(uint32_t id) {
  for (auto& nested : FNested) {
    if (!nested || id >= nested->FGroups.size()) continue;
    std::vector<uint32_t> lines = nested->Natural(id).Ids();
    for (uint32_t line : lines) {
      nested->FreeBelow(line);
      nested->Unlink(line);
      nested->Free(line);
    }
  }
}

// ---- groups and views ----------------------------------------------------------------

TRecordTable::TGroup& TRecordTable::GroupFor(uint32_t group) {
  if (group >= FGroups.size()) FGroups.resize(size_t(group) + 1);
  return FGroups[group];
}

const TRecordTable::TGroup* TRecordTable::FindGroup(uint32_t group) const {
  return group < FGroups.size() ? &FGroups[group] : nullptr;
}

// The version rises on every Link, Unlink and rebuild, so a caller can tell whether a group's
// views changed; an unknown group answers 0.
uint64_t TRecordTable::Version(uint32_t group) const {
  const TGroup* g = FindGroup(group);
  return g ? g->Version : 0;
}

const TRecordView& TRecordTable::Natural(uint32_t group) { return GroupFor(group).Natural; }

// Ties on every key fall to the order key and then to the id, giving a strict total order.
// lower_bound needs that order to find the exact id in Unlink and PositionOf. An empty spec, as
// the natural view has, orders by order key alone.
bool TRecordTable::Less(const TIndexSpec& spec, uint32_t a, uint32_t b) const {
  const TRecord& x = FRecords[a];
  const TRecord& y = FRecords[b];
  for (const TIndexKey& k : spec) {
    int r = CompareColumn(FLayout, x.Current, y.Current, k.Column, k.CaseInsensitive);
    if (r != 0) return k.Descending ? r > 0 : r < 0;
  }
  if (x.OrderKey != y.OrderKey) return x.OrderKey < y.OrderKey;
  return a < b;
}

int TRecordTable::CompareInView(const TIndexSpec& spec, uint32_t a, uint32_t b) const {
  if (a == b) return 0;
  return Less(spec, a, b) ? -1 : 1;
}

void TRecordTable::SortView(TRecordView& view) const {
  const TIndexSpec& order = view.FSpec;
  // The fast path applies only when the first key column is stored as bytes; any other view sorts
  // with Less directly.
  if (order.empty() || FLayout.Storage(order[0].Column) != TStorageClass::scBytes) {
    std::sort(view.FIds.begin(), view.FIds.end(), [&](uint32_t a, uint32_t b) { return Less(order, a, b); });
    return;
  }
  // Indexes mostly lead with a text: its bytes are looked up once per record
  // rather than twice per comparison, and only ties go through every key.
  struct TSortKey {
    std::string_view Text;
    bool Null;
    uint32_t Id;
  };
  const TIndexKey& first = order[0];
  std::vector<TSortKey> keys;
  keys.reserve(view.FIds.size());
  for (uint32_t id : view.FIds) {
    const TRow& row = FRecords[id].Current;
    // The string_views point into row bytes, which stay unchanged during the sort.
    const bool null = row.IsNull(FLayout, first.Column);
    keys.push_back({null ? std::string_view() : row.Bytes(first.Column), null, id});
  }
  std::sort(keys.begin(), keys.end(), [&](const TSortKey& a, const TSortKey& b) {
    // Nulls sort first when ascending: a null a against a non-null b gives -1. Two nulls, like
    // equal texts, fall through to the full comparison.
    int r = a.Null || b.Null ? int(b.Null) - int(a.Null) : CompareBytes(a.Text, b.Text, first.CaseInsensitive);
    if (r != 0) return first.Descending ? r > 0 : r < 0;
    return Less(order, a.Id, b.Id);
  });
  for (size_t i = 0; i < keys.size(); ++i) view.FIds[i] = keys[i].Id;
}

size_t TRecordTable::PositionOf(const TRecordView& view, uint32_t id) const {
  // Answers SIZE_MAX for a record that is not live or not in the view.
  if (!IsLive(id)) return SIZE_MAX;
  auto it = std::lower_bound(view.FIds.begin(), view.FIds.end(), id,
                             [&](uint32_t a, uint32_t b) { return Less(view.FSpec, a, b); });
  if (it == view.FIds.end() || *it != id) return SIZE_MAX;
  return static_cast<size_t>(it - view.FIds.begin());
}

namespace {

// keyCount must not exceed the spec's size. Only the last compared key is matched as a prefix when
// partial is set, and descending keys flip the sign so the result follows the view's order.
int CompareLeading(const TRowLayout& layout, const TIndexSpec& spec, const TRow& row,
                   const TRow& key, int keyCount, bool partial) {
  for (int k = 0; k < keyCount; ++k) {
    const TIndexKey& ik = spec[k];
    int r = partial && k == keyCount - 1
                ? ComparePrefix(layout, row, key, ik.Column, ik.CaseInsensitive)
                : CompareColumn(layout, row, key, ik.Column, ik.CaseInsensitive);
    if (r != 0) return ik.Descending ? -r : r;
  }
  return 0;
}

}  // namespace

// Requires the view to be sorted by its spec. It answers the first position not before the key,
// and with UpperBound the records whose leading keys match form the range [LowerBound,
// UpperBound).
size_t TRecordTable::LowerBound(const TRecordView& view, const TRow& key, int keyCount,
                                bool partial) const {
  auto it = std::partition_point(view.FIds.begin(), view.FIds.end(), [&](uint32_t id) {
    return CompareLeading(FLayout, view.FSpec, FRecords[id].Current, key, keyCount, partial) < 0;
  });
  return static_cast<size_t>(it - view.FIds.begin());
}

bool TRecordTable::LeadingKeysEqual(const TRecordView& view, size_t position, const TRow& key, int keyCount,
                                    bool partial) const {
  return position < view.FIds.size() &&
         CompareLeading(FLayout, view.FSpec, FRecords[view.FIds[position]].Current, key, keyCount, partial) == 0;
}

size_t TRecordTable::UpperBound(const TRecordView& view, const TRow& key, int keyCount,
                                bool partial) const {
  auto it = std::partition_point(view.FIds.begin(), view.FIds.end(), [&](uint32_t id) {
    return CompareLeading(FLayout, view.FSpec, FRecords[id].Current, key, keyCount, partial) <= 0;
  });
  return static_cast<size_t>(it - view.FIds.begin());
}

// An empty spec answers the natural view, which is not counted. Other views are shared by equal
// spec and counted in FUsers, and a new one starts as a sorted copy of the natural ids.
TRecordView& TRecordTable::AcquireView(uint32_t group, const TIndexSpec& spec) {
  TGroup& g = GroupFor(group);
  if (spec.empty()) return g.Natural;
  for (auto& v : g.Views) {
    if (v->FSpec == spec) {
      ++v->FUsers;
      return *v;
    }
  }
  auto view = std::make_unique<TRecordView>();
  view->FSpec = spec;
  view->FIds = g.Natural.FIds;
  view->FUsers = 1;
  SortView(*view);
  g.Views.push_back(std::move(view));
  return *g.Views.back();
}

void TRecordTable::ReleaseView(uint32_t group, TRecordView& view) {
  if (view.FSpec.empty() || group >= FGroups.size()) return;
  TGroup& g = FGroups[group];
  // The last release destroys the view, so references to it are invalid afterwards.
  if (--view.FUsers > 0) return;
  std::erase_if(g.Views, [&](const std::unique_ptr<TRecordView>& v) { return v.get() == &view; });
}

// Answers the first view whose leading keys match the given columns and case rules, ignoring
// direction; the view may have more keys than asked for.
TRecordView* TRecordTable::FindView(uint32_t group, const TIndexSpec& keys) {
  if (group >= FGroups.size()) return nullptr;
  for (auto& v : FGroups[group].Views) {
    if (v->FSpec.size() < keys.size()) continue;
    bool match = true;
    for (size_t k = 0; k < keys.size() && match; ++k)
      match = v->FSpec[k].Column == keys[k].Column &&
              v->FSpec[k].CaseInsensitive == keys[k].CaseInsensitive;
    if (match) return v.get();
  }
  return nullptr;
}

void TRecordTable::Link(uint32_t id) {
  TGroup& g = GroupFor(FRecords[id].Group);
  auto insert = [&](TRecordView& view) {
    std::vector<uint32_t>& ids = view.FIds;
    // Fetches arrive in ascending order-key order, so appending after the last id avoids a search
    // in the common case.
    if (ids.empty() || Less(view.FSpec, ids.back(), id)) {
      ids.push_back(id);
      return;
    }
    auto it = std::lower_bound(ids.begin(), ids.end(), id,
                               [&](uint32_t a, uint32_t b) { return Less(view.FSpec, a, b); });
    ids.insert(it, id);
  };
  insert(g.Natural);
  for (auto& v : g.Views) insert(*v);
  ++g.Version;
}

void TRecordTable::Unlink(uint32_t id) {
  TGroup& g = GroupFor(FRecords[id].Group);
  auto remove = [&](TRecordView& view) {
    auto it = std::lower_bound(view.FIds.begin(), view.FIds.end(), id,
                               [&](uint32_t a, uint32_t b) { return Less(view.FSpec, a, b); });
    if (it != view.FIds.end() && *it == id) view.FIds.erase(it);
  };
  remove(g.Natural);
  for (auto& v : g.Views) remove(*v);
  ++g.Version;
}

// Example: inserting between keys 2^20 and 2^21 gives 1.5 * 2^20. When neighbours differ by less
// than 2, the group is renumbered to multiples of kOrderGap and pos still points at the same
// record, since the order is unchanged.
void TRecordTable::AssignOrderKey(uint32_t id, uint32_t before) {
  TGroup& g = GroupFor(FRecords[id].Group);
  std::vector<uint32_t>& ids = g.Natural.FIds;
  size_t pos = before == kNoRecord ? SIZE_MAX : PositionOf(g.Natural, before);
  if (pos == SIZE_MAX) {
    g.LastKey += kOrderGap;
    FRecords[id].OrderKey = g.LastKey;
    return;
  }
  for (int attempt = 0; attempt < 2; ++attempt) {
    uint64_t next = FRecords[ids[pos]].OrderKey;
    uint64_t prev = pos > 0 ? FRecords[ids[pos - 1]].OrderKey : 0;
    if (next - prev >= 2) {
      FRecords[id].OrderKey = prev + (next - prev) / 2;
      return;
    }
    // No room left between the neighbours: spread the whole group out again.
    // The order does not change, so every view stays sorted.
    for (size_t i = 0; i < ids.size(); ++i) FRecords[ids[i]].OrderKey = (i + 1) * kOrderGap;
  }
  FRecords[id].OrderKey = FRecords[ids[pos]].OrderKey - 1;
}

void TRecordTable::RebuildGroup(uint32_t group, std::vector<uint32_t> ids) {
  TGroup& g = GroupFor(group);
  // Ids that are not live or belong to another group are dropped, and duplicates are removed
  // before the natural view is sorted by order key and every index view is re-sorted from it.
  std::erase_if(ids, [&](uint32_t id) { return !IsLive(id) || FRecords[id].Group != group; });
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  g.Natural.FIds = std::move(ids);
  SortView(g.Natural);
  for (auto& v : g.Views) {
    v->FIds = g.Natural.FIds;
    SortView(*v);
  }
  ++g.Version;
}

// ---- change log ------------------------------------------------------------------------

int TRecordTable::TreeChangeCount() const {
  int count = FChangeCount;
  for (const auto& nested : FNested)
    if (nested) count += nested->TreeChangeCount();
  return count;
}

// Prunes freed and unmodified records from the log, clearing Logged so they can be logged again,
// and answers the rest sorted by id.
std::vector<uint32_t> TRecordTable::ChangedRecords() {
  std::erase_if(FChangeLog, [&](uint32_t id) {
    TRecord& r = FRecords[id];
    bool keep = r.Life != TLife::lfFree && r.Status != TUpdateStatus::usUnmodified;
    if (!keep) r.Logged = false;
    return !keep;
  });
  std::sort(FChangeLog.begin(), FChangeLog.end());
  return FChangeLog;
}

void TRecordTable::CancelUpdates() {
  // Nested tables are cancelled first. Restored records are not relinked one by one: each touched
  // group is rebuilt from its natural ids plus the changed ids, and RebuildGroup drops the ones
  // that were freed.
  for (auto& nested : FNested)
    if (nested) nested->CancelUpdates();
  std::vector<uint32_t> changed = ChangedRecords();
  std::vector<std::vector<uint32_t>> restored;  // per touched group: records coming back
  std::vector<uint32_t> groups;
  for (uint32_t id : changed) {
    TRecord& r = FRecords[id];
    uint32_t group = r.Group;
    groups.push_back(group);
    switch (r.Status) {
      case TUpdateStatus::usInserted:
        if (r.Life == TLife::lfLive) FreeBelow(id);
        Free(id);
        break;
      case TUpdateStatus::usModified:
      case TUpdateStatus::usDeleted:
        if (!r.Original.Empty()) r.Current = std::move(r.Original);
        r.Original = TRow();
        r.Life = TLife::lfLive;
        SetStatus(id, TUpdateStatus::usUnmodified);
        break;
      default: break;
    }
  }
  std::sort(groups.begin(), groups.end());
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
  for (uint32_t group : groups) {
    std::vector<uint32_t> ids = GroupFor(group).Natural.FIds;
    for (uint32_t id : changed)
      if (FRecords[id].Group == group) ids.push_back(id);
    RebuildGroup(group, std::move(ids));
  }
}

void TRecordTable::MergeChangeLog() {
  for (auto& nested : FNested)
    if (nested) nested->MergeChangeLog();
  for (uint32_t id : ChangedRecords()) MergeRecord(id);
  // The second call prunes the merged records, which are now freed or unmodified, from the log.
  ChangedRecords();
}

// Undoes one record while keeping the views current: a modified record is unlinked before its
// Original is restored, and a deleted record was already unlinked by Delete, so it is only linked
// again.
void TRecordTable::RevertRecord(uint32_t id) {
  TRecord& r = FRecords[id];
  switch (r.Status) {
    case TUpdateStatus::usInserted:
      if (r.Life == TLife::lfLive) {
        FreeBelow(id);
        Unlink(id);
      }
      Free(id);
      break;
    case TUpdateStatus::usModified:
      Unlink(id);
      r.Current = std::move(r.Original);
      r.Original = TRow();
      SetStatus(id, TUpdateStatus::usUnmodified);
      Link(id);
      break;
    case TUpdateStatus::usDeleted:
      if (!r.Original.Empty()) r.Current = std::move(r.Original);
      r.Original = TRow();
      r.Life = TLife::lfLive;
      SetStatus(id, TUpdateStatus::usUnmodified);
      Link(id);
      break;
    default: break;
  }
}

// Accepts one change: a deleted record is freed, and any other changed record drops its Original
// and becomes unmodified.
void TRecordTable::MergeRecord(uint32_t id) {
  TRecord& r = FRecords[id];
  if (r.Status == TUpdateStatus::usDeleted) {
    Free(id);
  } else if (r.Status != TUpdateStatus::usUnmodified) {
    r.Original = TRow();
    SetStatus(id, TUpdateStatus::usUnmodified);
  }
}

// ---- snapshots ---------------------------------------------------------------------------

std::unique_ptr<TSubtreeSnapshot> TRecordTable::SnapshotBelow(uint32_t id) const {
  auto snapshot = std::make_unique<TSubtreeSnapshot>();
  // Walks the subtree depth-first with an explicit stack. Every nested group of each owner is
  // recorded, even an empty one, so RestoreBelow can remove lines added under it later.
  std::vector<std::pair<const TRecordTable*, uint32_t>> pending{{this, id}};
  while (!pending.empty()) {
    auto [table, owner] = pending.back();
    pending.pop_back();
    for (const auto& nested : table->FNested) {
      if (!nested) continue;
      TSubtreeSnapshot::TGroupState state{nested.get(), owner, {}};
      if (const TGroup* g = nested->FindGroup(owner)) {
        for (uint32_t line : g->Natural.FIds) {
          const TRecord& r = nested->FRecords[line];
          state.Records.push_back({line, r.Current.Clone(), r.Original.Clone(), r.OrderKey, r.Status});
          pending.emplace_back(nested.get(), line);
        }
      }
      snapshot->Groups.push_back(std::move(state));
    }
  }
  return snapshot;
}

void TRecordTable::RestoreBelow(const TSubtreeSnapshot& snapshot) {
  // Lines that arrived after the snapshot go first (with their own lines).
  for (const auto& state : snapshot.Groups) {
    TRecordTable& t = *state.Table;
    std::unordered_set<uint32_t> saved;
    for (const auto& s : state.Records) saved.insert(s.Id);
    std::vector<uint32_t> now = t.Natural(state.Group).Ids();
    for (uint32_t line : now) {
      if (saved.count(line)) continue;
      t.FreeBelow(line);
      t.Unlink(line);
      t.Free(line);
    }
  }
  for (const auto& state : snapshot.Groups) {
    TRecordTable& t = *state.Table;
    std::vector<uint32_t> ids;
    for (const auto& s : state.Records) {
      TRecord& r = t.FRecords[s.Id];
      r.Current = s.Current.Clone();
      r.Original = s.Original.Clone();
      r.OrderKey = s.OrderKey;
      r.Life = TLife::lfLive;
      // SetStatus restores the saved status and adjusts the change count and log to match;
      // RebuildGroup then restores the views from the saved order keys.
      t.SetStatus(s.Id, s.Status);
      ids.push_back(s.Id);
    }
    t.RebuildGroup(state.Group, std::move(ids));
  }
}

// The root table has no parent table, and its parent column is -1.
TDataStore::TDataStore(std::shared_ptr<const TPacketMetadata> metadata)
    : FRoot(std::make_unique<TRecordTable>(std::move(metadata), nullptr, -1)) {}
