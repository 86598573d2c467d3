// polylineControlPointPositionModifier: places, moves, removes and selects the
// control points of a polylineDescriptor on the meshes it is given. A click
// on a mesh adds a point (at the end, or between the two points whose
// segment passes nearest); a drag that starts on a point moves it over the
// meshes; every finished edit is one snapshot on the attached undo stack.
// Each control point has a small handle object (its visibility is the
// point's). polylineControlPointPositionModifierManager manages several
// polylines joined by edges and writes them as XML.
//
// XML form of the manager: an element "POLYLINE_MANAGER" (attribute
// "VERSION" = 1) holding one "POLYLINE" element per polyline (the polyline
// form of polylineDescriptor.h) and one "EDGE" element per edge with the
// attributes "P0", "C0", "P1", "C1" (polyline and control-point indices)
// holding the edge's own "POLYLINE". The file form is a document with that
// root. Reading is all or nothing.
#pragma once

#include "engine_types/mesh/manipulator/manipulator.h"
#include "engine_types/mesh/polylineDescriptor.h"
#include "engine_types/mesh/polylineNode.h"
#include "engine_types/system/undoRedoStack.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace NUX::IO::XML {
class xmlNode;
class xmlElement;
} // namespace NUX::IO::XML
namespace NUX::MESH {
class meshInterface;
}
namespace NUX::RENDERING::RENDERSTATE {
class zbufferstate;
}

namespace NUX::MESH::EDITING::MODIFIER {

using MANIPULATOR::point3f;

class polylineControlPointPositionModifier : public MANIPULATOR::manipulator {
public:
    enum SMART_INSERTION_RES : std::int32_t {
        INSERTION_NONE = 0,       // nothing was added
        INSERTION_APPENDED = 1,   // after the last point
        INSERTION_PREPENDED = 2,  // before the first point
        INSERTION_BETWEEN = 3     // between two neighbours
    };

    explicit polylineControlPointPositionModifier(bool closed = false);
    polylineControlPointPositionModifier(const polylineControlPointPositionModifier& other);
    polylineControlPointPositionModifier& operator=(const polylineControlPointPositionModifier& other);
    ~polylineControlPointPositionModifier() override;

    void render(RENDERING::renderingContext* context) override;
    using manipulator::onMouseMove;
    void onMouseMove(int x, int y, ray3f& ray) override;
    using manipulator::onMouseClick;
    using manipulator::onMouseDrag;
    using manipulator::onMouseDragEnter;
    using manipulator::onMouseDragLeave;
    // Click: adds a point where the ray meets a mesh.
    void onMouseClick(int x, int y, ray3f& ray) override;
    // Drag on a point: moves it; the edit is recorded when the drag ends.
    void onMouseDragEnter(int x, int y, ray3f& ray) override;
    void onMouseDrag(int x, int y, ray3f& ray) override;
    void onMouseDragLeave(int x, int y, ray3f& ray) override;

    // Draws the points whose mask byte is non-zero (all when the mask is
    // shorter), with `zbuffer` in force.
    virtual void render(RENDERING::renderingContext* context, const std::vector<std::uint8_t>& mask,
                        RENDERING::RENDERSTATE::zbufferstate& zbuffer);
    virtual void render(RENDERING::renderingContext* context, const std::vector<std::uint8_t>& mask);
    // Removes every control point (recorded).
    virtual void clear();
    // The polyline edited (not owned); its points get handles, and a first
    // snapshot goes on the undo stack.
    virtual void set(polylineDescriptor* polyline);
    // Adds a point where `ray` meets the nearest mesh: at the end when
    // `append`, else by smart insertion; `select` makes it the current point.
    // The result is kept for getLastResAddControlPoint.
    virtual void addControlPoint(unsigned x, unsigned y, ray3f& ray, bool append, bool select);
    // Inserts `p` (on mesh `meshIndex`, face `face`, tag `tag`) after point
    // `after` (at the front when after is 0xFFFFFFFF).
    virtual void addControlPointBetween(point3f& p, unsigned meshIndex, unsigned face, unsigned after, unsigned tag);
    // Moves the current point to where the ray meets a mesh (not recorded:
    // drags record on leave). False when nothing is hit or no point is current.
    virtual bool moveControlPoint(int x, int y, const ray3f& ray);
    // Gives the first point its own colour.
    virtual void adjustFirstControlPointColor();
    // Hides the handles that lie behind a mesh as seen from the view the
    // modifier was drawn in.
    virtual void testControlPointOcclusion(RENDERING::renderingContext* context);

    polylineDescriptor* get() { return polyline_; }
    point3f& getCPPos(std::size_t i) { return polyline_->controlPoints[i].position; }
    unsigned int& getCPF(std::size_t i) { return polyline_->controlPoints[i].faceIndex; }
    // The mesh point i lies on, null when unknown.
    meshInterface* getCPMesh(std::size_t i);
    // Where a point would go for the ray, without changing anything.
    bool getNewCPPos(int x, int y, const ray3f& ray, point3f& out, unsigned& meshIndex, unsigned& face);
    bool getNewCPPos(int x, int y, const ray3f& ray, point3f& out);
    bool isControlPointValid(std::size_t i) const;
    // Removes point i (recorded); false when there is none.
    bool removeControlPoint(std::size_t i);
    bool selectControlPoint(std::size_t i);
    bool updateControlPoint(std::size_t i, const point3f& p, unsigned face);
    // Rebuilds the handles from the polyline; with `record` also records.
    void updatePolyline(bool record);
    // Makes the point nearest the ray (within pickRadius) current and starts
    // a drag of it; false when none is near.
    bool startPicking(int x, int y, const ray3f& ray);

    SMART_INSERTION_RES getLastResAddControlPoint() const { return lastInsertion_; }
    // The B-spline curve over the current control points (closed when the
    // modifier is), rebuilt on each call; empty without a polyline. The node
    // belongs to the modifier.
    bSplineCurveNode* getSplineNode();
    bool isControlPointVisible(std::size_t i) const { return controlPoints_[i]->isVisible(); }

    // Meshes the points may lie on (not owned); a point's meshIndex is its
    // index here.
    void addMesh(meshInterface* mesh);
    void clearMeshes() { meshes_.clear(); }
    // Snapshots go to `stack` (not owned; null: no history). Undo and redo of
    // the stack restore the polyline through the modifier.
    void setUndoStack(SYSTEM::undoRedoStack* stack) { undoStack_ = stack; }
    std::size_t getControlPointCount() const { return polyline_ != nullptr ? polyline_->controlPoints.size() : 0; }

    SYSTEM::fieldBase<int> selected;
    RENDERING::fieldFloat pickRadius;
    RENDERING::fieldFloat handleSize;
    RENDERING::fieldColor pointColor;
    RENDERING::fieldColor firstPointColor;
    RENDERING::fieldColor selectedPointColor;
    RENDERING::fieldColor lineColor;
    SYSTEM::fieldBase<bool> closed;
    SYSTEM::fieldBase<bool> allowAdd;
    SYSTEM::fieldBase<bool> allowMove;
    SYSTEM::fieldBase<bool> allowRemove;
    SYSTEM::fieldBase<bool> showLine;

protected:
    void record();
    void rebuildHandles();
    void restore(polylineDescriptor* snapshot);
    bool hitMeshes(const ray3f& ray, point3f& hit, unsigned& meshIndex, unsigned& face) const;

    polylineDescriptor* polyline_ = nullptr;
    std::vector<meshInterface*> meshes_;
    std::vector<std::unique_ptr<MANIPULATOR::manipulatorWidget>> controlPoints_;
    SMART_INSERTION_RES lastInsertion_ = INSERTION_NONE;
    bool moving_ = false;
    SYSTEM::undoRedoStack* undoStack_ = nullptr;
    SYSTEM::sharedPointer<SYSTEM::delegate> restoreDelegate_;
    bSplineCurveNode spline_;
};

class polylineControlPointPositionModifierManager : public polylineControlPointPositionModifier {
public:
    // Where polyline i is kept: its index in `polylines` and its number of
    // points when it was added.
    class polylineScheme {
    public:
        polylineScheme() = default;
        polylineScheme(const polylineScheme&) = default;
        polylineScheme& operator=(const polylineScheme&) = default;
        std::uint64_t polyline = 0;
        std::uint64_t count = 0;
    };
    // A join of control point c0 of polyline p0 to c1 of polyline p1, along
    // its own polyline.
    class edge {
    public:
        edge() = default;
        edge(const edge&) = default;
        edge& operator=(const edge&) = default;
        ~edge() = default;
        std::uint32_t p0 = 0, c0 = 0, p1 = 0, c1 = 0;
        polylineDescriptor polyline;
    };
    class edgeScheme {
    public:
        edgeScheme() = default;
        explicit edgeScheme(edge e) : value(std::move(e)) {}
        edgeScheme(const edgeScheme&) = default;
        edgeScheme& operator=(const edgeScheme&) = default;
        edge value;
        std::uint64_t state = 0;
    };

    polylineControlPointPositionModifierManager();
    polylineControlPointPositionModifierManager(const polylineControlPointPositionModifierManager& other);
    polylineControlPointPositionModifierManager& operator=(const polylineControlPointPositionModifierManager& other);
    ~polylineControlPointPositionModifierManager() override = default;

    void render(RENDERING::renderingContext* context) override;
    using polylineControlPointPositionModifier::render;
    using polylineControlPointPositionModifier::onMouseMove;
    void onMouseMove(int x, int y, ray3f& ray) override;
    void clear() override;
    virtual void renderEdge(RENDERING::renderingContext* context);
    virtual bool saveToXML(IO::XML::xmlNode* parent) const;
    virtual bool saveToXML(const wstring& path) const;
    virtual bool openFromXML(IO::XML::xmlElement& element);
    virtual bool openFromXML(const wstring& path);

    // Adds a copy of `p` and makes it the polyline edited.
    bool addPolyline(const polylineDescriptor& p);
    // False when the edge names a polyline or point that does not exist.
    bool addEdge(const edge& e);
    void computeEdgeVector(std::vector<edge>& out) const;
    const edge* getEdge(std::size_t i) const { return &edges_[i].value; }
    // Makes polyline i the one edited; false when there is none.
    bool editPolyline(std::size_t i);
    std::size_t getPolylineCount() const { return polylines_.size(); }
    polylineDescriptor* getPolyline(std::size_t i) { return i < polylines_.size() ? polylines_[i].get() : nullptr; }

    std::vector<polylineScheme> schemes;
    SYSTEM::fieldBase<bool> showEdges;
    SYSTEM::sharedPointer<SYSTEM::delegate> edgeCallback;

private:
    std::vector<std::unique_ptr<polylineDescriptor>> polylines_;
    std::vector<edgeScheme> edges_;
};

} // namespace NUX::MESH::EDITING::MODIFIER
