// The wizard page container: one workflow state of the program. It holds
// the pages (gwAppWindowInterface) of that state, shows itself while the
// state manager's "CURRENT_STATE" equals its own state number, and moves to
// its previous, next or cancel state with its Prev, Next and Cancel items.
// A neighbour state of 2147483647 does not exist: its item is never enabled.
// Every item is disabled while "BUSY".
//
// Its widgets come from gwWizardContainer.nui, loaded under the prefix
// "<name>_" with the container as parent: gPanelForm, gTitle, gCommandPanel,
// gCommand (where pages and derived containers put their widgets),
// gWizardPanel, gPrev, gNext, gCancel. widgetsInit binds the three items'
// clicks to the virtual onPrev, onNext and onCancel, so a derived container
// overrides those and binds nothing again.
#pragma once

#include "framework_types/applicationStateManagerInterface.h"
#include "framework_types/gui/winInterface.h"

#include "engine_types/system/engineBase.h"
#include "engine_types/system/sharedPointer.h"

#include <string>
#include <vector>

namespace NUX::GUI {
class widgetgroup;
class menu;
}

class gwWizardContainer : public gWinInterface {
public:
    using state = NUX::ulong32;
    static constexpr state noState = applicationStateManagerInterface::STATE_NONE; // 2147483647

    gwWizardContainer(NUX::SYSTEM::winBase* parent, const std::string& name, NUX::CAM::trackballNode* trackball);
    // Shares the delegate handle, copies the four states and the pointers.
    gwWizardContainer(const gwWizardContainer& other);
    gwWizardContainer& operator=(const gwWizardContainer& other);
    ~gwWizardContainer() override;

    bool init() override;
    void setGuiLanguage() override;
    void resizeUpdate() override;
    bool update() override;
    void show() override;
    // Back to a new case: every page's onNew.
    void onNew() override;
    void setMagnify(CAM_MAGNIFY_MODE mode) override;
    void setMagnify(float factor) override;
    void setTrackBallReset() override;
    const std::vector<gwAppWindowInterface*>* getvChild() const override { return &children_; }
    virtual void setView(CAM_VIEW_MODE mode);
    using winInterface::setView;
    virtual void refreshGui();
    virtual void setCommandHide();
    virtual void setCommandWidthMinMax(float minWidth, float maxWidth);
    virtual void setCommandWidth(float width);
    virtual float getCommandWidth();
    virtual void showWizardPanel(bool show);
    // Runs before Next changes the state; nothing here.
    virtual void endNext() {}
    // Prev and Next ask the state manager for the neighbour state (taking
    // effect at the next pass of the main loop). Cancel asks the user with
    // a Yes/No question whose default is No; on Yes the container and its
    // pages go back to new (onNew) and the cancel state is asked for.
    virtual void onPrev(const NUX::SYSTEM::INPUT::inputEvent* event);
    virtual void onNext(const NUX::SYSTEM::INPUT::inputEvent* event);
    virtual void onCancel(const NUX::SYSTEM::INPUT::inputEvent* event);

    // The window part: a container is not dragged.
    void onMouseDragEnter(const NUX::SYSTEM::INPUT::inputEvent*) override {}
    void onMouseDrag(const NUX::SYSTEM::INPUT::inputEvent*) override {}
    void onMouseDragLeave(const NUX::SYSTEM::INPUT::inputEvent*) override {}

    void setMyState(state my) { myState = my; }
    // Writes previous, next, cancel, then my state: listeners of my state
    // see the neighbours already set.
    void setMyState(state prev, state next, state cancel, state my)
    {
        prevState = prev;
        nextState = next;
        cancelState = cancel;
        myState = my;
    }
    void setMyPrevState(state s) { prevState = s; }
    void setMyNextState(state s) { nextState = s; }
    void setMyCancelState(state s) { cancelState = s; }
    state getMyState() const { return static_cast<state>(myState); }
    state getMyPrevState() const { return static_cast<state>(prevState); }
    state getMyNextState() const { return static_cast<state>(nextState); }
    state getMyCancelState() const { return static_cast<state>(cancelState); }

    NUX::GUI::widgetgroup* getCommand() const { return command_; }
    NUX::GUI::panel* getCommandPanel() const { return commandPanel_; }
    NUX::GUI::panel* getPanelForm() const { return panelForm_; }
    NUX::GUI::item* getPrev() const { return prev_; }
    NUX::GUI::item* getNext() const { return next_; }
    NUX::GUI::item* getCancel() const { return cancel_; }
    NUX::GUI::label* getTitle() const { return title_; }
    // The page shown now: the first visible page, null when none.
    gwAppWindowInterface* getCurrentChild() const;
    const std::string& getName() const { return name_; }
    // Adds a page (not owned) under the command area; the page's owner is set.
    void addChild(gwAppWindowInterface* page);
    // The title shown above the pages.
    void setTitle(const NUX::wstring& caption);

    // Text numbers of the Cancel question.
    static constexpr int cancelQuestionText = 9104;

    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> delegateHandle;
    NUX::SYSTEM::fieldBase<NUX::ulong32> myState{0};
    NUX::SYSTEM::fieldBase<NUX::ulong32> prevState{noState};
    NUX::SYSTEM::fieldBase<NUX::ulong32> nextState{noState};
    NUX::SYSTEM::fieldBase<NUX::ulong32> cancelState{0};

protected:
    bool widgetsInit() override;
    // The tail of a one-page container's widgetsInit: adds the page, builds the
    // container's widgets under the title `titleText`, then initialises the page.
    template <class Page>
    bool widgetsInitWithPage(Page& page, int titleText)
    {
        addChild(&page);
        if (!gwWizardContainer::widgetsInit())
            return false;
        setTitle(text(titleText));
        page.markInitialised();
        return page.init();
    }
    void onCommandGuiRefresh(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onMouseMove(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onMouseMoveLeave(const NUX::SYSTEM::INPUT::inputEvent* event);

    std::vector<gwAppWindowInterface*> children_;

private:
    void wireRules();
    void evaluateVisible(NUX::SYSTEM::engineBase<bool>* rule);
    void evaluateItem(NUX::SYSTEM::engineBase<bool>* rule);
    void requestState(state s);

    std::string name_;
    float commandMinWidth_ = 240.0f, commandMaxWidth_ = 600.0f;
    bool hover_ = false;
    NUX::GUI::widgetgroup* command_ = nullptr;
    NUX::GUI::panel* commandPanel_ = nullptr;
    NUX::GUI::label* title_ = nullptr;
    NUX::GUI::menu* wizardPanel_ = nullptr;
    NUX::GUI::item* prev_ = nullptr;
    NUX::GUI::item* next_ = nullptr;
    NUX::GUI::item* cancel_ = nullptr;
    NUX::GUI::panel* panelForm_ = nullptr;
    // The enabling rules: visible while CURRENT_STATE equals my state; each
    // item while its neighbour exists and the application is not busy.
    NUX::SYSTEM::engineBase<bool> visibleRule_, prevRule_, nextRule_, cancelRule_;
};
