#include "app/application.h"

#include "app/win1.h"

#include "framework_types/languageTable.h"
#include "platform/os/osFile.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"

#include <cstdio>

using NUX::wstring;

namespace {

bool isFolderMissing(const wstring& path)
{
    return !NUX::OS::folderExists(path);
}

void createFolderWhenMissing(const wstring& path)
{
    if (isFolderMissing(path) && !NUX::OS::createFolder(path))
        std::printf("application::application: cannot create the folder %s\n", NUX::OS::toUtf8(path).c_str());
}

} // namespace

application::application(const wstring& caption, const wstring& version, const std::filesystem::path& folder)
    : applicationInterface(caption, version)
{
    mainWindow = nullptr;
    self = this;
    createSettings();
    stateManager = new applicationStateManagerInterface(this);
    workSheet_ = std::make_unique<orthoWorkSheet>();
    cadEngine_ = std::make_unique<NUX::ORTHOENGINE::orthoCadEngine>();
    workSheet_->application = this;
    stateManager->owner = this;
    // The shipped language tables: every caption and message is a text number.
    if (!languageTable::loadInto(*this))
        std::puts("application::application: the language tables could not be loaded");

    std::filesystem::path appFolder = folder.empty() ? NUX::OS::executableFolder() : folder;
    folder_ = NUX::OS::fromUtf8(appFolder.string());
    if (!folder_.empty() && folder_.back() != u'/' && folder_.back() != u'\\')
        folder_.push_back(u'/');

    self->getSettings()->setDefaultValue();
    openAndRewriteSettings(folder_ + u"application.default.settings.xml");
    // Every read starts from the built-in defaults, so the values in force are
    // those of the user's file over the defaults.
    openAndRewriteSettings(folder_ + u"application.settings.xml");

    createFolderWhenMissing(folder_ + u"config/exporter");
    wstring product;
    wstring ortho;
    settings->getProductFolderData(product);
    settings->getOrthoFolderData(ortho);
    if (!product.empty()) {
        createFolderWhenMissing(product);
        createFolderWhenMissing(product + u"//" + ortho);
    }
}

application::~application() = default;

void application::createSettings()
{
    delete settings;
    settings = new applicationSettings();
}

const std::vector<wstring>& application::workFileNames()
{
    // The mesh work files of the models package; export work files end in
    // ".ocd", an extension only this program writes.
    static const std::vector<wstring> names{u"u.m", u"l.m"};
    return names;
}

void application::onNew()
{
    workSheet_->shownArches = 2u;
    // The main window lets go of the case first: its pages stop their
    // workers and their scenes drop the meshes the case's reset frees.
    auto* window = static_cast<win1*>(mainWindow);
    if (window != nullptr)
        window->onNew();
    workSheet_->onNew();
    // Back to the start page (state 1000), so that the next open enters the
    // work page anew.
    stateManager->reset();
    getSettings()->onNew();
    if (window != nullptr) {
        window->onChangeMeshShadingToSmooth(nullptr);
        window->onChangeRenderFlagsToShowFaces(nullptr);
        window->onChangeProjectionToParallel(nullptr);
    }
    deleteWorkFiles();
}

void application::deleteWorkFiles()
{
    for (const wstring& name : workFileNames()) {
        const wstring path = folder_ + name;
        if (NUX::OS::fileExists(path))
            NUX::OS::deleteFile(path);
    }
    for (const wstring& name : NUX::OS::findFiles(folder_, u"*.ocd"))
        NUX::OS::deleteFile(folder_ + name);
    const wstring images = folder_ + u"Img";
    if (NUX::OS::folderExists(images))
        NUX::OS::removeFolder(images, true);
}
