// The client side of the object transport: a TCP connection to an object
// server and proxies that make the server's objects look like local
// automation objects. A call through a proxy sends the member name and the
// arguments, waits for the reply and writes by-reference arguments back.
//
// One connection carries one caller's calls in order; calls from several
// threads are serialised. A failed or timed-out exchange closes the
// connection (its state is no longer known) and raises EOleError.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/automation/AutoObject.h"
#include "platform/net/Frame.h"
#include "platform/net/ServerAddress.h"

// The login ticket the application server signed for this process's user
// (empty before a sign-in over TCP); every new connection presents it.
std::string ProcessLoginTicket();
void SetProcessLoginTicket(std::string ticket);

struct TClientOptions {
  std::string Secret;
  std::string Ticket = ProcessLoginTicket();
  int ConnectTimeoutMs = 10000;
  int CallTimeoutMs = 300000;  // a long apply or fetch-all still answers
  uint32_t MaxFrame = kDefaultMaxFrame;
};

class TObjectClient : public std::enable_shared_from_this<TObjectClient> {
 public:
  // Connects and says hello; raises EOleError when either fails.
  static std::shared_ptr<TObjectClient> Connect(const std::string& address, uint16_t port,
                                                TClientOptions options = {});
  ~TObjectClient();

  // A proxy of a new server object; raises EOleError.
  TAutoObject* CreateObject(std::string_view progId);
  bool Connected() const;
  void Close();

  // One request/response exchange; used by the proxies.
  std::string Exchange(const std::string& request);

 private:
  TObjectClient(int fd, TClientOptions options) : FFd(fd), FOptions(std::move(options)) {}

  mutable std::mutex FLock;
  int FFd;
  TClientOptions FOptions;
};

// A server object reached through a connection.
class TRemoteObject : public TAutoObject {
 public:
  TRemoteObject(std::shared_ptr<TObjectClient> client, uint32_t id) : FClient(std::move(client)), FId(id) {}
  Variant Invoke(std::string_view member, unsigned kind, TVariantArgs args) override;

 protected:
  ~TRemoteObject() override;

 private:
  std::shared_ptr<TObjectClient> FClient;
  uint32_t FId;
};

// Connects to address:port and creates progId there: the automation object of
// a server that is not in this process.
Variant CreateRemoteObject(const std::string& address, uint16_t port, std::string_view progId,
                           TClientOptions options = {});

// The servers of a settings array [0..1, 0..n-1]: [0, i] the address, [1, i]
// the port; entries with an empty address or a port outside 1..65535 are
// left out. An unassigned array gives none.
std::vector<TServerAddress> ServerAddresses(const Variant& servers);

// Connects to the first server of the list that accepts the connection and
// the greeting, trying them in order. Raises EOleError naming every failure
// when none accepts.
std::shared_ptr<TObjectClient> ConnectFirst(const std::vector<TServerAddress>& servers, const TClientOptions& options = {});

// Creates progId on the first server of the list that accepts the
// connection: when one refuses it (not listening, unreachable in time, or
// failing the greeting), the next is tried in order. Several daemons serving
// one database keep no state of a session between them, so any of them
// serves a new session. Raises EOleError naming every failure when none
// accepts; a failure after the greeting (an unknown class) is not retried
// elsewhere.
Variant CreateRemoteObject(const std::vector<TServerAddress>& servers, std::string_view progId,
                           TClientOptions options = {});
