// Providers: where a client dataset's records come from and where its changes
// go. A provider answers data requests, hands out data packets in pieces and
// resolves deltas, all in the format of DataPacket.h.
//
// A client dataset names its provider (ProviderName) on a provider server
// (RemoteServer). The server may be in process (TProviderRegistry) or behind
// an automation object, such as the application server reached over the
// socket connection (TDispatchProviderServer); DefineProviderMembers gives
// such an object the three members it has to answer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/automation/AutoObject.h"
#include "platform/automation/Variant.h"

// GetRecords options.
constexpr uint32_t kGetRecordsReset = 0x01;  // start over at the request's first record

// One provider.
class TDataProvider {
 public:
  virtual ~TDataProvider();

  // Stores the request (the module sends [condition, order]) that the next
  // reset GetRecords and the packets after it use; answers provider-defined.
  virtual Variant DataRequest(const Variant& data) = 0;
  // A data packet (metadata included) of the next count records, all of them
  // when count <= 0; recsOut answers how many it holds. The packet carries
  // kPacketAllFetched when nothing follows. A head's lines always travel in
  // the packet of their head.
  virtual std::string GetRecords(int32_t count, int32_t& recsOut, uint32_t options) = 0;
  // Resolves a delta; answers an error packet and sets errorCount. With more
  // errors than maxErrors (maxErrors < 0: no limit) nothing is applied.
  virtual std::string ApplyUpdates(std::string_view delta, int32_t maxErrors,
                                   int32_t& errorCount) = 0;
};

// Providers by name: what a client dataset's RemoteServer must answer.
class TProviderServer {
 public:
  virtual ~TProviderServer();

  virtual Variant DataRequest(const AnsiString& provider, const Variant& data) = 0;
  virtual std::string GetRecords(const AnsiString& provider, int32_t count, int32_t& recsOut,
                                 uint32_t options) = 0;
  virtual std::string ApplyUpdates(const AnsiString& provider, std::string_view delta,
                                   int32_t maxErrors, int32_t& errorCount) = 0;
};

// In-process providers registered by name (ignoring case). Does not own them.
class TProviderRegistry : public TProviderServer {
 public:
  void Register(const AnsiString& name, TDataProvider* provider);
  void Unregister(const AnsiString& name);
  // The named provider; raises EDatabaseError when there is none.
  TDataProvider& Provider(const AnsiString& name) const;

  Variant DataRequest(const AnsiString& provider, const Variant& data) override;
  std::string GetRecords(const AnsiString& provider, int32_t count, int32_t& recsOut,
                         uint32_t options) override;
  std::string ApplyUpdates(const AnsiString& provider, std::string_view delta, int32_t maxErrors,
                           int32_t& errorCount) override;

 private:
  std::map<AnsiString, TDataProvider*> FProviders;  // by upper-case name
};

// The automation members a provider server object answers:
//   ProviderDataRequest(provider, data) -> answer
//   ProviderGetRecords(provider, count, var recsOut, options) -> packet bytes
//   ProviderApplyUpdates(provider, delta bytes, maxErrors, var errorCount) -> error packet bytes
// Packets travel as byte strings (varString).
extern const char* const kProviderDataRequest;
extern const char* const kProviderGetRecords;
extern const char* const kProviderApplyUpdates;

// Reaches the providers of an automation object (late bound, by the members
// above). Holds a reference to the object.
class TDispatchProviderServer : public TProviderServer {
 public:
  explicit TDispatchProviderServer(Variant appServer);

  const Variant& AppServer() const { return FAppServer; }

  Variant DataRequest(const AnsiString& provider, const Variant& data) override;
  std::string GetRecords(const AnsiString& provider, int32_t count, int32_t& recsOut,
                         uint32_t options) override;
  std::string ApplyUpdates(const AnsiString& provider, std::string_view delta, int32_t maxErrors,
                           int32_t& errorCount) override;

 private:
  Variant FAppServer;
};

// Gives object the three provider members, answered by server (which must
// outlive object).
void DefineProviderMembers(TDispatchObject& object, TProviderServer& server);
