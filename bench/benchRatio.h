// Console reporter that also prints, after the runs, the time ratio of each
// "<name>/ours" benchmark to its "<name>/bare" twin.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

class ratioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void printRatios() const
    {
        for (const auto& [name, t] : times_) {
            const auto cut = name.find("/ours");
            if (cut == std::string::npos) continue;
            const std::string bare = name.substr(0, cut) + "/bare" + name.substr(cut + 5);
            const auto it = times_.find(bare);
            if (it == times_.end() || it->second <= 0) continue;
            std::printf("ratio %s: %.2fx (target under 1.5x)\n", name.substr(0, cut).c_str(), t / it->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

inline int runWithRatios(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
