/*
 * Shows setup positions as tree rows and lets the user select, rename, add, delete and export them
 * as STL files. gVsTree loads the widgets, answers their events and runs the export, calling
 * functions such as renamePosition that the derived trees fill in. gVsPositionTree keeps one tree
 * for each jaw, filled from its modifier, while gVsTimeLineTree shows one jaw through transition
 * records. widgetsInit must come before setPositions, which makes no rows without a tree. An
 * export collects meshes on the GUI thread, writes them on a worker thread and is closed by
 * finishExport once the worker has cleared exporting_.
 */
#include "setup/gVsTree.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/system/delegateStub.h"
#include "engine_types/system/thread.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/applicationStateManagerInterface.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"
#include "setup/setupDescriptor.h"
#include "setup/timeLineDescriptor.h"
#include "setup/virtualSetupModifier.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

using NUX::GUI::item;
using NUX::MATH::matrix4;
using NUX::MESH::EDITING::editMeshNode;
using NUX::SYSTEM::INPUT::inputEvent;
namespace MB = NUX::GUI::MB;

namespace {

NUX::wstring decimal(std::size_t n)
{
    const std::string s = std::to_string(n);
    return NUX::wstring(s.begin(), s.end());
}

// Replaces each occurrence of `what`. The search goes on behind the inserted text, so a caption
// that itself contains "xxxx" is not replaced again and the loop ends. `what` must not be empty,
// since an empty string is found at every place.
NUX::wstring replaced(NUX::wstring text, const NUX::wstring& what, const NUX::wstring& with)
{
    for (std::size_t at = text.find(what); at != NUX::wstring::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// Appends `mesh` placed by `m` to `out`.
void appendPlaced(const editMeshNode& mesh, const matrix4<float>& m, editMeshNode& out)
{
    const auto& from = *mesh.getEditMesh();
    auto& to = *out.getEditMesh();
    // Face indices of the source count from 0, so they are shifted by the number of vertices `out`
    // had before: with 100 vertices there, face (0, 1, 2) becomes (100, 101, 102). `mesh` and
    // `out` must be different meshes, because the loops read the source's counts anew on each
    // pass.
    const NUX::ulong32 base = to.vn();
    for (NUX::ulong32 v = 0; v < from.vn(); ++v)
        to.addVertex(m.transformPoint(from.vPos(v)));
    for (NUX::ulong32 f = 0; f < from.fn(); ++f)
        to.addTriFace(base + from.fV(f, 0), base + from.fV(f, 1), base + from.fV(f, 2));
}

} // namespace

positionRename cleanPositionName(const NUX::wstring& typed, const NUX::wstring& before, NUX::wstring& cleaned)
{
    cleaned.clear();
    if (typed == before)
        return positionRename::unchanged;
    // Only spaces are trimmed, not tabs. For a text of nothing but spaces the search gives npos,
    // which must not reach substr.
    const std::size_t first = typed.find_first_not_of(u' ');
    NUX::wstring trimmed = first == NUX::wstring::npos
                               ? NUX::wstring()
                               : typed.substr(first, typed.find_last_not_of(u' ') - first + 1);
    if (trimmed == before)
        return positionRename::unchanged;
    // These are the characters Windows does not accept in file names. They are dropped one by one,
    // wherever they stand in the text.
    for (char16_t c : NUX::wstring(u"><\\/:*?\"|"))
        std::erase(trimmed, c);
    if (trimmed.empty())
        return positionRename::rejected;
    cleaned = trimmed;
    return positionRename::renamed;
}

// ---- gVsTree

gVsTree::gVsTree() = default;

gVsTree::~gVsTree()
{
    // The worker runs a member function of this object and reads its fields, so the object must
    // not go away before the thread has ended.
    if (exportThread_)
        exportThread_->wait();
}

bool gVsTree::widgetsInit(NUX::GUI::guiController& gui, applicationInterface* application,
                          const std::string& prefix, NUX::GUI::widget* parent)
{
    application_ = application;
    gui_ = &gui;
    prefix_ = prefix;
    if (!gui.openFromResource("gVsTree", "nui", parent, prefix, true)) {
        std::puts("gVsTree::widgetsInit the tree descriptor cannot be loaded");
        return false;
    }
    panel_ = gui.getWidget(prefix + "gPanel");
    bool complete = panel_ != nullptr;
    // The order of these names fixes the second index of commands_: 0 adds, 1 deletes, 2 exports.
    // The click handlers, the tooltips and showFlags rely on the same order. The jaw number is put
    // at the end of each name, as in "gAdd0" and "gDelete1".
    const char* names[3] = {"gAdd", "gDelete", "gExport"};
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        trees_[jaw] = gui.getTreeview(prefix + "gTree" + std::to_string(jaw));
        complete = complete && trees_[jaw] != nullptr;
        for (int k = 0; k < 3; ++k) {
            commands_[jaw][k] = gui.getWidget(prefix + names[k] + std::to_string(jaw));
            complete = complete && commands_[jaw][k] != nullptr;
        }
    }
    // The lookups all run before this test, and no callback is registered on an incomplete panel.
    if (!complete) {
        std::puts("gVsTree::widgetsInit the tree descriptor lacks a widget");
        return false;
    }
    using NUX::SYSTEM::stubOf;
    // Both jaws share the handlers for select, rename, add and delete, which work out the jaw from
    // the event's source. Export has a separate stub for each jaw instead.
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        NUX::SYSTEM::INPUT::inputEventDelegate select(this, stubOf<&gVsTree::onSelect>);
        trees_[jaw]->registerInputEventCallBack(NUX::SYSTEM::INPUT::SELECTION_CHANGE, select);
        NUX::SYSTEM::INPUT::inputEventDelegate start(this, stubOf<&gVsTree::onRenameStart>);
        trees_[jaw]->registerInputEventCallBack(NUX::SYSTEM::INPUT::ITEM_RENAME_BEGIN, start);
        NUX::SYSTEM::INPUT::inputEventDelegate end(this, stubOf<&gVsTree::renameItem>);
        trees_[jaw]->registerInputEventCallBack(NUX::SYSTEM::INPUT::ITEM_RENAME_END, end);
        NUX::SYSTEM::INPUT::inputEventDelegate add(this, stubOf<&gVsTree::onAdd>);
        commands_[jaw][0]->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, add);
        NUX::SYSTEM::INPUT::inputEventDelegate remove(this, stubOf<&gVsTree::onDelete>);
        commands_[jaw][1]->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, remove);
        NUX::SYSTEM::INPUT::inputEventDelegate exportJaw(this, jaw == 0 ? stubOf<&gVsTree::startExportUpper>
                                                                        : stubOf<&gVsTree::startExportLower>);
        commands_[jaw][2]->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, exportJaw);
        for (int k = 0; k < 3; ++k)
            commands_[jaw][k]->visible.connect(&showFlags[static_cast<std::size_t>(k)], true);
    }
    return widgetsEngineInit();
}

// Ties the panel's visibility to the application state through a rule that reads currentState.
// Without an application or state manager the binding is left out and the call still succeeds, so
// the tree can be used without states.
bool gVsTree::widgetsEngineInit()
{
    if (application_ == nullptr || application_->stateManager == nullptr || panel_ == nullptr)
        return true;
    using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
    visibleRule_.addEntry("CURRENT_STATE", static_cast<link*>(&application_->stateManager->currentState));
    visibleRule_.evaluationDelegate =
        NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
            this, NUX::SYSTEM::stubOf<&gVsTree::isStateKnown>, NUX::SYSTEM::toArgument(&visibleRule_)));
    panel_->visible.connect(&visibleRule_, true);
    // Evaluated at once, so the panel has the right visibility before the first change of state.
    visibleRule_.setDirty();
    visibleRule_.evaluate();
    return true;
}

void gVsTree::isStateKnown(NUX::SYSTEM::engineBase<bool>* rule)
{
    // No state is known until addVisibleState has been called, so the rule gives false up to then.
    rule->setValue(application_ != nullptr &&
                   visibleStates_.count(application_->stateManager->currentState.cV()) > 0);
}

void gVsTree::setUpperSelectHandler(unsigned int state,
                                    const NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>& d)
{
    // There is one handler for each state and jaw; setting another for the same state replaces the
    // first.
    selectHandlers_[0][state] = d;
}

void gVsTree::setLowerSelectHandler(unsigned int state,
                                    const NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>& d)
{
    selectHandlers_[1][state] = d;
}

void gVsTree::addVisibleState(unsigned int state)
{
    visibleStates_.insert(state);
    // The state added may be the current one, so the rule is evaluated again here instead of at
    // the next change of state.
    visibleRule_.setDirty();
    visibleRule_.evaluate();
}

void gVsTree::setGuiLanguage()
{
    if (application_ == nullptr || panel_ == nullptr)
        return;
    const std::size_t tips[3] = {addTipText, deleteTipText, exportTipText};
    for (auto& jaw : commands_)
        for (int k = 0; k < 3; ++k)
            jaw[k]->setToolTip(application_->getText(tips[k]));
}

// Attaches a row and records what the later handlers need from it. A null parent means the jaw's
// root, so roots_ must be set before rows are added this way. The tree keeps `attached` as a bare
// pointer, which must stay valid as long as the row is used. Its type depends on the tree:
// placedPosition of the base class reads an editMeshNode there, gVsTimeLineTree a
// transitionModelDescriptor. Returns null if the tree is missing or gives no row.
item* gVsTree::addPositionItem(std::uint32_t jaw, bool select, bool renameable, const NUX::wstring& caption,
                               const NUX::wstring& icon, item* parent, int tag, void* attached,
                               const NUX::wstring& userString)
{
    NUX::GUI::treeview* tree = trees_[jaw & 1u];
    if (tree == nullptr)
        return nullptr;
    if (parent == nullptr)
        parent = roots_[jaw & 1u];
    item* row = tree->attachItem(parent, caption, icon, tag, false);
    if (row == nullptr)
        return nullptr;
    row->userPointer = attached;
    row->userString = userString;
    // Only renameable items start a caption edit.
    row->userFlags = NUX::SYSTEM::flags<int>(tag);
    // renameItem looks the row up in this map when an edit ends and puts the old caption back if
    // the value is false.
    renameable_[row] = renameable;
    if (parent != nullptr)
        parent->expanded = true;
    // The old selection is dropped first, so the new row ends up as the only one selected.
    if (select) {
        tree->deSelectAll();
        tree->setItemSelect(row);
    }
    tree->refresh();
    return row;
}

void gVsTree::clear()
{
    if (exportThread_ && !exporting_.load())
        exportThread_.reset();
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        if (trees_[jaw] != nullptr)
            trees_[jaw]->clear();
        roots_[jaw] = nullptr;
        modifiers_[jaw] = nullptr;
    }
    // The keys are pointers to rows of the trees just emptied; an entry left behind could be
    // matched with a later row at the same address.
    renameable_.clear();
}

std::uint32_t gVsTree::jawOfTree(const void* source) const
{
    return source == trees_[1] ? 1u : 0u;
}

// Climbs from the row to its root. A row that does not stand under the second root counts as
// upper, also when there is no second root.
std::uint32_t gVsTree::jawOfItem(const item* row) const
{
    for (const item* r = row; r != nullptr; r = r->getParentItem())
        if (r == roots_[1])
            return 1;
    return 0;
}

// Gives the place of the row among the root's direct children. The result 0 stands for the first
// row as well as for a row that was not found, including the root itself, so callers cannot tell
// these apart.
std::size_t gVsTree::indexOf(std::uint32_t jaw, const item* row) const
{
    const item* root = roots_[jaw & 1u];
    if (root == nullptr)
        return 0;
    for (int i = 0; i < root->getItemCount(); ++i)
        if (root->getChildItemAtIndex(i) == row)
            return std::size_t(i);
    return 0;
}

void gVsTree::selectItemAt(std::uint32_t jaw, std::size_t index)
{
    item* root = roots_[jaw & 1u];
    if (root == nullptr)
        return;
    if (item* row = root->getChildItemAtIndex(int(index))) {
        trees_[jaw & 1u]->deSelectAll();
        trees_[jaw & 1u]->setItemSelect(row);
    }
}

std::size_t gVsTree::getSelectedIndex(std::uint32_t jaw) const
{
    const item* row = selectedItem(jaw);
    // 0 is also the answer when nothing is selected.
    return row != nullptr ? indexOf(jaw, row) : 0;
}

item* gVsTree::selectedItem(std::uint32_t jaw) const
{
    const NUX::GUI::treeview* tree = trees_[jaw & 1u];
    if (tree == nullptr)
        return nullptr;
    const auto selected = tree->getSelectedItems();
    return selected.empty() ? nullptr : selected.front();
}

void gVsTree::selectLastItem(std::uint32_t jaw)
{
    if (const item* root = roots_[jaw & 1u]; root != nullptr && root->getItemCount() > 0)
        selectItemAt(jaw, std::size_t(root->getItemCount() - 1));
}

// For tree events the source is the row, not the tree. The position is published through
// onPositionSelected before the handler of the current state runs, so that handler already finds
// the new selection. A state without a handler, or with an empty one, only publishes.
void gVsTree::onSelect(const inputEvent* event)
{
    auto* row = event != nullptr ? reinterpret_cast<item*>(event->source) : nullptr;
    if (row == nullptr || application_ == nullptr)
        return;
    // Every item of a tree with one root stands under the upper handlers.
    const std::uint32_t jaw = roots_[1] != nullptr ? jawOfItem(row) : 0;
    onPositionSelected(jaw, row);
    const auto& handlers = selectHandlers_[jaw];
    const auto found = handlers.find(application_->stateManager->currentState.cV());
    if (found != handlers.end() && found->second)
        found->second->invoke();
}

void gVsTree::onAdd(const inputEvent* event)
{
    // For button clicks the source is the widget. Only the lower jaw's button gives 1; another
    // source or a null event means the upper jaw.
    addPosition(event != nullptr && reinterpret_cast<const void*>(event->source) == commands_[1][0] ? 1 : 0);
}

void gVsTree::onDelete(const inputEvent* event)
{
    deletePosition(event != nullptr && reinterpret_cast<const void*>(event->source) == commands_[1][1] ? 1
                                                                                                       : 0);
}

int gVsTree::messageBox(std::size_t text, unsigned int style) const
{
    return messageBox(application_ != nullptr ? application_->getText(text) : NUX::wstring(), style);
}

int gVsTree::messageBox(const NUX::wstring& text, unsigned int style) const
{
    const NUX::wstring caption =
        application_ != nullptr ? NUX::wstring(application_->getCaption()) : NUX::wstring();
    return NUX::SYSTEM::winBase::messageBox(caption, text, int(style));
}

void gVsTree::onRenameStart(const inputEvent* event)
{
    const auto* row = event != nullptr ? reinterpret_cast<const item*>(event->source) : nullptr;
    // The caption is kept here because the row already carries the typed text when renameItem is
    // called.
    renameBefore_ = row != nullptr ? row->getCaption() : NUX::wstring();
}

void gVsTree::renameItem(const inputEvent* event)
{
    auto* row = event != nullptr ? reinterpret_cast<item*>(event->source) : nullptr;
    // The stored caption is taken and cleared before anything can return, so it cannot leak into a
    // later edit.
    const NUX::wstring before = renameBefore_;
    renameBefore_.clear();
    if (row == nullptr)
        return;
    // A row that is not marked as renameable, or is not in the map, gets its old caption back
    // without a message.
    const auto allowed = renameable_.find(row);
    if (allowed == renameable_.end() || !allowed->second) {
        row->setCaption(before, true);
        return;
    }
    NUX::wstring cleaned;
    switch (cleanPositionName(row->getCaption(), before, cleaned)) {
    case positionRename::unchanged:
        row->setCaption(before, true);
        return;
    case positionRename::rejected:
        messageBox(emptyNameText, MB::OK | MB::ICONWARNING);
        row->setCaption(before, true);
        return;
    case positionRename::renamed:
        // The row first shows the cleaned text, which can differ from what was typed;
        // renamePosition then carries it into the setup data.
        row->setCaption(cleaned, true);
        renamePosition(row, cleaned);
        return;
    }
}

// Copies the mesh attached to a row. A missing row, a row with nothing attached and a mesh without
// faces all give false, and startExport then leaves the row out.
bool gVsTree::placedPosition(std::uint32_t jaw, std::size_t index, editMeshNode& out) const
{
    const item* root = roots_[jaw & 1u];
    const item* row = root != nullptr ? root->getChildItemAtIndex(int(index)) : nullptr;
    const auto* mesh = row != nullptr ? static_cast<const editMeshNode*>(row->userPointer) : nullptr;
    if (mesh == nullptr || mesh->fn() == 0)
        return false;
    out = *mesh;
    return true;
}

// ---- export

void gVsTree::startExport(std::uint32_t jaw)
{
    if (application_ == nullptr || exporting_.load())
        return;
    // The worker of an earlier export has cleared exporting_ but may still be on its way out, so
    // it is joined before its object is dropped.
    if (exportThread_) {
        exportThread_->wait();
        exportThread_.reset();
    }
    NUX::wstring folder;
    // When the folder dialog is cancelled, the call returns before the export fields or the
    // application's busy flag are touched.
    if (!NUX::SYSTEM::winBase::browseFolders(folder, application_->getText(folderTitleText), NUX::wstring()))
        return;
    // The meshes are taken now, on the GUI thread: the tree may change while
    // the files are written.
    const std::uint32_t tree = exportTree(jaw);
    // The jaw that names the files is asked for apart from the tree the rows come from, since a
    // single tree can show either jaw.
    exportJaw_ = exportJaw(jaw);
    exportFolder_ = folder;
    exportMeshes_.clear();
    const item* root = roots_[tree];
    for (int i = 0; root != nullptr && i < root->getItemCount(); ++i) {
        auto mesh = std::make_unique<editMeshNode>();
        // Rows that yield no mesh are skipped, so file numbers count meshes and not rows: if the
        // second of three rows is a heading, the files end in _1 and _2.
        if (placedPosition(tree, std::size_t(i), *mesh))
            exportMeshes_.push_back(std::move(mesh));
    }
    {
        std::lock_guard<std::mutex> lock(exportLock_);
        exported_.clear();
    }
    application_->stateManager->busy = true;
    application_->stateManager->progress.setValue(1.0f);
    // Must be set before the thread runs. Set later, it could overwrite the worker's final false,
    // and the export would seem never to end.
    exporting_ = true;
    exportThread_ = std::make_unique<NUX::SYSTEM::thread>(
        NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
            new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gVsTree::exportPositionsStl>)),
        true);
    exportThread_->resume();
}

// Runs on the worker thread. It reads the folder, jaw and meshes without a lock, because
// startExport fills them before the thread starts and refuses to run again while exporting_ is
// set. Only exported_ is shared during the run and needs exportLock_.
void gVsTree::exportPositionsStl()
{
    const NUX::wstring jawText = application_ != nullptr
                                     ? application_->getText(exportJaw_ == 0 ? upperFileText : lowerFileText)
                                     : u"";
    NUX::wstring folder = exportFolder_;
    if (!folder.empty() && folder.back() != u'/' && folder.back() != u'\\')
        folder += u'/';
    for (std::size_t i = 0; i < exportMeshes_.size(); ++i) {
        exportedFile file;
        // Numbers start at 1. With the jaw text "upper" and the folder "out", the first file is
        // "out/upper_1.stl".
        file.path = folder + jawText + u"_" + decimal(i + 1) + u".stl";
        // Written beside its name and renamed over it: a failed write leaves
        // no half file, and an older file stays whole.
        const NUX::wstring partial = file.path + u".part";
        file.written = exportMeshes_[i]->writeStlToFile(partial, true, nullptr);
        std::error_code ec;
        if (file.written) {
            std::filesystem::rename(NUX::OS::toFsPath(partial), NUX::OS::toFsPath(file.path), ec);
            // A failed rename counts as a failed write, so the partial file is removed below and
            // the path is listed among the failures.
            file.written = !ec;
        }
        if (!file.written)
            std::filesystem::remove(NUX::OS::toFsPath(partial), ec);
        {
            std::lock_guard<std::mutex> lock(exportLock_);
            exported_.push_back(file);
        }
        // Progress runs from 1 to 99, leaving 100 to finishExport: with four meshes the steps are
        // 25.5, 50, 74.5 and 99.
        if (application_ != nullptr)
            application_->stateManager->progress.setValue(1.0f +
                                                          98.0f * float(i + 1) / float(exportMeshes_.size()));
    }
    // This must stay the last step. Once the flag is false, finishExport may clear the meshes and
    // startExport may fill the fields again. With no meshes the loop is skipped and the thread
    // comes straight here.
    exporting_ = false;
}

// Meant to be called repeatedly while an export runs: it gives false until the worker is done,
// then true once, because the thread object is dropped. It puts up a message box, so it belongs on
// the GUI thread and not in the worker.
bool gVsTree::finishExport()
{
    if (!exportThread_ || exporting_.load())
        return false;
    // The flag is cleared shortly before the thread function returns, so the thread is still
    // joined here.
    exportThread_->wait();
    exportThread_.reset();
    exportMeshes_.clear();
    if (application_ == nullptr)
        return true;
    NUX::wstring text = application_->getText(writtenText);
    NUX::wstring failed;
    for (const exportedFile& f : lastExport()) {
        if (f.written)
            text += u"\n" + f.path;
        else
            failed += u"\n" + f.path;
    }
    if (!failed.empty())
        text += u"\n\n" + application_->getText(writeFailedText) + failed;
    // Progress and busy are settled before the box opens, so the application does not stay busy
    // until the user answers.
    application_->stateManager->progress.setValue(100.0f);
    application_->stateManager->busy = false;
    messageBox(text, MB::OK | (failed.empty() ? MB::ICONINFORMATION : MB::ICONWARNING));
    return true;
}

std::vector<gVsTree::exportedFile> gVsTree::lastExport() const
{
    // Returns a copy made under the lock, so the caller can walk through it while the worker adds
    // files. The list stays until the next export starts.
    std::lock_guard<std::mutex> lock(exportLock_);
    return exported_;
}

// ---- position commands

namespace {

// Serves the setupPositions functions, which have no tree object whose messageBox they could use.
// Without an application the caption is empty.
int informationBox(applicationInterface* application, const NUX::wstring& text, int style)
{
    const NUX::wstring caption =
        application != nullptr ? NUX::wstring(application->getCaption()) : NUX::wstring();
    return NUX::SYSTEM::winBase::messageBox(caption, text, style);
}

NUX::wstring textOf(applicationInterface* application, std::size_t number)
{
    return application != nullptr ? application->getText(number) : NUX::wstring();
}

} // namespace

// Appends a position that starts as a copy of the last one and returns its number, or 0 if none
// was added; 0 is free for this because it is the initial position. At least one layer besides the
// initial position must exist.
std::uint64_t setupPositions::add(applicationInterface* application, virtualSetupModifier& m)
{
    const setupDescriptor* setup = m.setupOfJaw();
    if (setup == nullptr || !setup->segmentation.isValid() || m.getPositionCount() < 2) {
        informationBox(application, textOf(application, gVsTree::notPossibleText),
                       MB::OK | MB::ICONINFORMATION);
        return 0;
    }
    const std::uint64_t u = m.getPositionCount();
    const vsLayerDescriptor& last = *m.layerAt(u - 1);
    const vsLayerDescriptor& before = *m.layerAt(u - 2);
    // A new position is allowed only if the last one moved some tooth against the one before it. A
    // tooth extracted in either of the two does not count, nor does a change of attachments or
    // brackets alone. As a new position starts as a copy, a second add right after the first is
    // refused until a tooth is moved.
    bool moved = false;
    for (std::size_t t = 0; t < 16 && !moved; ++t)
        moved = !(last.toothStates[t].getCurrentMatrix() == before.toothStates[t].getCurrentMatrix()) &&
                !last.toothExtracted[t] && !before.toothExtracted[t];
    if (!moved) {
        informationBox(application,
                       textOf(application, noChangeText) + u"\n" +
                           replaced(textOf(application, noChangeNameText), u"xxxx", last.Caption),
                       MB::OK | MB::ICONINFORMATION);
        return 0;
    }
    // Positions count from 0, so the old count is the number of the new one: with positions 0 to
    // 3, u is 4 and the caption ends in 4.
    const NUX::wstring caption = textOf(application, gVsTree::positionText) + decimal(std::size_t(u));
    // addLayer gives an index that is one less than the position number layerAt expects, hence the
    // index + 1 here and in the return value.
    const std::size_t index = m.addLayer(caption);
    vsLayerDescriptor& added = *m.layerAt(index + 1);
    // The last position is looked up again instead of using `last`, as a reference taken before
    // the layer was added may no longer hold.
    const vsLayerDescriptor& previous = *m.layerAt(u - 1);
    added.attachments = previous.attachments;
    added.brackets = previous.brackets;
    added.toothStates = previous.toothStates;
    added.toothExtracted = previous.toothExtracted;
    // IPR values are not carried over; the new position starts with an empty descriptor.
    added.ipr = iprDescriptor();
    return index + 1;
}

bool setupPositions::remove(applicationInterface* application, virtualSetupModifier& m, std::uint64_t s)
{
    const std::uint64_t n = m.getPositionCount();
    std::printf("%llu, %llu\n", static_cast<unsigned long long>(n), static_cast<unsigned long long>(s));
    const setupDescriptor* setup = m.setupOfJaw();
    // The initial position and the first layer cannot be removed. With n = 4, positions 2 and 3
    // can go, while 0, 1 and 4 are refused.
    if (setup == nullptr || !setup->segmentation.isValid() || n <= 2 || s <= 1 || s >= n) {
        informationBox(application, textOf(application, gVsTree::notPossibleText),
                       MB::OK | MB::ICONINFORMATION);
        return false;
    }
    const NUX::wstring question = replaced(textOf(application, deleteQuestionText), u"xxxx", m.caption(s));
    if (informationBox(application, question, MB::YESNO | MB::ICONQUESTION) != MB::IDYES)
        return false;
    // Position s is layer s - 1, because position 0 has no removable layer of its own.
    m.removeLayer(std::size_t(s - 1));
    return true;
}

// ---- gVsPositionTree

void gVsPositionTree::onPositionSelected(std::uint32_t jaw, item* row)
{
    // This tree has one row for each position, so the row's place is the position number.
    // Selecting the root gives 0, the initial position.
    selectedPosition[jaw & 1u] = static_cast<unsigned int>(indexOf(jaw, row));
}

void gVsPositionTree::setPositions(virtualSetupModifier* upper, virtualSetupModifier* lower)
{
    clear();
    // Set after clear(), which nulls the modifiers.
    modifiers_ = {upper, lower};
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        if (trees_[jaw] == nullptr || modifiers_[jaw] == nullptr)
            continue;
        const NUX::wstring jawCaption = textOf(application_, jaw == 0 ? upperText : lowerText);
        // The root must be in place before the loop, as addPositionItem is given a null parent and
        // takes the root from roots_.
        roots_[jaw] = trees_[jaw]->attachItem(nullptr, jawCaption, u"RES_TREE_GROUP", 0, false);
        roots_[jaw]->expanded = true;
        virtualSetupModifier& m = *modifiers_[jaw];
        for (std::uint64_t i = 0; i < m.getPositionCount(); ++i)
            addPositionItem(jaw, false, i > 0, i == 0 ? jawCaption : m.caption(i), u"RES_SMILE16", nullptr, 0,
                            nullptr, NUX::wstring());
        selectLastItem(jaw);
        // The field is set here directly and does not depend on the selection raising an event.
        selectedPosition[jaw] = static_cast<unsigned int>(m.getPositionCount() - 1);
    }
}

// Looks for the row under both roots, since the caller does not pass the jaw. Its place under the
// root is the position number handed to layerAt.
void gVsPositionTree::renamePosition(item* row, const NUX::wstring& caption)
{
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        if (roots_[jaw] == nullptr || modifiers_[jaw] == nullptr)
            continue;
        for (int i = 0; i < roots_[jaw]->getItemCount(); ++i)
            if (roots_[jaw]->getChildItemAtIndex(i) == row)
                if (vsLayerDescriptor* layer = modifiers_[jaw]->layerAt(std::uint64_t(i)))
                    layer->Caption = caption;
    }
}

void gVsPositionTree::addPosition(std::uint32_t jaw)
{
    virtualSetupModifier* m = modifiers_[jaw & 1u];
    if (m == nullptr)
        return;
    const std::uint64_t added = setupPositions::add(application_, *m);
    // The user has already been told why nothing was added; the selection only goes back to the
    // last position.
    if (added == 0) {
        selectLastItem(jaw);
        return;
    }
    addPositionItem(jaw, true, true, m->caption(added), u"RES_SMILE16", nullptr, 0, nullptr, NUX::wstring());
    selectedPosition[jaw & 1u] = static_cast<unsigned int>(added);
}

void gVsPositionTree::deletePosition(std::uint32_t jaw)
{
    virtualSetupModifier* m = modifiers_[jaw & 1u];
    if (m == nullptr)
        return;
    // A removal shifts the numbers of the later positions, so the rows are built anew instead of
    // taking one out. The modifiers are passed by value and thus survive the clear() inside
    // setPositions.
    if (!setupPositions::remove(application_, *m, selectedPosition[jaw & 1u].cV()))
        return;
    // Listed again from the modifiers, each jaw's last position selected.
    setPositions(modifiers_[0], modifiers_[1]);
}

// ---- gVsTimeLineTree

bool gVsTimeLineTree::widgetsInit(NUX::GUI::guiController& gui, applicationInterface* application,
                                  const std::string& prefix, NUX::GUI::widget* parent)
{
    if (!gVsTree::widgetsInit(gui, application, prefix, parent))
        return false;
    // Only the first tree is used, for whichever jaw is staged. The second root stays null, so
    // onSelect files each selection under the upper handlers.
    trees_[0]->setSelectionMode(NUX::GUI::SELECTION_SINGLE);
    if (NUX::GUI::widget* lower = gui.getWidget(prefix + "gJaw1"))
        lower->setVisible(false);
    setGuiLanguage();
    return true;
}

// The record behind a position row; null for the root and for group rows, to which nothing is
// attached.
const void* gVsTimeLineTree::recordOf(const item* row)
{
    return row != nullptr ? row->userPointer : nullptr;
}

std::vector<item*> gVsTimeLineTree::positionItems() const
{
    std::vector<item*> rows;
    const item* root = roots_[0];
    for (int i = 0; root != nullptr && i < root->getItemCount(); ++i)
        if (item* row = root->getChildItemAtIndex(i); row != nullptr && row->userPointer != nullptr)
            rows.push_back(row);
    return rows;
}

// Lists the positions of one jaw with a group row in front of each position that moves a tooth. If
// position 1 differs from 0 and position 2 equals 1, the rows are 0, group, 1, 2. Row numbers
// therefore do not match position numbers, and code that needs the position reads LayerIndexTo
// from the row's record.
void gVsTimeLineTree::setPositions(virtualSetupModifier* modifier, timeLineDescriptor* line,
                                   std::uint32_t jaw, bool renameable)
{
    clear();
    modifiers_[0] = modifier;
    timeLine = line;
    stagedJaw_ = jaw & 1u;
    if (trees_[0] == nullptr || modifier == nullptr || line == nullptr)
        return;
    const NUX::wstring jawCaption =
        application_ != nullptr ? application_->getText(jaw == 0 ? upperText : lowerText) : NUX::wstring();
    roots_[0] = trees_[0]->attachItem(nullptr, jawCaption, u"RES_TREE_GROUP", 0, false);
    const std::uint64_t count = modifier->getPositionCount();
    // The rows keep the addresses of these records, so the records must all exist before the first
    // row is added and stay in place while the rows are shown. When the counts agree, the existing
    // records are used as they are.
    if (line->transitionModels.size() != count)
        buildPositionRecords(*modifier, *line);
    for (std::uint64_t i = 0; i < count; ++i) {
        if (i >= 1) {
            bool differs = false;
            for (int t = 0; t < 16 && !differs; ++t)
                differs = !(modifier->toothMatrix(i, t) == modifier->toothMatrix(i - 1, t));
            // A group row carries no record. positionItems, renamePosition and placedPosition tell
            // it from a position by that, so a new caption for it stays in the tree.
            if (differs)
                addPositionItem(0, false, renameable,
                                application_ != nullptr ? application_->getText(groupText) : u"",
                                u"RES_GROUP_TOOLS16", nullptr, -1, nullptr, NUX::wstring());
        }
        transitionModelDescriptor& record = line->transitionModels[std::size_t(i)];
        addPositionItem(0, false, renameable && i >= 1, i == 0 ? jawCaption : modifier->caption(i),
                        u"RES_SMILE16", nullptr, i == 0 ? 0 : int(i), &record, NUX::wstring());
    }
    roots_[0]->expanded = true;
    selectLastItem(0);
}

// Discards the old records and makes one for each position, holding its number, its 16 tooth
// matrices and the model that showPosition fills in. Rows that still point to old records must be
// gone by then; setPositions clears the tree first.
void gVsTimeLineTree::buildPositionRecords(virtualSetupModifier& modifier, timeLineDescriptor& line)
{
    std::vector<NUX::wstring> files;
    line.clear(files);
    const std::uint64_t count = modifier.getPositionCount();
    line.transitionModels.reserve(count + 4);
    for (std::uint64_t i = 0; i < count; ++i) {
        transitionModelDescriptor& record = line.transitionModels.emplace_back();
        record.Type = 0;
        record.LayerIndexTo = i;
        for (int t = 0; t < 16; ++t)
            record.toothMatrices[static_cast<std::size_t>(t)] = modifier.toothMatrix(i, t);
        modifier.showPosition(i, &record.model[0]);
    }
}

void gVsTimeLineTree::renamePosition(item* row, const NUX::wstring& caption)
{
    const auto* record = static_cast<const transitionModelDescriptor*>(recordOf(row));
    if (record != nullptr && modifiers_[0] != nullptr)
        if (vsLayerDescriptor* layer = modifiers_[0]->layerAt(record->LayerIndexTo))
            layer->Caption = caption;
}

// Builds one mesh from the gingiva and teeth of a row's position. `index` counts rows, so a group
// row is met here too and gives false, which keeps it out of the export. The jaw is ignored
// because there is only one tree.
bool gVsTimeLineTree::placedPosition(std::uint32_t, std::size_t index, editMeshNode& out) const
{
    const item* root = roots_[0];
    const item* row = root != nullptr ? root->getChildItemAtIndex(int(index)) : nullptr;
    const auto* record = static_cast<const transitionModelDescriptor*>(recordOf(row));
    const virtualSetupModifier* m = modifiers_[0];
    const setupDescriptor* setup = m != nullptr ? m->setupOfJaw() : nullptr;
    if (record == nullptr || setup == nullptr || m->virtualSetup == nullptr)
        return false;
    out.clear();
    // The deformed gingiva of the position, then every tooth it shows,
    // each placed by its matrix in that position.
    if (record->model.size() > 0)
        appendPlaced(record->model[0], matrix4<float>::identity(), out);
    for (int t = 0; t < 16; ++t) {
        bool extracted = false, reduced = false;
        const editMeshNode& tooth = m->virtualSetup->getToothModel(
            std::size_t(record->LayerIndexTo), t, setup->segmentation, true, extracted, reduced);
        // A tooth without faces has nothing to add and is passed over.
        if (tooth.fn() == 0)
            continue;
        // A tooth that getToothModel reports as extracted is added where its model lies, not moved
        // by the position's matrix.
        appendPlaced(tooth, extracted ? matrix4<float>::identity() : record->toothMatrices[std::size_t(t)],
                     out);
    }
    return out.fn() > 0;
}
