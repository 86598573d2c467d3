/*
 * Keeps a panel of six colour bands and a tool tip in step with the volume distance service it
 * holds. The init call must succeed before measuring or tool-tip calls, since it finds the
 * widgets, paints the bands and links the legend to the shown field. After that updateMesh
 * measures and colours the models, and updateTooltip reads the result back as text. The range of
 * the distance service sets both the band limits in the legend and the point where the tool tip
 * stops giving exact values.
 */
#include "framework_types/gui/gVolumeDistance.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"

#include <cfloat>
#include <cstdio>

namespace NUX::COMMON {

namespace {
// Number of the caption in the text table; updateTooltip falls back to an English caption when the
// lookup fails.
constexpr int smallestDistanceText = 9290;

// The legend of volumeDistance::updateColor: red inside, yellow (touching)
// to green (at the range) in four bands, white beyond the range.
NUX::CORE::color bandColor(int band)
{
    if (band == 0)
        return {255, 0, 0, 255};
    if (band == gVolumeDistance::bandCount - 1)
        return {255, 255, 255, 255};
    // Takes the middle of each quarter of the range: band 1 gives t = 0.125 and red 223, band 4
    // gives t = 0.875 and red 31. Green stays at 255, so the colour runs from yellow to green.
    const float t = (static_cast<float>(band) - 0.5f) / 4.0f;
    return {static_cast<std::uint8_t>(255.0f * (1.0f - t)), 255, 0, 255};
}

NUX::wstring millimetres(float v)
{
    // snprintf cuts a number that does not fit in 31 characters instead of writing past the
    // buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return NUX::GUI::widen(text);
}
} // namespace

gVolumeDistance::gVolumeDistance(std::uint64_t rows, float range) : distance(rows, range) {}

bool gVolumeDistance::init(applicationInterface*, NUX::GUI::guiController* gui, const std::string& name,
                           bool shownAtOnce)
{
    const std::string p = name + "_";
    if (gui == nullptr || !gui->openFromResource("gVolumeDistance", "nui", nullptr, p, true))
        return false;
    box_ = gui->getWidget(p + "gVolumeDistanceBox");
    legend_ = gui->getWidget(p + "gLegend");
    command_ = gui->getWidgetgroup(p + "gWidgetgroupCmd");
    showHide_ = gui->getItem(p + "gShowHide");
    tooltipCheck_ = gui->getCheckbox(p + "gCheckboxTooltip");
    tooltip_ = gui->getLabel(p + "gTooltip");
    bool ok = box_ != nullptr && legend_ != nullptr && command_ != nullptr && showHide_ != nullptr &&
              tooltipCheck_ != nullptr && tooltip_ != nullptr;
    for (int i = 0; i < bandCount; ++i) {
        colors_[i] = gui->getPanel(p + "gColor" + std::to_string(i));
        labels_[i] = gui->getLabel(p + "gLabel" + std::to_string(i));
        ok = ok && colors_[i] != nullptr && labels_[i] != nullptr;
    }
    if (!ok) {
        std::printf("gVolumeDistance::init %s: the descriptor lacks a widget\n", name.c_str());
        gui->removeWidget(box_);
        box_ = nullptr;
        return false;
    }
    shown = shownAtOnce;
    // From here on the field alone drives the legend: onShowHide just flips it and touches no
    // widget.
    legend_->visible.connect(&shown, true);
    for (int i = 0; i < bandCount; ++i) {
        colors_[i]->setUseSchemaColor(false);
        colors_[i]->setColorNormal(bandColor(i));
    }
    NUX::SYSTEM::INPUT::inputEventDelegate toggle(this, NUX::SYSTEM::stubOf<&gVolumeDistance::onShowHide>);
    showHide_->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, toggle);
    // Must stay behind the widget check above, because showTooltip uses the label without testing
    // it.
    showTooltip(false);
    setGuiLanguage();
    return true;
}

void gVolumeDistance::onNew()
{
    for (std::uint64_t row = 0; row < distance.getRowCount(); ++row)
        distance.clear(row);
    distance.clearSkipTest();
    if (tooltip_ != nullptr) {
        tooltip_->setCaption(NUX::wstring(), true);
        showTooltip(false);
    }
}

void gVolumeDistance::setGuiLanguage()
{
    if (labels_[0] == nullptr)
        return;
    // A range of zero or less would give empty bands, so the legend is then written for 1 mm. With
    // a range of 1 the four middle bands read 0.00 - 0.25, 0.25 - 0.50, 0.50 - 0.75 and 0.75 -
    // 1.00.
    const float r = distance.range.cV() > 0 ? distance.range.cV() : 1.0f;
    labels_[0]->setCaption(u"< 0.00 mm", true);
    for (int i = 1; i < bandCount - 1; ++i)
        labels_[i]->setCaption(millimetres(r * static_cast<float>(i - 1) / 4.0f) + u" - " +
                                   millimetres(r * static_cast<float>(i) / 4.0f) + u" mm",
                               true);
    labels_[bandCount - 1]->setCaption(u"> " + millimetres(r) + u" mm", true);
}

bool gVolumeDistance::updateMesh(NUX::MESH::EDITING::editMeshNode* node)
{
    using vd = NUX::MESH::ALGO::MEASUREMENT::volumeDistance;
    bool any = false;
    for (std::uint64_t row = 0; row < distance.getRowCount(); ++row)
        for (std::uint64_t col = 0; col < distance.getModelCount(row); ++col) {
            const vd::modelData* d = distance.getModelData(row, col);
            // Models without the measured flag serve only as the other side of a measurement and
            // get no colours of their own here.
            if (d == nullptr || d->mesh == nullptr || !d->flags.isSet(vd::MODEL_MEASURED))
                continue;
            if (node != nullptr && d->mesh != node)
                continue;
            // Colouring depends on a fresh test: when updateTest fails, updateColor is not run and
            // the model does not count towards the result.
            if (distance.updateTest(row, col) && distance.updateColor(row, col))
                any = true;
        }
    return any;
}

bool gVolumeDistance::updateTooltip(NUX::MESH::EDITING::editMeshNode* node)
{
    using vd = NUX::MESH::ALGO::MEASUREMENT::volumeDistance;
    if (tooltip_ == nullptr || node == nullptr || !tooltipCheck_->isChecked()) {
        showTooltip(false);
        return false;
    }
    for (std::uint64_t row = 0; row < distance.getRowCount(); ++row)
        for (std::uint64_t col = 0; col < distance.getModelCount(row); ++col) {
            const vd::modelData* d = distance.getModelData(row, col);
            // An empty vertexDistance means there is no result to show yet. The first model with
            // this mesh that has one wins, in row order, and the search ends there.
            if (d == nullptr || d->mesh != node || d->vertexDistance.empty())
                continue;
            // Emptied first because appendToTooltip adds to the text already there; otherwise each
            // update would add another line.
            tooltip_->setCaption(NUX::wstring(), true);
            NUX::wstring caption;
            NUX::GUI::guiController* gui = tooltip_->getGuiController();
            if (gui == nullptr || !gui->lookUpText(smallestDistanceText, caption))
                caption = u"Smallest distance";
            appendToTooltip(caption, d->distance, distance.range.cV());
            showTooltip(true);
            return true;
        }
    showTooltip(false);
    return false;
}

void gVolumeDistance::appendToTooltip(const NUX::wstring& caption, float value, float range)
{
    if (tooltip_ == nullptr)
        return;
    NUX::wstring line = caption + u": ";
    // FLT_MAX is tested by itself so that it is not printed as a number even if the range is that
    // large. With a range of 1, a value of 1.5 reads "> 1.00 mm" and -0.3 reads "-0.30 mm
    // (inside)".
    if (value == FLT_MAX || value > range)
        line += u"> " + millimetres(range) + u" mm";
    else
        line += millimetres(value) + u" mm" + (value < 0 ? NUX::wstring(u" (inside)") : NUX::wstring());
    NUX::wstring text = tooltip_->getCaption();
    if (!text.empty())
        text += u"\n";
    tooltip_->setCaption(text + line, true);
}

void gVolumeDistance::onShowHide(const NUX::SYSTEM::INPUT::inputEvent*) { shown = !shown.cV(); }

void gVolumeDistance::hideGuiShowHide()
{
    showHide_->visible = false;
    // Sized again after the item is hidden, so the group is fitted without it.
    command_->autosize();
}

void gVolumeDistance::showTooltip(bool show) { tooltip_->visible = show; }

void gVolumeDistance::setCheckboxTooltip(bool checked) { tooltipCheck_->checked = checked; }

NUX::CORE::color gVolumeDistance::getPanelColor(int index) const { return colors_[index]->getColorNormal(); }

const NUX::wstring& gVolumeDistance::getLabel(int index) const { return labels_[index]->getCaption(); }

const NUX::wstring& gVolumeDistance::getTooltipText() const { return tooltip_->getCaption(); }

} // namespace NUX::COMMON
