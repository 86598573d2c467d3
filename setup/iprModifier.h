// The IPR tool of the teeth-position window: plans and performs one
// interproximal reduction between two neighbouring teeth of a jaw in the
// current setup layer. selectToothPair loads a pair (asking first when the
// teeth have moved in the layer, since the pair is fitted at the previous
// layer's positions), the user chooses the reduced side (items A and B) and
// the amount, and doIpr cuts the layer's tooth models and stores the entry.
// A failed cut shows its message and stores nothing.
#pragma once

#include "attachments/iprDescriptor.h"
#include "attachments/iprStrip.h"
#include "framework_types/gui/gSetValue.h"
#include "framework_types/gui/objManipulator.h"

#include "engine_types/mesh/globalManipulatorState.h"
#include "engine_types/scene/node.h"
#include "engine_types/system/fieldBase.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace NUX::GUI {
class button;
class widget;
}
namespace NUX::SYSTEM::INPUT {
class inputEvent;
}
class applicationInterface;
class gwWizardContainerTeethPosition;

class iprModifier;

// The strip between the two teeth, drawn in the window's scene while the
// tool is on.
class iprStripNode : public NUX::SG::node {
public:
    explicit iprStripNode(iprModifier& tool) : tool_(tool) {}
    void render(NUX::RENDERING::renderingContext* context) override;

private:
    iprModifier& tool_;
};

class iprModifier {
public:
    using state = NUX::MESH::EDITING::MANIPULATOR::globalManipulatorState;
    static constexpr float minimumThickness = 0.05f, maximumThickness = 5.0f, startThickness = 0.1f;
    static constexpr const char* prefix = "gwWizardContainerTeethPosition_gwIprToolbox_";

    iprModifier();
    iprModifier(const iprModifier&) = delete;
    iprModifier& operator=(const iprModifier&) = delete;
    virtual ~iprModifier();

    // Builds the panel under parent; false when the descriptor or the
    // thickness input cannot be created.
    bool widgetsInit(applicationInterface* app, gwWizardContainerTeethPosition* window, NUX::GUI::widget* parent);
    void setGuiLanguage();
    void resetPanel();
    // Loads the pair (positions 0..15 of the jaw); false when the user
    // cancelled or the contact cannot be fitted.
    bool selectToothPair(std::uint32_t jaw, int toothA, int toothB);
    void closeIpr(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    // True when the cut succeeded and the entry was stored.
    bool doIpr(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void toggleManipulator(const NUX::SYSTEM::INPUT::inputEvent* event);
    void resetManipulator(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onToothItemClicked(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onThicknessValueChanged();
    // Who of the record from the two items: 2 both, 0 only A, 1 only B.
    static std::int32_t whoOf(bool a, bool b) { return a && b ? 2 : (a ? 0 : 1); }
    bool isActive() const { return activeFlag.cV(); }
    // Draws the strip of the chosen pair at the contact, moved as its
    // manipulator moved it, animated by the time since the last frame;
    // nothing while the tool is off or the jaw is not shown.
    void renderStrip(NUX::RENDERING::renderingContext* context);
    // The strip's node, hung in the window's scene by widgetsInit.
    iprStripNode stripNode{*this};
    // Frames the strip was drawn in (tests).
    std::uint64_t stripFrames = 0;
    NUX::GUI::widget* panel() const { return group_; }

    objManipulator stripManipulator;
    applicationInterface* application = nullptr;
    // "IPR_ON_OFF" of the window's rules.
    NUX::SYSTEM::fieldBase<bool> onOff{false};
    iprDescriptor::IprData record;
    std::unique_ptr<NUX::ORTHOENGINE::bladeInterface> strip;
    objManipulatorPositionData stripPosition;
    NUX::SYSTEM::fieldBase<bool> activeFlag{false};
    std::uint32_t jaw = 0;
    std::array<state, 2> savedStates;
    bool pendingRestore = false;
    gSetValue thickness;

private:
    void setActive(bool on);
    std::optional<std::chrono::steady_clock::time_point> lastStripFrame_;
    void setTreesEnabled(bool on);
    gwWizardContainerTeethPosition* window_ = nullptr;
    NUX::GUI::widget* group_ = nullptr;
    NUX::GUI::widget* toothGroup_ = nullptr;
    NUX::GUI::widget* panel_ = nullptr;
    NUX::GUI::button* itemA_ = nullptr;
    NUX::GUI::button* itemB_ = nullptr;
    NUX::GUI::button* cancel_ = nullptr;
    NUX::GUI::button* doIpr_ = nullptr;
    NUX::GUI::button* resetPos_ = nullptr;
    NUX::GUI::button* showHideManip_ = nullptr;
    NUX::SYSTEM::engineBase<bool> rule_;
    void evaluate(NUX::SYSTEM::engineBase<bool>* rule);
};
