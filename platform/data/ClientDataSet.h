// TClientDataSet: a dataset whose records come from a provider in data
// packets and whose changes go back to it as a delta.
//
// Opening asks the provider (ProviderName on RemoteServer) for the first
// packet of PacketRecords heads (all when <= 0) under the last data request;
// nothing more is fetched unless GetNextPacket or FetchAll asks. RecordCount
// counts the records fetched so far.
//
// ApplyUpdates sends the delta of this dataset with its lines (a head whose
// lines changed travels unmodified). Each refused record is passed, with the
// provider's message, context, error code and previous error, to
// OnReconcileError of the dataset that shows it (the head's or the lines').
// The default action keeps the change pending; when the provider committed
// nothing (more errors than allowed), every change stays pending with its
// original values, so it can be corrected and sent again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/data/DataSet.h"
#include "platform/data/Provider.h"

enum TUpdateKind { ukModify, ukInsert, ukDelete };
// What becomes of a refused change: skip keeps it pending (the default),
// cancel reverts the record, merge accepts the local values as applied,
// correct keeps it pending, abort stops handling the remaining errors.
enum TReconcileAction { raSkip, raAbort, raMerge, raCorrect, raCancel, raRefresh };

class TClientDataSet;
using TReconcileErrorEvent = TEvent<void(TClientDataSet* DataSet, EReconcileError* E,
                                         TUpdateKind UpdateKind, TReconcileAction& Action)>;

class TClientDataSet : public TDataSet {
 public:
  TClientDataSet();
  ~TClientDataSet() override;

  const AnsiString& ProviderName() const { return FProviderName; }
  void SetProviderName(const AnsiString& name) { FProviderName = name; }
  TProviderServer* RemoteServer() const { return FRemoteServer; }
  void SetRemoteServer(TProviderServer* server) { FRemoteServer = server; }
  // Heads per packet; 0 or less fetches everything at once.
  int PacketRecords() const { return FPacketRecords; }
  void SetPacketRecords(int count) { FPacketRecords = count; }
  // Kept for the data modules that set it; packets are only ever fetched on
  // request (GetNextPacket, FetchAll), never while scrolling.
  bool FetchOnDemand() const { return FFetchOnDemand; }
  void SetFetchOnDemand(bool on) { FFetchOnDemand = on; }

  // Sends data to the provider (the module sends [condition, order]).
  Variant DataRequest(const Variant& data);
  // Fetches the next packet; answers the records it brought (0 when all were
  // fetched already). The cursor stays where it is.
  int GetNextPacket();
  // Fetches every remaining packet; answers the records they brought.
  int FetchAll();
  bool AllFetched() const { return FAllFetched; }

  // Sends the pending changes; answers the provider's error count.
  int ApplyUpdates(int maxErrors);
  // The pending changes as a delta packet (DataPacket.h).
  std::string Delta();

  // Opens an empty dataset with the columns of FieldDefs, or of the
  // persistent data fields when there are no definitions.
  void CreateDataSet();
  // Opens the dataset on a data packet's records, without a provider.
  void LoadFromPacket(std::string_view packet);
  // The current records (pending changes included) as a data packet.
  std::string SaveToPacket();

  // Opens this dataset as a second cursor over source's data: same records
  // and change log, its own position and order; it follows source's head
  // when source is nested. reset=false starts on source's current record;
  // keepSettings also takes source's order and read-only setting. Events are
  // not copied.
  void CloneCursor(TClientDataSet* source, bool reset, bool keepSettings = false);

  TReconcileErrorEvent OnReconcileError;

  bool GetEventByName(std::string_view name, TEventMethod& method) const override;
  bool SetEventByName(std::string_view name, const TEventMethod& method) override;

 protected:
  void OpenData() override;
  void CloseData() override;

 private:
  enum class TOpenSource { osProvider, osDefinitions, osPacket, osClone };
  struct TTagged {
    TRecordTable* Table;
    uint32_t Id;
  };

  TClientDataSet& TopMaster();
  void LoadPacket(std::string_view packet, bool initial);
  std::string EncodeDelta(std::vector<TTagged>& tags);
  void Reconcile(const TErrorPacket& errors, const std::vector<TTagged>& tags);

  AnsiString FProviderName;
  TProviderServer* FRemoteServer = nullptr;
  int FPacketRecords = -1;
  bool FFetchOnDemand = false;
  bool FAllFetched = true;
  int FLastPacketRows = 0;
  TOpenSource FOpenSource = TOpenSource::osProvider;
  std::string_view FOpenPacket;
  TClientDataSet* FCloneSource = nullptr;
  bool FCloneReset = true;
};
