// The restoration designer: its tab with the step toolbar in the host's
// window, one wizard container per design state, the click handlers that
// enter the steps and the walk forward and back through the workflow that
// skips the steps with nothing to do for the job.
//
// States: 500 work-type choice, 1087 sculpt, 501 margin line, 502 insertion
// direction, 503 interface, 504 placement correction, 505 adaption, 507
// shrinking, 508 connection, 509 merging (there is no 506). The toolbar asks
// for a state only while "CURRENT_STATE" is 0, "BUSY" is false and the
// host's flag (the case has prepared teeth) is true (the work-type choice,
// which gives a job its prepared teeth, needs no flag); a step whose page this
// build lacks keeps its item disabled and says so in its tool tip.
#pragma once

#include "restoration/job/exportJob.h"
#include "restoration/job/treatment.h"

#include "engine_types/system/engineBase.h"
#include "engine_types/system/fieldBase.h"
#include "platform/os/osTypes.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class applicationInterface;
class gWinInterface;
class gwWizardContainer;
namespace NUX::GUI {
class item;
class panel;
class tab;
class widget;
class guiController;
}
namespace NUX::SYSTEM {
class winBase;
}
namespace NUX::SYSTEM::INPUT {
class inputEvent;
}
namespace NUX::CAM {
class trackballNode;
}

namespace NUX::PONTICA {

class winExport;

class pontica {
public:
    using APPLICATION_STATE = NUX::ulong32;
    static constexpr NUX::ulong32 noState = 2147483647;
    static constexpr int containerCount = 10;
    // Container index -> its own state (the order of delegateInit).
    static constexpr std::array<NUX::ulong32, containerCount> stateOfIndex{500, 1087, 501, 502, 503,
                                                                           504, 505, 507, 508, 509};
    // Creates the container of one index with the main window, the job and
    // the camera; null when this build has none.
    using containerFactory =
        std::function<gwWizardContainer*(SYSTEM::winBase* window, treatment* job, CAM::trackballNode* camera)>;

    pontica();
    pontica(const pontica&) = delete;
    pontica& operator=(const pontica&) = delete;
    virtual ~pontica();

    // Once, on the GUI thread: the tab and its toolbar, then the ten
    // containers (appended to `windows`; the host attaches and owns them).
    // `hostFlag` (may be null: always true) enables the toolbar together
    // with state 0 and not BUSY. Returns widgetsEngineInit's answer.
    bool widgetsInit(applicationInterface* application, SYSTEM::winBase* window, treatment* job, GUI::panel* panel,
                     std::vector<gWinInterface*>& windows, GUI::tab* tab, CAM::trackballNode* camera,
                     SYSTEM::fieldBase<bool>* hostFlag);
    // Captions and tool tips; nothing before widgetsInit.
    void setGuiLanguage();
    // The job and every container back to new; nothing before widgetsInit.
    void onNew();
    int getTabIndex() const { return tabIndex_; }
    APPLICATION_STATE getNextState(APPLICATION_STATE state);
    APPLICATION_STATE getPrevState(APPLICATION_STATE state);

    // A step of a later part of the designer: the factory of its container
    // index (2 margin line ... 9 merging, 0 choose work, 1 sculpt).
    static void registerContainer(int index, containerFactory factory);
    // This designer's own factory for an index (before widgetsInit), in
    // place of the registered one; an empty factory leaves the index empty.
    void setContainerFactory(int index, containerFactory factory) { ownFactories_[index] = std::move(factory); }

    gwWizardContainer* getContainer(int index) const
    {
        return index >= 0 && index < containerCount ? containers_[index] : nullptr;
    }
    gwWizardContainer* containerOfState(NUX::ulong32 state) const;
    // The host could not attach the container (and deleted it): its step
    // counts as missing from then on.
    void forgetContainer(const gwWizardContainer* container);
    // The toolbar item of a container index (null before widgetsInit).
    GUI::item* getItem(int index) const
    {
        return index >= 0 && index < containerCount ? items_[index] : nullptr;
    }
    treatment* getJob() const { return job_; }
    applicationInterface* getApplication() const { return application_; }

    // The toolbar's click handlers (each sets its container's four states,
    // asks the step where the table names a test, then enters the state).
    void onChooseWork(const SYSTEM::INPUT::inputEvent* event);
    void onMarginline(const SYSTEM::INPUT::inputEvent* event);
    void onInsertionDirection(const SYSTEM::INPUT::inputEvent* event);
    void onInterface(const SYSTEM::INPUT::inputEvent* event);
    void onPlacementCorrection(const SYSTEM::INPUT::inputEvent* event);
    void onAdaption(const SYSTEM::INPUT::inputEvent* event);
    void onShrinking(const SYSTEM::INPUT::inputEvent* event);
    void onConnection(const SYSTEM::INPUT::inputEvent* event);
    void onMerging(const SYSTEM::INPUT::inputEvent* event);
    void onSculpt(const SYSTEM::INPUT::inputEvent* event);
    // The export items: with a merged restoration in the job the export
    // window opens (else text 554); its Export asks for the folder or the
    // archive on the GUI thread, writes on a worker (BUSY meanwhile) and
    // shows what was written, or every failure, on the GUI thread.
    void onExportSTL(const SYSTEM::INPUT::inputEvent* event);
    void onExportZIP(const SYSTEM::INPUT::inputEvent* event);
    void runExportWindow(int type);
    void startExport(winExport* window);
    // The export window of the last export command (null before).
    winExport* getExportWindow() const { return exportWindow_.get(); }
    GUI::item* getExportItem(int type) const { return type == 0 || type == 1 ? exportItems_[type] : nullptr; }
    // Waits for a running export and shows its report (tests).
    void waitExport();
    const exportReport& lastExportReport() const { return exportReport_; }

    // Text numbers of the designer's own captions.
    static constexpr int tabText = 710, notBuiltText = 8900, firstCaptionText = 9900;
    static constexpr int exportCaptionText = 10528, exportToolTipText = 10530, folderTitleText = 9,
                         writtenText = 10, zipTitleText = 10532, zipFailedText = 10527, writeFailedText = 10533;

protected:
    bool widgetsEngineInit();
    void delegateInit(int index, GUI::panel* panel, std::vector<gWinInterface*>& windows, CAM::trackballNode* camera);
    void delegateWizardContainerInit(gwWizardContainer* container, GUI::panel* panel,
                                     std::vector<gWinInterface*>& windows);

private:
    static std::map<int, containerFactory>& factories();
    // The page of container `index` agrees to show (false when it is missing).
    bool possible(int index, bool report);
    void enter(int index, NUX::ulong32 prev, NUX::ulong32 next, NUX::ulong32 cancel, bool test);
    void evaluateItem(SYSTEM::engineBase<bool>* rule);
    void evaluateExport(SYSTEM::engineBase<bool>* rule);
    void exportDone();

    applicationInterface* application_ = nullptr;
    SYSTEM::winBase* window_ = nullptr;
    treatment* job_ = nullptr;
    SYSTEM::fieldBase<bool>* hostFlag_ = nullptr;
    GUI::guiController* gui_ = nullptr;
    GUI::widget* group_ = nullptr;
    int tabIndex_ = -1;
    std::array<gwWizardContainer*, containerCount> containers_{};
    std::array<GUI::item*, containerCount> items_{};
    std::array<std::unique_ptr<SYSTEM::engineBase<bool>>, containerCount> rules_{};
    std::map<int, containerFactory> ownFactories_;
    std::array<GUI::item*, 2> exportItems_{};
    std::array<std::unique_ptr<SYSTEM::engineBase<bool>>, 2> exportRules_{};
    exportJob exporter_;
    std::unique_ptr<winExport> exportWindow_;
    std::thread exportThread_;
    exportReport exportReport_;
    bool exportToZip_ = false;
    bool exportPending_ = false;
    wstring exportTarget_;
};

} // namespace NUX::PONTICA
