// The export options window: the base name of the exported files composed
// from the case's patient identifier, first and second name (each taken
// when ticked and not empty, "Default" when none is), editable, and the
// option to export the merged restorations. Export hands the name and the
// option to the designer, which asks for the folder or archive and writes
// the files on a worker; Cancel closes the window.
#pragma once

#include "framework_types/gui/winMainInterface.h"

#include "engine_types/system/delegate.h"
#include "engine_types/system/sharedPointer.h"

namespace NUX::GUI {
class checkbox;
class label;
class textedit;
class widget;
}

namespace NUX::PONTICA {

class winExport : public winMainInterface {
public:
    enum exportType : std::int32_t { EXPORT_STL = 0, EXPORT_ZIP = 1 };
    static constexpr int captionText = 610, fileNameText = 10525, mergedText = 10526, cancelText = 10523,
                         exportText = 10524;

    winExport(applicationInterface* app, const wstring& patientId, const wstring& firstName, const wstring& secondName,
              exportType type);

    bool init() override;
    bool widgetsInit() override;
    void setGuiLanguage() override;
    void windowIsClosing(bool& cancel) override;
    std::string descriptorName() const override { return "winExport"; }
    std::string prefix() const override { return "winExport_"; }

    // The proposed name from the ticked case texts into the name field.
    void updateFileName();
    void onCheckbox(const SYSTEM::INPUT::inputEvent* event);
    // Takes the name and the option; with the option off says that there
    // is nothing to export and stays open, otherwise closes and calls
    // exportDelegate.
    void onOK(const SYSTEM::INPUT::inputEvent* event);

    exportType getExportType() const { return exportType_; }
    const wstring& getFileName() const { return fileName_; }
    bool getMergeOption() const { return mergeOption_; }

    // Called with this window when the user confirmed the export.
    SYSTEM::sharedPointer<SYSTEM::delegate> exportDelegate;

private:
    exportType exportType_;
    wstring patientId_, firstName_, secondName_;
    wstring fileName_;
    bool mergeOption_ = true;
    GUI::checkbox* pid_ = nullptr;
    GUI::checkbox* first_ = nullptr;
    GUI::checkbox* second_ = nullptr;
    GUI::checkbox* merged_ = nullptr;
    GUI::textedit* name_ = nullptr;
    GUI::label* nameLabel_ = nullptr;
    GUI::label* optionsLabel_ = nullptr;
    GUI::widget* ok_ = nullptr;
    GUI::widget* cancel_ = nullptr;
};

} // namespace NUX::PONTICA
