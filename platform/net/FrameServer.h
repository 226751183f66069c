// A TCP server of length-prefixed frames.
//
// Threading model: one I/O thread owns the listening socket and every idle
// connection, polls them, and cuts the bytes that arrive into frames. A
// complete request is handed to a fixed pool of worker threads; while a
// worker handles it, its connection is out of the poll set, so each
// connection has at most one request in progress and its replies stay in
// order. Idle connections cost no thread, so many sessions share a small,
// bounded number of workers; a slow request blocks only its own connection.
//
// Defences: a frame above MaxFrame closes the connection after an error
// reply; a connection idle longer than IdleTimeoutMs is closed; beyond
// MaxConnections a new connection gets an error reply and is closed; a reply
// that cannot be written within WriteTimeoutMs closes the connection.
#pragma once

#include <atomic>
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
};

struct TServerOptions {
  std::string Address = "127.0.0.1";
  uint16_t Port = 0;  // 0 picks a free port (tests)
  int Workers = 4;
  int MaxConnections = 256;
  uint32_t MaxFrame = kDefaultMaxFrame;
  int IdleTimeoutMs = 30 * 60 * 1000;
  int WriteTimeoutMs = 30 * 1000;
};

class TFrameServer {
 public:
  using THandlerFactory = std::function<std::unique_ptr<TConnectionHandler>()>;
  // Answers the reply sent before closing a connection that broke a limit.
  using TErrorReply = std::function<std::string(std::string_view reason)>;

  TFrameServer(TServerOptions options, THandlerFactory factory, TErrorReply errorReply);
  ~TFrameServer();
  TFrameServer(const TFrameServer&) = delete;
  TFrameServer& operator=(const TFrameServer&) = delete;

  // Binds, listens and starts the threads; raises EWireError when the address
  // cannot be bound.
  void Start();
  // Stops accepting, lets running requests finish, closes every connection and
  // joins the threads. Safe to call twice.
  void Stop();
  uint16_t Port() const { return FPort; }
  size_t ConnectionCount() const;

 private:
  struct TConnection;
  using TConnectionPtr = std::shared_ptr<TConnection>;

  void IoLoop();
  void WorkerLoop();
  void Accept();
  void ReadFrom(const TConnectionPtr& c);
  void Dispatch(const TConnectionPtr& c);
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

  mutable std::mutex FLock;  // guards FConnections and each connection's Busy/Dead
  std::map<int, TConnectionPtr> FConnections;

  std::mutex FQueueLock;
  std::condition_variable FQueueReady;
  std::deque<std::pair<TConnectionPtr, std::string>> FQueue;

  std::thread FIo;
  std::vector<std::thread> FWorkers;
};
