#include "app/virtualBasePage.h"

#include "app/application.h"
#include "app/orthoWorkSheet.h"
#include "app/win1.h"
#include "virtual_base/gwWizardContainerVirtualBase.h"

namespace {

// The virtual bases of the case, under the arches of its current model set.
// The case keeps them with its first model set, as it keeps the virtual-base
// matrices that every model set appended later takes from it: the set shown
// (a stage, a set appended again after the case was opened) changes, the
// bases stay.
class caseVirtualBase : public gwWizardContainerVirtualBase {
public:
    explicit caseVirtualBase(win1& owner) : gwWizardContainerVirtualBase(&owner, nullptr), owner_(owner) {}

    NUX::MESH::EDITING::editMeshNode* archMesh(unsigned jaw) override
    {
        orthoModelSet* set = at(currentIndex());
        return set != nullptr ? &set->getMesh(jaw & 1u) : nullptr;
    }
    const baseState* storedBases() override
    {
        // A case saved before kept them with the set it showed.
        for (orthoModelSet* set : {at(0), at(currentIndex())})
            if (set != nullptr && set->hasVirtualBases)
                return &set->virtualBases;
        return nullptr;
    }
    void keepBases(const baseState& bases) override
    {
        if (orthoModelSet* set = at(0)) {
            set->virtualBases = bases;
            set->hasVirtualBases = true;
        }
    }

private:
    std::size_t currentIndex()
    {
        application* app = owner_.getApp();
        return app != nullptr ? app->getOrthoWorkSheet()->currentModelSet.cV() : 0;
    }
    orthoModelSet* at(std::size_t i)
    {
        application* app = owner_.getApp();
        if (app == nullptr)
            return nullptr;
        orthoWorkSheet* sheet = app->getOrthoWorkSheet();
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
