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
    // Moves every base vertex along the placement direction onto the tooth;
    // true when at least one vertex met the tooth.
    static bool adaptBaseToTooth(attachmentDescriptor& record, const editMeshNode& tooth);
    bool rebuildAndAdapt(attachmentDescriptor& record, editMeshNode& tooth);

    // Angle (degrees, 0..180) in the placement plane between the part's
    // third axis and `direction`.
    static float inPlaneAngleToDirection(const attachmentDescriptor& record, const point3f& direction);
    bool alignToDirection(attachmentDescriptor& record, const point3f& direction, editMeshNode& tooth);
    bool rotateAboutUpAxis(attachmentDescriptor& record, float degrees, editMeshNode& tooth);

    const std::vector<attachmentShape>& shapes() const { return shapeList; }

    std::string channelTag;
    NUX::wstring shapeFolder;
    float selectionTolerance = 0.01f;
    bool transformToReference = true;
    bool adaptAfterPlacement = true;
    bool keepFileSelection = true;

protected:
    std::vector<attachmentShape> shapeList;
};

namespace attachmentGeometry {
// Nearest crossing of the line p + t dir (either side) with the tooth: the
// hit and its signed t; false when the line misses.
bool intersectLine(const NUX::MESH::EDITING::editMeshNode& tooth, const NUX::MATH::point3<float>& p,
                   const NUX::MATH::point3<float>& dir, NUX::MATH::point3<float>& hit, float& t);
} // namespace attachmentGeometry
