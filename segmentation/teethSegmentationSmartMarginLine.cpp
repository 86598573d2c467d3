#include "segmentation/teethSegmentationSmartMarginLine.h"

#include "engine_types/system/callBack.h"
#include "framework_types/cad/outlineNetworkMerge.h"

#include <chrono>
#include <iostream>

using NUX::ulong32;
using NUX::MESH::EDITING::editMeshNode;
using polyline = smartMarginLineDetection::polylineDescriptor;

namespace {

void report(NUX::SYSTEM::callBack* progress, float value)
{
    if (progress) progress->setValue(value);
}

constexpr float minimumPerimeterRatio = 2.0f;

float lineLength(const polyline& line)
{
    float l = 0;
    const auto& cps = line.controlPoints;
    for (std::size_t i = 0; i < cps.size(); ++i) l += cps[i].position.distance(cps[(i + 1) % cps.size()].position);
    return l;
}

const char* jawLabel(unsigned int jaw)
{
    return jaw == 0 ? "Upper Jaw" : "Lower Jaw";
}

} // namespace

bool teethSegmentationSmartMarginLine::compute(editMeshNode& mesh, const marginLinePrecomputeData& data,
                                               const polylineDescriptor& input, unsigned int jaw, unsigned int tooth,
                                               polylineDescriptor& output, indexPairs& pairs,
                                               std::vector<unsigned int>& indices)
{
    mesh_ = &mesh;
    precompute = &data;
    setInputPointsAreMesioDistal(false);
    setPrecomputeReuse(true);
    labels[2] = jawLabel(jaw);
    index = tooth;
    inputLine = input;
    vertexMask = tooth < data.toothVertexMasks.size() ? data.toothVertexMasks[tooth] : std::vector<std::uint8_t>();
    resultLine.clear();
    resultPairs.clear();
    resultIndices.clear();
    output.clear();
    pairs.clear();
    indices.clear();
    computeMarginLineDelegate();
    output = resultLine;
    pairs = resultPairs;
    indices = resultIndices;
    return !output.controlPoints.empty();
}

unsigned int orthoMarginLinePlugin::set(teethSegmentationSmartMarginLine& d, editMeshNode& mesh, unsigned int jaw,
                                        const std::vector<polyline>& inputs, marginLinePrecomputeData& data,
                                        NUX::SYSTEM::callBack* progress)
{
    const std::size_t n = inputs.size();
    data.inputPolylines = inputs;
    data.outlines.assign(n, polyline());
    data.indexPairs.assign(n, {});
    data.indices.assign(n, {});
    data.toothVertexMasks.assign(n, {});

    float value = 0.0f;
    report(progress, value);
    d.mesh_ = &mesh;
    d.precompute = &data;
    d.labels[2] = jawLabel(jaw);
    d.setPrecomputeReuse(true);
    d.setRefineInput(false);
    d.initPrecompute();
    const auto begin = std::chrono::steady_clock::now();
    if (d.verbose) std::cout << "orthoMarginLinePlugin::set (begin)\n";

    value = 10.0f;
    report(progress, value);
    std::size_t a = 0;
    for (const auto& in : inputs) a += in.controlPoints.empty() ? 0 : 1;
    const float step = a == 0 ? 90.0f : 90.0f / float(a);
    unsigned int found = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (inputs[i].controlPoints.empty()) continue;
        d.index = unsigned(i);
        d.inputLine = inputs[i];
        d.setPerToothRun(false);
        auto run = [&] {
            d.resultLine.clear();
            d.resultPairs.clear();
            d.resultIndices.clear();
            d.computeMarginLineDelegate();
        };
        run();
        // A crown held back in a deep fissure near its seed comes out much
        // shorter around than it is wide: its mesio-distal points are moved
        // toward the occlusal side, a millimetre at a time, until it does not.
        if (inputs[i].controlPoints.size() == 2) {
            const float width =
                inputs[i].controlPoints[0].position.distance(inputs[i].controlPoints[1].position);
            const NUX::MATH::point3<float> occlusal(0.0f, jaw == 0 ? -1.0f : 1.0f, 0.0f);
            for (int lift = 1; lift <= 4 && lineLength(d.resultLine) < minimumPerimeterRatio * width; ++lift) {
                d.inputLine = inputs[i];
                for (auto& cp : d.inputLine.controlPoints) cp.position += occlusal * float(lift);
                run();
            }
            if (lineLength(d.resultLine) < minimumPerimeterRatio * width) {
                d.inputLine = inputs[i];
                run();
            }
        }
        data.inputPolylines[i] = d.inputLine;
        data.outlines[i] = d.resultLine;
        for (const auto& [u, v] : d.resultPairs) data.indexPairs[i].push_back((std::uint64_t(u) << 32) | v);
        data.indices[i].assign(d.resultIndices.begin(), d.resultIndices.end());
        data.toothVertexMasks[i] = d.vertexMask;
        value += step;
        report(progress, value);
        if (!data.outlines[i].controlPoints.empty()) ++found;
        if (d.verbose) std::cout << "teethSegmentationSmartMarginLine::set progress status " << value << "\n";
    }
    if (d.verbose)
        std::cout << "orthoMarginLinePlugin::set (end), took "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin)
                         .count()
                  << " msecs\n";
    report(progress, 100.0f);
    return found;
}

unsigned int partTouchingOutlines(const editMeshNode& mesh, marginLinePrecomputeData& data)
{
    const auto& m = *mesh.getEditMesh();
    std::vector<std::vector<std::uint8_t>> masks(data.toothVertexMasks.size());
    for (std::size_t t = 0; t < masks.size(); ++t) {
        const auto& vm = data.toothVertexMasks[t];
        if (vm.size() != m.vn() || t >= data.outlines.size() || data.outlines[t].controlPoints.empty()) continue;
        masks[t].assign(m.fn(), 0);
        for (ulong32 f = 0; f < m.fn(); ++f) {
            if (m.isFaceDeleted(f)) continue;
            bool inside = true;
            for (ulong32 i = 0; i < m.F2VNUM(f) && inside; ++i) inside = vm[m.F2V(f, i)] != 0;
            masks[t][f] = inside ? 1 : 0;
        }
    }
    NUX::CADENGINE::outlineNetworkMergeResult merged;
    if (!NUX::CADENGINE::outlineNetworkMerge()(mesh, masks, data.outlines, merged)) return 0;
    unsigned int changed = 0;
    for (std::size_t c = 0; c < merged.cycles.size(); ++c) {
        const std::uint32_t t = merged.cycleOutline[c];
        const std::uint32_t outer = merged.cycles[c].polylines.front();
        const auto& loop = merged.polylineVertices[outer];
        if (loop.size() < 3) continue; // region lost: the detected outline stays
        data.outlines[t] = merged.polylines[outer];
        data.indices[t].assign(loop.begin(), loop.end());
        data.indexPairs[t].clear();
        for (std::size_t i = 0; i < loop.size(); ++i)
            data.indexPairs[t].push_back((std::uint64_t(loop[i]) << 32) | loop[(i + 1) % loop.size()]);
        std::vector<std::uint8_t> vm(m.vn(), 0);
        for (ulong32 f = 0; f < m.fn(); ++f)
            if (merged.regions[t][f])
                for (ulong32 i = 0; i < m.F2VNUM(f); ++i) vm[m.F2V(f, i)] = 1;
        data.toothVertexMasks[t] = std::move(vm);
        ++changed;
    }
    return changed;
}

unsigned int computeAutomaticMarginLines(const std::vector<double>& parameters, editMeshNode& mesh, unsigned int jaw,
                                         const std::vector<polyline>& inputs, const NUX::wstring& debugFolder,
                                         marginLinePrecomputeData& data, NUX::SYSTEM::callBack* progress)
{
    report(progress, 1.0f);
    const double curvature = parameters.size() > 0 ? parameters[0] : 0.6;
    const double ridge = parameters.size() > 1 ? parameters[1] : 0.1;
    data.precomputeCurvature(mesh);
    data.precomputeNCurvature(mesh);
    data.precomputeRidges(mesh, ridge);
    data.precomputeCurvC(curvature);
    data.precomputeNRidges(mesh, ridge);
    data.precomputeNCurvC(curvature);

    editMeshNode clone = mesh;
    clone.getEditMesh()->computeEVEF();
    clone.computeFABBTree(40);

    teethSegmentationSmartMarginLine d;
    d.verbose = false;
    d.debugFolder = debugFolder;
    d.setInputPointsAreMesioDistal(true);
    d.setCanUseVMask(false);
    d.setNeedFilterBySphere(true);
    const unsigned int found = orthoMarginLinePlugin::set(d, clone, jaw, inputs, data, progress);
    partTouchingOutlines(clone, data);
    d.getVMask(data.jawVertexMask);
    report(progress, 100.0f);
    return found;
}

unsigned int computeInitialPolylines(editMeshNode& mesh, unsigned int jaw, std::array<polyline, 16>& guides,
                                     marginLinePrecomputeData& data, std::array<polyline, 16>& workingOutlines,
                                     NUX::SYSTEM::callBack* progress)
{
    const std::vector<polyline> inputs(guides.begin(), guides.end());
    const unsigned int found =
        computeAutomaticMarginLines({0.6, 0.1}, mesh, jaw, inputs, u"d:/bug/ml/", data, progress);
    for (std::size_t t = 0; t < guides.size(); ++t) {
        if (t < data.inputPolylines.size()) guides[t] = data.inputPolylines[t];
        if (workingOutlines[t].controlPoints.empty() && t < data.outlines.size())
            workingOutlines[t] = data.outlines[t];
    }
    report(progress, 100.0f);
    return found;
}

bool runSmartMarginLine(editMeshNode& mesh, unsigned int jaw, unsigned int tooth, const polyline& guide,
                        marginLinePrecomputeData& data, polyline& workingOutline)
{
    if (tooth >= data.outlines.size()) {
        data.outlines.resize(tooth + 1);
        data.indexPairs.resize(tooth + 1);
        data.indices.resize(tooth + 1);
    }
    teethSegmentationSmartMarginLine d;
    polyline out;
    smartMarginLineDetection::indexPairs pairs;
    std::vector<unsigned int> indices;
    if (!d.compute(mesh, data, guide, jaw, tooth, out, pairs, indices)) return false;
    data.outlines[tooth] = out;
    data.indexPairs[tooth].clear();
    for (const auto& [u, v] : pairs) data.indexPairs[tooth].push_back((std::uint64_t(u) << 32) | v);
    data.indices[tooth].assign(indices.begin(), indices.end());
    workingOutline = out;
    return true;
}
