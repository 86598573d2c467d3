/*
 * Implements the application object's services around the settings and state manager, which the
 * derived application creates. Because both pointers start out null, the methods here test them
 * before use and fall back to doing nothing, language 0 or false. Message lookup goes through
 * languageTables, with the first table as a substitute for missing entries. Failures are reported
 * by a printed line and the return value, not by exceptions thrown here.
 */
#include "framework_types/applicationInterface.h"

#include "platform/os/osText.h"
#include "platform/os/osAppInfo.h"
#include "platform/os/osFile.h"
#include "platform/os/osPath.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

applicationInterface::applicationInterface(const NUX::wstring& caption, const NUX::wstring& version)
    : caption_(caption), version_(version)
{
}

applicationInterface::~applicationInterface()
{
    // The pointers are cleared after deletion, so code that still runs during the base class's
    // destruction finds null rather than a dangling address.
    delete stateManager;
    stateManager = nullptr;
    delete settings;
    settings = nullptr;
}

void applicationInterface::changeMeshRenderingToScanHolder(NUX::MESH::meshInterface* mesh) const
{
    if (settings != nullptr)
        settings->changeMeshRendering(mesh, applicationSettingsInterface::FACE_MATERIAL_SCAN_HOLDER, false, 255);
}

void applicationInterface::changeMeshRenderingToPutty(NUX::MESH::meshInterface* mesh) const
{
    if (settings != nullptr)
        settings->changeMeshRendering(mesh, applicationSettingsInterface::FACE_MATERIAL_PUTTY, false, 255);
}

NUX::wstring applicationInterface::findCaption()
{
    // The cast yields null both when no application exists and when the instance is of another
    // type, so one test covers both cases.
    const auto* app = dynamic_cast<const applicationInterface*>(NUX::SYSTEM::application::getInstance());
    return app != nullptr ? app->caption_ : NUX::wstring();
}

bool applicationInterface::checkAdminRights(const NUX::wstring& applicationFolder) const
{
    const std::string folder = NUX::OS::toUtf8(applicationFolder);
    // access() asks the system about the real user's permission and creates no test file.
    if (::access(NUX::OS::toFsPath(applicationFolder).c_str(), W_OK) == 0)
        return true;
    std::printf("applicationInterface::checkAdminRights: the application folder %s is not writable\n",
                folder.c_str());
    return false;
}

void applicationInterface::onNew()
{
    // Settings reset their volatile values first, so the state manager's reset already sees them
    // cleared.
    if (settings != nullptr)
        settings->onNew();
    if (stateManager != nullptr)
        stateManager->reset();
}

const NUX::wstring& applicationInterface::getText(std::size_t number) const
{
    // Static because the function returns a reference, which must stay valid after the call.
    static const NUX::wstring empty;
    const std::int32_t language = settings != nullptr ? settings->languageIndex : 0;
    // An empty string counts as missing, just like an index beyond the table, so untranslated
    // slots can be left blank.
    auto entry = [&](std::size_t table) -> const NUX::wstring* {
        if (table >= languageTables.size() || number >= languageTables[table].size() ||
            languageTables[table][number].empty())
            return nullptr;
        return &languageTables[table][number];
    };
    // With language 2 and an empty entry 17, entry 17 of table 0 is returned. A language index
    // outside the tables skips this substitute and ends in the diagnostic with the empty text.
    if (language >= 0 && static_cast<std::size_t>(language) < languageTables.size()) {
        if (const NUX::wstring* text = entry(static_cast<std::size_t>(language)))
            return *text;
        // A language that lacks the entry shows the first (English) table's text.
        if (const NUX::wstring* text = entry(0))
            return *text;
    }
    std::printf("applicationInterface::getText: no text %zu in language %d\n", number, language);
    return empty;
}

std::string applicationInterface::getTextUtf8(std::size_t number) const
{
    return NUX::OS::toUtf8(getText(number));
}

bool applicationInterface::openAndRewriteSettings(const NUX::wstring& path)
{
    if (settings == nullptr)
        return false;
    // A settings file that does not exist yet (the first start) is no
    // fault: the defaults in force are written to it, quietly.
    const bool exists = NUX::OS::fileExists(path);
    if (!exists)
        settings->setDefaultValue(); // as a read that finds nothing leaves them
    const bool read = exists && settings->open(path);
    if (!read && exists) {
        std::printf("applicationInterface::openAndRewriteSettings: %s cannot be read; defaults kept, file left as it is\n",
                    NUX::OS::toUtf8(path).c_str());
        return false;
    }
    // A failed save is only printed; the result still tells whether the file was read. On a first
    // start it is therefore false even when the defaults were written successfully.
    if (!settings->save(path))
        std::printf("applicationInterface::openAndRewriteSettings: %s cannot be written\n",
                    NUX::OS::toUtf8(path).c_str());
    return read;
}

bool applicationInterface::setApplicationInfoIntoRegistry(const NUX::wstring& application, const NUX::wstring& version)
{
    const std::string name = NUX::OS::toUtf8(application);
    // The version is written only after the path succeeded; if the version then fails, the path
    // entry remains and the result is false.
    const bool ok = NUX::OS::writeAppInfo(name, "Path", NUX::OS::executableFolder().string()) &&
                    NUX::OS::writeAppInfo(name, "Version", NUX::OS::toUtf8(version));
    if (!ok)
        std::printf("applicationInterface::setApplicationInfoIntoRegistry: cannot write the entries of %s\n",
                    name.c_str());
    return ok;
}
