/*
 * Runs the panel in which a tooth of the job is picked and given its work type, milling mode,
 * material and parameters. A click on the chart or the stumps holder sets currentJaw and
 * currentPosition, getCurrentToothSelected turns them into the job's own tooth, and the choose
 * methods write straight into that tooth. Choosing a work, milling mode or material copies the
 * matching settings parameters into the tooth and ends in readValueFromCurrentSelect, which
 * refills the widgets; an edited parameter travels the other way, from its editor to the tooth and
 * on into the settings. While the widgets are refilled, filling_ keeps their change events from
 * being taken for user input. widgetsInit has to succeed before the panel is used, and
 * setGuiLanguage replaces the numbers it puts in the lists with texts.
 */
#include "restoration/shell/gToothParam.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/gui/winMain.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/gui/frameworkDialogs.h"
#include "framework_types/gui/gToolboxTeeth.h"
#include "framework_types/gui/gwWizardContainer.h"
#include "framework_types/gui/toolboxPanels.h"
#include "framework_types/workSheet.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace NUX::PONTICA {

namespace {

// The value 7 is also workTypeCount, so "reconstructionType < noWork" means that the tooth has a
// work with a configuration, and 7 is the last entry of the work type list.
constexpr int noWork = TRT_NONE;

} // namespace

// The key callback sits in the main window, which can outlive this panel, so it is withdrawn here
// with a delegate built from the same object and method as at registration. The editors made by
// initParam belong to the panel and are deleted here.
gToothParam::~gToothParam()
{
    if (keysHost_ != nullptr) {
        SYSTEM::INPUT::inputEventDelegate keys(this, SYSTEM::stubOf<&gToothParam::onKeyUp>);
        keysHost_->unRegisterAbsoluteInputEventCallBack(SYSTEM::INPUT::KEY_UP, keys);
    }
    for (gParameterConfigurationTypeInterface*& e : parameterEditors_) {
        delete e;
        e = nullptr;
    }
}

// Types outside 0..6 give opaque white, so noWork doubles as the colour of a tooth without work;
// the check is needed because workTypeColor takes 0..6 alone.
CORE::color gToothParam::colorOfType(int type)
{
    if (type < 0 || type >= workTypeCount)
        return CORE::color(255, 255, 255, 255);
    const rgba8 c = workTypeColor(type);
    return CORE::color(c.r, c.g, c.b, c.a);
}

bool gToothParam::widgetsInit(GUI::guiController* gui, gwWizardContainer* container, const std::string& prefix)
{
    container_ = container;
    gui_ = gui;
    if (gui == nullptr || !gui->openFromResource("gToothParam", "nui", nullptr, prefix, true)) {
        std::puts("gToothParam::widgetsInit the panel's descriptor cannot be loaded");
        return false;
    }
    toolbox_ = gui->getWidget(prefix + "gToothParam");
    toothLabel_ = gui->getLabel(prefix + "gToothLabel");
    modes_ = gui->getButtongroup(prefix + "gJobMode");
    workTypeList_ = gui->getCombobox(prefix + "gWorkType");
    axisList_ = gui->getCombobox(prefix + "gAxis");
    materialList_ = gui->getCombobox(prefix + "gMaterial");
    editors_ = gui->getWidgetgroup(prefix + "gEditors");
    chartPanel_ = gui->getWidgetgroup(prefix + "gChart");
    stumpsPanel_ = gui->getWidgetgroup(prefix + "gStumps");
    if (toolbox_ == nullptr || toothLabel_ == nullptr || modes_ == nullptr || workTypeList_ == nullptr ||
        axisList_ == nullptr || materialList_ == nullptr || editors_ == nullptr || chartPanel_ == nullptr ||
        stumpsPanel_ == nullptr) {
        std::puts("gToothParam::widgetsInit the panel's descriptor lacks a widget");
        return false;
    }
    // The entries are added in enumeration order, so an entry's index is the enumeration value and
    // getSelected can be stored in the tooth unchanged. The numbers serve as captions until
    // setGuiLanguage runs.
    for (int t = 0; t <= noWork; ++t)
        workTypeList_->addItem(GUI::widen(std::to_string(t)));
    for (int a = 0; a < axisTypeCount; ++a)
        axisList_->addItem(GUI::widen(std::to_string(a)));
    for (int m = 0; m < materialTypeCount; ++m)
        materialList_->addItem(GUI::widen(std::to_string(m)));
    // These selections come before the callbacks are registered, so they do not reach the choose
    // methods.
    axisList_->select(0);
    materialList_->select(0);

    // The editors, with the bare names of the editor table.
    gParameterConfigurationTypeInterface* made[propertyCount] = {};
    const bool built = gParameterConfigurationTypeInterface::initParam(application, gui, "", made);
    // The pointers are taken over before the result is tested: if initParam stops halfway, the
    // destructor still deletes the editors it did make, and the entries it left null do no harm.
    for (int i = 0; i < propertyCount; ++i)
        parameterEditors_[std::size_t(i)] = made[i];
    if (!built) {
        std::puts("gToothParam::widgetsInit an editor cannot be built");
        return false;
    }
    for (gParameterConfigurationTypeInterface* e : parameterEditors_) {
        editors_->addWidget(e->getMainWidget());
        // The editor itself is the delegate's argument, which lets one handler serve the eighteen
        // editors; onParam looks the pointer up to find the property index.
        e->setOnChangeDelegate(SYSTEM::sharedPointer<SYSTEM::delegate>(
            new SYSTEM::delegate1(this, SYSTEM::stubOf<&gToothParam::onParam>, SYSTEM::toArgument(e))));
    }

    SYSTEM::INPUT::inputEventDelegate mode(this, SYSTEM::stubOf<&gToothParam::onChangeJobMode>);
    modes_->registerInputEventCallBack(SYSTEM::INPUT::SELECTION_CHANGE, mode);
    SYSTEM::INPUT::inputEventDelegate work(this, SYSTEM::stubOf<&gToothParam::onChooseWork>);
    workTypeList_->registerInputEventCallBack(SYSTEM::INPUT::SELECTION_CHANGE, work);
    SYSTEM::INPUT::inputEventDelegate axis(this, SYSTEM::stubOf<&gToothParam::onChooseAxis>);
    axisList_->registerInputEventCallBack(SYSTEM::INPUT::SELECTION_CHANGE, axis);
    SYSTEM::INPUT::inputEventDelegate material(this, SYSTEM::stubOf<&gToothParam::onChooseMaterial>);
    materialList_->registerInputEventCallBack(SYSTEM::INPUT::SELECTION_CHANGE, material);

    // The chart, each jaw in two rows of eight to fit the command column.
    if (!chart.widgetInit(prefix + "gChart", gui, application,
                          application != nullptr ? application->getWorkSheet() : nullptr) ||
        !chart.arrangeInHalves(36.0f, 24.0f)) {
        std::puts("gToothParam::widgetsInit the tooth chart cannot be built");
        return false;
    }
    chart.container->connect(chartPanel_, true);
    // The clicks on the chart's crowns and the holder's places are read
    // here, with the keys the click event carries.
    SYSTEM::INPUT::inputEventDelegate tooth(this, SYSTEM::stubOf<&gToothParam::onToothClick>);
    for (int jaw = 0; jaw < 2; ++jaw)
        for (int p = 0; p < gToolboxTeeth::crownsPerJaw; ++p)
            if (GUI::button* b = chart.getTooth(static_cast<workSheet::CROWN_SET>(jaw), p))
                b->registerInputEventCallBack(SYSTEM::INPUT::MOUSE_LEFT_CLICK, tooth);
    // Escape reaches the panel from the main window, whichever of its
    // panels last took a click.
    if ((keysHost_ = gui->getMainWindow()) != nullptr) {
        SYSTEM::INPUT::inputEventDelegate keys(this, SYSTEM::stubOf<&gToothParam::onKeyUp>);
        keysHost_->registerAbsoluteInputEventCallBack(SYSTEM::INPUT::KEY_UP, keys);
    }
    // The stumps holder lives in the panel; its places are shown in mode 1.
    if (holder != nullptr) {
        SYSTEM::INPUT::inputEventDelegate place(this, SYSTEM::stubOf<&gToothParam::onHolderClick>);
        for (int k = 0; k < holderPlaces; ++k)
            if (GUI::label* l = holder->getLabelWidget(k))
                l->registerInputEventCallBack(SYSTEM::INPUT::MOUSE_LEFT_CLICK, place);
        if (GUI::widget* box = gui->getWidget("gStumpsHolder_gStumpsBox")) {
            stumpsPanel_->addWidget(box);
            holder->shown = true;
        }
    }
    return true;
}

// clickCounts compares the application's current state with this set, so clicks and Escape are
// ignored in states not added here. The holder gets the same states to stay in step with the
// panel.
void gToothParam::addVisibleState(NUX::ulong32 state)
{
    visibleStates_.insert(state);
    if (holder != nullptr)
        holder->addVisibleState(state);
}

// Without a job the panel shows mode 0, the chart. Selecting the button here does not start a mode
// change for modes 0 and 1, because onChangeJobMode returns when the button agrees with job->Mode.
void gToothParam::showMode()
{
    const bool holderMode = job != nullptr && job->Mode == 1;
    if (modes_ != nullptr)
        modes_->select(holderMode ? 1 : 0);
    if (chartPanel_ != nullptr)
        chartPanel_->setVisible(!holderMode);
    if (stumpsPanel_ != nullptr)
        stumpsPanel_->setVisible(holderMode);
}

// The order matters: onNew drops the selection and whitens the teeth, so the colours of the job's
// works have to be put on afterwards.
void gToothParam::show()
{
    onNew();
    showMode();
    setTeethColorFromCurrentTreatment();
}

void gToothParam::onNew()
{
    if (toolbox_ == nullptr)
        return;
    // Minus one means no tooth, which makes getCurrentToothSelected return null. With the copy
    // source cleared as well, a Ctrl click acts as a plain click until a tooth has been chosen.
    currentJaw = currentPosition = copySourceJaw = copySourcePosition = -1;
    // The next tooth that gets a work starts with these two: 3-4 axis, and material 1, PMMA, which
    // is also the fallback in chooseAxis.
    lastAxis = 0;
    lastMaterial = 1;
    toothLabel_->setCaption(wstring(), true);
    if (holder != nullptr) {
        holder->onNew();
        holder->setLabelColor(colorOfType(noWork));
    }
    chart.onNew();
    for (int jaw = 0; jaw < 2; ++jaw) {
        chart.setToothColor(static_cast<workSheet::CROWN_SET>(jaw), colorOfType(noWork));
        chart.setToothToolTip(static_cast<workSheet::CROWN_SET>(jaw), wstring());
    }
    showMode();
    readValueFromCurrentSelect();
}

// Everything is whitened first, so teeth that have lost their work since the last call do not keep
// an old colour, and a panel without a job ends up white.
void gToothParam::setTeethColorFromCurrentTreatment()
{
    for (int jaw = 0; jaw < 2; ++jaw) {
        chart.setToothColor(static_cast<workSheet::CROWN_SET>(jaw), colorOfType(noWork));
        chart.setToothToolTip(static_cast<workSheet::CROWN_SET>(jaw), wstring());
    }
    if (holder != nullptr)
        holder->setLabelColor(colorOfType(noWork));
    if (job == nullptr)
        return;
    for (std::int64_t jaw = 0; jaw < 2; ++jaw)
        for (std::int64_t p = 0; p < 16; ++p)
            if (const toothTreatment* t = job->tooth(std::uint64_t(jaw), std::uint64_t(p));
                t != nullptr && t->reconstructionType < noWork)
                colourTooth(jaw, p, t->reconstructionType);
}

// The chart is coloured for both jaws, the holder for jaw 1 alone: jaw 0, position 3 changes one
// crown of the chart, while jaw 1, position 3 also changes the holder's label 3 if the holder has
// that many places.
void gToothParam::colourTooth(std::int64_t jaw, std::int64_t position, int type)
{
    const CORE::color c = colorOfType(type);
    chart.setToothColor(static_cast<workSheet::CROWN_SET>(jaw), int(position), c);
    // The holder's place k is the lower jaw's position k.
    if (holder != nullptr && jaw == 1 && position < holderPlaces)
        holder->setLabelColor(int(position), c);
}

// Looks the tooth up in the job on each call instead of keeping a pointer, so a job that was reset
// or replaced is followed. Null means no job or no selection; callers write through the result
// into the job.
toothTreatment* gToothParam::getCurrentToothSelected() const
{
    if (job == nullptr || currentJaw < 0 || currentPosition < 0)
        return nullptr;
    return job->tooth(std::uint64_t(currentJaw), std::uint64_t(currentPosition));
}

// A true result also guarantees that job is not null. The click handlers rely on this and read
// job->Mode after the call in the same condition, so the order of their tests must stay.
bool gToothParam::clickCounts() const
{
    return job != nullptr && application != nullptr && application->stateManager != nullptr &&
           visibleStates_.count(application->stateManager->currentState.cV()) != 0;
}

void gToothParam::onToothClick(const SYSTEM::INPUT::inputEvent* event)
{
    if (event == nullptr || !clickCounts() || job->Mode != 0)
        return;
    // The event names its sender by address as an integer, so the crown is found by comparing that
    // with the address of each chart button, seen as a widget. The pair (jaw, p) that matches is
    // the tooth's place in the job.
    for (int jaw = 0; jaw < 2; ++jaw)
        for (int p = 0; p < gToolboxTeeth::crownsPerJaw; ++p)
            if (const GUI::widget* b = chart.getTooth(static_cast<workSheet::CROWN_SET>(jaw), p);
                b != nullptr && reinterpret_cast<std::uintptr_t>(b) == event->source) {
                clickTooth(jaw, p, event->modifiers);
                return;
            }
}

// Counterpart of onToothClick for mode 1. The mode tests exclude each other, so one click is not
// handled by both; place k is passed on as position k of jaw 1.
void gToothParam::onHolderClick(const SYSTEM::INPUT::inputEvent* event)
{
    if (event == nullptr || holder == nullptr || !clickCounts() || job->Mode != 1)
        return;
    for (int k = 0; k < holderPlaces; ++k)
        if (const GUI::widget* l = holder->getLabelWidget(k);
            l != nullptr && reinterpret_cast<std::uintptr_t>(l) == event->source) {
            clickTooth(1, k, event->modifiers);
            return;
        }
}

// The modifiers are compared as a whole, so a value other than exactly Shift or exactly Ctrl is a
// plain click. Only a plain click sets the copy source: after a click on tooth A, Ctrl clicks on B
// and then on C both copy A. A Ctrl click with no source yet falls through, selects the tooth and
// makes it the source.
void gToothParam::clickTooth(std::int64_t jaw, std::int64_t position, std::int32_t modifiers)
{
    if (job == nullptr || jaw < 0 || jaw > 1 || position < 0 || position > 15)
        return;
    if (modifiers == GUI::MOD_SHIFT) {
        // The tooth loses its work.
        currentJaw = jaw;
        currentPosition = position;
        readValueFromCurrentSelect();
        // Goes through chooseWork instead of writing the type here, so the colour, the use flags
        // and the widgets follow as they do for a choice from the list.
        chooseWork(noWork);
        return;
    }
    if (modifiers == GUI::MOD_CONTROL && copySourceJaw >= 0 && copySourcePosition >= 0) {
        currentJaw = jaw;
        currentPosition = position;
        const toothTreatment* source = job->tooth(std::uint64_t(copySourceJaw), std::uint64_t(copySourcePosition));
        toothTreatment* target = getCurrentToothSelected();
        // A Ctrl click on the source itself must not clone the tooth onto itself; it just selects
        // it. The colour is read from the target after cloning, when it already carries the
        // source's work type.
        if (source != nullptr && target != nullptr && source != target) {
            source->cloneTo(target);
            colourTooth(jaw, position, target->reconstructionType);
        }
        readValueFromCurrentSelect();
        return;
    }
    currentJaw = copySourceJaw = jaw;
    currentPosition = copySourcePosition = position;
    readValueFromCurrentSelect();
}

// The list's own visibility is the record of what is offered, so the answer holds for the milling
// mode last given to setMaterialItemFrom. Call that first after a change of mode.
bool gToothParam::materialOffered(int material) const
{
    return materialList_ != nullptr && material >= 0 && material < materialTypeCount &&
           materialList_->isWidgetVisible(material);
}

// Copies the selected tooth into the widgets, or empties the panel when no tooth is selected, and
// then has the container lay itself out again. The tooth is only read here.
void gToothParam::readValueFromCurrentSelect()
{
    if (toolbox_ == nullptr)
        return;
    // The selections below can raise SELECTION_CHANGE. Without this flag the list handlers would
    // treat them as choices, load the settings' values over the tooth's parameters and come back
    // into this method.
    filling_ = true;
    if (toothTreatment* t = getCurrentToothSelected()) {
        // In mode 1 the label shows the holder's place counted from 0, as a die has no crown
        // number; in mode 0 it shows the FDI number of the crown.
        const unsigned number =
            job->Mode == 1 ? unsigned(currentPosition)
                           : workSheet::getCrownNumber(static_cast<workSheet::CROWN_SET>(currentJaw),
                                                       applicationSettingsInterface::CROWN_NUMERATION_FDI,
                                                       unsigned(currentPosition));
        toothLabel_->setCaption(GUI::widen(std::to_string(number)), true);
        workTypeList_->setVisible(true);
        // Clamping protects the list from a stored value outside its entries and changes what is
        // shown, not the tooth: a type of 9 would appear as 7.
        workTypeList_->select(std::clamp(t->reconstructionType, 0, noWork));
        axisList_->select(std::clamp(t->axisType, 0, axisTypeCount - 1));
        // This has to precede materialOffered, which reads the visibility set here. A material
        // that is not offered is left in the tooth and simply not selected.
        setMaterialItemFrom(t->axisType);
        if (materialOffered(t->materialType))
            materialList_->select(t->materialType);
        for (int i = 0; i < propertyCount; ++i)
            parameterEditors_[std::size_t(i)]->importValueFrom(t->parameters.propertyTable[std::size_t(i)], false);
        setPropertyItemFrom(t->reconstructionType, t->axisType, t->materialType);
    } else {
        toothLabel_->setCaption(wstring(), true);
        workTypeList_->select(noWork);
        workTypeList_->setVisible(false);
        for (int m = 0; m < materialTypeCount; ++m)
            materialList_->setWidgetVisible(m, false);
        materialList_->select(-1);
        for (gParameterConfigurationTypeInterface* e : parameterEditors_)
            if (e != nullptr)
                e->visible = false;
    }
    // The milling mode and the material only for the work types 0..4.
    const int chosen = workTypeList_->getSelected();
    const bool milled = getCurrentToothSelected() != nullptr && chosen >= 0 && chosen <= TRT_ANATOMIC_PONTIC;
    axisList_->setVisible(milled);
    materialList_->setVisible(milled);
    filling_ = false;
    layout();
}

// Hides the editors first, so a type without configuration, such as noWork, or absent settings
// leave none visible. Only flags change here; the layout call at the end of
// readValueFromCurrentSelect brings them to the screen.
void gToothParam::setPropertyItemFrom(int type, int axis, int material)
{
    for (gParameterConfigurationTypeInterface* e : parameterEditors_)
        if (e != nullptr)
            e->visible = false;
    const toothSettingsInterface::toothWorkConfigurationTypeInterface* configuration =
        settings != nullptr ? settings->configuration(type, axis, material) : nullptr;
    if (configuration == nullptr)
        return;
    // The implant kind and the two separate-scan switches stay hidden here.
    for (int i = TPT_SHIRINKING; i < propertyCount; ++i)
        parameterEditors_[std::size_t(i)]->visible = configuration->propertyToUse[std::size_t(i)].cV();
}

// Materials are flagged per milling mode at axis * 5 + material, so axis 1 with material 3 reads
// entry 8. No settings or an axis outside 0..1 hides the five materials.
void gToothParam::setMaterialItemFrom(int axis)
{
    for (int m = 0; m < materialTypeCount; ++m) {
        const bool offered = settings != nullptr && axis >= 0 && axis < axisTypeCount &&
                             settings->materialToUse[std::size_t(axis * materialTypeCount + m)].cV();
        materialList_->setWidgetVisible(m, offered);
    }
}

// Looks up the configuration by the tooth's own type, axis and material, so these must be stored
// first. The parameters behind the pointers are assigned, not the pointers, since each table has
// to keep pointing into its own object. The use flags are not copied, and a tooth with noWork
// keeps its old parameters because no configuration exists for it.
void gToothParam::setCurrentToothPropertyValueFromSettingsToothPropertyValue()
{
    toothTreatment* t = getCurrentToothSelected();
    if (t == nullptr || settings == nullptr)
        return;
    const toothSettingsInterface::toothWorkConfigurationTypeInterface* configuration =
        settings->configuration(t->reconstructionType, t->axisType, t->materialType);
    if (configuration == nullptr)
        return;
    for (int i = 0; i < propertyCount; ++i)
        *t->parameters.propertyTable[std::size_t(i)] = *configuration->propertyTable[std::size_t(i)];
}

// Gives the selected tooth a new work type, starting from the last used milling mode and material
// and the parameters set for them. Without a tooth or with a type outside 0..7 nothing but the
// layout is refreshed.
void gToothParam::chooseWork(int type)
{
    toothTreatment* t = getCurrentToothSelected();
    if (t == nullptr || type < 0 || type > noWork) {
        layout();
        return;
    }
    // A stumps holder carries dies: only offset copings, or nothing.
    if (job->Mode == 1 && type != TRT_OFFSET_COPING && type != noWork) {
        SYSTEM::winBase::messageBox(application != nullptr ? wstring(application->getCaption()) : wstring(),
                                    application != nullptr ? application->getText(refusedInHolderText) : wstring(),
                                    GUI::MB::OK | GUI::MB::ICONINFORMATION);
        // The refused choice becomes noWork, which passes the test above, so the recursion ends
        // after one step; it also sets the list back through readValueFromCurrentSelect.
        chooseWork(noWork);
        return;
    }
    colourTooth(currentJaw, currentPosition, type);
    // The three values select the configuration copied below and have to be stored before it. Type
    // 2 with axis 0 and material 1 leads to entry 2 * 10 + 0 * 5 + 1 = 21 of the settings' table.
    t->reconstructionType = type;
    t->axisType = lastAxis;
    t->materialType = lastMaterial;
    // The steps read which parameters the tooth's work type uses.
    t->parameters.setPropertyToUse(TOOTH_RECONSTRUCTION_TYPE(type));
    setCurrentToothPropertyValueFromSettingsToothPropertyValue();
    readValueFromCurrentSelect();
}

// Stores the milling mode for this tooth and for later ones, then leaves the rest to
// chooseMaterial, which loads the parameters and refreshes the panel. The material tried first is
// the last one chosen, not the one this tooth had.
void gToothParam::chooseAxis(int axis)
{
    toothTreatment* t = getCurrentToothSelected();
    if (t == nullptr || axis < 0 || axis >= axisTypeCount)
        return;
    t->axisType = lastAxis = axis;
    t->materialType = lastMaterial;
    // The list must show the new mode's materials before materialOffered is asked. If lastMaterial
    // is 4 and this mode does not offer it, chooseMaterial gets 1 and lastMaterial becomes 1 too.
    setMaterialItemFrom(axis);
    // A material the milling mode does not offer becomes PMMA.
    chooseMaterial(materialOffered(t->materialType) ? t->materialType : int(MT_PMMA));
}

// Replaces the tooth's eighteen parameters with those of the new material. Values edited for the
// former material leave the tooth, but chooseParam has kept them in the settings, so choosing that
// material again brings them back.
void gToothParam::chooseMaterial(int material)
{
    toothTreatment* t = getCurrentToothSelected();
    if (t == nullptr || material < 0 || material >= materialTypeCount)
        return;
    t->materialType = lastMaterial = material;
    setPropertyItemFrom(t->reconstructionType, t->axisType, t->materialType);
    setCurrentToothPropertyValueFromSettingsToothPropertyValue();
    readValueFromCurrentSelect();
}

// Takes one edited value from its editor into the tooth. If the editor cannot export its content,
// the tooth and the settings both stay as they were.
void gToothParam::chooseParam(int index)
{
    toothTreatment* t = getCurrentToothSelected();
    gParameterConfigurationTypeInterface* e = editor(index);
    if (t == nullptr || e == nullptr)
        return;
    if (!e->exportValueTo(t->parameters.propertyTable[std::size_t(index)]))
        return;
    // The material settings in memory follow the last edit.
    if (settings != nullptr)
        if (toothSettingsInterface::toothWorkConfigurationTypeInterface* configuration =
                settings->configuration(t->reconstructionType, t->axisType, t->materialType))
            *configuration->propertyTable[std::size_t(index)] = *t->parameters.propertyTable[std::size_t(index)];
    std::printf("%s\n", e->getName().c_str());
}

// Switches between chart and stumps holder, which empties the job, so the user is asked when at
// least one tooth has a work. The current mode is not compared: a call with the mode already set
// still resets the job, and onChangeJobMode filters out that case for the buttons.
bool gToothParam::changeJobMode(int mode)
{
    if (job == nullptr || (mode != 0 && mode != 1))
        return false;
    bool work = false;
    for (std::uint64_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint64_t p = 0; p < 16; ++p)
            if (const toothTreatment* t = job->tooth(jaw, p); t != nullptr && t->reconstructionType < noWork)
                work = true;
    if (work && SYSTEM::winBase::messageBox(
                    application != nullptr ? wstring(application->getCaption()) : wstring(),
                    application != nullptr ? application->getText(modeQuestionText) : wstring(),
                    GUI::MB::YESNO | GUI::MB::ICONQUESTION | frameworkDialogs::defaultButton2) != GUI::MB::IDYES) {
        // The click has already moved the button group to the other mode, so a refusal has to put
        // the selection back to the job's mode.
        showMode();
        return false;
    }
    job->onNew(true, true, true, true, true, true, true, true);
    // Set after onNew, so the requested mode holds whatever the reset leaves there, and before
    // show, which chooses the visible panel by it.
    job->Mode = mode;
    show();
    return true;
}

// This handler and the two below pass the list index on as the enumeration value. An empty
// selection of -1 is turned away by the range checks in the choose methods.
void gToothParam::onChooseWork(const SYSTEM::INPUT::inputEvent*)
{
    if (!filling_)
        chooseWork(workTypeList_->getSelected());
}

void gToothParam::onChooseAxis(const SYSTEM::INPUT::inputEvent*)
{
    if (!filling_)
        chooseAxis(axisList_->getSelected());
}

void gToothParam::onChooseMaterial(const SYSTEM::INPUT::inputEvent*)
{
    if (!filling_)
        chooseMaterial(materialList_->getSelected());
}

// Needs no filling_ test: a selection made by showMode agrees with the job's mode and stops at the
// comparison.
void gToothParam::onChangeJobMode(const SYSTEM::INPUT::inputEvent*)
{
    if (job == nullptr || modes_ == nullptr)
        return;
    const int mode = modes_->getSelected();
    if (mode != job->Mode)
        changeJobMode(mode);
}

void gToothParam::onParam(gParameterConfigurationTypeInterface* e)
{
    if (filling_)
        return;
    for (int i = 0; i < propertyCount; ++i)
        if (parameterEditors_[std::size_t(i)] == e)
            chooseParam(i);
}

void gToothParam::onKeyUp(const SYSTEM::INPUT::inputEvent* event)
{
    constexpr std::int32_t escape = 27;
    if (event == nullptr || event->keyCode != escape || !clickCounts() || getCurrentToothSelected() == nullptr)
        return;
    // While a text field has the focus, Escape belongs to that field and must not drop the
    // selected tooth.
    if (gui_ != nullptr && gui_->thereIsTexteditWithFocusEnter())
        return;
    // The copy source is kept, so after Escape a Ctrl click still copies the tooth last chosen
    // with a plain click.
    currentJaw = currentPosition = -1;
    readValueFromCurrentSelect();
}

void gToothParam::layout()
{
    if (container_ != nullptr)
        container_->refreshGui();
}

void gToothParam::setGuiLanguage()
{
    if (toolbox_ == nullptr || application == nullptr)
        return;
    if (modes_ != nullptr) {
        modes_->setWidgetCaption(0, application->getText(singleJobText));
        modes_->setWidgetCaption(1, application->getText(stumpsHolderText));
    }
    // The texts of a list lie one after the other in enumeration order, so the text number is the
    // first one plus the index; a new enumeration value needs its text at the matching place.
    for (int t = 0; t <= noWork; ++t) {
        workTypeList_->setWidgetCaption(t, application->getText(std::size_t(workTypeText + t)));
        if (GUI::item* entry = workTypeList_->getItemAtIndex(std::size_t(t))) {
            // The scheme colour is switched off so that the entry shows its own, the same colour
            // the work type has on the chart; entry 7 is white.
            entry->setUseSchemaColor(false);
            entry->setTextColorNormal(colorOfType(t));
        }
    }
    for (int a = 0; a < axisTypeCount; ++a)
        axisList_->setWidgetCaption(a, application->getText(std::size_t(axisText + a)));
    for (int m = 0; m < materialTypeCount; ++m)
        materialList_->setWidgetCaption(m, application->getText(std::size_t(materialText + m)));
    gParameterConfigurationTypeInterface* editors[propertyCount];
    for (int i = 0; i < propertyCount; ++i)
        editors[i] = parameterEditors_[std::size_t(i)];
    gParameterConfigurationTypeInterface::setCaptionToParam(application, editors);
    layout();
}

} // namespace NUX::PONTICA
