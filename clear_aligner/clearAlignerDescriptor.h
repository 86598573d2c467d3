// The three aligner records every jaw setup holds: aligner shells
// (clearAlignerDescriptor), bracket templates and jig templates. Each keeps
// its page's parameters, the insertion direction, the trim line and the seed
// line drawn on the arch, and the result meshes with their model files.
//
// XML: under the element it is given, a descriptor writes one child named
// after its kind ("ClearAlignerDescriptor",
// "ClearAlignerBracketTemplateDescriptor", "ClearAlignerJigTemplateDescriptor")
// holding, in order, "Direction" (attributes "X", "Y", "Z"), "TrimLine" and
// "SeedLine" (polyline form), the attributes "Thickness", "RemoveUndercuts"
// (0 or 1), "OffsetFromModel", "OffsetAuxGeom", "Milling", "Quality",
// "LeaveBracketsWindow" (bracket templates only) and the child "Model" (the
// model list). Reading never fails: what is missing or unreadable keeps the
// kind's defaults.
#pragma once

#include "engine_types/math/point.h"
#include "engine_types/mesh/polylineDescriptor.h"
#include "engine_types/system/fieldBase.h"
#include "framework_types/modelDataBase.h"
#include "framework_types/stepDataBase.h"
#include "platform/os/osTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NUX::IO::XML {
class xmlElement;
class xmlNode;
} // namespace NUX::IO::XML

namespace NUX::CLEAR_ALIGNER {

// The parameters shared by the three kinds.
class clearAlignerDescriptorInterface : public stepDataBase {
  public:
    using polyline = MESH::EDITING::MODIFIER::polylineDescriptor;

    clearAlignerDescriptorInterface();
    clearAlignerDescriptorInterface(const clearAlignerDescriptorInterface& other);
    clearAlignerDescriptorInterface& operator=(const clearAlignerDescriptorInterface& other);
    ~clearAlignerDescriptorInterface() override = default;

    // Parameter defaults: no direction, empty lines, thickness 0.5, offsets
    // 0.0 / 0.03, no milling, quality 0, undercuts kept.
    void onNew() override;
    void clear(std::vector<wstring>& files) override = 0;
    void clear() override { onNew(); }
    bool isValid() const override = 0;
    bool load(applicationInterface* application, const wstring& folder,
              SYSTEM::callBack* progress) override = 0;
    // Reads the kind's child of parent; the interface itself stores nothing.
    bool openFromXML(IO::XML::xmlElement& parent) override { return stepDataBase::openFromXML(parent); }

    virtual void cloneTo(clearAlignerDescriptorInterface* target, std::vector<wstring>& files,
                         bool withModels) const;
    // Copies the parameters and both lines into target.
    virtual void cloneTo(clearAlignerDescriptorInterface* target, std::vector<wstring>& files) const;
    // Writes the parameters (direction, lines, attributes) into element.
    virtual bool saveToXML(IO::XML::xmlElement* element) const;
    // Restores the defaults, then reads what element holds (null: defaults).
    virtual bool openFromXML(IO::XML::xmlElement* element);

    MATH::point3<float> Direction;
    polyline TrimLine;
    polyline SeedLine;
    SYSTEM::fieldBase<bool> RemoveUndercuts;
    SYSTEM::fieldBase<float> Thickness;
    SYSTEM::fieldBase<float> OffsetFromModel;
    SYSTEM::fieldBase<float> OffsetAuxGeom;
    SYSTEM::fieldBase<float> Milling;
    // Index of the quality choice: 0 normal, 1 good, 2 best (kept as read).
    std::int32_t Quality = 0;

    using stepDataBase::cloneTo;
    using stepDataBase::saveToXML;
};

// The aligner shells of one jaw; base of the two template kinds.
class clearAlignerDescriptor : public clearAlignerDescriptorInterface {
  public:
    clearAlignerDescriptor();
    clearAlignerDescriptor(const clearAlignerDescriptor& other);
    clearAlignerDescriptor& operator=(const clearAlignerDescriptor& other);
    ~clearAlignerDescriptor() override;

    // Parameter defaults, an empty model list, then the kind's own defaults.
    void onNew() override;
    // Empties the model list (its file names go to files), then onNew.
    void clear(std::vector<wstring>& files) override;
    void clear() override { onNew(); }
    // True when some result mesh has faces.
    bool isValid() const override;
    // Loads the result meshes not loaded yet from folder; the list's result.
    bool load(applicationInterface* application, const wstring& folder, SYSTEM::callBack* progress) override;
    // Defaults, then the kind's child of parent with its model list. True.
    bool openFromXML(IO::XML::xmlElement& parent) override;

    void cloneTo(clearAlignerDescriptorInterface* target, std::vector<wstring>& files,
                 bool withModels) const override;
    // Parameters, then the model list; files receives the target's model
    // files that are no longer used. A target of another kind is left as is.
    void cloneTo(clearAlignerDescriptorInterface* target, std::vector<wstring>& files) const override;
    bool saveToXML(IO::XML::xmlElement* element) const override;
    bool openFromXML(IO::XML::xmlElement* element) override;

    // True while named result meshes are not loaded.
    virtual bool needToLoad();
    // Appends the kind's element as the last child of node and writes the
    // result meshes into folder. jaw 0 is the upper, 1 the lower jaw. True.
    virtual bool saveToXML(std::uint32_t jaw, IO::XML::xmlNode* node, const wstring& folder,
                           SYSTEM::callBack* progress);
    // The same; with files the meshes are written under new names, listed in
    // files, so the copy shares no file with the original.
    virtual bool saveToXML(std::uint32_t jaw, IO::XML::xmlNode* node, const wstring& folder,
                           std::vector<wstring>* files, SYSTEM::callBack* progress);
    using stepDataBase::saveCopyToXML;
    virtual bool saveCopyToXML(std::uint32_t jaw, IO::XML::xmlNode* node, const wstring& folder,
                               std::vector<wstring>& files, SYSTEM::callBack* progress);

    // Base name of the model files: "upperjaw_" or "lowerjaw_" (nothing for
    // another jaw value) followed by the kind's suffix.
    wstring modelBaseName(std::uint32_t jaw) const;
    const std::string& getElementName() const { return elementName; }

    modelDataBase models;
    std::string elementName;
    wstring modelFileSuffix;

  protected:
    // The kind's defaults applied after the common ones.
    virtual void onNewOwn() {}
    virtual void saveOwnAttributes(IO::XML::xmlElement& element) const { (void)element; }
    virtual void openOwnAttributes(const IO::XML::xmlElement& element) { (void)element; }
    virtual void cloneOwn(clearAlignerDescriptor& target) const { (void)target; }

    void saveModelToXML(std::uint32_t jaw, IO::XML::xmlElement* element, const wstring& folder,
                        std::vector<wstring>* files);
    void saveModelToXML(std::uint32_t jaw, IO::XML::xmlElement* element, const wstring& folder)
    {
        saveModelToXML(jaw, element, folder, nullptr);
    }

    using clearAlignerDescriptorInterface::saveToXML;
};

// Bracket templates: one result mesh; may leave a window over each bracket.
class clearAlignerBracketTemplateDescriptor : public clearAlignerDescriptor {
  public:
    clearAlignerBracketTemplateDescriptor();
    clearAlignerBracketTemplateDescriptor(const clearAlignerBracketTemplateDescriptor& other);
    clearAlignerBracketTemplateDescriptor& operator=(const clearAlignerBracketTemplateDescriptor& other);
    ~clearAlignerBracketTemplateDescriptor() override;

    SYSTEM::fieldBase<bool> LeaveBracketsWindow;

  protected:
    void onNewOwn() override;
    void saveOwnAttributes(IO::XML::xmlElement& element) const override;
    void openOwnAttributes(const IO::XML::xmlElement& element) override;
    void cloneOwn(clearAlignerDescriptor& target) const override;
};

// Jig templates: one result mesh; undercuts removed and best quality by default.
class clearAlignerJigTemplateDescriptor : public clearAlignerDescriptor {
  public:
    clearAlignerJigTemplateDescriptor();
    clearAlignerJigTemplateDescriptor(const clearAlignerJigTemplateDescriptor& other);
    clearAlignerJigTemplateDescriptor& operator=(const clearAlignerJigTemplateDescriptor& other);
    ~clearAlignerJigTemplateDescriptor() override;

  protected:
    void onNewOwn() override;
};

} // namespace NUX::CLEAR_ALIGNER
