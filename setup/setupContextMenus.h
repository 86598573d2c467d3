// The right-click menus of the teeth-position window: on a tooth (reset,
// extraction, place a copied attachment, IPR with a neighbour, remove the
// tooth's IPR, STL export), on an attachment (copy, paste, delete its
// parameters), on a bracket (delete) and on the empty scene (reset a jaw,
// take over, propagate and clear a jaw's attachments and brackets). They
// act on each jaw's current layer; nothing opens while "BUSY" is set.
#pragma once

#include "attachments/attachmentDescriptor.h"

#include "engine_types/math/point.h"
#include "platform/os/osTypes.h"

#include <array>
#include <cfloat>
#include <cstdint>
#include <string>

namespace NUX::GUI {
class guiController;
class item;
class label;
class menu;
} // namespace NUX::GUI
namespace NUX::SYSTEM::INPUT {
class inputEvent;
}
class applicationInterface;
class gwWizardContainerTeethPosition;
class vsLayerDescriptor;
class virtualSetupDescriptor;
class setupDescriptor;

// Neighbours of a tooth in layer n of a jaw: the nearest tooth below
// (previous) or above (next) that is not extracted in that layer and has a
// mesh there. False when there is none.
bool findPrevNeighbour(std::uint32_t position, std::uint64_t layer, const setupDescriptor& setup,
                       const virtualSetupDescriptor& working, std::uint32_t& out);
bool findNextNeighbour(std::uint32_t position, std::uint64_t layer, const setupDescriptor& setup,
                       const virtualSetupDescriptor& working, std::uint32_t& out);

class gSetupContextMenuInterface {
public:
    static constexpr std::uint32_t none = 0xFFFFFFFFu;

    gSetupContextMenuInterface() { gSetupContextMenuInterface::reset(); }
    gSetupContextMenuInterface(const gSetupContextMenuInterface&) = delete;
    gSetupContextMenuInterface& operator=(const gSetupContextMenuInterface&) = delete;
    virtual ~gSetupContextMenuInterface() = default;
    virtual void reset();
    virtual void setGuiLanguage() {}
    virtual void hide();
    bool isOpen() const;

    applicationInterface* application = nullptr;
    gwWizardContainerTeethPosition* window = nullptr;
    std::uint32_t position = none, jaw = none;
    NUX::MATH::point3<float> pickPoint{FLT_MAX, FLT_MAX, FLT_MAX};
    NUX::GUI::menu* menu = nullptr;

protected:
    bool busy() const;
    bool load(NUX::GUI::guiController* gui, const std::string& name);
    NUX::GUI::item* item(const std::string& id);
    NUX::wstring text(int number) const;
    void openAt(float x, float y);
    NUX::GUI::guiController* gui_ = nullptr;
    std::string prefix_;
};

class toothContextMenu : public gSetupContextMenuInterface {
public:
    bool init(applicationInterface* app, NUX::GUI::guiController* gui, gwWizardContainerTeethPosition* owner);
    void setGuiLanguage() override;
    // Opens on tooth (position, jaw) with the enabling of the jaw's current layer.
    void showAt(float x, float y, std::uint32_t toothPosition, std::uint32_t toothJaw,
                const NUX::MATH::point3<float>& point);
    void onReset(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void onExtract(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void onPlaceCopy(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void onSelectIprPair(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void onRemoveToothIpr(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    // The tooth's attachments of the previous layer into the current one
    // (A), the current layer's onto the tooth in every other setup layer (B).
    void onAttachmentsA(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void onAttachmentsB(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void onExport(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void onExportWithRoot(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);

    // The menu's first row, naming what it was opened on (not a choice).
    NUX::GUI::item* title = nullptr;
    NUX::GUI::item *resetItem = nullptr, *extractionItem = nullptr, *placeCopyItem = nullptr, *iprNextItem = nullptr,
                   *iprPrevItem = nullptr, *iprRemoveItem = nullptr, *attachmentAItem = nullptr,
                   *attachmentBItem = nullptr, *exportItem = nullptr, *exportWithRootItem = nullptr;
};

class vsContextMenu : public gSetupContextMenuInterface {
public:
    // One upper and one lower item of each kind.
    struct jawItems {
        NUX::GUI::item *header = nullptr, *resetJaw = nullptr, *attachmentsA = nullptr, *attachmentsB = nullptr,
                       *clearAttachments = nullptr, *bracketsA = nullptr, *bracketsB = nullptr,
                       *clearBrackets = nullptr;
    };
    bool init(applicationInterface* app, NUX::GUI::guiController* gui, gwWizardContainerTeethPosition* owner,
              bool noResetItems, bool noAttachmentItems, bool noBracketItems);
    void setGuiLanguage() override;
    void showAt(float x, float y);
    void onClicked(const NUX::SYSTEM::INPUT::inputEvent* event);

    NUX::GUI::menu* submenus[2] = {};
    NUX::GUI::item* resetBoth = nullptr;
    std::array<jawItems, 2> jaws{};
};

class attachmentContextMenu : public gSetupContextMenuInterface {
public:
    ~attachmentContextMenu() override = default;
    void reset() override;
    virtual bool init(applicationInterface* app, NUX::GUI::guiController* gui, gwWizardContainerTeethPosition* owner);
    void setGuiLanguage() override;
    virtual void showAt(float x, float y, std::uint32_t partPosition, std::uint32_t partJaw,
                        const NUX::MATH::point3<float>& point, attachmentDescriptor* part);
    virtual bool canPlaceCopy(std::uint32_t copyJaw) const;
    virtual void placeCopyAt(std::uint32_t toothPosition, std::uint32_t toothJaw, const NUX::MATH::point3<float>& point,
                             std::uint64_t layerIndex);
    virtual void buildItems();
    virtual void deleteTarget(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void onCopy(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void onPasteParameters(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);

    attachmentDescriptor snapshot, clipboard;
    attachmentDescriptor* target = nullptr;
    // The menu's first row, naming what it was opened on (not a choice).
    NUX::GUI::item* title = nullptr;
    NUX::GUI::item *copyItem = nullptr, *pasteItem = nullptr, *deleteItem = nullptr;

protected:
    // The descriptor and the prefix its widgets are loaded with.
    virtual std::string descriptorName() const { return "attachment"; }
    bool targetSet_ = false;
};

// The attachment menu cut down to the bracket's title and delete, which
// removes the bracket the menu was opened on.
class bracketContextMenu : public attachmentContextMenu {
public:
    void setGuiLanguage() override;
    void showAt(float x, float y, std::uint32_t partPosition, std::uint32_t partJaw,
                const NUX::MATH::point3<float>& point, attachmentDescriptor* part) override;
    bool canPlaceCopy(std::uint32_t) const override { return false; }
    void placeCopyAt(std::uint32_t, std::uint32_t, const NUX::MATH::point3<float>&, std::uint64_t) override {}
    void buildItems() override;
    void deleteTarget(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr) override;

protected:
    std::string descriptorName() const override { return "bracket"; }
};
