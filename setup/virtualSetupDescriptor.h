// The virtual setup of a jaw: the ordered positions after the initial one
// and the jaw's 3D labels. Layer 0 is the segmented position and is not in
// the list; layer n >= 1 is layers[n - 1]. Each layer's tooth models follow
// from the layer before with its own reductions cut again, so an IPR entry
// of layer k shows in every layer after it (rebuildLayer).
//
// XML: "VirtualSetup" holding "Label" (always, one "Label3dDescriptor" per
// label) and one "LayerDescriptor" per layer.
#pragma once

#include "attachments/attachmentDescriptor.h"
#include "framework_types/stepDataBase.h"
#include "setup/vsLayerDescriptor.h"

#include <cstdint>
#include <list>
#include <vector>

class toothSegmentationDescriptor;

class virtualSetupDescriptor : public stepDataBase {
public:
    virtualSetupDescriptor() = default;
    virtualSetupDescriptor(const virtualSetupDescriptor&) = default;
    virtualSetupDescriptor& operator=(const virtualSetupDescriptor&) = default;
    ~virtualSetupDescriptor() override = default;

    using stepDataBase::clear;
    using stepDataBase::openFromXML;
    void onNew() override
    {
        layers.clear();
        labels.clear();
    }
    bool isValid() const override { return getState(); }

    // code 0 no layers; 1 a layer moves no tooth, no brackets; 2 every layer
    // moves, no brackets; 3 a layer moves no tooth, brackets; 4 every layer
    // moves, brackets. True for 2, 3 and 4. layerIndex is set to -1.
    virtual bool getState(std::int32_t& code, std::int32_t& layerIndex) const;
    virtual bool getState(std::int32_t& code) const;
    bool getState() const
    {
        std::int32_t code = 0;
        return getState(code);
    }
    // False when some layer leaves every tooth where the layer before put
    // it (within 1e-4 per matrix element); index is that layer's list
    // position, or -1.
    virtual bool everyLayerMoves(std::int64_t& index) const;
    virtual bool everyLayerMoves() const;
    // List positions of the layers with a valid bracket.
    virtual bool getBracketLayers(std::vector<std::uint64_t>& out) const;
    virtual bool hasBrackets() const;
    // target.clear(), then copies of the labels and layers.
    virtual void copyTo(virtualSetupDescriptor& target, std::vector<NUX::wstring>& files) const;
    virtual bool saveAsChild(std::uint32_t jaw, NUX::IO::XML::xmlNode* parent, NUX::SYSTEM::callBack* progress) const;
    // Reads the child "VirtualSetup" of node (absent: an empty setup); the
    // remapping moves the teeth of old records (see vsLayerDescriptor).
    // Always true.
    virtual bool openFromXML(const NUX::IO::XML::xmlNode* node, const std::vector<int>& remapping);
    bool isEqual(const virtualSetupDescriptor& other) const;

    // Layer number n (0 the initial position, which has no object here).
    vsLayerDescriptor* layer(std::size_t n);
    const vsLayerDescriptor* layer(std::size_t n) const;

    // The mesh of a tooth at layer n: the segmentation's for n = 0, its
    // extraction plug when the tooth is extracted there, else the layer's
    // own (cut) model.
    const NUX::MESH::EDITING::editMeshNode& getToothModel(std::size_t n, int tooth,
                                                          const toothSegmentationDescriptor& segmentation,
                                                          bool withRoot, bool& extracted, bool& reduced) const;
    static bool bracketsEqual(const vsLayerDescriptor* a, const vsLayerDescriptor* b);
    static bool attachmentsEqual(const vsLayerDescriptor* a, const vsLayerDescriptor& b);
    bool layerBracketsEqual(std::size_t a, std::size_t b) const;
    bool hasAttachmentModel(std::size_t n) const;

    // Layer n's models and dimensions from layer n - 1 (the segmentation for
    // n = 1), then its IPR entries cut again; an entry whose cut fails drops
    // out of the layer.
    void rebuildLayer(std::uint32_t jaw, const toothSegmentationDescriptor& segmentation, std::size_t n);
    void rebuildAllLayers(std::uint32_t jaw, const toothSegmentationDescriptor& segmentation);
    // Removes the tooth's IPR entries of layer n and rebuilds n and the
    // layers after it; nothing when none was removed. True when rebuilt.
    bool removeToothIprAndRebuild(std::uint32_t jaw, const toothSegmentationDescriptor& segmentation, std::size_t n,
                                  int tooth);

    std::list<vsLayerDescriptor> layers;
    std::list<label3dDescriptor> labels;
};
