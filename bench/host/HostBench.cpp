// The lookup window on 5,000 suppliers: opening it, and filtering as the
// user types a code one character at a time, beside a plain QTableView over
// a QStandardItemModel behind a QSortFilterProxyModel filtering the same
// rows in the same run. Prints the ratios after the runs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/RatioReporter.h"
#include "host/LookupWindow.h"

namespace {

// Row count for both views, also printed in the ratio heading.
constexpr int kSuppliers = 5000;

// Built once, on first call. Each row has four columns: a code padded to four digits ("V0001" to
// "V5000"), a short name, a full name, and a status that is "2" when i%10 is 3 and "1" otherwise
// (for example, i=13 gives "2").
const std::vector<QStringList>& Suppliers() {
  static const std::vector<QStringList> rows = [] {
    std::vector<QStringList> r;
    r.reserve(kSuppliers);
    for (int i = 1; i <= kSuppliers; ++i)
      r.push_back({QString("V%1").arg(i, 4, 10, QChar('0')), QString::fromUtf8("供应商%1").arg(i, 4, 10, QChar('0')),
                   QString::fromUtf8("示范供应商有限公司%1").arg(i), i % 10 == 3 ? "2" : "1"});
    return r;
  }();
  return rows;
}

// One caption for each of the four row columns, shared by both views.
const QStringList kCaptions{QString::fromUtf8("供应商编号"), QString::fromUtf8("简称"), QString::fromUtf8("全称"),
                            QString::fromUtf8("状态")};
// What the user types, one character after another: "V", "V4", ... "V4321".
const QStringList kTyping{"V", "V4", "V43", "V432", "V4321"};

// The raw baseline: the same rows in a standard item model.
struct TRawView {
  // Declared as model, then proxy, then view, so the view is destroyed first and the proxy before
  // its source model.
  QStandardItemModel model;
  QSortFilterProxyModel proxy;
  QTableView view;
  TRawView() {
    model.setHorizontalHeaderLabels(kCaptions);
    for (const QStringList& row : Suppliers()) {
      QList<QStandardItem*> items;
      // `appendRow` hands these items to the model, which deletes them.
      for (const QString& text : row) items << new QStandardItem(text);
      model.appendRow(items);
    }
    proxy.setSourceModel(&model);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Column -1 makes the proxy match its fixed string against every column, as the lookup window
    // is compared across all columns.
    proxy.setFilterKeyColumn(-1);
    view.setModel(&proxy);
    view.resize(560, 420);
  }
};

// Each iteration builds, shows, lays out and destroys a window, so construction and teardown are
// both timed.
void BM_OpenLookupWindow(benchmark::State& state) {
  for (auto _ : state) {
    TLookupWindow window(nullptr, "PURMA", kCaptions, Suppliers(), "");
    window.show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(window.VisibleRowCount());
  }
}

void BM_OpenRawTableView(benchmark::State& state) {
  for (auto _ : state) {
    TRawView raw;
    raw.view.show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(raw.proxy.rowCount());
  }
}

// The window is built once, outside the timing. Each iteration types the five texts, handling
// events after each one, checks that one row is left, then clears the filter. The clearing is
// timed as well.
void BM_TypeIntoLookupWindow(benchmark::State& state) {
  TLookupWindow window(nullptr, "PURMA", kCaptions, Suppliers(), "");
  window.show();
  QApplication::processEvents();
  for (auto _ : state) {
    for (const QString& text : kTyping) {
      window.SetFilterText(text);
      QApplication::processEvents();
    }
    if (window.VisibleRowCount() != 1) state.SkipWithError("the filter did not narrow to one row");
    window.SetFilterText("");
  }
}

void BM_TypeIntoRawTableView(benchmark::State& state) {
  TRawView raw;
  raw.view.show();
  QApplication::processEvents();
  for (auto _ : state) {
    for (const QString& text : kTyping) {
      raw.proxy.setFilterFixedString(text);
      QApplication::processEvents();
    }
    // The same one-row check as the lookup window, so a baseline that filters differently is
    // reported as an error instead of being compared.
    if (raw.proxy.rowCount() != 1) state.SkipWithError("the filter did not narrow to one row");
    raw.proxy.setFilterFixedString("");
  }
}

BENCHMARK(BM_OpenLookupWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenRawTableView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeIntoLookupWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeIntoRawTableView)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The last argument 0 keeps any platform already set in the environment; otherwise Qt runs
  // offscreen.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The `QApplication` must exist before any benchmark creates a widget.
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Wall-clock time is used here, since event handling and painting are part of what is measured.
  TRatioReporter reporter(TRatioReporter::RealTime);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nratios (lookup window time / raw QTableView + QSortFilterProxyModel time, %d rows)\n", kSuppliers);
  std::printf("  opening                      %6.2f\n", reporter.Ratio("BM_OpenLookupWindow", "BM_OpenRawTableView"));
  std::printf("  typing a code (5 keystrokes) %6.2f\n",
              reporter.Ratio("BM_TypeIntoLookupWindow", "BM_TypeIntoRawTableView"));
  benchmark::Shutdown();
  return 0;
}
