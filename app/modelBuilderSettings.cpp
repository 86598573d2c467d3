/*
 * Keeps named sets of six staging limits as XML files in one folder and runs the settings page
 * that lists, shows and saves them. The static functions do the file work and need no page, while
 * the page methods rely on the pointers that widgetsInit stores. Choosing a list entry leads
 * through onChangeConfigFile and readCurrentConfigParams to applyLimits, which fills the value
 * controls. Saving runs the other way: onSave opens the name window, its delegate reaches saveAs,
 * and that writes the controls' values, refills the list and selects the new entry. The list and
 * files_ must stay in the same order, because one selected index serves both.
 */
#include "app/modelBuilderSettings.h"

#include "app/application.h"
#include "app/applicationSettings.h"
#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/io/xmlNode.h"
#include "engine_types/system/delegateStub.h"
#include "framework_types/applicationInterface.h"
#include "platform/os/osFile.h"
#include "platform/os/osText.h"

#include <cmath>
#include <cstdio>
#include <string>

using NUX::wstring;
using NUX::IO::XML::xmlDocument;
using NUX::IO::XML::xmlElement;
using point = NUX::MATH::point3<float>;

namespace {

// These defaults are repeated in modelBuilderConfigurationDescriptor and in the control setup of
// widgetsInit, so a change has to be made in all three places.
const point defaultRot{5.0f, 5.0f, 5.0f};
const point defaultTra{0.3f, 0.3f, 0.3f};
constexpr char16_t rootName[] = u"modelBuilderConfigurationDescriptor";
constexpr char iconName[] = "RES_BUILD_MODEL32";

// The isfinite test is needed beside the sign test: NaN < 0.0f is false, so NaN would pass the
// second test alone. Zero is accepted.
bool usable(const point& p)
{
    for (float v : {p.x, p.y, p.z})
        if (!std::isfinite(v) || v < 0.0f)
            return false;
    return true;
}

wstring withoutExtension(const wstring& fileName)
{
    // Cuts at the last dot only, so "a.b.xml" becomes "a.b"; a name without a dot comes back
    // whole.
    const std::size_t dot = fileName.rfind(u'.');
    return dot == wstring::npos ? fileName : fileName.substr(0, dot);
}

bool endsWithXml(const wstring& name)
{
    // Must come before the substr: size() is unsigned, and size() - 4 would wrap round for a
    // shorter name.
    if (name.size() < 4)
        return false;
    const wstring tail = name.substr(name.size() - 4);
    static const char16_t lower[] = u".xml";
    for (std::size_t i = 0; i < 4; ++i) {
        char16_t c = tail[i];
        // Folds ASCII capitals only, which is enough to match ".XML" or ".Xml" against the
        // lower-case pattern.
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != lower[i])
            return false;
    }
    return true;
}

// The configuration file names of the folder (sorted by name).
std::vector<wstring> listConfigurationFiles(const wstring& folder)
{
    return NUX::OS::findFiles(folder, u"*.xml");
}

} // namespace

modelBuilderSettings::modelBuilderSettings() = default;

modelBuilderSettings::~modelBuilderSettings()
{
    // The name window's delegate points back at this object, so the window goes first, while the
    // other members still exist. Left to the declaration order, it would be destroyed after
    // values_ and files_.
    input_.reset();
}

wstring modelBuilderSettings::configurationFolder(const wstring& applicationFolder)
{
    // The parts are joined as they are, so applicationFolder must already end in a separator:
    // "app/" gives "app/config/models.builder/".
    return applicationFolder + u"config/models.builder/";
}

wstring modelBuilderSettings::configurationFolder(applicationInterface* app)
{
    auto* program = dynamic_cast<application*>(app);
    // A null app, or one that is not an application, gives the relative path
    // "config/models.builder/".
    return configurationFolder(program != nullptr ? program->getApplicationFolder() : wstring());
}

bool modelBuilderSettings::readModelBuilderConfiguration(point& rot, point& tra, const wstring& path)
{
    // Set before anything can fail, so a missing file still leaves defined values. The results
    // count as a configuration only when the return is true.
    rot = defaultRot;
    tra = defaultTra;
    xmlDocument document;
    if (!document.readFromFile(path))
        return false;
    const xmlElement* root = document.findNode(wstring(rootName));
    if (root == nullptr || root->getSlavesCount() == 0)
        return false;
    bool rotRead = false, traRead = false;
    for (int i = 0; i < root->getSlavesCount(); ++i) {
        // The root may also hold nodes that are not elements; the cast gives null for them and
        // they are passed over.
        const auto* child = dynamic_cast<const xmlElement*>(root->getSlaveAtIndex(i));
        if (child == nullptr)
            continue;
        // The flag is assigned, not accumulated: with two ROT children, a second one that does not
        // read turns rotRead back to false even though the first one was good.
        if (child->getValueW() == u"ROT")
            rotRead = rot.openFromXMLW(*child, u"Tip", u"Rotation", u"Torque");
        else if (child->getValueW() == u"TRA")
            traRead = tra.openFromXMLW(*child, u"Buccal_Lingual", u"Extrusion_Intrusion", u"Mesio_Distal");
    }
    // A limit the staging cannot divide by (not a number, infinite, negative)
    // makes the file unusable, like a missing one.
    if (rotRead && traRead && (!usable(rot) || !usable(tra))) {
        rot = defaultRot;
        tra = defaultTra;
        return false;
    }
    return rotRead && traRead;
}

bool modelBuilderSettings::writeModelBuilderConfiguration(const point& rot, const point& tra, const wstring& path)
{
    xmlDocument document;
    // The child and attribute names written below must match those in
    // readModelBuilderConfiguration, or saved files no longer load.
    NUX::IO::XML::xmlComment("Staging limits of the models builder").connect(&document, true);
    NUX::IO::XML::xmlDeclaration("1.0", "", "").connect(&document, true);
    // The element built here is a temporary that ends with this statement, so the limits are
    // attached through the pointer that connect returns.
    xmlElement* root = xmlElement(wstring(rootName)).connect(&document, true);
    rot.saveToXMLW(*root, u"ROT", u"Tip", u"Rotation", u"Torque");
    tra.saveToXMLW(*root, u"TRA", u"Buccal_Lingual", u"Extrusion_Intrusion", u"Mesio_Distal");
    return document.writeToFile(path);
}

bool modelBuilderSettings::readConfiguration(applicationInterface* app,
                                             std::vector<modelBuilderConfigurationDescriptor>& configurations,
                                             std::vector<wstring>& names)
{
    configurations.clear();
    names.clear();
    const wstring folder = configurationFolder(app);
    for (const wstring& file : listConfigurationFiles(folder)) {
        // A fresh descriptor for each file, so nothing read from a rejected file carries over to
        // the next one.
        modelBuilderConfigurationDescriptor c;
        if (!readModelBuilderConfiguration(c.rot, c.tra, folder + file)) {
            std::printf("modelBuilderSettings::readConfiguration %s is not a staging-limit configuration\n",
                        NUX::OS::toUtf8(file).c_str());
            continue;
        }
        // Both vectors grow together and only after a successful read, so configurations[i]
        // belongs to names[i].
        configurations.push_back(c);
        names.push_back(withoutExtension(file));
    }
    return !configurations.empty();
}

bool modelBuilderSettings::saveDefaultConfiguration(const wstring& applicationFolder)
{
    const wstring folder = configurationFolder(applicationFolder);
    if (!NUX::OS::folderExists(folder))
        NUX::OS::createFolder(folder);
    point rot, tra;
    // The read itself is the test: a Default.xml that is missing, damaged or holds unusable limits
    // is replaced, while one that reads keeps its values, even if they differ from the defaults.
    // The two points are needed only for the call.
    if (!readModelBuilderConfiguration(rot, tra, folder + u"Default.xml")) {
        std::puts("modelBuilderSettings::saveDefaultConfiguration Default.xml written with the default limits");
        writeModelBuilderConfiguration(defaultRot, defaultTra, folder + u"Default.xml");
    }
    return true;
}

bool modelBuilderSettings::saveDefaultConfiguration(applicationInterface* app)
{
    auto* program = dynamic_cast<application*>(app);
    return saveDefaultConfiguration(program != nullptr ? program->getApplicationFolder() : wstring());
}

wstring modelBuilderSettings::configurationFileName(const wstring& typed)
{
    // Only spaces at the two ends are trimmed; spaces inside the name stay. A name of nothing but
    // spaces gives an empty result, which saveAs treats as blank.
    std::size_t first = typed.find_first_not_of(u' ');
    if (first == wstring::npos)
        return {};
    const std::size_t last = typed.find_last_not_of(u' ');
    wstring name = typed.substr(first, last - first + 1);
    // The name becomes a file of the configuration folder and nothing else.
    for (char16_t c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c < 0x20)
            return {};
    if (name == u"." || name == u"..")
        return {};
    // "Lab" becomes "Lab.xml" and "Lab.XML" stays as typed. A bare ".xml" becomes ".xml.xml",
    // because kept as it is it would leave an empty name once withoutExtension has cut it.
    if (name.size() <= 4 || !endsWithXml(name))
        name += u".xml";
    return name;
}

// ---- the page

bool modelBuilderSettings::widgetsInit(NUX::SYSTEM::winBase* window, applicationInterface* app,
                                       NUX::GUI::guiController* gui, NUX::GUI::tab* tabs, std::uint64_t tabIndex)
{
    // The record stays null when app is not an application; the page is still built and then keeps
    // the Default selection.
    modelsBuilderSettingsDescriptor* record = nullptr;
    if (auto* program = dynamic_cast<application*>(app))
        record = &program->getSettings()->modelsBuilder;
    return widgetsInit(window, app, record, gui, tabs, tabIndex);
}

bool modelBuilderSettings::widgetsInit(NUX::SYSTEM::winBase* window, applicationInterface* app,
                                       modelsBuilderSettingsDescriptor* record, NUX::GUI::guiController* gui,
                                       NUX::GUI::tab* tabs, std::uint64_t tabIndex)
{
    // Stored before the checks below, and not owned: the destructor leaves all three alone.
    app_ = app;
    gui_ = gui;
    window_ = window;
    if (gui == nullptr || tabs == nullptr)
        return false;
    const std::string p = "modelBuilderSettings_";
    // The same prefix p is given to the load and put before each name looked up below, so the two
    // have to agree.
    if (!gui->openFromResource("modelBuilderSettings", "nui", tabs, p, true)) {
        std::puts("modelBuilderSettings::widgetsInit modelBuilderSettings.nui cannot be loaded");
        return false;
    }
    tabIndex_ = tabIndex;
    mainPanel_ = gui->getWidget(p + "gPanelMain");
    group_ = gui->getWidget(p + "gWG");
    configPanel_ = gui->getWidget(p + "gPanelConfig");
    configLabel_ = gui->getLabel(p + "gLabelConfig");
    configs_ = gui->getCombobox(p + "gComboboxConfig");
    save_ = gui->getWidget(p + "gSave");
    limitsPanel_ = gui->getWidget(p + "gPanelMax");
    rotGroup_ = gui->getWidget(p + "gWgRot");
    traGroup_ = gui->getWidget(p + "gWgTra");
    // One test for all nine lookups; the rest of this method uses the widgets without further null
    // checks.
    if (mainPanel_ == nullptr || group_ == nullptr || configPanel_ == nullptr || configLabel_ == nullptr ||
        configs_ == nullptr || save_ == nullptr || limitsPanel_ == nullptr || rotGroup_ == nullptr ||
        traGroup_ == nullptr) {
        std::puts("modelBuilderSettings::widgetsInit modelBuilderSettings.nui lacks a widget");
        return false;
    }
    // The index fixes the meaning of each control: 0 to 2 are the rotation limits, 3 to 5 the
    // translation limits. applyLimits, saveAs and setGuiLanguage rely on the same order.
    for (std::size_t i = 0; i < values_.size(); ++i) {
        gSetValue& v = values_[i];
        if (!v.widgetInit(p + "gStageDistance_" + std::to_string(i), gui, app)) {
            std::printf("modelBuilderSettings::widgetsInit value control %zu cannot be built\n", i);
            return false;
        }
        v.minimum = 0.0f;
        // Control 1, for example, runs from 0 to 359.99 in steps of 1 and starts at 5; control 4
        // runs from 0 to 2 in steps of 0.05 and starts at 0.3.
        if (i < 3) {
            v.maximum = 359.99f;
            v.defaultValue = 5.0f;
            v.step = 1.0f;
            v.container->connect(rotGroup_, true);
        } else {
            v.maximum = 2.0f;
            v.defaultValue = 0.3f;
            v.step = 0.05f;
            v.container->connect(traGroup_, true);
        }
        // Done after the range is set, so the starting value meets the control's own limits and
        // not those it was built with.
        v.setValue(v.defaultValue.cV(), false);
        v.enabled = true;
    }
    // The tab's caption is given once: the window is built anew each time it opens.
    const wstring caption = app != nullptr ? app->getText(382) + u" - " + app->getText(793) : wstring();
    tabs->addTab(caption, p + "gPanelMain", NUX::OS::fromUtf8(iconName), static_cast<int>(tabIndex));

    // Both delegates hold a plain pointer to this object, so it must stay alive and at the same
    // address as long as these widgets can raise events.
    NUX::SYSTEM::INPUT::inputEventDelegate saveClick(this, NUX::SYSTEM::stubOf<&modelBuilderSettings::onSave>);
    save_->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, saveClick);
    NUX::SYSTEM::INPUT::inputEventDelegate changed(this,
                                                   NUX::SYSTEM::stubOf<&modelBuilderSettings::onChangeConfigFile>);
    configs_->registerInputEventCallBack(NUX::SYSTEM::INPUT::SELECTION_CHANGE, changed);

    // The staging's default configuration is there even before the time
    // line has been opened once.
    saveDefaultConfiguration(app);
    // Lists the folder after the default file has been provided, so that a first run can show it.
    // The refill selects Default, which is why the record's name is chosen afterwards and not
    // before.
    onUpdateConfigFile();
    if (record != nullptr)
        selectByName(record->defaultConfigurationName);
    return true;
}

void modelBuilderSettings::setGuiLanguage(applicationInterface* app, NUX::GUI::tab* tabs)
{
    // Does nothing until widgetsInit has found the widgets.
    if (app == nullptr || mainPanel_ == nullptr)
        return;
    (void)tabs;
    const wstring dash = u" - ";
    configLabel_->setCaption(app->getText(793), true);
    save_->setCaption(wstring(), true);
    save_->setToolTip(app->getText(41));
    const wstring head = app->getText(378) + dash;
    // In the order of values_: three rotations, then three translations. The fourth and sixth
    // captions are each joined from two texts.
    const wstring captions[6] = {
        head + app->getText(600),
        head + app->getText(564),
        head + app->getText(601),
        head + app->getText(578) + dash + app->getText(579),
        head + app->getText(568),
        head + app->getText(580) + dash + app->getText(581),
    };
    for (std::size_t i = 0; i < values_.size(); ++i) {
        values_[i].setCaption(captions[i]);
        values_[i].setToolTip(captions[i]);
    }
}

void modelBuilderSettings::save(modelsBuilderSettingsDescriptor& record) const
{
    // With nothing selected the name is empty and the record keeps the one it had.
    const wstring name = getSelectedName();
    if (!name.empty())
        record.defaultConfigurationName = name;
}

wstring modelBuilderSettings::getSelectedName() const
{
    // A negative index means no selection. Otherwise the item's caption is the name, as
    // onUpdateConfigFile added it without the extension.
    if (configs_ == nullptr || configs_->getSelected() < 0)
        return {};
    const NUX::GUI::widget* item = configs_->getWidget(configs_->getSelected());
    return item != nullptr ? item->getCaption() : wstring();
}

void modelBuilderSettings::selectByName(const wstring& name)
{
    if (configs_ == nullptr)
        return;
    // The selection event does not reach a list that is not shown yet, so
    // the configuration is applied here as well.
    quiet_ = true;
    // quiet_ is set around both calls, so an unreadable file chosen by the program gives a log
    // line but no message box. A name that is not in the list applies nothing here.
    if (configs_->setItemSelect(name, true))
        onChangeConfigFile(nullptr);
    quiet_ = false;
}

void modelBuilderSettings::selectDefaultConfig() { selectByName(u"Default"); }

void modelBuilderSettings::onUpdateConfigFile()
{
    if (configs_ == nullptr)
        return;
    configs_->clear();
    // Every listed file gets an item, even one that is no valid configuration, unlike in
    // readConfiguration; such a file is noticed only when it is selected. Item i stands for
    // files_[i].
    files_ = listConfigurationFiles(configurationFolder(app_));
    for (const wstring& file : files_)
        configs_->addItem(withoutExtension(file), NUX::OS::fromUtf8(iconName), 0, false);
    configs_->refresh();
    selectDefaultConfig();
}

bool modelBuilderSettings::readCurrentConfigParams(point& rot, point& tra, wstring& fileName)
{
    // Two kinds of failure can be told apart by fileName: it is left untouched when nothing is
    // selected, and holds the path when the file is missing or does not read.
    const int selected = configs_ != nullptr ? configs_->getSelected() : -1;
    if (selected < 0)
        return false;
    // The listed file itself: its extension may be written in any case.
    fileName = configurationFolder(app_) + (static_cast<std::size_t>(selected) < files_.size()
                                                ? files_[static_cast<std::size_t>(selected)]
                                                : getSelectedName() + u".xml");
    return NUX::OS::fileExists(fileName) && readModelBuilderConfiguration(rot, tra, fileName);
}

void modelBuilderSettings::onChangeConfigFile(const NUX::SYSTEM::INPUT::inputEvent*)
{
    point rot, tra;
    wstring file;
    // The controls change only after a complete read; on a failure they keep the values they
    // showed before.
    if (readCurrentConfigParams(rot, tra, file)) {
        applyLimits(rot, tra);
        return;
    }
    // An empty path means that nothing was selected, which is not reported.
    if (!file.empty()) {
        std::printf("modelBuilderSettings::onChangeConfigFile %s is not a staging-limit configuration\n",
                    NUX::OS::toUtf8(file).c_str());
        if (!quiet_)
            showMessage(unreadableText, NUX::GUI::MB::ICONERROR);
    }
}

void modelBuilderSettings::applyLimits(const point& rot, const point& tra)
{
    // Rotation first, then translation, matching the control order set up in widgetsInit.
    const float limits[6] = {rot.x, rot.y, rot.z, tra.x, tra.y, tra.z};
    for (std::size_t i = 0; i < values_.size(); ++i)
        values_[i].setValue(limits[i], true);
}

void modelBuilderSettings::onSave(const NUX::SYSTEM::INPUT::inputEvent*)
{
    // Lets go of an earlier name window before the next one is built; the assignment alone would
    // construct the new one while the old one still existed.
    input_.reset();
    input_ = std::make_unique<winInput>(app_);
    // The name window is hosted by the page window's own host if it has one, otherwise by the page
    // window itself.
    if (auto* owner = dynamic_cast<winMainInterface*>(window_)) {
        input_->setHost(owner->getHost() != nullptr ? owner->getHost() : owner);
    }
    input_->okDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
        new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&modelBuilderSettings::delegateSave>));
    if (!input_->init()) {
        std::puts("modelBuilderSettings::onSave the name window cannot be built");
        // Dropped so that getNameWindow does not hand out a window that was never built.
        input_.reset();
        return;
    }
    if (input_->getDialog() != nullptr && app_ != nullptr)
        input_->getDialog()->setCaption(app_->getText(saveTitleText), true);
    input_->setInput(app_ != nullptr ? app_->getText(savePromptText) + u":" : wstring(u":"), wstring());
    input_->show();
}

void modelBuilderSettings::delegateSave(winInput* input)
{
    if (input != nullptr)
        saveAs(input->getText());
}

bool modelBuilderSettings::saveAs(const wstring& typed)
{
    const wstring fileName = configurationFileName(typed);
    if (fileName.empty()) {
        // Tells the two reasons for an empty file name apart: "   " is blank and gets the general
        // failure text, while "a/b" gets the bad-name text.
        const bool blank = typed.find_first_not_of(u' ') == wstring::npos;
        showMessage(blank ? saveFailedText : badNameText, NUX::GUI::MB::ICONERROR);
        return false;
    }
    // The values are copied out of the controls before onUpdateConfigFile runs, because that
    // selects Default and overwrites the controls with its limits.
    const point rot{values_[0].getValue(), values_[1].getValue(), values_[2].getValue()};
    const point tra{values_[3].getValue(), values_[4].getValue(), values_[5].getValue()};
    if (!writeModelBuilderConfiguration(rot, tra, configurationFolder(app_) + fileName)) {
        showMessage(saveFailedText, NUX::GUI::MB::ICONERROR);
        return false;
    }
    onUpdateConfigFile();
    // Brings back the configuration just saved, "Lab" for "Lab.xml", by reading its file again, so
    // the controls show what was stored.
    selectByName(withoutExtension(fileName));
    showMessage(savedText, NUX::GUI::MB::ICONINFORMATION);
    return true;
}

void modelBuilderSettings::showMessage(int textNumber, int icon) const
{
    // Both the caption and the text come from the application, so without one the message is
    // dropped.
    if (app_ == nullptr)
        return;
    NUX::SYSTEM::winBase::messageBox(wstring(app_->getCaption()), app_->getText(static_cast<std::size_t>(textNumber)),
                                     NUX::GUI::MB::OK | icon);
}
