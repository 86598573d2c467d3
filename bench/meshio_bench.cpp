// Binary STL of 500k triangles and of a synthetic arch of 1.6M triangles
// (as a scan reaches). Reading: the mesh files' reader (welding corners into
// vertices) against a lean reader written here that reads the file whole and
// welds with a hash map, both from the page cache (goal: no slower, and at
// least 15 million triangles a second). The same read once in a fresh
// process, as opening a case does, on arches of 100k and 1.6M triangles:
// the CPU time of the read in the child, where every page the mesh fills
// is new to the process. Writing: the mesh files' writer against one fwrite
// of the same bytes, on the grid and on arches of 100k and 1.6M triangles
// (goal: under 2x).
#include "bench/benchRatio.h"
#include "engine_types/mesh/meshFiles.h"
#include "testing/archGenerator.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <ctime>
#include <unistd.h>
#include <unordered_map>
#include <vector>

extern char** environ;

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

fs::path archFile(NUX::ulong32 triangles)
{
    return fs::temp_directory_path() /
           ("nux_meshio_bench_arch_" + std::to_string(::getpid()) + "_" + std::to_string(triangles) + ".stl");
}

std::vector<fs::path>& madeArches()
{
    static std::vector<fs::path> all;
    return all;
}

// The lower arch made for about `triangles` triangles (1.6M: scan density),
// written by the mesh files' writer.
const fs::path& archPath(NUX::ulong32 triangles = 1600000)
{
    static std::map<NUX::ulong32, fs::path> made;
    auto it = made.find(triangles);
    if (it != made.end()) return it->second;
    NUX::fixtures::archParams a;
    a.seed = 5;
    a.kind = NUX::fixtures::archKind::model;
    a.targetTriangles = triangles;
    const NUX::fixtures::fixtureMesh arch = NUX::fixtures::archGenerator(a).arch(NUX::fixtures::jaw::lower).mesh;
    editMesh m;
    m.vertexReserve(NUX::ulong32(arch.vertices.size()));
    m.facesReserve(NUX::ulong32(arch.faces.size()));
    for (const auto& v : arch.vertices) m.addVertex({v.x, v.y, v.z});
    for (const auto& t : arch.faces) m.addTriFace(t[0], t[1], t[2]);
    fs::path path = archFile(triangles);
    FILES::writeStl(m, path, true);
    madeArches().push_back(path);
    return made.emplace(triangles, path).first->second;
}

// The file a run reads or writes: the arch when its argument `at` is not 0.
const fs::path& pathOf(const benchmark::State& state, int at) { return state.range(at) != 0 ? archPath() : stlPath(); }

// The file a write copies: the grid for 0, else the arch of that many triangles.
const fs::path& writtenPath(const benchmark::State& state)
{
    return state.range(0) != 0 ? archPath(NUX::ulong32(state.range(0))) : stlPath();
}

std::uint32_t triangleCount(const fs::path& path)
{
    return std::uint32_t((fs::file_size(path) - 84) / 50);
}

void countTriangles(benchmark::State& state, const fs::path& path)
{
    state.counters["Mtri/s"] = benchmark::Counter(double(triangleCount(path)) * 1e-6 * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

void countTriangles(benchmark::State& state)
{
    countTriangles(state, stlPath());
}

// What a lean STL reader does: the file in one read, then every corner
// looked up in a hash map of the positions seen so far.
struct leanMesh {
    std::vector<std::array<float, 3>> positions;
    std::vector<std::uint32_t> corners;
};

struct positionKey {
    std::uint32_t x, y, z;
    bool operator==(const positionKey&) const = default;
};

struct positionHash {
    std::size_t operator()(const positionKey& k) const
    {
        std::uint64_t h = k.x * 0x9E3779B97F4A7C15ull;
        h ^= (k.y + (h << 6) + (h >> 2)) * 0xBF58476D1CE4E5B9ull;
        h ^= k.z + (h << 6) + (h >> 2);
        return std::size_t(h * 0xD6E8FEB86659FD93ull);
    }
};

bool leanRead(const fs::path& path, leanMesh& out)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    std::vector<char> bytes(std::size_t(size > 0 ? size : 0));
    const bool read = std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    if (!read || bytes.size() < 84) return false;
    std::uint32_t n = 0;
    std::memcpy(&n, bytes.data() + 80, 4);
    if (84 + 50ull * n > bytes.size()) return false;
    std::unordered_map<positionKey, std::uint32_t, positionHash> index;
    index.reserve(n / 2 + 64);
    out.positions.clear();
    out.positions.reserve(n / 2 + 64);
    out.corners.resize(std::size_t(n) * 3);
    const char* p = bytes.data() + 84;
    for (std::uint32_t t = 0; t < n; ++t, p += 50) {
        float v[9];
        std::memcpy(v, p + 12, sizeof v);
        for (int c = 0; c < 3; ++c) {
            const float x = v[3 * c] + 0.0f, y = v[3 * c + 1] + 0.0f, z = v[3 * c + 2] + 0.0f;
            const positionKey key{std::bit_cast<std::uint32_t>(x), std::bit_cast<std::uint32_t>(y),
                                  std::bit_cast<std::uint32_t>(z)};
            const auto [it, added] = index.try_emplace(key, std::uint32_t(out.positions.size()));
            if (added) out.positions.push_back({x, y, z});
            out.corners[3 * std::size_t(t) + std::size_t(c)] = it->second;
        }
    }
    return true;
}

void readOurs(benchmark::State& state)
{
    const fs::path& path = pathOf(state, 1); // the file is made before the clock starts
    for (auto _ : state) {
        editMesh m;
        benchmark::DoNotOptimize(FILES::readStl(m, path, state.range(0) != 0));
    }
    countTriangles(state, path);
}
BENCHMARK(readOurs)
    ->Name("stl_read/ours")
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->ArgNames({"merge", "arch"})
    ->Unit(benchmark::kMillisecond);

void readLean(benchmark::State& state)
{
    const fs::path& path = pathOf(state, 0);
    for (auto _ : state) {
        leanMesh m;
        if (!leanRead(path, m)) state.SkipWithError("lean read failed");
        benchmark::DoNotOptimize(m.corners.data());
    }
    countTriangles(state, path);
}
BENCHMARK(readLean)->Name("stl_read/lean")->Arg(0)->Arg(1)->ArgName("arch")->Unit(benchmark::kMillisecond);

// The adjacency a reader used to build on every read, now built when first
// needed: how long that first need takes.
void readAndAdjacency(benchmark::State& state)
{
    stlPath();
    for (auto _ : state) {
        editMesh m;
        FILES::readStl(m, stlPath(), true);
        m.computeEVEF();
        benchmark::DoNotOptimize(m.en());
    }
    countTriangles(state);
}
BENCHMARK(readAndAdjacency)->Name("stl_read_adjacency/ours")->Unit(benchmark::kMillisecond);

double cpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// The child's side of a fresh-process read: reads `file` once, welding, and
// prints the CPU seconds the read took.
int readOnce(const char* file)
{
    editMesh m;
    const double t0 = cpuSeconds();
    const bool ok = FILES::readStl(m, file, true);
    const double seconds = cpuSeconds() - t0;
    benchmark::DoNotOptimize(m.fn());
    std::printf("%d %.9f\n", int(ok), seconds);
    return ok ? 0 : 1;
}

// Runs this executable again to read `file` once; false when it failed.
bool readFresh(const fs::path& file, double& seconds)
{
    int out[2];
    if (::pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    char flag[] = "--read-once";
    std::string f = file.string();
    char* args[] = {self.data(), flag, f.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char b[256];
    for (ssize_t n; (n = ::read(out[0], b, sizeof b)) > 0;) text.append(b, std::size_t(n));
    ::close(out[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    int ok = 0;
    return std::sscanf(text.c_str(), "%d %lf", &ok, &seconds) == 2 && ok == 1;
}

void readFreshOurs(benchmark::State& state)
{
    const fs::path& path = archPath(NUX::ulong32(state.range(0)));
    double total = 0;
    for (auto _ : state) {
        double seconds = 0;
        if (!readFresh(path, seconds)) {
            state.SkipWithError("the fresh process failed");
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["Mtri/s"] = double(triangleCount(path)) * 1e-6 * double(state.iterations()) / total;
}
BENCHMARK(readFreshOurs)
    ->Name("stl_read_fresh/ours")
    ->Arg(100000)
    ->Arg(1600000)
    ->ArgName("arch")
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void writeOurs(benchmark::State& state)
{
    const fs::path& path = writtenPath(state);
    editMesh m;
    FILES::readStl(m, path, true);
    const fs::path out = path.string() + ".out";
    for (auto _ : state) benchmark::DoNotOptimize(FILES::writeStl(m, out, true));
    fs::remove(out);
    countTriangles(state, path);
}
BENCHMARK(writeOurs)
    ->Name("stl_write/ours")
    ->Arg(0)
    ->Arg(100000)
    ->Arg(1600000)
    ->ArgName("arch")
    ->Unit(benchmark::kMillisecond);

void writeBare(benchmark::State& state)
{
    const fs::path& path = writtenPath(state);
    std::string bytes(fs::file_size(path), '\0');
    {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (f == nullptr || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) state.SkipWithError("read");
        if (f != nullptr) std::fclose(f);
    }
    const fs::path out = path.string() + ".raw";
    for (auto _ : state) {
        std::FILE* f = std::fopen(out.c_str(), "wb");
        benchmark::DoNotOptimize(std::fwrite(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
    }
    fs::remove(out);
    countTriangles(state, path);
}
BENCHMARK(writeBare)
    ->Name("stl_write/bare")
    ->Arg(0)
    ->Arg(100000)
    ->Arg(1600000)
    ->ArgName("arch")
    ->Unit(benchmark::kMillisecond);

// The same bytes made as durable as the writer makes them: one fwrite into a
// temporary, flushed to disk, renamed over the target.
void writeBareDurable(benchmark::State& state)
{
    std::string bytes(fs::file_size(stlPath()), '\0');
    {
        std::FILE* f = std::fopen(stlPath().c_str(), "rb");
        if (f == nullptr || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) state.SkipWithError("read");
        if (f != nullptr) std::fclose(f);
    }
    const fs::path out = stlPath().string() + ".durable";
    const fs::path temporary = stlPath().string() + ".durable.tmp";
    for (auto _ : state) {
        std::FILE* f = std::fopen(temporary.c_str(), "wb");
        benchmark::DoNotOptimize(std::fwrite(bytes.data(), 1, bytes.size(), f));
        std::fflush(f);
        ::fsync(::fileno(f));
        std::fclose(f);
        fs::rename(temporary, out);
    }
    fs::remove(out);
    countTriangles(state);
}
BENCHMARK(writeBareDurable)->Name("stl_write/bare_durable")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--read-once") == 0) return readOnce(argv[2]);
    benchRatio::compare("STL read (welding): ours / lean hash-map reader", "stl_read/ours/merge:1/arch:0",
                        "stl_read/lean/arch:0", 1.0);
    benchRatio::compare("STL read without welding: ours / lean reader", "stl_read/ours/merge:0/arch:0",
                        "stl_read/lean/arch:0", 0);
    benchRatio::compare("STL read then adjacency: ours / lean reader", "stl_read_adjacency/ours", "stl_read/lean/arch:0",
                        0);
    benchRatio::compare("STL read of the 1.6M arch (welding): ours / lean reader", "stl_read/ours/merge:1/arch:1",
                        "stl_read/lean/arch:1", 1.0);
    benchRatio::compare("STL write: ours / one fwrite of the bytes", "stl_write/ours/arch:0", "stl_write/bare/arch:0",
                        2.0);
    benchRatio::compare("STL write of the 100k arch: ours / one fwrite", "stl_write/ours/arch:100000",
                        "stl_write/bare/arch:100000", 2.0);
    benchRatio::compare("STL write of the 1.6M arch: ours / one fwrite", "stl_write/ours/arch:1600000",
                        "stl_write/bare/arch:1600000", 2.0);
    benchRatio::compare("STL write: ours / fwrite, fsync and rename", "stl_write/ours/arch:0", "stl_write/bare_durable",
                        0);
    benchRatio::atLeast("STL read (welding) rate", "stl_read/ours/merge:1/arch:0", "Mtri/s", 15.0, "M triangles/s");
    benchRatio::atLeast("STL read (welding) rate, 1.6M arch", "stl_read/ours/merge:1/arch:1", "Mtri/s", 15.0,
                        "M triangles/s");
    benchRatio::atLeast("STL read (welding) in a fresh process, 100k arch", "stl_read_fresh/ours/arch:100000",
                        "Mtri/s", 15.0, "M triangles/s");
    benchRatio::atLeast("STL read (welding) in a fresh process, 1.6M arch", "stl_read_fresh/ours/arch:1600000",
                        "Mtri/s", 15.0, "M triangles/s");
    const int r = benchRatio::run(argc, argv);
    std::error_code ignored;
    fs::remove(stlPath(), ignored);
    for (const fs::path& p : madeArches()) fs::remove(p, ignored);
    return r;
}
