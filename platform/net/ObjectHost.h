// The server side of the object transport for one connection: answers the
// connection's requests by creating automation objects through a factory and
// invoking their members. Objects live until released or until the
// connection (and with it this host) goes.
//
// A connection must say hello first, and nothing it sends before is decoded
// beyond its kind. When a secret is configured the hello must carry it; the
// login ticket it may carry is judged by the ticket check. Failed hellos are
// counted per peer address for the whole process, and every hello from an
// address with failures is answered later, the more failures the later.
// Not thread-safe: one connection's requests are handled one at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/automation/AutoObject.h"
#include "platform/net/WireFormat.h"

// Failed greetings by peer address, shared by the connections of a process.
class TGreetingFailures {
 public:
  static TGreetingFailures& Instance();
  // How long to hold the answer to a greeting from peer.
  int DelayMs(const std::string& peer) const;
  void Fail(const std::string& peer);
  void Succeed(const std::string& peer);
  void Reset();

 private:
  mutable std::mutex FLock;
  std::map<std::string, int> FFailures;
};

class TObjectHost {
 public:
  // Answers a new object for a ProgID the server serves, or null.
  using TFactory = std::function<TAutoObject*(std::string_view progId)>;
  // Judges the login ticket a hello presents ("" when it presents none):
  // answers the refusal, or "" to accept.
  using TTicketCheck = std::function<std::string(std::string_view ticket)>;

  TObjectHost(TFactory factory, std::string secret, TWireLimits limits = {}, size_t maxObjects = 16);
  ~TObjectHost();
  TObjectHost(const TObjectHost&) = delete;
  TObjectHost& operator=(const TObjectHost&) = delete;

  void SetPeer(std::string peer) { FPeer = std::move(peer); }
  void SetTicketCheck(TTicketCheck check) { FTicketCheck = std::move(check); }

  // The reply to one request payload. Never raises: a malformed request or a
  // failing call is answered with an error reply.
  std::string Handle(std::string_view request);
  bool Greeted() const { return FGreeted; }
  // How long the last reply is to be held back (a hello from a peer with
  // failed hellos).
  int HoldReplyMs() const { return FHoldMs; }

 private:
  std::string Greet(const struct TRequest& hello);

  TFactory FFactory;
  std::string FSecret;
  TWireLimits FLimits;
  size_t FMaxObjects;
  std::string FPeer;
  TTicketCheck FTicketCheck;
  bool FGreeted = false;
  int FHoldMs = 0;
  uint32_t FNextId = 1;
  std::map<uint32_t, TAutoRef<TAutoObject>> FObjects;
};

// Compares two secrets in time that does not depend on where they differ.
bool SecretsEqual(std::string_view a, std::string_view b);
