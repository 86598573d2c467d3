// The editing of both jaws' virtual bases: per jaw a parameter group, a base
// descriptor, a border line on the base's wall, the joined base and the
// closed arch-with-base model, with an outline editor (shape modifier), a
// border editor (border modifier) and two height arrows shared by the jaws.
// Every edit is tried on copies, checked for both jaws, and only then applied
// and rebuilt; a refused step puts the editor back. Undo and redo restore the
// whole state of both bases.
//
// Coordinates: the computation works in base coordinates (z from the lower
// arch towards the upper one, the occlusal plane near z = 0); the base frame
// places the bases in them (identity here), so the vertical axis is z and the
// base plane of the upper base lies at +H/2, that of the lower at -H/2 (H the
// base height). The case frame (the manipulator's placement) takes base
// coordinates into the case's: the arches come in the case's frame and are
// carried into base coordinates, the pointer's rays come in the case's frame,
// the editors are drawn and the closed models built in it. The base meshes
// stay in base coordinates: whoever draws them places them by caseFrame().
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/math/point.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/manipulator/manipulator.h"
#include "engine_types/mesh/polylineDescriptor.h"
#include "engine_types/system/fieldBase.h"
#include "engine_types/system/sharedPointer.h"
#include "engine_types/system/undoRedoStack.h"
#include "virtual_base/baseDescriptor.h"
#include "virtual_base/baseMesh.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NUX::IO::XML {
class xmlNode;
class xmlElement;
} // namespace NUX::IO::XML

namespace NUX::ORTHOENGINE {

using point3f = MATH::point3<float>;
using MESH::EDITING::editMeshNode;
using MESH::EDITING::ray3f;
using MESH::EDITING::MANIPULATOR::arrowManipulator;
using MESH::EDITING::MANIPULATOR::manipulator;
using MESH::EDITING::MODIFIER::polylineDescriptor;

// One jaw's outline parameters while editing.
class baseParameterGroup {
public:
    baseParameterGroup() = default;
    baseParameterGroup(const baseParameterGroup&) = default;
    baseParameterGroup& operator=(const baseParameterGroup& o);

    SYSTEM::fieldBase<bool> usePresetHeight{false};
    SYSTEM::fieldBase<float> middleDepth{60.0f};
    SYSTEM::fieldBase<float> rearDepth{20.0f};
    SYSTEM::fieldBase<float> backY{-20.0f};
    SYSTEM::fieldBase<float> width{100.0f};
    SYSTEM::fieldBase<float> mirroredValue{0.0f};
    std::uint8_t flag = 0;

    // The values the other jaw takes: lengths as they are, mirroredValue
    // negated, usePresetHeight off; written without notification.
    void assignMirrored(const baseParameterGroup& source);
};

// The outline editor of one jaw: seven control points on a flat edit plane
// at the base plane, and eight arrows that push single outline points along
// the outline's sides.
class virtualBaseShapeModifier : public manipulator {
public:
    virtualBaseShapeModifier();
    ~virtualBaseShapeModifier() override = default;

    using manipulator::onMouseDrag;
    using manipulator::onMouseDragEnter;
    using manipulator::onMouseDragLeave;
    using manipulator::onMouseMove;
    void onMouseDragEnter(int x, int y, ray3f& ray) override;
    void onMouseDrag(int x, int y, ray3f& ray) override;
    void onMouseDragLeave(int x, int y, ray3f& ray) override;
    void onMouseMove(int x, int y, ray3f& ray) override;
    void intersectRay(const ray3f& ray, std::vector<MESH::EDITING::MANIPULATOR::hitPoint>& hits) override;
    void render(RENDERING::renderingContext* context) override;

    virtual void clear();
    virtual void acceptOutline(const baseDescriptor& d, unsigned index);
    virtual void revertOutline(const baseDescriptor& d, unsigned index);

    void placeArrows();
    void restoreControlPoint(int i);
    void restoreArrow(int i);
    void resetEditPlane();
    arrowManipulator* outlineArrow(int i) const;
    point3f controlPointPosition(int i) const;
    std::size_t controlPointCount() const { return outline.controlPoints.size(); }
    // Moves control point i (no check; the handlers check).
    void updateControlPoint(int i, const point3f& p);
    // The edit plane's point under the ray; false when the ray is parallel to it.
    bool planePoint(const ray3f& ray, point3f& out) const;

    editMeshNode editPlane;
    MATH::matrix4<float> baseFrame{true};
    polylineDescriptor outline;
    SYSTEM::fieldBase<unsigned int> currentPoint{0u};
    std::vector<arrowManipulator*> outlineArrows;
    SYSTEM::fieldBase<int> IsDragging{0};
    SYSTEM::fieldBase<int> IsDraggingArrow{-1};
    std::vector<unsigned int> hiddenArrows;
    std::vector<int> lockedControlPoints;
    bool arrowMode = false;
    std::vector<point3f> arrowPositionsAtDrag;
    std::vector<point3f> controlPointsAtDrag;
    // Pick distance of a control point, in millimetres.
    float pickRadius = 3.0f;
    float controlPointSize = 1.0f;
    float planeZ = 0.0f;

private:
    void reseat(const baseDescriptor& d, const std::vector<point3f>& points, unsigned index);
    void snapshotControlPoints();
    // A small cube per control point, what the 3D view draws of the outline.
    void rebuildMarks();
    bool taken_ = false;
};

// The border editor of one jaw: the border line on the base's wall (the
// side faces of the pick mesh, the jaw's base prism in world coordinates),
// lifted as a whole by its arrows. A drag that starts on a border point
// moves it over the wall (a vertical-only point only up and down); one that
// starts on the wall away from the arch (below -1 along arrowDirection)
// trims: the border takes a new course through the points the pointer
// crosses, and the points of the shorter arc it cuts off go. A double click
// on a point removes it, one on the wall adds a point there. Each change is
// published through IsDragging, IsTrimming and PreviousPointCount.
class virtualBaseBorderModifier : public manipulator {
public:
    // A point and the unit direction of a line.
    struct line {
        point3f point{0.0f, 0.0f, 0.0f};
        point3f direction{0.0f, 0.0f, 0.0f};
    };

    virtualBaseBorderModifier();
    ~virtualBaseBorderModifier() override = default;

    using manipulator::onMouseDoubleClick;
    using manipulator::onMouseDrag;
    using manipulator::onMouseDragEnter;
    using manipulator::onMouseDragLeave;
    using manipulator::onMouseMove;
    void onMouseDragEnter(int x, int y, ray3f& ray) override;
    void onMouseDrag(int x, int y, ray3f& ray) override;
    void onMouseDragLeave(int x, int y, ray3f& ray) override;
    void onMouseMove(int x, int y, ray3f& ray) override;
    void onMouseDoubleClick(int x, int y, ray3f& ray) override;

    // For each listed face, the line where its plane (through the mean of
    // its corners, along its unit normal) meets the plane of the next listed
    // face (cyclic); an entry whose planes give no single line stays zero.
    static void computeEdgeLines(const editMeshNode& mesh, const std::vector<std::uint32_t>& faces,
                                 std::vector<line>& lines);
    // Inserts p (on wall face w) into the border next to the points it
    // falls between; true when a point was inserted (it becomes current).
    bool insertTrimPoint(std::uint32_t w, const point3f& p);
    // The border point nearest the ray within the pick reach becomes current.
    bool startPicking(const ray3f& ray);
    // Where the ray first meets a wall face of the pick mesh.
    bool hitWall(const ray3f& ray, point3f& hit, std::uint32_t& face) const;
    bool isTrimming() const { return trimming; }
    void intersectRay(const ray3f& ray, std::vector<MESH::EDITING::MANIPULATOR::hitPoint>& hits) override;
    void render(RENDERING::renderingContext* context) override;

    // Arrow i at point i along arrowDirection x 10, shown; the others hidden.
    bool placeBorderArrows(const std::vector<point3f>& points);
    std::size_t borderArrowCount() const { return borderArrows.size(); }
    arrowManipulator* borderArrow(int i) const;
    // The offset of the arrow taking the drag since its last accepted step.
    point3f arrowOffset(int i) const;
    // The step was taken (the arrow's next offset counts from here) or put back.
    void acceptArrowStep(int i);
    void restoreArrowStep(int i);
    void set(polylineDescriptor* polyline) { edited = polyline; }
    polylineDescriptor* get() const { return edited; }
    void clear() {}

    SYSTEM::fieldBase<int> PreviousPointCount{0};
    point3f arrowDirection{0.0f, 0.0f, 1.0f};
    SYSTEM::fieldBase<int> IsTrimming{0};
    bool locked = false;
    std::vector<SYSTEM::flags<int>> pointFlags;
    SYSTEM::fieldBase<int> IsDraggingArrow{-1};
    SYSTEM::fieldBase<bool> ShowArrows{true};
    std::vector<arrowManipulator*> borderArrows;
    bool arrowMode = false;
    SYSTEM::fieldBase<int> IsDragging{0};
    SYSTEM::fieldBase<float> mergeDistance{1.0f};
    float controlPointSize = 1.0f;
    int selectedPoint = 0;
    polylineDescriptor* edited = nullptr;
    // The wall the points lie on (not owned): side faces 0..F-2, the cap last.
    const editMeshNode* pickMesh = nullptr;
    point3f trimStart{0.0f, 0.0f, 0.0f};
    bool trimming = false;

private:
    void insertBetween(std::size_t a, std::size_t b, const point3f& p, std::uint32_t face);
    void trimStep(const ray3f& ray);
    std::vector<point3f> anchors_;
};

class virtualBaseComputation : public manipulator {
public:
    enum jawIndex : unsigned { up = 0, down = 1 };

    // What an undo step holds and what the case keeps: both jaws' outline
    // parameters, outline points and border lines, and the shared height.
    struct virtualBaseComputationCurrentState {
        std::vector<point3f> upOutline, downOutline;
        std::vector<point3f> upBorder, downBorder;
        std::vector<std::uint32_t> upBorderFaces, downBorderFaces;
        std::array<float, 4> upValues{}, downValues{}; // width, backY, rearDepth, middleDepth
        std::array<float, 2> presetHeights{35.0f, 35.0f};
        std::array<bool, 2> usePresetHeight{false, false};
        float baseHeight = 0.0f;
        bool linkedJaws = true;
        ulong32 getNumBytes() const;
        bool operator==(const virtualBaseComputationCurrentState& o) const = default;
    };

    // Fits both bases to the arches (either may be missing) and builds them:
    // the outline sized so that both arches lie inside it, the border line a
    // little beyond each arch's open border, the height so that each base
    // plane clears its arch.
    // `caseFrame` (rows: the images of the base axes, a rotation) places
    // base coordinates in the arches' frame (occlusalBaseFrame).
    virtualBaseComputation(const editMeshNode* upperArch, const editMeshNode* lowerArch,
                           const MATH::matrix4<float>& caseFrame = MATH::matrix4<float>(true));
    ~virtualBaseComputation() override;
    virtualBaseComputation(const virtualBaseComputation&) = delete;
    virtualBaseComputation& operator=(const virtualBaseComputation&) = delete;

    // ---- input routing
    using manipulator::onMouseDoubleClick;
    using manipulator::onMouseDrag;
    using manipulator::onMouseDragEnter;
    using manipulator::onMouseDragLeave;
    using manipulator::onMouseMove;
    void onMouseDragEnter(int x, int y, ray3f& ray) override;
    void onMouseDrag(int x, int y, ray3f& ray) override;
    void onMouseDragLeave(int x, int y, ray3f& ray) override;
    void onMouseMove(int x, int y, ray3f& ray) override;
    void onMouseDoubleClick(int x, int y, ray3f& ray) override;
    void render(RENDERING::renderingContext* context) override;

    // ---- parameters and trial builds
    void fillDescriptorFromParameters(unsigned jaw, const baseParameterGroup& g, baseDescriptor& d) const;
    void fillDescriptorFromParameters(unsigned jaw, baseDescriptor& d) const;
    bool rebuildBaseFromParameters(unsigned jaw, baseDescriptor& d, editMeshNode& node) const;
    bool tryUpBase(const baseParameterGroup& g, baseDescriptor& d) const;
    bool tryDownBase(const baseParameterGroup& g, baseDescriptor& d) const;
    bool isOutlineValid(unsigned jaw, baseDescriptor& d, const std::vector<point3f>& points) const;
    void clampBaseHeight(float& h) const;
    float getMaxBaseHeight() const { return maxHeight; }
    float getMinBaseHeight() const { return minHeight; }
    void syncShapeModifier(virtualBaseShapeModifier& m, const baseDescriptor& d) const;
    void syncShapeModifierIfAny(virtualBaseShapeModifier* m, const baseDescriptor* d) const;
    static void polylineToVectors(const polylineDescriptor& p, std::vector<point3f>& points,
                                  std::vector<std::uint32_t>& faces);

    // ---- outline drags (the shape modifier's current point or arrow)
    bool dragOutlinePoint(unsigned jaw, bool dryRun);
    bool dragOutlineArrow(unsigned jaw, bool dryRun);
    bool updateUpBase(bool pointVariant) { return updateBase(up, pointVariant); }
    bool updateDownBase(bool pointVariant) { return updateBase(down, pointVariant); }

    // ---- rebuilds
    bool rebuildUpBase(bool reproject) { return rebuildJaw(up, reproject); }
    bool rebuildDownBase(bool reproject) { return rebuildJaw(down, reproject); }
    void rebuildJawCore(unsigned jaw, bool reproject);
    void placeHeightArrows();

    // ---- handlers (registered on the editors' fields)
    void onUpShapeDragged() { onShapeDragged(up); }
    void onDownShapeDragged() { onShapeDragged(down); }
    void onUpShapeArrowDragged() { onShapeArrowDragged(up); }
    void onDownShapeArrowDragged() { onShapeArrowDragged(down); }
    void onUpBorderChanged() { onBorderChanged(up); }
    void onDownBorderChanged() { onBorderChanged(down); }
    void onUpBorderArrowDragged() { onBorderArrowDragged(up); }
    void onDownBorderArrowDragged() { onBorderArrowDragged(down); }
    void onUpperHeightArrowMoved();
    void onLowerHeightArrowMoved();
    void onBaseHeightChanged();

    // Lifts jaw's border by delta (model coordinates; only its vertical part
    // counts), keeping each border at least 5 from its base plane; with
    // linked jaws the other border moves the opposite way. False (nothing
    // moved) when a border would come too close to its base plane.
    bool liftBorder(unsigned jaw, const point3f& delta);

    // ---- undo, state, files
    virtualBaseComputationCurrentState currentState() const;
    // Applies a state and rebuilds both jaws; false when it does not hold a
    // seven-point outline per jaw.
    bool applyState(const virtualBaseComputationCurrentState& s);
    // Records the present state on the undo stack, whose newest record is
    // always the state shown (the first one the state the bases started in).
    void pushUndo();
    // Applies a state (a reopened case's) and starts the undo history there.
    bool restore(const virtualBaseComputationCurrentState& s);
    bool undo();
    bool redo();
    SYSTEM::undoRedoStack& undoStack() { return undo_; }
    // Raised after every applied edit, undo and redo.
    SYSTEM::fieldBase<unsigned int> changes{0u};

    // The state as element "VirtualBase" under parent, and back; a reader
    // that misses a value or finds no seven-point outline per jaw fails and
    // leaves `s` as it was.
    static bool saveStateToXML(const virtualBaseComputationCurrentState& s, IO::XML::xmlNode* parent);
    static bool openStateFromXML(const IO::XML::xmlElement& element, virtualBaseComputationCurrentState& s);

    // Base coordinates to the case's frame, and a ray of the case's frame in
    // base coordinates.
    const MATH::matrix4<float>& caseFrame() const { return caseFrame_; }
    ray3f toBase(const ray3f& ray) const;

    // The arch of the jaw and its joined base as one closed mesh, in the
    // case's frame.
    bool buildClosedModel(unsigned jaw, editMeshNode& out, std::string* why = nullptr) const;
    // Writes the closed model of each jaw that has an arch: "<stem>_up.<ext>",
    // "<stem>_down.<ext>" (ext "stl" or "obj"); each file is written to a
    // temporary name and renamed, so a failure leaves an older file whole.
    bool exportModels(const std::string& folder, const std::string& stem, bool obj, std::string* why = nullptr) const;


    // ---- members
    baseParameterGroup upParameters, downParameters;
    std::array<virtualBaseShapeModifier*, 2> shapeModifiers{};
    std::array<virtualBaseBorderModifier*, 2> borderModifiers{};
    std::array<arrowManipulator*, 2> heightArrows{};
    std::array<baseDescriptor*, 2> baseDescriptors{};
    std::array<polylineDescriptor*, 2> borderPolylines{};
    std::array<editMeshNode*, 2> baseMeshes{};
    std::array<editMeshNode*, 2> rimMeshes{};
    std::array<editMeshNode, 2> worldBaseMeshes;
    std::array<std::vector<point3f>, 2> jawModelPoints;
    std::array<std::vector<int>, 2> verticalOnlyPoints;
    struct dragSnapshot {
        polylineDescriptor border;
        editMeshNode base, worldBase;
        std::vector<point3f> outline, borderPoints;
        std::vector<int> borderFaces;
    };
    std::array<dragSnapshot, 2> dragSnapshots;
    MATH::matrix4<float> baseFrame{true};
    SYSTEM::fieldBase<float> baseHeight{35.0f};
    SYSTEM::fieldBase<bool> linkedJaws{true};
    float minHeight = 20.0f, maxHeight = 90.0f, heightFloor = 15.0f;
    float minWidth = 30.0f, maxWidth = 140.0f;
    float minRearDepth = 2.0f, maxRearDepth = 60.0f;
    float minMiddleDepth = 10.0f, maxMiddleDepth = 110.0f;
    float referenceBackY = -20.0f;
    unsigned arcCount = 8;
    manipulator* currentManipulator = nullptr;
    unsigned currManipID = 666;
    std::array<bool, 2> heightArrowHold{false, false};
    bool suspendHeightUpdate = false;
    bool offsetBorderMode = false;
    bool verbose = false;
    bool checkModelPointsInside = true;
    // The child list the routing walks: 0, 1 shape modifiers, 2, 3 height
    // arrows, 4, 5 border modifiers.
    std::vector<manipulator*> children;

    // The jaw's arch in base coordinates (null when it has none).
    const editMeshNode* arch(unsigned jaw) const { return arches_[jaw & 1u]; }
    baseParameterGroup& parameters(unsigned jaw) { return jaw == up ? upParameters : downParameters; }
    const baseParameterGroup& parameters(unsigned jaw) const { return jaw == up ? upParameters : downParameters; }

private:
    bool updateBase(unsigned jaw, bool pointVariant);
    bool rebuildJaw(unsigned jaw, bool reproject);
    void propagate(unsigned jaw);
    void onShapeDragged(unsigned jaw);
    void onShapeArrowDragged(unsigned jaw);
    void onBorderArrowDragged(unsigned jaw);
    // The base rebuilt along the jaw's edited border; with `store` the border
    // is seated on the rebuilt rim again, its current point kept.
    void onBorderChanged(unsigned jaw);
    void rebuildAlongBorder(unsigned jaw, bool store);
    void takeSnapshot(unsigned jaw);
    void listen(SYSTEM::fieldBase<int>& field, SYSTEM::stubFunction handler);
    bool dragOutlinePointOn(unsigned jaw, baseParameterGroup& group, baseDescriptor& d, bool dryRun);
    bool dragOutlineArrowOn(unsigned jaw, baseParameterGroup& group, baseDescriptor& d, bool dryRun);
    baseMeshSettings meshSettings() const;
    bool buildJawMesh(unsigned jaw, baseDescriptor& d, editMeshNode* node) const;
    void fitToArches();
    void seedBorder(unsigned jaw, float height);
    void undoTo(const virtualBaseComputationCurrentState* s);
    void finishEdit();

    std::array<const editMeshNode*, 2> arches_{};
    // The arches carried into base coordinates, when the case frame is not the identity.
    std::array<editMeshNode, 2> baseArches_;
    MATH::matrix4<float> caseFrame_{true};
    bool turned_ = false;
    upBaseDescriptor upDescriptor_;
    downBaseDescriptor downDescriptor_;
    std::array<polylineDescriptor, 2> borders_;
    std::array<editMeshNode, 2> joined_;
    std::array<std::unique_ptr<virtualBaseShapeModifier>, 2> shape_;
    std::array<std::unique_ptr<virtualBaseBorderModifier>, 2> border_;
    std::vector<std::unique_ptr<arrowManipulator>> arrows_;
    std::vector<SYSTEM::sharedPointer<SYSTEM::delegate>> hooks_;
    SYSTEM::undoRedoStack undo_;
    virtualBaseComputationCurrentState editStart_;
    bool editing_ = false;
    std::array<point3f, 2> heightOrigins_{};
    bool placingArrows_ = false;
    bool applying_ = false;
};

// Keeps one point in `rim` per pair closer than the merge distance (and at
// most 0.2 apart) and writes the rest as the polyline's control points with
// their faces; flags mark vertical-only points (bit 1 of the modifier's
// point flags). `selected` follows its point.
void storeBorderPolyline(const std::vector<point3f>& rimPoints, const std::vector<int>& rimFlags,
                         const std::vector<std::uint32_t>& rimFaces, polylineDescriptor& polyline,
                         const editMeshNode* node, virtualBaseBorderModifier* modifier, int selected);
// The border's control points carried from `source` to `target` (the same
// prism faces, another outline).
void transferBorderPoints(const editMeshNode& source, const editMeshNode& target, const polylineDescriptor& polyline,
                          std::vector<point3f>& out);

} // namespace NUX::ORTHOENGINE
