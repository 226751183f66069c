/*
 * Holds the login a connection has proved and the sessions it serves, with FLock guarding the
 * login, the session set and the cancelled flag. Cancel interrupts every session it has, and Add
 * interrupts any session that joins later.
 */
#include "appserver/ClientConnection.h"

#include <strings.h>

#include <ctime>

#include "appserver/Session.h"

std::string TClientConnection::CheckTicket(std::string_view ticket) {
  // An empty ticket sets no login, so Allows stays false until Proved is called.
  if (ticket.empty()) return {};
  std::optional<TLoginTicket> login = VerifyLoginTicket(ticket, FTicketKey, std::time(nullptr), FTicketLifetime);
  if (!login) return "Access denied: the login ticket is not valid or has expired; sign in again";
  std::lock_guard<std::mutex> guard(FLock);
  FLogin = std::move(login);
  // A valid ticket is the proof of a password login: such a connection (the
  // module's lookup connection never logs in an object) is no stranger.
  FLoggedIn = true;
  return {};
}

bool TClientConnection::Allows(const std::string& user, const std::string& company) const {
  std::lock_guard<std::mutex> guard(FLock);
  // Expiry is checked again on each call; user and company are compared ignoring case.
  return FLogin && FLogin->Expires > std::time(nullptr) && strcasecmp(FLogin->User.c_str(), user.c_str()) == 0 &&
         strcasecmp(FLogin->Company.c_str(), company.c_str()) == 0;
}

void TClientConnection::Proved(const std::string& user, const std::string& company) {
  std::lock_guard<std::mutex> guard(FLock);
  // The proved login lasts for the ticket lifetime, counted from now.
  FLogin = TLoginTicket{user, company, std::time(nullptr) + FTicketLifetime};
}

void TClientConnection::Add(TSession* session) {
  std::lock_guard<std::mutex> guard(FLock);
  FSessions.insert(session);
  // A session added after Cancel is interrupted at once.
  if (FCancelled) session->Interrupt();
}

void TClientConnection::Remove(TSession* session) {
  std::lock_guard<std::mutex> guard(FLock);
  FSessions.erase(session);
}

void TClientConnection::Cancel() {
  std::lock_guard<std::mutex> guard(FLock);
  FCancelled = true;
  for (TSession* session : FSessions) session->Interrupt();
}
