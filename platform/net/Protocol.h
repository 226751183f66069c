// The messages of the object transport: a client says hello (with the shared
// secret), creates objects by ProgID, invokes their members and releases them.
// Every request is answered by exactly one reply, in order.
//
// Request: version, kind, then per kind
//   Hello   secret (bytes), then the login ticket (bytes) the peer presents,
//           which older peers leave out
//   Create  ProgID (bytes)                          -> result: object id
//   Invoke  object id, member, invoke kind, args (each a by-ref flag and a value)
//   Release object id
// Reply: version, status (0 ok, 1 error), then the result and the by-ref
// arguments written back (index, value), or the error text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/Variant.h"
#include "platform/net/WireFormat.h"

enum class TRequestKind : uint8_t { Hello = 1, Create = 2, Invoke = 3, Release = 4 };

struct TRequest {
  TRequestKind Kind = TRequestKind::Hello;
  std::string Text;  // secret, ProgID or member name
  uint32_t ObjectId = 0;
  uint32_t InvokeKind = 0;
  std::vector<Variant> Args;
  std::vector<bool> ByRef;
  std::string Ticket;  // Hello: the login ticket presented, or empty
};

struct TReply {
  bool Ok = true;
  std::string Error;
  Variant Result;
  std::vector<std::pair<uint32_t, Variant>> WrittenBack;
};

std::string EncodeRequest(const TRequest& request);
// Raises EWireError for a malformed request.
TRequest DecodeRequest(std::string_view payload, TWireLimits limits = {});
// The kind of a request, read from its first bytes only: what a peer that
// has not said hello sends is refused before the rest is decoded. Raises
// EWireError for a malformed start.
TRequestKind PeekRequestKind(std::string_view payload);
std::string EncodeReply(const TReply& reply);
TReply DecodeReply(std::string_view payload, TWireLimits limits = {});
// A reply that carries only an error text.
std::string EncodeErrorReply(std::string_view text);
