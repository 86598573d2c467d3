// The show-attributes panel of the setup tab: eight toggles (attachments,
// brackets, bracket keys, jigs, 3D labels, teeth and arch, bone, face), each
// mirroring one show value of the application settings that the work page's
// scene follows; the aligner library's toggle, when present, is the ninth.
#pragma once

#include "engine_types/system/engineBase.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace NUX::GUI {
class guiController;
class widget;
}
namespace NUX::SYSTEM::INPUT {
class inputEvent;
}
class application;

class gShowAttrib {
public:
    static constexpr int itemCount = 8;

    gShowAttrib();
    gShowAttrib(const gShowAttrib&) = delete;
    gShowAttrib& operator=(const gShowAttrib&) = delete;
    virtual ~gShowAttrib();

    // Every toggle to its default (attachments, brackets, labels, teeth and
    // arch, bone on; bracket keys, jigs, face, aligners off), stored in the
    // settings; index 0 becomes the group's selection.
    virtual void onNew();
    // Finds the check boxes "<prefix>gShowAttachments"... and binds their
    // clicks. False when one is missing.
    virtual bool init(application* app, NUX::GUI::guiController* gui, const std::string& prefix);
    virtual void setGuiLanguage();
    // Each item enabled in the states of its row of the table (not by BUSY).
    void bindConditions();

    // Flips the toggle at index 0..8 and stores it; other indices do nothing.
    void toggleItem(int index);
    // A click on one of the toggles flips it; any other source is ignored.
    void onItemClick(const NUX::SYSTEM::INPUT::inputEvent* event);
    // Switch a display on (nothing when its setting is already on).
    void toggleAttachments();
    void toggleBrackets();
    void toggleNumbers();
    void toggleTeethAndArch();
    void toggleAligners();

    // The aligner library's toggle, the ninth item (null while there is
    // none). An item's state is its checked flag.
    NUX::GUI::widget* alignerItem = nullptr;
    NUX::GUI::widget* getItem(int index) const;
    int getSelectedIndex() const { return selectedIndex_; }
    // Whether the item at `index` is enabled in `state` (the table).
    static bool enabledIn(int index, std::uint32_t state);

private:
    // Flips the item's checked flag (unless the click already did), then
    // stores it in its setting.
    void flip(int index, bool clicked);
    void switchOn(int index);
    void evaluateRule(NUX::SYSTEM::engineBase<bool>* rule);

    application* app_ = nullptr;
    std::array<NUX::GUI::widget*, itemCount> items_{};
    std::array<std::unique_ptr<NUX::SYSTEM::engineBase<bool>>, itemCount> rules_;
    int selectedIndex_ = 0;
};
