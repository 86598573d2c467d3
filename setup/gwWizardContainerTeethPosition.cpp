#include "setup/gwWizardContainerTeethPosition.h"

#include "setup/setupDescriptor.h"
#include "setup/vsProjectFile.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/gui/winMain.h"
#include "engine_types/system/delegateStub.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/gui/frameworkDialogs.h"
#include "framework_types/gui/toolboxPanels.h"
#include "engine_types/system/guiQueue.h"
#include "framework_types/gui/gToolboxPlane.h"
#include "framework_types/gui/gToolboxTeeth.h"
#include "framework_types/workSheet.h"
#include "engine_types/scene/renderState.h"
#include "platform/os/osText.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

using NUX::ulong32;
using NUX::wstring;
using NUX::COMMON::displaySG;
using NUX::MATH::matrix4;
using NUX::MATH::point3;
using NUX::SYSTEM::delegate;
using NUX::SYSTEM::delegate1;
using NUX::SYSTEM::engineBase;
using NUX::SYSTEM::sharedPointer;

namespace {

constexpr int discardText = 9640, discardWorkText = 9641, continueText = 479, modifierFailedText = 577,
              positionsTabText = 345, iprTabText = 598, projectUnreadableText = 9642, projectSavedText = 9643,
              cannotSaveText = 476, upperText = 145, lowerText = 146, stillLayerText = 475, noBracketText = 799,
              projectWriteFailedText = 9644, otherCaseText = 9645, committedText = 9646, windowTitleText = 9647,
              nothingPlayableText = 362, helpTitleText = 11200, helpMoveText = 11201, helpBracketsText = 11202, teethTitleText = 11203,
              planeTitleText = 572;
const wstring projectFilter = u"Virtual Setup File Format (*.vsProj)";

workSheet::CROWN_SET crownSet(std::uint32_t jaw)
{
    return jaw == 0 ? workSheet::CROWN_SET(0) : workSheet::CROWN_SET(1);
}

} // namespace

gwWizardContainerTeethPosition::gwWizardContainerTeethPosition(NUX::SYSTEM::winBase* parent,
                                                               NUX::CAM::trackballNode* trackball,
                                                               const std::string& name, ulong32 stateNumber)
    : gwWizardContainerObjPosition(stateNumber, name, parent, trackball), windowState(stateNumber)
{
    // No brackets here (the bracket-position window has them).
    windowFlags.setFlag(NO_BRACKETS);
    setMyState(noState, 0, 0, stateNumber);
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        jawModifiers[jaw] = std::make_unique<virtualSetupModifier>(jaw);
        jawModifiers[jaw]->virtualSetup = &workingSetups[jaw];
    }
    positionChanged_ = sharedPointer<delegate>(
        new delegate(this, NUX::SYSTEM::stubOf<&gwWizardContainerTeethPosition::onSelectedPositionChanged>));
    for (auto& f : positionTree.selectedPosition)
        f.registerEventOnChangeValue(positionChanged_);
}

gwWizardContainerTeethPosition::~gwWizardContainerTeethPosition()
{
    if (keysHost_ != nullptr) {
        NUX::SYSTEM::INPUT::inputEventDelegate keys(this, NUX::SYSTEM::stubOf<&gwWizardContainerTeethPosition::onKeyDown>);
        keysHost_->unRegisterAbsoluteInputEventCallBack(NUX::SYSTEM::INPUT::KEY_DOWN, keys);
    }
    waitWorker();
    clearModels();
    // The part panels' rules hang on the position tree's fields, which go
    // after the jaw modifiers: they must not read the window any more.
    partManager.bracketPanel.waitPositioning();
    partManager.attachmentPanel.windowData = nullptr;
    partManager.labelPanel.windowData = nullptr;
    partManager.bracketPanel.windowData = nullptr;
}

bool gwWizardContainerTeethPosition::busy() const
{
    applicationInterface* app = winInterface::frameworkApplication();
    return app != nullptr && app->stateManager != nullptr && app->stateManager->busy.cV();
}

bool gwWizardContainerTeethPosition::lockGui()
{
    NUX::GUI::guiController* gui = getGui();
    if (gui == nullptr)
        return false;
    while (gui->waitGuiMutex(200) != NUX::SYSTEM::mutex::waitObject) {
    }
    return true;
}

void gwWizardContainerTeethPosition::unlockGui()
{
    if (NUX::GUI::guiController* gui = getGui())
        gui->releaseGuiMutex();
}

void gwWizardContainerTeethPosition::waitWorker()
{
    if (worker_) {
        worker_->wait();
        worker_.reset();
    }
}

// ---- initialisation

bool gwWizardContainerTeethPosition::widgetsInit()
{
    // The models hang in the program's 3D view; without it they would be
    // moved by the panels but never drawn.
    if (getPage()->getSceneView() == nullptr)
        getPage()->setSceneView(getSceneView());
    if (!gwWizardContainerObjPosition::widgetsInit())
        return false;
    applicationInterface* app = winInterface::frameworkApplication();
    NUX::GUI::guiController* gui = getGui();
    if (app == nullptr || gui == nullptr)
        return false;
    if (!positionTree.widgetsInit(*gui, app, getName() + "_gVsPositionTree_", getCommand()) ||
        !positionTree.widgetsEngineInit())
        return false;
    positionTree.setUpperSelectHandler(windowState, sharedPointer<delegate>(new delegate(
                                                        this, NUX::SYSTEM::stubOf<&gwWizardContainerTeethPosition::onUpperLayerSelected>)));
    positionTree.setLowerSelectHandler(windowState, sharedPointer<delegate>(new delegate(
                                                        this, NUX::SYSTEM::stubOf<&gwWizardContainerTeethPosition::onLowerLayerSelected>)));
    positionTree.addVisibleState(windowState);
    // Two positions at a time are enough here: the side panels below need
    // the height.
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        if (NUX::GUI::widget* tree = positionTree.getTree(jaw))
            tree->setHeight(96.0f);
    if (!setupManager.init(app, gui, this, getName(), !windowFlags.isSet(NO_IPR),
                           windowFlags.isSet(NO_TEETH_MANIPULATION), windowFlags.isSet(NO_TEETH_MANIPULATION),
                           app->getText(positionsTabText), app->getText(iprTabText)))
        return false;
    if (!windowFlags.isSet(NO_TOOTH_TOOLBOX) && !toothToolbox.widgetsInit(app, this, getCommand(), getName()))
        return false;
    if (hasPartManager()) {
        if (!partManager.widgetsInit(getName() + "_attachmentManager_", app, this, gui,
                                     windowFlags.isSet(NO_ATTACHMENTS), windowFlags.isSet(NO_LABELS),
                                     windowFlags.isSet(NO_BRACKETS)))
            return false;
        if (NUX::GUI::widget* command = getCommand())
            partManager.toolbox->connect(command, true);
    }

    // The distance panel: its legend shown colours the teeth by their contacts.
    if (!windowFlags.isSet(NO_VOLUME_DISTANCE)) {
        if (!volumeDistance.init(app, gui, getName() + "_gVolumeDistance", true))
            return false;
        volumeDistance.addVisibleState(windowState);
        if (NUX::GUI::widget* box = gui->getWidget(getName() + "_gVolumeDistance_gVolumeDistanceBox"))
            if (NUX::GUI::widgetgroup* command = getCommand())
                command->addWidget(box);
    }

    if (helpToolbox != nullptr)
        helpToolbox->addVisibleState(windowState);
    if (teethToolbox != nullptr && !windowFlags.isSet(NO_TEETH_MANIPULATION)) {
        teethToolbox->addVisibleState(windowState);
        // The command column is too narrow for sixteen numbered crowns a row.
        teethToolbox->arrangeInHalves(36.0f, 24.0f);
    }
    if (planeToolbox != nullptr && !windowFlags.isSet(NO_PLANE_TOOLBOX)) {
        planeToolbox->addVisibleState(windowState, gui, getRenderingContext(), "\\idealarch\\");
        planeNode_.connect(&scene.root(), false);
    }

    // The right-click menus.
    if (!windowFlags.isSet(NO_TOOTH_MENU) && !toothMenu.init(app, gui, this))
        return false;
    if (!sceneMenu.init(app, gui, this, windowFlags.isSet(NO_TEETH_MANIPULATION), windowFlags.isSet(NO_ATTACHMENTS),
                        windowFlags.isSet(NO_BRACKETS)))
        return false;
    if (!windowFlags.isSet(NO_ATTACHMENTS) && !attachmentMenu.init(app, gui, this))
        return false;
    if (!windowFlags.isSet(NO_BRACKETS) && !bracketMenu.init(app, gui, this))
        return false;
    // The keys reach the window whichever of the main window's panels last
    // took a click (the command that opened it, the part tool box, the
    // view): they are taken from the main window while this window is shown.
    {
        NUX::SYSTEM::INPUT::inputEventDelegate keys(this, NUX::SYSTEM::stubOf<&gwWizardContainerTeethPosition::onKeyDown>);
        keysHost_ = gui->getMainWindow();
        if (keysHost_ != nullptr)
            keysHost_->registerAbsoluteInputEventCallBack(NUX::SYSTEM::INPUT::KEY_DOWN, keys);
        else
            registerAbsoluteInputEventCallBack(NUX::SYSTEM::INPUT::KEY_DOWN, keys);
    }

    // Undo and redo follow the selected position, the IPR tool and BUSY.
    using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
    auto rule = [&](engineBase<bool>& r, bool redo) {
        r.clear();
        r.addEntry("CURRENT_STATE", static_cast<link*>(&app->stateManager->currentState));
        r.addEntry("BUSY", static_cast<link*>(&app->stateManager->busy));
        r.addEntry(redo ? "REDO_SIZE" : "UNDO_SIZE",
                   static_cast<link*>(redo ? &history.redoSize : &history.undoSize));
        r.addEntry("LAYER_SELECTED_0", static_cast<link*>(&positionTree.selectedPosition[0]));
        r.addEntry("LAYER_SELECTED_1", static_cast<link*>(&positionTree.selectedPosition[1]));
        r.addEntry("IPR_ON_OFF", static_cast<link*>(&setupManager.iprTool.onOff));
        r.addEntry("PART_EDITS", static_cast<link*>(&partManager.attachmentPanel.partEdits));
        r.addEntry("LABEL_EDITS", static_cast<link*>(&partManager.labelPanel.partEdits));
        r.evaluationDelegate = sharedPointer<delegate>(new delegate1(
            this,
            redo ? NUX::SYSTEM::stubOf<&gwWizardContainerTeethPosition::evaluateRedo>
                 : NUX::SYSTEM::stubOf<&gwWizardContainerTeethPosition::evaluateUndo>,
            NUX::SYSTEM::toArgument(&r)));
        r.setDirty();
        r.evaluate();
    };
    rule(undoRule_, false);
    rule(redoRule_, true);
    if (undo_ != nullptr) {
        // Undo takes the part edits back first, then the tooth moves.
        NUX::SYSTEM::INPUT::inputEventDelegate base(static_cast<gwWizardContainerObjPosition*>(this),
                                                    NUX::SYSTEM::stubOf<&gwWizardContainerObjPosition::onUndoClick>);
        undo_->unRegisterInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, base);
        NUX::SYSTEM::INPUT::inputEventDelegate own(this, NUX::SYSTEM::stubOf<&gwWizardContainerTeethPosition::onUndo>);
        undo_->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, own);
        undo_->setVisible(!windowFlags.isSet(NO_TEETH_MANIPULATION));
        redo_->setVisible(!windowFlags.isSet(NO_TEETH_MANIPULATION));
    }
    // The framework's reset of every model would cross layers: the tooth
    // toolbox and the scene resets do it per layer.
    if (reset_ != nullptr)
        reset_->setVisible(false);
    if (split_ != nullptr)
        split_->setVisible(false);
    setGuiLanguage();
    return true;
}

bool gwWizardContainerTeethPosition::widgetsEngineInit()
{
    return gwWizardContainerObjPosition::widgetsEngineInit();
}

void gwWizardContainerTeethPosition::setGuiLanguage()
{
    gwWizardContainerObjPosition::setGuiLanguage();
    setTitle(winInterface::text(windowTitleText));
    setupManager.setGuiLanguage();
    positionTree.setGuiLanguage();
    if (!windowFlags.isSet(NO_TOOTH_TOOLBOX))
        toothToolbox.setGuiLanguage();
    if (planeToolbox != nullptr && !windowFlags.isSet(NO_PLANE_TOOLBOX))
        planeToolbox->setGuiLanguage(winInterface::text(planeTitleText));
    if (hasPartManager())
        partManager.setGuiLanguage();
    if (!windowFlags.isSet(NO_VOLUME_DISTANCE))
        volumeDistance.setGuiLanguage();
    toothMenu.setGuiLanguage();
    sceneMenu.setGuiLanguage();
    attachmentMenu.setGuiLanguage();
    bracketMenu.setGuiLanguage();
}

void gwWizardContainerTeethPosition::collectSidePanels(std::vector<NUX::GUI::widget*>& panels)
{
    panels.push_back(positionTree.getPanel());
    panels.push_back(setupManager.toolbox);
    panels.push_back(windowFlags.isSet(NO_TOOTH_TOOLBOX) ? nullptr : toothToolbox.toolbox);
    if (!windowFlags.isSet(NO_PLANE_TOOLBOX))
        panels.push_back(planeToolbox != nullptr ? planeToolbox->getContainer() : nullptr);
    panels.push_back(hasPartManager() ? partManager.toolbox : nullptr);
    panels.push_back(getGui() != nullptr ? getGui()->getWidget("gToolboxHelp_gHelpBox") : nullptr);
    if (!windowFlags.isSet(NO_VOLUME_DISTANCE))
        panels.push_back(getGui() != nullptr ? getGui()->getWidget(getName() + "_gVolumeDistance_gVolumeDistanceBox") : nullptr);
    if (!windowFlags.isSet(NO_TEETH_MANIPULATION))
        panels.push_back(teethToolbox != nullptr ? teethToolbox->container : nullptr);
}

void gwWizardContainerTeethPosition::planeNode::render(NUX::RENDERING::renderingContext* context)
{
    if (owner_.planeToolbox != nullptr && !owner_.windowFlags.isSet(NO_PLANE_TOOLBOX))
        owner_.planeToolbox->render(context, NUX::MATH::matrix4<float>(true));
}

bool gwWizardContainerTeethPosition::undoAllowed(bool redo) const
{
    applicationInterface* app = winInterface::frameworkApplication();
    // Where teeth cannot be moved there is nothing to take back.
    if (app == nullptr || app->stateManager == nullptr || windowFlags.isSet(NO_TEETH_MANIPULATION))
        return false;
    const bool layer = positionTree.selectedPosition[0].cV() != 0 || positionTree.selectedPosition[1].cV() != 0;
    const bool parts = !redo && ((!windowFlags.isSet(NO_ATTACHMENTS) && partManager.attachmentPanel.canUndoPartEdit()) ||
                                 (!windowFlags.isSet(NO_LABELS) && partManager.labelPanel.canUndoLabelEdit()));
    const bool sizes = parts || (redo ? history.redoSize.cV() != 0 : history.undoSize.cV() > 1);
    return !app->stateManager->busy.cV() && !setupManager.iprTool.onOff.cV() &&
           app->stateManager->currentState.cV() == windowState && sizes && layer;
}

void gwWizardContainerTeethPosition::evaluateUndo(engineBase<bool>* rule)
{
    const bool on = undoAllowed(false);
    rule->setValue(on);
    if (undo_ != nullptr)
        undo_->setEnabled(on);
}

void gwWizardContainerTeethPosition::evaluateRedo(engineBase<bool>* rule)
{
    const bool on = undoAllowed(true);
    rule->setValue(on);
    if (redo_ != nullptr)
        redo_->setEnabled(on);
}

void gwWizardContainerTeethPosition::updateSelection()
{
    gwWizardContainerObjPosition::updateSelection();
    if (undo_ != nullptr) {
        undo_->setEnabled(undoAllowed(false));
        redo_->setEnabled(undoAllowed(true));
    }
    if (rebuilding_ || windowFlags.isSet(NO_TOOTH_TOOLBOX))
        return;
    std::set<positionData*> selected;
    getSelectedModels(selected);
    if (!selected.empty() && setupManager.iprTool.isActive())
        setupManager.iprTool.closeIpr();
    std::vector<NUX::wstring> crowns;
    for (positionData* p : selected)
        if (auto* t = dynamic_cast<toothPositionData*>(p))
            crowns.push_back(NUX::OS::fromUtf8(std::to_string(
                workSheet::getCrownNumber(crownSet(t->jaw), applicationSettingsInterface::CROWN_NUMERATION(
                                                                winInterface::frameworkApplication()->settings->crownNumeration.cV()),
                                          unsigned(t->tooth)))));
    if (crowns.size() == 1)
        toothToolbox.selectToothByCaption(crowns.front());
}

NUX::COMMON::displaySG::modelType* gwWizardContainerTeethPosition::buildModelData() { return new toothPositionData(); }

// ---- new, cancel, next

bool gwWizardContainerTeethPosition::askDiscard()
{
    applicationInterface* app = winInterface::frameworkApplication();
    const wstring question = app->getText(discardText) + u"\n" + app->getText(discardWorkText) + u"\n" +
                             app->getText(continueText);
    const int answer = NUX::SYSTEM::winBase::messageBox(wstring(app->getCaption()), question,
                                                        NUX::GUI::MB::YESNO | NUX::GUI::MB::ICONQUESTION |
                                                            frameworkDialogs::defaultButton2);
    return answer != NUX::GUI::MB::IDNO;
}

void gwWizardContainerTeethPosition::onNew()
{
    waitWorker();
    gwWizardContainerObjPosition::onNew();
    if (!windowFlags.isSet(NO_TOOTH_TOOLBOX))
        toothToolbox.onNew();
    if (hasPartManager())
        partManager.onNew();
    hideMenus();
    for (gSetupContextMenuInterface* m : std::initializer_list<gSetupContextMenuInterface*>{&toothMenu, &sceneMenu, &attachmentMenu, &bracketMenu})
        m->reset();
    detachManipulators();
    setupManager.onNew();
    if (planeToolbox != nullptr && !windowFlags.isSet(NO_PLANE_TOOLBOX))
        planeToolbox->onNew();
    partModels_ = {};
    partRecords_ = {};
    labelModels_ = {};
    labelRecords_ = {};
    bracketModels_ = {};
    bracketRecords_ = {};
    teeth_ = {};
    gingiva_ = {};
    ghosts_.clear();
    for (auto& s : workingSetups)
        s.clear();
    positionTree.clear();
    for (auto& m : teethBefore)
        m.clear();
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        jawModifiers[jaw] = std::make_unique<virtualSetupModifier>(jaw);
        virtualSetupModifier& m = *jawModifiers[jaw];
        m.virtualSetup = &workingSetups[jaw];
        m.owner = winInterface::frameworkApplication();
        m.gingiva.owner = m.owner;
        m.gingiva.release();
        m.position = 0;
        m.deformedNode.clear();
        m.rebuildFaceTree = true;
    }
}

void gwWizardContainerTeethPosition::newSetup(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (busy() || !askDiscard())
        return;
    onNew();
    initMode = INIT_EMPTY;
    startInitWorker();
}

void gwWizardContainerTeethPosition::openFromCase()
{
    if (busy())
        return;
    onNew();
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        if (setupDescriptor* setup = setupOf(jaw)) {
            std::vector<NUX::wstring> dropped;
            setup->virtualSetup.copyTo(workingSetups[jaw], dropped);
        }
    initMode = INIT_AS_READ;
    startInitWorker();
}

void gwWizardContainerTeethPosition::onPrev(const NUX::SYSTEM::INPUT::inputEvent*) {}

void gwWizardContainerTeethPosition::onNext(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (busy())
        return;
    detachManipulators();
    if (!commitToCase())
        return;
    applicationInterface* app = winInterface::frameworkApplication();
    NUX::SYSTEM::winBase::messageBox(wstring(app->getCaption()), app->getText(committedText),
                                     NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
    app->stateManager->changeTo(ulong32(0));
}

bool gwWizardContainerTeethPosition::commitToCase()
{
    // The case keeps the teeth in their own colours.
    clearContactColours();
    bool any = false;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        setupDescriptor* setup = setupOf(jaw);
        if (setup == nullptr || !setup->segmentation.isValid())
            continue;
        commitJawPoses(jaw);
        any = true;
        if (setup->virtualSetup.isEqual(workingSetups[jaw]))
            continue;
        std::vector<NUX::wstring> dropped;
        workingSetups[jaw].copyTo(setup->virtualSetup, dropped);
        // The stages built from the former setup no longer match it.
        setup->timeLine.clear();
    }
    return any;
}

void gwWizardContainerTeethPosition::onCancel(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (busy())
        return;
    applicationInterface* app = winInterface::frameworkApplication();
    const wstring question = app->getText(discardText) + u"\n" + app->getText(discardWorkText) + u"\n" +
                             app->getText(continueText);
    const int answer = NUX::SYSTEM::winBase::messageBox(wstring(app->getCaption()), question,
                                                        NUX::GUI::MB::YESNO | NUX::GUI::MB::ICONQUESTION |
                                                            frameworkDialogs::defaultButton2);
    if (answer != NUX::GUI::MB::IDYES)
        return;
    if (workSheet* sheet = app->getWorkSheet())
        sheet->shownArches = 2u;
    onNew();
    app->stateManager->changeTo(ulong32(0));
}

// ---- the initialisation worker

void gwWizardContainerTeethPosition::startInitWorker()
{
    waitWorker();
    applicationInterface* app = winInterface::frameworkApplication();
    workerRunning_ = true;
    app->stateManager->busy = true;
    worker_ = std::make_unique<NUX::SYSTEM::thread>(
        sharedPointer<delegate>(new delegate(this, NUX::SYSTEM::stubOf<&gwWizardContainerTeethPosition::initSetupWorker>)),
        true);
    worker_->resume();
}

void gwWizardContainerTeethPosition::showHelp()
{
    applicationInterface* app = winInterface::frameworkApplication();
    NUX::GUI::guiController* gui = getGui();
    NUX::GUI::widget* column = getCommand();
    if (helpToolbox == nullptr || app == nullptr || gui == nullptr || column == nullptr)
        return;
    // The box has no place of its own in the main window: it goes at the
    // head of this window's command column, which both setup windows share
    // with it in turn.
    if (NUX::GUI::widget* box = gui->getWidget("gToolboxHelp_gHelpBox")) {
        const auto& children = column->getChildren();
        if (box->getParent() != column || children.empty() || children.front() != box) {
            if (!children.empty() && children.front() != box)
                box->connectBefore(column, children.front(), true);
            else
                box->connect(column, true);
        }
    }
    if (teethToolbox != nullptr && teethToolbox->container != nullptr && !windowFlags.isSet(NO_TEETH_MANIPULATION)) {
        if (teethToolbox->container->getParent() != column)
            teethToolbox->container->connect(column, true);
        teethToolbox->setGuiLanguage(app->getText(teethTitleText));
        for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
            teethToolbox->setToothColor(crownSet(jaw), NUX::CORE::color{255, 255, 255, 255});
            teethToolbox->setToothToolTip(crownSet(jaw), wstring());
        }
    }
    helpToolbox->showPicKey(false);
    helpToolbox->showPicSample(false);
    helpToolbox->setGuiLanguage(0.0f, app->getText(helpTitleText),
                                app->getText(windowFlags.isSet(NO_TEETH_MANIPULATION) ? helpBracketsText : helpMoveText),
                                false);
}

void gwWizardContainerTeethPosition::placePlaneToolbox()
{
    // Below the tooth toolbox (or the setup manager without one) in the
    // command column.
    NUX::GUI::widget* column = getCommand();
    NUX::GUI::widget* box = planeToolbox != nullptr ? planeToolbox->getContainer() : nullptr;
    if (column == nullptr || box == nullptr)
        return;
    NUX::GUI::widget* above =
        !windowFlags.isSet(NO_TOOTH_TOOLBOX) && toothToolbox.toolbox != nullptr ? toothToolbox.toolbox : setupManager.toolbox;
    const auto& children = column->getChildren();
    auto at = std::find(children.begin(), children.end(), above);
    if (at != children.end())
        ++at;
    if (at != children.end() && *at == box)
        return;
    if (at != children.end())
        box->connectBefore(column, *at, true);
    else if (box->getParent() != column)
        box->connect(column, true);
}

void gwWizardContainerTeethPosition::initSetupWorker()
{
    applicationInterface* app = winInterface::frameworkApplication();
    app->stateManager->progress.setValue(1.0f);
    if (lockGui()) {
        // The plane tool box: in the models' box, its centre at (0, 1, 0).
        if (planeToolbox != nullptr && !windowFlags.isSet(NO_PLANE_TOOLBOX)) {
            NUX::MATH::axisAlignedBox3<float> box;
            if (workSheet* sheet = app->getWorkSheet(); sheet != nullptr && !sheet->modelSets.empty() &&
                                                        sheet->modelSets[0] != nullptr)
                for (unsigned jaw = 0; jaw < 2; ++jaw) {
                    NUX::MESH::EDITING::editMeshNode& mesh = sheet->modelSets[0]->getMesh(jaw);
                    const NUX::MESH::meshBox b = mesh.fn() != 0 ? mesh.computedBoundingBoxVert(true) : NUX::MESH::meshBox();
                    if (!b.isEmpty()) {
                        box.add(b.min);
                        box.add(b.max);
                    }
                }
            planeToolbox->set(box, NUX::MATH::point3<float>(0.0f, 1.0f, 0.0f));
            placePlaneToolbox();
        }
        showHelp();
        if (!windowFlags.isSet(NO_TOOTH_TOOLBOX))
            toothToolbox.onNew();
        setupManager.onNew();
        unlockGui();
    }
    if (workSheet* sheet = app->getWorkSheet())
        sheet->shownArches = 2u;
    app->stateManager->progress.setValue(5.0f);
    // The jaws one after the other: the deformation's factorisation is the
    // long part and uses the machine's cores itself.
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        initJawModifier(jaw);
    app->stateManager->progress.setValue(96.0f);
    if (lockGui()) {
        if (!windowFlags.isSet(NO_TOOTH_TOOLBOX)) {
            const auto numeration = applicationSettingsInterface::CROWN_NUMERATION(app->settings->crownNumeration.cV());
            for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
                setupDescriptor* setup = setupOf(jaw);
                if (setup == nullptr)
                    continue;
                for (int t = 0; t < toothCount; ++t) {
                    if (setup->segmentation.teeth[t].fn() == 0)
                        continue;
                    char icon[32];
                    std::snprintf(icon, sizeof icon, "RES_TOOTH_%s_%02d", jaw == 0 ? "UPPER" : "LOWER", t);
                    toothToolbox.addToothItem(NUX::OS::fromUtf8(icon),
                                              NUX::OS::fromUtf8(std::to_string(
                                                  workSheet::getCrownNumber(crownSet(jaw), numeration, unsigned(t)))));
                }
            }
        }
        // Positions are added and deleted here, not in the bracket window.
        positionTree.showAdd() = windowFlags.isSet(NO_BRACKETS);
        positionTree.showDelete() = positionTree.showAdd().cV();
        positionTree.showExport() = false;
        positionTree.setPositions(jawModifiers[0].get(), jawModifiers[1].get());
        app->stateManager->progress.setValue(99.0f);
        unlockGui();
    }
    app->stateManager->busy = false;
    if (lockGui()) {
        if (!windowFlags.isSet(NO_TOOTH_TOOLBOX))
            toothToolbox.selectNoTooth();
        app->stateManager->progress.setValue(100.0f);
        // The last position of each jaw, ready to be edited.
        for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
            selectPosition(jaw, jawModifiers[jaw]->getPositionCount() - 1);
        history.clear();
        fillUndoRedoCurrentManip();
        workDoneDelegate();
        unlockGui();
    }
    workerRunning_ = false;
}

void gwWizardContainerTeethPosition::initJawModifier(std::uint32_t jaw)
{
    applicationInterface* app = winInterface::frameworkApplication();
    setupDescriptor* setup = setupOf(jaw);
    virtualSetupModifier& m = *jawModifiers[jaw];
    m.setup = setup;
    m.gingiva.setSetup(setup);
    if (setup == nullptr)
        return;
    for (int i = 0; i < toothCount; ++i) {
        const std::size_t at = std::size_t(16 * jaw + std::uint32_t(i));
        teethBefore[at].clear();
        initialTeeth_[at].clear();
        plugs_[at].clear();
        if (setup->segmentation.teeth[i].fn() > 0) {
            teethBefore[at] = setup->segmentation.teeth[i];
            initialTeeth_[at] = setup->segmentation.teeth[i];
        }
        if (setup->segmentation.extractionPlugs[i].fn() > 0)
            plugs_[at] = setup->segmentation.extractionPlugs[i];
    }
    if (initMode == INIT_EMPTY)
        workingSetups[jaw].clear();
    std::lock_guard<std::mutex> lock(setupMutex_);
    std::printf("%u vsModifier[%u]->init()\n", jaw, jaw);
    if (!m.init())
        NUX::SYSTEM::winBase::messageBox(wstring(app->getCaption()), app->getText(modifierFailedText),
                                         NUX::GUI::MB::OK | NUX::GUI::MB::ICONERROR);
    // Each layer's tooth models follow from the layer before, its IPR cut again.
    if (setup->segmentation.isValid())
        for (std::size_t n = 1; n <= workingSetups[jaw].layers.size(); ++n)
            workingSetups[jaw].rebuildLayer(jaw, setup->segmentation, n);
    app->stateManager->progress.setValue(50.0f + 45.0f * float(jaw));
}

// ---- scene

toothPositionData* gwWizardContainerTeethPosition::toothData(std::uint32_t jaw, int tooth) const
{
    if (jaw > 1 || tooth < 0 || tooth >= toothCount)
        return nullptr;
    return teeth_[jaw][std::size_t(tooth)];
}

void gwWizardContainerTeethPosition::computeContactNormals(std::uint32_t jaw, int tooth,
                                                           std::vector<NUX::MATH::point3<float>>& normals) const
{
    normals.clear();
    setupDescriptor* setup = setupOf(jaw);
    if (setup == nullptr || tooth < 0 || tooth >= toothCount || !jawModifiers[jaw & 1u] ||
        !setup->segmentation.isValid())
        return;
    bool extracted = false, reduced = false;
    const auto& model = workingSetups[jaw & 1u].getToothModel(jawModifiers[jaw & 1u]->position, tooth,
                                                              setup->segmentation, false, extracted, reduced);
    if (extracted || model.fn() == 0)
        return;
    NUX::MESH::EDITING::editMeshNode smooth(model);
    smooth.taubinSmoothing(40, 0.5f, -0.53f);
    smooth.computeVertexFaceNormalizedNormals(true);
    normals.reserve(smooth.vn());
    for (std::uint32_t v = 0; v < smooth.vn(); ++v) normals.push_back(smooth.getEditMesh()->vNor(v));
}

void gwWizardContainerTeethPosition::fillScene()
{
    rebuilding_ = true;
    clearContactColours();
    for (std::uint64_t row = 0; row < 2; ++row)
        volumeDistance.distance.clear(row);
    clearModels();
    partModels_ = {};
    partRecords_ = {};
    labelModels_ = {};
    labelRecords_ = {};
    bracketModels_ = {};
    bracketRecords_ = {};
    teeth_ = {};
    gingiva_ = {};
    ghosts_.clear();
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        virtualSetupModifier& m = *jawModifiers[jaw];
        setupDescriptor* setup = setupOf(jaw);
        if (setup == nullptr || !setup->segmentation.isValid())
            continue;
        const std::uint64_t n = m.position;
        const virtualSetupDescriptor& vs = workingSetups[jaw];
        const vsLayerDescriptor* layer = m.layerAt(n);
        if (m.deformedNode.fn() > 0) {
            if (positionData* g = addModel(&m.deformedNode, displaySG::MESH_GINGIVA, crownSet(jaw), -1))
                gingiva_[jaw] = g;
        }
        for (int i = 0; i < toothCount; ++i) {
            bool extracted = false, reduced = false;
            if (setup->segmentation.teeth[i].fn() == 0)
                continue;
            const auto& model = vs.getToothModel(n, i, setup->segmentation, false, extracted, reduced);
            // The case's own meshes are shown through this window's copies.
            const std::size_t own = std::size_t(16 * jaw + std::uint32_t(i));
            NUX::MESH::EDITING::editMeshNode* mesh = const_cast<NUX::MESH::EDITING::editMeshNode*>(&model);
            if (&model == &setup->segmentation.teeth[i])
                mesh = &initialTeeth_[own];
            else if (&model == &setup->segmentation.extractionPlugs[i])
                mesh = &plugs_[own];
            if (mesh->fn() == 0)
                continue;
            auto* data = dynamic_cast<toothPositionData*>(addModel(mesh,
                                                                   extracted ? displaySG::MESH_GINGIVA
                                                                             : displaySG::MESH_CROWN,
                                                                   crownSet(jaw), std::int32_t(jaw)));
            if (data == nullptr)
                continue;
            if (extracted) {
                // The plug sits in the gum where the tooth was: not a tooth to move.
                data->groupIndex = -1;
                continue;
            }
            data->jaw = jaw;
            data->tooth = i;
            data->crownNumber = std::int32_t(i);
            computeContactNormals(jaw, i, data->normals);
            // The tooth's own frame at its rotation centre, and its pose in the layer.
            setup->segmentation.getToothManipulatorState(data->resetPosition, unsigned(i));
            if (layer != nullptr) {
                data->position = layer->toothStates[std::size_t(i)];
                data->transform = data->position.getCurrentMatrix();
            }
            data->movementStart = data->position;
            const NUX::MESH::meshBox b = setup->segmentation.teeth[i].computedBoundingBoxVert(true);
            if (!b.isEmpty())
                data->box = NUX::MATH::axisAlignedBox3<float>(b.min, b.max);
            teeth_[jaw][std::size_t(i)] = data;
        }
    }
    // The teeth before the setup, outside the models the manipulator moves.
    ghosts_.clear();
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (std::size_t i = 0; i < std::size_t(toothCount); ++i) {
            auto& ghost = teethBefore[16 * jaw + i];
            if (ghost.fn() == 0)
                continue;
            const std::size_t at = scene.getSize(displaySG::MESH_OTHER, crownSet(jaw));
            scene.builtModel = nullptr;
            if (scene.addModelFromMesh(displaySG::MESH_OTHER, crownSet(jaw), at, &ghost, 0, 0))
                ghosts_.push_back(scene.getModelData(displaySG::MESH_OTHER, crownSet(jaw), at));
        }
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        showPartModels(jaw);
    rebuildContactModels();
    applyOpacities();
    rebuilding_ = false;
    history.clear();
    fillUndoRedoCurrentManip();
}

void gwWizardContainerTeethPosition::applyOpacities()
{
    const std::array<int, 7> o = setupManager.mainPanel.opacities();
    auto alpha = [](NUX::MESH::EDITING::editMeshNode* mesh, int a) {
        if (mesh == nullptr)
            return;
        NUX::CORE::color c = mesh->renderStates.material.diffuse.cV();
        if (c.a != std::uint8_t(a)) {
            c.a = std::uint8_t(a);
            mesh->renderStates.material.diffuse = c;
            // A tooth drawn in its contact colours takes its opacity from them.
            if (mesh->getVertexColorLayer() == NUX::MESH::meshInterface::VERTEX_COLOR_LAYER_1) {
                mesh->setVertexColorAlpha(std::uint8_t(a));
                mesh->invalidateRenderData();
            }
        }
    };
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        for (toothPositionData* t : teeth_[jaw])
            if (t != nullptr)
                alpha(t->mesh, o[jaw]);
        if (gingiva_[jaw] != nullptr)
            alpha(gingiva_[jaw]->mesh, o[3 + jaw]);
    }
    for (NUX::COMMON::displaySG::modelType* g : ghosts_)
        if (g != nullptr) {
            alpha(g->mesh, o[2]);
            if (g->visible.cV() != (o[2] > 0) || (g->mesh != nullptr && g->mesh->flag.cV() != (o[2] > 0)))
                scene.setModelVisible(g, o[2] > 0);
        }
}

void gwWizardContainerTeethPosition::draw()
{
    // Playback runs on the player's time, one position after the other.
    if (player_ != nullptr) {
        if (player_->isStarted()) {
            player_->render();
            showPlaybackFrame(player_->getT());
            NUX::SYSTEM::guiQueue::noteChange();
        }
        gwWizardContainerObjPosition::draw();
        return;
    }
    // A finished bracket positioning is shown on the GUI thread. The
    // positioning's panel and the chart open below the bracket page's items:
    // the tool box takes the page's new height and the command column
    // scrolls down to them (over the next frames, once they are laid out).
    if (!windowFlags.isSet(NO_BRACKETS)) {
        gBracketModifier& b = partManager.bracketPanel;
        b.pollPositioning();
        const bool autoPos = b.autoPosPanel.panel != nullptr && b.autoPosPanel.panel->isVisible();
        const bool chart = b.chart.panel != nullptr && b.chart.panel->isVisible();
        if (autoPos != floatingShown_[0] || chart != floatingShown_[1])
            relayoutFrames_ = 3;
        floatingShown_ = {autoPos, chart};
        if (relayoutFrames_ > 0) {
            --relayoutFrames_;
            partManager.onTabChanged();
            if ((autoPos || chart) && getCommand() != nullptr)
                getCommand()->setScrollValue(1.0e6f);
        }
    }
    if (!busy()) {
        // The distance panel's legend shown or hidden: the teeth follow.
        if (!windowFlags.isSet(NO_VOLUME_DISTANCE) && volumeDistance.shown.cV() != contactsColoured_)
            colourContacts();
        applyOpacities();
    }
    gwWizardContainerObjPosition::draw();
}

void gwWizardContainerTeethPosition::fillUndoRedoCurrentManip()
{
    gwWizardContainerObjPosition::fillUndoRedoCurrentManip();
    undoRule_.setDirty();
    undoRule_.evaluate();
    redoRule_.setDirty();
    redoRule_.evaluate();
}

void gwWizardContainerTeethPosition::rebuildJawScene(std::uint64_t n, std::uint32_t jaw)
{
    detachManipulators();
    virtualSetupModifier& m = *jawModifiers[jaw & 1u];
    if (n >= m.getPositionCount())
        n = m.getPositionCount() - 1;
    m.setPosition(n);
    m.gingiva.apply(m.rebuildFaceTree.cV());
    fillScene();
    commitJawPoses(jaw & 1u);
    measureContacts();
    updateSelection();
}

void gwWizardContainerTeethPosition::selectPosition(std::uint32_t jaw, std::uint64_t position)
{
    positionTree.selectItemAt(jaw, std::size_t(position));
    positionTree.selectedPosition[jaw & 1u] = static_cast<unsigned int>(position);
    if (jawModifiers[jaw & 1u]->position != position || teeth_[jaw & 1u] == decltype(teeth_)::value_type{})
        showJawPosition(jaw, position);
}

void gwWizardContainerTeethPosition::onUpperLayerSelected()
{
    if (!busy())
        showJawPosition(0, positionTree.getSelectedIndex(0));
}

void gwWizardContainerTeethPosition::onLowerLayerSelected()
{
    if (!busy())
        showJawPosition(1, positionTree.getSelectedIndex(1));
}

void gwWizardContainerTeethPosition::onSelectedPositionChanged()
{
    // The tree added or deleted a position, or a selection's handler runs
    // next: show what the tree selected once it differs from the scene.
    if (busy() || rebuilding_ || workerRunning_.load())
        return;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        if (jawModifiers[jaw]->position != positionTree.selectedPosition[jaw].cV() &&
            positionTree.selectedPosition[jaw].cV() < jawModifiers[jaw]->getPositionCount())
            showJawPosition(jaw, positionTree.selectedPosition[jaw].cV());
}

void gwWizardContainerTeethPosition::showJawPosition(std::uint32_t jaw, std::uint64_t position)
{
    rebuildJawScene(position, jaw);
    if (!windowFlags.isSet(NO_BRACKETS))
        partManager.bracketPanel.selectLayerBrandAndModel(jaw);
    history.clear();
    fillUndoRedoCurrentManip();
    if (!windowFlags.isSet(NO_TOOTH_TOOLBOX))
        toothToolbox.update();
}

void gwWizardContainerTeethPosition::commitJawPoses(std::uint32_t jaw)
{
    virtualSetupModifier& m = *jawModifiers[jaw & 1u];
    vsLayerDescriptor* layer = m.position != 0 ? m.layerAt(m.position) : nullptr;
    for (int i = 0; i < toothCount; ++i) {
        toothPositionData* data = teeth_[jaw & 1u][std::size_t(i)];
        if (data == nullptr)
            continue;
        if (layer != nullptr)
            layer->toothStates[std::size_t(i)] = data->position;
        if (layer != nullptr)
            m.gingiva.setToothMatrix(i, data->transform.cV(), false);
    }
    m.gingiva.apply(m.rebuildFaceTree.cV());
    // Each crown of the teeth chart tells how far the tooth has moved.
    if (teethToolbox != nullptr && !windowFlags.isSet(NO_TEETH_MANIPULATION))
        for (int i = 0; i < toothCount; ++i) {
            toothPositionData* data = teeth_[jaw & 1u][std::size_t(i)];
            if (data == nullptr) {
                teethToolbox->setToothToolTip(crownSet(jaw & 1u), i, wstring());
                continue;
            }
            const float d = computeDistanceFromResetPosition(jaw & 1u, std::uint64_t(i), data->transform.cV());
            std::ostringstream text;
            text << (std::abs(d) <= 1e-4f ? 0.0f : d) << " mm";
            teethToolbox->setToothToolTip(crownSet(jaw & 1u), i, NUX::OS::fromUtf8(text.str()));
        }
    placePartModels(jaw & 1u);
    if (onGingivaFollowed)
        onGingivaFollowed(jaw & 1u);
}

void gwWizardContainerTeethPosition::commitPoses()
{
    commitJawPoses(0);
    commitJawPoses(1);
    measureContacts();
    if (!windowFlags.isSet(NO_TOOTH_TOOLBOX))
        toothToolbox.update();
}

void gwWizardContainerTeethPosition::recordMove()
{
    fillUndoRedoCurrentManip();
    updateSelection();
}

void gwWizardContainerTeethPosition::partialMovement()
{
    // Only the jaws whose teeth are connected follow the drag.
    bool jaws[2] = {false, false};
    for (positionData* p : manipulator.getConnections())
        if (auto* t = dynamic_cast<toothPositionData*>(p))
            jaws[t->jaw & 1u] = true;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        if (jaws[jaw])
            commitJawPoses(jaw);
}

void gwWizardContainerTeethPosition::finishMovement()
{
    if (rebuilding_)
        return;
    commitJawPoses(0);
    commitJawPoses(1);
    // The contacts once the drag ends: the drag steps stay fluid.
    measureContacts();
    refreshMoveFields();
}

void gwWizardContainerTeethPosition::refreshMoveFields()
{
    if (!windowFlags.isSet(NO_TOOTH_TOOLBOX))
        toothToolbox.refreshMoveFields();
}

void gwWizardContainerTeethPosition::refreshToothToolboxLocked()
{
    if (!lockGui())
        return;
    applicationInterface* app = winInterface::frameworkApplication();
    const bool wasBusy = app->stateManager->busy.cV();
    app->stateManager->busy = false;
    if (!windowFlags.isSet(NO_TOOTH_TOOLBOX))
        toothToolbox.update();
    app->stateManager->busy = wasBusy;
    unlockGui();
}

bool gwWizardContainerTeethPosition::detachManipulators()
{
    bool had = getSelectedModelsCount() > 0 || setupManager.iprTool.isActive();
    if (!windowFlags.isSet(NO_ATTACHMENTS)) {
        gAttachmentModifier& a = partManager.attachmentPanel;
        had = had || a.selected() != nullptr;
        a.deselectAll();
        a.addMode = false;
    }
    if (!windowFlags.isSet(NO_LABELS)) {
        gLabel3dModifier& l = partManager.labelPanel;
        had = had || l.selected() != nullptr;
        l.deselectAll();
        l.refreshFields();
        l.addMode = false;
    }
    if (!windowFlags.isSet(NO_BRACKETS)) {
        gBracketModifier& b = partManager.bracketPanel;
        had = had || b.selected() != nullptr;
        b.deselectAll();
    }
    manipulator.disconnectFromAll();
    manipulator.setVisible(false);
    if (!windowFlags.isSet(NO_IPR) && setupManager.iprTool.isActive())
        setupManager.iprTool.closeIpr();
    return had;
}

bool gwWizardContainerTeethPosition::isGroupEditable(std::uint64_t jaw)
{
    return jaw < 2 && jawModifiers[jaw]->position != 0;
}

void gwWizardContainerTeethPosition::connectToManipulator(bool connect, positionData* data)
{
    if (windowFlags.isSet(NO_TEETH_MANIPULATION))
        return;
    gwWizardContainerObjPosition::connectToManipulator(connect, data);
    manipulator.setVisible(manipulatorShown.cV() && manipulator.getConnectionsCount() > 0);
}

void gwWizardContainerTeethPosition::onWinMouseLeftButtonClick(gwObjPosition*, const NUX::SYSTEM::INPUT::inputEvent*,
                                                               pickData pick)
{
    if (busy())
        return;
    if (onModelClicked(pick, 0))
        return;
    if (pick.modelIndex < 0 || std::size_t(pick.modelIndex) >= getModels().size()) {
        detachManipulators();
        updateSelection();
        return;
    }
    auto* t = dynamic_cast<toothPositionData*>(getModels()[std::size_t(pick.modelIndex)]);
    if (t == nullptr || t->tooth < 0)
        return;
    if (!windowFlags.isSet(NO_ATTACHMENTS))
        partManager.attachmentPanel.deselectAll();
    if (!windowFlags.isSet(NO_LABELS))
        partManager.labelPanel.deselectAll();
    if (!windowFlags.isSet(NO_BRACKETS))
        partManager.bracketPanel.deselectAll();
    manipulator.disconnectFromAll();
    connectToManipulator(true, t);
    updateSelection();
}

void gwWizardContainerTeethPosition::hideMenus()
{
    toothMenu.hide();
    sceneMenu.hide();
    attachmentMenu.hide();
    bracketMenu.hide();
}

void gwWizardContainerTeethPosition::onWinMouseRightButtonClick(gwObjPosition*, const NUX::SYSTEM::INPUT::inputEvent* event,
                                                                pickData pick)
{
    openContextMenu(pick, event != nullptr ? event->x : 0.0f, event != nullptr ? event->y : 0.0f);
}

void gwWizardContainerTeethPosition::openContextMenu(const pickData& pick, float x, float y)
{
    if (busy())
        return;
    hideMenus();
    toothPositionData* t = nullptr;
    if (pick.modelIndex >= 0 && std::size_t(pick.modelIndex) < getModels().size())
        t = dynamic_cast<toothPositionData*>(getModels()[std::size_t(pick.modelIndex)]);
    if (t != nullptr && t->tooth >= 0) {
        if (windowFlags.isSet(NO_TOOTH_MENU))
            return;
        // The tooth's actions act on the selected tooth: the one clicked.
        detachManipulators();
        connectToManipulator(true, t);
        updateSelection();
        toothMenu.showAt(x, y, std::uint32_t(t->tooth), t->jaw, pick.hitPoint);
        return;
    }
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        if (!windowFlags.isSet(NO_BRACKETS))
            if (bracketDescriptor* b = bracketNear(jaw, pick.hitPoint)) {
                selectBracket(*b);
                bracketMenu.showAt(x, y, std::uint32_t(b->Index), jaw, pick.hitPoint, b);
                return;
            }
        if (!windowFlags.isSet(NO_ATTACHMENTS))
            if (attachmentDescriptor* a = attachmentNear(jaw, pick.hitPoint)) {
                selectAttachment(*a);
                attachmentMenu.showAt(x, y, std::uint32_t(a->Index), jaw, pick.hitPoint, a);
                return;
            }
    }
    sceneMenu.showAt(x, y);
}

// ---- contacts

namespace {

NUX::SYSTEM::flags<int> measuredAndObstacle()
{
    using NUX::MESH::ALGO::MEASUREMENT::volumeDistance;
    NUX::SYSTEM::flags<int> f;
    f.setFlag(volumeDistance::MODEL_MEASURED);
    f.setFlag(volumeDistance::MODEL_OBSTACLE);
    return f;
}

} // namespace

void gwWizardContainerTeethPosition::rebuildContactModels()
{
    auto& d = volumeDistance.distance;
    for (std::uint64_t row = 0; row < 2; ++row)
        d.clear(row);
    if (windowFlags.isSet(NO_VOLUME_DISTANCE))
        return;
    // Only what lies within the panel's range is coloured: farther vertices
    // are ruled out without being measured.
    d.measureBeyondRange = false;
    contactsMeasured_ = false;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (int i = 0; i < toothCount; ++i) {
            toothPositionData* t = teeth_[jaw][std::size_t(i)];
            d.addModel(jaw, t != nullptr ? t->mesh : nullptr, measuredAndObstacle(), std::uint64_t(i));
            if (t != nullptr)
                d.updateTransform(jaw, std::uint64_t(i), t->transform.cV());
        }
}

void gwWizardContainerTeethPosition::measureContacts()
{
    if (windowFlags.isSet(NO_VOLUME_DISTANCE))
        return;
    auto& d = volumeDistance.distance;
    using box = std::pair<point3<float>, point3<float>>;
    const auto worldBox = [](NUX::MESH::EDITING::editMeshNode& mesh, const matrix4<float>& m) {
        const NUX::MESH::meshBox b = mesh.computedBoundingBoxVert(true);
        point3<float> lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (int k = 0; k < 8; ++k) {
            const point3<float> p = m.transformPoint(
                point3<float>(k & 1 ? b.max.x : b.min.x, k & 2 ? b.max.y : b.min.y, k & 4 ? b.max.z : b.min.z));
            lo = point3<float>(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = point3<float>(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
        return box(lo, hi);
    };
    const float reach = std::max(0.0f, float(d.range.cV()));
    const auto near = [reach](const box& a, const box& b) {
        const float gx = std::max({0.0f, a.first.x - b.second.x, b.first.x - a.second.x});
        const float gy = std::max({0.0f, a.first.y - b.second.y, b.first.y - a.second.y});
        const float gz = std::max({0.0f, a.first.z - b.second.z, b.first.z - a.second.z});
        return gx * gx + gy * gy + gz * gz <= reach * reach * 1.0001f + 1e-12f;
    };
    // Only what a move can change is measured again: the teeth that moved
    // and those within reach of where they stood or stand now.
    std::array<std::array<bool, toothCount>, 2> moved{};
    std::array<std::array<box, toothCount>, 2> boxes{};
    std::vector<box> changed;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (int i = 0; i < toothCount; ++i) {
            toothPositionData* t = teeth_[jaw][std::size_t(i)];
            const auto* model = d.getModelCount(jaw) > std::uint64_t(i) ? d.getModelData(jaw, std::uint64_t(i)) : nullptr;
            if (t == nullptr || t->mesh == nullptr || model == nullptr || model->mesh == nullptr)
                continue;
            boxes[jaw][std::size_t(i)] = worldBox(*t->mesh, t->transform.cV());
            if (contactsMeasured_ && model->transform == t->transform.cV())
                continue;
            moved[jaw][std::size_t(i)] = true;
            changed.push_back(worldBox(*t->mesh, model->transform));
            changed.push_back(boxes[jaw][std::size_t(i)]);
            d.updateTransform(jaw, std::uint64_t(i), t->transform.cV());
        }
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (int i = 0; i < toothCount; ++i) {
            if (teeth_[jaw][std::size_t(i)] == nullptr)
                continue;
            bool again = !contactsMeasured_ || moved[jaw][std::size_t(i)];
            for (std::size_t k = 0; !again && k < changed.size(); ++k)
                again = near(boxes[jaw][std::size_t(i)], changed[k]);
            if (again)
                d.updateTest(jaw, std::uint64_t(i));
        }
    contactsMeasured_ = true;
    colourContacts();
    if (!windowFlags.isSet(NO_TOOTH_TOOLBOX))
        toothToolbox.showIntersection();
}

void gwWizardContainerTeethPosition::colourContacts()
{
    if (windowFlags.isSet(NO_VOLUME_DISTANCE) || !volumeDistance.shown.cV()) {
        clearContactColours();
        return;
    }
    auto& d = volumeDistance.distance;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (int i = 0; i < toothCount; ++i) {
            toothPositionData* t = teeth_[jaw][std::size_t(i)];
            if (t == nullptr || t->mesh == nullptr || d.getModelCount(jaw) <= std::uint64_t(i))
                continue;
            NUX::MESH::EDITING::editMeshNode& mesh = *t->mesh;
            // The second colour layer: the tooth's own colours stay in the first.
            mesh.setVertexColorLayer(NUX::MESH::meshInterface::VERTEX_COLOR_LAYER_1);
            if (!d.updateColor(jaw, std::uint64_t(i)))
                mesh.setVertexColor(NUX::MESH::vertexColor{255, 255, 255, 255});
            mesh.setVertexColorAlpha(mesh.renderStates.material.diffuse.cV().a);
            mesh.renderStates.colorMaterial.set(NUX::RENDERING::RENDERSTATE::COLOR_MATERIAL_AMBIENT_AND_DIFFUSE,
                                                NUX::RENDERING::RENDERSTATE::FACE_FRONT_AND_BACK);
            mesh.invalidateRenderData();
        }
    contactsColoured_ = true;
}

void gwWizardContainerTeethPosition::clearContactColours()
{
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (toothPositionData* t : teeth_[jaw]) {
            if (t == nullptr || t->mesh == nullptr ||
                t->mesh->getVertexColorLayer() != NUX::MESH::meshInterface::VERTEX_COLOR_LAYER_1)
                continue;
            t->mesh->setVertexColorLayer(NUX::MESH::meshInterface::VERTEX_COLOR_LAYER_0);
            t->mesh->renderStates.colorMaterial.set(NUX::RENDERING::RENDERSTATE::COLOR_MATERIAL_NONE,
                                                    NUX::RENDERING::RENDERSTATE::FACE_FRONT_AND_BACK);
            t->mesh->invalidateRenderData();
        }
    contactsColoured_ = false;
}

bool gwWizardContainerTeethPosition::toothIntersection(std::uint32_t jaw, int tooth, float& distance,
                                                       std::uint32_t& otherJaw, int& otherTooth) const
{
    distance = std::numeric_limits<float>::max();
    otherJaw = std::numeric_limits<std::uint32_t>::max();
    otherTooth = -1;
    const auto& d = volumeDistance.distance;
    if (windowFlags.isSet(NO_VOLUME_DISTANCE) || jaw > 1 || tooth < 0 || d.getModelCount(jaw) < std::uint64_t(tooth) + 1)
        return false;
    const auto* model = d.getModelData(jaw, std::uint64_t(tooth));
    if (model == nullptr || model->mesh == nullptr)
        return false;
    distance = model->distance;
    if (distance == std::numeric_limits<float>::max() || distance >= 0.0f)
        return false;
    std::uint64_t row = 0, column = 0;
    if (!d.getIndexFromUniqueId(model->nearestId, row, column))
        return false;
    otherJaw = std::uint32_t(row);
    otherTooth = int(column);
    return true;
}

// ---- playback

bool gwWizardContainerTeethPosition::onAnimationStart(gAnimation* player)
{
    applicationInterface* app = winInterface::frameworkApplication();
    if (player == nullptr || player_ != nullptr || busy() || workerRunning_.load())
        return false;
    detachManipulators();
    // A jaw plays when every layer of its setup moves a tooth; the frames
    // are the poses of its positions, the initial one first.
    bool any = false;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        playFrames_[jaw].clear();
        playedFrame_[jaw] = jawModifiers[jaw]->position;
        const virtualSetupDescriptor& vs = workingSetups[jaw];
        if (!segmentationValid(jaw) || vs.layers.empty() || !vs.everyLayerMoves())
            continue;
        virtualSetupModifier& m = *jawModifiers[jaw];
        for (std::uint64_t n = 0; n < m.getPositionCount(); ++n) {
            const vsLayerDescriptor* layer = m.layerAt(n);
            if (layer == nullptr)
                break;
            auto& frame = playFrames_[jaw].emplace_back();
            for (int i = 0; i < toothCount; ++i)
                frame[std::size_t(i)] = layer->toothStates[std::size_t(i)].getCurrentMatrix();
        }
        any = any || !playFrames_[jaw].empty();
    }
    if (!any) {
        NUX::SYSTEM::winBase::messageBox(wstring(app->getCaption()), app->getText(nothingPlayableText),
                                         NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
        return false;
    }
    player_ = player;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        if (NUX::GUI::widget* tree = positionTree.getTree(jaw))
            tree->setEnabled(false);
    app->stateManager->busy = true;
    app->stateManager->animationPlaying = true;
    // A played jaw shows its first frame at once; the other keeps its position.
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        if (!playFrames_[jaw].empty())
            playedFrame_[jaw] = ~std::uint64_t(0);
    showPlaybackFrame(player->getT());
    return true;
}

void gwWizardContainerTeethPosition::showPlaybackFrame(float t)
{
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        const auto& frames = playFrames_[jaw];
        if (frames.empty())
            continue;
        const std::uint64_t count = frames.size();
        const std::uint64_t n =
            std::min<std::uint64_t>(count - 1, std::uint64_t(std::max(0.0f, std::min(1.0f, t)) * float(count)));
        if (n == playedFrame_[jaw])
            continue;
        playedFrame_[jaw] = n;
        // The drawn poses and the gum follow; the layers keep theirs.
        virtualSetupModifier& m = *jawModifiers[jaw];
        for (int i = 0; i < toothCount; ++i) {
            toothPositionData* data = teeth_[jaw][std::size_t(i)];
            if (data == nullptr)
                continue;
            data->transform = frames[n][std::size_t(i)];
            m.gingiva.setToothMatrix(i, frames[n][std::size_t(i)], false);
        }
        m.gingiva.apply(false);
        placePartModels(jaw);
    }
}

void gwWizardContainerTeethPosition::onAnimationStop()
{
    if (player_ == nullptr)
        return;
    player_ = nullptr;
    applicationInterface* app = winInterface::frameworkApplication();
    app->stateManager->busy = false;
    app->stateManager->animationPlaying = false;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        if (NUX::GUI::widget* tree = positionTree.getTree(jaw))
            tree->setEnabled(true);
        playFrames_[jaw].clear();
    }
    // Each jaw shows its selected position again, as it was.
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        showJawPosition(jaw, jawModifiers[jaw]->position);
        playedFrame_[jaw] = jawModifiers[jaw]->position;
    }
}

float gwWizardContainerTeethPosition::distanceFromResetPosition(int tooth, std::uint32_t jaw,
                                                                const matrix4<float>& m) const
{
    setupDescriptor* setup = setupOf(jaw);
    if (setup == nullptr || tooth < 0 || tooth >= toothCount || setup->segmentation.teeth[tooth].fn() == 0)
        return 0.0f;
    const NUX::MESH::meshBox b = setup->segmentation.teeth[tooth].computedBoundingBoxVert(true);
    const point3<float> c = (b.min + b.max) * 0.5f;
    return (m.transformPoint(c) - c).length();
}

float gwWizardContainerTeethPosition::computeDistanceFromResetPosition(std::uint64_t group, std::uint64_t index,
                                                                       const matrix4<float>& pose)
{
    return distanceFromResetPosition(int(index), std::uint32_t(group), pose);
}

wstring gwWizardContainerTeethPosition::distanceText(float d)
{
    if (std::fabs(d) <= 1e-4f)
        d = 0.0f;
    std::ostringstream s;
    s << d;
    return NUX::OS::fromUtf8(s.str()) + u" mm";
}

bool gwWizardContainerTeethPosition::needsTranslucentPass(const std::array<int, 7>& opacities)
{
    for (int o : opacities)
        if (o != 0 && o != 255)
            return true;
    return false;
}

// ---- per-jaw and per-tooth resets

void gwWizardContainerTeethPosition::resetJawLayer(std::uint32_t jaw)
{
    if (busy() || jaw > 1)
        return;
    jawModifiers[jaw]->resetToPrevious();
    rebuildJawScene(jawModifiers[jaw]->position, jaw);
    workDoneDelegate();
    manipulator.updateManipulatorMatrixFromObj();
}

std::vector<gwWizardContainerTeethPosition::state> gwWizardContainerTeethPosition::resetTeeth(
    const std::vector<int>& teeth, std::uint32_t jaw)
{
    std::vector<state> former(teeth.size());
    if (busy() || jaw > 1)
        return former;
    for (std::size_t k = 0; k < teeth.size(); ++k)
        former[k] = jawModifiers[jaw]->takePreviousToothState(teeth[k]);
    rebuildJawScene(jawModifiers[jaw]->position, jaw);
    workDoneDelegate();
    manipulator.updateManipulatorMatrixFromObj();
    return former;
}

void gwWizardContainerTeethPosition::restoreTeeth(const std::vector<int>& teeth, const std::vector<state>& states,
                                                  std::uint32_t jaw)
{
    if (busy() || jaw > 1)
        return;
    virtualSetupModifier& m = *jawModifiers[jaw];
    for (std::size_t k = 0; k < teeth.size() && k < states.size(); ++k)
        if (teeth[k] >= 0 && teeth[k] < toothCount && m.position != 0)
            m.toothState(m.position, teeth[k]) = states[k];
    rebuildJawScene(m.position, jaw);
    workDoneDelegate();
    manipulator.updateManipulatorMatrixFromObj();
}

gwWizardContainerTeethPosition::state gwWizardContainerTeethPosition::resetTooth(int tooth, std::uint32_t jaw)
{
    const std::vector<state> s = resetTeeth({tooth}, jaw);
    return s.empty() ? state() : s.front();
}

bool gwWizardContainerTeethPosition::anyToothMoved(const std::vector<int>& teeth, std::uint32_t jaw)
{
    if (busy() || jaw > 1)
        return false;
    for (int t : teeth)
        if (jawModifiers[jaw]->isToothMoved(t))
            return true;
    return false;
}

// ---- the project file

bool gwWizardContainerTeethPosition::checkSaveMovement(std::uint64_t& upper, std::uint64_t& lower)
{
    detachManipulators();
    applicationInterface* app = winInterface::frameworkApplication();
    upper = positionTree.getSelectedIndex(0);
    lower = positionTree.getSelectedIndex(1);
    commitPoses();
    wstring message = app->getText(cannotSaveText);
    bool ok = true;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        const virtualSetupDescriptor& vs = workingSetups[jaw];
        std::int64_t index = -1;
        if (vs.layers.size() < 2 || vs.everyLayerMoves(index))
            continue;
        ok = false;
        const vsLayerDescriptor* still = index >= 0 ? vs.layer(std::size_t(index) + 1) : &jawModifiers[jaw]->baseLayer;
        wstring line = app->getText(stillLayerText);
        const wstring caption = still != nullptr ? still->Caption : wstring();
        const std::size_t at = line.find(u"xxxx");
        if (at != wstring::npos)
            line.replace(at, 4, caption);
        message += u"\n" + app->getText(jaw == 0 ? upperText : lowerText) + u": " + line;
    }
    if (ok)
        return true;
    NUX::SYSTEM::winBase::messageBox(wstring(app->getCaption()), message,
                                     NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
    return false;
}

bool gwWizardContainerTeethPosition::checkSaveBrackets(std::uint64_t& upper, std::uint64_t& lower)
{
    detachManipulators();
    applicationInterface* app = winInterface::frameworkApplication();
    upper = positionTree.getSelectedIndex(0);
    lower = positionTree.getSelectedIndex(1);
    wstring message = app->getText(cannotSaveText);
    bool ok = true;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        const virtualSetupDescriptor& vs = workingSetups[jaw];
        if (vs.layers.size() < 2 || vs.hasBrackets())
            continue;
        ok = false;
        message += u"\n" + app->getText(jaw == 0 ? upperText : lowerText) + u": " + app->getText(noBracketText);
    }
    if (ok)
        return true;
    NUX::SYSTEM::winBase::messageBox(wstring(app->getCaption()), message,
                                     NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
    return false;
}

void gwWizardContainerTeethPosition::saveProject(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (busy())
        return;
    applicationInterface* app = winInterface::frameworkApplication();
    std::uint64_t upper = 0, lower = 0;
    // The bracket-position window moves no tooth: it asks for brackets.
    const bool ok = windowFlags.isSet(NO_BRACKETS) ? checkSaveMovement(upper, lower) : checkSaveBrackets(upper, lower);
    auto reselect = [&] {
        selectPosition(0, upper);
        selectPosition(1, lower);
    };
    if (!ok) {
        reselect();
        return;
    }
    workSheet* sheet = app->getWorkSheet();
    const wstring name = sheet != nullptr ? sheet->getPatientFirstName() + u" " + sheet->getPatientSecondName() +
                                                u".vsProj"
                                          : wstring(u" .vsProj");
    wstring path;
    if (!NUX::SYSTEM::winBase::saveDialog(path, projectFilter, u"vsProj", name) || path.empty())
        return;
    vsProjectIds ids;
    if (sheet != nullptr)
        ids = {sheet->getSID(), sheet->getDID(), sheet->getPID(), sheet->getCID()};
    clearContactColours();
    const bool written = writeVsProject(path, ids, workingSetups[0], workingSetups[1]);
    reselect();
    NUX::SYSTEM::winBase::messageBox(wstring(app->getCaption()),
                                     app->getText(written ? projectSavedText : projectWriteFailedText),
                                     NUX::GUI::MB::OK | (written ? NUX::GUI::MB::ICONINFORMATION : NUX::GUI::MB::ICONERROR));
}

void gwWizardContainerTeethPosition::openProject(const NUX::SYSTEM::INPUT::inputEvent*)
{
    if (busy() || !askDiscard())
        return;
    applicationInterface* app = winInterface::frameworkApplication();
    wstring path;
    if (!NUX::SYSTEM::winBase::openDialog(path, projectFilter, u"vsProj", wstring()) || path.empty())
        return;
    // Read first: a file that cannot be used leaves the setups as they are.
    workSheet* sheet = app->getWorkSheet();
    vsProjectIds ids;
    if (sheet != nullptr)
        ids = {sheet->getSID(), sheet->getDID(), sheet->getPID(), sheet->getCID()};
    virtualSetupDescriptor upper, lower;
    const vsProjectRead result = readVsProject(path, ids, upper, lower);
    if (result != vsProjectRead::ok) {
        NUX::SYSTEM::winBase::messageBox(
            wstring(app->getCaption()),
            app->getText(result == vsProjectRead::otherCase ? otherCaseText : projectUnreadableText),
            NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
        return;
    }
    onNew();
    workingSetups[0] = upper;
    workingSetups[1] = lower;
    initMode = INIT_AS_READ;
    startInitWorker();
}

// ---- parts on the teeth

std::uint64_t gwWizardContainerTeethPosition::layerCount(std::uint32_t jaw) const
{
    if (jaw > 1 || setupOf(jaw) == nullptr || !jawModifiers[jaw])
        return 0;
    return jawModifiers[jaw]->getPositionCount();
}

NUX::SYSTEM::fieldBase<unsigned int>* gwWizardContainerTeethPosition::selectedLayerField(std::uint32_t jaw)
{
    return &positionTree.selectedPosition[jaw & 1u];
}

std::list<label3dDescriptor>* gwWizardContainerTeethPosition::currentLabels(std::uint32_t jaw)
{
    setupDescriptor* setup = jaw < 2 && !windowFlags.isSet(NO_LABELS) ? setupOf(jaw) : nullptr;
    return setup != nullptr && setup->segmentation.isValid() ? &workingSetups[jaw].labels : nullptr;
}

std::list<attachmentDescriptor>* gwWizardContainerTeethPosition::currentAttachments(std::uint32_t jaw)
{
    if (windowFlags.isSet(NO_ATTACHMENTS))
        return nullptr;
    if (jaw > 1 || !jawModifiers[jaw] || jawModifiers[jaw]->position == 0)
        return nullptr;
    vsLayerDescriptor* layer = jawModifiers[jaw]->layerAt(jawModifiers[jaw]->position);
    return layer != nullptr ? &layer->attachments : nullptr;
}

bool gwWizardContainerTeethPosition::currentTooth(std::uint32_t jaw, int position, partWindowData::tooth& out)
{
    out = {};
    toothPositionData* data = toothData(jaw, position);
    if (data == nullptr || data->mesh == nullptr || data->mesh->fn() == 0)
        return false;
    out.mesh = data->mesh;
    out.localFrame = data->resetPosition.getCurrentMatrix();
    out.pose = data->transform.cV();
    out.smoothedNormals = data->normals.size() == data->mesh->vn() && !data->normals.empty() ? &data->normals : nullptr;
    return true;
}

std::uint64_t gwWizardContainerTeethPosition::currentLayerIndex(std::uint32_t jaw) const
{
    return jaw < 2 && jawModifiers[jaw] ? jawModifiers[jaw]->position : 0;
}

vsLayerDescriptor* gwWizardContainerTeethPosition::jawLayer(std::uint32_t jaw, std::uint64_t n) const
{
    if (jaw > 1 || !jawModifiers[jaw] || n >= jawModifiers[jaw]->getPositionCount())
        return nullptr;
    return n == 0 ? &jawModifiers[jaw]->baseLayer : jawModifiers[jaw]->layerAt(n);
}

bool gwWizardContainerTeethPosition::bracketLayerAt(std::uint32_t jaw, std::uint64_t n, bracketLayer& out)
{
    out = {};
    vsLayerDescriptor* layer = windowFlags.isSet(NO_BRACKETS) ? nullptr : jawLayer(jaw, n);
    if (layer == nullptr)
        return false;
    out.brackets = &layer->brackets;
    out.placement = &layer->bracketPlacement;
    out.extracted = &layer->toothExtracted;
    out.dimensions = layer->toothDimensions.data();
    return true;
}

void gwWizardContainerTeethPosition::copyLayerBrackets(std::uint32_t jaw, std::uint64_t from, std::uint64_t to)
{
    vsLayerDescriptor* source = jawLayer(jaw, from);
    vsLayerDescriptor* target = jawLayer(jaw, to);
    if (source == nullptr || target == nullptr || to == 0)
        return;
    source->copyBracketsTo(*target);
    if (to == currentLayerIndex(jaw))
        partsChanged(jaw);
}

void gwWizardContainerTeethPosition::clearLayerBrackets(std::uint32_t jaw, std::uint64_t n)
{
    if (vsLayerDescriptor* layer = jawLayer(jaw, n)) {
        if (!windowFlags.isSet(NO_BRACKETS))
            partManager.bracketPanel.deselectAll();
        layer->clearBrackets();
        if (n == currentLayerIndex(jaw))
            partsChanged(jaw);
    }
}

bool gwWizardContainerTeethPosition::segmentationValid(std::uint32_t jaw) const
{
    const setupDescriptor* setup = jaw < 2 ? setupOf(jaw) : nullptr;
    return setup != nullptr && setup->segmentation.isValid();
}

std::array<bracketDescriptor, gwWizardContainerTeethPosition::toothCount>*
gwWizardContainerTeethPosition::currentBrackets(std::uint32_t jaw)
{
    vsLayerDescriptor* layer = windowFlags.isSet(NO_BRACKETS) ? nullptr : jawLayer(jaw, currentLayerIndex(jaw));
    return layer != nullptr ? &layer->brackets : nullptr;
}

bracketDescriptor* gwWizardContainerTeethPosition::bracketNear(std::uint32_t jaw, const point3<float>& point)
{
    std::array<bracketDescriptor, toothCount>* brackets = currentBrackets(jaw);
    if (brackets == nullptr)
        return nullptr;
    bracketDescriptor* best = nullptr;
    float nearest = 2.5f;
    for (bracketDescriptor& b : *brackets) {
        if (!b.isValid())
            continue;
        toothPositionData* t = toothData(jaw, b.Index);
        matrix4<float> placement;
        b.getPlacementMatrix(placement);
        const point3<float> o = placement.transformPoint({0, 0, 0});
        const float d = ((t != nullptr ? t->transform.cV().transformPoint(o) : o) - point).length();
        if (d <= nearest) {
            nearest = d;
            best = &b;
        }
    }
    return best;
}

void gwWizardContainerTeethPosition::selectBracket(bracketDescriptor& record)
{
    if (windowFlags.isSet(NO_BRACKETS))
        return;
    manipulator.disconnectFromAll();
    manipulator.setVisible(false);
    if (!windowFlags.isSet(NO_ATTACHMENTS))
        partManager.attachmentPanel.deselectAll();
    if (!windowFlags.isSet(NO_LABELS))
        partManager.labelPanel.deselectAll();
    updateSelection();
    partManager.selectTab(attachmentManager::BRACKETS);
    partManager.bracketPanel.selectPart(record);
}

void gwWizardContainerTeethPosition::showPartModels(std::uint32_t jaw)
{
    jaw &= 1u;
    scene.clear(displaySG::MESH_ATTACHMENT, crownSet(jaw));
    partModels_[jaw].clear();
    partRecords_[jaw].clear();
    scene.clear(displaySG::MESH_LABEL, crownSet(jaw));
    labelModels_[jaw].clear();
    labelRecords_[jaw].clear();
    if (std::list<label3dDescriptor>* labels = currentLabels(jaw))
        for (const label3dDescriptor& l : *labels) {
            if (!l.mesh || l.mesh->fn() == 0)
                continue;
            auto* copy = new NUX::MESH::EDITING::editMeshNode(*l.mesh);
            const std::size_t at = scene.getSize(displaySG::MESH_LABEL, crownSet(jaw));
            scene.builtModel = nullptr;
            if (!scene.addModelFromMesh(displaySG::MESH_LABEL, crownSet(jaw), at, copy, 0, 0, true)) {
                delete copy;
                continue;
            }
            displaySG::modelType* model = scene.getModelData(displaySG::MESH_LABEL, crownSet(jaw), at);
            scene.setModelVisible(model, true);
            labelModels_[jaw].push_back(model);
            labelRecords_[jaw].push_back(&l);
        }
    scene.clear(displaySG::MESH_BRACKET, crownSet(jaw));
    bracketModels_[jaw].clear();
    bracketRecords_[jaw].clear();
    if (std::array<bracketDescriptor, toothCount>* brackets = currentBrackets(jaw))
        for (const bracketDescriptor& b : *brackets) {
            if (!b.isValid() || !b.mesh || b.mesh->fn() == 0)
                continue;
            auto* copy = new NUX::MESH::EDITING::editMeshNode(*b.mesh);
            const std::size_t at = scene.getSize(displaySG::MESH_BRACKET, crownSet(jaw));
            scene.builtModel = nullptr;
            if (!scene.addModelFromMesh(displaySG::MESH_BRACKET, crownSet(jaw), at, copy, 0, 0, true)) {
                delete copy;
                continue;
            }
            displaySG::modelType* model = scene.getModelData(displaySG::MESH_BRACKET, crownSet(jaw), at);
            scene.setModelVisible(model, true);
            bracketModels_[jaw].push_back(model);
            bracketRecords_[jaw].push_back(&b);
        }
    std::list<attachmentDescriptor>* list = currentAttachments(jaw);
    if (list == nullptr) {
        placePartModels(jaw);
        return;
    }
    for (const attachmentDescriptor& a : *list) {
        if (!a.mesh || a.mesh->fn() == 0)
            continue;
        // The scene hangs a mesh under one model: it shows its own copy.
        auto* copy = new NUX::MESH::EDITING::editMeshNode(*a.mesh);
        const std::size_t at = scene.getSize(displaySG::MESH_ATTACHMENT, crownSet(jaw));
        scene.builtModel = nullptr;
        if (!scene.addModelFromMesh(displaySG::MESH_ATTACHMENT, crownSet(jaw), at, copy, 0, 0, true)) {
            delete copy;
            continue;
        }
        displaySG::modelType* model = scene.getModelData(displaySG::MESH_ATTACHMENT, crownSet(jaw), at);
        scene.setModelVisible(model, true);
        partModels_[jaw].push_back(model);
        partRecords_[jaw].push_back(&a);
    }
    placePartModels(jaw);
}

void gwWizardContainerTeethPosition::placePartModels(std::uint32_t jaw)
{
    jaw &= 1u;
    for (std::size_t k = 0; k < labelModels_[jaw].size(); ++k) {
        const label3dDescriptor* l = labelRecords_[jaw][k];
        // A label on the arch model sits where the gum is drawn, unmoved.
        toothPositionData* t = l->SCENE_OBJECT_TYPE == 0 ? toothData(jaw, l->Index) : nullptr;
        matrix4<float> placement;
        l->getPlacementMatrix(placement);
        labelModels_[jaw][k]->transform = t != nullptr ? placement * t->transform.cV() : placement;
    }
    for (std::size_t k = 0; k < bracketModels_[jaw].size(); ++k) {
        const bracketDescriptor* b = bracketRecords_[jaw][k];
        toothPositionData* t = toothData(jaw, b->Index);
        matrix4<float> placement;
        b->getPlacementMatrix(placement);
        bracketModels_[jaw][k]->transform = t != nullptr ? placement * t->transform.cV() : placement;
    }
    for (std::size_t k = 0; k < partModels_[jaw].size(); ++k) {
        displaySG::modelType* model = partModels_[jaw][k];
        const attachmentDescriptor* a = partRecords_[jaw][k];
        toothPositionData* t = toothData(jaw, a->Index);
        if (model == nullptr)
            continue;
        matrix4<float> placement;
        a->getPlacementMatrix(placement);
        model->transform = t != nullptr ? placement * t->transform.cV() : placement;
    }
}

void gwWizardContainerTeethPosition::partsChanged(std::uint32_t jaw)
{
    showPartModels(jaw);
    undoRule_.setDirty();
    undoRule_.evaluate();
}

attachmentDescriptor* gwWizardContainerTeethPosition::attachmentNear(std::uint32_t jaw, const point3<float>& point)
{
    std::list<attachmentDescriptor>* list = currentAttachments(jaw);
    if (list == nullptr)
        return nullptr;
    attachmentDescriptor* best = nullptr;
    float nearest = 2.0f;
    for (attachmentDescriptor& a : *list) {
        toothPositionData* t = toothData(jaw, a.Index);
        matrix4<float> placement;
        a.getPlacementMatrix(placement);
        const point3<float> origin = t != nullptr ? t->transform.cV().transformPoint(placement.transformPoint({0, 0, 0}))
                                                  : placement.transformPoint({0, 0, 0});
        const float d = (origin - point).length();
        if (d <= nearest) {
            nearest = d;
            best = &a;
        }
    }
    return best;
}

label3dDescriptor* gwWizardContainerTeethPosition::labelNear(std::uint32_t jaw, const point3<float>& point)
{
    std::list<label3dDescriptor>* list = currentLabels(jaw);
    if (list == nullptr)
        return nullptr;
    label3dDescriptor* best = nullptr;
    float nearest = 3.0f;
    for (label3dDescriptor& l : *list) {
        toothPositionData* t = l.SCENE_OBJECT_TYPE == 0 ? toothData(jaw, l.Index) : nullptr;
        matrix4<float> placement;
        l.getPlacementMatrix(placement);
        const point3<float> o = placement.transformPoint({0, 0, 0});
        const float d = ((t != nullptr ? t->transform.cV().transformPoint(o) : o) - point).length();
        if (d <= nearest) {
            nearest = d;
            best = &l;
        }
    }
    return best;
}

void gwWizardContainerTeethPosition::selectLabel(label3dDescriptor& record)
{
    if (windowFlags.isSet(NO_LABELS))
        return;
    manipulator.disconnectFromAll();
    manipulator.setVisible(false);
    if (!windowFlags.isSet(NO_ATTACHMENTS))
        partManager.attachmentPanel.deselectAll();
    updateSelection();
    partManager.selectTab(attachmentManager::LABELS);
    partManager.labelPanel.selectPart(record);
}

void gwWizardContainerTeethPosition::selectAttachment(attachmentDescriptor& record)
{
    if (windowFlags.isSet(NO_ATTACHMENTS))
        return;
    manipulator.disconnectFromAll();
    manipulator.setVisible(false);
    if (!windowFlags.isSet(NO_LABELS))
        partManager.labelPanel.deselectAll();
    updateSelection();
    partManager.selectTab(attachmentManager::ATTACHMENTS);
    partManager.attachmentPanel.selectPart(record);
}

bool gwWizardContainerTeethPosition::onModelClicked(const displaySG::pickData& pick, std::int32_t)
{
    if (busy() || !hasPartManager())
        return false;
    gAttachmentModifier& panel = partManager.attachmentPanel;
    gLabel3dModifier& labels = partManager.labelPanel;
    toothPositionData* t = nullptr;
    if (pick.modelIndex >= 0 && std::size_t(pick.modelIndex) < getModels().size())
        t = dynamic_cast<toothPositionData*>(getModels()[std::size_t(pick.modelIndex)]);
    if (!windowFlags.isSet(NO_LABELS) && labels.addMode.cV()) {
        if (t == nullptr || t->tooth < 0)
            return false;
        manipulator.disconnectFromAll();
        manipulator.setVisible(false);
        label3dDescriptor* added = labels.addLabelAt(t->jaw, t->tooth, pick.hitPoint);
        if (added == nullptr)
            return false;
        selectLabel(*added);
        return true;
    }
    if (!windowFlags.isSet(NO_BRACKETS) && partManager.bracketPanel.addMode.cV()) {
        if (t == nullptr || t->tooth < 0)
            return false;
        bracketDescriptor* added = partManager.bracketPanel.addBracketAt(t->jaw, t->tooth, pick.hitPoint);
        if (added == nullptr)
            return false;
        selectBracket(*added);
        return true;
    }
    if (!windowFlags.isSet(NO_ATTACHMENTS) && panel.addMode.cV()) {
        if (t == nullptr || t->tooth < 0)
            return false;
        manipulator.disconnectFromAll();
        manipulator.setVisible(false);
        attachmentDescriptor* added = panel.addAttachmentAt(t->jaw, t->tooth, pick.hitPoint);
        if (added == nullptr)
            return false;
        panel.loadDefaultParameters(false);
        selectAttachment(*added);
        return true;
    }
    // A pick on a part (it lies outside the moved models) selects it.
    if (t == nullptr)
        for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
            if (attachmentDescriptor* a = attachmentNear(jaw, pick.hitPoint)) {
                selectAttachment(*a);
                return true;
            }
            if (label3dDescriptor* l = labelNear(jaw, pick.hitPoint)) {
                selectLabel(*l);
                return true;
            }
            if (bracketDescriptor* b = bracketNear(jaw, pick.hitPoint)) {
                selectBracket(*b);
                return true;
            }
        }
    return false;
}

void gwWizardContainerTeethPosition::onUndo(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    if (!windowFlags.isSet(NO_LABELS) && partManager.labelPanel.canUndoLabelEdit()) {
        partManager.labelPanel.undoLabelEdit();
        undoRule_.setDirty();
        undoRule_.evaluate();
        return;
    }
    if (!windowFlags.isSet(NO_ATTACHMENTS) && partManager.attachmentPanel.canUndoPartEdit()) {
        partManager.attachmentPanel.undoPartEdit();
        undoRule_.setDirty();
        undoRule_.evaluate();
        return;
    }
    (void)event;
    undo();
}

void gwWizardContainerTeethPosition::onKeyDown(const NUX::SYSTEM::INPUT::inputEvent* event)
{
    if (event == nullptr || busy() || !hasPartManager() || !isVisible())
        return;
    // Keys typed into a text field (a label's prefix) are that field's.
    if (NUX::GUI::guiController* gui = getGui(); gui != nullptr && gui->thereIsTexteditWithFocusEnter())
        return;
    constexpr std::int32_t escape = 27, del = 46, keyA = 65, keyB = 66, keyL = 76;
    const bool attachments = !windowFlags.isSet(NO_ATTACHMENTS), labels = !windowFlags.isSet(NO_LABELS),
               brackets = !windowFlags.isSet(NO_BRACKETS);
    const bool control = event->modifiers == NUX::GUI::MOD_CONTROL;
    gAttachmentModifier& panel = partManager.attachmentPanel;
    if (event->keyCode == escape) {
        hideMenus();
        detachManipulators();
        updateSelection();
    } else if (event->keyCode == del) {
        if (attachments && panel.selected() != nullptr)
            panel.onDelClicked();
        if (labels && partManager.labelPanel.selected() != nullptr)
            partManager.labelPanel.onDelClicked();
        if (brackets && partManager.bracketPanel.selected() != nullptr)
            partManager.bracketPanel.onDelClicked();
        detachManipulators();
    } else if (event->keyCode == keyL && control && labels) {
        detachManipulators();
        partManager.selectTab(attachmentManager::LABELS);
        partManager.labelPanel.onAddClicked();
    } else if (event->keyCode == keyA && control && attachments) {
        detachManipulators();
        partManager.selectTab(attachmentManager::ATTACHMENTS);
        panel.onAddClicked();
    } else if (event->keyCode == keyB && control && brackets) {
        detachManipulators();
        partManager.selectTab(attachmentManager::BRACKETS);
        if (!partManager.bracketPanel.addMode.cV())
            partManager.bracketPanel.onAddClicked();
    } else if (attachments) {
        panel.handleKey(event->keyCode, event->modifiers);
    }
}
