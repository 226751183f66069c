/*
 * Signs and checks login tickets. A ticket is the hex of a payload of user, company and expiry
 * joined by line feeds, then a dot, then the hex HMAC-SHA-256 of that payload. Verification
 * decodes both halves and compares the signature in constant time before reading any field. It
 * then requires the expiry to lie after now and at most maxLifetime seconds ahead.
 */
#include "appserver/LoginTicket.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstdlib>

#include "platform/sys/Exceptions.h"

namespace {

std::string Hmac(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
            data.size(), out, &length))
    throw EOleError("Cannot sign a login ticket");
  return std::string(reinterpret_cast<const char*>(out), length);
}

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

std::optional<std::string> Unhex(std::string_view text) {
  // Only lowercase digits, as Hex writes them, decode; an odd length or any other character yields
  // nothing.
  if (text.size() % 2) return std::nullopt;
  auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
  std::string bytes;
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = digit(text[i]), low = digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

}  // namespace

std::string TicketKey(const std::string& configured) {
  if (!configured.empty()) return configured;
  // Made once per process on first use; every later call answers the same key, and a restart makes
  // a new one.
  static const std::string random = [] {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw EOleError("No random bytes for the ticket key");
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
  }();
  return random;
}

std::string SignLoginTicket(const TLoginTicket& ticket, const std::string& key) {
  std::string payload = ticket.User + "\n" + ticket.Company + "\n" + std::to_string(ticket.Expires);
  return Hex(payload) + "." + Hex(Hmac(key, payload));
}

std::optional<TLoginTicket> VerifyLoginTicket(std::string_view text, const std::string& key, int64_t now,
                                              int64_t maxLifetime) {
  // Far longer than any user and company code: nothing larger is decoded.
  if (text.size() > 1024) return std::nullopt;
  size_t dot = text.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::optional<std::string> payload = Unhex(text.substr(0, dot));
  std::optional<std::string> signature = Unhex(text.substr(dot + 1));
  if (!payload || !signature) return std::nullopt;
  std::string expected = Hmac(key, *payload);
  // CRYPTO_memcmp takes the same time wherever the bytes differ; the size check first keeps it
  // within both buffers.
  if (expected.size() != signature->size() || CRYPTO_memcmp(expected.data(), signature->data(), expected.size()) != 0)
    return std::nullopt;
  // The first two line feeds split the fields; everything after the second is the expiry.
  size_t first = payload->find('\n'), second = payload->find('\n', first + 1);
  if (first == std::string::npos || second == std::string::npos) return std::nullopt;
  TLoginTicket ticket;
  ticket.User = payload->substr(0, first);
  ticket.Company = payload->substr(first + 1, second - first - 1);
  // strtoll gives 0 when no digits follow, which the check below refuses for any non-negative now.
  ticket.Expires = std::strtoll(payload->c_str() + second + 1, nullptr, 10);
  // With now 1000 and maxLifetime 43200, expiry 44200 passes while 44201 and 1000 are refused.
  if (ticket.Expires <= now || ticket.Expires - now > maxLifetime) return std::nullopt;
  return ticket;
}
