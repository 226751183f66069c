// What the server knows of the client behind one TCP connection: its peer
// address, the login its ticket (or a password login on it) proved, whether
// one of its sessions has logged in, and the sessions its objects hold, so
// that a client that goes away has its running statements stopped.
// In-process objects have none: their process is their client.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "appserver/LoginTicket.h"

class TSession;

class TClientConnection {
 public:
  explicit TClientConnection(std::string ticketKey, std::string peer = {},
                             int64_t ticketLifetime = kDefaultTicketLifetimeSeconds)
      : FTicketKey(std::move(ticketKey)), FPeer(std::move(peer)), FTicketLifetime(ticketLifetime) {}

  // Judges the ticket of the connection's hello: "" accepts it (an empty
  // ticket too: such a connection may only log in with a password), else the
  // refusal.
  std::string CheckTicket(std::string_view ticket);
  // Whether a session on this connection may log in as user of company
  // without a password: only as the login the ticket proved, and only until
  // the ticket expires.
  bool Allows(const std::string& user, const std::string& company) const;
  // A password login on this connection proves its user as a ticket would.
  void Proved(const std::string& user, const std::string& company);
  const std::string& TicketKey() const { return FTicketKey; }
  int64_t TicketLifetime() const { return FTicketLifetime; }
  const std::string& Peer() const { return FPeer; }

  // Whether the connection presented a valid ticket or a session of it has
  // had a login accepted: until then it is held to the limits of a stranger.
  bool LoggedIn() const { return FLoggedIn; }
  void MarkLoggedIn() { FLoggedIn = true; }
  // How long the reply being made is to be held back (a password guess is
  // answered slowly): the connection waits, no worker does. Taken once.
  void HoldReply(int milliseconds) { FHoldMs = milliseconds; }
  int TakeHoldMs() { return FHoldMs.exchange(0); }

  void Add(TSession* session);
  void Remove(TSession* session);
  // Called from another thread: stops what every session runs and keeps
  // them from starting anything more.
  void Cancel();

 private:
  const std::string FTicketKey;
  const std::string FPeer;
  const int64_t FTicketLifetime;
  std::atomic<bool> FLoggedIn{false};
  std::atomic<int> FHoldMs{0};
  mutable std::mutex FLock;
  std::optional<TLoginTicket> FLogin;
  std::set<TSession*> FSessions;
  bool FCancelled = false;
};
