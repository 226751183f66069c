// The server objects served over TCP: a frame server whose connections each
// get an object host creating AppSv01S, F2WindowS and ServicesS objects over
// the configured database. One connection is one client session; its hello
// may present a login ticket, and its objects then log in only as the
// ticket's user (without one, only a password login is possible).
#pragma once

#include <memory>
#include <string>

#include "appserver/LoginTicket.h"
#include "appserver/Session.h"
#include "platform/net/FrameServer.h"

struct TObjectServerOptions {
  TServerOptions Network;
  TServerConfig Database;
  // Required from clients; must be set when listening beyond loopback.
  std::string Secret;
  // Signs login tickets; several daemons of one installation need the same
  // (empty: a random key of this process, whose tickets only it accepts).
  std::string TicketKey;
  // The longest a ticket is accepted for, whatever expiry it names.
  int64_t TicketLifetimeSeconds = kDefaultTicketLifetimeSeconds;
};

// The most array elements one request may carry (a delta of 4 MB, or 4 M
// values): some 64 MB of variants.
constexpr uint64_t kMaxRequestElements = 4u << 20;
// Room kept below the client's frame limit for a reply's framing.
constexpr size_t kReplyMargin = 64u << 10;

// Raises EOleError when the address is not a loopback address and no secret
// is configured.
std::unique_ptr<TFrameServer> MakeObjectServer(const TObjectServerOptions& options);
bool IsLoopbackAddress(const std::string& address);
