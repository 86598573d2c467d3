// The tooth toolbox of the teeth-position window: works on the tooth chosen
// in its combobox (or the teeth selected in the scene): reset to the previous
// layer, extract (toggle), export as STL, move by typed values about and
// along the tooth's own local axes, and shows the tooth's dimensions in the
// current layer against the segmentation, and its IPR entries.
#pragma once

#include "framework_types/gui/gSetValue.h"
#include "framework_types/gui/objManipulator.h"

#include "engine_types/system/engineBase.h"
#include "platform/os/osTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NUX::GUI {
class button;
class combobox;
class label;
class widget;
}
namespace NUX::SYSTEM::INPUT {
class inputEvent;
}
class applicationInterface;
class gwWizardContainerTeethPosition;

// The scene record of a tooth: the framework's three poses (position the
// current pose, movementStart, resetPosition the tooth's local frame at its
// rotation centre) and the tooth model's unit vertex normals.
class toothPositionData : public objManipulatorPositionData {
public:
    ~toothPositionData() override = default;
    std::vector<NUX::MATH::point3<float>> normals;
    std::uint32_t jaw = 0;
    int tooth = -1;
};

class gwToothToolbox {
public:
    enum MOVE_KIND : int { ROTATE_X = 0, ROTATE_Y, ROTATE_Z, TRANSLATE_X, TRANSLATE_Y, TRANSLATE_Z, MOVE_COUNT };
    static constexpr float epsilon = 1.1920929e-7f;
    static constexpr int noToothText = 432;

    gwToothToolbox();
    gwToothToolbox(const gwToothToolbox&) = delete;
    gwToothToolbox& operator=(const gwToothToolbox&) = delete;
    virtual ~gwToothToolbox();

    bool widgetsInit(applicationInterface* app, gwWizardContainerTeethPosition* window, NUX::GUI::widget* parent,
                     const std::string& ownerName);
    void setGuiLanguage();
    void onNew();
    void update();
    void refreshMoveFields();
    // The intersection panel: shown when the chosen tooth goes into another
    // tooth (the window's toothIntersection), with both crown numbers and
    // the depth.
    void showIntersection();
    bool selectToothByCaption(const NUX::wstring& text);
    void addToothItem(const NUX::wstring& icon, const NUX::wstring& caption);
    void selectNoTooth();
    bool getComboboxTooth(std::uint32_t& position, std::uint32_t& jaw) const;
    bool getSelectedTeeth(std::vector<std::uint32_t>& positions, std::vector<std::uint32_t>& jaws) const;
    bool selectedTeethEditable() const;
    bool selectedTeethExtracted() const;
    bool canExtractTeeth() const;
    bool canResetTeeth() const;
    bool isTeethPositionIdle() const;
    void extractSelectedTeeth(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void resetSelectedTeeth(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    // Inverts the tooth's extraction in the jaw's current layer. Extracting
    // marks this layer and the later ones; un-extracting clears exactly the
    // run of marked layers around the current one and gives them the
    // current layer's pose (layers where the tooth never was extracted keep
    // theirs).
    void toggleToothExtraction(std::uint32_t jaw, std::uint32_t position);
    // Exports the chosen tooth as placed in the current layer; false (with
    // the message shown) when nothing is chosen, the tooth is extracted or
    // the file cannot be written; false without message when cancelled.
    bool exportToothStl(bool withRoot);
    // The toolbox's export item: the crown as placed in the current layer.
    void onExportClicked(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void onMoveValueChanged(gSetValue* field);
    // The IPR tool with the chosen tooth and the next segmented tooth of its
    // jaw (the pair a user picks for a reduction); message when none.
    void pairWithNext(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    // Moves the tooth by new - old about or along its local axis `kind`;
    // false (nothing changed) for a delta of 0.
    static bool applyLocalAxisMove(toothPositionData& model, int kind, float oldValue, float newValue);
    // The tooth's pose as the six movement values (before the sign rule):
    // the turns about and moves along its own axes that applyLocalAxisMove
    // makes, values below 1.1920929e-7 in magnitude as 0.
    static std::array<float, MOVE_COUNT> moveValuesOf(const toothPositionData& model);
    // The sign rule: the typed change is negated for this field, jaw and
    // position, so that a positive value means the same clinical direction
    // on every tooth.
    static bool negated(int kind, std::uint32_t jaw, std::uint32_t position);
    static NUX::wstring formatIprAmount(float amount);
    // Decimal text of a number with two significant digits.
    static NUX::wstring shortNumber(float v);

    std::array<gSetValue, MOVE_COUNT> moveFields;
    NUX::GUI::widget* toolbox = nullptr;
    NUX::GUI::combobox* teethCombobox = nullptr;
    NUX::GUI::button* resetItem = nullptr;
    NUX::GUI::button* extractItem = nullptr;
    NUX::GUI::button* exportItem = nullptr;
    NUX::GUI::label* iprLabel = nullptr;
    NUX::GUI::widget* intersectionPanel = nullptr;
    NUX::GUI::label* intersectionCaption = nullptr;
    NUX::GUI::label* intersectionValue = nullptr;
    NUX::GUI::widget* dimensionPanel = nullptr;
    std::array<NUX::GUI::label*, 4> dimensionCaptions{};
    std::array<NUX::GUI::label*, 4> dimensionValues{};
    // The last IPR lines shown (tests read them).
    std::vector<NUX::wstring> iprLines;

private:
    void evaluateIdle(NUX::SYSTEM::engineBase<bool>* rule);
    void evaluateReset(NUX::SYSTEM::engineBase<bool>* rule);
    void evaluateExtract(NUX::SYSTEM::engineBase<bool>* rule);
    void showNoTooth();
    void message(int textNumber) const;
    applicationInterface* app_ = nullptr;
    gwWizardContainerTeethPosition* window_ = nullptr;
    bool updating_ = false;
    std::vector<std::unique_ptr<NUX::SYSTEM::engineBase<bool>>> rules_;
};
