/*
 * Implements TdmDouble, which adds lines (cdsBody1) nested in cdsMain through its qryBody dataset
 * field, a colour dataset for them, and BodyClone, a cloned cursor used to scan lines without
 * moving cdsBody1. A new line takes the head's keys, or placeholders while the head is still being
 * added that BeforeHeadPostOnAdd later replaces. It also takes a next line number, copied head
 * fields and values carried down from the last line. CanModifyRecord checks base-data permissions
 * of the lines and then of the sub-lines. Line events keep the status-bar counters and the form
 * informed, and can put the head into edit.
 */
#include "module/data/DoubleCD.h"

#include "module/data/knlBase.h"
#include "module/environment/LibStrs.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/StrUtils.h"

namespace {

// Twenty tildes hold the place of text key fields on lines added under a head that is still being
// inserted.
const AnsiString kKeyPlaceholder(20, '~');

// The values a line's Column may hold to read as the same text as Value (no
// field reads as an empty text, and an empty text reads like a null one).
std::vector<Variant> SameTextValues(const TField* Value, const TField* Column) {
  // For a text column and an empty Value, both null and "" are tried, so a line holding either
  // matches; other columns try only null.
  if (Value && !Value->AsString().empty()) return {Value->Value()};
  if (IsTextType(Column->DataType())) return {Variant::Null(), Variant(AnsiString())};
  return {Variant::Null()};
}

// The I-th name of a comma-separated list, trimmed and cut at its first blank.
AnsiString KeyName(const AnsiString& List, int I) {
  // For example, " A DESC,B" with I = 1 gives "A".
  const AnsiString name = Trim(GetToken(List, ",", I));
  const size_t blank = name.find(' ');
  return blank == AnsiString::npos ? name : name.substr(0, blank);
}

}  // namespace

// cdsBody1 is fed from cdsMain's hidden qryBody field, so it holds the current head's lines.
// BodyClone is owned through FBodyClone. BodyDefaultIndex keeps cdsBody1's order at construction
// as "IndexName=..." or "IndexFieldNames=...", or stays empty, for RestoreBodyOrder.
TdmDouble::TdmDouble(TComponent* Owner) : TdmSingle(Owner), FBodyClone(std::make_unique<TClientDataSet>()) {
  cdsMainqryBody = cdsMain->AddDataSetField("qryBody");
  cdsMainqryBody->SetName("cdsMainqryBody");
  cdsMainqryBody->SetVisible(false);
  cdsMain->AfterPost = MakeEvent<&TdmDouble::cdsMainAfterPost>(this);

  cdsBody1 = AddDataSet("cdsBody1");
  cdsBody1->SetDataSetField(cdsMainqryBody);
  cdsBody1->SetValidateWithMask(true);
  cdsBody1->AfterOpen = MakeEvent<&TdmDouble::cdsBody1AfterOpen>(this);
  cdsBody1->AfterEdit = MakeEvent<&TdmDouble::cdsBody1AfterEdit>(this);
  cdsBody1->BeforePost = MakeEvent<&TdmDouble::cdsBody1BeforePost>(this);
  cdsBody1->AfterPost = MakeEvent<&TdmDouble::cdsBody1AfterPost>(this);
  cdsBody1->AfterDelete = MakeEvent<&TdmDouble::cdsBody1AfterDelete>(this);
  cdsBody1->AfterScroll = MakeEvent<&TdmDouble::cdsBody1AfterScroll>(this);
  cdsBody1->OnNewRecord = MakeEvent<&TdmDouble::cdsBody1NewRecord>(this);
  cdsBody1->OnReconcileError = MakeEvent<&TdmDouble::cdsBody1ReconcileError>(this);
  dsBody1 = AddDataSource("dsBody1", cdsBody1);
  dsBody1->OnDataChange = MakeEvent<&TdmDouble::dsBody1DataChange>(this);
  dsBody1->OnStateChange = MakeEvent<&TdmDouble::dsBody1StateChange>(this);
  cdsBodyColor = AddDataSet("cdsBodyColor");
  dsBodyColor = AddDataSource("dsBodyColor", cdsBodyColor);

  BodyClone = FBodyClone.get();
  BodyClone->SetName("BodyClone");
  if (!cdsBody1->IndexName().empty())
    BodyDefaultIndex = "IndexName=" + cdsBody1->IndexName();
  else if (!cdsBody1->IndexFieldNames().empty())
    BodyDefaultIndex = "IndexFieldNames=" + cdsBody1->IndexFieldNames();
}

TdmDouble::~TdmDouble() {
  // The clone shares the lines' data: it goes before them.
  BodyClone->Close();
  for (auto it = DataSets().rbegin(); it != DataSets().rend(); ++it) (*it)->Close();
}

// ---- virtual operations ------------------------------------------------------

void TdmDouble::InitBodyRecord() {
  // Under a browsing or edited head the real keys are copied. Under a head being inserted, only
  // text key fields before the last get the placeholder; the last key is not touched here.
  const TDataSetState head = cdsMain->State();
  if (head == dsBrowse || head == dsEdit) {
    CopyHeadKeysToLine();
  } else if (head == dsInsert) {
    // The head's key is not known yet: BeforeHeadPostOnAdd replaces these.
    const int count = CountTokens(BodyKeyFields, ",");
    for (int i = 1; i < count; ++i) {
      TField* field = cdsBody1->FindField(KeyName(BodyKeyFields, i));
      if (field && IsTextType(field->DataType())) field->SetAsString(kKeyPlaceholder);
    }
  }
  if (!BodySequenceField.empty()) {
    AnsiString number;
    // The number is computed on BodyClone so that cdsBody1 stays on the new line. For example,
    // lines "0001" and "0003" in a size-4 field give "0004".
    NextLineNumber(BodyClone, BodySequenceField, number);
    SetFieldValue(cdsBody1->FindField(BodySequenceField), number, false);
  }
  CopyHeadFieldsToLine();
  // Only fields still null on the new line take the value of the last line in BodyClone's order.
  if (FForm && BodyClone->Active() && !BodyClone->IsEmpty()) {
    BodyClone->Last();
    for (const AnsiString& name : FForm->CarryDownFields()) {
      TField* line = cdsBody1->FindField(name);
      TField* last = BodyClone->FindField(name);
      if (line && last && line->IsNull()) line->SetValue(last->Value());
    }
  }
  // The form's setting defaults come before the UDF rules.
  if (FForm) FForm->ApplySettingsDefaults(cdsBody1);
  ApplyUDFRules(cdsBody1, BodyUDFRules);
}

void TdmDouble::EditHeadForBody() {
  if (cdsMain->State() == dsBrowse) cdsMain->Edit();
}

bool TdmDouble::RestoreBodyOrder() {
  const AnsiString kind = GetToken(BodyDefaultIndex, "=", 1);
  // The min keeps substr in range when BodyDefaultIndex is empty and kind is empty.
  const AnsiString value = BodyDefaultIndex.substr(std::min(BodyDefaultIndex.size(), kind.size() + 1));
  if (kind == "IndexName") {
    cdsBody1->SetIndexName(value);
  } else if (kind == "IndexFieldNames") {
    cdsBody1->SetIndexFieldNames(value);
  } else {
    cdsBody1->SetIndexName("");
    // Without a recorded order, the lines sort on the key after the head's KeyFieldCount keys. For
    // example, with one head key and BodyKeyFields "A,B,C", they sort on "B".
    cdsBody1->SetIndexFieldNames(KeyName(BodyKeyFields, KeyFieldCount + 1));
  }
  // Cleared so the next sort toggle starts fresh.
  BodySortField = nullptr;
  return true;
}

void TdmDouble::BeforeBodyPost() {}

bool TdmDouble::RejectBodyPost() { return false; }

void TdmDouble::NextLineNumber(TDataSet* DataSet, const AnsiString& FieldName, AnsiString& Text) {
  Text.clear();
  // Without the dataset or field, Text stays empty.
  TField* field = DataSet && DataSet->Active() ? DataSet->FindField(FieldName) : nullptr;
  if (!field) return;
  int64_t largest = 0;
  // This walks every record, leaving DataSet on its last one; texts that are not numbers count as
  // 0.
  for (DataSet->First(); !DataSet->Eof(); DataSet->Next())
    largest = std::max(largest, StrToInt64Def(Trim(field->AsString()), 0));
  Text = IntToStr(largest + 1);
  const size_t width = IsTextType(field->DataType()) ? static_cast<size_t>(field->Size()) : 0;
  // A cut number would repeat one already there.
  if (width > 0 && Text.size() > width)
    DatabaseError("Line number " + Text + " does not fit the " + std::to_string(width) + " characters of " +
                  field->FieldName());
  // Text fields are padded with zeros to their size, for example 8 in a size-4 field becomes
  // "0008".
  if (Text.size() < width) Text = AnsiString(width - Text.size(), '0') + Text;
}

void TdmDouble::ClearLineSums(int Count, Variant& Sums) {
  // The array's bounds are 0 and Count, with a negative Count taken as 0, and every element is set
  // to 0.
  Sums = VarArrayCreate({0, std::max(Count, 0)});
  for (Variant& v : Sums.Array().Elements()) v = Variant(0);
}

// ---- overrides -----------------------------------------------------------------

bool TdmDouble::CanModifyRecord() {
  if (!TdmSingle::CanModifyRecord()) return false;
  AnsiString keys;
  // The lines are checked under prefix D11; a refusal of all lines and a list of refused keys show
  // different messages. Sub-lines are checked only when the lines pass.
  if (!CheckBaseLimitedRecords(cdsBody1, "D11", keys)) {
    if (keys == "ALL")
      ShowMessageCode("E", "200572");
    else
      ShowMessageCode("E", "200573", {RefusedKeysArgument(keys)});
    return false;
  }
  return CheckSubLines();
}

bool TdmDouble::CheckSubLines() {
  // Without an F11 key description there are no sub-lines to check.
  if (ServerValue("F11_KEY").empty()) return true;
  TDataSet* subLines = nullptr;
  for (TClientDataSet* d : DataSets())
    if (d->DataSetField() && d->DataSetField()->DataSet() == cdsBody1) subLines = d;
  if (!subLines || !cdsBody1->Active()) return true;
  const TBookmark position = cdsBody1->GetBookmark();
  bool allowed = true;
  AnsiString keys;
  cdsBody1->DisableControls();
  try {
    // Each line is made current so that the nested dataset holds its sub-lines. The walk stops at
    // the first refusal, whose keys are reported.
    for (cdsBody1->First(); allowed && !cdsBody1->Eof(); cdsBody1->Next())
      allowed = CheckBaseLimitedRecords(subLines, "F11", keys);
    if (position.Valid()) cdsBody1->GotoBookmark(position);
  } catch (...) {
    cdsBody1->EnableControls();
    throw;
  }
  cdsBody1->EnableControls();
  if (allowed) return true;
  if (keys == "ALL")
    ShowMessageCode("E", "200574");
  else
    ShowMessageCode("E", "200575", {RefusedKeysArgument(keys)});
  return false;
}

// Appends the line key at the head SequenceKeyField's position in KeyFields. For example,
// KeyFields "A,B", SequenceKeyField "B" and BodyKeyFields "X,Y,Z" append ",Y". When the head field
// is not found, only "," is appended.
void TdmDouble::GetSequenceKeyField(AnsiString& Names) {
  TdmSingle::GetSequenceKeyField(Names);
  int position = 0;
  for (int i = 1; i <= CountTokens(KeyFields, ","); ++i)
    if (SameText(KeyName(KeyFields, i), SequenceKeyField, CP_ACP)) position = i;
  Names += "," + (position ? KeyName(BodyKeyFields, position) : AnsiString());
}

// Replaces placeholder keys with the head's keys on every line before the head is posted. Events
// are detached so these edits trigger no handlers, and the walk runs in FLAG order. The original
// index and events come back even when a post fails, and a failing line is cancelled before the
// exception goes on.
void TdmDouble::BeforeHeadPostOnAdd() {
  if (!cdsBody1->Active() || cdsBody1->IsEmpty()) return;
  TDataSetEventSet saved;
  DetachDataSetEvents(cdsBody1, saved);
  const AnsiString indexName = cdsBody1->IndexName(), indexFields = cdsBody1->IndexFieldNames();
  auto restore = [&] {
    if (!indexName.empty())
      cdsBody1->SetIndexName(indexName);
    else
      cdsBody1->SetIndexFieldNames(indexFields);
    RestoreDataSetEvents(cdsBody1, saved);
  };
  try {
    cdsBody1->SetIndexFieldNames("FLAG");
    // Identities first: writing the key could move a line within any order.
    std::vector<TBookmark> lines;
    for (cdsBody1->First(); !cdsBody1->Eof(); cdsBody1->Next()) lines.push_back(cdsBody1->GetBookmark());
    for (const TBookmark& line : lines) {
      cdsBody1->GotoBookmark(line);
      try {
        cdsBody1->Edit();
        CopyHeadKeysToLine();
        cdsBody1->Post();
      } catch (...) {
        cdsBody1->Cancel();
        throw;
      }
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

bool TdmDouble::OpenMainData() {
  if (!TdmSingle::OpenMainData()) return false;
  SetBodyKeyFields(ServerValue("D11_KEY"));
  if (!cdsBody1->Active()) cdsBody1->Open();
  try {
    // Colour lines are attached only when cdsMainColor is open and has a qryBodyColor dataset
    // field; a failure is logged.
    auto* colours = dynamic_cast<TDataSetField*>(cdsMainColor->Active() ? cdsMainColor->FindField("qryBodyColor") : nullptr);
    if (colours && !cdsBodyColor->Active()) {
      cdsBodyColor->SetDataSetField(colours);
      cdsBodyColor->Open();
    }
  } catch (const std::exception& e) {
    LogProgramError(AnsiString("DoubleCD-cdsBodyColor:") + e.what());
  }
  LabelAuditColumns(cdsBody1);
  // The call succeeds only when both the head and the lines are open.
  return cdsMain->Active() && cdsBody1->Active();
}

void TdmDouble::ShowAuditColumns(bool Visible) {
  TdmSingle::ShowAuditColumns(Visible);
  ShowAuditColumnsOf(cdsBody1, Visible);
}

void TdmDouble::cdsMainAfterScroll(TDataSet* DataSet) {
  TdmSingle::cdsMainAfterScroll(DataSet);
  ShowCounters(true);
}

// ---- keys of the lines ------------------------------------------------------------

void TdmDouble::SetBodyKeyFields(const AnsiString& Text) {
  // The sequence field is derived only when sequencing is on and none is set yet, so one chosen
  // earlier survives a key change.
  if (Text == BodyKeyFields) return;
  BodyKeyFields = Text;
  if (BodySequence && BodySequenceField.empty()) BodySequenceField = LastName(BodyKeyFields);
}

void TdmDouble::SetBodySequence(bool On) {
  // Toggling always clears the sequence field; turning it on derives it again from the last key,
  // when keys are known.
  if (On == BodySequence) return;
  BodySequence = On;
  BodySequenceField.clear();
  if (On && !BodyKeyFields.empty()) BodySequenceField = LastName(BodyKeyFields);
}

void TdmDouble::CopyHeadKeysToLine() {
  // Keys are paired by position up to the shorter list. For example, KeyFields "A,B" and
  // BodyKeyFields "X,Y,Z" copy A to X and B to Y. A browsing line is put into edit, and it is not
  // posted here.
  const int heads = CountTokens(KeyFields, ","), lines = CountTokens(BodyKeyFields, ",");
  for (int i = 1; i <= heads && i <= lines; ++i) {
    TField* head = cdsMain->FindField(KeyName(KeyFields, i));
    TField* line = cdsBody1->FindField(KeyName(BodyKeyFields, i));
    if (!head || !line) continue;
    if (cdsBody1->State() == dsBrowse) cdsBody1->Edit();
    line->SetValue(head->Value());
  }
}

void TdmDouble::CopyHeadFieldsToLine() {
  // HeadToBodyCopy is a comma list of "head->line" pairs. Pairs without an arrow, fields missing
  // on either side and equal texts are skipped.
  for (int i = 1; i <= CountTokens(HeadToBodyCopy, ","); ++i) {
    const AnsiString pair = GetToken(HeadToBodyCopy, ",", i);
    const size_t arrow = pair.find("->");
    if (arrow == AnsiString::npos) continue;
    TField* head = cdsMain->FindField(Trim(pair.substr(0, arrow)));
    TField* line = cdsBody1->FindField(Trim(pair.substr(arrow + 2)));
    if (!head || !line || head->AsString() == line->AsString()) continue;
    if (cdsBody1->State() == dsBrowse) cdsBody1->Edit();
    SetFieldValue(line, head->AsString(), true);
  }
}

bool TdmDouble::IsDuplicateLineKey(TField* Field, const AnsiString& KeySpec) {
  if (!Field || !BodyClone->Active()) return false;
  // KeySpec names fields joined by "+". Its split is cached in FLineKeyNames until KeySpec
  // changes, and an empty KeySpec means Field alone.
  if (KeySpec != FLineKeyFields || FLineKeyNames.empty()) {
    std::vector<AnsiString> names;
    for (int i = 1; i <= CountTokens(KeySpec, "+"); ++i) names.push_back(Trim(GetToken(KeySpec, "+", i)));
    FLineKeyFields = KeySpec;
    FLineKeyNames = std::move(names);
  }
  const std::vector<AnsiString> alone{Field->FieldName()};
  const std::vector<AnsiString>& names = KeySpec.empty() ? alone : FLineKeyNames;
  // While Field is being validated it already reads its new value. A field
  // the lines lack reads as an empty text on every line.
  AnsiString keyFields;
  std::vector<std::vector<Variant>> choices;
  for (const AnsiString& name : names) {
    TField* f = SameText(name, Field->FieldName(), CP_ACP) ? Field : cdsBody1->FindField(name);
    TField* column = BodyClone->FindField(name);
    if (!column) {
      if (f && !f->AsString().empty()) return false;
      continue;
    }
    keyFields += (keyFields.empty() ? "" : ";") + name;
    choices.push_back(SameTextValues(f, column));
  }
  // With no key field present in the lines, every line matches. That means more than one posted
  // line is a duplicate, or at least one while inserting.
  if (choices.empty()) return BodyClone->RecordCount() > (cdsBody1->State() == dsInsert ? 0 : 1);
  // An unposted line has no identity yet, so every posted line is another.
  const TBookmark self = cdsBody1->State() == dsInsert ? TBookmark() : cdsBody1->GetBookmark();
  // Every combination of the fields' values: the lines are found through the
  // clone's index on the key fields, not by walking them.
  std::vector<size_t> pick(choices.size(), 0);
  std::vector<Variant> key(choices.size());
  for (;;) {
    for (size_t i = 0; i < choices.size(); ++i) key[i] = choices[i][pick[i]];
    for (const TBookmark& line : BodyClone->FindRecords(keyFields, key))
      if (!(line == self)) return true;
    // The picks advance like an odometer: the first index steps, rolling over to 0 and carrying
    // into the next. After the last combination every index has rolled over and the search ends.
    size_t i = 0;
    while (i < pick.size() && ++pick[i] == choices[i].size()) pick[i++] = 0;
    if (i == pick.size()) return false;
  }
}

void TdmDouble::BodySortByField(const AnsiString& FieldName) {
  if (!FForm || !FForm->BodySortAllowed() || !cdsBody1->Active()) return;
  const int before = cdsBody1->RecordCount();
  TField* field = FieldName.empty() ? nullptr : cdsBody1->FindField(FieldName);
  // With an empty or unknown field name and an active sort, the default order comes back;
  // otherwise ToggleSort decides.
  if (!field && BodySortField)
    RestoreBodyOrder();
  else
    ToggleSort(cdsBody1, BodySortField, FieldName, cdsBody1->IndexFieldNames());
  if (cdsBody1->RecordCount() == before) return;
  TDataSourceEventSet head, lines;
  DetachDataSourceEvents(dsMain, head);
  DetachDataSourceEvents(dsBody1, lines);
  try {
    // When re-sorting changed the row count, the head moves one record away and back, forward if
    // it can, otherwise backward. Data-source events are detached meanwhile, and errors are
    // logged.
    if (cdsMain->MoveBy(1) != 0)
      cdsMain->MoveBy(-1);
    else if (cdsMain->MoveBy(-1) != 0)
      cdsMain->MoveBy(1);
  } catch (const std::exception& e) {
    LogProgramError(AnsiString("DoubleCD-1025:") + e.what());
  }
  RestoreDataSourceEvents(dsBody1, lines);
  RestoreDataSourceEvents(dsMain, head);
  if (FForm) FForm->BodyRecordChanged();
}

// Runs each time cdsBody1 opens, so the clone follows the lines' current data. A failure is logged
// and false is returned.
bool TdmDouble::CloneBodyCursor() {
  try {
    BodyClone->Close();
    BodyClone->CloneCursor(cdsBody1, true);
    return true;
  } catch (const std::exception& e) {
    LogProgramError(AnsiString("DoubleCD-CloneBodyCursor:") + e.what());
    return false;
  }
}

// ---- counters ----------------------------------------------------------------------

const AnsiString& TdmDouble::CounterLabel(AnsiString& Cached, const char* Name, const AnsiString& Default) {
  // The counters follow every scroll; their labels are read once.
  if (Cached.empty()) Cached = ToDisplayText(LangText("TdmDouble", Name, Default));
  return Cached;
}

void TdmDouble::ShowCounters(bool Head) {
  if (!FForm) return;
  // A closed dataset or no total shows "0/0". Inserting a fourth line with no record number gives
  // total 4 and position 4, so "4/4".
  auto counter = [this](TDataSet* d, int total) {
    int at = d->Active() ? d->RecNo() : -1;
    // A record being added counts already: it is the one the user sees.
    if (d->State() == dsInsert) {
      ++total;
      if (at <= 0) at = total;
    }
    return at <= 0 || total <= 0 ? AnsiString("0/0") : ToDisplayText(IntToStr(at) + "/" + IntToStr(total));
  };
  auto showLines = [&] {
    FForm->SetStatusPanel(2, CounterLabel(FBodyCounterLabel, "sBodyRecCount", "单身笔数"_gb));
    FForm->SetStatusPanel(3, counter(cdsBody1, cdsBody1->Active() ? cdsBody1->RecordCount() : 0));
  };
  // Scrolling the lines updates panels 2 and 3 only when the body pages are visible and not on
  // their browse page.
  if (!Head) {
    if (FForm->BodyPagesVisible() && !FForm->BodyOnBrowsePage()) showLines();
    return;
  }
  // A head scroll shows the head counter on the head's browse page, and otherwise the line counter
  // when body pages are visible.
  if (FForm->HeadOnBrowsePage()) {
    FForm->SetStatusPanel(2, CounterLabel(FHeadCounterLabel, "sHeadRecCount", "单头笔数"_gb));
    FForm->SetStatusPanel(3, counter(cdsMain, RecordCount));
  } else if (FForm->BodyPagesVisible()) {
    showLines();
  }
}

// ---- events ------------------------------------------------------------------------

void TdmDouble::cdsBody1AfterOpen(TDataSet*) { CloneBodyCursor(); }

void TdmDouble::cdsBody1AfterEdit(TDataSet* DataSet) { StampAuditColumns(DataSet); }

void TdmDouble::cdsBody1BeforePost(TDataSet* DataSet) {
  // The form's required check runs first, then the BeforeBodyPost hook, then RejectBodyPost, and
  // either check can abort.
  if (FForm && !FForm->CheckRequired(DataSet)) Abort();
  BeforeBodyPost();
  if (RejectBodyPost()) Abort();
}

void TdmDouble::cdsBody1AfterPost(TDataSet*) {
  // Both posting and deleting a line put a browsing head into edit when EditHeadOnBodyChange is
  // set.
  if (EditHeadOnBodyChange) EditHeadForBody();
}

void TdmDouble::cdsBody1AfterDelete(TDataSet*) {
  if (EditHeadOnBodyChange) EditHeadForBody();
}

void TdmDouble::cdsBody1AfterScroll(TDataSet*) { ShowCounters(false); }

void TdmDouble::cdsBody1NewRecord(TDataSet* DataSet) {
  // A line belongs to a head being edited or added; under a browsing head
  // it is dropped at once.
  if (!IsEditing(cdsMain)) {
    DataSet->Cancel();
    return;
  }
  // Audit stamp, initial values and null defaults come in this order, before the form learns of
  // the line.
  StampAuditColumns(DataSet);
  InitBodyRecord();
  FillNullDefaults(DataSet);
  if (FForm) FForm->BodyLineStarted();
}

void TdmDouble::cdsBody1ReconcileError(TClientDataSet*, EReconcileError* E, TUpdateKind, TReconcileAction&) {
  // The error is shown and logged; the reconcile action is not changed here, and failures while
  // reporting are only logged.
  try {
    if (FForm) FForm->ErrorBox(ToDisplayText(E->Message()), ToDisplayText(LangText("TdmDouble", "sSaveError", "保存错误"_gb)));
    LogReconcile("保存失败"_gb, "", E);
  } catch (const std::exception& e) {
    LogProgramError(AnsiString("DoubleCD-Reconcile:") + e.what());
  }
}

void TdmDouble::cdsMainAfterPost(TDataSet*) {
  // After the head posts, the form applies its pending body rules.
  if (FForm) FForm->ApplyPendingBodyRules();
}

// Adding, posting and cancelling a line change what the counter shows.
void TdmDouble::dsBody1StateChange(TObject*) {
  // Closing the lines as the form goes changes their state too; the form is
  // no longer there to show anything.
  if (Destroying()) return;
  ShowCounters(false);
}

void TdmDouble::dsBody1DataChange(TObject*, TField*) {
  if (FForm) FForm->BodyRecordChanged();
}
