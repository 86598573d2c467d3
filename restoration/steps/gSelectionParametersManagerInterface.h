// The teeth a design step works on, chosen by the user, and the parameter
// panel the steps share. It keeps the selection of both jaws (jaw 0 upper,
// 1 lower; positions 0 to 15), a green arrow over every selected tooth, the
// label listing the selected crowns (FDI numbers in scan order: jaw 0
// positions 0 to 15, then jaw 1), the select-all and select-none buttons,
// and the 18 parameter editors, of which it shows those the selected teeth
// use and the step offers, filled from the step's working copy. An edit
// writes the value into every selected tooth of the working copy and hands
// each of them to the step; the shared job is not touched.
//
// A step mixes it in and answers its hooks: which teeth may be chosen, the
// box and arrow direction of a tooth, which parameters it never offers and
// what a changed parameter or selection does. The editors and both buttons
// take input only while nothing runs (the state manager's BUSY); the
// editors and select-none also need a selection.
#pragma once

#include "restoration/job/treatment.h"
#include "restoration/settings/gParameterConfigurationType.h"
#include "restoration/settings/toothSettingsInterface.h"

#include "engine_types/math/point.h"
#include "engine_types/mesh/manipulator/manipulator.h"
#include "engine_types/mesh/meshTypes.h"
#include "engine_types/scene/node.h"
#include "engine_types/system/engineBase.h"
#include "engine_types/system/fieldBase.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class applicationInterface;

namespace NUX::GUI {
class button;
class guiController;
class label;
class widget;
class widgetgroup;
} // namespace NUX::GUI
namespace NUX::SYSTEM {
class winBase;
}
namespace NUX::SYSTEM::INPUT {
class inputEvent;
}

namespace NUX::PONTICA {

class gSelectionParametersManagerInterface {
public:
    using arrowType = MESH::EDITING::MANIPULATOR::globalManipulatorArrow;
    // Where an arrow's base stands before the centre of its tooth's box,
    // along its direction, and how long it is (mm): its tip stops 6 mm short
    // of the centre, outside an ordinary crown.
    static constexpr float arrowSetBack = 16.0f, arrowLength = 10.0f;

    // The parameters a step may show for the selection, and their values.
    struct parameterVisibility {
        std::array<bool, propertyCount> shown{};
        // The shown value of each parameter (null when none is shown).
        std::array<const parameterConfigurationTypeInterface*, propertyCount> values{};
    };

    // `working` is the step's working copy the editors read and write.
    explicit gSelectionParametersManagerInterface(treatment* working);
    gSelectionParametersManagerInterface(const gSelectionParametersManagerInterface&) = delete;
    gSelectionParametersManagerInterface& operator=(const gSelectionParametersManagerInterface&) = delete;
    virtual ~gSelectionParametersManagerInterface();

    // ---- the step's hooks
    virtual void onSelect(std::uint32_t jaw, std::uint32_t position) { (void)jaw, (void)position; }
    virtual void onDeselect(std::uint32_t jaw, std::uint32_t position) { (void)jaw, (void)position; }
    virtual bool isSelectable(std::uint32_t jaw, std::uint32_t position) const = 0;
    // The box of the tooth's mesh the arrow points at.
    virtual MESH::meshBox getToothBox(std::uint32_t jaw, std::uint32_t position) const = 0;
    // The arrow's direction; (0, 0, 0) for the jaw's default (+y upper, -y lower).
    virtual MATH::point3<float> getToothDirection(std::uint32_t jaw, std::uint32_t position) const = 0;
    // Clears the flags of the parameters the step never shows.
    virtual void filterParameters(parameterVisibility& parameters) const = 0;
    // A parameter was written into that tooth of the working copy.
    virtual void applyParameters(std::uint32_t jaw, std::uint32_t position) { (void)jaw, (void)position; }
    // The label's text: the selected crowns' numbers, ", " between them.
    virtual void updateLabel();
    // Whether the step shows now (Escape acts only then).
    virtual bool selectionShown() const { return true; }
    // The editors shown changed: the step lays its panel out again.
    virtual void panelChanged() {}

    // ---- the panel
    // Binds the step's label (null: none), the group that receives the
    // editors and the two buttons, and creates the 18 editors as `prefix` +
    // their widget names; with `escapeClearsSelection` Escape in the main
    // window clears the selection while the step shows. False when an
    // editor cannot be built.
    bool initWidget(applicationInterface* application, GUI::guiController* gui, const std::string& prefix,
                    GUI::label* label, GUI::widgetgroup* editors, GUI::button* selectAll, GUI::button* selectNone,
                    bool escapeClearsSelection = false);
    // `w` takes input like select-none: not BUSY and a selection.
    void followSelection(GUI::widget* w);
    // The editors' captions from the current language.
    void setCaptionToParam();
    // The editor of a property (null outside 0..17 or before initWidget).
    gParameterConfigurationTypeInterface* parameterEditor(int property) const;
    // The node the arrows hang under (the step hangs it in its scene).
    SG::node& arrowNode() { return arrowRoot_; }

    // ---- the selection
    // A click on a tooth with `keys` (GUI::MOD_*) held, by the rule of
    // clickSelection; a tooth the step does not allow changes nothing. True
    // when the selection changed.
    bool updateSelection(std::uint32_t jaw, std::uint32_t position, std::int32_t keys);
    void addSelection(std::uint32_t jaw, std::uint32_t position);
    void removeSelection(std::uint32_t jaw, std::uint32_t position);
    bool isSelected(std::uint32_t jaw, std::uint32_t position) const;
    void selectAll();
    void clearSelection();
    std::uint32_t selectionCount() const { return count_.cV(); }
    void onSelectAll(const SYSTEM::INPUT::inputEvent* event);
    void onSelectNone(const SYSTEM::INPUT::inputEvent* event);
    // A key released in the main window: Escape clears the selection while
    // the step shows and no text field has the keyboard.
    void onAbsKeyUpEsc(const SYSTEM::INPUT::inputEvent* event);

    // ---- the arrows
    void updateArrow(std::uint32_t jaw, std::uint32_t position);
    // Shows the arrows of the selected teeth of the jaws drawn (`shownArches`:
    // 0 upper, 1 lower, 2 both).
    void renderArrow(std::uint32_t shownArches);
    const arrowType& arrow(std::uint32_t jaw, std::uint32_t position) const { return arrows_[index(jaw, position)]; }

    // ---- the parameters
    // Shows the editors of the selection's parameters with their values.
    void onChangeSelection();
    // Writes the editor's value into every selected tooth of the working copy.
    void onChooseParam(gParameterConfigurationTypeInterface* editor);

protected:
    static std::size_t index(std::uint32_t jaw, std::uint32_t position) { return (jaw & 1u) * 16u + (position & 15u); }
    treatment* working_;

private:
    void setCount(std::uint32_t n);
    void evaluateEnabled(SYSTEM::engineBase<bool>* rule);

    std::array<bool, 32> selected_{};
    SYSTEM::fieldBase<std::uint32_t> count_{0u};
    std::array<arrowType, 32> arrows_;
    SG::node arrowRoot_;
    std::array<std::unique_ptr<gParameterConfigurationTypeInterface>, propertyCount> editors_;
    GUI::label* label_ = nullptr;
    GUI::button* all_ = nullptr;
    GUI::button* none_ = nullptr;
    std::vector<GUI::widget*> followers_;
    applicationInterface* application_ = nullptr;
    GUI::guiController* gui_ = nullptr;
    SYSTEM::winBase* keysHost_ = nullptr;
    bool filling_ = false;
    // Enabled while not BUSY (`idleRule_`) and also with a selection (`selectionRule_`).
    SYSTEM::engineBase<bool> idleRule_, selectionRule_;
};

} // namespace NUX::PONTICA
