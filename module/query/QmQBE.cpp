/*
 * Query-by-example dialog that turns what the user picks into SQL condition text and a sort order.
 * SetHeadSource must come first: it builds the field lists of the advanced page and the
 * TRecordInfo list behind the simple grid, and it presets the key rows. SetBodySource optionally
 * adds a line table, offered through chkBody and the line page. On the simple page, each grid row
 * of field, operator, value and connector becomes one condition through RowCondition. On the
 * advanced and line pages, the Assign buttons append ready-made lines to the memos. DoCondition
 * gathers the result on OK, and Execute or BuildCondition pass it through
 * QmConverter->ToStorageText.
 */
#include "module/query/QmQBE.h"

#include <algorithm>
#include <cstdio>

#include "module/controls/ChkList.h"
#include "module/query/PlaceControl.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/Format.h"
#include "platform/sys/MessageBoxes.h"
#include "platform/sys/StrUtils.h"

namespace {

// Column indices of sg1: row 0 holds the headers and rows 1 and up hold the conditions.
constexpr int kFieldCol = 0, kOperatorCol = 1, kValueCol = 2, kConnectorCol = 3;

// Pairs of shown text and operator code. RowCondition maps the shown text back to the code, and
// the last pair, IN, is the one sg1SetEditText finds through FOperators.back().
const char* const kOperatorTexts[][2] = {
    {"等于", "="},       {"大于或等于", ">="}, {"小于或等于", "<="}, {"大于", ">"},     {"小于", "<"},
    {"不等于", "<>"},    {"起始于", "LLIKE"},  {"终止于", "RLIKE"},  {"包含", "ILIKE"}, {"存在于", "IN"},
};
// The advanced and line pages offer the first nine (no IN).
constexpr int kPageOperators = 9;

// Read through MessageText by index: 0 is shown for an empty value, 6 for a bad date and 7 for a
// bad year-month.
const char* const kMessages[] = {
    "希望您能够先输入您要找的信息!", "方案保存失败!", "方案名称", "创建时间", "方案载入失败!", "确实要删除此方案吗？",
    "输入的日期信息错误, 请重新输入!", "输入的年月信息错误, 请重新输入!", "方案名不可空白!", "方案名长度不可大于20!",
    "此方案名称已经存在！", "更改方案名失败!",
};

// For the ATTACH table, these names count as table columns in the head field list even without a
// column number.
const char* const kAttachFields[] = {"Parent",   "KeyValues", "CompanyID", "UserID",   "Type",    "SeqNo",
                                     "FileName", "DocID",     "Revision",  "AddDate", "AddTime", "KeyFields"};
// Used as the head select list whenever the table is ATTACH, in place of the list the caller
// passes.
const char* const kAttachSelect =
    "QMRMA.MA002 UserName, ADM.MB002 ProgName, QMR.MB002 CompanyName, DMS.Status, DMS.DocName, DMS.DocType, "
    "DMS.Description";

// Audit columns; ListFields moves them to the end of every field list, whether visible or not.
bool IsAudit(const AnsiString& name) {
  for (const char* column : {"COMPANY", "CREATOR", "USR_GROUP", "CREATE_DATE", "MODIFIER", "MODI_DATE", "FLAG"})
    if (SameText(name, column, CP_ACP)) return true;
  return false;
}

// The last `count` characters of a name form a number of at least 1
// (MB001, MH010): the field is a column of the table itself.
bool EndsInColumnNumber(const AnsiString& name, size_t count) {
  // Worked cases: "MB001" with count 2 gives tail "01", which is 1, so true; "MB000" gives "00",
  // which is 0, so false; "MH010" with count 3 gives "010", which is 10.
  if (name.size() < count) return false;
  int32_t number = 0;
  const AnsiString tail = name.substr(name.size() - count);
  // The digit-only test rejects tails such as "-1" or " 5" before the number is parsed.
  return std::all_of(tail.begin(), tail.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         TryStrToInt(tail, number) && number >= 1;
}

// Grid numeric types: the value must parse as a float and is written to the condition unquoted.
bool IsNumericForGrid(TFieldType type) {
  switch (type) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftBytes:
    case ftVarBytes: case ftLargeint:
      return true;
    default:
      return false;
  }
}

bool IsTextForGrid(TFieldType type) { return type == ftString || type == ftFixedChar || type == ftWideString; }

// The advanced and line pages use a narrower numeric set: ftCurrency, ftBCD and ftLargeint values
// are quoted there, although the grid leaves them bare.
bool IsNumericForPages(TFieldType type) {
  return type == ftSmallint || type == ftInteger || type == ftWord || type == ftFloat || type == ftBytes;
}

// The items of a select list: ALIAS=EXPRESSION becomes "EXPRESSION ALIAS".
std::vector<AnsiString> SelectItems(const AnsiString& list) {
  std::vector<AnsiString> items;
  size_t start = 0;
  // The <= bound lets a final item after the last comma be read. Worked example: "A.MB001,
  // NAME=B.MA002" gives "A.MB001" and "B.MA002 NAME". "a = b" is kept as it is, because the part
  // before '=' has a space. Empty items, as from a trailing comma, are dropped.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == AnsiString::npos) comma = list.size();
    AnsiString item = Trim(list.substr(start, comma - start));
    const size_t eq = item.find('=');
    if (eq != AnsiString::npos && eq > 0 && item.substr(0, eq).find(' ') == AnsiString::npos)
      item = Trim(item.substr(eq + 1)) + " " + item.substr(0, eq);
    if (!item.empty()) items.push_back(item);
    start = comma + 1;
  }
  return items;
}

// The text after the first TAB of a list entry.
AnsiString AfterTab(const AnsiString& entry) {
  const size_t tab = entry.find('\t');
  // An entry without a TAB gives an empty string.
  return tab == AnsiString::npos ? AnsiString() : entry.substr(tab + 1);
}

std::vector<AnsiString> SplitTrimmed(const AnsiString& text, char separator) {
  std::vector<AnsiString> parts;
  size_t start = 0;
  // Empty parts are kept: "A,,B" gives "A", "" and "B", and empty text gives a single "".
  while (start <= text.size()) {
    size_t at = text.find(separator, start);
    if (at == AnsiString::npos) at = text.size();
    parts.push_back(Trim(text.substr(start, at - start)));
    start = at + 1;
  }
  return parts;
}

AnsiString MappedByPickList(const std::vector<AnsiString>& pickList, const AnsiString& value) {
  for (const AnsiString& line : pickList) {
    const size_t tab = line.find('\t');
    // Pick-list lines are "shown TAB stored"; a value equal to a shown part is swapped for its
    // stored part, and any other value comes back unchanged.
    if (tab != AnsiString::npos && line.substr(0, tab) == value) return line.substr(tab + 1);
  }
  return value;
}

// A year-month typed as "YYYY/MM" (or "YYYYMM") as "YYYYMM"; "" when it is none.
AnsiString YearMonthToStored(const AnsiString& text, const AnsiString& separator) {
  AnsiString digits;
  for (const AnsiString& part : SplitTrimmed(Trim(text), separator.empty() ? '/' : separator[0])) digits += part;
  int32_t year = 0, month = 0;
  // The parts are joined with the separator removed, so the result must be exactly six digits with
  // a month from 1 to 12; "1234/7" gives five digits and returns "".
  if (digits.size() != 6 || !TryStrToInt(digits.substr(0, 4), year) || !TryStrToInt(digits.substr(4), month) ||
      month < 1 || month > 12)
    return AnsiString();
  return digits;
}


}  // namespace

// ---- helpers ---------------------------------------------------------------------------

AnsiString QuoteSql(const AnsiString& Text) {
  AnsiString quoted = "'";
  // Steps by whole characters with CharLengthAt, so only a single-byte quote is doubled and a byte
  // inside a multi-byte character is left alone. Worked example: O'K becomes 'O''K'.
  for (size_t i = 0; i < Text.size();) {
    const size_t length = CharLengthAt(Text, i);
    const AnsiString character = Text.substr(i, length);
    quoted += character == "'" ? AnsiString("''") : character;
    i += length;
  }
  return quoted + "'";
}

bool IsWholeWordIn(const AnsiString& Word, const AnsiString& Text) {
  const size_t at = AnsiFind(Text, Word);
  // Only the first occurrence is tested: the word must sit at the text's edge or beside CR, LF,
  // space or comma. "MB001" in "A.MB001" is therefore not whole, because '.' is not a boundary.
  if (Word.empty() || at == kNotFound) return false;
  auto boundary = [](char c) { return c == '\r' || c == '\n' || c == ' ' || c == ','; };
  const size_t end = at + Word.size();
  return (at == 0 || boundary(Text[at - 1])) && (end == Text.size() || boundary(Text[end]));
}

AnsiString DateTextToStored(const AnsiString& Text, int DateFormat, const AnsiString& Separator) {
  const AnsiString text = Trim(Text);
  if (text.empty() || Separator.empty()) return AnsiString();
  std::vector<int> parts;
  size_t start = 0;
  // Reads at most three parts, and the third takes the rest of the text. A part that does not
  // parse becomes -1, which empties the result below.
  while (parts.size() < 3) {
    size_t at = text.find(Separator, start);
    if (parts.size() == 2 || at == AnsiString::npos) at = text.size();
    parts.push_back(StrToIntDef(Trim(text.substr(start, at - start)), -1));
    start = at + Separator.size();
    if (at == text.size()) break;
  }
  if (parts.size() != 3 || std::find(parts.begin(), parts.end(), -1) != parts.end()) return AnsiString();
  const int a = parts[0], b = parts[1], c = parts[2];
  switch (DateFormat) {
    // Format 1 reads the parts as year, month and day; 2 as month, day and year; 3 as day, month
    // and year. For example, "1/2/3" under format 2 gives "30102".
    case 1: return Format("%d%.2d%.2d", {a, b, c});
    case 2: return Format("%d%.2d%.2d", {c, a, b});
    case 3: return Format("%d%.2d%.2d", {c, b, a});
    case 4:
    // Formats 4 and 5 read year, month and day, adding 1911 to the first part; any other format
    // gives "".
    case 5: return Format("%d%.2d%.2d", {a + 1911, b, c});
    default: return AnsiString();
  }
}

// ---- the form --------------------------------------------------------------------------

const TClassInfo& TQBEForm::StaticClassInfo() {
  // Registers the dialog under TQMForm's class info; the function-local static is built once.
  static const TClassInfo info = TPublish<TQBEForm>("TQBEForm", &TQMForm::StaticClassInfo());
  return info;
}

TQBEForm::TQBEForm(TComponent* Owner) : TQMForm(Owner) {
  SetName("QBEForm");
  SetCaption(GB("查询"));
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientWidth(600);
  SetClientHeight(420);
  SetKeyPreview(true);

  pnlTop = PlaceControl<TPanel>(this, this, "pnlTop", 0, 0, 600, 33);
  pnlTop->SetAlign(alTop);
  lblTopRow = PlaceControl<TLabel>(this, pnlTop, "lblTopRow", 8, 9, 110, 16);
  lblTopRow->SetCaption(GB("总信息笔数限制"));
  cbTopRow = PlaceControl<TComboBox>(this, pnlTop, "cbTopRow", 124, 5, 90, 22);
  // 500 is listed first and selected, and GetTopRow falls back to the same 500.
  for (const char* count : {"500", "0", "100", "200", "1000", "1500"}) cbTopRow->Items()->Add(count);
  cbTopRow->SetItemIndex(0);
  cbTopRow->OnKeyPress = MakeEvent<&TQBEForm::cbTopRowKeyPress>(this);
  chkBody = PlaceControl<TCheckBox>(this, pnlTop, "chkBody", 240, 7, 160, 20);
  chkBody->SetCaption(GB("含单身筛选条件"));
  // Stays hidden until SetBodySource runs while the top panel is visible.
  chkBody->SetVisible(false);
  chkBody->OnClick = MakeEvent<&TQBEForm::chkBodyClick>(this);

  ExtPageControl1 = PlaceControl<TPageControl>(this, this, "ExtPageControl1", 0, 33, 600, 345);
  auto page = [this](const char* name, const char* caption) {
    auto* sheet = new TTabSheet(this);
    sheet->SetName(name);
    sheet->SetPageControl(ExtPageControl1);
    sheet->SetCaption(GB(caption));
    return sheet;
  };
  tsSimple = page("tsSimple", "一般选项");
  tsAdvanced = page("tsAdvanced", "高级设置");
  tsBody = page("tsBody", "单身设置");
  ExtPageControl1->OnChange = MakeEvent<&TQBEForm::PageChange>(this);

  sg1 = PlaceControl<TStringGrid>(this, tsSimple, "sg1", 4, 4, 584, 270);
  sg1->SetColCount(4);
  sg1->SetRowCount(2);
  sg1->SetFixedCols(0);
  sg1->SetFixedRows(1);
  sg1->SetColWidths(kFieldCol, 170);
  sg1->SetColWidths(kOperatorCol, 110);
  sg1->SetColWidths(kValueCol, 220);
  sg1->SetColWidths(kConnectorCol, 60);
  TGridOptions options = sg1->Options();
  // goEditing lets cells be typed in directly; cbPickList below offers the choices of the current
  // cell's column.
  options.Include(TGridOption::goEditing);
  sg1->SetOptions(options);
  sg1->OnSelectCell = MakeEvent<&TQBEForm::sg1SelectCell>(this);
  sg1->OnKeyDown = MakeEvent<&TQBEForm::sg1KeyDown>(this);
  sg1->OnSetEditText = MakeEvent<&TQBEForm::sg1SetEditText>(this);
  cbPickList = PlaceControl<TComboBox>(this, tsSimple, "cbPickList", 4, 282, 300, 22);
  cbPickList->SetStyle(csDropDownList);
  cbPickList->OnChange = MakeEvent<&TQBEForm::cbPickListChange>(this);

  // Builds the advanced page (no suffix) and the line page (suffix "2") from one layout, handing
  // the created controls back through the reference parameters.
  auto pageControls = [this](TTabSheet* sheet, const AnsiString& suffix, TComboBox*& field, TComboBox*& op,
                             TComboBox*& value, TRadioGroup*& logic, TBitBtn*& add, TBitBtn*& clear, TMemo*& memo) {
    auto name = [&suffix](const char* base) { return AnsiString(base) + suffix; };
    field = PlaceControl<TComboBox>(this, sheet, name("cboField").c_str(), 4, 4, 200, 22);
    field->SetStyle(csDropDownList);
    op = PlaceControl<TComboBox>(this, sheet, name("CbOperator").c_str(), 208, 4, 100, 22);
    op->SetStyle(csDropDownList);
    // The pages list only the first kPageOperators entries; AddConditionLine indexes
    // kOperatorTexts with the same position.
    for (int i = 0; i < kPageOperators; ++i) op->Items()->Add(GB(kOperatorTexts[i][0]));
    op->SetItemIndex(0);
    value = PlaceControl<TComboBox>(this, sheet, name("cboValue").c_str(), 312, 4, 160, 22);
    add = PlaceControl<TBitBtn>(this, sheet, name(suffix.empty() ? "BbAssign" : "BbAssign").c_str(), 476, 4, 50, 24);
    add->SetCaption(GB("加入"));
    logic = PlaceControl<TRadioGroup>(this, sheet, name("rgLogic").c_str(), 4, 30, 120, 40);
    logic->Items()->Add("AND");
    logic->Items()->Add("OR");
    logic->SetItemIndex(0);
    // Stays off until the memo holds a line, because the first line takes no connector.
    logic->SetEnabled(false);
    clear = PlaceControl<TBitBtn>(this, sheet, name("BBClear").c_str(), 530, 4, 50, 24);
    clear->SetCaption(GB("清除"));
    memo = PlaceControl<TMemo>(this, sheet, name("Memo").c_str(), 4, 74, 584, 110);
  };
  pageControls(tsAdvanced, "", cboField, CbOperator, cboValue, rgLogic, BbAssign, BBClear, Memo1);
  // The builder named it "Memo" + suffix; the head page's memo is renamed Memo1.
  Memo1->SetName("Memo1");
  pageControls(tsBody, "2", cboField2, CbOperator2, cboValue2, rgLogic2, BbAssign2, BBClear2, Memo2);
  ListBox1 = PlaceControl<TListBox>(this, tsAdvanced, "ListBox1", 4, 190, 260, 120);
  ListBox1->SetMultiSelect(true);
  SpeedButton1 = PlaceControl<TSpeedButton>(this, tsAdvanced, "SpeedButton1", 270, 220, 40, 24);
  SpeedButton1->SetCaption(">");
  SpeedButton2 = PlaceControl<TSpeedButton>(this, tsAdvanced, "SpeedButton2", 270, 250, 40, 24);
  SpeedButton2->SetCaption("<");
  ListBox2 = PlaceControl<TFCheckListBox>(this, tsAdvanced, "ListBox2", 316, 190, 272, 120);
  cboField->OnChange = MakeEvent<&TQBEForm::cboFieldChange>(this);
  cboField2->OnChange = MakeEvent<&TQBEForm::cboField2Change>(this);
  BbAssign->OnClick = MakeEvent<&TQBEForm::BbAssignClick>(this);
  BbAssign2->OnClick = MakeEvent<&TQBEForm::BbAssign2Click>(this);
  BBClear->OnClick = MakeEvent<&TQBEForm::BBClearClick>(this);
  BBClear2->OnClick = MakeEvent<&TQBEForm::BBClear2Click>(this);
  Memo1->OnChange = MakeEvent<&TQBEForm::Memo1Change>(this);
  Memo2->OnChange = MakeEvent<&TQBEForm::Memo2Change>(this);
  SpeedButton1->OnClick = MakeEvent<&TQBEForm::SpeedButton1Click>(this);
  SpeedButton2->OnClick = MakeEvent<&TQBEForm::SpeedButton2Click>(this);
  // Double-clicking either list does the same as the arrow button beside it.
  ListBox1->OnDblClick = MakeEvent<&TQBEForm::SpeedButton1Click>(this);
  ListBox2->OnDblClick = MakeEvent<&TQBEForm::SpeedButton2Click>(this);

  BBOK = PlaceControl<TButton>(this, this, "BBOK", 420, 388, 80, 26);
  BBOK->SetCaption(GB("确定"));
  BBOK->OnClick = MakeEvent<&TQBEForm::BBOKClick>(this);
  BBCancel = PlaceControl<TButton>(this, this, "BBCancel", 510, 388, 80, 26);
  BBCancel->SetCaption(GB("取消"));
  BBCancel->SetCancel(true);
  // The cancel button closes the dialog on Esc without running DoCondition.
  BBCancel->SetModalResult(mrCancel);
}

TQBEForm::~TQBEForm() = default;

void TQBEForm::FormCreate(TObject* Sender) {
  TQMForm::FormCreate(Sender);
  FOperators.clear();
  // FOperators is empty until this runs; the grid helpers fall back to blank or skip their default
  // operator while it is empty.
  for (const auto& op : kOperatorTexts) FOperators.emplace_back(GB(op[0]), op[1]);
  FMessages.clear();
  for (const char* message : kMessages) FMessages.push_back(GB(message));
  sg1->SetCells(kFieldCol, 0, GB("查询字段"));
  sg1->SetCells(kOperatorCol, 0, GB("操作符"));
  sg1->SetCells(kValueCol, 0, GB("条件"));
  const AnsiString page = GetUICodePage();
  // Labels are padded to 14 characters under code pages 936 and 950, and to 22 under any other
  // code page.
  FLabelWidth = page == "936" || page == "950" ? 14 : 22;
  // The line tab stays hidden until chkBody is checked.
  tsBody->SetTabVisible(false);
  ExtPageControl1->SetActivePage(tsSimple);
}

void TQBEForm::FormActivate(TObject* Sender) {
  TQMForm::FormActivate(Sender);
  if (FFirstActivate) {
    FFirstActivate = false;
    ExtPageControl1->SetActivePage(tsSimple);
  }
  // Each activation with a line table shown resets the dialog to head-only, moving off the line
  // page if it was active.
  if (chkBody->Visible()) {
    if (ExtPageControl1->ActivePage() == tsBody) ExtPageControl1->SetActivePage(tsAdvanced);
    tsBody->SetTabVisible(false);
    chkBody->SetChecked(false);
  }
  // Brings the default button in line with the page that is now active.
  PageChange(ExtPageControl1);
}

AnsiString TQBEForm::MessageText(int Index) const {
  // An index outside the list gives an empty string.
  return Index >= 0 && Index < static_cast<int>(FMessages.size()) ? FMessages[Index] : AnsiString();
}

// A blank table name gives no dot, so the qualified name "T.F" becomes just "F".
AnsiString TQBEForm::Sep(const AnsiString& Table) const { return Trim(Table).empty() ? "" : "."; }

AnsiString TQBEForm::Pad(const AnsiString& Label) const {
  AnsiString padded = Label;
  // Shorter labels are padded with spaces to FLabelWidth; longer ones are kept whole.
  if (static_cast<int>(padded.size()) < FLabelWidth) padded.append(FLabelWidth - padded.size(), ' ');
  return padded;
}

TQueryFieldKind TQBEForm::KindOf(TField* Field) const {
  // The caller's FieldKindOf decides first. A name it leaves Plain becomes Date when it occurs
  // within "CREATE_DATE,MODI_DATE".
  TQueryFieldKind kind = FieldKindOf ? FieldKindOf(Field) : TQueryFieldKind::Plain;
  if (kind == TQueryFieldKind::Plain && AnsiPos(UpperCase(Field->FieldName()), "CREATE_DATE,MODI_DATE") > 0)
    kind = TQueryFieldKind::Date;
  return kind;
}

// ---- sources ---------------------------------------------------------------------------

void TQBEForm::SetHeadSource(TDataSet* DataSet, const AnsiString& TableName, bool HideTopRow,
                             const AnsiString& SelectList, const AnsiString& KeyFields) {
  FHead.DataSet = DataSet;
  FHead.Table = TableName;
  FHead.Keys = KeyFields;
  FHead.Select = SameText(TableName, "ATTACH", CP_ACP) ? AnsiString(kAttachSelect) : Trim(SelectList);
  // With the top row shown, SQLTypeZero picks SUBSTRING for the audit dates in AddConditionLine;
  // with it hidden, SUBSTR is used.
  SQLTypeZero = !HideTopRow;
  pnlTop->SetVisible(!HideTopRow);
  ExtPageControl1->SetActivePage(tsSimple);
  FRecordInfos.clear();
  BuildAdvancedFields();
  BuildGridFields();
  // The form's texts are converted only on the first SetHeadSource.
  if (!FTranslated) {
    QmConverter->ConvertFormFiltered(this, VarArrayOf({""}));
    FTranslated = true;
  }
  // Runs after BuildGridFields, because key rows are kept only for fields that have a TRecordInfo.
  PresetKeyRows();
}

void TQBEForm::SetBodySource(TDataSet* DataSet, const AnsiString& TableName, const AnsiString& JoinText,
                             const AnsiString& SelectList, const AnsiString& KeyFields) {
  FBody.DataSet = DataSet;
  FBody.Table = TableName;
  FBody.Keys = KeyFields;
  FBody.Select = Trim(SelectList);
  // An empty join text keeps the join given earlier.
  if (!Trim(JoinText).empty()) FBodyJoin = JoinText;
  FHasBody = true;
  // The line checkbox appears only when the top panel is visible.
  chkBody->SetVisible(pnlTop->Visible());
  BuildBodyFields();
}

void TQBEForm::ListFields(const TSource& Source, bool Lines, std::vector<AnsiString>& Entries,
                          std::vector<AnsiString>& Names) const {
  // Each field gives an entry of padded label, TAB, SQL expression; Names gets the field name at
  // the same index, and AddConditionLine relies on the two lists staying aligned.
  const std::vector<AnsiString> items = SelectItems(Source.Select);
  const bool attach = SameText(Source.Table, "ATTACH", CP_ACP);
  std::vector<AnsiString> tail, tailNames;
  for (int i = 0; i < Source.DataSet->FieldCount(); ++i) {
    TField* field = Source.DataSet->Fields(i);
    if (!field->IsDataField()) continue;
    const AnsiString name = field->FieldName();
    const AnsiString label = Pad(Trim(field->DisplayLabel()));
    if (IsAudit(name)) {
      tail.push_back(label + "\t" + name);
      tailNames.push_back(name);
      continue;
    }
    // A column of the table itself is offered by its name.
    const bool column =
        Lines ? attach || (field->Visible() && (EndsInColumnNumber(name, 2) || EndsInColumnNumber(name, 3)))
              : (field->Visible() && EndsInColumnNumber(name, 2)) ||
                    (attach && std::any_of(std::begin(kAttachFields), std::end(kAttachFields),
                                           [&name](const char* f) { return SameText(name, f, CP_ACP); }));
    AnsiString expression;
    if (column) {
      expression = name;
    } else if (field->Visible()) {
      // Another field stands for the expression of its select-list item.
      auto item = std::find_if(items.begin(), items.end(), [&name](const AnsiString& it) { return AnsiPos(name, it) > 0; });
      if (item != items.end()) {
        // On the line page, an item holding a sub-select is skipped.
        if (Lines && AnsiPos("SELECT", UpperCase(*item)) > 0) continue;
        const size_t at = item->find(" " + name);
        expression = at == AnsiString::npos ? *item : item->substr(0, at);
      } else if (!items.empty()) {
        // A field missing from a non-empty select list is offered under its own name. A field with
        // an empty select list, and any hidden non-column field, gets no expression and is dropped
        // below.
        expression = name;
      }
    }
    if (expression.empty()) continue;
    Entries.push_back(label + "\t" + expression);
    Names.push_back(name);
  }
  Entries.insert(Entries.end(), tail.begin(), tail.end());
  Names.insert(Names.end(), tailNames.begin(), tailNames.end());
}

void TQBEForm::BuildAdvancedFields() {
  FFieldNames.clear();
  cboField->Clear();
  ListBox1->Clear();
  // With no dataset or an inactive one, the lists stay empty, and cboFieldChange is not called.
  if (!FHead.DataSet || !FHead.DataSet->Active()) return;
  std::vector<AnsiString> entries;
  ListFields(FHead, false, entries, FFieldNames);
  for (const AnsiString& entry : entries) {
    cboField->Items()->Add(entry);
    ListBox1->Items()->Add(entry);
  }
  if (!entries.empty()) cboField->SetItemIndex(0);
  // Resets the value box for the field selected first.
  cboFieldChange(cboField);
}

void TQBEForm::BuildBodyFields() {
  FBodyFieldNames.clear();
  cboField2->Clear();
  if (!FBody.DataSet || !FBody.DataSet->Active()) return;
  std::vector<AnsiString> entries;
  ListFields(FBody, true, entries, FBodyFieldNames);
  for (const AnsiString& entry : entries) cboField2->Items()->Add(entry);
  if (!entries.empty()) cboField2->SetItemIndex(0);
  cboField2Change(cboField2);
}

void TQBEForm::BuildGridFields() {
  FRecordInfos.clear();
  ClearGrid();
  if (!FHead.DataSet) return;
  const bool attach = SameText(FHead.Table, "ATTACH", CP_ACP);
  for (int i = 0; i < FHead.DataSet->FieldCount(); ++i) {
    TField* field = FHead.DataSet->Fields(i);
    const bool numeric = IsNumericForGrid(field->DataType());
    // Only visible data fields of numeric or text types get a grid row.
    if (!field->IsDataField() || !field->Visible() || !(numeric || IsTextForGrid(field->DataType()))) continue;
    const AnsiString name = field->FieldName();
    TRecordInfo info;
    info.FieldName = name;
    info.Caption = Trim(field->DisplayLabel());
    info.Numeric = numeric;
    info.SQLField = FHead.Table + "." + name;
    if (!EndsInColumnNumber(name, 2) && !attach) {
      // For a non-column field, the expression is read back from the select list: with "A.X,
      // B.MA002 NAME" and name NAME, the text before NAME after the last comma trims to "B.MA002".
      // If the name is absent, a non-empty list keeps Table.Name and an empty list drops the
      // field.
      const size_t at = AnsiFind(FHead.Select, name);
      if (at != kNotFound) {
        const AnsiString before = FHead.Select.substr(0, at);
        const size_t comma = before.rfind(',');
        info.SQLField = Trim(comma == AnsiString::npos ? before : before.substr(comma + 1));
      } else if (FHead.Select.empty()) {
        continue;
      }
    }
    info.Kind = KindOf(field);
    FRecordInfos.push_back(std::move(info));
  }
}

const TRecordInfo* TQBEForm::FindRecordInfo(const AnsiString& Caption) const {
  // Captions are compared case-insensitively, and the first match wins when captions repeat.
  for (const TRecordInfo& info : FRecordInfos)
    if (SameText(info.Caption, Caption, CP_ACP)) return &info;
  return nullptr;
}

// ---- the grid --------------------------------------------------------------------------

void TQBEForm::ClearGrid() {
  // Resets to the header row plus one blank condition row.
  sg1->SetRowCount(2);
  for (int col = 0; col < sg1->ColCount(); ++col) sg1->SetCells(col, 1, "");
  FLastGridField.clear();
}

void TQBEForm::InsertGridRow(int Row) {
  sg1->InsertRow(Row);
  // A new row starts with the first operator and AND.
  sg1->SetCells(kOperatorCol, Row, FOperators.empty() ? AnsiString() : FOperators.front().first);
  sg1->SetCells(kConnectorCol, Row, "AND");
}

void TQBEForm::PresetKeyRows() {
  int row = 1;
  // Worked trace for keys "A,B" after ClearGrid: A fills row 1 and row becomes 2; B appends a row,
  // takes row 2, and row becomes 3. Keys without a visible field or a grid entry are skipped.
  for (const AnsiString& key : SplitTrimmed(FHead.Keys, ',')) {
    TField* field = FHead.DataSet ? FHead.DataSet->FindField(key) : nullptr;
    if (!field || !field->Visible() || !FindRecordInfo(Trim(field->DisplayLabel()))) continue;
    if (row > 1) InsertGridRow(sg1->RowCount());
    row = sg1->RowCount() - 1;
    if (row < 1) row = 1;
    sg1->SetCells(kFieldCol, row, Trim(field->DisplayLabel()));
    GridFieldChanged(row);
    ++row;
  }
  // The cursor ends on the value cell of the first row.
  sg1->MoveTo(kValueCol, 1);
}

void TQBEForm::GridFieldChanged(int Row) {
  const AnsiString label = Trim(sg1->Cells(kFieldCol, Row));
  // Acts only when the field label differs from the last one seen, so revisiting a cell keeps its
  // value.
  if (label == FLastGridField) return;
  FLastGridField = label;
  const TRecordInfo* info = FindRecordInfo(label);
  // A checkbox field starts at "N"; any other field has its value cleared.
  sg1->SetCells(kValueCol, Row, info && info->IsCheckBox ? AnsiString("N") : AnsiString());
}

void TQBEForm::sg1SelectCell(TObject*, int ACol, int ARow, bool&) {
  if (ARow < 1) return;
  // Any row the cursor enters is given the default operator and connector.
  if (Trim(sg1->Cells(kOperatorCol, ARow)).empty() && !FOperators.empty())
    sg1->SetCells(kOperatorCol, ARow, FOperators.front().first);
  if (Trim(sg1->Cells(kConnectorCol, ARow)).empty()) sg1->SetCells(kConnectorCol, ARow, "AND");
  if (ACol == kFieldCol) FLastGridField = Trim(sg1->Cells(kFieldCol, ARow));
  // The choices of the column the cell belongs to.
  cbPickList->Clear();
  // The pick list follows the column: captions for the field column, operator texts for the
  // operator column, AND or OR for the connector column, and the shown parts of the row field's
  // pick list for the value column.
  if (ACol == kFieldCol)
    for (const TRecordInfo& info : FRecordInfos) cbPickList->Items()->Add(info.Caption);
  else if (ACol == kOperatorCol)
    for (const auto& op : FOperators) cbPickList->Items()->Add(op.first);
  else if (ACol == kConnectorCol)
    for (const char* word : {"AND", "OR"}) cbPickList->Items()->Add(word);
  else if (const TRecordInfo* info = FindRecordInfo(Trim(sg1->Cells(kFieldCol, ARow))))
    for (const AnsiString& line : info->PickList) cbPickList->Items()->Add(line.substr(0, line.find('\t')));
  cbPickList->SetEnabled(cbPickList->Items()->Count() > 0);
}

void TQBEForm::cbPickListChange(TObject*) {
  const int index = cbPickList->ItemIndex();
  if (index < 0) return;
  const int row = sg1->Row(), col = sg1->Col();
  sg1->SetCells(col, row, cbPickList->Items()->Strings(index));
  if (col == kFieldCol) {
    // Clearing FLastGridField makes GridFieldChanged reset the value even if the same caption is
    // picked again.
    FLastGridField.clear();
    GridFieldChanged(row);
  }
}

void TQBEForm::sg1SetEditText(TObject*, int ACol, int ARow, const AnsiString& Value) {
  if (ACol == kFieldCol) {
    GridFieldChanged(ARow);
    return;
  }
  if (ACol != kValueCol || Trim(Value).empty()) return;
  const TRecordInfo* info = FindRecordInfo(Trim(sg1->Cells(kFieldCol, ARow)));
  if (!info) return;
  double number = 0;
  // The IN operator is excluded from the numeric test, because its value is a list.
  const bool inList = SameText(Trim(sg1->Cells(kOperatorCol, ARow)), FOperators.back().first, CP_ACP);
  // A non-number typed into a numeric field without a pick list is wiped. A bad date or year-month
  // only raises a message and keeps the text; RowCondition later drops that row.
  if (info->Numeric && info->PickList.empty() && !inList && !TryStrToFloat(Value, number)) {
    sg1->SetCells(kValueCol, ARow, "");
  } else if (info->Kind == TQueryFieldKind::Date && DateTextToStored(Value, DateFormat, DateSeparator).empty()) {
    MessageBox(MessageText(6), Caption(), MB_OK | MB_ICONERROR);
  } else if (info->Kind == TQueryFieldKind::YearMonth && YearMonthToStored(Value, DateSeparator).empty()) {
    MessageBox(MessageText(7), Caption(), MB_OK | MB_ICONERROR);
  }
}

int TQBEForm::NewRowIndex(Word Key) const {
  if (FRecordInfos.empty()) return -1;
  int index = -1;
  // Only Return or Down on the last row proposes a new row. With a single data row, that row needs
  // both an operator and a connector, and gives index 2; otherwise the index is RowCount, for
  // example 4 from row 3 of 4.
  if ((Key == VK_RETURN || Key == VK_DOWN) && sg1->Row() == sg1->RowCount() - 1) {
    if (sg1->RowCount() == 2)
      index = !Trim(sg1->Cells(kOperatorCol, 1)).empty() && !Trim(sg1->Cells(kConnectorCol, 1)).empty() ? 2 : -1;
    else
      index = sg1->RowCount();
  }
  for (int row = 1; row < sg1->RowCount(); ++row)
    if (Trim(sg1->Cells(kFieldCol, row)).empty()) return -1;
  return index;
}

int TQBEForm::RemoveEmptyRows() {
  int removed = 0;
  // Walks from the bottom, so deleting a row does not shift rows not yet visited. The last data
  // row is never deleted: it is cleared, and counted, only if it holds an operator or a value.
  for (int row = sg1->RowCount() - 1; row >= 1; --row) {
    if (!Trim(sg1->Cells(kFieldCol, row)).empty()) continue;
    if (sg1->RowCount() > 2) {
      sg1->DeleteRow(row);
      ++removed;
    } else if (!Trim(sg1->Cells(kOperatorCol, row)).empty() || !Trim(sg1->Cells(kValueCol, row)).empty()) {
      for (int col = 0; col < sg1->ColCount(); ++col) sg1->SetCells(col, row, "");
      ++removed;
    }
  }
  return removed;
}

void TQBEForm::sg1KeyDown(TObject*, Word& Key, TShiftState Shift) {
  // Ctrl+Del deletes the current row, or blanks the row when it is the only one.
  if (Key == VK_DELETE && Shift.Contains(ssCtrl) && sg1->Row() >= 1) {
    if (sg1->RowCount() > 2)
      sg1->DeleteRow(sg1->Row());
    else
      for (int col = 0; col < sg1->ColCount(); ++col) sg1->SetCells(col, 1, "");
    Key = 0;
    return;
  }
  if (Key != VK_UP && Key != VK_DOWN) return;
  // Up or Down first prunes rows without a field; when anything was pruned, the key is swallowed
  // so the cursor stays put.
  if (RemoveEmptyRows() > 0) {
    Key = 0;
    return;
  }
  if (Key == VK_DOWN) {
    const int index = NewRowIndex(Key);
    if (index > 0) {
      Key = 0;
      InsertGridRow(index);
      sg1->MoveTo(kFieldCol, index);
    }
  }
}

void TQBEForm::FormKeyPress(TObject* Sender, char& Key) {
  TQMForm::FormKeyPress(Sender, Key);
  // Esc (27) closes the dialog as cancelled.
  if (Key == 27) {
    Key = 0;
    SetModalResult(mrCancel);
  } else if (Key == '\r' && ActiveControl() == sg1 && sg1->Col() == kConnectorCol) {
    Key = 0;
    const int index = NewRowIndex(VK_RETURN);
    if (index > 0) {
      InsertGridRow(index);
      sg1->MoveTo(kFieldCol, index);
    } else {
      sg1->MoveTo(kFieldCol, 1);
    }
  }
}

AnsiString TQBEForm::RowCondition(int Row) const {
  const AnsiString label = Trim(sg1->Cells(kFieldCol, Row));
  AnsiString op = Trim(sg1->Cells(kOperatorCol, Row));
  // A typed operator matching no shown text is used as it stands.
  for (const auto& [text, code] : FOperators)
    if (text == op) op = code;
  AnsiString value = sg1->Cells(kValueCol, Row);
  const AnsiString connector = Trim(sg1->Cells(kConnectorCol, Row));
  const TRecordInfo* info = FindRecordInfo(label);
  // A row missing its field, operator, value or record info gives no condition.
  if (label.empty() || op.empty() || Trim(value).empty() || !info) return AnsiString();
  const bool in = LowerCase(op) == "in";
  // Outside IN, a pick-list shown value becomes its stored value; IN maps each list item
  // separately below.
  if (!in) value = MappedByPickList(info->PickList, value);
  if (info->Kind == TQueryFieldKind::Date) {
    value = DateTextToStored(value, DateFormat, DateSeparator);
    // A date or year-month that does not convert drops the row.
    if (Trim(value).empty()) return AnsiString();
  } else if (info->Kind == TQueryFieldKind::YearMonth) {
    value = YearMonthToStored(value, DateSeparator);
    if (Trim(value).empty()) return AnsiString();
  }
  AnsiString sqlOp = op;
  auto like = [&sqlOp, &value](const AnsiString& before, const AnsiString& after) {
    sqlOp = "like";
    value = QuoteSql(before + value + after);
  };
  if (info->Numeric) {
    double number = 0;
    // A numeric value is normalised through FloatToStr, so "1.50" is written as 1.5; text that
    // does not parse empties the value and drops the row.
    value = TryStrToFloat(value, number) ? FloatToStr(number) : AnsiString();
  }
  // Worked example: field T.MB002, operator ILIKE, value AB gives "T.MB002 like '%AB%' AND". LLIKE
  // adds % after the value and RLIKE before it. Any other text operator quotes the value, and
  // numbers stay bare.
  if (op == "LLIKE") {
    like("", "%");
  } else if (op == "RLIKE") {
    like("%", "");
  } else if (op == "ILIKE") {
    like("%", "%");
  } else if (!in && !info->Numeric) {
    value = QuoteSql(value);
  }
  AnsiString condition;
  if (in) {
    // A numeric field takes a single number (a list is not one).
    AnsiString items = info->Numeric ? value : AnsiString();
    if (!info->Numeric)
      for (const AnsiString& item : SplitTrimmed(value, ','))
        if (!item.empty()) items += (items.empty() ? "" : ",") + QuoteSql(MappedByPickList(info->PickList, item));
    if (!items.empty()) condition = info->SQLField + " " + op + " (" + items + ")";
  } else if (!value.empty()) {
    condition = info->SQLField + " " + sqlOp + " " + value;
  }
  // The connector is appended last; GridCondition splits it off again.
  return condition.empty() ? AnsiString() : Trim(condition) + " " + connector;
}

AnsiString TQBEForm::GridCondition() const {
  AnsiString result;
  for (int row = 1; row < sg1->RowCount(); ++row) {
    const AnsiString condition = RowCondition(row);
    // Rows without a condition are skipped.
    if (condition.size() < 3) continue;
    // The connector is the last word: "AND" or " OR".
    const size_t cut = condition.size() - 3;
    result += " (" + condition.substr(0, cut) + ") " + condition.substr(cut);
  }
  // Worked example: "T.A = 1 AND" and "T.B = 2 OR" give " (T.A = 1 ) AND (T.B = 2) OR". The last
  // three characters are cut, which removes the final connector.
  if (!result.empty()) result.resize(result.size() - 3);
  return result;
}

// ---- the advanced and line pages -------------------------------------------------------

void TQBEForm::FieldChanged(TDataSet* DataSet, const std::vector<AnsiString>& Names, TComboBox* Fields,
                            TComboBox* Value) {
  // The only effect is to clear the value box; the other arguments are not read.
  Value->SetText("");
  Value->Clear();
  (void)DataSet, (void)Names, (void)Fields;
}

void TQBEForm::cboFieldChange(TObject*) { FieldChanged(FHead.DataSet, FFieldNames, cboField, cboValue); }
void TQBEForm::cboField2Change(TObject*) { FieldChanged(FBody.DataSet, FBodyFieldNames, cboField2, cboValue2); }

bool TQBEForm::StoredValue(TField* Field, AnsiString& Value) const {
  // A null field counts as Plain and passes unchanged. Date and year-month values are rewritten in
  // place to their stored digits, and an empty result fails.
  switch (Field ? KindOf(Field) : TQueryFieldKind::Plain) {
    case TQueryFieldKind::Date:
      Value = DateTextToStored(Value, DateFormat, DateSeparator);
      return !Value.empty();
    case TQueryFieldKind::YearMonth:
      Value = YearMonthToStored(Value, DateSeparator);
      return !Value.empty();
    default:
      return true;
  }
}

void TQBEForm::AddConditionLine(const TSource& Source, TComboBox* Fields, const std::vector<AnsiString>& Names,
                                TComboBox* Operator, TComboBox* Value, TRadioGroup* Logic, TMemo* Memo) {
  AnsiString value = Value->Text();
  // An empty value is refused with message 0, and focus returns to the value box.
  if (Trim(value).empty()) {
    MessageBox(MessageText(0), Caption(), MB_OK | MB_ICONERROR);
    if (Value->CanFocus()) Value->SetFocus();
    return;
  }
  const int index = Fields->ItemIndex();
  // The index must also fit Names, which ListFields filled in the same order as the combo.
  if (index < 0 || index >= static_cast<int>(Names.size())) return;
  const AnsiString F = Names[index];
  TField* field = Source.DataSet ? Source.DataSet->FindField(F) : nullptr;
  if (!StoredValue(field, value)) {
    MessageBox(MessageText(KindOf(field) == TQueryFieldKind::YearMonth ? 7 : 6), Caption(), MB_OK | MB_ICONERROR);
    if (Value->CanFocus()) Value->SetFocus();
    return;
  }
  // Clamped to the nine page operators, so no selection (-1) counts as the first one, "=".
  const int opIndex = std::clamp(Operator->ItemIndex(), 0, kPageOperators - 1);
  AnsiString op = kOperatorTexts[opIndex][1];
  const bool like = opIndex >= 6;
  if (like) {
    // Index 6 appends %, index 7 prepends it, and index 8 does both; the operator becomes like.
    value = (opIndex == 7 || opIndex == 8 ? "%" : "") + value + (opIndex == 6 || opIndex == 8 ? "%" : "");
    op = "like";
  }
  const AnsiString E = AfterTab(Fields->Items()->Strings(index));
  const AnsiString T = Source.Table, S = Sep(Source.Table);
  // A field whose expression appears as a whole word in the select list is compared through that
  // expression. Any other field is qualified with its table, as in "(T.MB001 = 'X')".
  const bool expression = IsWholeWordIn(E, Source.Select);
  const bool numeric = field && IsNumericForPages(field->DataType());
  // Numbers stay bare unless used with like; everything else is quoted.
  const AnsiString V = numeric && !like ? value : QuoteSql(value);
  AnsiString condition;
  if (expression)
    condition = Format("(%s %s %s)", {E, op, V});
  else if (numeric || (!SameText(F, "CREATE_DATE", CP_ACP) && !SameText(F, "MODI_DATE", CP_ACP)))
    condition = Format("(%s%s%s %s %s)", {T, S, F, op, V});
  else if (SQLTypeZero)
    condition = Format("(SUBSTRING(%s%s%s ,1,8 ) %s %s)", {T, S, F, op, V});
  else
    condition = Format("(SUBSTR(%s%s%s ,1,8 ) %s %s)", {T, S, F, op, V});
  const bool first = Memo->Lines()->Count() == 0;
  const AnsiString logic = Logic->ItemIndex() == 1 ? "OR" : "AND";
  // The AND/OR choice is read when the line is added; the first line has no connector.
  Memo->Lines()->Add(first ? condition : "  " + logic + " " + condition);
  Value->SetText("");
}

void TQBEForm::BbAssignClick(TObject*) {
  AddConditionLine(FHead, cboField, FFieldNames, CbOperator, cboValue, rgLogic, Memo1);
}

void TQBEForm::BbAssign2Click(TObject*) {
  AddConditionLine(FBody, cboField2, FBodyFieldNames, CbOperator2, cboValue2, rgLogic2, Memo2);
}

void TQBEForm::BBClearClick(TObject*) {
  Memo1->Clear();
  rgLogic->SetEnabled(false);
}

void TQBEForm::BBClear2Click(TObject*) {
  Memo2->Clear();
  rgLogic2->SetEnabled(false);
}

// The radio group is enabled only once the memo has a line.
void TQBEForm::Memo1Change(TObject*) { rgLogic->SetEnabled(Memo1->Lines()->Count() > 0); }
void TQBEForm::Memo2Change(TObject*) { rgLogic2->SetEnabled(Memo2->Lines()->Count() > 0); }

void TQBEForm::chkBodyClick(TObject*) {
  tsBody->SetTabVisible(chkBody->Checked());
  // Checking shows the line tab and moves to it; unchecking hides it and returns to the advanced
  // page.
  ExtPageControl1->SetActivePage(chkBody->Checked() ? tsBody : tsAdvanced);
  PageChange(ExtPageControl1);
}

void TQBEForm::PageChange(TObject*) {
  // Enter moves through the grid on the simple page.
  BBOK->SetDefault(ExtPageControl1->ActivePage() != tsSimple);
}

void TQBEForm::SpeedButton1Click(TObject*) {
  for (int i = 0; i < ListBox1->Items()->Count(); ++i) {
    if (!ListBox1->Selected(i)) continue;
    const AnsiString entry = ListBox1->Items()->Strings(i);
    // Copies each selected entry once; entries already in the sort list are skipped.
    if (ListBox2->Items()->IndexOf(entry) < 0) ListBox2->Items()->Add(entry);
  }
}

void TQBEForm::SpeedButton2Click(TObject*) {
  const int index = ListBox2->ItemIndex();
  if (index < 0) return;
  // Removes only the focused entry.
  ListBox2->Items()->Delete(index);
}

AnsiString TQBEForm::OrderFromSortList() const {
  AnsiString order;
  for (int i = 0; i < ListBox2->Items()->Count(); ++i) {
    const AnsiString column = AfterTab(ListBox2->Items()->Strings(i));
    // Worked example: a checked entry with expression MB001 on table T gives "T.MB001 desc".
    // Expressions found in the select list are used unqualified, and the trailing comma is removed
    // below.
    order += IsWholeWordIn(column, FHead.Select) ? column : FHead.Table + Sep(FHead.Table) + column;
    order += ListBox2->Checked(i) ? " desc," : " asc,";
  }
  if (!order.empty()) order.pop_back();
  return order;
}

// ---- the result ------------------------------------------------------------------------

void TQBEForm::DoCondition() {
  if (ExtPageControl1->ActivePage() == tsSimple) {
    // The grid gives the head condition with no sort order; FCondition is left as it was.
    FHeadCondition = GridCondition();
    FOrderBy.clear();
    return;
  }
  if (chkBody->Checked()) {
    FHeadCondition = Trim(Memo1->Text());
    FBodyCondition = Trim(Memo2->Text());
    if (FBodyCondition.empty()) {
      FCondition = FHeadCondition;
    } else {
      // Keys are paired by position: head keys "A,B" and line keys "X,Y" give " (H.A=L.X) and
      // (H.B=L.Y) and ". A head key without a partner gets an empty right side.
      const std::vector<AnsiString> headKeys = SplitTrimmed(FHead.Keys, ',');
      const std::vector<AnsiString> bodyKeys = SplitTrimmed(FBody.Keys, ',');
      AnsiString join;
      for (size_t i = 0; i < headKeys.size(); ++i)
        join += Format(" (%s%s%s%s%s%s)", {FHead.Table, Sep(FHead.Table), headKeys[i] + "=", FBody.Table,
                                           Sep(FBody.Table), i < bodyKeys.size() ? bodyKeys[i] : AnsiString()}) +
                " and ";
      // The line condition becomes a count over the line table, joined through FBodyJoin and the
      // key pairs. The head passes when the count is above zero.
      const AnsiString query = " select count(*) FROM " + DatabaseName + ".." + FBody.Table + " " + FBody.Table +
                               FBodyJoin + " where " + join + " ( " + FBodyCondition + " ) ";
      FCondition = (FHeadCondition.empty() ? AnsiString() : "(" + FHeadCondition + ")" + " and ") + " (" + query +
                   ") > 0 ";
    }
  } else {
    FHeadCondition.clear();
    // Without lines, the memo's lines are joined with CRLF, each keeping the connector it was
    // added with.
    for (int i = 0; i < Memo1->Lines()->Count(); ++i) FHeadCondition += Memo1->Lines()->Strings(i) + "\r\n";
  }
  FOrderBy = OrderFromSortList();
}

void TQBEForm::BBOKClick(TObject*) {
  DoCondition();
  SetModalResult(mrOk);
}

bool TQBEForm::Execute(AnsiString& Condition, AnsiString& OrderBy) {
  if (ShowModal() != mrOk) return false;
  // With no sort list, the head keys give the order.
  OrderBy = Trim(FOrderBy).empty() ? FHead.Keys : FOrderBy;
  // The line condition is used only when chkBody is checked and the simple page is not active.
  const bool withBody = chkBody->Checked() && ExtPageControl1->ActivePage() != tsSimple;
  Condition = QmConverter->ToStorageText(withBody ? FCondition : FHeadCondition);
  return true;
}

void TQBEForm::SetTopRow(int Count) {
  const AnsiString text = IntToStr(Count);
  int index = cbTopRow->Items()->IndexOf(text);
  // A count not yet listed is inserted at the top and selected.
  if (index < 0) {
    cbTopRow->Items()->Insert(0, text);
    index = 0;
  }
  cbTopRow->SetItemIndex(index);
}

// Text that is not a number gives 500.
int TQBEForm::GetTopRow() const { return StrToIntDef(Trim(cbTopRow->Text()), 500); }

// Chooses by the checkbox alone, whichever page is active.
AnsiString TQBEForm::GetCondition() const { return chkBody->Checked() ? FCondition : FHeadCondition; }

// Does the same as Execute without showing the dialog; OrderBy gets no fallback to the keys.
void TQBEForm::BuildCondition(AnsiString& Condition, AnsiString& OrderBy) {
  DoCondition();
  const bool withBody = ExtPageControl1->ActivePage() != tsSimple && chkBody->Checked();
  Condition = QmConverter->ToStorageText(withBody ? FCondition : FHeadCondition);
  OrderBy = FOrderBy;
}

void TQBEForm::cbTopRowKeyPress(TObject*, char& Key) {
  // Only digits and backspace (8) get through.
  if (Key != 8 && (Key < '0' || Key > '9')) Key = 0;
}
