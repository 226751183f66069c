// The records behind client datasets: one table per dataset level (head,
// lines, sub-lines), shared by a dataset, its nested datasets and its clone
// cursors. A table keeps each record's current and original row, its update
// status (the change log), and ordered views of the records of each group
// (the root table has one group; a nested table has one group per head
// record, numbered by the head's record id).
//
// Records are addressed by id, never by iterator: event handlers run between
// any two calls and may change the table through another cursor.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/data/DataPacket.h"
#include "platform/data/RowBuffer.h"

constexpr uint32_t kNoRecord = UINT32_MAX;
constexpr uint32_t kRootGroup = 0;

enum class TUpdateStatus : uint8_t { usUnmodified, usModified, usInserted, usDeleted };

// One key of an index: a column and its direction.
struct TIndexKey {
  int Column = 0;
  bool Descending = false;
  bool CaseInsensitive = false;
  bool operator==(const TIndexKey&) const = default;
};
// Empty = natural order (the order records were fetched or inserted in).
using TIndexSpec = std::vector<TIndexKey>;

// The records of one group in one order. Ties keep natural order.
class TRecordView {
 public:
  const TIndexSpec& Spec() const { return FSpec; }
  size_t Count() const { return FIds.size(); }
  uint32_t At(size_t position) const { return FIds[position]; }
  const std::vector<uint32_t>& Ids() const { return FIds; }

 private:
  friend class TRecordTable;
  TIndexSpec FSpec;
  std::vector<uint32_t> FIds;
  int FUsers = 0;
};

// The state of the records below one record, taken when the record goes into
// edit so that cancelling the edit also undoes what happened to its lines.
struct TSubtreeSnapshot;

class TRecordTable {
 public:
  TRecordTable(std::shared_ptr<const TPacketMetadata> metadata, TRecordTable* parent,
               int parentColumn);
  ~TRecordTable();
  TRecordTable(const TRecordTable&) = delete;
  TRecordTable& operator=(const TRecordTable&) = delete;

  const TPacketMetadata& Metadata() const { return *FMetadata; }
  std::shared_ptr<const TPacketMetadata> SharedMetadata() const { return FMetadata; }
  const TRowLayout& Layout() const { return FLayout; }
  TRecordTable* Parent() const { return FParent; }
  // Where rows arriving in packets are kept.
  TRowArena& Arena() { return FArena; }
  int ParentColumn() const { return FParentColumn; }
  // The table of a nested column's records; null for other columns.
  TRecordTable* Nested(int column) const;

  // ---- records
  const TRow& Row(uint32_t id) const { return FRecords[id].Current; }
  // The row as read from the provider (the current row when unchanged).
  const TRow& OriginalRow(uint32_t id) const;
  TUpdateStatus Status(uint32_t id) const { return FRecords[id].Status; }
  uint32_t GroupOf(uint32_t id) const { return FRecords[id].Group; }
  bool IsLive(uint32_t id) const;      // posted and not deleted
  bool IsPending(uint32_t id) const;   // an insert not yet posted
  bool IsValidId(uint32_t id) const;   // live or pending
  size_t RecordCapacity() const { return FRecords.size(); }

  // A fetched record at the end of the group's natural order.
  uint32_t AppendFetched(uint32_t group, TRow row);
  // An insert being edited: it has an id (its lines can attach to it) but no
  // place in any view until posted.
  uint32_t NewPending(uint32_t group);
  // A pending record completed as fetched (unmodified, at the natural end);
  // packets reserve a head's id first so its lines can attach to it.
  void PostFetched(uint32_t id, TRow row);
  // Posts a pending insert before record `before` in natural order (at the
  // end when kNoRecord).
  void PostInsert(uint32_t id, TRow row, uint32_t before);
  // Posts an edit; the first edit of a fetched record keeps its original row.
  void PostEdit(uint32_t id, TRow row);
  // Deletes a record and everything nested in it; a record inserted since
  // the last merge simply disappears.
  void Delete(uint32_t id);
  // Drops a pending insert and every line inserted under it.
  void DiscardPending(uint32_t id);

  // ---- groups and views
  uint64_t Version(uint32_t group) const;
  const TRecordView& Natural(uint32_t group);
  // A view in the given order, built on first use and kept up to date while
  // it has users.
  TRecordView& AcquireView(uint32_t group, const TIndexSpec& spec);
  void ReleaseView(uint32_t group, TRecordView& view);
  // A view with users in the group whose leading keys are `keys`; null if none.
  TRecordView* FindView(uint32_t group, const TIndexSpec& keys);
  // Position of a live record of the group in the view, or SIZE_MAX.
  size_t PositionOf(const TRecordView& view, uint32_t id) const;
  // First position whose leading keys are not below key (a row of this
  // layout holding the key columns), and the first after the equal run.
  size_t LowerBound(const TRecordView& view, const TRow& key, int keyCount, bool partial) const;
  size_t UpperBound(const TRecordView& view, const TRow& key, int keyCount, bool partial) const;
  // Whether the record at position (which may be the end) holds the key.
  bool LeadingKeysEqual(const TRecordView& view, size_t position, const TRow& key, int keyCount, bool partial) const;
  // -1, 0, 1: how two records order in the view (natural order breaks ties).
  int CompareInView(const TIndexSpec& spec, uint32_t a, uint32_t b) const;

  // ---- change log
  int ChangeCount() const { return FChangeCount; }  // this table only
  int TreeChangeCount() const;                      // with the nested tables
  // Records of this table with a change, in id order.
  std::vector<uint32_t> ChangedRecords();
  void CancelUpdates();   // this table and the nested ones
  void MergeChangeLog();  // this table and the nested ones
  // One record (not its lines): back to its original, or accepted as is.
  void RevertRecord(uint32_t id);
  void MergeRecord(uint32_t id);

  std::unique_ptr<TSubtreeSnapshot> SnapshotBelow(uint32_t id) const;
  void RestoreBelow(const TSubtreeSnapshot& snapshot);

 private:
  enum class TLife : uint8_t { lfPending, lfLive, lfDeleted, lfFree };
  struct TRecord {
    TRow Current;
    TRow Original;  // only while modified (or deleted after a modification)
    uint64_t OrderKey = 0;
    uint32_t Group = 0;
    TUpdateStatus Status = TUpdateStatus::usUnmodified;
    TLife Life = TLife::lfLive;
    bool Logged = false;  // in FChangeLog
  };
  struct TGroup {
    TRecordView Natural;
    std::vector<std::unique_ptr<TRecordView>> Views;
    uint64_t Version = 1;
    uint64_t LastKey = 0;  // the highest natural-order key handed out
  };
  friend struct TSubtreeSnapshot;

  TGroup& GroupFor(uint32_t group);
  const TGroup* FindGroup(uint32_t group) const;
  uint32_t NewRecord(uint32_t group, TLife life);
  void SetStatus(uint32_t id, TUpdateStatus status);
  void Free(uint32_t id);
  void FreeBelow(uint32_t id);
  void Link(uint32_t id);    // into every view of its group
  void Unlink(uint32_t id);  // out of every view of its group
  void AssignOrderKey(uint32_t id, uint32_t before);
  void RebuildGroup(uint32_t group, std::vector<uint32_t> ids);
  void SortView(TRecordView& view) const;
  bool Less(const TIndexSpec& spec, uint32_t a, uint32_t b) const;

  std::shared_ptr<const TPacketMetadata> FMetadata;
  TRowLayout FLayout;
  TRecordTable* FParent;
  int FParentColumn;
  std::vector<std::unique_ptr<TRecordTable>> FNested;  // per column
  TRowArena FArena;  // before the records: it outlives their rows
  std::vector<TRecord> FRecords;
  std::deque<TGroup> FGroups;  // by group number; a deque keeps references stable
  std::vector<uint32_t> FChangeLog;
  int FChangeCount = 0;
};

// What a record's lines (and theirs) looked like at one moment.
struct TSubtreeSnapshot {
  struct TSaved {
    uint32_t Id;
    TRow Current;
    TRow Original;
    uint64_t OrderKey;
    TUpdateStatus Status;
  };
  struct TGroupState {
    TRecordTable* Table;
    uint32_t Group;
    std::vector<TSaved> Records;
  };
  std::vector<TGroupState> Groups;
};

// The tables of one data packet's lifetime, shared by every cursor over them.
class TDataStore {
 public:
  explicit TDataStore(std::shared_ptr<const TPacketMetadata> metadata);
  TRecordTable& Root() { return *FRoot; }

 private:
  std::unique_ptr<TRecordTable> FRoot;
};
