/*
 * Connects a data module to an application server and a lookup server, owns the client datasets
 * and data sources it creates, and gives their fields the text handlers used to show and enter
 * stored values. Saving runs in three steps: StampAuditColumns writes the audit columns and a
 * negative pending version into FLAG while a record is edited; ApplyDataSet turns every pending
 * FLAG positive through ForEachRecord, nested lines included, before ApplyUpdates; and
 * UnsettleFlags turns them back when the apply fails or raises. The date, time, month, year,
 * duration and percentage handlers convert between the typed layout chosen by DateFormat and
 * DateSeparator and a fixed stored form. Text fields pass through the form's display and storage
 * conversion, and code fields can be looked up while typing or checked for existence through the
 * broker.
 */
#include "module/data/RozudorCD.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "module/data/knlBase.h"
#include "module/environment/LibStrs.h"
#include "module/environment/VelmoraINI.h"
#include "module/language/LanguageController.h"
#include "module/server/Brokers.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/net/ObjectClient.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/DateUtils.h"
#include "platform/sys/Format.h"
#include "platform/sys/StrUtils.h"

IDataModuleOwner::~IDataModuleOwner() = default;

// A null dataset counts as not editing, so the field validators below accept any value outside
// edit or insert.
bool IsEditing(const TDataSet* DataSet) {
  return DataSet && (DataSet->State() == dsEdit || DataSet->State() == dsInsert);
}

namespace {

// The columns IsAuditColumn matches, ignoring case.
const char* const kAuditColumns[] = {"COMPANY", "CREATOR", "USR_GROUP", "CREATE_DATE", "MODIFIER", "MODI_DATE", "FLAG"};

// Only real date and date-time fields hold a TDateTime; other fields handled as dates hold their
// value as stored text.
bool IsDateType(const TField* Field) {
  return Field->DataType() == ftDate || Field->DataType() == ftDateTime;
}

// The text before the first Sep and the rest after it (all of Text and ""
// when Sep does not occur).
std::pair<AnsiString, AnsiString> SplitAt(const AnsiString& Text, const AnsiString& Sep) {
  const size_t at = Sep.empty() ? AnsiString::npos : Text.find(Sep);
  if (at == AnsiString::npos) return {Text, ""};
  return {Text.substr(0, at), Text.substr(at + Sep.size())};
}

// The N-th (1-based) Sep-separated part of Text, trimmed, read as an
// integer; Fallback when it is not a number.
int PartAsInt(const AnsiString& Text, const AnsiString& Sep, int N, int Fallback) {
  return StrToIntDef(Trim(GetToken(Text, Sep, N)), Fallback);
}

// Pads on the left with zeros and never cuts: "5" at width 2 gives "05", and "12345" at width 4
// stays as it is.
AnsiString LeftPad(const AnsiString& Text, size_t Width) {
  return Text.size() >= Width ? Text : AnsiString(Width - Text.size(), '0') + Text;
}

// The year digits of a year shown in Layout: four digits, or counted from
// 1912 with at least two (layout 4) or three (layout 5) digits.
AnsiString YearForLayout(int Layout, int Year) {
  if (Layout == 4) return IntToStr(Year - 1911);
  if (Layout == 5) return Format("%.3d", {Year - 1911});
  return Format("%.4d", {Year});
}

// The year's digit positions in an edit mask, one '9' per digit that YearForLayout produces for
// the same layout.
AnsiString YearMaskPart(int Layout) {
  if (Layout == 4) return "99";
  if (Layout == 5) return "999";
  return "9999";
}

// The first value of the first row of a row set (an array of row arrays or
// a two-dimensional array); unassigned when there is none.
Variant FirstCell(const Variant& Rows) {
  if (!Rows.IsArray()) return Variant();
  const TVarArray& array = Rows.Array();
  if (array.ElementCount() == 0) return Variant();
  if (array.DimCount() == 2) return array.Elements().front();
  const Variant& row = array.Elements().front();
  if (!row.IsArray()) return Variant();
  const TVarArray& cells = row.Array();
  return cells.ElementCount() == 0 ? Variant() : cells.Elements().front();
}

}  // namespace

// MIDAS is the application-server connection and scLookUpData is the lookup connection; both start
// at the local host and are pointed at the configured server by ConnectToServer.
VudIvarida::VudIvarida(TComponent* Owner) : TDataModule(Owner) {
  SOB = new TSimpleObjectBroker;
  MIDAS = new TSocketConnection;
  MIDAS->SetName("MIDAS");
  MIDAS->SetServerName("AppSv01S.Class1");
  MIDAS->SetAddress("127.0.0.1");
  scLookUpData = new TSocketConnection;
  scLookUpData->SetName("scLookUpData");
  scLookUpData->SetServerName("F2WindowS.Class1");
  scLookUpData->SetServerGUID("{BB19C8CE-93C6-11D2-B924-0080C8938389}");
  scLookUpData->SetAddress("127.0.0.1");
  // Made through AddDataSet, so the module closes and deletes it with every other dataset it made.
  cdsSaveCondition = AddDataSet("cdsSaveCondition");
  cdsSaveCondition->SetProviderName("pvdConSave");
  cdsSaveCondition->AddIndex("Index1", "NCONDITION;CREATOR;PROGRAMME");
  cdsSaveCondition->SetValidateWithMask(true);
  SendUserFlag = true;
}

// Data sources are deleted before the datasets they point to, and the connections only after all
// datasets.
VudIvarida::~VudIvarida() {
  // Lines go before their heads: close the datasets last first.
  for (auto it = FDataSets.rbegin(); it != FDataSets.rend(); ++it) (*it)->Close();
  for (auto it = FDataSources.rbegin(); it != FDataSources.rend(); ++it) delete *it;
  for (auto it = FDataSets.rbegin(); it != FDataSets.rend(); ++it) delete *it;
  delete scLookUpData;
  delete MIDAS;
  delete SOB;
}

// The module owns the returned dataset, and the destructor frees it, so callers must not delete
// it.
TClientDataSet* VudIvarida::AddDataSet(const AnsiString& Name) {
  auto* dataSet = new TClientDataSet;
  dataSet->SetName(Name);
  FDataSets.push_back(dataSet);
  return dataSet;
}

TDataSource* VudIvarida::AddDataSource(const AnsiString& Name, TDataSet* DataSet) {
  auto* source = new TDataSource;
  source->SetName(Name);
  source->SetDataSet(DataSet);
  FDataSources.push_back(source);
  return source;
}

// Returns the first dataset whose name matches, ignoring case, or null when none does.
TClientDataSet* VudIvarida::FindDataSet(std::string_view Name) const {
  for (TClientDataSet* d : FDataSets)
    if (SameText(d->Name(), Name, CP_ACP)) return d;
  return nullptr;
}

// ---- virtual operations ------------------------------------------------------

void VudIvarida::InitNewRecord() {}

// Does nothing outside edit or insert, or without a broker. An inserted record gets the company,
// creator, group, creation date and FLAG -1; an edited one gets the modifier, date and the next
// pending version.
void VudIvarida::StampAuditColumns(TDataSet* DataSet) {
  if (!DataSet || !IsEditing(DataSet) || !FBroker) return;
  TField* flag = DataSet->FindField("FLAG");
  // A negative FLAG means the record is already stamped for this save.
  const int version = flag && !flag->IsNull() ? static_cast<int>(flag->AsFloat()) : 0;
  if (version < 0) return;
  auto write = [DataSet](const char* name, const AnsiString& text) {
    SetFieldValue(DataSet->FindField(name), text, true);
  };
  if (DataSet->State() == dsInsert) {
    write("COMPANY", FBroker->FCompanyCode);
    write("CREATOR", FBroker->FUserCode);
    write("CREATE_DATE", ServerToday);
    write("USR_GROUP", FBroker->FUserGroup);
    write("FLAG", "-1");
  } else {
    write("MODIFIER", FBroker->FUserCode);
    write("MODI_DATE", ServerToday);
    // The next version counts from the version read from the server, not
    // from a value settled by an earlier attempt of this save: the server
    // gives the row its read version + 1, and so must the client, however
    // often the record was stamped (999 stamps 0, which looks settled).
    write("FLAG", IntToStr(PendingVersion(flag, version)));
  }
}

// The version comes from the value last read from the server (OldValue), falling back to Current
// for a new record. Read 5 gives -6, read 0 gives -1.
int VudIvarida::PendingVersion(TField* Flag, int Current) {
  const Variant read = Flag ? Flag->OldValue() : Variant();
  const int version = read.IsEmptyOrNull() ? Current : static_cast<int>(read.AsDouble());
  return -((version + 1) % 1000);
}

// Has nothing to open here and returns false; ConnectToServer calls it after login, so a data
// module that holds main data opens it by overriding this.
bool VudIvarida::OpenMainData() { return false; }

// A local-host address creates the server object in-process from ProgId; any other address opens
// the socket. An already connected connection is left alone.
void VudIvarida::OpenConnection(TSocketConnection* Connection, const AnsiString& ProgId) {
  if (Connection->Connected()) return;
  if (Connection->Address() == "127.0.0.1")
    Connection->SetAppServer(CreateOleObject(ProgId));
  else
    Connection->Open();
}

// Reads the server list from the settings, reconnects MIDAS, logs in with the broker's program,
// user, company and database, and only on a login result of 0 loads the server data, connects the
// lookup server and opens the main and nested data. Without a server list, the address is empty
// and the port is 211.
bool VudIvarida::ConnectToServer() {
  if (!FBroker) throw EInvalidOperation("QMR DLL Internal Error : the data module has no server broker");
  AnsiString address;
  int port = 211;
  std::vector<TServerAddress> alternates;
  {
    TVelmoraIniC settings;
    if (settings.FError.empty() && settings.FServers.IsArray() &&
        VarArrayHighBound(settings.FServers, 2) >= 0) {
      // Row 0 of the first dimension holds addresses and row 1 holds ports; column 0 is the server
      // asked first.
      address = VarToStr(settings.FServers.At({0, 0}));
      port = settings.FServers.At({1, 0}).AsInteger();
      // The first server is the one asked; the others stand in, in order,
      // when it refuses the connection.
      alternates = ServerAddresses(settings.FServers);
      // The list from ServerAddresses can begin with the primary server itself; it is dropped so
      // the first fallback is a different server.
      if (!alternates.empty() && alternates.front().Address == address && alternates.front().Port == port)
        alternates.erase(alternates.begin());
    }
  }
  MIDAS->Close();
  // The old provider wrapper holds the previous AppServer and is released before the connection is
  // pointed elsewhere.
  FRemoteServer.reset();
  MIDAS->SetAddress(address);
  MIDAS->SetPort(port);
  MIDAS->SetAlternateServers(alternates);
  MIDAS->SetObjectBroker(nullptr);
  OpenConnection(MIDAS, "AppSv01S.Class1");
  AppServer = MIDAS->AppServer();
  FRemoteServer = std::make_unique<TDispatchProviderServer>(AppServer);
  // Each save-condition request goes through the wrapper of the newly connected server.
  cdsSaveCondition->SetRemoteServer(FRemoteServer.get());

  // Stays -1 when the connection gave no dispatch interface, which counts as a refused login.
  int login = -1;
  if (AppServer.IsDispatch()) {
    const Variant args = VarArrayOf({UpperCase(FBroker->FProgramCode), FBroker->FUserCode, FBroker->FCompanyCode,
                                     FBroker->FDatabase, SendUserFlag, FBroker->FProgramFlag});
    login = AppServer.Invoke("Connect", args).AsInteger();
  }
  // A refused login has no session behind it: nothing further would be
  // answered, so the connection stops here.
  if (login != 0) return false;
  FBroker->FServerData->SetText(VarToStr(AppServer.Invoke("SvrData")));
  ConnectLookupServer();
  OpenMainData();
  OpenNestedDataSets();
  return true;
}

// Uses the same address, port and fallback servers as MIDAS, so it must run after MIDAS is
// connected.
bool VudIvarida::ConnectLookupServer() {
  scLookUpData->Close();
  scLookUpData->SetAddress(MIDAS->Address());
  scLookUpData->SetPort(MIDAS->Port());
  scLookUpData->SetAlternateServers(MIDAS->AlternateServers());
  scLookUpData->SetObjectBroker(nullptr);
  OpenConnection(scLookUpData, "F2WindowS.Class1");
  return true;
}

// Settles every pending FLAG first, so the versions sent are the positive ones the server will
// store. ApplyUpdates(0) stops at the first error, and the result is true only when it reports no
// errors. A raised error is logged, the flags are unsettled and the error is raised again.
bool VudIvarida::ApplyDataSet(TClientDataSet* DataSet) {
  SettleFlags(DataSet, true);
  if (IsEditing(DataSet)) DataSet->Post();
  bool applied = false;
  try {
    applied = DataSet->ApplyUpdates(0) == 0;
  } catch (const std::exception& e) {
    LogError("Class knlRozudor-311", e.what());
    UnsettleFlags(DataSet);
    throw;
  }
  // Nothing was stored: the pending records keep the versions they were
  // stamped with, ready for the next attempt.
  if (!applied) UnsettleFlags(DataSet);
  return applied;
}

// A dataset nested in a dataset field can open only after its master is open, which is why this
// runs after OpenMainData.
void VudIvarida::OpenNestedDataSets() {
  for (TClientDataSet* d : FDataSets)
    if (d->DataSetField() && !d->Active()) d->Open();
}

// ---- settings and services ---------------------------------------------------

void VudIvarida::LoadDateSettings() {
  // DateFormat falls back to layout 1 when the parameter is empty or not a number.
  DateFormat = StrToIntDef(Trim(SystemParam("SYS001")), 1);
  DateSeparator = SystemParam("SYS002");
}

// Without a server interface, ServerToday keeps its previous value; when the call raises, the
// local date in yyyymmdd form takes its place.
void VudIvarida::RefreshServerToday() {
  if (!AppServer.IsDispatch()) return;
  try {
    ServerToday = VarToStr(AppServer.Invoke("Whatis", "TODAY"));
  } catch (const std::exception&) {
    ServerToday = FormatDateTime("yyyymmdd", Date());
  }
}

// Empty without a broker.
AnsiString VudIvarida::ServerValue(const AnsiString& Name) const {
  return FBroker ? FBroker->FServerData->Values(Name) : AnsiString();
}

AnsiString VudIvarida::SystemParam(const AnsiString& Name) const {
  AnsiString value;
  if (FBroker) FBroker->GetSystemParam(Name, value);
  return value;
}

// Without a broker, no message is shown and 0 is returned, which callers such as CheckCode read as
// a refusal.
int VudIvarida::ShowMessageCode(const AnsiString& Type, const AnsiString& Code, const std::vector<AnsiString>& Args) {
  if (!FBroker) return 0;
  std::vector<TVarRec> args(Args.begin(), Args.end());
  return FBroker->ShowMessageCode(Type, Code, std::span<const TVarRec>(args), 936, false, 2);
}

// Shows the error message, then Abort ends the running operation, so no caller step after Stop
// runs.
void VudIvarida::Stop(const AnsiString& Code) {
  ShowMessageCode("E", Code);
  Abort();
}

// Any failure to load the text gives Default instead of an error.
AnsiString VudIvarida::LangText(const AnsiString& Section, const AnsiString& Name, const AnsiString& Default) const {
  AnsiString text;
  try {
    LoadLangText(dtClient, Section, Name, text, Default);
  } catch (const std::exception&) {
    text = Default;
  }
  return text;
}

void VudIvarida::LogError(const AnsiString& Name, const AnsiString& Text) const {
  WriteAlertLog(Name, Text, "D");
}

// Without a form, the text is returned unchanged; ToStorageText does the same.
AnsiString VudIvarida::ToDisplayText(const AnsiString& Text) const {
  return FForm ? FForm->ToDisplayText(Text) : Text;
}

AnsiString VudIvarida::ToStorageText(const AnsiString& Text) const {
  return FForm ? FForm->ToStorageText(Text) : Text;
}

// ---- audit columns and record version ----------------------------------------

bool VudIvarida::IsAuditColumn(std::string_view Name) {
  // Case-insensitive, so "flag" and "FLAG" both match.
  for (const char* column : kAuditColumns)
    if (SameText(Name, column, CP_ACP)) return true;
  return false;
}

// Settling and unsettling write FLAG as stamping does: past the read-only
// the shown audit columns carry.
void VudIvarida::SettleRecord(TDataSet* DataSet) {
  // Only a pending (negative) FLAG is turned into its positive version: -6 becomes 6 and -1
  // becomes 1. A null or missing FLAG is left alone.
  TField* flag = DataSet->FindField("FLAG");
  if (!flag || flag->IsNull() || flag->AsFloat() >= 0) return;
  DataSet->Edit();
  SetFieldValue(flag, IntToStr(static_cast<int>(-flag->AsFloat())), false);
  DataSet->Post();
}

void VudIvarida::UnsettleRecord(TDataSet* DataSet) {
  TField* flag = DataSet->FindField("FLAG");
  // Only a settled (non-negative) FLAG on a record still pending as modified or inserted goes
  // back. An insert returns to -1, and an edit returns to its pending version: read 5, settled 6,
  // gives -6 again. A pending value of 0 equals a settled 0, so nothing is written.
  if (!flag || flag->IsNull() || flag->AsFloat() < 0) return;
  const TUpdateStatus status = DataSet->UpdateStatus();
  if (status != TUpdateStatus::usModified && status != TUpdateStatus::usInserted) return;
  const int settled = static_cast<int>(flag->AsFloat());
  const int pending = status == TUpdateStatus::usInserted ? -1 : PendingVersion(flag, settled);
  if (pending == settled) return;
  DataSet->Edit();
  SetFieldValue(flag, IntToStr(pending), false);
  DataSet->Post();
}

// Each active dataset reached through a dataset field of the current record is walked as nested
// lines, so a head's lines are visited before the head itself.
void VudIvarida::ForEachNestedOf(TDataSet* DataSet, const TRecordStep& Step) {
  for (TField* field : DataSet->FieldList()) {
    auto* holder = dynamic_cast<TDataSetField*>(field);
    if (!holder) continue;
    TDataSet* lines = holder->NestedDataSet();
    if (lines && lines->Active()) ForEachRecord(lines, true, Step);
  }
}

// The dataset's events are detached for the walk and restored on both normal exit and error, so
// Step can post without firing them. A nested line dataset has a pending edit posted and is walked
// from its last record to its first, with controls disabled; any other dataset is handled at its
// current record only.
void VudIvarida::ForEachRecord(TDataSet* DataSet, bool Nested, const TRecordStep& Step) {
  if (!DataSet || !DataSet->Active()) return;
  TDataSetEventSet saved;
  DetachDataSetEvents(DataSet, saved);
  const bool lines = Nested && DataSet->DataSetField();
  if (lines) DataSet->DisableControls();
  try {
    if (lines) {
      if (IsEditing(DataSet)) DataSet->Post();
      DataSet->Last();
      while (!DataSet->IsEmpty()) {
        ForEachNestedOf(DataSet, Step);
        Step(DataSet);
        // Stops at the first record; a dataset that never reports Bof still ends once RecNo
        // reaches 1.
        if (DataSet->Bof() || DataSet->RecNo() <= 1) break;
        DataSet->Prior();
      }
    } else {
      ForEachNestedOf(DataSet, Step);
      Step(DataSet);
    }
  } catch (...) {
    if (lines) DataSet->EnableControls();
    RestoreDataSetEvents(DataSet, saved);
    throw;
  }
  if (lines) DataSet->EnableControls();
  RestoreDataSetEvents(DataSet, saved);
}

bool VudIvarida::SettleFlags(TDataSet* DataSet, bool Nested) {
  // Always returns true.
  ForEachRecord(DataSet, Nested, [this](TDataSet* d) { SettleRecord(d); });
  return true;
}

void VudIvarida::UnsettleFlags(TDataSet* DataSet) {
  ForEachRecord(DataSet, true, [this](TDataSet* d) { UnsettleRecord(d); });
}

// Gives each null, writable data field of a text type an empty string and each null integer or
// float field 0. The field's OnValidate is removed while the value is set, so no validator runs,
// and it is put back even when setting raises.
void VudIvarida::FillNullDefaults(TDataSet* DataSet) {
  if (!DataSet) return;
  for (TField* field : DataSet->FieldList()) {
    if (!field->IsDataField() || !field->IsNull() || field->ReadOnly()) continue;
    const TFieldType type = field->DataType();
    const bool text = type == ftString || type == ftFixedChar || type == ftWideString || type == ftMemo;
    const bool number = type == ftSmallint || type == ftInteger || type == ftFloat;
    if (!text && !number) continue;
    const TFieldNotifyEvent validate = field->OnValidate;
    field->OnValidate.Clear();
    try {
      if (text)
        field->SetAsString("");
      else
        field->SetAsInteger(0);
    } catch (...) {
      field->OnValidate = validate;
      throw;
    }
    field->OnValidate = validate;
  }
}

void VudIvarida::LabelAuditColumns(TDataSet* DataSet) {
  if (!DataSet) return;
  static const struct {
    const char* Column;
    const char* Key;
    const char* Default;
  } kLabels[] = {
      {"COMPANY", "sCompany", "公司编号"}, {"CREATOR", "sCreator", "录入者"},
      {"USR_GROUP", "sGroup", "组编号"},   {"CREATE_DATE", "sCreateDate", "录入日期"},
      {"MODIFIER", "sModifier", "更改者"}, {"MODI_DATE", "sModiDate", "更改日期"},
      {"FLAG", "sFlag", "标识"},
  };
  // Controls are disabled so the grid redraws once after all labels change.
  DataSet->DisableControls();
  for (const auto& l : kLabels) {
    TField* field = DataSet->FindField(l.Column);
    if (!field) continue;
    // The key is looked up in the language text, with the built-in default label used when it is
    // missing.
    field->SetDisplayLabel(LangText("VudIvarida", l.Key, operator""_gb(l.Default, std::strlen(l.Default))));
    // Both date columns are shown as date and time through DateTimeFieldGetText.
    if (SameText(l.Column, "CREATE_DATE", CP_ACP) || SameText(l.Column, "MODI_DATE", CP_ACP))
      field->OnGetText = MakeEvent<&VudIvarida::DateTimeFieldGetText>(this);
  }
  DataSet->EnableControls();
}

// Each single quote is doubled inside the quotes: O'Hara gives 'O''Hara'.
AnsiString VudIvarida::QuotedSql(const AnsiString& Text) {
  AnsiString quoted = "'";
  for (char c : Text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

// Numeric, date, time, byte and auto-increment values go in unquoted as their text; every other
// type is quoted.
AnsiString VudIvarida::SqlLiteral(const TField* Field) {
  switch (Field->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD:
    case ftDate: case ftTime: case ftDateTime: case ftBytes: case ftAutoInc: case ftLargeint:
      return Field->AsString();
    default:
      // The stored text, never the display conversion: the condition runs
      // against the database's own code page.
      return QuotedSql(Field->AsString());
  }
}

// Joins "alias=value" with " and " for each key field present in DataSet; missing fields are
// skipped, and Where is empty when none match. For example, KeyFields "a.ID,NAME" with TableAlias
// "t" gives "a.ID=5 and t.NAME='x'": a name that already holds a dot keeps its own alias, and the
// field is looked up by the part after the last dot.
void VudIvarida::BuildKeyCondition(TDataSet* DataSet, const AnsiString& KeyFields, AnsiString& Where,
                                   const AnsiString& TableAlias, const AnsiString& AliasFields) {
  Where.clear();
  if (!DataSet) return;
  const AnsiString aliases = AliasFields.empty() ? KeyFields : AliasFields;
  const int count = CountTokens(KeyFields, ",");
  for (int i = 1; i <= count; ++i) {
    AnsiString name = Trim(GetToken(KeyFields, ",", i));
    if (const size_t dot = name.rfind('.'); dot != AnsiString::npos) name = name.substr(dot + 1);
    TField* field = DataSet->FindField(name);
    if (!field) continue;
    // AliasFields pairs with KeyFields by position; a missing alias falls back to the field's own
    // name.
    AnsiString alias = Trim(GetToken(aliases, ",", i));
    if (alias.empty()) alias = name;
    if (alias.find('.') == AnsiString::npos && !TableAlias.empty()) alias = TableAlias + "." + alias;
    Where = Format("%s%s%s=%s", {Where, Where.empty() ? "" : " and ", alias, SqlLiteral(field)});
  }
}

// ---- dates ---------------------------------------------------------------------

void VudIvarida::DateFieldGetText(TField* Sender, AnsiString& Text, bool) {
  Text.clear();
  if (Sender->IsNull()) return;
  // Text-stored dates are converted with StoredToDate before they are laid out.
  const TDateTime date = IsDateType(Sender) ? Sender->AsDateTime() : StoredToDate(Sender->AsString());
  DateToText(DateFormat, DateSeparator, Text, date);
}

// A real date field is cleared when the text does not parse or gives no positive date. A
// text-stored date is stored in its stored form, and a stored result of "0" means no date, so the
// field is emptied.
void VudIvarida::DateFieldSetText(TField* Sender, const AnsiString& Text) {
  if (IsDateType(Sender)) {
    TDateTime date = 0;
    try {
      date = TextToDate(Text, DateFormat, DateSeparator);
    } catch (const EConvertError&) {
      date = 0;
    }
    if (date > 0)
      Sender->SetAsDateTime(date);
    else
      Sender->Clear();
    return;
  }
  AnsiString stored;
  TextToStoredDate(Trim(Text), DateFormat, DateSeparator, stored);
  // A date is taken only whole: the mask's text with a position left blank
  // ("2025/12/3 ") is a date half typed, and digits that make no date
  // ("2011/03") are no date either; neither is cleared or guessed.
  if (HasUnfilledDatePosition(Text) || (stored == "0" && HasNonZeroDigit(Text))) Stop("000005");
  Sender->SetAsString(stored == "0" ? AnsiString() : stored);
}

bool VudIvarida::HasUnfilledDatePosition(const AnsiString& Text) const {
  // The mask's own shape: digit positions and the separator's, as typed into
  // a masked editor; any other text is the user's own layout.
  const AnsiString mask = DateFieldEditMask();
  // With layout 1 and separator "/" the mask is "9999/99/99;1; ", so the shape is "9999/99/99".
  // "2025/12/3 " has the same length, digits and a blank at a '9' position, so it gives true. A
  // wholly blank mask text gives false: it is an empty date, not a half-typed one.
  const AnsiString shape = mask.substr(0, mask.find(';'));
  if (Text.size() != shape.size()) return false;
  bool anyDigit = false, anyBlank = false;
  for (size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] != '9') continue;
    if (Text[i] == ' ' || Text[i] == '_')
      anyBlank = true;
    else
      anyDigit = true;
  }
  return anyDigit && anyBlank;
}

bool VudIvarida::HasNonZeroDigit(const AnsiString& Text) {
  return std::any_of(Text.begin(), Text.end(), [](char c) { return c >= '1' && c <= '9'; });
}

// Real date fields are checked by their own type; only text-stored dates are tested here.
void VudIvarida::DateFieldValidate(TField* Sender) {
  if (!IsEditing(Sender->DataSet()) || IsDateType(Sender)) return;
  if (!IsValidStoredDate(Sender->AsString())) Stop("000005");
}

AnsiString VudIvarida::DateFieldEditMask() const {
  const AnsiString year = YearMaskPart(DateFormat);
  const AnsiString& s = DateSeparator;
  // Layouts 2 and 3 put the year last; the others put it first. Layout 4 with "/" gives
  // "99/99/99;1; ".
  if (DateFormat == 2 || DateFormat == 3) return "99" + s + "99" + s + year + ";1; ";
  return year + s + "99" + s + "99" + ";1; ";
}

void VudIvarida::DateTimeFieldGetText(TField* Sender, AnsiString& Text, bool) {
  Text.clear();
  if (Sender->IsNull()) return;
  const TDateTime value = IsDateType(Sender) ? Sender->AsDateTime() : StoredToDateTime(Sender->AsString());
  // A stored text that converts to 0 is shown as blank rather than as a zero date.
  if (value == 0) return;
  DateTimeToText(DateFormat, DateSeparator, Text, value);
}

// ---- times, days, months -------------------------------------------------------

void VudIvarida::TimeFieldGetText(TField* Sender, AnsiString& Text, bool) {
  Text.clear();
  if (Sender->IsNull()) return;
  Text = Sender->AsString();
  // The stored HHMM gets a colon after the hour: "0930" shows as "09:30".
  if (Text.size() >= 2) Text.insert(2, ":");
}

void VudIvarida::TimeFieldSetText(TField* Sender, const AnsiString& Text) {
  // An untouched time mask means no value, so the field is emptied.
  if (Text == "  :  ") {
    Sender->SetAsString("");
    return;
  }
  // Missing or non-numeric parts count as 0: "9:5" stores "0905" and "9" stores "0900".
  Sender->SetAsString(Format("%.2d%.2d", {PartAsInt(Text, ":", 1, 0), PartAsInt(Text, ":", 2, 0)}));
}

void VudIvarida::TimeFieldValidate(TField* Sender) {
  if (!IsEditing(Sender->DataSet())) return;
  const AnsiString value = Sender->AsString();
  if (value.empty()) return;
  if (value.size() != 4) Stop("100187");
  // Strict on purpose: a non-digit is a conversion error, not a wrong time.
  const int hours = StrToInt(Copy(value, 1, 2));
  const int minutes = StrToInt(Copy(value, 3, 2));
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) Stop("100187");
}

// A non-empty day is padded to two digits ("7" stores "07"); text that is not a number raises the
// conversion error of StrToInt.
void VudIvarida::DayFieldSetText(TField* Sender, const AnsiString& Text) {
  const AnsiString text = Trim(Text);
  Sender->SetAsString(text.empty() ? AnsiString() : Format("%.2d", {StrToInt(text)}));
}

// Only the range 1 to 31 is checked; the month is not considered.
void VudIvarida::DayFieldValidate(TField* Sender) {
  if (!IsEditing(Sender->DataSet()) || Sender->AsString().empty()) return;
  const int day = StrToInt(Trim(Sender->AsString()));
  if (day < 1 || day > 31) Stop("000005");
}

// A month is stored like a day: two digits, zero-padded.
void VudIvarida::MonthFieldSetText(TField* Sender, const AnsiString& Text) { DayFieldSetText(Sender, Text); }

void VudIvarida::MonthFieldValidate(TField* Sender) {
  if (!IsEditing(Sender->DataSet()) || Sender->AsString().empty()) return;
  const int month = StrToInt(Trim(Sender->AsString()));
  if (month < 1 || month > 12) Stop("100002");
}

// ---- month-day, year-month, year -----------------------------------------------

void VudIvarida::MDFieldGetText(TField* Sender, AnsiString& Text, bool) {
  Text.clear();
  const AnsiString value = Sender->AsString();
  if (Sender->IsNull() || value.empty()) return;
  const AnsiString month = Copy(value, 1, 2), day = Copy(value, 3, 2);
  // The field is stored as MMDD; layout 3 shows the day first, and every other layout shows the
  // month first.
  Text = DateFormat == 3 ? day + DateSeparator + month : month + DateSeparator + day;
}

void VudIvarida::MDFieldSetText(TField* Sender, const AnsiString& Text) {
  if (Text == "  " + DateSeparator + "  ") {
    Sender->SetAsString("");
    return;
  }
  const int first = PartAsInt(Text, DateSeparator, 1, 0), second = PartAsInt(Text, DateSeparator, 2, 0);
  // In layout 3, "25/12" stores month 12 and day 25 as "1225".
  const int month = DateFormat == 3 ? second : first, day = DateFormat == 3 ? first : second;
  Sender->SetAsString(Format("%.2d%.2d", {month, day}));
}

void VudIvarida::MDFieldValidate(TField* Sender) {
  if (!IsEditing(Sender->DataSet()) || Sender->AsString().empty()) return;
  // The local clock's year decides whether 29 February exists.
  if (!IsValidStoredDate(Format("%.4d", {YearOf(Date())}) + Sender->AsString())) Stop("000005");
}

AnsiString VudIvarida::MDFieldEditMask() const { return "99" + DateSeparator + "99;1; "; }

void VudIvarida::YMFieldGetText(TField* Sender, AnsiString& Text, bool) {
  Text.clear();
  const AnsiString value = Sender->AsString();
  if (Sender->IsNull() || Trim(value).empty()) return;
  // Stored as YYYYMM, so the year is characters 1 to 4 and the month characters 5 to 6.
  const AnsiString year = Copy(value, 1, 4), month = Copy(value, 5, 2);
  if (year <= "0" || month <= "0") return;
  int y = 0;
  if (!TryStrToInt(year, y)) return;
  switch (DateFormat) {
    case 1: Text = Format("%.4d", {y}) + DateSeparator + month; break;
    case 2: case 3: Text = month + DateSeparator + Format("%.4d", {y}); break;
    // Layouts 4 and 5 count the year from 1912: 202505 shows as "114/05" in layout 4.
    case 4: case 5: Text = YearForLayout(DateFormat, y) + DateSeparator + month; break;
    default: break;
  }
}

// The text is split at the first separator, and the year and month are taken in the order the
// layout shows them. Layouts 4 and 5 add 1911 back: "114/5" stores "202505". When either part is
// missing, or the layout is unknown, the field is emptied.
void VudIvarida::YMFieldSetText(TField* Sender, const AnsiString& Text) {
  auto [first, second] = SplitAt(Trim(Text), DateSeparator);
  first = Trim(first);
  second = Trim(second);
  AnsiString stored;
  if (first > "0" && second > "0") {
    AnsiString year, month;
    int offset = 0;
    switch (DateFormat) {
      case 1: year = first; month = second; break;
      case 2: case 3: month = first; year = second; break;
      case 4: case 5: year = first; month = second; offset = 1911; break;
      default: break;
    }
    if (!year.empty()) stored = LeftPad(IntToStr(StrToIntDef(year, 0) + offset), 4) + LeftPad(month, 2);
  }
  Sender->SetAsString(stored);
}

void VudIvarida::YMFieldValidate(TField* Sender) {
  if (!IsEditing(Sender->DataSet())) return;
  const AnsiString value = Sender->AsString();
  if (value.empty()) return;
  // A value shorter than six characters counts as year 0 and fails the year range.
  const bool shortValue = value.size() < 6;
  const int year = shortValue ? 0 : StrToInt(Copy(value, 1, 4));
  // Years from 1753 to 9999 are accepted.
  if (year < 1753 || year > 9999) Stop("200820");
  const int month = StrToInt(Copy(value, 5, 2));
  if (month < 1 || month > 12) Stop("100002");
}

AnsiString VudIvarida::YMFieldEditMask() const {
  const AnsiString year = YearMaskPart(DateFormat);
  // Follows the same year-first or year-last order as YMFieldGetText, with the year's digits from
  // YearMaskPart.
  if (DateFormat == 2 || DateFormat == 3) return "99" + DateSeparator + year + ";1; ";
  return year + DateSeparator + "99;1; ";
}

void VudIvarida::YearFieldGetText(TField* Sender, AnsiString& Text, bool) {
  Text.clear();
  const AnsiString value = Sender->AsString();
  if (Sender->IsNull() || Trim(value).empty()) return;
  const AnsiString year = Copy(value, 1, 4);
  int y = 0;
  // Outside layouts 1 to 5 the year is shown blank.
  if (year <= "0" || !TryStrToInt(year, y) || DateFormat < 1 || DateFormat > 5) return;
  Text = YearForLayout(DateFormat, y);
}

void VudIvarida::YearFieldSetText(TField* Sender, const AnsiString& Text) {
  if (DateFormat < 1 || DateFormat > 5) {
    Sender->SetAsString("");
    return;
  }
  // Layouts 4 and 5 add 1911: "114" stores "2025". Layouts 1 to 3 only pad, so "25" stores "0025";
  // text that is not a number stores "0000" (or "1911").
  const int offset = DateFormat >= 4 ? 1911 : 0;
  Sender->SetAsString(LeftPad(IntToStr(StrToIntDef(Trim(Text), 0) + offset), 4));
}

AnsiString VudIvarida::YearFieldEditMask() const { return YearMaskPart(DateFormat) + ";1; "; }

// ---- durations and percentages ---------------------------------------------------

void VudIvarida::SecondFldGetText(TField* Sender, AnsiString& Text, bool) {
  Text.clear();
  if (Sender->IsNull()) return;
  int64_t seconds = 0;
  const AnsiString stored = Trim(Sender->AsString());
  double real = 0;
  // The stored seconds are read as an integer or, failing that, as a number rounded to the nearest
  // second; a value that is neither shows blank.
  if (TryStrToInt64(stored, seconds) || (TryStrToFloat(stored, real) && (seconds = std::llround(real), true)))
    Text = SecondsToDuration(seconds);
}

void VudIvarida::SecondFldSetText(TField* Sender, const AnsiString& Text) {
  // A plain "0" is stored as zero seconds without being parsed as H:M:S.
  if (Text == "0") {
    Sender->SetAsString("0");
    return;
  }
  const int hours = PartAsInt(Text, ":", 1, 0), minutes = PartAsInt(Text, ":", 2, 0),
            seconds = PartAsInt(Text, ":", 3, 0);
  // Hours are laid out to four digits, so more than 9999 hours, or a sign, makes the text longer
  // than ten characters and is rejected.
  const AnsiString rebuilt = Format("%.4d:%.2d:%.2d", {hours, minutes, seconds});
  if (rebuilt.size() != 10 || hours < 0 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59)
    Stop("100187");
  // Through AsString: the text setter would run this handler again.
  Sender->SetAsString(IntToStr(static_cast<int64_t>(hours) * 3600 + minutes * 60 + seconds));
}

void VudIvarida::PercentFieldGetText(TField* Sender, AnsiString& Text, bool) {
  Text.clear();
  // The stored fraction is shown as a percentage: 0.125 shows "12.50%".
  if (!Sender->IsNull()) Text = Format("%3.2f%%", {Sender->AsFloat() * 100});
}

void VudIvarida::PercentFieldSetText(TField* Sender, const AnsiString& Text) {
  // Splits at the first "." and drops any "%": "12.5%" gives whole "12" and fraction "5", and so
  // 12.5; "12%" gives 12.0. The value is stored divided by 100, so 0.125 and 0.12. Text that does
  // not parse stores 0.
  auto [whole, rest] = SplitAt(Text, ".");
  if (rest.empty() && Text.find('.') == AnsiString::npos) whole = SplitAt(whole, "%").first;
  AnsiString fraction = Trim(SplitAt(rest, "%").first);
  whole = Trim(whole);
  double value = 0;
  if (!TryStrToFloat(whole + "." + (fraction.empty() ? AnsiString("0") : fraction), value)) value = 0;
  Sender->SetAsFloat(value / 100);
}

// A negative count gives no format. 0 shows up to seven optional decimals, and a positive count
// shows that many fixed decimals, at most 11: 2 gives "#,##0.00".
AnsiString VudIvarida::NumberFieldDisplayFormat(int Decimals) {
  if (Decimals < 0) return "";
  if (Decimals == 0) return "#,##0.#######";
  return "#,##0." + AnsiString(std::min(Decimals, 11), '0');
}

// ---- stored text ------------------------------------------------------------------

void VudIvarida::DOGetText(TField* Sender, AnsiString& Text, bool) { Text = ToDisplayText(Sender->AsString()); }

void VudIvarida::DOSetText(TField* Sender, const AnsiString& Text) {
  Sender->SetAsString(EditedStorageText(Sender->AsString(), Text, Sender->DataSet()->CodePage()));
}

// Keeps Stored when nothing shown was changed, and converts all of Typed when stored and shown
// texts are the same or stored is empty. Otherwise it finds the longest common head and tail of
// the shown and typed text and converts only the middle. For example, with stored "aYc" shown as
// "aXc" and typed "aQc", the head and tail are 1 each: stored "a" + stored form of "Q" + stored
// "c".
AnsiString VudIvarida::EditedStorageText(const AnsiString& Stored, const AnsiString& Typed,
                                         unsigned StoredCodePage) const {
  // Showing and storing are no round trip (乾燥剂 shows as 乾燥劑, which
  // would store as 干燥剂): only the span the user changed is converted for
  // storage, the characters around it keep their stored form.
  const AnsiString shown = ToDisplayText(Stored);
  if (Typed == shown) return Stored;
  if (Stored.empty() || shown == Stored) return ToStorageText(Typed);
  // The shown text's code page comes from the form's interface setting, with 936 when there is no
  // form or the setting is not a number.
  const unsigned shownCodePage = static_cast<unsigned>(StrToIntDef(FForm ? FForm->InterfaceCodePage() : "", 936));
  const std::u16string stored = AnsiToWide(Stored, StoredCodePage);
  const std::u16string before = AnsiToWide(shown, shownCodePage), after = AnsiToWide(Typed, shownCodePage);
  // Characters are converted one for one; anything else is converted whole.
  if (stored.size() != before.size()) return ToStorageText(Typed);
  size_t head = 0;
  while (head < before.size() && head < after.size() && before[head] == after[head]) ++head;
  size_t tail = 0;
  // The tail is bounded by the length after the head, so head and tail never overlap in either
  // text.
  while (tail < before.size() - head && tail < after.size() - head &&
         before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
    ++tail;
  const AnsiString changed = ToStorageText(WideToAnsi(after.substr(head, after.size() - head - tail), shownCodePage));
  return WideToAnsi(stored.substr(0, head), StoredCodePage) + changed +
         WideToAnsi(stored.substr(stored.size() - tail), StoredCodePage);
}

// Every field of every owned dataset has its display label converted. String, fixed-char and memo
// fields get the display/storage handlers, but only where no text handler is already set.
void VudIvarida::AttachTextConversion() {
  for (TClientDataSet* d : FDataSets) {
    for (TField* field : d->FieldList()) {
      field->SetDisplayLabel(ToDisplayText(field->DisplayLabel()));
      const TFieldType type = field->DataType();
      if (type != ftString && type != ftFixedChar && type != ftMemo) continue;
      if (!field->OnGetText) field->OnGetText = MakeEvent<&VudIvarida::DOGetText>(this);
      if (!field->OnSetText) field->OnSetText = MakeEvent<&VudIvarida::DOSetText>(this);
    }
  }
}

// ---- lookup on typing and existence checks -----------------------------------------

void VudIvarida::LookupOnTyping(TField* Field, const AnsiString& Text, const AnsiString& Param, bool BarCode,
                                Variant Keys, const AnsiString& TypeCode, const AnsiString& Table) {
  // Empty text clears a code field; otherwise it stores the converted empty text.
  if (Text.empty()) {
    Field->SetAsString(BarCode ? AnsiString() : ToStorageText(Text));
    return;
  }
  // Parameter value "1" stores the typed text as it is, without a lookup.
  if (Param == "1") {
    Field->SetAsString(ToStorageText(Text));
    return;
  }
  // A bar-code field looks up only under parameter values "2" and "3"; under any other value it
  // returns with the field unchanged.
  if (BarCode && Param != "2" && Param != "3") return;
  // With no keys given, the typed text is the one key; a single key is wrapped into an array, and
  // string keys are converted to storage text.
  if (!Keys.IsArray() && VarIsBlank(Keys)) Keys = VarArrayOf({Text});
  if (!Keys.IsArray()) Keys = VarArrayOf({Keys});
  for (Variant& key : Keys.Array().Elements())
    if (key.IsString()) key = Variant(ToStorageText(VarToStr(key)));
  // Parameter "2" looks up the next type code: "63" becomes "64".
  const AnsiString code = Param == "2" ? IntToStr(StrToIntDef(TypeCode, 0) + 1) : TypeCode;
  Variant rows;
  if (FBroker) FBroker->LookupF2(Table, code, rows, "", "", "", 0, true, false, "", Keys);
  const bool answered = rows.IsArray() && rows.Array().ElementCount() > 0;
  // The first cell of the first row answered replaces the typed text; without an answer, the typed
  // text is stored converted.
  Field->SetAsString(answered ? VarToStr(FirstCell(rows)) : ToStorageText(Text));
  Field->FocusControl();
}

void VudIvarida::CostFieldSetText(TField* Field, const AnsiString& Text, const Variant& Keys,
                                  const AnsiString& TypeCode, const AnsiString& Table) {
  // A cost code is looked up under the value of SYS056, with type code "66" on table ACTMA unless
  // others are given.
  LookupOnTyping(Field, Text, SystemParam("SYS056"), false, Keys, TypeCode.empty() ? "66" : TypeCode,
                 Table.empty() ? "ACTMA" : Table);
}

void VudIvarida::CustomerFieldSetText(TField* Field, const AnsiString& Text) {
  LookupOnTyping(Field, Text, SystemParam("SYS054"), false, Variant(), "61", "COPMA");
}

void VudIvarida::ProviderFieldSetText(TField* Field, const AnsiString& Text, const AnsiString& TypeCode) {
  LookupOnTyping(Field, Text, SystemParam("SYS055"), false, Variant(), TypeCode, "PURMA");
}

void VudIvarida::BarCodeFieldSetText(TField* Field, const AnsiString& Text, const Variant& Keys,
                                     const AnsiString& TypeCode, const AnsiString& Table) {
  LookupOnTyping(Field, Text, SystemParam("SYS053"), true, Keys, TypeCode.empty() ? "63" : TypeCode,
                 Table.empty() ? "INVMB" : Table);
}

// An empty field passes. The keys default to the field's text when blank, and a single key is
// wrapped into an array. When the broker does not confirm the code, mode "E" shows an error and
// aborts, and mode "W" aborts unless the warning is answered with 1. Any other mode, such as "N",
// just returns false.
bool VudIvarida::CheckCode(TField* Field, const AnsiString& Table, const AnsiString& Mode, const Variant& Keys,
                           const AnsiString& TypeCode, Variant& Values) {
  const AnsiString text = Field->AsString();
  if (text.empty()) return true;
  Variant keys = Keys;
  if (keys.IsEmptyOrNull() || (keys.IsString() && Trim(VarToStr(keys)).empty()))
    keys = VarArrayOf({text});
  else if (!keys.IsArray())
    keys = VarArrayOf({keys});
  if (FBroker && FBroker->CheckValue(Table, TypeCode, Values, keys)) return true;
  if (Mode == "E") {
    ShowMessageCode("E", "000001", {Field->DisplayLabel()});
    Abort();
  }
  if (Mode == "W" && ShowMessageCode("W", "000004", {Field->DisplayLabel()}) != 1) Abort();
  return false;
}

bool VudIvarida::CheckCodeQuietly(TField* Field, const AnsiString& Table, const Variant& Keys,
                                  const AnsiString& TypeCode, Variant& Values) {
  return CheckCode(Field, Table, "N", Keys, TypeCode, Values);
}

// Row becomes [count, value1, ..., valueN] when the check returns a one-dimensional array of
// values: values [a, b] give [2, a, b]. Otherwise Row stays [0]. The result is whether the code
// was found.
bool VudIvarida::GetCodeRow(TField* Field, const AnsiString& Table, const Variant& Keys, const AnsiString& TypeCode,
                            Variant& Row) {
  Row = VarArrayOf({0});
  Variant values;
  const bool found = CheckCodeQuietly(Field, Table, Keys, TypeCode, values);
  if (values.IsArray() && values.Array().DimCount() == 1) {
    const std::vector<Variant>& items = values.Array().Elements();
    VarArrayRedim(Row, static_cast<int32_t>(items.size()));
    Row[0] = Variant(static_cast<int32_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) Row[static_cast<int32_t>(i + 1)] = items[i];
  }
  return found;
}
