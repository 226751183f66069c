/*
 * Connect builds a TObjectClient on a socket from ConnectSocket and sends a Hello carrying the
 * secret and ticket before returning it. Every call goes through Call, which encodes a request,
 * has Exchange write one frame and read one frame under the client's lock, and decodes the reply.
 * A transport error or an undecodable reply closes the connection; a reply that is not Ok raises
 * EOleError and leaves it open. Each proxy holds a shared_ptr to its client, so the socket
 * outlives every proxy, and a proxy asks the server to release its object when destroyed.
 */
#include "platform/net/ObjectClient.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>

#include "platform/net/Protocol.h"
#include "platform/sys/Exceptions.h"

namespace {

// Connects with a deadline; answers the connected (non-blocking) socket.
int ConnectSocket(const std::string& address, uint16_t port, int timeoutMs) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  int rc = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found);
  if (rc != 0) throw EOleError("Cannot resolve " + address + ": " + gai_strerror(rc));
  std::string lastError = "no address";
  // Each resolved address is tried in turn; lastError keeps only the most recent failure for the
  // message.
  for (addrinfo* a = found; a; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    // A non-blocking connect usually returns EINPROGRESS; poll waits for writability and SO_ERROR
    // then tells whether it succeeded.
    if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0 || errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int ready = ::poll(&p, 1, timeoutMs);
      int error = 0;
      socklen_t len = sizeof error;
      if (ready == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0) {
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::freeaddrinfo(found);
        return fd;
      }
      // A poll result of 0 is a timeout; otherwise the error comes from SO_ERROR or, when that is
      // zero, from errno.
      lastError = ready == 0 ? "timed out" : std::strerror(error ? error : errno);
    } else {
      lastError = std::strerror(errno);
    }
    ::close(fd);
  }
  ::freeaddrinfo(found);
  throw EOleError("Cannot connect to " + address + ":" + service + ": " + lastError);
}

// A reply that cannot be decoded closes the connection as a transport error does; an error the
// server reports leaves it usable.
TReply Call(TObjectClient& client, const TRequest& request) {
  std::string payload = client.Exchange(EncodeRequest(request));
  TReply reply;
  try {
    reply = DecodeReply(payload);
  } catch (const EWireError& e) {
    client.Close();
    throw EOleError(e.Message());
  }
  if (!reply.Ok) throw EOleError(reply.Error);
  return reply;
}

std::mutex gTicketLock;
std::string gTicket;

}  // namespace

std::string ProcessLoginTicket() {
  std::lock_guard<std::mutex> guard(gTicketLock);
  return gTicket;
}

void SetProcessLoginTicket(std::string ticket) {
  std::lock_guard<std::mutex> guard(gTicketLock);
  gTicket = std::move(ticket);
}

std::shared_ptr<TObjectClient> TObjectClient::Connect(const std::string& address, uint16_t port,
                                                      TClientOptions options) {
  int fd = ConnectSocket(address, port, options.ConnectTimeoutMs);
  std::shared_ptr<TObjectClient> client(new TObjectClient(fd, std::move(options)));
  TRequest hello;
  hello.Kind = TRequestKind::Hello;
  hello.Text = client->FOptions.Secret;
  hello.Ticket = client->FOptions.Ticket;
  // A refused greeting raises, and the only shared_ptr goes out of scope, closing the socket.
  Call(*client, hello);
  return client;
}

TObjectClient::~TObjectClient() { Close(); }

bool TObjectClient::Connected() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FFd >= 0;
}

void TObjectClient::Close() {
  std::lock_guard<std::mutex> guard(FLock);
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
}

std::string TObjectClient::Exchange(const std::string& request) {
  // Held across both the write and the read, so calls from several threads never interleave their
  // frames.
  std::lock_guard<std::mutex> guard(FLock);
  if (FFd < 0) throw EOleError("The connection to the application server is closed");
  try {
    WriteFrame(FFd, request, FOptions.CallTimeoutMs);
    return ReadFrame(FFd, FOptions.MaxFrame, FOptions.CallTimeoutMs);
  } catch (const Exception& e) {
    // A half-done exchange leaves the stream out of step; nothing after it
    // could be trusted.
    ::close(FFd);
    FFd = -1;
    throw EOleError(e.Message());
  }
}

TAutoObject* TObjectClient::CreateObject(std::string_view progId) {
  TRequest request;
  request.Kind = TRequestKind::Create;
  request.Text = std::string(progId);
  TReply reply = Call(*this, request);
  // shared_from_this works because clients are only built inside Connect, already owned by a
  // shared_ptr.
  return new TRemoteObject(shared_from_this(), static_cast<uint32_t>(reply.Result.AsInt64()));
}

Variant TRemoteObject::Invoke(std::string_view member, unsigned kind, TVariantArgs args) {
  TRequest request;
  request.Kind = TRequestKind::Invoke;
  request.ObjectId = FId;
  request.Text = std::string(member);
  request.InvokeKind = kind;
  // Each argument is sent dereferenced, with a flag telling the server whether it may write it
  // back.
  for (Variant& a : args) {
    request.ByRef.push_back(a.IsByRef());
    request.Args.push_back(a.Deref());
  }
  TReply reply = Call(*FClient, request);
  for (auto& [index, value] : reply.WrittenBack) {
    // Only arguments that were passed by reference, at an index that exists, may be written back.
    if (index >= args.size() || !args[index].IsByRef()) throw EOleError("Server wrote back an argument it was not given");
    args[index].Deref() = std::move(value);
  }
  return std::move(reply.Result);
}

TRemoteObject::~TRemoteObject() {
  // A closed connection gets no Release request.
  if (!FClient->Connected()) return;
  try {
    TRequest request;
    request.Kind = TRequestKind::Release;
    request.ObjectId = FId;
    Call(*FClient, request);
  } catch (...) {
    // The server frees the object with the connection anyway.
  }
}

Variant CreateRemoteObject(const std::string& address, uint16_t port, std::string_view progId,
                           TClientOptions options) {
  auto client = TObjectClient::Connect(address, port, std::move(options));
  return Variant(client->CreateObject(progId));
}

std::vector<TServerAddress> ServerAddresses(const Variant& servers) {
  std::vector<TServerAddress> list;
  const Variant& s = servers.Deref();
  // High bound at least 1 on dimension 1 ensures both rows [0, i] and [1, i] exist; an entry whose
  // port is 0 or 70000 is skipped.
  if (!s.IsArray() || VarArrayDimCount(s) != 2 || VarArrayHighBound(s, 1) < 1) return list;
  for (int32_t i = VarArrayLowBound(s, 2); i <= VarArrayHighBound(s, 2); ++i) {
    std::string address = VarToStr(s.At({0, i}));
    const Variant& port = s.At({1, i});
    int number = port.IsEmptyOrNull() ? 0 : port.AsInteger();
    if (address.empty() || number < 1 || number > 65535) continue;
    list.push_back({address, static_cast<uint16_t>(number)});
  }
  return list;
}

std::shared_ptr<TObjectClient> ConnectFirst(const std::vector<TServerAddress>& servers, const TClientOptions& options) {
  std::string failures;
  for (const TServerAddress& server : servers) {
    try {
      return TObjectClient::Connect(server.Address, server.Port, options);
    } catch (const EOleError& e) {
      // Only EOleError moves on to the next server; two failures give their messages joined by ";
      // ".
      failures += (failures.empty() ? "" : "; ") + e.Message();
    }
  }
  throw EOleError(servers.empty() ? std::string("No application server is configured") : failures);
}

Variant CreateRemoteObject(const std::vector<TServerAddress>& servers, std::string_view progId,
                           TClientOptions options) {
  // A CreateObject failure after a successful connection raises without trying the next server.
  return Variant(ConnectFirst(servers, options)->CreateObject(progId));
}
