#include "platform/net/FrameServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/net/WireFormat.h"

TConnectionHandler::~TConnectionHandler() = default;

using TClock = std::chrono::steady_clock;

struct TFrameServer::TConnection {
  int Fd = -1;
  std::unique_ptr<TConnectionHandler> Handler;
  TFrameDecoder Decoder;
  bool Busy = false;  // a worker owns the connection
  bool Dead = false;  // to be closed by the I/O thread
  TClock::time_point LastActive = TClock::now();

  TConnection(int fd, std::unique_ptr<TConnectionHandler> handler, uint32_t maxFrame)
      : Fd(fd), Handler(std::move(handler)), Decoder(maxFrame) {}
  ~TConnection() {
    if (Fd >= 0) ::close(Fd);
  }
};

TFrameServer::TFrameServer(TServerOptions options, THandlerFactory factory, TErrorReply errorReply)
    : FOptions(std::move(options)), FFactory(std::move(factory)), FErrorReply(std::move(errorReply)) {
  if (FOptions.Workers < 1) FOptions.Workers = 1;
  if (FOptions.MaxConnections < 1) FOptions.MaxConnections = 1;
}

TFrameServer::~TFrameServer() { Stop(); }

size_t TFrameServer::ConnectionCount() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FConnections.size();
}

void TFrameServer::Start() {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST;
  addrinfo* found = nullptr;
  std::string service = std::to_string(FOptions.Port);
  int rc = ::getaddrinfo(FOptions.Address.empty() ? nullptr : FOptions.Address.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) throw EWireError("Cannot listen on " + FOptions.Address + ": " + gai_strerror(rc));
  int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  int one = 1;
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (fd < 0 || ::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, 128) != 0) {
    std::string why = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    ::freeaddrinfo(found);
    throw EWireError("Cannot listen on " + FOptions.Address + ":" + service + ": " + why);
  }
  ::freeaddrinfo(found);
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
  FPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  if (::pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(fd);
    throw EWireError(std::string("Cannot create the wake-up pipe: ") + std::strerror(errno));
  }
  FListen = fd;
  FStarted = true;
  for (int i = 0; i < FOptions.Workers; ++i) FWorkers.emplace_back([this] { WorkerLoop(); });
  FIo = std::thread([this] { IoLoop(); });
}

void TFrameServer::Stop() {
  if (!FStarted) return;
  FStarted = false;
  FStopping = true;
  Wake();
  FQueueReady.notify_all();
  if (FIo.joinable()) FIo.join();
  for (std::thread& t : FWorkers) t.join();
  FWorkers.clear();
  {
    std::lock_guard<std::mutex> guard(FQueueLock);
    FQueue.clear();
  }
  {
    std::lock_guard<std::mutex> guard(FLock);
    FConnections.clear();
  }
  ::close(FListen);
  ::close(FWake[0]);
  ::close(FWake[1]);
  FListen = FWake[0] = FWake[1] = -1;
}

void TFrameServer::Wake() {
  char b = 1;
  if (FWake[1] >= 0) (void)!::write(FWake[1], &b, 1);
}

void TFrameServer::RefuseAndClose(int fd, std::string_view reason) {
  try {
    WriteFrame(fd, FErrorReply(reason), 1000);
  } catch (...) {
    // The peer may already be gone; it is closed either way.
  }
  ::close(fd);
}

void TFrameServer::Accept() {
  for (;;) {
    int fd = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;  // EAGAIN or a transient error: poll again
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::unique_lock<std::mutex> guard(FLock);
    if (FConnections.size() >= static_cast<size_t>(FOptions.MaxConnections)) {
      guard.unlock();
      RefuseAndClose(fd, "Server busy: too many connections");
      continue;
    }
    FConnections[fd] = std::make_shared<TConnection>(fd, FFactory(), FOptions.MaxFrame);
  }
}

void TFrameServer::Dispatch(const TConnectionPtr& c) {
  // Called with FLock held and the connection not busy.
  std::optional<std::string> frame;
  try {
    frame = c->Decoder.Next();
  } catch (const EWireError&) {
    c->Dead = true;
    return;
  }
  if (!frame) return;
  c->Busy = true;
  c->LastActive = TClock::now();
  {
    std::lock_guard<std::mutex> q(FQueueLock);
    FQueue.emplace_back(c, std::move(*frame));
  }
  FQueueReady.notify_one();
}

void TFrameServer::ReadFrom(const TConnectionPtr& c) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::recv(c->Fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      try {
        c->Decoder.Feed(std::string_view(buffer, static_cast<size_t>(n)));
      } catch (const EWireError& e) {
        // Oversized frame: say why, then drop the connection; the rest of
        // the stream cannot be framed any more.
        try {
          WriteFrame(c->Fd, FErrorReply(e.Message()), 1000);
        } catch (...) {
        }
        c->Dead = true;
        return;
      }
      c->LastActive = TClock::now();
      if (static_cast<size_t>(n) < sizeof buffer) return;
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) c->Dead = true;
    return;
  }
}

void TFrameServer::IoLoop() {
  std::vector<pollfd> polls;
  std::vector<TConnectionPtr> polled;
  while (!FStopping) {
    polls.clear();
    polled.clear();
    polls.push_back({FListen, POLLIN, 0});
    polls.push_back({FWake[0], POLLIN, 0});
    {
      std::lock_guard<std::mutex> guard(FLock);
      auto now = TClock::now();
      for (auto it = FConnections.begin(); it != FConnections.end();) {
        TConnectionPtr& c = it->second;
        if (!c->Busy) {
          Dispatch(c);  // a request may already wait in the buffer
          auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - c->LastActive).count();
          if (!c->Busy && idle > FOptions.IdleTimeoutMs) c->Dead = true;
        }
        if (c->Dead && !c->Busy) {
          it = FConnections.erase(it);
          continue;
        }
        if (!c->Busy) {
          polls.push_back({c->Fd, POLLIN, 0});
          polled.push_back(c);
        }
        ++it;
      }
    }
    int timeout = std::min(1000, std::max(10, FOptions.IdleTimeoutMs / 4));
    int rc = ::poll(polls.data(), polls.size(), timeout);
    if (rc <= 0) continue;
    if (polls[1].revents) {
      char drain[256];
      while (::read(FWake[0], drain, sizeof drain) > 0) {
      }
    }
    if (polls[0].revents & POLLIN) Accept();
    std::lock_guard<std::mutex> guard(FLock);
    for (size_t i = 2; i < polls.size(); ++i) {
      if (!polls[i].revents) continue;
      const TConnectionPtr& c = polled[i - 2];
      if (polls[i].revents & (POLLIN | POLLHUP | POLLERR)) ReadFrom(c);
      if (!c->Dead) Dispatch(c);
    }
  }
}

void TFrameServer::WorkerLoop() {
  for (;;) {
    std::pair<TConnectionPtr, std::string> job;
    {
      std::unique_lock<std::mutex> q(FQueueLock);
      FQueueReady.wait(q, [this] { return FStopping || !FQueue.empty(); });
      if (FQueue.empty()) return;  // stopping
      job = std::move(FQueue.front());
      FQueue.pop_front();
    }
    TConnection& c = *job.first;
    bool ok = true;
    try {
      std::string reply = c.Handler->Handle(job.second);
      WriteFrame(c.Fd, reply, FOptions.WriteTimeoutMs);
    } catch (...) {
      ok = false;  // the peer does not read its replies: drop it
    }
    {
      std::lock_guard<std::mutex> guard(FLock);
      c.Busy = false;
      c.LastActive = TClock::now();
      if (!ok) c.Dead = true;
    }
    Wake();
  }
}
