// Application-server benchmarks, each beside its raw SQLite baseline in the
// same run, with the ratios printed at the end:
// - a 40-item packet (with lines) at the first, middle and last position of
//   the item table, in process and over TCP loopback, against the raw query
//   of the same rows: keyset paging keeps the three positions flat;
// - a save of a document with 200 new lines against the raw transaction of
//   the same statements;
// - 50 concurrent sessions fetching and saving for a bounded time:
//   throughput and the 99th-percentile latency against one session's median.
//
// - on PostgreSQL (when VELMORA_PG_HOST, VELMORA_PG_PORT and VELMORA_PG_USER
//   name a cluster, as scripts/pg-cluster.sh sets them): the 40-item packet
//   at the three positions beside the raw libpq query of the same rows, and
//   50 sessions on one object server and spread over two, saturating
//   (throughput beside one session's) and at a human pace of 2 requests a
//   second each (99th-percentile latency beside one session's median).
//
// VELMORA_BENCH_ITEMS (default 1000000) sets the table size; the SQLite
// database is generated once into VELMORA_BENCH_DB (default: the temporary
// folder), the PostgreSQL one into database velmora_bench_<items>, and both
// are reused while their size matches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

#include "appserver/AppServer.h"
#include "appserver/DemoData.h"
#include "appserver/ObjectServer.h"
#include "bench/RatioReporter.h"
#include "platform/data/DataPacket.h"
#include "platform/data/Provider.h"
#include "platform/net/ObjectClient.h"
#include "appserver/LoginTicket.h"
#include "platform/net/ObjectHost.h"
#include "platform/net/Protocol.h"
#include "tests/appserver/server/TestDatabase.h"
#include <libpq-fe.h>
#include "tests/appserver/server/DeltaBuilder.h"

namespace {

using TClock = std::chrono::steady_clock;

int Items() {
  const char* n = std::getenv("VELMORA_BENCH_ITEMS");
  return n && std::atoi(n) >= 1000 ? std::atoi(n) : 1000000;
}

// Whether a bench database holds the configured number of items.
bool Matches(TDbConnection& db) {
  try {
    auto s = db.Prepare("SELECT count(*) FROM INVMB");
    return s->Step() && s->Column(0).AsInt() == Items();
  } catch (const EDbError&) {
    return false;  // no tables yet
  }
}

// Drops an earlier run's save lines from a database that matches, or fills
// an empty one.
void PrepareBenchDatabase(TDbConnection& db, const std::string& where) {
  if (Matches(db)) {
    db.Execute("DELETE FROM INVMH WHERE MH003 LIKE 'BENCH-%'");
    return;
  }
  auto start = TClock::now();
  TDemoOptions options;
  options.Items = Items();
  options.Suppliers = 200;
  GenerateDemoData(db, options);
  if (db.Kind() == TDbKind::PostgreSQL) db.Execute("ANALYZE");
  std::printf("generated %d items with lines in %.1f s (%s)\n", Items(),
              std::chrono::duration<double>(TClock::now() - start).count(), where.c_str());
}

const std::string& DatabasePath() {
  static const std::string path = [] {
    const char* configured = std::getenv("VELMORA_BENCH_DB");
    std::string p = configured && *configured
                        ? configured
                        : (std::filesystem::temp_directory_path() / ("velmora-bench-" + std::to_string(Items()) + ".db")).string();
    if (std::filesystem::exists(p) && !Matches(*OpenSqliteDatabase(p)))
      for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(p + suffix);
    PrepareBenchDatabase(*OpenSqliteDatabase(p), p);
    return p;
  }();
  return path;
}

TServerConfig Config() {
  TServerConfig c;
  c.Db.Path = DatabasePath();
  return c;
}

// The PostgreSQL bench database, created and filled on first use; Kind
// stays SQLite when no cluster is configured.
const TDbSettings& PostgresSettings() {
  static const TDbSettings settings = [] {
    TDbSettings s = PostgresCluster();
    if (s.Kind != TDbKind::PostgreSQL) return s;
    std::string name = "velmora_bench_" + std::to_string(Items());
    auto admin = OpenDatabase(s);
    TDbSettings bench = s;
    bench.Database = name;
    bool exists = Scalar(*admin, "SELECT count(*) FROM pg_database WHERE datname='" + name + "'") != "0";
    if (exists && !Matches(*OpenDatabase(bench))) {
      admin->Execute("DROP DATABASE " + name + " WITH (FORCE)");
      exists = false;
    }
    if (!exists) admin->Execute("CREATE DATABASE " + name + " TEMPLATE template0");
    s = bench;
    PrepareBenchDatabase(*OpenDatabase(s), s.Describe());
    return s;
  }();
  return settings;
}

TServerConfig PostgresConfig() {
  TServerConfig c;
  c.Db = PostgresSettings();
  return c;
}

// The first, middle and last 40 items: positions are expressed as the key the
// packet follows.
enum TPosition { First, Middle, Last };
std::string After(int position) {
  return position == First ? "" : DemoItemCode(position == Middle ? Items() / 2 : Items() - 40);
}

void Position(TAppServer& server, int position) {
  if (position == First) server.Items().ResumeAfter({});
  else server.Items().ResumeAfter({TDbValue::Of(After(position))});
}

TAppServer* NewServer(const char* user = "QM", const TServerConfig& config = Config()) {
  auto* server = new TAppServer(config);
  server->Session().Login("AMLM01", user, "DEMO", "DEMO");
  return server;
}

// Fetches 40-record packets of "pvdMain" from the position state.range(0)
// of the server's heads.
void FetchPackets(benchmark::State& state, TAppServer* server) {
  TDispatchProviderServer providers{Variant(server)};
  providers.DataRequest("pvdMain", VarArrayOf({"", ""}));
  int32_t recs = 0;
  for (auto _ : state) {
    Position(*server, static_cast<int>(state.range(0)));
    std::string packet = providers.GetRecords("pvdMain", 40, recs, 0);
    benchmark::DoNotOptimize(packet);
  }
  if (recs != 40) state.SkipWithError("packet not full");
}

void BM_PacketInProcess(benchmark::State& state) {
  TAutoRef<TAppServer> server(NewServer());
  FetchPackets(state, server.get());
}

void BM_PacketRawSqlite(benchmark::State& state) {
  auto db = OpenSqliteDatabase(DatabasePath());
  auto heads = db->Prepare(
      "SELECT INVMB.*, PURMA.MA002 FROM INVMB LEFT JOIN PURMA ON PURMA.MA001=INVMB.MB032 "
      "WHERE INVMB.MB001 > ? ORDER BY INVMB.MB001 LIMIT 41");
  std::string lineSql =
      "SELECT INVMH.*, PURMA.MA002 FROM INVMH LEFT JOIN PURMA ON PURMA.MA001=INVMH.MH002 WHERE INVMH.MH001 IN (";
  for (int i = 0; i < 40; ++i) lineSql += i ? ",?" : "?";
  auto lines = db->Prepare(lineSql + ") ORDER BY MH001, MH002, MH003");
  std::vector<TDbValue> row;
  for (auto _ : state) {
    heads->Reset();
    heads->Bind(1, TDbValue::Of(After(static_cast<int>(state.range(0)))));
    std::vector<std::string> keys;
    while (heads->Step() && keys.size() < 40) {
      for (int c = 0; c < heads->ColumnCount(); ++c) row.push_back(heads->Column(c));
      keys.push_back(heads->Column(0).AsText());
    }
    lines->Reset();
    for (size_t i = 0; i < keys.size(); ++i) lines->Bind(static_cast<int>(i + 1), TDbValue::Of(keys[i]));
    while (lines->Step())
      for (int c = 0; c < lines->ColumnCount(); ++c) row.push_back(lines->Column(c));
    benchmark::DoNotOptimize(row);
    row.clear();
  }
}

// A TCP object server in this process whose application-server objects the
// benchmark can still position directly.
struct TTcpServer {
  TTcpServer() {
    TServerConfig config = Config();
    Server = std::make_unique<TFrameServer>(
        TServerOptions{}, [this, config](const std::string&) {
          struct THandler : TConnectionHandler {
            THandler(TTcpServer* owner, TServerConfig c)
                : Host([owner, c](std::string_view progId) -> TAutoObject* {
                    TAutoObject* o = CreateServerObject(progId, c);
                    if (auto* app = dynamic_cast<TAppServer*>(o)) owner->Last = app;
                    return o;
                  }, "") {}
            std::string Handle(std::string_view r) override { return Host.Handle(r); }
            TObjectHost Host;
          };
          return std::make_unique<THandler>(this, config);
        },
        [](std::string_view why) { return EncodeErrorReply(why); });
    Server->Start();
  }
  Variant Connect(const char* user = "QM") {
    Variant app = CreateRemoteObject("127.0.0.1", Server->Port(), "AppSv01S.Class1");
    app.Invoke("Connect", VarArrayOf({"AMLM01", user, "DEMO", "DEMO", true, false}));
    return app;
  }
  std::unique_ptr<TFrameServer> Server;
  std::atomic<TAppServer*> Last{nullptr};
};

void BM_PacketTcp(benchmark::State& state) {
  TTcpServer tcp;
  Variant app = tcp.Connect();
  TAppServer* serverSide = tcp.Last;
  TDispatchProviderServer providers(app);
  providers.DataRequest("pvdMain", VarArrayOf({"", ""}));
  int32_t recs = 0;
  for (auto _ : state) {
    Position(*serverSide, static_cast<int>(state.range(0)));
    std::string packet = providers.GetRecords("pvdMain", 40, recs, 0);
    benchmark::DoNotOptimize(packet);
  }
  if (recs != 40) state.SkipWithError("packet not full");
}

// Items whose lines the save benchmarks add to; each iteration takes the next,
// away from the positions the packet benchmarks read.
std::atomic<int> NextItem{0};
int TakeItem() {
  int expected = 0;
  NextItem.compare_exchange_strong(expected, Items() / 4);
  return NextItem++;
}

std::string Model(int item, int line) { return "BENCH-" + std::to_string(item) + "-" + std::to_string(line); }

void BM_Apply200InProcess(benchmark::State& state) {
  TAutoRef<TAppServer> server(NewServer());
  TDispatchProviderServer providers{Variant(server.get())};
  int32_t errors = 0;
  for (auto _ : state) {
    state.PauseTiming();
    int item = TakeItem();
    providers.DataRequest("pvdMain", VarArrayOf({"INVMB.MB001='" + DemoItemCode(item) + "'", ""}));
    int32_t recs = 0;
    TDataPacket p = DecodePacket(providers.GetRecords("pvdMain", 1, recs, kGetRecordsReset));
    TDeltaBuilder delta(p.Metadata);
    delta.EditHead(p.Rows.Rows.at(0));
    for (int i = 0; i < 200; ++i)
      delta.InsertLine({{"MH001", Variant(DemoItemCode(item))}, {"MH002", Variant("V0001")}, {"MH003", Variant(Model(item, i))},
                        {"MH004", Variant("Y")}, {"MH005", Variant("N")}, {"MH007", Variant("20240601")}});
    std::string bytes = delta.Encode();
    state.ResumeTiming();
    providers.ApplyUpdates("pvdMain", bytes, 0, errors);
  }
  if (errors) state.SkipWithError("apply refused");
}

void BM_Apply200RawSqlite(benchmark::State& state) {
  auto db = OpenSqliteDatabase(DatabasePath());
  auto head = db->Prepare("UPDATE INVMB SET MODIFIER=?, MODI_DATE=?, FLAG=? WHERE MB001=? AND coalesce(FLAG,0)=?");
  for (auto _ : state) {
    int item = TakeItem();
    TDbTransaction t(*db);
    head->Reset();
    head->Bind(1, TDbValue::Of("QM"));
    head->Bind(2, TDbValue::Of(TSession::AuditStamp()));
    head->Bind(3, TDbValue::Of(static_cast<double>(item % 7 + 1)));
    head->Bind(4, TDbValue::Of(DemoItemCode(item)));
    head->Bind(5, TDbValue::Of(static_cast<double>(item % 7)));
    head->Step();
    for (int i = 0; i < 200; ++i) {
      // The same statement the server runs for each new line.
      auto line = db->Prepare(
          "INSERT INTO INVMH (MH001,MH002,MH003,MH004,MH005,MH006,MH007,MH008,MH009,MH010,COMPANY,CREATOR,USR_GROUP,"
          "CREATE_DATE,FLAG) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
      const char* fixed[] = {"V0001", nullptr, "Y", "N", "", "20240601", "", "", "", "DEMO", "QM", "G01"};
      line->Bind(1, TDbValue::Of(DemoItemCode(item)));
      line->Bind(2, TDbValue::Of(fixed[0]));
      line->Bind(3, TDbValue::Of(Model(item, i)));
      for (int c = 2; c < 12; ++c) line->Bind(c + 2, TDbValue::Of(fixed[c]));
      line->Bind(14, TDbValue::Of(TSession::AuditStamp()));
      line->Bind(15, TDbValue::Of(static_cast<int64_t>(1)));
      line->Step();
    }
    t.Commit();
  }
}

// Latencies (microseconds) of the operations of one session loop; with a
// pace, each operation starts on its own slot of that many seconds (a
// person's rhythm) instead of right after the last.
void SessionLoop(Variant app, std::atomic<bool>& stop, std::vector<double>& latencies, std::atomic<int>& conflicts,
                 unsigned seed, double pace) {
  TDispatchProviderServer providers(app);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pick(1, Items());
  // People do not keep step with each other: each session's rhythm starts at
  // its own random phase of the pace.
  std::uniform_real_distribution<double> phase(0.0, pace);
  auto slot = TClock::now() + std::chrono::microseconds(static_cast<int64_t>(phase(random) * 1e6));
  for (int op = 0; !stop; ++op) {
    if (pace > 0) {
      std::this_thread::sleep_until(slot);
      slot += std::chrono::microseconds(static_cast<int64_t>(pace * 1e6));
      if (stop) break;
    }
    auto start = TClock::now();
    int item = pick(random);
    providers.DataRequest("pvdMain", VarArrayOf({"INVMB.MB001='" + DemoItemCode(item) + "'", ""}));
    int32_t recs = 0, errors = 0;
    TDataPacket p = DecodePacket(providers.GetRecords("pvdMain", 40, recs, kGetRecordsReset));
    int nested = p.Metadata.IndexOf("qryBody");
    if (op % 4 == 3 && !p.Rows.Rows.empty() && !p.Rows.Rows[0].Nested[nested].Rows.empty()) {
      TDeltaBuilder delta(p.Metadata);
      delta.EditHead(p.Rows.Rows[0]).EditLine(p.Rows.Rows[0].Nested[nested].Rows[0], {{"MH010", Variant("bench")}});
      providers.ApplyUpdates("pvdMain", delta.Encode(), 0, errors);
      if (errors) ++conflicts;
    }
    latencies.push_back(std::chrono::duration<double, std::micro>(TClock::now() - start).count());
  }
}

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))];
}

// One session alone for a second, then 50 sessions (connected by connect(i))
// for seconds; counters: throughput of each, latencies of each.
void RunSessions(benchmark::State& state, const std::function<Variant(int)>& connect, double pace, int seconds) {
  for (auto _ : state) {
    std::atomic<int> conflicts{0};
    std::vector<double> single;
    double singleSeconds = 1;
    {
      std::atomic<bool> stop{false};
      std::thread t(SessionLoop, connect(0), std::ref(stop), std::ref(single), std::ref(conflicts), 1u, 0.0);
      std::this_thread::sleep_for(std::chrono::duration<double>(singleSeconds));
      stop = true;
      t.join();
    }
    const int sessions = 50;
    std::vector<std::vector<double>> latencies(sessions);
    std::vector<Variant> apps;
    for (int i = 0; i < sessions; ++i) apps.push_back(connect(i));
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    auto start = TClock::now();
    for (int i = 0; i < sessions; ++i)
      threads.emplace_back(SessionLoop, apps[i], std::ref(stop), std::ref(latencies[i]), std::ref(conflicts), 100u + i, pace);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    for (std::thread& t : threads) t.join();
    double elapsed = std::chrono::duration<double>(TClock::now() - start).count();
    std::vector<double> all;
    for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    double median = Percentile(single, 0.5);
    state.counters["ops_per_s"] = all.size() / elapsed;
    state.counters["single_ops_per_s"] = single.size() / singleSeconds;
    state.counters["throughput_over_single"] = (all.size() / elapsed) / (single.size() / singleSeconds);
    state.counters["single_median_us"] = median;
    state.counters["p99_us"] = Percentile(all, 0.99);
    state.counters["p99_over_single_median"] = Percentile(all, 0.99) / median;
    state.counters["conflicts"] = conflicts.load();
  }
}

void BM_Sessions50Tcp(benchmark::State& state) {
  TTcpServer tcp;
  RunSessions(state, [&](int i) { return tcp.Connect(i % 2 ? "QM" : "BUYER"); }, 0, 3);
}

bool NeedsPostgres(benchmark::State& state) {
  if (PostgresSettings().Kind == TDbKind::PostgreSQL) return true;
  state.SkipWithError("no PostgreSQL cluster configured (VELMORA_PG_HOST)");
  return false;
}

void BM_PacketPostgres(benchmark::State& state) {
  if (!NeedsPostgres(state)) return;
  TAutoRef<TAppServer> server(NewServer("QM", PostgresConfig()));
  FetchPackets(state, server.get());
}

// The same rows straight through libpq: the heads after the position, then
// their lines, every value copied out.
void BM_PacketRawLibpq(benchmark::State& state) {
  if (!NeedsPostgres(state)) return;
  const TDbSettings& db = PostgresSettings();
  std::string port = std::to_string(db.Port);
  const char* keys[] = {"host", "port", "dbname", "user", nullptr};
  const char* values[] = {db.Host.c_str(), port.c_str(), db.Database.c_str(), db.User.c_str(), nullptr};
  PGconn* conn = PQconnectdbParams(keys, values, 0);
  std::string lineSql =
      "SELECT INVMH.*, PURMA.MA002 FROM INVMH LEFT JOIN PURMA ON PURMA.MA001=INVMH.MH002 WHERE INVMH.MH001 IN (";
  for (int i = 1; i <= 40; ++i) lineSql += (i > 1 ? ",$" : "$") + std::to_string(i);
  lineSql += ") ORDER BY MH001, MH002, MH003";
  std::vector<std::string> row;
  auto copyOut = [&row](PGresult* r, int rows) {
    for (int i = 0; i < rows; ++i)
      for (int c = 0; c < PQnfields(r); ++c) row.emplace_back(PQgetvalue(r, i, c), static_cast<size_t>(PQgetlength(r, i, c)));
  };
  for (auto _ : state) {
    std::string after = After(static_cast<int>(state.range(0)));
    const char* param = after.c_str();
    PGresult* heads = PQexecParams(conn,
                                   "SELECT INVMB.*, PURMA.MA002 FROM INVMB LEFT JOIN PURMA ON PURMA.MA001=INVMB.MB032 "
                                   "WHERE INVMB.MB001 > $1 ORDER BY INVMB.MB001 LIMIT 41",
                                   1, nullptr, &param, nullptr, nullptr, 0);
    int count = std::min(40, PQntuples(heads));
    std::vector<std::string> codes;
    std::vector<const char*> bound;
    for (int i = 0; i < count; ++i) codes.emplace_back(PQgetvalue(heads, i, 0));
    for (const std::string& c : codes) bound.push_back(c.c_str());
    while (bound.size() < 40) bound.push_back("");
    copyOut(heads, count);
    PQclear(heads);
    PGresult* lines = PQexecParams(conn, lineSql.c_str(), 40, nullptr, bound.data(), nullptr, nullptr, 0);
    copyOut(lines, PQntuples(lines));
    PQclear(lines);
    benchmark::DoNotOptimize(row);
    row.clear();
  }
  PQfinish(conn);
}

// 50 sessions over one or two object servers on the PostgreSQL database,
// each with its own listening socket and worker pool as two daemons have;
// saturating, or at 2 requests a second each.
void BM_SessionsPostgres(benchmark::State& state) {
  if (!NeedsPostgres(state)) return;
  int servers = static_cast<int>(state.range(0));
  bool paced = state.range(1) != 0;
  std::vector<std::unique_ptr<TFrameServer>> daemons;
  for (int i = 0; i < servers; ++i) {
    TObjectServerOptions options;
    options.Database = PostgresConfig();
    options.TicketKey = "benchmark ticket key";
    daemons.push_back(MakeObjectServer(options));
    daemons.back()->Start();
  }
  RunSessions(state,
              [&](int i) {
                const char* user = i % 2 ? "QM" : "BUYER";
                // The ticket a password login on these daemons would hand out.
                TClientOptions client;
                client.Ticket = SignLoginTicket({user, "DEMO", std::time(nullptr) + 3600}, "benchmark ticket key");
                Variant app = CreateRemoteObject("127.0.0.1", daemons[static_cast<size_t>(i % servers)]->Port(),
                                                 "AppSv01S.Class1", client);
                app.Invoke("Connect", VarArrayOf({"AMLM01", user, "DEMO", "DEMO", true, false}));
                return app;
              },
              paced ? 0.5 : 0, paced ? 5 : 3);
}

BENCHMARK(BM_PacketRawSqlite)->Arg(First)->Arg(Middle)->Arg(Last)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_PacketInProcess)->Arg(First)->Arg(Middle)->Arg(Last)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_PacketTcp)->Arg(First)->Arg(Middle)->Arg(Last)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Apply200RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_Apply200InProcess)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_Sessions50Tcp)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PacketRawLibpq)->Arg(First)->Arg(Middle)->Arg(Last)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PacketPostgres)->Arg(First)->Arg(Middle)->Arg(Last)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SessionsPostgres)
    ->ArgNames({"servers", "paced"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  DatabasePath();
  TRatioReporter reporter(TRatioReporter::RealTime);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const std::string& a, const std::string& b) { return reporter.Ratio(a, b); };
  std::printf("\nratios (time / raw SQLite time of the same rows or statements; in process on the CPU clock,\n"
              "over TCP on the wall clock, since its work is split between threads)\n");
  const char* names[] = {"first", "middle", "last"};
  for (int p = First; p <= Last; ++p) {
    std::string arg = "/" + std::to_string(p);
    std::printf("  packet of 40 at %-6s in process %6.2f   over TCP %6.2f\n", names[p],
                reporter.Ratio("BM_PacketInProcess" + arg, "BM_PacketRawSqlite" + arg, TRatioReporter::CpuTime),
                ratio("BM_PacketTcp" + arg, "BM_PacketRawSqlite" + arg));
  }
  std::printf("  packet cost last / first: in process %.2f, over TCP %.2f, raw %.2f\n",
              ratio("BM_PacketInProcess/2", "BM_PacketInProcess/0"), ratio("BM_PacketTcp/2", "BM_PacketTcp/0"),
              ratio("BM_PacketRawSqlite/2", "BM_PacketRawSqlite/0"));
  std::printf("  save of 200 lines %6.2f\n", ratio("BM_Apply200InProcess", "BM_Apply200RawSqlite"));
  std::printf("PostgreSQL (time / raw libpq time of the same rows)\n");
  for (int p = First; p <= Last; ++p) {
    std::string arg = "/" + std::to_string(p);
    std::printf("  packet of 40 at %-6s in process %6.2f\n", names[p], ratio("BM_PacketPostgres" + arg, "BM_PacketRawLibpq" + arg));
  }
  std::printf("  packet cost last / first: in process %.2f, raw %.2f\n", ratio("BM_PacketPostgres/2", "BM_PacketPostgres/0"),
              ratio("BM_PacketRawLibpq/2", "BM_PacketRawLibpq/0"));
  auto counter = [&](int servers, int paced, const char* name) {
    return reporter.Counter("BM_SessionsPostgres/servers:" + std::to_string(servers) + "/paced:" + std::to_string(paced), name);
  };
  for (int servers : {1, 2})
    std::printf("  50 sessions on %d server%s: saturating throughput %.1f x one session's; at 2 requests/s p99 latency "
                "%.2f x one session's median\n",
                servers, servers > 1 ? "s" : " ", counter(servers, 0, "throughput_over_single"),
                counter(servers, 1, "p99_over_single_median"));
  double one = counter(1, 0, "ops_per_s");
  std::printf("  saturating throughput, two servers / one: %.2f\n", one > 0 ? counter(2, 0, "ops_per_s") / one : 0.0);
  benchmark::Shutdown();
  return 0;
}
