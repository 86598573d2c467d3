// Factorisation and solve of the gingiva deformation system at about 20k,
// 80k and 300k vertices: the plug-in's driver (assembly of A, transpose,
// normal matrix, supernodal Cholesky with METIS, three right-hand sides)
// against a bare CHOLMOD call on the same matrix and against Eigen's
// SimplicialLLT. Prints plug-in / CHOLMOD (goal: under 1.5) and plug-in /
// Eigen per size.
#include "solver_plugin/lumo.h"
#include "tests/solver_plugin/testMesh.h"

#include <benchmark/benchmark.h>
#include <cholmod.h>
#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace NUX::THIRD_PARTY::LUMO;
using NUX::ulong32;

struct sizeCase {
    const char* name;
    int along;
    int across;
};
constexpr sizeCase sizes[] = {{"20k", 500, 40}, {"80k", 1000, 80}, {"300k", 2000, 150}};

// The deformation system of one gingiva: the matrix the plug-in assembled
// and the right-hand sides of one solve with a moved "tooth".
struct deformationSystem {
    int n = 0;
    ccsMatrix A;
    std::vector<double> rhs;
};

const deformationSystem& systemOf(const sizeCase& size)
{
    static std::map<std::string, std::unique_ptr<deformationSystem>> cache;
    auto& slot = cache[size.name];
    if (slot != nullptr) {
        return *slot;
    }
    NUX::TESTING::vectorMesh mesh = NUX::TESTING::makeHorseshoe(size.along, size.across);
    std::vector<ulong32> anchors;
    std::vector<ulong32> handles;
    for (int i = 0; i < size.along; ++i) {
        anchors.push_back(static_cast<ulong32>(i));
    }
    for (int j = size.across - size.across / 5; j < size.across; ++j) {
        for (int i = size.along * 2 / 5; i < size.along * 3 / 5; ++i) {
            handles.push_back(static_cast<ulong32>(j * size.along + i));
        }
    }
    lumo solver;
    solver.init();
    solver.setMesh(&mesh);
    if (!solver.precompute(handles, anchors)) {
        std::fprintf(stderr, "precompute failed for %s\n", size.name);
        std::abort();
    }
    for (const ulong32 v : handles) {
        mesh.positions[v][2] += 1.0f;
    }
    solver.solve(0);
    const lumoState& s = *solver.state();
    slot = std::make_unique<deformationSystem>();
    slot->n = static_cast<int>(mesh.positions.size());
    slot->A = *s.systems[s.currentSystem]->matrixA();
    slot->rhs = s.rhs;
    return *slot;
}

void pluginDriver(benchmark::State& state, const sizeCase& size)
{
    const deformationSystem& d = systemOf(size);
    sparseSystem system(d.A.rows, d.A.columns);
    for (int c = 0; c < d.A.columns; ++c) {
        for (int k = d.A.colptr[c]; k < d.A.colptr[c + 1]; ++k) {
            system.setEntry(d.A.rowind[k], c, d.A.values[k]);
        }
    }
    std::vector<double> x(3 * static_cast<std::size_t>(d.n));
    for (auto _ : state) {
        system.setEntry(0, 0, d.A.values[0]); // drops A, At, AtA and the factor
        if (!system.factor() || !system.solve(d.rhs.data(), x.data())) {
            state.SkipWithError("plug-in driver failed");
        }
        benchmark::DoNotOptimize(x.data());
    }
}

void bareCholmod(benchmark::State& state, const sizeCase& size)
{
    const deformationSystem& d = systemOf(size);
    cholmod_common c;
    cholmod_start(&c);
    c.nmethods = 1;
    c.method[0].ordering = CHOLMOD_METIS;
    c.postorder = 1;
    c.supernodal = CHOLMOD_SUPERNODAL;
    cholmod_sparse* A = cholmod_allocate_sparse(d.A.rows, d.A.columns, d.A.nonZeros(), 1, 1, 0, CHOLMOD_REAL, &c);
    std::copy(d.A.colptr.begin(), d.A.colptr.end(), static_cast<int*>(A->p));
    std::copy(d.A.rowind.begin(), d.A.rowind.end(), static_cast<int*>(A->i));
    std::copy(d.A.values.begin(), d.A.values.end(), static_cast<double*>(A->x));
    cholmod_dense* b = cholmod_allocate_dense(d.A.rows, 3, d.A.rows, CHOLMOD_REAL, &c);
    std::copy(d.rhs.begin(), d.rhs.end(), static_cast<double*>(b->x));
    for (auto _ : state) {
        // CHOLMOD factorises At*At' = At*A straight from the unsymmetric At.
        cholmod_sparse* At = cholmod_transpose(A, 1, &c);
        cholmod_factor* L = cholmod_analyze(At, &c);
        cholmod_factorize(At, L, &c);
        cholmod_dense* Atb = cholmod_zeros(d.A.columns, 3, CHOLMOD_REAL, &c);
        double one[2] = {1, 0};
        double zero[2] = {0, 0};
        cholmod_sdmult(At, 0, one, zero, b, Atb, &c);
        cholmod_dense* x = cholmod_solve(CHOLMOD_A, L, Atb, &c);
        if (c.status != CHOLMOD_OK || x == nullptr) {
            state.SkipWithError("CHOLMOD failed");
        }
        benchmark::DoNotOptimize(x);
        cholmod_free_dense(&x, &c);
        cholmod_free_dense(&Atb, &c);
        cholmod_free_factor(&L, &c);
        cholmod_free_sparse(&At, &c);
    }
    cholmod_free_dense(&b, &c);
    cholmod_free_sparse(&A, &c);
    cholmod_finish(&c);
}

void eigenLLT(benchmark::State& state, const sizeCase& size)
{
    const deformationSystem& d = systemOf(size);
    Eigen::Map<const Eigen::SparseMatrix<double>> A(d.A.rows, d.A.columns, d.A.nonZeros(), d.A.colptr.data(),
                                                     d.A.rowind.data(), d.A.values.data());
    const Eigen::Map<const Eigen::MatrixXd> b(d.rhs.data(), d.A.rows, 3);
    for (auto _ : state) {
        const Eigen::SparseMatrix<double> AtA = A.transpose() * A;
        Eigen::SimplicialLLT<Eigen::SparseMatrix<double>> llt(AtA);
        const Eigen::MatrixXd x = llt.solve(A.transpose() * b);
        if (llt.info() != Eigen::Success) {
            state.SkipWithError("Eigen failed");
        }
        benchmark::DoNotOptimize(x.data());
    }
}

class ratioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                seconds[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv)
{
    for (const sizeCase& size : sizes) {
        const std::string suffix = std::string("/") + size.name;
        benchmark::RegisterBenchmark(("plugin" + suffix).c_str(), pluginDriver, size)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("cholmod" + suffix).c_str(), bareCholmod, size)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("eigen" + suffix).c_str(), eigenLLT, size)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    ratioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-6s %22s %22s\n", "size", "plug-in / CHOLMOD", "plug-in / Eigen LLT");
    for (const sizeCase& size : sizes) {
        const std::string s = size.name;
        auto time = [&](const char* kind) {
            const auto it = reporter.seconds.find(kind + ("/" + s));
            return it == reporter.seconds.end() ? 0.0 : it->second;
        };
        const double plugin = time("plugin");
        const double bare = time("cholmod");
        const double eigen = time("eigen");
        if (plugin > 0.0 && bare > 0.0 && eigen > 0.0) {
            std::printf("%-6s %21.2fx %21.2fx%s\n", size.name, plugin / bare, plugin / eigen,
                        plugin / bare < 1.5 ? "" : "   (over the 1.5x goal)");
        }
    }
    return 0;
}
