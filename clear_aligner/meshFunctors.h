// Parameter records and small mesh functors of the aligner computations:
// offsetting and shelling records, the closest point by a growing search
// radius, refinement of a face subset, removal of unreferenced vertices with
// their flags, and records without operations of their own.
#pragma once

#include "engine_types/math/point.h"
#include "platform/carvex/dataExchange.h"
#include "platform/os/osTypes.h"

#include <cstdint>
#include <vector>

namespace NUX::MESH::EDITING {
class editMeshNode;
}

namespace NUX::CADENGINE {

class offsettingFunctor {
  public:
    struct offsettingFunctorParams {
        std::int32_t paramCount1 = 30;
        std::int32_t paramCount2 = 1;
        float paramFactor1 = 0.15f;
        float paramFactor2 = 0.15f;
        bool paramFlag = true;
    };
    // Hook run after every offsetting step; does nothing by default.
    class userDefinedPostIterFunctor {
      public:
        virtual ~userDefinedPostIterFunctor() = default;
        virtual void operator()(MESH::EDITING::editMeshNode& mesh) const { (void)mesh; }
    };

    offsettingFunctor() = default;
    offsettingFunctor(const offsettingFunctor&) = default;
    offsettingFunctor& operator=(const offsettingFunctor&) = default;
    virtual ~offsettingFunctor() = default;

    // out = in moved along its vertex normals by offsetFactor, in
    // offsetCount equal steps (at least one), the hook after each. 0 done,
    // 1 (out emptied) when in has no live face.
    virtual int operator()(const MESH::EDITING::editMeshNode& in, MESH::EDITING::editMeshNode& out,
                           const userDefinedPostIterFunctor& afterIteration) const;
    // Resets the own members; params stays.
    void init();

    float offsetFactor = 1.0f;
    std::uint32_t offsetCount = 3;
    bool offsetFlagA = false;
    bool offsetFlagB = false;
    wstring debugFolder = u"c:/temp/";
    offsettingFunctorParams params;
};

class shellingFunctor : public offsettingFunctor {
  public:
    shellingFunctor() = default;
    shellingFunctor(const shellingFunctor&) = default;
    shellingFunctor& operator=(const shellingFunctor&) = default;
    ~shellingFunctor() override = default;

    using offsettingFunctor::operator();
    // out = the solid between two nested closed surfaces: first as it is and
    // second reversed (the cavity). 0 done, 1 (out emptied) when either has
    // no live face.
    virtual int operator()(const MESH::EDITING::editMeshNode& first,
                           const MESH::EDITING::editMeshNode& second, MESH::EDITING::editMeshNode& out) const;

    float shellFactor1 = 0.2f;
    float shellFactor2 = 0.3f;
    float shellFactor3 = 0.2f;
    std::int32_t shellCount1 = 10;
    std::int32_t shellCount2 = 1;
    float shellFactor4 = 1.0f;
    bool shellFlag = true;
    float shellFactor5 = 3.0f;
};

class getClosestPointFunctor {
  public:
    virtual ~getClosestPointFunctor() = default;
    // The mesh's closest point to `point`, searched within radii
    // initialRadius, doubled up to maxDoublings times; false (outputs left
    // as they were) when none is found.
    bool operator()(MESH::EDITING::editMeshNode* mesh, const MATH::point3<float>& point, float& distance,
                    MATH::point3<float>& closest, unsigned& face) const;

    std::uint32_t initialRadius = 1;
    std::uint32_t maxDoublings = 8;
};

class isotropicRefinementSubsetFunctor {
  public:
    virtual ~isotropicRefinementSubsetFunctor() = default;
    // One round of isotropic remeshing of the listed faces towards `length`,
    // vertexData (one record per vertex) carried to the new vertices. out
    // receives the live faces after the round that touch the region's box
    // (grown by length); returns their number.
    unsigned operator()(MESH::EDITING::editMeshNode& mesh,
                        std::vector<dataExchange::xyzw_impl<float>>& vertexData,
                        const std::vector<unsigned>& faces, float length, std::vector<unsigned>& out) const;

    std::int32_t refineCount = 20;
    bool refineFlagA = true;
    bool refineFlagB = false;
};

struct removeUnrefVertRemapInfo {
    std::vector<std::uint32_t> remapTable; // old vertex -> new, invalid when removed
};

struct removeUnrefVertAndUpdateMapFunctor {
    // Removes the vertices no live face uses; flags (one byte per vertex)
    // follows the renumbering.
    void operator()(MESH::EDITING::editMeshNode& mesh, std::vector<unsigned char>& flags) const;
    void operator()(MESH::EDITING::editMeshNode& mesh, removeUnrefVertRemapInfo& info,
                    std::vector<unsigned char>& flags) const;
};

struct snapMeshFunctor {
    float snapFactor = 1.0f;
    wstring debugFolder = u"c:/temp/";
    bool snapFlagA = false;
    bool snapFlagB = false;
};

class clipMeshAgainstAxisAlignedBoxFunctor {
  public:
    virtual ~clipMeshAgainstAxisAlignedBoxFunctor() = default;
};

class offsetModifier {
  public:
    virtual ~offsetModifier() = default;
};

} // namespace NUX::CADENGINE
