// Data sources and data links: how controls and grids follow a dataset.
//
// A data source connects one dataset to any number of data links (one per
// control or grid) and has the two events the forms use, OnDataChange (a
// scroll, a refresh, or a field's change with that field) and OnStateChange.
// While the dataset's controls are disabled neither the events nor the links
// hear anything; the final EnableControls sends one data-set change.
//
// Nothing here knows a visual toolkit: a control owns a link, overrides the
// notifications it cares about (or assigns the field link's events) and
// draws as it likes.
#pragma once

#include <vector>

#include "platform/data/DataSet.h"

class TDataLink;

using TDataChangeEvent = TEvent<void(TObject* Sender, TField* Field)>;

class TDataSource : public TObject {
 public:
  TDataSource() = default;
  // Unbinds every link (their controls go inactive).
  ~TDataSource() override;

  const AnsiString& Name() const { return FName; }
  void SetName(const AnsiString& name) { FName = name; }
  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* dataSet);
  // A disabled source passes nothing on.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  // Whether a control's edit may put the dataset into edit.
  bool AutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool autoEdit) { FAutoEdit = autoEdit; }
  TDataSetState State() const;
  // The links in the order they joined; controls are found through them.
  const std::vector<TDataLink*>& DataLinks() const { return FLinks; }
  // Puts the dataset into edit when AutoEdit allows and it is browsing.
  void Edit();

  TDataChangeEvent OnDataChange;
  TNotifyEvent OnStateChange;
  TNotifyEvent OnUpdateData;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent event, TField* field);
  void NotifyActive();

  AnsiString FName;
  TDataSet* FDataSet = nullptr;
  bool FEnabled = true;
  bool FAutoEdit = true;
  bool FWasActive = false;
  TDataSetState FLastState = dsInactive;
  std::vector<TDataLink*> FLinks;
};

class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  // The source is enabled and its dataset open.
  bool Active() const { return FActive; }
  // The dataset is in edit or insert.
  bool Editing() const { return FEditing; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
  // Puts the dataset into edit if this link may (not read-only, source
  // allows it); answers whether the dataset is being edited afterwards.
  virtual bool Edit();
  // Writes the control's pending text into the field (UpdateData) now.
  void UpdateRecord();

  // Notifications, called by the data source.
  virtual void ActiveChanged() {}
  virtual void EditingChanged() {}
  virtual void DataSetChanged() {}
  virtual void DataSetScrolled() { DataSetChanged(); }
  virtual void RecordChanged(TField*) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void UpdateData() {}
  virtual void CheckBrowseMode() {}
  // Focuses the control of *field and clears it when this link did so.
  virtual void FocusControl(TField** field) { (void)field; }

 private:
  friend class TDataSource;
  void UpdateActive();
  void UpdateEditing();

  TDataSource* FDataSource = nullptr;
  bool FActive = false;
  bool FEditing = false;
  bool FReadOnly = false;
  bool FUpdating = false;
};

// The link of a control bound to one field (its DataField).
class TFieldDataLink : public TDataLink {
 public:
  const AnsiString& FieldName() const { return FFieldName; }
  void SetFieldName(const AnsiString& name);
  // The bound field while the dataset is open; null otherwise or when the
  // dataset has no such field.
  TField* Field() const { return FField; }
  // The link may edit, the field can be modified.
  bool CanModify() const;
  // Puts the dataset into edit when it can ("only when the data link can put
  // the dataset into edit mode").
  bool Edit() override;
  // The control changed its text; the next UpdateRecord writes it.
  void Modified() { FModified = true; }
  bool IsModified() const { return FModified; }
  // Escape: forget the control's change and show the field again.
  void Reset();

  // Hooks for the control (sender is the link's control object).
  TObject* Control = nullptr;
  TNotifyEvent OnDataChange;     // show the field's value
  TNotifyEvent OnEditingChange;
  TNotifyEvent OnUpdateData;     // write the pending text into the field
  TNotifyEvent OnActiveChange;
  // Focus the control; answer true when it took the focus.
  TEvent<bool(TObject* Sender)> OnFocusControl;

  void ActiveChanged() override;
  void EditingChanged() override;
  void DataSetChanged() override { RecordChanged(nullptr); }
  void RecordChanged(TField* field) override;
  void LayoutChanged() override;
  void UpdateData() override;
  void FocusControl(TField** field) override;

 private:
  friend class TDataSet;
  void BindField();

  AnsiString FFieldName;
  TField* FField = nullptr;
  bool FModified = false;
};
