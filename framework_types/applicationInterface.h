// The framework's application object: owns the settings record and the state
// manager for the whole run, holds the language tables from which every user
// message is taken, and the case-database binding. The program's application
// derives from it and creates its settings object, state manager and work
// sheet in its constructor. It is the process's engine application: the
// windows, the main loop and terminateApplication are the engine's.
#pragma once

#include "engine_types/system/application.h"
#include "framework_types/applicationSettingsInterface.h"
#include "framework_types/applicationStateManagerInterface.h"
#include "framework_types/customLogoNode.h"
#include "framework_types/database/myDB.h"
#include "platform/os/osTypes.h"

#include <cstdint>
#include <vector>

namespace NUX::MESH {
class meshInterface;
}
class workSheet;

class applicationInterface : public NUX::SYSTEM::application {
public:
    applicationInterface(const NUX::wstring& caption, const NUX::wstring& version);
    // Owns settings, state manager and a library handle: never copied.
    applicationInterface(const applicationInterface&) = delete;
    applicationInterface& operator=(const applicationInterface&) = delete;
    // Deletes the state manager, then the settings.
    ~applicationInterface() override;

    // A scan holder and putty are shown with the settings' materials of
    // those kinds (no vertex colours, opaque).
    virtual void changeMeshRenderingToScanHolder(NUX::MESH::meshInterface* mesh) const;
    virtual void changeMeshRenderingToPutty(NUX::MESH::meshInterface* mesh) const;
    virtual void* getMainWindow() = 0;
    virtual void createSettings() = 0;
    virtual void onNew();
    virtual workSheet* getWorkSheet() { return nullptr; }

    void getProductFolderData(NUX::wstring& folder) { settings->getProductFolderData(folder); }
    void setProductFolderData(const NUX::wstring& folder) { settings->setProductFolderData(folder); }

    // The caption of every message box.
    const NUX::wchar* getCaption() const { return caption_.c_str(); }
    // The caption of the process's application; empty when there is none.
    static NUX::wstring findCaption();

    // The Windows build asks for administrator rights so that it may write
    // beside the executable. Linux has no such elevation: what the program
    // needs is to write its settings and work files into the application
    // folder, so the check is that this folder is writable by the process.
    // False (with one diagnostic line) when it is not.
    bool checkAdminRights(const NUX::wstring& applicationFolder) const;

    // Message text `number` of the language chosen by the settings' language
    // index; an empty text (with one diagnostic line) when the language or
    // the entry does not exist, so a missing translation never crashes.
    const NUX::wstring& getText(std::size_t number) const;
    // The same with the text as UTF-8.
    std::string getTextUtf8(std::size_t number) const;

    // Records the program in the application-information store (the
    // registry of the Windows build) under application: "Path" (the
    // executable's folder) and "Version". False when it cannot be written.
    bool setApplicationInfoIntoRegistry(const NUX::wstring& application, const NUX::wstring& version);

    // Reads a settings file and writes it back (so it holds every current
    // value). A file that exists but cannot be read is not overwritten: the
    // defaults are kept in memory and the user's file stays for inspection.
    // True when the file was read.
    bool openAndRewriteSettings(const NUX::wstring& path);

    applicationSettingsInterface* settings = nullptr;
    applicationStateManagerInterface* stateManager = nullptr;
    void* pointer3 = nullptr;
    customLogoNode logo;
    // Element i is the text table of language i.
    std::vector<std::vector<NUX::wstring>> languageTables;
    NUX::THIRD_PARTY::DB::myDB database;
    std::uint64_t value7 = 0;
    NUX::wstring text8;

protected:
    NUX::wstring caption_;
    NUX::wstring version_;
};
