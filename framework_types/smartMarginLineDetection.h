// Records of the automatic margin line of a tooth: the curvature features of
// a mesh (meshFeaturesDescriptor), the per-jaw precompute record the
// tooth-segmentation subsystem fills once per mesh (marginLinePrecomputeData)
// and the detector itself (smartMarginLineDetection), whose compute entry
// points prepare the detection step and collect its results.
//
// Precomputation (once per mesh): principal curvatures over the one-ring
// ("first") and over a wider patch ("second", the N forms), then per field a
// valley mask (precomputeRidges / precomputeNRidges: minimum curvature below
// minus the ridge parameter) and a strong-concavity mask (precomputeCurvC /
// precomputeNCurvC: minimum curvature below minus the curvature parameter).
// Curvature is positive where the surface bends away from its normals, so
// the crease where a crown meets the gum (or a neighbour) is a valley.
//
// Detection: a watershed over the concavity (minus the mean of the two
// minimum curvatures) floods the crown from the patch of surface nearest to
// the centre of the input points, and the rest of the mesh from every vertex
// outside a sphere around them (sphereRadiusFactor times their spread, at
// least minimumSphereRadius; twice that without the sphere filter), outside
// the vertex mask (with the vertex-mask switch) and, with exactly two input
// points (the crown's mesio-distal contact points), farther than
// contactClearance beyond either point along their line, where the
// neighbours stand. The fronts meet on the crest of the crease between crown
// and gum; the margin line is the outer border loop of the crown region,
// which runs along the crown side of that crest, and the vertex mask becomes
// the crown region. The precomputed masks are not needed by this step; they
// are kept for callers that draw or filter by them.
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

    // First field: curvature over each vertex's ring of faces; firstVertices
    // lists the vertices that got an estimate. The mesh is not changed.
    void precomputeCurvature(const NUX::MESH::EDITING::editMeshNode& mesh);
    // firstMasks[0] := valley mask of the first field (one byte per vertex).
    void precomputeRidges(const NUX::MESH::EDITING::editMeshNode& mesh, const double& ridge);
    // firstMasks[1] := strong-concavity mask of the first field.
    void precomputeCurvC(const double& curvature);
    // Second field: the same over a patch of neighbourhoodRadius.
    void precomputeNCurvature(const NUX::MESH::EDITING::editMeshNode& mesh);
    void precomputeNRidges(const NUX::MESH::EDITING::editMeshNode& mesh, const double& ridge);
    void precomputeNCurvC(const double& curvature);

    // Patch radius of the second field, in mesh units.
    static constexpr float neighbourhoodRadius = 0.8f;

    std::vector<std::uint32_t> firstVertices;
    NUX::MESH::ALGO::SURFACE::curvatureDescriptor firstCurvature;
    std::vector<std::vector<std::uint8_t>> firstMasks;
    std::vector<std::uint32_t> secondVertices;
    NUX::MESH::ALGO::SURFACE::curvatureDescriptor secondCurvature;
    std::vector<std::vector<std::uint8_t>> secondMasks;
    NUX::wstring name;
};

class marginLinePrecomputeData final : public meshFeaturesDescriptor {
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
    // The record is kept by address after the call: a temporary one would
    // be left dangling.
    bool compute(NUX::MESH::EDITING::editMeshNode&, const marginLinePrecomputeData&&, const polylineDescriptor&,
                 unsigned int, unsigned int, std::vector<unsigned int>&) = delete;
    bool compute(NUX::MESH::EDITING::editMeshNode&, const marginLinePrecomputeData&&, const polylineDescriptor&,
                 unsigned int, unsigned int, polylineDescriptor&, indexPairs&, std::vector<unsigned int>&) = delete;

    void setInputPointsAreMesioDistal(bool on) { flags[mesioDistalFlag] = on; }
    void setCanUseVMask(bool on) { flags[vertexMaskFlag] = on; }
    void setNeedFilterBySphere(bool on) { flags[sphereFilterFlag] = on; }
    void getVMask(std::vector<std::uint8_t>& mask) const { mask = vertexMask; }

    // Checks the stored precompute record against the stored mesh: 0 when
    // both curvature fields cover every vertex, 1 without mesh or record, 2
    // when a field is missing or sized for another mesh.
    int initPrecompute();

    const std::string& getJawLabel() const { return labels[2]; }
    bool inputPointsAreMesioDistal() const { return flags[mesioDistalFlag]; }

protected:
    static constexpr int mesioDistalFlag = 4;
    static constexpr int vertexMaskFlag = 9;
    static constexpr int sphereFilterFlag = 10;
    // Sphere filter: radius over the spread of the input points, and its
    // smallest value in mesh units.
    static constexpr float sphereRadiusFactor = 2.2f;
    static constexpr float minimumSphereRadius = 10.0f;
    // How far a crown may reach beyond its contact points, in mesh units.
    static constexpr float contactClearance = 0.5f;
    // The crown's seeds: the vertices at most this much farther from the
    // centre of the input points than the nearest vertex, in mesh units.
    static constexpr float seedPatchRadius = 1.0f;

    // The detection step: fills the result line, pairs and indices from the
    // stored mesh, data, input line and switches.
    virtual void computeMarginLineDelegate();
    // values[i] := minimum curvature of the first field at the vertex nearest
    // to point i of the line (negated with `inverse`); keep[i] := 1 where the
    // value is below zero (a concave point, as on a margin). False, with
    // values 0 and every point kept, when there is no curvature to read.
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
    // Vertex rings of the stored mesh, shared by a caller that runs the
    // detection many times on one unchanged mesh; null (or sized for another
    // mesh): each run builds its own.
    const std::vector<std::vector<NUX::ulong32>>* sharedRings = nullptr;
};
