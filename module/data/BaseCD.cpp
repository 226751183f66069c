/*
 * Implements TdmBase's handling of its main dataset. The constructor builds cdsMain with its data
 * source and event handlers, and a colour dataset beside it. OpenMainData reads the server's table
 * description (key, select lists, packet size) before opening both. Currency formats flow from
 * CurrencyFieldSettings through ApplyCurrencyFormats, which takes decimals per currency code from
 * CurrencyCache, records them per field in FFieldDecimals and hooks the get/set text handlers that
 * later read that map. CheckBaseLimitedRecords asks the application server which records of a
 * dataset the user may touch, and walks the dataset to collect the refused keys.
 */
#include "module/data/BaseCD.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>

#include "module/data/knlBase.h"
#include "module/environment/LibStrs.h"
#include "module/server/Brokers.h"
#include "platform/data/FieldFormat.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/Format.h"
#include "platform/sys/StrUtils.h"

namespace {

// Both sizes are records per fetch. cdsMainColor copies cdsMain's size when it is opened.
constexpr int kDefaultPacketSize = 20;
constexpr int kMaxPacketSize = 40;

// Searching resumes just past the inserted text, so a New that contains Old is never replaced
// again. For example, replacing " AS " by " " in "A AS B AS C" finds position 1, giving "A B AS
// C", then resumes at 2, finds position 3 and gives "A B C".
AnsiString ReplaceAll(AnsiString Text, std::string_view Old, std::string_view New) {
  for (size_t at = Text.find(Old); at != AnsiString::npos; at = Text.find(Old, at + New.size()))
    Text.replace(at, Old.size(), New);
  return Text;
}

// For example, "X,A,B" gives "A,B"; a text without a comma comes back whole.
AnsiString DropThroughFirstComma(const AnsiString& Text) {
  const size_t comma = Text.find(',');
  return comma == AnsiString::npos ? Text : Text.substr(comma + 1);
}

// The position of the first "FROM" outside parentheses; the first "FROM"
// anywhere when every one is nested; npos when there is none.
size_t TopLevelFrom(const AnsiString& Text) {
  // Depth counts open parentheses, so in "SELECT (SELECT A FROM T) FROM U" the first FROM is
  // skipped at depth 1 and the second is returned.
  int depth = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == '(') ++depth;
    else if (Text[i] == ')') --depth;
    else if (depth == 0 && Text.compare(i, 4, "FROM") == 0) return i;
  }
  return Text.find("FROM");
}

// The texts of an answer that is either an array of texts or lines of text.
std::vector<AnsiString> TextsOf(const Variant& Value) {
  // An array gives one text per element. Any other value is split into lines by TStringList, so a
  // two-line text gives two texts.
  std::vector<AnsiString> texts;
  if (Value.IsArray()) {
    for (const Variant& v : Value.Array().Elements()) texts.push_back(VarToStr(v));
  } else {
    TStringList lines;
    lines.SetText(VarToStr(Value));
    for (int i = 0; i < lines.Count(); ++i) texts.push_back(lines[i]);
  }
  return texts;
}

}  // namespace

// Each handler bound here is a virtual member, so an override in a subclass runs through the same
// event without rebinding. dsMainColor starts without a dataset.
TdmBase::TdmBase(TComponent* Owner)
    : VudIvarida(Owner), NumberFieldDefs(new TStringList), CurrencyFieldSettings(new TStringList) {
  cdsMain = AddDataSet("cdsMain");
  cdsMain->SetPacketRecords(kDefaultPacketSize);
  cdsMain->SetFetchOnDemand(false);
  cdsMain->SetValidateWithMask(true);
  cdsMain->BeforeOpen = MakeEvent<&TdmBase::cdsMainBeforeOpen>(this);
  cdsMain->AfterOpen = MakeEvent<&TdmBase::cdsMainAfterOpen>(this);
  cdsMain->AfterEdit = MakeEvent<&TdmBase::cdsMainAfterEdit>(this);
  cdsMain->BeforePost = MakeEvent<&TdmBase::cdsMainBeforePost>(this);
  cdsMain->BeforeScroll = MakeEvent<&TdmBase::cdsMainBeforeScroll>(this);
  cdsMain->AfterScroll = MakeEvent<&TdmBase::cdsMainAfterScroll>(this);
  cdsMain->OnNewRecord = MakeEvent<&TdmBase::cdsMainNewRecord>(this);
  dsMain = AddDataSource("dsMain", cdsMain);
  cdsMainColor = AddDataSet("cdsMainColor");
  cdsMainColor->SetPacketRecords(kDefaultPacketSize);
  cdsMainColor->SetFetchOnDemand(false);
  dsMainColor = AddDataSource("dsMainColor", nullptr);
}

// Datasets are closed in reverse of the order DataSets() lists them, and the MIDAS connection only
// after all of them.
TdmBase::~TdmBase() {
  for (auto it = DataSets().rbegin(); it != DataSets().rend(); ++it) (*it)->Close();
  MIDAS->Close();
  delete NumberFieldDefs;
  delete CurrencyFieldSettings;
}

// Empty when no broker is attached, which also leaves logged errors without a program code.
AnsiString TdmBase::ProgramCode() const { return FBroker ? FBroker->FProgramCode : AnsiString(); }

void TdmBase::LogProgramError(const AnsiString& Text) const { LogError(ProgramCode(), Text); }

// ---- virtual operations ------------------------------------------------------

bool TdmBase::IsLocalServer() { return MIDAS->Address() == "127.0.0.1"; }

void TdmBase::SetKeyFields(const AnsiString& Text) {
  if (!SameText(Text, KeyFields, CP_ACP)) KeyFields = Text;
}

// For "select X,A AS B,C FROM T": the upper-cased text loses everything through the first comma
// ("A AS B,C FROM T"), is cut before FROM, trimmed and freed of " AS ", leaving "A B,C". Here the
// first FROM anywhere ends the list, unlike SetDetailSelect.
void TdmBase::SetSelectFields(const AnsiString& Text) {
  AnsiString list = DropThroughFirstComma(UpperCase(Text));
  if (const size_t from = list.find("FROM"); from != AnsiString::npos) list = list.substr(0, from);
  SelectFields = ReplaceAll(Trim(list), " AS ", " ");
}

// For "SELECT X,A AS B FROM T LEFT JOIN U ON K=J WHERE Z=1", DetailSelectFields becomes "A B" and
// DetailJoin becomes " LEFT JOIN U ON K=J ", the blank before WHERE included.
void TdmBase::SetDetailSelect(const AnsiString& Text) {
  const AnsiString upper = UpperCase(Text);
  const size_t from = TopLevelFrom(upper);
  const AnsiString before = from == AnsiString::npos ? upper : upper.substr(0, from);
  DetailSelectFields = DropThroughFirstComma(ReplaceAll(Trim(before), " AS ", " "));
  // Adding 4 skips the word FROM itself; without a top-level FROM there is no join to find.
  const AnsiString after = from == AnsiString::npos ? AnsiString() : Trim(upper.substr(from + 4));
  // The earliest of the join words wins, and a word that is absent gives npos, which never lowers
  // the minimum.
  size_t join = AnsiString::npos;
  // "RIGTH" is how the table descriptions have long spelt it; "RIGHT" joins
  // the same way.
  for (const char* word : {"LEFT", "RIGTH", "RIGHT", "INNER"}) join = std::min(join, after.find(word));
  // Cleared here so that a join from an earlier description does not remain.
  if (join == AnsiString::npos) {
    DetailJoin.clear();
    return;
  }
  // WHERE is looked for only after the join. Without it, the join text runs to the end.
  const size_t where = after.find("WHERE", join);
  DetailJoin = " " + after.substr(join, where == AnsiString::npos ? AnsiString::npos : where - join);
}

void TdmBase::PrepareData() {}

// Each row gives a name, digits and places, stored as "name=digits.places", the form
// NumberFieldSetText reads back. A name already present keeps its first definition, and rows with
// fewer than three cells or an empty name are skipped. Entries from earlier calls are kept.
// Nothing is loaded without a broker, on a failed query, or when the answer is not an array.
void TdmBase::LoadNumberFieldDefs(const AnsiString& Table) {
  if (!FBroker) return;
  Variant rows;
  if (!FBroker->QueryData("NUMFD", "01", rows, VarArrayOf({Table})) || !rows.IsArray()) return;
  for (const Variant& row : rows.Array().Elements()) {
    if (!row.IsArray() || row.Array().ElementCount() < 3) continue;
    const std::vector<Variant>& cells = row.Array().Elements();
    const AnsiString name = VarToStr(cells[0]);
    if (name.empty() || NumberFieldDefs->IndexOfName(name) >= 0) continue;
    NumberFieldDefs->Add(name + "=" + VarToStr(cells[1]) + "." + VarToStr(cells[2]));
  }
}

// The first request for a code queries the server and caches the result. An empty TCurrencySetting
// is cached when no row comes back, so the server is asked once per code. Without a broker, -1 is
// returned and nothing is cached, so a later call with a broker still queries.
int TdmBase::CurrencyDecimals(const AnsiString& Code, TCurrencyDigitType Type) {
  auto it = CurrencyCache.find(Code);
  if (it == CurrencyCache.end()) {
    if (!FBroker) return -1;
    Variant rows;
    // The code is written as a literal with its quotes doubled, never
    // pasted into the text as it stands.
    const AnsiString sql =
        "select top 1 MF001,MF003,MF004,MF005,MF006 from $$CMSMF CMSMF where MF001=" + QuotedSql(Code);
    FBroker->ServerCall("SimpleSql", VarArrayOf({sql, "MF001,MF003,MF004,MF005,MF006", FBroker->FDatabase, "N"}),
                        rows);
    TCurrencySetting setting;
    if (rows.IsArray()) {
      // Should several rows arrive, the last one read is kept; "top 1" asks for at most one.
      for (const Variant& row : rows.Array().Elements()) {
        if (!row.IsArray() || row.Array().ElementCount() < 5) continue;
        const std::vector<Variant>& c = row.Array().Elements();
        // A cell that is not a number reads as 0 decimals.
        setting = {VarToStr(c[0]), StrToIntDef(VarToStr(c[1]), 0), StrToIntDef(VarToStr(c[2]), 0),
                   StrToIntDef(VarToStr(c[3]), 0), StrToIntDef(VarToStr(c[4]), 0)};
      }
    }
    it = CurrencyCache.emplace(Code, setting).first;
  }
  switch (Type) {
    case cdtPrice: return it->second.PriceDecimals;
    case cdtMoney: return it->second.MoneyDecimals;
    case cdtUnitCost: return it->second.UnitCostDecimals;
    case cdtCostsAmount: return it->second.CostsAmountDecimals;
  }
  return -1;
}

// Settings are keyed "Key||type", with values like "cdsMain:AMT,TAX;cdsBody1:LINEAMT". With 2
// money decimals, each listed field gets edit format "##0.##" and the money text handler. Without
// a code, decimals is -1: edit "##0.#######" and display "#,##0.#######". Datasets or fields that
// are not found are skipped.
void TdmBase::ApplyCurrencyFormats(const AnsiString& Key, TField* CurrencyField, const AnsiString& Code) {
  for (int type = cdtPrice; type <= cdtCostsAmount; ++type) {
    const AnsiString fields = CurrencyFieldSettings->Values(Key + "||" + IntToStr(type));
    if (fields.empty()) continue;
    // An explicit Code wins; otherwise the currency field's current text is used. With neither,
    // decimals stays -1.
    const AnsiString code = !Code.empty() || !CurrencyField ? Code : CurrencyField->AsString();
    const int decimals = code.empty() ? -1 : CurrencyDecimals(code, static_cast<TCurrencyDigitType>(type));
    const bool amount = type == cdtMoney || type == cdtCostsAmount;
    for (int d = 1; d <= CountTokens(fields, ";"); ++d) {
      const AnsiString entry = GetToken(fields, ";", d);
      TDataSet* dataSet = FindDataSet(Trim(GetToken(entry, ":", 1)));
      const AnsiString names = GetToken(entry, ":", 2);
      if (!dataSet) continue;
      for (int f = 1; f <= CountTokens(names, ","); ++f) {
        TField* field = dataSet->FindField(Trim(GetToken(names, ",", f)));
        if (!field) continue;
        FFieldDecimals[field] = decimals;
        field->SetEditFormat(decimals < 0 ? AnsiString("##0.#######") : "##0." + AnsiString(decimals, '#'));
        if (decimals < 0) field->SetDisplayFormat("#,##0.#######");
        // Existing handlers are kept. The shared ones read FFieldDecimals each time, so a later
        // currency change only has to update the map.
        if (!field->OnGetText)
          field->OnGetText = amount ? MakeEvent<&TdmBase::MoneyFieldGetText>(this)
                                    : MakeEvent<&TdmBase::QuantityFieldGetText>(this);
        if (!field->OnSetText) field->OnSetText = MakeEvent<&TdmBase::NumberFieldSetText>(this);
      }
    }
  }
}

// The field's own name is used as the settings key, so only entries keyed by the currency field's
// name are applied.
void TdmBase::CurrencyFieldChange(TField* Sender) { ApplyCurrencyFormats(Sender->FieldName(), Sender, Sender->AsString()); }

// A field that already has an OnChange keeps it and is not watched; a null field is ignored.
void TdmBase::WatchCurrencyField(TField* Field) {
  if (Field && !Field->OnChange) Field->OnChange = MakeEvent<&TdmBase::CurrencyFieldChange>(this);
}

// The key's part before "||" names a cdsMain field; SYS003 is left out, and names missing from
// cdsMain reach WatchCurrencyField as null.
void TdmBase::WatchCurrencyFields() {
  for (int i = 0; i < CurrencyFieldSettings->Count(); ++i) {
    const AnsiString name = GetToken(CurrencyFieldSettings->Names(i), "||", 1);
    if (!SameText(name, "SYS003", CP_ACP)) WatchCurrencyField(cdsMain->FindField(name));
  }
}

// Null or empty shows as empty, and a field without known decimals shows its stored text.
// Otherwise, with 2 decimals and both flags on, the format is "#,##0.00" and 1234.5 shows
// "1,234.50"; without AutoZero, "#,##0.##" shows "1,234.5".
AnsiString TdmBase::NumberText(TField* Sender, bool Thousand, bool AutoZero, bool Round) const {
  const AnsiString stored = Sender->AsString();
  if (Sender->IsNull() || stored.empty()) return "";
  auto it = FFieldDecimals.find(Sender);
  const int decimals = it == FFieldDecimals.end() ? -1 : it->second;
  if (decimals < 0) return stored;
  const double value = Round ? RoundDecimals(decimals, Sender->AsFloat()) : Sender->AsFloat();
  const AnsiString format = Format("#%s##0.%s", {Thousand ? "," : "", AnsiString(decimals, AutoZero ? '0' : '#')});
  return FormatFloat(format, value);
}

// Money is rounded to its decimals before formatting and quantities are not; each kind uses its
// own pair of flags from LoadNumberDisplaySettings.
void TdmBase::MoneyFieldGetText(TField* Sender, AnsiString& Text, bool) {
  Text = NumberText(Sender, MoneyFieldThousand, MoneyFieldAutoZero, true);
}

void TdmBase::QuantityFieldGetText(TField* Sender, AnsiString& Text, bool) {
  Text = NumberText(Sender, QuantityFieldThousand, QuantityFieldAutoZero, false);
}

void TdmBase::NumberFieldSetText(TField* Sender, const AnsiString& Text) {
  double value = 0;
  // Commas are removed as thousand separators before parsing. Blank or unparsable text becomes 0.
  if (!Trim(Text).empty() && !TryStrToFloat(ReplaceAll(Trim(Text), ",", ""), value)) value = 0;
  auto it = FFieldDecimals.find(Sender);
  const int decimals = it == FFieldDecimals.end() || it->second < 0 ? -1 : it->second;
  if (decimals >= 0) {
    const double scale = std::pow(10.0, decimals);
    // The tiny nudge away from zero and rounding half away from zero. For example, with 2 decimals
    // the double just below 2.675 is nudged above it, and 267.5000000001 + 0.5 truncates to 268,
    // giving 2.68.
    const double nudged = value + (value < 0 ? -1e-12 : 1e-12);
    value = std::trunc(nudged * scale + (nudged < 0 ? -0.5 : 0.5)) / scale;
  }
  // A definition "12.4" gives 10^8 - 10^-4 = 99999999.9999 as the largest value, shown as
  // "99999999.9999". A value beyond it on either side shows its message with the field's label and
  // becomes 0.
  const AnsiString size = NumberFieldDefs->Values(Sender->FieldName());
  if (!size.empty()) {
    const int digits = StrToIntDef(GetToken(size, ".", 1), 0), places = StrToIntDef(GetToken(size, ".", 2), 0);
    const double largest = std::pow(10.0, digits - places) - std::pow(10.0, -places);
    const AnsiString shown = FormatFloat("0." + AnsiString(std::max(places, 0), '0'), largest);
    if (value > largest) {
      ShowMessageCode("E", "100280", {Sender->DisplayLabel(), shown});
      value = 0;
    } else if (value < -largest) {
      ShowMessageCode("E", "100288", {Sender->DisplayLabel(), "-" + shown});
      value = 0;
    }
  }
  // The value is stored even after a range message, as 0.
  Sender->SetAsFloat(value);
}

// The answer is XML. Each of the four nodes, found anywhere by "//name", sets its flag only when
// present: true exactly when its text is "True" ignoring case. An empty or unparsable answer
// leaves the defaults, and exceptions are logged instead of raised.
void TdmBase::LoadNumberDisplaySettings() {
  if (!FBroker) return;
  try {
    Variant answer;
    FBroker->ServerCall("GetUserDefine",
                        VarArrayOf({FBroker->FCompanyCode, FBroker->FUserCode, FBroker->FProgramCode,
                                    "NumberFieldsSetting"}),
                        answer);
    const AnsiString text = VarToStr(answer);
    if (text.empty()) return;
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size())) return;
    const struct {
      const char* Node;
      bool* Setting;
    } kNodes[] = {{"QuantityFieldAutoZero", &QuantityFieldAutoZero},
                  {"QuantityFieldThousand", &QuantityFieldThousand},
                  {"MoneyFieldAutoZero", &MoneyFieldAutoZero},
                  {"MoneyFieldThousand", &MoneyFieldThousand}};
    for (const auto& n : kNodes) {
      pugi::xpath_node found = doc.select_node((AnsiString("//") + n.Node).c_str());
      if (found) *n.Setting = SameText(found.node().child_value(), "True", CP_ACP);
    }
  } catch (const std::exception& e) {
    LogProgramError(AnsiString("BaseCD-NumberFieldsSetting:") + e.what());
  }
}

void TdmBase::ReadAllowedKeys(const Variant& Answer, TDataSet* DataSet, const AnsiString& KeyList, AnsiString& Keys,
                              bool& Allowed) {
  // Element 1 of the answer holds the allowed keys. Each record's key joins its key fields' texts,
  // each passed through PadRight to the field's size, with "-", and must equal an allowed text
  // exactly.
  const std::vector<AnsiString> allowed = TextsOf(Answer.Array().Elements().at(1));
  std::vector<TField*> keyFields;
  for (int i = 1; i <= CountTokens(KeyList, ","); ++i)
    if (TField* f = DataSet->FindField(Trim(GetToken(KeyList, ",", i)))) keyFields.push_back(f);
  const TBookmark start = DataSet->GetBookmark();
  TBookmark firstRefused;
  int refused = 0;
  // Controls are disabled during the walk and re-enabled on both the normal and the exception
  // path.
  DataSet->DisableControls();
  try {
    for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
      AnsiString key;
      for (size_t k = 0; k < keyFields.size(); ++k)
        key += (k ? "-" : "") + PadRight(keyFields[k]->AsString(), {keyFields[k]->Size()});
      if (std::find(allowed.begin(), allowed.end(), key) != allowed.end()) continue;
      Allowed = false;
      // The first refused record is kept so the dataset ends on it; when every record passes, the
      // starting record is restored.
      if (++refused == 1) firstRefused = DataSet->GetBookmark();
      if (refused <= 4) Keys += (refused > 1 ? ";" : "") + key;
    }
    if (refused > 4) Keys += ";...";
    DataSet->GotoBookmark(firstRefused.Valid() ? firstRefused : start);
  } catch (...) {
    DataSet->EnableControls();
    throw;
  }
  DataSet->EnableControls();
}

// A prefix without "_" gets one, so "D11" reads "D11_KEY" and "D11_TABLE". A prefix starting with
// F builds its condition from cdsBody1 and the D11 key and table, any other from cdsMain and
// KeyFields. An empty, closed or missing dataset passes, and so does a failed server call, which
// is logged.
bool TdmBase::CheckBaseLimitedRecords(TDataSet* DataSet, const AnsiString& Prefix, AnsiString& Keys) {
  Keys.clear();
  if (!DataSet || !DataSet->Active() || DataSet->IsEmpty()) return true;
  const AnsiString prefix = Prefix.find('_') == AnsiString::npos ? Prefix + "_" : Prefix;
  const AnsiString keyList = ServerValue(prefix + "KEY");
  AnsiString condition;
  if (!prefix.empty() && prefix[0] == 'F')
    BuildKeyCondition(FindDataSet("cdsBody1"), ServerValue("D11_KEY"), condition, ServerValue("D11_TABLE"), keyList);
  else
    BuildKeyCondition(cdsMain, KeyFields, condition, ServerValue(prefix + "TABLE"), keyList);
  const int count = DataSet->RecordCount();
  Variant answer;
  try {
    answer = AppServer.Invoke("GetBaseLimitedRecs", prefix, condition, count);
  } catch (const std::exception& e) {
    LogProgramError("BaseCD-876(对单身或子单身加基础数据权限时出错):"_gb + e.what());
    return true;
  }
  bool allowed = true;
  try {
    // Element 0 is the number of allowed records: equal to the dataset's count passes all, 0
    // refuses all as "ALL", anything else needs the walk. A malformed answer passes.
    if (!answer.IsArray() || answer.Array().ElementCount() < 2) return true;
    const int allowedCount = answer.Array().Elements()[0].AsInteger();
    if (allowedCount == count) return true;
    if (allowedCount == 0) {
      Keys = "ALL";
      return false;
    }
    ReadAllowedKeys(answer, DataSet, keyList, Keys, allowed);
  } catch (const std::exception& e) {
    LogProgramError("BaseCD-876(解读对单身或子单身加基础数据权限的结果时出错):"_gb + e.what());
  }
  return allowed;
}

bool TdmBase::CanModifyRecord() { return true; }

int TdmBase::MainPacketSize() const {
  // A missing or unusable value falls back to the designed 20: 0 would mean
  // "everything at once" to the engine.
  const int size = StrToIntDef(Trim(ServerValue("MAX_RECORD")), 0);
  return size <= 0 ? kDefaultPacketSize : std::min(size, kMaxPacketSize);
}

bool TdmBase::OpenMainData() {
  // The packet size must be set before Open to take effect on the first fetch.
  cdsMain->SetPacketRecords(MainPacketSize());
  MainTable = ServerValue("M11_TABLE");
  SetKeyFields(ServerValue("M11_KEY"));
  // The select lists are read only when system parameter SYS150 starts with "Y"; otherwise earlier
  // values stay.
  if (SystemParam("SYS150").starts_with("Y")) {
    SetSelectFields(ServerValue("M11_SELECT"));
    SetDetailSelect(ServerValue("D11_SELECT"));
  }
  cdsMain->SetRemoteServer(RemoteServer());
  cdsMain->Open();
  LabelAuditColumns(cdsMain);
  try {
    // The colours fetch with the same packet size as cdsMain.
    cdsMainColor->SetPacketRecords(cdsMain->PacketRecords());
    cdsMainColor->SetRemoteServer(RemoteServer());
    cdsMainColor->SetProviderName("pvdColor");
    cdsMainColor->Open();
  } catch (const std::exception& e) {
    // The program works without its colours.
    LogProgramError(AnsiString("BaseCD-cdsMainColor:") + e.what());
  }
  return cdsMain->Active();
}

void TdmBase::ShowAuditColumnsOf(TDataSet* DataSet, bool Visible) {
  for (TField* field : DataSet->FieldList()) {
    if (!IsAuditColumn(field->FieldName())) continue;
    field->SetVisible(Visible);
    field->SetReadOnly(Visible);
  }
}

void TdmBase::ShowAuditColumns(bool Visible) { ShowAuditColumnsOf(cdsMain, Visible); }

// ---- cdsMain events -----------------------------------------------------------

void TdmBase::cdsMainNewRecord(TDataSet* DataSet) {
  StampAuditColumns(DataSet);
  InitNewRecord();
  FillNullDefaults(DataSet);
}

void TdmBase::cdsMainAfterEdit(TDataSet* DataSet) {
  if (EditState() == 1) StampAuditColumns(DataSet);
}

void TdmBase::cdsMainBeforePost(TDataSet* DataSet) {
  // Abort stops the post silently, leaving the record in edit.
  if (FForm && !FForm->CheckRequired(DataSet)) Abort();
}

void TdmBase::cdsMainBeforeScroll(TDataSet*) {
  // Fetches further packets through FetchNextAtEnd while FetchOnScroll is set.
  if (FetchOnScroll) FetchNextAtEnd(cdsMain, dsMain);
}

// An EAbort from the form is dropped silently and other exceptions are logged, so the scroll
// itself is never undone by the form.
void TdmBase::cdsMainAfterScroll(TDataSet* DataSet) {
  if (!FForm) return;
  try {
    FForm->AfterRecordChange(DataSet);
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    // Scrolling goes on; the form's failure is kept for the support staff.
    LogProgramError(AnsiString("BaseCD-AfterRecordChange:") + e.what());
  }
}

void TdmBase::cdsMainAfterOpen(TDataSet*) {
  WatchCurrencyFields();
  // RecordCount is refreshed only when AppServer is a dispatch interface; otherwise it keeps its
  // previous value.
  if (AppServer.IsDispatch()) RecordCount = AppServer.Invoke("GetRecCount").AsInteger();
}

void TdmBase::cdsMainBeforeOpen(TDataSet*) {}
