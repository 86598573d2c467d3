#include "app/measuresPages.h"

#include "analysis/gwGWizardContainerMeasures.h"
#include "app/application.h"
#include "app/orthoWorkSheet.h"
#include "app/win1.h"

namespace {

// The global measures of the case's current model set.
class caseGlobalMeasures : public gwGWizardContainerMeasures {
public:
    explicit caseGlobalMeasures(win1& owner) : gwGWizardContainerMeasures(&owner, nullptr), owner_(owner) {}

    measuresDescription* storedMeasures() override
    {
        orthoModelSet* set = current();
        return set != nullptr ? &set->freeMeasures : nullptr;
    }
    NUX::MESH::EDITING::editMeshNode* archMesh(unsigned int arch) override
    {
        orthoModelSet* set = current();
        return set != nullptr ? &set->getMesh(arch & 1u) : nullptr;
    }

private:
    orthoModelSet* current()
    {
        application* app = owner_.getApp();
        if (app == nullptr)
            return nullptr;
        orthoWorkSheet* sheet = app->getOrthoWorkSheet();
        const std::size_t i = sheet->currentModelSet.cV();
        return i < sheet->modelSets.size() ? sheet->orthoSet(i) : nullptr;
    }
    win1& owner_;
};

} // namespace

void registerMeasuresPages()
{
    static const bool registered = [] {
        win1::registerInitStep(14, [](win1& w) -> gWinInterface* {
            return static_cast<gwWizardContainer*>(new caseGlobalMeasures(w));
        });
        return true;
    }();
    (void)registered;
}
