// The alignment offered for a scan out of the jaw frame: the three-point
// alignment comes pre-filled from the estimate, and its moving matrix
// already brings the scan into the frame, where the check accepts it.
#include "segmentation/jawFrameCheck.h"

#include "framework_types/pages/gw123Align.h"
#include "tests/framework_types/pages/pagesFixture.h"
#include "tests/segmentation/segmentationArches.h"

using namespace NUX;
using point3f = MATH::point3<float>;
namespace fx = NUX::fixtures;

namespace {
class jawFrameAlignment : public framePages::fixture {};
} // namespace

TEST_F(jawFrameAlignment, prefilledFromTheEstimateBringsTheScanIntoTheFrame)
{
    fx::archParams p;
    p.seed = 5;
    p.kind = fx::archKind::scan;
    p.targetTriangles = 20000;
    const segarch::jawCase c = segarch::makeCase(fx::archGenerator(p).arch(fx::jaw::lower));
    MESH::EDITING::editMeshNode scan = c.mesh;
    const auto motion = MATH::matrix4<float>::rotation(point3f(0.3f, 0.8f, -0.5f).normalized(), 2.2f) *
                        MATH::matrix4<float>::translation({-12.0f, 7.0f, 40.0f});
    auto& m = *scan.getEditMesh();
    for (ulong32 v = 0; v < m.vn(); ++v) m.vPos(v) = motion.transformPoint(m.vPos(v));
    const jawFrameEstimate e = estimateJawFrame(m, unsigned(c.jaw));
    ASSERT_FALSE(e.inFrame);

    auto container = makeContainer<gwWizardContainer123Align>(jawFrameAlignmentState, "align", nullptr);
    ASSERT_TRUE(prefillJawFrameAlignment(*container, m, e));
    EXPECT_EQ(container->getMov()->fn(), m.liveFn());
    EXPECT_EQ(container->getFix()->fn(), m.liveFn());
    MESH::EDITING::editMeshNode placed = scan;
    for (ulong32 v = 0; v < m.vn(); ++v)
        placed.getEditMesh()->vPos(v) = container->getMovMat().transformPoint(m.vPos(v));
    EXPECT_TRUE(estimateJawFrame(*placed.getEditMesh(), unsigned(c.jaw)).inFrame);
    // Undoable: the user can start over from the scan as it was.
    ASSERT_TRUE(gui().click("alignPage_gUndo"));
    EXPECT_TRUE(container->getMovMat() == MATH::matrix4<float>(true));

    // Nothing to pre-fill from an estimate that found nothing.
    EXPECT_FALSE(prefillJawFrameAlignment(*container, m, jawFrameEstimate{}));
}
