#pragma once
// Runs the registered benchmarks and prints, for each pair (measured, baseline), the ratio
// of their times per iteration: absolute times on shared machines are noisy, ratios less so.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace QuillBench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (!r.error_occurred) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    double Time(const std::string& name) const {
        auto it = times_.find(name);
        return it == times_.end() ? 0 : it->second;
    }

private:
    std::map<std::string, double> times_;
};

// pairs: {measured, baseline, limit}; limit 0 means "report only". A ratio over its limit
// is marked OVER and the program exits with 1.
struct Ratio {
    std::string measured, baseline;
    double limit;
};

inline int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-48s %-40s %8s %8s\n", "measured", "baseline", "ratio", "limit");
    int over = 0;
    for (const Ratio& r : ratios) {
        double m = reporter.Time(r.measured), b = reporter.Time(r.baseline);
        if (m <= 0 || b <= 0) continue;
        const bool isOver = r.limit > 0 && m / b > r.limit;
        over += isOver;
        std::printf("%-48s %-40s %8.2f %8s%s\n", r.measured.c_str(), r.baseline.c_str(), m / b,
                    r.limit > 0 ? std::to_string(r.limit).substr(0, 4).c_str() : "-", isOver ? "  OVER" : "");
    }
    benchmark::Shutdown();
    if (over) std::printf("%d ratio(s) over their limit\n", over);
    return over ? 1 : 0;
}

}  // namespace QuillBench
