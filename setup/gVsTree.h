// The setup trees: small panels listing the positions of a jaw's virtual
// setup, one tree per jaw (gVsPositionTree, for the teeth-position
// workspace), or the positions of the jaw being staged with a group item
// between two positions whose teeth differ (gVsTimeLineTree, for the
// time-line page). A tree never decides what a
// selection means: its owner registers a handler per application state. The
// tree renames positions (names cleaned of characters a file name cannot
// hold) and exports every position of a jaw as binary STL files, one per
// position, written on a worker and reported on the GUI thread; the
// position commands (add, delete) are functions over a jaw's modifier.
//
// Widgets come from gVsTree.nui under the owner's prefix: gPanel, and per jaw
// j gJaw<j>, gTree<j>, gAdd<j>, gDelete<j>, gExport<j>.
#pragma once

#include "engine_types/system/delegate.h"
#include "engine_types/system/engineBase.h"
#include "engine_types/system/fieldBase.h"
#include "engine_types/system/sharedPointer.h"
#include "platform/os/osTypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace NUX::GUI {
class guiController;
class item;
class panel;
class treeview;
class widget;
} // namespace NUX::GUI
namespace NUX::MESH::EDITING {
class editMeshNode;
}
namespace NUX::SYSTEM {
class thread;
namespace INPUT {
class inputEvent;
}
} // namespace NUX::SYSTEM
class applicationInterface;
class timeLineDescriptor;
class virtualSetupModifier;

// How a typed caption renames a position.
enum class positionRename { unchanged, rejected, renamed };
// The caption `typed` gives a position captioned `before`: unchanged when it
// equals `before`, with or without leading and trailing blanks (U+0020);
// otherwise trimmed and cleaned of > < \ / : * ? " | into `cleaned`, rejected
// when nothing is left.
positionRename cleanPositionName(const NUX::wstring& typed, const NUX::wstring& before,
                                 NUX::wstring& cleaned);

class gVsTree {
  public:
    // Language entries.
    static constexpr std::size_t upperText = 145, lowerText = 146, upperFileText = 147, lowerFileText = 148,
                                 folderTitleText = 9, writtenText = 10, exportTipText = 13,
                                 emptyNameText = 119, addTipText = 220, deleteTipText = 225, titleText = 464,
                                 positionText = 465, groupText = 477, writeFailedText = 9604,
                                 notPossibleText = 599;

    gVsTree();
    gVsTree(const gVsTree&) = delete;
    gVsTree& operator=(const gVsTree&) = delete;
    virtual ~gVsTree();

    // Loads the panel under `parent` with `prefix`, binds the commands and
    // the tree events; false (nothing bound) when the descriptor or a widget
    // is missing.
    virtual bool widgetsInit(NUX::GUI::guiController& gui, applicationInterface* application,
                             const std::string& prefix, NUX::GUI::widget* parent);
    // The panel shown only in the registered states.
    virtual bool widgetsEngineInit();
    virtual void renamePosition(NUX::GUI::item*, const NUX::wstring&) {}
    virtual void addPosition(std::uint32_t) {}
    virtual void deletePosition(std::uint32_t) {}
    virtual void onPositionSelected(std::uint32_t, NUX::GUI::item*) {}
    // The mesh of position item `index` of a jaw in its placed pose, for the
    // export; false when the item has none.
    virtual bool placedPosition(std::uint32_t jaw, std::size_t index,
                                NUX::MESH::EDITING::editMeshNode& out) const;
    // The tree whose position items the export item of `jaw` writes, and
    // the jaw its files are named after.
    virtual std::uint32_t exportTree(std::uint32_t jaw) const { return jaw & 1u; }
    virtual std::uint32_t exportJaw(std::uint32_t jaw) const { return jaw & 1u; }

    void setUpperSelectHandler(unsigned int state,
                               const NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>& d);
    void setLowerSelectHandler(unsigned int state,
                               const NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>& d);
    void addVisibleState(unsigned int state);
    void setGuiLanguage();

    // A position item under `parent` (the jaw's root when null); tag in
    // userFlags, the attached object in userPointer.
    NUX::GUI::item* addPositionItem(std::uint32_t jaw, bool select, bool renameable,
                                    const NUX::wstring& caption, const NUX::wstring& icon,
                                    NUX::GUI::item* parent, int tag, void* attached,
                                    const NUX::wstring& userString);
    // Empties both trees, forgets the roots and the modifiers; waits for an
    // export still writing.
    void clear();
    void selectItemAt(std::uint32_t jaw, std::size_t index);
    std::size_t getSelectedIndex(std::uint32_t jaw) const;
    void selectLastItem(std::uint32_t jaw);
    NUX::GUI::item* getRoot(std::uint32_t jaw) const { return roots_[jaw & 1u]; }
    NUX::GUI::treeview* getTree(std::uint32_t jaw) const { return trees_[jaw & 1u]; }
    NUX::GUI::widget* getPanel() const { return panel_; }
    NUX::GUI::item* selectedItem(std::uint32_t jaw) const;

    // Rename: the caption when editing began, then the typed one.
    void onRenameStart(const NUX::SYSTEM::INPUT::inputEvent* event);
    void renameItem(const NUX::SYSTEM::INPUT::inputEvent* event);

    // Export of every position item of a jaw: the folder is asked for here,
    // the files are written on the export thread ("<folder>/<Upper|Lower>_<n>.stl",
    // n from 1 in item order), and finishExport reports them.
    void startExport(std::uint32_t jaw);
    void startExportUpper(const NUX::SYSTEM::INPUT::inputEvent*) { startExport(0); }
    void startExportLower(const NUX::SYSTEM::INPUT::inputEvent*) { startExport(1); }
    bool isExporting() const { return exporting_.load(); }
    // On the GUI thread (the owner's update): once the export thread ended,
    // shows which files were written and which failed, and frees the window.
    // True when it reported.
    bool finishExport();
    // Writes the positions' files now (the export thread's body).
    void exportPositionsStl();
    // The last export's files and whether each was written.
    struct exportedFile {
        NUX::wstring path;
        bool written = false;
    };
    std::vector<exportedFile> lastExport() const;

    std::array<NUX::SYSTEM::fieldBase<bool>, 3> showFlags{NUX::SYSTEM::fieldBase<bool>{true},
                                                          NUX::SYSTEM::fieldBase<bool>{true},
                                                          NUX::SYSTEM::fieldBase<bool>{true}};
    NUX::SYSTEM::fieldBase<bool>& showAdd() { return showFlags[0]; }
    NUX::SYSTEM::fieldBase<bool>& showDelete() { return showFlags[1]; }
    NUX::SYSTEM::fieldBase<bool>& showExport() { return showFlags[2]; }

  protected:
    void onSelect(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onAdd(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onDelete(const NUX::SYSTEM::INPUT::inputEvent* event);
    std::uint32_t jawOfTree(const void* source) const;
    std::uint32_t jawOfItem(const NUX::GUI::item* row) const;
    // The index of a position item among its root's children.
    std::size_t indexOf(std::uint32_t jaw, const NUX::GUI::item* row) const;
    int messageBox(std::size_t text, unsigned int style) const;
    int messageBox(const NUX::wstring& text, unsigned int style) const;
    void isStateKnown(NUX::SYSTEM::engineBase<bool>* rule);

    applicationInterface* application_ = nullptr;
    NUX::GUI::guiController* gui_ = nullptr;
    std::string prefix_;
    NUX::GUI::widget* panel_ = nullptr;
    std::array<NUX::GUI::treeview*, 2> trees_{};
    std::array<NUX::GUI::item*, 2> roots_{};
    std::array<std::array<NUX::GUI::widget*, 3>, 2> commands_{};
    std::array<virtualSetupModifier*, 2> modifiers_{};
    std::set<unsigned int> visibleStates_;
    std::array<std::map<unsigned int, NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>>, 2> selectHandlers_;
    NUX::wstring renameBefore_;
    std::map<const NUX::GUI::item*, bool> renameable_;
    NUX::SYSTEM::engineBase<bool> visibleRule_;

  private:
    std::unique_ptr<NUX::SYSTEM::thread> exportThread_;
    std::atomic<bool> exporting_{false};
    std::uint32_t exportJaw_ = 0;
    NUX::wstring exportFolder_;
    std::size_t exportCount_ = 0;
    mutable std::mutex exportLock_;
    std::vector<exportedFile> exported_;
    std::vector<std::unique_ptr<NUX::MESH::EDITING::editMeshNode>> exportMeshes_;
};

// The position commands of a setup tree over one jaw's modifier, with the
// tree's messages (information boxes on the main window, the question before
// a deletion). Position 0 is the initial position, n the n-th layer.
namespace setupPositions {
inline constexpr std::size_t noChangeText = 474, noChangeNameText = 475, deleteQuestionText = 473;
// Refused (entry 599) without a segmented jaw with layers; refused (entries
// 474, 475, "xxxx" the last caption) when no tooth moved between the last two
// positions (extracted teeth aside). Otherwise a position captioned entry 465
// and the former position count, copying the last one's attachments,
// brackets, tooth states and extractions, without IPR. Its index, or 0 when
// refused.
std::uint64_t add(applicationInterface* application, virtualSetupModifier& modifier);
// Refused (entry 599) without segmentation, with two positions or fewer, or
// with the initial or first position selected; otherwise asks (entry 473,
// "xxxx" the caption) and on Yes removes the position. True when removed.
bool remove(applicationInterface* application, virtualSetupModifier& modifier, std::uint64_t selected);
} // namespace setupPositions

// The position tree of the teeth-position workspace: one tree per jaw, item 0
// the initial position, item k layer k - 1, renameable from 1 on; its add
// and delete items run the position commands above and list the tree again.
class gVsPositionTree : public gVsTree {
  public:
    void renamePosition(NUX::GUI::item* row, const NUX::wstring& caption) override;
    void addPosition(std::uint32_t jaw) override;
    // The selected position of the jaw.
    void deletePosition(std::uint32_t jaw) override;
    void onPositionSelected(std::uint32_t jaw, NUX::GUI::item* row) override;
    void setPositions(virtualSetupModifier* upper, virtualSetupModifier* lower);

    // The selected position of each jaw (0 the initial one).
    std::array<NUX::SYSTEM::fieldBase<unsigned int>, 2> selectedPosition{};
};

// The stage tree of the time-line page: one root in the upper tree, a
// position item per position carrying its stage record (tooth matrices and
// deformed gingiva, built here into the time line given) and a group item
// before each position whose teeth differ from the one before.
class gVsTimeLineTree : public gVsTree {
  public:
    bool widgetsInit(NUX::GUI::guiController& gui, applicationInterface* application,
                     const std::string& prefix, NUX::GUI::widget* parent) override;
    bool placedPosition(std::uint32_t jaw, std::size_t index,
                        NUX::MESH::EDITING::editMeshNode& out) const override;
    // Every item stands in the upper tree; the files are named after the
    // jaw being staged.
    std::uint32_t exportTree(std::uint32_t) const override { return 0; }
    std::uint32_t exportJaw(std::uint32_t) const override { return stagedJaw_; }
    void renamePosition(NUX::GUI::item* row, const NUX::wstring& caption) override;
    // The items of the modifier's positions; the time line's records are
    // built first unless it holds one per position already.
    void setPositions(virtualSetupModifier* modifier, timeLineDescriptor* timeLine, std::uint32_t jaw,
                      bool renameable);
    // One stage record per position (Type 0, LayerIndexTo, the tooth
    // matrices and the gingiva deformed there) replacing the time line's.
    static void buildPositionRecords(virtualSetupModifier& modifier, timeLineDescriptor& timeLine);
    // The stage record an item carries (null for the root and group items).
    static const void* recordOf(const NUX::GUI::item* row);
    // The position items of the tree, in order.
    std::vector<NUX::GUI::item*> positionItems() const;

    timeLineDescriptor* timeLine = nullptr;

  private:
    std::uint32_t stagedJaw_ = 0;
};
