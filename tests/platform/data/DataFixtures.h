// Shared test data: an item head with nested manufacturer lines served by an
// in-memory provider, and a recorder of dataset events.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/MemoryProvider.h"

// Head columns: MB001 (key), MB002, FLAG, QTY, qryBody. Line columns: MH001,
// MH002 (key), MH003, MH004.
inline TPacketMetadata HeadMetadata() {
  auto lines = std::make_shared<TPacketMetadata>();
  lines->Columns = {{"MH001", ftString, 20, caKey | caRequired, nullptr},
                    {"MH002", ftString, 10, caKey | caRequired, nullptr},
                    {"MH003", ftInteger, 0, 0, nullptr},
                    {"MH004", ftString, 1, 0, nullptr}};
  TPacketMetadata head;
  head.Columns = {{"MB001", ftString, 20, caKey | caRequired, nullptr},
                  {"MB002", ftString, 60, 0, nullptr},
                  {"FLAG", ftFloat, 0, 0, nullptr},
                  {"QTY", ftInteger, 0, 0, nullptr},
                  {"qryBody", ftDataSet, 0, 0, lines}};
  return head;
}

inline std::string HeadKey(int i) {
  char key[16];
  std::snprintf(key, sizeof key, "A%03d", i);
  return key;
}

// heads records "A000".."A<n-1>", each with `lines` lines "L1".."L<lines>".
inline std::unique_ptr<TMemoryProvider> MakeProvider(int heads, int lines) {
  auto provider = std::make_unique<TMemoryProvider>(HeadMetadata());
  for (int i = 0; i < heads; ++i) {
    TPacketRow& head = provider->AddRow({Variant(HeadKey(i)), Variant("Item " + std::to_string(i)),
                                         Variant(1.0), Variant(i), Variant()});
    for (int l = 1; l <= lines; ++l) {
      TPacketRow line;
      line.Values = {Variant(HeadKey(i)), Variant("L" + std::to_string(l)), Variant(l), Variant("N")};
      head.Nested[4].Rows.push_back(line);
    }
  }
  return provider;
}

// A head dataset cdsMain on provider "pvdMain" with its line dataset cdsBody1
// nested in the persistent field qryBody.
struct THeadAndLines {
  std::unique_ptr<TMemoryProvider> Provider;
  TProviderRegistry Server;
  TClientDataSet Main;
  TClientDataSet Body;
  TDataSetField* BodyField = nullptr;

  explicit THeadAndLines(int heads = 3, int lines = 2) : Provider(MakeProvider(heads, lines)) {
    Server.Register("pvdMain", Provider.get());
    Main.SetName("cdsMain");
    Main.SetRemoteServer(&Server);
    Main.SetProviderName("pvdMain");
    BodyField = Main.AddDataSetField("qryBody");
    BodyField->SetName("cdsMainqryBody");
    Body.SetName("cdsBody1");
    Body.SetDataSetField(BodyField);
  }

  void Open() {
    Main.Open();
    Body.Open();
  }
};

// Records every event of the datasets it watches, as "cdsMain.AfterPost".
class TEventRecorder {
 public:
  std::vector<std::string> Log;

  void Watch(TDataSet& d) {
    d.BeforeOpen = MakeEvent<&TEventRecorder::On<0>>(this);
    d.AfterOpen = MakeEvent<&TEventRecorder::On<1>>(this);
    d.BeforeInsert = MakeEvent<&TEventRecorder::On<2>>(this);
    d.AfterInsert = MakeEvent<&TEventRecorder::On<3>>(this);
    d.BeforeEdit = MakeEvent<&TEventRecorder::On<4>>(this);
    d.AfterEdit = MakeEvent<&TEventRecorder::On<5>>(this);
    d.BeforePost = MakeEvent<&TEventRecorder::On<6>>(this);
    d.AfterPost = MakeEvent<&TEventRecorder::On<7>>(this);
    d.BeforeCancel = MakeEvent<&TEventRecorder::On<8>>(this);
    d.AfterCancel = MakeEvent<&TEventRecorder::On<9>>(this);
    d.BeforeDelete = MakeEvent<&TEventRecorder::On<10>>(this);
    d.AfterDelete = MakeEvent<&TEventRecorder::On<11>>(this);
    d.BeforeScroll = MakeEvent<&TEventRecorder::On<12>>(this);
    d.AfterScroll = MakeEvent<&TEventRecorder::On<13>>(this);
    d.OnNewRecord = MakeEvent<&TEventRecorder::On<14>>(this);
  }
  void WatchSource(TDataSource& s) {
    s.OnDataChange = MakeEvent<&TEventRecorder::DataChange>(this);
    s.OnStateChange = MakeEvent<&TEventRecorder::StateChange>(this);
  }
  std::vector<std::string> Take() { return std::exchange(Log, {}); }

  template <int N>
  void On(TDataSet* d) {
    static const char* const kNames[] = {
        "BeforeOpen", "AfterOpen", "BeforeInsert", "AfterInsert", "BeforeEdit",
        "AfterEdit", "BeforePost", "AfterPost", "BeforeCancel", "AfterCancel",
        "BeforeDelete", "AfterDelete", "BeforeScroll", "AfterScroll", "OnNewRecord"};
    Log.push_back(d->Name() + "." + kNames[N]);
  }
  void DataChange(TObject* sender, TField* field) {
    Log.push_back(static_cast<TDataSource*>(sender)->Name() + ".DataChange" +
                  (field ? "(" + field->FieldName() + ")" : ""));
  }
  void StateChange(TObject* sender) {
    Log.push_back(static_cast<TDataSource*>(sender)->Name() + ".StateChange");
  }
};

// The values of one field over every record, walking a cursor that has no
// events attached (a clone, or a dataset in a test that watches nothing).
inline std::vector<std::string> Column(TDataSet& d, const char* field) {
  std::vector<std::string> values;
  TBookmark at = d.GetBookmark();
  for (d.First(); !d.Eof(); d.Next()) values.push_back(d.FieldByName(field)->AsString());
  if (at.Valid() && d.BookmarkValid(at)) d.GotoBookmark(at);
  return values;
}
