/*
 * Connects the measuring, articulator, occlusion and jaw motion pages to the open case. Each class
 * here derives from a page container and overrides its hooks, which look the work sheet up through
 * the window's application at every call and hand out pointers straight into the case's data, or
 * null where there is no application or model set. The occlusion and motion pages share
 * caseArchModels to gather meshes, and a stageWatch that tells them when the stage lists change.
 * registerMeasuresPages hands the window a factory per page; kestrelProgram calls it before it
 * creates the window.
 */
#include "app/measuresPages.h"

#include "analysis/gwGWizardContainerMeasures.h"
#include "analysis/gwMeasuresArc.h"
#include "analysis/gwMeasuresTeeth.h"
#include "analysis/gwMotion.h"
#include "analysis/occlusionPage.h"
#include "analysis/gwWizardContainerArticulator.h"
#include "app/application.h"
#include "app/gSetup.h"
#include "app/orthoWorkSheet.h"
#include "app/win1.h"
#include "setup/setupDescriptor.h"

#include "engine_types/system/delegateStub.h"

#include <functional>

namespace {

// The global measures of the case's current model set.
class caseGlobalMeasures : public gwGWizardContainerMeasures {
public:
    explicit caseGlobalMeasures(win1& owner) : gwGWizardContainerMeasures(&owner, nullptr), owner_(owner) {}

    measuresDescription* storedMeasures() override
    {
        // The measures belong to the model set, so this pointer changes when another set is chosen
        // and goes stale when the set is removed.
        orthoModelSet* set = current();
        return set != nullptr ? &set->freeMeasures : nullptr;
    }
    NUX::MESH::EDITING::editMeshNode* archMesh(unsigned int arch) override
    {
        orthoModelSet* set = current();
        // The mask keeps the index at 0 or 1. The value 2, which stands for both arches in
        // shownArches, gives 0 here.
        return set != nullptr ? &set->getMesh(arch & 1u) : nullptr;
    }

private:
    orthoModelSet* current()
    {
        application* app = owner_.getApp();
        if (app == nullptr)
            return nullptr;
        orthoWorkSheet* sheet = app->getOrthoWorkSheet();
        // The chosen index is checked against the list before use. With no sets, 0 < 0 fails and
        // the caller gets null.
        const std::size_t i = sheet->currentModelSet.cV();
        return i < sheet->modelSets.size() ? sheet->orthoSet(i) : nullptr;
    }
    win1& owner_;
};

// The teeth widths of the case: the records, the arch meshes and the tooth
// outlines of the first model set, the arch the user shows, the main
// window's teeth chart.
class caseTeethMeasures : public gwWizardContainerTMS {
public:
    explicit caseTeethMeasures(win1& owner) : gwWizardContainerTMS(&owner, nullptr), owner_(owner) {}

    // Without a work sheet this reports arch 0, so the page always has an arch to ask about.
    unsigned int shownArch() override { return sheet() != nullptr ? sheet()->shownArches.cV() : 0u; }
    void setShownArch(unsigned int arch) override
    {
        if (orthoWorkSheet* s = sheet())
            s->shownArches = arch;
    }
    measurementTeethData* storedRecord(unsigned int arch) override
    {
        // The record always comes from set 0, whichever set is current, so the widths stay the
        // same when the user switches sets.
        orthoModelSet* set = first();
        return set != nullptr ? &set->teethMeasurements[arch & 1u] : nullptr;
    }
    NUX::MESH::EDITING::editMeshNode* archMesh(unsigned int arch) override
    {
        orthoWorkSheet* s = sheet();
        if (s == nullptr)
            return nullptr;
        // Unlike the records and outlines, the mesh follows the current set. With set 1 chosen,
        // the page gets set 1's mesh together with set 0's record.
        const std::size_t i = s->currentModelSet.cV();
        return i < s->modelSets.size() ? &s->orthoSet(i)->getMesh(arch & 1u) : nullptr;
    }
    bool hasToothOutlines(unsigned int arch) override
    {
        orthoModelSet* set = first();
        if (set == nullptr)
            return false;
        // One outline with a control point is enough. Entries without points count as not drawn,
        // so the list's length alone says nothing.
        for (const auto& outline : set->setups[arch & 1u].segmentation.userOutlines)
            if (!outline.controlPoints.empty())
                return true;
        return false;
    }
    void clearToothOutlines(unsigned int arch) override
    {
        // Empties each outline in place and leaves the list's length as it is; hasToothOutlines
        // then answers false. The separated tooth meshes are not touched.
        if (orthoModelSet* set = first())
            for (auto& outline : set->setups[arch & 1u].segmentation.userOutlines)
                outline.clear();
    }
    gToolboxTeeth* teethChart() override { return &owner_.toolboxTeeth; }

private:
    orthoWorkSheet* sheet()
    {
        application* app = owner_.getApp();
        return app != nullptr ? app->getOrthoWorkSheet() : nullptr;
    }
    orthoModelSet* first()
    {
        orthoWorkSheet* s = sheet();
        return s != nullptr && !s->modelSets.empty() ? s->orthoSet(0) : nullptr;
    }
    win1& owner_;
};

// The arch-length lines of the case's first model set.
class caseArchMeasures : public gwWizardContainerArcMS {
public:
    explicit caseArchMeasures(win1& owner) : gwWizardContainerArcMS(&owner, nullptr), owner_(owner) {}

    unsigned int shownArch() override { return sheet() != nullptr ? sheet()->shownArches.cV() : 0u; }
    void setShownArch(unsigned int arch) override
    {
        if (orthoWorkSheet* s = sheet())
            s->shownArches = arch;
    }
    NUX::MESH::EDITING::MODIFIER::polylineDescriptor* storedCurve(unsigned int arch) override
    {
        // Curve and mesh both come from set 0, so a stored line is always paired with the arch of
        // its own set.
        orthoModelSet* set = first();
        return set != nullptr ? &set->archMeasureLines[arch & 1u] : nullptr;
    }
    NUX::MESH::EDITING::editMeshNode* archMesh(unsigned int arch) override
    {
        orthoModelSet* set = first();
        return set != nullptr ? &set->getMesh(arch & 1u) : nullptr;
    }

private:
    orthoWorkSheet* sheet()
    {
        application* app = owner_.getApp();
        return app != nullptr ? app->getOrthoWorkSheet() : nullptr;
    }
    orthoModelSet* first()
    {
        orthoWorkSheet* s = sheet();
        return s != nullptr && !s->modelSets.empty() ? s->orthoSet(0) : nullptr;
    }
    win1& owner_;
};

// The articulator on the arches of the case's original model set; the stage
// lists start again after the arches moved.
class caseArticulator : public gwWizardContainerArticulator {
public:
    explicit caseArticulator(win1& owner) : gwWizardContainerArticulator(&owner, nullptr), owner_(owner) {}

    NUX::MESH::EDITING::editMeshNode* stoneMesh(unsigned int arch) override
    {
        orthoWorkSheet* s = sheet();
        // The list is tested first, so the original set is asked for only when there is at least
        // one set.
        modelSet* set = s != nullptr && !s->modelSets.empty() ? s->getOriginalModelSet() : nullptr;
        return set != nullptr ? &set->getMesh(arch & 1u) : nullptr;
    }
    void storeTransforms(const NUX::MATH::matrix4<float>& upper, const NUX::MATH::matrix4<float>& lower) override
    {
        orthoWorkSheet* s = sheet();
        if (s == nullptr || s->modelSets.empty())
            return;
        // Upper goes first and lower second. This changes the case's own model set, not a copy,
        // and the stage lists are reset only after it.
        s->getOriginalModelSet()->transform(std::vector<NUX::MATH::matrix4<float>>{upper, lower});
        if (gSetup* setup = owner_.getSetup())
            setup->modelSet.onNew();
    }
    void showBothArches() override
    {
        if (orthoWorkSheet* s = sheet()) {
            // The value 2 shows both arches; 0 and 1 show a single one.
            s->shownArches = 2u;
            s->mouthOpen = false;
        }
    }

private:
    orthoWorkSheet* sheet()
    {
        application* app = owner_.getApp();
        return app != nullptr ? app->getOrthoWorkSheet() : nullptr;
    }
    win1& owner_;
};

// The scene the main window shows of an arch: the entry of its stage list
// (0 the arch as scanned, k stage k - 1).
unsigned int shownStage(win1& owner, unsigned int arch)
{
    gSetup* setup = owner.getSetup();
    // Until the setup panel exists and its lists are filled, the arch counts as shown as scanned.
    if (setup == nullptr || !setup->modelSet.isInitialised())
        return 0u;
    // The list's tag is one less than the scene index. Tag -1 gives 0, the scan; tag 2 gives 3,
    // which caseArchModels reads as stages[2].
    return unsigned(setup->modelSet.selectedTag(arch & 1u) + 1);
}

// The models of scene `index` of an arch as the case shows them. The arch as
// scanned: the current model set's arch with its teeth where it was
// separated. A stage: the stage's gingiva and its teeth at the stage's
// matrices.
void caseArchModels(orthoWorkSheet* s, unsigned int arch, unsigned int index, occlusion::archModels& out)
{
    // Without a case, out stays as the caller passed it. The code below adds models and fills
    // tooth slots but clears none, so out should arrive empty.
    if (s == nullptr || s->modelSets.empty())
        return;
    arch &= 1u;
    setupDescriptor& scannedSetup = s->orthoSet(0)->setups[arch];
    auto& stages = scannedSetup.timeLine.transitionModels;
    // With three stages, indexes 1 to 3 pick stages[0] to stages[2]. Index 0, or one past the end
    // such as 4 after stages were removed, falls through to the scanned arch.
    if (index > 0 && index <= stages.size()) {
        transitionModelDescriptor& stage = stages[index - 1];
        // The first model is tested for faces, so a stage without gingiva adds none and still
        // delivers its teeth.
        if (stage.model.size() > 0 && stage.model[0].fn() > 0)
            out.stageModels.push_back({&stage.model[0], NUX::MATH::matrix4<float>(true)});
        for (int t = 0; t < 16; ++t) {
            bool plug = false;
            // The pages colour copies of these; the case's meshes are only read.
            auto* tooth = const_cast<NUX::MESH::EDITING::editMeshNode*>(
                gModelSet::stageTooth(scannedSetup, stage, t, plug));
            // The slot number stays the tooth number. A missing tooth leaves its slot untouched,
            // and later teeth do not move up.
            if (tooth != nullptr && tooth->fn() > 0)
                out.teeth[std::size_t(t)] = {tooth, stage.toothMatrices[std::size_t(t)]};
        }
        // Leaving here keeps the scanned arch and its teeth from being added on top of the stage.
        return;
    }
    const std::size_t i = s->currentModelSet.cV();
    if (i >= s->modelSets.size())
        return;
    orthoModelSet* set = s->orthoSet(i);
    // A model set without its own separation shows the first one's teeth:
    // then the arch and its teeth come from there together.
    auto separated = [arch](orthoModelSet* m) {
        for (int t = 0; t < 16; ++t)
            if (m->setups[arch].segmentation.teeth[t].fn() > 0)
                return true;
        return false;
    };
    // The set is swapped before the mesh is taken, so base and teeth never come from different
    // sets. If neither set is separated, the current one stays and its arch is shown whole.
    if (!separated(set) && separated(s->orthoSet(0)))
        set = s->orthoSet(0);
    NUX::MESH::EDITING::editMeshNode& mesh = set->getMesh(arch);
    out.base = mesh.fn() > 0 ? &mesh : nullptr;
    // A separated arch bites with its teeth, which stand where they were cut.
    auto& teeth = set->setups[arch].segmentation.teeth;
    for (int t = 0; t < 16; ++t)
        if (teeth[t].fn() > 0)
            out.teeth[std::size_t(t)] = {&teeth[t], NUX::MATH::matrix4<float>(true)};
}

// Calls `changed` whenever the main window's stage lists show another entry.
class stageWatch {
public:
    stageWatch(win1& owner, std::function<void()> changed) : app_(owner.getApp()), changed_(std::move(changed))
    {
        // One delegate serves both lists and is kept in hook_, because the destructor needs the
        // same object to unregister it.
        hook_ = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
            new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&stageWatch::onChanged>));
        if (app_ != nullptr) {
            app_->settings->upperStageSelection().registerEventOnChangeValue(hook_);
            app_->settings->lowerStageSelection().registerEventOnChangeValue(hook_);
        }
    }
    // The delegate holds a plain pointer to this object, so it must be removed from both lists
    // before the object goes. The application has to be alive at this point.
    ~stageWatch()
    {
        if (app_ != nullptr) {
            app_->settings->upperStageSelection().removeEventOnChangeValue(hook_);
            app_->settings->lowerStageSelection().removeEventOnChangeValue(hook_);
        }
    }
    // A copy would share the hook, which still points at the first object, and its destructor
    // would unregister that one.
    stageWatch(const stageWatch&) = delete;
    stageWatch& operator=(const stageWatch&) = delete;

private:
    void onChanged() { changed_(); }
    application* app_;
    std::function<void()> changed_;
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> hook_;
};

// Occlusion inspection of the arches of the case as the main window shows them.
class caseOcclusion : public gwWizardContainerOI {
public:
    explicit caseOcclusion(win1& owner)
        : gwWizardContainerOI(&owner, nullptr), owner_(owner), stages_(owner, [this] { onShownScenesChanged(); })
    {
    }

    void showBothArches() override
    {
        // Only the arches change here; the mouth is closed separately through closeMouth, whereas
        // the articulator page does both in one call.
        if (orthoWorkSheet* s = sheet())
            s->shownArches = 2u;
    }
    void closeMouth() override
    {
        if (orthoWorkSheet* s = sheet())
            s->mouthOpen = false;
    }
    unsigned int shownScene(unsigned int arch) override { return shownStage(owner_, arch); }
    void archModels(unsigned int arch, unsigned int index, occlusion::archModels& out) override
    {
        caseArchModels(sheet(), arch, index, out);
    }

private:
    orthoWorkSheet* sheet()
    {
        application* app = owner_.getApp();
        return app != nullptr ? app->getOrthoWorkSheet() : nullptr;
    }
    win1& owner_;
    // Declared last, so it is destroyed first: the hook is gone before the rest of the page its
    // callback uses.
    stageWatch stages_;
};

// Jaw motions over the arches of the case; Next keeps them in the case.
class caseMotion : public gwWizardContainerMotion {
public:
    explicit caseMotion(win1& owner)
        : gwWizardContainerMotion(&owner, nullptr), owner_(owner), stages_(owner, [this] { onShownScenesChanged(); })
    {
    }

    // The page gets the sheet's own motions, so what it writes there is in the case at once.
    NUX::COMMON::motionDescriptor* caseMotions() override { return sheet() != nullptr ? &sheet()->motions : nullptr; }
    void showBothArches() override
    {
        if (orthoWorkSheet* s = sheet())
            s->shownArches = 2u;
    }
    unsigned int shownScene(unsigned int arch) override { return shownStage(owner_, arch); }
    void archModels(unsigned int arch, unsigned int index, occlusion::archModels& out) override
    {
        caseArchModels(sheet(), arch, index, out);
    }

private:
    orthoWorkSheet* sheet()
    {
        application* app = owner_.getApp();
        return app != nullptr ? app->getOrthoWorkSheet() : nullptr;
    }
    win1& owner_;
    stageWatch stages_;
};

} // namespace

void registerMeasuresPages()
{
    // The static runs the registration once per process. A second kestrelProgram in the same
    // process, as in tests, adds no duplicate pages.
    static const bool registered = [] {
        win1::registerInitStep(14, [](win1& w) -> gWinInterface* {
            // The cast names the base through which the gWinInterface pointer is reached; the
            // articulator below needs the same.
            return static_cast<gwWizardContainer*>(new caseGlobalMeasures(w));
        });
        win1::registerInitStep(14, [](win1& w) -> gWinInterface* { return new caseTeethMeasures(w); });
        win1::registerInitStep(14, [](win1& w) -> gWinInterface* { return new caseArchMeasures(w); });
        win1::registerInitStep(14, [](win1& w) -> gWinInterface* {
            return static_cast<gwWizardContainer*>(new caseArticulator(w));
        });
        win1::registerInitStep(14, [](win1& w) -> gWinInterface* { return new caseOcclusion(w); });
        win1::registerInitStep(14, [](win1& w) -> gWinInterface* { return new caseMotion(w); });
        return true;
    }();
    (void)registered;
}
