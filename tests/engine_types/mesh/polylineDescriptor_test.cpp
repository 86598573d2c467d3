/*
 * Checks a polyline of control points as a plain value: copying it, writing it to XML and back,
 * refining it, turning it into a spline, transforming it and boxing it. Most cases start from one
 * shared sample whose values are awkward to store, then compare whole polylines with the
 * inequality operator. Failed calls are made on a filled polyline, so a partial overwrite would
 * show. The last case hands snapshots to undo records, which give them back through delegates to a
 * small editor.
 */
#include "engine_types/mesh/polylineDescriptor.h"

#include "engine_types/io/xmlNode.h"
#include "engine_types/system/delegateStub.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using NUX::MATH::point3;
using namespace NUX::MESH::EDITING::MODIFIER;
using namespace NUX::SYSTEM;
namespace XML = NUX::IO::XML;
using cp = polylineDescriptor::polylineControlPoint;

namespace {

polylineDescriptor sample()
{
    polylineDescriptor p;
    // One third has no finite decimal form and -2e-7 is tiny, so the XML tests exercise the
    // precision of the written text. The last point carries the invalid face marker, which must
    // survive the trip as well.
    p.controlPoints = {cp({0, 0, 0}, 7, 1), cp({1.5f, -2e-7f, 1.0f / 3}, 8, 2), cp({3, 4, 5}, cp::invalidFace, 3)};
    p.controlPoints[1].pointFlags.addFlag(cp::splineFlag);
    // Needs the control points in place, as it writes to those already there. The value takes more
    // than 32 bits, so a narrowing anywhere would change it.
    p.setMeshIndexToAllCP(0x1234567890ull);
    // The second entry is 2^64 - 1, the largest value that fits; the bad input below tries the
    // next one up.
    p.values = {0, 0xFFFFFFFFFFFFFFFFull, 42};
    p.currentControlPoint.setValue(2u);
    return p;
}

} // namespace

TEST(polylineDescriptor, copiesAreIndependent)
{
    const polylineDescriptor a = sample();
    polylineDescriptor b = a;
    EXPECT_FALSE(b != a);
    EXPECT_EQ(b.currentControlPoint.cV(), 2u);
    ASSERT_TRUE(b.updateControlPoint(0, {9, 9, 9}));
    EXPECT_EQ(a.controlPoints[0].position, (point3<float>(0, 0, 0)));
    EXPECT_TRUE(b != a);
    // Index 3 is one past the last of three points and must be refused.
    EXPECT_FALSE(b.updateControlPoint(3, {1, 1, 1}));
    EXPECT_TRUE(a.controlPoints[1].isSplineControlPoint());
    EXPECT_FALSE(a.controlPoints[0].isSplineControlPoint());
    EXPECT_EQ(a.controlPoints[2].meshIndex, 0x1234567890ull);
}

TEST(polylineDescriptor, xmlRoundTripAndBadInput)
{
    const polylineDescriptor a = sample();
    XML::xmlDocument doc;
    ASSERT_TRUE(a.saveToXML(&doc, std::string("LINE")));
    XML::xmlDocument parsed;
    // Going through the text rather than handing over the same document brings the parser into the
    // round trip.
    ASSERT_TRUE(parsed.readFrom(doc.writeToString()));
    polylineDescriptor b;
    ASSERT_TRUE(b.openFromXML(*parsed.getRootElement()));
    EXPECT_FALSE(b != a);
    EXPECT_EQ(b.currentControlPoint.cV(), 2u);

    // The process id keeps test processes running at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("nux_polyline_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "p.xml").string();
    ASSERT_TRUE(a.saveToXML(path));
    polylineDescriptor c;
    ASSERT_TRUE(c.openFromXML(path));
    EXPECT_FALSE(c != a);
    // A failed open must leave c as the earlier successful one filled it.
    EXPECT_FALSE(c.openFromXML((dir / "missing.xml").string()));
    EXPECT_FALSE(c != a);
    std::filesystem::remove_all(dir);

    const char* bad[] = {
        "<LINE><CP MESH=\"1\" X=\"0\" Y=\"0\" FACE=\"0\" TAG=\"0\" FLAGS=\"0\"/></LINE>",             // no Z
        "<LINE><CP MESH=\"-1\" X=\"0\" Y=\"0\" Z=\"0\" FACE=\"0\" TAG=\"0\" FLAGS=\"0\"/></LINE>",    // negative mesh
        "<LINE><CP MESH=\"1\" X=\"nan\" Y=\"0\" Z=\"0\" FACE=\"0\" TAG=\"0\" FLAGS=\"0\"/></LINE>",   // NaN
        "<LINE><VALUE V=\"18446744073709551616\"/></LINE>",                                          // 2^64
        "<LINE CURRENT=\"x\"/>",
    };
    for (const char* text : bad) {
        XML::xmlDocument d;
        // Each text is well-formed XML, so the parser accepts it and the refusal has to come from
        // openFromXML.
        ASSERT_TRUE(d.readFrom(std::string(text))) << text;
        polylineDescriptor kept = sample();
        EXPECT_FALSE(kept.openFromXML(*d.getRootElement())) << text;
        EXPECT_FALSE(kept != sample()) << text;
    }
}

TEST(polylineDescriptor, refineSplineTransformAndBox)
{
    polylineDescriptor p;
    p.controlPoints = {cp({0, 0, 0}, 1, 0), cp({10, 0, 0}, 2, 0), cp({10, 10, 0}, 3, 0)};
    polylineDescriptor r = p;
    // Each leg is 10 long and splits into 4 pieces of 2.5, the fewest that stay within 3. That
    // adds 3 points per leg to the 3 corners, 9 in all.
    r.refine(3.0f, false);
    ASSERT_EQ(r.controlPoints.size(), 3u + 3u + 3u);
    for (std::size_t i = 0; i + 1 < r.controlPoints.size(); ++i)
        EXPECT_LE(r.controlPoints[i].position.distance(r.controlPoints[i + 1].position), 3.0f + 1e-5f);
    r.refine(-1.0f, true); // ignored
    EXPECT_EQ(r.controlPoints.size(), 9u);
    polylineDescriptor closed = p;
    // Closing adds the leg from (10, 10) back to the origin. Its 5 pieces need only 4 new points,
    // because the first point is not repeated at the end.
    closed.refine(3.0f, true);
    EXPECT_EQ(closed.controlPoints.size(), 9u + 4u); // diagonal 14.1 -> 5 pieces

    polylineDescriptor s;
    ASSERT_TRUE(p.exportToSpline(s, 0.5f, false, false));
    EXPECT_EQ(s.controlPoints.front().position, p.controlPoints[0].position);
    EXPECT_EQ(s.controlPoints.back().position, p.controlPoints[2].position);
    // Points of the curve that coincide with input points carry the spline flag, so counting flags
    // shows that all three inputs were kept.
    std::size_t through = 0;
    for (const auto& q : s.controlPoints) through += q.isSplineControlPoint();
    EXPECT_EQ(through, 3u);
    // The gap allowed is twice the 0.5 passed in, because spacing along the curve is not exact.
    for (std::size_t i = 0; i + 1 < s.controlPoints.size(); ++i)
        EXPECT_LT(s.controlPoints[i].position.distance(s.controlPoints[i + 1].position), 1.0f);
    polylineDescriptor untouched = sample();
    EXPECT_FALSE(p.exportToSpline(untouched, 0.5f, false, true)); // no spline points flagged
    EXPECT_FALSE(p.exportToSpline(untouched, 0.0f, false, false));
    EXPECT_FALSE(untouched != sample());

    NUX::MATH::matrix4<float> shift(true);
    // Elements 12 to 14 hold the translation, so the origin moves to (1, 2, 3).
    shift.m[12] = 1;
    shift.m[13] = 2;
    shift.m[14] = 3;
    polylineDescriptor moved = p;
    moved.transform(shift);
    const auto box = p.computeAxisAlignedBox3f(), movedBox = moved.computeAxisAlignedBox3f();
    EXPECT_EQ(box.pMin, (point3<float>(0, 0, 0)));
    EXPECT_EQ(box.pMax, (point3<float>(10, 10, 0)));
    EXPECT_NEAR(movedBox.pMin.distance(box.pMin + point3<float>(1, 2, 3)), 0.0f, 1e-6f);
    // No points gives a null box, which callers can tell from a box of zero size at the origin.
    EXPECT_TRUE(polylineDescriptor().computeAxisAlignedBox3f().isNull());
    moved.clear();
    EXPECT_TRUE(moved.controlPoints.empty());
}

namespace {
// Stands in for the owner of a polyline. Both callbacks copy what the pointer refers to, so the
// editor never shares storage with the record.
struct polylineEditor {
    void restore(polylineDescriptor* p) { state = *p; }
    void restoreAll(std::vector<polylineDescriptor>* p) { all = *p; }
    polylineDescriptor state;
    std::vector<polylineDescriptor> all;
};
} // namespace

TEST(polylineDescriptor, undoRecordsRestoreAndShareCallbacks)
{
    polylineEditor ed;
    sharedPointer<delegate> restore(new delegate(&ed, stubOf<&polylineEditor::restore>));
    sharedPointer<delegate> none;
    undoRedoStack stack;
    // Pushed while the state is still empty; the second record is pushed once the sample is in
    // place. Undo therefore has to arrive at the empty polyline and redo at the sample.
    stack.push(new polylineUndoRedoRecord(ed.state, restore, restore));
    ed.state = sample();
    stack.push(new polylineUndoRedoRecord(ed.state, restore, restore));
    ASSERT_TRUE(stack.undo());
    EXPECT_TRUE(ed.state.controlPoints.empty());
    ASSERT_TRUE(stack.redo());
    EXPECT_FALSE(ed.state != sample());

    polylineUndoRedoRecord rec(sample(), restore, none);
    const auto before = restore.getReferenceCount();
    polylineUndoRedoRecord copy = rec;
    // Only one more reference, since the redo delegate of this record is empty.
    EXPECT_EQ(restore.getReferenceCount(), before + 1);
    EXPECT_FALSE(copy.redoDelegate);
    // Delegates are shared between copies but the polyline is not: clearing the copy leaves the
    // original its three points.
    copy.getPolyline()->controlPoints.clear();
    EXPECT_EQ(rec.getPolyline()->controlPoints.size(), 3u);
    copy.redo(); // unset: nothing happens
    // The size must count the polyline's contents on top of the record object itself.
    EXPECT_GT(rec.getNumBytes(), sizeof(rec));

    sharedPointer<delegate> restoreAll(new delegate(&ed, stubOf<&polylineEditor::restoreAll>));
    polylineArrayUndoRedoRecord arr({sample(), polylineDescriptor()}, restoreAll, restoreAll);
    polylineArrayUndoRedoRecord arrCopy = arr;
    EXPECT_EQ(restoreAll.getReferenceCount(), 5); // ours, and undo and redo of each record
    arrCopy.getPolyline(0)->clear();
    EXPECT_EQ(arr.getPolyline(0)->controlPoints.size(), 3u);
    // Two polylines are held, so index 2 is past the end and yields null.
    EXPECT_EQ(arr.getPolyline(2), nullptr);
    // Called directly, without a stack: the record passes its whole array to restoreAll.
    arr.undo();
    ASSERT_EQ(ed.all.size(), 2u);
    EXPECT_FALSE(ed.all[0] != sample());
}
