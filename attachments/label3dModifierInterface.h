// The geometry of the 3D text labels: a label's mesh is its text (the prefix
// in capitals and, unless hidden, the number text) laid out from one glyph
// shape per character, centred on x = 0 with its base on the plane y = 0;
// placing a label on a mesh rebuilds that text and fits its base onto the
// mesh below the label's kept plane and rotation.
#pragma once

#include "attachments/attachmentModifierInterface.h"

class label3dModifierInterface : public attachmentModifierInterface {
public:
    // Name of the reference-matrix channel of the glyph files.
    static constexpr char glyphChannelTag[] = "31.4.1.5.9.2.6.5.3.5.8.9.7.9.3.2.3.8.4.6.2.6.4.3.3.8.3.2.7.9.5.0";
    static_assert(sizeof(glyphChannelTag) - 1 == 64);
    // Gap between two glyphs of a line.
    static constexpr float glyphGap = 0.5f;

    label3dModifierInterface();
    ~label3dModifierInterface() override = default;

    // The record must be a label3dDescriptor: builds its text mesh (the name
    // is ignored and FileName left alone). Characters without a glyph are
    // left out; a text without any known character gives an empty mesh.
    // Always true.
    bool setShape(attachmentDescriptor& record, const NUX::wstring& name) override;
    // Builds the text mesh and fits the label onto the mesh, keeping its
    // plane and rotation and measuring the displacement again. False without
    // a mesh or when no base vertex meets it (the placement then stays as it
    // was). The mesh is only read.
    bool placeLabelOnMesh(label3dDescriptor& record, const editMeshNode* mesh);

    // The text a label shows: the prefix in capitals, then the number text
    // unless numbers are hidden.
    static NUX::wstring labelText(const label3dDescriptor& record);
    // The glyph file name of a character ("A.am").
    static NUX::wstring glyphName(char16_t c);
};
