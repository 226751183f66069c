#include "appserver/ObjectServer.h"

#include <algorithm>

#include "appserver/AppServer.h"
#include "appserver/ClientConnection.h"
#include "appserver/LoginTicket.h"
#include "platform/net/ObjectHost.h"
#include "platform/net/Protocol.h"
#include "platform/sys/Exceptions.h"

namespace {

// One TCP client: its objects share the connection's login ticket, and the
// connection stops their statements when the client goes. Until it presents
// a valid ticket or one of its sessions logs in, the connection counts as a
// stranger: its frames stay as small as before the hello and the greeting
// time-out runs on, so a connection that only said hello holds neither
// memory nor a slot for long.
class TSessionHandler : public TConnectionHandler {
 public:
  TSessionHandler(TServerConfig config, const TObjectServerOptions& options, const std::string& key,
                  const std::string& peer)
      : FClient(std::make_shared<TClientConnection>(key, peer, options.TicketLifetimeSeconds)),
        FHost([config = WithClient(std::move(config), FClient)](std::string_view progId) {
          return CreateServerObject(progId, config);
        },
              options.Secret, Limits(options.Network.MaxFrame)),
        FMaxReply(MaxReplyBytes(options.Network.MaxFrame)) {
    FHost.SetPeer(peer);
    FHost.SetTicketCheck([client = FClient](std::string_view ticket) { return client->CheckTicket(ticket); });
  }
  std::string Handle(std::string_view request) override {
    std::string reply = FHost.Handle(request);
    // Replies carry texts as UTF-16 while the budgets of the answers count
    // stored bytes: whatever they let through, no reply goes out that the
    // client could not take.
    if (reply.size() > FMaxReply)
      return EncodeErrorReply("The answer is larger than " + std::to_string(FMaxReply) +
                              " bytes: fetch fewer records at a time or narrow the condition");
    return reply;
  }
  bool Identified() const override { return FHost.Greeted() && FClient->LoggedIn(); }
  int HoldReplyMs() const override { return std::max(FHost.HoldReplyMs(), FClient->TakeHoldMs()); }
  void Cancel() override { FClient->Cancel(); }

 private:
  static TServerConfig WithClient(TServerConfig config, std::shared_ptr<TClientConnection> client) {
    config.Client = std::move(client);
    return config;
  }
  // What a request can use: its arguments are a few values and arrays, the
  // largest a delta of changes (a byte array). Each element costs a 16-byte
  // variant however few bytes it took on the wire.
  static TWireLimits Limits(uint32_t maxFrame) {
    TWireLimits limits;
    limits.MaxElements = std::min<uint32_t>(maxFrame / 2, kMaxRequestElements);
    limits.MaxTotalElements = kMaxRequestElements;
    return limits;
  }
  static size_t MaxReplyBytes(uint32_t maxFrame) {
    return std::min<size_t>(maxFrame, kDefaultMaxFrame) - kReplyMargin;
  }
  std::shared_ptr<TClientConnection> FClient;
  TObjectHost FHost;
  size_t FMaxReply;
};

}  // namespace

bool IsLoopbackAddress(const std::string& address) {
  return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

std::unique_ptr<TFrameServer> MakeObjectServer(const TObjectServerOptions& options) {
  if (!IsLoopbackAddress(options.Network.Address) && options.Secret.empty())
    throw EOleError("Listening on " + options.Network.Address + " needs a shared secret");
  std::string key = TicketKey(options.TicketKey);
  return std::make_unique<TFrameServer>(
      options.Network,
      [options, key](const std::string& peer) {
        return std::make_unique<TSessionHandler>(options.Database, options, key, peer);
      },
      [](std::string_view why) { return EncodeErrorReply(why); });
}
