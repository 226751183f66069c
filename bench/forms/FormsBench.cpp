// The document form beside the raw client dataset, in one run: opening a
// document of 10,000 lines in the form (the line grid painted) beside a raw
// dataset opening the same packet; saving 200 changed lines through the
// form's save beside sending the same changes raw; walking the browse grid
// over 100,000 heads (counters, record change, packets fetched) beside a
// raw cursor walking the same dataset.
//
// The demo installation of 100,000 items is laid out in a temporary folder
// at start (about half a minute), with one item of 10,000 lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/DemoFormBench.h"
#include "module/data/knlBase.h"
#include "platform/ui/Graphics.h"
#include "tests/module/forms/DocumentForm.h"

namespace {

constexpr int kHeads = 100000;
constexpr int kLines = 10000;
constexpr int kChanged = 200;
constexpr int kWalk = 2000;
const char* const kBig = "INVMB.MB001='B0000001'";

TFormBenchState<TfrmDocument>& Bench() { return FormBench<TfrmDocument>(); }

// One more item, of kLines lines.
bool AddBigItem(sqlite3* db) {
  std::string sql = "BEGIN; INSERT INTO INVMB (MB001, MB002, MB004, FLAG) VALUES ('B0000001', 'big', 'PCS', 1);";
  for (int i = 0; i < kLines; ++i) {
    char row[200];
    std::snprintf(row, sizeof row,
                  "INSERT INTO INVMH (MH001, MH002, MH003, MH004, MH005, FLAG) VALUES ('B0000001', 'V%04d', 'M-%06d', 'Y', 'N', 1);",
                  i % 50 + 1, i);
    sql += row;
  }
  sql += "COMMIT;";
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool Prepare() {
  frmRozudorClass = &CreateDocumentForm;
  if (!Bench().Demo.Open("velmora-forms-bench", kHeads, AddBigItem)) return false;
  Bench().Form = LastDocumentForm();
  return Bench().Form != nullptr;
}

TProviderServer* Server() { return Bench().Form->Data()->RemoteServer(); }

// Writes a remark into the first kChanged lines.
void ChangeLines(TDataSet* lines, int round) {
  lines->First();
  for (int i = 0; i < kChanged && !lines->Eof(); ++i, lines->Next()) {
    lines->Edit();
    lines->FieldByName("MH010")->SetAsString("round " + std::to_string(round));
    lines->Post();
  }
}

void BM_FormOpenDocument(benchmark::State& state) {
  TfrmDocument* form = Bench().Form;
  TBitmap bitmap;
  for (auto _ : state) {
    form->OpenWithCondition(form->Data()->cdsMain, kBig, "");
    form->pgHead->SetActivePage(form->tbsHead1);
    form->pgHeadChange(form->Self());
    form->gdBody1->PaintTo(bitmap);
    if (form->Data()->cdsBody1->RecordCount() != kLines) state.SkipWithError("the lines did not arrive");
  }
}
BENCHMARK(BM_FormOpenDocument)->Unit(benchmark::kMillisecond);

void BM_RawOpenDocument(benchmark::State& state) {
  TRawDocument raw(Server(), 40);
  for (auto _ : state) {
    raw.Open(kBig);
    if (raw.Lines.RecordCount() != kLines) state.SkipWithError("the lines did not arrive");
  }
}
BENCHMARK(BM_RawOpenDocument)->Unit(benchmark::kMillisecond);

void BM_FormSaveLines(benchmark::State& state) {
  TfrmDocument* form = Bench().Form;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    form->OpenWithCondition(form->Data()->cdsMain, kBig, "");
    form->DoEdit();
    ChangeLines(form->Data()->cdsBody1, ++round);
    state.ResumeTiming();
    if (!form->DoSave()) state.SkipWithError("the save was refused");
  }
}
BENCHMARK(BM_FormSaveLines)->Unit(benchmark::kMillisecond);

void BM_RawApplyLines(benchmark::State& state) {
  TRawDocument raw(Server(), 40);
  int round = 1000;
  for (auto _ : state) {
    state.PauseTiming();
    raw.Open(kBig);
    ChangeLines(&raw.Lines, ++round);
    state.ResumeTiming();
    if (raw.Head.ApplyUpdates(0) != 0) state.SkipWithError("the changes were refused");
  }
}
BENCHMARK(BM_RawApplyLines)->Unit(benchmark::kMillisecond);

void BM_FormWalkHeads(benchmark::State& state) {
  TfrmDocument* form = Bench().Form;
  for (auto _ : state) {
    state.PauseTiming();
    form->OpenWithCondition(form->Data()->cdsMain, "", "");
    form->pgHead->SetActivePage(form->tbsBrowse);
    form->pgHeadChange(form->Self());
    state.ResumeTiming();
    for (int i = 0; i < kWalk; ++i) form->miNextClick(form->Self());
    TUiTester::ProcessEvents();
    if (form->Data()->cdsMain->RecNo() < kWalk) state.SkipWithError("the walk stopped early");
  }
}
BENCHMARK(BM_FormWalkHeads)->Unit(benchmark::kMillisecond);

void BM_RawWalkHeads(benchmark::State& state) {
  TRawDocument raw(Server(), Bench().Form->Data()->cdsMain->PacketRecords());
  for (auto _ : state) {
    state.PauseTiming();
    raw.Open("");
    state.ResumeTiming();
    for (int i = 0; i < kWalk; ++i) {
      raw.Head.Next();
      if (raw.Head.Eof() && raw.Head.GetNextPacket() > 0) raw.Head.Next();
    }
    if (raw.Head.RecNo() < kWalk) state.SkipWithError("the walk stopped early");
  }
}
BENCHMARK(BM_RawWalkHeads)->Unit(benchmark::kMillisecond);

void PrintRatios(const TRatioReporter& reporter) {
  std::printf("\nform / raw (CPU time, same run)\n");
  std::printf("  open a document of %d lines, grid painted: %8.2f\n", kLines,
              reporter.Ratio("BM_FormOpenDocument", "BM_RawOpenDocument"));
  std::printf("  save %d changed lines:                     %8.2f\n", kChanged,
              reporter.Ratio("BM_FormSaveLines", "BM_RawApplyLines"));
  std::printf("  walk %d of %d heads:                  %8.2f\n", kWalk, kHeads,
              reporter.Ratio("BM_FormWalkHeads", "BM_RawWalkHeads"));
}

}  // namespace

int main(int argc, char** argv) {
  return RunFormBenchmarks(argc, argv, Prepare, PrintRatios, [] { Bench().Demo.Close(); });
}
