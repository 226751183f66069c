// The framework grid beside a plain QTableView, each rendering the same
// strings into an 800×500 image offscreen, at 10,000 and 100,000 records of
// 12 fields: a page painted at the top, the middle and the end; one row
// scrolled 1,000 times and one page 100 times (each step painted); a jump
// to the last record. At the end every ratio (ours / raw) is printed with
// its growth from 10,000 to 100,000 records; painting only the shown rows
// keeps the ratios flat.
#include <QAbstractTableModel>
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "module/controls/FDBGrid.h"
#include "platform/data/ClientDataSet.h"
#include "platform/ui/Forms.h"

namespace {

// Times the framework grid and a QTableView painting the same cell strings into one offscreen
// image, for each operation at two record counts. TFixture builds both widgets over a client
// dataset and a table model that hold identical text. FixtureOf keeps one fixture per size alive
// for the whole run, so benchmarks share widget state and each one sets its own starting position.
// Registration pairs each operation's grid run and view run under names that PrintRatios rebuilds
// through Name to look up their CPU times.
constexpr int kFields = 12;
constexpr int kWidth = 800, kHeight = 500;
constexpr int kSizes[] = {10000, 100000};

// Both sides show the same text: row 7, column 3 is "R7-C3".
std::string Cell(int row, int column) { return "R" + std::to_string(row) + "-C" + std::to_string(column); }

// Builds all rows × 12 strings up front, so data() only indexes into the vectors and converts to
// QString; any role other than display gets an empty variant.
class TRawModel : public QAbstractTableModel {
 public:
  explicit TRawModel(int rows) {
    FCells.resize(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < kFields; ++c) FCells[static_cast<size_t>(r)].push_back(Cell(r, c));
    }
  }
  int rowCount(const QModelIndex& = {}) const override { return static_cast<int>(FCells.size()); }
  int columnCount(const QModelIndex& = {}) const override { return kFields; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (role != Qt::DisplayRole) return {};
    return QString::fromStdString(FCells[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())]);
  }

 private:
  std::vector<std::vector<std::string>> FCells;
};

class TBenchForm : public TForm {
 public:
  using TForm::TForm;
};

// One grid and one table view over the same strings.
struct TFixture {
  // Fills the dataset with one Append and Post per record between DisableControls and
  // EnableControls, moves back to the first record, and only then attaches the data source, so the
  // grid meets a complete dataset. Both widgets are shown before any benchmark paints them.
  explicit TFixture(int rows) : Model(rows) {
    for (int c = 0; c < kFields; ++c) Items.FieldDefs().Add("F" + std::to_string(c), ftString, 16);
    Items.CreateDataSet();
    Items.DisableControls();
    for (int r = 0; r < rows; ++r) {
      Items.Append();
      for (int c = 0; c < kFields; ++c) Items.Fields(c)->SetAsString(Cell(r, c));
      Items.Post();
    }
    Items.First();
    Items.EnableControls();
    Source.SetDataSet(&Items);
    Form = TForm::Create<TBenchForm>(nullptr);
    Form->SetBounds(0, 0, kWidth + 20, kHeight + 20);
    Grid = new TFDBGrid(Form);
    Grid->SetParent(Form);
    Grid->SetBounds(0, 0, kWidth, kHeight);
    Grid->SetDataSource(&Source);
    Form->Show();
    View.setModel(&Model);
    View.resize(kWidth, kHeight);
    View.show();
  }
  // The destructor body runs before the members are destroyed, so the form is freed while Source
  // and Items, which the grid was given, still exist.
  ~TFixture() { Form->Free(); }
  // Both sides render into the same 800×500 image, so only the widgets' painting differs.
  void PaintGrid() { Grid->Widget()->render(&Image); }
  void PaintView() { View.render(&Image); }

  TClientDataSet Items;
  TDataSource Source;
  TForm* Form;
  TFDBGrid* Grid;
  TRawModel Model;
  QTableView View;
  QImage Image{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
};

TFixture& FixtureOf(int rows) {
  // One fixture per size, built on first use from inside a benchmark, which is after main has
  // created the QApplication; any size other than 10,000 lands in the second slot.
  static std::unique_ptr<TFixture> fixtures[2];
  auto& slot = fixtures[rows == kSizes[0] ? 0 : 1];
  if (!slot) slot = std::make_unique<TFixture>(rows);
  return *slot;
}

enum TWhere { wTop, wMiddle, wEnd };

void GridPage(benchmark::State& state, TWhere where) {
  TFixture& f = FixtureOf(static_cast<int>(state.range(0)));
  int rows = static_cast<int>(state.range(0));
  // Grid rows count from 1: at 100,000 records the middle page starts at row 50,000 and the end
  // page at row 100,000.
  int top = where == wTop ? 1 : where == wMiddle ? rows / 2 : rows;
  f.Grid->SetTopRow(top);
  for (auto _ : state) f.PaintGrid();
}

void ViewPage(benchmark::State& state, TWhere where) {
  TFixture& f = FixtureOf(static_cast<int>(state.range(0)));
  QScrollBar* bar = f.View.verticalScrollBar();
  // The view is positioned by scroll bar value rather than by row, so the middle is half the bar's
  // maximum.
  bar->setValue(where == wTop ? 0 : where == wMiddle ? bar->maximum() / 2 : bar->maximum());
  for (auto _ : state) f.PaintView();
}

void GridScroll(benchmark::State& state, int step, int steps) {
  TFixture& f = FixtureOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Restarting at the top in every iteration makes each iteration scroll the same distance from
    // the same place.
    f.Grid->SetTopRow(1);
    for (int i = 0; i < steps; ++i) {
      // A step of 0 stands for one page, the grid's visible row count at that moment.
      f.Grid->ScrollBy(step == 0 ? f.Grid->VisibleRowCount() : step);
      f.PaintGrid();
    }
  }
}

void ViewScroll(benchmark::State& state, int step, int steps) {
  TFixture& f = FixtureOf(static_cast<int>(state.range(0)));
  QScrollBar* bar = f.View.verticalScrollBar();
  for (auto _ : state) {
    bar->setValue(0);
    for (int i = 0; i < steps; ++i) {
      // Step 0 advances by the bar's pageStep, the view's counterpart of one page.
      bar->setValue(bar->value() + (step == 0 ? bar->pageStep() : step));
      f.PaintView();
    }
  }
}

void GridLast(benchmark::State& state) {
  TFixture& f = FixtureOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // First before Last makes every iteration jump across the whole dataset instead of staying at
    // the end after the first iteration.
    f.Items.First();
    f.Items.Last();
    f.PaintGrid();
  }
}

void ViewLast(benchmark::State& state) {
  TFixture& f = FixtureOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // scrollToTop undoes the previous iteration, so each one moves from the first row to the last.
    f.View.scrollToTop();
    f.View.setCurrentIndex(f.Model.index(f.Model.rowCount() - 1, 0));
    f.View.scrollToBottom();
    f.PaintView();
  }
}

struct TOperation {
  const char* Name;
  void (*Ours)(benchmark::State&);
  void (*Raw)(benchmark::State&);
};

// Each entry pairs the grid run with the view run of the same operation; the names here are the
// ones Name and PrintRatios rebuild.
const TOperation kOperations[] = {
    {"PageTop", [](benchmark::State& s) { GridPage(s, wTop); }, [](benchmark::State& s) { ViewPage(s, wTop); }},
    {"PageMiddle", [](benchmark::State& s) { GridPage(s, wMiddle); },
     [](benchmark::State& s) { ViewPage(s, wMiddle); }},
    {"PageEnd", [](benchmark::State& s) { GridPage(s, wEnd); }, [](benchmark::State& s) { ViewPage(s, wEnd); }},
    {"ScrollRow1000", [](benchmark::State& s) { GridScroll(s, 1, 1000); },
     [](benchmark::State& s) { ViewScroll(s, 1, 1000); }},
    {"ScrollPage100", [](benchmark::State& s) { GridScroll(s, 0, 100); },
     [](benchmark::State& s) { ViewScroll(s, 0, 100); }},
    {"JumpToLast", GridLast, ViewLast},
};

// Rebuilds the full registered name, for example BM_PageTop_ours/10000, because Arg(rows) in
// RegisterBenchmarks appends "/10000" to the base name.
std::string Name(const char* op, int rows, const char* who) {
  return std::string("BM_") + op + "_" + who + "/" + std::to_string(rows);
}

void RegisterBenchmarks() {
  for (const TOperation& op : kOperations)
    for (int rows : kSizes)
      for (bool ours : {true, false}) {
        // Each operation is registered once per size and per side: 6 × 2 × 2 gives 24 benchmarks.
        std::string name = std::string("BM_") + op.Name + "_" + (ours ? "ours" : "raw");
        benchmark::RegisterBenchmark(name.c_str(), ours ? op.Ours : op.Raw)
            ->Arg(rows)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.05);
      }
}

void PrintRatios(const TRatioReporter& times) {
  std::printf("\nours / raw (CPU time, same run), and growth from 10,000 to 100,000 records:\n");
  std::printf("  %-16s %10s %10s %12s %12s\n", "operation", "10,000", "100,000", "growth ours", "growth raw");
  for (const TOperation& op : kOperations) {
    double ours[2], raw[2];
    for (int i = 0; i < 2; ++i) {
      ours[i] = times.Time(Name(op.Name, kSizes[i], "ours"));
      raw[i] = times.Time(Name(op.Name, kSizes[i], "raw"));
    }
    // A divisor that is not positive prints 0.00 instead of dividing. Growth divides the
    // 100,000-record time by the 10,000-record time: 3 ms against 3 ms prints 1.00, flat.
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("  %-16s %10.2f %10.2f %12.2f %12.2f\n", op.Name, ratio(ours[0], raw[0]), ratio(ours[1], raw[1]),
                ratio(ours[1], ours[0]), ratio(raw[1], raw[0]));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Offscreen is chosen only when the variable is unset, so a platform named in the environment is
  // kept; the QApplication has to exist before any benchmark builds a fixture.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  RegisterBenchmarks();
  return RunBenchmarksWithRatios(argc, argv, PrintRatios);
}
