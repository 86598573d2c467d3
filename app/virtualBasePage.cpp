#include "app/virtualBasePage.h"

#include "app/application.h"
#include "app/gModelSet.h"
#include "app/orthoWorkSheet.h"
#include "app/stageMeshWeld.h"
#include "app/win1.h"
#include "engine_types/mesh/algo/holeFilling.h"
#include "virtual_base/gwWizardContainerVirtualBase.h"

#include <cstdio>
#include <vector>

namespace {

// The virtual bases of the case, under the arches of its current model set.
// The case keeps them with its first model set, as it keeps the virtual-base
// matrices that every model set appended later takes from it: the set shown
// (a stage, a set appended again after the case was opened) changes, the
// bases stay.
class caseVirtualBase : public gwWizardContainerVirtualBase {
public:
    explicit caseVirtualBase(win1& owner) : gwWizardContainerVirtualBase(&owner, nullptr), owner_(owner) {}

    // The shown arch. A set appended to show a stage holds the stage's
    // gingiva, its teeth cut out, which no base can be joined to: the base
    // stands under the stage closed over (its teeth welded into the gum
    // along their common borders), or under the scan when the stage cannot
    // be closed over.
    NUX::MESH::EDITING::editMeshNode* archMesh(unsigned jaw) override
    {
        jaw &= 1u;
        orthoModelSet* first = at(0);
        orthoModelSet* set = at(currentIndex());
        if (set == nullptr || first == nullptr)
            return nullptr;
        NUX::MESH::EDITING::editMeshNode& shown = set->getMesh(jaw);
        if (set == first || shown.tag < 0)
            return &shown;
        if (closeStage(first->setups[jaw], std::size_t(shown.tag), closed_[jaw]))
            return &closed_[jaw];
        std::printf("caseVirtualBase::archMesh stage %d of jaw %u cannot be closed over; the scan is used\n",
                    int(shown.tag), jaw);
        return &first->getMesh(jaw);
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
    // The stage's gingiva with its teeth at the stage's matrices, welded
    // where a tooth's border meets the gum's (the gum's margin follows its
    // tooth) or a neighbour's; the gaps a move opens between teeth that
    // touched are closed. True when one border is left: the gum's.
    bool closeStage(const setupDescriptor& setup, std::size_t stage, NUX::MESH::EDITING::editMeshNode& out)
    {
        application* app = owner_.getApp();
        if (app == nullptr || !gModelSet::buildCombinedStageMesh(setup, stage, app->settings->gingivaColor().cV(),
                                                                 app->settings->teethColor().cV(), out))
            return false;
        weldStageBorders(out);
        std::vector<std::vector<NUX::ulong32>> loops;
        NUX::MESH::ALGO::HOLEFILLING::trivialHoleFilling(*out.getEditMesh(), loops);
        if (loops.size() > 1) {
            // The gum's border is the longest loop; the others are gaps.
            auto length = [&out](const std::vector<NUX::ulong32>& l) {
                double sum = 0;
                for (std::size_t i = 0; i < l.size(); ++i)
                    sum += (out.getEditMesh()->vPos(l[i]) - out.getEditMesh()->vPos(l[(i + 1) % l.size()])).length();
                return sum;
            };
            std::size_t gum = 0;
            for (std::size_t i = 1; i < loops.size(); ++i)
                if (length(loops[i]) > length(loops[gum]))
                    gum = i;
            loops.erase(loops.begin() + std::ptrdiff_t(gum));
            NUX::MESH::ALGO::HOLEFILLING::computeHoleFillingParams fill;
            NUX::MESH::ALGO::HOLEFILLING::fillLoops(*out.getEditMesh(), loops, fill);
            out.getEditMesh()->computeEVEF();
            loops.clear();
            NUX::MESH::ALGO::HOLEFILLING::trivialHoleFilling(*out.getEditMesh(), loops);
        }
        out.computeVertexFaceNormalizedNormals(true);
        return loops.size() == 1;
    }
    NUX::MESH::EDITING::editMeshNode closed_[2];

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
