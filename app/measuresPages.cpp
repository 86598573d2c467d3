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

// The teeth widths of the case: the records, the arch meshes and the tooth
// outlines of the first model set, the arch the user shows, the main
// window's teeth chart.
class caseTeethMeasures : public gwWizardContainerTMS {
public:
    explicit caseTeethMeasures(win1& owner) : gwWizardContainerTMS(&owner, nullptr), owner_(owner) {}

    unsigned int shownArch() override { return sheet() != nullptr ? sheet()->shownArches.cV() : 0u; }
    void setShownArch(unsigned int arch) override
    {
        if (orthoWorkSheet* s = sheet())
            s->shownArches = arch;
    }
    measurementTeethData* storedRecord(unsigned int arch) override
    {
        orthoModelSet* set = first();
        return set != nullptr ? &set->teethMeasurements[arch & 1u] : nullptr;
    }
    NUX::MESH::EDITING::editMeshNode* archMesh(unsigned int arch) override
    {
        orthoWorkSheet* s = sheet();
        if (s == nullptr)
            return nullptr;
        const std::size_t i = s->currentModelSet.cV();
        return i < s->modelSets.size() ? &s->orthoSet(i)->getMesh(arch & 1u) : nullptr;
    }
    bool hasToothOutlines(unsigned int arch) override
    {
        orthoModelSet* set = first();
        if (set == nullptr)
            return false;
        for (const auto& outline : set->setups[arch & 1u].segmentation.userOutlines)
            if (!outline.controlPoints.empty())
                return true;
        return false;
    }
    void clearToothOutlines(unsigned int arch) override
    {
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
        modelSet* set = s != nullptr && !s->modelSets.empty() ? s->getOriginalModelSet() : nullptr;
        return set != nullptr ? &set->getMesh(arch & 1u) : nullptr;
    }
    void storeTransforms(const NUX::MATH::matrix4<float>& upper, const NUX::MATH::matrix4<float>& lower) override
    {
        orthoWorkSheet* s = sheet();
        if (s == nullptr || s->modelSets.empty())
            return;
        s->getOriginalModelSet()->transform(std::vector<NUX::MATH::matrix4<float>>{upper, lower});
        if (gSetup* setup = owner_.getSetup())
            setup->modelSet.onNew();
    }
    void showBothArches() override
    {
        if (orthoWorkSheet* s = sheet()) {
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

// The models of an arch as the case shows them: the current model set's arch
// with its teeth where it was separated.
void caseArchModels(orthoWorkSheet* s, unsigned int arch, occlusion::archModels& out)
{
    if (s == nullptr)
        return;
    const std::size_t i = s->currentModelSet.cV();
    if (i >= s->modelSets.size())
        return;
    orthoModelSet* set = s->orthoSet(i);
    // A model set without its own separation shows the first one's teeth:
    // then the arch and its teeth come from there together.
    auto separated = [arch](orthoModelSet* m) {
        for (int t = 0; t < 16; ++t)
            if (m->setups[arch & 1u].segmentation.teeth[t].fn() > 0)
                return true;
        return false;
    };
    if (!separated(set) && separated(s->orthoSet(0)))
        set = s->orthoSet(0);
    NUX::MESH::EDITING::editMeshNode& mesh = set->getMesh(arch & 1u);
    out.base = mesh.fn() > 0 ? &mesh : nullptr;
    // A separated arch bites with its teeth, which stand where they were cut.
    auto& teeth = set->setups[arch & 1u].segmentation.teeth;
    for (int t = 0; t < 16; ++t)
        if (teeth[t].fn() > 0)
            out.teeth[std::size_t(t)] = {&teeth[t], NUX::MATH::matrix4<float>(true)};
}

// Occlusion inspection of the arches of the current model set as they stand.
class caseOcclusion : public gwWizardContainerOI {
public:
    explicit caseOcclusion(win1& owner) : gwWizardContainerOI(&owner, nullptr), owner_(owner) {}

    void showBothArches() override
    {
        if (orthoWorkSheet* s = sheet())
            s->shownArches = 2u;
    }
    void closeMouth() override
    {
        if (orthoWorkSheet* s = sheet())
            s->mouthOpen = false;
    }
    void archModels(unsigned int arch, occlusion::archModels& out) override { caseArchModels(sheet(), arch, out); }

private:
    orthoWorkSheet* sheet()
    {
        application* app = owner_.getApp();
        return app != nullptr ? app->getOrthoWorkSheet() : nullptr;
    }
    win1& owner_;
};

// Jaw motions over the arches of the case; Next keeps them in the case.
class caseMotion : public gwWizardContainerMotion {
public:
    explicit caseMotion(win1& owner) : gwWizardContainerMotion(&owner, nullptr), owner_(owner) {}

    NUX::COMMON::motionDescriptor* caseMotions() override { return sheet() != nullptr ? &sheet()->motions : nullptr; }
    void showBothArches() override
    {
        if (orthoWorkSheet* s = sheet())
            s->shownArches = 2u;
    }
    void archModels(unsigned int arch, occlusion::archModels& out) override { caseArchModels(sheet(), arch, out); }

private:
    orthoWorkSheet* sheet()
    {
        application* app = owner_.getApp();
        return app != nullptr ? app->getOrthoWorkSheet() : nullptr;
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
