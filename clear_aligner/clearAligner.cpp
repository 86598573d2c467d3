/*
 * Groups faces into connected pieces with a union-find over shared edges, and builds the per-piece
 * boxes and the project export on that grouping. The remaining methods measure whole meshes, look
 * up closest points, filter faces by vertex colour and improve triangulations by edge flips.
 * getConnectedComponentBBox also changes the object: it keeps a copy of the mesh without its
 * largest piece in componentMeshes.
 */
#include "clear_aligner/clearAligner.h"

#include "cadengine/localOptimizationFunctor.h"
#include "engine_types/mesh/ioPly.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <unordered_map>

namespace NUX::ORTHOENGINE {

using MESH::editMesh;
using MESH::EDITING::editMeshNode;

// Pieces come out in the order of their lowest face index, with ascending faces inside each and no
// piece empty. Faces that touch only at a vertex stay apart, and deleted faces belong to no piece.
std::vector<std::vector<unsigned>> connectedComponents(const editMesh& m)
{
    std::vector<unsigned> parent(m.fn());
    std::iota(parent.begin(), parent.end(), 0u);
    auto find = [&](unsigned x) {
        // Each step also points x at its grandparent, which shortens the path for later lookups.
        while (parent[x] != x)
            x = parent[x] = parent[parent[x]];
        return x;
    };
    // Faces meeting along an edge (both directions of a vertex pair).
    std::unordered_map<std::uint64_t, unsigned> firstOnEdge;
    for (unsigned f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        const ulong32 n = m.F2VNUM(f);
        for (ulong32 k = 0; k < n; ++k) {
            std::uint64_t a = m.F2V(f, k), b = m.F2V(f, (k + 1) % n);
            // The smaller index goes into the high half, so 3 to 7 and 7 to 3 give the same key
            // whatever the winding of the two faces.
            const std::uint64_t key = a < b ? (a << 32) | b : (b << 32) | a;
            // The first face on an edge is remembered and every later one is merged with it, so
            // edges with three or more faces join them all.
            auto [it, fresh] = firstOnEdge.try_emplace(key, f);
            if (!fresh)
                parent[find(f)] = find(it->second);
        }
    }
    std::vector<std::vector<unsigned>> out;
    std::unordered_map<unsigned, std::size_t> slot;
    for (unsigned f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        auto [it, fresh] = slot.try_emplace(find(f), out.size());
        if (fresh)
            out.emplace_back();
        out[it->second].push_back(f);
    }
    return out;
}

namespace {

// The earliest piece wins a tie. An empty list also yields 0, so the caller has to check for that
// before using the index.
std::size_t largestOf(const std::vector<std::vector<unsigned>>& cc)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < cc.size(); ++i)
        if (cc[i].size() > cc[best].size())
            best = i;
    return best;
}

void addFaces(const editMesh& m, const std::vector<unsigned>& faces, MATH::axisAlignedBox3<float>& b)
{
    for (unsigned f : faces)
        for (ulong32 k = 0; k < m.F2VNUM(f); ++k)
            b.add(m.vPos(m.F2V(f, k)));
}

} // namespace

// boxes[i] belongs to meshes[i]; a null mesh or one without live faces leaves its box null. Only
// corners of live faces count, so loose vertices do not widen a box.
void clearAligner::getBBox(const std::vector<const editMeshNode*>& meshes, std::vector<box>& boxes) const
{
    boxes.clear();
    boxes.resize(meshes.size());
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        boxes[i].setNull();
        if (!meshes[i])
            continue;
        const editMesh& m = *meshes[i]->getEditMesh();
        for (ulong32 f = 0; f < m.fn(); ++f)
            if (!m.isFaceDeleted(f))
                for (ulong32 k = 0; k < m.F2VNUM(f); ++k)
                    boxes[i].add(m.vPos(m.F2V(f, k)));
    }
}

// The boxes keep the order of the pieces, and the largest piece gets a null box instead of being
// removed. Pieces of 40, 900 and 60 faces give three boxes with boxes[1] null.
void clearAligner::getConnectedComponentBBox(const editMeshNode& mesh, std::vector<box>& boxes)
{
    const editMesh& m = *mesh.getEditMesh();
    const auto cc = connectedComponents(m);
    boxes.assign(cc.size(), box());
    std::size_t largest = 0;
    for (std::size_t i = 0; i < cc.size(); ++i) {
        std::printf("clearAligner::getConnectedComponentBBox(), cc[%zu].size() %zu\n", i, cc[i].size());
        if (cc[i].size() > cc[largest].size())
            largest = i;
    }
    for (std::size_t i = 0; i < cc.size(); ++i) {
        boxes[i].setNull();
        addFaces(m, cc[i], boxes[i]);
    }
    // Deleting happens in this copy, so the input stays as it is. The face indices in cc fit the
    // copy only until it is compacted.
    componentMeshes = mesh;
    if (cc.empty())
        return; // nothing to discard
    editMesh& rest = *componentMeshes.getEditMesh();
    for (unsigned f : cc[largest])
        rest.deleteFace(f);
    rest.compactVertices();
    rest.compactFaces();
    std::printf("getConnectedComponentBBox::discarding() %zu\n", largest);
    boxes[largest].setNull();
}

// Gives one entry per vertex of from, in vertex order. A vertex without a hit within maxDistance,
// or a null to, contributes its own position and makes the result false.
bool clearAligner::computeClosestPoint(const editMeshNode* from, editMeshNode* to, float maxDistance,
                                       std::vector<MATH::point3<float>>& closest)
{
    closest.clear();
    if (!from)
        return false;
    const editMesh& m = *from->getEditMesh();
    closest.reserve(m.vn());
    bool all = to != nullptr;
    for (ulong32 v = 0; v < m.vn(); ++v) {
        float d = 0;
        MESH::point3f c = m.vPos(v);
        ulong32 face = 0;
        if (!to || !to->getClosestPoint(m.vPos(v), maxDistance, d, c, face))
            all = false, c = m.vPos(v);
        closest.push_back(c);
    }
    return all;
}

// One corner with red exactly 0 in the current colour layer is enough: reds of 255, 255 and 0 mark
// the face.
bool clearAligner::isMarked(const editMesh& mesh, unsigned face) const
{
    for (ulong32 k = 0; k < mesh.F2VNUM(face); ++k)
        if (mesh.vCol(mesh.F2V(face, k), mesh.getVertexColorLayer()).r == 0)
            return true;
    return false;
}

bool clearAligner::isMarked(const editMeshNode& node, unsigned face) const
{
    return isMarked(*node.getEditMesh(), face);
}

void clearAligner::deleteUnmarked(const editMeshNode& in, editMeshNode& out) const
{
    out = in;
    editMesh& m = *out.getEditMesh();
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f) && !isMarked(m, f))
            m.deleteFace(f);
    // Faces compacted, vertices kept in place.
    editMesh kept;
    // Every vertex is copied, used or not, so indices stay the same and the corner lists below
    // need no remapping.
    for (ulong32 v = 0; v < m.vn(); ++v) {
        ulong32 nv = kept.addVertex(m.vPos(v));
        kept.vCol(nv, 0) = m.vCol(v, 0);
        kept.vCol(nv, 1) = m.vCol(v, 1);
    }
    std::vector<ulong32> corners;
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f))
            continue;
        corners.clear();
        for (ulong32 k = 0; k < m.F2VNUM(f); ++k)
            corners.push_back(m.F2V(f, k));
        kept.addFace(corners.data(), ulong32(corners.size()));
    }
    // The layer choice has to move along with the colours, because isMarked reads whichever layer
    // is selected.
    kept.setVertexColorLayer(m.getVertexColorLayer());
    m = std::move(kept);
    // Edge and vertex tables are computed again here for the reduced set of faces.
    m.computeEdges(false);
    m.computeVE(true);
}

void clearAligner::flipOptimization2(editMeshNode& mesh, bool midpointFirst) const
{
    if (midpointFirst)
        mesh.getEditMesh()->midpointTriangulate(false, true);
    ::flippingFunctor flipper;
    // Stops at the first round without a flip; the limit of ten ends the work even if flips keep
    // occurring.
    for (int round = 0; round < 10; ++round) {
        ulong32 flips = 0;
        flipper.exec(mesh, flips);
        if (flips == 0)
            break;
    }
}

// ignoredValue has no effect on the result; the work is that of flipOptimization2.
void clearAligner::remeshMeshFlipOpti(editMeshNode& mesh, float ignoredValue, bool midpointFirst) const
{
    (void)ignoredValue;
    flipOptimization2(mesh, midpointFirst);
}

void clearAligner::serializeClearAlignerPrj(const editMeshNode& splitMesh, const editMeshNode& singleMesh,
                                            const wstring& folder) const
{
    const editMesh& m = *splitMesh.getEditMesh();
    const auto cc = connectedComponents(m);
    const std::size_t largest = cc.empty() ? 0 : largestOf(cc);
    namespace fs = std::filesystem;
    const fs::path base = fs::path(folder);
    const fs::path dir = fs::path(folder + u"/caproj/");
    std::error_code ec;
    // create_directory makes a single level, so the base folder has to come before caproj. With ec
    // passed in, a failure is not thrown.
    fs::create_directory(base, ec);
    fs::create_directory(dir, ec);
    singleMesh.writePlyToFile((dir / "t.ply").u16string(), false, true);
    unsigned next = 1, written = 0;
    for (std::size_t i = 0; i < cc.size(); ++i) {
        if (cc[i].empty())
            continue;
        // The largest piece is always 0 and the others count up from 1 in order: pieces of 40, 900
        // and 60 faces become 1.ply, 0.ply and 2.ply.
        const unsigned number = i == largest ? 0 : next++;
        editMesh part;
        m.subset(part, cc[i]);
        IO::PLY::ioPly::writeToFile(part, (dir / (std::to_string(number) + ".ply")).u16string(), false,
                                    false);
        ++written;
    }
    // Binary mode keeps the explicit \r\n from being altered on platforms that translate line
    // ends.
    std::ofstream list(dir / "ca.caproj", std::ios::binary);
    list << "t.ply\r\n";
    // The numbers given out above have no gaps, so counting up to written names every part file;
    // without pieces the list holds t.ply alone.
    for (unsigned n = 0; n < written; ++n)
        list << n << ".ply\r\n";
}

} // namespace NUX::ORTHOENGINE
