#include "virtual_base/virtualBaseComputation.h"

#include "testing/archGenerator.h"
#include "testing/editMeshFixture.h"
#include "engine_types/io/xmlNode.h"
#include "testing/exactMeshCheck.h"
#include "virtual_base/baseJoin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

using namespace NUX::ORTHOENGINE;
using NUX::MESH::EDITING::editMeshNode;
using p3 = NUX::MATH::point3<float>;
using vbc = virtualBaseComputation;

namespace {

editMeshNode toNode(const NUX::fixtures::fixtureMesh& f)
{
    std::vector<p3> points;
    for (const auto& v : f.vertices) points.push_back({v.x, v.y, v.z});
    prismFaces faces;
    for (const auto& t : f.faces) faces.push_back({t[0], t[1], t[2]});
    editMeshNode node;
    loadMeshFromPointsAndPolygons(node, points, faces);
    return node;
}

// A scanned arch pair, small enough for many rebuilds.
struct archPair {
    editMeshNode upper, lower;
    archPair()
    {
        NUX::fixtures::archParams params;
        params.kind = NUX::fixtures::archKind::scan;
        params.targetTriangles = 6000;
        NUX::fixtures::archGenerator gen(params);
        upper = toNode(gen.arch(NUX::fixtures::jaw::upper).mesh);
        lower = toNode(gen.arch(NUX::fixtures::jaw::lower).mesh);
    }
};

const archPair& arches()
{
    static const archPair pair;
    return pair;
}

std::unique_ptr<vbc> makeComputation()
{
    return std::make_unique<vbc>(&arches().upper, &arches().lower);
}

NUX::fixtures::exactMeshReport closedCheck(const vbc& c, unsigned jaw)
{
    editMeshNode model;
    std::string why;
    EXPECT_TRUE(c.buildClosedModel(jaw, model, &why)) << why;
    return NUX::fixtures::exactCheck(NUX::fixtures::asWritten(*model.getEditMesh()));
}

} // namespace

TEST(virtualBaseComputation, FittedBasesAreValidAndTheirModelsClosed)
{
    auto c = makeComputation();
    for (unsigned jaw : {0u, 1u}) {
        baseDescriptor d = *c->baseDescriptors[jaw];
        EXPECT_TRUE(jaw == 0 ? c->tryUpBase(c->upParameters, d) : c->tryDownBase(c->downParameters, d)) << jaw;
        EXPECT_FALSE(c->borderPolylines[jaw]->controlPoints.empty());
        const auto report = closedCheck(*c, jaw);
        EXPECT_TRUE(report.sound()) << jaw << ": " << report;
    }
}

namespace {

using NUX::MESH::EDITING::ray3f;

ray3f rayThrough(const p3& target, const p3& from)
{
    ray3f r;
    const p3 d = (target - from).normalized();
    r.origin[0] = from.x, r.origin[1] = from.y, r.origin[2] = from.z;
    r.direction[0] = d.x, r.direction[1] = d.y, r.direction[2] = d.z;
    return r;
}

// A ray that reaches `p` from beyond the jaw's base plane, slanted so that it
// passes the other jaw's editors far away.
ray3f jawRay(unsigned jaw, const p3& p)
{
    const p3 away = jaw == 0 ? p3(0.3f, 0.2f, 1.0f) : p3(0.3f, 0.2f, -1.0f);
    return rayThrough(p, p + away * 100.0f);
}

// Drags outline point k of the jaw by `move` with the mouse, through the
// computation's routing.
void dragPoint(vbc& c, unsigned jaw, int k, const p3& move)
{
    const p3 at = c.shapeModifiers[jaw]->controlPointPosition(k);
    ray3f r = jawRay(jaw, at);
    c.onMouseDragEnter(0, 0, r);
    ray3f to = jawRay(jaw, at + move);
    c.onMouseDrag(0, 0, to);
    c.onMouseDragLeave(0, 0, to);
}

struct values {
    float width, backY, rearDepth, middleDepth;
};
values of(const baseParameterGroup& g) { return {g.width.cV(), g.backY.cV(), g.rearDepth.cV(), g.middleDepth.cV()}; }

// Counts the events the routing hands to a child placed after the editors.
class spy : public NUX::MESH::EDITING::MANIPULATOR::manipulator {
public:
    using manipulator::onMouseDrag;
    using manipulator::onMouseDragEnter;
    using manipulator::onMouseDragLeave;
    void onMouseDragEnter(int, int, ray3f&) override { ++enters; }
    void onMouseDrag(int, int, ray3f&) override { ++drags; }
    void onMouseDragLeave(int, int, ray3f&) override { ++leaves; }
    int enters = 0, drags = 0, leaves = 0;
};

} // namespace

TEST(virtualBaseComputation, DraggedOutlinePointsSetTheParametersOfBothJaws)
{
    struct row {
        unsigned jaw;
        int point;
        p3 move;
        values change; // expected change of the dragged jaw's values
    };
    const row rows[] = {
        {0, 3, {3, 0, 0}, {6, 0, 0, 0}},     // back corner out: wider
        {0, 4, {-2, 0, 0}, {4, 0, 0, 0}},    // its mirror image
        {0, 3, {0, -2, 0}, {0, -2, 0, 0}},   // back edge moved back
        {0, 2, {0, -2, 0}, {0, 0, -2, 2}},   // middle corner: rear shorter, middle longer
        {0, 1, {0, 3, 0}, {0, 0, 0, 3}},     // front corner forward
        {1, 5, {0, 2, 0}, {0, 0, 2, -2}},    // lower jaw's middle corner
        {1, 6, {0, 3, 0}, {0, 0, 0, 3}},     // lower jaw's front corner
    };
    for (const row& r : rows) {
        auto c = makeComputation();
        const values before = of(c->parameters(r.jaw));
        dragPoint(*c, r.jaw, r.point, r.move);
        const values after = of(c->parameters(r.jaw));
        const std::string at = "jaw " + std::to_string(r.jaw) + " point " + std::to_string(r.point);
        EXPECT_NEAR(after.width - before.width, r.change.width, 1e-3) << at;
        EXPECT_NEAR(after.backY - before.backY, r.change.backY, 1e-3) << at;
        EXPECT_NEAR(after.rearDepth - before.rearDepth, r.change.rearDepth, 1e-3) << at;
        EXPECT_NEAR(after.middleDepth - before.middleDepth, r.change.middleDepth, 1e-3) << at;
        // The other jaw follows; the descriptors and the outline editors show the new outline.
        const values other = of(c->parameters(1 - r.jaw));
        EXPECT_EQ(other.width, after.width) << at;
        EXPECT_EQ(other.backY, after.backY) << at;
        EXPECT_EQ(other.rearDepth, after.rearDepth) << at;
        EXPECT_EQ(other.middleDepth, after.middleDepth) << at;
        for (unsigned jaw : {0u, 1u}) {
            EXPECT_EQ(c->baseDescriptors[jaw]->width, after.width) << at;
            std::vector<p3> outline;
            c->baseDescriptors[jaw]->computeOutline(outline);
            for (int k = 0; k < 7; ++k) {
                const p3 shown = c->shapeModifiers[jaw]->controlPointPosition(k);
                EXPECT_NEAR(shown.x, outline[std::size_t(k)].x, 1e-3) << at << " jaw " << jaw << " point " << k;
                EXPECT_NEAR(shown.y, outline[std::size_t(k)].y, 1e-3) << at << " jaw " << jaw << " point " << k;
            }
            const auto report = closedCheck(*c, jaw);
            EXPECT_TRUE(report.sound()) << at << " jaw " << jaw << ": " << report;
        }
        EXPECT_EQ(c->undoStack().undoSize.cV(), 2u) << at; // the start and this step
    }
}

TEST(virtualBaseComputation, RefusedOutlineStepsChangeNothing)
{
    auto c = makeComputation();
    const auto before = c->currentState();
    const p3 corner = c->shapeModifiers[0]->controlPointPosition(3);
    dragPoint(*c, 0, 3, {200, 0, 0}); // far wider than the widest base
    EXPECT_TRUE(c->currentState() == before);
    EXPECT_EQ(c->shapeModifiers[0]->controlPointPosition(3), corner);
    dragPoint(*c, 0, 3, {0, 30, 0}); // the back edge across the arches
    EXPECT_TRUE(c->currentState() == before);
    // The lower jaw's apex is locked.
    dragPoint(*c, 1, 0, {0, 5, 0});
    EXPECT_TRUE(c->currentState() == before);
    EXPECT_EQ(c->undoStack().undoSize.cV(), 1u);
}

TEST(virtualBaseComputation, AStepEitherJawRefusesIsRefusedForBoth)
{
    // Pulling the upper front corners back: the straight upper outline keeps
    // the arches inside longer than the rounded lower one does.
    int ownOnly = 0;
    for (float back = 2; back <= 30; back += 2) {
        auto c = makeComputation();
        baseParameterGroup trial = c->upParameters;
        trial.middleDepth.V() -= back;
        upBaseDescriptor ownTrial;
        downBaseDescriptor otherTrial;
        baseParameterGroup mirrored;
        mirrored.assignMirrored(trial);
        const bool own = c->tryUpBase(trial, ownTrial), other = c->tryDownBase(mirrored, otherTrial);
        const values before = of(c->upParameters);
        dragPoint(*c, 0, 1, {0, -back, 0});
        const bool applied = of(c->upParameters).middleDepth != before.middleDepth;
        EXPECT_EQ(applied, own && other) << back << " own " << own << " other " << other;
        ownOnly += own && !other ? 1 : 0;
        if (!applied) {
            EXPECT_EQ(c->shapeModifiers[0]->controlPointPosition(1).y, c->baseDescriptors[0]->points[1].y);
        }
    }
    EXPECT_GT(ownOnly, 0) << "no step that only the other jaw refuses";
}

TEST(virtualBaseComputation, OutlineValidityBoundaries)
{
    auto c = makeComputation();
    c->checkModelPointsInside = false;
    c->minWidth = 0;
    c->referenceBackY = -20;
    struct row {
        const char* what;
        float width, rearDepth, middleDepth, backY;
        bool valid;
    };
    const row rows[] = {
        {"front corners 10 apart", 10, 20, 60, -20, true},
        {"front corners closer than 10", 9.9f, 20, 60, -20, false},
        {"rear just under 0.7 middle", 60, 41.9f, 60, -20, true},
        {"rear at 0.7 middle", 60, 42, 60, -20, false},
        {"back 15 behind the reference", 60, 20, 60, -5, true},
        {"back 15.5 behind the reference", 60, 20, 60, -4.5f, false},
        {"back 50 before the reference", 60, 20, 60, -70, true},
        {"back 50.5 before the reference", 60, 20, 60, -70.5f, false},
        {"middle below its least", 60, 2, 9.5f, -20, false},
    };
    for (const row& r : rows) {
        upBaseDescriptor d;
        d.width = r.width, d.rearDepth = r.rearDepth, d.middleDepth = r.middleDepth, d.backY = r.backY;
        EXPECT_EQ(c->isOutlineValid(0, d, {}), r.valid) << r.what;
    }
    // With the point test, a point outside the inset outline refuses it.
    c->checkModelPointsInside = true;
    upBaseDescriptor d;
    d.width = 60, d.rearDepth = 20, d.middleDepth = 60, d.backY = -20;
    EXPECT_TRUE(c->isOutlineValid(0, d, {{0, 0, 0}, {28, -10, 0}}));
    EXPECT_FALSE(c->isOutlineValid(0, d, {{0, 0, 0}, {29.5f, -10, 0}}));
}

TEST(virtualBaseComputation, HeightIsClampedByTheBorderAndTheLimits)
{
    auto c = makeComputation();
    c->heightFloor = 15, c->minHeight = 20, c->maxHeight = 90;
    auto& upper = c->borderPolylines[0]->controlPoints;
    auto& lower = c->borderPolylines[1]->controlPoints;
    for (auto& p : upper) p.position.z = 12;
    for (auto& p : lower) p.position.z = -12;
    lower.front().position.z = -20; // reaches |z| 20: at least 45
    float h = 30;
    c->clampBaseHeight(h);
    EXPECT_EQ(h, 45);
    h = 60;
    c->clampBaseHeight(h);
    EXPECT_EQ(h, 60);
    c->maxHeight = 40; // the upper limit wins
    h = 30;
    c->clampBaseHeight(h);
    EXPECT_EQ(h, 40);
    upper.clear(), lower.clear();
    c->maxHeight = 90;
    h = 5;
    c->clampBaseHeight(h);
    EXPECT_EQ(h, 20);
}

TEST(virtualBaseComputation, ParameterGroupsAndPresetHeight)
{
    baseParameterGroup source;
    source.mirroredValue.V() = 4;
    source.usePresetHeight.V() = true;
    source.width.V() = 77;
    source.flag = 1;
    baseParameterGroup g;
    g.assignMirrored(source);
    EXPECT_EQ(g.mirroredValue.cV(), -4);
    EXPECT_FALSE(g.usePresetHeight.cV());
    EXPECT_EQ(g.width.cV(), 77);
    EXPECT_EQ(g.flag, 0);

    auto c = makeComputation();
    const float H = c->baseHeight.cV();
    for (unsigned jaw : {0u, 1u}) {
        baseDescriptor d;
        d.presetHeight = 12;
        baseParameterGroup p = c->parameters(jaw);
        c->fillDescriptorFromParameters(jaw, p, d);
        EXPECT_EQ(d.zOffset, jaw == 0 ? H / 2 : -H / 2);
        p.usePresetHeight.V() = true;
        c->fillDescriptorFromParameters(jaw, p, d);
        EXPECT_EQ(d.zOffset, jaw == 0 ? 12 : -12);
    }
}

TEST(virtualBaseComputation, BorderArrowsSitOnTheRimCorners)
{
    auto c = makeComputation();
    for (unsigned jaw : {0u, 1u}) {
        const auto& m = *c->baseMeshes[jaw]->getEditMesh();
        const NUX::ulong32 first = jaw == 0 ? 7 : 20;
        const std::size_t count = jaw == 0 ? 7 : 6;
        ASSERT_EQ(c->borderModifiers[jaw]->borderArrowCount(), count);
        for (std::size_t i = 0; i < count; ++i) {
            auto* a = c->borderModifiers[jaw]->borderArrow(int(i));
            EXPECT_TRUE(a->isVisible());
            EXPECT_EQ(a->position.cV(), m.vPos(first + NUX::ulong32(i))) << jaw << " " << i;
        }
    }
}

TEST(virtualBaseComputation, HeightArrowsSetTheHeight)
{
    auto c = makeComputation();
    const float H = c->baseHeight.cV();
    // The lower arrow: the height follows, the arrow stays in the hand.
    const p3 lowerAt(0, 0, -(H / 2 + 4));
    c->heightArrows[1]->position = lowerAt;
    EXPECT_FLOAT_EQ(c->baseHeight.cV(), H + 8);
    EXPECT_EQ(c->heightArrows[1]->position.cV(), lowerAt);
    EXPECT_FLOAT_EQ(c->baseDescriptors[1]->zOffset, -(H + 8) / 2);
    // The upper arrow re-places both.
    c->heightArrows[0]->position = p3(0, 0, (H + 8) / 2 + 2);
    EXPECT_FLOAT_EQ(c->baseHeight.cV(), H + 12);
    EXPECT_EQ(c->heightArrows[0]->position.cV(), p3(0, 0, (H + 12) / 2));
    EXPECT_EQ(c->heightArrows[1]->position.cV(), p3(0, 0, -(H + 12) / 2));
    // Below the arches' reach the height stops at its bound.
    float low = 0;
    c->clampBaseHeight(low);
    c->heightArrows[0]->position = p3(0, 0, 1);
    EXPECT_FLOAT_EQ(c->baseHeight.cV(), low);
    EXPECT_GE(low, H); // never below the fitted height, where the base planes clear the arches
    for (unsigned jaw : {0u, 1u}) EXPECT_TRUE(closedCheck(*c, jaw).sound());
}

TEST(virtualBaseComputation, LinkedJawsShareTheMiddleDepth)
{
    for (bool linked : {true, false}) {
        auto c = makeComputation();
        c->linkedJaws = linked;
        const float lowerMiddle = c->downParameters.middleDepth.cV();
        dragPoint(*c, 0, 1, {0, 3, 0});
        EXPECT_NEAR(c->upParameters.middleDepth.cV(), lowerMiddle + 3, 1e-3);
        EXPECT_NEAR(c->downParameters.middleDepth.cV(), linked ? lowerMiddle + 3 : lowerMiddle, 1e-3) << linked;
        dragPoint(*c, 0, 3, {2, 0, 0});
        EXPECT_EQ(c->downParameters.width.cV(), c->upParameters.width.cV()) << linked;
    }
}

TEST(virtualBaseComputation, BorderLiftsKeepFiveFromTheBasePlane)
{
    // At height 30 the lower border stays at or above -10, the upper at or below +10.
    struct row {
        const char* what;
        bool linked;
        float lowerZ, upperZ, dz; // borders set flat, then the lower one lifted by dz
        bool accepted;
    };
    const row rows[] = {
        {"down to the bound", false, -5, 9, -5, true},
        {"half a unit past it", false, -5, 9, -5.5f, false},
        {"a lift of 3 that leaves a point below -10", false, -13.5f, 9, 3, false},
        {"linked, the upper border cannot follow", true, -5, 9, -2, false},
        {"linked, both follow", true, -5, 5, -2, true},
    };
    for (const row& r : rows) {
        auto c = makeComputation();
        c->suspendHeightUpdate = true;
        c->baseHeight = 30.0f;
        c->suspendHeightUpdate = false;
        c->linkedJaws = r.linked;
        for (auto& p : c->borderPolylines[1]->controlPoints) p.position.z = r.lowerZ;
        for (auto& p : c->borderPolylines[0]->controlPoints) p.position.z = r.upperZ;
        auto& M = *c->borderModifiers[1];
        const auto before = c->currentState();
        const p3 anchor = M.borderArrow(2)->position.cV();
        M.borderArrow(2)->position = anchor + p3(0, 0, r.dz);
        M.IsDraggingArrow = 2;
        if (r.accepted) {
            for (const auto& p : c->borderPolylines[1]->controlPoints)
                EXPECT_NEAR(p.position.z, r.lowerZ + r.dz, 1e-4) << r.what;
            for (const auto& p : c->borderPolylines[0]->controlPoints)
                EXPECT_NEAR(p.position.z, r.linked ? r.upperZ - r.dz : r.upperZ, 1e-4) << r.what;
        } else {
            EXPECT_TRUE(c->currentState() == before) << r.what;
            EXPECT_EQ(M.borderArrow(2)->position.cV(), anchor) << r.what;
        }
    }
    // At the fitted height a lift keeps both models closed.
    auto c = makeComputation();
    auto& M = *c->borderModifiers[1];
    M.borderArrow(0)->position = M.borderArrow(0)->position.cV() + p3(0, 0, -2);
    M.IsDraggingArrow = 0;
    for (unsigned jaw : {0u, 1u}) EXPECT_TRUE(closedCheck(*c, jaw).sound()) << jaw;
}

TEST(virtualBaseComputation, MouseRouting)
{
    auto c = makeComputation();
    spy watcher;
    c->children.push_back(&watcher);
    // Nothing hit: no current child, every child gets the drag; the border
    // editors get the drag enter anyway.
    c->borderModifiers[0]->IsDraggingArrow.V() = 3;
    ray3f nowhere = rayThrough({500, 500, 0}, {500, 500, 300});
    c->onMouseDragEnter(0, 0, nowhere);
    EXPECT_EQ(c->currManipID, 666u);
    EXPECT_EQ(c->currentManipulator, nullptr);
    EXPECT_EQ(c->borderModifiers[0]->IsDraggingArrow.cV(), -1);
    c->onMouseDrag(0, 0, nowhere);
    c->onMouseDragLeave(0, 0, nowhere);
    EXPECT_EQ(watcher.enters, 1);
    EXPECT_EQ(watcher.drags, 1);
    EXPECT_EQ(watcher.leaves, 1);
    // An outline point: the upper outline editor takes the drag alone.
    ray3f onPoint = jawRay(0, c->shapeModifiers[0]->controlPointPosition(3));
    c->onMouseDragEnter(0, 0, onPoint);
    EXPECT_EQ(c->currManipID, 0u);
    c->onMouseDrag(0, 0, onPoint);
    EXPECT_EQ(watcher.drags, 1);
    c->onMouseDragLeave(0, 0, onPoint);
    onPoint = jawRay(1, c->shapeModifiers[1]->controlPointPosition(3));
    c->onMouseDragEnter(0, 0, onPoint);
    EXPECT_EQ(c->currManipID, 1u);
    c->onMouseDragLeave(0, 0, onPoint);
    // A double click is a drag enter and a drag leave.
    c->onMouseDoubleClick(0, 0, nowhere);
    EXPECT_EQ(watcher.enters, 2);
    EXPECT_EQ(watcher.leaves, 4);
    EXPECT_EQ(watcher.drags, 1);
    c->children.pop_back();
}

TEST(virtualBaseComputation, UndoRedoAndStorageKeepTheBases)
{
    auto c = makeComputation();
    const auto start = c->currentState();
    dragPoint(*c, 0, 3, {3, 0, 0});
    dragPoint(*c, 1, 6, {0, 2, 0});
    const auto edited = c->currentState();
    ASSERT_FALSE(edited == start);
    ASSERT_EQ(c->undoStack().undoSize.cV(), 3u);
    EXPECT_TRUE(c->undo());
    EXPECT_TRUE(c->undo());
    EXPECT_FALSE(c->undo());
    EXPECT_TRUE(c->currentState() == start);
    for (unsigned jaw : {0u, 1u}) EXPECT_TRUE(closedCheck(*c, jaw).sound());
    EXPECT_TRUE(c->redo());
    EXPECT_TRUE(c->redo());
    EXPECT_TRUE(c->currentState() == edited);

    // Saved and reopened into a fresh computation of the same arches.
    NUX::IO::XML::xmlElement root("CASE");
    ASSERT_TRUE(vbc::saveStateToXML(edited, &root));
    vbc::virtualBaseComputationCurrentState read;
    ASSERT_EQ(root.getSlavesCount(), 1);
    ASSERT_TRUE(vbc::openStateFromXML(*static_cast<NUX::IO::XML::xmlElement*>(root.getSlaveAtIndex(0)), read));
    auto reopened = makeComputation();
    ASSERT_TRUE(reopened->restore(read));
    EXPECT_FALSE(reopened->undo());
    const auto again = reopened->currentState();
    EXPECT_EQ(again.upValues, edited.upValues);
    EXPECT_EQ(again.downValues, edited.downValues);
    EXPECT_EQ(again.baseHeight, edited.baseHeight);
    ASSERT_EQ(again.downBorder.size(), edited.downBorder.size());
    for (std::size_t i = 0; i < again.downBorder.size(); ++i)
        EXPECT_LT((again.downBorder[i] - edited.downBorder[i]).length(), 1e-3f) << i;
    for (unsigned jaw : {0u, 1u}) EXPECT_TRUE(closedCheck(*reopened, jaw).sound());

    // A record without its outline is refused and changes nothing.
    NUX::IO::XML::xmlElement broken("VirtualBase");
    broken.setAttribute("Height", 40.0f);
    broken.setAttribute("LinkedJaws", 1);
    vbc::virtualBaseComputationCurrentState kept = read;
    EXPECT_FALSE(vbc::openStateFromXML(broken, kept));
    EXPECT_TRUE(kept == read);
}

TEST(virtualBaseComputation, ExportWritesClosedModels)
{
    auto c = makeComputation();
    const auto dir = std::filesystem::temp_directory_path() / "vbase_export_test";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::string why;
    ASSERT_TRUE(c->exportModels(dir.string(), "case", false, &why)) << why;
    ASSERT_TRUE(c->exportModels(dir.string(), "case", true, &why)) << why;
    for (const char* name : {"case_up.stl", "case_down.stl"}) {
        editMeshNode read;
        ASSERT_TRUE(read.readStlFromFile(NUX::wstring((dir / name).u16string()), true)) << name;
        const auto report = NUX::fixtures::exactCheck(NUX::fixtures::asWritten(*read.getEditMesh()));
        EXPECT_TRUE(report.sound()) << name << ": " << report;
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "case_up.obj"));
    EXPECT_FALSE(c->exportModels((dir / "missing" / "deeper").string(), "case", false, &why));
    std::filesystem::remove_all(dir);
}

namespace {

// The outward horizontal of the wall face of the jaw's base under p.
p3 wallOutwards(const vbc& c, unsigned jaw, std::uint32_t face)
{
    const auto& m = *c.worldBaseMeshes[jaw].getEditMesh();
    p3 centre(0, 0, 0), mid(0, 0, 0);
    for (NUX::ulong32 v = 0; v < m.vn(); ++v) centre = centre + m.vPos(v);
    centre = centre * (1.0f / float(m.vn()));
    for (NUX::ulong32 i = 0; i < m.fVNum(face); ++i) mid = mid + m.vPos(m.fV(face, i));
    mid = mid * (1.0f / float(m.fVNum(face)));
    const p3 out(mid.x - centre.x, mid.y - centre.y, 0.0f);
    return out.normalized();
}

// A ray from outside the base onto the wall point p of face `face`, from a
// side where no outline handle or border arrow lies on its line (as a user turns the view
// until the point is clear).
ray3f wallRay(vbc& c, unsigned jaw, std::uint32_t face, const p3& p, bool clearOfBorderPoints = false)
{
    const p3 out = wallOutwards(c, jaw, face), along(-out.y, out.x, 0.0f);
    ray3f r = rayThrough(p, p + out * 60.0f);
    virtualBaseBorderModifier& M = *c.borderModifiers[jaw];
    for (float tilt : {0.0f, 0.6f, -0.6f, 1.2f, -1.2f})
        for (float slant : {0.4f, -0.4f, 0.8f, -0.8f}) {
            const p3 from = out + along * tilt + M.arrowDirection * slant;
            r = rayThrough(p, p + from * 60.0f);
            std::vector<NUX::MESH::EDITING::MANIPULATOR::hitPoint> hits;
            for (auto* s : c.shapeModifiers) s->intersectRay(r, hits);
            for (auto* b : c.borderModifiers) b->intersectRay(r, hits);
            const int kept = M.selectedPoint;
            const bool nearPoint = clearOfBorderPoints && M.startPicking(r);
            M.selectedPoint = kept;
            if (hits.empty() && !nearPoint) return r;
        }
    return r;
}

// The horizontal direction along wall face `face` from p towards the
// face's middle.
p3 towardsFaceMiddle(const vbc& c, unsigned jaw, std::uint32_t face, const p3& p)
{
    const auto& m = *c.worldBaseMeshes[jaw].getEditMesh();
    p3 mid(0, 0, 0);
    for (NUX::ulong32 i = 0; i < m.fVNum(face); ++i) mid = mid + m.vPos(m.fV(face, i));
    mid = mid * (1.0f / float(m.fVNum(face)));
    const p3 d(mid.x - p.x, mid.y - p.y, 0.0f);
    return d.normalized();
}

float nearestBorderPoint(const vbc& c, unsigned jaw, const p3& p)
{
    float best = 1e30f;
    for (const auto& cp : c.borderPolylines[jaw]->controlPoints) best = std::min(best, (cp.position - p).length());
    return best;
}

} // namespace

// A border point dragged along the wall: the border runs through the new
// place, the base is rebuilt closed and every tag is cleared; a
// vertical-only point moves only in z. The border editor is driven itself
// (its arrows put aside): the outline's and the height's handles lie within
// reach of most lines onto the wall and take a routed drag first; the
// routing and undo of border edits are covered by the double-click and
// trim tests.
TEST(virtualBaseComputation, BorderPointsAreDraggedOnTheWall)
{
    for (unsigned jaw : {0u, 1u}) {
        SCOPED_TRACE(jaw == 0 ? "upper" : "lower");
        auto c = makeComputation();
        const auto start = c->currentState();
        virtualBaseBorderModifier& M = *c->borderModifiers[jaw];
        M.ShowArrows = false;
        virtualBaseBorderModifier& input = M;
        const auto& border = *c->borderPolylines[jaw];
        // A free point.
        int k = -1;
        for (std::size_t i = 0; i < border.controlPoints.size() && k < 0; ++i)
            if (i >= M.pointFlags.size() || !M.pointFlags[i].isSet(2)) k = int(i);
        ASSERT_GE(k, 0);
        const auto cp = border.controlPoints[std::size_t(k)];
        const p3 target = cp.position + towardsFaceMiddle(*c, jaw, cp.faceIndex, cp.position) * 0.8f;
        ray3f r = wallRay(*c, jaw, cp.faceIndex, cp.position);
        input.onMouseDragEnter(0, 0, r);
        EXPECT_EQ(M.IsDragging.cV(), 1);
        r = wallRay(*c, jaw, cp.faceIndex, target);
        input.onMouseDrag(0, 0, r);
        for (const auto& q : border.controlPoints) EXPECT_EQ(q.tag, 0u);
        input.onMouseDragLeave(0, 0, r);
        EXPECT_LT(nearestBorderPoint(*c, jaw, target), 0.05f) << "the border does not pass the new place";
        EXPECT_TRUE(closedCheck(*c, jaw).sound());
        EXPECT_FALSE(c->currentState() == start);

        // A vertical-only point keeps its place along the wall (the editor
        // on its own, so that no rebuild re-seats the point).
        virtualBaseBorderModifier alone;
        auto line = border;
        alone.set(&line);
        alone.pickMesh = &c->worldBaseMeshes[jaw];
        alone.arrowDirection = M.arrowDirection;
        alone.pointFlags.assign(line.controlPoints.size(), NUX::SYSTEM::flags<int>());
        const auto vp = line.controlPoints[std::size_t(k)];
        alone.pointFlags[std::size_t(k)].addFlag(2);
        r = wallRay(*c, jaw, vp.faceIndex, vp.position);
        alone.onMouseDragEnter(0, 0, r);
        ASSERT_EQ(alone.IsDragging.cV(), 1);
        ASSERT_EQ(alone.selectedPoint, k);
        r = wallRay(*c, jaw, vp.faceIndex,
                    vp.position + towardsFaceMiddle(*c, jaw, vp.faceIndex, vp.position) * 0.8f +
                        M.arrowDirection * 1.5f);
        alone.onMouseDrag(0, 0, r);
        const auto& moved = line.controlPoints[std::size_t(k)].position;
        EXPECT_NEAR(moved.x, vp.position.x, 1e-4f);
        EXPECT_NEAR(moved.y, vp.position.y, 1e-4f);
        EXPECT_NEAR(moved.z, vp.position.z + M.arrowDirection.z * 1.5f, 0.05f);
        alone.onMouseDragLeave(0, 0, r);
        EXPECT_EQ(alone.IsTrimming.cV(), -1);
    }
}

// A double click on the wall adds a border point there, one on a point
// removes it; each sets PreviousPointCount to the count before and is one
// undo step. A double click on neither changes nothing.
TEST(virtualBaseComputation, DoubleClicksAddAndRemoveBorderPoints)
{
    for (unsigned jaw : {0u, 1u}) {
        SCOPED_TRACE(jaw == 0 ? "upper" : "lower");
        auto c = makeComputation();
        virtualBaseBorderModifier& M = *c->borderModifiers[jaw];
        const auto& border = *c->borderPolylines[jaw];
        const auto start = c->currentState();
        const std::size_t n = border.controlPoints.size();
        const auto a = border.controlPoints[0];
        // On the wall in the middle of the first point's face, 0.8 beyond the
        // border towards the base plane (a border keeps 5 from that plane).
        const auto& m = *c->worldBaseMeshes[jaw].getEditMesh();
        p3 onWall(0, 0, 0);
        for (NUX::ulong32 i = 0; i < m.fVNum(a.faceIndex); ++i) onWall = onWall + m.vPos(m.fV(a.faceIndex, i));
        onWall = onWall * (1.0f / float(m.fVNum(a.faceIndex)));
        onWall.z = a.position.z - M.arrowDirection.z * 0.8f;
        ASSERT_GT(nearestBorderPoint(*c, jaw, onWall), 1.5f);
        ray3f r = wallRay(*c, jaw, a.faceIndex, onWall, true);
        const auto undos = c->undoStack().undoSize.cV();
        c->onMouseDoubleClick(0, 0, r);
        EXPECT_EQ(M.PreviousPointCount.cV(), int(n));
        EXPECT_LT(nearestBorderPoint(*c, jaw, onWall), 0.05f) << "no border point where the double click was";
        EXPECT_EQ(c->undoStack().undoSize.cV(), undos + 1);
        EXPECT_TRUE(closedCheck(*c, jaw).sound());
        // The point added, double-clicked again: gone.
        const std::size_t withIt = border.controlPoints.size();
        c->onMouseDoubleClick(0, 0, r);
        EXPECT_EQ(M.PreviousPointCount.cV(), int(withIt));
        EXPECT_GT(nearestBorderPoint(*c, jaw, onWall), 0.5f);
        EXPECT_TRUE(closedCheck(*c, jaw).sound());
        EXPECT_TRUE(c->undo());
        EXPECT_TRUE(c->undo());
        EXPECT_TRUE(c->currentState() == start);
        // Far from every base: no count change, nothing recorded.
        const int previous = M.PreviousPointCount.cV();
        ray3f nowhere = rayThrough({500, 500, 0}, {500, 500, 300});
        c->onMouseDoubleClick(0, 0, nowhere);
        EXPECT_EQ(M.PreviousPointCount.cV(), previous);
        EXPECT_TRUE(c->currentState() == start);
    }
}

// Edge lines: each lies in the planes of both its wall faces; the walls
// stand upright, so the lines run along z.
TEST(virtualBaseComputation, EdgeLinesLieInBothWallPlanes)
{
    auto c = makeComputation();
    const editMeshNode& mesh = c->worldBaseMeshes[0];
    const auto& m = *mesh.getEditMesh();
    std::vector<std::uint32_t> walls;
    for (std::uint32_t f = 0; f + 1 < m.fn(); ++f) walls.push_back(f);
    std::vector<virtualBaseBorderModifier::line> lines;
    virtualBaseBorderModifier::computeEdgeLines(mesh, walls, lines);
    ASSERT_EQ(lines.size(), walls.size());
    auto normal = [&](std::uint32_t f) {
        const p3 a = m.vPos(m.fV(f, 0)), b = m.vPos(m.fV(f, 1)), d = m.vPos(m.fV(f, 2));
        return (b - a).cross(d - a).normalized();
    };
    for (std::size_t i = 0; i < walls.size(); ++i) {
        SCOPED_TRACE("wall " + std::to_string(i));
        const std::uint32_t f = walls[i], g = walls[(i + 1) % walls.size()];
        // Two faces in one plane give no line: the entry stays zero.
        if (normal(f).dot(normal(g)) > 0.99999f) {
            EXPECT_EQ(lines[i].direction.length(), 0.0f);
            continue;
        }
        EXPECT_NEAR(std::fabs(lines[i].direction.z), 1.0f, 1e-3f);
        // The line meets the shared corner of the two faces.
        float best = 1e30f;
        for (NUX::ulong32 a = 0; a < m.fVNum(f); ++a)
            for (NUX::ulong32 b = 0; b < m.fVNum(g); ++b)
                if (m.fV(f, a) == m.fV(g, b)) {
                    const p3 v = m.vPos(m.fV(f, a)) - lines[i].point;
                    best = std::min(best, (v - lines[i].direction * v.dot(lines[i].direction)).length());
                }
        EXPECT_LT(best, 1e-2f);
    }
}

// A drag that starts on the wall away from the arch trims: the border takes
// the course the pointer draws across the wall faces, the base stays closed
// and Undo gives the border back. One that starts 0.5 from the occlusal
// plane along the arrows' direction does not trim.
TEST(virtualBaseComputation, TrimsCutANewCourseAcrossTheWall)
{
    auto c = makeComputation();
    const unsigned jaw = 1;
    virtualBaseBorderModifier& M = *c->borderModifiers[jaw];
    const auto& border = *c->borderPolylines[jaw];
    const auto start = c->currentState();
    const auto& m = *c->worldBaseMeshes[jaw].getEditMesh();
    const auto first = border.controlPoints[0];
    const std::uint32_t w = first.faceIndex;
    const std::uint32_t walls = std::uint32_t(m.fn() - 1);
    // Wall points at one height, 0.8 beyond the border towards the base
    // plane (a border keeps 5 from it), across three faces.
    const float z = first.position.z - M.arrowDirection.z * 0.8f;
    ASSERT_LT(p3(0, 0, z).dot(M.arrowDirection), -1.0f);
    auto wallPoint = [&](std::uint32_t f, float t) {
        std::vector<p3> corners;
        for (NUX::ulong32 i = 0; i < m.fVNum(f); ++i) {
            const p3& v = m.vPos(m.fV(f, i));
            if (std::none_of(corners.begin(), corners.end(), [&](const p3& q) { return q.x == v.x && q.y == v.y; }))
                corners.push_back(v);
        }
        p3 p = corners[0] + (corners[1] - corners[0]) * t;
        p.z = z;
        return p;
    };
    // Face middles, clear of the border points at a third and two thirds.
    std::vector<std::pair<std::uint32_t, p3>> course;
    for (std::uint32_t k = 0; k < 4; ++k) course.emplace_back((w + k) % walls, wallPoint((w + k) % walls, 0.5f));
    ray3f r = wallRay(*c, jaw, course[0].first, course[0].second, true);
    c->onMouseDragEnter(0, 0, r);
    ASSERT_TRUE(M.isTrimming()) << "the trim did not start";
    EXPECT_EQ(c->currManipID, 4u + jaw);
    for (std::size_t i = 1; i < course.size(); ++i) {
        r = wallRay(*c, jaw, course[i].first, course[i].second);
        c->onMouseDrag(0, 0, r);
        for (const auto& q : border.controlPoints) EXPECT_EQ(q.tag, 0u) << "step " << i;
    }
    c->onMouseDragLeave(0, 0, r);
    EXPECT_EQ(M.IsTrimming.cV(), -1);
    for (const auto& [f, p] : course) EXPECT_LT(nearestBorderPoint(*c, jaw, p), 0.1f) << "face " << f;
    EXPECT_TRUE(closedCheck(*c, jaw).sound());
    EXPECT_FALSE(c->currentState() == start);
    EXPECT_TRUE(c->undo());
    EXPECT_TRUE(c->currentState() == start);

    // Half a unit from the occlusal plane: no trim.
    p3 near = wallPoint(w, 0.5f);
    near.z = -M.arrowDirection.z * 0.5f;
    r = wallRay(*c, jaw, w, near);
    p3 hit;
    std::uint32_t face = 0;
    if (M.hitWall(r, hit, face)) {
        c->onMouseDragEnter(0, 0, r);
        EXPECT_FALSE(M.isTrimming());
        c->onMouseDragLeave(0, 0, r);
    }
    EXPECT_TRUE(c->currentState() == start);
}
