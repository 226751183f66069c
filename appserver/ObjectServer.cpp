#include "appserver/ObjectServer.h"

#include "appserver/AppServer.h"
#include "appserver/ClientConnection.h"
#include "appserver/LoginTicket.h"
#include "platform/net/ObjectHost.h"
#include "platform/net/Protocol.h"
#include "platform/sys/Exceptions.h"

namespace {

// One TCP client: its objects share the connection's login ticket, and the
// connection stops their statements when the client goes.
class TSessionHandler : public TConnectionHandler {
 public:
  TSessionHandler(TServerConfig config, const std::string& secret, const std::string& ticketKey, uint32_t maxFrame,
                  const std::string& peer)
      : FClient(std::make_shared<TClientConnection>(ticketKey)),
        FHost([config = WithClient(std::move(config), FClient)](std::string_view progId) {
          return CreateServerObject(progId, config);
        },
              secret, Limits(maxFrame)) {
    FHost.SetPeer(peer);
    FHost.SetTicketCheck([client = FClient](std::string_view ticket) { return client->CheckTicket(ticket); });
  }
  std::string Handle(std::string_view request) override { return FHost.Handle(request); }
  bool Identified() const override { return FHost.Greeted(); }
  int HoldReplyMs() const override { return FHost.HoldReplyMs(); }
  void Cancel() override { FClient->Cancel(); }

 private:
  static TServerConfig WithClient(TServerConfig config, std::shared_ptr<TClientConnection> client) {
    config.Client = std::move(client);
    return config;
  }
  static TWireLimits Limits(uint32_t maxFrame) {
    TWireLimits limits;
    limits.MaxElements = maxFrame / 2;
    return limits;
  }
  std::shared_ptr<TClientConnection> FClient;
  TObjectHost FHost;
};

}  // namespace

bool IsLoopbackAddress(const std::string& address) {
  return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

std::unique_ptr<TFrameServer> MakeObjectServer(const TObjectServerOptions& options) {
  if (!IsLoopbackAddress(options.Network.Address) && options.Secret.empty())
    throw EOleError("Listening on " + options.Network.Address + " needs a shared secret");
  TServerConfig config = options.Database;
  std::string secret = options.Secret;
  std::string key = TicketKey(options.TicketKey, options.Secret);
  uint32_t maxFrame = options.Network.MaxFrame;
  return std::make_unique<TFrameServer>(
      options.Network,
      [config, secret, key, maxFrame](const std::string& peer) {
        return std::make_unique<TSessionHandler>(config, secret, key, maxFrame, peer);
      },
      [](std::string_view why) { return EncodeErrorReply(why); });
}
