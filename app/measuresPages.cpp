#include "app/measuresPages.h"

#include "analysis/gwGWizardContainerMeasures.h"
#include "analysis/gwMeasuresArc.h"
#include "analysis/gwMeasuresTeeth.h"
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

} // namespace

void registerMeasuresPages()
{
    static const bool registered = [] {
        win1::registerInitStep(14, [](win1& w) -> gWinInterface* {
            return static_cast<gwWizardContainer*>(new caseGlobalMeasures(w));
        });
        win1::registerInitStep(14, [](win1& w) -> gWinInterface* { return new caseTeethMeasures(w); });
        win1::registerInitStep(14, [](win1& w) -> gWinInterface* { return new caseArchMeasures(w); });
        return true;
    }();
    (void)registered;
}
