// The jaw-frame check on the synthetic arches: an arch in the jaw frame is
// accepted; the same arch turned, upside down or shifted far is refused,
// the separation's first pass then cuts nothing, and the estimate's
// placement brings the arch back to within a few degrees and millimetres of
// where it puts the arch in the frame.
#include "tests/segmentation/segmentationArches.h"

#include "segmentation/jawFrameCheck.h"

#include <gtest/gtest.h>

using namespace segarch;
namespace fx = NUX::fixtures;
using matrix = NUX::MATH::matrix4<float>;

namespace {

jawCase archCase(fx::jaw which, fx::archKind kind)
{
    fx::archParams p;
    p.seed = 5;
    p.kind = kind;
    p.targetTriangles = 30000;
    return makeCase(fx::archGenerator(p).arch(which));
}

editMeshNode moved(const editMeshNode& mesh, const matrix& motion)
{
    editMeshNode out = mesh;
    auto& m = *out.getEditMesh();
    for (ulong32 v = 0; v < m.vn(); ++v) m.vPos(v) = motion.transformPoint(m.vPos(v));
    return out;
}

// Angle (degrees) of the rotation part of a placement and the largest
// displacement it gives a vertex of the mesh.
void residual(const matrix& r, const editMeshNode& mesh, double& degrees, double& mm)
{
    const double trace = double(r(0, 0)) + r(1, 1) + r(2, 2);
    degrees = std::acos(std::clamp((trace - 1.0) / 2.0, -1.0, 1.0)) * 180.0 / 3.14159265358979323846;
    mm = 0;
    const auto& m = *mesh.getEditMesh();
    for (ulong32 v = 0; v < m.vn(); v += 13) mm = std::max(mm, double((r.transformPoint(m.vPos(v)) - m.vPos(v)).length()));
}

} // namespace

TEST(jawFrameCheck, acceptsTheJawFrameAndRefusesAndRestoresAMovedArch)
{
    struct arch {
        const char* name;
        fx::jaw which;
        fx::archKind kind;
    };
    const point3f x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    struct motion {
        const char* name;
        matrix m;
    };
    matrix shifted = matrix::translation({60.0f, -40.0f, 35.0f});
    matrix tiltedShifted = matrix::rotation(x, 1.5708f) * matrix::translation({5.0f, 20.0f, -30.0f});
    const std::vector<motion> motions = {
        {"tipped 90 degrees about x", tiltedShifted},
        {"turned 90 degrees about the occlusal normal", matrix::rotation(y, 1.5708f)},
        {"turned 180 degrees about the occlusal normal", matrix::rotation(y, 3.14159f)},
        {"upside down", matrix::rotation(z, 3.14159f)},
        {"on its side", matrix::rotation(z, -1.5708f)},
        {"shifted 80 mm", shifted},
        {"scanner frame", matrix::rotation(point3f(0.3f, 0.8f, -0.5f).normalized(), 2.2f) *
                              matrix::translation({-12.0f, 7.0f, 40.0f})},
    };
    for (const auto& a : {arch{"upper scan", fx::jaw::upper, fx::archKind::scan},
                          arch{"lower scan", fx::jaw::lower, fx::archKind::scan},
                          arch{"lower model", fx::jaw::lower, fx::archKind::model}}) {
        SCOPED_TRACE(a.name);
        const jawCase c = archCase(a.which, a.kind);
        const jawFrameEstimate home = estimateJawFrame(*c.mesh.getEditMesh(), unsigned(c.jaw));
        ASSERT_TRUE(home.valid);
        EXPECT_TRUE(home.inFrame) << home.tiltDegrees << " " << home.turnDegrees << " " << home.offset;
        EXPECT_LT(home.tiltDegrees, 5.0f);
        EXPECT_LT(home.turnDegrees, 5.0f);
        for (const auto& mv : motions) {
            SCOPED_TRACE(mv.name);
            const editMeshNode scan = moved(c.mesh, mv.m);
            const jawFrameEstimate e = estimateJawFrame(*scan.getEditMesh(), unsigned(c.jaw));
            ASSERT_TRUE(e.valid);
            EXPECT_FALSE(e.inFrame);
            // Back in the frame: where the in-frame estimate places the arch.
            double degrees = 0, mm = 0;
            residual(mv.m * e.toJawFrame * home.toJawFrame.inverted(), c.mesh, degrees, mm);
            EXPECT_LT(degrees, 3.0);
            EXPECT_LT(mm, 2.0);
            const editMeshNode back = moved(scan, e.toJawFrame);
            EXPECT_TRUE(estimateJawFrame(*back.getEditMesh(), unsigned(c.jaw)).inFrame);
            // The three alignment points lie on the scan and span the arch.
            const jawFrameAlignmentPoints pts = alignmentPointsOf(*scan.getEditMesh(), e);
            EXPECT_GT((pts.onMesh[0] - pts.onMesh[2]).length(), 30.0f);
            EXPECT_GT((pts.onMesh[1] - (pts.onMesh[0] + pts.onMesh[2]) * 0.5f).length(), 20.0f);
        }
    }
}

TEST(jawFrameCheck, theFirstOutlinesRefuseAMeshOutOfFrame)
{
    const jawCase c = archCase(fx::jaw::lower, fx::archKind::scan);
    editMeshNode scan = moved(c.mesh, matrix::rotation(point3f(0, 0, 1), 3.14159f));
    std::array<polyline, 16> guides = c.measuring, outlines;
    marginLinePrecomputeData data;
    jawFrameEstimate frame;
    EXPECT_EQ(computeInitialPolylines(scan, unsigned(c.jaw), guides, data, outlines, nullptr, &frame), 0u);
    EXPECT_TRUE(frame.valid);
    EXPECT_FALSE(frame.inFrame);
    EXPECT_TRUE(data.outlines.empty());
    for (std::size_t t = 0; t < 16; ++t) {
        EXPECT_TRUE(outlines[t].controlPoints.empty());
        EXPECT_EQ(guides[t].controlPoints.size(), c.measuring[t].controlPoints.size());
    }
}
