// TdmDouble: the data module of a master-detail document.
//
// The lines (cdsBody1) are nested in the head's dataset field "qryBody"
// (cdsMainqryBody), so a head and its lines travel to and from the server
// as one packet. The data module fills the lines' link and line-number
// columns, stamps them, checks their base-data permissions, finds duplicate
// line keys through a second cursor over the lines (BodyClone), and shows
// the head and line counters.
#pragma once

#include <memory>

#include "module/data/SingleCD.h"

class TdmDouble : public TdmSingle {
 public:
  explicit TdmDouble(TComponent* Owner);
  ~TdmDouble() override;

  // ---- virtual operations, in slot order after TdmSingle's
  virtual void InitBodyRecord();
  virtual void EditHeadForBody();
  virtual bool RestoreBodyOrder();
  // ---- dispatched
  virtual void BeforeBodyPost();
  virtual bool RejectBodyPost();
  // The largest number in FieldName of DataSet's records plus one, padded
  // with zeros to the field's width. Raises EDatabaseError when the number
  // does not fit the field.
  virtual void NextLineNumber(TDataSet* DataSet, const AnsiString& FieldName, AnsiString& Text);
  virtual void ClearLineSums(int Count, Variant& Sums);

  // ---- overrides
  bool CanModifyRecord() override;
  void GetSequenceKeyField(AnsiString& Names) override;
  // Gives every line the head's key, each line exactly once. A line that
  // cannot take it is cancelled and the error raised: the save stops rather
  // than send a line with the placeholder key.
  void BeforeHeadPostOnAdd() override;
  bool OpenMainData() override;
  void ShowAuditColumns(bool Visible) override;
  void cdsMainAfterScroll(TDataSet* DataSet) override;

  void SetBodyKeyFields(const AnsiString& Text);
  void SetBodySequence(bool On);
  void CopyHeadKeysToLine();
  void CopyHeadFieldsToLine();
  // Whether another line holds the same values of the fields of KeySpec
  // ("A+B"; empty: Field alone). Lines are told apart by record identity,
  // so a line is never its own duplicate whatever the order of either cursor.
  bool IsDuplicateLineKey(TField* Field, const AnsiString& KeySpec);
  void BodySortByField(const AnsiString& FieldName);
  bool CloneBodyCursor();

  // ---- events
  void cdsBody1AfterOpen(TDataSet* DataSet);
  void cdsBody1AfterEdit(TDataSet* DataSet);
  void cdsBody1BeforePost(TDataSet* DataSet);
  void cdsBody1AfterPost(TDataSet* DataSet);
  void cdsBody1AfterDelete(TDataSet* DataSet);
  void cdsBody1AfterScroll(TDataSet* DataSet);
  void cdsBody1NewRecord(TDataSet* DataSet);
  void cdsBody1ReconcileError(TClientDataSet* DataSet, EReconcileError* E, TUpdateKind UpdateKind,
                              TReconcileAction& Action);
  void cdsMainAfterPost(TDataSet* DataSet);
  void dsBody1DataChange(TObject* Sender, TField* Field);
  void dsBody1StateChange(TObject* Sender);

  TDataSetField* cdsMainqryBody = nullptr;
  TClientDataSet* cdsBody1 = nullptr;
  TDataSource* dsBody1 = nullptr;
  TClientDataSet* cdsBodyColor = nullptr;
  TDataSource* dsBodyColor = nullptr;
  TClientDataSet* BodyClone = nullptr;

  AnsiString BodyKeyFields;
  bool BodySequence = true;
  AnsiString BodySequenceField;
  AnsiString HeadToBodyCopy;
  TField* BodySortField = nullptr;
  bool EditHeadOnBodyChange = true;
  AnsiString BodyDefaultIndex;
  // The rules of trigger "Z01D", handed in by whoever loads them.
  std::vector<TUDFRule> BodyUDFRules;

 private:
  void ShowCounters(bool Head);
  // A counter's label, looked up the first time.
  const AnsiString& CounterLabel(AnsiString& Cached, const char* Name, const AnsiString& Default);
  AnsiString FHeadCounterLabel, FBodyCounterLabel;
  bool CheckSubLines();
  std::unique_ptr<TClientDataSet> FBodyClone;
  // The key field list last checked and its names, parsed once: the check
  // runs on every keystroke.
  AnsiString FLineKeyFields;
  std::vector<AnsiString> FLineKeyNames;
};
