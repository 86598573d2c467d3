/*
 * Cuts a mesh at evenly spaced levels along one coordinate axis, and builds from that a copy
 * regularised at ever finer steps. The slicing functor turns start and step into a list of levels,
 * optionally dumps the mesh first, and hands the list to cutAcrossAxis. slicingComputation works
 * on the output node, alternating such cuts with face compaction, an edge rebuild and the
 * short-edge collapse, so each cut starts from the mesh the previous round left.
 */
#include "cadengine/slicingComputation.h"

#include "cadengine/edgeCollapseFunctor.h"
#include "cadengine/levelCut.h"
#include "cadengine/shortEdgeCollapse.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>

namespace NUX::CADENGINE {

using MESH::editMesh;
using MESH::point3f;
using MESH::EDITING::editMeshNode;

namespace {

// Beyond this many levels a step is taken as a mistake, not a slicing.
constexpr double maxLevels = 1.0e6;

void writeDump(const editMeshNode& node, const wstring& name)
{
    if (name.empty()) return;
    std::error_code ec;
    const std::filesystem::path path = OS::toFsPath(name);
    const std::filesystem::path folder = path.parent_path();
    // An empty debug directory still yields a name such as "/in_slice_scale__8.ply", whose folder
    // is the root; the root test is what keeps that from being written.
    if (folder.empty() || folder == folder.root_path() || !std::filesystem::is_directory(folder, ec)) return;
    if (!node.writePlyToFile(name, true, false))
        std::printf("slicing::operator(): could not write %s\n", path.string().c_str());
}

} // namespace

void slicing::operator()(editMeshNode& node, const std::vector<std::uint8_t>& mask, point3f& axis, float step,
                         float start, std::vector<std::uint8_t>& flags, ulong32 passes, const wstring& dumpName) const
{
    writeDump(node, dumpName);
    const editMesh& m = *node.getEditMesh();
    int k = 0;
    // A later component wins, so (1, 0, 1) gives k = 2.
    for (int c = 0; c < 3; ++c)
        if (axis[c] != 0.0f) k = c;
    double top = -std::numeric_limits<double>::infinity();
    // With no live vertex top stays at minus infinity, which leaves the level list empty below.
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (!m.isVertDeleted(v)) top = std::fmax(top, double(m.vPos(v)[k]));
    std::vector<float> levels;
    const double s = std::fabs(double(step));
    if (s > 0 && std::isfinite(s) && std::isfinite(start) && top > start) {
        if ((top - start) / s > maxLevels) {
            std::printf("slicing::operator(): step %g too small for the extent %g, nothing cut\n", double(step),
                        top - start);
            flags.resize(m.vn(), 0);
            return;
        }
        // Each level is computed from i rather than by repeated addition, so rounding does not
        // build up. The comparison is strict: start 0, step 8 and top 20 give 8 and 16, while top
        // 16 gives only 8.
        for (double i = 1;; ++i) {
            const double level = double(start) + i * s;
            if (!(level < top)) break;
            levels.push_back(float(level));
        }
    }
    // cutAcrossAxis refuses a zero or non-finite step itself.
    cutAcrossAxis(node, mask, axis, step, levels, flags, passes, false, double(tolerance));
}

void slicing::operator()(editMeshNode& node, point3f& axis, float step, float start, std::vector<std::uint8_t>& flags,
                         ulong32 passes, const wstring& dumpName) const
{
    (*this)(node, std::vector<std::uint8_t>(node.vn(), 1), axis, step, start, flags, passes, dumpName);
}

void slicingComputation::compute(const editMeshNode& in, const point3f& direction, editMeshNode& out) const
{
    const std::unique_ptr<editMeshNode> work(in.clone());
    const slicing slicer;
    int k = 0;
    point3f axis(0, 0, 0);
    for (int c = 0; c < 3; ++c)
        if (direction[c] != 0.0f) { // NaN counts as nonzero
            k = c;
            axis[c] = 1.0f;
            break;
        }
    out = *work;
    editMesh& m = *out.getEditMesh();
    point3f low(std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                std::numeric_limits<float>::max());
    // Taken once before any cut, so all steps share one origin: the level low + 8 of the first
    // step comes up again as low + 2 * 4 in the next.
    for (ulong32 v = 0; v < m.vn(); ++v)
        for (int c = 0; c < 3; ++c) low[c] = std::fmin(low[c], m.vPos(v)[c]);

    std::vector<std::uint8_t> flags;
    MESH::ALGO::CLEANING::edgeCollapseFunctor any;
    std::vector<std::array<float, 4>> noAttributes;
    for (const float s : {8.0f, 4.0f, 2.0f, 1.0f}) {
        for (int pass = 0; pass < 3; ++pass) {
            wstring name;
            if (pass == 0) {
                std::ostringstream step;
                step << s;
                name = debugDirectory + u"/in_slice_scale_" + u"_" + OS::fromUtf8(step.str()) + u".ply";
            }
            // The mask is rebuilt on each call because earlier cuts may have appended vertices,
            // and missing entries would count as 0.
            slicer(out, std::vector<std::uint8_t>(out.vn(), 1), axis, s, low[k], flags, 3, name);
            m.compactFaces();
            m.computeEdges(false);
            m.computeVE(true);
            collapseShortEdgesImpl(any, m, {}, std::vector<std::uint8_t>(m.vn(), 1), noAttributes, 0.1f, false);
        }
    }
}

} // namespace NUX::CADENGINE
