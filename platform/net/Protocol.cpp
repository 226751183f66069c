/*
 * Builds and parses the transport's requests and replies on top of the wire writer and reader.
 * Each message is the version byte, then the kind or status, then that kind's fields. Decoders
 * check the version first and reject trailing bytes last, raising EWireError for anything out of
 * place. PeekRequestKind reads only the first two bytes, so a request can be refused before it is
 * decoded.
 */
#include "platform/net/Protocol.h"

namespace {

// Decoders refuse more arguments, or more written-back values, than this before reading any of
// them; the encoders write whatever count they are given.
constexpr uint32_t kMaxArgs = 64;

void CheckVersion(TWireReader& reader) {
  if (reader.U8() != kWireVersion) throw EWireError("Unsupported message version");
}

}  // namespace

std::string EncodeRequest(const TRequest& request) {
  TWireWriter w;
  w.U8(kWireVersion);
  w.U8(static_cast<uint8_t>(request.Kind));
  switch (request.Kind) {
    case TRequestKind::Hello:
      w.Bytes(request.Text);
      w.Bytes(request.Ticket);
      break;
    case TRequestKind::Create:
      w.Bytes(request.Text);
      break;
    case TRequestKind::Invoke:
      w.U32(request.ObjectId);
      w.Bytes(request.Text);
      w.U32(request.InvokeKind);
      w.U32(static_cast<uint32_t>(request.Args.size()));
      for (size_t i = 0; i < request.Args.size(); ++i) {
        // When ByRef is shorter than Args, the missing flags are sent as 0, so a request built
        // without ByRef passes every argument by value.
        w.U8(i < request.ByRef.size() && request.ByRef[i] ? 1 : 0);
        w.Value(request.Args[i]);
      }
      break;
    case TRequestKind::Release:
      w.U32(request.ObjectId);
      break;
  }
  return w.Take();
}

TRequest DecodeRequest(std::string_view payload, TWireLimits limits) {
  TWireReader r(payload, limits);
  CheckVersion(r);
  TRequest request;
  uint8_t kind = r.U8();
  switch (kind) {
    case static_cast<uint8_t>(TRequestKind::Hello):
      request.Kind = TRequestKind::Hello;
      request.Text = r.Bytes();
      // The ticket is read only if bytes remain, so a hello that ends after the secret decodes
      // with an empty Ticket.
      if (!r.AtEnd()) request.Ticket = r.Bytes();
      break;
    case static_cast<uint8_t>(TRequestKind::Create):
      request.Kind = TRequestKind::Create;
      request.Text = r.Bytes();
      break;
    case static_cast<uint8_t>(TRequestKind::Invoke): {
      request.Kind = TRequestKind::Invoke;
      request.ObjectId = r.U32();
      request.Text = r.Bytes();
      request.InvokeKind = r.U32();
      uint32_t count = r.U32();
      if (count > kMaxArgs) throw EWireError("Malformed message: too many arguments");
      for (uint32_t i = 0; i < count; ++i) {
        uint8_t flag = r.U8();
        // Only 0 and 1 are valid flags; any other byte is refused rather than read as true.
        if (flag > 1) throw EWireError("Malformed message: argument flag");
        request.ByRef.push_back(flag == 1);
        request.Args.push_back(r.Value());
      }
      break;
    }
    case static_cast<uint8_t>(TRequestKind::Release):
      request.Kind = TRequestKind::Release;
      request.ObjectId = r.U32();
      break;
    default:
      throw EWireError("Malformed message: unknown request kind");
  }
  // A payload that decodes but has bytes left over, such as a Release followed by stray data, is
  // refused here.
  r.ExpectEnd();
  return request;
}

TRequestKind PeekRequestKind(std::string_view payload) {
  // Never calls ExpectEnd, so only the version and kind bytes are consumed; any kind outside 1 to
  // 4 raises.
  TWireReader r(payload);
  CheckVersion(r);
  uint8_t kind = r.U8();
  if (kind < static_cast<uint8_t>(TRequestKind::Hello) || kind > static_cast<uint8_t>(TRequestKind::Release))
    throw EWireError("Malformed message: unknown request kind");
  return static_cast<TRequestKind>(kind);
}

std::string EncodeReply(const TReply& reply) {
  TWireWriter w;
  w.U8(kWireVersion);
  w.U8(reply.Ok ? 0 : 1);
  if (!reply.Ok) {
    w.Bytes(reply.Error);
    // An error reply ends after its text: no result and no written-back list follow.
    return w.Take();
  }
  w.Value(reply.Result);
  w.U32(static_cast<uint32_t>(reply.WrittenBack.size()));
  for (const auto& [index, value] : reply.WrittenBack) {
    w.U32(index);
    w.Value(value);
  }
  return w.Take();
}

std::string EncodeErrorReply(std::string_view text) {
  TReply reply;
  reply.Ok = false;
  reply.Error = std::string(text);
  return EncodeReply(reply);
}

TReply DecodeReply(std::string_view payload, TWireLimits limits) {
  TWireReader r(payload, limits);
  CheckVersion(r);
  TReply reply;
  uint8_t status = r.U8();
  // Any status other than 0 or 1 raises below.
  if (status == 1) {
    reply.Ok = false;
    reply.Error = r.Bytes();
  } else if (status == 0) {
    reply.Result = r.Value();
    uint32_t count = r.U32();
    if (count > kMaxArgs) throw EWireError("Malformed message: too many written-back arguments");
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t index = r.U32();
      reply.WrittenBack.emplace_back(index, r.Value());
    }
  } else {
    throw EWireError("Malformed message: reply status");
  }
  r.ExpectEnd();
  return reply;
}
