// The console reporter of our benchmark programs. Besides printing each run
// as usual it remembers the run's time per iteration by name, so that a
// program can print, after the runs, how its measurements compare with the
// baselines measured beside them in the same run.
#pragma once

#include <benchmark/benchmark.h>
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
      FTimes[name] = FClock == CpuTime ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
      for (const auto& [counter, value] : run.counters) FCounters[name + "#" + counter] = value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // 0 when a benchmark did not run (filtered out or failed).
  double Time(const std::string& name) const {
    auto found = FTimes.find(name);
    return found == FTimes.end() ? 0.0 : found->second;
  }

  // A user counter of a run; 0 when the run or the counter is missing.
  double Counter(const std::string& name, const std::string& counter) const {
    auto found = FCounters.find(name + "#" + counter);
    return found == FCounters.end() ? 0.0 : static_cast<double>(found->second);
  }

  // measured / baseline; 0 when either did not run.
  double Ratio(const std::string& measured, const std::string& baseline) const {
    double below = Time(baseline);
    return below > 0 ? Time(measured) / below : 0.0;
  }

 private:
  TClock FClock;
  std::map<std::string, double> FTimes;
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
