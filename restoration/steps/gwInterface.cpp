#include "restoration/steps/gwInterface.h"
#include "restoration/steps/toothSelection.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/system/guiQueue.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/workSheet.h"

#include <algorithm>
#include <cstdio>

namespace NUX::PONTICA {

using MATH::point3;
using MESH::EDITING::editMeshNode;

namespace {

floatParameterConfigurationType* floatParameter(toothTreatment& t, int property)
{
    auto& p = t.parameters;
    switch (property) {
    case TPT_MIN_THICKNESS: return &p.minThickness;
    case TPT_EXTRA_CEMENT: return &p.extraCement;
    case TPT_CEMENT_GAP_THICKNESS: return &p.cementGapThickness;
    case TPT_CEMENT_GAP_START: return &p.cementGapStart;
    case TPT_CEMENT_GAP_END: return &p.cementGapEnd;
    case TPT_HORIZ_CROWN_BORDER: return &p.horizCrownBorder;
    case TPT_ANGLED_CROWN_BORDER: return &p.angledCrownBorder;
    case TPT_ANGLE_BORDER: return &p.angleBorder;
    case TPT_VERTICAL_CROWN_BORDER: return &p.verticalCrownBorder;
    default: return nullptr;
    }
}

boolParameterConfigurationType* boolParameter(toothTreatment& t, int property)
{
    switch (property) {
    case TPT_REMOVE_UNDERCUTS: return &t.parameters.removeUndercuts;
    case TPT_REMOVE_UNDERCUTS_NEAR_MARGIN: return &t.parameters.removeUndercutsNearMargin;
    default: return nullptr;
    }
}

// Captions of the editors: the property texts of the language table.
int captionOf(int property)
{
    switch (property) {
    case TPT_MIN_THICKNESS: return 10503;
    case TPT_EXTRA_CEMENT: return 10504;
    case TPT_CEMENT_GAP_THICKNESS: return 10505;
    case TPT_CEMENT_GAP_START: return 10506;
    case TPT_CEMENT_GAP_END: return 10538;
    case TPT_HORIZ_CROWN_BORDER: return 10507;
    case TPT_ANGLED_CROWN_BORDER: return 10508;
    case TPT_ANGLE_BORDER: return 10509;
    case TPT_VERTICAL_CROWN_BORDER: return 10510;
    case TPT_REMOVE_UNDERCUTS: return 10511;
    case TPT_REMOVE_UNDERCUTS_NEAR_MARGIN: return 10512;
    default: return 0;
    }
}

const char* propertyKey(int property)
{
    switch (property) {
    case TPT_MIN_THICKNESS: return "TPT_MIN_THICKNESS";
    case TPT_EXTRA_CEMENT: return "TPT_EXTRA_CEMENT";
    case TPT_CEMENT_GAP_THICKNESS: return "TPT_CEMENT_GAP_THICKNESS";
    case TPT_CEMENT_GAP_START: return "TPT_CEMENT_GAP_START";
    case TPT_CEMENT_GAP_END: return "TPT_CEMENT_GAP_END";
    case TPT_HORIZ_CROWN_BORDER: return "TPT_HORIZ_CROWN_BORDER";
    case TPT_ANGLED_CROWN_BORDER: return "TPT_ANGLED_CROWN_BORDER";
    case TPT_ANGLE_BORDER: return "TPT_ANGLE_BORDER";
    case TPT_VERTICAL_CROWN_BORDER: return "TPT_VERTICAL_CROWN_BORDER";
    case TPT_REMOVE_UNDERCUTS: return "TPT_REMOVE_UNDERCUTS";
    case TPT_REMOVE_UNDERCUTS_NEAR_MARGIN: return "TPT_REMOVE_UNDERCUTS_NEAR_MARGIN";
    default: return "TPT_UNKNOWN";
    }
}

} // namespace

std::string gwInterface::editorName(int property) { return std::string("gToothParam_") + propertyKey(property); }

gwInterface::gwInterface(SYSTEM::winBase* parent, CAM::trackballNode* camera, treatment* job_)
    : gwStepWindow(parent, camera, job_, "gwInterface", 503),
      scene(static_cast<COMMON::displaySG::APPLICATION_STATE>(503)), gate_(static_cast<GUI::widget*>(this))
{
    pickHook_ = SYSTEM::sharedPointer<SYSTEM::delegate>(new SYSTEM::delegate(this, SYSTEM::stubOf<&gwInterface::onPick>));
}

gwInterface::~gwInterface()
{
    // The worker ends first, so that nothing it posts outlives the page.
    worker_.drop();
    if (boundView_ != nullptr && boundView_->pickCallback == pickHook_)
        boundView_->pickCallback = {};
    scene.clear();
}

bool gwInterface::findStepWidgets()
{
    const std::string& p = widgetPrefix();
    findWidget<GUI::widget>(p + "gToolbox");
    label_ = findWidget<GUI::label>(p + "gLabel");
    editors_ = findWidget<GUI::widgetgroup>(p + "gEditors");
    all_ = findWidget<GUI::button>(p + "gSelectAll");
    none_ = findWidget<GUI::button>(p + "gSelectNone");
    for (std::size_t i = 0; i < switchProperties.size(); ++i)
        switches_[i] = findWidget<GUI::checkbox>(p + editorName(switchProperties[i]));
    if (!missing_.empty())
        return false;
    for (std::size_t i = 0; i < valueProperties.size(); ++i) {
        gSetValue& f = values_[i];
        if (!f.widgetInit(p + editorName(valueProperties[i]), getGui(), application())) {
            missing_.push_back(p + editorName(valueProperties[i]));
            return false;
        }
        editors_->addWidget(f.container);
        f.showSlider(false, true);
        f.valueChangeDelegate = SYSTEM::sharedPointer<SYSTEM::delegate>(new SYSTEM::delegate1(
            this, SYSTEM::stubOf<&gwInterface::onValueChanged>, SYSTEM::toArgument(&f)));
    }
    for (GUI::checkbox* c : switches_) {
        editors_->addWidget(c);
        bindClick<&gwInterface::onSwitch>(c, this);
    }
    bindClick<&gwInterface::onSelectAll>(all_, this);
    bindClick<&gwInterface::onSelectNone>(none_, this);
    addCommand(all_);
    addCommand(none_);
    return true;
}

bool gwInterface::widgetsInit()
{
    attachScene(scene, gate_);
    return gwStepWindow::widgetsInit();
}

void gwInterface::setGuiLanguage()
{
    for (std::size_t i = 0; i < valueProperties.size(); ++i)
        values_[i].setCaption(text(std::size_t(captionOf(valueProperties[i]))));
    for (std::size_t i = 0; i < switchProperties.size(); ++i)
        if (switches_[i] != nullptr)
            switches_[i]->setCaption(text(std::size_t(captionOf(switchProperties[i]))), true);
    if (all_ != nullptr)
        all_->setCaption(text(selectAllText), true);
    if (none_ != nullptr)
        none_->setCaption(text(selectNoneText), true);
    refreshEditors();
}

bool gwInterface::itsPossibleToShow(bool report)
{
    onNew();
    const auto readyTooth = [&](std::uint32_t jaw, std::uint32_t p, toothTreatment& t) {
        if (t.marginline.controlPoints.empty() || !hasFaces(t.CrownBottom)) {
            std::printf("gwInterface::itsPossibleToShow tooth %u,%u has no margin line or crown bottom\n", jaw, p);
            return false;
        }
        return true;
    };
    return acceptListedTeeth(job != nullptr && listReadyTeeth(readyTooth), report);
}

void gwInterface::show()
{
    showBuiltOnce(built_, [&] {
        // The working copy takes the job's results; a tooth without all
        // three is computed at once.
        std::set<std::size_t> missing;
        for (std::size_t i = 0; i < teeth_.size(); ++i) {
            const toothTreatment* j = jobTooth(i);
            toothTreatment* w = workingTooth(i);
            w->CrownInterface[0] = j->CrownInterface[0];
            w->CrownBorder[0] = j->CrownBorder[0];
            w->CrownMinimumTickness[0] = j->CrownMinimumTickness[0];
            if (!hasFaces(w->CrownInterface) || !hasFaces(w->CrownBorder) || !hasFaces(w->CrownMinimumTickness))
                missing.insert(i);
        }
        for (std::size_t i = 0; i < teeth_.size(); ++i)
            selection_.insert(i);
        refreshScene();
        frameTeeth();
        if (GUI::sceneView* view = getSceneView()) {
            boundView_ = view;
            view->pickCallback = pickHook_;
        }
        if (!missing.empty())
            request(missing);
    });
}

void gwInterface::refreshScene()
{
    if (boundView_ != nullptr)
        for (std::size_t i = 0; i < teeth_.size(); ++i)
            boundView_->removePickable(&workingTooth(i)->CrownMinimumTickness[0]);
    scene.clear();
    for (std::size_t i = 0; i < teeth_.size(); ++i) {
        const auto jaw = static_cast<workSheet::CROWN_SET>(teeth_[i].jaw);
        toothTreatment* w = workingTooth(i);
        editMeshNode* meshes[3] = {&w->CrownInterface[0], &w->CrownBorder[0], &w->CrownMinimumTickness[0]};
        for (editMeshNode* m : meshes) {
            if (m->getEditMesh()->liveFn() == 0)
                continue;
            m->getEditMesh()->computeNormals(true);
            m->invalidateRenderData();
            const auto type = m == meshes[0] ? COMMON::displaySG::MESH_PREPARATION : COMMON::displaySG::MESH_RESTORATION;
            scene.addModelFromMesh(type, jaw, scene.getSize(type, jaw), m, 0, 0, false);
        }
        if (boundView_ != nullptr && hasFaces(w->CrownMinimumTickness))
            boundView_->addPickable(&w->CrownMinimumTickness[0]);
    }
    refresh();
}

void gwInterface::frameTeeth()
{
    if (getSceneView() == nullptr || teeth_.empty())
        return;
    MESH::meshBox box;
    for (std::size_t i = 0; i < teeth_.size(); ++i) {
        const MESH::meshBox b = jobTooth(i)->CrownBottom[0].getEditMesh()->computeBoundingBox();
        addBox(box, b);
    }
    frameBox(box, 0.6f);
}

void gwInterface::refreshEditors()
{
    if (label_ != nullptr) {
        wstring crowns;
        for (std::size_t i : selection_) {
            const toothRef& t = teeth_[i];
            const unsigned n = workSheet::getCrownNumber(static_cast<workSheet::CROWN_SET>(t.jaw),
                                                         applicationSettingsInterface::CROWN_NUMERATION_FDI, t.position);
            crowns += (crowns.empty() ? u"" : u", ") + GUI::widen(std::to_string(n));
        }
        label_->setCaption(crowns, true);
    }
    // Each editor shows while a selected tooth uses its property, with the
    // first such tooth's value and limits.
    filling_ = true;
    auto firstUsing = [&](int property) -> toothTreatment* {
        for (std::size_t i : selection_)
            if (jobTooth(i)->parameters.propertyToUse[std::size_t(property)].cV())
                return workingTooth(i);
        return nullptr;
    };
    for (std::size_t k = 0; k < valueProperties.size(); ++k) {
        gSetValue& f = values_[k];
        toothTreatment* t = firstUsing(valueProperties[k]);
        if (f.container != nullptr)
            f.container->setVisible(t != nullptr);
        if (t == nullptr)
            continue;
        const floatParameterConfigurationType* p = floatParameter(*t, valueProperties[k]);
        f.minimum = p->minValue.cV();
        f.maximum = p->maxValue.cV();
        f.step = p->stepSize.cV();
        f.defaultValue = p->defaultValue.cV();
        f.setValue(p->value.cV(), false);
    }
    for (std::size_t k = 0; k < switchProperties.size(); ++k) {
        toothTreatment* t = firstUsing(switchProperties[k]);
        if (switches_[k] == nullptr)
            continue;
        switches_[k]->setVisible(t != nullptr);
        if (t != nullptr)
            switches_[k]->setChecked(boolParameter(*t, switchProperties[k])->value.cV());
    }
    filling_ = false;
    if (container != nullptr)
        container->refreshGui();
}

gSetValue* gwInterface::valueEditor(int property)
{
    for (std::size_t k = 0; k < valueProperties.size(); ++k)
        if (valueProperties[k] == property)
            return &values_[k];
    return nullptr;
}

GUI::checkbox* gwInterface::switchEditor(int property)
{
    for (std::size_t k = 0; k < switchProperties.size(); ++k)
        if (switchProperties[k] == property)
            return switches_[k];
    return nullptr;
}

bool gwInterface::selectTooth(std::size_t index, std::int32_t keys)
{
    if (index >= teeth_.size())
        return false;
    clickSelection(selection_, index, keys);
    refreshEditors();
    refreshCommands();
    return true;
}

void gwInterface::selectAll()
{
    selection_.clear();
    for (std::size_t i = 0; i < teeth_.size(); ++i)
        selection_.insert(i);
    refreshEditors();
    refreshCommands();
}

void gwInterface::selectNone()
{
    selection_.clear();
    refreshEditors();
    refreshCommands();
}

void gwInterface::onSelectAll(const SYSTEM::INPUT::inputEvent*) { selectAll(); }
void gwInterface::onSelectNone(const SYSTEM::INPUT::inputEvent*) { selectNone(); }

void gwInterface::onPick(GUI::sceneView* view)
{
    if (view == nullptr || view != boundView_ || isBusy())
        return;
    for (std::size_t i = 0; i < teeth_.size(); ++i)
        if (&workingTooth(i)->CrownMinimumTickness[0] == view->pickedMesh) {
            selectTooth(i, view->pickedModifiers);
            return;
        }
}

void gwInterface::setValue(int property, float value)
{
    std::set<std::size_t> changed;
    for (std::size_t i : selection_) {
        toothTreatment* t = workingTooth(i);
        floatParameterConfigurationType* p = floatParameter(*t, property);
        if (p == nullptr || !jobTooth(i)->parameters.propertyToUse[std::size_t(property)].cV())
            continue;
        p->value = std::clamp(value, p->minValue.cV(), p->maxValue.cV());
        changed.insert(i);
    }
    request(changed);
}

void gwInterface::setSwitch(int property, bool on)
{
    std::set<std::size_t> changed;
    for (std::size_t i : selection_) {
        toothTreatment* t = workingTooth(i);
        boolParameterConfigurationType* p = boolParameter(*t, property);
        if (p == nullptr || !jobTooth(i)->parameters.propertyToUse[std::size_t(property)].cV())
            continue;
        p->value = on;
        changed.insert(i);
    }
    request(changed);
}

void gwInterface::onValueChanged(gSetValue* editor)
{
    if (filling_ || editor == nullptr)
        return;
    for (std::size_t k = 0; k < valueProperties.size(); ++k)
        if (&values_[k] == editor)
            setValue(valueProperties[k], editor->getValue());
}

void gwInterface::onSwitch(const SYSTEM::INPUT::inputEvent* event)
{
    if (filling_ || event == nullptr)
        return;
    // The switch whose box no longer shows the selection's value was clicked.
    for (std::size_t k = 0; k < switchProperties.size(); ++k) {
        if (switches_[k] == nullptr)
            continue;
        for (std::size_t i : selection_) {
            toothTreatment* t = workingTooth(i);
            if (jobTooth(i)->parameters.propertyToUse[std::size_t(switchProperties[k])].cV()) {
                if (boolParameter(*t, switchProperties[k])->value.cV() != switches_[k]->isChecked())
                    setSwitch(switchProperties[k], switches_[k]->isChecked());
                break;
            }
        }
    }
}

void gwInterface::recomputeAll()
{
    std::set<std::size_t> all;
    for (std::size_t i = 0; i < teeth_.size(); ++i)
        all.insert(i);
    request(all);
}

void gwInterface::request(const std::set<std::size_t>& teeth)
{
    pending_.insert(teeth.begin(), teeth.end());
    // A run going on takes the new values in the run after it.
    if (!worker_.running() && !pending_.empty())
        startRun();
}

void gwInterface::startRun()
{
    worker_.join();
    // The requests copy what the worker needs, here on the GUI thread.
    requests_.clear();
    results_.clear();
    for (std::size_t i : pending_)
        requests_.push_back(makeInterfaceRequest({teeth_[i].jaw, teeth_[i].position}, *jobTooth(i), *workingTooth(i)));
    pending_.clear();
    worker_.begin();
    ++runs_;
    setBusy(true);
    worker_.launch([this] {
        std::vector<crownInterfaceResult> out;
        for (const crownInterfaceRequest& r : requests_)
            out.push_back(computeCrownInterface(r));
        results_ = std::move(out);
        SYSTEM::guiQueue::post(this, [this] { collect(); });
    });
}

void gwInterface::collect()
{
    if (!worker_.finish())
        return;
    std::string failed;
    for (const crownInterfaceResult& r : results_) {
        for (std::size_t i = 0; i < teeth_.size(); ++i)
            if (teeth_[i].jaw == r.tooth.jaw && teeth_[i].position == r.tooth.position)
                storeInterface(r, *workingTooth(i));
        if (!r.complete())
            failed += (failed.empty() ? "" : ", ") + std::to_string(fdiNumber(r.tooth));
    }
    results_.clear();
    refreshScene();
    if (!pending_.empty()) {
        startRun();
        return;
    }
    setBusy(false);
    refreshCommands();
    if (!failed.empty())
        informText(text(noResultText) + u" " + GUI::widen(failed));
}

void gwInterface::waitWorker()
{
    while (worker_.running()) {
        worker_.drop();
        collect();
    }
}

bool gwInterface::enabledTest(const GUI::widget*) const { return !teeth_.empty(); }

void gwInterface::onNext(const SYSTEM::INPUT::inputEvent* event)
{
    if (!worker_.running())
        nextFromLastTooth(event);
}

void gwInterface::onPrev(const SYSTEM::INPUT::inputEvent* event)
{
    if (!worker_.running())
        prevFromFirstTooth(event);
}

void gwInterface::writeBack(std::vector<wstring>& files)
{
    workingTreatment.cloneTo(job, files, false, false, true, false, false, false, false, false);
}

void gwInterface::resetStep()
{
    if (worker_.stop())
        setBusy(false);
    pending_.clear();
    requests_.clear();
    results_.clear();
    if (boundView_ != nullptr) {
        for (std::size_t i = 0; i < teeth_.size(); ++i)
            boundView_->removePickable(&workingTooth(i)->CrownMinimumTickness[0]);
        if (boundView_->pickCallback == pickHook_)
            boundView_->pickCallback = {};
        boundView_ = nullptr;
    }
    built_ = false;
    runs_ = 0;
    selection_.clear();
    scene.clear();
    if (label_ != nullptr)
        label_->setCaption(u"", true);
}

gwWizardContainerInterface::gwWizardContainerInterface(SYSTEM::winBase* parent, treatment* job_,
                                                       CAM::trackballNode* camera)
    : gwStepContainer(parent, job_, camera, "gwWizardContainerInterface", gwInterface::titleText)
{
}

std::unique_ptr<gwStepWindow> gwWizardContainerInterface::createWindow()
{
    return std::make_unique<gwInterface>(this, getTrackball(), job);
}

} // namespace NUX::PONTICA
