// The aligner design library's main class as the program holds it, and the
// wizard containers of its three pages: aligners (state 1401), bracket
// templates (1501) and jig templates (1601). The main window embeds one
// trayloom by value and calls widgetsInit in step 0 of its initialisation;
// its setup and model-set panels wait for the end of that initialisation
// (waitInitDone) before they go on.
//
// widgetsInit creates the three containers for the main window (they are
// appended to its container list, which registers them) and, in the given
// panel, the library's tool bar from trayloom.nui under "trayloom_": the item
// gAlignerDesign (opens the aligner page), the check item gAlignerShow (the
// program's show-aligners toggle) and the button group gAlignerPages with
// gAligner, gBracketTemplate, gJigTemplate. The items are enabled on
// the work page while the program is not busy (and while the two optional
// fields given to widgetsInit are true); the check item also not while an
// animation plays.
//
// Copies share the containers, the items and the init-done event: a copy
// made before the initialisation sees it end.
#pragma once

#include "framework_types/gui/gwWizardContainer.h"

#include "engine_types/system/engineBase.h"
#include "engine_types/system/fieldBase.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace NUX::OS {
class event;
}
namespace NUX::GUI {
class buttongroup;
class item;
class panel;
}
class applicationInterface;

namespace NUX::CLEAR_ALIGNER {

class clearAlignerDescriptor;
class gwClearAlignerDrawPolylineInterface;

// The container of one aligner page kind: its Next computes (the page's
// onNext); it keeps the setup's descriptor the page writes into (target,
// set by the command that opens the page) and the one the page edits.
class gwWizardContainerClearAligner : public gwWizardContainer {
public:
    static constexpr NUX::ulong32 alignerState = 1401, bracketTemplateState = 1501, jigTemplateState = 1601;
    static constexpr int alignerTitle = 9381, bracketTemplateTitle = 9382, jigTemplateTitle = 9383;

    gwWizardContainerClearAligner(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball,
                                  const std::string& name = "gwWizardContainerClearAligner",
                                  NUX::ulong32 state = alignerState, int title = alignerTitle);
    ~gwWizardContainerClearAligner() override;

    void setGuiLanguage() override;
    void show() override;
    bool update() override;
    void onNew() override;
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;

    // The text number of the container's title.
    int titleText;
    // The name of the page kind (the descriptor element it edits).
    std::string kindName;
    // The container's only page (null for a kind whose page is not built).
    gwClearAlignerDrawPolylineInterface* page = nullptr;
    // Not owned: the setup's descriptor of the page's kind.
    clearAlignerDescriptor* targetDescriptor = nullptr;
    // Owned: what the page edits; made anew each time the page is shown.
    std::unique_ptr<clearAlignerDescriptor> workingDescriptor;

protected:
    bool widgetsInit() override;
    // Each time the container's state becomes the current one, its page
    // is shown (loaded from the target descriptor).
    void evaluateShown(NUX::SYSTEM::engineBase<bool>* rule);
    std::unique_ptr<gwClearAlignerDrawPolylineInterface> ownedPage_;
    NUX::SYSTEM::engineBase<bool> shownRule_;
    bool wasShown_ = false;
};

class gwWizardContainerClearAlignerBracketTemplate : public gwWizardContainerClearAligner {
public:
    gwWizardContainerClearAlignerBracketTemplate(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball);

protected:
    bool widgetsInit() override;
};

class gwWizardContainerClearAlignerJigTemplate : public gwWizardContainerClearAligner {
public:
    gwWizardContainerClearAlignerJigTemplate(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball);

protected:
    bool widgetsInit() override;
};

class trayloom {
public:
    using flagField = NUX::SYSTEM::engineBase<bool>;
    static constexpr std::chrono::seconds defaultInitWait{60};
    static constexpr int designText = 9384, designTipText = 9385, showText = 11603, alignerText = 383;

    // No containers or items yet; the init-done event is not set.
    trayloom();
    trayloom(const trayloom& other) = default;
    trayloom& operator=(const trayloom& other) = default;
    // The containers go with the last copy.
    virtual ~trayloom();

    // Creates the three containers (appended to `containers`) and the tool
    // bar in `panel`, binds the items, and as its last step sets the
    // init-done event. False (event still set, so nobody waits for ever)
    // when the panel is null or the tool bar cannot be loaded.
    bool widgetsInit(applicationInterface* application, NUX::SYSTEM::winBase* parent, NUX::GUI::panel* panel,
                     std::vector<gWinInterface*>& containers, NUX::CAM::trackballNode* trackball,
                     flagField* firstEnabler, flagField* secondEnabler);
    // Back to a new case: every container's onNew.
    void onNew();
    // The program's check before a page opens (page 0 aligner, 1 bracket
    // template, 2 jig template): the items call it instead of asking for
    // the page's state directly.
    void setPageOpener(std::function<void(int page)> opener);
    void setGuiLanguage();
    // Waits until widgetsInit has finished; false after `timeout` (one
    // diagnostic line), so a caller whose initialisation never runs is not
    // blocked for ever.
    bool waitInitDone(std::chrono::milliseconds timeout = defaultInitWait);
    bool isInitDone() const;

    applicationInterface* getApplication() const { return application_; }
    gwWizardContainerClearAligner* getAlignerContainer() const { return aligner_; }
    gwWizardContainerClearAligner* getBracketTemplateContainer() const { return bracketTemplate_; }
    gwWizardContainerClearAligner* getJigTemplateContainer() const { return jigTemplate_; }
    NUX::GUI::buttongroup* getButtonGroup() const { return buttonGroup_; }
    NUX::GUI::item* getDesignItem() const { return designItem_; }
    NUX::GUI::item* getCheckItem() const { return checkItem_; }
    NUX::GUI::item* getPageItem(int i) const { return pageItems_[i]; }

private:
    // What the copies share: the event and the containers they own.
    struct shared;

    applicationInterface* application_ = nullptr;
    gwWizardContainerClearAligner* aligner_ = nullptr;
    gwWizardContainerClearAligner* bracketTemplate_ = nullptr;
    gwWizardContainerClearAligner* jigTemplate_ = nullptr;
    NUX::GUI::buttongroup* buttonGroup_ = nullptr;
    NUX::GUI::item* designItem_ = nullptr;
    NUX::GUI::item* checkItem_ = nullptr;
    std::shared_ptr<shared> shared_;
    NUX::GUI::item* pageItems_[3] = {nullptr, nullptr, nullptr};
    flagField* firstEnabler_ = nullptr;
    flagField* secondEnabler_ = nullptr;
};

} // namespace NUX::CLEAR_ALIGNER
