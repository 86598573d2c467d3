/*
 * Checks how attachment, bracket and label descriptors are written to XML, read back, compared,
 * validated and copied. The tests start from one filled-in record, save it under a parent element
 * and read the newest child into a fresh or reused descriptor; the rejection cases first strip or
 * spoil one item. Matrices and plane are stored as they are, while the shape is rebuilt on reading
 * from its stored scale and angles, with the thickness as second scale. That rebuilding is why
 * shapes are compared with tolerances and why repeated round trips get a test of their own.
 */
#include "attachments/attachmentDescriptor.h"

#include "engine_types/io/xmlNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;
using matrix4f = NUX::MATH::matrix4<float>;
using point3f = NUX::MATH::point3<float>;

namespace {

// A placed attachment with every written field away from its default.
template <typename T>
T placed()
{
    // Only the fields shared by the descriptor kinds are filled here; Brand, Model, Prefix and the
    // like are left to the caller.
    T a;
    a.FileName = u"attachment/rect 3x2.nxm";
    a.IndexGroup = 1;
    a.Index = 12;
    // The normal has unit length: 0.36 + 0.64 = 1.
    a.Plane = {{0.0f, 0.6f, 0.8f}, -4.5f};
    a.Thickness = 0.75f;
    a.InclinationX = 7.5f;
    a.InclinationZ = -12.0f;
    a.Displacement = 0.2f;
    a.Negative = true;
    a.RotMatrix = matrix4f::rotation({0, 0, 1}, 0.3f);
    a.TraMatrix = matrix4f::translation({1.0f, 2.0f, -3.0f});
    // The shape is reset first so that it carries exactly the pose RotMatrix · TraMatrix. A shape
    // that disagreed with the two matrices would not compare equal after a round trip.
    a.shapeState.reset();
    a.shapeState.transform(a.RotMatrix * a.TraMatrix);
    // The second scale, 9, differs from the Thickness of 0.75 on purpose. Reading uses the
    // thickness as second scale, so the rebuild has to come last for the shape to match the one
    // read back.
    a.shapeState.scaleWrtLocalAxis({2.0f, 9.0f, 1.5f});
    a.rebuildShapeState();
    return a;
}

// Returns the last child, not necessarily the sole one: tests save several records under one
// parent and want the newest. The parent must have at least one child, as an empty one would give
// index -1. The reference points into the parent's tree, so the parent has to outlive it.
const xmlElement& onlyChild(const xmlElement& parent)
{
    return static_cast<const xmlElement&>(*parent.getSlaveAtIndex(parent.getSlavesCount() - 1));
}

// Rebuilds the element under the same name, with its attributes and every child except those
// called name. The source is used again for later cases, so it must come out of this unchanged;
// the const_cast is there only because connect is called on a child reached through a const
// parent.
xmlElement withoutChild(const xmlElement& element, const std::string& name)
{
    xmlElement copy(element.getValueW());
    for (int i = 0; i < element.getAttributesCount(); ++i)
        copy.setAttribute(element.getAttributeAtIndex(i).getNameW(), element.getAttributeAtIndex(i).getValueW());
    for (int i = 0; i < element.getSlavesCount(); ++i) {
        const xmlNode* c = element.getSlaveAtIndex(i);
        if (c->getValue() != name)
            const_cast<xmlElement*>(static_cast<const xmlElement*>(c))->connect(&copy, true);
    }
    return copy;
}

// Counterpart of withoutChild: the children are all taken over and one attribute is left out. The
// name is widened character by character, which is enough for the plain ASCII names used here.
xmlElement withoutAttribute(const xmlElement& element, const std::string& name)
{
    xmlElement copy(element.getValueW());
    for (int i = 0; i < element.getAttributesCount(); ++i)
        if (element.getAttributeAtIndex(i).getNameW() != NUX::wstring(name.begin(), name.end()))
            copy.setAttribute(element.getAttributeAtIndex(i).getNameW(),
                              element.getAttributeAtIndex(i).getValueW());
    for (int i = 0; i < element.getSlavesCount(); ++i)
        const_cast<xmlElement*>(static_cast<const xmlElement*>(element.getSlaveAtIndex(i)))->connect(&copy, true);
    return copy;
}

} // namespace

TEST(attachmentRecords, writeAndReadBackEqualForEveryKind)
{
    // Collects all the records of this test; onlyChild must therefore be called right after each
    // save, before the next one is added.
    xmlElement parent("ToothAttachment");
    const auto attachment = placed<attachmentDescriptor>();
    auto bracket = placed<bracketDescriptor>();
    bracket.Brand = u"Brand A";
    bracket.Model = u"Roth 022";
    auto label = placed<label3dDescriptor>();
    label.Prefix = u"P";
    label.SCENE_OBJECT_TYPE = 3;
    label.HideNumbers = true;
    // The label tool places without inclinations.
    label.InclinationX = label.InclinationZ = 0.0f;

    attachment.saveAsChild(&parent, "AttachmentDescriptor");
    attachmentDescriptor readAttachment;
    ASSERT_TRUE(readAttachment.openFromXML(const_cast<xmlElement&>(onlyChild(parent))));
    EXPECT_TRUE(readAttachment.isEqual(attachment));
    EXPECT_EQ(readAttachment.Negative, true);
    EXPECT_EQ(readAttachment.FileName, attachment.FileName);

    bracket.saveAsChild(&parent, "BracketDescriptor");
    bracketDescriptor readBracket;
    ASSERT_TRUE(readBracket.openFromXML(const_cast<xmlElement&>(onlyChild(parent))));
    EXPECT_TRUE(readBracket.isEqual(bracket));
    EXPECT_TRUE(readBracket.isValid());

    // The number text is set before saving to show that it is not stored: the label read back has
    // it empty.
    label.setNumberText(5, true);
    label.saveAsChild(&parent, "Label3dDescriptor");
    const xmlElement& labelElement = onlyChild(parent);
    // placed() did set a FileName, yet a label does not write it. Inclinations of zero are left
    // out as well, while the 7.5 set further down has to be written.
    EXPECT_FALSE(labelElement.isAttribute(std::string("FileName")));
    EXPECT_FALSE(labelElement.isAttribute(std::string("InclinationX")));
    label3dDescriptor readLabel;
    ASSERT_TRUE(readLabel.openFromXML(const_cast<xmlElement&>(labelElement)));
    EXPECT_EQ(readLabel.Prefix, u"P");
    EXPECT_EQ(readLabel.SCENE_OBJECT_TYPE, 3);
    EXPECT_TRUE(readLabel.HideNumbers);
    EXPECT_TRUE(readLabel.numberText.empty());
    EXPECT_NEAR(readLabel.Plane.constant, label.Plane.constant, 1e-6f);
    EXPECT_EQ(readLabel.RotMatrix, label.RotMatrix);
    EXPECT_EQ(readLabel.TraMatrix, label.TraMatrix);
    // The label stands where it was placed: its placement moves every point
    // as before, within 1e-4 mm.
    EXPECT_EQ(readLabel.Displacement, label.Displacement);
    // The origin shows a wrong shift, the other two points a wrong turn.
    matrix4f before, after;
    label.getPlacementMatrix(before);
    readLabel.getPlacementMatrix(after);
    for (const point3f p : {point3f{0, 0, 0}, point3f{3, -2, 1}, point3f{-1, 4, 2}})
        EXPECT_LT(before.transformPoint(p).distance(after.transformPoint(p)), 1e-4f);
    // A label written before it had a displacement reads as sitting on its
    // plane.
    xmlElement old = withoutAttribute(labelElement, "Displacement");
    // readLabel still holds the displacement 0.2 from the reading before, so the zero expected
    // here also proves that a missing attribute resets the field rather than leaving the old
    // value.
    ASSERT_TRUE(readLabel.openFromXML(old));
    EXPECT_EQ(readLabel.Displacement, 0.0f);
    // An inclined label keeps its inclinations too.
    label.InclinationX = 7.5f;
    label.saveAsChild(&parent, "Label3dDescriptor");
    ASSERT_TRUE(readLabel.openFromXML(const_cast<xmlElement&>(onlyChild(parent))));
    EXPECT_EQ(readLabel.InclinationX, 7.5f);
}

TEST(attachmentRecords, readersRejectAMissingMandatoryItemAndStayAtDefaults)
{
    xmlElement parent("ToothAttachment");
    placed<attachmentDescriptor>().saveAsChild(&parent, "AttachmentDescriptor");
    const xmlElement& full = onlyChild(parent);
    xmlElement labels("Label");
    placed<label3dDescriptor>().saveAsChild(&labels, "Label3dDescriptor");
    const xmlElement& fullLabel = onlyChild(labels);
    // Placements with a projective part.
    xmlElement projective("p"), noUnitW("p"), projectiveLabel("p");
    auto turned = placed<attachmentDescriptor>();
    // The last column must be (0, 0, 0, 1), since translations sit in the last row. The matrices
    // are spoiled after placed() has built the shape, so the stored matrix itself is what the
    // reader has to refuse.
    turned.RotMatrix(2, 3) = 2.0f;
    turned.saveAsChild(&projective, "AttachmentDescriptor");
    auto unscaled = placed<attachmentDescriptor>();
    unscaled.TraMatrix(3, 3) = 0.0f;
    unscaled.saveAsChild(&noUnitW, "AttachmentDescriptor");
    auto label = placed<label3dDescriptor>();
    label.TraMatrix(0, 3) = 0.5f;
    label.saveAsChild(&projectiveLabel, "Label3dDescriptor");
    xmlElement scaling("p");
    auto scaled = placed<attachmentDescriptor>();
    // This matrix is affine, with a proper last column, but it doubles z. It is refused all the
    // same: TraMatrix may only translate.
    scaled.TraMatrix(2, 2) = 2.0f;
    scaled.saveAsChild(&scaling, "AttachmentDescriptor");
    struct rejection {
        const char* what;
        xmlElement element;
        bool label;
    };
    // Each case spoils one item of an otherwise complete record, so a failure names the item whose
    // check is gone.
    const rejection cases[] = {
        {"no ScaMatrix", withoutChild(full, "ScaMatrix"), false},
        {"no Plane", withoutChild(full, "Plane"), false},
        {"no RotMatrix", withoutChild(full, "RotMatrix"), false},
        {"no TraMatrix", withoutChild(full, "TraMatrix"), false},
        {"no Thickness", withoutAttribute(full, "Thickness"), false},
        {"no IndexGroup", withoutAttribute(full, "IndexGroup"), false},
        {"no Index", withoutAttribute(full, "Index"), false},
        {"label without SCENE_OBJECT_TYPE", withoutAttribute(fullLabel, "SCENE_OBJECT_TYPE"), true},
        {"label without ScaMatrix", withoutChild(fullLabel, "ScaMatrix"), true},
        {"a projective RotMatrix", onlyChild(projective), false},
        {"a TraMatrix without unit w", onlyChild(noUnitW), false},
        {"label with a projective TraMatrix", onlyChild(projectiveLabel), true},
        {"a scaling TraMatrix", onlyChild(scaling), false},
    };
    for (const rejection& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy is needed because openFromXML takes a non-const element and the cases are const.
        auto element = c.element;
        if (c.label) {
            label3dDescriptor l;
            EXPECT_FALSE(l.openFromXML(element));
            // Comparing with a default label shows that values read before the failure was noticed
            // are not left behind in the descriptor.
            EXPECT_TRUE(l.isEqual(label3dDescriptor()));
        } else {
            bracketDescriptor b;
            EXPECT_FALSE(b.openFromXML(element));
            EXPECT_TRUE(b.isEqual(bracketDescriptor()));
            EXPECT_TRUE(b.FileName.empty());
        }
    }
    // Optional values may be missing.
    auto lean = withoutAttribute(withoutAttribute(full, "Displacement"), "Negative");
    attachmentDescriptor a;
    EXPECT_TRUE(a.openFromXML(lean));
    EXPECT_EQ(a.Displacement, 0.0f);
    EXPECT_FALSE(a.Negative);
}

TEST(attachmentRecords, validityAndEqualityTolerances)
{
    attachmentDescriptor a = placed<attachmentDescriptor>();
    EXPECT_TRUE(a.isValid());
    attachmentDescriptor noPlane = a;
    // A zero normal defines no plane, so the record cannot count as placed.
    noPlane.Plane.normal = {0, 0, 0};
    EXPECT_FALSE(noPlane.isValid());
    bracketDescriptor b = placed<bracketDescriptor>();
    b.Brand = u"B";
    b.Model = u"M";
    EXPECT_TRUE(b.isValid());
    // Everything else in the bracket is still valid, so the tooth group alone decides here.
    b.IndexGroup = INT_MAX;
    EXPECT_FALSE(b.isValid());
    EXPECT_TRUE(label3dDescriptor().isValid());

    struct change {
        const char* what;
        void (*apply)(attachmentDescriptor&);
        bool equal;
    };
    // Plane, matrices and shape points are compared with a tolerance: 0.05 passes everywhere it is
    // tried, 0.2 on the normal fails. Thickness, inclinations, tooth, sign and file must match
    // exactly. The NaN row guards against a check of the form "difference greater than limit",
    // which is false for NaN and would call the records equal.
    const change changes[] = {
        {"normal +0.05", [](attachmentDescriptor& x) { x.Plane.normal.y += 0.05f; }, true},
        {"normal +0.2", [](attachmentDescriptor& x) { x.Plane.normal.y += 0.2f; }, false},
        {"constant +0.09", [](attachmentDescriptor& x) { x.Plane.constant += 0.09f; }, true},
        {"TraMatrix +0.05", [](attachmentDescriptor& x) { x.TraMatrix.m[12] += 0.05f; }, true},
        {"RotMatrix +0.3", [](attachmentDescriptor& x) { x.RotMatrix.m[0] += 0.3f; }, false},
        {"shape point +0.05", [](attachmentDescriptor& x) { x.shapeState.current[0].x += 0.05f; }, true},
        {"shape point +0.5", [](attachmentDescriptor& x) { x.shapeState.current[0].x += 0.5f; }, false},
        {"extra shape point", [](attachmentDescriptor& x) { x.shapeState.current.push_back({}); }, false},
        {"thickness +0.0001", [](attachmentDescriptor& x) { x.Thickness += 0.0001f; }, false},
        {"thickness NaN", [](attachmentDescriptor& x) { x.Thickness = std::numeric_limits<float>::quiet_NaN(); },
         false},
        {"inclination", [](attachmentDescriptor& x) { x.InclinationX += 0.001f; }, false},
        {"tooth", [](attachmentDescriptor& x) { x.Index = 11; }, false},
        {"sign", [](attachmentDescriptor& x) { x.Negative = false; }, false},
        {"file", [](attachmentDescriptor& x) { x.FileName = u"other.nxm"; }, false},
    };
    for (const change& c : changes) {
        SCOPED_TRACE(c.what);
        attachmentDescriptor other = a;
        c.apply(other);
        EXPECT_EQ(a.isEqual(other), c.equal);
        // The two methods must stay exact opposites, also for NaN.
        EXPECT_EQ(a.isDifferent(other), !c.equal);
    }
    bracketDescriptor b1 = placed<bracketDescriptor>(), b2 = b1;
    b2.Model = u"other";
    // The qualified call compares only the attachment part, which ignores Model; the bracket's own
    // isEqual must see the difference.
    EXPECT_TRUE(b1.attachmentDescriptor::isEqual(b2));
    EXPECT_FALSE(b1.isEqual(b2));
}

TEST(attachmentRecords, inclinationZTurnsTheOtherWayOnMirroredTeeth)
{
    struct turn {
        int jaw, tooth;
        float sign;
    };
    // The sign flips with the jaw and with the half of the row. Index 8 turns like 12 in jaw 0,
    // and 7 like 3 in jaw 1, so the halves meet between 7 and 8.
    const turn cases[] = {{0, 3, 1.0f}, {0, 12, -1.0f}, {1, 3, -1.0f}, {1, 12, 1.0f}, {0, 8, -1.0f}, {1, 7, -1.0f}};
    for (const turn& c : cases) {
        SCOPED_TRACE(testing::Message() << "jaw " << c.jaw << " tooth " << c.tooth);
        attachmentDescriptor a;
        a.IndexGroup = c.jaw;
        a.Index = c.tooth;
        a.InclinationZ = 10.0f;
        matrix4f m;
        a.getInclinationZMatrix(m);
        // The reset shape's third axis is z: x turns towards y for +10 degrees.
        const point3f x = m.transformVector({1, 0, 0});
        // atan2 keeps the sign of the turn: for jaw 0, tooth 12 the x axis must end at -10
        // degrees, where a cosine check would accept either direction.
        EXPECT_NEAR(std::atan2(x.y, x.x) * 180.0f / 3.14159265f, 10.0f * c.sign, 1e-3f);
    }
}

TEST(attachmentRecords, readingRebuildsTheShapeWithTheThicknessAsSecondScale)
{
    attachmentDescriptor a = placed<attachmentDescriptor>();
    // Makes the saved second scale disagree with the thickness, so a reader that trusted the
    // stored scale would fail the length check on y.
    a.shapeState.scaleWrtLocalAxis({1.0f, 4.0f, 1.0f}); // stored scale is not the thickness
    xmlElement parent("p");
    a.saveAsChild(&parent, "AttachmentDescriptor");
    attachmentDescriptor read;
    ASSERT_TRUE(read.openFromXML(const_cast<xmlElement&>(onlyChild(parent))));
    point3f x, y, z;
    read.shapeState.getShapeAxes(x, y, z);
    EXPECT_NEAR(y.length(), a.Thickness, 1e-5f);
    // The placement state is the pose RotMatrix · TraMatrix.
    const matrix4f pose = read.placementState.getCurrentMatrix(), expected = a.RotMatrix * a.TraMatrix;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(pose.m[i], expected.m[i], 1e-5f);
    // With no inclinations and no displacement, the placement matrix is the
    // shape pose.
    read.InclinationX = read.InclinationZ = read.Displacement = 0.0f;
    // Inclinations and displacement are zeroed first, because placed() sets all three and each
    // would move the placement away from the shape pose.
    matrix4f placement;
    read.getPlacementMatrix(placement);
    const matrix4f s = read.shapeState.getCurrentMatrix();
    const matrix4f& target = s;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(placement.m[i], target.m[i], 1e-4f);
    // A displacement moves the result along the second shape axis.
    read.Displacement = 2.0f;
    matrix4f shifted;
    read.getPlacementMatrix(shifted);
    // The normalized axis matters: the second axis has length 0.75, so a displacement of 2 along
    // the raw axis would move the part by only 1.5.
    point3f nx, ny, nz;
    read.shapeState.getNormalizedShapeAxes(nx, ny, nz);
    const point3f moved = shifted.getTranslation() - placement.getTranslation();
    EXPECT_NEAR((moved - ny * 2.0f).length(), 0.0f, 1e-4f);
}

// Saved and opened again and again, a turned attachment keeps its shape:
// reading rebuilds the shape from its scale and angles, which must give the
// same turn again.
TEST(attachmentRecords, aTurnedShapeStaysPutOverRepeatedRoundTrips)
{
    // Each point holds three angles, not a position. Note the order: x is applied about the local
    // Y axis, y about X and z about Z. The rows cover a tiny turn, large mixed ones and a turn
    // about a single axis.
    const point3f turns[] = {{0.3f, 0.2f, 0.0f}, {25.0f, -40.0f, 30.0f}, {-80.0f, 10.0f, -60.0f}, {0.0f, 0.0f, 45.0f}};
    for (const point3f& turn : turns) {
        attachmentDescriptor a = placed<attachmentDescriptor>();
        a.shapeState.rotateAboutYLocalAxis(turn.x, true);
        a.shapeState.rotateAboutXLocalAxis(turn.y, true);
        a.shapeState.rotateAboutZLocalAxis(turn.z, true);
        xmlElement parent("p");
        a.saveAsChild(&parent, "AttachmentDescriptor");
        attachmentDescriptor current;
        ASSERT_TRUE(current.openFromXML(const_cast<xmlElement&>(onlyChild(parent))));
        // The first reading keeps the turn (the second scale becomes the thickness).
        point3f x, y, z, tx, ty, tz;
        // Only directions are compared, so a changed scale does not count as a lost turn.
        current.shapeState.getNormalizedShapeAxes(x, y, z);
        a.shapeState.getNormalizedShapeAxes(tx, ty, tz);
        EXPECT_LT((x - tx).length() + (y - ty).length() + (z - tz).length(), 1e-4f) << turn.x << " " << turn.y;
        // Every round is compared with this first reading, not with the round before, so that
        // small errors cannot add up unseen: 5e-5 per round would pass step by step but reach 5e-4
        // after ten.
        const auto first = current.shapeState.current;
        for (int round = 0; round < 10; ++round) {
            current.saveAsChild(&parent, "AttachmentDescriptor");
            attachmentDescriptor next;
            ASSERT_TRUE(next.openFromXML(const_cast<xmlElement&>(onlyChild(parent)))) << round;
            for (std::size_t i = 0; i < first.size(); ++i)
                EXPECT_LT((next.shapeState.current[i] - first[i]).length(), 1e-4f) << turn.x << " " << round;
            current = next;
        }
    }
}

TEST(attachmentRecords, copiesCloneTheMeshAndKeepTheTargetsNodeWithoutOne)
{
    attachmentDescriptor source = placed<attachmentDescriptor>();
    source.mesh = std::make_unique<NUX::MESH::EDITING::editMeshNode>();
    source.mesh->addVertex(0, 0, 0);
    source.mesh->addVertex(1, 0, 0);
    source.mesh->addVertex(0, 1, 0);
    source.mesh->addTriFace(0, 1, 2);
    attachmentDescriptor target;
    source.copyTo(target);
    ASSERT_TRUE(target.mesh);
    // The copy must own a node of its own; a shared one would let an edit of the target change the
    // source.
    EXPECT_NE(target.mesh.get(), source.mesh.get());
    EXPECT_EQ(target.mesh->fn(), 1u);
    EXPECT_TRUE(target.isEqual(source));

    // A source without a mesh: the target's node stays, emptied.
    attachmentDescriptor bare = placed<attachmentDescriptor>();
    // Kept to check identity: copying from a record without a mesh must empty this very node, not
    // replace or delete it, so pointers to it stay usable.
    auto* node = target.mesh.get();
    bare.copyTo(target);
    EXPECT_EQ(target.mesh.get(), node);
    EXPECT_EQ(target.mesh->fn(), 0u);

    // A label copied into a label keeps the label fields; a bracket's
    // attachment copy drops a target's brand.
    label3dDescriptor l = placed<label3dDescriptor>(), lt;
    // Prefix does not enter the number text: with true, 7 gives "T-7" despite the prefix X, and
    // with false, 12 gives plain "12".
    l.Prefix = u"X";
    l.setNumberText(7, true);
    l.copyTo(lt);
    EXPECT_TRUE(lt.isEqual(l));
    EXPECT_EQ(lt.numberText, u"T-7");
    l.setNumberText(12, false);
    EXPECT_EQ(l.numberText, u"12");
    bracketDescriptor bt;
    // Copying a plain attachment into a bracket must clear the brand, or the old one would stay
    // attached to a different part.
    bt.Brand = u"old";
    source.copyTo(bt);
    EXPECT_TRUE(bt.Brand.empty());
}
