/*
 * Stateless dataset helpers; each function works only on the objects passed to it. Temporary
 * changes of state are held by small guard objects whose destructors undo them when the scope
 * ends, even through an exception. These cover detached events, disabled controls, the screen
 * cursor and a lifted read-only flag. DeleteRecordCascade and DeleteLinesOf call each other, so a
 * record's nested lines, and their own lines, go before the record. Event detach and restore come
 * in matching pairs that use the same saved structure.
 */
#include "module/data/knlBase.h"

#include "module/environment/LibStrs.h"
#include "platform/data/FieldFormat.h"
#include "platform/sys/StrUtils.h"
#include "platform/ui/Forms.h"

namespace {

// Pointers to the ten event members, in the order TDataSetEventSet documents. Detach and restore
// both index by position, so the order must match Events.
TDataSetNotifyEvent TDataSet::*const kEventSet[10] = {
    &TDataSet::AfterEdit,   &TDataSet::AfterInsert,  &TDataSet::AfterOpen,
    &TDataSet::AfterPost,   &TDataSet::BeforeEdit,   &TDataSet::BeforeInsert,
    &TDataSet::BeforeOpen,  &TDataSet::BeforePost,   &TDataSet::BeforeScroll,
    &TDataSet::AfterScroll,
};

// The events that DeleteRecordCascade detaches when asked.
const std::vector<AnsiString> kDeleteEvents = {"AfterDelete", "AfterScroll", "BeforeDelete",
                                               "BeforeScroll"};

// Puts events detached by name back however the work in between ends.
class TDetachedEvents {
 public:
  // With detach false nothing is saved, and the destructor restores an empty list, which changes
  // nothing.
  TDetachedEvents(TDataSet* dataSet, bool detach) : FDataSet(dataSet) {
    if (detach) FSaved = DetachEventsByName(dataSet, kDeleteEvents);
  }
  ~TDetachedEvents() { RestoreEventsByName(FDataSet, FSaved); }

 private:
  TDataSet* FDataSet;
  TSavedEvents FSaved;
};

class TControlsDisabled {
 public:
  // Each construction pairs with one EnableControls in the destructor, keeping the dataset's
  // disable count balanced.
  explicit TControlsDisabled(TDataSet* dataSet) : FDataSet(dataSet) { FDataSet->DisableControls(); }
  ~TControlsDisabled() { FDataSet->EnableControls(); }

 private:
  TDataSet* FDataSet;
};

class THourGlass {
 public:
  // The previous cursor is saved before the hourglass is shown, and put back on destruction.
  THourGlass() : FSaved(Screen->Cursor()) { Screen->SetCursor(crHourGlass); }
  ~THourGlass() { Screen->SetCursor(FSaved); }

 private:
  TCursor FSaved;
};

void DeleteLinesOf(TDataSet* dataSet, bool detachEvents) {
  // Every active dataset nested in a field of the current record is emptied through
  // DeleteRecordCascade with Nested true.
  for (TField* field : dataSet->FieldList()) {
    auto* nested = dynamic_cast<TDataSetField*>(field);
    TDataSet* lines = nested ? nested->NestedDataSet() : nullptr;
    if (lines && lines->Active()) DeleteRecordCascade(lines, true, detachEvents);
  }
}

}  // namespace

bool SetFieldValue(TField* Field, const AnsiString& Text, bool ThroughTextSetter) {
  if (!Field) return false;
  struct TReadOnlyLifted {
    TField* Field;
    bool Was;
    ~TReadOnlyLifted() { Field->SetReadOnly(Was); }
  } lifted{Field, Field->ReadOnly()};
  Field->SetReadOnly(false);
  TFieldType type = Field->DataType();
  // Other field types, or ThroughTextSetter false, take the value path below.
  if (ThroughTextSetter && (type == ftSmallint || type == ftInteger || type == ftFloat)) {
    Field->SetText(Text);
    return true;
  }
  AnsiString value = Text;
  // Example: a field of size 10 given 12 bytes keeps at most its first 10, cut using the dataset's
  // code page. Memos and fields of size 0 keep the whole text.
  if (type != ftMemo && Field->Size() > 0 && value.size() > static_cast<size_t>(Field->Size()))
    value = TruncateBytes(value, static_cast<size_t>(Field->Size()), Field->DataSet()->CodePage());
  Field->SetValue(Variant(value));
  return true;
}

void DetachDataSetEvents(TDataSet* DataSet, TDataSetEventSet& Saved) {
  for (int i = 0; i < 10; ++i) {
    // Each handler is saved before it is cleared, so the restore puts back exactly what was there
    // at detach time.
    Saved.Events[i] = DataSet->*kEventSet[i];
    (DataSet->*kEventSet[i]).Clear();
  }
}

void RestoreDataSetEvents(TDataSet* DataSet, const TDataSetEventSet& Saved) {
  for (int i = 0; i < 10; ++i) DataSet->*kEventSet[i] = Saved.Events[i];
}

void DetachDataSourceEvents(TDataSource* Source, TDataSourceEventSet& Saved) {
  // A source without a dataset has only its own two events saved.
  if (Source->DataSet()) DetachDataSetEvents(Source->DataSet(), Saved.DataSetEvents);
  Saved.OnDataChange = Source->OnDataChange;
  Saved.OnStateChange = Source->OnStateChange;
  Source->OnDataChange.Clear();
  Source->OnStateChange.Clear();
}

void RestoreDataSourceEvents(TDataSource* Source, const TDataSourceEventSet& Saved) {
  if (Source->DataSet()) RestoreDataSetEvents(Source->DataSet(), Saved.DataSetEvents);
  Source->OnDataChange = Saved.OnDataChange;
  Source->OnStateChange = Saved.OnStateChange;
}

TSavedEvents DetachEventsByName(TDataSet* DataSet, const std::vector<AnsiString>& Names) {
  TSavedEvents saved;
  for (const AnsiString& name : Names) {
    TEventMethod method;
    // Names the dataset does not know are skipped and not saved, so the restore touches only
    // events that exist.
    if (!DataSet->GetEventByName(name, method)) continue;
    saved.emplace_back(name, method);
    DataSet->SetEventByName(name, TEventMethod());
  }
  return saved;
}

void RestoreEventsByName(TDataSet* DataSet, const TSavedEvents& Saved) {
  for (const auto& [name, method] : Saved) DataSet->SetEventByName(name, method);
}

bool DeleteRecordCascade(TDataSet* DataSet, bool Nested, bool DetachEvents) {
  if (!DataSet || !DataSet->Active()) return true;
  TDetachedEvents detached(DataSet, DetachEvents);
  // Nested: from the last record backwards, each record's lines are deleted, then the record
  // itself, until the dataset is empty.
  if (Nested && DataSet->DataSetField()) {
    TControlsDisabled disabled(DataSet);
    while (!DataSet->IsEmpty()) {
      DataSet->Last();
      DeleteLinesOf(DataSet, DetachEvents);
      DataSet->Delete();
    }
  } else if (!DataSet->IsEmpty()) {
    DeleteLinesOf(DataSet, DetachEvents);
    DataSet->Delete();
  }
  return true;
}

void RequestAndOpen(TClientDataSet* DataSet, const AnsiString& Condition, const AnsiString& Order) {
  try {
    // Closed first, so any failure below leaves the dataset closed.
    DataSet->Close();
    AnsiString condition = SameText(Condition, "All", CP_ACP) ? AnsiString() : Condition;
    THourGlass busy;
    Variant converted;
    // The condition is converted to code page 936 and then sent together with Order as a
    // two-element array.
    VariantToAnsi(Variant(condition), 936, converted);
    DataSet->DataRequest(VarArrayOf({converted, Variant(Order)}));
    DataSet->Open();
  } catch (const Exception& e) {
    WriteAlertLog("knlBase-103", e.Message(), "D");
  } catch (const std::exception& e) {
    WriteAlertLog("knlBase-103", e.what(), "D");
  }
}

void FetchNextOrLast(TClientDataSet* DataSet) {
  if (DataSet->Eof())
    DataSet->GetNextPacket();
  else
    DataSet->Last();
}

void FetchNextAtEnd(TClientDataSet* DataSet, TDataSource* Source) {
  // Acts only while browsing at Eof.
  if (DataSet->State() != dsBrowse || !DataSet->Eof()) return;
  // Without a source, the packet is fetched with no events touched.
  if (!Source) {
    DataSet->GetNextPacket();
    return;
  }
  struct TQuiet {
    TDataSource* Source;
    TDataChangeEvent DataChange;
    TNotifyEvent StateChange;
    ~TQuiet() {
      Source->OnDataChange = DataChange;
      Source->OnStateChange = StateChange;
    }
  } quiet{Source, Source->OnDataChange, Source->OnStateChange};
  // Cleared after the guard has saved them; the guard puts them back even if the fetch throws.
  Source->OnDataChange.Clear();
  Source->OnStateChange.Clear();
  DataSet->GetNextPacket();
}

bool FindFirstEmptyRequired(TDataSet* DataSet, std::string_view List, TField*& Field) {
  Field = nullptr;
  if (!DataSet) return false;
  // Example: with List "cdsMain:CODE,NAME;cdsBody:QTY" and dataset cdsMain, CODE is tested first,
  // then NAME.
  AnsiString rest(List);
  while (!rest.empty()) {
    AnsiString entry;
    NextToken(rest, ";", entry);
    AnsiString name;
    NextToken(entry, ":", name);
    // Entries that name other datasets are skipped.
    if (!SameText(Trim(name), DataSet->Name(), CP_ACP)) continue;
    while (!entry.empty()) {
      AnsiString fieldName;
      NextToken(entry, ",", fieldName);
      TField* f = DataSet->FindField(Trim(fieldName));
      if (f && !f->ReadOnly() && f->Visible() && f->IsDataField() && Trim(f->Text()).empty()) {
        Field = f;
        return true;
      }
    }
    // Only the first entry naming the dataset is searched; a later entry with the same name is
    // never reached.
    return false;
  }
  return false;
}

bool CanActOnRecord(TDataSet* DataSet) {
  try {
    // Bof and Eof together mean the dataset has no records.
    return DataSet && DataSet->Active() && DataSet->State() == dsBrowse &&
           !(DataSet->Bof() && DataSet->Eof());
  } catch (...) {
    return false;
  }
}
