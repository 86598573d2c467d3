// The attachment tool panel of the teeth-position window: the user picks a
// shape (previewed beside the fields), switches add mode, selects, moves,
// turns and inclines the selected attachment on its tooth, reads the four
// distances from it to the sides of the tooth, types a distance to move it
// and keeps default parameters per shape. gAttachmentModifierInterface is
// the common base of the three part panels (attachments, labels, brackets):
// it reaches the teeth of the current layers through partWindowData.
#pragma once

#include "attachments/attachmentDescriptor.h"
#include "attachments/attachmentModifierInterface.h"
#include "attachments/autoPosDescriptor.h"
#include "framework_types/gui/gSetValue.h"

#include "engine_types/system/engineBase.h"
#include "engine_types/system/fieldBase.h"
#include "engine_types/system/undoRedoStack.h"
#include "platform/os/osTypes.h"

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace NUX::GUI {
class button;
class checkbox;
class combobox;
class guiController;
class label;
class textedit;
class widget;
class widgetgroup;
} // namespace NUX::GUI
namespace NUX::SYSTEM::INPUT {
class inputEvent;
}
class applicationInterface;
class toothDimensionDescriptor;
class winAttachmentPreview;

// What the part panels reach of the window that holds them: the two jaws'
// layer lists and their tree selections, and the teeth of the layers shown.
class partWindowData {
public:
    using editMeshNode = NUX::MESH::EDITING::editMeshNode;
    using matrix4f = NUX::MATH::matrix4<float>;
    using point3f = NUX::MATH::point3<float>;

    // One tooth as the jaw's current layer shows it.
    struct tooth {
        // The tooth mesh in its own (segmented) frame; null when the tooth
        // has no mesh in that layer.
        editMeshNode* mesh = nullptr;
        // The tooth's local axes at its rotation centre, in the mesh frame.
        matrix4f localFrame{true};
        // Where the layer puts the mesh (mesh frame to scene).
        matrix4f pose{true};
        // Unit normals, one per mesh vertex; null when there are none.
        const std::vector<point3f>* smoothedNormals = nullptr;
    };

    virtual ~partWindowData() = default;
    // The base layer and the setup layers of the jaw; 0 while the window
    // has no layer lists.
    virtual std::uint64_t layerCount(std::uint32_t jaw) const = 0;
    // The layer selected in the jaw's tree (the rules watch these fields).
    virtual NUX::SYSTEM::fieldBase<unsigned int>* selectedLayerField(std::uint32_t jaw) = 0;
    // The attachments of the jaw's current layer; null on the base layer,
    // which is never edited.
    virtual std::list<attachmentDescriptor>* currentAttachments(std::uint32_t jaw) = 0;
    virtual bool currentTooth(std::uint32_t jaw, int position, tooth& out) = 0;
    // The 3D labels of the jaw (they belong to the whole setup); null when
    // the jaw cannot carry any.
    virtual std::list<label3dDescriptor>* currentLabels(std::uint32_t) { return nullptr; }
    // The parts of the jaw changed: the scene shows them again.
    virtual void partsChanged(std::uint32_t jaw) = 0;

    // ---- the layers as the bracket panel reaches them (a window without
    // brackets keeps these defaults)
    struct bracketLayer {
        std::array<bracketDescriptor, 16>* brackets = nullptr;
        // The settings of the layer's last automatic positioning.
        autoPosDescriptor* placement = nullptr;
        const std::array<bool, 16>* extracted = nullptr;
        // 16 measured crowns.
        const toothDimensionDescriptor* dimensions = nullptr;
    };
    // Index of the jaw's current layer (0: the base layer).
    virtual std::uint64_t currentLayerIndex(std::uint32_t) const { return 0; }
    // Layer n of the jaw (0: the base layer); false when there is none.
    virtual bool bracketLayerAt(std::uint32_t, std::uint64_t, bracketLayer&) { return false; }
    // The brackets of layer `from` with their jigs, keys and placement
    // settings into layer `to`; all brackets of a layer removed.
    virtual void copyLayerBrackets(std::uint32_t, std::uint64_t, std::uint64_t) {}
    virtual void clearLayerBrackets(std::uint32_t, std::uint64_t) {}
    virtual bool segmentationValid(std::uint32_t) const { return false; }
    // The jaw's current layer is not the base layer (it can be edited).
    virtual bool layerEditable(std::uint32_t jaw) const { return currentLayerIndex(jaw) != 0; }
};

class gAttachmentModifierInterface {
public:
    using editMeshNode = NUX::MESH::EDITING::editMeshNode;
    using matrix4f = NUX::MATH::matrix4<float>;
    using point3f = NUX::MATH::point3<float>;
    enum VALUE_FIELD : int { SCALE_X = 0, THICKNESS, SCALE_Z, INCLINATION_X, INCLINATION_Z, FIELD_COUNT };
    // Start values of the five fields (a reset without a defaults file).
    static constexpr float startValues[FIELD_COUNT] = {1.0f, 0.5f, 1.0f, 0.0f, 0.0f};

    // Takes ownership of the part geometry.
    explicit gAttachmentModifierInterface(attachmentModifierInterface* geometry);
    gAttachmentModifierInterface(const gAttachmentModifierInterface&) = delete;
    gAttachmentModifierInterface& operator=(const gAttachmentModifierInterface&) = delete;
    virtual ~gAttachmentModifierInterface();

    virtual void setGuiLanguage();
    // Nothing selected, add mode off, fields at their start values.
    virtual void onNew();
    virtual bool initPanel(const std::string& name, NUX::GUI::guiController* gui, bool withPreview,
                           bool withParameterItems);
    // Puts the record on tooth (jaw, position) of the current layer at the
    // scene point: the plane under the point when computePlane, else only
    // the displacement again. False (record unchanged) without a tooth mesh
    // or when the placement fails.
    virtual bool placeOnTooth(bool computePlane, attachmentDescriptor& record, std::int32_t position,
                              std::int32_t jaw, const point3f& point);
    void getSelection(std::set<attachmentDescriptor*>& out) const;
    bool isSelected(const attachmentDescriptor* record) const { return selection_.count(const_cast<attachmentDescriptor*>(record)) != 0; }
    attachmentDescriptor* selected() const { return selection_.empty() ? nullptr : *selection_.begin(); }
    virtual void selectPart(attachmentDescriptor& record);
    virtual void deselectAll();
    virtual void resetModelState(attachmentDescriptor& record);
    virtual void onAddModeChanged() {}
    // The record's tooth in the current layer (mesh null: none) and the
    // direction the part is turned to (the tooth's long axis).
    virtual bool getToothMesh(const attachmentDescriptor& record, partWindowData::tooth& out, point3f& direction);
    // The selected part takes the field's thickness or scale, fitted again.
    virtual void onThicknessChanged();
    virtual void onScaleChanged(gSetValue* field);
    virtual void onInclinationChanged(gSetValue* field);
    virtual void loadShapeItems(const NUX::wstring& folder);
    // Keyboard moves of the selected part (arrows, Shift, Control, "C");
    // true when the key was used.
    virtual bool handleKey(std::int32_t keyCode, std::int32_t modifiers);

    // getToothMesh, then the part turned to the tooth's direction.
    bool placeAttachment(attachmentDescriptor& record);
    // Shape and inclinations of source onto target, placed where target is.
    void copyAttachment(const attachmentDescriptor& source, attachmentDescriptor& target);
    void setInclinationX(attachmentDescriptor& record, float value);
    void setInclinationZ(attachmentDescriptor& record, float value);
    void rotateSelected(attachmentDescriptor& record, float degrees);
    void moveTowardsSide(attachmentDescriptor& record, std::int32_t keyCode, float step);
    // The typed distance to a side (marker 0..3) for the selected part.
    bool moveSelectedToSideDistance(int marker, float target);

    // Default parameters of the chosen shape: "<folder><shape>.xml".
    NUX::wstring defaultParameterFile() const;
    // Reads X, THICKNESS and Z (mandatory) and ROT_X, ROT_Z (0 when absent).
    static bool readDefaultParameters(const NUX::wstring& path, std::array<float, FIELD_COUNT>& values);
    static bool writeDefaultParameters(const NUX::wstring& path, const std::array<float, FIELD_COUNT>& values);
    bool loadDefaultParameters(bool reportMissing);
    void saveDefaultParameters();
    void resetValueToDefault(gSetValue* field);

    // The chosen shape's file name (empty: none).
    NUX::wstring chosenShape() const;
    bool chooseShape(const NUX::wstring& fileName);
    // Undo of the part edits: the attachment lists as they were before the
    // last add, change or removal.
    void recordPartEdit(std::uint32_t jaw);
    bool canUndoPartEdit() const { return !undo_.empty(); }
    bool undoPartEdit();

    attachmentModifierInterface& geometry() { return *geometry_; }
    winAttachmentPreview* getPreview() const { return preview_.get(); }
    void showPreviewOfCurrentShape();

    NUX::SYSTEM::fieldBase<bool> addMode{false};
    // The part edits that can be undone ("PART_EDITS").
    NUX::SYSTEM::fieldBase<unsigned int> partEdits{0};
    // True while a part is selected and can be edited ("MANIP_ENABLED").
    NUX::SYSTEM::fieldBase<bool> manipEnabled{false};
    NUX::SYSTEM::fieldBase<bool> manipVisible{true};
    applicationInterface* application = nullptr;
    partWindowData* windowData = nullptr;
    // Where the shape folders are (the executable's folder by default).
    NUX::wstring applicationFolder;
    NUX::GUI::widgetgroup* widgetGroup = nullptr;
    NUX::GUI::widget* mainPanel = nullptr;
    NUX::GUI::button* addItem = nullptr;
    NUX::GUI::button* delItem = nullptr;
    NUX::GUI::combobox* shapeCombobox = nullptr;
    NUX::GUI::button* saveItem = nullptr;
    NUX::GUI::button* loadItem = nullptr;
    NUX::GUI::checkbox* negativeBox = nullptr;
    std::array<NUX::GUI::label*, 4> markers{};
    NUX::GUI::textedit* editor = nullptr;
    int editedMarker = -1;
    std::array<gSetValue, FIELD_COUNT> fields;
    std::array<bool, FIELD_COUNT> hasField{true, true, true, true, true};
    bool keyHandling = true;

protected:
    void fieldsFromRecord(attachmentDescriptor& record);
    void measureMarkers(attachmentDescriptor& record);
    void showMarkers(bool shown);
    void onNegativeToggled(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onThicknessChangedHook(gSetValue* field);
    void onDefaultClicked(const NUX::SYSTEM::INPUT::inputEvent* event);
    // Placed and fitted again after its size changed; selected again.
    void refitSelected(attachmentDescriptor& record);
    void onMarkerPress(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onEditorEnter(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onSaveClicked(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onLoadClicked(const NUX::SYSTEM::INPUT::inputEvent* event);
    void evaluateValueFields(NUX::SYSTEM::engineBase<bool>* rule);
    bool editable() const;
    bool busy() const;
    void message(int textNumber, bool error) const;
    // The jaw whose list holds the record (-1: none).
    int jawOf(const attachmentDescriptor* record) const;

    std::unique_ptr<attachmentModifierInterface> geometry_;
    // Owned: it unbinds its canvas when the panel goes, before the GUI does.
    std::unique_ptr<winAttachmentPreview> preview_;
    NUX::GUI::guiController* gui_ = nullptr;
    std::set<attachmentDescriptor*> selection_;
    std::array<NUX::GUI::widget*, FIELD_COUNT> defaultButtons_{};
    NUX::GUI::widget* markerPanel_ = nullptr;
    bool measured_ = false;
    bool updating_ = false;
    std::vector<std::unique_ptr<NUX::SYSTEM::engineBase<bool>>> rules_;
    struct partEdit {
        std::uint32_t jaw = 0;
        std::list<attachmentDescriptor>* list = nullptr;
        std::list<attachmentDescriptor> before;
    };
    std::vector<partEdit> undo_;
};

class gAttachmentModifier : public gAttachmentModifierInterface {
public:
    gAttachmentModifier();
    ~gAttachmentModifier() override;

    bool widgetsInit(const std::string& name, NUX::GUI::guiController* gui);
    void onAddClicked(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void onDelClicked(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void onShapeChanged(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    // A new attachment of the chosen shape on tooth (jaw, position) of the
    // current layer at the scene point; selected, add mode off. Null when
    // the layer cannot take it or the tooth cannot carry the shape.
    attachmentDescriptor* addAttachmentAt(std::uint32_t jaw, std::int32_t position, const point3f& point);

    // The enabling rules of the add and delete items.
    bool addAllowed() const;
    bool deleteAllowed() const;

protected:
    // A derived panel with its own part geometry (owned).
    explicit gAttachmentModifier(attachmentModifierInterface* geometry);
    // The add and delete items' rules (delete: with a part selected).
    NUX::SYSTEM::engineBase<bool>* addItemRule(bool del);
    // A rule kept with the panel, on the busy flag and both jaws' selected
    // layers; the caller adds its own entries and evaluation.
    NUX::SYSTEM::engineBase<bool>* newPanelRule();
    void evaluateAdd(NUX::SYSTEM::engineBase<bool>* rule);
    void evaluateDel(NUX::SYSTEM::engineBase<bool>* rule);
};

// The 3D label panel: a label is its prefix (in capitals) and the stage
// number, raised on a tooth; the panel edits the prefix, whether the
// number shows and the thickness of the selected label.
class gLabel3dModifier : public gAttachmentModifier {
public:
    gLabel3dModifier();
    ~gLabel3dModifier() override = default;

    void setGuiLanguage() override;
    void onNew() override;
    bool widgetsInit(const std::string& name, NUX::GUI::guiController* gui);
    void selectPart(attachmentDescriptor& record) override;
    void onThicknessChanged() override;
    void onAddClicked(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void onDelClicked(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void onPrefixChanged(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void onHideNumbersChanged(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void refreshFields();
    // A new label ("123" as its number until the stages number it) on tooth
    // (jaw, position) at the scene point, with the prefix typed in the
    // panel; selected, add mode off. Null when it cannot be placed there.
    label3dDescriptor* addLabelAt(std::uint32_t jaw, std::int32_t position, const point3f& point);
    label3dDescriptor* selectedLabel() const { return dynamic_cast<label3dDescriptor*>(selected()); }
    // The jaw whose labels hold the record (-1: none).
    int jawOfLabel(const attachmentDescriptor* record) const;
    bool canUndoLabelEdit() const { return !labelUndo_.empty(); }
    bool undoLabelEdit();

    NUX::GUI::textedit* prefixEdit = nullptr;
    NUX::GUI::checkbox* hideNumbersBox = nullptr;

private:
    void recordLabelEdit(std::uint32_t jaw);
    // The text mesh again and its base fitted to the tooth below it.
    void rebuildLabel(label3dDescriptor& label);
    // Turns a placed label about its plane normal so that, seen from
    // outside the tooth, it reads left to right with its top towards the
    // patient's top.
    void alignLabel(label3dDescriptor& label);
    bool refreshing_ = false;
    struct labelEdit {
        std::uint32_t jaw = 0;
        std::list<label3dDescriptor> before;
    };
    std::vector<labelEdit> labelUndo_;
};
