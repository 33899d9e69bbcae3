#pragma once
// Runs the registered benchmarks and prints, for each pair (measured, baseline), the ratio
// of their times per iteration: absolute times on shared machines are noisy, ratios less so.
// A benchmark run with repetitions counts with the median of its repetitions.
//
// Every figure is also printed as one line that a script can read:
//   FIGURE <tab> name <tab> project <tab> baseline <tab> ratio <tab> limit|- <tab> ok|OVER
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace QuillBench {

// Keeps each benchmark's real time per iteration (in nanoseconds) and its counters, under the benchmark's
// name without the repetition and aggregate suffixes: the median when it was repeated.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            if (!median && !single) continue;
            const std::string name = r.run_name.str();
            times_[name] = r.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);  // in ns
            for (const auto& [counter, value] : r.counters) counters_[name + " " + counter] = value.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // 0 when the benchmark did not run (filtered out, or failed).
    double Time(const std::string& name) const { return Find(times_, name); }
    double Counter(const std::string& name, const std::string& counter) const { return Find(counters_, name + " " + counter); }

private:
    static double Find(const std::map<std::string, double>& m, const std::string& key) {
        auto it = m.find(key);
        return it == m.end() ? 0 : it->second;
    }
    std::map<std::string, double> times_, counters_;
};

// Prints one figure: the project's value against the baseline's, ratio project / baseline.
// Returns true when the ratio is over its limit (limit 0: report only). Nothing is printed
// when either value is missing.
inline bool PrintFigure(const std::string& name, double project, double baseline, double limit = 0,
                        const char* unit = "") {
    if (project <= 0 || baseline <= 0) return false;
    const double ratio = project / baseline;
    const bool over = limit > 0 && ratio > limit;
    std::printf("%-60s %12.4g %-3s vs %12.4g %-3s  ratio %6.2f%s\n", name.c_str(), project, unit, baseline, unit, ratio,
                over ? "  OVER" : "");
    std::printf("FIGURE\t%s\t%.6g\t%.6g\t%.4f\t%s\t%s\n", name.c_str(), project, baseline, ratio,
                limit > 0 ? std::to_string(limit).c_str() : "-", over ? "OVER" : "ok");
    return over;
}

// A figure without a baseline (an absolute time that a target names).
inline void PrintValue(const std::string& name, double value, const char* unit = "") {
    if (value <= 0) return;
    std::printf("%-60s %12.4g %s\n", name.c_str(), value, unit);
    std::printf("FIGURE\t%s\t%.6g\t-\t-\t-\tok\n", name.c_str(), value);
}

// pairs: {measured, baseline, limit}; limit 0 means "report only". A ratio over its limit
// is marked OVER and the program exits with 1. An empty baseline prints the measured
// time alone.
struct Ratio {
    std::string measured, baseline;
    double limit;
};

inline int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios) {
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    int over = 0;
    for (const Ratio& r : ratios)
        if (r.baseline.empty()) PrintValue(r.measured, reporter.Time(r.measured), "ns");
        else over += PrintFigure(r.measured + " / " + r.baseline, reporter.Time(r.measured), reporter.Time(r.baseline), r.limit,
                            "ns");
    benchmark::Shutdown();
    if (over) std::printf("%d ratio(s) over their limit\n", over);
    return over ? 1 : 0;
}

}  // namespace QuillBench
