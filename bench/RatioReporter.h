// The console reporter of our benchmark programs. Besides printing each run
// as usual it remembers the run's time per iteration by name, so that a
// program can print, after the runs, how its measurements compare with the
// baselines measured beside them in the same run.
#pragma once

#include <benchmark/benchmark.h>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

class TRatioReporter : public benchmark::ConsoleReporter {
 public:
  enum TClock { CpuTime, RealTime };

  explicit TRatioReporter(TClock clock = CpuTime) : FClock(clock) {}

  // Runs are named by function and arguments ("BM_Packet/2"); options such
  // as a fixed iteration count or minimum time are not part of the name.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      // Of repeated runs the fastest counts: what a busy machine adds to a
      // run is never negative, so the minimum is the least disturbed one.
      TTimes times{run.GetAdjustedCPUTime(), run.GetAdjustedRealTime()};
      auto [slot, fresh] = FTimes.try_emplace(name, times);
      if (!fresh) slot->second = {std::min(slot->second.Cpu, times.Cpu), std::min(slot->second.Real, times.Real)};
      for (const auto& [counter, value] : run.counters) FCounters[name + "#" + counter] = value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // 0 when a benchmark did not run (filtered out or failed).
  double Time(const std::string& name) const { return Time(name, FClock); }
  double Time(const std::string& name, TClock clock) const {
    auto found = FTimes.find(name);
    if (found == FTimes.end()) return 0.0;
    return clock == CpuTime ? found->second.Cpu : found->second.Real;
  }

  // A user counter of a run; 0 when the run or the counter is missing.
  double Counter(const std::string& name, const std::string& counter) const {
    auto found = FCounters.find(name + "#" + counter);
    return found == FCounters.end() ? 0.0 : static_cast<double>(found->second);
  }

  // measured / baseline; 0 when either did not run.
  double Ratio(const std::string& measured, const std::string& baseline) const {
    return Ratio(measured, baseline, FClock);
  }
  // The same on a given clock: CPU time for single-threaded work, which a
  // busy machine's other processes do not inflate.
  double Ratio(const std::string& measured, const std::string& baseline, TClock clock) const {
    double below = Time(baseline, clock);
    return below > 0 ? Time(measured, clock) / below : 0.0;
  }

 private:
  struct TTimes {
    double Cpu;
    double Real;
  };
  TClock FClock;
  std::map<std::string, TTimes> FTimes;
  std::map<std::string, double> FCounters;
};

// The main of a benchmark program: runs the registered benchmarks under a
// ratio reporter, then hands it to printRatios.
template <typename Print>
int RunBenchmarksWithRatios(int argc, char** argv, Print printRatios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
