// Side-by-side comparison for the benchmarks: each benchmark declares pairs
// (ours against a baseline run in the same process) with the goal the ratio
// must meet; after the runs one line per pair gives the ratio of the medians
// over the repetitions, with the smallest and largest ratio of one
// repetition's figures, and the goal beside it. Figures are the wall time
// per iteration, or a user counter (for example the seconds of one phase).
//
// Unless the command line says otherwise, every benchmark runs 5
// repetitions in random interleaving, so that a load that drifts during the
// run falls on both sides of a pair alike.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace benchRatio {

struct comparison {
    std::string label;   // what is compared, printed first
    std::string ours;    // benchmark name (function name and arguments)
    std::string bare;    // the baseline's benchmark name; several separated by '|': the fastest by median
    std::string counter; // user counter compared, empty for the wall time
    double goal = 1.0;   // the ratio ours / bare must not exceed this; 0: none
};

struct floor {
    std::string label;
    std::string benchmark;
    std::string counter;
    double minimum = 0; // the median of the counter must reach this
    std::string unit;
    bool ceiling = false; // instead: the median must not exceed `minimum`
};

inline std::vector<comparison>& comparisons()
{
    static std::vector<comparison> all;
    return all;
}

inline std::vector<floor>& floors()
{
    static std::vector<floor> all;
    return all;
}

// ours / bare by median, at most `goal`.
inline void compare(std::string label, std::string ours, std::string bare, double goal, std::string counter = {})
{
    comparisons().push_back({std::move(label), std::move(ours), std::move(bare), std::move(counter), goal});
}

// The median of a counter, at least `minimum`.
inline void atLeast(std::string label, std::string benchmark, std::string counter, double minimum, std::string unit)
{
    floors().push_back({std::move(label), std::move(benchmark), std::move(counter), minimum, std::move(unit)});
}

// The median of a counter, at most `maximum` (a time budget, say).
inline void atMost(std::string label, std::string benchmark, std::string counter, double maximum, std::string unit)
{
    floors().push_back({std::move(label), std::move(benchmark), std::move(counter), maximum, std::move(unit), true});
}

// The machine's load (1, 5 and 15 minutes) as /proc/loadavg gives it.
inline std::string loadAverage()
{
    char text[128] = {0};
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fgets(text, sizeof text, f) == nullptr) text[0] = 0;
        std::fclose(f);
    }
    std::string s(text);
    std::size_t spaces = 0, end = 0;
    for (; end < s.size() && spaces < 3; ++end) spaces += s[end] == ' ';
    s.resize(spaces == 3 ? end - 1 : s.size());
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s.empty() ? std::string("unknown") : s;
}

inline double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

class reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations == 0) continue;
            const std::string key = nameOf(r);
            samples_[key].push_back(r.real_accumulated_time / double(r.iterations));
            for (const auto& [name, c] : r.counters) samples_[key + "#" + name].push_back(c.value);
        }
    }

    // Prints the comparisons; the number of goals missed.
    int printSummary() const
    {
        int missed = 0;
        if (comparisons().empty() && floors().empty()) return 0;
        std::printf("\nRatios: median of ours / median of the baseline over the repetitions"
                    " [smallest .. largest ratio of one repetition]\n");
        std::size_t width = 0;
        for (const comparison& c : comparisons()) width = std::max(width, c.label.size());
        for (const floor& f : floors()) width = std::max(width, f.label.size());
        for (const comparison& c : comparisons()) {
            const std::vector<double>* a = find(c.ours, c.counter);
            const std::vector<double>* b = nullptr;
            std::string fastest;
            for (std::size_t start = 0; start <= c.bare.size();) {
                const std::size_t bar = std::min(c.bare.find('|', start), c.bare.size());
                const std::string name = c.bare.substr(start, bar - start);
                const std::vector<double>* candidate = find(name, c.counter);
                if (candidate != nullptr && (b == nullptr || median(*candidate) < median(*b))) {
                    b = candidate;
                    fastest = name;
                }
                start = bar + 1;
            }
            if (a == nullptr || b == nullptr || median(*b) <= 0) {
                std::printf("  %-*s  not measured\n", int(width), c.label.c_str());
                continue;
            }
            const double r = median(*a) / median(*b);
            double lo = 1e300, hi = 0;
            for (std::size_t i = 0; i < std::min(a->size(), b->size()); ++i) {
                if ((*b)[i] <= 0) continue;
                lo = std::min(lo, (*a)[i] / (*b)[i]);
                hi = std::max(hi, (*a)[i] / (*b)[i]);
            }
            const std::size_t n = std::min(a->size(), b->size());
            const std::string tail = c.bare.find('|') != std::string::npos ? "  fastest: " + fastest : std::string();
            if (c.goal <= 0) {
                std::printf("  %-*s  %6.2fx [%5.2f .. %5.2f]  for reference, no goal  (n=%zu)%s\n", int(width),
                            c.label.c_str(), r, lo, hi, n, tail.c_str());
                continue;
            }
            const bool met = r <= c.goal;
            missed += !met;
            std::printf("  %-*s  %6.2fx [%5.2f .. %5.2f]  goal at most %.2fx  %s  (n=%zu)%s\n", int(width),
                        c.label.c_str(), r, lo, hi, c.goal, met ? "met" : "MISSED", n, tail.c_str());
        }
        for (const floor& f : floors()) {
            const std::vector<double>* a = find(f.benchmark, f.counter);
            if (a == nullptr) {
                std::printf("  %-*s  not measured\n", int(width), f.label.c_str());
                continue;
            }
            const double m = median(*a);
            const auto [lo, hi] = std::minmax_element(a->begin(), a->end());
            const bool met = f.ceiling ? m <= f.minimum : m >= f.minimum;
            missed += !met;
            std::printf("  %-*s  %6.2f %s [%5.2f .. %5.2f]  goal at %s %.2f %s  %s  (n=%zu)\n", int(width),
                        f.label.c_str(), m, f.unit.c_str(), *lo, *hi, f.ceiling ? "most" : "least", f.minimum,
                        f.unit.c_str(),
                        met ? "met" : "MISSED", a->size());
        }
        return missed;
    }

private:
    static std::string nameOf(const Run& r)
    {
        const auto& n = r.run_name;
        return n.args.empty() ? n.function_name : n.function_name + "/" + n.args;
    }
    const std::vector<double>* find(const std::string& name, const std::string& counter) const
    {
        const auto it = samples_.find(counter.empty() ? name : name + "#" + counter);
        return it == samples_.end() || it->second.empty() ? nullptr : &it->second;
    }

    std::map<std::string, std::vector<double>> samples_;
};

// Runs the registered benchmarks with the summary after them. Always 0: a
// missed goal is a figure to read, not a failure of the run.
inline int run(int argc, char** argv, int repetitions = 5)
{
    std::vector<char*> args(argv, argv + argc);
    bool hasRepetitions = false, hasInterleaving = false;
    for (int i = 1; i < argc; ++i) {
        hasRepetitions = hasRepetitions || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
        hasInterleaving = hasInterleaving || std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
    }
    std::string rep = "--benchmark_repetitions=" + std::to_string(repetitions);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    if (!hasRepetitions) args.insert(args.begin() + 1, rep.data());
    if (!hasInterleaving) args.insert(args.begin() + 1, interleave.data());
    int n = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
    reporter r;
    const std::string before = loadAverage();
    benchmark::RunSpecifiedBenchmarks(&r);
    r.printSummary();
    std::printf("Load (1, 5, 15 min): %s before, %s after\n", before.c_str(), loadAverage().c_str());
    benchmark::Shutdown();
    return 0;
}

} // namespace benchRatio
