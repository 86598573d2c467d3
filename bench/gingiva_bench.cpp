// Gingiva deformation over a staged treatment: both jaws of a synthetic
// patient of about 200000 triangles, 20 stages in which every tooth turns
// and moves a little further. The precomputation (factorisation and the
// teeth's influences) is done once per jaw; each further stage moves the
// gum by them. Goal: one stage at most 0.15 of the first precomputation.
// A second benchmark times one gum update during a tooth drag.
//
// Both benchmarks run the same work (factorisation, then 20 stages) and
// report, as manual time, one of its phases: the factorisation of both jaws,
// or the mean time of one stage of both jaws.
#include "bench/benchRatio.h"
#include "engine_types/mesh/editMeshNode.h"
#include "setup/gLumo.h"
#include "setup/setupDescriptor.h"
#include "tests/setup/gingivaJawFixture.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

constexpr int stages = 20;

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
        std::size_t triangles = 0;
        for (int j = 0; j < 2; ++j) {
            const auto arch = generator.arch(j == 0 ? NUX::fixtures::jaw::upper : NUX::fixtures::jaw::lower);
            triangles += arch.mesh.triangleCount();
            gingivaJawFixture::fillSetup(arch, made->jaws[j]);
        }
        std::printf("patient: %zu triangles, gingiva %u + %u vertices\n", triangles,
                    made->jaws[0].segmentation.gingiva[0].vn(), made->jaws[1].segmentation.gingiva[0].vn());
        return made;
    }();
    return *p;
}

// The transform of tooth t at stage k: up to 0.4 mm and 3 degrees at the
// last stage, different per tooth.
NUX::MATH::matrix4<float> stageMatrix(const setupDescriptor& jaw, int t, int k)
{
    const float u = float(k) / float(stages);
    const auto box = jaw.segmentation.teeth[t].getEditMesh()->computeBoundingBox();
    const NUX::MATH::point3<float> c = (box.min + box.max) * 0.5f;
    const float angle = u * 0.05f * std::sin(float(t) + 1.0f);
    const NUX::MATH::point3<float> shift{0.4f * u * std::cos(float(t)), 0.3f * u * std::sin(float(2 * t)), 0.1f * u};
    return NUX::MATH::matrix4<float>::translation(-c) * NUX::MATH::matrix4<float>::rotation({0, 0, 1}, angle) *
           NUX::MATH::matrix4<float>::translation(c + shift);
}

using seconds = std::chrono::duration<double>;

// phase 0: report the factorisation of both jaws; 1: the mean stage.
void BM_gingivaStaging(benchmark::State& state)
{
    const patient& p = fixturePatient();
    for (auto _ : state) {
        setupDescriptor jaws[2] = {p.jaws[0], p.jaws[1]};
        NUX::MESH::EDITING::editMeshNode nodes[2];
        gLumo lumo[2];
        const auto t0 = std::chrono::steady_clock::now();
        for (int j = 0; j < 2; ++j) {
            lumo[j].deformed = &nodes[j];
            if (!lumo[j].init(&jaws[j])) {
                state.SkipWithError("precomputation failed");
                return;
            }
        }
        const auto t1 = std::chrono::steady_clock::now();
        for (int k = 1; k <= stages; ++k) {
            for (int j = 0; j < 2; ++j) {
                for (int t = 0; t < 16; ++t) {
                    if (jaws[j].segmentation.teeth[t].fn() > 0)
                        lumo[j].setToothMatrix(t, stageMatrix(jaws[j], t, k), false);
                }
                if (!lumo[j].apply(false)) {
                    state.SkipWithError("solve failed");
                    return;
                }
            }
        }
        const auto t2 = std::chrono::steady_clock::now();
        const double factor = seconds(t1 - t0).count();
        const double stage = seconds(t2 - t1).count() / stages;
        state.SetIterationTime(state.range(0) == 0 ? factor : stage);
        state.counters["factorisation_s"] = factor;
        state.counters["stage_s"] = stage;
        std::printf("one stage / first factorisation: %.4f (%.3f s / %.3f s)\n", stage / factor, stage, factor);
    }
}
BENCHMARK(BM_gingivaStaging)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// One gum update while the user drags a tooth: a lower arch of about 200000
// triangles, precomputed once; each iteration moves one molar a little
// further (turn and shift) and updates the gum with its normals, as the
// teeth-position window does on every drag step. Goal: under 20 ms.
void BM_gumDrag(benchmark::State& state)
{
    static const std::unique_ptr<setupDescriptor> jaw = [] {
        auto made = std::make_unique<setupDescriptor>();
        NUX::fixtures::archParams params;
        params.seed = 11;
        params.kind = NUX::fixtures::archKind::scan;
        params.targetTriangles = 200000;
        const auto arch = NUX::fixtures::archGenerator(params).arch(NUX::fixtures::jaw::lower);
        std::printf("drag arch: %zu triangles\n", arch.mesh.triangleCount());
        gingivaJawFixture::fillSetup(arch, *made);
        return made;
    }();
    setupDescriptor setup = *jaw;
    NUX::MESH::EDITING::editMeshNode node;
    gLumo lumo;
    lumo.deformed = &node;
    if (!lumo.init(&setup)) {
        state.SkipWithError("precomputation failed");
        return;
    }
    std::printf("drag gum: %u vertices\n", node.vn());
    const int tooth = 2;
    int step = 0;
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        lumo.setToothMatrix(tooth, stageMatrix(setup, tooth, 1 + step % stages), false);
        if (!lumo.apply(false)) {
            state.SkipWithError("update failed");
            return;
        }
        total += seconds(std::chrono::steady_clock::now() - t0).count();
        ++step;
    }
    state.counters["update_ms"] = 1000.0 * total / double(step);
}
BENCHMARK(BM_gumDrag)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchRatio::compare("gingiva: one further stage / first factorisation (both jaws)", "BM_gingivaStaging/1",
                        "BM_gingivaStaging/0", 0.15);
    benchRatio::atMost("gingiva: one gum update after a tooth drag (200k-triangle arch)", "BM_gumDrag", "update_ms",
                       20.0, "ms");
    return benchRatio::run(argc, argv, 3);
}
