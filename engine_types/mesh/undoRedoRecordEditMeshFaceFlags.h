// Undo of face-flag changes (selection, marks) on edit-mesh nodes: the
// record keeps one snapshot of the face flags per mesh, and undo and redo
// each swap the snapshot with the mesh's current flags.
#pragma once

#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/system/undoRedoStack.h"

#include <cstdint>
#include <vector>

namespace NUX::MESH::EDITING {

class editMeshFaceFlagsRecord {
public:
    // One mesh: its face flags, its face count and selected-face count when
    // taken, three values the caller may use, the box of the selected faces
    // and the node (as an address).
    struct entry {
        std::vector<std::uint8_t> flags;
        ulong32 faceCount = 0;
        ulong32 selectedCount = 0;
        ulong32 values[3] = {0, 0, 0};
        point3f selectedMin{0, 0, 0};
        point3f selectedMax{0, 0, 0};
        std::uint64_t mesh = 0;
    };

    editMeshFaceFlagsRecord() = default;
    editMeshFaceFlagsRecord(const editMeshFaceFlagsRecord&) = default;
    editMeshFaceFlagsRecord& operator=(const editMeshFaceFlagsRecord&) = default;
    virtual ~editMeshFaceFlagsRecord() = default;

    // Appends the current face flags of `node`, which must outlive the record.
    void add(const editMeshNode& node);

    std::vector<entry> entries;
};

class undoRedoRecordEditMeshFaceFlags : public SYSTEM::undoRedoRecordT<editMeshFaceFlagsRecord> {
public:
    using SYSTEM::undoRedoRecordT<editMeshFaceFlagsRecord>::undoRedoRecordT;
    undoRedoRecordEditMeshFaceFlags() = default;
    undoRedoRecordEditMeshFaceFlags(const undoRedoRecordEditMeshFaceFlags&) = default;
    undoRedoRecordEditMeshFaceFlags& operator=(const undoRedoRecordEditMeshFaceFlags&) = default;
    ~undoRedoRecordEditMeshFaceFlags() override = default;

    // Swap each entry's flags with its mesh's (meshes whose face count
    // changed since are left alone), refresh the selection lists, then call
    // the record's delegate as the typed record does.
    void undo() override;
    void redo() override;
    ulong32 getNumBytes() const override;

private:
    void swapFlags();
};

} // namespace NUX::MESH::EDITING
