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
// VELMORA_BENCH_ITEMS (default 1000000) sets the table size; the database is
// generated once into VELMORA_BENCH_DB (default: the temporary folder) and
// reused while its size matches.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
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
#include "platform/net/ObjectHost.h"
#include "platform/net/Protocol.h"
#include "tests/appserver/server/DeltaBuilder.h"

namespace {

using TClock = std::chrono::steady_clock;

int Items() {
  const char* n = std::getenv("VELMORA_BENCH_ITEMS");
  return n && std::atoi(n) >= 1000 ? std::atoi(n) : 1000000;
}

const std::string& DatabasePath() {
  static const std::string path = [] {
    const char* configured = std::getenv("VELMORA_BENCH_DB");
    std::string p = configured && *configured
                        ? configured
                        : (std::filesystem::temp_directory_path() / ("velmora-bench-" + std::to_string(Items()) + ".db")).string();
    bool reuse = false;
    if (std::filesystem::exists(p)) {
      auto db = OpenSqliteDatabase(p);
      auto s = db->Prepare("SELECT count(*) FROM INVMB");
      reuse = s->Step() && s->Column(0).AsInt() == Items();
    }
    if (reuse) {
      // Lines an earlier run's save benchmarks left behind.
      auto db = OpenSqliteDatabase(p);
      db->Execute("DELETE FROM INVMH WHERE MH003 LIKE 'BENCH-%'");
    } else {
      for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(p + suffix);
      auto start = TClock::now();
      auto db = OpenSqliteDatabase(p);
      TDemoOptions options;
      options.Items = Items();
      options.Suppliers = 200;
      GenerateDemoData(*db, options);
      std::printf("generated %d items with lines in %.1f s (%s)\n", Items(),
                  std::chrono::duration<double>(TClock::now() - start).count(), p.c_str());
    }
    return p;
  }();
  return path;
}

TServerConfig Config() {
  TServerConfig c;
  c.Db.Path = DatabasePath();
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

TAppServer* NewServer(const char* user = "QM") {
  auto* server = new TAppServer(Config());
  server->Session().Login("AMLM01", user, "DEMO", "DEMO");
  return server;
}

void BM_PacketInProcess(benchmark::State& state) {
  TAutoRef<TAppServer> server(NewServer());
  TDispatchProviderServer providers{Variant(server.get())};
  providers.DataRequest("pvdMain", VarArrayOf({"", ""}));
  int32_t recs = 0;
  for (auto _ : state) {
    Position(*server, static_cast<int>(state.range(0)));
    std::string packet = providers.GetRecords("pvdMain", 40, recs, 0);
    benchmark::DoNotOptimize(packet);
  }
  if (recs != 40) state.SkipWithError("packet not full");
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
        TServerOptions{}, [this, config] {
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

// Latencies (microseconds) of the operations of one session loop.
void SessionLoop(Variant app, std::atomic<bool>& stop, std::vector<double>& latencies, std::atomic<int>& conflicts,
                 unsigned seed) {
  TDispatchProviderServer providers(app);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> pick(1, Items());
  for (int op = 0; !stop; ++op) {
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

void BM_Sessions50Tcp(benchmark::State& state) {
  TTcpServer tcp;
  for (auto _ : state) {
    std::atomic<int> conflicts{0};
    std::vector<double> single;
    {
      std::atomic<bool> stop{false};
      std::thread t(SessionLoop, tcp.Connect(), std::ref(stop), std::ref(single), std::ref(conflicts), 1u);
      std::this_thread::sleep_for(std::chrono::seconds(1));
      stop = true;
      t.join();
    }
    const int sessions = 50;
    std::vector<std::vector<double>> latencies(sessions);
    std::vector<Variant> apps;
    for (int i = 0; i < sessions; ++i) apps.push_back(tcp.Connect(i % 2 ? "QM" : "BUYER"));
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    auto start = TClock::now();
    for (int i = 0; i < sessions; ++i)
      threads.emplace_back(SessionLoop, apps[i], std::ref(stop), std::ref(latencies[i]), std::ref(conflicts), 100u + i);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    stop = true;
    for (std::thread& t : threads) t.join();
    double seconds = std::chrono::duration<double>(TClock::now() - start).count();
    std::vector<double> all;
    for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    double median = Percentile(single, 0.5);
    state.counters["ops_per_s"] = all.size() / seconds;
    state.counters["single_median_us"] = median;
    state.counters["p99_us"] = Percentile(all, 0.99);
    state.counters["p99_over_single_median"] = Percentile(all, 0.99) / median;
    state.counters["conflicts"] = conflicts.load();
  }
}

BENCHMARK(BM_PacketRawSqlite)->Arg(First)->Arg(Middle)->Arg(Last)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PacketInProcess)->Arg(First)->Arg(Middle)->Arg(Last)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PacketTcp)->Arg(First)->Arg(Middle)->Arg(Last)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Apply200RawSqlite)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_Apply200InProcess)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_Sessions50Tcp)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  DatabasePath();
  TRatioReporter reporter(TRatioReporter::RealTime);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const std::string& a, const std::string& b) { return reporter.Ratio(a, b); };
  std::printf("\nratios (time / raw SQLite time of the same rows or statements)\n");
  const char* names[] = {"first", "middle", "last"};
  for (int p = First; p <= Last; ++p) {
    std::string arg = "/" + std::to_string(p);
    std::printf("  packet of 40 at %-6s in process %6.2f   over TCP %6.2f\n", names[p],
                ratio("BM_PacketInProcess" + arg, "BM_PacketRawSqlite" + arg), ratio("BM_PacketTcp" + arg, "BM_PacketRawSqlite" + arg));
  }
  std::printf("  packet cost last / first: in process %.2f, over TCP %.2f, raw %.2f\n",
              ratio("BM_PacketInProcess/2", "BM_PacketInProcess/0"), ratio("BM_PacketTcp/2", "BM_PacketTcp/0"),
              ratio("BM_PacketRawSqlite/2", "BM_PacketRawSqlite/0"));
  std::printf("  save of 200 lines %6.2f\n", ratio("BM_Apply200InProcess", "BM_Apply200RawSqlite"));
  benchmark::Shutdown();
  return 0;
}
