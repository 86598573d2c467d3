#include "app/alignerPages.h"

#include "app/alignerPageCommands.h"
#include "app/application.h"
#include "app/gMySG.h"
#include "app/gSetup.h"
#include "app/orthoModelSet.h"
#include "app/orthoWorkSheet.h"
#include "app/win1.h"
#include "cadengine/boundaryPairing.h"
#include "clear_aligner/gwClearAlignerDrawPolyline.h"
#include "clear_aligner/trayloom.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"
#include "framework_types/pages/gwDisplaySG.h"
#include "setup/setupDescriptor.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using NUX::CLEAR_ALIGNER::clearAlignerDescriptor;
using NUX::CLEAR_ALIGNER::gwWizardContainerClearAligner;
using NUX::MESH::EDITING::editMeshNode;

// The crown margins of a jaw's model `shown` (0: the jaw's own model, k: the
// stage k - 1): the border points of every tooth's crown where that model
// has the tooth, so that a first trim line fits the teeth the page shows.
std::vector<std::vector<NUX::MATH::point3<float>>> marginsOf(const setupDescriptor& setup, std::size_t shown = 0)
{
    const auto& stages = setup.timeLine.transitionModels;
    const transitionModelDescriptor* stage = shown > 0 && shown <= stages.size() ? &stages[shown - 1] : nullptr;
    const vsLayerDescriptor* layer = nullptr;
    if (stage != nullptr) {
        const std::uint64_t layerTo = stage->LayerIndexTo == ~std::uint64_t(0) ? 0 : stage->LayerIndexTo;
        if (!setup.virtualSetup.layers.empty() && layerTo != 0)
            layer = setup.virtualSetup.layer(static_cast<std::size_t>(layerTo));
    }
    std::vector<std::vector<NUX::MATH::point3<float>>> margins;
    for (std::size_t t = 0; t < setup.segmentation.teeth.size() && t < 16; ++t) {
        // The stage's model is built of the layer's teeth at the stage's
        // matrices (as the setup tab draws it); an extracted tooth has none.
        const editMeshNode* source = &setup.segmentation.teeth[t];
        if (layer != nullptr) {
            if (layer->toothExtracted[t])
                continue;
            source = int(t) < int(layer->teethModels.size()) ? &layer->teethModels[int(t)] : nullptr;
        }
        if (source == nullptr || source->fn() == 0)
            continue;
        editMeshNode crown = *source;
        std::vector<std::uint32_t> border;
        NUX::CADENGINE::collectBorderVertices(crown, border);
        std::vector<NUX::MATH::point3<float>> loop;
        for (std::uint32_t v : border) {
            const auto p = crown.getEditMesh()->vPos(v);
            loop.push_back(stage != nullptr ? stage->toothMatrices[t].transformPoint(p) : p);
        }
        if (!loop.empty())
            margins.push_back(std::move(loop));
    }
    return margins;
}

// The page's models: the jaw's own model, then every stage's arch.
void preparePage(win1& w, alignerPage kind, unsigned jaw, clearAlignerDescriptor& record)
{
    gwWizardContainerClearAligner* c = kind == alignerPage::aligner ? w.designer.getAlignerContainer()
                                       : kind == alignerPage::bracketTemplate
                                           ? w.designer.getBracketTemplateContainer()
                                           : w.designer.getJigTemplateContainer();
    application* app = w.getApp();
    auto* set = dynamic_cast<orthoModelSet*>(app->getOrthoWorkSheet()->getOriginalModelSet());
    if (c == nullptr || set == nullptr)
        return;
    c->setMyState(gwWizardContainer::noState, 0, 0, c->getMyState());
    c->onNew();
    if (c->page != nullptr) {
        const setupDescriptor& setup = set->setups[jaw & 1u];
        std::vector<editMeshNode> models;
        models.push_back(set->getMesh(jaw));
        if (kind != alignerPage::aligner) {
            // A template is made on the jaw's own model, with the brackets,
            // keys and jigs of the first stage's layer beside it.
            c->page->setModels(jaw, std::move(models), 0, marginsOf(setup));
            const bool jigs = kind == alignerPage::jigTemplate;
            c->page->fillScene = [&w, jigs](NUX::COMMON::displaySG& scene, unsigned row) {
                auto* s = dynamic_cast<orthoModelSet*>(w.getApp()->getOrthoWorkSheet()->getOriginalModelSet());
                if (s == nullptr)
                    return;
                const setupDescriptor& jawSetup = s->setups[row & 1u];
                const auto& stages = jawSetup.timeLine.transitionModels;
                const std::uint64_t layerTo =
                    stages.empty() || stages.front().LayerIndexTo == ~std::uint64_t(0) ? 0 : stages.front().LayerIndexTo;
                layerTarget t;
                t.scene = &scene;
                t.row = row & 1u;
                t.setup = &jawSetup;
                t.application = w.getApp();
                addBracketLayer(t, layerTo);
                addBracketKeyLayer(t, layerTo);
                if (jigs) {
                    addJigLayer(t, layerTo);
                    addAuxJigLayer(t, layerTo);
                }
            };
        } else {
            const auto gingiva = app->settings->gingivaColor().cV(), teeth = app->settings->teethColor().cV();
            for (std::size_t s = 0; s < setup.timeLine.transitionModels.size(); ++s) {
                models.emplace_back();
                gModelSet::buildCombinedStageMesh(setup, s, gingiva, teeth, models.back());
            }
            const int tag = w.getSetup() != nullptr ? w.getSetup()->modelSet.selectedTag(jaw) : -1;
            const std::size_t shown = std::size_t(tag + 1);
            c->page->setModels(jaw, std::move(models), unsigned(shown), marginsOf(setup, shown));
        }
    }
    c->targetDescriptor = &record;
}

// A click on the library's check item flips the show attributes' aligner
// toggle (the item's checked flag and the setting).
struct showAlignersToggle {
    win1* window = nullptr;
    void onClick(const NUX::SYSTEM::INPUT::inputEvent*)
    {
        if (gSetup* setup = window != nullptr ? window->getSetup() : nullptr)
            setup->showAttrib.toggleItem(gShowAttrib::itemCount);
    }
};

} // namespace

void registerAlignerPages()
{
    static const bool registered = [] {
        // Step 0: the designer and its containers.
        win1::registerInitStep(0, [](win1& w) -> gWinInterface* {
            NUX::GUI::guiController* gui = w.getGui();
            application* app = w.getApp();
            if (gui == nullptr || app == nullptr)
                return nullptr;
            // The tool bar waits in a hidden panel until the setup tab exists.
            NUX::GUI::panel* host = gui->getPanel("win1_alignerHost");
            if (host == nullptr)
                host = gui->addPanel("win1_alignerHost", nullptr);
            std::vector<gWinInterface*> made;
            w.designer.widgetsInit(app, &w, host, made, nullptr, nullptr, nullptr);
            host->setVisible(false);
            for (gWinInterface* c : made)
                w.registerPage(c);
            auto commands = std::make_shared<alignerPageCommands>(app);
            // The commands switch the displays on through the panel's toggles.
            commands->toggleAligners = [&w] {
                if (gSetup* setup = w.getSetup())
                    setup->showAttrib.toggleAligners();
            };
            commands->toggleTeethAndArch = [&w] {
                if (gSetup* setup = w.getSetup())
                    setup->showAttrib.toggleTeethAndArch();
            };
            commands->preparePage = [&w](alignerPage kind, unsigned jaw, clearAlignerDescriptor& record) {
                preparePage(w, kind, jaw, record);
            };
            for (gwWizardContainerClearAligner* c : {w.designer.getAlignerContainer(),
                                                     w.designer.getBracketTemplateContainer(),
                                                     w.designer.getJigTemplateContainer()})
                if (auto* page = dynamic_cast<NUX::CLEAR_ALIGNER::gwClearAlignerDrawPolyline*>(
                        c != nullptr ? c->page : nullptr)) {
                    page->onStored = [app](const std::vector<NUX::wstring>& replaced) {
                        if (auto* set = app->getOrthoWorkSheet()->getOriginalModelSet())
                            set->addFilenameToDeleteAfterSave(replaced);
                    };
                    page->help = &w.toolboxHelp;
                }
            w.designer.setPageOpener([commands](int page) { commands->onAlignerGroupChanged(page); });
            return nullptr;
        });
        // Step 23 (after the setup tab): the tool bar joins the tab.
        win1::registerInitStep(23, [](win1& w) -> gWinInterface* {
            NUX::GUI::guiController* gui = w.getGui();
            if (gui == nullptr)
                return nullptr;
            // Beside the stage commands, where the road goes on.
            NUX::GUI::widget* bar = gui->getWidget("trayloom_gAlignerBar");
            if (bar == nullptr || !bar->connectBefore(u"gSetup_gSetupGroup", u"gSetup_gSeparator1", true))
                std::puts("registerAlignerPages the aligner tool bar has no place in the setup tab");
            // The library's check item is the show-aligners toggle of the
            // setup panel's show attributes.
            if (gSetup* setup = w.getSetup(); setup != nullptr && w.designer.getCheckItem() != nullptr) {
                setup->showAttrib.alignerItem = w.designer.getCheckItem();
                static showAlignersToggle toggle;
                toggle.window = &w;
                NUX::SYSTEM::INPUT::inputEventDelegate click(&toggle, NUX::SYSTEM::stubOf<&showAlignersToggle::onClick>);
                w.designer.getCheckItem()->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, click);
                setup->showAttrib.alignerItem->setChecked(w.getApp()->settings->showAligners().cV());
            }
            return nullptr;
        });
        return true;
    }();
    (void)registered;
}
