/*
 * Connects the staging page to the open case through callbacks. Once the base has built its
 * widgets, widgetsInit fills the page's caseAccess with functions that reach the setups, the
 * presets, the work page and the stage lists. They look these up when called, so a case opened
 * later is found without binding again.
 */
#include "app/timeLineContainer.h"

#include "app/application.h"
#include "app/applicationSettings.h"
#include "app/gSetup.h"
#include "app/gwWork.h"
#include "app/modelBuilderSettings.h"
#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "app/win1.h"
#include "setup/gwTimeLine.h"

namespace {

class timeLineContainer : public gwWizardContainerTimeLine, public timeLinePage {
  public:
    explicit timeLineContainer(win1& window) : gwWizardContainerTimeLine(&window, nullptr), window_(window) {}
    void setCurrentJaw(std::uint32_t j) override { jaw = j & 1u; }
    bool checkSetupReady(bool quiet) override { return gwWizardContainerTimeLine::checkSetupReady(quiet); }

  protected:
    bool widgetsInit() override
    {
        // The base must succeed first, because page is used below without a null test.
        if (!gwWizardContainerTimeLine::widgetsInit())
            return false;
        application* app = window_.getApp();
        timeLineCase& c = page->caseAccess;
        c.setupOf = [app](std::uint32_t j) -> setupDescriptor* {
            orthoWorkSheet* sheet = app->getOrthoWorkSheet();
            return sheet->modelSets.empty() ? nullptr : &sheet->orthoSet(0)->setups[j & 1u];
        };
        c.presets = [app](std::vector<namedStagingLimits>& presets, NUX::wstring& chosen) {
            // The default configuration is saved before the read, so that the read can find it.
            modelBuilderSettings::saveDefaultConfiguration(app);
            std::vector<modelBuilderSettings::modelBuilderConfigurationDescriptor> read;
            std::vector<NUX::wstring> names;
            modelBuilderSettings::readConfiguration(app, read, names);
            presets.clear();
            // The shorter list sets the end: three configurations with two names give two presets.
            for (std::size_t i = 0; i < read.size() && i < names.size(); ++i)
                presets.push_back({names[i], {read[i].rot, read[i].tra}});
            chosen = app->getSettings()->modelsBuilder.defaultConfigurationName;
        };
        win1* w = &window_;
        // The work page lets go of the stage meshes staging replaces.
        c.releaseStages = [w](std::uint32_t) {
            // The work page may not exist, so it is asked for at the time of the call.
            if (gwWork* work = w->getWorkPage())
                work->onNew();
        };
        // The stage lists are built again when the work page shows.
        c.stagesChanged = [w](std::uint32_t) {
            if (gSetup* setup = w->getSetup()) {
                setup->modelSet.onNew();
                setup->reevaluateRules();
            }
        };
        return true;
    }

  private:
    win1& window_;
};

} // namespace

gWinInterface* makeTimeLineContainer(win1& window)
{
    return new timeLineContainer(window);
}
