/*
 * Connects to the primary server or else to an alternate, creates the named server object there,
 * and keeps that object as the connection's state.
 */
#include "platform/net/SocketConnection.h"

#include "platform/net/ObjectClient.h"
#include "platform/sys/Exceptions.h"

TSocketConnection::~TSocketConnection() { Close(); }

void TSocketConnection::Open() {
  // Connected looks only at FAppServer, so after SetAppServer this returns without touching the
  // network.
  if (Connected()) return;
  if (FAddress.empty()) throw EOleError("Socket connection " + FName + ": no server address");
  // The range is checked before the cast below, so a port such as 70000 raises instead of wrapping
  // to 4464.
  if (FPort <= 0 || FPort > 65535) throw EOleError("Socket connection " + FName + ": invalid port " + std::to_string(FPort));
  std::vector<TServerAddress> servers{{FAddress, static_cast<uint16_t>(FPort)}};
  servers.insert(servers.end(), FAlternates.begin(), FAlternates.end());
  FClient = ConnectFirst(servers);
  try {
    FAppServer = Variant(FClient->CreateObject(FServerName));
  } catch (...) {
    FClient->Close();
    FClient.reset();
    throw;
  }
}

void TSocketConnection::SetAlternateServers(std::vector<TServerAddress> servers) { FAlternates = std::move(servers); }

void TSocketConnection::Close() {
  FAppServer.Clear();
  if (FClient) {
    FClient->Close();
    FClient.reset();
  }
}

void TSocketConnection::SetAppServer(const Variant& server) {
  Close();
  FAppServer = server;
}
