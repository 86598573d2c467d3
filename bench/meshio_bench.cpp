// Binary STL of 500k triangles: reading and writing through the mesh files
// against a bare fread/fwrite of the same bytes (goal: under 2x). Prints the
// ratios after the runs. Reading builds the whole editable mesh with its
// adjacency, which the bare read does not.
#include "engine_types/mesh/meshFiles.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

namespace {

using namespace NUX::MESH;
namespace fs = std::filesystem;

// A wavy grid of about `triangles` triangles.
editMesh wavyGrid(NUX::ulong32 triangles)
{
    const auto n = NUX::ulong32(std::sqrt(triangles / 2.0));
    editMesh m;
    for (NUX::ulong32 j = 0; j <= n; ++j)
        for (NUX::ulong32 i = 0; i <= n; ++i)
            m.addVertex({float(i), float(j), std::sin(0.1f * float(i)) * std::cos(0.1f * float(j))});
    for (NUX::ulong32 j = 0; j < n; ++j)
        for (NUX::ulong32 i = 0; i < n; ++i) {
            const NUX::ulong32 a = j * (n + 1) + i;
            m.addTriFace(a, a + 1, a + n + 2);
            m.addTriFace(a, a + n + 2, a + n + 1);
        }
    return m;
}

const fs::path& stlPath()
{
    static const fs::path p = [] {
        fs::path path = fs::temp_directory_path() / ("nux_meshio_bench_" + std::to_string(::getpid()) + ".stl");
        FILES::writeStl(wavyGrid(500000), path, true);
        return path;
    }();
    return p;
}

void BM_readStlBinary(benchmark::State& state)
{
    stlPath(); // the file is made before the clock starts
    for (auto _ : state) {
        editMesh m;
        benchmark::DoNotOptimize(FILES::readStl(m, stlPath(), state.range(0) != 0));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fs::file_size(stlPath())));
}
BENCHMARK(BM_readStlBinary)->Arg(0)->Arg(1)->ArgName("merge")->Unit(benchmark::kMillisecond);

void BM_freadSameBytes(benchmark::State& state)
{
    std::string buffer(fs::file_size(stlPath()), '\0');
    for (auto _ : state) {
        std::FILE* f = std::fopen(stlPath().c_str(), "rb");
        benchmark::DoNotOptimize(std::fread(buffer.data(), 1, buffer.size(), f));
        std::fclose(f);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(buffer.size()));
}
BENCHMARK(BM_freadSameBytes)->Unit(benchmark::kMillisecond);

void BM_writeStlBinary(benchmark::State& state)
{
    editMesh m;
    FILES::readStl(m, stlPath(), true);
    const fs::path out = stlPath().string() + ".out";
    for (auto _ : state) benchmark::DoNotOptimize(FILES::writeStl(m, out, true));
    fs::remove(out);
}
BENCHMARK(BM_writeStlBinary)->Unit(benchmark::kMillisecond);

void BM_fwriteSameBytes(benchmark::State& state)
{
    std::string buffer(fs::file_size(stlPath()), '\1');
    const fs::path out = stlPath().string() + ".raw";
    for (auto _ : state) {
        std::FILE* f = std::fopen(out.c_str(), "wb");
        benchmark::DoNotOptimize(std::fwrite(buffer.data(), 1, buffer.size(), f));
        std::fclose(f);
    }
    fs::remove(out);
}
BENCHMARK(BM_fwriteSameBytes)->Unit(benchmark::kMillisecond);

class ratioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void printRatios() const
    {
        auto ratio = [&](const char* ours, const char* bare) {
            const auto a = times_.find(ours), b = times_.find(bare);
            if (a == times_.end() || b == times_.end() || b->second <= 0) return;
            std::printf("ratio %s / %s: %.1fx (goal under 2x)\n", ours, bare, a->second / b->second);
        };
        ratio("BM_readStlBinary/merge:0", "BM_freadSameBytes");
        ratio("BM_readStlBinary/merge:1", "BM_freadSameBytes");
        ratio("BM_writeStlBinary", "BM_fwriteSameBytes");
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    ratioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    fs::remove(stlPath());
    return 0;
}
