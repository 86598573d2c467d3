/*
 * Takes snapshots of edit-mesh face flags and exchanges them with the live flags on undo and redo.
 * add() fills one entry per node; swapFlags() then does the work in both directions, because
 * swapping twice restores the start. Only the flags are exchanged, so an entry's counts and box
 * keep describing the moment it was taken.
 */
#include "engine_types/mesh/undoRedoRecordEditMeshFaceFlags.h"

#include <algorithm>

namespace NUX::MESH::EDITING {

void editMeshFaceFlagsRecord::add(const editMeshNode& node)
{
    const editMesh& m = *node.getEditMesh();
    entry e;
    e.flags = m.faceFlags();
    e.faceCount = m.fn();
    meshBox box;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f) || !m.isFaceSelected(f)) continue;
        ++e.selectedCount;
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i) box.add(m.vPos(m.F2V(f, i)));
    }
    // With no live selected face the box stays empty and both corners keep their zero defaults.
    if (!box.isEmpty()) {
        e.selectedMin = box.min;
        e.selectedMax = box.max;
    }
    e.mesh = std::uint64_t(reinterpret_cast<std::uintptr_t>(&node));
    entries.push_back(std::move(e));
}

void undoRedoRecordEditMeshFaceFlags::swapFlags()
{
    for (auto& e : getRecord().entries) {
        auto* node = reinterpret_cast<editMeshNode*>(std::uintptr_t(e.mesh));
        if (node == nullptr) continue;
        editMesh& m = *node->getEditMesh();
        // Flags are stored by face index, so a different count would put them on the wrong faces.
        // Equal sizes also keep std::equal within both ranges.
        if (m.fn() != e.faceCount || e.flags.size() != m.faceFlags().size()) continue;
        const bool deletionChanged = !std::equal(
            e.flags.begin(), e.flags.end(), m.faceFlags().begin(), [](std::uint8_t a, std::uint8_t b) {
                return ((a ^ b) & editMesh::face::FACE_DELETED) == 0;
            });
        m.faceFlags().swap(e.flags);
        if (deletionChanged) m.setNeedUpdateEVEF(true);
        // The node keeps its own list of selected faces: rebuild it.
        std::vector<ulong32> selected;
        for (ulong32 f = 0; f < m.fn(); ++f)
            if (m.isFaceSelected(f) && !m.isFaceDeleted(f)) selected.push_back(f);
        // The list was gathered first, since deselecting may clear the very flags it is read from.
        node->deselectAllFaces();
        for (ulong32 f : selected) node->selectFace(f);
    }
}

void undoRedoRecordEditMeshFaceFlags::undo()
{
    swapFlags();
    SYSTEM::undoRedoRecordT<editMeshFaceFlagsRecord>::undo();
}

void undoRedoRecordEditMeshFaceFlags::redo()
{
    swapFlags();
    SYSTEM::undoRedoRecordT<editMeshFaceFlagsRecord>::redo();
}

ulong32 undoRedoRecordEditMeshFaceFlags::getNumBytes() const
{
    std::size_t bytes = sizeof(*this);
    for (const auto& e : getRecord().entries) bytes += sizeof(e) + e.flags.capacity();
    return ulong32(bytes);
}

} // namespace NUX::MESH::EDITING
