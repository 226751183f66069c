// TQBEForm: the query dialog of every document form. The user describes
// which head records to load and the dialog turns that into the text of an
// SQL search condition and an ordering, which the owner form hands to its
// data module:
// - the simple page: a grid of condition rows (field, operator, value,
//   connector to the next row);
// - the advanced page: field, operator and value added as ready-made
//   condition lines to a free-text memo the user may edit, and the sort
//   fields;
// - the line page (master-detail owners, with the line option checked):
//   conditions on the line table; only heads with a matching line remain.
// The owner creates the dialog once and shows it modally each time, so its
// contents persist between queries.
#pragma once

#include <functional>
#include <vector>

#include "module/forms/QMForm.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Grids.h"
#include "platform/ui/StdCtrls.h"

class TDataSet;
class TField;
class TFCheckListBox;

// The kinds of field the dialog converts values for.
enum class TQueryFieldKind { Plain, Date, YearMonth, Year };

// One field offered in the grid.
struct TRecordInfo {
  AnsiString FieldName;
  AnsiString Caption;
  // Dates and year-months are compared in their stored form.
  TQueryFieldKind Kind = TQueryFieldKind::Plain;
  // Display text, TAB, stored code; one line per value.
  std::vector<AnsiString> PickList;
  AnsiString SQLField;
  bool Numeric = false;
  bool IsCheckBox = false;
};

// Enclosed in single quotes, every quote inside doubled.
AnsiString QuoteSql(const AnsiString& Text);
// Word occurs in Text (its first occurrence only) between the start or end
// of the text, CR, LF, a blank or a comma.
bool IsWholeWordIn(const AnsiString& Word, const AnsiString& Text);
// A date typed in the date layout (1 Y/M/D, 2 M/D/Y, 3 D/M/Y, 4 and 5
// years counted from 1912) as "YYYYMMDD"; "" when it is none.
AnsiString DateTextToStored(const AnsiString& Text, int DateFormat, const AnsiString& Separator);

class TQBEForm : public TQMForm {
  VEL_PUBLISHED
 public:
  explicit TQBEForm(TComponent* Owner);
  ~TQBEForm() override;

  // ---- components
  TPanel* pnlTop = nullptr;
  TLabel* lblTopRow = nullptr;
  TComboBox* cbTopRow = nullptr;
  TCheckBox* chkBody = nullptr;
  TPageControl* ExtPageControl1 = nullptr;
  TTabSheet *tsSimple = nullptr, *tsAdvanced = nullptr, *tsBody = nullptr;
  TStringGrid* sg1 = nullptr;
  // The choices of the grid's current cell (fields, operators, connectors).
  TComboBox* cbPickList = nullptr;
  TComboBox *cboField = nullptr, *CbOperator = nullptr, *cboValue = nullptr;
  TRadioGroup* rgLogic = nullptr;
  TBitBtn *BbAssign = nullptr, *BBClear = nullptr;
  TMemo* Memo1 = nullptr;
  TListBox* ListBox1 = nullptr;
  TFCheckListBox* ListBox2 = nullptr;
  TSpeedButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr;
  TComboBox *cboField2 = nullptr, *CbOperator2 = nullptr, *cboValue2 = nullptr;
  TRadioGroup* rgLogic2 = nullptr;
  TBitBtn *BbAssign2 = nullptr, *BBClear2 = nullptr;
  TMemo* Memo2 = nullptr;
  TButton *BBOK = nullptr, *BBCancel = nullptr;

  // ---- what the owner uses, in the order it uses it
  void SetHeadSource(TDataSet* DataSet, const AnsiString& TableName, bool HideTopRow, const AnsiString& SelectList,
                     const AnsiString& KeyFields);
  void SetBodySource(TDataSet* DataSet, const AnsiString& TableName, const AnsiString& JoinText,
                     const AnsiString& SelectList, const AnsiString& KeyFields);
  void SetTopRow(int Count);
  // Shows the dialog; false unless closed with OK.
  bool Execute(AnsiString& Condition, AnsiString& OrderBy);
  // The row limit; 500 when the text is not a number.
  int GetTopRow() const;
  AnsiString GetCondition() const;
  void BuildCondition(AnsiString& Condition, AnsiString& OrderBy);

  // The date layout, its separator and the database name the conditions
  // are written for.
  int DateFormat = 1;
  AnsiString DateSeparator = "/";
  AnsiString DatabaseName;
  // The server's SQL type is 0 (the dialect with SUBSTRING).
  bool SQLTypeZero = true;
  // How a field's values are converted (plain when not set).
  std::function<TQueryFieldKind(TField*)> FieldKindOf;

  // ---- the condition of the grid
  AnsiString RowCondition(int Row) const;
  AnsiString GridCondition() const;
  // Runs for OK and BuildCondition.
  void DoCondition();
  const std::vector<TRecordInfo>& RecordInfos() const { return FRecordInfos; }
  // The description of a field label (ignoring case), or null.
  const TRecordInfo* FindRecordInfo(const AnsiString& Caption) const;

  // ---- handlers
  void FormCreate(TObject* Sender) override;
  void FormActivate(TObject* Sender) override;
  void FormKeyPress(TObject* Sender, char& Key) override;
  void sg1SelectCell(TObject* Sender, int ACol, int ARow, bool& CanSelect);
  void sg1KeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void sg1SetEditText(TObject* Sender, int ACol, int ARow, const AnsiString& Value);
  void cbPickListChange(TObject* Sender);
  void cboFieldChange(TObject* Sender);
  void cboField2Change(TObject* Sender);
  void BbAssignClick(TObject* Sender);
  void BbAssign2Click(TObject* Sender);
  void BBClearClick(TObject* Sender);
  void BBClear2Click(TObject* Sender);
  void Memo1Change(TObject* Sender);
  void Memo2Change(TObject* Sender);
  void chkBodyClick(TObject* Sender);
  void PageChange(TObject* Sender);
  void SpeedButton1Click(TObject* Sender);
  void SpeedButton2Click(TObject* Sender);
  void BBOKClick(TObject* Sender);
  void cbTopRowKeyPress(TObject* Sender, char& Key);

  // A message line of the dialog by its index.
  AnsiString MessageText(int Index) const;
  // The row index a new row goes to for Enter or Down, or -1.
  int NewRowIndex(Word Key) const;
  // Removes data rows without a field (a single one is cleared); answers
  // how many were removed or cleared.
  int RemoveEmptyRows();
  // The grid's field change for Row: the value cell starts again.
  void GridFieldChanged(int Row);

 private:
  struct TFieldList {
    TComboBox* Fields;
    std::vector<AnsiString>* Names;
  };
  struct TSource {
    TDataSet* DataSet = nullptr;
    AnsiString Table;
    AnsiString Keys;
    AnsiString Select;
  };
  // The field list of the advanced page (Lines: of the line page): label
  // and column or expression, the audit columns last.
  void ListFields(const TSource& Source, bool Lines, std::vector<AnsiString>& Entries,
                  std::vector<AnsiString>& Names) const;
  void BuildAdvancedFields();
  void BuildBodyFields();
  void BuildGridFields();
  void PresetKeyRows();
  void ClearGrid();
  void InsertGridRow(int Row);
  AnsiString Sep(const AnsiString& Table) const;
  AnsiString Pad(const AnsiString& Label) const;
  AnsiString OrderFromSortList() const;
  // Appends the condition of the chosen field, operator and value to Memo.
  void AddConditionLine(const TSource& Source, TComboBox* Fields, const std::vector<AnsiString>& Names,
                        TComboBox* Operator, TComboBox* Value, TRadioGroup* Logic, TMemo* Memo);
  void FieldChanged(TDataSet* DataSet, const std::vector<AnsiString>& Names, TComboBox* Fields, TComboBox* Value);
  TQueryFieldKind KindOf(TField* Field) const;
  // The value as stored: dates in "YYYYMMDD", year-months in "YYYYMM";
  // false when it does not convert.
  bool StoredValue(TField* Field, AnsiString& Value) const;

  TSource FHead, FBody;
  std::vector<AnsiString> FFieldNames, FBodyFieldNames;
  AnsiString FHeadCondition, FBodyCondition, FCondition, FOrderBy;
  AnsiString FBodyJoin;
  std::vector<TRecordInfo> FRecordInfos;
  // Operators of the grid: display text and code.
  std::vector<std::pair<AnsiString, AnsiString>> FOperators;
  std::vector<AnsiString> FMessages;
  AnsiString FLastGridField;
  bool FFirstActivate = true;
  bool FHasBody = false;
  bool FTranslated = false;
  int FLabelWidth = 14;
};
