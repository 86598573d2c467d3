// Transition models of a staged treatment: both jaws of a synthetic patient
// of about 200000 triangles, one step of 30 stages in which every tooth
// moves 2.95 mm along x (the per-stage limit 0.1 mm gives 30 stages). The
// build (stage-count search, interpolation, one gingiva update and one stage
// mesh per stage) is compared with bare CHOLMOD solves of the same gingiva
// systems, one per stage and jaw: the Laplacian system of the gum with the
// same constrained vertices, factorised once outside the timing, then only
// back-substituted for three right-hand sides. Goal: the build at most 1.5
// times the bare solves. The stage meshes are made on worker threads beside
// the gum updates, so the ratio needs free cores: on a loaded machine it
// grows with the load.
#include "bench/benchRatio.h"
#include "engine_types/mesh/editMeshNode.h"
#include "setup/setupDescriptor.h"
#include "setup/timeLineDescriptor.h"
#include "setup/virtualSetupModifier.h"
#include "solver_plugin/lumo.h"
#include "tests/setup/gingivaJawFixture.h"

#include <chrono>
#include <cstdio>
#include <list>
#include <memory>

namespace {

constexpr int stages = 30;
constexpr float distance = 2.95f;

struct patient {
    setupDescriptor jaws[2];
};

const patient& fixturePatient()
{
    static const std::unique_ptr<patient> p = [] {
        auto made = std::make_unique<patient>();
        NUX::fixtures::archParams params;
        params.seed = 11;
        params.kind = NUX::fixtures::archKind::scan;
        params.targetTriangles = 100000;
        NUX::fixtures::archGenerator generator(params);
        for (int j = 0; j < 2; ++j) {
            const auto arch = generator.arch(j == 0 ? NUX::fixtures::jaw::upper : NUX::fixtures::jaw::lower);
            setupDescriptor& s = made->jaws[j];
            gingivaJawFixture::fillSetup(arch, s);
            auto& layer = s.virtualSetup.layers.emplace_back();
            layer.Caption.assign(1, u'1'); // "1" (assigned from the literal, GCC 12 warns of an overlap that cannot happen)
            const auto m = NUX::MATH::matrix4<float>::translation({distance, 0, 0});
            for (auto& st : layer.toothStates) {
                st.reset();
                st.transform(m);
            }
        }
        return made;
    }();
    return *p;
}

using seconds = std::chrono::duration<double>;

// phase 0: the bare solves of the 30 stages of both jaws; 1: the whole
// transition-model build of the same step.
void BM_transitionModels(benchmark::State& state)
{
    const patient& p = fixturePatient();
    for (auto _ : state) {
        setupDescriptor jaws[2] = {p.jaws[0], p.jaws[1]};
        std::unique_ptr<virtualSetupModifier> m[2];
        for (int j = 0; j < 2; ++j) {
            m[j] = std::make_unique<virtualSetupModifier>(std::uint64_t(j));
            m[j]->setup = &jaws[j];
            m[j]->virtualSetup = &jaws[j].virtualSetup;
            for (auto& st : m[j]->baseLayer.toothStates) st.reset();
            if (!m[j]->init()) {
                state.SkipWithError("precomputation failed");
                return;
            }
        }
        const auto t0 = std::chrono::steady_clock::now();
        std::size_t models = 0;
        timeLineDescriptor lines[2];
        if (state.range(0) == 0) {
            // The same gum systems, built and factorised by the solver
            // outside the timing; then the bare back-substitutions.
            NUX::THIRD_PARTY::LUMO::lumo solvers[2];
            std::vector<double> rhs[2], solution[2];
            for (int j = 0; j < 2; ++j) {
                std::vector<NUX::ulong32> handles;
                for (int t = 0; t < 16; ++t)
                    for (const auto& h : m[j]->gingiva.handles(t)) handles.push_back(h.vertex);
                solvers[j].init();
                solvers[j].setMesh(&m[j]->deformedNode);
                if (!solvers[j].precompute(handles, m[j]->gingiva.anchors())) {
                    state.SkipWithError("factorisation failed");
                    return;
                }
                const std::size_t n = m[j]->deformedNode.vn();
                rhs[j].assign(3 * n, 0.0);
                solution[j].assign(3 * n, 0.0);
                for (std::size_t v = 0; v < n; ++v)
                    for (int c = 0; c < 3; ++c) rhs[j][c * n + v] = m[j]->deformedNode.vPos(NUX::ulong32(v))[c];
            }
            const auto start = std::chrono::steady_clock::now();
            for (int j = 0; j < 2; ++j) {
                const auto& s = *solvers[j].state();
                auto* system = s.systems[std::size_t(s.currentSystem)].get();
                for (int k = 1; k <= stages; ++k) {
                    rhs[j][0] += 1e-3; // a new right-hand side each stage
                    if (!system->solve(rhs[j].data(), solution[j].data())) {
                        state.SkipWithError("solve failed");
                        return;
                    }
                }
            }
            state.SetIterationTime(seconds(std::chrono::steady_clock::now() - start).count());
            std::printf("bare solves: %d in %.3f s\n", 2 * stages,
                        seconds(std::chrono::steady_clock::now() - start).count());
            continue;
        } else {
            for (int j = 0; j < 2; ++j) {
                timeLineDescriptor& line = lines[j];
                int counter = 1;
                std::list<label3dDescriptor> noLabels;
                m[j]->rebuildFaceTree = false;
                m[j]->buildTransitionModels(counter, 0, 1, {10, 10, 10}, {0.1f, 0.1f, 0.1f}, jaws[j].segmentation,
                                            line, false, nullptr, noLabels, nullptr, 98.0f);
                models += line.transitionModels.size();
            }
        }
        const double elapsed = seconds(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(elapsed);
        if (state.range(0) == 1) {
            state.counters["models"] = double(models);
            std::printf("transition-model build: %zu models in %.3f s\n", models, elapsed);
        }
    }
}
BENCHMARK(BM_transitionModels)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchRatio::compare("transition models: whole build / bare CHOLMOD solves (both jaws, 30 stages)",
                        "BM_transitionModels/1", "BM_transitionModels/0", 1.5);
    return benchRatio::run(argc, argv, 3);
}
