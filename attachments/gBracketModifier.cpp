/*
 * Runs the user interface for placing orthodontic brackets: a technique height chart, a toolbox
 * for automatic positioning, and the modifier that owns both and edits the brackets of the
 * window's current layers. The brand and model lists decide which catalogue library is open, and
 * manual and automatic placement both draw their bracket shapes from it. Automatic positioning
 * goes from openAutoPosition through the toolbox to startAutoPositioning, whose worker thread
 * fills one jaw after the other with parallel jobs. The caller must keep calling pollPositioning,
 * which joins the worker, announces the changes and clears the busy flag. Opened libraries are
 * shared between threads under libraryLock, and finished_ and changedJaws_ carry the worker's
 * result back.
 */
#include "attachments/gBracketModifier.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"
#include "engine_types/gui/winBase.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/applicationStateManagerInterface.h"
#include "platform/os/osText.h"
#include "segmentation/toothDimensionDescriptor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>

using NUX::wstring;
using NUX::CORE::color;
using NUX::KNOBWRIGHT::bracketsLibraryDescriptor;
using NUX::SYSTEM::engineBase;
using NUX::SYSTEM::INPUT::inputEvent;
using NUX::SYSTEM::INPUT::inputEventDelegate;
using point3f = NUX::MATH::point3<float>;
using matrix4f = NUX::MATH::matrix4<float>;

namespace {

// Keys handed to the application's getText. firstTechniqueText begins a run of seven consecutive
// entries, so type 0 reads 819 and type 6 reads 825; type 7 lies outside the run and has its own
// key, 845.
constexpr int bracketsText = 536, autoPositionTipText = 692, chartTipText = 844, noPlacementText = 846,
              techniqueWordText = 818, firstTechniqueText = 819, measuredTechniqueText = 845, upperText = 145,
              lowerText = 146, hintText = 843, buccalText = 815, lingualText = 579, okText = 1, cancelText = 10300,
              addTipText = 10306, delTipText = 10307, noVoteText = 10308;
// The upper jaw's crown tip side is +y of the tooth frame, the lower's -y:
// side 1 of the outline lies towards the gum.
constexpr int gumSide = 1, tipSide = 0, acrossSection = 0, alongSection = 1;
// How far a base vertex may stay from the crown.
constexpr float onCrown = 0.05f;

// The handler is a template argument, so stubOf can build a plain function for it at compile time
// and the delegate carries just the object pointer. The object therefore has to outlive the
// widget's callbacks. A null widget is skipped, which lets callers bind without testing first.
template <auto Member, class C>
void bind(NUX::GUI::widget* w, NUX::SYSTEM::INPUT::EVENT_TYPE type, C* object)
{
    if (w == nullptr)
        return;
    inputEventDelegate d(object, NUX::SYSTEM::stubOf<Member>);
    w->registerInputEventCallBack(type, d);
}

wstring number(float v)
{
    // Default stream formatting drops trailing zeros, so 4.5 shows as "4.5" and 4.0 as "4", short
    // enough for the narrow chart cells; std::to_string would give "4.500000".
    std::ostringstream s;
    s << v;
    return NUX::OS::fromUtf8(s.str());
}

workSheet::CROWN_SET crownSet(int jaw) { return jaw == 0 ? workSheet::CROWN_SET(0) : workSheet::CROWN_SET(1); }

} // namespace

// Builds a title of the form "word (name)". Types 0 to 6 take consecutive texts, so type 3 reads
// entry 822, and type 7 reads its separate entry. Another number leaves the name empty and yields
// the word with empty brackets. Without an application the title is empty.
wstring techniqueTitle(applicationInterface* app, std::int32_t type)
{
    if (app == nullptr)
        return {};
    wstring name;
    if (type >= 0 && type <= 6)
        name = app->getText(std::size_t(firstTechniqueText + type));
    else if (type == 7)
        name = app->getText(measuredTechniqueText);
    return app->getText(techniqueWordText) + u" (" + name + u")";
}

// ---- gTechniqueDescriptor

color gTechniqueDescriptor::rowColour(int row)
{
    // The order follows the chart's rows A to E. A row outside 0 to 4 falls back to zero colour
    // components instead of reading past the table.
    static const color colours[5] = {{208, 225, 162}, {170, 203, 234}, {250, 250, 250}, {250, 210, 136}, {232, 194, 217}};
    return row >= 0 && row < 5 ? colours[row] : color{0, 0, 0};
}

// Generates the layout as XML text, opens it, then looks the widgets up again by the ids it has
// just written, each prefixed with name. An id encodes jaw, row and cell, so "gCell1_3_0" is the
// letter cell of the fourth row of the second jaw; the ids here and in the lookups below must
// change together.
bool gTechniqueDescriptor::buildChart(applicationInterface* app, NUX::GUI::guiController* gui, const std::string& name)
{
    application = app;
    gui_ = gui;
    if (gui == nullptr || app == nullptr)
        return false;
    // Two jaw groups, each a title, five rows of a mark and eight cells
    // (the row letter, then the seven heights from second molar to central
    // incisor) and a row naming the columns.
    std::ostringstream x;
    x << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<nui version=\"2\">\n"
      << "<panel id=\"gChart\" padding=\"6\" spacing=\"6\">\n";
    static const char* const columnNames[7] = {"7", "6", "5", "4", "3", "2", "1"};
    for (int jaw = 0; jaw < 2; ++jaw) {
        x << " <panel id=\"gJaw" << jaw << "\" padding=\"0\" spacing=\"2\">\n"
          << "  <label id=\"gTitle" << jaw << "\" font=\"ID_FONT1_BOLD\" textalign=\"center\" fill=\"horizontal\"/>\n";
        // The bound is inclusive on purpose: the extra pass creates the footer that names the
        // columns. The lookup loops further down stop one row earlier, so updateChart leaves the
        // footer's captions alone.
        for (int row = 0; row <= techniqueDescriptor::rows; ++row) {
            x << "  <panel id=\"gRow" << jaw << "_" << row
              << "\" orientation=\"horizontal\" padding=\"0\" spacing=\"4\" height=\"24\">\n"
              << "   <label id=\"gMark" << jaw << "_" << row << "\" width=\"16\" height=\"18\"/>\n";
            for (int c = 0; c < cells; ++c) {
                x << "   <panel id=\"gCellPanel" << jaw << "_" << row << "_" << c
                  << "\" width=\"32\" height=\"18\" padding=\"0\">\n"
                  << "    <label id=\"gCell" << jaw << "_" << row << "_" << c
                  << "\" width=\"32\" height=\"18\" textalign=\"center\"";
                // Cell 0 sits under the row letters and stays blank, hence the shift by one: cell
                // 1 gets "7" and cell 7 gets "1".
                if (row == techniqueDescriptor::rows && c > 0)
                    x << " caption=\"" << columnNames[c - 1] << "\"";
                x << "/>\n   </panel>\n";
            }
            x << "  </panel>\n";
        }
        x << " </panel>\n";
    }
    x << "</panel>\n</nui>\n";
    if (!gui->openFromMemory(x.str(), nullptr, NUX::OS::fromUtf8(name), false, "technique chart"))
        return false;
    panel = gui->getWidget(name + "gChart");
    for (int jaw = 0; jaw < 2; ++jaw) {
        titles[std::size_t(jaw)] = gui->getLabel(name + "gTitle" + std::to_string(jaw));
        for (int row = 0; row < techniqueDescriptor::rows; ++row) {
            const std::string r = std::to_string(jaw) + "_" + std::to_string(row);
            rowWidgets& w = rows[std::size_t(jaw)][std::size_t(row)];
            w.group = gui->getWidget(name + "gRow" + r);
            w.mark = gui->getLabel(name + "gMark" + r);
            for (int c = 0; c < cells; ++c) {
                w.cell[std::size_t(c)] = gui->getLabel(name + "gCell" + r + "_" + std::to_string(c));
                // The theme's text colour is read from the letter cell before anything recolours
                // it. updateChart needs it to bring a row back to normal once the mark has moved
                // to another row.
                if (c == 0 && w.cell[0] != nullptr)
                    w.cellText = w.cell[0]->getTextColorNormal();
                w.cellPanel[std::size_t(c)] = gui->getWidget(name + "gCellPanel" + r + "_" + std::to_string(c));
                if (w.cellPanel[std::size_t(c)] != nullptr) {
                    color k = rowColour(row);
                    k.a = 200;
                    w.cellPanel[std::size_t(c)]->setUseSchemaColor(false);
                    w.cellPanel[std::size_t(c)]->setColorNormal(k);
                }
            }
        }
    }
    // Just the outer panel is required. Labels or cells that were not found stay null, and
    // updateChart tests for them before use.
    if (panel == nullptr)
        return false;
    panel->setVisible(false);
    return true;
}

// Rewrites all captions and colours from the given technique and then shows the panel. It can be
// called repeatedly: rows marked by an earlier call are set back to the standard colours. A null
// parent leaves the panel where it is, and without a successful buildChart the call does nothing.
void gTechniqueDescriptor::updateChart(NUX::GUI::widget* parent, const techniqueDescriptor& technique)
{
    if (panel == nullptr)
        return;
    if (parent != nullptr && panel->getParent() != parent)
        panel->connect(parent, true);
    panel->setCaption(techniqueTitle(application, technique.type), true);
    static const char16_t* const letters[5] = {u"A", u"B", u"C", u"D", u"E"};
    for (int jaw = 0; jaw < 2; ++jaw) {
        if (NUX::GUI::label* t = titles[std::size_t(jaw)])
            t->setCaption(techniqueTitle(application, technique.type) + u" - " +
                              application->getText(jaw == 0 ? upperText : lowerText),
                          true);
        // A value that matches no row, such as noRow, leaves the jaw without a mark and without a
        // coloured row.
        const int marked = technique.rowOfJaw[std::size_t(jaw)];
        for (int row = 0; row < techniqueDescriptor::rows; ++row) {
            rowWidgets& w = rows[std::size_t(jaw)][std::size_t(row)];
            const bool on = row == marked;
            if (w.mark != nullptr)
                w.mark->setCaption(on ? wstring(u">") : wstring(), true);
            for (int c = 0; c < cells; ++c) {
                NUX::GUI::label* cell = w.cell[std::size_t(c)];
                if (cell == nullptr)
                    continue;
                // Cell 0 holds the row letter, so the heights are shifted by one: cell 1 shows
                // heights[jaw][row][0] and cell 7 shows heights[jaw][row][6].
                cell->setCaption(c == 0 ? wstring(letters[row]) : number(technique.heights[jaw][row][c - 1]), true);
                // The chosen row in its colour, the others in the standard
                // cell colour.
                const color k = on ? rowColour(row)
                                   : (gui_ != nullptr ? gui_->getColor(NUX::GUI::COLOR_CHECKBOX, NUX::GUI::SHADE_NORMAL)
                                                      : color{236, 236, 236, 255});
                if (NUX::GUI::widget* box = w.cellPanel[std::size_t(c)]) {
                    box->setUseSchemaColor(false);
                    box->setColorNormal(k);
                }
                // Dark text on the light row colours, the theme's elsewhere.
                const color text = on ? color{20, 20, 20, 255} : w.cellText;
                cell->setTextColorNormal(text);
                // The disabled colour is set as well, so a cell keeps the same readable text when
                // its widget is not enabled.
                cell->setTextColorDisabled(text);
            }
        }
    }
    panel->setVisible(true);
}

// Reads the answer back from the labels: updateChart writes a caption into the mark of the chosen
// row and empties the others. The result is the first marked row, or -1 when there is none.
// Masking with 1 keeps the jaw index inside the array.
int gTechniqueDescriptor::markedRow(int jaw) const
{
    for (int row = 0; row < techniqueDescriptor::rows; ++row) {
        const NUX::GUI::label* m = rows[std::size_t(jaw & 1)][std::size_t(row)].mark;
        if (m != nullptr && !m->getCaption().empty())
            return row;
    }
    return -1;
}

// ---- gAutoPosToolbox

const color gAutoPosToolbox::chosenColour{179, 209, 237, 255};
const color gAutoPosToolbox::lockedColour{255, 0, 0, 255};
const color gAutoPosToolbox::freeColour{255, 255, 255, 255};

// Opens the toolbox, collects its widgets and places a tooth chart inside it. It returns false as
// soon as a required widget is missing, because the later methods use most of these pointers
// without testing them. The panel ends up hidden until showForLayers is called.
bool gAutoPosToolbox::widgetsInit(applicationInterface* app, NUX::GUI::guiController* gui, const std::string& name)
{
    application = app;
    if (app == nullptr || gui == nullptr || !gui->openFromResource("gAutoPosToolbox", "nui", nullptr, name, false))
        return false;
    panel = gui->getWidget(name + "gPanel");
    title = gui->getLabel(name + "gTitle");
    techniqueList = gui->getCombobox(name + "gTechniqueList");
    sideRadios = {gui->getRadiobutton(name + "gSide0"), gui->getRadiobutton(name + "gSide1")};
    hint = gui->getWidget(name + "gHint");
    okItem = gui->getButton(name + "gOk");
    cancelItem = gui->getButton(name + "gCancel");
    NUX::GUI::widget* holder = gui->getWidget(name + "gChartHolder");
    if (panel == nullptr || techniqueList == nullptr || sideRadios[0] == nullptr || sideRadios[1] == nullptr ||
        hint == nullptr || okItem == nullptr || cancelItem == nullptr || holder == nullptr || title == nullptr)
        return false;
    // An entry's place in the list is its technique number: selectedTechnique returns the list
    // index as it is, and showForLayers selects a stored TechniqueType as an index. Reordering the
    // entries would change the meaning of stored placements.
    for (int i = 0; i < techniqueCount; ++i)
        techniqueList->addItem(techniqueTitle(app, i), wstring(u"RES_CHART"), i, true);
    techniqueList->select(0);
    sideRadios[0]->setChecked(true);
    sideRadios[1]->setChecked(false);
    if (!teethChart.widgetInit(name + "toolboxTeeth", gui, app, app->getWorkSheet()))
        return false;
    teethChart.container->connect(holder, true);
    // Sixteen crowns in a row do not fit the command column with their
    // two-digit numbers: each jaw takes two rows of eight.
    if (!teethChart.arrangeInHalves(32.0f, 24.0f))
        return false;
    // The click handlers below are registered under this same number, so the three calls have to
    // agree on it.
    teethChart.addVisibleState(111);
    // Clicks and double clicks share one handler, which asks the chart which tooth was hit last.
    const auto clicked = panelDelegate(new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gAutoPosToolbox::onChartClicked>));
    teethChart.addOnClickDelegate(111, clicked);
    teethChart.addOnDblClickDelegate(111, clicked);
    bind<&gAutoPosToolbox::onTechniqueChanged>(techniqueList, NUX::SYSTEM::INPUT::SELECTION_CHANGE, this);
    bind<&gAutoPosToolbox::onOk>(okItem, NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, this);
    bind<&gAutoPosToolbox::onCancel>(cancelItem, NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, this);
    panel->setVisible(false);
    setGuiLanguage();
    return true;
}

void gAutoPosToolbox::setGuiLanguage()
{
    if (panel == nullptr)
        return;
    // Captions are replaced in place instead of refilling the list, so the user's selected
    // technique survives a change of language. The second bound covers a list that holds fewer
    // entries than expected.
    for (int i = 0; i < techniqueCount && i < techniqueList->getItemCount(); ++i)
        techniqueList->setWidgetCaption(i, techniqueTitle(application, i));
    sideRadios[0]->setCaption(application->getText(buccalText), true);
    sideRadios[1]->setCaption(application->getText(lingualText), true);
    hint->setCaption(application->getText(hintText), true);
    title->setCaption(application->getText(autoPositionTipText), true);
    okItem->setCaption(application->getText(okText), true);
    cancelItem->setCaption(application->getText(cancelText), true);
}

bool gAutoPosToolbox::lingualSide() const { return sideRadios[1] != nullptr && sideRadios[1]->isChecked(); }

int gAutoPosToolbox::selectedTechnique() const
{
    // With no list, or with nothing selected, technique 0 is used, so callers always receive a
    // usable, non-negative number.
    return techniqueList != nullptr && techniqueList->getSelected() >= 0 ? techniqueList->getSelected() : 0;
}

// Prepares the toolbox for the current layers and shows it. jawChoice is 0 or 1 for one jaw and 2
// for both. The arrays behind extracted, hasFaces and placements are read during the call and not
// kept, so the caller may pass locals.
void gAutoPosToolbox::showForLayers(NUX::GUI::widget* parent, int jawChoice, const std::array<bool, 16>* extracted[2],
                                    const std::array<bool, 16>* hasFaces[2], const autoPosDescriptor* placements[2])
{
    if (panel == nullptr || owner == nullptr)
        return;
    if (parent != nullptr && panel->getParent() != parent)
        panel->connect(parent, true);
    teethChart.onNew();
    teethChart.setGuiLanguage(wstring());
    if (teethChart.container != nullptr)
        teethChart.container->setVisible(true);
    owner->bracketGeometry().technique.fillTechniqueTable(selectedTechnique());
    // Every tooth starts as locked and not chosen, and the loop below unlocks those that can be
    // positioned. A jaw that the loop skips therefore stays locked without further work.
    for (auto& jaw : chosen) jaw.fill(0);
    for (auto& jaw : locked) jaw.fill(1);
    for (int i = 0; i < 2; ++i) {
        const autoPosDescriptor* placement = placements[i];
        const bool set = placement != nullptr && placement->isSet();
        if (set) {
            // Settings stored with a layer are offered again. This happens before the jaw is
            // tested against jawChoice, and where both jaws have stored settings the second jaw's
            // are the ones left in the controls.
            techniqueList->select(placement->TechniqueType);
            sideRadios[0]->setChecked(placement->DirectionType == 0);
            sideRadios[1]->setChecked(placement->DirectionType == 1);
        }
        if (jawChoice != 2 && jawChoice != i) {
            // The jaw not positioned stays grey and cannot be chosen.
            teethChart.setToothColor(crownSet(i), color{200, 200, 200, 255});
            continue;
        }
        teethChart.setToothColor(crownSet(i), freeColour);
        for (int j = 0; j < 16; ++j) {
            const bool faces = hasFaces[i] != nullptr && (*hasFaces[i])[std::size_t(j)];
            const bool out = extracted[i] != nullptr && (*extracted[i])[std::size_t(j)];
            // A tooth can be positioned if it has a surface, is not extracted and has a column in
            // the technique's table. Failing one of these, it turns red and stays locked, so
            // toggleTooth ignores clicks on it.
            if (!faces || out || !owner->bracketGeometry().technique.hasColumn(i, j)) {
                teethChart.setToothColor(crownSet(i), j, lockedColour);
                continue;
            }
            locked[std::size_t(i)][std::size_t(j)] = 0;
            // Without a stored placement all usable teeth start chosen. With one, the earlier
            // choice is restored, so a tooth the user had left out stays white but can still be
            // clicked.
            if (!set || placement->ToothAvg[std::size_t(j)] == 1) {
                teethChart.setToothColor(crownSet(i), j, chosenColour);
                chosen[std::size_t(i)][std::size_t(j)] = 1;
            }
        }
    }
    setGuiLanguage();
    panel->setVisible(true);
}

void gAutoPosToolbox::onChartClicked()
{
    toggleTooth(int(teethChart.getLastOnClickGroup()), int(teethChart.getLastOnClickIndex()));
}

// Flips a tooth between chosen and free and recolours it. Positions outside the two jaws of
// sixteen teeth and locked teeth are ignored, so the range tests must come before the lookup in
// locked.
void gAutoPosToolbox::toggleTooth(int jaw, int position)
{
    if (jaw < 0 || jaw > 1 || position < 0 || position > 15 || locked[std::size_t(jaw)][std::size_t(position)])
        return;
    std::uint8_t& c = chosen[std::size_t(jaw)][std::size_t(position)];
    c = c ? 0 : 1;
    teethChart.setToothColor(crownSet(jaw), position, c ? chosenColour : freeColour);
}

// Keeps the shared technique table in step with the list while the toolbox is open.
void gAutoPosToolbox::onTechniqueChanged(const inputEvent*)
{
    if (owner != nullptr)
        owner->bracketGeometry().technique.fillTechniqueTable(selectedTechnique());
}

void gAutoPosToolbox::hide()
{
    if (panel != nullptr)
        panel->setVisible(false);
}

// Closing without a run has to clear the busy flag itself, since openAutoPosition raised it and no
// worker will finish to clear it.
void gAutoPosToolbox::onCancel(const inputEvent*)
{
    hide();
    if (application != nullptr && application->stateManager != nullptr)
        application->stateManager->busy = false;
}

// The busy flag stays raised here and is cleared by pollPositioning once the run has ended. Hiding
// the panel while the worker starts does no harm to the choices, as they live in the chosen array
// and in the widgets, not in the panel's visibility.
void gAutoPosToolbox::onOk(const inputEvent*)
{
    if (owner != nullptr)
        owner->startAutoPositioning();
    hide();
}

// ---- gBracketModifier

gBracketModifier::gBracketModifier() : gAttachmentModifier(new bracketModifierInterface())
{
    // A typed pointer to the same object that was just handed to the base class, so the cast is
    // valid. It must be set before this class's onNew runs, because that method may reach through
    // it.
    bracketGeometry_ = static_cast<bracketModifierInterface*>(&geometry());
    gAttachmentModifierInterface::onNew();
    hasField = {false, false, false, true, true};
    onNew();
}

// The worker runs methods of this object and reads its members, so it must have ended before they
// are destroyed.
gBracketModifier::~gBracketModifier() { waitPositioning(); }

// Opens the bracket toolbox, lets the base build its own panel, and then rearranges both into one
// group. The order matters: mainPanel, widgetGroup, fields, addItem and delItem are used after
// initPanel has succeeded. The result is false if a resource, a widget or one of the two
// sub-panels cannot be created.
bool gBracketModifier::widgetsInit(const std::string& name, NUX::GUI::guiController* gui)
{
    if (gui == nullptr || application == nullptr || !gui->openFromResource("bracketToolbox", "nui", nullptr, name, false))
        return false;
    brandList = gui->getCombobox(name + "gBrandList");
    modelList = gui->getCombobox(name + "gModelList");
    bracketList = gui->getCombobox(name + "gBracketList");
    autoPositionItem = gui->getButton(name + "gAutoPosition");
    chartItem = gui->getButton(name + "gChart");
    NUX::GUI::widget* separator = gui->getWidget(name + "gItemSeparator");
    NUX::GUI::widget* itemPanel = gui->getWidget(name + "gItemPanel");
    if (brandList == nullptr || modelList == nullptr || bracketList == nullptr || autoPositionItem == nullptr ||
        chartItem == nullptr || separator == nullptr || itemPanel == nullptr)
        return false;
    bracketGeometry_->technique.fillTechniqueTable(0);
    // No jaw has a chosen row until a positioning run or a stored placement supplies one.
    bracketGeometry_->technique.rowOfJaw = {techniqueDescriptor::noRow, techniqueDescriptor::noRow};
    if (!initPanel(name, gui, false, false))
        return false;
    // The shape list, the negative box and the attachment's item row are
    // the attachment panel's: brackets come from the library lists.
    mainPanel->setVisible(false);
    negativeBox->setVisible(false);
    shapeCombobox->setVisible(false);
    // The group shows brand, model, the two inclinations, the bracket
    // variant, a separator and the item row.
    widgetGroup->removeWidget(fields[INCLINATION_X].container, false);
    widgetGroup->removeWidget(fields[INCLINATION_Z].container, false);
    widgetGroup->addWidget(brandList);
    widgetGroup->addWidget(modelList);
    widgetGroup->addWidget(fields[INCLINATION_X].container);
    widgetGroup->addWidget(fields[INCLINATION_Z].container);
    widgetGroup->addWidget(bracketList);
    widgetGroup->addWidget(separator);
    widgetGroup->addWidget(itemPanel);
    addItem->connectBefore(itemPanel, autoPositionItem, true);
    delItem->connect(itemPanel, true);
    brandList->setVisible(true);
    modelList->setVisible(true);
    bracketList->setVisible(true);
    separator->setVisible(true);
    itemPanel->setVisible(true);

    if (!chart.buildChart(application, gui, name + "chart_") || !autoPosPanel.widgetsInit(application, gui, name + "autoPos_"))
        return false;
    // Both open below the item row, inside the page.
    widgetGroup->addWidget(autoPosPanel.panel);
    widgetGroup->addWidget(chart.panel);
    autoPosPanel.panel->setVisible(false);
    chart.panel->setVisible(false);

    // Adding and automatic positioning share one condition, yet each button gets a rule object of
    // its own. Deleting uses the stricter condition, which also needs the manipulator to be
    // enabled.
    addItem->enabled.connect(itemRule(false), true);
    autoPositionItem->enabled.connect(itemRule(false), true);
    delItem->enabled.connect(itemRule(true), true);
    bind<&gBracketModifier::openAutoPosition>(autoPositionItem, NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, this);
    bind<&gBracketModifier::showTechniqueChart>(chartItem, NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, this);
    bind<&gBracketModifier::onAddClicked>(addItem, NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, this);
    bind<&gBracketModifier::onDelClicked>(delItem, NUX::SYSTEM::INPUT::MOUSE_LEFT_CLICK, this);
    bind<&gBracketModifier::onBracketFileChanged>(bracketList, NUX::SYSTEM::INPUT::SELECTION_CHANGE, this);
    bind<&gBracketModifier::onBrandChanged>(brandList, NUX::SYSTEM::INPUT::SELECTION_CHANGE, this);
    bind<&gBracketModifier::onModelChanged>(modelList, NUX::SYSTEM::INPUT::SELECTION_CHANGE, this);

    // The catalogue's brands; the first brand and its first model are
    // chosen, so that a user can place brackets at once.
    fillBrandList(brandList, u"RES_BRACKETS16");
    if (brandList->getItemCount() > 0) {
        brandList->select(0);
        // Calling the handler directly runs the whole chain: the model list is filled, its first
        // model is selected and that library is opened.
        onBrandChanged();
    }
    setGuiLanguage();
    return true;
}

// Creates the rule that enables a toolbox button. The selections of the brand and model lists are
// entered as its inputs, along with manipEnabled for the delete button, and the evaluator writes
// the outcome into the same rule object, which is passed to it as the delegate's argument.
engineBase<bool>* gBracketModifier::itemRule(bool del)
{
    using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
    engineBase<bool>* r = newPanelRule();
    r->addEntry("BRACKET_BRAND_SELECTED", static_cast<link*>(&brandList->selected));
    r->addEntry("BRACKET_MODEL_SELECTED", static_cast<link*>(&modelList->selected));
    if (del)
        r->addEntry("MANIP_ENABLED", static_cast<link*>(&manipEnabled));
    r->evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
        this, del ? NUX::SYSTEM::stubOf<&gBracketModifier::evaluateDelItem> : NUX::SYSTEM::stubOf<&gBracketModifier::evaluateAddItem>,
        NUX::SYSTEM::toArgument(r)));
    // Evaluating once here gives the button its proper state from the start instead of waiting for
    // the first change of an input.
    r->setDirty();
    r->evaluate();
    return r;
}

void gBracketModifier::evaluateAddItem(engineBase<bool>* rule) { rule->setValue(addAllowed()); }
void gBracketModifier::evaluateDelItem(engineBase<bool>* rule) { rule->setValue(deleteAllowed()); }

bool gBracketModifier::brandAndModelSelected() const
{
    return brandList != nullptr && modelList != nullptr && brandList->getSelected() >= 0 && modelList->getSelected() >= 0;
}

// A bracket can be added when nothing is running, brand and model are selected, and at least one
// jaw has a valid layer selected. A selected index counts as valid when it is below the layer
// count: with three layers, 0 to 2 pass and 3 means no layer of this jaw.
bool gBracketModifier::addAllowed() const
{
    if (busy() || windowData == nullptr || !brandAndModelSelected())
        return false;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        NUX::SYSTEM::fieldBase<unsigned int>* f = windowData->selectedLayerField(jaw);
        if (f != nullptr && windowData->layerCount(jaw) > 0 && f->cV() < windowData->layerCount(jaw))
            return true;
    }
    return false;
}

// Stricter than addAllowed: the manipulator must be enabled, and the jaw must have more than one
// layer. A jaw with a single layer does not permit deletion, even if that layer is selected.
bool gBracketModifier::deleteAllowed() const
{
    if (busy() || windowData == nullptr || !manipEnabled.cV() || !brandAndModelSelected())
        return false;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        NUX::SYSTEM::fieldBase<unsigned int>* f = windowData->selectedLayerField(jaw);
        if (f != nullptr && windowData->layerCount(jaw) > 1 && f->cV() < windowData->layerCount(jaw))
            return true;
    }
    return false;
}

void gBracketModifier::setGuiLanguage()
{
    gAttachmentModifierInterface::setGuiLanguage();
    // The base class can call for texts before widgetsInit has built the group, and then there is
    // nothing here to caption yet.
    if (widgetGroup == nullptr || application == nullptr)
        return;
    autoPositionItem->setToolTip(application->getText(autoPositionTipText));
    chartItem->setToolTip(application->getText(chartTipText));
    addItem->setToolTip(application->getText(addTipText));
    delItem->setToolTip(application->getText(delTipText));
    autoPosPanel.setGuiLanguage();
    widgetGroup->setCaption(application->getText(bracketsText), true);
}

// Returns the modifier to its starting state when a new case begins. The early return covers use
// without an application. The widgets are changed while the GUI mutex is held, so each path after
// the lock has to reach the release at the end.
void gBracketModifier::onNew()
{
    gAttachmentModifierInterface::onNew();
    if (application == nullptr)
        return;
    NUX::GUI::guiController* gui = gui_;
    if (gui != nullptr)
        gui->waitGuiMutex(NUX::SYSTEM::mutex::infinite);
    std::printf("gBracketModifier::onNew()\n");
    // The jig pointers are just forgotten here; nothing is deleted through them.
    for (auto& jaw : bracketGeometry_->jigOfTooth)
        for (auto*& j : jaw) j = nullptr;
    for (auto& jaw : bracketGeometry_->auxJigOfTooth)
        for (auto*& j : jaw) j = nullptr;
    if (chart.panel != nullptr)
        chart.panel->setVisible(false);
    if (autoPosPanel.panel != nullptr) {
        autoPosPanel.hide();
        // The toolbox keeps its technique choice across cases, so the table is refilled to match
        // what its list still shows.
        bracketGeometry_->technique.fillTechniqueTable(autoPosPanel.selectedTechnique());
    }
    if (gui != nullptr)
        gui->releaseGuiMutex();
}

// ---- lists

wstring gBracketModifier::selectedCaption(NUX::GUI::combobox* list) const
{
    return list != nullptr && list->getSelected() >= 0 ? list->getWidgetCaption(list->getSelected()) : wstring();
}

// Selects the first entry whose caption equals the given text and returns false if there is none
// or the list refuses it. With notify set, the dependent steps run too: a new brand refills the
// models and opens the first one, and a new model opens its library.
bool gBracketModifier::selectCaption(NUX::GUI::combobox* list, const wstring& caption, bool notify)
{
    if (list == nullptr)
        return false;
    for (int i = 0; i < list->getItemCount(); ++i)
        if (list->getWidgetCaption(i) == caption) {
            if (!list->select(i))
                return false;
            // As the user's choice would: the models follow the brand, the
            // library follows the model.
            if (notify && list == brandList)
                onBrandChanged();
            else if (notify && list == modelList)
                onModelChanged();
            return true;
        }
    return false;
}

void gBracketModifier::fillBrandList(NUX::GUI::combobox* list, const wstring& icon)
{
    // The names are gathered before the list is emptied, and each entry's caption is the exact
    // catalogue name, since selectedCaption later passes that caption back to the catalogue as the
    // key.
    std::vector<wstring> names;
    bracketsLibraryDescriptor::findBrand(names);
    list->clear();
    for (const wstring& n : names) list->addItem(n, icon, 0, true);
}

void gBracketModifier::fillModelList(const wstring& brand, NUX::GUI::combobox* list, const wstring& icon)
{
    std::vector<wstring> names;
    bracketsLibraryDescriptor::findModel(brand, names);
    list->clear();
    for (const wstring& n : names) list->addItem(n, icon, 0, true);
}

void gBracketModifier::onBrandChanged(const inputEvent*)
{
    // selectLayerBrandAndModel sets this flag while it adjusts both lists itself. Without the
    // test, its choice of brand would be followed by the brand's first model and the wrong library
    // would be opened.
    if (updatingLists_)
        return;
    fillModelList(selectedCaption(brandList), modelList, u"RES_BRACKETS16");
    if (modelList->getItemCount() > 0) {
        modelList->select(0);
        onModelChanged();
    }
}

void gBracketModifier::onModelChanged(const inputEvent*)
{
    if (updatingLists_ || !brandAndModelSelected())
        return;
    // Placement jobs read the opened library from other threads under the same lock, so it must
    // not be exchanged without holding it.
    bracketGeometry_->libraryLock.wait(NUX::SYSTEM::mutex::infinite);
    bracketGeometry_->openLibrary(selectedCaption(brandList), selectedCaption(modelList));
    bracketGeometry_->libraryLock.release();
}

// Makes the lists and the opened library match the brackets already in the jaw's current layer.
// The selection is dropped first. If the layer cannot be read, or no bracket in it names a brand
// and a model, the lists and the library stay as they were.
void gBracketModifier::selectLayerBrandAndModel(std::uint32_t jaw)
{
    deselectAll();
    partWindowData::bracketLayer layer;
    if (windowData == nullptr || !windowData->bracketLayerAt(jaw, windowData->currentLayerIndex(jaw), layer) ||
        layer.brackets == nullptr)
        return;
    wstring brand, model;
    // Brand and model are each taken from the first bracket that has one, so empty slots are
    // passed over. With slots 0 to 3 empty and a bracket in slot 4, slot 4 decides.
    for (const bracketDescriptor& b : *layer.brackets) {
        if (brand.empty() && !b.Brand.empty())
            brand = b.Brand;
        if (model.empty() && !b.Model.empty())
            model = b.Model;
    }
    if (brand.empty() || model.empty())
        return;
    // The lists show the layer's pair without a user's choice running.
    updatingLists_ = true;
    if (selectCaption(brandList, brand, false)) {
        // The model list must be refilled for the brand before a model can be found in it, because
        // the handler that normally does this is held off by updatingLists_.
        fillModelList(brand, modelList, u"RES_BRACKETS16");
        selectCaption(modelList, model, false);
    }
    updatingLists_ = false;
    // The library is opened by name outside the test above, so this step does not depend on the
    // lists containing the pair.
    bracketGeometry_->libraryLock.wait(NUX::SYSTEM::mutex::infinite);
    bracketGeometry_->openLibrary(brand, model);
    bracketGeometry_->libraryLock.release();
}

// ---- the brackets of the window

int gBracketModifier::jawOfBracket(const attachmentDescriptor* record) const
{
    if (windowData == nullptr || record == nullptr)
        return -1;
    // The search compares addresses, not contents: it finds a record only if it is an actual slot
    // of a current layer. A copy of a bracket, or a slot of another layer, gives -1.
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        partWindowData::bracketLayer layer;
        if (windowData->bracketLayerAt(jaw, windowData->currentLayerIndex(jaw), layer) && layer.brackets != nullptr)
            for (const bracketDescriptor& b : *layer.brackets)
                if (&b == record)
                    return int(jaw);
    }
    return -1;
}

// Prepares the record with brand, model and a bracket file that suits the tooth, and then leaves
// the geometric placing to the base class. The point is in scene coordinates. It returns false for
// a record that is not a bracket, a tooth out of range, no open library, no variant for the tooth
// or a shape that cannot be set.
bool gBracketModifier::placeOnTooth(bool computePlane, attachmentDescriptor& record, std::int32_t position,
                                    std::int32_t jaw, const point3f& point)
{
    auto* bracket = dynamic_cast<bracketDescriptor*>(&record);
    if (bracket == nullptr || jaw < 0 || jaw > 1 || position < 0 || position > 15)
        return false;
    // Everything needed is copied while the lock is held, because library refers to an object that
    // openLibrary can change. Releasing it before the slow geometric work lets parallel jobs
    // proceed.
    bracketGeometry_->libraryLock.wait(NUX::SYSTEM::mutex::infinite);
    const bracketsLibraryDescriptor& library = bracketGeometry_->openedLibrary();
    const wstring brand = library.Brand, model = library.Model;
    const std::vector<NUX::KNOBWRIGHT::bracketVariant> variants = library.getVariants(jaw, position);
    bracketGeometry_->libraryLock.release();
    if (brand.empty() || model.empty())
        return false;
    // Remembered so that a bracket refused for lack of variants keeps its former tooth number and
    // jaw.
    const std::int32_t formerIndex = bracket->Index, formerGroup = bracket->IndexGroup;
    bracket->Index = position;
    bracket->IndexGroup = jaw;
    bracket->Brand = brand;
    bracket->Model = model;
    bool offered = false;
    // A file name already in the record is kept if the library offers it for this tooth; otherwise
    // the first variant is used. This is how placeBracketOnTooth can ask for one particular
    // variant by setting FileName beforehand.
    for (const auto& v : variants) offered = offered || v.Bracket == bracket->FileName;
    if (!offered) {
        if (variants.empty()) {
            bracket->Index = formerIndex;
            bracket->IndexGroup = formerGroup;
            return false;
        }
        bracket->FileName = variants.front().Bracket;
    }
    if (!bracketGeometry_->setShape(*bracket, bracket->FileName))
        return false;
    return gAttachmentModifierInterface::placeOnTooth(computePlane, record, position, jaw, point);
}

// Makes one record the selection and fills the panel from it. The address of the record goes into
// the selection, so the record must stay where it is while selected. updating_ is raised
// throughout, so that refilling the lists is not taken for a choice by the user.
void gBracketModifier::selectPart(attachmentDescriptor& record)
{
    measureMarkers(record);
    updating_ = true;
    deselectAll();
    record.rebuildShapeState();
    selection_.insert(&record);
    fields[INCLINATION_X].setValue(record.InclinationX, false);
    fields[INCLINATION_Z].setValue(record.InclinationZ, false);
    measureMarkers(record);
    if (bracketList != nullptr && record.IndexGroup >= 0 && record.IndexGroup <= 1 && record.Index >= 0 &&
        record.Index <= 15) {
        // The variants are copied out under the lock, and the widgets are then filled without it,
        // so a placement job never has to wait for the user interface.
        bracketGeometry_->libraryLock.wait(NUX::SYSTEM::mutex::infinite);
        const auto variants = bracketGeometry_->openedLibrary().getVariants(record.IndexGroup, record.Index);
        bracketGeometry_->libraryLock.release();
        bracketList->clear();
        int match = -1;
        for (const auto& v : variants) {
            const int at = bracketList->addItem(v.Bracket, wstring(u"RES_BRACKETS16"), 0, true);
            if (v.Bracket == record.FileName)
                match = at;
        }
        // match stays -1 when the opened library does not offer the record's file for this tooth;
        // the list then shows the alternatives with none of them selected.
        bracketList->select(match);
    }
    record.manipulatorState = record.shapeState;
    record.modelValue |= 4;
    manipEnabled = !busy();
    updating_ = false;
}

void gBracketModifier::deselectAll()
{
    gAttachmentModifierInterface::deselectAll();
    // The entries are the variants for the selected bracket's tooth and mean nothing without a
    // selection. selectPart depends on this order as well: it deselects first and fills the list
    // afterwards.
    if (bracketList != nullptr)
        bracketList->clear();
}

// Exchanges the shape of the selected bracket: the new file is fitted to the tooth, turned to the
// tooth's direction, selected again and reported to the window. Picking the file already in use
// does nothing, which saves a needless refit.
void gBracketModifier::onBracketFileChanged(const inputEvent*)
{
    if (updating_ || bracketList == nullptr || bracketList->getSelected() < 0)
        return;
    const wstring name = bracketList->getWidgetCaption(bracketList->getSelected());
    attachmentDescriptor* record = selected();
    if (record == nullptr || record->FileName == name)
        return;
    record->FileName = name;
    partWindowData::tooth t;
    point3f direction;
    getToothMesh(*record, t, direction);
    refitWithLibrary(*record, t.mesh);
    if (t.mesh != nullptr)
        geometry_->alignToDirection(*record, direction, *t.mesh);
    // The new shape has other markers and extents, so the panel and the manipulator are set up
    // again. This refills the very list whose handler is running; updating_ stops that from
    // calling the handler's work a second time.
    selectPart(*record);
    if (const int jaw = jawOfBracket(record); jaw >= 0 && windowData != nullptr)
        windowData->partsChanged(std::uint32_t(jaw));
}

// Switches the lists to the record's own brand and model if needed, loads its shape from that
// library and, given a tooth, adapts the base to it. A null tooth asks for the shape alone. The
// result is false if the pair is not in the catalogue lists or a step fails.
bool gBracketModifier::refitWithLibrary(attachmentDescriptor& base, editMeshNode* tooth)
{
    auto* record = dynamic_cast<bracketDescriptor*>(&base);
    if (record == nullptr || record->FileName.empty() || brandList == nullptr || brandList->getSelected() < 0)
        return false;
    if (selectedCaption(brandList) != record->Brand && !selectCaption(brandList, record->Brand, true))
        return false;
    if (modelList->getSelected() < 0)
        return false;
    // The model must be compared after the brand: switching the brand selects that brand's first
    // model, which may differ from the record's even if the list showed the right name before.
    if (selectedCaption(modelList) != record->Model && !selectCaption(modelList, record->Model, true))
        return false;
    if (!bracketGeometry_->setShape(*record, record->FileName))
        return false;
    return tooth == nullptr || geometry_->rebuildAndAdapt(*record, *tooth);
}

void gBracketModifier::onAddClicked(const inputEvent*)
{
    if (!addAllowed())
        return;
    // The button works as a switch, and its checked state is copied from addMode so that the two
    // cannot drift apart.
    addMode = !addMode.cV();
    if (addItem != nullptr)
        addItem->setChecked(addMode.cV());
}

// Empties the slot of the selected bracket instead of removing it, because a layer's array is
// indexed by tooth position. The jaw is worked out first, so that the right one can be reported at
// the end.
void gBracketModifier::onDelClicked(const inputEvent*)
{
    attachmentDescriptor* record = selected();
    if (!deleteAllowed() || record == nullptr)
        return;
    const int jaw = jawOfBracket(record);
    // The selection holds a pointer to this record, so it is released before the contents
    // disappear.
    deselectAll();
    record->clear();
    if (auto* b = dynamic_cast<bracketDescriptor*>(record)) {
        // selectLayerBrandAndModel takes the first names it finds in a layer, so an emptied slot
        // must not keep any.
        b->Brand.clear();
        b->Model.clear();
    }
    if (jaw >= 0 && windowData != nullptr)
        windowData->partsChanged(std::uint32_t(jaw));
}

// Improves a first rough placement in stages: centre and align, move to the wanted height, then
// draw back if the base hangs over the crown. A negative height skips the last two stages. The
// anchor is a point in the tooth mesh's own coordinates, not in the scene. If no stage ends well,
// the last state is left for the caller to judge with baseOffCrown.
void gBracketModifier::refineOnTooth(bracketDescriptor& record, float height, const point3f& anchor)
{
    partWindowData::tooth t;
    point3f direction;
    if (!getToothMesh(record, t, direction))
        return;
    attachmentFitRecord fit;
    attachmentModifierInterface& g = *geometry_;
    editMeshNode* mesh = t.mesh;
    const auto* normals = t.smoothedNormals;
    // The latest state whose whole base lies on the crown: a later step
    // that leaves the base hanging (a narrow or strongly curved crown) is
    // undone to it rather than kept.
    std::optional<bracketDescriptor> onCrownState;
    const auto keepIfOnCrown = [&] {
        if (baseOffCrown(record, *mesh) <= onCrown)
            onCrownState = record;
    };
    // The tooth's sides are measured once at the start; the centring, moving and balancing steps
    // below all work from this fit record.
    g.measureToothSides(fit, record, mesh, t.localFrame);
    keepIfOnCrown();
    // Centring and aligning each change the placement the other one started from, so the pair is
    // run twice to let them settle.
    g.centreOnTooth(record, fit, mesh, direction, t.localFrame, normals);
    g.alignToDirection(record, direction, *mesh);
    g.centreOnTooth(record, fit, mesh, direction, t.localFrame, normals);
    g.alignToDirection(record, direction, *mesh);
    keepIfOnCrown();
    if (height >= 0.0f) {
        // Balancing the two sides can disturb the height and the other way round, so they
        // alternate. The extra move after the loop makes the height the last thing to be set
        // before the base is laid onto the tooth.
        for (int pass = 0; pass < 2; ++pass) {
            g.moveToSideDistance(record, gumSide, tipSide, alongSection, height, fit, mesh, direction, t.localFrame,
                                 normals);
            g.balanceSidePair(record, 2, 3, acrossSection, fit, mesh, direction, t.localFrame, normals);
            g.alignToDirection(record, direction, *mesh);
        }
        g.moveToSideDistance(record, gumSide, tipSide, alongSection, height, fit, mesh, direction, t.localFrame,
                             normals);
        // The moves turn the bracket over the crown: its base is laid onto
        // the tooth again where it ended.
        g.rebuildAndAdapt(record, *mesh);
        keepIfOnCrown();
        // Where the height leaves the base hanging over the crown's border,
        // the bracket goes halfway back towards where the ray met the crown
        // while that brings its base closer onto the crown.
        float off = baseOffCrown(record, *mesh);
        for (int pass = 0; pass < 5 && off > onCrown; ++pass) {
            // A copy of the whole record, so that a step which makes things worse can be taken
            // back completely, shape included.
            const bracketDescriptor before = record;
            matrix4f placement;
            record.getPlacementMatrix(placement);
            const point3f origin = placement.transformPoint({0.0f, 0.0f, 0.0f});
            // Aims at the midpoint between the bracket's origin and the anchor: from a distance of
            // 4 the aim is 2 away, then 1. The target is then placed on the tooth surface, so the
            // real steps can differ a little. Five passes at most are made.
            const point3f target = origin + (anchor - origin) * 0.5f;
            if (!g.placeOnToothSurface(g.adaptAfterPlacement, true, record, *mesh, normals, target))
                break;
            g.alignToDirection(record, direction, *mesh);
            g.rebuildAndAdapt(record, *mesh);
            const float now = baseOffCrown(record, *mesh);
            // A step that brings no improvement is undone and ends the search. With 0.30 before, a
            // result of 0.12 is kept and tried further, while 0.30 or 0.35 restores the earlier
            // state.
            if (now >= off) {
                record = before;
                break;
            }
            off = now;
        }
        keepIfOnCrown();
    }
    // The final state is preferred if it meets the limit; otherwise the most recent one that did
    // is restored. If none ever did, the record stays as it is.
    if (baseOffCrown(record, *mesh) > onCrown && onCrownState)
        record = *onCrownState;
}

// Returns the largest distance from a base vertex to the tooth, so a single hanging corner is
// enough to fail the onCrown limit: distances of 0.01, 0.03 and 0.20 give 0.20, which exceeds
// 0.05. The record's placement and the tooth mesh must be in the same coordinates.
float gBracketModifier::baseOffCrown(const attachmentDescriptor& record, editMeshNode& tooth)
{
    // A record without a mesh gives 0 and so counts as lying on the crown; callers that need a
    // real bracket have to make sure its shape is set.
    if (!record.mesh)
        return 0.0f;
    matrix4f placement;
    record.getPlacementMatrix(placement);
    const auto* m = record.mesh->getEditMesh();
    float worst = 0.0f;
    for (std::uint32_t v = 0; v < m->vn(); ++v) {
        // The base is marked in the bracket's mesh by selected vertices. The others belong to the
        // body, which naturally stands away from the tooth.
        if (!m->isVertSelected(v))
            continue;
        float d = 0.0f;
        point3f closest;
        std::uint32_t face = 0;
        // The huge search radius means the distance is not cut off, however far the bracket hangs.
        // A vertex for which no closest point is found does not count.
        if (tooth.getClosestPoint(placement.transformPoint(m->vPos(v)), 1e30f, d, closest, face))
            worst = std::max(worst, d);
    }
    return worst;
}

// Places one new bracket by hand and returns the slot it now occupies, or null if it is not
// possible. The slot belongs to the layer, so the caller must not delete it, and a later change of
// that slot shows through the pointer.
bracketDescriptor* gBracketModifier::addBracketAt(std::uint32_t jaw, std::int32_t position, const point3f& point)
{
    jaw &= 1u;
    partWindowData::bracketLayer layer;
    if (windowData == nullptr || busy() || !brandAndModelSelected() || position < 0 || position > 15 ||
        !windowData->bracketLayerAt(jaw, windowData->currentLayerIndex(jaw), layer) || layer.brackets == nullptr)
        return nullptr;
    // The bracket is built in a local record and moved into the layer only once it has been
    // placed, so a failed attempt leaves an existing bracket on the tooth untouched.
    bracketDescriptor record;
    record.onNew();
    if (!placeOnTooth(true, record, position, std::int32_t(jaw), point))
        return nullptr;
    placeAttachment(record);
    bracketDescriptor& slot = (*layer.brackets)[std::size_t(position)];
    // The selected bracket may be the one about to be overwritten, so it is released first. The
    // new one is selected after the move, because the selection needs the slot's address, not the
    // local record's.
    deselectAll();
    slot = std::move(record);
    selectPart(slot);
    windowData->partsChanged(jaw);
    return &slot;
}

void gBracketModifier::copyBracketsToAllLayers(std::uint32_t jaw)
{
    if (windowData == nullptr)
        return;
    const std::uint64_t current = windowData->currentLayerIndex(jaw);
    const std::uint64_t n = windowData->segmentationValid(jaw) ? windowData->layerCount(jaw) : 1;
    // Layer 0 is never a target, nor is the source itself: with four layers and layer 2 current,
    // layers 1 and 3 receive the brackets. Without a valid segmentation the count is 1 and the
    // loop does not run.
    for (std::uint64_t i = 1; i < n; ++i)
        if (i != current)
            windowData->copyLayerBrackets(jaw, current, i);
}

void gBracketModifier::clearCurrentLayerBrackets(std::uint32_t jaw)
{
    if (windowData != nullptr)
        windowData->clearLayerBrackets(jaw, windowData->currentLayerIndex(jaw));
}

// ---- chart and automatic positioning

void gBracketModifier::placeFloating(NUX::GUI::widget* w)
{
    // The window keeps both panels in its command column, below the part
    // tool box, where they cover nothing of the teeth.
    if (w != nullptr)
        w->setVisible(true);
}

// Shows the chart for the placements stored with the current layers and marks the row each jaw
// used. If neither jaw has been positioned, the user gets a message and the chart is left alone.
void gBracketModifier::showTechniqueChart(const inputEvent*)
{
    if (chartItem == nullptr || !chartItem->isEnabled())
        return;
    deselectAll();
    std::array<const autoPosDescriptor*, 2> placements{};
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        partWindowData::bracketLayer layer;
        if (windowData != nullptr && windowData->bracketLayerAt(jaw, windowData->currentLayerIndex(jaw), layer))
            placements[jaw] = layer.placement;
    }
    const bool upperSet = placements[0] != nullptr && placements[0]->isSet();
    const bool lowerSet = placements[1] != nullptr && placements[1]->isSet();
    if (!upperSet && !lowerSet) {
        message(noPlacementText, false);
        return;
    }
    techniqueDescriptor& t = bracketGeometry_->technique;
    // Cleared first, so that a jaw without a stored placement shows no mark left over from an
    // earlier call or run.
    t.rowOfJaw = {techniqueDescriptor::noRow, techniqueDescriptor::noRow};
    if (upperSet)
        t.fillTechniqueTable(placements[0]->TechniqueType);
    // One table serves both jaws in the chart. When both have a placement, the lower jaw's
    // technique is filled last and is the one shown.
    if (lowerSet)
        t.fillTechniqueTable(placements[1]->TechniqueType);
    if (upperSet)
        t.rowOfJaw[0] = placements[0]->LabelType;
    if (lowerSet)
        t.rowOfJaw[1] = placements[1]->LabelType;
    chart.updateChart(nullptr, t);
    placeFloating(chart.panel);
}

// Collects what the toolbox must know about both jaws and opens it. Nothing is positioned until
// the user confirms, which leads to startAutoPositioning.
void gBracketModifier::openAutoPosition(const inputEvent*)
{
    if (autoPositionItem == nullptr || !addAllowed() || windowData == nullptr)
        return;
    deselectAll();
    // Stays raised while the toolbox is open and during the run. It is lowered by the toolbox's
    // onCancel or, after a run, by pollPositioning.
    application->stateManager->busy = true;
    std::array<bool, 2> selectedIn{};
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        NUX::SYSTEM::fieldBase<unsigned int>* f = windowData->selectedLayerField(jaw);
        selectedIn[jaw] = f != nullptr && f->cV() < windowData->layerCount(jaw);
    }
    // Equal flags give 2, meaning both jaws; with just the upper selected the result is 0, with
    // just the lower 1. The case of neither cannot arise here, since addAllowed has already
    // required one valid layer.
    const int choice = selectedIn[0] == selectedIn[1] ? 2 : selectedIn[0] ? 0 : 1;
    if (chart.panel != nullptr)
        chart.panel->setVisible(false);
    const std::array<bool, 16>* extracted[2] = {};
    const autoPosDescriptor* placements[2] = {};
    std::array<std::array<bool, 16>, 2> faces{};
    const std::array<bool, 16>* hasFaces[2] = {&faces[0], &faces[1]};
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        partWindowData::bracketLayer layer;
        if (windowData->bracketLayerAt(jaw, windowData->currentLayerIndex(jaw), layer)) {
            extracted[jaw] = layer.extracted;
            placements[jaw] = layer.placement;
        }
        for (int i = 0; i < 16; ++i) {
            partWindowData::tooth t;
            // A tooth counts as present only if its mesh has faces, since the positioning ray
            // needs a surface to hit.
            faces[jaw][std::size_t(i)] = windowData->currentTooth(jaw, i, t) && t.mesh != nullptr && t.mesh->fn() > 0;
        }
    }
    autoPosPanel.showForLayers(nullptr, choice, extracted, hasFaces, placements);
    placeFloating(autoPosPanel.panel);
}

// Starts the run on a thread of its own so that the window stays responsive. An earlier worker is
// joined first, so no two runs ever write to the same layers or result fields.
void gBracketModifier::startAutoPositioning()
{
    waitPositioning();
    finished_ = false;
    changedJaws_ = 0;
    // For each jaw -1 means not part of the run, 0 means no tooth could vote for a row, and 1
    // means placed. pollPositioning reports the zeros.
    lastRun = {-1, -1};
    worker_ = std::make_unique<NUX::SYSTEM::thread>(
        NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
            new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gBracketModifier::autoPositionBrackets>)),
        true);
    application->stateManager->progress.setValue(1.0f);
    application->stateManager->busy = true;
    // The thread is resumed last, when the result fields, the progress and the busy flag are in
    // place; started earlier, it could advance the progress before the reset to 1.
    worker_->resume();
}

// Stores the settings of a run with the layer, where showForLayers and showTechniqueChart find
// them again. It must follow positionJaw, whose height calculation precedes the reading of the
// jaw's row here.
void gBracketModifier::recordPlacement(std::uint32_t jaw, std::int32_t side)
{
    partWindowData::bracketLayer layer;
    if (windowData == nullptr || !windowData->bracketLayerAt(jaw, windowData->currentLayerIndex(jaw), layer) ||
        layer.placement == nullptr)
        return;
    autoPosDescriptor& p = *layer.placement;
    p.TechniqueType = autoPosPanel.selectedTechnique();
    p.DirectionType = side;
    const std::int32_t row = bracketGeometry_->technique.rowOfJaw[jaw];
    // Anything that is not a real chart row is stored as noRow, so readers need to know just one
    // value for "none".
    p.LabelType = row >= 0 && row < techniqueDescriptor::rows ? row : techniqueDescriptor::noRow;
    p.ToothAvg = autoPosPanel.chosenOf(int(jaw));
}

// Body of the worker thread. It handles the jaws one after the other; the parallel work is within
// a jaw. The toolbox is hidden by then, but its choices are still read from it.
void gBracketModifier::autoPositionBrackets()
{
    const std::int32_t side = autoPosPanel.lingualSide() ? 1 : 0;
    bracketGeometry_->technique.fillTechniqueTable(autoPosPanel.selectedTechnique());
    std::array<bool, 2> run{};
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        NUX::SYSTEM::fieldBase<unsigned int>* f = windowData != nullptr ? windowData->selectedLayerField(jaw) : nullptr;
        run[jaw] = f != nullptr && f->cV() < windowData->layerCount(jaw);
    }
    // The progress starts at 1 and the jaws share 98: two jaws add 49 each, a single one adds 98,
    // and both ways end at 99. pollPositioning sets the final 100.
    const float share = run[0] && run[1] ? 49.0f : 98.0f;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        if (!run[jaw])
            continue;
        const bool placed = positionJaw(jaw, side, share);
        lastRun[jaw] = placed ? 1 : 0;
        // A jaw without a voting tooth keeps its brackets and its settings.
        if (placed)
            recordPlacement(jaw, side);
    }
    // Raised last, because pollPositioning goes on to the results as soon as it sees this flag.
    finished_ = true;
}

// Computes the bracket heights for one jaw, places all sixteen teeth in parallel in a working
// array, and then swaps the result into the layer. Until that point the layer is unchanged, so
// returning false leaves its old brackets in place.
bool gBracketModifier::positionJaw(std::uint32_t jaw, std::int32_t side, float share)
{
    partWindowData::bracketLayer layer;
    const std::uint64_t index = windowData->currentLayerIndex(jaw);
    if (!windowData->bracketLayerAt(jaw, index, layer) || layer.brackets == nullptr)
        return false;
    bool extracted[16] = {}, chosen[16] = {};
    for (int i = 0; i < 16; ++i) {
        extracted[i] = layer.extracted != nullptr && (*layer.extracted)[std::size_t(i)];
        chosen[i] = autoPosPanel.chosenOf(int(jaw))[std::size_t(i)] != 0;
    }
    // Stands in when the layer has no measured dimensions, so that the calculation always gets
    // sixteen valid entries.
    std::array<toothDimensionDescriptor, 16> noDimensions;
    const toothDimensionDescriptor* dimensions = layer.dimensions != nullptr ? layer.dimensions : noDimensions.data();
    float heights[16];
    if (!bracketGeometry_->technique.computeBracketHeights(int(jaw), side, extracted, chosen, dimensions, heights)) {
        // No chosen tooth could vote for a row: nothing is placed and the
        // layer keeps what it has (the user is told when the run ends).
        application->stateManager->progress.incrementOf(share);
        return false;
    }
    std::array<bracketDescriptor, 16> working;
    for (bracketDescriptor& b : working) b.onNew();
    {
        // Each job writes to its own element of working, so the jobs need no lock between them for
        // the results.
        NUX::SYSTEM::threadJob jobs;
        jobs.worker = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
            new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gBracketModifier::placeBracketOnTooth>));
        for (int i = 0; i < 16; ++i) {
            auto* job = new myBracketJob();
            job->jaw = std::int32_t(jaw);
            job->side = side;
            job->bracket = &working[std::size_t(i)];
            job->layerIndex = std::int64_t(index);
            job->position = i;
            job->heights = heights;
            // One sixteenth of the jaw's share for each tooth: 49 gives 3.0625, and 98 gives
            // 6.125.
            job->progressShare = share * 0.0625f;
            jobs.addJob(job);
        }
        // The jobs hold pointers into the local arrays working and heights, so they must all have
        // finished when this call returns.
        jobs.execute(true);
    }
    if (gui_ != nullptr)
        gui_->waitGuiMutex(NUX::SYSTEM::mutex::infinite);
    // All sixteen slots are replaced, so a tooth that was not placed ends up empty even if it had
    // a bracket before. Holding the GUI mutex prevents a half-exchanged row from being seen by
    // code that takes the same mutex.
    for (int i = 0; i < 16; ++i) (*layer.brackets)[std::size_t(i)] = working[std::size_t(i)];
    // Sets one bit per jaw, 1 for the upper and 2 for the lower. The window is not told from this
    // thread; pollPositioning does that from the bits.
    changedJaws_ |= 1u << jaw;
    if (gui_ != nullptr)
        gui_->releaseGuiMutex();
    return true;
}

// Job for a single tooth: shoots a ray at the crown, then tries the catalogue's variants from the
// hit point. It runs at the same time as the jobs for the other teeth, so it writes only to its
// own bracket. An empty bracket is the result whenever the tooth is left out or nothing fits.
void gBracketModifier::placeBracketOnTooth(NUX::SYSTEM::job* base)
{
    auto* job = dynamic_cast<myBracketJob*>(base);
    if (job == nullptr || job->bracket == nullptr)
        return;
    // Counted before any early return, so that skipped teeth advance the progress too and the
    // jaw's share is always used up.
    application->stateManager->progress.incrementOf(job->progressShare);
    bracketDescriptor& bracket = *job->bracket;
    bracket.onNew();
    const float h = job->heights[job->position];
    // A negative height is the sign that this tooth gets no bracket.
    if (h < 0.0f)
        return;
    const std::uint32_t jaw = std::uint32_t(job->jaw);
    partWindowData::bracketLayer layer;
    if (windowData->bracketLayerAt(jaw, std::uint64_t(job->layerIndex), layer) && layer.extracted != nullptr &&
        (*layer.extracted)[std::size_t(job->position)])
        return;
    partWindowData::tooth t;
    if (!windowData->currentTooth(jaw, int(job->position), t) || t.mesh == nullptr || t.mesh->fn() == 0)
        return;
    point3f x = t.localFrame.transformVector({1.0f, 0.0f, 0.0f});
    // Guards the division below; an axis without length gives no direction to shoot in.
    if (x.length() == 0.0f)
        return;
    x = x * (1.0f / x.length());
    const NUX::MESH::meshBox box = t.mesh->computedBoundingBoxVert(true);
    const point3f c = (box.min + box.max) * 0.5f;
    // The ray starts 100 units outside the middle of the crown's box and runs back through it,
    // along the tooth's x axis. With the middle at the origin and x as (1, 0, 0), side 0 starts at
    // (-100, 0, 0) and runs towards +x, and side 1 starts at (100, 0, 0) and runs towards -x.
    const point3f start = job->side == 0 ? c - x * 100.0f : c + x * 100.0f;
    const point3f dir = job->side == 0 ? x : x * -1.0f;
    point3f hit;
    float along = 0.0f;
    if (!attachmentGeometry::intersectLine(*t.mesh, start, dir, hit, along) || along < 0.0f) {
        bracket.onNew();
        return;
    }
    // The hook takes a scene point. The catalogue's variants of the tooth
    // are tried in turn until one sits with all its base on the crown; a
    // tooth none fits keeps an empty slot, as one the ray misses.
    bracketGeometry_->libraryLock.wait(NUX::SYSTEM::mutex::infinite);
    const std::vector<NUX::KNOBWRIGHT::bracketVariant> variants =
        bracketGeometry_->openedLibrary().getVariants(job->jaw, int(job->position));
    bracketGeometry_->libraryLock.release();
    for (const NUX::KNOBWRIGHT::bracketVariant& variant : variants) {
        // Reset for each variant, so that no shape or inclination from a rejected one carries over
        // into the next attempt.
        bracket.onNew();
        bracket.FileName = variant.Bracket;
        if (!placeOnTooth(true, bracket, std::int32_t(job->position), job->jaw, t.pose.transformPoint(hit)))
            continue;
        // The anchor is passed as hit, without the pose, because refineOnTooth works in the mesh's
        // coordinates, whereas placeOnTooth above needs the scene point.
        refineOnTooth(bracket, h, hit);
        // The first variant that fits wins, so the catalogue's order matters: if the first ends
        // 0.12 off the crown and the second 0.03, the second is kept and a third is never tried.
        if (baseOffCrown(bracket, *t.mesh) <= onCrown)
            return;
    }
    // Discards the last rejected attempt, which is still in the record at this point.
    bracket.onNew();
}

// Blocks until the worker has ended and then discards it; without a worker it returns at once, so
// it can be called at any time. It must not be called from the worker itself, which would then
// wait for its own end.
void gBracketModifier::waitPositioning()
{
    if (worker_) {
        worker_->wait();
        worker_.reset();
    }
}

// To be called regularly from outside the worker. It returns false while there is nothing to
// report and true once for each finished run, after completing the steps that were kept off the
// worker thread.
bool gBracketModifier::pollPositioning()
{
    // Reading and clearing the flag in one step means that a finished run is handled a single
    // time, however often this is called.
    if (!finished_.exchange(false))
        return false;
    // The flag is raised just before the worker's method returns, so the thread may still be on
    // its way out and has to be joined before it is discarded.
    waitPositioning();
    const unsigned changed = changedJaws_.exchange(0);
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        if ((changed & (1u << jaw)) != 0 && windowData != nullptr)
            windowData->partsChanged(jaw);
    application->stateManager->progress.setValue(100.0f);
    application->stateManager->busy = false;
    autoPosPanel.hide();
    bool anySet = false;
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        partWindowData::bracketLayer layer;
        if (windowData != nullptr && windowData->bracketLayerAt(jaw, windowData->currentLayerIndex(jaw), layer) &&
            layer.placement != nullptr && layer.placement->isSet())
            anySet = true;
    }
    // The chart appears if a current layer has a stored placement, which can also come from an
    // earlier run. It shows the technique and rows that the run just finished has left in the
    // shared table.
    if (anySet) {
        chart.updateChart(nullptr, bracketGeometry_->technique);
        placeFloating(chart.panel);
    }
    // Tests for 0 exactly, so a jaw that was not part of the run, marked -1, does not cause the
    // message. One message is enough even if both jaws failed.
    if (lastRun[0] == 0 || lastRun[1] == 0)
        message(noVoteText, false);
    return true;
}
