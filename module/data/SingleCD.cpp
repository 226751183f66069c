/*
 * Implements the single-table document data module on top of TdmBase. The constructor binds
 * cdsMain's reconcile and calculated-field handlers, and the overridden base hooks (new record,
 * key fields, modify check, apply, before-open, after-scroll) add the sequence key, default
 * values, user-defined field rules, the selection column and record colours. SetKeyFields and
 * SetSequenceKey maintain SequenceKeyField and KeyFieldCount, which RememberKeyValues,
 * BuildCurrentKeyCondition and RefreshRecordColour read later, so key fields must be set before
 * those are used. Sorting goes through ToggleSort, with SortField as the remembered column.
 * Drop-down display texts come from FComboItems, which SetComboItems fills.
 */
#include "module/data/SingleCD.h"

#include "module/data/knlBase.h"
#include "module/environment/LibStrs.h"
#include "module/server/Brokers.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/Format.h"
#include "platform/sys/StrUtils.h"

namespace {

// Only a field of kind fkData whose type has an ordering can be sorted. A null field is refused,
// and so are nested datasets, objects, blobs, aggregates, variants and byte fields.
bool IsSortable(const TField* Field) {
  if (!Field || Field->FieldKind() != TFieldKind::fkData) return false;
  switch (Field->DataType()) {
    case ftDataSet: case ftADT: case ftBlob: case ftAggregate: case ftVariant: case ftBytes: case ftVarBytes:
      return false;
    default:
      return true;
  }
}

}  // namespace

TdmSingle::TdmSingle(TComponent* Owner) : TdmBase(Owner) {
  // OnCalcFields goes to cdsMainSelectionGetText, so the selection column is recomputed whenever
  // the dataset calculates a record's fields.
  cdsMain->OnReconcileError = MakeEvent<&TdmSingle::cdsMainReconcileError>(this);
  cdsMain->OnCalcFields = MakeEvent<&TdmSingle::cdsMainSelectionGetText>(this);
}

TdmSingle::~TdmSingle() = default;

// Each ';' becomes a line break and every other character is kept. For example, "A01;A02" gives
// "\r\n\r\nA01\r\nA02".
AnsiString TdmSingle::RefusedKeysArgument(const AnsiString& Keys) {
  AnsiString text = "\r\n\r\n";
  for (char c : Keys) text += c == ';' ? AnsiString("\r\n") : AnsiString(1, c);
  return text;
}

// Answers the last comma-separated name, trimmed. For example, "CODE, NO" gives "NO", and an empty
// list gives an empty string.
AnsiString TdmSingle::LastName(const AnsiString& List) {
  const int count = CountTokens(List, ",");
  return count == 0 ? AnsiString() : Trim(GetToken(List, ",", count));
}

// ---- virtual operations ------------------------------------------------------

void TdmSingle::SetSequenceKey(bool On) {
  // Setting the same value again leaves SequenceKeyField untouched.
  if (On == SequenceKey) return;
  SequenceKey = On;
  // Cleared first, so switching off leaves no stale name. Switching on with no key fields yet also
  // leaves it empty; SetKeyFields fills it in that case.
  SequenceKeyField.clear();
  if (!On || KeyFields.empty()) return;
  SequenceKeyField = LastName(KeyFields);
  // The server numbers it when the record is saved: the client has no value.
  if (TField* field = cdsMain->FindField(SequenceKeyField)) field->SetRequired(false);
}

void TdmSingle::ApplyDefaultValues() {
  // DefaultValues must be a two-dimensional array. Index 0 of the first dimension holds field
  // names, index 1 holds the values, and the second dimension runs over the pairs.
  if (!DefaultValues.IsArray() || VarArrayDimCount(DefaultValues) != 2) return;
  const int32_t low = VarArrayLowBound(DefaultValues, 2), high = VarArrayHighBound(DefaultValues, 2);
  for (int32_t i = low; i <= high; ++i) {
    // Names of fields that cdsMain lacks are skipped without error.
    TField* field = cdsMain->FindField(VarToStr(DefaultValues.At({0, i})));
    if (field) field->SetValue(DefaultValues.At({1, i}));
  }
}

// Empty while the sequence key is off, or before any key fields were set.
void TdmSingle::GetSequenceKeyField(AnsiString& Names) { Names = SequenceKeyField; }

void TdmSingle::ExportFormatted() {}

void TdmSingle::BeforeHeadPostOnAdd() {}

void TdmSingle::ExportPlain() {}

// Null or closed datasets are ignored; after fetching, the cursor rests on the first record.
void TdmSingle::FetchAll(TClientDataSet* DataSet) {
  if (!DataSet || !DataSet->Active()) return;
  DataSet->FetchAll();
  DataSet->First();
}

// Answers Default for any field name.
int TdmSingle::DecimalsOfField(const AnsiString&, int Default) { return Default; }

void TdmSingle::SetComboItems(const AnsiString& FieldName, std::vector<AnsiString> Items) {
  // Keyed by the upper-cased field name, so lookups ignore case. A second call for the same field
  // replaces its items.
  FComboItems[UpperCase(FieldName)] = std::move(Items);
}

void TdmSingle::GetComboDisplayText(TDataSet*, AnsiString& Text, const AnsiString& Value, const AnsiString& FieldName) {
  // Value itself stays the answer unless an item matches.
  Text = Value;
  auto it = FComboItems.find(UpperCase(FieldName));
  if (it == FComboItems.end()) return;
  for (const AnsiString& item : it->second) {
    // Items without a tab cannot match and are skipped. For example, with item "Open\tO" and Value
    // "O", Text becomes "Open".
    const size_t tab = item.find('\t');
    if (tab == AnsiString::npos) continue;
    // The whole stored value after the tab: a part of it could sit inside a
    // double-byte character of another item.
    if (item.compare(tab + 1, AnsiString::npos, Value) == 0) {
      Text = item.substr(0, tab);
      return;
    }
  }
}

// Passes the code SYS003 together with that system parameter's value.
void TdmSingle::ApplySystemCurrencyFormats() { ApplyCurrencyFormats("SYS003", nullptr, SystemParam("SYS003")); }

void TdmSingle::ClearCarriedValues() {}
void TdmSingle::PrepareAdd() {}
void TdmSingle::PrepareEdit() {}
void TdmSingle::AfterPostCancel() {}
void TdmSingle::AfterDataOpen() {}
void TdmSingle::SetupForForm() {}
void TdmSingle::BeforeSave() {}
void TdmSingle::RowChanged(TDataSet*) {}

// ---- overrides ---------------------------------------------------------------------

void TdmSingle::InitNewRecord() {
  // The base initialises first. Then the defaults, the form's settings defaults and the head's UDF
  // rules are applied in that order, so a later step overwrites what an earlier one wrote to the
  // same field.
  TdmBase::InitNewRecord();
  // Directly: the field keeps its name for the save that switches it on.
  SequenceKey = false;
  ApplyDefaultValues();
  if (FForm) FForm->ApplySettingsDefaults(cdsMain);
  ApplyUDFRules(cdsMain, HeadUDFRules);
}

void TdmSingle::SetKeyFields(const AnsiString& Text) {
  const int count = CountTokens(Text, ",");
  // The count is checked before the base class takes the text, so a rejected list leaves the
  // previous key fields in place. For example, eleven comma-separated names raise
  // EInvalidOperation.
  if (count > kMaxKeyFields)
    throw EInvalidOperation("QMR DLL Internal Error : " + IntToStr(count) + " key fields (" + Text +
                            "), at most ten are supported");
  TdmBase::SetKeyFields(Text);
  // Counted from KeyFields as the base stored it, not from Text.
  KeyFieldCount = CountTokens(KeyFields, ",");
  // If the sequence key was switched on before any key fields existed, its field is derived now
  // from the last key.
  if (SequenceKey && SequenceKeyField.empty()) SequenceKeyField = LastName(KeyFields);
}

bool TdmSingle::CanModifyRecord() {
  if (!TdmBase::CanModifyRecord()) return false;
  // Without an H11_KEY server value no limit applies, and the base answer stands.
  if (ServerValue("H11_KEY").empty()) return true;
  TDataSet* subLines = nullptr;
  // The lines dataset is any dataset nested in cdsMain other than cdsBody1. If several qualify,
  // the last one in DataSets() is used.
  for (TClientDataSet* d : DataSets()) {
    TDataSetField* holder = d->DataSetField();
    if (holder && holder->DataSet() == cdsMain && !SameText(d->Name(), "cdsBody1", CP_ACP)) subLines = d;
  }
  if (!subLines) return true;
  AnsiString keys;
  // When the check fails, keys is either "ALL", which gives message 200570 alone, or a list that
  // RefusedKeysArgument lays out one key per line for message 200571.
  if (CheckBaseLimitedRecords(subLines, "H11", keys)) return true;
  if (keys == "ALL")
    ShowMessageCode("E", "200570");
  else
    ShowMessageCode("E", "200571", {RefusedKeysArgument(keys)});
  return false;
}

bool TdmSingle::ApplyDataSet(TClientDataSet* DataSet) {
  // The base result is returned unchanged; the colour handling only follows it.
  const bool applied = TdmBase::ApplyDataSet(DataSet);
  // Colour data is reopened only for forms that manage colours, and only while cdsMainColor is
  // open. In edit state 2 only the current record's colours are opened, otherwise all of them;
  // then the current record is located among them.
  if (FForm && FForm->ColourManaged() && cdsMainColor->Active()) {
    if (EditState() == 2)
      FForm->OpenColourDataForRecord();
    else
      FForm->OpenColourData();
    RefreshRecordColour();
  }
  return applied;
}

// ---- keys and conditions --------------------------------------------------------

void TdmSingle::RememberKeyValues() {
  // Positions 1..KeyFieldCount are written, capped at ten; position 0 and positions past the count
  // keep their earlier values. A missing field stores an empty Variant, any other field its text.
  for (int i = 1; i <= KeyFieldCount && i <= kMaxKeyFields; ++i) {
    TField* field = cdsMain->FindField(Trim(GetToken(KeyFields, ",", i)));
    KeyValues[i] = field ? Variant(field->AsString()) : Variant();
  }
}

bool TdmSingle::BuildCurrentKeyCondition(AnsiString& Where) {
  Where.clear();
  // In any state but browsing, the answer is false with Where left empty.
  if (cdsMain->State() != dsBrowse) return false;
  // With MainTable "ORD" and key fields "NO, LINE", the result reads "ORD.NO = <literal> and
  // ORD.LINE = <literal>". Without MainTable the names stay unqualified.
  const AnsiString qualifier = MainTable.empty() ? AnsiString() : MainTable + ".";
  for (int i = 1; i <= CountTokens(KeyFields, ","); ++i) {
    TField* field = cdsMain->FindField(Trim(GetToken(KeyFields, ",", i)));
    // Key names missing from cdsMain are left out of the condition.
    if (!field) continue;
    AnsiString value = SqlLiteral(field);
    // In edit state 2 the sequence key field takes the form's new document number, quoted, instead
    // of its current value.
    if (EditState() == 2 && FForm && SameText(field->FieldName(), SequenceKeyField, CP_ACP))
      value = QuotedSql(FForm->NewDocumentNumber());
    Where += (Where.empty() ? "" : " and ") + qualifier + field->FieldName() + " = " + value;
  }
  return !Where.empty();
}

// ---- sorting ----------------------------------------------------------------------

bool TdmSingle::ToggleSort(TClientDataSet* DataSet, TField*& Current, const AnsiString& FieldName,
                           const AnsiString& DefaultOrder) {
  // An empty name, or a name the dataset lacks, counts as unsortable.
  TField* field = FieldName.empty() ? nullptr : DataSet->FindField(FieldName);
  if (!IsSortable(field)) {
    // For an unsortable column, DefaultOrder is restored only when a sort is active; otherwise
    // nothing changes and false is answered.
    if (!Current) return false;
    DataSet->SetIndexName("");
    DataSet->SetIndexFieldNames(DefaultOrder);
    Current = nullptr;
    return true;
  }
  // Sorting by a column is refused unless EditState() is 0.
  if (EditState() != 0) return false;
  const AnsiString name = field->FieldName();
  // A new column is sorted ascending through IndexFieldNames and remembered in Current.
  if (field != Current) {
    DataSet->SetIndexFieldNames(name);
    Current = field;
  } else if (SameText(DataSet->IndexName(), name, CP_ACP)) {
    DataSet->SetIndexFieldNames(name);
  } else {
    // Same column sorted ascending: a descending index named after the field is created once and
    // then selected. Repeated clicks on one column therefore alternate between ascending and
    // descending.
    if (!DataSet->IndexDefs().Find(name)) DataSet->AddIndex(name, name, ixDescending);
    DataSet->SetIndexName(name);
  }
  return true;
}

void TdmSingle::SortByField(const AnsiString& FieldName) {
  // Does nothing without a form that allows head sorting, or while cdsMain is closed.
  if (!FForm || !FForm->HeadSortAllowed() || !cdsMain->Active()) return;
  const int before = cdsMain->RecordCount();
  ToggleSort(cdsMain, SortField, FieldName, DefaultIndexFields);
  // When the record count is the same as before the sort, nothing more is done.
  if (cdsMain->RecordCount() == before) return;
  // Otherwise the cursor steps forward and back with dsMain's and its dataset's events detached,
  // so no handler fires for the move. A std::exception during the step is logged, and the events
  // are restored afterwards.
  TDataSourceEventSet saved;
  DetachDataSourceEvents(dsMain, saved);
  try {
    cdsMain->Next();
    cdsMain->Prior();
  } catch (const std::exception& e) {
    LogProgramError(AnsiString("Single-763:") + e.what());
  }
  RestoreDataSourceEvents(dsMain, saved);
}

// ---- user-defined fields -----------------------------------------------------------

void TdmSingle::ApplyUDFRules(TDataSet* DataSet, const std::vector<TUDFRule>& Rules) {
  // Nothing is done without a dataset or a broker.
  if (!DataSet || !FBroker) return;
  bool reported = false;
  for (const TUDFRule& rule : Rules) {
    TField* target = DataSet->FindField(rule.TargetField);
    try {
      // Source values are sent as a zero-based array of texts in SourceFields order; a missing
      // source field sends an empty string.
      Variant sources = VarArrayCreate({0, static_cast<int32_t>(rule.SourceFields.size()) - 1});
      for (size_t i = 0; i < rule.SourceFields.size(); ++i) {
        TField* source = DataSet->FindField(rule.SourceFields[i]);
        sources[static_cast<int32_t>(i)] = Variant(source ? source->AsString() : AnsiString());
      }
      Variant answer;
      // The server is asked even when the target field is missing. Its answer counts only as an
      // array of rows, and the first element of the first row becomes the target's text.
      FBroker->ServerCall("QueryUDFData", VarArrayOf({rule.Code, "", FBroker->FDatabase, "N", sources}), answer);
      if (!target || !answer.IsArray() || answer.Array().ElementCount() == 0) continue;
      const Variant& row = answer.Array().Elements().front();
      if (!row.IsArray() || row.Array().ElementCount() == 0) continue;
      // Written through the text setter, so numeric targets parse the text, and read-only targets
      // are still filled.
      SetFieldValue(target, VarToStr(row.Array().Elements().front()), true);
    } catch (const EAbort&) {
      throw;
    } catch (const std::exception&) {
      // One message per call: the user learns the rules failed, not how often.
      if (reported) continue;
      reported = true;
      const AnsiString text = LangText("TfrmSingle", "sUDFError", "自定义栏位(%s)赋值错误，可能是类型不匹配！！"_gb);
      ShowMessageCode("E", "000032", {Format(text, {target ? target->DisplayLabel() : rule.TargetField})});
    }
  }
}

// ---- selection column and colours ----------------------------------------------------

void TdmSingle::AddSelectionColumn() {
  // Acts only when the field does not exist yet and cdsMain is closed.
  if (cdsMain->FindField("MultiSelected") || cdsMain->Active()) return;
  SelectionField = cdsMain->AddField(ftString, "MultiSelected", 1, TFieldKind::fkCalculated);
  SelectionField->SetReadOnly(true);
  // Index 0 puts the column first among the fields.
  SelectionField->SetIndex(0);
  SelectionField->SetVisible(SelectionVisible);
  // Without a form the code page is taken as 936. Pages 936 and 950 get the Chinese label; any
  // other page gets "Selected".
  const AnsiString page = FForm ? FForm->InterfaceCodePage() : AnsiString("936");
  SelectionField->SetDisplayLabel(page == "950" || page == "936" ? "选定"_gb : AnsiString("Selected"));
}

void TdmSingle::ShowSelectionColumn(bool Visible) {
  // Remembered so that a column created later by AddSelectionColumn takes the same visibility.
  SelectionVisible = Visible;
  if (SelectionField) SelectionField->SetVisible(Visible);
}

void TdmSingle::cdsMainSelectionGetText(TDataSet*) {
  // "Y" when the form reports the head row selected; "N" otherwise, or when there is no form.
  if (SelectionField) SelectionField->SetAsString(FForm && FForm->HeadRowSelected() ? "Y" : "N");
}

void TdmSingle::RefreshRecordColour() {
  if (!FForm || !FForm->ColourManaged() || !cdsMainColor->Active()) return;
  try {
    // The colour dataset fetches one more packet first when it holds fewer records than cdsMain.
    if (cdsMainColor->RecordCount() < cdsMain->RecordCount()) cdsMainColor->GetNextPacket();
    Variant values = VarArrayCreate({0, KeyFieldCount - 1});
    for (int i = 1; i <= KeyFieldCount; ++i)
      values[i - 1] = Variant(cdsMain->FieldByName(Trim(GetToken(KeyFields, ",", i)))->AsString());
    AnsiString fields = KeyFields;
    // Locate takes names separated by ';', so "NO,LINE" becomes "NO;LINE". A single key is passed
    // as a plain value, several keys as an array.
    for (char& c : fields) c = c == ',' ? ';' : c;
    cdsMainColor->Locate(fields, KeyFieldCount == 1 ? values[0] : values);
  } catch (const std::exception& e) {
    LogProgramError(AnsiString("Single-RefreshRecordColour:") + e.what());
  }
}

// ---- reconcile -------------------------------------------------------------------------

void TdmSingle::LogReconcile(const AnsiString& Name, const AnsiString& Prefix, EReconcileError* E) {
  // Writes two log lines under Name, each starting with Prefix: the error's context, then its
  // previous error code.
  LogError(Name, Prefix + "Context :" + E->Context());
  LogError(Name, Prefix + "PreviousError :" + IntToStr(E->PreviousError()));
}

void TdmSingle::cdsMainReconcileError(TClientDataSet*, EReconcileError* E, TUpdateKind, TReconcileAction&) {
  try {
    // The message goes to the form's error box when there is a form; it is then logged under the
    // program code. Action is not changed.
    if (FForm) FForm->ErrorBox(ToDisplayText(E->Message()), "");
    LogReconcile(ProgramCode(), "Single" + LangText("TdmSingle", "sFailedSave", "保存失败"_gb), E);
  } catch (const std::exception& e) {
    // The handler never raises: the engine is in the middle of its reconcile.
    LogProgramError(AnsiString("Single-Reconcile:") + e.what());
  }
}

void TdmSingle::cdsMainBeforeOpen(TDataSet* DataSet) {
  // The base runs first; then the selection column is added while the dataset is still closed.
  TdmBase::cdsMainBeforeOpen(DataSet);
  AddSelectionColumn();
}

void TdmSingle::cdsMainAfterScroll(TDataSet* DataSet) {
  // The colour is refreshed before the base handler runs.
  RefreshRecordColour();
  TdmBase::cdsMainAfterScroll(DataSet);
}
