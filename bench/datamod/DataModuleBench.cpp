// The master-detail data module against the raw layers below it, each pair
// measured in the same run over the in-process application server on one
// SQLite demo database, at items of 1,000 and 10,000 lines:
// - opening the item through the data module (request, head with its lines,
//   the lines' cursor and clone, the server's record count) beside a raw
//   client dataset opening the same packet;
// - saving 200 changed lines (settling FLAG, posting, applying with no error
//   allowed) beside a raw ApplyUpdates of the same changes and beside the raw
//   SQLite transaction of the same updates;
// - the duplicate-line check over every line beside a raw Locate on the
//   lines' clone.
// The ratios are printed at the end, with each measurement's growth from
// 1,000 to 10,000 lines (10 would be linear).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

#include "appserver/AppServer.h"
#include "appserver/DemoData.h"
#include "bench/RatioReporter.h"
#include "module/data/DoubleCD.h"
#include "module/data/knlBase.h"
#include "module/server/Brokers.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/sys/FileUtils.h"
#include "appserver/Database.h"

namespace {

// The two line counts of the run. The install builds one item per size and role from these, the
// `Arg` lists below repeat them, and `main` turns each into the "/N" suffix of a benchmark name.
const int kSizes[] = {1000, 10000};

// Builds an item code from a role letter and a line count. For example, ("M", 1000) gives "M1000".
// The install and every benchmark must build the same code to reach the same rows.
std::string ItemOf(const char* role, int lines) { return std::string(role) + std::to_string(lines); }

// The demo database with, per size, an item for the data module ("M"), one
// for the raw client dataset ("R") and one for raw SQL ("S").
struct TBenchInstall {
  // Temporary folder that holds the database and both ini files. The destructor removes it along
  // with everything in it.
  std::string Folder;
  TServerConfig Config;

  // The order matters. The database and its rows come first. The ini files, the `QMR_REGISTRY`
  // variable and the two server factories must exist before `TBenchModule` or `TRawClient`
  // connects, which is why those structs call `Install()`.
  TBenchInstall() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-datamod-XXXXXX").string();
    // `mkdtemp` replaces the X's inside `pattern`'s own buffer and returns null on failure. In
    // that case the current directory is used instead.
    Folder = mkdtemp(pattern.data()) ? pattern : std::string(".");
    Config.Db.Path = Folder + "/demo.db";
    auto db = Open();
    TDemoOptions options;
    options.Items = 5;
    GenerateDemoData(*db, options);
    // A single transaction wraps all inserts: 6 heads and 3 × 1,000 + 3 × 10,000 = 33,000 lines.
    db->Execute("BEGIN");
    for (int lines : kSizes) {
      for (const char* role : {"M", "R", "S"}) {
        const std::string item = ItemOf(role, lines);
        db->Execute("INSERT INTO INVMB (MB001, MB002, COMPANY, CREATOR, USR_GROUP, CREATE_DATE, FLAG) VALUES ('" +
                    item + "', 'bench', 'DEMO', 'QM', 'G01', '20240101', 0)");
        // One prepared statement per item, reused for each of its lines. `MH002` is fixed at
        // 'V0001' and only `MH003` varies, which is what the `WHERE` clause in `BM_SaveRawSqlite`
        // relies on.
        auto s = db->Prepare(
            "INSERT INTO INVMH (MH001, MH002, MH003, MH004, MH005, MH010, COMPANY, CREATOR, USR_GROUP, CREATE_DATE, "
            "FLAG) VALUES (?, 'V0001', ?, 'Y', 'N', '', 'DEMO', 'QM', 'G01', '20240101', 0)");
        for (int i = 0; i < lines; ++i) {
          // `Reset` is needed before rebinding, so that the statement can be stepped again for the
          // next line.
          s->Reset();
          s->Bind(1, TDbValue::Of(item));
          char model[16];
          // Model codes run from "L-00000" to "L-09999". `BM_SaveRawSqlite` rebuilds the same
          // codes for its first 200 lines.
          std::snprintf(model, sizeof model, "L-%05d", i);
          s->Bind(2, TDbValue::Of(std::string(model)));
          s->Step();
        }
      }
    }
    db->Execute("COMMIT");
    WriteFile(Folder + "/VelmoraC.ini", "[Server Information]\nComputerName=127.0.0.1\nServerPort=21100\n");
    WriteFile(Folder + "/registry.ini", "[HKEY_LOCAL_MACHINE\\Software\\QMR\\Velmora]\nClientPath=" + Folder + "/\n");
    setenv("QMR_REGISTRY", (Folder + "/registry.ini").c_str(), 1);
    // A copy of the config, so that each factory lambda captures a value rather than the install
    // object.
    const TServerConfig config = Config;
    // Maps each ProgID to a factory that builds the server object on this database.
    // `CreateOleObject("AppSv01S.Class1")` in `TRawClient` is resolved through this registry.
    for (const char* progId : {"AppSv01S.Class1", "F2WindowS.Class1"})
      TClassRegistry::Instance().Register(progId, [config, progId] { return CreateServerObject(progId, config); });
  }
  ~TBenchInstall() { std::filesystem::remove_all(Folder); }
  // Returns a new connection on each call, all to the same file.
  std::unique_ptr<TDbConnection> Open() const { return OpenDatabase(Config.Db); }
  static void WriteFile(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
};

// A function-local static: built on the first call from any benchmark, destroyed at exit, which
// removes the folder.
TBenchInstall& Install() {
  static TBenchInstall install;
  return install;
}

// A connected data module under an editing form that checks nothing.
struct TBenchOwner : IDataModuleOwner {
  bool CheckRequired(TDataSet*) override { return true; }
  void AfterRecordChange(TDataSet*) override {}
  void BodyRecordChanged() override {}
  int EditState() const override { return 1; }
  void SetStatusPanel(int, const AnsiString&) override {}
  bool HeadOnBrowsePage() const override { return true; }
  bool BodyPagesVisible() const override { return false; }
  bool BodyOnBrowsePage() const override { return true; }
  bool HeadRowSelected() const override { return false; }
  bool HeadSortAllowed() const override { return true; }
  bool BodySortAllowed() const override { return true; }
  void ErrorBox(const AnsiString&, const AnsiString&) override {}
  AnsiString ToDisplayText(const AnsiString& Text) const override { return Text; }
  AnsiString ToStorageText(const AnsiString& Text) const override { return Text; }
  AnsiString InterfaceCodePage() const override { return "936"; }
  AnsiString NewDocumentNumber() const override { return ""; }
  std::vector<AnsiString> CarryDownFields() const override { return {}; }
  void ApplySettingsDefaults(TDataSet*) override {}
  void ApplyPendingBodyRules() override {}
  bool ColourManaged() const override { return false; }
  void OpenColourData() override {}
  void OpenColourDataForRecord() override {}
};

struct TBenchModule {
  TComponent Root{nullptr};
  TBrokers* Broker;
  TBenchOwner Owner;
  TdmDouble* Module;

  TBenchModule() {
    // `Install()` runs first so the registry file and factories exist before the broker connects.
    Install();
    Broker = new TBrokers(&Root);
    Broker->FProgramCode = "AMLM01";
    Broker->FUserCode = "QM";
    Broker->FCompanyCode = "DEMO";
    Broker->FDatabase = "DEMO";
    // The broker and module are created with `Root` as owner. The module uses the same program,
    // user, company and database codes as the raw client's `Connect`.
    Module = TDataModule::Create<TdmDouble>(&Root);
    Module->SetBroker(Broker);
    Module->SetOwnerForm(&Owner);
    // Uses the same provider as `TRawClient::Head`, so both sides open the same packet.
    Module->cdsMain->SetProviderName("pvdMain");
    Module->SetBodySequence(false);
    // Every module benchmark depends on this connection, so a failure stops the whole run.
    if (!Module->ConnectToServer()) std::abort();
    Module->RefreshServerToday();
  }
  // Requests the head whose `MB001` matches the item; for example, "INVMB.MB001='M1000'". The
  // lines dataset is opened only if the request left it closed.
  void OpenItem(const std::string& item) {
    RequestAndOpen(Module->cdsMain, ("INVMB.MB001='" + item + "'").c_str(), "");
    if (!Module->cdsBody1->Active()) Module->cdsBody1->Open();
  }
};

// Built on first use. The benchmarks call it before their timed loop so that connecting is never
// measured.
TBenchModule& Bench() {
  static TBenchModule bench;
  return bench;
}

// A raw client dataset with its lines on its own session.
struct TRawClient {
  Variant Server = CreateOleObject("AppSv01S.Class1");
  TDispatchProviderServer Providers{Server};
  TClientDataSet Head;
  TClientDataSet Lines;

  TRawClient() {
    Install();
    Server.Invoke("Connect", VarArrayOf({"AMLM01", "QM", "DEMO", "DEMO", true, false}));
    Head.SetRemoteServer(&Providers);
    Head.SetProviderName("pvdMain");
    // `Lines` is bound to the head's nested `qryBody` field. It therefore holds that head's lines,
    // and `Head.ApplyUpdates` sends their changes.
    Lines.SetDataSetField(Head.AddDataSetField("qryBody"));
  }
  // Closes the detail before its master, sets the request for the item, then opens the head and
  // lines again.
  void OpenItem(const std::string& item) {
    Lines.Close();
    Head.Close();
    Head.DataRequest(VarArrayOf({("INVMB.MB001='" + item + "'").c_str(), ""}));
    Head.Open();
    Lines.Open();
  }
};

TRawClient& Raw() {
  static TRawClient raw;
  return raw;
}

// Opens "M<n>" on every iteration. The line count is checked after the loop, so a short packet
// marks the run as an error instead of timing it silently.
void BM_OpenDataModule(benchmark::State& state) {
  const std::string item = ItemOf("M", static_cast<int>(state.range(0)));
  Bench();
  for (auto _ : state) Bench().OpenItem(item);
  if (Bench().Module->cdsBody1->RecordCount() != state.range(0)) state.SkipWithError("lines missing");
}

void BM_OpenRawClient(benchmark::State& state) {
  const std::string item = ItemOf("R", static_cast<int>(state.range(0)));
  Raw();
  for (auto _ : state) Raw().OpenItem(item);
  if (Raw().Lines.RecordCount() != state.range(0)) state.SkipWithError("lines missing");
}

// Changes MH010 of the first 200 lines to a text of this round.
void Change200(TDataSet& lines, int round, bool stampFlag) {
  int n = 0;
  for (lines.First(); !lines.Eof() && n < 200; lines.Next(), ++n) {
    lines.Edit();
    // The text changes each round, so every save carries real changes.
    lines.FieldByName("MH010")->SetAsString("round " + std::to_string(round));
    if (stampFlag) lines.FieldByName("FLAG")->SetAsInteger((lines.FieldByName("FLAG")->AsInteger() + 1) % 1000);
    lines.Post();
  }
}

// The item is opened once. Each iteration puts the head in edit and changes lines with the timer
// paused, so only `ApplyDataSet` is measured. `FLAG` is left for the module to settle.
void BM_SaveDataModule(benchmark::State& state) {
  TdmDouble* m = Bench().Module;
  Bench().OpenItem(ItemOf("M", static_cast<int>(state.range(0))));
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    m->cdsMain->Edit();
    Change200(*m->cdsBody1, ++round, false);
    state.ResumeTiming();
    if (!m->ApplyDataSet(m->cdsMain)) state.SkipWithError("refused");
  }
}

// Same changes as the module save, but `FLAG` is stamped here. Any nonzero result from
// `ApplyUpdates(0)` is treated as a refusal.
void BM_SaveRawApply(benchmark::State& state) {
  TRawClient& raw = Raw();
  raw.OpenItem(ItemOf("R", static_cast<int>(state.range(0))));
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Change200(raw.Lines, ++round, true);
    state.ResumeTiming();
    if (raw.Head.ApplyUpdates(0) != 0) state.SkipWithError("refused");
  }
}

// Opens its own connection outside the loop. Each iteration is one transaction of 200 updates, and
// preparing the statement falls inside the timed part.
void BM_SaveRawSqlite(benchmark::State& state) {
  Install();
  auto db = Install().Open();
  const std::string item = ItemOf("S", static_cast<int>(state.range(0)));
  int round = 0;
  for (auto _ : state) {
    ++round;
    db->Execute("BEGIN");
    // The key matches how the install inserted the rows: the item, 'V0001', and the model code
    // rebuilt below.
    auto s = db->Prepare("UPDATE INVMH SET MH010=?, FLAG=(FLAG+1)%1000 WHERE MH001=? AND MH002='V0001' AND MH003=?");
    for (int i = 0; i < 200; ++i) {
      char model[16];
      std::snprintf(model, sizeof model, "L-%05d", i);
      s->Reset();
      s->Bind(1, TDbValue::Of("round " + std::to_string(round)));
      s->Bind(2, TDbValue::Of(item));
      s->Bind(3, TDbValue::Of(std::string(model)));
      s->Step();
    }
    db->Execute("COMMIT");
  }
}

// The last line's key: both searches walk every line before they find it.
void BM_DuplicateCheck(benchmark::State& state) {
  TdmDouble* m = Bench().Module;
  Bench().OpenItem(ItemOf("M", static_cast<int>(state.range(0))));
  // Moves to the last line once, before the loop. Each timed check then uses that line's key.
  m->cdsBody1->Last();
  for (auto _ : state) {
    if (m->IsDuplicateLineKey(m->cdsBody1->FieldByName("MH003"), "MH002+MH003")) state.SkipWithError("duplicate");
  }
}

void BM_DuplicateRawLocate(benchmark::State& state) {
  TdmDouble* m = Bench().Module;
  Bench().OpenItem(ItemOf("M", static_cast<int>(state.range(0))));
  m->cdsBody1->Last();
  // The key is read from the same last line that `BM_DuplicateCheck` tests, in `MH002`, `MH003`
  // order to match the field list given to `Locate`.
  const Variant key = VarArrayOf({m->cdsBody1->FieldByName("MH002")->AsString(),
                                  m->cdsBody1->FieldByName("MH003")->AsString()});
  for (auto _ : state) {
    // Rewinds the clone before each search, so that every iteration repeats the same walk.
    m->BodyClone->First();
    benchmark::DoNotOptimize(m->BodyClone->Locate("MH002;MH003", key));
  }
}

// Each `Arg` adds a "/1000" or "/10000" suffix to the name. `main` looks results up by these exact
// names.
BENCHMARK(BM_OpenDataModule)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenRawClient)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveDataModule)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRawApply)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveRawSqlite)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
// The duplicate checks report in microseconds; the other benchmarks report in milliseconds.
BENCHMARK(BM_DuplicateCheck)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DuplicateRawLocate)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Processor time: the server runs in process, and the machine may be shared.
  TRatioReporter reporter(TRatioReporter::CpuTime);
  // The reporter keeps each run's processor time by name. `Ratio` divides the first named time by
  // the second.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const std::string& a, const std::string& b) { return reporter.Ratio(a, b); };
  std::printf("\nratios (data module / raw layer, same run)\n");
  for (int lines : kSizes) {
    // Suffix matching the `Arg` naming, for example "/1000".
    const std::string n = "/" + std::to_string(lines);
    // For example, the open ratio at 1,000 is the time of `BM_OpenDataModule/1000` divided by that
    // of `BM_OpenRawClient/1000`.
    std::printf("  %5d lines: open %6.2f   save of 200 vs ApplyUpdates %6.2f, vs SQLite %6.2f   duplicate check %6.2f\n",
                lines, ratio("BM_OpenDataModule" + n, "BM_OpenRawClient" + n),
                ratio("BM_SaveDataModule" + n, "BM_SaveRawApply" + n), ratio("BM_SaveDataModule" + n, "BM_SaveRawSqlite" + n),
                ratio("BM_DuplicateCheck" + n, "BM_DuplicateRawLocate" + n));
  }
  std::printf("growth from 1,000 to 10,000 lines (10 = linear)\n");
  // Growth is the time at 10000 divided by the time at 1000. For example, 40 ms against 4 ms gives
  // 10. `BM_SaveRawSqlite` is not in this list.
  for (const char* name : {"BM_OpenDataModule", "BM_OpenRawClient", "BM_SaveDataModule", "BM_SaveRawApply",
                           "BM_DuplicateCheck", "BM_DuplicateRawLocate"})
    std::printf("  %-22s %6.2f\n", name, ratio(std::string(name) + "/10000", std::string(name) + "/1000"));
  benchmark::Shutdown();
  return 0;
}
