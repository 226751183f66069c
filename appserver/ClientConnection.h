// What the server knows of the client behind one TCP connection: the login
// its ticket (or a password login on it) proved, and the sessions its
// objects hold, so that a client that goes away has its running statements
// stopped. In-process objects have none: their process is their client.
#pragma once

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
  explicit TClientConnection(std::string ticketKey) : FTicketKey(std::move(ticketKey)) {}

  // Judges the ticket of the connection's hello: "" accepts it (an empty
  // ticket too: such a connection may only log in with a password), else the
  // refusal.
  std::string CheckTicket(std::string_view ticket);
  // Whether a session on this connection may log in as user of company
  // without a password: only as the login the ticket proved.
  bool Allows(const std::string& user, const std::string& company) const;
  // A password login on this connection proves its user as a ticket would.
  void Proved(const std::string& user, const std::string& company);
  const std::string& TicketKey() const { return FTicketKey; }

  void Add(TSession* session);
  void Remove(TSession* session);
  // Called from another thread: stops what every session runs and keeps
  // them from starting anything more.
  void Cancel();

 private:
  const std::string FTicketKey;
  mutable std::mutex FLock;
  std::optional<TLoginTicket> FLogin;
  std::set<TSession*> FSessions;
  bool FCancelled = false;
};
