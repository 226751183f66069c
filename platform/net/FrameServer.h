// A TCP server of length-prefixed frames.
//
// Threading model: one I/O thread owns the listening socket and every
// connection: it reads the bytes that arrive, cuts them into frames and
// writes the replies out, never blocking on a peer. A complete request is
// handed to a fixed pool of worker threads; while a worker handles it, and
// until its reply has been taken by the peer, the connection's next request
// is not read, so each connection has at most one request in progress and
// its replies stay in order. Idle connections cost no thread, so many
// sessions share a small, bounded number of workers; a slow request blocks
// only its own connection, and a peer that does not read its replies holds
// no worker at all.
//
// Defences (each closes only the connection that breaks it):
// - a frame above MaxFrame (MaxGreetingFrame before the peer identified
//   itself) is refused from its header, with an error reply;
// - a peer that has not identified itself within GreetingTimeoutMs;
// - no complete request within IdleTimeoutMs;
// - a frame begun and not complete within FrameTimeoutMs (a trickling
//   sender);
// - a reply of which the peer takes nothing for WriteTimeoutMs (a
//   connection holds at most one reply: its next request waits for it);
// - bytes of partial frames and of requests not yet answered across all
//   connections above MaxBufferedBytes:
//   the connection whose bytes would pass it gets an error reply;
// - beyond MaxConnections a new connection gets an error reply.
// A peer that goes away while its request runs has that request cancelled.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/net/Frame.h"

// Handles the requests of one connection, one at a time.
class TConnectionHandler {
 public:
  virtual ~TConnectionHandler();
  // The reply to one request; must not raise.
  virtual std::string Handle(std::string_view request) = 0;
  // Whether the peer has identified itself (said hello with the right
  // secret); until then its frames and its time are held short.
  virtual bool Identified() const { return true; }
  // How long the reply Handle just made is to be held back (a failed
  // greeting is answered slowly); the connection waits, no worker does.
  virtual int HoldReplyMs() const { return 0; }
  // Called by the I/O thread, while a worker may be inside Handle, when the
  // peer has gone: whatever the request runs should stop soon.
  virtual void Cancel() {}
};

struct TServerOptions {
  std::string Address = "127.0.0.1";
  uint16_t Port = 0;  // 0 picks a free port (tests)
  int Workers = 4;
  int MaxConnections = 256;
  uint32_t MaxFrame = kDefaultMaxFrame;
  uint32_t MaxGreetingFrame = 64u << 10;
  size_t MaxBufferedBytes = size_t{256} << 20;
  int IdleTimeoutMs = 30 * 60 * 1000;
  int GreetingTimeoutMs = 10 * 1000;
  int FrameTimeoutMs = 60 * 1000;
  int WriteTimeoutMs = 30 * 1000;
};

class TFrameServer {
 public:
  // A handler for a new connection from the peer's address.
  using THandlerFactory = std::function<std::unique_ptr<TConnectionHandler>(const std::string& peer)>;
  // Answers the reply sent before closing a connection that broke a limit.
  using TErrorReply = std::function<std::string(std::string_view reason)>;

  TFrameServer(TServerOptions options, THandlerFactory factory, TErrorReply errorReply);
  ~TFrameServer();
  TFrameServer(const TFrameServer&) = delete;
  TFrameServer& operator=(const TFrameServer&) = delete;

  // Binds, listens and starts the threads; raises EWireError when the address
  // cannot be bound.
  void Start();
  // Stops accepting, lets running requests finish and sends their replies
  // (briefly), closes every connection and joins the threads. Safe to call
  // twice.
  void Stop();
  uint16_t Port() const { return FPort; }
  size_t ConnectionCount() const;
  // Bytes of partial frames and unanswered requests held for all connections.
  size_t BufferedBytes() const;

 private:
  struct TConnection;
  using TConnectionPtr = std::shared_ptr<TConnection>;
  using TClock = std::chrono::steady_clock;

  void IoLoop();
  void WorkerLoop();
  void Accept();
  void ReadFrom(TConnection& c);
  void WriteTo(TConnection& c);
  void Dispatch(const TConnectionPtr& c);
  void CheckTimes(TConnection& c, TClock::time_point now);
  void Refuse(TConnection& c, std::string_view reason);
  void Account(TConnection& c);
  void RefuseAndClose(int fd, std::string_view reason);
  void Wake();

  TServerOptions FOptions;
  THandlerFactory FFactory;
  TErrorReply FErrorReply;
  int FListen = -1;
  int FWake[2] = {-1, -1};
  uint16_t FPort = 0;
  std::atomic<bool> FStopping{false};
  bool FStarted = false;

  mutable std::mutex FLock;  // guards FConnections, FBuffered and each connection's state
  std::map<int, TConnectionPtr> FConnections;
  size_t FBuffered = 0;

  std::mutex FQueueLock;
  std::condition_variable FQueueReady;
  std::deque<std::pair<TConnectionPtr, std::string>> FQueue;

  std::thread FIo;
  std::vector<std::thread> FWorkers;
};
