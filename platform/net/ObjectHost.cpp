#include "platform/net/ObjectHost.h"

#include <algorithm>
#include <exception>

#include "platform/net/Protocol.h"

TObjectHost::TObjectHost(TFactory factory, std::string secret, TWireLimits limits, size_t maxObjects)
    : FFactory(std::move(factory)), FSecret(std::move(secret)), FLimits(limits), FMaxObjects(maxObjects) {}

TObjectHost::~TObjectHost() = default;

TGreetingFailures& TGreetingFailures::Instance() {
  static TGreetingFailures failures;
  return failures;
}

int TGreetingFailures::DelayMs(const std::string& peer) const {
  std::lock_guard<std::mutex> guard(FLock);
  auto it = FFailures.find(peer);
  int failures = it == FFailures.end() ? 0 : it->second;
  // The first two mistakes are free; then a quarter second more per
  // failure, up to three seconds.
  if (failures < 2) return 0;
  return std::min(3000, (failures - 1) * 250);
}

void TGreetingFailures::Fail(const std::string& peer) {
  std::lock_guard<std::mutex> guard(FLock);
  // Many addresses cannot grow the table without bound: past a size it
  // starts over, which costs a guesser at most the delay built up.
  if (FFailures.size() >= 65536 && !FFailures.count(peer)) FFailures.clear();
  ++FFailures[peer];
}

void TGreetingFailures::Succeed(const std::string& peer) {
  std::lock_guard<std::mutex> guard(FLock);
  FFailures.erase(peer);
}

void TGreetingFailures::Reset() {
  std::lock_guard<std::mutex> guard(FLock);
  FFailures.clear();
}

bool SecretsEqual(std::string_view a, std::string_view b) {
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
  return diff == 0;
}

std::string TObjectHost::Greet(const TRequest& hello) {
  TGreetingFailures& failures = TGreetingFailures::Instance();
  FHoldMs = failures.DelayMs(FPeer);
  std::string refusal;
  if (!FSecret.empty() && !SecretsEqual(hello.Text, FSecret)) refusal = "Access denied: wrong connection secret";
  else if (FTicketCheck) refusal = FTicketCheck(hello.Ticket);
  if (!refusal.empty()) {
    failures.Fail(FPeer);
    return EncodeErrorReply(refusal);
  }
  // Only a proven login clears the address's record: a hello without a
  // ticket costs nothing to make, and would otherwise wipe out the count of
  // the bad tickets it is alternated with.
  if (!hello.Ticket.empty()) failures.Succeed(FPeer);
  FGreeted = true;
  return EncodeReply(TReply{});
}

std::string TObjectHost::Handle(std::string_view payload) {
  FHoldMs = 0;
  try {
    // Before the hello nothing but its kind is read: a stranger's frame
    // costs no decoding.
    if (!FGreeted && PeekRequestKind(payload) != TRequestKind::Hello)
      return EncodeErrorReply("Access denied: the connection did not identify itself");
    TRequest request = DecodeRequest(payload, FLimits);
    TReply reply;
    switch (request.Kind) {
      case TRequestKind::Hello:
        // A second hello could swap the login the objects were made for.
        if (FGreeted) return EncodeErrorReply("The connection has identified itself already");
        return Greet(request);
      case TRequestKind::Create: {
        if (FObjects.size() >= FMaxObjects) return EncodeErrorReply("Too many objects on one connection");
        TAutoRef<TAutoObject> object(FFactory(request.Text));
        if (!object) return EncodeErrorReply("Invalid class string");
        uint32_t id = FNextId++;
        FObjects.emplace(id, object);
        reply.Result = Variant(static_cast<int>(id));
        return EncodeReply(reply);
      }
      case TRequestKind::Invoke: {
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
