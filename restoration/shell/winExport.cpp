/*
 * Drives the export options dialog: finds its widgets, proposes a file name and keeps the user's
 * answers until the designer reads them. Checkbox clicks go through onCheckbox to updateFileName,
 * which recomposes the name from the ticks. onOK copies the name and the merge tick into members,
 * and exportDelegate then receives the window itself, so its receiver can read them through the
 * getters. widgetsInit has to succeed first, as it supplies the widget pointers and the click
 * bindings.
 */
#include "restoration/shell/winExport.h"

#include "restoration/job/exportJob.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/gui/winBase.h"
#include "framework_types/applicationInterface.h"

namespace NUX::PONTICA {

winExport::winExport(applicationInterface* app, const wstring& patientId, const wstring& firstName,
                     const wstring& secondName, exportType type)
    : winMainInterface(app, false, false, u""), exportType_(type), patientId_(patientId), firstName_(firstName),
      secondName_(secondName)
{
}

bool winExport::init() { return winMainInterface::init(); }

bool winExport::widgetsInit()
{
    if (!winMainInterface::widgetsInit())
        return false;
    missing_.clear();
    const std::string p = prefix();
    // These widgets are looked up but not stored; the lookup only serves the check by
    // reportMissing below.
    for (const char* id : {"gPanelMain", "gPanelCmd", "gWidgetgroupFn", "gPanelFilename", "gWidgetgroupExport",
                           "gPanelExportOptions"})
        findWidget<GUI::widget>(p + id);
    ok_ = findWidget<GUI::widget>(p + "gItemOK");
    cancel_ = findWidget<GUI::widget>(p + "gItemCancel");
    pid_ = findWidget<GUI::checkbox>(p + "gCheckboxPID");
    first_ = findWidget<GUI::checkbox>(p + "gCheckboxFirstName");
    second_ = findWidget<GUI::checkbox>(p + "gCheckboxSecondName");
    name_ = findWidget<GUI::textedit>(p + "gTexteditFN");
    nameLabel_ = findWidget<GUI::label>(p + "gLabelFilename");
    optionsLabel_ = findWidget<GUI::label>(p + "gLabelExportOptions");
    merged_ = findWidget<GUI::checkbox>(p + "gCheckboxMerged");
    // The lines below use the widgets without null checks, so a failed lookup has to end here.
    if (!reportMissing("winExport"))
        return false;
    // The ticks are set before updateFileName reads them, so for patient P12 the first proposal is
    // built from P12 alone.
    pid_->setChecked(true);
    first_->setChecked(false);
    second_->setChecked(false);
    for (GUI::checkbox* c : {pid_, first_, second_})
        bindClick<&winExport::onCheckbox>(c, this);
    bindClick<&winExport::onOK>(ok_, this);
    bindClick<&winExport::onCloseDialog>(cancel_, this);
    merged_->setChecked(true);
    updateFileName();
    return true;
}

void winExport::setGuiLanguage()
{
    winMainInterface::setGuiLanguage();
    // pid_ is null until widgetsInit has looked it up; a language change before that leaves the
    // captions alone.
    if (pid_ == nullptr)
        return;
    pid_->setCaption(patientId_, true);
    first_->setCaption(firstName_, true);
    second_->setCaption(secondName_, true);
    nameLabel_->setCaption(text(fileNameText), true);
    optionsLabel_->setCaption(text(captionText), true);
    merged_->setCaption(text(mergedText), true);
    cancel_->setCaption(text(cancelText), true);
    ok_->setCaption(text(exportText), true);
    if (dialog_ != nullptr)
        dialog_->setCaption(text(captionText), true);
}

// Replaces the whole field, so a name typed by hand lasts only until the next checkbox click.
void winExport::updateFileName()
{
    if (name_ == nullptr)
        return;
    name_->setCaption(composeExportFileName(patientId_, pid_->isChecked(), firstName_, first_->isChecked(), secondName_,
                                            second_->isChecked()),
                      true);
}

void winExport::onCheckbox(const SYSTEM::INPUT::inputEvent*) { updateFileName(); }

void winExport::onOK(const SYSTEM::INPUT::inputEvent*)
{
    // Both answers are stored before the delegate runs, so its receiver gets the current ones from
    // the getters.
    fileName_ = name_ != nullptr ? name_->getCaption() : wstring();
    mergeOption_ = merged_ != nullptr && merged_->isChecked();
    if (!mergeOption_) {
        applicationInterface* app = frameworkApplication();
        SYSTEM::winBase::messageBox(app != nullptr ? wstring(app->getCaption()) : wstring(), text(554),
                                    GUI::MB::OK | GUI::MB::ICONINFORMATION);
        return;
    }
    // The dialog closes before the delegate runs, because the designer goes on from there to ask
    // for the folder or archive.
    closeDialog();
    if (exportDelegate)
        exportDelegate->invoke(SYSTEM::toArgument(this));
}

void winExport::windowIsClosing(bool& cancel)
{
    // The close request itself is refused and closeDialog does the closing, the same call that
    // onOK uses.
    cancel = true;
    closeDialog();
}

} // namespace NUX::PONTICA
