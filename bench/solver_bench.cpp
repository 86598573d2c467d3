// Factorisation and solve of the gingiva deformation system at about 20k,
// 80k and 300k vertices: the plug-in's driver (assembly of A, transpose,
// normal matrix, Cholesky factor, three right-hand sides) against bare
// CHOLMOD calls on the same matrix (with CHOLMOD's default ordering choice,
// and with AMD or METIS alone; the solver's thread count), and against
// Eigen's SimplicialLLT for reference. The 1.2M case is a fine full-arch
// scan: there CHOLMOD's default turns to METIS, whose analysis costs more
// than its smaller factor saves. Every iteration runs the whole path;
// the seconds of analyse, factor and solve are counters, compared side by
// side with the whole path in the summary.
#include "bench/benchRatio.h"
#include "solver_plugin/lumo.h"
#include "tests/solver_plugin/testMesh.h"

#include <cholmod.h>
#include <omp.h>
#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace NUX::THIRD_PARTY::LUMO;
using NUX::ulong32;
using clock = std::chrono::steady_clock;

double secondsSince(clock::time_point t) { return std::chrono::duration<double>(clock::now() - t).count(); }

// Seconds per phase, summed over the iterations and reported per iteration.
struct phaseClock {
    double assemble = 0, analyse = 0, factor = 0, solve = 0;
    void report(benchmark::State& state) const
    {
        state.counters["assemble"] = benchmark::Counter(assemble, benchmark::Counter::kAvgIterations);
        state.counters["analyse"] = benchmark::Counter(analyse, benchmark::Counter::kAvgIterations);
        state.counters["factor"] = benchmark::Counter(factor, benchmark::Counter::kAvgIterations);
        state.counters["solve"] = benchmark::Counter(solve, benchmark::Counter::kAvgIterations);
    }
};

// The bare calls run with the plug-in's settings: its thread count, and with
// one thread no active parallel region (CHOLMOD's fixed-size teams included).
struct threadScope {
    int previous = omp_get_max_threads();
    int levels = omp_get_max_active_levels();
    threadScope()
    {
        omp_set_num_threads(sparseSystem::solverThreads());
        if (sparseSystem::solverThreads() == 1) omp_set_max_active_levels(0);
    }
    ~threadScope()
    {
        omp_set_max_active_levels(levels);
        omp_set_num_threads(previous);
    }
};

struct sizeCase {
    const char* name;
    int along;
    int across;
};
constexpr sizeCase sizes[] = {{"20k", 500, 40}, {"80k", 1000, 80}, {"300k", 2000, 150}, {"1.2M", 4000, 300}};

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
    phaseClock phases;
    for (auto _ : state) {
        system.setEntry(0, 0, d.A.values[0]); // drops A, At, AtA and the factor
        if (!system.factor()) {
            state.SkipWithError("plug-in driver failed");
            break;
        }
        const auto t = clock::now();
        if (!system.solve(d.rhs.data(), x.data())) {
            state.SkipWithError("plug-in solve failed");
            break;
        }
        phases.solve += secondsSince(t);
        phases.assemble += system.lastFactorTimes().assemble;
        phases.analyse += system.lastFactorTimes().analyse;
        phases.factor += system.lastFactorTimes().factorise;
        benchmark::DoNotOptimize(x.data());
    }
    phases.report(state);
}

// CHOLMOD with its default ordering choice (AMD, then METIS and NESDIS when
// AMD's fill looks poor), or with one ordering only.
void bareCholmod(benchmark::State& state, const sizeCase& size, int ordering)
{
    const deformationSystem& d = systemOf(size);
    const threadScope threads;
    cholmod_common c;
    cholmod_start(&c);
    if (ordering >= 0) {
        c.nmethods = 1;
        c.method[0].ordering = ordering;
        c.postorder = 1;
    }
    cholmod_sparse* A = cholmod_allocate_sparse(d.A.rows, d.A.columns, d.A.nonZeros(), 1, 1, 0, CHOLMOD_REAL, &c);
    std::copy(d.A.colptr.begin(), d.A.colptr.end(), static_cast<int*>(A->p));
    std::copy(d.A.rowind.begin(), d.A.rowind.end(), static_cast<int*>(A->i));
    std::copy(d.A.values.begin(), d.A.values.end(), static_cast<double*>(A->x));
    cholmod_dense* b = cholmod_allocate_dense(d.A.rows, 3, d.A.rows, CHOLMOD_REAL, &c);
    std::copy(d.rhs.begin(), d.rhs.end(), static_cast<double*>(b->x));
    phaseClock phases;
    for (auto _ : state) {
        // The same steps as the plug-in: At, the lower triangle of At*A, its
        // analysis and factor, then At*b and the solve.
        auto t = clock::now();
        cholmod_sparse* At = cholmod_transpose(A, 1, &c);
        cholmod_sparse* AtA = cholmod_aat(At, nullptr, 0, 1, &c);
        cholmod_sparse* lower = cholmod_copy(AtA, -1, 1, &c);
        phases.assemble += secondsSince(t);
        t = clock::now();
        cholmod_factor* L = cholmod_analyze(lower, &c);
        phases.analyse += secondsSince(t);
        t = clock::now();
        cholmod_factorize(lower, L, &c);
        phases.factor += secondsSince(t);
        t = clock::now();
        cholmod_dense* Atb = cholmod_zeros(d.A.columns, 3, CHOLMOD_REAL, &c);
        double one[2] = {1, 0};
        double zero[2] = {0, 0};
        cholmod_sdmult(At, 0, one, zero, b, Atb, &c);
        cholmod_dense* x = cholmod_solve(CHOLMOD_A, L, Atb, &c);
        phases.solve += secondsSince(t);
        if (c.status != CHOLMOD_OK || x == nullptr) {
            state.SkipWithError("CHOLMOD failed");
        }
        cholmod_free_sparse(&lower, &c);
        cholmod_free_sparse(&AtA, &c);
        benchmark::DoNotOptimize(x);
        cholmod_free_dense(&x, &c);
        cholmod_free_dense(&Atb, &c);
        cholmod_free_factor(&L, &c);
        cholmod_free_sparse(&At, &c);
    }
    cholmod_free_dense(&b, &c);
    cholmod_free_sparse(&A, &c);
    cholmod_finish(&c);
    phases.report(state);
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

} // namespace

int main(int argc, char** argv)
{
    std::printf("CHOLMOD and BLAS threads: %d\n", sparseSystem::solverThreads());
    for (const sizeCase& size : sizes) {
        const std::string suffix = std::string("/") + size.name;
        auto unit = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); };
        unit(benchmark::RegisterBenchmark(("solver/ours" + suffix).c_str(), pluginDriver, size));
        unit(benchmark::RegisterBenchmark(("solver/bare" + suffix).c_str(), bareCholmod, size, -1));
        unit(benchmark::RegisterBenchmark(("solver/bare-amd" + suffix).c_str(), bareCholmod, size, CHOLMOD_AMD));
        unit(benchmark::RegisterBenchmark(("solver/bare-metis" + suffix).c_str(), bareCholmod, size, CHOLMOD_METIS));
        if (size.along <= 2000) unit(benchmark::RegisterBenchmark(("solver/eigen" + suffix).c_str(), eigenLLT, size));
        // Phases against CHOLMOD with the same (AMD) ordering; the whole path
        // also against CHOLMOD's default choice, which it must never trail.
        const std::string ours = "solver/ours" + suffix, amd = "solver/bare-amd" + suffix;
        const std::string label = "solver " + std::string(size.name);
        benchRatio::compare(label + " analyse: plug-in / CHOLMOD AMD", ours, amd, 1.2, "analyse");
        benchRatio::compare(label + " factor: plug-in / CHOLMOD AMD", ours, amd, 1.2, "factor");
        benchRatio::compare(label + " solve: plug-in / CHOLMOD AMD", ours, amd, 1.2, "solve");
        benchRatio::compare(label + " whole path: plug-in / CHOLMOD AMD", ours, amd, 1.2);
        benchRatio::compare(label + " whole path: plug-in / CHOLMOD default", ours, "solver/bare" + suffix, 1.2);
        benchRatio::compare(label + " whole path: plug-in / CHOLMOD METIS", ours, "solver/bare-metis" + suffix, 0);
        // Whichever ordering bare CHOLMOD does best with at this size.
        benchRatio::compare(label + " whole path: plug-in / best CHOLMOD ordering", ours,
                            "solver/bare" + suffix + "|" + amd + "|solver/bare-metis" + suffix, 1.5);
        if (size.along <= 2000)
            benchRatio::compare("solver " + std::string(size.name) + " whole path: plug-in / Eigen LLT", ours,
                                "solver/eigen" + suffix, 0);
    }
    return benchRatio::run(argc, argv);
}
