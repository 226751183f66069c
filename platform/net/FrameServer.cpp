/*
 * Runs the server with one poll thread and a worker pool that share state under two locks: FLock
 * guards the connection map, FBuffered and every connection's fields, and FQueueLock guards the
 * job queue. On each pass the I/O thread dispatches any frame already buffered on an idle
 * connection, applies the timeouts, erases dead connections no worker owns, and builds the poll
 * set from each connection's Busy and Sending flags. A worker takes a job, calls the handler
 * outside both locks, then under FLock installs the reply, clears Busy and writes to the wake pipe
 * so the loop rebuilds its poll set with POLLOUT. Each Account call replaces a connection's
 * previous share of FBuffered with its current one.
 */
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

// Every field except Handler is read and written only under FLock; a worker calls Handler outside
// the lock while Busy is set, and the I/O thread may call Cancel on it meanwhile.
struct TFrameServer::TConnection {
  int Fd = -1;
  std::unique_ptr<TConnectionHandler> Handler;
  TFrameDecoder Decoder;
  bool Busy = false;        // a worker owns the handler
  bool Dead = false;        // to be closed by the I/O thread once no worker owns it
  bool Identified = false;  // the handler accepted the peer's greeting
  size_t Counted = 0;       // bytes counted in FBuffered
  size_t InFlight = 0;      // bytes of the request handed to the workers, until answered
  std::string Outbox;       // the reply not yet taken by the peer
  // Bytes of Outbox already sent; Sending holds while this is short of Outbox's size.
  size_t Sent = 0;
  TClock::time_point Opened = TClock::now();
  TClock::time_point LastRequest = Opened;   // the last complete request answered
  TClock::time_point FrameStarted = Opened;  // the first byte of the partial frame
  TClock::time_point LastWrite = Opened;
  // Set by the worker from HoldReplyMs; before it the reply gets no POLLOUT, and the write timeout
  // counts from it.
  TClock::time_point HoldUntil = Opened;

  TConnection(int fd, std::unique_ptr<TConnectionHandler> handler, uint32_t maxFrame)
      : Fd(fd), Handler(std::move(handler)), Decoder(maxFrame) {}
  // The socket closes only when the last shared_ptr goes, so a descriptor stays open, and cannot
  // be reused as a map key, while a queued job or a worker still holds its connection.
  ~TConnection() {
    if (Fd >= 0) ::close(Fd);
  }
  bool Sending() const { return Sent < Outbox.size(); }
};

namespace {

// Any family other than IPv4 or IPv6 gives an empty string, since text starts empty.
std::string PeerAddress(const sockaddr_storage& a) {
  char text[INET6_ADDRSTRLEN] = "";
  if (a.ss_family == AF_INET)
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
  else if (a.ss_family == AF_INET6)
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, text, sizeof text);
  return text;
}

long long MillisecondsSince(std::chrono::steady_clock::time_point then, std::chrono::steady_clock::time_point now) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(now - then).count();
}

}  // namespace

// Clamps the counts to at least one and caps the greeting limit at MaxFrame, so identifying only
// ever raises a peer's limit: a 64 KiB greeting limit with a 16 KiB MaxFrame becomes 16 KiB.
TFrameServer::TFrameServer(TServerOptions options, THandlerFactory factory, TErrorReply errorReply)
    : FOptions(std::move(options)), FFactory(std::move(factory)), FErrorReply(std::move(errorReply)) {
  if (FOptions.Workers < 1) FOptions.Workers = 1;
  if (FOptions.MaxConnections < 1) FOptions.MaxConnections = 1;
  FOptions.MaxGreetingFrame = std::min(FOptions.MaxGreetingFrame, FOptions.MaxFrame);
}

TFrameServer::~TFrameServer() { Stop(); }

size_t TFrameServer::ConnectionCount() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FConnections.size();
}

size_t TFrameServer::BufferedBytes() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FBuffered;
}

// Binds the first address getaddrinfo gives; AI_NUMERICHOST makes Address a literal, and an empty
// Address with AI_PASSIVE binds the wildcard.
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
  // With Port 0 the kernel picks the port, so it is read back from the bound socket.
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
  FPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  // Non-blocking, so Wake never blocks and the drain loop in IoLoop ends once the pipe is empty.
  if (::pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(fd);
    throw EWireError(std::string("Cannot create the wake-up pipe: ") + std::strerror(errno));
  }
  FListen = fd;
  FStarted = true;
  for (int i = 0; i < FOptions.Workers; ++i) FWorkers.emplace_back([this] { WorkerLoop(); });
  FIo = std::thread([this] { IoLoop(); });
}

// The I/O thread is joined first so no new job is queued; workers return only when the queue is
// empty, so every queued request is answered before the replies are flushed below.
void TFrameServer::Stop() {
  if (!FStarted) return;
  FStarted = false;
  FStopping = true;
  Wake();
  FQueueReady.notify_all();
  if (FIo.joinable()) FIo.join();
  // Workers finish what is queued before they leave.
  for (std::thread& t : FWorkers) t.join();
  FWorkers.clear();
  {
    std::lock_guard<std::mutex> guard(FQueueLock);
    FQueue.clear();
  }
  {
    std::lock_guard<std::mutex> guard(FLock);
    // The replies of the last requests, for peers that read them.
    for (auto& [fd, c] : FConnections)
      if (c->Sending()) try {
          // Each pending reply gets 200 ms; a peer that does not read in that time loses it.
          WriteAll(fd, std::string_view(c->Outbox).substr(c->Sent), 200);
        } catch (const EWireError&) {
        }
    FConnections.clear();
    FBuffered = 0;
  }
  ::close(FListen);
  ::close(FWake[0]);
  ::close(FWake[1]);
  // Wake checks FWake[1], so after this it writes nothing.
  FListen = FWake[0] = FWake[1] = -1;
}

// If the pipe is full the write fails with EAGAIN, which costs nothing since the unread bytes
// already wake poll.
void TFrameServer::Wake() {
  char b = 1;
  if (FWake[1] >= 0) (void)!::write(FWake[1], &b, 1);
}

// For sockets never added to FConnections, so they are closed here rather than by the loop.
void TFrameServer::RefuseAndClose(int fd, std::string_view reason) {
  // One attempt: a new socket's send buffer takes a short error whole.
  std::string frame = EncodeFrame(FErrorReply(reason));
  (void)!::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::close(fd);
}

// Only marks the connection Dead; the I/O loop closes it by erasing it once no worker owns it.
void TFrameServer::Refuse(TConnection& c, std::string_view reason) {
  // Called with FLock held for a connection no worker owns. What the peer has
  // not read of an earlier reply is lost with the connection anyway.
  std::string frame = EncodeFrame(FErrorReply(reason));
  (void)!::send(c.Fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  c.Dead = true;
}

// Counted 100, Pending now 40 and InFlight 0: FBuffered drops by 60. A dead connection counts
// zero, so the Account before erasing releases its whole share.
void TFrameServer::Account(TConnection& c) {
  size_t now = c.Dead ? 0 : c.Decoder.Pending() + c.InFlight;
  FBuffered = FBuffered - c.Counted + now;
  c.Counted = now;
}

// Loops until accept4 fails, so one POLLIN on the listening socket drains the whole backlog.
void TFrameServer::Accept() {
  for (;;) {
    sockaddr_storage from{};
    socklen_t length = sizeof from;
    int fd = ::accept4(FListen, reinterpret_cast<sockaddr*>(&from), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;  // EAGAIN or a transient error: poll again
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::unique_lock<std::mutex> guard(FLock);
    if (FConnections.size() >= static_cast<size_t>(FOptions.MaxConnections)) {
      guard.unlock();
      RefuseAndClose(fd, "Server busy: too many connections");
      continue;
    }
    // The factory runs under FLock; whether its handler already reports Identified picks the
    // connection's first frame limit.
    auto handler = FFactory(PeerAddress(from));
    bool identified = handler->Identified();
    auto c = std::make_shared<TConnection>(fd, std::move(handler),
                                           identified ? FOptions.MaxFrame : FOptions.MaxGreetingFrame);
    c->Identified = identified;
    FConnections[fd] = std::move(c);
  }
}

// Next raising EWireError refuses the connection instead of queueing anything.
void TFrameServer::Dispatch(const TConnectionPtr& c) {
  // Called with FLock held for a live connection no worker owns whose last
  // reply has gone.
  std::optional<std::string> frame;
  try {
    frame = c->Decoder.Next();
  } catch (const EWireError& e) {
    Refuse(*c, e.Message());
    return;
  }
  if (!frame) return;
  // Bytes left after this frame begin the next one, so its frame timeout starts now rather than
  // when they arrived.
  if (c->Decoder.Pending() > 0) c->FrameStarted = TClock::now();
  // A request waiting for a worker, or being answered, still holds its bytes.
  c->InFlight = frame->size();
  Account(*c);
  // Set before queueing so the loop neither reads nor dispatches this connection again until the
  // worker clears it.
  c->Busy = true;
  {
    std::lock_guard<std::mutex> q(FQueueLock);
    FQueue.emplace_back(c, std::move(*frame));
  }
  FQueueReady.notify_one();
}

void TFrameServer::ReadFrom(TConnection& c) {
  // Reads until one whole request is buffered: a peer cannot queue more.
  char buffer[65536];
  while (!c.Decoder.HasFrame()) {
    ssize_t n = ::recv(c.Fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      // Zero is an orderly close; EAGAIN, EWOULDBLOCK and EINTR leave the connection alive for the
      // next poll.
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) c.Dead = true;
      return;
    }
    // Checked before Feed so the total never passes MaxBufferedBytes; the bytes just read are
    // dropped with the connection.
    if (FBuffered + static_cast<size_t>(n) > FOptions.MaxBufferedBytes) {
      Refuse(c, "Server busy: too many bytes arriving at once");
      return;
    }
    // The frame timer starts at the first byte of a frame, not at each read.
    if (c.Decoder.Pending() == 0) c.FrameStarted = TClock::now();
    try {
      c.Decoder.Feed(std::string_view(buffer, static_cast<size_t>(n)));
    } catch (const EWireError& e) {
      // Oversized frame: the rest of the stream cannot be framed any more.
      Refuse(c, e.Message());
      return;
    }
    Account(c);
    // A read shorter than the buffer ends this pass; poll reports the socket again when more
    // arrives.
    if (static_cast<size_t>(n) < sizeof buffer) return;
  }
}

void TFrameServer::WriteTo(TConnection& c) {
  while (c.Sending()) {
    ssize_t n = ::send(c.Fd, c.Outbox.data() + c.Sent, c.Outbox.size() - c.Sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) c.Dead = true;
      return;
    }
    c.Sent += static_cast<size_t>(n);
    c.LastWrite = TClock::now();
  }
  // Releasing the reply's memory and resetting Sent makes Sending false, which lets the loop read
  // and dispatch again.
  c.Outbox.clear();
  c.Outbox.shrink_to_fit();
  c.Sent = 0;
}

// Busy connections are skipped, so a running request counts against no timeout; only one check
// fires per call, in the order below.
void TFrameServer::CheckTimes(TConnection& c, TClock::time_point now) {
  if (c.Busy || c.Dead) return;
  if (c.Sending()) {
    // The write timeout counts from the later of the last write and HoldUntil: a 2000 ms hold with
    // a 30000 ms timeout closes a peer that takes nothing about 32 s after the reply was
    // installed.
    if (now >= c.HoldUntil && MillisecondsSince(std::max(c.LastWrite, c.HoldUntil), now) > FOptions.WriteTimeoutMs)
      c.Dead = true;  // the peer does not read its replies
    return;
  }
  if (!c.Identified && MillisecondsSince(c.Opened, now) > FOptions.GreetingTimeoutMs)
    Refuse(c, "The connection did not identify itself in time");
  else if (c.Decoder.Pending() > 0 && MillisecondsSince(c.FrameStarted, now) > FOptions.FrameTimeoutMs)
    Refuse(c, "A request did not arrive whole in time");
  else if (MillisecondsSince(c.LastRequest, now) > FOptions.IdleTimeoutMs)
    c.Dead = true;
}

void TFrameServer::IoLoop() {
  std::vector<pollfd> polls;
  std::vector<TConnectionPtr> polled;
  // With the defaults the smallest timeout is 10000 ms, a quarter is 2500, clamped to 250:
  // timeouts are checked about every 250 ms.
  int tick = std::clamp(std::min({FOptions.IdleTimeoutMs, FOptions.GreetingTimeoutMs, FOptions.FrameTimeoutMs,
                                  FOptions.WriteTimeoutMs}) / 4,
                        10, 250);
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
        // A frame already buffered after the previous reply produces no new POLLIN, since ReadFrom
        // stops at one frame, so it is handed over here.
        if (!c->Busy && !c->Dead && !c->Sending()) Dispatch(c);
        CheckTimes(*c, now);
        // A dead connection a worker still owns stays until the worker's Wake brings the loop back
        // to erase it.
        if (c->Dead && !c->Busy) {
          Account(*c);
          it = FConnections.erase(it);
          continue;
        }
        if (c->Dead) {  // its worker's end wakes the loop; a hung-up socket would only spin it
          ++it;
          continue;
        }
        // A peer that hangs up is noticed even while its request runs or its
        // reply waits; its next request is read only after both.
        short events = POLLRDHUP;
        if (!c->Busy && !c->Sending()) events |= POLLIN;
        // While the reply is held back POLLOUT is left out, so the loop does not spin on a
        // writable socket; the tick notices HoldUntil passing.
        if (c->Sending() && now >= c->HoldUntil) events |= POLLOUT;
        polls.push_back({c->Fd, events, 0});
        polled.push_back(c);
        ++it;
      }
    }
    int rc = ::poll(polls.data(), polls.size(), tick);
    if (rc <= 0) continue;
    if (polls[1].revents) {
      char drain[256];
      while (::read(FWake[0], drain, sizeof drain) > 0) {
      }
    }
    // Accept takes FLock itself, so it runs before the lock below is taken.
    if (polls[0].revents & POLLIN) Accept();
    std::lock_guard<std::mutex> guard(FLock);
    for (size_t i = 2; i < polls.size(); ++i) {
      short revents = polls[i].revents;
      if (!revents) continue;
      TConnection& c = *polled[i - 2];
      // Writing first lets a reply that finishes now free the connection for the read and dispatch
      // that follow in the same pass.
      if (revents & POLLOUT) WriteTo(c);
      if ((revents & POLLIN) && !c.Dead) ReadFrom(c);
      if (revents & (POLLRDHUP | POLLHUP | POLLERR)) {
        // Gone: whatever its request runs is no longer wanted.
        c.Dead = true;
        // Cancel runs under FLock while the worker is inside Handle without it.
        if (c.Busy) c.Handler->Cancel();
      }
      if (!c.Busy && !c.Dead && !c.Sending()) Dispatch(polled[i - 2]);
    }
  }
}

void TFrameServer::WorkerLoop() {
  for (;;) {
    std::pair<TConnectionPtr, std::string> job;
    {
      std::unique_lock<std::mutex> q(FQueueLock);
      FQueueReady.wait(q, [this] { return FStopping || !FQueue.empty(); });
      // The queue is empty here only when stopping, so workers finish every queued job before they
      // return.
      if (FQueue.empty()) return;  // stopping
      job = std::move(FQueue.front());
      FQueue.pop_front();
    }
    TConnection& c = *job.first;
    // Runs outside both locks, so a slow request holds only this worker; Handle must not raise.
    std::string reply = c.Handler->Handle(job.second);
    job.second.clear();
    std::string frame;
    try {
      // An EncodeFrame that raises EWireError is answered with the error reply's frame instead.
      frame = EncodeFrame(reply);
    } catch (const EWireError& e) {
      frame = EncodeFrame(FErrorReply(e.Message()));
    }
    // Read in the worker right after Handle, before FLock is taken.
    bool identified = c.Handler->Identified();
    int hold = c.Handler->HoldReplyMs();
    {
      std::lock_guard<std::mutex> guard(FLock);
      auto now = TClock::now();
      c.Outbox = std::move(frame);
      c.Sent = 0;
      c.LastRequest = c.LastWrite = now;
      // A negative hold counts as zero.
      c.HoldUntil = now + std::chrono::milliseconds(std::max(0, hold));
      if (identified && !c.Identified) {
        c.Identified = true;
        // MaxFrame is at least MaxGreetingFrame after the constructor, so the limit only grows and
        // no header already accepted can pass it.
        c.Decoder.SetMaxFrame(FOptions.MaxFrame);
      }
      c.Busy = false;
      c.InFlight = 0;
      // Clearing InFlight and calling Account releases the request's bytes from FBuffered.
      Account(c);
    }
    // Wakes poll so the next pass adds POLLOUT for the new reply.
    Wake();
  }
}
