/*
 * Keeps the set of selected teeth, two jaws of 16 positions, and brings the arrows, the crown
 * label, the parameter editors and the enabling of the widgets in line with it. Selection changes
 * update selected_ first and then call setCount, which drives the enabling rules through count_
 * and refreshes the panel through onChangeSelection. In the other direction, an edited parameter
 * reaches the selected teeth through onChooseParam, and filling_ keeps the two directions from
 * feeding each other. initWidget has to run before the editors exist and the callbacks and rules
 * are wired.
 */
#include "restoration/steps/gSelectionParametersManagerInterface.h"
#include "restoration/steps/toothSelection.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/gui/winMain.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/workSheet.h"

#include <set>
#include <string>

namespace NUX::PONTICA {

using MATH::point3;
using link = SYSTEM::linkerBase<SYSTEM::dummyLinkerType>;

gSelectionParametersManagerInterface::gSelectionParametersManagerInterface(treatment* working) : working_(working)
{
    // The arrows hang hidden under arrowRoot_ from the start; selecting a tooth later only places
    // and shows its arrow.
    for (arrowType& a : arrows_) {
        a.color = CORE::color(0, 255, 0, 255);
        a.length = arrowLength;
        a.setVisible(false);
        a.connect(&arrowRoot_, false);
    }
}

gSelectionParametersManagerInterface::~gSelectionParametersManagerInterface()
{
    // keysHost_ tells whether initWidget registered the Escape callback. The delegate is built
    // again from the same object and method so that it matches the registered one.
    if (keysHost_ != nullptr) {
        SYSTEM::INPUT::inputEventDelegate keys(this, SYSTEM::stubOf<&gSelectionParametersManagerInterface::onAbsKeyUpEsc>);
        keysHost_->unRegisterAbsoluteInputEventCallBack(SYSTEM::INPUT::KEY_UP, keys);
    }
    // The delegates are emptied before the entries are cleared, so nothing that clear sets off can
    // call evaluateEnabled on an object being destroyed.
    idleRule_.evaluationDelegate = {};
    selectionRule_.evaluationDelegate = {};
    idleRule_.clear();
    selectionRule_.clear();
}

bool gSelectionParametersManagerInterface::initWidget(applicationInterface* application, GUI::guiController* gui,
                                                      const std::string& prefix, GUI::label* label,
                                                      GUI::widgetgroup* editors, GUI::button* selectAll,
                                                      GUI::button* selectNone, bool escapeClearsSelection)
{
    application_ = application;
    gui_ = gui;
    label_ = label;
    all_ = selectAll;
    none_ = selectNone;
    gParameterConfigurationTypeInterface* made[propertyCount] = {};
    const bool built = gParameterConfigurationTypeInterface::initParam(application, gui, prefix, made);
    // Ownership is taken before the result is checked, so editors made by an initParam that failed
    // are still released with editors_.
    for (int i = 0; i < propertyCount; ++i)
        editors_[std::size_t(i)].reset(made[i]);
    if (!built)
        return false;
    for (auto& e : editors_) {
        if (editors != nullptr)
            editors->addWidget(e->getMainWidget());
        // Editors start hidden until onChangeSelection shows the ones the selection needs. The
        // delegate carries the editor as its argument, so one handler serves them all.
        e->visible = false;
        e->setOnChangeDelegate(SYSTEM::sharedPointer<SYSTEM::delegate>(new SYSTEM::delegate1(
            this, SYSTEM::stubOf<&gSelectionParametersManagerInterface::onChooseParam>, SYSTEM::toArgument(e.get()))));
    }
    if (all_ != nullptr) {
        SYSTEM::INPUT::inputEventDelegate d(this, SYSTEM::stubOf<&gSelectionParametersManagerInterface::onSelectAll>);
        all_->registerInputEventCallBack(SYSTEM::INPUT::MOUSE_LEFT_CLICK, d);
    }
    if (none_ != nullptr) {
        SYSTEM::INPUT::inputEventDelegate d(this, SYSTEM::stubOf<&gSelectionParametersManagerInterface::onSelectNone>);
        none_->registerInputEventCallBack(SYSTEM::INPUT::MOUSE_LEFT_CLICK, d);
    }
    // The main window is fetched only when Escape is wanted, and the destructor relies on
    // keysHost_ to know whether there is a callback to remove.
    if (escapeClearsSelection && gui != nullptr && (keysHost_ = gui->getMainWindow()) != nullptr) {
        SYSTEM::INPUT::inputEventDelegate keys(this, SYSTEM::stubOf<&gSelectionParametersManagerInterface::onAbsKeyUpEsc>);
        keysHost_->registerAbsoluteInputEventCallBack(SYSTEM::INPUT::KEY_UP, keys);
    }
    // The enabling follows BUSY and the count as they change.
    for (SYSTEM::engineBase<bool>* rule : {&idleRule_, &selectionRule_}) {
        if (application != nullptr && application->stateManager != nullptr)
            rule->addEntry("BUSY", static_cast<link*>(&application->stateManager->busy));
        rule->addEntry("COUNT", static_cast<link*>(&count_));
        rule->evaluationDelegate = SYSTEM::sharedPointer<SYSTEM::delegate>(new SYSTEM::delegate1(
            this, SYSTEM::stubOf<&gSelectionParametersManagerInterface::evaluateEnabled>, SYSTEM::toArgument(rule)));
        // The first evaluation is forced, so the widgets have the right enabled state before BUSY
        // or COUNT changes for the first time.
        rule->setDirty();
        rule->evaluate();
    }
    onChangeSelection();
    return true;
}

// Both rules share this handler and are told apart by address. Select-all needs only an idle
// application, while select-none, the followers and the editors also need a selected tooth. With
// BUSY false and a count of 0, all_ is enabled and the others are disabled; with BUSY true they
// are all disabled.
void gSelectionParametersManagerInterface::evaluateEnabled(SYSTEM::engineBase<bool>* rule)
{
    const bool busy = application_ != nullptr && application_->stateManager != nullptr &&
                      application_->stateManager->busy.cV();
    if (rule == &idleRule_) {
        rule->setValue(!busy);
        if (all_ != nullptr)
            all_->enabled = !busy;
        return;
    }
    const bool on = !busy && count_.cV() > 0;
    rule->setValue(on);
    if (none_ != nullptr)
        none_->enabled = on;
    for (GUI::widget* w : followers_)
        w->enabled = on;
    for (auto& e : editors_)
        if (e != nullptr)
            e->enabled = on;
}

// The widget is kept as a plain pointer and is not owned, so it has to live as long as the rule
// can be evaluated. Evaluating at once gives it the current state instead of leaving it as it was
// until the next change.
void gSelectionParametersManagerInterface::followSelection(GUI::widget* w)
{
    if (w == nullptr)
        return;
    followers_.push_back(w);
    selectionRule_.setDirty();
    selectionRule_.evaluate();
}

void gSelectionParametersManagerInterface::setCaptionToParam()
{
    // The array only lends the pointers for the call; editors_ stays the owner.
    gParameterConfigurationTypeInterface* editors[propertyCount] = {};
    for (int i = 0; i < propertyCount; ++i)
        editors[i] = editors_[std::size_t(i)].get();
    gParameterConfigurationTypeInterface::setCaptionToParam(application_, editors);
}

// Null for a property out of range, and also for a valid one before initWidget has made the
// editors.
gParameterConfigurationTypeInterface* gSelectionParametersManagerInterface::parameterEditor(int property) const
{
    return property >= 0 && property < propertyCount ? editors_[std::size_t(property)].get() : nullptr;
}

// Applies one click on a tooth and returns whether it was acted on. clickSelection works on a set
// of indices copied from selected_; the change itself goes through removeSelection or
// addSelection, so that arrow, count and hooks follow.
bool gSelectionParametersManagerInterface::updateSelection(std::uint32_t jaw, std::uint32_t position,
                                                           std::int32_t keys)
{
    if (!isSelectable(jaw, position))
        return false;
    std::set<std::size_t> chosen;
    for (std::size_t i = 0; i < selected_.size(); ++i)
        if (selected_[i])
            chosen.insert(i);
    const bool was = isSelected(jaw, position);
    if (!clickSelection(chosen, index(jaw, position), keys))
        return false;
    if (was)
        removeSelection(jaw, position);
    else {
        // A single entry in chosen means that the clicked tooth is to stand alone, so the earlier
        // teeth go first. With three teeth selected before, the count runs 3, 0, 1 and the panel
        // is refreshed twice.
        if (chosen.size() == 1)
            clearSelection();
        addSelection(jaw, position);
    }
    return true;
}

// A tooth already selected is ignored, so it is not counted twice. The flag is set before setCount
// because the refresh started there reads selected_; onSelect comes last, when the panel is up to
// date.
void gSelectionParametersManagerInterface::addSelection(std::uint32_t jaw, std::uint32_t position)
{
    if (!isSelectable(jaw, position) || isSelected(jaw, position))
        return;
    selected_[index(jaw, position)] = true;
    updateArrow(jaw, position);
    setCount(count_.cV() + 1);
    onSelect(jaw, position);
}

void gSelectionParametersManagerInterface::removeSelection(std::uint32_t jaw, std::uint32_t position)
{
    // An unselected tooth must not get as far as setCount, which takes an unsigned number: 0 minus
    // 1 would arrive as 4294967295.
    if (!isSelectable(jaw, position) || !isSelected(jaw, position))
        return;
    selected_[index(jaw, position)] = false;
    arrows_[index(jaw, position)].setVisible(false);
    setCount(count_.cV() - 1);
    onDeselect(jaw, position);
}

bool gSelectionParametersManagerInterface::isSelected(std::uint32_t jaw, std::uint32_t position) const
{
    // The range checks come first, so index is not called with a jaw above 1 or a position above
    // 15.
    return jaw < 2 && position < 16 && selected_[index(jaw, position)];
}

void gSelectionParametersManagerInterface::selectAll()
{
    std::uint32_t n = 0;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint32_t p = 0; p < 16; ++p)
            if (isSelectable(jaw, p)) {
                selected_[index(jaw, p)] = true;
                updateArrow(jaw, p);
                ++n;
            }
    // The count is set once after all the flags, so the panel is refreshed once and not per tooth.
    // onSelect then runs for all 32 positions, selectable or not, and has to accept both.
    setCount(n);
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint32_t p = 0; p < 16; ++p)
            onSelect(jaw, p);
}

void gSelectionParametersManagerInterface::clearSelection()
{
    for (std::size_t i = 0; i < selected_.size(); ++i) {
        arrows_[i].setVisible(false);
        selected_[i] = false;
    }
    // The refresh and the 32 onDeselect calls also happen when nothing was selected, so onDeselect
    // has to accept teeth that were not.
    setCount(0);
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint32_t p = 0; p < 16; ++p)
            onDeselect(jaw, p);
}

void gSelectionParametersManagerInterface::onSelectAll(const SYSTEM::INPUT::inputEvent*) { selectAll(); }
void gSelectionParametersManagerInterface::onSelectNone(const SYSTEM::INPUT::inputEvent*) { clearSelection(); }

void gSelectionParametersManagerInterface::onAbsKeyUpEsc(const SYSTEM::INPUT::inputEvent* event)
{
    constexpr std::int32_t escape = 27;
    if (event == nullptr || event->keyCode != escape || !selectionShown())
        return;
    // While a text edit has the focus, Escape does not touch the selection.
    if (gui_ != nullptr && gui_->thereIsTexteditWithFocusEnter())
        return;
    clearSelection();
}

// Assigning count_ reaches the two rules that list it as COUNT, while onChangeSelection reads
// selected_ itself. Callers therefore have to update the flags first.
void gSelectionParametersManagerInterface::setCount(std::uint32_t n)
{
    // Every change of the selection shows its parameters again, also when
    // the number stays.
    count_ = n;
    onChangeSelection();
}

void gSelectionParametersManagerInterface::updateArrow(std::uint32_t jaw, std::uint32_t position)
{
    const MESH::meshBox box = getToothBox(jaw, position);
    point3<float> d = getToothDirection(jaw, position);
    // A zero vector has no direction to normalize, so the arrow falls back to the y axis, positive
    // for jaw 0 and negative for jaw 1.
    if (d.length() == 0.0f)
        d = point3<float>(0.0f, jaw == 0 ? 1.0f : -1.0f, 0.0f);
    d = d.normalized();
    arrowType& a = arrows_[index(jaw, position)];
    // The arrow starts arrowSetBack before the middle of the tooth's box and points towards it.
    // For a box from (0, 0, 0) to (8, 10, 6) and d = (0, 1, 0) the middle is (4, 5, 3) and the
    // origin (4, 5 - arrowSetBack, 3).
    a.origin = (box.min + box.max) * 0.5f - d * arrowSetBack;
    a.direction = d;
    a.length = arrowLength;
    a.updateGeom();
    a.setVisible(true);
}

void gSelectionParametersManagerInterface::renderArrow(std::uint32_t shownArches)
{
    // 0 shows the arrows of jaw 0, 1 those of jaw 1 and 2 both; another value hides them all. The
    // selection is untouched, so a later call with the arch shown brings its arrows back.
    const bool drawn[2] = {shownArches == 0 || shownArches == 2, shownArches == 1 || shownArches == 2};
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint32_t p = 0; p < 16; ++p)
            arrows_[index(jaw, p)].setVisible(selected_[index(jaw, p)] && drawn[jaw]);
}

void gSelectionParametersManagerInterface::updateLabel()
{
    if (label_ == nullptr)
        return;
    // Without application settings the crowns are numbered by FDI.
    const auto numbering = application_ != nullptr && application_->settings != nullptr
                               ? static_cast<applicationSettingsInterface::CROWN_NUMERATION>(
                                     application_->settings->crownNumeration.cV())
                               : applicationSettingsInterface::CROWN_NUMERATION_FDI;
    wstring crowns;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint32_t p = 0; p < 16; ++p)
            if (selected_[index(jaw, p)]) {
                const unsigned n = workSheet::getCrownNumber(static_cast<workSheet::CROWN_SET>(jaw), numbering, p);
                // The separator goes before each number but the first, so 14 and 15 read "14, 15"
                // and an empty selection leaves the caption empty.
                crowns += (crowns.empty() ? u"" : u", ") + GUI::widen(std::to_string(n));
            }
    label_->setCaption(crowns, true);
}

void gSelectionParametersManagerInterface::onChangeSelection()
{
    if (label_ != nullptr)
        label_->setCaption(u"", true);
    // The parameters the selected teeth's work types use, each with the
    // value of the last such tooth in scan order.
    parameterVisibility shown;
    if (working_ != nullptr)
        for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
            for (std::uint32_t p = 0; p < 16; ++p) {
                // Jaw 0 is scanned before jaw 1 and later teeth overwrite earlier ones: with jaw 0
                // position 3 and jaw 1 position 2 both using a property, its editor shows the
                // value of the tooth in jaw 1.
                toothTreatment* t = selected_[index(jaw, p)] ? working_->tooth(jaw, p) : nullptr;
                if (t == nullptr)
                    continue;
                for (int k = 0; k < propertyCount; ++k)
                    if (workTypeUsesProperty(t->reconstructionType, k)) {
                        shown.shown[std::size_t(k)] = true;
                        shown.values[std::size_t(k)] = t->parameters.propertyTable[std::size_t(k)];
                    }
            }
    filterParameters(shown);
    // Should filling an editor set off its change delegate, onChooseParam returns at once while
    // this is true. Otherwise the value of the last tooth would be written to all the selected
    // ones.
    filling_ = true;
    for (int k = 0; k < propertyCount; ++k) {
        gParameterConfigurationTypeInterface* e = editors_[std::size_t(k)].get();
        if (e == nullptr)
            continue;
        // A property in use whose value is null keeps its editor hidden, as there is nothing to
        // import.
        const bool on = shown.shown[std::size_t(k)] && shown.values[std::size_t(k)] != nullptr;
        e->visible = on;
        if (on)
            e->importValueFrom(shown.values[std::size_t(k)], false);
    }
    filling_ = false;
    updateLabel();
    panelChanged();
}

// Gives the edited value to the selected teeth that have a treatment, so a mixed selection ends
// with one common value: teeth at 0.1 and 0.3 both get an entered 0.2.
void gSelectionParametersManagerInterface::onChooseParam(gParameterConfigurationTypeInterface* editor)
{
    if (filling_ || editor == nullptr || working_ == nullptr)
        return;
    for (int k = 0; k < propertyCount; ++k) {
        if (editors_[std::size_t(k)].get() != editor)
            continue;
        for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
            for (std::uint32_t p = 0; p < 16; ++p) {
                toothTreatment* t = selected_[index(jaw, p)] ? working_->tooth(jaw, p) : nullptr;
                if (t == nullptr)
                    continue;
                editor->exportValueTo(t->parameters.propertyTable[std::size_t(k)]);
                // Runs right after this tooth's value is written, so it sees the new value here
                // but not yet on the teeth later in the scan.
                applyParameters(jaw, p);
            }
    }
}

} // namespace NUX::PONTICA
