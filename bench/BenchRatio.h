#pragma once
// Runs the registered benchmarks and prints, for each pair (measured, baseline), the ratio
// of their times per iteration: absolute times on shared machines are noisy, ratios less so.
// A benchmark run with repetitions counts with the median of its repetitions, and its
// figure also gives the range of the ratios of the repetitions taken pairwise (the k-th of
// the measured case against the k-th of the baseline).
//
// Every figure is also printed as one line that a script can read:
//   FIGURE <tab> name <tab> project <tab> baseline <tab> ratio <tab> limit|- <tab> ok|OVER [<tab> min <tab> max]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace QuillBench {

// Keeps each benchmark's real time per iteration (in nanoseconds) and its counters, under the benchmark's
// name without the repetition and aggregate suffixes: the median when it was repeated, and
// every repetition's value. Repeated benchmarks show only their aggregates on the console.
class FigureReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        for (const Run& r : runs) {
            const bool repeated = r.repetitions > 1;
            if (!repeated || r.run_type == Run::RT_Aggregate) shown.push_back(r);
            if (r.error_occurred) continue;
            const std::string name = r.run_name.str();
            const double ns = r.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(r.time_unit);
            if (r.run_type == Run::RT_Iteration) {
                samples_[name].push_back(ns);
                for (const auto& [counter, value] : r.counters) samples_[name + " " + counter].push_back(value.value);
            }
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (!median && repeated) continue;
            if (r.run_type == Run::RT_Aggregate && !median) continue;
            times_[name] = ns;
            for (const auto& [counter, value] : r.counters) counters_[name + " " + counter] = value.value;
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    }
    // 0 when the benchmark did not run (filtered out, or failed).
    double Time(const std::string& name) const { return Find(times_, name); }
    double Counter(const std::string& name, const std::string& counter) const { return Find(counters_, name + " " + counter); }
    // Every repetition's time (or counter), in the order they ran.
    std::vector<double> Times(const std::string& name) const { return FindAll(name); }
    std::vector<double> Counters(const std::string& name, const std::string& counter) const { return FindAll(name + " " + counter); }

private:
    static double Find(const std::map<std::string, double>& m, const std::string& key) {
        auto it = m.find(key);
        return it == m.end() ? 0 : it->second;
    }
    std::vector<double> FindAll(const std::string& key) const {
        auto it = samples_.find(key);
        return it == samples_.end() ? std::vector<double>{} : it->second;
    }
    std::map<std::string, double> times_, counters_;
    std::map<std::string, std::vector<double>> samples_;
};

// The smallest and largest of the pairwise ratios project[k] / baseline[k]; {0, 0} unless
// both have the same number (above one) of values.
inline std::pair<double, double> RatioRange(const std::vector<double>& project, const std::vector<double>& baseline) {
    if (project.size() < 2 || project.size() != baseline.size()) return {0, 0};
    double lo = 0, hi = 0;
    for (size_t k = 0; k < project.size(); ++k) {
        if (baseline[k] <= 0) return {0, 0};
        const double r = project[k] / baseline[k];
        lo = k == 0 ? r : std::min(lo, r);
        hi = k == 0 ? r : std::max(hi, r);
    }
    return {lo, hi};
}

// Prints one figure: the project's value against the baseline's, ratio project / baseline,
// with the range of the repetitions' ratios when given. Returns true when the ratio is over
// its limit (limit 0: report only). Nothing is printed when either value is missing.
inline bool PrintFigure(const std::string& name, double project, double baseline, double limit = 0, const char* unit = "",
                        std::pair<double, double> range = {0, 0}) {
    if (project <= 0 || baseline <= 0) return false;
    const double ratio = project / baseline;
    const bool over = limit > 0 && ratio > limit;
    char spread[64] = "";
    if (range.first > 0) std::snprintf(spread, sizeof spread, " (%.2f-%.2f)", range.first, range.second);
    std::printf("%-60s %12.4g %-3s vs %12.4g %-3s  ratio %6.2f%s%s\n", name.c_str(), project, unit, baseline, unit, ratio, spread,
                over ? "  OVER" : "");
    std::printf("FIGURE\t%s\t%.6g\t%.6g\t%.4f\t%s\t%s", name.c_str(), project, baseline, ratio,
                limit > 0 ? std::to_string(limit).c_str() : "-", over ? "OVER" : "ok");
    if (range.first > 0) std::printf("\t%.4f\t%.4f", range.first, range.second);
    std::printf("\n");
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

// How a benchmark program runs its cases.
enum class Order {
    AsRegistered,
    // The cases and their repetitions in random order: a drift of the shared machine's load
    // should not fall on one side of a ratio.
    Interleaved,
};

// Initialises Google Benchmark with the program's arguments; Interleaved adds random
// interleaving (a --benchmark_enable_random_interleaving on the command line still wins).
inline void Initialize(int argc, char** argv, Order order) {
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (order == Order::Interleaved && !args.empty()) args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
}

inline int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios, Order order = Order::AsRegistered) {
    Initialize(argc, argv, order);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    int over = 0;
    for (const Ratio& r : ratios)
        if (r.baseline.empty()) PrintValue(r.measured, reporter.Time(r.measured), "ns");
        else over += PrintFigure(r.measured + " / " + r.baseline, reporter.Time(r.measured), reporter.Time(r.baseline), r.limit,
                            "ns", RatioRange(reporter.Times(r.measured), reporter.Times(r.baseline)));
    benchmark::Shutdown();
    if (over) std::printf("%d ratio(s) over their limit\n", over);
    return over ? 1 : 0;
}

}  // namespace QuillBench
