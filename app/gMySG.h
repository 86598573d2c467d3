// The display scene of the work page: everything one arch shows at the stage
// chosen in the stage selection panel (arch, teeth, brackets, bracket keys,
// attachments, jigs, labels, aligner, templates, bone and face), kept in the
// framework scene by kind, row (0 upper, 1 lower) and index, with the scene
// tree in step. The layer builders below it are shared with other pages.
#pragma once

#include "framework_types/gui/displaySG.h"

#include "engine_types/math/matrix.h"
#include "engine_types/system/flags.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class applicationInterface;
class setupAnimation;
class setupDescriptor;
class workSheet;
class transitionModelDescriptor;

// The model kinds of the work page's scene (list numbers of the framework
// scene) and the index each uses (the model's userData).
namespace sceneKind {
inline constexpr std::uint32_t arch = 1;         // index 16 the arch; 0-15 extraction plugs
inline constexpr std::uint32_t stone = 11;       // the arch as scanned (no stage)
inline constexpr std::uint32_t teeth = 12;       // index: tooth position
inline constexpr std::uint32_t brackets = 13;    // tooth position
inline constexpr std::uint32_t jigs = 14;        // tooth position
inline constexpr std::uint32_t auxJigs = 15;     // tooth position
inline constexpr std::uint32_t bracketKeys = 16; // tooth position
inline constexpr std::uint32_t attachments = 17; // running number
inline constexpr std::uint32_t labels = 18;      // running number
inline constexpr std::uint32_t aligner = 19;     // stage number + 1 (0: base)
inline constexpr std::uint32_t bracketTemplate = 20;
inline constexpr std::uint32_t jigTemplate = 21;
inline constexpr std::uint32_t bone = 22;
inline constexpr std::uint32_t face = 23;
inline constexpr std::uint64_t archIndex = 16;
} // namespace sceneKind

// Bits of a row's tree flags (also the layer flags of the analysis scenes).
namespace sceneFlag {
inline constexpr int arch = 1, stageArch = 2, teeth = 4096, brackets = 8192, bracketKeys = 0x8000,
                     attachments = 0x10000, jigs = 0x4000, labels = 0x20000, aligner = 0x40000,
                     bracketTemplate = 0x80000, jigTemplate = 0x100000, bone = 0x200000, auxJigs = 0x400000,
                     face = 0x800000;
}

// The show values of the application settings, in their order.
enum class showFamily : int {
    none = -1, attachments = 0, brackets, bracketKeys, jigs, labels, teethAndArch, bone, face, aligners
};
// The show value a kind follows.
showFamily showFamilyOf(std::uint32_t kind);

// What a layer builder needs: the scene, the row, the setup of the row's jaw
// and whether to link visibility to the show values (the caller keeps the
// links, see gMySG).
struct layerTarget {
    NUX::COMMON::displaySG* scene = nullptr;
    std::uint32_t row = 0;
    const setupDescriptor* setup = nullptr;
    applicationInterface* application = nullptr;
    bool link = false;
    // Filled with every model added and the family it follows when linked.
    std::vector<std::pair<NUX::COMMON::displaySG::modelType*, showFamily>>* links = nullptr;
};

// The layer an object kind is taken from for a stage leading to `layerTo`:
// layerTo, except 0 becomes 1 when the kind's list holds two layers or more.
std::size_t objectLayerFor(std::uint64_t layerTo, std::size_t layerCount);

// The 16 teeth at `layer` with the matrices: an extracted tooth of a setup
// layer shows its extraction plug (arch kind), every other one its model
// (teeth kind; the second set, the crowns, when secondSet, else the models
// with roots), filtered by showMask (bit i: tooth i; null: all).
void addArchTeethLayer(const layerTarget& t, std::uint64_t layer,
                       const std::array<NUX::MATH::matrix4<float>, 16>& matrices, bool secondSet,
                       const NUX::SYSTEM::flags<int>* showMask);
// The same for a playback frame: second set, every tooth, plugs always linked.
void addAnimatedTeethLayer(const layerTarget& t, std::uint64_t layer,
                           const std::array<NUX::MATH::matrix4<float>, 16>& matrices);
// The parts of a stage's layer: each record with a mesh and a tooth below
// 16 is placed by its matrix times its tooth's model matrix in the row.
void addBracketLayer(const layerTarget& t, const transitionModelDescriptor& stage);
void addBracketKeyLayer(const layerTarget& t, const transitionModelDescriptor& stage);
void addJigLayer(const layerTarget& t, const transitionModelDescriptor& stage);
void addAuxJigLayer(const layerTarget& t, const transitionModelDescriptor& stage);
void addAttachmentLayer(const layerTarget& t, const transitionModelDescriptor& stage);
// The same for the layer a stage leads to (the models stay the setup's own:
// the scene keeps pointers to them).
void addBracketLayer(const layerTarget& t, std::uint64_t layerTo);
void addBracketKeyLayer(const layerTarget& t, std::uint64_t layerTo);
void addJigLayer(const layerTarget& t, std::uint64_t layerTo);
void addAuxJigLayer(const layerTarget& t, std::uint64_t layerTo);
void addAttachmentLayer(const layerTarget& t, std::uint64_t layerTo);
// The stage's labels; a label on no tooth keeps its own matrix.
void addLabelLayer(const layerTarget& t, const transitionModelDescriptor& stage);
// Aligner mesh `index` of the setup's aligner record (0 the base models).
void addAlignerLayer(const layerTarget& t, std::size_t index);
void addBracketTemplateLayer(const layerTarget& t);
void addJigTemplateLayer(const layerTarget& t);
// The work sheet's bone model of the row, and its face model (row 0 only).
void addBoneLayer(const layerTarget& t, workSheet& sheet);
void addFaceLayer(const layerTarget& t, workSheet& sheet);

// Whether the first stage's layer holds a jig (a bracket key) with a mesh on
// a tooth.
bool hasJigOnTooth(const setupDescriptor& setup);
bool hasBracketKeyOnTooth(const setupDescriptor& setup);

class gMySG {
public:
    gMySG();
    gMySG(const gMySG&) = delete;
    gMySG& operator=(const gMySG&) = delete;
    virtual ~gMySG();

    // Stores page and application, hangs the scene under the page's view
    // with the layer mask and the tree under `treeParent` (no tree when null
    // or when it cannot be loaded). True when the scene has a view.
    virtual bool init(applicationInterface* application, gwAppWindowInterface* page, NUX::GUI::widget* treeParent,
                      int layerMask);
    // Clears the scene and the tree.
    virtual void reset();

    // The next draw rebuilds both rows, their models linked to the show values.
    void markForRebuild();
    bool isMarkedForRebuild() const { return rebuildMark_; }
    // The setups changed (models loaded, time line rebuilt): every layer is
    // rebuilt from them at the next draw and the scene's views are told to
    // redraw.
    void touchSetupViews();
    // Both rows, then the tree from their show masks and tree flags. A row
    // whose arch the work sheet's shown-arch value hides stays empty.
    void rebuild();
    bool isRowShown(std::uint32_t row) const;
    // One row at the stage its stage list selects.
    void buildArchScene(std::uint32_t row, NUX::SYSTEM::flags<int>& showMask, NUX::SYSTEM::flags<int>& treeFlags,
                        bool link);
    // The rows during setup playback (built as usual when no frames).
    void buildAnimationFrame();
    // Rebuilds when marked, then draws the kinds 0 to 23 in order.
    void renderLayers();

    // The selected stage of a row's stage list (-1: none or the scan).
    std::function<int(std::uint32_t row)> selectedStage;
    // The playback the animation frame shows (null: none).
    setupAnimation* animation = nullptr;

    NUX::COMMON::displaySG scene;
    NUX::COMMON::gTreeSG tree;
    // The tree flags of each row after its last build.
    std::array<NUX::SYSTEM::flags<int>, 2> rowFlags;
    std::array<NUX::SYSTEM::flags<int>, 2> rowMasks;

private:
    void linkTo(NUX::COMMON::displaySG::modelType* model, showFamily family);
    void onShowChanged();
    void clearLinks();
    layerTarget target(std::uint32_t row, bool link);

    applicationInterface* application_ = nullptr;
    bool rebuildMark_ = false;
    bool link_ = false;
    gwAppWindowInterface* page_ = nullptr;
    bool hasTree_ = false;
    std::vector<std::pair<NUX::COMMON::displaySG::modelType*, showFamily>> links_;
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> showHook_;
};
