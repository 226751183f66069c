// The server side of the object transport for one connection: answers the
// connection's requests by creating automation objects through a factory and
// invoking their members. Objects live until released or until the
// connection (and with it this host) goes.
//
// A connection must say hello first; when a secret is configured the hello
// must carry it. Not thread-safe: one connection's requests are handled one
// at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/automation/AutoObject.h"
#include "platform/net/WireFormat.h"

class TObjectHost {
 public:
  // Answers a new object for a ProgID the server serves, or null.
  using TFactory = std::function<TAutoObject*(std::string_view progId)>;

  TObjectHost(TFactory factory, std::string secret, TWireLimits limits = {}, size_t maxObjects = 16);
  ~TObjectHost();
  TObjectHost(const TObjectHost&) = delete;
  TObjectHost& operator=(const TObjectHost&) = delete;

  // The reply to one request payload. Never raises: a malformed request or a
  // failing call is answered with an error reply.
  std::string Handle(std::string_view request);

 private:
  TFactory FFactory;
  std::string FSecret;
  TWireLimits FLimits;
  size_t FMaxObjects;
  bool FGreeted = false;
  uint32_t FNextId = 1;
  std::map<uint32_t, TAutoRef<TAutoObject>> FObjects;
};

// Compares two secrets in time that does not depend on where they differ.
bool SecretsEqual(std::string_view a, std::string_view b);
