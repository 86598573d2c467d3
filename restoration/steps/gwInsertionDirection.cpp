/*
 * Gives each treated tooth an insertion direction and paints the undercuts that direction leaves
 * on the crown bottoms. itsPossibleToShow collects the treated teeth in teeth_, and selection
 * holds indices into that list. show builds one mesh node per selected tooth in shown_, in the
 * same order as selection, so setDirection can store the direction in workingTreatment and
 * recolour the matching mesh. Selecting a tooth or stepping with Next and Previous only changes
 * selection and requests the step's state again. An empty selection marks a first entry, where
 * show repeats the check and rebuilds the legend.
 */
#include "restoration/steps/gwInsertionDirection.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/mesh/algo/volumeDistance.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/workSheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace NUX::PONTICA {

using MATH::point3;
using MESH::EDITING::editMeshNode;

namespace {

// The colour of the surface free of undercuts.
const CORE::color freeColour(235, 215, 195, 255);

// Three fixed decimals, so 0.5 reads 0.500.
wstring number(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", double(v));
    return GUI::widen(text);
}

} // namespace

// The step state 502 is given to both the base window and the scene, so the two numbers must
// change together.
gwInsertionDirection::gwInsertionDirection(SYSTEM::winBase* parent, CAM::trackballNode* camera, treatment* job_)
    : gwStepWindow(parent, camera, job_, "gwInsertionDirection", 502),
      scene(static_cast<COMMON::displaySG::APPLICATION_STATE>(502)), gate_(static_cast<GUI::widget*>(this))
{
}

// Runs before the members are destroyed, so the scene is emptied while the nodes in shown_ still
// exist.
gwInsertionDirection::~gwInsertionDirection() { scene.clear(); }

bool gwInsertionDirection::findStepWidgets()
{
    const std::string& p = widgetPrefix();
    findWidget<GUI::widget>(p + "gWidgetgroupTools");
    findWidget<GUI::widget>(p + "gWidgetgroup");
    findWidget<GUI::widget>(p + "gToolbox");
    findWidget<GUI::widget>(p + "gOIwidgetgroup0");
    label_ = findWidget<GUI::label>(p + "gLabel");
    setCurrent_ = findWidget<GUI::button>(p + "gInsDirSetCurrentDir");
    const char* axes[3] = {"gInsDirX", "gInsDirY", "gInsDirZ"};
    for (int i = 0; i < 3; ++i)
        components_[std::size_t(i)] = findWidget<GUI::label>(p + axes[i]);
    for (int i = 0; i < legendLevels; ++i) {
        findWidget<GUI::widget>(p + "gOIsupportPanel" + std::to_string(i));
        legend_[std::size_t(i)] = findWidget<GUI::label>(p + "gOIlabel" + std::to_string(i));
    }
    // Checked once after all lookups and before the button is bound, so no click is attached when
    // a widget is missing.
    if (!missing_.empty())
        return false;
    bindClick<&gwInsertionDirection::onViewClick>(setCurrent_, this);
    addCommand(setCurrent_);
    return true;
}

bool gwInsertionDirection::widgetsInit()
{
    // The gate is put between the view's root and the scene's root. Both nodes are detached from
    // their former parents first, then linked again from the bottom up.
    if (getSceneView() != nullptr && scene.init(this, 0)) {
        scene.root().disconnect();
        gate_.disconnect();
        scene.root().connect(&gate_, false);
        gate_.connect(&getSceneView()->root(), false);
    }
    return gwStepWindow::widgetsInit();
}

void gwInsertionDirection::setGuiLanguage()
{
    if (setCurrent_ != nullptr)
        setCurrent_->setToolTip(text(toolTipText));
    refreshLabels();
}

void gwInsertionDirection::refreshLabels()
{
    // setGuiLanguage and resetStep also come here, possibly before the widgets have been found.
    if (label_ == nullptr)
        return;
    wstring crowns;
    for (int i : selection) {
        const toothRef& t = teeth_[std::size_t(i)];
        // In Mode 1 the bare position is shown, otherwise the FDI number worked out from jaw and
        // position. An empty selection leaves an empty caption.
        const unsigned n = job != nullptr && job->Mode == 1
                               ? t.position
                               : workSheet::getCrownNumber(static_cast<workSheet::CROWN_SET>(t.jaw),
                                                           applicationSettingsInterface::CROWN_NUMERATION_FDI, t.position);
        crowns += (crowns.empty() ? u"" : u", ") + GUI::widen(std::to_string(n));
    }
    label_->setCaption(crowns, true);
}

// Prepares the step as well as testing it: it fills teeth_ and gives default directions to the
// working copies. A refusal runs onNew again, so a partly filled state is not kept.
bool gwInsertionDirection::itsPossibleToShow(bool report)
{
    onNew();
    bool ok = job != nullptr;
    if (ok) {
        bool empty = true;
        // Stops at the first occupied slot. The job is cloned only into a wholly empty working
        // treatment, so directions already set there survive a return to the step.
        for (std::uint64_t jaw = 0; jaw < 2 && empty; ++jaw)
            for (std::uint64_t p = 0; p < 16 && empty; ++p)
                empty = workingTreatment.tooth(jaw, p)->isNull();
        if (empty)
            job->cloneTo(&workingTreatment);
        // Jaw 0 comes before jaw 1 and positions ascend. This becomes the order of teeth_, which
        // Next and Previous follow.
        for (std::uint32_t jaw = 0; jaw < 2 && ok; ++jaw)
            for (std::uint32_t p = 0; p < 16 && ok; ++p) {
                toothTreatment* t = job->tooth(jaw, p);
                if (!handlesTooth(*t))
                    continue;
                // A tooth without its line or its crown bottom cannot be given a direction.
                const bool hasBottom = !t->CrownBottom.meshes.empty() && t->CrownBottom.meshes[0].fn() > 0;
                if (t->marginline.controlPoints.empty() || !hasBottom) {
                    // When both are absent, the message names the crown bottom.
                    std::printf("gwInsertionDirection::itsPossibleToShow tooth %u,%u has no %s\n", jaw, p,
                                hasBottom ? "margin line" : "crown bottom");
                    // The break leaves only the inner loop; clearing ok ends the outer one too.
                    ok = false;
                    break;
                }
                teeth_.push_back({jaw, p});
                toothTreatment* w = workingTreatment.tooth(jaw, p);
                // A zero vector counts as not yet set and becomes +Y for jaw 0 or -Y for jaw 1.
                // Any other stored direction is kept.
                if (w->insertionDirection == point3<float>(0, 0, 0))
                    w->insertionDirection = jaw == 0 ? point3<float>(0, 1, 0) : point3<float>(0, -1, 0);
            }
    }
    // A job with no tooth for this step is refused like a tooth with missing data.
    if (ok && !teeth_.empty()) {
        current_ = 0;
        return true;
    }
    onNew();
    if (report) {
        inform(nothingToDoText);
        if (container != nullptr)
            requestState(container->getMyCancelState());
    }
    refresh();
    return false;
}

void gwInsertionDirection::show()
{
    gwAppWindowInterface::show();
    if (selection.empty()) {
        if (!itsPossibleToShow(true))
            return;
        selection = {0};
        legendValues.clear();
        legendColours.clear();
        MESH::ALGO::MEASUREMENT::distance::getColor(90, 0, CORE::color(255, 60, 60, 255), legendValues, legendColours, 90);
        // Only the colours are reversed, not the values, so the pairing flips: with three entries,
        // the first value takes the third colour.
        std::reverse(legendColours.begin(), legendColours.end());
        for (std::size_t i = 0; i < legend_.size() && i < legendValues.size(); ++i)
            legend_[i]->setCaption(GUI::widen(std::to_string(int(std::lround(legendValues[i])))) + u" °", true);
    }
    current_ = std::size_t(selection.front());
    // The meshes must exist before setDirection, which paints them.
    showSelected();
    // setDirection writes to the whole selection, so showing several teeth gives them all the
    // direction of the first one selected.
    setDirection(workingTooth(std::size_t(selection.front()))->insertionDirection);
    frameSelected();
    setGuiLanguage();
    if (container != nullptr)
        container->refreshGui();
    refreshCommands();
}

void gwInsertionDirection::showSelected()
{
    // The scene received plain pointers to nodes owned by shown_, so it is cleared before they are
    // destroyed.
    scene.clear();
    shown_.clear();
    for (int i : selection) {
        const toothRef& t = teeth_[std::size_t(i)];
        auto mesh = std::make_unique<editMeshNode>(job->tooth(t.jaw, t.position)->CrownBottom.meshes[0]);
        // setDirection reads the vertex normals to find undercuts, so they are computed here.
        mesh->getEditMesh()->computeNormals(true);
        scene.addModelFromMesh(COMMON::displaySG::MESH_PREPARATION, static_cast<workSheet::CROWN_SET>(t.jaw),
                               scene.getSize(COMMON::displaySG::MESH_PREPARATION, static_cast<workSheet::CROWN_SET>(t.jaw)),
                               mesh.get(), 0, 0, false);
        shown_.push_back(std::move(mesh));
    }
}

void gwInsertionDirection::frameSelected()
{
    GUI::sceneView* view = getSceneView();
    if (view == nullptr || shown_.empty())
        return;
    MESH::meshBox box;
    for (const auto& m : shown_) {
        const MESH::meshBox b = m->getEditMesh()->computeBoundingBox();
        box.min = point3<float>(std::min(box.min.x, b.min.x), std::min(box.min.y, b.min.y), std::min(box.min.z, b.min.z));
        box.max = point3<float>(std::max(box.max.x, b.max.x), std::max(box.max.y, b.max.y), std::max(box.max.z, b.max.z));
    }
    // Aims at the middle of the joint box with 0.6 of its diagonal, but at least 5: a diagonal of
    // 20 gives 12, one of 6 gives 5 instead of 3.6.
    view->frame((box.min + box.max) * 0.5f, std::max((box.max - box.min).length() * 0.6f, 5.0f));
}

void gwInsertionDirection::setDirection(point3<float> d)
{
    const float l = d.length();
    // Rejects a zero vector, which viewDirection returns without a view, and also NaN, since the
    // comparison is negated.
    if (!(l > 0.0f) || selection.empty())
        return;
    d = d * (1.0f / l);
    const char16_t* names[3] = {u"X: ", u"Y: ", u"Z: "};
    const float values[3] = {d.x, d.y, d.z};
    for (int i = 0; i < 3; ++i)
        if (components_[std::size_t(i)] != nullptr)
            components_[std::size_t(i)]->setCaption(wstring(names[i]) + number(values[i]), true);
    for (std::size_t k = 0; k < selection.size(); ++k) {
        workingTooth(std::size_t(selection[k]))->insertionDirection = d;
        // The direction is already stored at this point; only the painting needs a mesh.
        if (k >= shown_.size())
            continue;
        // Undercut: surface that faces away from the crown coming along d;
        // coloured by its angle with the legend.
        MESH::editMesh& m = *shown_[k]->getEditMesh();
        for (ulong32 v = 0; v < m.vn(); ++v) {
            // Rounding can push the dot product slightly past 1, where asin would give NaN.
            const float along = std::clamp(m.vNor(v).dot(d), -1.0f, 1.0f);
            // This is the angle between the surface and d: a dot product of 0.5 gives 30 degrees,
            // and a normal along d gives 90. Surface with no component along d gets -1 and keeps
            // the free colour.
            const float angle = along > 0.0f ? std::asin(along) * 57.2957795f : -1.0f;
            CORE::color c = freeColour;
            // The last entry whose value is reached wins. With values 0, 15, 30 and 45, an angle
            // of 32 takes the third colour.
            for (std::size_t i = 0; i < legendValues.size() && i < legendColours.size(); ++i)
                if (angle > 0.0f && angle >= legendValues[i])
                    c = legendColours[i];
            m.vCol(v, 0) = {c.r, c.g, c.b, 255};
        }
        m.setVertexColorsAreUpdatedFlag(true);
        shown_[k]->invalidateRenderData();
    }
    refreshLabels();
    refresh();
}

// Counts painted vertices by colour, so the result reflects the last setDirection and is 0 when
// nothing is shown. A legend colour equal to freeColour would not be counted.
std::size_t gwInsertionDirection::undercutVertices() const
{
    std::size_t n = 0;
    for (const auto& mesh : shown_) {
        const MESH::editMesh& m = *mesh->getEditMesh();
        for (ulong32 v = 0; v < m.vn(); ++v) {
            const auto& c = m.vCol(v, 0);
            n += (c.r != freeColour.r || c.g != freeColour.g || c.b != freeColour.b) ? 1 : 0;
        }
    }
    return n;
}

point3<float> gwInsertionDirection::viewDirection() const
{
    const GUI::sceneView* view = getSceneView();
    if (view == nullptr)
        return {0, 0, 0};
    // From the eye towards the centre.
    return view->eyeDirection() * -1.0f;
}

void gwInsertionDirection::onViewClick(const SYSTEM::INPUT::inputEvent*)
{
    if (isBusy())
        return;
    setDirection(viewDirection());
}

// Without ctrl the tooth replaces the selection; with ctrl it is added or removed. An added tooth
// goes to the back, so the front one still supplies the direction when the step is shown.
bool gwInsertionDirection::selectTooth(std::size_t index, bool ctrl)
{
    if (index >= teeth_.size())
        return false;
    const int i = int(index);
    auto at = std::find(selection.begin(), selection.end(), i);
    if (!ctrl) {
        selection = {i};
    } else if (at != selection.end()) {
        // The last selected tooth cannot be removed, because show takes an empty selection for a
        // first entry and would start over.
        if (selection.size() > 1)
            selection.erase(at);
    } else {
        selection.push_back(i);
    }
    requestState(getStepState());
    return true;
}

void gwInsertionDirection::onNext(const SYSTEM::INPUT::inputEvent* event)
{
    if (isBusy() || selection.empty())
        return;
    // Continues from the highest selected index: with four teeth, a selection of 0 and 2 becomes 3
    // alone.
    const int last = *std::max_element(selection.begin(), selection.end());
    if (std::size_t(last + 1) < teeth_.size()) {
        selection = {last + 1};
        requestState(getStepState());
        return;
    }
    // The frame finishes the step from its last tooth.
    current_ = teeth_.size() - 1;
    gwStepWindow::onNext(event);
}

void gwInsertionDirection::onPrev(const SYSTEM::INPUT::inputEvent* event)
{
    if (isBusy() || selection.empty())
        return;
    // Mirrors onNext from the lowest index: 1 and 3 become 0 alone. With tooth 0 selected, the
    // base class handles the step back.
    const int first = *std::min_element(selection.begin(), selection.end());
    if (first - 1 >= 0) {
        selection = {first - 1};
        requestState(getStepState());
        return;
    }
    current_ = 0;
    gwStepWindow::onPrev(event);
}

void gwInsertionDirection::resetStep()
{
    // Emptying the selection makes the next show run the check again and start from the first
    // tooth.
    selection.clear();
    scene.clear();
    shown_.clear();
    refreshLabels();
}

gwWizardContainerInsertionDirection::gwWizardContainerInsertionDirection(SYSTEM::winBase* parent, treatment* job_,
                                                                         CAM::trackballNode* camera)
    : gwStepContainer(parent, job_, camera, "gwWizardContainerInsertionDirection", gwInsertionDirection::titleText)
{
}

std::unique_ptr<gwStepWindow> gwWizardContainerInsertionDirection::createWindow()
{
    return std::make_unique<gwInsertionDirection>(this, getTrackball(), job);
}

} // namespace NUX::PONTICA
