// The running program's root object: creates and owns, for the whole run,
// the settings, the state manager, the case document and the CAD engine;
// reads and rewrites the two settings files in the application folder,
// creates the data folders and offers the program-wide reset.
#pragma once

#include "app/applicationSettings.h"
#include "app/orthoCadEngine.h"
#include "app/orthoWorkSheet.h"
#include "framework_types/applicationInterface.h"

#include <filesystem>
#include <memory>

class application : public applicationInterface {
public:
    // `folder` is the application folder that holds the settings files and
    // the work files; empty means the executable's folder.
    application(const NUX::wstring& caption, const NUX::wstring& version, const std::filesystem::path& folder = {});
    ~application() override;

    void* getMainWindow() override { return mainWindow; }
    // Creates the settings object (owned by the application).
    void createSettings() override;
    // Clears the case (the main window's pages first, so that nothing shown
    // keeps a mesh of the case), resets the state manager to the start page
    // and the volatile settings, and deletes the work files the program
    // writes into the application folder and its "Img" folder.
    void onNew() override;
    workSheet* getWorkSheet() override { return workSheet_.get(); }
    orthoWorkSheet* getOrthoWorkSheet() { return workSheet_.get(); }
    applicationSettings* getSettings() { return static_cast<applicationSettings*>(settings); }

    // The application folder, ending in a separator.
    const NUX::wstring& getApplicationFolder() const { return folder_; }

    // Names of the work files the program writes into the application
    // folder; the reset deletes these and nothing else.
    static const std::vector<NUX::wstring>& workFileNames();
    // Deletes those work files, the export work files and the "Img" folder.
    void deleteWorkFiles();

    void* mainWindow = nullptr;
    application* self = nullptr;

private:
    std::unique_ptr<orthoWorkSheet> workSheet_;
    std::unique_ptr<NUX::ORTHOENGINE::orthoCadEngine> cadEngine_;
    NUX::wstring folder_;
};
