// The connection a data module holds to an application-server object: an
// address, a port and the ProgID of the server object. Opening it reaches
// the object over TCP; a caller may instead hand it an object created in
// process (SetAppServer), and the connection then counts as connected.
//
// The connection keeps one reference to the server object; closing it (or
// freeing it) releases the object and, for a TCP connection, the socket.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/automation/Variant.h"
#include "platform/net/ServerAddress.h"
#include "platform/sys/Events.h"

class TObjectClient;

// A stand-in of the simple object broker a connection may name; the module
// only ever clears it from its connections.
class TSimpleObjectBroker : public TObject {};

class TSocketConnection : public TObject {
 public:
  TSocketConnection() = default;
  ~TSocketConnection() override;

  const AnsiString& Name() const { return FName; }
  void SetName(const AnsiString& name) { FName = name; }
  const AnsiString& Address() const { return FAddress; }
  void SetAddress(const AnsiString& address) { FAddress = address; }
  int Port() const { return FPort; }
  void SetPort(int port) { FPort = port; }
  const AnsiString& ServerName() const { return FServerName; }
  void SetServerName(const AnsiString& name) { FServerName = name; }
  const AnsiString& ServerGUID() const { return FServerGUID; }
  void SetServerGUID(const AnsiString& guid) { FServerGUID = guid; }
  TSimpleObjectBroker* ObjectBroker() const { return FObjectBroker; }
  void SetObjectBroker(TSimpleObjectBroker* broker) { FObjectBroker = broker; }

  // Further servers of the installation, tried in order when Address:Port
  // refuses the connection (several daemons may serve one database).
  void SetAlternateServers(std::vector<TServerAddress> servers);
  const std::vector<TServerAddress>& AlternateServers() const { return FAlternates; }

  bool Connected() const { return !FAppServer.IsEmpty(); }
  // Connects to Address:Port, or else to the first alternate server that
  // accepts, and creates ServerName there; raises EOleError when the address
  // is empty, the port out of range or every server refuses.
  void Open();
  void Close();
  // The server object (unassigned while closed).
  const Variant& AppServer() const { return FAppServer; }
  // Takes an object created by the caller as the connection's server.
  void SetAppServer(const Variant& server);

 private:
  AnsiString FName;
  AnsiString FAddress;
  int FPort = 211;
  AnsiString FServerName;
  AnsiString FServerGUID;
  TSimpleObjectBroker* FObjectBroker = nullptr;
  std::vector<TServerAddress> FAlternates;
  Variant FAppServer;
  std::shared_ptr<TObjectClient> FClient;
};
