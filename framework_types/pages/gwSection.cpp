/*
 * Cuts the scene's models with a plane across the y axis, draws the cut with the plane's frame,
 * and stores chosen cuts as numbered sections. Position changes, a change of crown set and showing
 * the page all lead to updateSection, which refills outlines and width_ through planeSection and
 * then refreshes the labels. keepSection reads those results, so it stores the cut of the last
 * update. Two small classes follow: a page that counts how often it is shown, and the container
 * that builds the section page and hands it the scene view.
 */
#include "framework_types/pages/gwSection.h"

#include "framework_types/applicationInterface.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/delegateStub.h"

#include <algorithm>
#include <cfloat>

namespace NUX::COMMON {

namespace {
constexpr int titleText = 9324;
constexpr int widthText = 9335;
constexpr int missText = 9326;
constexpr int keptText = 9336;
constexpr int positionText = 9327;
using point3f = MATH::point3<float>;
} // namespace

// Walks the faces and turns each one the plane crosses into two points, entered one after the
// other with their face number. The result is a set of loose segments in face order, not a
// connected line. The returned width is the extent of the points along across, which must have
// length 1 for the width to be in the mesh's units.
float planeSection(const MESH::EDITING::editMeshNode& node, const MATH::plane3<float>& plane, const point3f& across,
                   MESH::EDITING::MODIFIER::polylineDescriptor& outline)
{
    outline.clear();
    float lo = FLT_MAX, hi = -FLT_MAX;
    const MESH::editMesh& m = *node.getEditMesh();
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        const ulong32 n = m.fVNum(f);
        int found = 0;
        for (ulong32 k = 0; k < n && found < 2; ++k) {
            const point3f a = m.vPos(m.fV(f, k)), b = m.vPos(m.fV(f, (k + 1) % n));
            const float da = plane.signedDistance(a), db = plane.signedDistance(b);
            // A distance of exactly 0 counts as the positive side. With corners at 0, -1 and 2
            // just the edges 0 to -1 and -1 to 2 cross, so a plane through a corner still gives
            // two points and not three. Past this test da and db differ, and the division below
            // never has a zero divisor.
            if ((da < 0.0f) == (db < 0.0f))
                continue;
            // With da = -1 and db = 3 the factor is -1 / -4 = 0.25, a quarter of the way from a to
            // b.
            const point3f q = a + (b - a) * (da / (da - db));
            outline.controlPoints.emplace_back(q, f, 0u);
            lo = std::min(lo, q.dot(across));
            hi = std::max(hi, q.dot(across));
            ++found;
        }
        // Points must stay in pairs, because updateSection ends a segment at each odd index.
        if (found == 1)
            outline.controlPoints.pop_back();
    }
    // Without a crossing lo and hi keep their starting values, with hi below lo, and the width is
    // 0.
    return hi > lo ? hi - lo : 0.0f;
}

gwSection::gwSection(SYSTEM::winBase* parent, CAM::trackballNode* trackball, const std::string& name_, ulong32 state)
    : gwDisplaySG(parent, trackball, name_, state)
{
    overlayLight_.set(false, false);
    line_.lineColor = lineColour.cV();
    frame_.lineColor = CORE::color(120, 170, 255, 255);
}

// The overlay nodes are taken out of the scene graph before they are destroyed, so no connection
// to them is left behind.
gwSection::~gwSection()
{
    line_.disconnect();
    frame_.disconnect();
    overlayLight_.disconnect();
    overlayDepth_.disconnect();
}

bool gwSection::widgetsInit()
{
    if (!loadDescriptor("gwSection", prefix()))
        return false;
    missing_.clear();
    auto* panel = findWidget<GUI::panel>(prefix() + "gPanel");
    info_ = findWidget<GUI::label>(prefix() + "gInfo");
    kept_ = findWidget<GUI::label>(prefix() + "gKept");
    keep_ = findWidget<GUI::button>(prefix() + "gKeep");
    if (!reportMissing("gwSection"))
        return false;
    if (!position_.widgetInit(prefix() + "gPosition", getGui(), frameworkApplication())) {
        missing_.push_back(prefix() + "gPosition");
        return reportMissing("gwSection");
    }
    adoptWidget(panel, position_.container);
    position_.showSlider(true, true);
    // The range is in place before the first value is set, and the delegate comes last, so this
    // setup does not run onPosition.
    position_.minimum = -60.0f, position_.maximum = 60.0f, position_.step = 0.5f, position_.defaultValue = 0.0f;
    position_.setValue(0.0f, false);
    position_.valueChangeDelegate = SYSTEM::sharedPointer<SYSTEM::delegate>(
        new SYSTEM::delegate(this, SYSTEM::stubOf<&gwSection::onPosition>));
    bindClick<&gwSection::onKeep>(keep_, this);
    // The page takes the column's width, so that its filling widgets (the
    // width line, the input's caption and slider) are not squeezed.
    widgetLayout.setWidthSizeLayout(GUI::layout::SIZE_FILL, 0.0f, true);
    const bool ok = gwDisplaySG::widgetsInit();
    // Lines and frame hang under overlayLight_, that under overlayDepth_, and that under the scene
    // root. Moving overlayDepth_ therefore moves the whole overlay, which updateSection relies on.
    overlayDepth_.connect(&scene.root(), false);
    overlayLight_.connect(&overlayDepth_, false);
    line_.connect(&overlayLight_, false);
    frame_.connect(&overlayLight_, false);
    setGuiLanguage();
    return ok;
}

void gwSection::setGuiLanguage()
{
    position_.setCaption(text(positionText));
    showInfo();
}

void gwSection::draw() {}
void gwSection::onLastMileRender() {}

// Cuts anew each time the page appears, since the models may have changed while it was hidden.
void gwSection::show()
{
    gwDisplaySG::show();
    updateSection();
}

void gwSection::onNew()
{
    gwDisplaySG::onNew();
    for (auto& o : outlines)
        o.clear();
    sections.clear();
    width_ = 0.0f;
    position_.onNew();
    // Empty point lists remove the drawn cut and frame, which would otherwise stay until the next
    // updateSection.
    line_.init({}, {}, {}, false);
    frame_.init({}, {}, {}, false);
    showInfo();
}

void gwSection::onShowIndexChange(unsigned int, workSheet::CROWN_SET set)
{
    // Stored before the update, which measures the width for the chosen set only.
    crownSet = set;
    updateSection();
}

void gwSection::onPosition() { updateSection(); }

// Cuts the models of each jaw in outlines, measures the chosen one and rebuilds the overlay.
// Returns true only if the chosen jaw gave a width above 0; the other jaw may have been cut even
// when the result is false.
bool gwSection::updateSection()
{
    // The plane passes through (0, position, 0) with its normal along y, so signed distances are
    // plain differences in y.
    plane = MATH::plane3<float>::fromPointNormal(point3f(0.0f, position_.getValue(), 0.0f), point3f(0.0f, 1.0f, 0.0f));
    width_ = 0.0f;
    std::vector<point3f> points;
    std::vector<std::size_t> gaps;
    float lowX = FLT_MAX, highX = -FLT_MAX, lowZ = FLT_MAX, highZ = -FLT_MAX;
    for (std::size_t jaw = 0; jaw < outlines.size(); ++jaw) {
        outlines[jaw].clear();
        for (const MESH::EDITING::editMeshNode* m :
             scene.getMesh(displaySG::MESH_MODEL, static_cast<workSheet::CROWN_SET>(jaw))) {
            // Boxes of all the jaws' models count, whichever is measured, so the frame spans
            // everything shown. No y limits are needed, as the frame lies at one y.
            const auto box = m->getEditMesh()->computeBoundingBox();
            lowX = std::min(lowX, box.min.x), highX = std::max(highX, box.max.x);
            lowZ = std::min(lowZ, box.min.z), highZ = std::max(highZ, box.max.z);
            MESH::EDITING::MODIFIER::polylineDescriptor piece;
            const float w = planeSection(*m, plane, point3f(1.0f, 0.0f, 0.0f), piece);
            // The widest single model counts, not the sum: widths of 12 and 9 give 12.
            if (jaw == getCrownSet())
                width_ = std::max(width_, w);
            for (std::size_t i = 0; i < piece.controlPoints.size(); ++i) {
                outlines[jaw].controlPoints.push_back(piece.controlPoints[i]);
                points.push_back(piece.controlPoints[i].position);
                // A point left out after each pair breaks the line between segments.
                if (i % 2 == 1) {
                    points.push_back(piece.controlPoints[i].position);
                    gaps.push_back(points.size() - 1);
                }
            }
        }
    }
    // The cut's segments, drawn as pairs of points.
    std::vector<std::uint8_t> mask(points.size(), 1);
    // Segments AB and CD give the points A B B C D D with gaps at 2 and 5, so the mask is 1 1 0 1
    // 1 0 and no line runs from B to C.
    for (std::size_t g : gaps)
        mask[g] = 0;
    line_.lineColor = lineColour.cV();
    line_.init(points, mask, {}, false);
    // Drawn after the models (the last child of the scene), since the lines
    // do not take part in the depth test and the models would cover them.
    overlayDepth_.disconnect();
    overlayDepth_.connect(&scene.root(), false);
    // The plane's outline, a little larger than the models across and up.
    if (lowX <= highX) {
        // A box from -20 to 20 in x gives a frame from -23 to 23.
        const float y = position_.getValue(), margin = 3.0f;
        frame_.init({point3f(lowX - margin, y, lowZ - margin), point3f(highX + margin, y, lowZ - margin),
                     point3f(highX + margin, y, highZ + margin), point3f(lowX - margin, y, highZ + margin)},
                    {}, {}, true);
    } else {
        // Without models the limits keep their starting values, lowX above highX, and the frame is
        // emptied.
        frame_.init({}, {}, {}, false);
    }
    showInfo();
    return width_ > 0.0f;
}

// Stores the chosen jaw's current outline as a new item, or returns false if the plane misses that
// jaw. Each successful call adds an item, even at an unchanged position.
bool gwSection::keepSection()
{
    if (outlines[getCrownSet()].controlPoints.empty())
        return false;
    sectionDescriptor::sectionItem item;
    // One above the last key, not the number of items: with keys 0 and 2 the size would give 2 and
    // overwrite an item, while this gives 3. The name counts from 1, so that item is called 4.
    const std::uint32_t key = sections.items.empty() ? 0u : sections.items.rbegin()->first + 1;
    item.name = text(titleText) + u" " + GUI::widen(std::to_string(key + 1));
    item.value0 = static_cast<std::int32_t>(getCrownSet());
    // The position is stored in hundredths as a whole number, so 12.5 becomes 1250; the cast drops
    // what is finer.
    item.value1 = static_cast<std::int32_t>(position_.getValue() * 100.0f);
    item.polyline = outlines[getCrownSet()];
    sections.items[key] = item;
    showInfo();
    return true;
}

void gwSection::onKeep(const SYSTEM::INPUT::inputEvent*) { keepSection(); }
// Next keeps the current cut as the button does; if there is none, the false result is ignored and
// nothing is added.
void gwSection::onNext(const SYSTEM::INPUT::inputEvent*) { keepSection(); }

void gwSection::showInfo()
{
    // Either label may still be null before widgetsInit has found it. A width of 0 shows the text
    // for a miss instead of a number.
    if (info_ != nullptr)
        info_->setCaption(width_ > 0.0f ? text(widthText) + u" " + millimetreText(width_) : text(missText), true);
    if (kept_ != nullptr)
        kept_->setCaption(text(keptText) + u" " + GUI::widen(std::to_string(sections.items.size())), true);
}

// ---- gwSectionMain

gwSectionMain::gwSectionMain(SYSTEM::winBase* parent, CAM::trackballNode* trackball)
    : gwAppWindowInterface(parent, trackball, CAM_MODE_TRACKBALL)
{
}

bool gwSectionMain::init() { return gwAppWindowInterface::init(); }
void gwSectionMain::setGuiLanguage() {}
void gwSectionMain::resizeUpdate() { gwAppWindowInterface::resizeUpdate(); }

void gwSectionMain::show()
{
    gwAppWindowInterface::show();
    ++shown;
}

void gwSectionMain::onNew() { shown = 0; }

// ---- gwWizardContainerSection

gwWizardContainerSection::gwWizardContainerSection(SYSTEM::winBase* parent, const std::string& name,
                                                   CAM::trackballNode* trackball)
    : gwWizardContainer(parent, name, trackball)
{
}

gwWizardContainerSection::~gwWizardContainerSection() = default;

// Copies the base part and the opening count. page_ stays this container's own, since a unique_ptr
// cannot be copied and the page points back to its container.
gwWizardContainerSection& gwWizardContainerSection::operator=(const gwWizardContainerSection& other)
{
    gwWizardContainer::operator=(other);
    opened_ = other.opened_;
    return *this;
}

bool gwWizardContainerSection::widgetsInit()
{
    page_ = std::make_unique<gwSection>(this, getTrackball(), getName() + "Page", getMyState());
    page_->container = this;
    // The page gets the view before its widgets are set up, as they are built together with its
    // scene.
    page_->setSceneView(getSceneView());
    return widgetsInitWithPage(*page_, titleText);
}

void gwWizardContainerSection::setGuiLanguage() { gwWizardContainer::setGuiLanguage(); }

void gwWizardContainerSection::show()
{
    gwWizardContainer::show();
    ++opened_;
}

void gwWizardContainerSection::onNew()
{
    gwWizardContainer::onNew();
    opened_ = 0;
}

} // namespace NUX::COMMON
