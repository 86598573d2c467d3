/*
 * Keeps the designer's job in step with the case shown in the main window. An init step creates
 * the host, hands the designer pointers to the host's job and preparedTeeth field, and offers the
 * resulting pages to the window. From then on a rule bound to the application's current state
 * drives the work: onStateChanged compares the new state with lastState_, saves when a design step
 * is left, and loads in state 0 when the treatment path differs from loadedCase_. That path thus
 * serves both as file location and as the key of the loaded case.
 */
#include "app/restorationHost.h"

#include "app/application.h"
#include "app/orthoWorkSheet.h"
#include "app/win1.h"
#include "restoration/shell/gwChooseWork.h"
#include "framework_types/gui/gwWizardContainer.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/widgetKinds.h"
#include "framework_types/modelSet.h"
#include "framework_types/workSheet.h"
#include "platform/os/osText.h"

#include <cstdio>
#include <system_error>

namespace {

// Going from 505 to 1087 stays within the design steps, while 505 to 0 leaves them.
bool designerState(NUX::ulong32 s) { return (s >= 500 && s <= 509) || s == 1087; }

} // namespace

// The application must exist by now, because its folder is read in the initialiser list.
restorationHost::restorationHost(win1& window)
    : gwAppWindowInterface(&window, nullptr, CAM_MODE_FIXED), window_(window),
      settings_(NUX::OS::toUtf8(window.getApp()->getApplicationFolder()))
{
    NUX::GUI::window::setName(u"restorationHost");
    settings_.readFromXmlFile();
}

restorationHost::~restorationHost()
{
    // The delegate carries this, so it is dropped before the rule is disconnected and cannot call
    // into a host being destroyed.
    stateRule_.evaluationDelegate = {};
    stateRule_.disconnect();
}

bool restorationHost::widgetsInit()
{
    setVisible(false);
    application* app = window_.getApp();
    if (app != nullptr && app->stateManager != nullptr) {
        using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
        stateRule_.addEntry("CURRENT_STATE", static_cast<link*>(&app->stateManager->currentState));
        stateRule_.evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
            this, NUX::SYSTEM::stubOf<&restorationHost::onStateChanged>, NUX::SYSTEM::toArgument(&stateRule_)));
        // Asks for a first evaluation at once, so the host takes in the current state instead of
        // waiting for the next change.
        stateRule_.setDirty();
        stateRule_.evaluate();
    }
    return gwAppWindowInterface::widgetsInit();
}

void restorationHost::setGuiLanguage() { designer_.setGuiLanguage(); }

void restorationHost::onNew()
{
    designer_.onNew();
    // An empty key differs from the path of any open sheet, so the next evaluation in state 0
    // reads the job again even for the same case.
    loadedCase_.clear();
    preparedTeeth = false;
}

NUX::wstring restorationHost::treatmentPath() const
{
    application* app = window_.getApp();
    orthoWorkSheet* sheet = app != nullptr ? app->getOrthoWorkSheet() : nullptr;
    // Without a sheet the path is empty; with a sheet that has neither a packed path nor a case
    // folder it is "/treatment.xml". saveCaseJob refuses both.
    if (sheet == nullptr)
        return {};
    return NUX::OS::fromUtf8(jobFolderOf(NUX::OS::toUtf8(sheet->packedCasePath),
                                         sheet->getOriginalModelSet() != nullptr
                                             ? NUX::OS::toUtf8(sheet->getOriginalModelSet()->getCasePath())
                                             : std::string())
                                 .string()) +
           u"/" + NUX::OS::fromUtf8(treatmentFileName);
}

std::filesystem::path restorationHost::jobFolderOf(const std::string& packedCase, const std::string& caseFolder)
{
    // The packed case takes precedence. "/cases/a1.ortho" gives "/cases/a1_pontica", and the
    // folder "/cases/a1" gives "/cases/a1/pontica". Only the last extension is dropped, so
    // "a1.v2.ortho" becomes "a1.v2_pontica".
    if (!packedCase.empty()) {
        std::filesystem::path p(packedCase);
        return p.parent_path() / (p.stem().string() + jobFolderSuffix);
    }
    if (caseFolder.empty())
        return {};
    return std::filesystem::path(caseFolder) / "pontica";
}

void restorationHost::loadCaseJob()
{
    const NUX::wstring path = treatmentPath();
    // Noted before the read, so a case whose file is absent or unreadable is not tried again on
    // each evaluation in state 0.
    loadedCase_ = path;
    designer_.onNew();
    // Stays false unless the file is read, which leaves preparedTeeth false for a case without a
    // job.
    bool prepared = false;
    if (std::filesystem::exists(NUX::OS::toUtf8(path)) && job_.readFromXmlFile(&settings_.toothSettings, path)) {
        NUX::PONTICA::treatment::sceneUpdate none;
        application* app = window_.getApp();
        // Keeps the trailing slash: "/cases/a1_pontica/treatment.xml" gives "/cases/a1_pontica/".
        NUX::wstring folder = path.substr(0, path.find_last_of(u"/\\") + 1);
        job_.loadAll(app, folder, none);
        prepared = jobHasPreparedTeeth();
    }
    preparedTeeth = prepared;
}

bool restorationHost::jobHasPreparedTeeth() const
{
    // Goes through 2 jaws of 16 positions, 32 teeth at most, and stops at the first that needs a
    // margin line.
    for (std::uint64_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint64_t p = 0; p < 16; ++p)
            if (job_.tooth(jaw, p)->needToComputeMarginline())
                return true;
    return false;
}

bool restorationHost::saveCaseJob()
{
    const NUX::wstring path = treatmentPath();
    if (path.empty() || path == u"/" + NUX::OS::fromUtf8(treatmentFileName))
        return false;
    std::error_code ec;
    // The error_code overload reports failure without throwing. The code is not examined; the
    // result rests on the write that follows.
    std::filesystem::create_directories(std::filesystem::path(NUX::OS::toUtf8(path)).parent_path(), ec);
    const bool written = job_.writeToXmlFile(path);
    if (!written)
        std::printf("restorationHost::saveCaseJob %s could not be written\n", NUX::OS::toUtf8(path).c_str());
    return written;
}

void restorationHost::onStateChanged(NUX::SYSTEM::engineBase<bool>* rule)
{
    application* app = window_.getApp();
    // A missing application or state manager counts as state 0.
    const NUX::ulong32 state = app != nullptr && app->stateManager != nullptr ? app->stateManager->currentState.cV() : 0;
    rule->setValue(state == 0);
    // Leaving a design step: what it wrote into the job goes into the case.
    if (designerState(lastState_) && !designerState(state)) {
        // Runs before the reload check below, which may replace the contents of job_.
        saveCaseJob();
        // The work-type page may have given or taken prepared teeth.
        preparedTeeth = jobHasPreparedTeeth();
    }
    // The work page shows a case: its job, read once per case.
    if (state == 0 && treatmentPath() != loadedCase_)
        loadCaseJob();
    // Updated last, because the test for leaving a design step needs the previous state.
    lastState_ = state;
}

void registerRestorationHost()
{
    // The function-local static runs the lambda on the first call only, so repeated calls do not
    // register the step again.
    static const bool registered = [] {
        win1::registerInitStep(24, [](win1& w) -> gWinInterface* {
            auto* host = new restorationHost(w);
            // The work-type page: the host's material settings and the main
            // window's stumps holder.
            host->designer().setContainerFactory(
                0, [host, &w](NUX::SYSTEM::winBase* window, NUX::PONTICA::treatment* job,
                              NUX::CAM::trackballNode*) -> gwWizardContainer* {
                    // The page receives addresses inside the host and the main window, so both
                    // must outlive it.
                    return new NUX::PONTICA::gwWizardContainerChooseWork(window, job, &host->toothSettings(),
                                                                         &w.stumpsHolder);
                });
            std::vector<gWinInterface*> containers;
            NUX::GUI::guiController* gui = w.getGuiController();
            NUX::GUI::tab* tabs = gui != nullptr ? gui->getTab("gTab") : nullptr;
            // The designer works on the host's own job and preparedTeeth through these pointers,
            // so changes on either side are seen by the other. The loop below then goes through
            // the pages collected in containers.
            host->designer().widgetsInit(w.getApp(), &w, &host->job(), nullptr, containers, tabs, w.getTrackball(),
                                         &host->preparedTeeth);
            for (gWinInterface* c : containers) {
                const auto* container = static_cast<const gwWizardContainer*>(c);
                // A page the window does not adopt is also dropped from the designer, so the two
                // agree on which pages exist.
                if (!w.adoptPage(c))
                    host->designer().forgetContainer(container);
            }
            host->designer().setGuiLanguage();
            return host;
        });
        return true;
    }();
    (void)registered;
}
