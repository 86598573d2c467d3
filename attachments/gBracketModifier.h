// The bracket tool panel of the part tool box: brackets of one brand and
// model of the bracket library, chosen per tooth from the catalogue's
// variants, placed by hand in add mode or on a whole layer by the automatic
// positioning (a technique gives each tooth its bracket height from the
// measured crowns of the chosen teeth), with the technique chart that shows
// the heights used and the auto-position panel in which the user starts it.
#pragma once

#include "attachments/autoPosDescriptor.h"
#include "attachments/bracketModifierInterface.h"
#include "attachments/gAttachmentModifier.h"
#include "framework_types/gui/gToolboxTeeth.h"

#include "engine_types/system/job.h"
#include "engine_types/system/thread.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>

namespace NUX::GUI {
class radiobutton;
class separator;
} // namespace NUX::GUI
class gBracketModifier;

// The title of a technique: "Technique (<name>)", the name left out for a
// type outside 0..7.
NUX::wstring techniqueTitle(applicationInterface* app, std::int32_t type);

// The read-only chart of the technique's heights for both jaws, the row
// each jaw's last positioning chose marked.
class gTechniqueDescriptor {
public:
    static constexpr int cells = 8;
    struct rowWidgets {
        NUX::GUI::widget* group = nullptr;
        NUX::GUI::label* mark = nullptr;
        // Each cell is a coloured panel holding its centred text.
        std::array<NUX::GUI::widget*, cells> cellPanel{};
        std::array<NUX::GUI::label*, cells> cell{};
        NUX::CORE::color cellText{255, 255, 255, 255}; // the theme's text colour of the cells
    };

    gTechniqueDescriptor() = default;
    gTechniqueDescriptor(const gTechniqueDescriptor&) = delete;
    gTechniqueDescriptor& operator=(const gTechniqueDescriptor&) = delete;
    virtual ~gTechniqueDescriptor() = default;

    // Builds the hidden chart; false when its widgets cannot be made.
    bool buildChart(applicationInterface* app, NUX::GUI::guiController* gui, const std::string& name);
    // Shows the chart under parent (when given) with the technique's heights
    // and each jaw's chosen row marked.
    void updateChart(NUX::GUI::widget* parent, const techniqueDescriptor& technique);
    // The row marked for the jaw (-1: none), as the user sees it.
    int markedRow(int jaw) const;
    static NUX::CORE::color rowColour(int row);

    applicationInterface* application = nullptr;
    NUX::GUI::widget* panel = nullptr;
    std::array<NUX::GUI::label*, 2> titles{};
    std::array<std::array<rowWidgets, techniqueDescriptor::rows>, 2> rows{};

private:
    NUX::GUI::guiController* gui_ = nullptr;
};

// The panel in which the automatic positioning starts: the technique, the
// side, the teeth whose crowns choose the row, OK and cancel.
class gAutoPosToolbox {
public:
    static constexpr int techniqueCount = 8;
    static const NUX::CORE::color chosenColour, lockedColour, freeColour;

    explicit gAutoPosToolbox(gBracketModifier* ownerPanel) : owner(ownerPanel) {}
    gAutoPosToolbox(const gAutoPosToolbox&) = delete;
    gAutoPosToolbox& operator=(const gAutoPosToolbox&) = delete;
    virtual ~gAutoPosToolbox() = default;

    bool widgetsInit(applicationInterface* app, NUX::GUI::guiController* gui, const std::string& name);
    // Fills and shows the panel for the jaws of jawChoice (0 upper, 1 lower,
    // 2 both): teeth without faces, extracted or without a column are red
    // and locked; the others are chosen unless the layer's last placement
    // left them out.
    void showForLayers(NUX::GUI::widget* parent, int jawChoice, const std::array<bool, 16>* extracted[2],
                       const std::array<bool, 16>* hasFaces[2], const autoPosDescriptor* placements[2]);
    void setGuiLanguage();
    // A click on the chart's tooth (jaw, position).
    void toggleTooth(int jaw, int position);
    void onChartClicked();
    void onTechniqueChanged(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void onOk(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void onCancel(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void hide();

    const std::array<std::uint8_t, 16>& chosenOf(int jaw) const { return chosen[jaw & 1]; }
    bool lingualSide() const;
    int selectedTechnique() const;

    applicationInterface* application = nullptr;
    NUX::GUI::widget* panel = nullptr;
    gBracketModifier* owner = nullptr;
    gToolboxTeeth teethChart;
    std::array<std::array<std::uint8_t, 16>, 2> chosen{};
    std::array<std::array<std::uint8_t, 16>, 2> locked{};
    NUX::GUI::combobox* techniqueList = nullptr;
    std::array<NUX::GUI::radiobutton*, 2> sideRadios{};
    NUX::GUI::widget* hint = nullptr; // wrapped over as many lines as it needs
    NUX::GUI::button* okItem = nullptr;
    NUX::GUI::button* cancelItem = nullptr;
    NUX::GUI::label* title = nullptr;
};

// One tooth of a positioning run.
class myBracketJob : public NUX::SYSTEM::job {
public:
    ~myBracketJob() override = default;
    std::int32_t jaw = INT_MAX;
    std::int32_t side = 0;
    bracketDescriptor* bracket = nullptr;
    std::int64_t layerIndex = -1;
    std::int64_t position = -1;
    const float* heights = nullptr;
    float progressShare = 0.0f;
};

class gBracketModifier : public gAttachmentModifier {
public:
    gBracketModifier();
    ~gBracketModifier() override;

    void setGuiLanguage() override;
    void onNew() override;
    // Attaches the record to tooth (jaw, position) at the scene point with
    // the open library's brand and model, its first variant for that tooth
    // when it has no file yet.
    bool placeOnTooth(bool computePlane, attachmentDescriptor& record, std::int32_t position, std::int32_t jaw,
                      const point3f& point) override;
    void selectPart(attachmentDescriptor& record) override;
    void deselectAll() override;
    void loadShapeItems(const NUX::wstring&) override {}
    bool widgetsInit(const std::string& name, NUX::GUI::guiController* gui);
    void onAddClicked(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    // Removes the selected bracket: its slot is left empty.
    void onDelClicked(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void onBracketFileChanged(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    // A brand or model chosen by the user: the model list follows the brand,
    // and the library of the pair is opened.
    void onBrandChanged(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void onModelChanged(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    bool refitWithLibrary(attachmentDescriptor& record, editMeshNode* tooth);
    void showTechniqueChart(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void openAutoPosition(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void fillBrandList(NUX::GUI::combobox* list, const NUX::wstring& icon);
    void fillModelList(const NUX::wstring& brand, NUX::GUI::combobox* list, const NUX::wstring& icon);

    // Layer-wide operations for the window.
    void selectLayerBrandAndModel(std::uint32_t jaw);
    void copyBracketsToAllLayers(std::uint32_t jaw);
    void clearCurrentLayerBrackets(std::uint32_t jaw);

    // A new bracket of the open library on tooth (jaw, position) of the
    // current layer at the scene point (what was there is replaced);
    // selected, add mode left on. Null when it cannot be placed.
    bracketDescriptor* addBracketAt(std::uint32_t jaw, std::int32_t position, const point3f& point);
    // The jaw whose current layer holds the record (-1: none).
    int jawOfBracket(const attachmentDescriptor* record) const;
    bracketDescriptor* selectedBracket() const { return dynamic_cast<bracketDescriptor*>(selected()); }

    // The automatic positioning: OK of the auto-position panel starts it on
    // a thread of its own; the layers change at the end of each jaw's run.
    void startAutoPositioning();
    void autoPositionBrackets();
    bool positionJaw(std::uint32_t jaw, std::int32_t side, float share);
    void placeBracketOnTooth(NUX::SYSTEM::job* job);
    // Waits for the positioning thread (tests and shutdown).
    void waitPositioning();
    // On the GUI thread: the jaws whose brackets a finished run replaced are
    // shown again. True when a run had finished.
    bool pollPositioning();
    // What the last run of a jaw did: 1 placed, 0 nothing (no voting
    // tooth), -1 not run.
    std::array<int, 2> lastRun{-1, -1};

    bool addAllowed() const;
    bool deleteAllowed() const;
    bool brandAndModelSelected() const;
    // The largest distance from a base vertex of the placed part to the tooth.
    static float baseOffCrown(const attachmentDescriptor& record, editMeshNode& tooth);
    bracketModifierInterface& bracketGeometry() { return *bracketGeometry_; }

    gTechniqueDescriptor chart;
    gAutoPosToolbox autoPosPanel{this};
    NUX::GUI::combobox* brandList = nullptr;
    NUX::GUI::combobox* modelList = nullptr;
    NUX::GUI::combobox* bracketList = nullptr;
    NUX::GUI::button* autoPositionItem = nullptr;
    NUX::GUI::button* chartItem = nullptr;

private:
    void evaluateAddItem(NUX::SYSTEM::engineBase<bool>* rule);
    void evaluateDelItem(NUX::SYSTEM::engineBase<bool>* rule);
    NUX::SYSTEM::engineBase<bool>* itemRule(bool del);
    void recordPlacement(std::uint32_t jaw, std::int32_t side);
    void placeFloating(NUX::GUI::widget* w);
    bool selectCaption(NUX::GUI::combobox* list, const NUX::wstring& caption, bool notify);
    NUX::wstring selectedCaption(NUX::GUI::combobox* list) const;
    // The bracket placed at the ray's hit (anchor, tooth mesh frame) brought
    // to its height, centred across the crown, its base on the crown.
    void refineOnTooth(bracketDescriptor& record, float height, const point3f& anchor);

    bracketModifierInterface* bracketGeometry_ = nullptr;
    std::unique_ptr<NUX::SYSTEM::thread> worker_;
    std::atomic<bool> finished_{false};
    std::atomic<unsigned> changedJaws_{0};
    bool updatingLists_ = false;
};
