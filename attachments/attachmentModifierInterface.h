// The geometry behind the parts placed on teeth (attachments, brackets, 3D
// labels): the list of part shapes read from a folder of shape files, the
// part mesh of a record built from its shape, the placement of a part at a
// point of a tooth (plane under the point, shape turned onto the plane
// normal, sunk until the deepest base vertex touches the surface), the
// adaptation of the base onto the tooth and the refit after a tooth moved.
#pragma once

#include "attachments/attachmentDescriptor.h"
#include "engine_types/math/plane3.h"
#include "engine_types/math/point.h"
#include "engine_types/mesh/editMeshNode.h"

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

// One loaded shape.
struct attachmentShape {
    std::unique_ptr<NUX::MESH::EDITING::editMeshNode> mesh;
    // Filled by the bracket geometry only.
    std::unique_ptr<NUX::MESH::EDITING::editMeshNode> jigMesh;
    std::unique_ptr<NUX::MESH::EDITING::editMeshNode> auxJigMesh;
    // Perpendicular to the base, from the base into the body.
    NUX::MATH::point3<float> referenceDirection{0.0f, 0.0f, 0.0f};
    // The file's name with its ".am" extension, no folder.
    NUX::wstring fileName;
};

// Where a part sits on its tooth: the two sections of the tooth through the
// part centre and the distances from the centre to the four sides of the
// tooth outline.
struct attachmentFitRecord {
    // [0] cut across the tooth's long axis, [1] along it (line meshes).
    NUX::MESH::EDITING::editMeshNode sectionMeshes[2];
    // The part centre on the tooth surface (world) and on screen (z 0).
    NUX::MATH::point3<float> centre{0.0f, 0.0f, 0.0f};
    NUX::MATH::point3<float> centreOnScreen{0.0f, 0.0f, 0.0f};
    // The centre projected on each side plane (world) and on screen.
    NUX::MATH::point3<float> sidePoints[4] = {};
    NUX::MATH::point3<float> sidePointsOnScreen[4] = {};
    // Bounding planes of the outline around the centre, normals outwards:
    // 0 and 1 along the long axis (towards the crown tip and away from it),
    // 2 and 3 across it.
    NUX::MATH::plane3<float> sidePlanes[4] = {};
    // Centre to side point i; all zero when the last measure failed.
    float sideDistances[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// The tooth meshes a jaw's parts are refitted on: the teeth as segmented
// (null where a tooth has no mesh) and the meshes that replace a tooth in a
// layer that flags it (the extraction plugs).
struct jawToothMeshes {
    std::array<NUX::MESH::EDITING::editMeshNode*, 16> teeth{};
    std::array<NUX::MESH::EDITING::editMeshNode*, 16> replacements{};
};

// One setup layer's own tooth meshes, and per tooth a flag: 1 takes the
// tooth from the jaw's replacements instead.
struct layerToothMeshes {
    std::array<NUX::MESH::EDITING::editMeshNode*, 16> teeth{};
    std::array<std::uint8_t, 16> flags{};
};

class attachmentModifierInterface {
public:
    using editMeshNode = NUX::MESH::EDITING::editMeshNode;
    using point3f = NUX::MATH::point3<float>;
    using matrix4f = NUX::MATH::matrix4<float>;

    attachmentModifierInterface();
    attachmentModifierInterface(const attachmentModifierInterface&) = delete;
    attachmentModifierInterface& operator=(const attachmentModifierInterface&) = delete;
    virtual ~attachmentModifierInterface();

    // Appends the ".am" shapes of the folder, in name order; files that
    // cannot be read or lack the reference channel are left out.
    virtual void loadShapes(const NUX::wstring& folder);
    // Rebuilds the part mesh from its shape and adapts its base to the tooth.
    // False when the record has no shape name or its shape is not loaded.
    virtual bool refitToTooth(attachmentDescriptor& record, editMeshNode* tooth);
    // The shape's mesh into node (thickness unused here); false when the
    // shape is not loaded (node left empty, direction zero).
    virtual bool buildPartMesh(editMeshNode& node, float thickness, const NUX::wstring& name, point3f& direction);
    // Creates the record's mesh when it has none, sets FileName, builds it.
    virtual bool setShape(attachmentDescriptor& record, const NUX::wstring& name);
    virtual bool readShapeFile(editMeshNode& node, const NUX::wstring& path);

    // Exact, case-sensitive name match.
    bool findShape(const NUX::wstring& name, const attachmentShape*& out) const;
    // Perpendicular to the fitted plane of the selected vertices, pointing
    // into the body (against the base's outward normals).
    static point3f computeReferenceDirection(const editMeshNode& mesh);

    // Places the part at the tooth surface point nearest to `point`. With
    // computePlane false the plane and rotation stay and only the
    // displacement is measured again. smoothedNormals: one per tooth vertex,
    // or null. On failure the record is left as it was.
    bool placeOnToothSurface(bool adapt, bool computePlane, attachmentDescriptor& record, editMeshNode& tooth,
                             const std::vector<point3f>* smoothedNormals, const point3f& point);
    static bool computePlane(const point3f& point, std::uint32_t face, const editMeshNode& tooth,
                             const std::vector<point3f>* smoothedNormals, NUX::MATH::plane3<float>& plane);
    // Shift along `normal` that brings the base out of the tooth with its
    // deepest vertex on the surface (or, all hits behind the base, the
    // nearest one onto it). False when no base vertex meets the tooth.
    static bool attachmentIntersectTooth(const attachmentDescriptor& record, const editMeshNode& tooth,
                                         const point3f& normal, const matrix4f& placement, float& displacement,
                                         bool& inside);
    // Moves every base vertex along the placement direction onto the tooth,
    // refining the base where the crown curves between its vertices; true
    // when at least one vertex met the tooth.
    static bool adaptBaseToTooth(attachmentDescriptor& record, const editMeshNode& tooth);
    bool rebuildAndAdapt(attachmentDescriptor& record, editMeshNode& tooth);

    // Angle (degrees, 0..180) in the placement plane between the part's
    // third axis and `direction`.
    static float inPlaneAngleToDirection(const attachmentDescriptor& record, const point3f& direction);
    bool alignToDirection(attachmentDescriptor& record, const point3f& direction, editMeshNode& tooth);
    bool rotateAboutUpAxis(attachmentDescriptor& record, float degrees, editMeshNode& tooth);

    // Fills fit with the sections through the part centre and the distances
    // to the four sides (axes from the tooth matrix, the long axis pointing
    // to the crown tip of the record's jaw). Without a tooth, or when a
    // section is empty, all distances are 0 and the result false.
    bool measureToothSides(attachmentFitRecord& fit, const attachmentDescriptor& record, editMeshNode* tooth,
                           const matrix4f& toothMatrix) const;
    // Rebuilds the part from its shape, places it at `point` on the tooth
    // (when there is one) and measures its sides. The placement's result;
    // false at once when the record has no shape or it cannot be built.
    bool refitAndMeasure(attachmentDescriptor& record, editMeshNode* tooth, const matrix4f& toothMatrix,
                         const std::vector<point3f>* smoothedNormals, const point3f& point, attachmentFitRecord& fit);
    // Moves the part over the tooth until its distance to side k is target
    // (within 0.01, at most 32 passes), stepping towards the partner side j
    // when it must grow; the centre stays on section s. Each pass places,
    // measures and turns the part to `direction` again. False when the
    // distance is not reached or a pass cannot place or measure the part.
    bool moveToSideDistance(attachmentDescriptor& record, int side, int partner, int section, float target,
                            attachmentFitRecord& fit, editMeshNode* tooth, const point3f& direction,
                            const matrix4f& toothMatrix, const std::vector<point3f>* smoothedNormals);
    // Moves the part along section s until its distances to sides a and b
    // are equal (within 0.01, at most 32 passes), each pass by half their
    // difference towards the farther side. False as moveToSideDistance.
    bool balanceSidePair(attachmentDescriptor& record, int a, int b, int section, attachmentFitRecord& fit,
                         editMeshNode* tooth, const point3f& direction, const matrix4f& toothMatrix,
                         const std::vector<point3f>* smoothedNormals);
    // Balances (2, 3) on section 0, (0, 1) on section 1, then both again;
    // true when every balance succeeded.
    bool centreOnTooth(attachmentDescriptor& record, attachmentFitRecord& fit, editMeshNode* tooth,
                       const point3f& direction, const matrix4f& toothMatrix,
                       const std::vector<point3f>* smoothedNormals);

    // The tooth a part of position n (0 the base layer) sits on: the
    // segmented tooth for the base layer or without per-layer meshes, else
    // the layer's own tooth, or the jaw's replacement when the layer flags
    // it. Null for a tooth outside 0..15 or without a mesh.
    static editMeshNode* toothOfPosition(std::uint64_t position, std::int32_t tooth, const jawToothMeshes& teeth,
                                         const std::vector<layerToothMeshes>* perLayer);
    // Refits every attachment of one position on its tooth (virtual
    // refitToTooth, so a derived geometry refits its own kind).
    void refitAttachmentsOfLayer(std::list<attachmentDescriptor>& attachments, std::uint64_t position,
                                 const jawToothMeshes& teeth, const std::vector<layerToothMeshes>* perLayer);
    // Refits the attachments of every position of a jaw: the base layer and,
    // when the jaw is segmented, every setup layer. The jaw context gives
    // getPositionCount() (1 for a jaw that is not segmented) and layerAt(n).
    // perLayer[n - 1] holds the meshes of position n; null: the segmented
    // teeth everywhere.
    template <class JawContext>
    void refitAttachmentsOfAllLayers(JawContext& jaw, const jawToothMeshes& teeth,
                                     const std::vector<layerToothMeshes>* perLayer)
    {
        const std::uint64_t count = jaw.getPositionCount();
        for (std::uint64_t n = 0; n < count; ++n)
            if (auto* layer = jaw.layerAt(n))
                refitAttachmentsOfLayer(layer->attachments, n, teeth, perLayer);
    }

    const std::vector<attachmentShape>& shapes() const { return shapeList; }

    // Working record of the part being measured by the tool panels.
    attachmentFitRecord fitRecord;
    std::string channelTag;
    NUX::wstring shapeFolder;
    float selectionTolerance = 0.01f;
    bool transformToReference = true;
    bool adaptAfterPlacement = true;
    bool keepFileSelection = true;

protected:
    // One pass of the moves: the centre shifted, put back on section s, the
    // part placed and measured there and turned to direction (a zero
    // direction keeps its turn). False when it cannot be placed or measured.
    bool shiftOverTooth(attachmentDescriptor& record, attachmentFitRecord& fit, int section, const point3f& shift,
                        editMeshNode& tooth, const point3f& direction, const matrix4f& toothMatrix,
                        const std::vector<point3f>* smoothedNormals);

    std::vector<attachmentShape> shapeList;
};

namespace attachmentGeometry {
// Nearest crossing of the line p + t dir (either side) with the tooth: the
// hit and its signed t; false when the line misses.
bool intersectLine(const NUX::MESH::EDITING::editMeshNode& tooth, const NUX::MATH::point3<float>& p,
                   const NUX::MATH::point3<float>& dir, NUX::MATH::point3<float>& hit, float& t);
} // namespace attachmentGeometry
