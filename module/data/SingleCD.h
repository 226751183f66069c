// TdmSingle: the data module of a document program with one main table.
//
// It sends the pending changes of the main dataset to the application
// server and reports what the server refused, keeps the sequence key (the
// last key field, numbered by the server when a new record is saved),
// applies default values and user-defined field rules to new records,
// sorts by a clicked column, and carries the selection column for batch
// actions.
#pragma once

#include <array>

#include "module/data/BaseCD.h"

class TdmSingle : public TdmBase {
 public:
  explicit TdmSingle(TComponent* Owner);
  ~TdmSingle() override;

  // ---- virtual operations, in slot order after TdmBase's
  virtual void SetSequenceKey(bool On);
  virtual void ApplyDefaultValues();
  virtual void GetSequenceKeyField(AnsiString& Names);
  virtual void ExportFormatted();
  virtual void BeforeHeadPostOnAdd();
  virtual void ExportPlain();
  // Fetches every remaining packet, then goes to the first record.
  virtual void FetchAll(TClientDataSet* DataSet);
  virtual int DecimalsOfField(const AnsiString& Name, int Default);
  // The display text of Value in the drop-down items of FieldName's column
  // ("text<tab>value" lines); Value itself when no item holds it.
  virtual void GetComboDisplayText(TDataSet* DataSet, AnsiString& Text, const AnsiString& Value,
                                   const AnsiString& FieldName);
  virtual void ApplySystemCurrencyFormats();
  // Steps the forms call at fixed points; nothing to do at this level.
  virtual void ClearCarriedValues();
  virtual void PrepareAdd();
  virtual void PrepareEdit();
  virtual void AfterPostCancel();
  virtual void AfterDataOpen();
  virtual void SetupForForm();
  virtual void BeforeSave();
  virtual void RowChanged(TDataSet* DataSet);

  // ---- overrides
  void InitNewRecord() override;
  // Also counts the key fields; more than ten raise EInvalidOperation.
  void SetKeyFields(const AnsiString& Text) override;
  bool CanModifyRecord() override;
  // Settles, posts and sends the changes with no error allowed: true only
  // when the server refused nothing. A refused save leaves every change
  // pending.
  bool ApplyDataSet(TClientDataSet* DataSet) override;

  void RememberKeyValues();
  // A condition that reads the current head again; false when empty or
  // while the head is not browsing.
  bool BuildCurrentKeyCondition(AnsiString& Where);
  void SortByField(const AnsiString& FieldName);
  // Fills user-defined fields of the current record of DataSet from their
  // rules; one message per call at most.
  void ApplyUDFRules(TDataSet* DataSet, const std::vector<TUDFRule>& Rules);
  void AddSelectionColumn();
  void ShowSelectionColumn(bool Visible);
  void RefreshRecordColour();

  // The drop-down items of a column, set by the form ("text\tvalue").
  void SetComboItems(const AnsiString& FieldName, std::vector<AnsiString> Items);
  // The rules of trigger "Z01", handed in by whoever loads them.
  std::vector<TUDFRule> HeadUDFRules;

  // Adds the selection column before the head opens.
  void cdsMainBeforeOpen(TDataSet* DataSet) override;
  // Refreshes the record's colour first.
  void cdsMainAfterScroll(TDataSet* DataSet) override;
  void cdsMainReconcileError(TClientDataSet* DataSet, EReconcileError* E, TUpdateKind UpdateKind,
                             TReconcileAction& Action);
  void cdsMainSelectionGetText(TDataSet* DataSet);

  static constexpr int kMaxKeyFields = 10;

  bool SequenceKey = false;
  AnsiString SequenceKeyField;
  int KeyFieldCount = 0;
  std::array<Variant, kMaxKeyFields + 1> KeyValues;  // positions 1..10
  Variant DefaultValues;
  TField* SortField = nullptr;
  AnsiString DefaultIndexFields;
  TField* SelectionField = nullptr;
  bool SelectionVisible = false;

 protected:
  // The sort toggle shared by the head and the lines: answers whether the
  // order changed.
  bool ToggleSort(TClientDataSet* DataSet, TField*& Current, const AnsiString& FieldName,
                  const AnsiString& DefaultOrder);
  void LogReconcile(const AnsiString& Name, const AnsiString& Prefix, EReconcileError* E);
  static AnsiString LastName(const AnsiString& List);
  // The argument of the refusal messages: two line breaks, then the refused
  // keys one per line.
  static AnsiString RefusedKeysArgument(const AnsiString& Keys);

 private:
  std::map<AnsiString, std::vector<AnsiString>> FComboItems;
};
