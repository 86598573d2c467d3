// The geometry of brackets placed on teeth: the attachment geometry whose
// shapes come from one brand and model of the bracket library at a time,
// each bracket bringing an optional jig and auxiliary jig that follow it into
// the layers; the refit of a layer's brackets and the key of a bracket (the
// piece filling the gap between the bracket body and the tooth).
#pragma once

#include "attachments/attachmentModifierInterface.h"
#include "attachments/techniqueDescriptor.h"
#include "brackets_library/bracketsLibraryDescriptor.h"
#include "engine_types/system/mutex.h"

#include <array>

class bracketModifierInterface : public attachmentModifierInterface {
public:
    static constexpr int jawCount = 2;
    static constexpr int toothCount = 16;

    bracketModifierInterface();
    ~bracketModifierInterface() override = default;

    // The record must be a bracketDescriptor; opens its brand and model when
    // another library is open and records the tooth's jig meshes.
    bool setShape(attachmentDescriptor& record, const NUX::wstring& name) override;
    // Makes brand/model the open library and rebuilds the shape list from it
    // (nothing changes when it is already open). Clears the jig tables.
    virtual void openLibrary(const NUX::wstring& brand, const NUX::wstring& model);

    // Refits the 16 brackets of one layer, each on the mesh of its tooth
    // (teeth[Index]; null: no tooth, the bracket is only rebuilt), and
    // copies their jigs into the layer's jig models. A bracket whose shape
    // is not in its library keeps its record and placement, without jigs.
    void refitBracketsOfLayer(std::array<bracketDescriptor, toothCount>& brackets,
                              std::array<editMeshNode, toothCount>& jigModels,
                              std::array<editMeshNode, toothCount>& jigAuxModels,
                              const std::array<editMeshNode*, toothCount>& teeth);
    // The same for every position of a jaw: the base layer and, when the jaw
    // is segmented, every setup layer (jaw context and tooth meshes as for
    // refitAttachmentsOfAllLayers).
    template <class JawContext>
    void refitBracketsOfAllLayers(JawContext& jaw, const jawToothMeshes& teeth,
                                  const std::vector<layerToothMeshes>* perLayer)
    {
        const std::uint64_t count = jaw.getPositionCount();
        for (std::uint64_t n = 0; n < count; ++n) {
            auto* layer = jaw.layerAt(n);
            if (!layer)
                continue;
            std::array<editMeshNode*, toothCount> layerTeeth{};
            for (int t = 0; t < toothCount; ++t) layerTeeth[t] = toothOfPosition(n, t, teeth, perLayer);
            refitBracketsOfLayer(layer->brackets, layer->jigModels, layer->jigAuxModels, layerTeeth);
        }
    }

    // Fills key (placement copied from the bracket, Thickness 1, no file
    // name) and its mesh, in the key's own frame: the bracket body without
    // its base, closed down onto the tooth along the bracket's up axis with
    // no undercut along it. False, key mesh untouched, when the bracket has
    // no mesh or no faces, or the key has no mesh node.
    bool computeBracketKey(const bracketDescriptor& bracket, bracketDescriptor& key, const editMeshNode& tooth);

    const NUX::KNOBWRIGHT::bracketsLibraryDescriptor& openedLibrary() const { return library; }

    NUX::SYSTEM::mutex libraryLock{true};
    techniqueDescriptor technique;
    // Not owned: they point into the shape list.
    editMeshNode* jigOfTooth[jawCount][toothCount] = {};
    editMeshNode* auxJigOfTooth[jawCount][toothCount] = {};

protected:
    void clearJigTables();
    NUX::KNOBWRIGHT::bracketsLibraryDescriptor library;
};

// Name of the reference-matrix channel of bracket, jig and auxiliary-jig
// files (243 characters).
extern const std::string bracketChannelTag;
