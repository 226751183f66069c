// Attacks on the daemon's transport, on loopback against both databases: a
// client that leaves while its statement runs, one that never reads its
// replies, trickling senders, frames too large before the greeting, partial
// frames on many connections, forged tickets. The server has one worker, so
// anything that held it would keep the next login waiting; after each attack
// the server answers a new login within a second and nothing was written.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <openssl/hmac.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "ServerFixture.h"
#include "appserver/UserDirectory.h"
#include "platform/net/ObjectHost.h"
#include "platform/net/Protocol.h"
#include "platform/net/SocketConnection.h"
#include "platform/sys/Exceptions.h"

namespace {

using TClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The process's peak resident size in MB since the last ResetPeakMemory.
long PeakMemoryMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) / 1024;
  return -1;
}
long ResidentMemoryMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) / 1024;
  return -1;
}
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A peer speaking the transport by hand: it sends what it likes and reads
// only when told.
class TRawPeer {
 public:
  explicit TRawPeer(uint16_t port, int receiveBuffer = 0) {
    FFd = ::socket(AF_INET, SOCK_STREAM, 0);
    // A small receive window, so that unread replies back up at the server.
    if (receiveBuffer > 0) ::setsockopt(FFd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  ~TRawPeer() { Close(); }
  void Close() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
  }

  void Send(const TRequest& request) { WriteFrame(FFd, EncodeRequest(request), 2000); }
  // False once the server has closed the connection.
  bool SendBytes(std::string_view bytes) {
    try {
      WriteAll(FFd, bytes, 2000);
      return true;
    } catch (const EWireError&) {
      return false;
    }
  }
  TReply Receive() { return DecodeReply(ReadFrame(FFd, 64u << 20, 3000)); }
  TReply Call(const TRequest& request) {
    Send(request);
    return Receive();
  }
  TReply Hello(const std::string& ticket) {
    TRequest hello{TRequestKind::Hello, ""};
    hello.Ticket = ticket;
    return Call(hello);
  }
  // Says hello with ticket and creates progId; answers the object's id.
  uint32_t Object(const std::string& ticket, const char* progId) {
    EXPECT_TRUE(Hello(ticket).Ok);
    TReply created = Call(TRequest{TRequestKind::Create, progId});
    EXPECT_TRUE(created.Ok) << created.Error;
    return static_cast<uint32_t>(created.Result.AsInt64());
  }
  // Says hello with ticket, creates progId and connects it with login;
  // answers the object's id.
  uint32_t Session(const std::string& ticket, const char* progId, const Variant& login) {
    uint32_t id = Object(ticket, progId);
    TReply connected = Call(Invoke(id, "Connect", {login}));
    EXPECT_TRUE(connected.Ok && connected.Result.AsInteger() == 0) << connected.Error;
    return id;
  }
  static TRequest Invoke(uint32_t id, const char* member, std::vector<Variant> args) {
    TRequest r{TRequestKind::Invoke, member, id, kInvokeMethod, std::move(args), {}};
    r.ByRef.assign(r.Args.size(), false);
    return r;
  }
  // Whether bytes arrive within the time; nothing is read.
  bool Readable(std::chrono::milliseconds time) {
    pollfd p{FFd, POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(time.count())) == 1;
  }
  // Whether the server closes the connection within the time, reading and
  // dropping what it sends first.
  bool ClosedWithin(std::chrono::milliseconds time) {
    auto end = TClock::now() + time;
    char buffer[65536];
    while (TClock::now() < end) {
      pollfd p{FFd, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      ssize_t n = ::recv(FFd, buffer, sizeof buffer, 0);
      if (n <= 0) return true;
    }
    return false;
  }
  // The first reply's error text, when the server sent one before closing.
  std::string RefusalBeforeClose() {
    try {
      TReply reply = Receive();
      return reply.Ok ? "" : reply.Error;
    } catch (const EWireError& e) {
      return std::string("no reply: ") + e.what();
    }
  }

 private:
  int FFd = -1;
};

class TransportAttack : public TServerFixture {
 public:
  // What the attacks of the table use.
  using TServerFixture::Create;
  using TServerFixture::FConfig;
  using TServerFixture::FServer;
  using TServerFixture::kTicketKey;
  using TServerFixture::Login;
  using TServerFixture::Ticket;

  int ItemCount() const override { return 20; }
  // Only a cancel stops a statement: its time limit lies beyond the test.
  void Configure(TServerConfig& config) override { config.Db.StatementTimeoutMs = 120000; }
  void Configure(TServerOptions& network) override {
    network.Workers = 1;
    network.MaxConnections = 8;
    // Long enough for a login on a loaded machine: until then a connection is
    // a stranger.
    network.GreetingTimeoutMs = 3000;
    network.FrameTimeoutMs = 1000;
    network.MaxBufferedBytes = 256 << 10;
    // Replies are held below the frame limit: a small one keeps the
    // oversized answer short to make.
    network.MaxFrame = 16u << 20;
  }
  void SetUp() override {
    TServerFixture::SetUp();
    TGreetingFailures::Instance().Reset();
    ResetLoginFailures();
  }
  uint16_t Port() const { return FServer->Port(); }

  // Every saved value of the items and their lines, as one text.
  std::string Stored() {
    auto db = Db();
    return Scalar(*db, "SELECT count(*) FROM INVMB") + "|" +
           Scalar(*db, "SELECT " + ListAgg("MB001 || CAST(FLAG AS INTEGER)") + " FROM INVMB") + "|" +
           Scalar(*db, "SELECT " + ListAgg("MH001 || MH002 || MH003 || MH004 || MH005 || MH006 || CAST(FLAG AS INTEGER)") +
                           " FROM INVMH");
  }
  Variant SimpleSql(const std::string& text, const std::string& fields = "N") {
    return VarArrayOf({text, fields, "DEMO", "N"});
  }

  std::vector<std::unique_ptr<TRawPeer>> FHeld;  // attackers still connected during the check
};

// One attack of the table: what a hostile client does, asserting what the
// server answers it.
struct TAttack {
  const char* Name;
  std::function<void(TransportAttack&)> Run;
};

const Variant& ServicesLogin() {
  static const Variant login = VarArrayOf({"QM", "DEMO", "DEMO"});
  return login;
}
const Variant& CallContext() {
  static const Variant context = VarArrayOf({"DEMO", "DEMO"});
  return context;
}
const char* const kCartesian = "SELECT count(*) AS N FROM INVMH a, INVMH b, INVMH c, INVMH d, INVMH e, INVMH f";
// Rows of twelve columns: 40 000 make some 10 MB, more than the socket
// buffers of both sides hold and less than the largest reply.
std::string WideRows(int rows) {
  return "SELECT TOP " + std::to_string(rows) +
         " a.MH001 AS F1, a.MH002 AS F2, a.MH003 AS F3, b.MH001 AS F4, b.MH002 AS F5, b.MH003 AS F6, "
         "c.MH001 AS F7, c.MH002 AS F8, c.MH003 AS F9, d.MH001 AS F10, d.MH002 AS F11, d.MH003 AS F12 "
         "FROM INVMH a, INVMH b, INVMH c, INVMH d";
}
const char* const kWideFields = "F1,F2,F3,F4,F5,F6,F7,F8,F9,F10,F11,F12";

const std::vector<TAttack>& Attacks() {
  static const std::vector<TAttack> attacks = {
      {"client leaves during a cartesian join",
       [](TransportAttack& t) {
         TRawPeer peer(t.Port());
         uint32_t id = peer.Session(t.Ticket("QM"), "ServicesS.Class1", ServicesLogin());
         peer.Send(TRawPeer::Invoke(id, "GETCOUNTER", {Variant("SimpleSql"), t.SimpleSql(kCartesian), CallContext()}));
         std::this_thread::sleep_for(200ms);  // the statement runs
       }},
      {"requests whose replies are never read",
       [](TransportAttack& t) {
         auto peer = std::make_unique<TRawPeer>(t.Port(), 4096);
         uint32_t id = peer->Session(t.Ticket("QM"), "ServicesS.Class1", ServicesLogin());
         TRequest call = TRawPeer::Invoke(id, "GETCOUNTER", {Variant("SimpleSql"), t.SimpleSql(WideRows(40000), kWideFields), CallContext()});
         peer->Send(call);
         // The reply has begun to arrive: the rest backs up at the server.
         EXPECT_TRUE(peer->Readable(30s));
         peer->Send(call);
         peer->Send(call);
         t.FHeld.push_back(std::move(peer));
       }},
      {"silent peers and senders trickling a byte at a time fill every connection",
       [](TransportAttack& t) {
         std::vector<std::unique_ptr<TRawPeer>> trickling, silent;
         for (int i = 0; i < 4; ++i) {
           trickling.push_back(std::make_unique<TRawPeer>(t.Port()));
           silent.push_back(std::make_unique<TRawPeer>(t.Port()));
         }
         std::string frame = EncodeFrame(EncodeRequest(TRequest{TRequestKind::Hello, std::string(200, 's')}));
         size_t open = trickling.size();
         for (size_t at = 0; at < frame.size() && open > 0 && at < 40; ++at) {
           open = 0;
           for (auto& p : trickling) open += p->SendBytes(frame.substr(at, 1)) ? 1 : 0;
           std::this_thread::sleep_for(100ms);
         }
         for (auto& p : trickling) EXPECT_TRUE(p->ClosedWithin(3s)) << "a trickling sender kept its connection";
         for (auto& p : silent) EXPECT_TRUE(p->ClosedWithin(5s)) << "a silent peer kept its connection";
       }},
      {"a 60 MB frame before the greeting",
       [](TransportAttack& t) {
         TRawPeer peer(t.Port());
         TWireWriter header;
         header.U32(60u << 20);
         peer.SendBytes(header.Take() + std::string(1000, 'x'));
         EXPECT_NE(peer.RefusalBeforeClose().find("larger than the allowed 65536 bytes"), std::string::npos);
         EXPECT_TRUE(peer.ClosedWithin(2s));
       }},
      {"partial frames on many connections",
       [](TransportAttack& t) {
         std::vector<std::unique_ptr<TRawPeer>> peers;
         TWireWriter header;
         header.U32(60000);
         std::string start = header.Take() + std::string(59000, 'x');
         for (int i = 0; i < 6; ++i) {
           peers.push_back(std::make_unique<TRawPeer>(t.Port()));
           peers.back()->SendBytes(start);
         }
         std::this_thread::sleep_for(300ms);
         EXPECT_LE(t.FServer->BufferedBytes(), size_t{256} << 10);
         int refused = 0;
         for (auto& p : peers) refused += p->ClosedWithin(100ms) ? 1 : 0;
         EXPECT_GE(refused, 1) << "the bound on buffered bytes was not kept";
       }},
      {"missing, forged, altered, expired and other users' tickets",
       [](TransportAttack& t) {
         TClientOptions none;
         none.Ticket.clear();
         Variant app = CreateRemoteObject("127.0.0.1", t.Port(), "AppSv01S.Class1", none);
         EXPECT_EQ(app.Invoke("Connect", VarArrayOf({"AMLM01", "QM", "DEMO", "DEMO", true, false})).AsInteger(), 1);
         Variant host = CreateRemoteObject("127.0.0.1", t.Port(), "ServicesS.Class1", none);
         EXPECT_EQ(host.Invoke("Connect", ServicesLogin()).AsInteger(), 1);
         Variant buyer = t.Create("AppSv01S.Class1", "BUYER");
         EXPECT_EQ(buyer.Invoke("Connect", VarArrayOf({"AMLM01", "QM", "DEMO", "DEMO", true, false})).AsInteger(), 1);

         std::string altered = t.Ticket("QM");
         altered[altered.size() - 1] = altered.back() == '0' ? '1' : '0';
         const std::string forged[] = {
             altered,
             SignLoginTicket({"QM", "DEMO", static_cast<int64_t>(std::time(nullptr)) + 60}, "another key"),
             SignLoginTicket({"QM", "DEMO", static_cast<int64_t>(std::time(nullptr)) - 1}, TransportAttack::kTicketKey),
             "not a ticket",
         };
         for (const std::string& ticket : forged) {
           TClientOptions options;
           options.Ticket = ticket;
           try {
             CreateRemoteObject("127.0.0.1", t.Port(), "AppSv01S.Class1", options);
             ADD_FAILURE() << "accepted: " << ticket;
           } catch (const EOleError& e) {
             EXPECT_NE(std::string(e.what()).find("ticket is not valid"), std::string::npos) << e.what();
           }
         }
         // Repeated failures from one address slow its next greetings down.
         EXPECT_GT(TGreetingFailures::Instance().DelayMs("127.0.0.1"), 0);
         TGreetingFailures::Instance().Reset();
       }},
      {"tickets a workstation could sign: one expiring in 2100, one from the shared secret",
       [](TransportAttack& t) {
         TRawPeer peer(t.Port());
         TReply far = peer.Hello(SignLoginTicket({"QM", "DEMO", 4102444800}, TransportAttack::kTicketKey));
         EXPECT_NE(far.Error.find("ticket is not valid"), std::string::npos) << far.Error;
         // A daemon with a shared secret and no ticket key signs with a key
         // of its own: neither the secret nor what was derived from it once
         // signs a ticket it accepts.
         TObjectServerOptions options;
         options.Database = t.FConfig;
         options.Secret = "every workstation holds this";
         options.Network.Workers = 1;
         auto other = MakeObjectServer(options);
         other->Start();
         unsigned char derived[32];
         unsigned length = 0;
         HMAC(EVP_sha256(), options.Secret.data(), static_cast<int>(options.Secret.size()),
              reinterpret_cast<const unsigned char*>("velmora login ticket"), 20, derived, &length);
         for (const std::string& key : {options.Secret, std::string(reinterpret_cast<char*>(derived), length)}) {
           TClientOptions client;
           client.Secret = options.Secret;
           client.Ticket = SignLoginTicket({"QM", "DEMO", static_cast<int64_t>(std::time(nullptr)) + 60}, key);
           EXPECT_THROW(CreateRemoteObject("127.0.0.1", other->Port(), "AppSv01S.Class1", client), EOleError);
         }
         other->Stop();
         TGreetingFailures::Instance().Reset();
       }},
      {"a ticket that expires after the hello",
       [](TransportAttack& t) {
         TRawPeer peer(t.Port());
         uint32_t id = peer.Object(SignLoginTicket({"QM", "DEMO", static_cast<int64_t>(std::time(nullptr)) + 1}, TransportAttack::kTicketKey),
                                   "AppSv01S.Class1");
         std::this_thread::sleep_for(1100ms);
         TReply connected = peer.Call(TRawPeer::Invoke(id, "Connect", {VarArrayOf({"AMLM01", "QM", "DEMO", "DEMO", true, false})}));
         EXPECT_TRUE(connected.Ok && connected.Result.AsInteger() == 1) << connected.Error;
       }},
      {"four connections guessing passwords while a user logs in",
       [](TransportAttack& t) {
         std::atomic<bool> stop{false};
         std::atomic<int> guesses{0};
         std::vector<std::thread> guessers;
         for (int i = 0; i < 4; ++i)
           guessers.emplace_back([&] {
             try {
               TRawPeer peer(t.Port());
               uint32_t id = peer.Object("", "ServicesS.Class1");
               while (!stop && peer.Call(TRawPeer::Invoke(id, "Login", {VarArrayOf({"QM", "wrong", "DEMO"})})).Ok) ++guesses;
             } catch (const EWireError&) {
               // closed: a stranger's time is up
             }
           });
         // By now the guesses are answered seconds apart; a worker asleep
         // for each would keep the user waiting as long.
         std::this_thread::sleep_for(1000ms);
         auto start = TClock::now();
         Variant victim = t.Login("BUYER");
         // A guess costs the worker its hash only (the user waits for a few of
         // them); a worker asleep for each guess kept users waiting for
         // seconds per guess.
         EXPECT_LT(TClock::now() - start, 2s) << "a guesser held the worker";
         stop = true;
         for (std::thread& g : guessers) g.join();
         EXPECT_LT(guesses.load(), 16) << "the guesses were not slowed down";
         ResetLoginFailures();
       }},
      {"failed logins with long user names",
       [](TransportAttack& t) {
         ResetLoginFailures();
         TRawPeer peer(t.Port());
         uint32_t id = peer.Object("", "ServicesS.Class1");
         for (char c : {'a', 'b', 'c'}) {
           TReply r = peer.Call(TRawPeer::Invoke(id, "Login", {VarArrayOf({std::string(20000, c), "x", "DEMO"})}));
           EXPECT_TRUE(r.Ok && r.Result.AsInteger() == kLoginRefused) << r.Error;
         }
         // Counted for the address only: names cannot grow the table.
         EXPECT_LE(LoginFailureEntries(), 1u);
         // A larger name does not even arrive before a login.
         std::string huge = EncodeFrame(EncodeRequest(
             TRawPeer::Invoke(id, "Login", {VarArrayOf({std::string(900000, 'd'), "x", "DEMO"})})));
         peer.SendBytes(huge.substr(0, 1000));  // refused from its header
         EXPECT_NE(peer.RefusalBeforeClose().find("larger than the allowed 65536 bytes"), std::string::npos);
         ResetLoginFailures();
       }},
      {"connections that greet and stay silent",
       [](TransportAttack& t) {
         // A connection whose hello proved a login (the module's lookup
         // connection, which never logs an object in) is no stranger.
         TRawPeer proven(t.Port());
         EXPECT_TRUE(proven.Hello(t.Ticket("QM")).Ok);
         std::vector<std::unique_ptr<TRawPeer>> peers;
         for (int i = 0; i < 7; ++i) {
           peers.push_back(std::make_unique<TRawPeer>(t.Port()));
           EXPECT_TRUE(peers.back()->Hello("").Ok);
         }
         for (auto& p : peers) EXPECT_TRUE(p->ClosedWithin(5s)) << "a greeted stranger kept its connection";
         EXPECT_FALSE(proven.ClosedWithin(200ms)) << "a connection with a valid ticket was closed as a stranger";
       }},
      {"a 60 MB frame after a bare hello",
       [](TransportAttack& t) {
         TRawPeer peer(t.Port());
         EXPECT_TRUE(peer.Hello("").Ok);
         TWireWriter header;
         header.U32(60u << 20);
         peer.SendBytes(header.Take() + std::string(1000, '\0'));
         EXPECT_NE(peer.RefusalBeforeClose().find("larger than the allowed 65536 bytes"), std::string::npos);
       }},
      {"an answer whose reply would pass the frame limit, a phrase past its column",
       [](TransportAttack& t) {
         Variant host = t.Create("ServicesS.Class1");
         ASSERT_EQ(host.Invoke("Connect", ServicesLogin()).AsInteger(), 0);
         Variant name("SimpleSql");
         Variant params = t.SimpleSql(WideRows(99000), kWideFields);
         try {
           host.Invoke("GETCOUNTER", Variant::ByRef(name), Variant::ByRef(params), CallContext());
           ADD_FAILURE() << "a reply past the frame limit went out";
         } catch (const EOleError& e) {
           EXPECT_NE(std::string(e.what()).find("The answer is larger than"), std::string::npos) << e.what();
         }
         EXPECT_THROW(host.Invoke("AddPhrase", Variant(std::string(300, 'p'))), EOleError);
       }},
      {"a join of some 800 000 rows",
       [](TransportAttack& t) {
         Variant host = t.Create("ServicesS.Class1");
         ASSERT_EQ(host.Invoke("Connect", ServicesLogin()).AsInteger(), 0);
         Variant name("SimpleSql");
         Variant params = t.SimpleSql("SELECT a.MH003 AS F1, b.MH003 AS F2, c.MH003 AS F3, d.MH003 AS F4 "
                                    "FROM INVMH a, INVMH b, INVMH c, INVMH d",
                                    "F1,F2,F3,F4");
         try {
           host.Invoke("GETCOUNTER", Variant::ByRef(name), Variant::ByRef(params), CallContext());
           ADD_FAILURE() << "answered";
         } catch (const EOleError& e) {
           EXPECT_NE(std::string(e.what()).find("too many rows"), std::string::npos) << e.what();
         }
       }},
      {"catalog names spelt in escapes, a value past the length limit",
       [](TransportAttack& t) {
         Variant host = t.Create("ServicesS.Class1");
         ASSERT_EQ(host.Invoke("Connect", ServicesLogin()).AsInteger(), 0);
         for (const char* text : {"SELECT count(*) AS N FROM U&\"\\0070g_roles\"",
                                  "SELECT count(*) AS N FROM U&\"\\0070g_settings\"",
                                  "SELECT count(*) AS N FROM U&\"\\0069nformation_schema\".tables",
                                  "SELECT U&'\\0041' AS N", "SELECT printf('%.*c', 100000000, 'x') AS N"}) {
           Variant name("SimpleSql");
           Variant params = t.SimpleSql(text);
           try {
             Variant rows = host.Invoke("GETCOUNTER", Variant::ByRef(name), Variant::ByRef(params), CallContext());
             ADD_FAILURE() << text << " answered " << VarToStr(rows);
           } catch (const EOleError& e) {
             EXPECT_NE(std::string(e.what()).find("refused"), std::string::npos) << text << ": " << e.what();
           }
         }
       }},
      {"refused logins on logged-in objects",
       [](TransportAttack& t) {
         Variant app = t.Login("QM");
         EXPECT_EQ(app.Invoke("Connect", VarArrayOf({"AMLM01", "BUYER", "DEMO", "DEMO", true, false})).AsInteger(), 1);
         EXPECT_THROW(app.Invoke("GetRecCount"), EOleError);
         TClientOptions none;
         none.Ticket.clear();
         Variant host = CreateRemoteObject("127.0.0.1", t.Port(), "ServicesS.Class1", none);
         ASSERT_EQ(host.Invoke("Login", VarArrayOf({"QM", "demo", "DEMO"})).AsInteger(), 0);
         EXPECT_EQ(host.Invoke("Login", VarArrayOf({"QM", "wrong", "DEMO"})).AsInteger(), 1);
         EXPECT_THROW(host.Invoke("GetPrograms"), EOleError);
         EXPECT_THROW(host.Invoke("GetTicket"), EOleError);
         ResetLoginFailures();
       }},
      {"bad tickets alternated with hellos without one",
       [](TransportAttack& t) {
         for (int i = 0; i < 3; ++i) {
           TRawPeer bad(t.Port());
           EXPECT_FALSE(bad.Hello("not a ticket").Ok);
           TRawPeer empty(t.Port());
           EXPECT_TRUE(empty.Hello("").Ok);
         }
         EXPECT_GT(TGreetingFailures::Instance().DelayMs("127.0.0.1"), 0);
         TGreetingFailures::Instance().Reset();
       }},
  };
  return attacks;
}

// The sanitizer's shadow memory and its quarantine of freed blocks add to
// every peak; the bound that matters is the optimised build's.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kMemoryBoundMb = 900;
#else
constexpr long kMemoryBoundMb = 300;
#endif

// Each attack on each database; after it the server answers a new login
// within a second, wrote nothing, and its peak memory grew by less than
// 300 MB.
TEST_P(TransportAttack, Holds) {
  const std::string before = Stored();
  const TAttack& attack = Attacks().at(static_cast<size_t>(GetParam().Attack));
  ResetPeakMemory();
  long resident = ResidentMemoryMb();
  auto start = TClock::now();
  attack.Run(*this);
  EXPECT_LT(TClock::now() - start, 30s) << attack.Name;
  long cost = PeakMemoryMb() - resident;
  EXPECT_LT(cost, kMemoryBoundMb) << attack.Name << ": peak memory +" << cost << " MB";
  auto login = TClock::now();
  Variant fresh = Login("BUYER");
  auto loginTime = TClock::now() - login;
  EXPECT_LT(loginTime, 1s) << attack.Name;
  EXPECT_EQ(Stored(), before) << attack.Name;
  FHeld.clear();
  std::printf("[ attack   ] %s: %s, peak +%ld MB, next login %lld ms\n", attack.Name, HasFailure() ? "FAILED" : "held", cost,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(loginTime).count()));
}

// The host's sign-in over TCP: the password login answers a ticket, and the
// program's connections presenting it log in as that user only.
class TransportAttackLogin : public TransportAttack {};

TEST_P(TransportAttackLogin, APasswordLoginHandsOutTheTicketOfItsUser) {
  TClientOptions none;
  none.Ticket.clear();
  Variant host = CreateRemoteObject("127.0.0.1", Port(), "ServicesS.Class1", none);
  EXPECT_THROW(host.Invoke("GetTicket"), EOleError);
  EXPECT_EQ(host.Invoke("Login", VarArrayOf({"QM", "wrong", "DEMO"})).AsInteger(), 1);
  ASSERT_EQ(host.Invoke("Login", VarArrayOf({"QM", "demo", "DEMO"})).AsInteger(), 0);
  TClientOptions signedIn;
  signedIn.Ticket = VarToStr(host.Invoke("GetTicket"));
  ASSERT_FALSE(signedIn.Ticket.empty());

  Variant app = CreateRemoteObject("127.0.0.1", Port(), "AppSv01S.Class1", signedIn);
  EXPECT_EQ(app.Invoke("Connect", VarArrayOf({"AMLM01", "BUYER", "DEMO", "DEMO", true, false})).AsInteger(), 1);
  EXPECT_EQ(app.Invoke("Connect", VarArrayOf({"AMLM01", "QM", "DEMO", "DEMO", true, false})).AsInteger(), 0);
  EXPECT_FALSE(Fetch(app, "pvdMain", 5, kGetRecordsReset).Rows.Rows.empty());

  // A program's socket connection presents the ticket of its process's login.
  SetProcessLoginTicket(signedIn.Ticket);
  TSocketConnection connection;
  connection.SetAddress("127.0.0.1");
  connection.SetPort(Port());
  connection.SetServerName("AppSv01S.Class1");
  connection.Open();
  SetProcessLoginTicket("");
  EXPECT_EQ(connection.AppServer().Invoke("Connect", VarArrayOf({"AMLM01", "QM", "DEMO", "DEMO", true, false})).AsInteger(), 0);
}

// Both databases, over TCP; "Holds" runs every attack of the table, named
// after it, the other tests once per database.
std::vector<TServerCase> AttackCases() {
  std::vector<TServerCase> cases;
  for (TDbKind db : {TDbKind::SQLite, TDbKind::PostgreSQL})
    for (size_t i = 0; i < Attacks().size(); ++i) cases.push_back({db, TTransport::Tcp, static_cast<int>(i)});
  return cases;
}

std::string AttackName(const ::testing::TestParamInfo<TServerCase>& info) {
  std::string name = DbKindName(info.param.Db);
  bool gap = true;
  for (const char* c = Attacks().at(static_cast<size_t>(info.param.Attack)).Name; *c; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) {
      name += gap ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
      gap = false;
    } else {
      gap = true;
    }
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Attacks, TransportAttack, ::testing::ValuesIn(AttackCases()), AttackName);
INSTANTIATE_TEST_SUITE_P(Servers, TransportAttackLogin,
                         ::testing::Values(TServerCase{TDbKind::SQLite, TTransport::Tcp},
                                           TServerCase{TDbKind::PostgreSQL, TTransport::Tcp}),
                         ServerCaseName);

}  // namespace
