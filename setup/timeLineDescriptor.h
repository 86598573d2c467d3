// The time line of a jaw: the transition models (one aligner stage each) in
// stage order, and per setup position copies of the parts on the teeth there
// (attachments, brackets, bracket keys, jigs, auxiliary jigs), each with its
// mesh.
//
// XML: "TimeLineDescriptor" with "TransitionModels" (one
// "TransitionModelDescriptor" per stage) and "Layers" (one "Layer" per
// position, holding "LayerAttachments", "LayerBrackets",
// "LayerBracketKeys", "LayerBracketJigs" and "LayerBracketJigsAux"). Mesh
// files are named after the jaw, the part kind, the tooth and the indices,
// e.g. "upperjaw_transition_attachment_tooth_13_index_01_02".
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/math/point.h"
#include "framework_types/modelDataBase.h"
#include "framework_types/stepDataBase.h"
#include "platform/os/osTypes.h"

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

// One part at one setup position: mesh, transform, axis and tooth.
class layerAttachmentDescriptorInterface : public stepDataBase {
public:
    layerAttachmentDescriptorInterface(std::string element, NUX::wstring kind);
    layerAttachmentDescriptorInterface(const layerAttachmentDescriptorInterface&) = default;
    // Copies the data; the target keeps its element name and file kind.
    layerAttachmentDescriptorInterface& operator=(const layerAttachmentDescriptorInterface& other);
    ~layerAttachmentDescriptorInterface() override = default;

    using stepDataBase::clear;
    using stepDataBase::load;
    using stepDataBase::openFromXML;
    using stepDataBase::saveCopyToXML;
    using stepDataBase::saveToXML;
    void onNew() override;
    void clear(std::vector<NUX::wstring>& files) override;
    bool isValid() const override { return model.areSomeValidModels(); }
    bool load(applicationInterface* application, const NUX::wstring& path, NUX::SYSTEM::callBack* progress) override;
    virtual bool needToLoad() { return model.needToLoad(); }
    virtual void copyTo(layerAttachmentDescriptorInterface& target, std::vector<NUX::wstring>& files) const;
    virtual bool saveToXML(std::uint32_t jaw, std::uint64_t position, std::uint64_t record,
                           NUX::IO::XML::xmlNode* parent, const NUX::wstring& path);
    virtual bool saveCopyToXML(std::uint32_t jaw, std::uint64_t position, std::uint64_t record,
                               NUX::IO::XML::xmlNode* parent, const NUX::wstring& path,
                               std::vector<NUX::wstring>& files);
    // Reads the record's own element; false when it is null.
    virtual bool openFromXML(NUX::IO::XML::xmlElement* element);
    // The base name of the record's mesh files.
    NUX::wstring fileBaseName(std::uint32_t jaw, std::uint64_t position, std::uint64_t record) const;

    modelDataBase model{1};
    NUX::MATH::matrix4<float> matrix{true};
    NUX::MATH::point3<float> upperAxis{0.0f, 0.0f, 0.0f};
    // Tooth position, 0xFFFFFFFF on the gingiva.
    std::uint32_t ToothIndex = 0xFFFFFFFFu;
    bool Negative = false;
    std::string elementName;
    NUX::wstring fileKind;

protected:
    virtual bool writeXML(std::uint32_t jaw, std::uint64_t position, std::uint64_t record,
                          NUX::IO::XML::xmlNode* parent, const NUX::wstring& path,
                          std::vector<NUX::wstring>* files);
};

#define NUX_LAYER_PART(name, element, kind)                                                                          \
    class name : public layerAttachmentDescriptorInterface {                                                         \
    public:                                                                                                          \
        name() : layerAttachmentDescriptorInterface(element, kind) {}                                                \
        name(const name&) = default;                                                                                 \
        name& operator=(const name&) = default;                                                                      \
        ~name() override = default;                                                                                  \
    };
NUX_LAYER_PART(layerLabelDescriptor, "LayerLabelDescriptor", u"label")
NUX_LAYER_PART(layerAttachmentDescriptor, "LayerAttachmentDescriptor", u"attachment")
NUX_LAYER_PART(layerBracketDescriptor, "LayerBracketDescriptor", u"bracket")
NUX_LAYER_PART(layerBracketKeyDescriptor, "LayerBracketKeyDescriptor", u"bracketKey")
NUX_LAYER_PART(layerBracketJigDescriptor, "LayerBracketJigDescriptor", u"bracketJig")
NUX_LAYER_PART(layerBracketJigAuxDescriptor, "LayerBracketJigAuxDescriptor", u"bracketJigAux")
#undef NUX_LAYER_PART

// One aligner stage: the tooth transforms, the labels and the gingiva mesh.
class transitionModelDescriptor : public stepDataBase {
public:
    transitionModelDescriptor();
    transitionModelDescriptor(const transitionModelDescriptor&) = default;
    transitionModelDescriptor& operator=(const transitionModelDescriptor&) = default;
    ~transitionModelDescriptor() override = default;

    using stepDataBase::clear;
    using stepDataBase::load;
    using stepDataBase::openFromXML;
    using stepDataBase::saveCopyToXML;
    using stepDataBase::saveToXML;
    void onNew() override;
    void clear(std::vector<NUX::wstring>& files) override;
    bool isValid() const override { return model.areSomeValidModels(); }
    bool load(applicationInterface* application, const NUX::wstring& path, NUX::SYSTEM::callBack* progress) override;
    virtual bool needToLoad();
    virtual void copyTo(transitionModelDescriptor& target, std::vector<NUX::wstring>& files) const;
    virtual bool saveToXML(std::uint64_t stage, std::uint32_t jaw, NUX::IO::XML::xmlNode* parent,
                           const NUX::wstring& path);
    virtual bool saveCopyToXML(std::uint64_t stage, std::uint32_t jaw, NUX::IO::XML::xmlNode* parent,
                               const NUX::wstring& path, std::vector<NUX::wstring>& files);
    virtual bool openFromXML(NUX::IO::XML::xmlElement* element);
    static NUX::wstring fileBaseName(std::uint32_t jaw, std::uint64_t stage);

    NUX::wstring LayerCaption;
    // 0 a setup position, 1 a template model, 2 an intermediate stage.
    std::int32_t Type = INT_MAX;
    // The setup position the stage leads to (0 the start position).
    std::uint64_t LayerIndexTo = ~std::uint64_t(0);
    std::array<NUX::MATH::matrix4<float>, 16> toothMatrices;
    std::vector<layerLabelDescriptor> labels;
    modelDataBase model{1};

protected:
    virtual bool writeXML(std::uint64_t stage, std::uint32_t jaw, NUX::IO::XML::xmlNode* parent,
                          const NUX::wstring& path, std::vector<NUX::wstring>* files);
};

class timeLineDescriptor : public stepDataBase {
public:
    timeLineDescriptor() = default;
    timeLineDescriptor(const timeLineDescriptor&) = default;
    timeLineDescriptor& operator=(const timeLineDescriptor&) = default;
    ~timeLineDescriptor() override = default;

    using stepDataBase::clear;
    using stepDataBase::load;
    using stepDataBase::saveCopyToXML;
    using stepDataBase::saveToXML;
    void onNew() override;
    void clear(std::vector<NUX::wstring>& files) override;
    // More than one transition model.
    bool isValid() const override { return transitionModels.size() > 1; }
    bool load(applicationInterface* application, const NUX::wstring& path, NUX::SYSTEM::callBack* progress) override;
    // Resets, then reads the child "TimeLineDescriptor"; false when absent.
    bool openFromXML(NUX::IO::XML::xmlElement& setupElement) override;
    virtual bool needToLoad();
    // Copying a setup leaves the target's time line as it is.
    virtual void copyTo(timeLineDescriptor& target, std::vector<NUX::wstring>& files) const;
    // Writes the element and the model files into path; false when a model
    // file could not be written (the element is written all the same).
    virtual bool saveToXML(std::uint32_t jaw, NUX::IO::XML::xmlNode* parent, const NUX::wstring& path);
    virtual bool saveCopyToXML(std::uint32_t jaw, NUX::IO::XML::xmlNode* parent, const NUX::wstring& path,
                               std::vector<NUX::wstring>& files);
    // Position of the n-th model (from 0) whose Type is 0.
    bool findModelOfTypeZero(std::uint64_t n, std::uint64_t& index) const;

    std::vector<transitionModelDescriptor> transitionModels;
    std::vector<std::vector<layerAttachmentDescriptor>> layerAttachments;
    std::vector<std::vector<layerBracketDescriptor>> layerBrackets;
    std::vector<std::vector<layerBracketKeyDescriptor>> layerBracketKeys;
    std::vector<std::vector<layerBracketJigDescriptor>> layerBracketJigs;
    std::vector<std::vector<layerBracketJigAuxDescriptor>> layerBracketJigsAux;

    // f(record) for every part record of every position, group by group.
    template <typename F>
    void forEachPart(F&& f)
    {
        for (auto& position : layerAttachments)
            for (auto& r : position) f(r);
        for (auto& position : layerBrackets)
            for (auto& r : position) f(r);
        for (auto& position : layerBracketKeys)
            for (auto& r : position) f(r);
        for (auto& position : layerBracketJigs)
            for (auto& r : position) f(r);
        for (auto& position : layerBracketJigsAux)
            for (auto& r : position) f(r);
    }
    template <typename F>
    void forEachPart(F&& f) const
    {
        const_cast<timeLineDescriptor*>(this)->forEachPart(
            [&](const layerAttachmentDescriptorInterface& r) { f(r); });
    }

protected:
    virtual bool writeXML(std::uint32_t jaw, NUX::IO::XML::xmlNode* parent, const NUX::wstring& path,
                          std::vector<NUX::wstring>* files);
};
