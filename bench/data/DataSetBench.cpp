// Client-dataset benchmarks, each beside a raw baseline in the same run: a
// std::vector of row structs filled, scanned, sorted and searched by hand.
// Two data sets, each at 10,000 and 100,000 heads of 20 fields: flat, and
// with 10 nested lines per head. At the end every ratio (ours / raw) is
// printed, with the growth of each operation from 10,000 to 100,000 heads
// (10 means linear; the indexed locate must stay far below).
//
// Operations: load from a packet; append and post 1,000 heads (with their
// lines); a full scan reading every field (lines included); 1,000 locates on
// an indexed field; 20 locates on a field without index; building an index;
// cloning a cursor; encoding the delta of 10,000 changes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "platform/data/ClientDataSet.h"

namespace {

// Measures client-dataset operations against hand-written equivalents over std::vector rows, with
// both sides fed the same values. Case builds, once per head count and nesting, the raw rows and a
// data packet written from those same rows in Metadata's column order. TOpened loads that packet
// into a head dataset and, for nested cases, opens the line dataset on its LINES field. Each
// operation has an ours function and a raw function, registered under names that PrintRatios
// rebuilds through Name to pair their CPU times.
constexpr int kStrings = 10, kIntegers = 5, kFloats = 5;  // 20 fields
// Nested heads each carry 10 lines, so 10,000 heads hold 100,000 lines.
constexpr int kLinesPerHead = 10;
constexpr int kAppends = 1000;
constexpr int kIndexedLocates = 1000;
constexpr int kLinearLocates = 20;
// DeltaOurs and DeltaRaw stop at this many changed records, and the step between visited heads is
// derived from it.
constexpr int kChanges = 10000;

// ---- the raw baseline: plain structs -------------------------------------------------------

struct TRawLine {
  // Key repeats the head's S[0] and Part is "P" plus the line number, matching the nested columns
  // KEY and PART.
  std::string Key, Part;
  int Number;
  double Price;
  std::string Note;
};

// One head, with its fields in the same order as Metadata's columns and as Case writes them into
// the packet.
struct TRawRow {
  std::string S[kStrings];
  int I[kIntegers];
  double F[kFloats];
  std::vector<TRawLine> Lines;
};

// Zero-pads to nine digits, so string order equals numeric order: Text("K", 42) is "K000000042".
// Field names use it too, so S0 is named "S000000000".
std::string Text(const char* prefix, int n) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%s%09d", prefix, n);
  return buffer;
}

// Row r's values; keys are "K" + r (unique, ascending), other texts scrambled
// so that sorting them is real work.
TRawRow MakeRow(int r, bool nested) {
  TRawRow row;
  row.S[0] = Text("K", r);
  // Scrambled texts: for r = 1 and s = 1, (7919 + 104729) % 1000003 = 112648, giving "T000112648".
  for (int s = 1; s < kStrings; ++s) row.S[s] = Text("T", (r * 7919 + s * 104729) % 1000003);
  // Integers wrap at 100,000 and floats rise by 0.25 per row; they are only read back, summed or
  // copied.
  for (int i = 0; i < kIntegers; ++i) row.I[i] = (r * 31 + i) % 100000;
  for (int f = 0; f < kFloats; ++f) row.F[f] = r * 0.25 + f;
  if (nested)
    for (int l = 0; l < kLinesPerHead; ++l)
      row.Lines.push_back({row.S[0], Text("P", l), l, l * 1.5, "N"});
  return row;
}

std::shared_ptr<TPacketMetadata> Metadata(bool nested) {
  auto meta = std::make_shared<TPacketMetadata>();
  // Only S0 carries caKey. The column order (10 strings, 5 integers, 5 floats, then LINES) is the
  // order Case writes values in each row, so the two have to change together.
  for (int s = 0; s < kStrings; ++s) meta->Columns.push_back({Text("S", s), ftString, 20, static_cast<uint16_t>(s == 0 ? unsigned(caKey) : 0u), nullptr});
  for (int i = 0; i < kIntegers; ++i) meta->Columns.push_back({Text("I", i), ftInteger, 0, 0, nullptr});
  for (int f = 0; f < kFloats; ++f) meta->Columns.push_back({Text("F", f), ftFloat, 0, 0, nullptr});
  if (nested) {
    auto lines = std::make_shared<TPacketMetadata>();
    // Lines are keyed on KEY and PART; NOTE is sized 1, which fits the single "N" each line holds.
    lines->Columns = {{"KEY", ftString, 20, caKey, nullptr},
                      {"PART", ftString, 20, caKey, nullptr},
                      {"NUM", ftInteger, 0, 0, nullptr},
                      {"PRICE", ftFloat, 0, 0, nullptr},
                      {"NOTE", ftString, 1, 0, nullptr}};
    meta->Columns.push_back({"LINES", ftDataSet, 0, 0, lines});
  }
  return meta;
}

struct TDataSetCase {
  std::vector<TRawRow> Raw;
  std::string Packet;
};

const TDataSetCase& Case(int heads, bool nested) {
  // Built on the first request for a (heads, nested) pair and kept for the run, so later
  // benchmarks reuse the same packet and rows.
  static std::map<std::pair<int, bool>, std::unique_ptr<TDataSetCase>> cases;
  auto& slot = cases[{heads, nested}];
  if (slot) return *slot;
  slot = std::make_unique<TDataSetCase>();
  std::shared_ptr<TPacketMetadata> meta = Metadata(nested);
  // Rows go into the packet in the same order and with the same values as into Raw, so ours and
  // raw work on equal data; a nested head writes its lines as a row set inside its own row, before
  // EndRow.
  TPacketWriter out(TPacketKind::pkData, kPacketAllFetched, *meta);
  out.BeginRowSet();
  for (int r = 0; r < heads; ++r) {
    TRawRow row = MakeRow(r, nested);
    out.BeginRow();
    for (const std::string& s : row.S) out.WriteBytes(s);
    for (int i : row.I) out.WriteInt64(i);
    for (double f : row.F) out.WriteDouble(f);
    if (nested) {
      out.BeginRowSet();
      for (const TRawLine& l : row.Lines) {
        out.BeginRow();
        out.WriteBytes(l.Key);
        out.WriteBytes(l.Part);
        out.WriteInt64(l.Number);
        out.WriteDouble(l.Price);
        out.WriteBytes(l.Note);
        out.EndRow();
      }
      out.EndRowSet();
    }
    out.EndRow();
    slot->Raw.push_back(std::move(row));
  }
  out.EndRowSet();
  slot->Packet = out.Finish();
  return *slot;
}

// A head dataset on the case's packet, with its line dataset when nested.
struct TOpened {
  TClientDataSet Head;
  TClientDataSet Lines;
  // Lines is bound to the head's LINES field and opened only for nested cases; the scan and append
  // benchmarks use it as the lines of the current head.
  explicit TOpened(const TDataSetCase& c, bool nested) {
    Head.LoadFromPacket(c.Packet);
    if (nested) {
      Lines.SetDataSetField(static_cast<TDataSetField*>(Head.FieldByName("LINES")));
      Lines.Open();
    }
  }
};

// The fixed seed gives ours and raw the same targets at the same size; targets lie in [0, heads)
// and may repeat.
std::vector<int> RandomRows(int heads, int count) {
  std::mt19937 random(12345);
  std::vector<int> rows(count);
  for (int& r : rows) r = static_cast<int>(random() % heads);
  return rows;
}

// ---- load ------------------------------------------------------------------------------------

void LoadOurs(benchmark::State& state, int heads, bool nested) {
  const TDataSetCase& c = Case(heads, nested);
  for (auto _ : state) {
    // A fresh dataset per iteration, so each load starts empty and its destruction is timed as
    // well.
    TClientDataSet d;
    d.LoadFromPacket(c.Packet);
    benchmark::DoNotOptimize(d.RecordCount());
  }
}

void LoadRaw(benchmark::State& state, int heads, bool nested) {
  const TDataSetCase& c = Case(heads, nested);
  for (auto _ : state) {
    std::vector<TRawRow> rows;
    // Copying every prepared row, lines included, stands in for a load on the raw side.
    rows.reserve(c.Raw.size());
    for (const TRawRow& r : c.Raw) rows.push_back(r);
    benchmark::DoNotOptimize(rows.data());
  }
}

// ---- append and post -------------------------------------------------------------------------

void AppendOurs(benchmark::State& state, int heads, bool nested) {
  const TDataSetCase& c = Case(heads, nested);
  // The dataset is opened once and keeps growing, by 1,000 heads per iteration.
  TOpened d(c, nested);
  std::vector<TField*> fields;
  for (int f = 0; f < kStrings + kIntegers + kFloats; ++f) fields.push_back(d.Head.Fields(f));
  // Keys continue past the loaded heads, so appended keys never collide with loaded ones or with
  // each other.
  int next = heads;
  for (auto _ : state) {
    for (int n = 0; n < kAppends; ++n, ++next) {
      TRawRow row = MakeRow(next, nested);
      d.Head.Append();
      for (int s = 0; s < kStrings; ++s) fields[s]->SetAsString(row.S[s]);
      for (int i = 0; i < kIntegers; ++i) fields[kStrings + i]->SetAsInteger(row.I[i]);
      for (int f = 0; f < kFloats; ++f) fields[kStrings + kIntegers + f]->SetAsFloat(row.F[f]);
      // A head's lines are appended and posted while that head is still being appended, before its
      // own Post.
      for (const TRawLine& l : row.Lines) {
        d.Lines.Append();
        d.Lines.Fields(0)->SetAsString(l.Key);
        d.Lines.Fields(1)->SetAsString(l.Part);
        d.Lines.Fields(2)->SetAsInteger(l.Number);
        d.Lines.Fields(3)->SetAsFloat(l.Price);
        d.Lines.Fields(4)->SetAsString(l.Note);
        d.Lines.Post();
      }
      d.Head.Post();
    }
  }
}

void AppendRaw(benchmark::State& state, int heads, bool nested) {
  // Copied outside the timed loop; the vector then grows across iterations the way the dataset
  // does.
  std::vector<TRawRow> rows = Case(heads, nested).Raw;
  int next = heads;
  for (auto _ : state)
    for (int n = 0; n < kAppends; ++n, ++next) rows.push_back(MakeRow(next, nested));
  benchmark::DoNotOptimize(rows.data());
}

// ---- full scan -------------------------------------------------------------------------------

void ScanOurs(benchmark::State& state, int heads, bool nested) {
  TOpened d(Case(heads, nested), nested);
  std::vector<TField*> fields;
  for (int f = 0; f < kStrings + kIntegers + kFloats; ++f) fields.push_back(d.Head.Fields(f));
  for (auto _ : state) {
    size_t total = 0;
    // Lines are walked while each head is current, so the nested total adds each head's ten lines.
    for (d.Head.First(); !d.Head.Eof(); d.Head.Next()) {
      for (int s = 0; s < kStrings; ++s) total += fields[s]->AsString().size();
      for (int i = 0; i < kIntegers; ++i) total += fields[kStrings + i]->AsInteger();
      for (int f = 0; f < kFloats; ++f) total += static_cast<size_t>(fields[kStrings + kIntegers + f]->AsFloat());
      if (nested)
        for (d.Lines.First(); !d.Lines.Eof(); d.Lines.Next())
          total += d.Lines.Fields(1)->AsString().size() + d.Lines.Fields(2)->AsInteger();
    }
    benchmark::DoNotOptimize(total);
  }
}

void ScanRaw(benchmark::State& state, int heads, bool nested) {
  const std::vector<TRawRow>& rows = Case(heads, nested).Raw;
  for (auto _ : state) {
    size_t total = 0;
    for (const TRawRow& r : rows) {
      // Each string is copied, giving the raw side one string per field read; it reads the same
      // fields as ours, all 20 head fields plus each line's Part and Number.
      for (const std::string& s : r.S) total += std::string(s).size();
      for (int i : r.I) total += i;
      for (double f : r.F) total += static_cast<size_t>(f);
      for (const TRawLine& l : r.Lines) total += std::string(l.Part).size() + l.Number;
    }
    benchmark::DoNotOptimize(total);
  }
}

// ---- locate ----------------------------------------------------------------------------------

void LocateIndexedOurs(benchmark::State& state, int heads, bool nested) {
  TOpened d(Case(heads, nested), nested);
  // The index is set before timing starts, on Text("S", 0), the key column.
  d.Head.SetIndexFieldNames(Text("S", 0));
  std::vector<int> targets = RandomRows(heads, kIndexedLocates);
  for (auto _ : state)
    for (int r : targets)
      if (!d.Head.Locate(Text("S", 0), Variant(Text("K", r)))) state.SkipWithError("not found");
}

void LocateIndexedRaw(benchmark::State& state, int heads, bool nested) {
  const std::vector<TRawRow>& rows = Case(heads, nested).Raw;
  std::vector<int> targets = RandomRows(heads, kIndexedLocates);
  for (auto _ : state)
    for (int r : targets) {
      // Binary search holds because MakeRow's zero-padded keys leave Raw sorted by S[0].
      std::string key = Text("K", r);
      auto it = std::lower_bound(rows.begin(), rows.end(), key,
                                 [](const TRawRow& row, const std::string& k) { return row.S[0] < k; });
      benchmark::DoNotOptimize(it);
    }
}

void LocateLinearOurs(benchmark::State& state, int heads, bool nested) {
  const TDataSetCase& c = Case(heads, nested);
  TOpened d(c, nested);
  // S3 gets no index, and each looked-up value comes from an existing row r, so a failed Locate
  // ends the run with an error.
  std::vector<int> targets = RandomRows(heads, kLinearLocates);
  for (auto _ : state)
    for (int r : targets)
      if (!d.Head.Locate(Text("S", 3), Variant(c.Raw[r].S[3]))) state.SkipWithError("not found");
}

void LocateLinearRaw(benchmark::State& state, int heads, bool nested) {
  const std::vector<TRawRow>& rows = Case(heads, nested).Raw;
  std::vector<int> targets = RandomRows(heads, kLinearLocates);
  for (auto _ : state)
    for (int r : targets) {
      const std::string& key = rows[r].S[3];
      // Scans from the front, as a locate without an index has to, and stops at the first row with
      // an equal S3.
      auto it = std::find_if(rows.begin(), rows.end(), [&](const TRawRow& row) { return row.S[3] == key; });
      benchmark::DoNotOptimize(it);
    }
}

// ---- index and clone -------------------------------------------------------------------------

void IndexOurs(benchmark::State& state, int heads, bool nested) {
  TOpened d(Case(heads, nested), nested);
  for (auto _ : state) {
    // Only building the S2 index is timed; clearing it runs with timing paused, so every iteration
    // builds from no index.
    d.Head.SetIndexFieldNames(Text("S", 2));
    state.PauseTiming();
    d.Head.SetIndexFieldNames("");
    state.ResumeTiming();
  }
}

void IndexRaw(benchmark::State& state, int heads, bool nested) {
  const std::vector<TRawRow>& rows = Case(heads, nested).Raw;
  for (auto _ : state) {
    // On the raw side an index is a permutation of row positions sorted by S[2].
    std::vector<uint32_t> order(rows.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return rows[a].S[2] < rows[b].S[2]; });
    benchmark::DoNotOptimize(order.data());
  }
}

void CloneOurs(benchmark::State& state, int heads, bool nested) {
  TOpened d(Case(heads, nested), nested);
  for (auto _ : state) {
    TClientDataSet clone;
    clone.CloneCursor(&d.Head, true);
    benchmark::DoNotOptimize(clone.RecordCount());
  }
}

// A second cursor over raw rows is a vector of row positions.
void CloneRaw(benchmark::State& state, int heads, bool nested) {
  const std::vector<TRawRow>& rows = Case(heads, nested).Raw;
  for (auto _ : state) {
    std::vector<const TRawRow*> cursor;
    cursor.reserve(rows.size());
    for (const TRawRow& r : rows) cursor.push_back(&r);
    benchmark::DoNotOptimize(cursor.data());
  }
}

// ---- delta -----------------------------------------------------------------------------------

void DeltaOurs(benchmark::State& state, int heads, bool nested) {
  TOpened d(Case(heads, nested), nested);
  // The changed field is the first integer column: the head's I0, or the line's NUM when nested.
  TField* number = nested ? d.Lines.Fields(2) : d.Head.Fields(kStrings);
  // Spreads the changes over the data: flat 10,000 and 100,000 heads give step 1 and step 10; a
  // nested head yields 10 line changes, so the step is 10 or 100 and 1,000 heads are visited.
  int step = heads / (nested ? kChanges / kLinesPerHead : kChanges);
  int changes = 0;
  auto change = [&](TDataSet& target) {
    target.Edit();
    number->SetAsInteger(number->AsInteger() + 1);
    target.Post();
    ++changes;
  };
  // All edits are made once, before the timed loop, so only the encoding in Delta() is measured;
  // the walk stops after kChanges edits or at the end of the heads.
  for (d.Head.First(); !d.Head.Eof() && changes < kChanges; d.Head.MoveBy(step)) {
    if (!nested) {
      change(d.Head);
      continue;
    }
    for (d.Lines.First(); !d.Lines.Eof() && changes < kChanges; d.Lines.Next()) change(d.Lines);
  }
  for (auto _ : state) benchmark::DoNotOptimize(d.Head.Delta().size());
  // Reports how many edits were made, so a walk that reached the end early shows in the output.
  state.counters["changes"] = changes;
}

void DeltaRaw(benchmark::State& state, int heads, bool nested) {
  const std::vector<TRawRow>& rows = Case(heads, nested).Raw;
  int step = heads / (nested ? kChanges / kLinesPerHead : kChanges);
  for (auto _ : state) {
    std::string out;
    int changes = 0;
    auto put = [&](const std::string& s) {
      uint32_t n = static_cast<uint32_t>(s.size());
      // Each string is written as a 4-byte length in the machine's byte order, followed by its
      // bytes.
      out.append(reinterpret_cast<const char*>(&n), 4);
      out += s;
    };
    // Uses the same step as DeltaOurs, so both sides cover the same rows; the whole encoding is
    // rebuilt in every iteration.
    for (size_t r = 0; r < rows.size() && changes < kChanges; r += step) {
      const TRawRow& row = rows[r];
      for (const std::string& s : row.S) put(s);  // the head, as original values
      if (!nested) {
        // Flat heads add their integers and floats as raw memory; nested heads instead add each
        // line's key, part and number.
        out.append(reinterpret_cast<const char*>(row.I), sizeof row.I);
        out.append(reinterpret_cast<const char*>(row.F), sizeof row.F);
        ++changes;
        continue;
      }
      for (const TRawLine& l : row.Lines) {
        put(l.Key);
        put(l.Part);
        out.append(reinterpret_cast<const char*>(&l.Number), sizeof l.Number);
        ++changes;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
}

// ---- registration and the summary ------------------------------------------------------------

using TRun = void (*)(benchmark::State&, int, bool);
struct TOperation {
  const char* Name;
  TRun Ours;
  TRun Raw;
};
// Each name here appears in the registered names and in the summary; the Ours and Raw of an entry
// take the same heads and nesting.
const TOperation kOperations[] = {
    {"Load", LoadOurs, LoadRaw},
    {"AppendPost1000", AppendOurs, AppendRaw},
    {"FullScan", ScanOurs, ScanRaw},
    {"Locate1000Indexed", LocateIndexedOurs, LocateIndexedRaw},
    {"Locate20NotIndexed", LocateLinearOurs, LocateLinearRaw},
    {"BuildIndex", IndexOurs, IndexRaw},
    {"CloneCursor", CloneOurs, CloneRaw},
    {"Delta10000", DeltaOurs, DeltaRaw},
};
const int kSizes[] = {10000, 100000};

// For example Nested/Load/10000/ours; registration and PrintRatios both build names through this,
// so they match.
std::string Name(const char* set, const char* op, int heads, const char* side) {
  return std::string(set) + "/" + op + "/" + std::to_string(heads) + "/" + side;
}

void RegisterBenchmarks() {
  for (bool nested : {false, true}) {
    const char* set = nested ? "Nested" : "Flat";
    for (const TOperation& op : kOperations)
      for (int heads : kSizes)
        for (bool ours : {true, false}) {
          // heads and nested are bound as extra arguments of each run; 2 sets × 8 operations × 2
          // sizes × 2 sides gives 64 benchmarks.
          benchmark::RegisterBenchmark(Name(set, op.Name, heads, ours ? "ours" : "raw").c_str(),
                                       ours ? op.Ours : op.Raw, heads, nested)
              ->Unit(benchmark::kMillisecond)
              ->MinTime(0.05);
        }
  }
}

void PrintRatios(const TRatioReporter& times) {
  std::printf("\nours / raw (CPU time, same run), and growth from 10,000 to 100,000 heads\n"
              "(10 is linear; the raw baseline's growth shows what the memory hierarchy adds):\n");
  std::printf("  %-26s %10s %10s %12s %12s\n", "operation", "10,000", "100,000", "growth ours",
              "growth raw");
  for (const char* set : {"Flat", "Nested"})
    for (const TOperation& op : kOperations) {
      double ours[2], raw[2];
      for (int i = 0; i < 2; ++i) {
        ours[i] = times.Time(Name(set, op.Name, kSizes[i], "ours"));
        raw[i] = times.Time(Name(set, op.Name, kSizes[i], "raw"));
      }
      // A divisor that is not positive prints 0.00. Growth divides the 100,000-head time by the
      // 10,000-head time: 4 ms then 40 ms prints 10.00, linear.
      auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
      std::printf("  %-26s %10.2f %10.2f %12.2f %12.2f\n", (std::string(set) + "/" + op.Name).c_str(),
                  ratio(ours[0], raw[0]), ratio(ours[1], raw[1]), ratio(ours[1], ours[0]),
                  ratio(raw[1], raw[0]));
    }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterBenchmarks();
  return RunBenchmarksWithRatios(argc, argv, PrintRatios);
}
