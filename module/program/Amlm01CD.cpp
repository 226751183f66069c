/*
 * Builds the approved-manufacturer data module. The constructor declares the head and line fields,
 * hides the shared audit and user-defined columns, and wires the line events. A supplier code is
 * checked against the supplier master. Supplier plus model must be unique among the lines, and the
 * approval flag dates a line and sets its main-source lock.
 */
#include "module/program/Amlm01CD.h"

#include <cstdio>

#include "module/data/knlBase.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/DateUtils.h"

namespace {

// A field with its caption and display width (0 keeps the size's).
TField* Declare(TDataSet* DataSet, const char* Name, const AnsiString& Caption, int Size, int Width,
                TFieldType Type = ftString) {
  // Float fields pass size 0. An empty caption or a width of 0 leaves the field's own label or
  // width.
  TField* field = DataSet->AddField(Type, Name, Size);
  if (!Caption.empty()) field->SetDisplayLabel(Caption);
  if (Width > 0) field->SetDisplayWidth(Width);
  return field;
}

// The audit, record-version and user-defined columns every maintained table
// carries: present for the server, hidden from the user.
void DeclareHiddenColumns(TDataSet* DataSet) {
  std::vector<TField*> hidden;
  for (const char* name : {"COMPANY", "CREATOR", "USR_GROUP"}) hidden.push_back(Declare(DataSet, name, "", 10, 0));
  hidden.push_back(Declare(DataSet, "CREATE_DATE", "", 17, 23));
  hidden.push_back(Declare(DataSet, "MODIFIER", "", 10, 0));
  hidden.push_back(Declare(DataSet, "MODI_DATE", "", 17, 23));
  hidden.push_back(Declare(DataSet, "FLAG", "", 0, 0, ftFloat));
  // Eight bytes hold "UDF62" and its terminator; i = 7 gives "UDF07" and i = 51 gives "UDF51".
  char name[8];
  for (int i = 1; i <= 12; ++i) {
    std::snprintf(name, sizeof name, "UDF%02d", i);
    // UDF01 to UDF06 are set 20 wide and UDF07 to UDF12 keep their own width; all of them are
    // hidden below.
    hidden.push_back(Declare(DataSet, name, "", 255, i <= 6 ? 20 : 0));
  }
  for (int i = 51; i <= 62; ++i) {
    std::snprintf(name, sizeof name, "UDF%02d", i);
    hidden.push_back(Declare(DataSet, name, "", 0, 0, ftFloat));
  }
  for (TField* field : hidden) field->SetVisible(false);
}

// The supplier master's answer: the short name first, the status thirteenth.
constexpr int kShortNameAt = 1;
// The row's element 0 is the count, so index 13 is the thirteenth value.
constexpr int kStatusAt = 13;

}  // namespace

TdmAmlm01::TdmAmlm01(TComponent* Owner) : TdmDouble(Owner) {
  cdsMain->SetProviderName("pvdMain");
  cdsMainMB001 = Declare(cdsMain, "MB001", "品号"_gb, 20, 20);
  cdsMainMB002 = Declare(cdsMain, "MB002", "品名"_gb, 60, 30);
  cdsMainMB003 = Declare(cdsMain, "MB003", "规格"_gb, 60, 30);
  cdsMainMB004 = Declare(cdsMain, "MB004", "单位"_gb, 4, 4);
  cdsMainMB025 = Declare(cdsMain, "MB025", "属性"_gb, 1, 10);
  cdsMainMB032 = Declare(cdsMain, "MB032", "主供应商"_gb, 10, 10);
  cdsMainMA002C = Declare(cdsMain, "MA002C", "供应商简称"_gb, 20, 20);
  DeclareHiddenColumns(cdsMain);

  cdsBody1MH002 = Declare(cdsBody1, "MH002", "制造商"_gb, 10, 10);
  cdsBody1MH002C = Declare(cdsBody1, "MH002C", "供应商简称"_gb, 20, 20);
  cdsBody1MH003 = Declare(cdsBody1, "MH003", "认可型号"_gb, 20, 20);
  cdsBody1MH004 = Declare(cdsBody1, "MH004", "认可状态"_gb, 1, 1);
  cdsBody1MH005 = Declare(cdsBody1, "MH005", "主要来源"_gb, 1, 1);
  cdsBody1MH006 = Declare(cdsBody1, "MH006", "认可文号"_gb, 20, 20);
  cdsBody1MH007 = Declare(cdsBody1, "MH007", "送样日期"_gb, 8, 10);
  cdsBody1MH008 = Declare(cdsBody1, "MH008", "生效日期"_gb, 8, 10);
  cdsBody1MH009 = Declare(cdsBody1, "MH009", "失效日期"_gb, 8, 10);
  cdsBody1MH010 = Declare(cdsBody1, "MH010", "备注"_gb, 255, 20);
  cdsBody1MH001 = Declare(cdsBody1, "MH001", "品号"_gb, 20, 20);
  cdsBody1MH001->SetVisible(false);
  DeclareHiddenColumns(cdsBody1);

  // Both flags are edited as check boxes over the values "Y" and "N".
  cdsBody1->SetControlType("MH004", "CheckBox", "Y;N");
  cdsBody1->SetControlType("MH005", "CheckBox", "Y;N");
  // The three dates are stored in 8 characters and shown 10 wide, through the VudIvarida base's
  // shared date handlers.
  for (TField* date : {cdsBody1MH007, cdsBody1MH008, cdsBody1MH009}) {
    date->OnGetText = MakeEvent<&VudIvarida::DateFieldGetText>(static_cast<VudIvarida*>(this));
    date->OnSetText = MakeEvent<&VudIvarida::DateFieldSetText>(static_cast<VudIvarida*>(this));
    date->OnValidate = MakeEvent<&VudIvarida::DateFieldValidate>(static_cast<VudIvarida*>(this));
  }
  cdsBody1MH002->OnSetText = MakeEvent<&TdmAmlm01::cdsBody1MH002SetText>(this);
  cdsBody1MH002->OnValidate = MakeEvent<&TdmAmlm01::cdsBody1MH002Validate>(this);
  cdsBody1MH003->OnValidate = MakeEvent<&TdmAmlm01::cdsBody1MH003Validate>(this);
  cdsBody1MH004->OnValidate = MakeEvent<&TdmAmlm01::cdsBody1MH004Validate>(this);
  // Scrolling and cancelling both re-apply the main-source lock for the current line.
  cdsBody1->AfterScroll = MakeEvent<&TdmAmlm01::cdsBody1AfterScroll>(this);
  cdsBody1->AfterCancel = MakeEvent<&TdmAmlm01::cdsBody1AfterCancel>(this);
}

AnsiString TdmAmlm01::LocalToday() { return FormatDateTime("yyyymmdd", Date()); }

void TdmAmlm01::InitBodyRecord() {
  // The base defaults come first, and these values then overwrite them.
  TdmDouble::InitBodyRecord();
  cdsBody1MH004->SetAsString("Y");
  cdsBody1MH005->SetAsString("N");
  cdsBody1MH007->SetAsString(LocalToday());
}

bool TdmAmlm01::RejectBodyPost() {
  // The base class's refusal wins. Otherwise the supplier+model key is checked for the whole line,
  // whichever field changed last.
  if (TdmDouble::RejectBodyPost()) return true;
  if (!IsDuplicateLineKey(cdsBody1MH002, "MH002+MH003")) return false;
  ShowDuplicateLine();
  return true;
}

void TdmAmlm01::ShowDuplicateLine() {
  ShowMessageCode("E", "000002", {cdsBody1MH002->DisplayLabel() + "+" + cdsBody1MH003->DisplayLabel()});
}

void TdmAmlm01::cdsBody1MH002SetText(TField* Sender, const AnsiString& Text) {
  ProviderFieldSetText(Sender, Text, "61");
}

void TdmAmlm01::cdsBody1MH002Validate(TField* Sender) {
  // An empty supplier clears the short name and skips the lookup.
  if (Sender->AsString().empty()) {
    SetFieldValue(cdsBody1MH002C, "", false);
    return;
  }
  Variant row;
  // An unknown code shows error 000001 with the field's caption, then calls Abort.
  if (!GetCodeRow(Sender, "PURMA", VarArrayOf({Sender->AsString()}), "01", row)) {
    ShowMessageCode("E", "000001", {Sender->DisplayLabel()});
    Abort();
  }
  // Element 0 counts the values; a row too short for a status has none.
  const std::vector<Variant>& values = row.Array().Elements();
  // With 14 elements the count is 13, so the status at index 13 is read. With 13 elements the
  // count is 12, so there is no status, but the short name at index 1 still fills.
  const int count = static_cast<int>(values.size()) - 1;
  const AnsiString status = count >= kStatusAt ? VarToStr(values[kStatusAt]) : AnsiString();
#if VELMORA_OLDER_HOST
  // An undefined VELMORA_OLDER_HOST counts as 0 here. So only the older-host build merely warns on
  // status "2"; the current build calls Stop instead.
  if (status == "2") ShowMessageCode("W", "100053");
#else
  if (status == "2") Stop("200135");
#endif
  if (status == "3") Stop("100174");
  if (count >= kShortNameAt) SetFieldValue(cdsBody1MH002C, VarToStr(values[kShortNameAt]), false);
}

void TdmAmlm01::cdsBody1MH003Validate(TField* Sender) {
  // A duplicate is refused as soon as the model is entered, with the same message as at posting.
  if (!IsDuplicateLineKey(Sender, "MH002+MH003")) return;
  ShowDuplicateLine();
  Abort();
}

void TdmAmlm01::cdsBody1MH004Validate(TField* Sender) {
  // The flag is unlocked first, so a line that is approved again gets an editable main-source flag
  // back.
  cdsBody1MH005->SetReadOnly(false);
  // "Y" sets the effective date MH008 to today. Any other value forces main source to "N", locks
  // it, and sets the expiry date MH009 to today.
  if (Sender->AsString() == "Y") {
    cdsBody1MH008->SetAsString(LocalToday());
    return;
  }
  cdsBody1MH005->SetAsString("N");
  cdsBody1MH005->SetReadOnly(true);
  cdsBody1MH009->SetAsString(LocalToday());
}

void TdmAmlm01::cdsBody1AfterScroll(TDataSet* DataSet) {
  TdmDouble::cdsBody1AfterScroll(DataSet);
  LockMainSourceOfWithdrawnLine();
}

// A cancelled line is shown as it was: its lock follows its approval again.
void TdmAmlm01::cdsBody1AfterCancel(TDataSet*) { LockMainSourceOfWithdrawnLine(); }

void TdmAmlm01::LockMainSourceOfWithdrawnLine() {
  // This runs only while EditState is non-zero. The lock holds only when MH004 is exactly "N".
  if (EditState() != 0) cdsBody1MH005->SetReadOnly(cdsBody1MH004->AsString() == "N");
}
