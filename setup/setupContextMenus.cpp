/*
 * Runs the right-click menus of the teeth position window: for a tooth, for the current layers of
 * both jaws, for an attachment and for a bracket. An init sets the id prefix, loads the menu
 * through the shared base, looks up its items and binds the click handlers. A showAt then enables
 * the items that suit the current layer and opens the pop-up, and the handlers change the window's
 * working layers or pass the work to its panels. The tooth menu pastes through the attachment
 * menu, which holds the clipboard. Layer 0 is the base position, and the part copying done here
 * leaves it alone.
 */
#include "setup/setupContextMenus.h"

#include "setup/gwWizardContainerTeethPosition.h"
#include "setup/setupDescriptor.h"
#include "setup/virtualSetupDescriptor.h"
#include "setup/vsLayerDescriptor.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/applicationSettingsInterface.h"
#include "framework_types/applicationStateManagerInterface.h"
#include "framework_types/workSheet.h"
#include "platform/os/osText.h"

#include <string>

using NUX::wstring;
using NUX::SYSTEM::INPUT::inputEvent;
using NUX::SYSTEM::INPUT::inputEventDelegate;
using point3f = NUX::MATH::point3<float>;

namespace {

// Text numbers that the menus pass to text(), which fetches the caption from the application.
constexpr int resetToothText = 537, extractionText = 563, pasteText = 594, copyText = 593, attachmentsText = 487,
              bracketsText = 536, fromPreviousText = 614, toAllText = 615, iprText = 598, deleteText = 121,
              upperText = 145, lowerText = 146, exportToothText = 10309, exportWithRootText = 10310,
              resetLayerText = 10311;

// Binds a member function, fixed at compile time, to the left click of a widget. The delegate
// carries the plain object pointer, so the menu object has to stay alive and in place while the
// widget can still be clicked.
template <auto Member, class C>
void bindClick(NUX::GUI::widget* w, C* object)
{
    if (w == nullptr)
        return;
    inputEventDelegate d(object, NUX::SYSTEM::stubOf<Member>);
    w->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, d);
}

void enable(NUX::GUI::item* i, bool on)
{
    if (i != nullptr)
        i->setEnabled(on);
}

// A tooth is a candidate in layer n when it is not extracted there and its
// model in that layer has faces.
bool candidate(std::uint32_t k, std::uint64_t layer, const setupDescriptor& setup, const virtualSetupDescriptor& working)
{
    // Layer 0 and an empty working setup have no tooth model of their own to ask for, so the tooth
    // of the segmentation decides below.
    if (!working.layers.empty() && layer != 0) {
        const vsLayerDescriptor* l = working.layer(std::size_t(layer));
        if (l != nullptr && l->toothExtracted[k])
            return false;
        bool extracted = false, reduced = false;
        return working.getToothModel(std::size_t(layer), int(k), setup.segmentation, false, extracted, reduced).fn() > 0;
    }
    return setup.segmentation.teeth[k].fn() > 0;
}

} // namespace

// Walks from the tooth towards position 0 and stops at the first candidate, so gaps are skipped:
// from position 5, with 4 extracted and 3 present, out becomes 3. When there is none, the answer
// is false and out equals position.
bool findPrevNeighbour(std::uint32_t position, std::uint64_t layer, const setupDescriptor& setup,
                       const virtualSetupDescriptor& working, std::uint32_t& out)
{
    out = position;
    if (position == 0 || position > 15)
        return false;
    // The test compares before it decrements, so the body sees position - 1 down to 0 and the
    // unsigned counter does not wrap inside the loop.
    for (std::uint32_t k = position; k-- > 0;)
        if (candidate(k, layer, setup, working)) {
            out = k;
            return true;
        }
    return false;
}

// The mirror of findPrevNeighbour, walking up to position 15. The last tooth has no next one and
// is refused at once, with out equal to position.
bool findNextNeighbour(std::uint32_t position, std::uint64_t layer, const setupDescriptor& setup,
                       const virtualSetupDescriptor& working, std::uint32_t& out)
{
    out = position;
    if (position >= 15)
        return false;
    for (std::uint32_t k = position + 1; k < 16; ++k)
        if (candidate(k, layer, setup, working)) {
            out = k;
            return true;
        }
    return false;
}

// ---- gSetupContextMenuInterface

void gSetupContextMenuInterface::reset()
{
    // Only what was clicked is forgotten; the loaded menu and its bindings stay usable for the
    // next opening.
    position = none;
    jaw = none;
    pickPoint = {FLT_MAX, FLT_MAX, FLT_MAX};
}

void gSetupContextMenuInterface::hide()
{
    if (menu == nullptr)
        return;
    if (menu->isPopUp())
        menu->closePopUp();
    menu->setVisible(false);
}

bool gSetupContextMenuInterface::isOpen() const { return menu != nullptr && menu->isVisible(); }

bool gSetupContextMenuInterface::busy() const
{
    // A missing application or state manager counts as not busy, so the menus then work without
    // this block.
    return application != nullptr && application->stateManager != nullptr && application->stateManager->busy.cV();
}

// Needs prefix_ to be set by the caller: the resource is opened under it, and the menu and its
// items are later found by prefix plus id. The menu stays hidden until openAt shows it.
bool gSetupContextMenuInterface::load(NUX::GUI::guiController* gui, const std::string& name)
{
    gui_ = gui;
    if (gui == nullptr || !gui->openFromResource(name, "nui", nullptr, prefix_, false))
        return false;
    menu = gui->getMenu(prefix_ + "gMenu");
    if (menu == nullptr)
        return false;
    menu->setVisible(false);
    return true;
}

NUX::GUI::item* gSetupContextMenuInterface::item(const std::string& id)
{
    return gui_ != nullptr ? gui_->getItem(prefix_ + id) : nullptr;
}

wstring gSetupContextMenuInterface::text(int number) const
{
    return application != nullptr ? application->getText(std::size_t(number)) : wstring();
}

void gSetupContextMenuInterface::openAt(float x, float y)
{
    if (menu != nullptr)
        menu->showPopUp(x, y);
}

// ---- toothContextMenu

bool toothContextMenu::init(applicationInterface* app, NUX::GUI::guiController* gui,
                            gwWizardContainerTeethPosition* owner)
{
    application = app;
    window = owner;
    // The owner's name and the menu's own tag keep these ids apart from those of the other menus
    // in the same gui controller.
    prefix_ = owner->getName() + "_toothMenu_";
    if (!load(gui, "toothContextMenu"))
        return false;
    title = item("gTitle");
    resetItem = item("gReset");
    extractionItem = item("gExtraction");
    placeCopyItem = item("gPlaceCopy");
    attachmentAItem = item("gAttachmentA");
    attachmentBItem = item("gAttachmentB");
    iprPrevItem = item("gIprPrev");
    iprNextItem = item("gIprNext");
    iprRemoveItem = item("gIprRemove");
    exportItem = item("gExport");
    exportWithRootItem = item("gExportRoot");
    // Everything below, and showAt later, uses these items without a null test, so one missing
    // item fails the whole init before any click is bound.
    if (title == nullptr || resetItem == nullptr || extractionItem == nullptr || placeCopyItem == nullptr ||
        attachmentAItem == nullptr || attachmentBItem == nullptr || iprPrevItem == nullptr || iprNextItem == nullptr ||
        iprRemoveItem == nullptr || exportItem == nullptr || exportWithRootItem == nullptr)
        return false;
    setGuiLanguage();
    bindClick<&toothContextMenu::onReset>(resetItem, this);
    bindClick<&toothContextMenu::onExtract>(extractionItem, this);
    bindClick<&toothContextMenu::onPlaceCopy>(placeCopyItem, this);
    // Both pair items share one handler, which tells them apart by the event's source.
    bindClick<&toothContextMenu::onSelectIprPair>(iprPrevItem, this);
    bindClick<&toothContextMenu::onSelectIprPair>(iprNextItem, this);
    bindClick<&toothContextMenu::onRemoveToothIpr>(iprRemoveItem, this);
    bindClick<&toothContextMenu::onAttachmentsA>(attachmentAItem, this);
    bindClick<&toothContextMenu::onAttachmentsB>(attachmentBItem, this);
    bindClick<&toothContextMenu::onExport>(exportItem, this);
    bindClick<&toothContextMenu::onExportWithRoot>(exportWithRootItem, this);
    return true;
}

void toothContextMenu::setGuiLanguage()
{
    if (menu == nullptr)
        return;
    resetItem->setCaption(text(resetToothText), true);
    extractionItem->setCaption(text(extractionText), true);
    placeCopyItem->setCaption(text(pasteText) + u" " + text(attachmentsText), true);
    attachmentAItem->setCaption(text(attachmentsText) + u" - " + text(fromPreviousText), true);
    attachmentBItem->setCaption(text(attachmentsText) + u" - " + text(toAllText), true);
    iprPrevItem->setCaption(text(iprText), true);
    iprNextItem->setCaption(text(iprText), true);
    iprRemoveItem->setCaption(text(deleteText) + u" " + text(iprText), true);
    exportItem->setCaption(text(exportToothText), true);
    exportWithRootItem->setCaption(text(exportWithRootText), true);
}

void toothContextMenu::showAt(float x, float y, std::uint32_t toothPosition, std::uint32_t toothJaw, const point3f& point)
{
    // The limits protect the indexing further on: jaw selects one of two working setups, and
    // position one of 16 teeth.
    if (busy() || toothPosition == none || toothJaw == none || toothPosition > 15 || toothJaw > 1 || window == nullptr)
        return;
    position = toothPosition;
    jaw = toothJaw;
    pickPoint = point;
    // Without application settings the crown numbers fall back to the FDI scheme.
    const auto numeration = application != nullptr && application->settings != nullptr
                                ? static_cast<applicationSettingsInterface::CROWN_NUMERATION>(
                                      static_cast<NUX::ulong32>(application->settings->crownNumeration))
                                : applicationSettingsInterface::CROWN_NUMERATION_FDI;
    const auto set = jaw == 0 ? workSheet::CROWN_SET(0) : workSheet::CROWN_SET(1);
    const auto crown = [&](std::uint32_t p) {
        return NUX::OS::fromUtf8(std::to_string(workSheet::getCrownNumber(set, numeration, p)));
    };
    title->setCaption(crown(position), true);
    // The base layer has no predecessor; testing n > 0 first keeps n - 1 from wrapping around.
    const std::uint64_t n = window->currentLayerIndex(jaw);
    vsLayerDescriptor* cur = window->jawLayer(jaw, n);
    vsLayerDescriptor* prev = n > 0 ? window->jawLayer(jaw, n - 1) : nullptr;
    const bool editable = window->isGroupEditable(jaw);
    enable(resetItem, editable);
    enable(extractionItem, editable);
    // The clipboard belongs to the attachment menu, so that menu decides whether a copy can be
    // placed in this jaw.
    enable(placeCopyItem, editable && window->attachmentMenu.canPlaceCopy(jaw));
    const bool attachments = !window->windowFlags.isSet(gwWizardContainerTeethPosition::NO_ATTACHMENTS);
    // The first item copies from the previous layer and the second from the current one, so each
    // is offered only when its own source layer has a valid attachment.
    enable(attachmentAItem, attachments && editable && prev != nullptr && prev->hasValidAttachment());
    enable(attachmentBItem, attachments && editable && cur != nullptr && cur->hasValidAttachment());
    const setupDescriptor* setup = window->setups ? window->setups(jaw) : nullptr;
    const bool ipr = !window->windowFlags.isSet(gwWizardContainerTeethPosition::NO_IPR) && setup != nullptr;
    std::uint32_t neighbour = 0;
    // The items are reused at every opening, so the plain caption is put back first; otherwise a
    // pair named for an earlier tooth would remain when no neighbour is found now.
    iprPrevItem->setCaption(text(iprText), true);
    iprNextItem->setCaption(text(iprText), true);
    // ipr is true only with a non-null setup, so it has to stand before the call that dereferences
    // setup.
    const bool prevFound = ipr && position != 0 && editable &&
                           findPrevNeighbour(position, n, *setup, window->workingSetups[jaw], neighbour);
    if (prevFound)
        iprPrevItem->setCaption(text(iprText) + u" " + crown(position) + u" - " + crown(neighbour), true);
    enable(iprPrevItem, prevFound);
    // Position 15 passes this range test and is turned down inside findNextNeighbour.
    const bool nextFound = ipr && position < 16 && editable &&
                           findNextNeighbour(position, n, *setup, window->workingSetups[jaw], neighbour);
    if (nextFound)
        iprNextItem->setCaption(text(iprText) + u" " + crown(position) + u" - " + crown(neighbour), true);
    enable(iprNextItem, nextFound);
    enable(iprRemoveItem, ipr && editable && cur != nullptr && cur->ipr.isToothReduced(position));
    // Export depends only on the toolbox being present, not on whether the jaw is editable.
    const bool toolbox = !window->windowFlags.isSet(gwWizardContainerTeethPosition::NO_TOOTH_TOOLBOX);
    enable(exportItem, toolbox);
    enable(exportWithRootItem, toolbox);
    openAt(x, y);
}

// This handler and the next three pass neither position nor jaw: the tooth toolbox works from its
// own state, not from the tooth stored by showAt.
void toothContextMenu::onReset(const inputEvent*) { window->toothToolbox.resetSelectedTeeth(); }
void toothContextMenu::onExtract(const inputEvent*) { window->toothToolbox.extractSelectedTeeth(); }
void toothContextMenu::onExport(const inputEvent*) { window->toothToolbox.exportToothStl(false); }
void toothContextMenu::onExportWithRoot(const inputEvent*) { window->toothToolbox.exportToothStl(true); }

void toothContextMenu::onPlaceCopy(const inputEvent*)
{
    // The layer is asked for at the click, while tooth, jaw and point are those stored when the
    // menu opened.
    if (position != none && jaw != none)
        window->attachmentMenu.placeCopyAt(position, jaw, pickPoint, window->currentLayerIndex(jaw));
}

void toothContextMenu::onSelectIprPair(const inputEvent* event)
{
    const setupDescriptor* setup = window->setups ? window->setups(jaw) : nullptr;
    if (setup == nullptr || position == none || jaw > 1)
        return;
    // The source holds the address of a widget, so the item is converted to its widget base before
    // the comparison. A null event, or any source other than iprNextItem, means the previous
    // neighbour.
    const bool next = event != nullptr &&
                      event->source == reinterpret_cast<std::uintptr_t>(static_cast<NUX::GUI::widget*>(iprNextItem));
    // The neighbour is searched again rather than remembered from showAt, using the same
    // functions, so it fits the layer that is current at the click.
    const std::uint64_t n = window->currentLayerIndex(jaw);
    std::uint32_t neighbour = 0;
    const bool found = next ? findNextNeighbour(position, n, *setup, window->workingSetups[jaw], neighbour)
                            : findPrevNeighbour(position, n, *setup, window->workingSetups[jaw], neighbour);
    if (!found)
        return;
    if (window->setupManager.tabWidget != nullptr)
        window->setupManager.tabWidget->userSelect(1);
    window->setupManager.iprTool.selectToothPair(jaw, int(position), int(neighbour));
}

void toothContextMenu::onRemoveToothIpr(const inputEvent*)
{
    const setupDescriptor* setup = window->setups ? window->setups(jaw) : nullptr;
    // An invalid jaw yields n = 0, and the check below returns on that before workingSetups is
    // indexed.
    const std::uint64_t n = jaw <= 1 ? window->currentLayerIndex(jaw) : 0;
    if (setup == nullptr || n == 0 || position == none)
        return;
    // The scene is rebuilt only when the removal reports success.
    if (window->workingSetups[jaw].removeToothIprAndRebuild(jaw, setup->segmentation, std::size_t(n), int(position)))
        window->rebuildJawScene(n, jaw);
}

// Replaces the attachments of the clicked tooth in the current layer by those of the previous
// layer; other teeth keep theirs. If the tooth has one part here and two in the previous layer, it
// ends with those two.
void toothContextMenu::onAttachmentsA(const inputEvent*)
{
    const std::uint64_t n = jaw <= 1 ? window->currentLayerIndex(jaw) : 0;
    vsLayerDescriptor* cur = window->jawLayer(jaw, n);
    vsLayerDescriptor* prev = n > 0 ? window->jawLayer(jaw, n - 1) : nullptr;
    if (cur == nullptr || prev == nullptr || n == 0)
        return;
    // The manipulators let go before parts are removed, and the edit is recorded while the list is
    // still in its old state, so that an undo has something to return to.
    window->detachManipulators();
    window->partManager.attachmentPanel.recordPartEdit(jaw);
    // Removing first keeps the copied parts from being added to the ones already on this tooth.
    cur->removeToothAttachments(int(position));
    for (const attachmentDescriptor& a : prev->attachments)
        if (a.Index == int(position))
            cur->attachments.push_back(a);
    window->partsChanged(jaw);
}

// Spreads the clicked tooth's attachments from the current layer to every other layer above the
// base. With 4 layers and n = 2, layers 1 and 3 are changed.
void toothContextMenu::onAttachmentsB(const inputEvent*)
{
    const std::uint64_t n = jaw <= 1 ? window->currentLayerIndex(jaw) : 0;
    vsLayerDescriptor* cur = window->jawLayer(jaw, n);
    if (cur == nullptr || n == 0)
        return;
    for (std::uint64_t i = 1; i < window->layerCount(jaw); ++i) {
        vsLayerDescriptor* l = window->jawLayer(jaw, i);
        // The current layer is the source: removing the tooth's parts from it would leave nothing
        // to copy to the layers after it.
        if (i == n || l == nullptr)
            continue;
        // The old parts of this tooth go first, so repeating the command does not pile up
        // duplicates.
        l->removeToothAttachments(int(position));
        for (const attachmentDescriptor& a : cur->attachments)
            if (a.Index == int(position))
                l->attachments.push_back(a);
    }
}

// ---- vsContextMenu

bool vsContextMenu::init(applicationInterface* app, NUX::GUI::guiController* gui, gwWizardContainerTeethPosition* owner,
                         bool noResetItems, bool noAttachmentItems, bool noBracketItems)
{
    application = app;
    window = owner;
    prefix_ = owner->getName() + "_vsMenu_";
    if (!load(gui, "vsContextMenu"))
        return false;
    resetBoth = item("gResetBoth");
    for (int j = 0; j < 2; ++j) {
        // The jaw number is the suffix of the ids, so the items of jaw 0 end in 0 and those of jaw
        // 1 in 1.
        const std::string k = std::to_string(j);
        jawItems& i = jaws[std::size_t(j)];
        submenus[j] = gui->getMenu(prefix_ + "gSubmenu" + k);
        i.header = item("gHeader" + k);
        i.resetJaw = item("gResetJaw" + k);
        i.attachmentsA = item("gAttachmentsA" + k);
        i.attachmentsB = item("gAttachmentsB" + k);
        i.clearAttachments = item("gClearAttachments" + k);
        i.bracketsA = item("gBracketsA" + k);
        i.bracketsB = item("gBracketsB" + k);
        i.clearBrackets = item("gClearBrackets" + k);
        if (submenus[j] == nullptr || i.header == nullptr || i.resetJaw == nullptr || i.attachmentsA == nullptr ||
            i.attachmentsB == nullptr || i.clearAttachments == nullptr || i.bracketsA == nullptr ||
            i.bracketsB == nullptr || i.clearBrackets == nullptr)
            return false;
        // Items of a feature the window lacks are not offered.
        i.resetJaw->setVisible(!noResetItems);
        for (NUX::GUI::item* a : {i.attachmentsA, i.attachmentsB, i.clearAttachments})
            a->setVisible(!noAttachmentItems);
        for (NUX::GUI::item* b : {i.bracketsA, i.bracketsB, i.clearBrackets})
            b->setVisible(!noBracketItems);
        // All seven items of a jaw share onClicked, which recognises both the command and the jaw
        // from the widget that sent the event.
        for (NUX::GUI::item* c : {i.resetJaw, i.attachmentsA, i.attachmentsB, i.clearAttachments, i.bracketsA,
                                  i.bracketsB, i.clearBrackets})
            bindClick<&vsContextMenu::onClicked>(c, this);
    }
    // Tested only after the loop, but still before its first use.
    if (resetBoth == nullptr)
        return false;
    resetBoth->setVisible(!noResetItems);
    bindClick<&vsContextMenu::onClicked>(resetBoth, this);
    setGuiLanguage();
    return true;
}

void vsContextMenu::setGuiLanguage()
{
    if (menu == nullptr)
        return;
    // The item for both jaws and the one for a single jaw carry the same text; the jaw is named by
    // the header.
    resetBoth->setCaption(text(resetLayerText), true);
    for (int j = 0; j < 2; ++j) {
        jawItems& i = jaws[std::size_t(j)];
        i.header->setCaption(text(j == 0 ? upperText : lowerText), true);
        i.resetJaw->setCaption(text(resetLayerText), true);
        i.attachmentsA->setCaption(text(attachmentsText) + u" - " + text(fromPreviousText), true);
        i.attachmentsB->setCaption(text(attachmentsText) + u" - " + text(toAllText), true);
        i.clearAttachments->setCaption(text(attachmentsText) + u" - " + text(deleteText), true);
        i.bracketsA->setCaption(text(bracketsText) + u" - " + text(fromPreviousText), true);
        i.bracketsB->setCaption(text(bracketsText) + u" - " + text(toAllText), true);
        i.clearBrackets->setCaption(text(bracketsText) + u" - " + text(deleteText), true);
    }
}

// Works out the enabled state of both jaws, each from its own current layer, and then opens the
// menu. Nothing about the click is stored, because onClicked looks the layers up again.
void vsContextMenu::showAt(float x, float y)
{
    if (busy() || window == nullptr)
        return;
    std::array<bool, 2> editable{};
    for (std::uint32_t j = 0; j < 2; ++j) {
        jawItems& i = jaws[j];
        editable[j] = window->isGroupEditable(j);
        const std::uint64_t n = window->currentLayerIndex(j);
        const vsLayerDescriptor* cur = window->jawLayer(j, n);
        const vsLayerDescriptor* prev = n > 0 ? window->jawLayer(j, n - 1) : nullptr;
        const bool attCur = cur != nullptr && cur->hasValidAttachment();
        const bool brCur = cur != nullptr && cur->hasValidBracket();
        const bool attPrev = prev != nullptr && prev->hasValidAttachment();
        const bool brPrev = prev != nullptr && prev->hasValidBracket();
        // Resetting a jaw needs only an editable group; the part items also depend on what the
        // layers contain.
        enable(i.resetJaw, editable[j]);
        // The parts of the base layer are never edited.
        enable(i.attachmentsA, attPrev && editable[j]);
        enable(i.attachmentsB, attCur);
        enable(i.clearAttachments, attCur && editable[j]);
        enable(i.bracketsA, brPrev && editable[j]);
        enable(i.bracketsB, brCur);
        enable(i.clearBrackets, brCur);
    }
    // One locked jaw is enough to disable the common reset.
    enable(resetBoth, editable[0] && editable[1]);
    const workSheet* sheet = application != nullptr ? application->getWorkSheet() : nullptr;
    // The value 0 or 1 means that only this jaw is shown, and 2 means both. Without a work sheet
    // both count as shown.
    const NUX::ulong32 shown = sheet != nullptr ? sheet->shownArches.cV() : 2u;
    enable(jaws[0].header, shown == 0 || shown == 2);
    enable(jaws[1].header, shown == 1 || shown == 2);
    window->detachManipulators();
    // Asked a second time because detaching the manipulators ran in between; the menu opens only
    // if the application is still idle.
    if (!busy())
        openAt(x, y);
}

// Finds the command by comparing the event's source with each item, first the common reset and
// then the items of each jaw. Layers are fetched at the click, and a command whose layer is
// missing falls through without doing anything.
void vsContextMenu::onClicked(const inputEvent* event)
{
    if (event == nullptr || window == nullptr || busy())
        return;
    const auto* w = reinterpret_cast<const NUX::GUI::widget*>(event->source);
    // The item is converted to its widget base because the source was registered as a widget
    // address, and the two addresses have to be compared as the same type.
    const auto is = [w](const NUX::GUI::item* i) { return i != nullptr && w == static_cast<const NUX::GUI::widget*>(i); };
    if (is(resetBoth)) {
        const workSheet* sheet = application != nullptr ? application->getWorkSheet() : nullptr;
        const NUX::ulong32 shown = sheet != nullptr ? sheet->shownArches.cV() : 2u;
        // Only shown jaws are reset: with shown = 1 jaw 0 is left as it is, with 2 both are reset.
        for (std::uint32_t j = 0; j < 2; ++j)
            if (shown == j || shown == 2)
                window->resetJawLayer(j);
        return;
    }
    for (std::uint32_t j = 0; j < 2; ++j) {
        const jawItems& i = jaws[j];
        const std::uint64_t n = window->currentLayerIndex(j);
        vsLayerDescriptor* cur = window->jawLayer(j, n);
        vsLayerDescriptor* prev = n > 0 ? window->jawLayer(j, n - 1) : nullptr;
        if (is(i.resetJaw)) {
            window->resetJawLayer(j);
        } else if (is(i.attachmentsA) && cur != nullptr && prev != nullptr) {
            window->detachManipulators();
            window->partManager.attachmentPanel.recordPartEdit(j);
            // Takes over the whole list of the previous layer, unlike the tooth menu, which
            // exchanges the parts of one tooth. Whatever the current layer held is replaced.
            cur->attachments = prev->attachments;
            window->partsChanged(j);
        } else if (is(i.attachmentsB) && cur != nullptr) {
            // Starts at 1 to spare the base layer and leaves out n, which is the source.
            for (std::uint64_t k = 1; k < window->layerCount(j); ++k)
                if (vsLayerDescriptor* l = window->jawLayer(j, k); l != nullptr && k != n)
                    l->attachments = cur->attachments;
        } else if (is(i.clearAttachments) && cur != nullptr) {
            window->detachManipulators();
            window->partManager.attachmentPanel.recordPartEdit(j);
            cur->clearAttachments();
            window->partsChanged(j);
        } else if (is(i.bracketsA) && prev != nullptr) {
            window->detachManipulators();
            // A non-null prev implies n > 0, so n - 1 is a real layer index here.
            window->copyLayerBrackets(j, n - 1, n);
        } else if (is(i.bracketsB)) {
            window->partManager.bracketPanel.copyBracketsToAllLayers(j);
        } else if (is(i.clearBrackets)) {
            window->detachManipulators();
            window->partManager.bracketPanel.clearCurrentLayerBrackets(j);
        } else {
            // The widget is none of this jaw's commands, so the other jaw is tried; a handled
            // command leaves through the return below.
            continue;
        }
        return;
    }
}

// ---- attachmentContextMenu

void attachmentContextMenu::reset()
{
    // The clipboard is not cleared, so copied parameters outlive a reset. Placing a copy on a
    // tooth, however, is refused until the menu has been opened on a part again, because
    // targetSet_ is false.
    gSetupContextMenuInterface::reset();
    snapshot.clear();
    target = nullptr;
    targetSet_ = false;
}

bool attachmentContextMenu::init(applicationInterface* app, NUX::GUI::guiController* gui,
                                 gwWizardContainerTeethPosition* owner)
{
    application = app;
    window = owner;
    // descriptorName() is part of the prefix, so menus that answer with different names can load
    // the same resource without sharing ids.
    prefix_ = owner->getName() + "_" + descriptorName() + "Menu_";
    if (!load(gui, "partContextMenu"))
        return false;
    title = item("gTitle");
    copyItem = item("gCopy");
    pasteItem = item("gPaste");
    deleteItem = item("gDelete");
    if (title == nullptr || copyItem == nullptr || pasteItem == nullptr || deleteItem == nullptr)
        return false;
    buildItems();
    return true;
}

void attachmentContextMenu::buildItems()
{
    setGuiLanguage();
    bindClick<&attachmentContextMenu::onCopy>(copyItem, this);
    bindClick<&attachmentContextMenu::onPasteParameters>(pasteItem, this);
    bindClick<&attachmentContextMenu::deleteTarget>(deleteItem, this);
}

void attachmentContextMenu::setGuiLanguage()
{
    if (menu == nullptr)
        return;
    title->setCaption(text(attachmentsText), true);
    copyItem->setCaption(text(copyText), true);
    pasteItem->setCaption(text(pasteText), true);
    deleteItem->setCaption(text(deleteText), true);
}

// Remembers the part under the cursor in two ways: target points at the part itself and is not
// owned, while snapshot is a copy of its data. Paste and delete work on target, copy on snapshot.
void attachmentContextMenu::showAt(float x, float y, std::uint32_t partPosition, std::uint32_t partJaw,
                                   const point3f& point, attachmentDescriptor* part)
{
    if (busy() || partPosition == none || partJaw == none || partJaw > 1 || window == nullptr)
        return;
    position = partPosition;
    jaw = partJaw;
    pickPoint = point;
    const bool segValid = window->segmentationValid(jaw);
    target = part;
    targetSet_ = part != nullptr;
    // Cleared before copying, so that without a part no data of an earlier one remains.
    snapshot.clear();
    if (part != nullptr)
        part->copyTo(snapshot);
    enable(copyItem, true);
    // Pasting needs a part to receive the values, a valid segmentation and a filled clipboard.
    enable(pasteItem, target != nullptr && segValid && clipboard.isValid());
    enable(deleteItem, segValid && target != nullptr);
    openAt(x, y);
}

// Reads the snapshot taken when the menu opened, so it does not depend on the part still existing.
void attachmentContextMenu::onCopy(const inputEvent*) { snapshot.copyTo(clipboard); }

void attachmentContextMenu::onPasteParameters(const inputEvent*)
{
    if (target == nullptr || window == nullptr)
        return;
    gAttachmentModifier& panel = window->partManager.attachmentPanel;
    // IndexGroup is the part's jaw. Outside 0 and 1 neither the edit record here nor the refresh
    // at the end takes place, but the values are still pasted.
    if (const int j = target->IndexGroup; j >= 0 && j <= 1)
        panel.recordPartEdit(std::uint32_t(j));
    // Has to come before the part is selected and placed, so that those steps work with the pasted
    // values.
    panel.copyAttachment(clipboard, *target);
    window->detachManipulators();
    panel.selectPart(*target);
    panel.placeAttachment(*target);
    panel.resetModelState(*target);
    if (const int j = target->IndexGroup; j >= 0 && j <= 1)
        window->partsChanged(std::uint32_t(j));
}

// Asks targetSet_ and not target, because deleteTarget clears only target: after a part was copied
// and then deleted, its copy can still be placed on a tooth.
bool attachmentContextMenu::canPlaceCopy(std::uint32_t copyJaw) const
{
    return targetSet_ && clipboard.isValid() && window != nullptr && window->segmentationValid(copyJaw);
}

// Adds a part to the layer, shapes it from the clipboard's file name and tries to place it at the
// point; only a successful placement gets the remaining clipboard values. On failure the layer is
// left without the new part.
void attachmentContextMenu::placeCopyAt(std::uint32_t toothPosition, std::uint32_t toothJaw, const point3f& point,
                                        std::uint64_t layerIndex)
{
    if (window == nullptr || toothJaw > 1 || toothPosition > 15)
        return;
    window->detachManipulators();
    vsLayerDescriptor* layer = window->jawLayer(toothJaw, layerIndex);
    // The base layer is never edited.
    if (layer == nullptr || layerIndex == 0)
        return;
    gAttachmentModifier& panel = window->partManager.attachmentPanel;
    // Recorded before the part is added, so the step describes the list without it.
    panel.recordPartEdit(toothJaw);
    layer->attachments.emplace_back();
    // This reference is to the element just appended, so nothing may be added to or removed from
    // the list while it is in use.
    attachmentDescriptor& added = layer->attachments.back();
    // File name, tooth and jaw are set by hand because shape and placement need them before
    // copyAttachment runs.
    added.FileName = clipboard.FileName;
    added.Index = std::int32_t(toothPosition);
    added.IndexGroup = std::int32_t(toothJaw);
    panel.geometry().setShape(added, added.FileName);
    // The copy lands at the right-clicked point of the tooth.
    if (!panel.placeOnTooth(true, added, std::int32_t(toothPosition), std::int32_t(toothJaw), point)) {
        // Takes the unplaced part out again and then withdraws the step recorded above, so a
        // failed paste does not stay behind as an edit. The reference added is invalid from here
        // on.
        layer->attachments.pop_back();
        panel.undoPartEdit();
        return;
    }
    panel.copyAttachment(clipboard, added);
    window->detachManipulators();
    panel.selectPart(added);
    panel.resetModelState(added);
    window->partsChanged(toothJaw);
}

void attachmentContextMenu::deleteTarget(const inputEvent* event)
{
    if (window == nullptr || target == nullptr)
        return;
    gAttachmentModifier& panel = window->partManager.attachmentPanel;
    // The panel's delete handler receives no part, only the event, so the target has to be made
    // its selection first.
    panel.selectPart(*target);
    panel.onDelClicked(event);
    // The pointer must not be used after the deletion; a second call returns at the null test.
    target = nullptr;
}

// ---- bracketContextMenu

void bracketContextMenu::buildItems()
{
    // Copy and paste are not offered for brackets, so they are hidden and disabled and get no
    // click handler here; only delete is bound, to this class's own deleteTarget.
    copyItem->setVisible(false);
    copyItem->setEnabled(false);
    pasteItem->setVisible(false);
    pasteItem->setEnabled(false);
    setGuiLanguage();
    bindClick<&bracketContextMenu::deleteTarget>(deleteItem, this);
}

void bracketContextMenu::setGuiLanguage()
{
    if (menu == nullptr)
        return;
    // The base sets all captions, including the attachment title, so the bracket title has to be
    // written after it.
    attachmentContextMenu::setGuiLanguage();
    title->setCaption(text(bracketsText), true);
}

// Follows the attachment menu's showAt, except that copy and paste stay hidden and delete depends
// on the jaw being editable instead of on a valid segmentation.
void bracketContextMenu::showAt(float x, float y, std::uint32_t partPosition, std::uint32_t partJaw,
                                const point3f& point, attachmentDescriptor* part)
{
    if (busy() || partPosition == none || partJaw == none || partJaw > 1 || window == nullptr)
        return;
    position = partPosition;
    jaw = partJaw;
    pickPoint = point;
    target = part;
    targetSet_ = part != nullptr;
    snapshot.clear();
    if (part != nullptr)
        part->copyTo(snapshot);
    copyItem->setVisible(false);
    copyItem->setEnabled(false);
    pasteItem->setVisible(false);
    pasteItem->setEnabled(false);
    enable(deleteItem, window->isGroupEditable(jaw) && target != nullptr);
    openAt(x, y);
}

void bracketContextMenu::deleteTarget(const inputEvent* event)
{
    // The bracket under the menu, whatever the panel had selected.
    if (window == nullptr || target == nullptr || deleteItem == nullptr || !deleteItem->isEnabled())
        return;
    gBracketModifier& panel = window->partManager.bracketPanel;
    panel.selectPart(*target);
    panel.onDelClicked(event);
    target = nullptr;
    // Cleared here as well, unlike in the attachment menu, so no trace of the deleted bracket
    // remains as a target.
    targetSet_ = false;
}
