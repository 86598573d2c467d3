// The program as the restoration designer's host. It owns the designer
// (pontica), its job and its material settings; at init step 24 it adds the
// designer's tab and containers to the main window. A case's job lives in
// the case's job folder: beside a packed case "<name>.ortho" the folder
// "<name>_pontica", in a case folder its sub-folder "pontica"; there the
// treatment file "treatment.xml" with its mesh files. When the work page
// shows a case its job is read from there; the designer's commands are
// enabled while the job has prepared teeth (work types 0, 1, 2). Whenever
// the user leaves a design step the job is written back.
#pragma once

#include "restoration/job/treatment.h"
#include "restoration/settings/toothSettingsInterface.h"
#include "restoration/shell/pontica.h"

#include "engine_types/system/engineBase.h"
#include "engine_types/system/fieldBase.h"
#include "framework_types/gui/winInterface.h"

#include <filesystem>
#include <memory>
#include <string>

class win1;

class restorationHost : public gwAppWindowInterface {
public:
    static constexpr const char* treatmentFileName = "treatment.xml";
    static constexpr const char* jobFolderSuffix = "_pontica";
    // The job folder of a packed case (when not empty) or of a case folder.
    static std::filesystem::path jobFolderOf(const std::string& packedCase, const std::string& caseFolder);

    explicit restorationHost(win1& window);
    ~restorationHost() override;

    bool widgetsInit() override;
    void setGuiLanguage() override;
    void onNew() override;

    NUX::PONTICA::pontica& designer() { return designer_; }
    NUX::PONTICA::treatment& job() { return job_; }
    NUX::PONTICA::toothSettingsInterface& toothSettings() { return settings_.toothSettings; }
    // The case has teeth to restore.
    NUX::SYSTEM::fieldBase<bool> preparedTeeth{false};
    // Reads the job of the current case again (the work page's case).
    void loadCaseJob();
    // Writes the job into the current case's folder; false when it could not.
    bool saveCaseJob();
    // The job has teeth to restore (work types 0, 1, 2).
    bool jobHasPreparedTeeth() const;

private:
    void onStateChanged(NUX::SYSTEM::engineBase<bool>* rule);
    NUX::wstring treatmentPath() const;

    win1& window_;
    NUX::PONTICA::ponticaSettingsInterface settings_;
    NUX::PONTICA::treatment job_;
    NUX::PONTICA::pontica designer_;
    NUX::SYSTEM::engineBase<bool> stateRule_;
    NUX::ulong32 lastState_ = 0;
    NUX::wstring loadedCase_;
};

// Registers the designer's init step (once).
void registerRestorationHost();
