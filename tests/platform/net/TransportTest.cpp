// Objects served over TCP loopback: calls, by-reference arguments, errors, and
// the server's defences against peers that misbehave.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/net/FrameServer.h"
#include "platform/net/ObjectClient.h"
#include "platform/net/ObjectHost.h"
#include "platform/net/Protocol.h"
#include "platform/sys/Exceptions.h"

namespace {

// A server object with a by-reference member and a failing member.
class TEcho : public TDispatchObject {
  // These are static, so they are shared by every TEcho on every session, which lets Unblock on
  // one session release Block on another. FOpen is never reset in this file, so once opened the
  // gate stays open.
  static inline std::mutex FGateLock;
  static inline std::condition_variable FGate;
  static inline bool FOpen = false;

 public:
  TEcho() {
    DefineMethod("Twice", [](TVariantArgs a) { return Variant(a[0].AsInteger() * 2); });
    DefineMethod("Fill", [](TVariantArgs a) {
      // Fill writes through its second argument, which the caller passes by reference, an array of
      // the first argument and a fixed wide string.
      a[1].Deref() = VarArrayOf({a[0], u"written"});
      return Variant(true);
    });
    // The exception text is what the client later reads from its EOleError.
    DefineMethod("Fail", [](TVariantArgs) -> Variant { throw Exception("refused by the server"); });
    // Block waits until another session calls Unblock: both can only meet
    // when sessions are served side by side.
    DefineMethod("Block", [](TVariantArgs) {
      std::unique_lock<std::mutex> lock(FGateLock);
      // wait_for with a predicate returns true if Unblock set FOpen within ten seconds and false
      // on timeout, so sessions served one after another make Block return false rather than hang.
      return Variant(FGate.wait_for(lock, std::chrono::seconds(10), [] { return FOpen; }));
    });
    DefineMethod("Unblock", [](TVariantArgs) {
      std::lock_guard<std::mutex> lock(FGateLock);
      FOpen = true;
      FGate.notify_all();
      return Variant();
    });
  }
};

class THostHandler : public TConnectionHandler {
 public:
  // Each connection gets its own handler and host. The factory returns null for any prog id other
  // than Echo.Class1, and the client then sees the Create fail.
  explicit THostHandler(std::string secret)
      : FHost([](std::string_view progId) -> TAutoObject* { return progId == "Echo.Class1" ? new TEcho : nullptr; },
              std::move(secret)) {}
  std::string Handle(std::string_view request) override { return FHost.Handle(request); }

 private:
  TObjectHost FHost;
};

class Transport : public ::testing::Test {
 protected:
  // Replaces FServer with a new server. The second lambda makes a handler per connection, and the
  // third turns a reason into an error reply frame. Tests that need other options stop the default
  // server first.
  void StartServer(TServerOptions options, std::string secret = "") {
    FServer = std::make_unique<TFrameServer>(
        options, [secret](const std::string&) { return std::make_unique<THostHandler>(secret); },
        [](std::string_view why) { return EncodeErrorReply(why); });
    FServer->Start();
  }
  void SetUp() override { StartServer(TServerOptions{}); }

  Variant Create(TClientOptions options = {}) {
    return CreateRemoteObject("127.0.0.1", FServer->Port(), "Echo.Class1", options);
  }
  // A raw socket for sending what no well-behaved client would.
  int RawSocket() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(FServer->Port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The connect result is checked with EXPECT, not ASSERT, so the descriptor is returned even
    // when connect failed.
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    return fd;
  }
  // Opens a fresh session and makes a call, showing the server still accepts and answers after the
  // previous misbehaviour.
  void ExpectStillServing() { EXPECT_EQ(Create().Invoke("Twice", 21).AsInteger(), 42); }

  std::unique_ptr<TFrameServer> FServer;
};

TEST_F(Transport, RemoteObjectsAnswerLikeLocalOnes) {
  Variant echo = Create();
  EXPECT_EQ(echo.Invoke("twice", 4).AsInteger(), 8);  // member names ignore case
  Variant out;
  // Passing out by reference lets Fill's write to its second argument land back in out.
  EXPECT_TRUE(echo.Invoke("Fill", u"in", Variant::ByRef(out)).AsBoolean());
  ASSERT_TRUE(out.IsArray());
  EXPECT_EQ(out[0].AsWideString(), u"in");
  EXPECT_EQ(out[1].AsWideString(), u"written");
}

// An unknown member and an unknown prog id also surface as EOleError. The Twice call afterwards
// shows a failed call does not end the session.
TEST_F(Transport, ServerErrorsArriveAsAutomationErrorsAndTheSessionGoesOn) {
  Variant echo = Create();
  try {
    echo.Invoke("Fail");
    FAIL() << "no error";
  } catch (const EOleError& e) {
    EXPECT_STREQ(e.what(), "refused by the server");
  }
  EXPECT_THROW(echo.Invoke("NoSuchMember"), EOleError);
  EXPECT_EQ(echo.Invoke("Twice", 1).AsInteger(), 2);
  EXPECT_THROW(CreateRemoteObject("127.0.0.1", FServer->Port(), "Unknown.Class1"), EOleError);
}

// Each case writes its bytes and then shuts the write side so the server sees end of stream.
// ExpectStillServing after each case shows only that one connection was affected.
TEST_F(Transport, GarbageAndOversizedFramesCloseOnlyTheirConnection) {
  struct TCase {
    const char* Name;
    std::string Bytes;
  };
  TCase cases[] = {
      {"garbage payload", EncodeFrame("\x01\x03garbage")},
      {"oversized announcement", std::string("\xFF\xFF\xFF\x7F", 4) + "abc"},
      {"truncated frame then close", EncodeFrame(std::string(100, 'x')).substr(0, 50)},
  };
  for (const TCase& c : cases) {
    int fd = RawSocket();
    WriteAll(fd, c.Bytes, 1000);
    ::shutdown(fd, SHUT_WR);
    // Whatever comes back must be an error reply (or nothing), never a crash.
    try {
      // An EWireError here, from no reply or an unreadable one, is accepted by the catch below.
      TReply reply = DecodeReply(ReadFrame(fd, 1 << 20, 2000));
      EXPECT_FALSE(reply.Ok) << c.Name;
    } catch (const EWireError&) {
    }
    ::close(fd);
    ExpectStillServing();
  }
}

// A well-formed Create sent as the very first frame, with no hello before it, gets an error reply
// instead of an object.
TEST_F(Transport, CallsBeforeHelloAreRefused) {
  int fd = RawSocket();
  WriteFrame(fd, EncodeRequest(TRequest{TRequestKind::Create, "Echo.Class1"}), 1000);
  TReply reply = DecodeReply(ReadFrame(fd, 1 << 20, 2000));
  EXPECT_FALSE(reply.Ok);
  ::close(fd);
}

// The server is restarted with a secret. A client that sends none or a wrong one fails to create,
// and only the matching one gets a working object.
TEST_F(Transport, ASecretIsRequiredWhenConfigured) {
  FServer->Stop();
  StartServer(TServerOptions{}, "s3cret");
  EXPECT_THROW(Create(), EOleError);
  TClientOptions wrong;
  wrong.Secret = "guess";
  EXPECT_THROW(Create(wrong), EOleError);
  TClientOptions right;
  right.Secret = "s3cret";
  EXPECT_EQ(Create(right).Invoke("Twice", 5).AsInteger(), 10);
}

// With a 100 ms idle timeout, the 600 ms sleep gives the server time to drop the unused
// connection, so the count reads zero and the next call fails.
TEST_F(Transport, IdleConnectionsAreClosed) {
  FServer->Stop();
  TServerOptions options;
  options.IdleTimeoutMs = 100;
  StartServer(options);
  Variant echo = Create();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(FServer->ConnectionCount(), 0u);
  EXPECT_THROW(echo.Invoke("Twice", 1), EOleError);
}

// With MaxConnections at 2 a third Create fails. Clearing a frees a slot, and the loop polls up to
// 50 times at 20 ms, about one second, for the count to drop before a new session is tried.
TEST_F(Transport, ConnectionsBeyondTheLimitAreRefused) {
  FServer->Stop();
  TServerOptions options;
  options.MaxConnections = 2;
  StartServer(options);
  Variant a = Create(), b = Create();
  EXPECT_THROW(Create(), EOleError);
  a.Clear();
  for (int i = 0; i < 50 && FServer->ConnectionCount() > 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ExpectStillServing();
}

// Block runs on its own thread and waits on the gate. The Twice and Unblock calls on the second
// session must be answered meanwhile, so released is true only when the sessions run side by side.
TEST_F(Transport, ABlockedCallDoesNotHoldUpOtherSessions) {
  Variant blocked = Create(), other = Create();
  bool released = false;
  std::thread t([&] { released = blocked.Invoke("Block").AsBoolean(); });
  EXPECT_EQ(other.Invoke("Twice", 2).AsInteger(), 4);
  other.Invoke("Unblock");
  t.join();
  EXPECT_TRUE(released);
}

}  // namespace
