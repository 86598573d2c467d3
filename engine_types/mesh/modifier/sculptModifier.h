// sculptModifier: deforms an edit-mesh node under the pointer. A drag over
// the node is one stroke of dabs; each dab pushes the vertices within the
// brush radius along the surface normal at the dab (or pulls them, or
// smooths them towards their local centroid), weighted by a smooth falloff.
// Each finished stroke becomes one record of the sculptDescriptor's history,
// so strokes are undone and redone one at a time.
#pragma once

#include "engine_types/mesh/manipulator/manipulator.h"
#include "engine_types/system/undoRedoStack.h"

#include <cstdint>
#include <vector>

namespace NUX::MESH::EDITING::MODIFIER {

using MANIPULATOR::point3f;

// The history of sculpting on one or more nodes, and a log of the strokes:
// per stroke the node (its address), the offset and count of its vertices in
// `vertexIndices`, and its number of dabs.
class sculptDescriptor {
public:
    static constexpr ulong32 historyBudget = 0xA00000;
    static constexpr unsigned int historyLimit = 0x4000000;

    sculptDescriptor();
    // The copy gets the vectors and an empty history of the same budget:
    // history records have one owner.
    sculptDescriptor(const sculptDescriptor& other);
    sculptDescriptor& operator=(const sculptDescriptor& other);
    virtual ~sculptDescriptor();

    // Empties the history, then releases the five vectors.
    void clear();
    void erase(editMeshNode*) {}

    SYSTEM::undoRedoStack history;
    std::vector<std::uint64_t> strokeNodes;
    std::vector<std::uint64_t> strokeOffsets;
    std::vector<std::uint64_t> strokeCounts;
    std::vector<std::uint64_t> vertexIndices;
    std::vector<std::uint64_t> strokeDabs;
};

// One stroke on one node: the touched vertices with their positions before
// and after. Redo applies the after positions; undoing is done by the
// modifier (restoreBefore), since the stack replays the record below.
class sculptStrokeRecord : public SYSTEM::undoRedoRecordBase {
public:
    sculptStrokeRecord() = default;
    void redo() override;
    ulong32 getNumBytes() const override;
    void restoreBefore();

    editMeshNode* node = nullptr;
    std::vector<ulong32> vertices;
    std::vector<point3f> before;
    std::vector<point3f> after;
};

class sculptModifier : public MANIPULATOR::manipulator {
public:
    sculptModifier();
    sculptModifier(const sculptModifier& other);
    sculptModifier& operator=(const sculptModifier& other);
    ~sculptModifier() override = default;

    void render(RENDERING::renderingContext* context) override;
    using manipulator::onMouseDrag;
    using manipulator::onMouseDragEnter;
    using manipulator::onMouseDragLeave;
    using manipulator::onMouseMove;
    // A drag that starts on the node begins a stroke; each drag step lays
    // dabs along the way; leaving the drag records the stroke.
    void onMouseDragEnter(int x, int y, ray3f& ray) override;
    void onMouseDrag(int x, int y, ray3f& ray) override;
    void onMouseDragLeave(int x, int y, ray3f& ray) override;
    // Places the brush indicator where the ray meets the node.
    void onMouseMove(int x, int y, ray3f& ray) override;

    bool isDrag() const { return drag_; }
    // The node sculpted (not owned); null stops sculpting.
    void setNode(editMeshNode* node);
    editMeshNode* getNode() const { return node_; }
    void setDescriptor(sculptDescriptor* descriptor) { descriptor_ = descriptor; }
    sculptDescriptor* getDescriptor() { return descriptor_; }
    // One dab at a world point with a unit normal (what a drag step does).
    void applyDab(const point3f& centre, const point3f& normal);
    // Undo and redo the last stroke; false when there is none.
    bool undo();
    bool redo();

    SYSTEM::fieldBase<bool> sculptEnabled;
    RENDERING::fieldFloat radius;
    // Largest displacement of one dab as a fraction of the radius.
    RENDERING::fieldFloat strength;
    // Falloff exponent: 1 smooth bump, larger values sharper.
    RENDERING::fieldFloat falloff;
    // Pull in instead of pushing out.
    SYSTEM::fieldBase<bool> invert;
    // Smooth instead of displacing.
    SYSTEM::fieldBase<bool> smoothing;
    SYSTEM::fieldBase<unsigned int> smoothIterations;
    // Dabs follow the averaged normal of the brush area, not the hit face's.
    SYSTEM::fieldBase<bool> areaNormal;
    // Spacing of dabs along a stroke, as a fraction of the radius.
    RENDERING::fieldFloat spacing;
    // Largest total displacement of a vertex within one stroke, as a
    // fraction of the radius (0: no limit).
    RENDERING::fieldFloat maxDisplacement;
    SYSTEM::fieldBase<bool> showBrush;
    RENDERING::fieldColor brushColor;
    SYSTEM::fieldBase<bool> showStroke;
    RENDERING::fieldColor strokeColor;
    RENDERING::fieldFloat brushSize;
    SYSTEM::fieldBase<bool> recordHistory;

private:
    bool hitNode(const ray3f& ray, point3f& hit, point3f& normal) const;
    void finishStroke();

    editMeshNode* node_ = nullptr;
    sculptDescriptor* descriptor_ = &ownDescriptor_;
    sculptDescriptor ownDescriptor_;
    MANIPULATOR::globalManipulatorArrow brush_;
    bool drag_ = false;
    point3f lastDab_{0.0f, 0.0f, 0.0f};
    // The stroke in progress: first positions of the vertices it touched.
    std::vector<ulong32> strokeVertices_;
    std::vector<point3f> strokeBefore_;
    std::vector<std::int64_t> strokeSlot_;
    std::uint64_t strokeDabs_ = 0;
};

} // namespace NUX::MESH::EDITING::MODIFIER
