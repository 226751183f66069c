// The approved-manufacturer form on one item of 100 and of 1,000 lines (and
// of 10,000 for typing), beside the raw in-process client dataset, in one
// run: typing an approved model (the duplicate check against every other
// line) beside a raw field edit, and saving one changed line (the
// main-source count, the posts with their checks, the stamps and the apply)
// beside the raw apply of the same delta. The ratios and the growth from 100
// lines on are printed at the end.
//
// A small demo installation is laid out in a temporary folder at start, with
// the two items added.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/DemoFormBench.h"
#include "module/data/knlBase.h"
#include "module/program/Amlm01CF.h"

namespace {

constexpr int kSizes[] = {100, 1000};
// Typing should not grow with the lines at all: it is also measured on an
// item of 10,000 lines.
constexpr int kTypingSizes[] = {100, 1000, 10000};

// The item of Lines lines ("L0000100", "L0001000").
std::string ItemOf(int Lines) {
  char code[16];
  std::snprintf(code, sizeof code, "L%07d", Lines);
  return code;
}
AnsiString ConditionOf(int Lines) { return "INVMB.MB001='" + ItemOf(Lines) + "'"; }

// The form with the installed library's name, which gives the program code.
class TfrmAmlm01Bench : public TfrmAmlm01 {
 public:
  explicit TfrmAmlm01Bench(TComponent* Owner) : TfrmAmlm01(Owner) {
    FModuleFileName = "/opt/velmora/lib/velmora/current/libAmlm01C.so";
  }
  void SetModuleFileName(const AnsiString&) override {}
};

TFormBenchState<TfrmAmlm01>& Bench() { return FormBench<TfrmAmlm01>(); }

// The items' lines: approved suppliers only (the demo's suppliers whose
// number ends in 3 or 7 are not), distinct models, no main source.
bool AddItems(sqlite3* db) {
  std::string sql = "BEGIN;";
  char row[240];
  for (int lines : kTypingSizes) {
    const std::string item = ItemOf(lines);
    sql += "INSERT INTO INVMB (MB001, MB002, MB004, MB025, FLAG) VALUES ('" + item + "', 'bench', 'PCS', 'P', 1);";
    for (int i = 0; i < lines; ++i) {
      int supplier = i % 40 + 1;
      if (supplier % 10 == 3 || supplier % 10 == 7) ++supplier;
      std::snprintf(row, sizeof row,
                    "INSERT INTO INVMH (MH001, MH002, MH003, MH004, MH005, MH007, MH008, FLAG) "
                    "VALUES ('%s', 'V%04d', 'M-%06d', 'Y', 'N', '20240105', '20240110', 1);",
                    item.c_str(), supplier, i);
      sql += row;
    }
  }
  sql += "COMMIT;";
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool Prepare() {
  frmRozudorClass = [] { return static_cast<THostedForm*>(Bench().Form = TForm::Create<TfrmAmlm01Bench>(nullptr)); };
  return Bench().Demo.Open("velmora-amlm01-bench", 20, AddItems) && Bench().Form != nullptr;
}

// The form editing the item of Lines lines, on its first line.
TClientDataSet* EditItem(benchmark::State& state, int Lines) {
  TfrmAmlm01* form = Bench().Form;
  TdmAmlm01* data = form->Amlm01Data();
  if (form->EditState() != esBrowse) form->DoCancel(false);
  form->OpenWithCondition(data->cdsMain, ConditionOf(Lines), "");
  if (!form->DoEdit() || data->cdsBody1->RecordCount() != Lines) state.SkipWithError("the item did not open for edit");
  data->cdsBody1->First();
  return data->cdsBody1;
}

// The raw document of the item of Count lines.
struct TRawItem : TRawDocument {
  explicit TRawItem(int Count) : TRawDocument(Bench().Form->Amlm01Data()->RemoteServer(), -1) { Reopen(Count); }
  void Reopen(int Count) { Open(ConditionOf(Count)); }
};

// The delta both saves send: a remark on the item's first line.
void ChangeRemark(TDataSet* Lines, int Round) {
  Lines->First();
  Lines->Edit();
  Lines->FieldByName("MH010")->SetAsString("round " + std::to_string(Round));
  Lines->Post();
}

void BM_FormTypeModel(benchmark::State& state) {
  TClientDataSet* lines = EditItem(state, static_cast<int>(state.range(0)));
  TField* model = lines->FieldByName("MH003");
  int round = 0;
  for (auto _ : state) {
    lines->Edit();
    model->SetAsString("TYPED-" + std::to_string(++round));
    lines->Cancel();
  }
  Bench().Form->DoCancel(false);
}
BENCHMARK(BM_FormTypeModel)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_RawTypeModel(benchmark::State& state) {
  TRawItem raw(static_cast<int>(state.range(0)));
  TField* model = raw.Lines.FieldByName("MH003");
  int round = 0;
  for (auto _ : state) {
    raw.Lines.Edit();
    model->SetAsString("TYPED-" + std::to_string(++round));
    raw.Lines.Cancel();
  }
}
BENCHMARK(BM_RawTypeModel)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_FormSave(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ChangeRemark(EditItem(state, count), ++round);
    state.ResumeTiming();
    if (!Bench().Form->DoSave()) state.SkipWithError("the save was refused");
  }
}
BENCHMARK(BM_FormSave)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_RawApply(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  TRawItem raw(count);
  int round = 1000;
  for (auto _ : state) {
    state.PauseTiming();
    raw.Reopen(count);
    ChangeRemark(&raw.Lines, ++round);
    state.ResumeTiming();
    if (raw.Head.ApplyUpdates(0) != 0) state.SkipWithError("the change was refused");
  }
}
BENCHMARK(BM_RawApply)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void PrintRatios(const TRatioReporter& r) {
  std::printf("\nform / raw (CPU time, same run)\n");
  for (int lines : kSizes) {
    const std::string n = "/" + std::to_string(lines);
    std::printf("  %4d lines: type a model %8.2f   save one changed line %8.2f   (typing / raw apply %6.3f)\n", lines,
                r.Ratio("BM_FormTypeModel" + n, "BM_RawTypeModel" + n), r.Ratio("BM_FormSave" + n, "BM_RawApply" + n),
                r.Ratio("BM_FormTypeModel" + n, "BM_RawApply" + n));
  }
  std::printf("\ngrowth from 100 to 1,000 lines (10.00 is linear)\n");
  for (const char* name : {"BM_FormTypeModel", "BM_RawTypeModel", "BM_FormSave", "BM_RawApply"})
    std::printf("  %-18s %8.2f\n", name, r.Ratio(std::string(name) + "/1000", std::string(name) + "/100"));
  std::printf("\ntyping on 10,000 lines: form / raw %8.2f; growth from 100 lines (100.00 is linear)\n",
              r.Ratio("BM_FormTypeModel/10000", "BM_RawTypeModel/10000"));
  for (const char* name : {"BM_FormTypeModel", "BM_RawTypeModel"})
    std::printf("  %-18s %8.2f\n", name, r.Ratio(std::string(name) + "/10000", std::string(name) + "/100"));
}

}  // namespace

int main(int argc, char** argv) {
  return RunFormBenchmarks(argc, argv, Prepare, PrintRatios, [] { Bench().Demo.Close(); });
}
