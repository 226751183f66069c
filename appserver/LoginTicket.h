// Login tickets: after a password login over TCP the server signs who
// logged in (user, company) and until when; the client's later connections
// present the ticket, and a session on them may log in only as that user of
// that company. The signature is an HMAC-SHA-256 under the server's ticket
// key, so a client can neither make nor alter a ticket, and any daemon with
// the same key accepts it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TLoginTicket {
  std::string User;
  std::string Company;
  int64_t Expires = 0;  // seconds since the epoch
};

// How long a ticket stays valid unless the installation says otherwise: a
// working day. No ticket is accepted for longer, whatever expiry it names.
constexpr int64_t kDefaultTicketLifetimeSeconds = 12 * 60 * 60;

// The key tickets are signed with: the configured one, else a random key of
// this process. Never anything a client holds (the shared secret is on every
// workstation): whoever could derive the key could sign himself any login.
std::string TicketKey(const std::string& configured);

// "payload.signature", both in hexadecimal; the payload is user, company and
// expiry separated by line feeds.
std::string SignLoginTicket(const TLoginTicket& ticket, const std::string& key);
// The ticket, when its signature is the key's, it has not expired at now and
// its expiry lies no more than maxLifetime seconds ahead; nothing for
// anything else.
std::optional<TLoginTicket> VerifyLoginTicket(std::string_view text, const std::string& key, int64_t now,
                                              int64_t maxLifetime = kDefaultTicketLifetimeSeconds);
