// Parameter and result records of the framework's dental CAD computations,
// and the CAD engine object the program's application owns.
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/math/point.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/polylineDescriptor.h"

#include <cstdint>
#include <vector>

namespace NUX::CADENGINE {

struct edge {
    edge() = default;
    edge(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) : v{a, b, c, d} {}
    std::uint32_t v[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
};

// Input and state of merging several polylines into closed cycles: the
// polylines, the junctions found between them and the cycles they close.
struct mergeMultiplePolylineDescriptor {
    // One closed cycle: the polylines and the junction edges that close it.
    struct cycle {
        std::vector<std::uint32_t> polylines;
        std::vector<std::uint32_t> edges;
        bool operator==(const cycle&) const = default;
    };

    mergeMultiplePolylineDescriptor() = default;
    mergeMultiplePolylineDescriptor(const mergeMultiplePolylineDescriptor&) = default;
    mergeMultiplePolylineDescriptor& operator=(const mergeMultiplePolylineDescriptor&) = default;
    ~mergeMultiplePolylineDescriptor() { value7 = 0; }

    std::vector<MESH::EDITING::MODIFIER::polylineDescriptor> polylines;
    std::uint32_t value2 = 0;
    std::uint64_t value3 = 0;
    std::uint32_t value4 = 0;
    std::uint64_t value5 = 0;
    std::vector<std::uint32_t> indices;
    std::uint64_t value7 = 0;
    std::uint64_t value8 = 0;
    std::vector<cycle> cycles;
    std::vector<std::vector<std::uint32_t>> indexLists;
    std::uint64_t value11 = 0;
};

class cadEngine {
public:
    cadEngine() = default;
    cadEngine(const cadEngine&) {}
    cadEngine& operator=(const cadEngine&) { return *this; }
    virtual ~cadEngine() = default;

    // Cutting one tooth out of an arch along its outline by shortest edge
    // paths (cad/teethDijkstraSegmentation.h).
    struct teethDijkstraSegmentationParam;
    static bool teethDijkstraSegmentation(teethDijkstraSegmentationParam& param);
};

// Removal of the undercuts of a mesh seen from a direction, limited to the
// selected vertices.
class undercutRemovalComputation {
public:
    enum undercut_removal_computation_t : std::int32_t {
        UNDERCUT_REMOVAL_NOT_COMPUTED = 0,
        UNDERCUT_REMOVAL_OK = 1,
        UNDERCUT_REMOVAL_INVALID_INPUT = 2,
    };

    undercutRemovalComputation() = default;
    undercutRemovalComputation(const undercutRemovalComputation&) = default;
    undercutRemovalComputation& operator=(const undercutRemovalComputation&) = default;
    virtual ~undercutRemovalComputation() = default;

    // Stores the (not owned) mesh and selection and the direction.
    void set(const MESH::EDITING::editMeshNode* mesh, const MATH::point3<float>& dir,
             const std::vector<std::uint8_t>* sel)
    {
        inputMesh = mesh;
        selection = sel;
        direction = dir;
    }
    // resultMesh := the input mesh with its undercuts blocked out as seen
    // against `direction` (the way the appliance is put on: the model's side
    // that -direction points to is the covered one): the model swept along
    // `direction`, as a height field over a 0.1 mm grid across it. Each grid
    // node takes the highest point of the model within one cell of it, so the
    // field lies on or over the model everywhere, every line along the
    // direction over the model meets it once, and it never crosses itself.
    // From the field's edge a skirt hangs down to a cell past the model's
    // lowest point, leaning outward by at most a quarter cell, so that the
    // block-out follows steep walls down to the base; its only border is the
    // skirt's lower edge. The result is a new mesh (its numbering is not the
    // input's). With a
    // selection only faces whose corners are all selected take part. Returns
    // 0 (result UNDERCUT_REMOVAL_OK) or 1 with the result mesh emptied
    // (UNDERCUT_REMOVAL_INVALID_INPUT) for no mesh, a mesh without faces (or
    // without selected ones) or a zero direction.
    int exec();
    MESH::EDITING::editMeshNode& getResultMesh() { return resultMesh; }
    undercut_removal_computation_t getResult() const { return result; }

protected:
    // A mesh and a direction other than (0, 0, 0).
    bool isInputValid() const
    {
        return inputMesh != nullptr && (direction.x != 0.0f || direction.y != 0.0f || direction.z != 0.0f);
    }

    MESH::EDITING::editMeshNode resultMesh;
    undercut_removal_computation_t result = UNDERCUT_REMOVAL_NOT_COMPUTED;
    MATH::point3<float> direction{0.0f, 0.0f, 0.0f};
    const std::vector<std::uint8_t>* selection = nullptr;
    const MESH::EDITING::editMeshNode* inputMesh = nullptr;
};

class overJetOverBite {
public:
    // Input of the overjet / overbite measurement: the two jaws' meshes and
    // their transforms.
    class inParam {
    public:
        inParam() : transforms{MATH::matrix4<float>(true), MATH::matrix4<float>(true), MATH::matrix4<float>(true),
                               MATH::matrix4<float>(true)}
        {
        }
        inParam(const inParam&) = default;
        inParam& operator=(const inParam&) = default;
        virtual ~inParam() = default;

        std::uint64_t values[4] = {};
        MATH::matrix4<float> transforms[4];
        std::int32_t value = 0;
    };

    // Result of the measurement: per jaw the meshes, lines and per-vertex
    // marks it produced, two counts and a flag.
    class outParam {
    public:
        outParam() = default;
        outParam(const outParam&) = default;
        outParam& operator=(const outParam&) = default;
        virtual ~outParam() = default;

        MESH::EDITING::editMeshNode meshesA[2];
        MESH::EDITING::MODIFIER::polylineDescriptor linesA[2];
        std::vector<std::uint8_t> marks[2];
        MESH::EDITING::editMeshNode meshesB[2];
        MESH::EDITING::MODIFIER::polylineDescriptor linesB[2];
        MESH::EDITING::MODIFIER::polylineDescriptor linesC[2];
        MESH::EDITING::editMeshNode meshesC[2];
        std::int32_t counts[2] = {0, 0};
        bool flag = false;
    };

    overJetOverBite() = default;
    overJetOverBite(const overJetOverBite&) = default;
    overJetOverBite& operator=(const overJetOverBite&) = default;
    virtual ~overJetOverBite() = default;

    inParam input;
    outParam output;
};

} // namespace NUX::CADENGINE
