// The teeth-position window (state 110), the virtual-setup workspace: the
// user moves the 16 teeth of both jaws from their segmented position through
// the layers of each jaw's virtual setup, watches the gingiva follow, records
// IPR, and saves or opens the two setups as a virtual-setup project. It edits
// two working copies (one per jaw, each driven by a virtualSetupModifier);
// Next commits them into the case's setup records so that staging sees them.
//
// Side panels, top to bottom in the command area: the position lists, the
// setup manager (main panel and IPR tool), the tooth toolbox, the main
// window's plane tool box with its ideal arch, and the part tool box
// (attachments and 3D labels; brackets in the bracket-position window, which
// switches the other parts off). A right click opens the
// menu of the tooth, part or scene under it.
#pragma once

#include "attachments/attachmentManager.h"
#include "framework_types/gui/gwObjPosition.h"
#include "setup/gSetupManager.h"
#include "setup/gVsTree.h"
#include "setup/gwToothToolbox.h"
#include "setup/setupContextMenus.h"
#include "setup/virtualSetupDescriptor.h"
#include "setup/virtualSetupModifier.h"

#include "engine_types/scene/node.h"
#include "engine_types/system/flags.h"
#include "engine_types/system/thread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class setupDescriptor;
class gAnimation;
class gToolboxHelp;
class gToolboxTeeth;
class gToolboxPlane;
namespace NUX::SYSTEM {
class winMain;
}

class gwWizardContainerTeethPosition : public gwWizardContainerObjPosition, public partWindowData {
public:
    using state = NUX::MESH::EDITING::MANIPULATOR::globalManipulatorState;
    static constexpr NUX::ulong32 teethPositionState = 110;
    static constexpr int toothCount = 16;
    // Feature bits of windowFlags: a set bit switches the feature off.
    enum FEATURE : int {
        NO_TOOTH_TOOLBOX = 1, NO_IPR = 2, NO_ATTACHMENTS = 4, NO_LABELS = 8, NO_BRACKETS = 16,
        NO_TOOTH_MENU = 32, NO_TEETH_MANIPULATION = 128, NO_PLANE_TOOLBOX = 256, NO_VOLUME_DISTANCE = 512
    };
    // How the initialisation fills the working copies.
    enum INIT_MODE : std::int32_t { INIT_EMPTY = 1, INIT_AS_READ = 2 };
    // The jaw's setup record of the case's scanned model set (null: none).
    using setupSource = std::function<setupDescriptor*(std::uint32_t jaw)>;

    gwWizardContainerTeethPosition(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball,
                                   const std::string& name, NUX::ulong32 stateNumber);
    ~gwWizardContainerTeethPosition() override;

    void setGuiLanguage() override;
    void draw() override;
    void onNew() override;
    void onPrev(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    // Commits both working setups into the case's setup records, state 0.
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onCancel(const NUX::SYSTEM::INPUT::inputEvent* event) override;

    // The jaw's current position is not the initial one.
    bool isGroupEditable(std::uint64_t jaw) override;
    void connectToManipulator(bool connect, positionData* data) override;
    void onWinMouseLeftButtonClick(gwObjPosition* page, const NUX::SYSTEM::INPUT::inputEvent* event,
                                   pickData pick) override;
    // A right click opens the menu of what lies under it: a tooth, a
    // bracket, an attachment, else the scene.
    void onWinMouseRightButtonClick(gwObjPosition* page, const NUX::SYSTEM::INPUT::inputEvent* event,
                                    pickData pick) override;
    void openContextMenu(const pickData& pick, float x, float y);
    void hideMenus();
    // A drag step and its end: the poses go into the current layers and the
    // gingiva follows.
    void partialMovement() override;
    void finishMovement() override;

    // ---- commands
    // Asks to discard the setup, then starts both jaws again from their
    // segmented position (one default layer each).
    void newSetup(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    // Starts editing from the case's own virtual setups (a jaw without one
    // gets one default layer), as the setup tab's virtual-setup item does.
    void openFromCase();
    void openProject(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void saveProject(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    // Pre-save check: every layer of a jaw with two or more layers moves a
    // tooth; otherwise the message names the first still layer. The out
    // indices are the positions selected before.
    bool checkSaveMovement(std::uint64_t& upper, std::uint64_t& lower);
    // Pre-save check of the bracket-position window: a jaw with two or more
    // layers carries a valid bracket in at least one of them.
    bool checkSaveBrackets(std::uint64_t& upper, std::uint64_t& lower);
    // The working setups into the case's setup records (Next).
    bool commitToCase();

    // ---- per-jaw and per-tooth operations (nothing while "BUSY")
    void resetJawLayer(std::uint32_t jaw);
    std::vector<state> resetTeeth(const std::vector<int>& teeth, std::uint32_t jaw);
    void restoreTeeth(const std::vector<int>& teeth, const std::vector<state>& states, std::uint32_t jaw);
    state resetTooth(int tooth, std::uint32_t jaw);
    bool anyToothMoved(const std::vector<int>& teeth, std::uint32_t jaw);

    // ---- scene
    // Puts position n of the jaw into the scene (both jaws' models are
    // rebuilt; the other jaw keeps its position).
    void rebuildJawScene(std::uint64_t n, std::uint32_t jaw);
    // The scene poses of the jaw into its current layer, the gingiva
    // deformed to follow.
    void commitJawPoses(std::uint32_t jaw);
    void commitPoses();
    // A move made outside the manipulator (typed values) as one undo step.
    void recordMove();
    void refreshMoveFields();
    // Disconnects the manipulator and closes the IPR tool; true when
    // something was selected.
    bool detachManipulators();
    void refreshToothToolboxLocked();
    // A position chosen in a jaw's tree: the scene shows it, the undo
    // history starts again.
    void showJawPosition(std::uint32_t jaw, std::uint64_t position);
    // Selects a position in the jaw's tree and shows it.
    void selectPosition(std::uint32_t jaw, std::uint64_t position);
    // The trees' selection handlers of this window's state, and the change
    // of a selected position the tree made itself (a position added or
    // deleted).
    void onUpperLayerSelected();
    void onLowerLayerSelected();
    void onSelectedPositionChanged();
    // The scene record of a tooth (null when the tooth is not shown).
    toothPositionData* toothData(std::uint32_t jaw, int tooth) const;
    // Unit vertex normals of the tooth's model in the current position,
    // taken from a clone smoothed 40 times, one per vertex in vertex order:
    // parts are laid on the crown's overall shape rather than on single
    // facets. Empty when the tooth has no model or is extracted there.
    void computeContactNormals(std::uint32_t jaw, int tooth, std::vector<NUX::MATH::point3<float>>& normals) const;
    // The sliders' opacities onto the models of their kinds: teeth and
    // gingiva of each jaw (the diffuse alpha of their material) and the
    // teeth-before ghosts (shown while their slider is above 0).
    void applyOpacities();
    // The translucent pass is needed: a slider strictly between 0 and 255.
    static bool needsTranslucentPass(const std::array<int, 7>& opacities);
    // The distance of the tooth's box centre from where the segmentation
    // put it, in mm.
    float distanceFromResetPosition(int tooth, std::uint32_t jaw, const NUX::MATH::matrix4<float>& m) const;
    // The tool tip text of a distance: "0 mm" at or below 1e-4 mm.
    static NUX::wstring distanceText(float d);

    // ---- contacts between teeth (unless NO_VOLUME_DISTANCE)
    // Measures every shown tooth against the other teeth of both jaws and,
    // while the distance panel is shown, colours the teeth by its bands:
    // red where a tooth goes into another, yellow to green within the
    // panel's range.
    void measureContacts();
    // The nearest other tooth of a tooth: distance starts at the largest
    // float, otherJaw at the largest int and otherTooth at -1. True only for
    // a penetration (a negative distance, which is still returned otherwise).
    bool toothIntersection(std::uint32_t jaw, int tooth, float& distance, std::uint32_t& otherJaw,
                           int& otherTooth) const;
    // The teeth in their own colours again (before their meshes leave the
    // window: committed or saved).
    void clearContactColours();
    bool contactsColoured() const { return contactsColoured_; }

    // ---- parts on the teeth (partWindowData)
    std::uint64_t layerCount(std::uint32_t jaw) const override;
    NUX::SYSTEM::fieldBase<unsigned int>* selectedLayerField(std::uint32_t jaw) override;
    std::list<attachmentDescriptor>* currentAttachments(std::uint32_t jaw) override;
    bool currentTooth(std::uint32_t jaw, int position, partWindowData::tooth& out) override;
    std::list<label3dDescriptor>* currentLabels(std::uint32_t jaw) override;
    void partsChanged(std::uint32_t jaw) override;
    std::uint64_t currentLayerIndex(std::uint32_t jaw) const override;
    bool bracketLayerAt(std::uint32_t jaw, std::uint64_t n, bracketLayer& out) override;
    void copyLayerBrackets(std::uint32_t jaw, std::uint64_t from, std::uint64_t to) override;
    void clearLayerBrackets(std::uint32_t jaw, std::uint64_t n) override;
    bool segmentationValid(std::uint32_t jaw) const override;
    // Layer n of the jaw's working setup (0: the base layer), null when none.
    vsLayerDescriptor* jawLayer(std::uint32_t jaw, std::uint64_t n) const;
    // The brackets of the jaw's current layer; null where brackets are off.
    std::array<bracketDescriptor, toothCount>* currentBrackets(std::uint32_t jaw);
    // The bracket of the current layer nearest to the scene point (within
    // 2.5 mm of its origin), or null.
    bracketDescriptor* bracketNear(std::uint32_t jaw, const NUX::MATH::point3<float>& point);
    void selectBracket(bracketDescriptor& record);
    const std::vector<NUX::COMMON::displaySG::modelType*>& bracketModels(std::uint32_t jaw) const
    {
        return bracketModels_[jaw & 1u];
    }
    // A click on a model: with Shift alone and the attachment add mode on,
    // an attachment is added to the picked tooth at the pick; a click on an
    // attachment selects it. True when a part was added or selected.
    bool onModelClicked(const NUX::COMMON::displaySG::pickData& pick, std::int32_t modifiers);
    // The attachment of the jaw's current layer nearest to the scene point
    // (within 2 mm of its origin), or null.
    attachmentDescriptor* attachmentNear(std::uint32_t jaw, const NUX::MATH::point3<float>& point);
    void selectAttachment(attachmentDescriptor& record);
    label3dDescriptor* labelNear(std::uint32_t jaw, const NUX::MATH::point3<float>& point);
    void selectLabel(label3dDescriptor& record);
    // The scene models of the attachments shown with each jaw's position.
    const std::vector<NUX::COMMON::displaySG::modelType*>& partModels(std::uint32_t jaw) const
    {
        return partModels_[jaw & 1u];
    }
    const std::vector<NUX::COMMON::displaySG::modelType*>& labelModels(std::uint32_t jaw) const
    {
        return labelModels_[jaw & 1u];
    }
    // The undo item: the last part edit when there is one, else the last move.
    void onUndo(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);

    // ---- playback of the working setup (the setup tab's player)
    // Starts showing the positions of each jaw whose every layer moves a
    // tooth, one after the other as the player's time runs, the gingiva
    // following; false (with the message) when no jaw can be played.
    bool onAnimationStart(gAnimation* player);
    // Back to the selected positions, editable again.
    void onAnimationStop();
    bool isPlaying() const { return player_ != nullptr; }
    // The position each jaw shows while playing (the selected one otherwise).
    std::uint64_t playedPosition(std::uint32_t jaw) const { return playedFrame_[jaw & 1u]; }

    // Waits until no initialisation runs (tests and shutdown).
    void waitWorker();
    bool isWorkerRunning() const { return workerRunning_.load(); }

    gwToothToolbox toothToolbox;
    attachmentManager partManager;
    toothContextMenu toothMenu;
    vsContextMenu sceneMenu;
    attachmentContextMenu attachmentMenu;
    bracketContextMenu bracketMenu;
    gSetupManager setupManager;
    gVsPositionTree positionTree;
    NUX::SYSTEM::flags<int> windowFlags;
    NUX::ulong32 windowState;
    // Copies of the segmented teeth at the initial position: upper 0..15,
    // lower 16..31.
    std::array<NUX::MESH::EDITING::editMeshNode, 32> teethBefore;
    std::array<std::unique_ptr<virtualSetupModifier>, 2> jawModifiers;
    std::array<virtualSetupDescriptor, 2> workingSetups;
    std::int32_t initMode = INIT_EMPTY;
    setupSource setups;
    // The main window's help box: shown with this window, inside its
    // command column (set before the window is built; null: none).
    gToolboxHelp* helpToolbox = nullptr;
    // The main window's teeth chart: shown with this window at the foot of
    // its command column, each crown's tip the distance it has moved.
    gToolboxTeeth* teethToolbox = nullptr;
    // The main window's plane tool box with the ideal arches of the
    // "idealarch" folder: shown with this window below the tooth toolbox,
    // its plane and arches drawn with the models (null: none).
    gToolboxPlane* planeToolbox = nullptr;
    // The side panels, in their order (null where a panel is not built):
    // position lists, setup manager, tooth toolbox, plane tool box, part tool
    // box, help box, distance panel, teeth chart.
    void collectSidePanels(std::vector<NUX::GUI::widget*>& panels);
    // Fired with the jaw whenever a jaw's gingiva was deformed (benchmarks).
    std::function<void(std::uint32_t)> onGingivaFollowed;

protected:
    bool widgetsInit() override;
    bool widgetsEngineInit() override;
    NUX::COMMON::displaySG::modelType* buildModelData() override;
    void updateSelection() override;
    float computeDistanceFromResetPosition(std::uint64_t group, std::uint64_t index,
                                           const NUX::MATH::matrix4<float>& pose) override;
    void fillUndoRedoCurrentManip() override;

private:
    // Draws the plane tool box's plane and arches in the window's scene.
    class planeNode : public NUX::SG::node {
    public:
        explicit planeNode(gwWizardContainerTeethPosition& owner) : owner_(owner) {}
        void render(NUX::RENDERING::renderingContext* context) override;

    private:
        gwWizardContainerTeethPosition& owner_;
    };
    planeNode planeNode_{*this};
    // The main window whose key events this window takes (null: its own).
    NUX::SYSTEM::winMain* keysHost_ = nullptr;
    void startInitWorker();
    void initSetupWorker();
    void initJawModifier(std::uint32_t jaw);
    void fillScene();
    // The help box at the head of the command column, with this window's texts.
    void showHelp();
    void placePlaneToolbox();
    void evaluateUndo(NUX::SYSTEM::engineBase<bool>* rule);
    void evaluateRedo(NUX::SYSTEM::engineBase<bool>* rule);
    bool undoAllowed(bool redo) const;
    bool askDiscard();
    bool lockGui();
    void unlockGui();
    bool busy() const;
    setupDescriptor* setupOf(std::uint32_t jaw) const { return setups ? setups(jaw) : nullptr; }
    // The jaw's part models again (after a change or a new position), and
    // their places after its teeth moved.
    void showPartModels(std::uint32_t jaw);
    void placePartModels(std::uint32_t jaw);
    void onKeyDown(const NUX::SYSTEM::INPUT::inputEvent* event);
    // The shown teeth as the distance object's models: row = jaw, column =
    // tooth position (an empty entry where no tooth is shown).
    void rebuildContactModels();
    void colourContacts();
    // Some part panel is on (the part tool box is built).
    bool hasPartManager() const
    {
        return !windowFlags.isSet(NO_ATTACHMENTS) || !windowFlags.isSet(NO_LABELS) || !windowFlags.isSet(NO_BRACKETS);
    }

    std::unique_ptr<NUX::SYSTEM::thread> worker_;
    std::atomic<bool> workerRunning_{false};
    std::mutex setupMutex_;
    // Scene records per jaw and tooth (null: not shown).
    std::array<std::array<toothPositionData*, toothCount>, 2> teeth_{};
    std::array<NUX::COMMON::displaySG::modelType*, 2> gingiva_{};
    std::vector<NUX::COMMON::displaySG::modelType*> ghosts_;
    // The segmented teeth and extraction plugs as this window shows them: a
    // mesh hangs in one scene only, and the case's own are the work page's.
    std::array<NUX::MESH::EDITING::editMeshNode, 32> initialTeeth_, plugs_;
    NUX::SYSTEM::engineBase<bool> undoRule_, redoRule_;
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> positionChanged_;
    bool rebuilding_ = false;
    bool contactsColoured_ = false;
    // Playback: the player, and per jaw the tooth matrices of each position
    // (empty: the jaw is not played) and the position shown.
    gAnimation* player_ = nullptr;
    std::array<std::vector<std::array<NUX::MATH::matrix4<float>, toothCount>>, 2> playFrames_;
    std::array<std::uint64_t, 2> playedFrame_{};
    void showPlaybackFrame(float t);
    // The contacts of the shown teeth were measured once since they were put into the scene.
    bool contactsMeasured_ = false;
    std::array<bool, 2> floatingShown_{};
    int relayoutFrames_ = 0;
    std::array<std::vector<NUX::COMMON::displaySG::modelType*>, 2> partModels_;
    std::array<std::vector<const attachmentDescriptor*>, 2> partRecords_;
    std::array<std::vector<NUX::COMMON::displaySG::modelType*>, 2> labelModels_;
    std::array<std::vector<const label3dDescriptor*>, 2> labelRecords_;
    std::array<std::vector<NUX::COMMON::displaySG::modelType*>, 2> bracketModels_;
    std::array<std::vector<const bracketDescriptor*>, 2> bracketRecords_;
};
