/*
 * Sculpts the vertices of an edit mesh with a round brush driven by mouse rays, and keeps each
 * finished stroke so it can be undone. A drag that starts on the mesh opens a stroke, further
 * movement lays down evenly spaced dabs that displace nearby vertices at once, and the end of the
 * drag turns the accumulated changes into one record. The open stroke lives in parallel lists of
 * touched vertices and their starting positions, found through a per-vertex slot table. Finished
 * strokes go to a descriptor, either the modifier's own or another one it points to, which holds
 * flat stroke lists beside the undo history.
 */
#include "engine_types/mesh/modifier/sculptModifier.h"

#include "engine_types/scene/renderer.h"
#include "engine_types/scene/renderingContext.h"

#include <algorithm>
#include <cmath>

namespace NUX::MESH::EDITING::MODIFIER {

// ---- sculptDescriptor

sculptDescriptor::sculptDescriptor() : history(historyBudget) { history.numBytes = historyLimit; }

// Copies the stroke lists and the history's limits but not its records, so undo on the copy has
// nothing to step back to until the copy gets strokes of its own.
sculptDescriptor::sculptDescriptor(const sculptDescriptor& other)
    : history(other.history.getMaxBytes()), strokeNodes(other.strokeNodes), strokeOffsets(other.strokeOffsets),
      strokeCounts(other.strokeCounts), vertexIndices(other.vertexIndices), strokeDabs(other.strokeDabs)
{
    history.numBytes = other.history.numBytes.cV();
}

sculptDescriptor& sculptDescriptor::operator=(const sculptDescriptor& other)
{
    if (this != &other) {
        history.clear();
        history.numBytes = other.history.numBytes.cV();
        strokeNodes = other.strokeNodes;
        strokeOffsets = other.strokeOffsets;
        strokeCounts = other.strokeCounts;
        vertexIndices = other.vertexIndices;
        strokeDabs = other.strokeDabs;
    }
    return *this;
}

sculptDescriptor::~sculptDescriptor()
{
    std::vector<std::uint64_t>().swap(strokeDabs);
    std::vector<std::uint64_t>().swap(vertexIndices);
    std::vector<std::uint64_t>().swap(strokeCounts);
    std::vector<std::uint64_t>().swap(strokeOffsets);
    std::vector<std::uint64_t>().swap(strokeNodes);
}

void sculptDescriptor::clear()
{
    // The lists below are swapped with empty temporaries because a plain clear would keep their
    // capacity allocated.
    history.clear();
    std::vector<std::uint64_t>().swap(strokeNodes);
    std::vector<std::uint64_t>().swap(strokeOffsets);
    std::vector<std::uint64_t>().swap(strokeCounts);
    std::vector<std::uint64_t>().swap(vertexIndices);
    std::vector<std::uint64_t>().swap(strokeDabs);
}

// ---- sculptStrokeRecord

namespace {
// Writes absolute positions, so applying the same record twice gives the same shape. An index past
// the node's current vertex count is skipped, and normals are recomputed once after all positions
// are in place.
void applyPositions(editMeshNode* node, const std::vector<ulong32>& vertices, const std::vector<point3f>& positions)
{
    if (node == nullptr)
        return;
    for (std::size_t i = 0; i < vertices.size() && i < positions.size(); ++i)
        if (vertices[i] < node->vn())
            node->vPos(vertices[i]) = positions[i];
    node->computeVertexFaceNormalizedNormals(true);
    node->invalidateRenderData();
}
} // namespace

void sculptStrokeRecord::redo() { applyPositions(node, vertices, after); }
void sculptStrokeRecord::restoreBefore() { applyPositions(node, vertices, before); }

ulong32 sculptStrokeRecord::getNumBytes() const
{
    // Capacity is counted instead of size because it reflects the heap memory the vectors really
    // hold.
    return ulong32(sizeof(*this) + vertices.capacity() * sizeof(ulong32) +
                   (before.capacity() + after.capacity()) * sizeof(point3f));
}

// ---- sculptModifier

sculptModifier::sculptModifier() : manipulator(true, true, true)
{
    sculptEnabled = true;
    // The radius is a length in the mesh's own coordinates. Strength, spacing and maximum
    // displacement are multiples of it, so with these defaults a dab moves its centre by up to 0.1
    // * 2 = 0.2.
    radius = 2.0f;
    strength = 0.1f;
    falloff = 1.0f;
    invert = false;
    smoothing = false;
    smoothIterations = 1u;
    areaNormal = true;
    spacing = 0.25f;
    maxDisplacement = 0.0f;
    showBrush = true;
    brushColor = CORE::color(255, 200, 0);
    showStroke = false;
    strokeColor = CORE::color(255, 120, 0);
    brushSize = 1.0f;
    recordHistory = true;
    brush_.setVisible(false);
}

sculptModifier::sculptModifier(const sculptModifier& other)
    : manipulator(other), sculptEnabled(other.sculptEnabled), radius(other.radius), strength(other.strength),
      falloff(other.falloff), invert(other.invert), smoothing(other.smoothing),
      smoothIterations(other.smoothIterations), areaNormal(other.areaNormal), spacing(other.spacing),
      maxDisplacement(other.maxDisplacement), showBrush(other.showBrush), brushColor(other.brushColor),
      showStroke(other.showStroke), strokeColor(other.strokeColor), brushSize(other.brushSize),
      recordHistory(other.recordHistory), node_(other.node_), ownDescriptor_(other.ownDescriptor_),
      brush_(other.brush_)
{
    // A descriptor pointer that refers to the source's own member is redirected to this object's
    // member; copied as it is, it would dangle once the source is destroyed. A pointer to an
    // external descriptor stays shared.
    descriptor_ = other.descriptor_ == &other.ownDescriptor_ ? &ownDescriptor_ : other.descriptor_;
}

sculptModifier& sculptModifier::operator=(const sculptModifier& other)
{
    if (this != &other) {
        manipulator::operator=(other);
        sculptEnabled = other.sculptEnabled;
        radius = other.radius;
        strength = other.strength;
        falloff = other.falloff;
        invert = other.invert;
        smoothing = other.smoothing;
        smoothIterations = other.smoothIterations;
        areaNormal = other.areaNormal;
        spacing = other.spacing;
        maxDisplacement = other.maxDisplacement;
        showBrush = other.showBrush;
        brushColor = other.brushColor;
        showStroke = other.showStroke;
        strokeColor = other.strokeColor;
        brushSize = other.brushSize;
        recordHistory = other.recordHistory;
        node_ = other.node_;
        ownDescriptor_ = other.ownDescriptor_;
        descriptor_ = other.descriptor_ == &other.ownDescriptor_ ? &ownDescriptor_ : other.descriptor_;
        brush_ = other.brush_;
        // An open stroke is dropped without a record, since its slots and saved positions belong
        // to the node held before the assignment.
        drag_ = false;
        strokeVertices_.clear();
        strokeBefore_.clear();
        strokeSlot_.clear();
    }
    return *this;
}

void sculptModifier::setNode(editMeshNode* node)
{
    // The stroke must be closed while node_ still names the old mesh, because finishStroke reads
    // the final positions from it and stores it in the record.
    if (drag_)
        finishStroke();
    node_ = node;
}

void sculptModifier::render(RENDERING::renderingContext* context)
{
    manipulator::render(context);
    if (flag.cV() && isVisible() && showBrush.cV()) {
        brush_.setColor(brushColor.cV());
        brush_.setAuxColor(brushColor.cV());
        brush_.render(context);
    }
}

// Intersects the ray with the node and derives the normal from the corners of the face hit, not
// from stored vertex normals. A face with zero area counts as a miss because its normal cannot be
// normalized.
bool sculptModifier::hitNode(const ray3f& ray, point3f& hit, point3f& normal) const
{
    if (node_ == nullptr)
        return false;
    const point3f o(ray.origin[0], ray.origin[1], ray.origin[2]);
    const point3f d(ray.direction[0], ray.direction[1], ray.direction[2]);
    ulong32 face = 0;
    float t = 0.0f;
    if (!node_->getRayIntersect(o, d, hit, face, t))
        return false;
    const point3f& a = node_->vPos(node_->fV(face, 0));
    const point3f& b = node_->vPos(node_->fV(face, 1));
    const point3f& c = node_->vPos(node_->fV(face, 2));
    normal = (b - a).cross(c - a);
    if (normal.lengthSquared() == 0.0f)
        return false;
    normal.normalize();
    // Face the viewer: the brush works on the side the ray came from.
    if (normal.dot(d) > 0.0f)
        normal = -normal;
    return true;
}

void sculptModifier::onMouseMove(int, int, ray3f& ray)
{
    point3f hit, normal;
    if (!sculptEnabled.cV() || !hitNode(ray, hit, normal)) {
        brush_.setVisible(false);
        return;
    }
    // The brush shape is built around the origin and then carried to the hit point by the world
    // matrix alone; putting the hit in both places would offset it twice.
    brush_.origin = point3f(0, 0, 0);
    brush_.direction = normal;
    brush_.length = radius.cV();
    brush_.updateGeom();
    brush_.placement().worldMatrix = MANIPULATOR::matrix4f::translation(hit);
    brush_.setVisible(true);
}

void sculptModifier::onMouseDragEnter(int, int, ray3f& ray)
{
    point3f hit, normal;
    if (!sculptEnabled.cV() || node_ == nullptr || !hitNode(ray, hit, normal))
        return;
    drag_ = true;
    dragging = true;
    strokeVertices_.clear();
    strokeBefore_.clear();
    // One slot per vertex, where -1 means the stroke has not touched it yet; other values index
    // strokeVertices_ and strokeBefore_.
    strokeSlot_.assign(node_->vn(), -1);
    strokeDabs_ = 0;
    applyDab(hit, normal);
    lastDab_ = hit;
}

void sculptModifier::onMouseDrag(int, int, ray3f& ray)
{
    if (!drag_)
        return;
    // A miss leaves lastDab_ alone, so when the ray meets the mesh again the dabs bridge the gap
    // in a straight line.
    point3f hit, normal;
    if (!hitNode(ray, hit, normal))
        return;
    // Dabs every `spacing` radii along the way from the last one.
    const float step = std::max(spacing.cV(), 0.01f) * radius.cV();
    const float distance = (hit - lastDab_).length();
    // Short moves return without updating lastDab_, so slow motion adds up until it reaches a full
    // step. The test on step also stops a zero radius from causing a division by zero.
    if (!(step > 0.0f) || distance < step)
        return;
    // The distance is split into equal parts that end exactly on the hit. With radius 2 and
    // spacing 0.25 the step is 0.5, so a move of 1.3 gives 2 dabs 0.65 apart. The cap of 256
    // bounds the work of one event by spreading the dabs wider.
    const int count = std::min(int(distance / step), 256);
    const point3f from = lastDab_;
    for (int i = 1; i <= count; ++i) {
        const point3f p = from + (hit - from) * (float(i) / float(count));
        applyDab(p, normal);
    }
    lastDab_ = hit;
    notifyChange();
}

void sculptModifier::onMouseDragLeave(int, int, ray3f&)
{
    if (drag_)
        finishStroke();
}

// Works in two passes: the first gathers the vertices inside the sphere with their weights,
// centroid and mean normal, the second moves them. Keeping the passes apart means every vertex is
// displaced against the same undisturbed averages.
void sculptModifier::applyDab(const point3f& centre, const point3f& normalIn)
{
    if (node_ == nullptr || !(radius.cV() > 0.0f))
        return;
    const float r = radius.cV(), r2 = r * r;
    if (strokeSlot_.size() != node_->vn())
        strokeSlot_.resize(node_->vn(), -1);
    std::vector<ulong32> inside;
    std::vector<float> weights;
    point3f centroid(0, 0, 0), averaged(0, 0, 0);
    float total = 0.0f;
    const bool haveNormals = node_->hasVN();
    for (ulong32 v = 0; v < node_->vn(); ++v) {
        if (node_->isVertexDeleted(v))
            continue;
        const float d2 = (node_->vPos(v) - centre).lengthSquared();
        if (d2 >= r2)
            continue;
        // Smooth bump: (1 - (d/r)^2)^2 raised to the falloff exponent.
        const float s = 1.0f - d2 / r2;
        // At half the radius s is 0.75, so with falloff 1 the weight is 0.5625. A larger exponent
        // narrows the bump, and the lower bound of 0.01 keeps the exponent positive.
        const float w = std::pow(s * s, std::max(falloff.cV(), 0.01f));
        inside.push_back(v);
        weights.push_back(w);
        centroid += node_->vPos(v) * w;
        if (haveNormals)
            averaged += node_->vNor(v) * w;
        total += w;
    }
    if (inside.empty() || total <= 0.0f)
        return;
    centroid /= total;
    point3f n = normalIn;
    if (areaNormal.cV() && averaged.lengthSquared() > 0.0f) {
        averaged.normalize();
        // The averaged normal is turned to the side of the normal passed in, so a mean that points
        // away from the viewer does not reverse the push.
        n = averaged.dot(normalIn) < 0.0f ? -averaged : averaged;
    }
    const float amount = strength.cV() * r * (invert.cV() ? -1.0f : 1.0f);
    const float limit = maxDisplacement.cV() * r;
    for (std::size_t i = 0; i < inside.size(); ++i) {
        const ulong32 v = inside[i];
        // The position is saved on the first touch only and before the vertex moves, so
        // overlapping dabs keep the shape from before the whole stroke.
        if (strokeSlot_[v] < 0) {
            strokeSlot_[v] = std::int64_t(strokeVertices_.size());
            strokeVertices_.push_back(v);
            strokeBefore_.push_back(node_->vPos(v));
        }
        point3f& p = node_->vPos(v);
        if (smoothing.cV()) {
            // Each pass closes half the weight of the remaining distance to the centroid. Weights
            // do not exceed 1, so a vertex cannot overshoot; at weight 1, three passes leave one
            // eighth of the distance.
            for (unsigned int k = 0; k < std::max(1u, smoothIterations.cV()); ++k)
                p += (centroid - p) * (0.5f * weights[i]);
        } else {
            p += n * (amount * weights[i]);
        }
        // The limit is measured from the start of the stroke, not per dab, and zero turns it off.
        // With radius 2 and a maximum of 0.5 the limit is 1, so a total offset of 1.5 is scaled
        // back to length 1.
        if (limit > 0.0f) {
            const point3f& start = strokeBefore_[std::size_t(strokeSlot_[v])];
            point3f moved = p - start;
            const float len = moved.length();
            if (len > limit)
                p = start + moved * (limit / len);
        }
    }
    ++strokeDabs_;
    node_->computeVertexFaceNormalizedNormals(true);
    node_->invalidateRenderData();
}

void sculptModifier::finishStroke()
{
    drag_ = false;
    dragging = false;
    if (node_ != nullptr && !strokeVertices_.empty() && descriptor_ != nullptr) {
        sculptDescriptor& d = *descriptor_;
        d.strokeNodes.push_back(std::uint64_t(reinterpret_cast<std::uintptr_t>(node_)));
        // The offset has to be taken before the indices are appended. Strokes of 5 and then 3
        // vertices get offsets 0 and 5 in vertexIndices.
        d.strokeOffsets.push_back(d.vertexIndices.size());
        d.strokeCounts.push_back(strokeVertices_.size());
        d.strokeDabs.push_back(strokeDabs_);
        d.vertexIndices.insert(d.vertexIndices.end(), strokeVertices_.begin(), strokeVertices_.end());
        if (recordHistory.cV()) {
            // The stack replays the record below the one undone: the first
            // record is an empty base.
            if (d.history.getUndoStack().empty())
                d.history.push(new sculptStrokeRecord);
            auto* record = new sculptStrokeRecord;
            record->node = node_;
            record->vertices = strokeVertices_;
            record->before = strokeBefore_;
            record->after.reserve(strokeVertices_.size());
            // Final positions are read here, after the last dab, so a stroke of many dabs becomes
            // a single undo step.
            for (ulong32 v : strokeVertices_)
                record->after.push_back(node_->vPos(v));
            d.history.push(record);
        }
    }
    strokeVertices_.clear();
    strokeBefore_.clear();
    strokeSlot_.clear();
    notifyEnd();
}

bool sculptModifier::undo()
{
    // Two records are the minimum because the lowest one is the empty base. Undo is refused during
    // a drag, as it would move vertices under the open stroke's saved positions.
    if (descriptor_ == nullptr || drag_ || descriptor_->history.getUndoStack().size() < 2)
        return false;
    // The top record puts its own starting positions back before the stack steps down. The replay
    // of the record below covers only that record's vertices, so vertices touched by the undone
    // stroke alone would otherwise stay displaced.
    if (auto* top = dynamic_cast<sculptStrokeRecord*>(descriptor_->history.top()))
        top->restoreBefore();
    return descriptor_->history.undo();
}

bool sculptModifier::redo()
{
    if (descriptor_ == nullptr || drag_)
        return false;
    return descriptor_->history.redo();
}

} // namespace NUX::MESH::EDITING::MODIFIER
