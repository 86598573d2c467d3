/*
 * Runs the tool panel for parts placed on teeth: shape, scale, thickness, tilt, side distances,
 * key moves and undo, followed by a variant for text labels. An edit usually finds the jaw that
 * holds the record, saves that jaw's list for undo, changes the record, lets geometry_ seat it on
 * the tooth again, reselects it and tells windowData. The flags updating_ and refreshing_ keep
 * values that code writes into widgets from coming back as user edits. The selection holds plain
 * pointers into windowData's lists, so it must be dropped before a record is erased or a list is
 * replaced.
 */
#include "attachments/gAttachmentModifier.h"

#include "attachments/label3dModifierInterface.h"
#include "attachments/winAttachmentPreview.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/io/xmlNode.h"
#include "engine_types/system/delegateStub.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/gui/frameworkDialogs.h"
#include "platform/os/osAtomicFile.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

using NUX::wstring;
using NUX::SYSTEM::engineBase;
using NUX::SYSTEM::INPUT::inputEvent;
using NUX::SYSTEM::INPUT::inputEventDelegate;

namespace {

constexpr int scaleText = 559, thicknessText = 9806, inclinationXText = 601, inclinationZText = 564,
              addTipText = 471, addTip2Text = 472, negativeText = 864, saveTipText = 612, loadTipText = 613,
              noDefaultsText = 9807, savedText = 9808, notSavedText = 9809, turnText = 561;
// These equal the Windows virtual-key codes for the arrows and the letter C; handleKey compares
// the raw key code with them.
constexpr std::int32_t keyLeft = 37, keyUp = 38, keyRight = 39, keyDown = 40, keyC = 67;

// The suffix is appended to the panel's name to find a field's widgets; the rest is copied into
// the field by initPanel.
struct fieldSpec {
    const char* suffix;
    float minimum, maximum, step;
    NUX::CORE::color colour;
};
// Rows are picked by field index, so their order must follow the enum: X scale, thickness, Z
// scale, X tilt, Z tilt. The captions in setGuiLanguage and the values in fieldsFromRecord rely on
// the same order.
const fieldSpec fieldSpecs[gAttachmentModifierInterface::FIELD_COUNT] = {
    {"_SCALE_X_gSetValue_", 0.1f, 8.0f, 0.1f, {255, 110, 110, 255}},
    {"_ThicknessSetValue_gSetValue_", 0.05f, 4.0f, 0.1f, {110, 220, 110, 255}},
    {"_SCALE_Z_gSetValue_", 0.1f, 8.0f, 0.1f, {120, 170, 255, 255}},
    {"_INCLINATIONX_gSetValue_", -359.0f, 359.0f, 5.0f, {255, 110, 110, 255}},
    {"_INCLINATIONZ_gSetValue_", -359.0f, 359.0f, 5.0f, {120, 170, 255, 255}},
};
// Attribute names in the default parameter files, again by field index. Renaming one of the first
// three makes existing files unreadable; renaming a tilt makes it read as 0.
const char* const valueNames[gAttachmentModifierInterface::FIELD_COUNT] = {"X", "THICKNESS", "Z", "ROT_X", "ROT_Z"};

// The handler is a template argument, so its stub is fixed at compile time, and C lets a derived
// panel bind its own methods. A null widget is skipped.
template <auto Member, typename C>
void bind(NUX::GUI::widget* w, NUX::SYSTEM::INPUT::EVENT_TYPE type, C* object)
{
    if (w == nullptr)
        return;
    inputEventDelegate d(object, NUX::SYSTEM::stubOf<Member>);
    w->registerInputEventCallBack(type, d);
}

// A component rounded to three decimals; one that rounds to 0 shows as 1.
float shownScale(float v)
{
    // Adding 0.5 before floor rounds to the nearest step: 1.2346 becomes 1235.1, then 1.235. A
    // value of 0.0004 becomes 0.9, then 0, and is shown as 1.
    const float r = std::floor(v * 1000.0f + 0.5f) / 1000.0f;
    return r == 0.0f ? 1.0f : r;
}

// The precision counts significant digits, not decimals: 12.345 gives "12.3", 0.01234 gives
// "0.0123", and 1234 turns into "1.23e+03".
wstring threeDigits(double v)
{
    std::ostringstream s;
    s.precision(3);
    s << v;
    return NUX::OS::fromUtf8(s.str());
}

} // namespace

gAttachmentModifierInterface::gAttachmentModifierInterface(attachmentModifierInterface* geometry)
    : applicationFolder(NUX::OS::fromUtf8(NUX::OS::executableFolder().string())), geometry_(geometry)
{
    // During construction this call reaches this class's onNew, not one of a derived class;
    // gLabel3dModifier calls onNew again in its own constructor to reset what it adds.
    onNew();
}

gAttachmentModifierInterface::~gAttachmentModifierInterface() = default;

// Without an application or a state manager nothing counts as running, so the panel's methods can
// be used without either.
bool gAttachmentModifierInterface::busy() const
{
    return application != nullptr && application->stateManager != nullptr && application->stateManager->busy.cV();
}

void gAttachmentModifierInterface::message(int textNumber, bool error) const
{
    if (application == nullptr)
        return;
    NUX::SYSTEM::winBase::messageBox(wstring(application->getCaption()), application->getText(std::size_t(textNumber)),
                                     NUX::GUI::MB::OK | (error ? NUX::GUI::MB::ICONERROR : NUX::GUI::MB::ICONINFORMATION));
}

// Looks up the widgets, wires them to one shared enabling rule, then loads the shapes and the
// texts. The application must be set beforehand, since the rule links to its state manager.
// Derived panels call this first and add their own widgets and rules after it succeeds.
bool gAttachmentModifierInterface::initPanel(const std::string& name, NUX::GUI::guiController* gui, bool withPreview,
                                             bool withParameterItems)
{
    gui_ = gui;
    if (gui == nullptr || application == nullptr || !gui->openFromResource("attachmentToolbox", "nui", nullptr, name, true))
        return false;
    widgetGroup = gui->getWidgetgroup(name + "gWidgetgroup");
    addItem = gui->getButton(name + "gAdd");
    delItem = gui->getButton(name + "gDel");
    shapeCombobox = gui->getCombobox(name + "gCombobox");
    mainPanel = gui->getWidget(name + "gMainPanel");
    saveItem = gui->getButton(name + "gSaveParam");
    loadItem = gui->getButton(name + "gLoadParam");
    negativeBox = gui->getCheckbox(name + "gNegative");
    editor = gui->getTextedit(name + "gValueEditor");
    NUX::GUI::widget* previewPanel = gui->getWidget(name + "gPreviewPanel");
    NUX::GUI::widget* previewFrame = gui->getWidget(name + "gPreviewFrame");
    // All lookups are judged together before any handler is bound, so an incomplete descriptor
    // does not leave a half-wired panel.
    bool complete = widgetGroup != nullptr && addItem != nullptr && delItem != nullptr && shapeCombobox != nullptr &&
                    mainPanel != nullptr && saveItem != nullptr && loadItem != nullptr && negativeBox != nullptr &&
                    editor != nullptr && previewPanel != nullptr && previewFrame != nullptr;
    for (int i = 0; i < 4; ++i) {
        markers[std::size_t(i)] = gui->getLabel(name + "gMarker" + std::to_string(i));
        complete = complete && markers[std::size_t(i)] != nullptr;
    }
    if (!complete) {
        std::printf("gAttachmentModifierInterface::initPanel %s: the descriptor lacks a widget\n", name.c_str());
        // setGuiLanguage, onNew and fieldsFromRecord test widgetGroup before they touch the
        // widgets, so null here turns them off for a panel that was not built.
        widgetGroup = nullptr;
        return false;
    }
    for (NUX::GUI::label* m : markers) {
        bind<&gAttachmentModifierInterface::onMarkerPress>(m, NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, this);
        m->setVisible(false);
    }
    bind<&gAttachmentModifierInterface::onEditorEnter>(editor, NUX::SYSTEM::INPUT::TEXT_ENTER, this);
    editor->setVisible(false);
    // The side distances sit in the panel, below the shape (attachments only).
    markerPanel_ = gui->getWidget(name + "gMarkerPanel");
    // Optional, unlike the widgets checked above: without it the four markers still work. A panel
    // without an X scale field, such as the label one, leaves it out of the group.
    if (markerPanel_ != nullptr) {
        if (hasField[SCALE_X])
            widgetGroup->addWidget(markerPanel_);
        markerPanel_->setVisible(false);
    }

    // The value fields are enabled while a part is selected and nothing runs.
    using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
    // rules_ owns the rule, because the enabled links and the delegate argument below are given
    // plain pointers to it.
    rules_.push_back(std::make_unique<engineBase<bool>>());
    engineBase<bool>* valueRule = rules_.back().get();
    valueRule->addEntry("BUSY", static_cast<link*>(&application->stateManager->busy));
    valueRule->addEntry("MANIP_ENABLED", static_cast<link*>(&manipEnabled));
    // The rule is passed to its own evaluation as the argument, so evaluateValueFields can write
    // the result without knowing which member holds it.
    valueRule->evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
        this, NUX::SYSTEM::stubOf<&gAttachmentModifierInterface::evaluateValueFields>,
        NUX::SYSTEM::toArgument(valueRule)));
    for (int i = 0; i < FIELD_COUNT; ++i) {
        if (!hasField[std::size_t(i)])
            continue;
        gSetValue& f = fields[std::size_t(i)];
        const fieldSpec& s = fieldSpecs[i];
        // A field whose widgets cannot be set up fails the whole panel.
        if (!f.widgetInit(name + s.suffix, gui, application))
            return false;
        widgetGroup->addWidget(f.container);
        f.showSlider(false, true);
        f.minimum = s.minimum;
        f.maximum = s.maximum;
        f.step = s.step;
        f.defaultValue = startValues[i];
        // Relies on both tilts coming last in the enum; they are shown in whole degrees.
        if (i >= INCLINATION_X)
            f.decimals = 0;
        // Set before the change delegate below is installed, so the start value cannot arrive as
        // an edit.
        f.setValue(startValues[i], false);
        f.setCaptionColor(s.colour);
        // The field's address travels as the argument. One handler serves both scales and another
        // both tilts, and each tells its fields apart by that address.
        f.valueChangeDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
            this,
            i == THICKNESS                   ? NUX::SYSTEM::stubOf<&gAttachmentModifierInterface::onThicknessChangedHook>
            : i == SCALE_X || i == SCALE_Z   ? NUX::SYSTEM::stubOf<&gAttachmentModifierInterface::onScaleChanged>
                                             : NUX::SYSTEM::stubOf<&gAttachmentModifierInterface::onInclinationChanged>,
            NUX::SYSTEM::toArgument(&f)));
        f.enabled.connect(valueRule, true);
        // The default button takes the shape's saved value when there is one.
        if (NUX::GUI::widget* reset = gui->getWidget(name + s.suffix + "_gDefault")) {
            inputEventDelegate d(this, NUX::SYSTEM::stubOf<&gAttachmentModifierInterface::onDefaultClicked>);
            reset->registerInputEventCallBack(NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, d);
            defaultButtons_[std::size_t(i)] = reset;
        }
    }
    // The preview and the two parameter buttons share one panel, so either of them brings it in.
    // Save and load are wired in both cases and merely hidden when not wanted.
    if (withPreview || withParameterItems) {
        widgetGroup->addWidget(previewPanel);
        if (withPreview) {
            preview_ = std::make_unique<winAttachmentPreview>(previewFrame, gui);
            preview_->application = application;
        }
        saveItem->enabled.connect(valueRule, true);
        loadItem->enabled.connect(valueRule, true);
        bind<&gAttachmentModifierInterface::onSaveClicked>(saveItem, NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, this);
        bind<&gAttachmentModifierInterface::onLoadClicked>(loadItem, NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, this);
        saveItem->setVisible(withParameterItems);
        loadItem->setVisible(withParameterItems);
    } else {
        previewPanel->setVisible(false);
    }
    widgetGroup->addWidget(negativeBox);
    negativeBox->setChecked(false);
    negativeBox->enabled.connect(valueRule, true);
    // Checking and unchecking are separate events, so the same handler is bound to both.
    bind<&gAttachmentModifierInterface::onNegativeToggled>(negativeBox, NUX::SYSTEM::INPUT::CHECKED, this);
    bind<&gAttachmentModifierInterface::onNegativeToggled>(negativeBox, NUX::SYSTEM::INPUT::UNCHECKED, this);
    // Gives the connected widgets a state now instead of at the first change. As nothing is
    // selected yet, manipEnabled is false and they start disabled.
    valueRule->setDirty();
    valueRule->evaluate();

    // The two parts are joined as plain strings, so shapeFolder has to bring its own separators.
    // The shapes are loaded before the preview is shown, because the preview takes the combobox's
    // selected item.
    loadShapeItems(applicationFolder + geometry_->shapeFolder);
    setGuiLanguage();
    showPreviewOfCurrentShape();
    return true;
}

// Both conditions are needed: nothing running and a part selected.
void gAttachmentModifierInterface::evaluateValueFields(engineBase<bool>* rule) { rule->setValue(!busy() && manipEnabled.cV()); }

// Does nothing until the panel is built. gLabel3dModifier extends it with the texts of its own
// widgets.
void gAttachmentModifierInterface::setGuiLanguage()
{
    if (widgetGroup == nullptr || application == nullptr)
        return;
    const auto t = [&](int n) { return application->getText(std::size_t(n)); };
    const wstring captions[FIELD_COUNT] = {t(scaleText) + u" X", t(thicknessText), t(scaleText) + u" Z",
                                           t(inclinationXText), t(inclinationZText)};
    for (int i = 0; i < FIELD_COUNT; ++i)
        if (hasField[std::size_t(i)]) {
            fields[std::size_t(i)].setCaption(captions[i]);
            fields[std::size_t(i)].setToolTip(captions[i]);
        }
    addItem->setToolTip(t(addTipText) + u" " + t(addTip2Text));
    negativeBox->setCaption(t(negativeText), true);
    negativeBox->setToolTip(t(negativeText));
    saveItem->setToolTip(t(saveTipText));
    loadItem->setToolTip(t(loadTipText));
}

// The first half resets the state and works without a panel; the second half resets the widgets.
// The selection is dropped first, while its pointers still lead to records.
void gAttachmentModifierInterface::onNew()
{
    addMode = false;
    deselectAll();
    manipEnabled = false;
    undo_.clear();
    partEdits = 0u;
    if (widgetGroup == nullptr)
        return;
    // Guards the handlers while the fields go back to neutral values: 1 for both scales and the
    // thickness, 0 for the tilts.
    updating_ = true;
    for (int i = 0; i < FIELD_COUNT; ++i)
        if (hasField[std::size_t(i)]) {
            fields[std::size_t(i)].onNew();
            fields[std::size_t(i)].setValue(i < INCLINATION_X ? 1.0f : 0.0f, false);
        }
    updating_ = false;
    for (NUX::GUI::label* m : markers)
        m->setVisible(false);
    editor->setVisible(false);
    editedMarker = -1;
}

void gAttachmentModifierInterface::loadShapeItems(const wstring& folder)
{
    geometry_->loadShapes(folder);
    if (shapeCombobox == nullptr)
        return;
    for (const attachmentShape& s : geometry_->shapes()) {
        // Cuts the three characters of ".am": "hook.am" is listed as "hook". A name of three
        // characters or fewer is kept whole, so the subtraction cannot wrap around.
        const wstring caption = s.fileName.size() > 3 ? s.fileName.substr(0, s.fileName.size() - 3) : s.fileName;
        const int at = shapeCombobox->addItem(caption, wstring(u"RES_ATTACHMENT32"), 0, true);
        // The caption has lost its extension, so the full file name is stored beside it;
        // chosenShape and selectPart work with this one.
        shapeCombobox->setWidgetUserString(at, s.fileName);
    }
    // Keeps an existing selection; otherwise the first shape becomes the choice, so that adding a
    // part works without picking one.
    if (shapeCombobox->getItemCount() > 0 && shapeCombobox->getSelected() < 0)
        shapeCombobox->select(0);
}

// The file name of the selected item, or an empty string when nothing is selected. Callers treat
// empty as "no shape" and stop.
wstring gAttachmentModifierInterface::chosenShape() const
{
    if (shapeCombobox == nullptr || shapeCombobox->getSelected() < 0)
        return {};
    return shapeCombobox->getWidgetUserString(shapeCombobox->getSelected());
}

bool gAttachmentModifierInterface::chooseShape(const wstring& fileName)
{
    if (shapeCombobox == nullptr)
        return false;
    // Compares the stored file names, not the captions; an unknown name leaves the selection as it
    // is and gives false.
    for (int i = 0; i < shapeCombobox->getItemCount(); ++i)
        if (shapeCombobox->getWidgetUserString(i) == fileName)
            return shapeCombobox->userSelect(i);
    return false;
}

void gAttachmentModifierInterface::showPreviewOfCurrentShape()
{
    if (preview_ == nullptr)
        return;
    const attachmentShape* shape = nullptr;
    const wstring name = chosenShape();
    // Without a usable shape the preview is emptied, so it does not go on showing the former one.
    if (name.empty() || !geometry_->findShape(name, shape) || !shape->mesh) {
        preview_->setMesh(nullptr);
        return;
    }
    preview_->setMesh(shape->mesh.get());
}

// ---- the teeth of the window

int gAttachmentModifierInterface::jawOf(const attachmentDescriptor* record) const
{
    // The search below compares addresses and does not trust IndexGroup. A copy, or a record of a
    // layer that is not current, gives -1, and callers then skip both the undo step and the
    // notification.
    if (windowData == nullptr || record == nullptr)
        return -1;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        if (auto* list = windowData->currentAttachments(jaw))
            for (const attachmentDescriptor& a : *list)
                if (&a == record)
                    return int(jaw);
    return -1;
}

bool gAttachmentModifierInterface::getToothMesh(const attachmentDescriptor& record, partWindowData::tooth& out,
                                                point3f& direction)
{
    // Both results are cleared first, so a caller that ignores the return value finds no mesh and
    // a zero direction.
    out = {};
    direction = {0.0f, 0.0f, 0.0f};
    // The order of the tests matters: the jaw is checked for 0 or 1 before it is cast, since -1
    // would turn into a huge unsigned number. A tooth without faces counts as missing.
    if (windowData == nullptr || record.IndexGroup < 0 || record.IndexGroup > 1 || record.Index < 0 ||
        record.Index > 15 || !windowData->currentTooth(std::uint32_t(record.IndexGroup), record.Index, out) ||
        out.mesh == nullptr || out.mesh->fn() == 0) {
        out.mesh = nullptr;
        return false;
    }
    // The long axis towards the crown tip of the record's jaw.
    direction = out.localFrame.transformVector(record.IndexGroup == 0 ? point3f{0, 1, 0} : point3f{0, -1, 0});
    // Brought to unit length; a zero vector is left as it is rather than divided by zero.
    const float l = direction.length();
    if (l > 0.0f)
        direction = direction * (1.0f / l);
    return true;
}

// Seats the record at a scene point on the given tooth. With computePlane true, as for a new or
// moved part, the geometry is asked for a new plane; the tilt and refit paths pass false. It
// records no undo step and sends no notification: both are left to the caller.
bool gAttachmentModifierInterface::placeOnTooth(bool computePlane, attachmentDescriptor& record, std::int32_t position,
                                                std::int32_t jaw, const point3f& point)
{
    if (windowData == nullptr || jaw < 0 || jaw > 1 || position < 0 || position > 15)
        return false;
    partWindowData::tooth t;
    if (!windowData->currentTooth(std::uint32_t(jaw), position, t) || t.mesh == nullptr || t.mesh->fn() == 0)
        return false;
    // The record takes its new tooth before the geometry runs. If seating fails, the two old
    // values are put back, so a refused move leaves the record assigned to the tooth it had.
    const std::int32_t formerIndex = record.Index, formerGroup = record.IndexGroup;
    record.Index = position;
    record.IndexGroup = jaw;
    // The point comes from the scene: into the tooth mesh's own frame.
    const point3f local = t.pose.inverted().transformPoint(point);
    if (!geometry_->placeOnToothSurface(geometry_->adaptAfterPlacement, computePlane, record, *t.mesh, t.smoothedNormals,
                                        local)) {
        record.Index = formerIndex;
        record.IndexGroup = formerGroup;
        return false;
    }
    return true;
}

// Turns the part to the long axis of its own tooth. False means the tooth has no usable mesh or
// the geometry refused.
bool gAttachmentModifierInterface::placeAttachment(attachmentDescriptor& record)
{
    partWindowData::tooth t;
    point3f direction;
    if (!getToothMesh(record, t, direction))
        return false;
    return geometry_->alignToDirection(record, direction, *t.mesh);
}

// Gives the target the look of the source but keeps the target's own tooth and position: Index and
// IndexGroup are not copied. It records no undo step.
void gAttachmentModifierInterface::copyAttachment(const attachmentDescriptor& source, attachmentDescriptor& target)
{
    // The target's origin is taken now, before its shape and tilts are overwritten, because it
    // marks the spot where the new shape is to sit.
    matrix4f placement;
    target.getPlacementMatrix(placement);
    partWindowData::tooth t;
    point3f origin = placement.transformPoint({0, 0, 0});
    // placeOnTooth expects a scene point, so the origin leaves the mesh's frame through the
    // tooth's pose.
    if (windowData != nullptr && target.IndexGroup >= 0 && target.IndexGroup <= 1 &&
        windowData->currentTooth(std::uint32_t(target.IndexGroup), target.Index, t))
        origin = t.pose.transformPoint(origin);
    target.FileName = source.FileName;
    target.shapeState = source.shapeState;
    target.Thickness = source.Thickness;
    target.InclinationX = source.InclinationX;
    target.InclinationZ = source.InclinationZ;
    target.Negative = source.Negative;
    // The mesh has to be the new shape's before it is seated on the surface.
    geometry_->setShape(target, target.FileName);
    if (placeOnTooth(true, target, target.Index, target.IndexGroup, origin))
        selectPart(target);
    placeAttachment(target);
}

// ---- selection

void gAttachmentModifierInterface::getSelection(std::set<attachmentDescriptor*>& out) const
{
    // Adds to the caller's set without clearing it, so selections of several panels can be
    // gathered in one.
    out.insert(selection_.begin(), selection_.end());
}

// Measures the distances at the four sides of the part into the shared fitRecord and writes them
// on the markers. It does not show them; selectPart does that later from measured_.
void gAttachmentModifierInterface::measureMarkers(attachmentDescriptor& record)
{
    partWindowData::tooth t;
    point3f direction;
    const bool measured = getToothMesh(record, t, direction) &&
                          geometry_->measureToothSides(geometry_->fitRecord, record, t.mesh, t.localFrame);
    // fitRecord outlives this part, so old distances are wiped: onMarkerPress would otherwise
    // offer those of another part.
    if (!measured)
        for (float& d : geometry_->fitRecord.sideDistances)
            d = 0.0f;
    static constexpr int sideTexts[4] = {9813, 9814, 9815, 9815};
    for (int i = 0; i < 4; ++i) {
        NUX::GUI::label* m = markers[std::size_t(i)];
        if (m == nullptr)
            continue;
        const float d = geometry_->fitRecord.sideDistances[i];
        const wstring side = application != nullptr ? application->getText(std::size_t(sideTexts[i])) + u" " : wstring();
        // An unmeasured marker gets an empty caption rather than a misleading 0 mm.
        m->setCaption(measured ? side + threeDigits(d) + u" mm" : wstring(), true);
    }
    measured_ = measured;
}

// Writes the record into the fields. The height comes from Thickness and not from the y scale.
// selectPart calls it with updating_ set, so these writes are not taken for edits.
void gAttachmentModifierInterface::fieldsFromRecord(attachmentDescriptor& record)
{
    if (widgetGroup == nullptr)
        return;
    point3f scale;
    record.shapeState.getShapeTransform(scale);
    const float values[FIELD_COUNT] = {shownScale(scale.x), record.Thickness, shownScale(scale.z), record.InclinationX,
                                       record.InclinationZ};
    for (int i = 0; i < FIELD_COUNT; ++i)
        if (hasField[std::size_t(i)])
            fields[std::size_t(i)].setValue(values[i], false);
    negativeBox->setChecked(record.Negative);
}

// Makes the record the whole selection and brings the panel in line with it. It is also called at
// the end of most edits to refresh fields and markers, so it must not record an undo step itself.
void gAttachmentModifierInterface::selectPart(attachmentDescriptor& record)
{
    measureMarkers(record);
    // Covers all the widget writes below. Selecting the combobox item, for instance, could
    // otherwise reach onShapeChanged as a choice by the user.
    updating_ = true;
    // Has to come before the lines below: it hides the markers and clears manipEnabled, which are
    // both set again further down.
    deselectAll();
    record.rebuildShapeState();
    selection_.insert(&record);
    fieldsFromRecord(record);
    if (shapeCombobox != nullptr) {
        // Stays -1 when the record's file is not in the list; the combobox then shows no choice
        // and the preview is emptied.
        int match = -1;
        for (int i = 0; i < shapeCombobox->getItemCount() && match < 0; ++i)
            if (shapeCombobox->getWidgetUserString(i) == record.FileName)
                match = i;
        shapeCombobox->select(match);
    }
    showPreviewOfCurrentShape();
    record.manipulatorState = record.shapeState;
    // Bit 4 marks a selected record; deselectAll clears it again.
    record.modelValue |= 4;
    // A part selected while something runs is shown but cannot be edited.
    manipEnabled = !busy();
    showMarkers(measured_);
    updating_ = false;
}

void gAttachmentModifierInterface::showMarkers(bool shown)
{
    for (NUX::GUI::label* m : markers)
        if (m != nullptr)
            m->setVisible(shown);
    if (markerPanel_ != nullptr)
        markerPanel_->setVisible(shown && hasField[SCALE_X]);
}

// Writes to each selected record, so it must run while they still exist: before a record is erased
// or its list is overwritten.
void gAttachmentModifierInterface::deselectAll()
{
    for (attachmentDescriptor* r : selection_)
        r->modelValue &= ~4;
    selection_.clear();
    showMarkers(false);
    if (editor != nullptr)
        editor->setVisible(false);
    manipEnabled = false;
}

// Drops what the manipulator has changed by setting it back to the record's shape state.
void gAttachmentModifierInterface::resetModelState(attachmentDescriptor& record) { record.manipulatorState = record.shapeState; }

// ---- edits of the selected part

void gAttachmentModifierInterface::recordPartEdit(std::uint32_t jaw)
{
    if (windowData == nullptr)
        return;
    std::list<attachmentDescriptor>* list = windowData->currentAttachments(jaw & 1u);
    if (list == nullptr)
        return;
    // Saves the jaw's whole list, so call this before the change. The list's address is kept too:
    // undoPartEdit uses it to tell whether the same layer is still shown.
    undo_.push_back({jaw & 1u, list, *list});
    // Mirrors the number of steps left.
    partEdits = static_cast<unsigned int>(undo_.size());
}

bool gAttachmentModifierInterface::undoPartEdit()
{
    if (undo_.empty() || busy())
        return false;
    // The selected records are about to be overwritten with the saved list, so the pointers to
    // them must go first.
    deselectAll();
    // The step is taken off the stack before it is checked, so a step that no longer fits does not
    // block the ones below it.
    partEdit last = std::move(undo_.back());
    undo_.pop_back();
    partEdits = static_cast<unsigned int>(undo_.size());
    // The list still belongs to the jaw's current layer only while that
    // layer is shown; a step of another layer is dropped.
    if (windowData == nullptr || windowData->currentAttachments(last.jaw) != last.list)
        return false;
    *last.list = std::move(last.before);
    windowData->partsChanged(last.jaw);
    return true;
}

// Tilts the part and seats it again at its present origin. Undo and notification are the caller's
// job, as in onInclinationChanged and handleKey.
void gAttachmentModifierInterface::setInclinationX(attachmentDescriptor& record, float value)
{
    record.InclinationX = value;
    matrix4f placement;
    record.getPlacementMatrix(placement);
    partWindowData::tooth t;
    // The part's own zero point, taken to the scene because placeOnTooth converts it back into the
    // mesh's frame.
    point3f origin = placement.transformPoint({0, 0, 0});
    if (windowData != nullptr && windowData->currentTooth(std::uint32_t(record.IndexGroup & 1), record.Index, t))
        origin = t.pose.transformPoint(origin);
    // The plane is kept (false), as only the tilt has changed. Reselecting refreshes the fields
    // and the side distances.
    if (placeOnTooth(false, record, record.Index, record.IndexGroup, origin))
        selectPart(record);
}

// The counterpart of setInclinationX for the other axis, with the same path and the same duties
// for the caller.
void gAttachmentModifierInterface::setInclinationZ(attachmentDescriptor& record, float value)
{
    record.InclinationZ = value;
    matrix4f placement;
    record.getPlacementMatrix(placement);
    partWindowData::tooth t;
    point3f origin = placement.transformPoint({0, 0, 0});
    if (windowData != nullptr && windowData->currentTooth(std::uint32_t(record.IndexGroup & 1), record.Index, t))
        origin = t.pose.transformPoint(origin);
    if (placeOnTooth(false, record, record.Index, record.IndexGroup, origin))
        selectPart(record);
}

void gAttachmentModifierInterface::onInclinationChanged(gSetValue* field)
{
    attachmentDescriptor* r = selected();
    if (updating_ || r == nullptr || field == nullptr)
        return;
    const int jaw = jawOf(r);
    // The address tells which tilt was changed, and the comparison with the record drops events
    // that bring no new value, so they cost no undo step.
    if (field == &fields[INCLINATION_X] && field->getValue() != r->InclinationX) {
        if (jaw >= 0)
            recordPartEdit(std::uint32_t(jaw));
        setInclinationX(*r, field->getValue());
    } else if (field == &fields[INCLINATION_Z] && field->getValue() != r->InclinationZ) {
        if (jaw >= 0)
            recordPartEdit(std::uint32_t(jaw));
        setInclinationZ(*r, field->getValue());
    } else {
        // Nothing was changed, so the notification below is skipped.
        return;
    }
    if (jaw >= 0 && windowData != nullptr)
        windowData->partsChanged(std::uint32_t(jaw));
}

// Takes the field that the delegate passes and drops it, so onThicknessChanged, which
// gLabel3dModifier defines for labels, needs no parameter.
void gAttachmentModifierInterface::onThicknessChangedHook(gSetValue*)
{
    if (updating_)
        return;
    onThicknessChanged();
}

void gAttachmentModifierInterface::onThicknessChanged()
{
    // The thickness of the selected part: rebuilt at the new height and
    // its base fitted to the tooth again.
    attachmentDescriptor* r = selected();
    // An unchanged value stops here, before an undo step is saved.
    if (updating_ || r == nullptr || fields[THICKNESS].getValue() == r->Thickness)
        return;
    const int jaw = jawOf(r);
    if (jaw >= 0)
        recordPartEdit(std::uint32_t(jaw));
    r->Thickness = fields[THICKNESS].getValue();
    // The shape state must carry the new thickness before refitSelected reads the placement.
    // refitSelected also reselects the part and sends the notification.
    r->rebuildShapeState();
    refitSelected(*r);
}

void gAttachmentModifierInterface::onScaleChanged(gSetValue* field)
{
    attachmentDescriptor* r = selected();
    if (updating_ || r == nullptr || field == nullptr)
        return;
    point3f scale, angles, translation;
    r->decomposeShape(scale, angles, translation);
    const float wanted = field->getValue();
    const bool isX = field == &fields[SCALE_X];
    // Compared as shown, not as stored: a scale of 1.23456 stands in the field as 1.235, and a raw
    // comparison would take that rounding for an edit.
    if ((isX && shownScale(scale.x) == wanted) || (!isX && shownScale(scale.z) == wanted))
        return;
    const int jaw = jawOf(r);
    if (jaw >= 0)
        recordPartEdit(std::uint32_t(jaw));
    // The shape state is rebuilt from the placement with the new scale.
    const point3f s(isX ? wanted : scale.x, r->Thickness, isX ? scale.z : wanted);
    const matrix4f pose = r->RotMatrix * r->TraMatrix;
    // The order matters: first the pose, which becomes the reference, then the scale along the
    // local axes, then the turns. Scaling after the turns would act along other directions of the
    // shape.
    r->shapeState.reset();
    r->shapeState.transform(pose);
    r->shapeState.makeReference();
    r->shapeState.scaleWrtLocalAxis(s);
    // The turn about Y is kept in angles.x and the one about X in angles.y; alignLabel relies on
    // the same layout.
    r->shapeState.rotateAboutYLocalAxis(angles.x, true);
    r->shapeState.rotateAboutXLocalAxis(angles.y, true);
    r->shapeState.rotateAboutZLocalAxis(angles.z, true);
    refitSelected(*r);
}

// The common end of the thickness, scale and shape edits: seats the part again, rebuilds it
// against the tooth, reselects it and notifies. Without a tooth mesh the geometry is left alone,
// but the panel and the window are still updated.
void gAttachmentModifierInterface::refitSelected(attachmentDescriptor& record)
{
    partWindowData::tooth t;
    point3f direction;
    if (getToothMesh(record, t, direction)) {
        // Read after the caller's change, so the origin belongs to the new shape state.
        matrix4f placement;
        record.getPlacementMatrix(placement);
        // Sunk onto the surface again below where it is.
        const point3f origin = t.pose.transformPoint(placement.transformPoint({0, 0, 0}));
        placeOnTooth(false, record, record.Index, record.IndexGroup, origin);
        geometry_->rebuildAndAdapt(record, *t.mesh);
    }
    selectPart(record);
    const int jaw = jawOf(&record);
    if (jaw >= 0 && windowData != nullptr)
        windowData->partsChanged(std::uint32_t(jaw));
}

void gAttachmentModifierInterface::onNegativeToggled(const inputEvent*)
{
    attachmentDescriptor* r = selected();
    // selectPart sets this box as well; the comparison with the record makes such an event
    // harmless.
    if (updating_ || r == nullptr || negativeBox == nullptr || r->Negative == negativeBox->isChecked())
        return;
    const int jaw = jawOf(r);
    if (jaw >= 0)
        recordPartEdit(std::uint32_t(jaw));
    // A plain flag on the record: the part is neither rebuilt nor moved here, only announced as
    // changed.
    r->Negative = negativeBox->isChecked();
    if (jaw >= 0 && windowData != nullptr)
        windowData->partsChanged(std::uint32_t(jaw));
}

void gAttachmentModifierInterface::rotateSelected(attachmentDescriptor& record, float degrees)
{
    partWindowData::tooth t;
    point3f direction;
    if (getToothMesh(record, t, direction))
        geometry_->rotateAboutUpAxis(record, degrees, *t.mesh);
}

// Moves the part by about one step towards the side that an arrow key points at. It works through
// the shared fitRecord, which is measured afresh after every pass.
void gAttachmentModifierInterface::moveTowardsSide(attachmentDescriptor& record, std::int32_t keyCode, float step)
{
    partWindowData::tooth t;
    point3f direction;
    if (!getToothMesh(record, t, direction))
        return;
    attachmentFitRecord& fit = geometry_->fitRecord;
    if (!geometry_->measureToothSides(fit, record, t.mesh, t.localFrame))
        return;
    // The side whose point lies farthest in the key's direction, seen from
    // the front of the tooth: its local x to the right, its long axis up.
    const point3f right = t.localFrame.transformVector({1, 0, 0});
    const point3f up = direction;
    int side = 0;
    float best = 0.0f;
    for (int i = 0; i < 4; ++i) {
        const point3f d = fit.sidePoints[i] - fit.centre;
        // How far the side lies in the key's direction. For the right key, side values of -2, 3,
        // 0.1 and 0 select side 1.
        const float v = keyCode == keyRight ? d.dot(right)
                        : keyCode == keyLeft ? -d.dot(right)
                        : keyCode == keyUp   ? d.dot(up)
                                             : -d.dot(up);
        // The first side always sets the start value, so the choice also works when all four
        // values are negative.
        if (i == 0 || v > best) {
            best = v;
            side = i;
        }
    }
    const float before = fit.sideDistances[side];
    // Seating on a curved surface can swallow part of a step, so up to four passes are made, each
    // from the newly measured centre. They end once the side's distance has changed by 80 % of the
    // step. With a step of 0.1, a first pass that gains 0.05 is repeated, and one that gains 0.08
    // or more is enough.
    for (int pass = 0; pass < 4; ++pass) {
        point3f centre = fit.centre + fit.sidePlanes[side].normal * step;
        const point3f scenePoint = t.pose.transformPoint(centre);
        // The plane is computed anew (true), since the part has moved to another spot of the
        // surface.
        if (!placeOnTooth(true, record, record.Index, record.IndexGroup, scenePoint))
            break;
        geometry_->alignToDirection(record, direction, *t.mesh);
        if (!geometry_->measureToothSides(fit, record, t.mesh, t.localFrame))
            break;
        // The absolute change is used because the distance may grow or shrink on the way.
        if (std::fabs(fit.sideDistances[side] - before) >= 0.8f * step)
            break;
    }
}

bool gAttachmentModifierInterface::moveSelectedToSideDistance(int marker, float target)
{
    attachmentDescriptor* r = selected();
    if (r == nullptr || marker < 0 || marker > 3)
        return false;
    partWindowData::tooth t;
    point3f direction;
    if (!getToothMesh(*r, t, direction))
        return false;
    // One row per marker: its own side, the other side of its pair (0 with 1, 2 with 3), and a
    // number that is 1 for the first pair and 0 for the second. The rows are passed on to
    // moveToSideDistance in this order.
    static constexpr int plan[4][3] = {{0, 1, 1}, {1, 0, 1}, {2, 3, 0}, {3, 2, 0}};
    const int jaw = jawOf(r);
    // Saved before the geometry touches the record, as the step has to hold the state before the
    // move.
    if (jaw >= 0)
        recordPartEdit(std::uint32_t(jaw));
    const bool moved = geometry_->moveToSideDistance(*r, plan[marker][0], plan[marker][1], plan[marker][2], target,
                                                     geometry_->fitRecord, t.mesh, direction, t.localFrame,
                                                     t.smoothedNormals);
    // Measures again, so the markers show the distance really reached, which may differ from the
    // one asked for.
    selectPart(*r);
    if (jaw >= 0 && windowData != nullptr)
        windowData->partsChanged(std::uint32_t(jaw));
    return moved;
}

void gAttachmentModifierInterface::onMarkerPress(const inputEvent* event)
{
    if (event == nullptr || editor == nullptr)
        return;
    // The event names its sender by address. The marker is cast to widget first, since a label's
    // address as a label need not equal its address as a widget.
    for (int i = 0; i < 4; ++i)
        if (reinterpret_cast<std::uintptr_t>(static_cast<NUX::GUI::widget*>(markers[std::size_t(i)])) == event->source) {
            editedMarker = i;
            // The editor opens with the last measured distance, as a bare number without the
            // caption's unit.
            editor->setCaption(threeDigits(geometry_->fitRecord.sideDistances[i]), true);
            editor->setVisible(true);
        }
}

void gAttachmentModifierInterface::onEditorEnter(const inputEvent*)
{
    if (editor == nullptr || editedMarker < 0)
        return;
    const std::string text = NUX::OS::toUtf8(editor->getCaption());
    editor->setVisible(false);
    // Taken and cleared before the text is read, so input that is no number also ends the editing
    // and a second Enter does nothing.
    const int marker = editedMarker;
    editedMarker = -1;
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    // No digits were read: an empty text or "abc" is dropped. Trailing text does no harm, so "1.5
    // mm" is read as 1.5.
    if (end == text.c_str())
        return;
    moveSelectedToSideDistance(marker, value);
}

// Handles C and the arrows for the selected part. True means that the key was used; false leaves
// it to others.
bool gAttachmentModifierInterface::handleKey(std::int32_t keyCode, std::int32_t modifiers)
{
    attachmentDescriptor* r = selected();
    // While the distance editor is open the arrows belong to its text cursor, not to the part.
    if (r == nullptr || busy() || (editor != nullptr && editor->isVisible()))
        return false;
    const bool shift = (modifiers & NUX::GUI::MOD_SHIFT) != 0, control = (modifiers & NUX::GUI::MOD_CONTROL) != 0;
    const bool arrow = keyCode == keyLeft || keyCode == keyRight || keyCode == keyUp || keyCode == keyDown;
    // C counts only without modifiers, so Ctrl+C stays free for others.
    if (!(keyCode == keyC && modifiers == 0) && !arrow)
        return false;
    if (shift && control)
        return false;
    const int jaw = jawOf(r);
    // One undo step per key press, saved after all the refusals above and before anything moves.
    if (jaw >= 0)
        recordPartEdit(std::uint32_t(jaw));
    // The record stays in its list, so r remains valid after this; selectPart below picks it up
    // again with fresh values.
    deselectAll();
    partWindowData::tooth t;
    point3f direction;
    if (keyCode == keyC) {
        if (getToothMesh(*r, t, direction))
            geometry_->centreOnTooth(*r, geometry_->fitRecord, t.mesh, direction, t.localFrame, t.smoothedNormals);
    } else if (control) {
        // With Control, left and right turn the part by 5 degrees about its up axis, and up and
        // down change the X tilt by 5 degrees.
        if (keyCode == keyRight || keyCode == keyLeft)
            rotateSelected(*r, keyCode == keyRight ? -5.0f : 5.0f);
        else
            setInclinationX(*r, r->InclinationX + (keyCode == keyUp ? 5.0f : -5.0f));
    } else {
        // A step of 0.1, or 0.4 with Shift. Only the small step is followed by another alignment
        // to the tooth's long axis.
        moveTowardsSide(*r, keyCode, shift ? 0.4f : 0.1f);
        if (!shift)
            placeAttachment(*r);
    }
    selectPart(*r);
    if (jaw >= 0 && windowData != nullptr)
        windowData->partsChanged(std::uint32_t(jaw));
    return true;
}

// ---- default parameters

wstring gAttachmentModifierInterface::defaultParameterFile() const
{
    const wstring shape = chosenShape();
    if (shape.empty())
        return {};
    wstring stem;
    NUX::SYSTEM::winBase::getFileName(shape, stem);
    // Cuts the last extension only: "hook.am" leads to "hook.xml" in the shape folder, and
    // "a.b.am" to "a.b.xml". Every shape file thus has its own defaults.
    const std::size_t dot = stem.rfind(u'.');
    if (dot != wstring::npos)
        stem.erase(dot);
    return applicationFolder + geometry_->shapeFolder + stem + u".xml";
}

// False when the file, its root, the "value" element or one of the first three numbers is missing;
// values is then left untouched.
bool gAttachmentModifierInterface::readDefaultParameters(const wstring& path, std::array<float, FIELD_COUNT>& values)
{
    NUX::IO::XML::xmlDocument document;
    if (path.empty() || !document.readFromFile(path))
        return false;
    const NUX::IO::XML::xmlElement* root = nullptr;
    for (int i = 0; i < document.getSlavesCount() && root == nullptr; ++i) {
        // Comments and declarations are children of the document too; the cast gives null for them
        // and they are passed over.
        const auto* e = dynamic_cast<const NUX::IO::XML::xmlElement*>(document.getSlaveAtIndex(i));
        if (e != nullptr && e->getValue() == "Default_Parameters")
            root = e;
    }
    const NUX::IO::XML::xmlElement* value = root != nullptr ? root->findNode(std::string("value")) : nullptr;
    if (value == nullptr)
        return false;
    // Reads into a local array first, so a failure halfway does not hand out a mixture. The two
    // tilts may be absent and then stay 0: X 1.2, THICKNESS 0.8 and Z 1 alone give 1.2, 0.8, 1, 0,
    // 0.
    std::array<float, FIELD_COUNT> read{0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < FIELD_COUNT; ++i)
        if (!value->queryFloatValue(std::string(valueNames[i]), read[std::size_t(i)]) && i < INCLINATION_X)
            return false;
    values = read;
    return true;
}

bool gAttachmentModifierInterface::writeDefaultParameters(const wstring& path, const std::array<float, FIELD_COUNT>& values)
{
    NUX::IO::XML::xmlDocument document;
    NUX::IO::XML::xmlComment("attachment default parameters").connect(&document, true);
    NUX::IO::XML::xmlDeclaration("1.0", "", "").connect(&document, true);
    NUX::IO::XML::xmlElement root("Default_Parameters");
    NUX::IO::XML::xmlElement value("value");
    for (int i = 0; i < FIELD_COUNT; ++i)
        value.setAttribute(std::string(valueNames[i]), values[std::size_t(i)]);
    // Built from the inside out, so the value element has all its attributes, and the root its
    // child, before each is connected.
    value.connect(&root, true);
    root.connect(&document, true);
    // The result of the write goes back to saveDefaultParameters, which picks its message by it.
    return NUX::OS::writeFileAtomically(NUX::OS::toFsPath(path), document.writeToString());
}

bool gAttachmentModifierInterface::loadDefaultParameters(bool reportMissing)
{
    std::array<float, FIELD_COUNT> values{};
    // The path is empty when no shape is chosen; reading then fails in the same way as for a
    // missing file.
    if (!readDefaultParameters(defaultParameterFile(), values)) {
        if (reportMissing)
            message(noDefaultsText, true);
        return false;
    }
    // Fields that this panel does not have are skipped, though the file holds a number for them.
    for (int i = 0; i < FIELD_COUNT; ++i)
        if (hasField[std::size_t(i)])
            fields[std::size_t(i)].setValue(values[std::size_t(i)], true);
    return true;
}

// Asks before writing and lists the values in the question. The defaults belong to the chosen
// shape, so nothing happens without one.
void gAttachmentModifierInterface::saveDefaultParameters()
{
    const wstring shape = chosenShape();
    if (shape.empty() || application == nullptr)
        return;
    const auto t = [&](int n) { return application->getText(std::size_t(n)); };
    const auto v = [&](int i) {
        std::ostringstream s;
        s << fields[std::size_t(i)].getValue();
        return NUX::OS::fromUtf8(s.str());
    };
    const wstring question = shape + u"\n\n" + t(saveTipText) + u":\n\n" + t(scaleText) + u" X: " + v(SCALE_X) +
                             u"\n" + t(thicknessText) + u": " + v(THICKNESS) + u" mm\n" + t(scaleText) + u" Z: " +
                             v(SCALE_Z) + u"\n" + t(turnText) + u" X: " + v(INCLINATION_X) + u"°\n" + t(turnText) +
                             u" Z: " + v(INCLINATION_Z) + u"°";
    // The second button is preset, so a stray Enter does not overwrite the saved defaults.
    const int answer = NUX::SYSTEM::winBase::messageBox(wstring(application->getCaption()), question,
                                                        NUX::GUI::MB::YESNO | NUX::GUI::MB::ICONQUESTION |
                                                            frameworkDialogs::defaultButton2);
    if (answer != NUX::GUI::MB::IDYES)
        return;
    std::array<float, FIELD_COUNT> values{};
    // A field that this panel lacks is saved with its start value, so the file is complete and
    // readDefaultParameters accepts it.
    for (int i = 0; i < FIELD_COUNT; ++i)
        values[std::size_t(i)] = hasField[std::size_t(i)] ? fields[std::size_t(i)].getValue() : startValues[i];
    const bool written = writeDefaultParameters(defaultParameterFile(), values);
    message(written ? savedText : notSavedText, !written);
}

void gAttachmentModifierInterface::resetValueToDefault(gSetValue* field)
{
    std::array<float, FIELD_COUNT> values{};
    // Without a readable file the built-in start value is used, so the button works for shapes
    // that have no saved defaults.
    const bool read = readDefaultParameters(defaultParameterFile(), values);
    for (int i = 0; i < FIELD_COUNT; ++i)
        if (field == &fields[std::size_t(i)])
            field->setValue(read ? values[std::size_t(i)] : startValues[i], true);
}

void gAttachmentModifierInterface::onDefaultClicked(const inputEvent* event)
{
    if (event == nullptr)
        return;
    // The sender's address is compared with the buttons kept by initPanel; a field without a
    // button has null there and is passed over.
    for (int i = 0; i < FIELD_COUNT; ++i)
        if (defaultButtons_[std::size_t(i)] != nullptr &&
            reinterpret_cast<std::uintptr_t>(defaultButtons_[std::size_t(i)]) == event->source)
            resetValueToDefault(&fields[std::size_t(i)]);
}

void gAttachmentModifierInterface::onSaveClicked(const inputEvent*) { saveDefaultParameters(); }
// The user asked for the values here, so a missing file is reported.
void gAttachmentModifierInterface::onLoadClicked(const inputEvent*) { loadDefaultParameters(true); }

// ---- gAttachmentModifier

gAttachmentModifier::gAttachmentModifier() : gAttachmentModifierInterface(new attachmentModifierInterface()) { onNew(); }

gAttachmentModifier::gAttachmentModifier(attachmentModifierInterface* geometry) : gAttachmentModifierInterface(geometry) {}

gAttachmentModifier::~gAttachmentModifier() = default;

bool gAttachmentModifier::widgetsInit(const std::string& name, NUX::GUI::guiController* gui)
{
    // The lines below use widgets that initPanel finds, so they must not run after it fails.
    if (!initPanel(name, gui, true, true))
        return false;
    addItem->enabled.connect(addItemRule(false), true);
    delItem->enabled.connect(addItemRule(true), true);
    bind<&gAttachmentModifier::onAddClicked>(addItem, NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, this);
    bind<&gAttachmentModifier::onDelClicked>(delItem, NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, this);
    bind<&gAttachmentModifier::onShapeChanged>(shapeCombobox, NUX::SYSTEM::INPUT::SELECTION_CHANGE, this);
    return true;
}

// Starts a rule that the add and delete buttons share as a base. The caller still has to give it
// an evaluation and run it once.
engineBase<bool>* gAttachmentModifier::newPanelRule()
{
    using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
    rules_.push_back(std::make_unique<engineBase<bool>>());
    engineBase<bool>* r = rules_.back().get();
    r->addEntry("BUSY", static_cast<link*>(&application->stateManager->busy));
    // windowData has to be set before widgetsInit: otherwise the rule has no link to the selected
    // layers and does not follow a change of layer.
    if (windowData != nullptr) {
        r->addEntry("TREE_CURRENT_LAYER_SELECTED_UPPER", static_cast<link*>(windowData->selectedLayerField(0)));
        r->addEntry("TREE_CURRENT_LAYER_SELECTED_LOWER", static_cast<link*>(windowData->selectedLayerField(1)));
    }
    return r;
}

engineBase<bool>* gAttachmentModifier::addItemRule(bool del)
{
    using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
    engineBase<bool>* r = newPanelRule();
    // Deleting also depends on the selection, so its rule watches two more fields than the one for
    // adding.
    if (del) {
        r->addEntry("MANIP_ENABLED", static_cast<link*>(&manipEnabled));
        r->addEntry("ATTACH_SELECTED", static_cast<link*>(&shapeCombobox->selected));
    }
    r->evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
        this, del ? NUX::SYSTEM::stubOf<&gAttachmentModifier::evaluateDel> : NUX::SYSTEM::stubOf<&gAttachmentModifier::evaluateAdd>,
        NUX::SYSTEM::toArgument(r)));
    // Evaluated at once, so the button connected to the returned rule starts in the right state.
    r->setDirty();
    r->evaluate();
    return r;
}

// One suitable jaw is enough: it needs more than one layer and a valid selected layer. With 3
// layers the selections 0 to 2 pass; with a single layer nothing can be added.
bool gAttachmentModifier::addAllowed() const
{
    if (busy() || windowData == nullptr)
        return false;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        NUX::SYSTEM::fieldBase<unsigned int>* f = windowData->selectedLayerField(jaw);
        if (f != nullptr && windowData->layerCount(jaw) > 1 && f->cV() < windowData->layerCount(jaw))
            return true;
    }
    return false;
}

// Needs everything that adding needs, and a selected part that may be edited.
bool gAttachmentModifier::deleteAllowed() const { return addAllowed() && manipEnabled.cV() && !selection_.empty(); }

void gAttachmentModifier::evaluateAdd(engineBase<bool>* rule) { rule->setValue(addAllowed()); }
void gAttachmentModifier::evaluateDel(engineBase<bool>* rule) { rule->setValue(deleteAllowed()); }

void gAttachmentModifier::onAddClicked(const inputEvent*)
{
    if (!addAllowed())
        return;
    // A second click leaves the mode again. The part itself is placed by addAttachmentAt, which
    // also ends the mode. The button is set by hand to match the field.
    addMode = !addMode.cV();
    if (addItem != nullptr)
        addItem->setChecked(addMode.cV());
}

void gAttachmentModifier::onDelClicked(const inputEvent*)
{
    // Fetched first, because deselectAll below empties the selection.
    attachmentDescriptor* r = selected();
    if (!deleteAllowed() || r == nullptr || windowData == nullptr)
        return;
    const int jaw = jawOf(r);
    // Must precede the erase, since it still writes to the record. The jaw was looked up before
    // that for the same reason: the record has to be in its list.
    deselectAll();
    if (jaw < 0)
        return;
    recordPartEdit(std::uint32_t(jaw));
    std::list<attachmentDescriptor>* list = windowData->currentAttachments(std::uint32_t(jaw));
    // The record is found by its address. The loop ends right after erase, which makes the
    // iterator invalid.
    for (auto it = list->begin(); it != list->end(); ++it)
        if (&*it == r) {
            list->erase(it);
            break;
        }
    windowData->partsChanged(std::uint32_t(jaw));
}

void gAttachmentModifier::onShapeChanged(const inputEvent*)
{
    // The preview follows the combobox even when no part is selected; only the code after the
    // checks changes a part.
    showPreviewOfCurrentShape();
    attachmentDescriptor* r = selected();
    const wstring name = chosenShape();
    // Stops when selectPart itself moved the combobox, and when the part already has this shape.
    if (updating_ || r == nullptr || name.empty() || name == r->FileName)
        return;
    const int jaw = jawOf(r);
    if (jaw >= 0)
        recordPartEdit(std::uint32_t(jaw));
    r->FileName = name;
    // The manipulator must not carry over a change that was made on the former shape.
    resetModelState(*r);
    geometry_->setShape(*r, name);
    // This already selects and notifies, but the alignment after it turns the part once more, so
    // both are repeated below to show the final position.
    refitSelected(*r);
    placeAttachment(*r);
    selectPart(*r);
    if (jaw >= 0 && windowData != nullptr)
        windowData->partsChanged(std::uint32_t(jaw));
}

// Adds a part of the chosen shape at a scene point and selects it. Null means that nothing was
// changed: no list entry and no undo step.
attachmentDescriptor* gAttachmentModifier::addAttachmentAt(std::uint32_t jaw, std::int32_t position, const point3f& point)
{
    if (windowData == nullptr || busy())
        return nullptr;
    std::list<attachmentDescriptor>* list = windowData->currentAttachments(jaw & 1u);
    const wstring shape = chosenShape();
    if (list == nullptr || shape.empty())
        return nullptr;
    // Built and seated outside the list, so a shape that cannot be loaded or a point without a
    // tooth leaves the list as it was.
    attachmentDescriptor record;
    record.Index = position;
    record.IndexGroup = std::int32_t(jaw & 1u);
    if (!geometry_->setShape(record, shape) ||
        !placeOnTooth(true, record, position, std::int32_t(jaw & 1u), point))
        return nullptr;
    // Saved before the part joins the list, so undoing removes it.
    recordPartEdit(jaw & 1u);
    list->push_back(std::move(record));
    // Elements of a std::list keep their address when others are added, so this reference and the
    // pointers in the selection stay valid.
    attachmentDescriptor& added = list->back();
    placeAttachment(added);
    // The mode lasts for one part only; the next one needs another click on the button.
    addMode = false;
    if (addItem != nullptr)
        addItem->setChecked(false);
    selectPart(added);
    windowData->partsChanged(jaw & 1u);
    return &added;
}

// ---- gLabel3dModifier

namespace {
constexpr int labelsText = 488, prefixTipText = 495, hideNumbersText = 591;
}

gLabel3dModifier::gLabel3dModifier() : gAttachmentModifier(new label3dModifierInterface())
{
    keyHandling = false;
    // Labels have a thickness field only. The missing X scale also keeps the panel of side
    // distances out of the group.
    hasField = {false, true, false, false, false};
    onNew();
}

bool gLabel3dModifier::widgetsInit(const std::string& name, NUX::GUI::guiController* gui)
{
    if (!initPanel(name, gui, false, false))
        return false;
    // The combobox lists the glyph files: no choice for the user here.
    shapeCombobox->setVisible(false);
    // These two are created here, inside widgets that initPanel found, and are not part of its
    // completeness check.
    prefixEdit = gui->addTextedit(name + "gPrefix", mainPanel);
    hideNumbersBox = gui->addCheckbox(name + "gHideNumbers", widgetGroup);
    if (prefixEdit == nullptr || hideNumbersBox == nullptr)
        return false;
    prefixEdit->setWidth(120.0f);
    widgetGroup->addWidget(hideNumbersBox);
    addItem->enabled.connect(addItemRule(false), true);
    delItem->enabled.connect(addItemRule(true), true);
    prefixEdit->enabled.connect(addItemRule(false), true);
    bind<&gLabel3dModifier::onAddClicked>(addItem, NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, this);
    bind<&gLabel3dModifier::onDelClicked>(delItem, NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, this);
    bind<&gLabel3dModifier::onPrefixChanged>(prefixEdit, NUX::SYSTEM::INPUT::TEXT_CHANGE, this);
    bind<&gLabel3dModifier::onHideNumbersChanged>(hideNumbersBox, NUX::SYSTEM::INPUT::CHECKED, this);
    bind<&gLabel3dModifier::onHideNumbersChanged>(hideNumbersBox, NUX::SYSTEM::INPUT::UNCHECKED, this);
    // initPanel has set the texts once already, but before the prefix field and the box existed,
    // so this second call fills theirs.
    setGuiLanguage();
    return true;
}

void gLabel3dModifier::setGuiLanguage()
{
    gAttachmentModifierInterface::setGuiLanguage();
    // prefixEdit is still null during initPanel; the base texts are then set and the rest is left
    // for the later call.
    if (application == nullptr || prefixEdit == nullptr)
        return;
    widgetGroup->setCaption(application->getText(labelsText), true);
    prefixEdit->setToolTip(application->getText(prefixTipText));
    hideNumbersBox->setCaption(application->getText(hideNumbersText), true);
    hideNumbersBox->setToolTip(application->getText(hideNumbersText));
}

void gLabel3dModifier::onNew()
{
    // Empties the selection first, so clearing the prefix below finds no label that it could
    // change.
    gAttachmentModifierInterface::onNew();
    labelUndo_.clear();
    if (prefixEdit != nullptr)
        prefixEdit->setCaption(wstring(), true);
    refreshing_ = false;
}

// The counterpart of jawOf for the label lists; jawOf looks through the attachment lists and would
// give -1 for a label.
int gLabel3dModifier::jawOfLabel(const attachmentDescriptor* record) const
{
    if (windowData == nullptr || record == nullptr)
        return -1;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        if (auto* list = windowData->currentLabels(jaw))
            for (const label3dDescriptor& l : *list)
                if (&l == record)
                    return int(jaw);
    return -1;
}

void gLabel3dModifier::recordLabelEdit(std::uint32_t jaw)
{
    if (windowData == nullptr)
        return;
    if (std::list<label3dDescriptor>* list = windowData->currentLabels(jaw & 1u)) {
        // Labels have their own undo stack, and partEdits counts its steps here. As with
        // attachments, the whole list is saved and the call belongs before the change.
        labelUndo_.push_back({jaw & 1u, *list});
        partEdits = static_cast<unsigned int>(labelUndo_.size());
    }
}

bool gLabel3dModifier::undoLabelEdit()
{
    if (labelUndo_.empty() || busy() || windowData == nullptr)
        return false;
    // The labels are overwritten below, so the selection has to let go of them first.
    deselectAll();
    labelEdit last = std::move(labelUndo_.back());
    labelUndo_.pop_back();
    partEdits = static_cast<unsigned int>(labelUndo_.size());
    std::list<label3dDescriptor>* list = windowData->currentLabels(last.jaw);
    if (list == nullptr)
        return false;
    *list = std::move(last.before);
    windowData->partsChanged(last.jaw);
    return true;
}

// The label version of selecting: it fills the thickness and the negative box, and leaves side
// distances, the combobox and the preview alone.
void gLabel3dModifier::selectPart(attachmentDescriptor& record)
{
    // Labels have no side markers.
    updating_ = true;
    deselectAll();
    record.rebuildShapeState();
    selection_.insert(&record);
    // The fields can be written only once the panel exists; the selection itself works without it.
    if (widgetGroup != nullptr) {
        fields[THICKNESS].setValue(record.Thickness, false);
        negativeBox->setChecked(record.Negative);
    }
    record.manipulatorState = record.shapeState;
    record.modelValue |= 4;
    manipEnabled = !busy();
    updating_ = false;
    // Prefix and number box come last and have a guard of their own, refreshing_.
    refreshFields();
}

// Shows the selected label's prefix and number setting, or blanks when none is selected. The
// handlers also call it to put the old values back after refusing an input.
void gLabel3dModifier::refreshFields()
{
    if (prefixEdit == nullptr)
        return;
    // Without this guard the writes below could run onPrefixChanged and onHideNumbersChanged as if
    // the user had typed.
    refreshing_ = true;
    const label3dDescriptor* l = selectedLabel();
    prefixEdit->setCaption(l != nullptr ? l->Prefix : wstring(), true);
    hideNumbersBox->setChecked(l != nullptr && l->HideNumbers);
    refreshing_ = false;
}

// Builds the label's mesh anew and seats it, then notifies. Call it after the text or the
// thickness has changed and after the undo step is saved. It does not reselect the label.
void gLabel3dModifier::rebuildLabel(label3dDescriptor& label)
{
    resetModelState(label);
    partWindowData::tooth t;
    point3f direction;
    geometry_->setShape(label, wstring());
    if (getToothMesh(label, t, direction))
        geometry_->placeOnToothSurface(geometry_->adaptAfterPlacement, false, label, *t.mesh, nullptr, {0, 0, 0});
    const int jaw = jawOfLabel(&label);
    if (jaw >= 0 && windowData != nullptr)
        windowData->partsChanged(std::uint32_t(jaw));
}

// Turns the label within its plane until its text stands upright for the patient. It measures how
// far the text is off, tries that angle both ways on copies, and keeps the better one.
void gLabel3dModifier::alignLabel(label3dDescriptor& label)
{
    partWindowData::tooth t;
    point3f direction;
    if (!getToothMesh(label, t, direction))
        return;
    // The patient's top: against the crown tip for the upper jaw, towards
    // it for the lower one.
    const point3f up = label.IndexGroup == 0 ? direction * -1.0f : direction;
    // The cross product gives the level direction in the label's plane. With n = (0, 0, 1) and up
    // = (0, 1, 0) it is (-1, 0, 0), which is to the left for a viewer looking at the label from
    // +z.
    const point3f n = label.Plane.normal;
    // Seen from outside the tooth, this view shows the text's +x to the left.
    point3f wanted = n.cross(up);
    // The plane faces straight up or down, so no direction in it is level; the label keeps its
    // turn.
    if (wanted.length() < 1e-6f)
        return;
    wanted = wanted * (1.0f / wanted.length());
    // The angle in degrees between the text's direction, flattened into the plane, and the wanted
    // one. The clamp keeps rounding from pushing acos out of its range; 57.29578 turns radians
    // into degrees. A text direction that vanishes in the plane counts as the worst case, 180.
    const auto remaining = [&](const label3dDescriptor& l) {
        matrix4f placement;
        l.getPlacementMatrix(placement);
        point3f x = placement.transformVector({1, 0, 0});
        x = x - n * x.dot(n);
        const float len = x.length();
        return len > 0.0f ? std::acos(std::clamp(x.dot(wanted) / len, -1.0f, 1.0f)) * 57.29578f : 180.0f;
    };
    point3f scale, angles, translation;
    label.decomposeShape(scale, angles, translation);
    const float a = remaining(label);
    // acos gives no sign, so the sense of the turn is unknown. If the text is 30 degrees off, one
    // copy ends at about 0 and the other at about 60, and the first wins.
    label3dDescriptor plus = label, minus = label;
    point3f turned = angles;
    turned.x += a;
    plus.rebuildShapeState(turned);
    turned.x = angles.x - a;
    minus.rebuildShapeState(turned);
    label.rebuildShapeState(remaining(plus) <= remaining(minus) ? point3f(angles.x + a, angles.y, angles.z)
                                                                : point3f(angles.x - a, angles.y, angles.z));
    // The turned outline meets the tooth differently, so the mesh is built and seated again.
    geometry_->setShape(label, wstring());
    geometry_->placeOnToothSurface(geometry_->adaptAfterPlacement, false, label, *t.mesh, nullptr, {0, 0, 0});
}

void gLabel3dModifier::onThicknessChanged()
{
    label3dDescriptor* l = selectedLabel();
    // As for attachments, an unchanged value saves no undo step.
    if (updating_ || l == nullptr || fields[THICKNESS].getValue() == l->Thickness)
        return;
    const int jaw = jawOfLabel(l);
    if (jaw >= 0)
        recordLabelEdit(std::uint32_t(jaw));
    l->Thickness = fields[THICKNESS].getValue();
    l->rebuildShapeState();
    // Notifies the window itself; selectPart after it only refreshes the panel.
    rebuildLabel(*l);
    selectPart(*l);
}

void gLabel3dModifier::onPrefixChanged(const inputEvent*)
{
    label3dDescriptor* l = selectedLabel();
    if (refreshing_ || l == nullptr || prefixEdit == nullptr)
        return;
    // This runs on every change of the text, so each differing text becomes an undo step of its
    // own.
    const wstring text = prefixEdit->getCaption();
    if (text == l->Prefix)
        return;
    // A label shows at least its prefix or its number.
    if (text.empty() && l->HideNumbers) {
        // Puts the old prefix back into the field, as the label keeps it.
        refreshFields();
        return;
    }
    const int jaw = jawOfLabel(l);
    if (jaw >= 0)
        recordLabelEdit(std::uint32_t(jaw));
    l->Prefix = text;
    // The text is part of the mesh, so a new prefix means a new mesh.
    rebuildLabel(*l);
}

void gLabel3dModifier::onHideNumbersChanged(const inputEvent*)
{
    label3dDescriptor* l = selectedLabel();
    if (refreshing_ || l == nullptr || hideNumbersBox == nullptr || hideNumbersBox->isChecked() == l->HideNumbers)
        return;
    // The same rule as in onPrefixChanged, seen from the other side: with an empty prefix the
    // number has to stay, and the box is unchecked again.
    if (hideNumbersBox->isChecked() && l->Prefix.empty()) {
        // Nothing would be left to show.
        refreshFields();
        return;
    }
    const int jaw = jawOfLabel(l);
    if (jaw >= 0)
        recordLabelEdit(std::uint32_t(jaw));
    l->HideNumbers = hideNumbersBox->isChecked();
    rebuildLabel(*l);
}

void gLabel3dModifier::onAddClicked(const inputEvent*)
{
    if (!addAllowed())
        return;
    // Toggles the mode as for attachments; here addLabelAt ends it.
    addMode = !addMode.cV();
    addItem->setChecked(addMode.cV());
}

void gLabel3dModifier::onDelClicked(const inputEvent*)
{
    label3dDescriptor* l = selectedLabel();
    if (!deleteAllowed() || l == nullptr || windowData == nullptr)
        return;
    // Looked up while the label is still in its list; after the erase the address would lead
    // nowhere.
    const int jaw = jawOfLabel(l);
    deselectAll();
    // The selection is empty now, so this clears the prefix and the box.
    refreshFields();
    if (jaw < 0)
        return;
    recordLabelEdit(std::uint32_t(jaw));
    std::list<label3dDescriptor>* list = windowData->currentLabels(std::uint32_t(jaw));
    for (auto it = list->begin(); it != list->end(); ++it)
        if (&*it == l) {
            list->erase(it);
            break;
        }
    windowData->partsChanged(std::uint32_t(jaw));
}

// Adds a label at a scene point, with the prefix and thickness now in the panel, and selects it.
// On null the list and the undo stack are unchanged.
label3dDescriptor* gLabel3dModifier::addLabelAt(std::uint32_t jaw, std::int32_t position, const point3f& point)
{
    if (windowData == nullptr || busy() || !addAllowed())
        return nullptr;
    std::list<label3dDescriptor>* list = windowData->currentLabels(jaw & 1u);
    if (list == nullptr)
        return nullptr;
    label3dDescriptor label;
    label.Index = position;
    label.IndexGroup = std::int32_t(jaw & 1u);
    label.SCENE_OBJECT_TYPE = 0;
    label.numberText = u"123";
    label.Prefix = prefixEdit != nullptr ? prefixEdit->getCaption() : wstring();
    label.Thickness = fields[THICKNESS].getValue();
    // The mesh is built from the fields set above, so they have to be filled in first.
    geometry_->setShape(label, wstring());
    // A label without faces has nothing to seat. Both this and a failed placement stop before the
    // list is touched.
    if (!label.mesh || label.mesh->fn() == 0 || !placeOnTooth(true, label, position, std::int32_t(jaw & 1u), point))
        return nullptr;
    // Needs the tooth and the plane that placeOnTooth has just given the label, and comes before
    // the list entry so that the label is added in its final position.
    alignLabel(label);
    // Saved before the label joins the list, so undoing takes it away again.
    recordLabelEdit(jaw & 1u);
    list->push_back(std::move(label));
    label3dDescriptor& added = list->back();
    addMode = false;
    addItem->setChecked(false);
    selectPart(added);
    windowData->partsChanged(jaw & 1u);
    return &added;
}
