// TDataSet: a cursor over the records of a record store, with states, fields,
// navigation, editing, the change log, indexes, nested datasets and the
// notifications its data sources pass on to controls. TClientDataSet
// (ClientDataSet.h) adds providers, packets, apply and clone cursors.
//
// Event order (each step fires only what is listed):
//   Open:    BeforeOpen -> fields bound -> first packet -> AfterOpen -> AfterScroll
//   Any move: post or cancel -> BeforeScroll -> move -> nested datasets follow
//            -> AfterScroll -> data sources (unless controls are disabled).
//            A move that stays on the same record still fires the pair.
//   Insert/Append: post or cancel -> BeforeInsert -> BeforeScroll -> insert
//            state -> OnNewRecord -> Modified := false -> AfterInsert ->
//            AfterScroll. When OnNewRecord raises or cancels, the insert is
//            undone and AfterInsert and AfterScroll do not fire.
//   Edit:    BeforeEdit -> edit state -> AfterEdit (its writes count as
//            modifications). Edit on an empty dataset inserts.
//   Post:    controls flush -> nested datasets post -> BeforePost -> required
//            check -> store -> browse -> AfterPost.
//   Cancel:  nested datasets cancel -> BeforeCancel -> revert -> AfterCancel.
//   Delete:  BeforeDelete -> BeforeScroll -> delete, lines included ->
//            AfterDelete -> AfterScroll.
// Handlers may open, move, edit and post other datasets (and the head from
// its lines); the cursor keeps record ids, never iterators.
//
// Nested datasets: a dataset whose DataSetField is a head's TDataSetField
// shows the current head's lines and follows every head move (also while the
// head's controls are disabled) before the head's AfterScroll. Lines inserted
// under a head being inserted belong to it: its Post keeps them, its Cancel
// discards them; cancelling a head's edit also undoes what happened to its
// lines since the edit began. Deleting a head deletes its lines. The head is
// never put into edit because a line changed.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/data/DBErrors.h"
#include "platform/data/Field.h"
#include "platform/data/RecordStore.h"

class TDataSource;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields };

// What a dataset tells its data sources.
enum TDataEvent {
  deFieldChange,     // a field's value changed (the field is given)
  deRecordChange,    // the current record's values changed as a whole
  deDataSetChange,   // records or their order changed
  deDataSetScroll,   // the cursor moved
  deLayoutChange,    // fields moved, were hidden or shown, relabelled, resized
  deUpdateRecord,    // controls must put their pending text into the fields
  deUpdateState,     // the state (or Active) changed
  deCheckBrowseMode, // the dataset is about to leave edit or insert
  deFocusControl,    // focus the control of the given field
};

using TDataSetNotifyEvent = TEvent<void(TDataSet* DataSet)>;

// Any event of a dataset as code and object, to save, clear and restore
// events by name without knowing their signature.
struct TEventMethod {
  void (*Code)() = nullptr;
  void* Data = nullptr;

  bool Assigned() const { return Code != nullptr; }
  bool operator==(const TEventMethod&) const = default;
  template <typename E>
  static TEventMethod Of(const E& event) {
    return {reinterpret_cast<void (*)()>(event.Code()), event.Object()};
  }
  template <typename E>
  E As() const {
    return E(reinterpret_cast<typename E::TCode>(Code), Data);
  }
};

enum TLocateOption : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;

// A record's identity: comparable across every cursor over the same data.
struct TBookmark {
  const void* Table = nullptr;
  uint32_t Id = kNoRecord;
  bool Valid() const { return Table && Id != kNoRecord; }
  bool operator==(const TBookmark&) const = default;
};

enum TIndexOption : unsigned {
  ixPrimary = 1,
  ixUnique = 2,
  ixDescending = 4,       // every field descending
  ixCaseInsensitive = 8,  // every text field ignoring ASCII case
};

struct TIndexDef {
  AnsiString Name;
  AnsiString Fields;         // "A;B"
  unsigned Options = 0;
  AnsiString DescFields;     // fields (of Fields) ordered descending
  AnsiString CaseInsFields;  // fields compared without regard to case
};

// The index definitions of a dataset; names compare without regard to case.
class TIndexDefs {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  const TIndexDef& operator[](int i) const { return FItems[i]; }
  void Add(const TIndexDef& def);
  int IndexOf(std::string_view name) const;
  const TIndexDef* Find(std::string_view name) const;
  void Delete(std::string_view name);
  void Clear() { FItems.clear(); }

 private:
  std::vector<TIndexDef> FItems;
};

// A column of a dataset created from definitions (CreateDataSet).
struct TFieldDef {
  AnsiString Name;
  TFieldType DataType = ftString;
  int Size = 0;
  bool Required = false;
  std::vector<TFieldDef> ChildDefs;  // the columns of a nested dataset
};

class TFieldDefs {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  const TFieldDef& operator[](int i) const { return FItems[i]; }
  TFieldDef& Add(const AnsiString& name, TFieldType type, int size = 0, bool required = false);
  void Clear() { FItems.clear(); }
  const std::vector<TFieldDef>& Items() const { return FItems; }

 private:
  std::vector<TFieldDef> FItems;
};

// How grids and data-aware controls show one field: "CheckBox" with
// Parameters "checked;unchecked", or "CustomEdit" with Parameters naming an
// editor control of the form. Field names compare without regard to case.
struct TFieldControlType {
  AnsiString FieldName;
  AnsiString Kind;
  AnsiString Parameters;
};

class TDataSet : public TObject {
 public:
  TDataSet();
  ~TDataSet() override;

  const AnsiString& Name() const { return FName; }
  void SetName(const AnsiString& name) { FName = name; }

  // ---- lifecycle and state
  bool Active() const { return FState != dsInactive; }
  void SetActive(bool active);
  // A failed open leaves the dataset closed.
  void Open();
  // Discards an unposted change and the pending changes, silently.
  void Close();
  TDataSetState State() const { return FState; }

  // ---- fields
  int FieldCount() const { return static_cast<int>(FFields.size()); }
  TField* Fields(int index) const;
  const std::vector<TField*>& FieldList() const { return FFields; }
  TField* FindField(std::string_view name) const;  // null when absent
  TField* FieldByName(std::string_view name) const;  // raises when absent
  // A persistent field of the dataset (before Open, or a calculated field
  // added to a closed dataset). Data fields bind to the packet's column of
  // the same name when the dataset opens.
  TField* AddField(TFieldType type, const AnsiString& fieldName, int size = 0,
                   TFieldKind kind = TFieldKind::fkData);
  TDataSetField* AddDataSetField(const AnsiString& fieldName);
  void RemoveField(TField* field);  // only while closed
  TFieldDefs& FieldDefs() { return FFieldDefs; }

  // ---- nesting
  TDataSetField* DataSetField() const { return FDataSetField; }
  // Binds the dataset to a head's dataset field (closed datasets only).
  void SetDataSetField(TDataSetField* field);
  bool IsClone() const { return FIsClone; }

  // ---- navigation
  void First();
  void Last();
  void Next();
  void Prior();
  int MoveBy(int distance);
  bool Bof() const;
  bool Eof() const;
  // No records (and not inserting one).
  bool IsEmpty() const;
  // 1-based position in the current order; -1 without a current record or
  // while inserting. Setting it moves the cursor (positions out of range are
  // ignored).
  int RecNo() const;
  void SetRecNo(int recNo);
  // Records of this cursor's view: fetched ones (the head's lines for a
  // nested dataset), without the one being inserted.
  int RecordCount() const;
  // Finds the first record (in the current order) whose keyFields ("A;B")
  // equal keyValues (one value, or a variant array for several fields) and
  // moves to it. Uses an index on the leading fields when there is one.
  bool Locate(std::string_view keyFields, const Variant& keyValues, TLocateOptions options = 0);
  // Locate on the fields of the current index.
  bool FindKey(const std::vector<Variant>& keyValues);
  // The records of this cursor (a nested dataset's: its head's lines) whose
  // keyFields ("A;B") hold exactly keyValues (one per field), in no
  // particular order; nothing moves and no event fires. They are found
  // through an index on the fields that the cursor builds on first use and
  // keeps while it stays under the same head. The index follows every post,
  // delete and revert through any cursor, so look-ups never walk the records.
  std::vector<TBookmark> FindRecords(std::string_view keyFields, const std::vector<Variant>& keyValues);
  TBookmark GetBookmark() const;
  void GotoBookmark(const TBookmark& bookmark);
  bool BookmarkValid(const TBookmark& bookmark) const;
  // Order of two records in this cursor's current order (-1, 0, 1).
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;

  // ---- editing
  void Append();
  void Insert();
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  // Posts a modified record, cancels an unmodified one.
  void CheckBrowseMode();
  // Asks the controls to write their pending edits into the fields.
  void UpdateRecord();
  bool Modified() const { return FModified; }
  bool CanModify() const { return Active() && !FReadOnly; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
  // Text written to a masked field must fit the mask.
  bool ValidateWithMask() const { return FValidateWithMask; }
  void SetValidateWithMask(bool on) { FValidateWithMask = on; }
  // The code page of byte texts, for cutting them to a field's size; 0 is
  // the system code page.
  unsigned CodePage() const { return FCodePage; }
  void SetCodePage(unsigned codePage) { FCodePage = codePage; }

  // ---- change log (shared with nested datasets and clones)
  int ChangeCount() const;
  bool UpdatesPending() const { return ChangeCount() > 0; }
  void CancelUpdates();
  void MergeChangeLog();
  TUpdateStatus UpdateStatus() const;

  // ---- order
  const AnsiString& IndexFieldNames() const { return FIndexFieldNames; }
  // Ascending order by the fields ("A;B"); "" with no index name restores the
  // natural order. Keeps the current record.
  void SetIndexFieldNames(const AnsiString& names);
  const AnsiString& IndexName() const { return FIndexName; }
  void SetIndexName(const AnsiString& name);
  TIndexDefs& IndexDefs() { return FIndexDefs; }
  void AddIndex(const AnsiString& name, const AnsiString& fields, unsigned options = 0,
                const AnsiString& descFields = "", const AnsiString& caseInsFields = "");
  void DeleteIndex(const AnsiString& name);

  // ---- controls
  // The control type of a field, or null. Setting an empty kind removes it;
  // the data sources hear a layout change.
  const TFieldControlType* FindControlType(std::string_view fieldName) const;
  void SetControlType(const AnsiString& fieldName, const AnsiString& kind, const AnsiString& parameters);
  const std::vector<TFieldControlType>& ControlTypes() const { return FControlTypes; }
  // Where the record being inserted shows among the records (1-based: the
  // records from there on come after it); RecordCount() + 1 for an append;
  // 0 when no record is being inserted.
  int InsertRecNo() const;
  void DisableControls();
  // The last call sends the data sources one data-set change.
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount > 0; }
  const std::vector<TDataSource*>& DataSources() const { return FDataSources; }

  // ---- events
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent OnNewRecord, OnCalcFields;

  // Events by name ("AfterPost", "OnNewRecord", ...): false when the dataset
  // has no such event.
  virtual bool GetEventByName(std::string_view name, TEventMethod& method) const;
  virtual bool SetEventByName(std::string_view name, const TEventMethod& method);

  // While a scope lives, the fields read the record at recNo (1-based) of the
  // current order, with its calculated fields computed for it; nothing moves
  // and no event but OnCalcFields fires. Grids paint rows through it.
  class TDisplayRecordScope {
   public:
    TDisplayRecordScope(TDataSet& dataSet, int recNo);
    ~TDisplayRecordScope();
    TDisplayRecordScope(const TDisplayRecordScope&) = delete;
    TDisplayRecordScope& operator=(const TDisplayRecordScope&) = delete;
    bool Valid() const { return FValid; }

   private:
    TDataSet& FDataSet;
    bool FValid = false;
    uint32_t FSavedId;
    uint32_t FSavedCalcFor;
    std::vector<Variant> FSavedCalc;
  };

 protected:
  // Fills the store, table and group of a dataset that is neither nested
  // nor a clone; the base class knows no source of records.
  virtual void OpenData();
  // Called after the cursor closed, to drop what OpenData set up.
  virtual void CloseData();
  // The store a freshly opened dataset works on.
  void AttachStore(std::shared_ptr<TDataStore> store, TRecordTable* table, uint32_t group);
  std::shared_ptr<TDataStore> Store() const { return FStore; }
  TRecordTable* Table() const { return FTable; }
  uint32_t Group() const { return FGroup; }
  // Metadata describing the persistent data fields or the field definitions.
  std::shared_ptr<TPacketMetadata> MetadataFromDefinitions() const;
  // After records arrived or the change log was reverted or merged: every
  // cursor over the data finds its place again and tells its controls.
  void DataChangedBelow();
  // The datasets following this one's dataset fields, clones included.
  std::vector<TDataSet*> Followers() const;
  // The line dataset (not a clone) that shows the records of table, or null.
  TDataSet* OwnerOfTable(const TRecordTable* table);
  void MarkClone(TDataSet* source);
  // Records arrived after the end: a cursor at the end may move on.
  void ClearEof() { FEof = false; }
  void DataEvent(TDataEvent event, TField* field = nullptr);
  void CheckActive() const;
  // The record the nested datasets show the lines of.
  uint32_t MasterRecordId() const;

 private:
  friend class TField;
  friend class TDataSource;
  friend class TDisplayRecordScope;

  // cursor
  void Sync() const;
  const TRecordView* View() const { return FView; }
  void AcquireCurrentView();
  void ReleaseCurrentView();
  TIndexSpec CurrentIndexSpec() const;
  TIndexSpec SpecFromFields(std::string_view fields, unsigned options, std::string_view desc,
                            std::string_view caseIns) const;
  void SwitchOrder();
  void MoveTo(size_t position);  // no events
  void SetEmptyPosition();
  void PositionAtFirst();  // no events
  template <typename Move>
  void Scroll(Move move);
  void AfterMove(bool recordChanged);
  // The fields of a search on keyFields ("A;B").
  const std::vector<TField*>& SearchFields(std::string_view keyFields) const;
  // The key of a search: a row of this table's layout holding values in the
  // columns of fields, and the index keys over those columns. False when a
  // value does not fit its field: then no record holds it.
  bool SearchKey(const std::vector<TField*>& fields, const std::vector<Variant>& values, bool caseInsensitive,
                 TRow& key, TIndexSpec& keys) const;
  bool FindRecord(std::string_view keyFields, const Variant& keyValues, TLocateOptions options,
                  size_t& position);
  // nested
  void NotifyFollowers();
  void FollowMaster();
  void CloseFollowers(bool remember);
  void ReopenFollowers();
  // editing
  void DoInsert(bool append);
  void UndoInsert();
  void CheckCanModify() const;
  void CheckFollowersBrowseMode();
  void CancelFollowers();
  void CheckRequiredFields();
  TRow BuildEditRow() const;
  void SetState(TDataSetState state);
  // fields
  void BindFields();
  void UnbindFields();
  void AddOwnedField(std::unique_ptr<TField> field);
  void RebuildFieldIndex();
  void CalculateFields();
  Variant ReadField(const TField* field) const;
  // The stored row a data field's value can be read from in place (browsing
  // or showing a record), or null when it comes from elsewhere.
  const TRow* DirectRow(const TField* field) const;
  void WriteField(TField* field, const Variant& value);
  Variant ReadOldValue(const TField* field) const;
  void FieldLayoutChanged() {
    if (Active()) DataEvent(deLayoutChange);
  }
  void RemoveFollower(TDataSet* follower);

  AnsiString FName;
  TDataSetState FState = dsInactive;
  std::vector<TField*> FFields;
  std::vector<std::unique_ptr<TField>> FOwned;
  std::vector<std::pair<AnsiString, TField*>> FFieldIndex;  // upper-case names, sorted
  std::vector<TDataSetField*> FNestedFields;  // the dataset fields among FFields
  TFieldDefs FFieldDefs;
  TIndexDefs FIndexDefs;
  AnsiString FIndexFieldNames;
  AnsiString FIndexName;
  bool FReadOnly = false;
  bool FValidateWithMask = false;
  unsigned FCodePage = 0;

  // data
  std::shared_ptr<TDataStore> FStore;
  TRecordTable* FTable = nullptr;
  uint32_t FGroup = kNoRecord;
  TRecordView* FView = nullptr;
  TIndexSpec FViewSpec;
  std::vector<std::pair<uint32_t, TRecordView*>> FLocateViews;  // extra indexes kept for Locate
  // The fields of the last search and a row builder of the table's layout,
  // kept while open: forms search on the same fields on every keystroke.
  struct TSearchCache {
    AnsiString KeyFields;
    std::vector<TField*> Fields;
    std::unique_ptr<TRowBuilder> Builder;
  };
  mutable TSearchCache FSearch;

  // cursor (mutable: reading re-finds the place after changes elsewhere)
  mutable uint32_t FCurrent = kNoRecord;
  mutable size_t FPos = 0;
  mutable uint64_t FSyncVersion = 0;
  mutable bool FBof = true;
  mutable bool FEof = true;

  // editing
  uint32_t FEditId = kNoRecord;       // the record in edit, or the pending insert
  uint32_t FInsertBefore = kNoRecord; // natural place of the insert
  uint32_t FReturnTo = kNoRecord;     // current record before the insert
  uint64_t FInsertSerial = 0;
  std::vector<Variant> FEditValues;
  std::unique_ptr<TSubtreeSnapshot> FEditSnapshot;
  bool FModified = false;
  TDataSetState FCalcFrom = dsInactive;  // the state calculated fields read through

  // calculated fields
  std::vector<TField*> FCalcFields;
  mutable std::vector<Variant> FCalcValues;
  mutable uint32_t FCalcFor = kNoRecord;
  uint32_t FDisplayId = kNoRecord;

  // notifications
  std::vector<TDataSource*> FDataSources;
  int FDisableCount = 0;
  TDataEvent FEnableEvent = deDataSetChange;
  TDataSetState FDisableState = dsInactive;

  std::vector<TFieldControlType> FControlTypes;

  // nesting
  TDataSetField* FDataSetField = nullptr;
  bool FIsClone = false;
  std::vector<TDataSet*> FReopen;  // nested datasets closed with this one
};
