#include "platform/net/ObjectHost.h"

#include <exception>

#include "platform/net/Protocol.h"

TObjectHost::TObjectHost(TFactory factory, std::string secret, TWireLimits limits, size_t maxObjects)
    : FFactory(std::move(factory)), FSecret(std::move(secret)), FLimits(limits), FMaxObjects(maxObjects) {}

TObjectHost::~TObjectHost() = default;

bool SecretsEqual(std::string_view a, std::string_view b) {
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
  return diff == 0;
}

std::string TObjectHost::Handle(std::string_view payload) {
  try {
    TRequest request = DecodeRequest(payload, FLimits);
    TReply reply;
    switch (request.Kind) {
      case TRequestKind::Hello:
        if (!FSecret.empty() && !SecretsEqual(request.Text, FSecret))
          return EncodeErrorReply("Access denied: wrong connection secret");
        FGreeted = true;
        return EncodeReply(reply);
      case TRequestKind::Create: {
        if (!FGreeted) return EncodeErrorReply("Access denied: the connection did not identify itself");
        if (FObjects.size() >= FMaxObjects) return EncodeErrorReply("Too many objects on one connection");
        TAutoRef<TAutoObject> object(FFactory(request.Text));
        if (!object) return EncodeErrorReply("Invalid class string");
        uint32_t id = FNextId++;
        FObjects.emplace(id, object);
        reply.Result = Variant(static_cast<int>(id));
        return EncodeReply(reply);
      }
      case TRequestKind::Invoke: {
        if (!FGreeted) return EncodeErrorReply("Access denied: the connection did not identify itself");
        auto it = FObjects.find(request.ObjectId);
        if (it == FObjects.end()) return EncodeErrorReply("Unknown object");
        // By-reference arguments are handed to the callee as references to
        // the decoded values, which are sent back after the call.
        std::vector<Variant> args(request.Args.size());
        for (size_t i = 0; i < args.size(); ++i)
          args[i] = request.ByRef[i] ? Variant::ByRef(request.Args[i]) : request.Args[i];
        TAutoRef<TAutoObject> keep = it->second;
        reply.Result = keep->Invoke(request.Text, request.InvokeKind, TVariantArgs(args.data(), args.size()));
        for (size_t i = 0; i < args.size(); ++i)
          if (request.ByRef[i]) reply.WrittenBack.emplace_back(static_cast<uint32_t>(i), request.Args[i]);
        return EncodeReply(reply);
      }
      case TRequestKind::Release:
        FObjects.erase(request.ObjectId);
        return EncodeReply(reply);
    }
    return EncodeErrorReply("Unknown request");
  } catch (const std::exception& e) {
    return EncodeErrorReply(e.what());
  } catch (...) {
    return EncodeErrorReply("Unexpected server error");
  }
}
