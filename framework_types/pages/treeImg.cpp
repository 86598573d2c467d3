/*
 * Keeps a tree of image groups and image files in step with a tree view and shows the first images
 * in picture boxes. treeImg owns the nodes in a map keyed by their rows; the parent and children
 * pointers between nodes do not own anything and are valid only while the map entry lives. The
 * button handlers change the tree through treeImg, and showImages then refills the boxes and the
 * count from it. widgetsInit has to succeed before the page can be used, since it finds the
 * widgets and binds the handlers.
 */
#include "framework_types/pages/treeImg.h"

#include "framework_types/applicationInterface.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/io/xmlNode.h"
#include "engine_types/system/delegateStub.h"

#include <algorithm>
#include <filesystem>
#include <functional>

using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;

namespace {
constexpr int titleText = 9343;
constexpr int groupText = 9344;
constexpr int imagesText = 9345;
constexpr int notImageText = 9346;
constexpr int openText = 9347;
} // namespace

// ---- gPicBox

bool gPicBox::widgetsInit(applicationInterface*, NUX::GUI::guiController* gui)
{
    box_ = gui != nullptr ? gui->getPicturebox(NUX::GUI::narrow(id_)) : nullptr;
    return box_ != nullptr;
}

void gPicBox::onNew()
{
    // shown_ counts the images shown successfully since the last reset.
    shown_ = 0;
    if (box_ != nullptr)
        box_->visible = false;
}

bool gPicBox::show(const NUX::wstring& path)
{
    if (box_ == nullptr || !box_->setImage(path))
        return false;
    box_->visible = true;
    ++shown_;
    return true;
}

// ---- objTreeImg, targetImg

void objTreeImg::eraseAreFlags(std::int64_t f, std::list<NUX::GUI::item*>& items)
{
    // The children are asked whatever the flags of this node are, so one call on a group filters
    // its whole subtree.
    if (nodeFlags.isSet(f))
        items.remove(row);
    for (auto& [r, child] : children)
        if (child != nullptr)
            child->eraseAreFlags(f, items);
}

bool objTreeImg::saveToXML(xmlNode* parent) const
{
    if (parent == nullptr)
        return false;
    xmlElement group("Group");
    group.setAttribute("Caption", caption);
    for (const auto& [r, child] : children)
        if (child != nullptr && !child->saveToXML(&group))
            return false;
    // The group joins the parent last, after its children are in; when a child fails, the parent
    // has received nothing.
    return group.connect(parent, true) != nullptr;
}

bool objTreeImg::openFromXML(treeImg* tree, xmlElement& element)
{
    if (tree == nullptr || !element.isAttribute("Caption"))
        return false;
    caption = element.getAttributeValueW("Caption");
    return true;
}

bool targetImg::discard()
{
    deleteFiles();
    return true;
}

bool targetImg::saveToXML(xmlNode* parent) const
{
    if (parent == nullptr)
        return false;
    xmlElement image("Image");
    image.setAttribute("Caption", caption);
    image.setAttribute("Path", path);
    return image.connect(parent, true) != nullptr;
}

bool targetImg::existsImgFile()
{
    // With an error code the check returns false for a path that cannot be examined instead of
    // throwing.
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(NUX::GUI::narrow(path), error);
}

bool targetImg::load()
{
    // Read through a picture box, which checks the format.
    NUX::GUI::picturebox probe;
    if (!existsImgFile() || !probe.setImage(path))
        return false;
    width = probe.getImageWidth();
    height = probe.getImageHeight();
    return width > 0 && height > 0;
}

void targetImg::deleteFiles()
{
    // With the path empty, existsImgFile and load both return false from here on.
    path.clear();
    width = height = 0;
}

// ---- treeImg

bool treeImg::init(applicationInterface*, NUX::GUI::guiController* gui, const std::string& prefix)
{
    if (gui == nullptr)
        return false;
    tree_ = gui->getTreeview(prefix + "gTree");
    delete_ = gui->getItem(prefix + "gDelete");
    group_ = gui->getItem(prefix + "gGroup");
    return tree_ != nullptr && delete_ != nullptr && group_ != nullptr;
}

void treeImg::setGuiLanguage() {}

objTreeImg* treeImg::nodeOf(NUX::GUI::item* row) const
{
    // Null is never stored as a key, so a null row simply finds no node; addGR and addImg rely on
    // this for rows at the root.
    const auto it = nodes_.find(row);
    return it != nodes_.end() ? it->second.get() : nullptr;
}

NUX::GUI::item* treeImg::addGR(const NUX::wstring& caption, NUX::GUI::item* parent, NUX::GUI::item* after)
{
    if (tree_ == nullptr)
        return nullptr;
    NUX::GUI::item* row = tree_->attachItem(parent, NUX::GUI::ICON_FOLDER, caption, 0, true);
    if (row == nullptr)
        return nullptr;
    if (after != nullptr)
        tree_->attachItemAfter(row, after);
    auto node = std::make_unique<objTreeImg>();
    node->row = row;
    node->caption = caption;
    // A null parent gives a null node here, which makes this a root group.
    node->parent = nodeOf(parent);
    if (node->parent != nullptr)
        node->parent->children[row] = node.get();
    // Moving the unique_ptr leaves the node at its address, so the pointer just stored in the
    // parent's children stays valid.
    nodes_[row] = std::move(node);
    refreshCounts();
    return row;
}

NUX::GUI::item* treeImg::addImg(const NUX::wstring& path, const NUX::wstring& caption, bool select,
                                NUX::GUI::item* parent, NUX::GUI::item* after)
{
    if (tree_ == nullptr)
        return nullptr;
    auto node = std::make_unique<targetImg>();
    node->path = path;
    node->caption = caption;
    // Loading comes before the row is attached, so a file that is not an image leaves the tree as
    // it was.
    if (!node->load())
        return nullptr;
    objTreeImg* group = nodeOf(parent);
    // An image row does not take children: when parent is one, the new image goes beside it, under
    // that row's own parent. The order matters, as group must be looked up again from the changed
    // parent.
    if (group != nullptr && !group->isGroup())
        parent = group->row->getParentItem(), group = nodeOf(parent);
    NUX::GUI::item* row = tree_->attachItem(parent, NUX::GUI::ICON_FILE, caption, 0, true);
    if (row == nullptr)
        return nullptr;
    if (after != nullptr)
        tree_->attachItemAfter(row, after);
    node->row = row;
    node->parent = group;
    // The raw pointer has to be taken before the move below, which leaves node empty.
    if (group != nullptr)
        group->children[row] = node.get();
    nodes_[row] = std::move(node);
    if (select) {
        // Clearing the selection first leaves the new row as the only one selected.
        tree_->deSelectAll();
        tree_->setItemSelect(row);
    }
    refreshCounts();
    return row;
}

std::vector<targetImg*> treeImg::images() const
{
    std::vector<targetImg*> out;
    if (tree_ == nullptr)
        return out;
    // Walks the rows of the tree view, not nodes_, because the map is sorted by row address and
    // would not give the order on screen. The cast drops groups and also rows without a node, for
    // which nodeOf returns null.
    for (NUX::GUI::item* row : tree_->getAllItems())
        if (auto* image = dynamic_cast<targetImg*>(nodeOf(row)))
            out.push_back(image);
    return out;
}

void treeImg::removeSelected()
{
    if (tree_ == nullptr)
        return;
    std::function<void(objTreeImg*)> forget = [&](objTreeImg* node) {
        for (auto& [r, child] : node->children)
            forget(child);
        node->discard();
        if (node->parent != nullptr)
            node->parent->children.erase(node->row);
        nodes_.erase(node->row);
    };
    for (NUX::GUI::item* row : tree_->getSelectedItems()) {
        objTreeImg* node = nodeOf(row);
        if (node == nullptr)
            continue;
        forget(node);
        if (!tree_->removeAndDeleteWidget(row))
            row->visible = false; // a nested row the tree does not hand back

    }
    refreshCounts();
}

void treeImg::clear()
{
    // The nodes hold pointers to their rows, so they go before the tree view drops those rows.
    nodes_.clear();
    if (tree_ != nullptr)
        tree_->clear();
    refreshCounts();
}

void treeImg::refreshCounts()
{
    int images = 0, groups = 0;
    // Counted afresh from the map on each change; the conditional picks which counter to raise, so
    // two groups and three images give groupCount 2 and imageCount 3.
    for (const auto& [row, node] : nodes_)
        (node->isGroup() ? groups : images) += 1;
    imageCount = images;
    groupCount = groups;
}

// ---- gwWizardContainerImg

gwWizardContainerImg::gwWizardContainerImg(NUX::SYSTEM::winBase* parent, const std::string& name,
                                           NUX::CAM::trackballNode* trackball)
    : gwWizardContainer(parent, name, trackball)
{
}

gwWizardContainerImg::~gwWizardContainerImg() = default;

bool gwWizardContainerImg::widgetsInit()
{
    if (!gwWizardContainer::widgetsInit())
        return false;
    // The state's name is part of each widget id: a state named "A" looks for "AImg_gTree". The
    // same prefix must go to openFromResource and to the lookups below.
    const std::string p = getName() + "Img_";
    NUX::GUI::guiController* gui = getGui();
    if (gui == nullptr || !gui->openFromResource("gwWizardContainerImg", "nui", getCommand(), p, true))
        return false;
    // Missing ids are collected instead of stopping at the first one, so reportMissing can deal
    // with them together.
    missing_.clear();
    findWidget<NUX::GUI::panel>(p + "gImgPanel");
    info_ = findWidget<NUX::GUI::label>(p + "gInfo");
    add_ = findWidget<NUX::GUI::button>(p + "gAdd");
    if (!tree_.init(frameworkApplication(), gui, p))
        missing_.push_back(p + "gTree");
    // Emptied first, so that running this again does not double the boxes.
    pictures_.clear();
    for (int i = 0; i < pictureCount; ++i) {
        gPicBox box(NUX::GUI::widen(p + "gPicture" + std::to_string(i)));
        if (!box.widgetsInit(frameworkApplication(), gui))
            missing_.push_back(NUX::GUI::narrow(box.getId()));
        // The box is copied into the list after its lookup, so the copy carries the found widget
        // pointer.
        pictures_.push_back(box);
    }
    if (!reportMissing("gwWizardContainerImg"))
        return false;
    // Handlers are bound only once reportMissing has passed, so a page that failed to load gets
    // none.
    bindClick<&gwWizardContainerImg::onAdd>(add_, this);
    bindClick<&gwWizardContainerImg::onDelete>(tree_.getDelete(), this);
    bindClick<&gwWizardContainerImg::onGroup>(tree_.getGroup(), this);
    bindClick<&gwWizardContainerImg::onSelect>(tree_.getTree(), this);
    setTitle(text(titleText));
    showImages();
    return true;
}

void gwWizardContainerImg::setGuiLanguage()
{
    gwWizardContainer::setGuiLanguage();
    // The info line is put together from text(), so it must be rebuilt when the language changes.
    showImages();
}

void gwWizardContainerImg::draw() { gwWizardContainer::draw(); }
void gwWizardContainerImg::show() { gwWizardContainer::show(); }

void gwWizardContainerImg::onNew()
{
    gwWizardContainer::onNew();
    // The tree is emptied before showImages runs, which then hides all the boxes and shows a count
    // of 0.
    tree_.clear();
    added_ = groups_ = 0;
    showImages();
}

void gwWizardContainerImg::onPrev(const NUX::SYSTEM::INPUT::inputEvent* e) { gwWizardContainer::onPrev(e); }
void gwWizardContainerImg::onNext(const NUX::SYSTEM::INPUT::inputEvent* e) { gwWizardContainer::onNext(e); }
void gwWizardContainerImg::onCancel(const NUX::SYSTEM::INPUT::inputEvent* e) { gwWizardContainer::onCancel(e); }

bool gwWizardContainerImg::addImage(const NUX::wstring& path)
{
    NUX::GUI::item* parent = nullptr;
    if (tree_.getTree() != nullptr)
        for (NUX::GUI::item* row : tree_.getTree()->getSelectedItems())
            if (objTreeImg* node = tree_.nodeOf(row)) {
                // The first selected row that has a node decides the place: a group takes the
                // image itself, an image passes it to its own parent row.
                parent = node->isGroup() ? row : row->getParentItem();
                break;
            }
    const std::filesystem::path file(NUX::GUI::narrow(path));
    // The caption is the file name without its folders, as in "scans/front.png" giving
    // "front.png". The new row is selected, so the next image added lands beside it.
    if (tree_.addImg(path, NUX::GUI::widen(file.filename().string()), true, parent, nullptr) == nullptr) {
        // On failure the pictures stay as they are and the message remains until the next
        // showImages writes the count over it.
        if (info_ != nullptr)
            info_->setCaption(text(notImageText), true);
        return false;
    }
    ++added_;
    showImages();
    return true;
}

void gwWizardContainerImg::showImages()
{
    const std::vector<targetImg*> images = tree_.images();
    // With six images and four boxes the first four are shown while the info line says 6; with two
    // images the last two boxes are hidden.
    for (std::size_t i = 0; i < pictures_.size(); ++i)
        if (i < images.size())
            pictures_[i].show(images[i]->path);
        else
            pictures_[i].onNew();
    if (info_ != nullptr)
        info_->setCaption(text(imagesText) + u" " + NUX::GUI::widen(std::to_string(images.size())), true);
}

void gwWizardContainerImg::onAdd(const NUX::SYSTEM::INPUT::inputEvent*)
{
    NUX::GUI::dialogRequest request;
    request.kind = NUX::GUI::DIALOG_KIND::OPEN_FILE;
    request.caption = text(openText);
    request.filter = u"Images|*.png;*.jpg;*.jpeg;*.bmp";
    NUX::wstring path;
    // A cancelled dialog or an empty path changes nothing. The result of addImage is not needed
    // here, as it reports a failure in the info line itself.
    if (NUX::GUI::dialogService::current().fileDialog(request, path) && !path.empty())
        addImage(path);
}

void gwWizardContainerImg::onDelete(const NUX::SYSTEM::INPUT::inputEvent*)
{
    tree_.removeSelected();
    showImages();
}

void gwWizardContainerImg::onGroup(const NUX::SYSTEM::INPUT::inputEvent*)
{
    // groups_ numbers the captions from 1 and is not lowered by deleting: after two groups are
    // added and one removed, the next is number 3. onNew starts it again. The null parent puts
    // each new group at the root.
    tree_.addGR(text(groupText) + u" " + NUX::GUI::widen(std::to_string(++groups_)), nullptr, nullptr);
}

// Rebuilding on each click also replaces a message left by a failed addImage with the image count.
void gwWizardContainerImg::onSelect(const NUX::SYSTEM::INPUT::inputEvent*) { showImages(); }
