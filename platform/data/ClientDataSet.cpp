/*
 * The client dataset keeps its rows in a data store, possibly shared, and moves them in and out as
 * data packets. Opening takes one of four sources: field definitions, a given packet, another
 * dataset's store or the remote provider. Packets are read by a visitor that builds rows table by
 * table, head rows before their nested lines, and are written back by recursive writers. Changes
 * go to the provider as a delta built by the top master, where each written record is tagged by
 * its position so errors in the reply can be matched back to it. Committed records are merged
 * before reconcile handlers run.
 */
#include "platform/data/ClientDataSet.h"

#include <algorithm>
#include <unordered_map>

#include "platform/sys/StrUtils.h"

namespace {

// Loads a data packet's rows into a table, head rows before their lines.
class TPacketLoader : public TPacketVisitor {
 public:
  // The root table is the first frame, with rows grouped under kRootGroup; each nested table
  // pushes a further frame on top.
  explicit TPacketLoader(TRecordTable& root) { Push(&root, kRootGroup); }

  int RootRows() const { return FRootRows; }

  // Each row gets a pending id in the current frame's table and group before its values arrive,
  // and that table's shared builder is reset for the new row.
  void OnBeginRow(TRowChange, uint32_t) override {
    TFrame& f = FFrames.back();
    f.Id = f.Table->NewPending(f.Group);
    f.Builder->Reset();
  }
  // Any tag other than a value is stored as null. Currency shares the integer slot with int64,
  // wide text shares the byte slot with bytes, and a variant value is stored as its encoded bytes.
  void OnValue(int column, bool, const TPacketValue& v) override {
    TRowBuilder& b = *FFrames.back().Builder;
    if (v.Tag != TValueTag::vtValue) {
      b.SetNull(column);
      return;
    }
    switch (v.Storage) {
      case TStorageClass::scInt64:
      case TStorageClass::scCurrency: b.SetInt(column, v.Int); break;
      case TStorageClass::scDouble: b.SetFloat(column, v.Float); break;
      case TStorageClass::scBoolean: b.SetBool(column, v.Bool); break;
      case TStorageClass::scBytes:
      case TStorageClass::scWide: b.SetBytes(column, v.Bytes); break;
      case TStorageClass::scVariant: b.SetBytes(column, EncodeVariantValue(*v.Var)); break;
      default: b.SetNull(column); break;
    }
  }
  // The nested table's rows are grouped under the id of the head row being built, so the head's
  // OnBeginRow must come before its nested rows.
  void OnBeginNested(int column) override {
    TFrame& f = FFrames.back();
    Push(f.Table->Nested(column), f.Id);
  }
  // Popping returns to the head's frame. Its Id and Builder are untouched by the nested rows,
  // because each table has its own builder.
  void OnEndNested(int) override { FFrames.pop_back(); }
  // The finished row lives in the table's arena. Only rows finished while the root frame is the
  // sole frame count toward RootRows.
  void OnEndRow() override {
    TFrame& f = FFrames.back();
    f.Table->PostFetched(f.Id, f.Builder->Finish(&f.Table->Arena()));
    if (FFrames.size() == 1) ++FRootRows;
  }

 private:
  struct TFrame {
    TRecordTable* Table;
    uint32_t Group;
    uint32_t Id;
    TRowBuilder* Builder;
  };
  // One builder per table, created on first use and reused for every later frame and row of that
  // table.
  void Push(TRecordTable* table, uint32_t group) {
    auto& builder = FBuilders[table];
    if (!builder) builder = std::make_unique<TRowBuilder>(table->Layout());
    FFrames.push_back({table, group, kNoRecord, builder.get()});
  }

  std::vector<TFrame> FFrames;
  std::unordered_map<TRecordTable*, std::unique_ptr<TRowBuilder>> FBuilders;
  int FRootRows = 0;
};

// A null value writes a null marker whatever the column's storage, and an unknown storage class
// also writes null.
void WriteRowValue(TPacketWriter& out, const TRowLayout& layout, const TRow& row, int column) {
  if (row.IsNull(layout, column)) {
    out.WriteNull();
    return;
  }
  switch (layout.Storage(column)) {
    case TStorageClass::scInt64: out.WriteInt64(row.Int(column)); break;
    case TStorageClass::scCurrency: out.WriteCurrency(row.Int(column)); break;
    case TStorageClass::scDouble: out.WriteDouble(row.Float(column)); break;
    case TStorageClass::scBoolean: out.WriteBoolean(row.Bool(column)); break;
    case TStorageClass::scBytes: out.WriteBytes(row.Bytes(column)); break;
    case TStorageClass::scWide: out.WriteWideBytes(row.Bytes(column)); break;
    case TStorageClass::scVariant: out.WriteVariant(row.Get(layout, column)); break;
    default: out.WriteNull(); break;
  }
}

// Rows go out in the table's natural order for the group. A dataset column recurses with the row's
// id as the group, so a head's lines are written inside the head row.
void WriteDataRows(TPacketWriter& out, TRecordTable& table, uint32_t group) {
  const TPacketMetadata& meta = table.Metadata();
  const TRowLayout& layout = table.Layout();
  out.BeginRowSet();
  std::vector<uint32_t> ids = table.Natural(group).Ids();
  for (uint32_t id : ids) {
    out.BeginRow();
    for (size_t c = 0; c < meta.Columns.size(); ++c) {
      int column = static_cast<int>(c);
      if (meta.Columns[c].DataType == ftDataSet)
        WriteDataRows(out, *table.Nested(column), id);
      else
        WriteRowValue(out, layout, table.Row(id), column);
    }
    out.EndRow();
  }
  out.EndRowSet();
}

// The changed records of a table and of the tables below it: each record
// with a change, plus each record with a changed line (it travels as an
// unmodified parent).
struct TChangeSet {
  // Ids holds this table's sorted, unique record ids. ByGroup and Nested are indexed by column,
  // and Nested stays null for columns without a nested table.
  std::vector<uint32_t> Ids;
  std::vector<std::unordered_map<uint32_t, std::vector<uint32_t>>> ByGroup;  // per nested column
  std::vector<std::unique_ptr<TChangeSet>> Nested;
};

std::unique_ptr<TChangeSet> CollectChanges(TRecordTable& table) {
  auto set = std::make_unique<TChangeSet>();
  set->Ids = table.ChangedRecords();
  size_t columns = table.Metadata().Columns.size();
  set->ByGroup.resize(columns);
  set->Nested.resize(columns);
  for (size_t c = 0; c < columns; ++c) {
    TRecordTable* nested = table.Nested(static_cast<int>(c));
    if (!nested) continue;
    set->Nested[c] = CollectChanges(*nested);
    for (uint32_t line : set->Nested[c]->Ids) {
      uint32_t head = nested->GroupOf(line);
      set->ByGroup[c][head].push_back(line);
      // A line under a head still being inserted has no head to travel with.
      if (table.IsLive(head) || table.Status(head) == TUpdateStatus::usDeleted)
        set->Ids.push_back(head);
    }
  }
  // A head is pushed once per changed line and may also be in the list for its own change; sort
  // and unique leave each id once.
  std::sort(set->Ids.begin(), set->Ids.end());
  set->Ids.erase(std::unique(set->Ids.begin(), set->Ids.end()), set->Ids.end());
  return set;
}

// Any other status, such as an unchanged head carrying changed lines, travels as unmodified.
TRowChange ChangeOf(TUpdateStatus status) {
  switch (status) {
    case TUpdateStatus::usInserted: return TRowChange::rcInserted;
    case TUpdateStatus::usModified: return TRowChange::rcModified;
    case TUpdateStatus::usDeleted: return TRowChange::rcDeleted;
    default: return TRowChange::rcUnmodified;
  }
}

}  // namespace

TClientDataSet::TClientDataSet() = default;

TClientDataSet::~TClientDataSet() { OnReconcileError.Clear(); }

// ---- opening ---------------------------------------------------------------------------------

void TClientDataSet::OpenData() {
  // The source is read and then reset to the provider, so a later reopen without a new request
  // fetches from the provider.
  TOpenSource source = FOpenSource;
  FOpenSource = TOpenSource::osProvider;
  switch (source) {
    case TOpenSource::osDefinitions: {
      // An empty store built from the field definitions has nothing to fetch, hence all fetched.
      auto store = std::make_shared<TDataStore>(MetadataFromDefinitions());
      TRecordTable* root = &store->Root();
      AttachStore(std::move(store), root, kRootGroup);
      FAllFetched = true;
      return;
    }
    case TOpenSource::osPacket:
      LoadPacket(FOpenPacket, true);
      return;
    case TOpenSource::osClone: {
      // The clone attaches the source's own store, table and group, so both datasets see the same
      // rows.
      TClientDataSet* src = FCloneSource;
      AttachStore(src->Store(), src->Table(), src->Group());
      MarkClone(src);
      FAllFetched = true;
      return;
    }
    case TOpenSource::osProvider: {
      if (!FRemoteServer || FProviderName.empty())
        DatabaseError(Name() + ": Missing data provider or data packet");
      int32_t recsOut = 0;
      // A packet size of zero or less asks the provider for -1, and the reset flag starts the
      // provider's fetch afresh.
      std::string packet = FRemoteServer->GetRecords(
          FProviderName, FPacketRecords <= 0 ? -1 : FPacketRecords, recsOut, kGetRecordsReset);
      LoadPacket(packet, true);
      return;
    }
  }
}

void TClientDataSet::CloseData() {
  FAllFetched = true;
  FCloneSource = nullptr;
}

// With initial set, a new store from the packet's metadata replaces the current one. Otherwise
// rows are added to the open table, which must have the same shape.
void TClientDataSet::LoadPacket(std::string_view packet, bool initial) {
  TPacketHeader head = ReadPacketHeader(packet);
  if (head.Kind != TPacketKind::pkData)
    throw EDataPacketError("Malformed data packet: a delta or error list instead of data");
  if (initial) {
    auto store = std::make_shared<TDataStore>(head.Metadata);
    TRecordTable* root = &store->Root();
    AttachStore(std::move(store), root, kRootGroup);
  } else {
    if (!head.Metadata->SameShape(Table()->Metadata()))
      DatabaseError(Name() + ": The data packet does not match the dataset's columns");
    // Nothing is added before the whole packet is known to be sound.
    TPacketVisitor check;
    VisitPacket(packet, check);
  }
  TPacketLoader loader(*Table());
  VisitPacket(packet, loader);
  // The packet's flag alone decides whether more packets remain; FLastPacketRows counts only root
  // rows.
  FAllFetched = (head.Flags & kPacketAllFetched) != 0;
  FLastPacketRows = loader.RootRows();
}

void TClientDataSet::CreateDataSet() {
  Close();
  FOpenSource = TOpenSource::osDefinitions;
  Open();
}

// The packet is held only while Open runs. It is cleared on success and on failure so that it does
// not outlive the call.
void TClientDataSet::LoadFromPacket(std::string_view packet) {
  Close();
  FOpenSource = TOpenSource::osPacket;
  FOpenPacket = packet;
  try {
    Open();
  } catch (...) {
    FOpenPacket = {};
    throw;
  }
  FOpenPacket = {};
}

// The packet is always flagged as fully fetched and holds only this dataset's group of rows.
std::string TClientDataSet::SaveToPacket() {
  CheckActive();
  TPacketWriter out(TPacketKind::pkData, kPacketAllFetched, Table()->Metadata());
  WriteDataRows(out, *Table(), Group());
  return out.Finish();
}

// Index definitions and settings are copied before Open so the clone opens with them. The source's
// bookmark is taken first and restored only when reset is false and the bookmark is valid in the
// clone.
void TClientDataSet::CloneCursor(TClientDataSet* source, bool reset, bool keepSettings) {
  if (!source || !source->Active()) DatabaseError(Name() + ": Cannot clone a closed dataset");
  Close();
  FCloneSource = source;
  FOpenSource = TOpenSource::osClone;
  IndexDefs() = source->IndexDefs();
  if (keepSettings) {
    if (!source->IndexName().empty())
      SetIndexName(source->IndexName());
    else
      SetIndexFieldNames(source->IndexFieldNames());
    SetReadOnly(source->ReadOnly());
  }
  SetProviderName(source->ProviderName());
  SetRemoteServer(source->RemoteServer());
  TBookmark at = source->GetBookmark();
  Open();
  if (!reset && at.Valid() && BookmarkValid(at)) GotoBookmark(at);
}

// ---- packets on demand -------------------------------------------------------------------------

Variant TClientDataSet::DataRequest(const Variant& data) {
  if (!FRemoteServer || FProviderName.empty())
    DatabaseError(Name() + ": Missing data provider");
  return FRemoteServer->DataRequest(FProviderName, data);
}

// Returns 0 without fetching when everything is fetched, when this is a nested dataset field or a
// clone, or when there is no server.
int TClientDataSet::GetNextPacket() {
  CheckActive();
  if (FAllFetched || DataSetField() || IsClone() || !FRemoteServer) return 0;
  int32_t recsOut = 0;
  std::string packet = FRemoteServer->GetRecords(
      FProviderName, FPacketRecords <= 0 ? -1 : FPacketRecords, recsOut, 0);
  // Eof is cleared after new rows arrive, so a cursor that sat at the end can move on into them.
  bool wasEof = Eof();
  LoadPacket(packet, false);
  int added = FLastPacketRows;
  if (added > 0) {
    if (wasEof) ClearEof();
    DataChangedBelow();
  }
  return added;
}

// Example: packets of 100, 100 and 37 rows, with the last flagged all fetched, return 237. The
// dataset ends up all fetched either way.
int TClientDataSet::FetchAll() {
  int total = 0;
  while (!FAllFetched) {
    int added = GetNextPacket();
    // A provider that sends an empty packet without saying it is done would
    // otherwise keep us here forever.
    if (added == 0) {
      FAllFetched = true;
      break;
    }
    total += added;
  }
  return total;
}

// ---- delta and apply ---------------------------------------------------------------------------

TClientDataSet& TClientDataSet::TopMaster() {
  // Walks up the dataset fields to the outermost dataset. If that is not a client dataset, this
  // one is used instead.
  TDataSet* d = this;
  while (d->DataSetField()) d = d->DataSetField()->DataSet();
  auto* top = dynamic_cast<TClientDataSet*>(d);
  return top ? *top : *this;
}

namespace {

// Each written record is appended to tags, and its 1-based position is its tag in the delta.
// Original values go out for modified and deleted records, current values for inserted and
// modified ones, with an unchanged marker for equal columns.
void WriteChanges(TPacketWriter& out, TRecordTable& table, const std::vector<uint32_t>& ids,
                  const TChangeSet& set, std::vector<std::pair<TRecordTable*, uint32_t>>& tags) {
  const TPacketMetadata& meta = table.Metadata();
  const TRowLayout& layout = table.Layout();
  out.BeginRowSet();
  for (uint32_t id : ids) {
    TUpdateStatus status = table.Status(id);
    TRowChange change = ChangeOf(status);
    tags.emplace_back(&table, id);
    out.BeginDeltaRow(change, static_cast<uint32_t>(tags.size()));
    const TRow& original = table.OriginalRow(id);
    const TRow& current = table.Row(id);
    if (change != TRowChange::rcInserted)
      for (size_t c = 0; c < meta.Columns.size(); ++c)
        if (meta.Columns[c].DataType != ftDataSet) WriteRowValue(out, layout, original, static_cast<int>(c));
    if (change == TRowChange::rcInserted || change == TRowChange::rcModified) {
      for (size_t c = 0; c < meta.Columns.size(); ++c) {
        int column = static_cast<int>(c);
        if (meta.Columns[c].DataType == ftDataSet) continue;
        if (change == TRowChange::rcModified && SameValues(layout, original, current, column))
          out.WriteUnchanged();
        else
          WriteRowValue(out, layout, current, column);
      }
    }
    for (size_t c = 0; c < meta.Columns.size(); ++c) {
      if (meta.Columns[c].DataType != ftDataSet) continue;
      auto it = set.ByGroup[c].find(id);
      // A head without changed lines still writes an empty row set for each dataset column.
      static const std::vector<uint32_t> kNone;
      WriteChanges(out, *table.Nested(static_cast<int>(c)), it == set.ByGroup[c].end() ? kNone : it->second,
                   *set.Nested[c], tags);
    }
    out.EndRow();
  }
  out.EndRowSet();
}

// About the bytes WriteChanges writes (a record's values at most twice),
// so that a large delta is not copied over and over while it grows.
size_t DeltaSize(TRecordTable& table, const std::vector<uint32_t>& ids, const TChangeSet& set) {
  // Example: two records of 50 bytes with no nested changes give 4 + 2 × (100 + 16) = 236.
  size_t bytes = 4;
  for (uint32_t id : ids) bytes += 2 * size_t(table.Row(id).ByteSize()) + 16;
  for (size_t c = 0; c < set.Nested.size(); ++c)
    if (set.Nested[c])
      for (const auto& [head, lines] : set.ByGroup[c]) bytes += DeltaSize(*table.Nested(static_cast<int>(c)), lines, *set.Nested[c]);
  return bytes;
}

}  // namespace

// The caller's tags are replaced only after the whole delta has been written.
std::string TClientDataSet::EncodeDelta(std::vector<TTagged>& tags) {
  TRecordTable& root = *Table();
  std::unique_ptr<TChangeSet> set = CollectChanges(root);
  std::vector<std::pair<TRecordTable*, uint32_t>> tagged;
  TPacketWriter out(TPacketKind::pkDelta, 0, root.Metadata());
  out.Reserve(DeltaSize(root, set->Ids, *set));
  WriteChanges(out, root, set->Ids, *set, tagged);
  tags.clear();
  for (auto& [table, id] : tagged) tags.push_back({table, id});
  return out.Finish();
}

std::string TClientDataSet::Delta() {
  TClientDataSet& top = TopMaster();
  top.CheckActive();
  std::vector<TTagged> tags;
  return top.EncodeDelta(tags);
}

// A nested dataset hands the call to its top master. The result is the larger of the provider's
// error count and the number of errors listed.
int TClientDataSet::ApplyUpdates(int maxErrors) {
  TClientDataSet& top = TopMaster();
  if (&top != this) return top.ApplyUpdates(maxErrors);
  CheckActive();
  CheckBrowseMode();
  if (ChangeCount() == 0) return 0;
  if (!FRemoteServer || FProviderName.empty()) DatabaseError(Name() + ": Missing data provider");
  std::vector<TTagged> tags;
  std::string delta = EncodeDelta(tags);
  int32_t errorCount = 0;
  std::string reply = FRemoteServer->ApplyUpdates(FProviderName, delta, maxErrors, errorCount);
  TErrorPacket errors = DecodeErrorPacket(reply);
  Reconcile(errors, tags);
  return std::max<int>(errorCount, static_cast<int>(errors.Errors.size()));
}

void TClientDataSet::Reconcile(const TErrorPacket& errors, const std::vector<TTagged>& tags) {
  // Indexed by tag, so slot 0 is unused; tags outside 1..size are ignored here and in the loop
  // below.
  std::vector<bool> refused(tags.size() + 1, false);
  for (const TReconcileErrorInfo& e : errors.Errors)
    if (e.Tag >= 1 && e.Tag <= tags.size()) refused[e.Tag] = true;
  // What the provider committed is merged before any handler runs, so that a
  // handler that raises cannot leave applied changes pending (they would be
  // sent twice).
  if (errors.Committed)
    for (size_t i = 0; i < tags.size(); ++i)
      if (!refused[i + 1]) tags[i].Table->MergeRecord(tags[i].Id);
  // DataChangedBelow runs on every exit, including an abort or a handler that raises.
  struct TRefresh {
    TClientDataSet& Owner;
    ~TRefresh() { Owner.DataChangedBelow(); }
  } refresh{*this};
  for (const TReconcileErrorInfo& e : errors.Errors) {
    if (e.Tag < 1 || e.Tag > tags.size()) continue;
    const TTagged& t = tags[e.Tag - 1];
    TUpdateStatus status = t.Table->Status(t.Id);
    // The status is read after the merge above; a refused record still has its pending status.
    TUpdateKind kind = status == TUpdateStatus::usInserted  ? ukInsert
                       : status == TUpdateStatus::usDeleted ? ukDelete
                                                            : ukModify;
    // The handler of the dataset that owns the record's table runs, falling back to this dataset.
    auto* owner = dynamic_cast<TClientDataSet*>(OwnerOfTable(t.Table));
    if (!owner) owner = this;
    EReconcileError error(e.Message, e.Context, e.ErrorCode, e.PreviousError);
    // Skip is the default and leaves the record pending, as does an unhandled error.
    TReconcileAction action = raSkip;
    if (owner->OnReconcileError) owner->OnReconcileError(owner, &error, kind, action);
    // Abort stops at this error, and the records of later errors stay as they are.
    if (action == raAbort) break;
    if (action == raCancel) t.Table->RevertRecord(t.Id);
    if (action == raMerge) t.Table->MergeRecord(t.Id);
  }
}

// ---- events by name ------------------------------------------------------------------------------

bool TClientDataSet::GetEventByName(std::string_view name, TEventMethod& method) const {
  // Only OnReconcileError is handled here, and the name is matched with SameText. Every other name
  // goes to the base class.
  if (SameText(name, "OnReconcileError")) {
    method = TEventMethod::Of(OnReconcileError);
    return true;
  }
  return TDataSet::GetEventByName(name, method);
}

bool TClientDataSet::SetEventByName(std::string_view name, const TEventMethod& method) {
  if (SameText(name, "OnReconcileError")) {
    OnReconcileError = method.As<TReconcileErrorEvent>();
    return true;
  }
  return TDataSet::SetEventByName(name, method);
}
