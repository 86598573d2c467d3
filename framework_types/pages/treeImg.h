// The image pages: a tree of image groups and image files (treeImg, its
// nodes objTreeImg and targetImg) beside picture boxes (gPicBox) that show
// the images; gwWizardContainerImg is the wizard state that holds them.
// Selecting an image row shows the image in the first picture box; images
// are added through the open-file dialog and grouped under group rows.
#pragma once

#include "framework_types/gui/gwWizardContainer.h"

#include "engine_types/system/engineBase.h"
#include "engine_types/system/flags.h"
#include "engine_types/system/mutex.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace NUX::GUI {
class treeview;
class picturebox;
class item;
}
namespace NUX::IO::XML {
class xmlNode;
class xmlElement;
}

// A picture box of the image page, found by its id.
class gPicBox {
public:
    explicit gPicBox(const NUX::wstring& id = NUX::wstring()) : id_(id) {}
    gPicBox(const gPicBox&) = default;
    gPicBox& operator=(const gPicBox&) = default;
    virtual ~gPicBox() = default;

    // Finds the picture box named by the id; false when there is none.
    virtual bool widgetsInit(applicationInterface* app, NUX::GUI::guiController* gui);
    // No image.
    virtual void onNew();
    // Shows the image file; false (the box unchanged) when it cannot be read.
    bool show(const NUX::wstring& path);
    const NUX::wstring& getId() const { return id_; }
    NUX::GUI::picturebox* getBox() const { return box_; }

private:
    NUX::GUI::picturebox* box_ = nullptr;
    std::uint64_t shown_ = 0;
    NUX::wstring id_;
};

class treeImg;

// A group row of the image tree.
class objTreeImg {
public:
    objTreeImg() = default;
    objTreeImg(const objTreeImg&) = default;
    objTreeImg& operator=(const objTreeImg&) = default;
    virtual ~objTreeImg() = default;

    // Removes from `items` the rows of the nodes whose flags have all of `flags`.
    virtual void eraseAreFlags(std::int64_t flags, std::list<NUX::GUI::item*>& items);
    virtual bool isGroup() const { return true; }
    // True when the node may go (a group: always).
    virtual bool discard() { return true; }
    virtual void itemSelect(const NUX::SYSTEM::INPUT::inputEvent*) { selected = true; }
    virtual void itemDeSelect(const NUX::SYSTEM::INPUT::inputEvent*) { selected = false; }
    // Adds under parent an element "Group" with "Caption" (an image: "Image" with "Path").
    virtual bool saveToXML(NUX::IO::XML::xmlNode* parent) const;
    virtual bool openFromXML(treeImg* tree, NUX::IO::XML::xmlElement& element);
    virtual bool isATreeChild() const { return parent != nullptr; }
    virtual bool existsImgFile() { return false; }

    NUX::GUI::item* row = nullptr;
    objTreeImg* parent = nullptr;
    std::uint64_t reserved = 0;
    NUX::SYSTEM::flags<std::int64_t> nodeFlags;
    NUX::wstring caption;
    std::map<NUX::GUI::item*, objTreeImg*> children;
    bool selected = false;
};

// An image row: the image file and its caption.
class targetImg : public objTreeImg {
public:
    targetImg() = default;
    bool isGroup() const override { return false; }
    bool discard() override;
    bool saveToXML(NUX::IO::XML::xmlNode* parent) const override;
    bool existsImgFile() override;
    // The file can be read as an image.
    virtual bool load();
    // Forgets the file (the file itself stays).
    virtual void deleteFiles();

    NUX::wstring path;
    NUX::wstring folder;
    NUX::SYSTEM::flags<int> imageFlags;
    int width = 0, height = 0;
};

class treeImg {
public:
    treeImg() = default;
    treeImg(const treeImg&) = delete;
    treeImg& operator=(const treeImg&) = delete;
    virtual ~treeImg() = default;

    // Finds "<prefix>gTree", "<prefix>gDelete" and "<prefix>gGroup".
    virtual bool init(applicationInterface* app, NUX::GUI::guiController* gui, const std::string& prefix);
    virtual void setGuiLanguage();
    // A group row under `parent` (a root row when null), after `after` when given.
    virtual NUX::GUI::item* addGR(const NUX::wstring& caption, NUX::GUI::item* parent, NUX::GUI::item* after);
    // An image row for the file; null (nothing added) when the file is not an image.
    virtual NUX::GUI::item* addImg(const NUX::wstring& path, const NUX::wstring& caption, bool select,
                                   NUX::GUI::item* parent, NUX::GUI::item* after);
    NUX::GUI::item* getDelete() const { return delete_; }
    NUX::GUI::item* getGroup() const { return group_; }
    NUX::GUI::treeview* getTree() const { return tree_; }
    // The node of a row (null for none) and every image node in row order.
    objTreeImg* nodeOf(NUX::GUI::item* row) const;
    std::vector<targetImg*> images() const;
    // Removes the selected rows (and what is under them).
    void removeSelected();
    void clear();

    NUX::SYSTEM::mutex lock;
    NUX::wstring folder;
    NUX::SYSTEM::fieldBase<int> imageCount{0};
    NUX::SYSTEM::fieldBase<int> groupCount{0};
    NUX::SYSTEM::fieldBase<bool> hasSelection{false};

private:
    void refreshCounts();
    NUX::GUI::treeview* tree_ = nullptr;
    NUX::GUI::item* delete_ = nullptr;
    NUX::GUI::item* group_ = nullptr;
    std::map<NUX::GUI::item*, std::unique_ptr<objTreeImg>> nodes_;
};

class gwWizardContainerImg : public gwWizardContainer {
public:
    static constexpr int pictureCount = 4;

    gwWizardContainerImg(NUX::SYSTEM::winBase* parent, const std::string& name, NUX::CAM::trackballNode* trackball);
    ~gwWizardContainerImg() override;

    void setGuiLanguage() override;
    void draw() override;
    void show() override;
    void onNew() override;
    void onPrev(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onCancel(const NUX::SYSTEM::INPUT::inputEvent* event) override;

    void setNextState(NUX::ulong32 s) { next_ = s; }
    void setCancelState(NUX::ulong32 s) { cancel_ = s; }
    NUX::ulong32 getNextState() const { return next_; }
    NUX::ulong32 getCancelState() const { return cancel_; }

    // Adds the image file under the selected group (at the root without one)
    // and shows it; false when it is not an image.
    bool addImage(const NUX::wstring& path);
    // Shows the images of the tree in the picture boxes, in row order.
    void showImages();
    treeImg& getTreeImg() { return tree_; }
    const std::vector<gPicBox>& getPictures() const { return pictures_; }

protected:
    // Loads gwWizardContainerImg.nui into the command area (ids gImgPanel,
    // gTree, gAdd, gDelete, gGroup, gPicture0..3, gInfo).
    bool widgetsInit() override;

private:
    void onAdd(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onDelete(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onGroup(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onSelect(const NUX::SYSTEM::INPUT::inputEvent* event);
    treeImg tree_;
    NUX::ulong32 next_ = 0;
    NUX::ulong32 cancel_ = 0;
    std::uint64_t added_ = 0;
    std::uint64_t groups_ = 0;
    std::vector<gPicBox> pictures_;
    std::vector<std::uint64_t> shownOrder_;
    NUX::GUI::label* info_ = nullptr;
    NUX::GUI::button* add_ = nullptr;
};
