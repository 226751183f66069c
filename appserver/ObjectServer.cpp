#include "appserver/ObjectServer.h"

#include "appserver/AppServer.h"
#include "platform/net/ObjectHost.h"
#include "platform/net/Protocol.h"
#include "platform/sys/Exceptions.h"

namespace {

class TSessionHandler : public TConnectionHandler {
 public:
  TSessionHandler(const TServerConfig& config, const std::string& secret, uint32_t maxFrame)
      : FHost([config](std::string_view progId) { return CreateServerObject(progId, config); }, secret,
              Limits(maxFrame)) {}
  std::string Handle(std::string_view request) override { return FHost.Handle(request); }

 private:
  static TWireLimits Limits(uint32_t maxFrame) {
    TWireLimits limits;
    limits.MaxElements = maxFrame / 2;
    return limits;
  }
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
  uint32_t maxFrame = options.Network.MaxFrame;
  return std::make_unique<TFrameServer>(
      options.Network, [config, secret, maxFrame] { return std::make_unique<TSessionHandler>(config, secret, maxFrame); },
      [](std::string_view why) { return EncodeErrorReply(why); });
}
