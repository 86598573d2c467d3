/*
 * Extends the framework's settings window with an export page (company details and a logo) and a
 * models-builder page. Opening it reads settings.xml and the logo from the exporter folder into
 * the editors and the picture box; saving writes the editors back, the logo scaled to a fixed
 * size, and then the program's own settings. A picked logo lives in the texture store under one
 * fixed name until it is saved, so loading, showing and saving all go through that entry. The
 * company fields are tied together by index: the field table, the editor names and the editor
 * array must keep the same order.
 */
#include "app/winCustomSettings.h"

#include "app/application.h"
#include "app/applicationSettings.h"
#include "app/win1.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/io/xmlNode.h"
#include "engine_types/scene/ioTexture.h"
#include "engine_types/system/delegateStub.h"
#include "platform/os/osFile.h"
#include "platform/os/osText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using NUX::wstring;
using NUX::IO::XML::xmlDocument;
using NUX::IO::XML::xmlElement;
using NUX::TEXTURE::imageLayer;

namespace {

// Widgets loaded from the resource get this prefix, so every lookup by name and the panel name
// given to the new tab must carry it too.
constexpr char exportPrefix[] = "winCustomSettings_exports_";

// The company members in file order, with their element names.
struct companyField {
    const char* element;
    wstring paramExportDescriptor::*member;
};
// Reader and writer both walk this table, which keeps the element names in the file in step. The
// window also uses the row number to pick the editor, so a row added or moved here needs the same
// change in editorNames.
constexpr companyField companyFields[7] = {
    {"CompanyName", &paramExportDescriptor::companyName},
    {"CompanyAddress1", &paramExportDescriptor::companyAddress1},
    {"CompanyAddress2", &paramExportDescriptor::companyAddress2},
    {"CompanyTel", &paramExportDescriptor::companyTel},
    {"CompanyFax", &paramExportDescriptor::companyFax},
    {"CompanyWeb", &paramExportDescriptor::companyWeb},
    {"CompanyMail", &paramExportDescriptor::companyMail},
};
// Entry i edits the member in row i of companyFields.
constexpr const char* editorNames[7] = {"gTexteditName", "gTexteditAddress1", "gTexteditAddress2", "gTexteditTel",
                                        "gTexteditFax",  "gTexteditWeb",      "gTexteditMail"};

// One axis of a resampling: for each target index the source indices and
// their weights (summing to 1).
struct tap {
    int index;
    float weight;
};
// Both sizes must be positive, since the scale divides by the target size. Shrinking 3 pixels to 2
// gives a scale of 1.5: target 0 covers 0 to 1.5 and takes source 0 with weight 0.667 and source 1
// with 0.333; target 1 takes source 1 with 0.333 and source 2 with 0.667.
std::vector<std::vector<tap>> axisTaps(int from, int to)
{
    std::vector<std::vector<tap>> taps(static_cast<std::size_t>(to));
    const double scale = double(from) / double(to);
    for (int i = 0; i < to; ++i) {
        std::vector<tap>& t = taps[static_cast<std::size_t>(i)];
        if (scale > 1.0) {
            // Shrinking: every source pixel the target pixel covers, by its share.
            const double begin = i * scale, end = (i + 1) * scale;
            // The test against the source size keeps a rounding error in the end position from
            // yielding an index past the last pixel.
            for (int s = int(std::floor(begin)); s < int(std::ceil(end)) && s < from; ++s) {
                // Length of the overlap between source pixel s and the covered span; dividing it
                // by the scale makes the weights of one target sum to 1.
                const double w = std::min(end, double(s + 1)) - std::max(begin, double(s));
                if (w > 0.0)
                    t.push_back({s, float(w / scale)});
            }
        } else {
            // Growing: the two nearest source pixels around the target centre.
            const double centre = std::clamp((i + 0.5) * scale - 0.5, 0.0, double(from - 1));
            // Growing 2 pixels to 4 gives centres 0, 0.25, 0.75 and 1 after clamping, so target 1
            // mixes source 0 with weight 0.75 and source 1 with 0.25. With equal sizes the centre
            // falls on the pixel itself and the image is copied.
            const int s0 = int(std::floor(centre));
            const int s1 = std::min(s0 + 1, from - 1);
            const float f = float(centre - s0);
            t.push_back({s0, 1.0f - f});
            // On the last source pixel both indices agree and the fraction is 0, so the single tap
            // already carries the full weight.
            if (s1 != s0)
                t.push_back({s1, f});
        }
    }
    return taps;
}

} // namespace

// ---- exporter settings

void paramExportDescriptor::reset()
{
    companyName = u"Company Name";
    companyAddress1 = u"Company Address1";
    companyAddress2 = u"Company Address2";
    companyTel = u"+00 0000-000000";
    companyFax = u"+00 0000-000000";
    companyWeb = u"www.example.com";
    companyMail = u"info@example.com";
    logoFilename = u"logo.png";
}

bool readExporterSettings(paramExportDescriptor& record, const wstring& path)
{
    // The defaults go in first: a file that cannot be read, or one that lacks some elements,
    // leaves them standing. Callers can therefore use the record even when the result is false.
    record.reset();
    xmlDocument document;
    if (!document.readFromFile(path))
        return false;
    const xmlElement* root = document.findNode("settings");
    if (root == nullptr)
        return false;
    // Each section and element is optional; a missing one does not make the reading fail.
    if (const xmlElement* company = root->findNode("companyInformation"))
        for (const companyField& f : companyFields)
            if (const xmlElement* e = company->findNode(f.element))
                record.*f.member = e->getAttributeValueW("value");
    if (const xmlElement* logo = root->findNode("logoInformation"))
        if (const xmlElement* e = logo->findNode("LogoFilename"))
            record.logoFilename = e->getAttributeValueW("value");
    return true;
}

bool writeExporterSettings(const paramExportDescriptor& record, const wstring& path)
{
    xmlDocument document;
    NUX::IO::XML::xmlComment("Virtual Setup Exporter Settings").connect(&document, true);
    NUX::IO::XML::xmlDeclaration("1.0", "", "").connect(&document, true);
    // The temporary element ends with this statement, so children are attached through the pointer
    // that connect returns.
    xmlElement* root = xmlElement("settings").connect(&document, true);
    xmlElement* company = xmlElement("companyInformation").connect(root, true);
    for (const companyField& f : companyFields) {
        xmlElement e(f.element);
        e.setAttribute("value", record.*f.member);
        e.connect(company, true);
    }
    xmlElement* logo = xmlElement("logoInformation").connect(root, true);
    xmlElement name("LogoFilename");
    name.setAttribute("value", record.logoFilename);
    name.connect(logo, true);
    return document.writeToFile(path);
}

// Works in two passes, first along the rows and then down the columns, so each pixel needs only
// the taps of one axis at a time. The proportions of the source are not kept; the target size is
// taken as given.
imageLayer resizeImage(const imageLayer& image, int width, int height)
{
    imageLayer out;
    // An empty image is returned for a size that is not positive or a buffer shorter than its
    // dimensions claim, which protects the divisions and the pixel reads below.
    if (image.width <= 0 || image.height <= 0 || width <= 0 || height <= 0 ||
        image.rgba.size() < std::size_t(image.width) * std::size_t(image.height) * 4)
        return out;
    // Colours are averaged weighted by their alpha, so transparent pixels
    // lend no colour to the edge of a logo.
    const auto xs = axisTaps(image.width, width);
    const auto ys = axisTaps(image.height, height);
    // Holds the result of the first pass: already the target width, still the source height.
    // Colours in it are multiplied by alpha, while alpha stays in the range 0 to 255.
    std::vector<float> rows(std::size_t(width) * std::size_t(image.height) * 4, 0.0f);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < width; ++x) {
            float* o = &rows[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            for (const tap& t : xs[std::size_t(x)]) {
                const std::uint8_t* p = &image.rgba[(std::size_t(y) * std::size_t(image.width) + std::size_t(t.index)) * 4];
                const float a = p[3] / 255.0f;
                o[0] += t.weight * p[0] * a;
                o[1] += t.weight * p[1] * a;
                o[2] += t.weight * p[2] * a;
                o[3] += t.weight * p[3];
            }
        }
    out.width = width;
    out.height = height;
    out.rgba.assign(std::size_t(width) * std::size_t(height) * 4, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            float c[4] = {0, 0, 0, 0};
            for (const tap& t : ys[std::size_t(y)]) {
                const float* r = &rows[(std::size_t(t.index) * std::size_t(width) + std::size_t(x)) * 4];
                for (int k = 0; k < 4; ++k)
                    c[k] += t.weight * r[k];
            }
            std::uint8_t* o = &out.rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            // Undoes the alpha weighting. Averaging an opaque red pixel with a fully transparent
            // green one gives red 127.5 and alpha 127.5; dividing by 0.5 restores red to 255,
            // green stays 0, and alpha rounds to 128.
            const float a = c[3] / 255.0f;
            // A fully transparent result becomes black instead of dividing by zero. The clamp
            // comes before adding the rounding half, so the largest value is 255.5, which still
            // truncates to 255.
            for (int k = 0; k < 3; ++k)
                o[k] = static_cast<std::uint8_t>(std::clamp(a > 0.0f ? c[k] / a : 0.0f, 0.0f, 255.0f) + 0.5f);
            o[3] = static_cast<std::uint8_t>(std::clamp(c[3], 0.0f, 255.0f) + 0.5f);
        }
    return out;
}

// ---- the window

winCustomSettings::winCustomSettings(applicationInterface* app) : winSettings(app, 1) {}

winCustomSettings::~winCustomSettings() = default;

wstring winCustomSettings::exporterFolder() const
{
    // Without the program's application object the path is relative to the working directory. The
    // parts are joined without a separator, and the trailing slash lets callers append a file name
    // directly.
    auto* program = dynamic_cast<application*>(frameworkApplication());
    return (program != nullptr ? program->getApplicationFolder() : wstring()) + u"config/exporter/";
}

bool winCustomSettings::widgetsInit()
{
    // The base class goes first, because the tabs that receive the new pages are fetched from it
    // afterwards.
    if (!winSettings::widgetsInit())
        return false;
    NUX::GUI::guiController* gui = hostGui();
    NUX::GUI::tab* tabs = getTabs();
    applicationInterface* app = frameworkApplication();
    if (gui == nullptr || tabs == nullptr)
        return false;
    if (!gui->openFromResource("winCustomSettings", "nui", tabs, exportPrefix, true)) {
        std::puts("winCustomSettings::widgetsInit winCustomSettings.nui cannot be loaded");
        return false;
    }
    // Emptied before the lookups so that the check after them concerns this page's widgets only.
    missing_.clear();
    const std::string p = exportPrefix;
    NUX::GUI::widget* panel = findWidget(p + "gPanelExport");
    companyGroup_ = findWidget(p + "gWidgetgroupCompany");
    for (std::size_t i = 0; i < editors_.size(); ++i)
        editors_[i] = findWidget<NUX::GUI::textedit>(p + editorNames[i]);
    logoPanel_ = findWidget(p + "gPanelLogo");
    logo_ = findWidget<NUX::GUI::picturebox>(p + "gPicLogo");
    // Must come before the first use of logo_, which is not tested for null below.
    if (!reportMissing("winCustomSettings"))
        return false;
    logo_->setToolTip(text(logoToolTipText));

    // The export tab, then the models-builder tab after it.
    const int exportTab = tabs->getTabCount();
    tabs->addTab(text(exportTabText), p + "gPanelExport", u"RES_EXPORT_PARAM", exportTab);
    auto* program = dynamic_cast<application*>(app);
    // Points into the live program settings; it is null when the application is of another type.
    modelsBuilderSettingsDescriptor* record = program != nullptr ? &program->getSettings()->modelsBuilder : nullptr;
    if (!modelBuilder_.widgetsInit(this, app, record, gui, tabs, static_cast<std::uint64_t>(exportTab + 1))) {
        std::puts("winCustomSettings::widgetsInit the models-builder page could not be built");
        return false;
    }
    // Set only once both pages exist, because setGuiLanguage takes it as the sign that the
    // models-builder page can be translated. It therefore has to precede the setGuiLanguage call
    // below.
    exportPanel_ = panel;
    // The six staging limits stand one under the other: the window is made
    // tall enough for them.
    if (dialog_ != nullptr && dialog_->getHeight() < dialogHeight)
        dialog_->setHeight(dialogHeight);

    tabs->select(0);
    setGuiLanguage();
    NUX::SYSTEM::INPUT::inputEventDelegate load(this, NUX::SYSTEM::stubOf<&winCustomSettings::onLoadLogo>);
    logo_->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, load);
    return true;
}

void winCustomSettings::setGuiLanguage()
{
    // A language change that arrives before the pages are built skips the models builder and
    // reaches only the base class.
    if (exportPanel_ != nullptr)
        modelBuilder_.setGuiLanguage(frameworkApplication(), getTabs());
    winSettings::setGuiLanguage();
}

bool winCustomSettings::loadLogoTexture(const wstring& path)
{
    // Read first, so a picture that does not load leaves the old logo.
    NUX::TEXTURE::texture probe;
    if (!NUX::IO::ioTexture::loadTextureFromFile(path, probe, false) || probe.currentLayer() == nullptr)
        return false;
    // The name is fixed, whatever file the picture came from, so saveCustomSettings finds the
    // current logo without knowing its path.
    const wstring name = NUX::OS::fromUtf8(logoTextureName);
    // The earlier logo gives up the name before the new picture is loaded under it.
    textures_.erase(name);
    return textures_.loadTextureFromFile(path, name, NUX::TEXTURE::FILTER_LINEAR, 1.0f,
                                         NUX::CORE::textureServer::SRS_KEEP, false);
}

void winCustomSettings::show()
{
    // The widgets are built on first showing; if that fails, nothing is shown.
    if (!isWidgetsInitialised() && !init())
        return;
    // Modal in the main window: the rest of the main window takes no input
    // while it is shown.
    for (NUX::GUI::textedit* e : editors_)
        e->setCaption(wstring(), true);
    paramExportDescriptor record;
    // The result can be ignored: when the file is missing or unreadable the record holds the
    // defaults, and the editors show those.
    readExporterSettings(record, exporterFolder() + u"settings.xml");
    for (std::size_t i = 0; i < editors_.size(); ++i)
        editors_[i]->setCaption(record.*companyFields[i].member, true);
    const wstring logoPath = exporterFolder() + record.logoFilename;
    // The conditions run in order, so the picture box is touched only when the file exists and has
    // loaded as a picture.
    if (NUX::OS::fileExists(logoPath) && loadLogoTexture(logoPath) && logo_->setImage(logoPath))
        logoShown_ = true;
    winSettings::show();
}

void winCustomSettings::show(float x, float y, float width, float height)
{
    // Comes first because it may have to build the dialog; the rectangle set afterwards then
    // replaces the height chosen in widgetsInit.
    show();
    if (dialog_ != nullptr)
        dialog_->setRect2D(x, y, width, height);
}

void winCustomSettings::onLoadLogo(const NUX::SYSTEM::INPUT::inputEvent*)
{
    wstring path;
    const wstring filter =
        u"All Image Files (*.bmp;*.jpg;*.jpeg;*.gif;*.tga;*.tif;*.tiff;*.png)|*.bmp;*.jpg;*.jpeg;*.gif;*.tga;*.tif;*.tiff;*.png";
    // A cancelled dialog or an empty path leaves the current logo as it is.
    if (!NUX::SYSTEM::winBase::openDialog(path, filter, text(exportTabText), exporterFolder()) || path.empty())
        return;
    // The picked picture only enters the texture store here; the exporter folder is not changed
    // until saveCustomSettings runs.
    if (!loadLogoTexture(path)) {
        std::printf("winCustomSettings::onLoadLogo %s is not a picture\n", NUX::OS::toUtf8(path).c_str());
        return;
    }
    logo_->setImage(wstring());
    if (logo_->setImage(path))
        logoShown_ = true;
}

void winCustomSettings::saveCustomSettings()
{
    const wstring folder = exporterFolder();
    paramExportDescriptor record;
    // Stops at the first editor that has not been looked up yet, so no null pointer is used.
    for (std::size_t i = 0; i < editors_.size() && editors_[i] != nullptr; ++i)
        record.*companyFields[i].member = editors_[i]->getCaption();
    // The picture is written under this name further down, so the settings name it too, not the
    // file the user picked.
    record.logoFilename = u"logo.png";
    // A failed write is reported on the console only, and the logo and the program settings are
    // still attempted.
    if (!writeExporterSettings(record, folder + u"settings.xml"))
        std::puts("winCustomSettings::saveCustomSettings settings.xml could not be written");

    const NUX::CORE::textureStorage::entryType& entry = textures_.getEntry(NUX::OS::fromUtf8(logoTextureName));
    // With no logo loaded there is nothing to write, and a logo.png already in the folder stays
    // untouched.
    if (!entry.isNull() && !entry->getSharedResource().isNull()) {
        NUX::TEXTURE::texture& picture = *entry->getSharedResource();
        if (const imageLayer* layer = picture.currentLayer(); layer != nullptr && layer->width > 0) {
            NUX::TEXTURE::img logo;
            // A picture of the right size is stored pixel for pixel; any other is stretched to the
            // fixed size, so a square picture is distorted if the logo size is not square.
            logo.addLayer(layer->width == logoWidth && layer->height == logoHeight
                              ? *layer
                              : resizeImage(*layer, logoWidth, logoHeight));
            if (!logo.saveToFile(folder + u"logo.png"))
                std::puts("winCustomSettings::saveCustomSettings logo.png could not be written");
        }
    }

    if (auto* program = dynamic_cast<application*>(frameworkApplication())) {
        // The page's values must reach the live settings before the file is written, since the
        // whole settings object is saved.
        modelBuilder_.save(program->getSettings()->modelsBuilder);
        // The settings last beyond this run.
        if (!program->getSettings()->saveToXMLFile(program->getApplicationFolder() + u"application.settings.xml"))
            std::puts("winCustomSettings::saveCustomSettings application.settings.xml could not be written");
    }
}

void winCustomSettings::windowIsClosing(bool& cancel) { winSettings::windowIsClosing(cancel); }

void installCustomSettings(win1& window)
{
    application* app = window.getApp();
    // The factory keeps the application pointer, not the window reference, so the application must
    // outlive every later call. Each call makes a new settings window owned by the caller.
    window.setSettingsWindowFactory([app]() -> std::unique_ptr<winMainInterface> {
        return std::make_unique<winCustomSettings>(app);
    });
}
