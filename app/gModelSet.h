// The stage selection panel of the setup tab: one stage list per jaw (the
// as-scanned model, then the stages of the jaw's time line). Choosing an
// entry shows that stage of the jaw: the work sheet switches to its stage
// model set, whose jaw mesh is a copy of the chosen stage's gingiva. The
// combined mesh of a stage (gingiva and teeth in their colours) feeds the
// analysis commands.
#pragma once

#include "engine_types/scene/color.h"
#include "engine_types/system/engineBase.h"
#include "platform/os/osTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace NUX::GUI {
class combobox;
class guiController;
}
namespace NUX::MESH::EDITING {
class editMeshNode;
}
namespace NUX::SYSTEM::INPUT {
class inputEvent;
}
class application;
class applicationInterface;
class setupDescriptor;
class timeLineDescriptor;
class transitionModelDescriptor;

class gModelSet {
public:
    static constexpr int scannedTag = -1;

    gModelSet();
    gModelSet(const gModelSet&) = delete;
    gModelSet& operator=(const gModelSet&) = delete;
    virtual ~gModelSet();

    // Empties both lists.
    virtual void onNew();
    // Finds the two lists ("<prefix>gStageUpper", "<prefix>gStageLower"),
    // 200 pixels wide, and binds their enabling rules. False when one is missing.
    virtual bool init(application* app, NUX::GUI::guiController* gui, const std::string& prefix);
    bool isInitialised() const { return initialised_; }

    // Fills both lists from the time lines of the scanned model set, then
    // selects the last entry of each (with notification).
    void buildComboList();
    // The entries' captions in the current language; the entries, their
    // values and the selection stay (nothing is notified).
    void setGuiLanguage();
    // The selection of either list changed.
    void onStageSelect(const NUX::SYSTEM::INPUT::inputEvent* event);
    // Shows one jaw's stage (tag) in the stage model set.
    void applyStage(int tag, std::uint32_t jaw);
    // Selects nothing, then the former entry again, with notification.
    void reapplySelection();
    // The combined mesh of the jaw's selected stage, or a copy of the
    // scanned mesh when the scan (or nothing) is selected.
    void getStageMesh(std::uint32_t jaw, NUX::MESH::EDITING::editMeshNode& out);

    // The tag of the selected entry (scannedTag when none is selected).
    int selectedTag(std::uint32_t jaw) const;
    NUX::GUI::combobox* combo(std::uint32_t jaw) const { return combos_[jaw & 1u]; }

    // The captions of a time line's stages, in order.
    static std::vector<NUX::wstring> stageCaptions(const timeLineDescriptor& timeLine, const applicationInterface* app);
    // The combined mesh of stage `stage` of a setup: its gingiva in
    // `gingiva`, then each tooth's mesh at the stage (an extracted tooth's
    // plug in the gingiva colour, the others in the teeth colour darkened
    // by 20), moved by its matrix, in tooth order. False (out emptied) for
    // a stage that is not in the time line.
    // The mesh tooth position i shows at a stage of a setup: the stage
    // layer's tooth, or an extracted tooth's plug (then `plug` is set), or
    // the segmented tooth when the stage has no layer; null when none.
    static const NUX::MESH::EDITING::editMeshNode* stageTooth(const setupDescriptor& setup,
                                                              const transitionModelDescriptor& stage, int i, bool& plug);
    static bool buildCombinedStageMesh(const setupDescriptor& setup, std::size_t stage, NUX::CORE::color gingiva,
                                       NUX::CORE::color teeth, NUX::MESH::EDITING::editMeshNode& out);

private:
    void bindRule(std::uint32_t jaw);
    void evaluateRule(NUX::SYSTEM::engineBase<bool>* rule);

    application* app_ = nullptr;
    bool initialised_ = false;
    std::array<NUX::GUI::combobox*, 2> combos_{};
    std::array<std::unique_ptr<NUX::SYSTEM::engineBase<bool>>, 2> rules_;
};
