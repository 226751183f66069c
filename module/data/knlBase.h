// The dataset helpers the data modules and forms share: writing a field
// safely, detaching and restoring event handlers while the program itself
// moves, fetches and saves, deleting a record with its lines, reopening a
// dataset for a condition, fetching further packets and finding the first
// empty required field. They hold no state of their own.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"

// The dataset events saved and detached together, in this order: AfterEdit,
// AfterInsert, AfterOpen, AfterPost, BeforeEdit, BeforeInsert, BeforeOpen,
// BeforePost, BeforeScroll, AfterScroll.
struct TDataSetEventSet {
  TDataSetNotifyEvent Events[10];
};

// The data source's dataset events plus its two change events.
struct TDataSourceEventSet {
  TDataSetEventSet DataSetEvents;
  TDataChangeEvent OnDataChange;
  TNotifyEvent OnStateChange;
};

// Events saved by name, to be put back by RestoreEventsByName.
using TSavedEvents = std::vector<std::pair<AnsiString, TEventMethod>>;

// Writes Text into Field with its read-only flag lifted for the write (and
// restored whatever happens). A small-integer, integer or float field takes
// the text through its text setter (its parsing and OnSetText) when
// ThroughTextSetter is true; any other field (not a memo) takes the text cut
// to its size without splitting a double-byte character, as its value.
// False when Field is missing.
bool SetFieldValue(TField* Field, const AnsiString& Text, bool ThroughTextSetter);

void DetachDataSetEvents(TDataSet* DataSet, TDataSetEventSet& Saved);
void RestoreDataSetEvents(TDataSet* DataSet, const TDataSetEventSet& Saved);
// The same for the source's dataset (when it has one) and the source itself.
void DetachDataSourceEvents(TDataSource* Source, TDataSourceEventSet& Saved);
void RestoreDataSourceEvents(TDataSource* Source, const TDataSourceEventSet& Saved);
// Saves and clears those of the named events that the dataset has.
TSavedEvents DetachEventsByName(TDataSet* DataSet, const std::vector<AnsiString>& Names);
void RestoreEventsByName(TDataSet* DataSet, const TSavedEvents& Saved);

// Deletes the current record, or, for a nested dataset with Nested true,
// every record from the last to the first with its controls disabled. A
// record's lines (in every dataset nested in it) are deleted first, the same
// way. With DetachEvents the dataset's AfterDelete, AfterScroll,
// BeforeDelete and BeforeScroll are detached meanwhile. Answers true.
bool DeleteRecordCascade(TDataSet* DataSet, bool Nested, bool DetachEvents);

// Closes the dataset, sends [Condition in code page 936, Order] to its
// provider as a data request ("All", in any case, is no condition) and opens
// it again, under the hourglass cursor. Any failure is written to the alert
// log as "knlBase-103" and not raised; the dataset then stays closed.
void RequestAndOpen(TClientDataSet* DataSet, const AnsiString& Condition, const AnsiString& Order);

// At the end of the fetched records fetch the next packet; otherwise go to
// the last fetched record.
void FetchNextOrLast(TClientDataSet* DataSet);
// When browsing at the end, fetches the next packet with the source's
// change events detached.
void FetchNextAtEnd(TClientDataSet* DataSet, TDataSource* Source);

// List holds entries "cdsName:FIELD1,FIELD2" separated by ";". In the entry
// of the dataset (its name compared without regard to case) the first field
// that exists, is not read-only, is visible, is a data field and whose text
// is blank after trimming is answered.
bool FindFirstEmptyRequired(TDataSet* DataSet, std::string_view List, TField*& Field);

// The dataset exists, is open, browsing and has records; any error answers
// false.
bool CanActOnRecord(TDataSet* DataSet);
