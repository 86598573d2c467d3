#include "app/virtualBasePage.h"

#include "app/application.h"
#include "app/orthoWorkSheet.h"
#include "app/win1.h"
#include "virtual_base/gwWizardContainerVirtualBase.h"

namespace {

// The virtual bases of the case's current model set.
class caseVirtualBase : public gwWizardContainerVirtualBase {
public:
    explicit caseVirtualBase(win1& owner) : gwWizardContainerVirtualBase(&owner, nullptr), owner_(owner) {}

    NUX::MESH::EDITING::editMeshNode* archMesh(unsigned jaw) override
    {
        orthoModelSet* set = current();
        return set != nullptr ? &set->getMesh(jaw & 1u) : nullptr;
    }
    const baseState* storedBases() override
    {
        orthoModelSet* set = current();
        return set != nullptr && set->hasVirtualBases ? &set->virtualBases : nullptr;
    }
    void keepBases(const baseState& bases) override
    {
        if (orthoModelSet* set = current()) {
            set->virtualBases = bases;
            set->hasVirtualBases = true;
        }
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

void registerVirtualBasePage()
{
    static const bool registered = [] {
        win1::registerInitStep(14, [](win1& w) -> gWinInterface* {
            return static_cast<gwWizardContainer*>(new caseVirtualBase(w));
        });
        return true;
    }();
    (void)registered;
}
