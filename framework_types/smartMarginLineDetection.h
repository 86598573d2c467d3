// Records of the automatic margin line of a tooth: the curvature features of
// a mesh (meshFeaturesDescriptor), the per-jaw precompute record the
// tooth-segmentation subsystem fills once per mesh (marginLinePrecomputeData)
// and the detector itself (smartMarginLineDetection), whose compute entry
// points prepare the detection step and collect its results.
//
// The detection step and the curvature precomputation need curvature fields
// of the mesh that this build does not compute yet: the base detection step
// reports that and finds no line, so compute returns false. A detector
// derived from this class that brings its own step works through the same
// entry points.
#pragma once

#include "engine_types/math/point.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/meshFunctors.h"
#include "engine_types/mesh/polylineDescriptor.h"
#include "platform/os/osTypes.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class meshFeaturesDescriptor {
public:
    meshFeaturesDescriptor() = default;
    meshFeaturesDescriptor(const meshFeaturesDescriptor&) = default;
    meshFeaturesDescriptor& operator=(const meshFeaturesDescriptor&) = default;
    // Not a polymorphic delete target: the records are held by value.
    ~meshFeaturesDescriptor() = default;

    // Empties every member and releases its storage.
    virtual void clear();

    std::vector<std::uint32_t> firstVertices;
    NUX::MESH::ALGO::SURFACE::curvatureDescriptor firstCurvature;
    std::vector<std::vector<std::uint8_t>> firstMasks;
    std::vector<std::uint32_t> secondVertices;
    NUX::MESH::ALGO::SURFACE::curvatureDescriptor secondCurvature;
    std::vector<std::vector<std::uint8_t>> secondMasks;
    NUX::wstring name;
};

class marginLinePrecomputeData : public meshFeaturesDescriptor {
public:
    marginLinePrecomputeData() = default;
    marginLinePrecomputeData(const marginLinePrecomputeData&) = default;
    marginLinePrecomputeData& operator=(const marginLinePrecomputeData&) = default;
    ~marginLinePrecomputeData() = default;

    // The base's clear, then the six vectors below emptied with their storage.
    void clear() override;

    // One mask for the whole jaw, then per tooth (one entry per input
    // polyline): its vertex mask, the adjusted input polyline, the detected
    // outline, its index pairs and its indices.
    std::vector<std::uint8_t> jawVertexMask;
    std::vector<std::vector<std::uint8_t>> toothVertexMasks;
    std::vector<NUX::MESH::EDITING::MODIFIER::polylineDescriptor> inputPolylines;
    std::vector<NUX::MESH::EDITING::MODIFIER::polylineDescriptor> outlines;
    std::vector<std::vector<std::uint64_t>> indexPairs;
    std::vector<std::vector<std::uint32_t>> indices;
};

class smartMarginLineDetection {
public:
    using polylineDescriptor = NUX::MESH::EDITING::MODIFIER::polylineDescriptor;
    using indexPairs = std::vector<std::pair<unsigned int, unsigned int>>;

    smartMarginLineDetection() = default;
    smartMarginLineDetection(const smartMarginLineDetection&) = default;
    smartMarginLineDetection& operator=(const smartMarginLineDetection&) = default;
    virtual ~smartMarginLineDetection() = default;

    // Short form: the full form with a temporary outline and pair list; true
    // only when the full form succeeds and `indices` is not empty.
    virtual bool compute(NUX::MESH::EDITING::editMeshNode& mesh, const marginLinePrecomputeData& data,
                         const polylineDescriptor& input, unsigned int jaw, unsigned int index,
                         std::vector<unsigned int>& indices);
    // Full form: stores mesh and data, clears the mesio-distal flag, labels
    // the jaw ("Upper Jaw" for 0, "Lower Jaw" otherwise), stores index and
    // input, empties the results, runs the detection step and copies the
    // results out. True when the result line has a control point.
    virtual bool compute(NUX::MESH::EDITING::editMeshNode& mesh, const marginLinePrecomputeData& data,
                         const polylineDescriptor& input, unsigned int jaw, unsigned int index,
                         polylineDescriptor& output, indexPairs& pairs, std::vector<unsigned int>& indices);

    void setInputPointsAreMesioDistal(bool on) { flags[mesioDistalFlag] = on; }
    void setCanUseVMask(bool on) { flags[vertexMaskFlag] = on; }
    void setNeedFilterBySphere(bool on) { flags[sphereFilterFlag] = on; }
    void getVMask(std::vector<std::uint8_t>& mask) const { mask = vertexMask; }

    const std::string& getJawLabel() const { return labels[2]; }
    bool inputPointsAreMesioDistal() const { return flags[mesioDistalFlag]; }

protected:
    static constexpr int mesioDistalFlag = 4;
    static constexpr int vertexMaskFlag = 9;
    static constexpr int sphereFilterFlag = 10;

    // The detection step: fills the result line, pairs and indices from the
    // stored mesh, data, input line and switches.
    virtual void computeMarginLineDelegate();
    // Keeps the line points whose curvature marks them as a margin; false
    // when the mesh carries no curvature to filter by.
    virtual bool filterByInverseCurvature(const NUX::MESH::EDITING::editMeshNode& mesh,
                                          const polylineDescriptor& line, bool inverse, const NUX::wstring& label,
                                          std::vector<float>& values, std::vector<std::uint8_t>& keep);
    void visualizeCrossSectionPlane(polylineDescriptor&, const NUX::MATH::point3<float>&, float) {}

public:
    std::vector<unsigned int> resultIndices;
    indexPairs resultPairs;
    polylineDescriptor resultLine;
    polylineDescriptor line4;
    polylineDescriptor lines5[2];
    std::int32_t value6 = 0;
    NUX::MATH::point3<float> point7{0.0f, 0.0f, 0.0f};
    // The third label is the jaw label.
    std::string labels[4];
    NUX::MESH::EDITING::editMeshNode* mesh_ = nullptr;
    const marginLinePrecomputeData* precompute = nullptr;
    unsigned int index = 0;
    std::vector<std::uint8_t> vertexMask;
    std::vector<std::uint8_t> bytes13;
    std::vector<std::uint32_t> values14;
    polylineDescriptor inputLine;
    NUX::wstring debugFolder;
    bool flags[12] = {};
};
