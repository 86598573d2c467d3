/*
 * Builds triangle meshes of an upper and a lower dental arch together with the reference data they
 * were made from. The constructor lays out both jaws and solves the shift that brings the lower
 * one to the wanted gap; later calls read that state without changing it. An arch is sampled as a
 * signed field in which gum and crowns are joined by minimum, then turned into triangles, cut,
 * labelled and pierced, in that order. Shapes live in a jaw frame with crowns pointing up, and
 * jawPlacement takes results to the world. Single crowns and roots use the same layouts and
 * placement.
 */
#include "testing/archGenerator.h"

#include "testing/archLayout.h"
#include "testing/marchingTetrahedra.h"
#include "testing/meshAudit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

namespace NUX::fixtures {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Jaw frame <-> world: the lower jaw is shifted along z, the upper one mirrored.
struct jawPlacement {
    bool mirror = false;
    double shift = 0;

    // toJaw undoes toWorld: the mirror is its own inverse, and shift has no effect when mirror is
    // set. With shift 3 a lower point at z = 5 goes to 8; mirrored, it goes to -5.
    vec3 toWorld(const vec3& p) const { return mirror ? vec3(p.x, p.y, -p.z) : vec3(p.x, p.y, p.z + shift); }
    vec3 toJaw(const vec3& p) const { return mirror ? vec3(p.x, p.y, -p.z) : vec3(p.x, p.y, p.z - shift); }
    vec3 vectorToWorld(const vec3& v) const { return mirror ? vec3(v.x, v.y, -v.z) : v; }
    double jawZ(double worldZ) const { return mirror ? -worldZ : worldZ - shift; }
};

// One placed crown for field queries in the jaw frame. evaluate is positive outside and zero or
// less inside, which columnTop and meshJaw rely on. shape is borrowed, so its slot has to outlive
// this object.
struct crownRef {
    const toothShape* shape = nullptr;
    toothFrame frame;
    mat3 toLocal;
    vec3 centre; // of the bounding sphere, jaw frame
    double radius = 0;
    int fdi = 0;

    double evaluate(const vec3& jawPoint) const { return shape->evaluate(toLocal * (jawPoint - frame.origin)); }
};

std::vector<crownRef> crownsOf(const archLayout& layout, bool ideal)
{
    std::vector<crownRef> crowns;
    for (const auto& slot : layout.slots()) {
        if (!slot.present) {
            continue;
        }
        crownRef c;
        c.shape = &slot.shape;
        c.frame = ideal ? slot.ideal : slot.actual;
        // The transpose serves as the inverse, which holds only while the axes stay orthonormal.
        c.toLocal = c.frame.axes.transposed();
        // A tooth frame's toWorld leads to the jaw frame here, not to the world; jawPlacement does
        // the last step.
        c.centre = c.frame.toWorld(slot.shape.boundingCentre());
        c.radius = slot.shape.boundingRadius();
        c.fdi = slot.fdi;
        crowns.push_back(c);
    }
    return crowns;
}

// Highest point of the crowns above (x, y) in the jaw frame; -1e9 when none.
double columnTop(const std::vector<crownRef>& crowns, double x, double y, double zHigh, double zLow)
{
    std::vector<const crownRef*> near;
    for (const auto& c : crowns) {
        const double dx = c.centre.x - x, dy = c.centre.y - y;
        if (dx * dx + dy * dy < c.radius * c.radius) {
            near.push_back(&c);
        }
    }
    if (near.empty()) {
        return -1e9;
    }
    auto f = [&](double z) {
        double v = 1e9;
        for (const auto* c : near) {
            v = std::min(v, c->evaluate({x, y, z}));
        }
        return v;
    };
    double z = zHigh, prev = zHigh;
    double fz = f(z);
    while (fz > 0) {
        prev = z;
        // Taking only 0.6 of the field value guards against stepping through a crown where the
        // field overstates the distance, and the 0.01 floor keeps the loop moving near the
        // surface. A value of 1 moves down 0.6, a value of 0.005 moves 0.01.
        z -= std::max(0.6 * fz, 0.01);
        if (z < zLow) {
            return -1e9;
        }
        fz = f(z);
    }
    // If zHigh was already inside, both ends equal zHigh and that is returned.
    double lo = z, hi = prev; // f(lo) <= 0 < f(hi)
    for (int it = 0; it < 20; ++it) {
        const double mid = 0.5 * (lo + hi);
        (f(mid) <= 0 ? lo : hi) = mid;
    }
    return lo;
}

// Shift of the lower jaw that leaves `gap` between the closest crowns of the two arches.
double solveOcclusion(const archLayout& upper, const archLayout& lower, double gap)
{
    const auto cu = crownsOf(upper, false), cl = crownsOf(lower, false);
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (const auto* set : {&cu, &cl}) {
        for (const auto& c : *set) {
            x0 = std::min(x0, c.centre.x - c.radius);
            x1 = std::max(x1, c.centre.x + c.radius);
            y0 = std::min(y0, c.centre.y - c.radius);
            y1 = std::max(y1, c.centre.y + c.radius);
        }
    }
    // World gap at (x, y) before the shift: bottom of the upper minus top of the lower.
    auto gapAt = [&](double x, double y) {
        const double tu = columnTop(cu, x, y, upper.highestTip() + 2, upper.lowestMargin());
        if (tu < -1e8) {
            return 1e9;
        }
        const double tl = columnTop(cl, x, y, lower.highestTip() + 2, lower.lowestMargin());
        return tl < -1e8 ? 1e9 : -tu - tl;
    };
    const double step = 0.5;
    std::vector<std::pair<double, vec3>> columns;
    for (double y = y0; y <= y1; y += step) {
        for (double x = x0; x <= x1; x += step) {
            const double g = gapAt(x, y);
            if (g < 1e8) {
                columns.push_back({g, vec3(x, y, 0)});
            }
        }
    }
    // No column holds crowns of both arches, for instance when one has no teeth, so nothing
    // constrains the shift.
    if (columns.empty()) {
        return 0;
    }
    std::sort(columns.begin(), columns.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    double best = columns.front().first;
    const std::size_t refine = std::min<std::size_t>(columns.size(), 48);
    // The minimum may lie between samples, so up to 48 of the tightest columns are searched again
    // on a 7 by 7 patch reaching half a cell each way: 3 * 0.5 / 6 = 0.25.
    for (std::size_t k = 0; k < refine; ++k) {
        const vec3 c = columns[k].second;
        for (int i = -3; i <= 3; ++i) {
            for (int j = -3; j <= 3; ++j) {
                best = std::min(best, gapAt(c.x + i * step / 6, c.y + j * step / 6));
            }
        }
    }
    return best - gap;
}

// The value depends only on the seed and grid indices, so a grid point gets the same noise in
// whatever order the layers are sampled.
std::uint64_t hashGrid(std::uint64_t seed, int i, int j, int k)
{
    std::uint64_t h = seed;
    h = mixSeed(h, static_cast<std::uint64_t>(i) * 73856093u);
    h ^= static_cast<std::uint64_t>(j) * 19349663u + (static_cast<std::uint64_t>(k) << 32);
    return fixtureRandom(h).next();
}

// Keeps the part of the mesh where keepSign * (z - zc) > 0, cutting faces on
// the plane. Vertices closer to the plane than eps are first lifted to eps on
// the kept side (a shift along the near-vertical gum wall), so every cut lands
// well inside an edge and no sliver collapses.
fixtureMesh clipByPlane(const fixtureMesh& in, double zc, double keepSign, double eps)
{
    fixtureMesh out;
    std::vector<vec3> pos(in.vertices.size());
    std::vector<double> g(in.vertices.size());
    std::vector<std::uint32_t> remap(in.vertices.size(), UINT32_MAX);
    for (std::size_t v = 0; v < in.vertices.size(); ++v) {
        pos[v] = in.vertex(static_cast<std::uint32_t>(v));
        g[v] = keepSign * (pos[v].z - zc);
        if (std::fabs(g[v]) < eps) {
            g[v] = eps;
            pos[v].z = zc + keepSign * eps;
        }
    }
    auto keep = [&](std::uint32_t v) {
        if (remap[v] == UINT32_MAX) {
            remap[v] = static_cast<std::uint32_t>(out.vertices.size());
            out.vertices.emplace_back(pos[v]);
        }
        return remap[v];
    };
    std::unordered_map<std::uint64_t, std::uint32_t> cuts;
    auto cut = [&](std::uint32_t a, std::uint32_t b) {
        // The key ignores edge direction, so two faces sharing an edge get the same cut vertex and
        // the new border stays joined.
        const std::uint64_t key = (static_cast<std::uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
        auto it = cuts.find(key);
        if (it != cuts.end()) {
            return it->second;
        }
        // a and b lie on opposite sides, at least eps from the plane, so the divisor cannot
        // vanish. With g[a] = 0.3 and g[b] = -0.1, t is 0.75.
        const double t = g[a] / (g[a] - g[b]);
        const vec3 pa = pos[a], pb = pos[b];
        vec3 p = pa + (pb - pa) * t;
        p.z = zc;
        const auto index = static_cast<std::uint32_t>(out.vertices.size());
        out.vertices.emplace_back(p);
        cuts.emplace(key, index);
        return index;
    };
    for (const auto& f : in.faces) {
        int positive = 0;
        for (auto v : f) {
            positive += g[v] > 0 ? 1 : 0;
        }
        if (positive == 3) {
            out.faces.push_back({keep(f[0]), keep(f[1]), keep(f[2])});
        } else if (positive == 1) {
            // Turns the face until its only kept corner comes first; rotating, unlike swapping,
            // preserves the winding.
            int r = 0;
            while (g[f[r]] <= 0) {
                ++r;
            }
            const auto a = f[r], b = f[(r + 1) % 3], c = f[(r + 2) % 3];
            out.faces.push_back({keep(a), cut(a, b), cut(c, a)});
        } else if (positive == 2) {
            // Here the corner to lose is turned to the last place. The quad a, b, bc, ca that
            // remains is split along the diagonal from a to bc.
            int r = 0;
            while (g[f[(r + 2) % 3]] > 0) {
                ++r;
            }
            const auto a = f[r], b = f[(r + 1) % 3], c = f[(r + 2) % 3];
            const auto ka = keep(a), kb = keep(b), bc = cut(b, c), ca = cut(c, a);
            out.faces.push_back({ka, kb, bc});
            out.faces.push_back({ka, bc, ca});
        }
    }
    return out;
}

// Keeps the largest connected piece: drops closed voids inside the solid and
// specks the sampling cut off.
void keepLargestComponent(fixtureMesh& mesh)
{
    int count = 0;
    const auto comp = faceComponents(mesh, false, &count);
    if (count <= 1) {
        return;
    }
    std::vector<std::size_t> size(static_cast<std::size_t>(count), 0);
    for (int c : comp) {
        ++size[static_cast<std::size_t>(c)];
    }
    const int keep = static_cast<int>(std::max_element(size.begin(), size.end()) - size.begin());
    std::size_t w = 0;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        if (comp[f] == keep) {
            mesh.faces[w++] = mesh.faces[f];
        }
    }
    mesh.faces.resize(w);
    mesh.removeUnusedVertices();
}

// Face neighbours across each edge (-1 on a border).
std::vector<std::array<std::int32_t, 3>> faceNeighbours(const fixtureMesh& mesh)
{
    std::vector<std::array<std::int32_t, 3>> nb(mesh.faces.size(), {-1, -1, -1});
    std::unordered_map<std::uint64_t, std::pair<std::int32_t, int>> open;
    open.reserve(mesh.faces.size() * 2);
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t a = mesh.faces[f][k], b = mesh.faces[f][(k + 1) % 3];
            const std::uint64_t key = (static_cast<std::uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
            auto it = open.find(key);
            if (it == open.end()) {
                open.emplace(key, std::make_pair(static_cast<std::int32_t>(f), k));
            } else {
                nb[f][k] = it->second.first;
                nb[static_cast<std::size_t>(it->second.first)][it->second.second] = static_cast<std::int32_t>(f);
                open.erase(it);
            }
        }
    }
    return nb;
}

// Every label keeps only its largest patch; stray bits take their neighbours' label.
void cleanLabels(fixtureMesh& mesh)
{
    const auto nb = faceNeighbours(mesh);
    for (int pass = 0; pass < 6; ++pass) {
        int count = 0;
        const auto comp = faceComponents(mesh, true, &count);
        std::vector<std::size_t> size(static_cast<std::size_t>(count), 0);
        std::vector<int> label(static_cast<std::size_t>(count), 0);
        for (std::size_t f = 0; f < comp.size(); ++f) {
            ++size[static_cast<std::size_t>(comp[f])];
            label[static_cast<std::size_t>(comp[f])] = mesh.labels[f];
        }
        std::map<int, int> largest;
        for (int c = 0; c < count; ++c) {
            auto it = largest.find(label[c]);
            if (it == largest.end() || size[c] > size[static_cast<std::size_t>(it->second)]) {
                largest[label[c]] = c;
            }
        }
        std::vector<std::map<int, int>> votes(static_cast<std::size_t>(count));
        bool changed = false;
        for (std::size_t f = 0; f < comp.size(); ++f) {
            const int c = comp[f];
            if (largest[label[c]] == c) {
                continue;
            }
            for (auto n : nb[f]) {
                if (n >= 0 && comp[static_cast<std::size_t>(n)] != c) {
                    ++votes[static_cast<std::size_t>(c)][mesh.labels[static_cast<std::size_t>(n)]];
                }
            }
        }
        // Votes use the labels as they stood at the start of the pass. Writing to a copy applies
        // all changes at once, so the order of patches does not matter.
        std::vector<int> newLabel(label);
        for (int c = 0; c < count; ++c) {
            if (largest[label[c]] != c && !votes[c].empty()) {
                // Five edges against label 0 and two against 11 turn the patch into 0. On a tie
                // the smallest label wins, as the map is sorted and the first maximum is taken.
                newLabel[c] = std::max_element(votes[c].begin(), votes[c].end(),
                                               [](const auto& a, const auto& b) { return a.second < b.second; })->first;
                changed = true;
            }
        }
        if (!changed) {
            return;
        }
        for (std::size_t f = 0; f < comp.size(); ++f) {
            mesh.labels[f] = newLabel[static_cast<std::size_t>(comp[f])];
        }
    }
}

// Removes faces around vertices that would join two border fans, and faces left
// hanging by all three edges, until the mesh is manifold again.
void removeBowties(fixtureMesh& mesh)
{
    for (int pass = 0; pass < 20; ++pass) {
        const auto nb = faceNeighbours(mesh);
        std::vector<int> borderCount(mesh.vertices.size(), 0);
        std::vector<char> drop(mesh.faces.size(), 0);
        for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
            int open = 0;
            for (int k = 0; k < 3; ++k) {
                if (nb[f][k] < 0) {
                    ++open;
                    // Each border edge adds one to both its ends. A vertex on a single border loop
                    // gets 2, one where two open fans touch gets 4.
                    ++borderCount[mesh.faces[f][k]];
                    ++borderCount[mesh.faces[f][(k + 1) % 3]];
                }
            }
            drop[f] = open == 3 ? 1 : 0;
        }
        bool any = false;
        for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
            for (auto v : mesh.faces[f]) {
                if (borderCount[v] > 2) {
                    drop[f] = 1;
                }
            }
            any = any || drop[f];
        }
        if (!any) {
            return;
        }
        std::size_t w = 0;
        for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
            if (!drop[f]) {
                mesh.faces[w] = mesh.faces[f];
                mesh.labels[w] = mesh.labels[f];
                ++w;
            }
        }
        mesh.faces.resize(w);
        mesh.labels.resize(w);
    }
}

} // namespace

// Returns null for an absent tooth, which build lists in missing instead. The pointer leads into
// teeth, so it must not be kept once that vector changes.
const toothTruth* archFixture::tooth(int fdi) const
{
    for (const auto& t : teeth) {
        if (t.fdi == fdi) {
            return &t;
        }
    }
    return nullptr;
}

// The limits are applied before the layouts use them, and both layouts must exist before
// solveOcclusion compares them. The shift is solved for the actual poses; idealArch reuses it, so
// occlusalGap does not describe the ideal arches.
archGenerator::archGenerator(const archParams& params) : m_params(params)
{
    m_params.contactGap = std::max(m_params.contactGap, 0.02);
    m_params.occlusalGap = std::max(m_params.occlusalGap, 0.0);
    m_upper = std::make_unique<archLayout>(true, m_params.seed, m_params.contactGap, m_params.variant);
    m_lower = std::make_unique<archLayout>(false, m_params.seed, m_params.contactGap, m_params.variant);
    m_lowerShift = solveOcclusion(*m_upper, *m_lower, m_params.occlusalGap);
}

// Defined here, where archLayout is complete, since deleting it through the owning pointers needs
// the full type.
archGenerator::~archGenerator() = default;

namespace {

// Input of meshJaw. place has to match layout: the mirror for the upper jaw, the solved shift for
// the lower.
struct meshJob {
    const archLayout* layout = nullptr;
    jawPlacement place;
    archKind kind = archKind::model;
    bool ideal = false;
    double step = 0.5;
    double noise = 0;
    std::uint64_t seed = 0;
};

// Precomputes what depends only on x and y, lets marchingTetrahedra read the field layer by layer
// through sampler, then trims the surface. geometryOnly stops before labelling, which is enough
// for chooseStep, as it needs just the face count.
fixtureMesh meshJaw(const meshJob& job, bool geometryOnly)
{
    const archLayout& L = *job.layout;
    const auto crowns = crownsOf(L, job.ideal);
    // A scan is built 2 deeper than its cut, so clipping slices through the walls and discards the
    // floor: with scanCut at -8 the solid ends at -10.
    const double bottom = job.kind == archKind::model ? L.modelBase() : L.scanCut() - 2.0;
    const double h = job.step;

    // Bounding box of the jaw in its own frame.
    double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
    for (double s = L.gumStart() - 4; s <= L.gumEnd() + 4; s += 0.5) {
        const vec3 c = L.curve().point(s), b = L.curve().buccal(s);
        const double w = L.gumAt(s).halfWidth + 0.5;
        for (const vec3& p : {c + b * w, c - b * w}) {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
    }
    double zTop = L.highestTip();
    for (const auto& c : crowns) {
        x0 = std::min(x0, c.centre.x - c.radius);
        x1 = std::max(x1, c.centre.x + c.radius);
        y0 = std::min(y0, c.centre.y - c.radius);
        y1 = std::max(y1, c.centre.y + c.radius);
        zTop = std::max(zTop, c.centre.z + c.radius);
    }
    const double zBottom = bottom - 0.5;

    // The grid lives in world coordinates so vertices are rounded once and
    // faces come out oriented for the world (the upper jaw is mirrored).
    sampleGrid grid;
    grid.step = h;
    // Mirroring swaps top and bottom. With zTop 9 and zBottom -12 the upper jaw spans -9 to 12 in
    // the world.
    const double wz0 = job.place.mirror ? -zTop : zBottom + job.place.shift;
    const double wz1 = job.place.mirror ? -zBottom : zTop + job.place.shift;
    grid.origin = vec3(x0 - 2 * h, y0 - 2 * h, wz0 - 2 * h);
    // Counts are points, not cells. The origin lies 2 h outside the box, and the 5 extra points
    // leave at least 2 h beyond the far side, so the surface can close inside the grid. A span of
    // 10 with h = 0.5 gives 25 points, covering -1 to 11.
    grid.nx = static_cast<int>(std::ceil((x1 - x0) / h)) + 5;
    grid.ny = static_cast<int>(std::ceil((y1 - y0) / h)) + 5;
    grid.nz = static_cast<int>(std::ceil((wz1 - wz0) / h)) + 5;

    struct column {
        // These values are constant along z, so the projection onto the curve runs once per column
        // and not once per sample.
        archLayout::gumColumn gum;
        double u = 0;
        bool empty = true;
        std::array<std::int16_t, 6> crowns{};
        int crownCount = 0;
    };
    std::vector<column> columns(static_cast<std::size_t>(grid.nx) * grid.ny);
    for (int j = 0; j < grid.ny; ++j) {
        for (int i = 0; i < grid.nx; ++i) {
            auto& col = columns[static_cast<std::size_t>(j) * grid.nx + i];
            // Placement leaves x and y alone, so the world point can be used with the jaw's curve
            // directly; project ignores z.
            const vec3 p = grid.point(i, j, 0);
            const auto pr = L.curve().project(p);
            col.gum = L.gumAt(pr.s);
            col.u = pr.u;
            for (std::size_t c = 0; c < crowns.size() && col.crownCount < 6; ++c) {
                const double dx = crowns[c].centre.x - p.x, dy = crowns[c].centre.y - p.y;
                const double r = crowns[c].radius + 2 * h;
                if (dx * dx + dy * dy < r * r) {
                    col.crowns[static_cast<std::size_t>(col.crownCount++)] = static_cast<std::int16_t>(c);
                }
            }
            // The 2 h margin, also added to the crown radii, is there to put the jump from real
            // field values to the constant far outside the surface.
            col.empty = col.crownCount == 0 && std::max(std::fabs(col.u) - col.gum.halfWidth, col.gum.endDistance) > 2 * h;
        }
    }
    const float far = static_cast<float>(h);
    const double noise = job.noise;
    auto sampler = [&](int k, float* values) {
        const double wz = grid.origin.z + k * h;
        const double z = job.place.jawZ(wz);
        for (int j = 0; j < grid.ny; ++j) {
            for (int i = 0; i < grid.nx; ++i) {
                const std::size_t idx = static_cast<std::size_t>(j) * grid.nx + i;
                const auto& col = columns[idx];
                if (col.empty) {
                    values[idx] = far;
                    continue;
                }
                double f = L.gum(col.gum, col.u, z, bottom);
                const vec3 p(grid.origin.x + i * h, grid.origin.y + j * h, z);
                for (int c = 0; c < col.crownCount; ++c) {
                    f = std::min(f, crowns[static_cast<std::size_t>(col.crowns[static_cast<std::size_t>(c)])].evaluate(p));
                }
                if (noise > 0) {
                    // The shift keeps the top 53 bits and the divisor is 2^53, giving a number in
                    // [0, 1) that is spread to [-1, 1). A noise of 0.05 therefore moves a field
                    // value by at most 0.05.
                    f += noise * (2.0 * static_cast<double>(hashGrid(job.seed, i, j, k) >> 11) / 9007199254740992.0 - 1.0);
                }
                values[idx] = static_cast<float>(f);
            }
        }
    };
    fixtureMesh mesh = marchingTetrahedra(grid, sampler);
    keepLargestComponent(mesh);
    if (job.kind == archKind::scan) {
        // The part above scanCut in the jaw frame is kept. For the mirrored upper jaw that is the
        // part below -scanCut, hence the sign: a cut at -8 becomes a world plane at 8 with z < 8
        // kept.
        const double cutWorld = job.place.mirror ? -L.scanCut() : L.scanCut() + job.place.shift;
        mesh = clipByPlane(mesh, cutWorld, job.place.mirror ? -1.0 : 1.0, 0.02 * h);
    }
    if (geometryOnly) {
        return mesh;
    }

    // Labels: the part of the solid whose surface the face lies on.
    mesh.labels.assign(mesh.faces.size(), 0);
    // A face takes the label of the part whose field is lowest at its centroid. Gum is the
    // starting value and a crown must be strictly lower, so ties stay 0. The point must be in jaw
    // coordinates, like the crown centres.
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const vec3 p = job.place.toJaw(mesh.faceCentroid(f));
        double best = L.gumAtPoint(p, bottom);
        for (const auto& c : crowns) {
            if (distance(p, c.centre) < c.radius + 1) {
                const double v = c.evaluate(p);
                if (v < best) {
                    best = v;
                    mesh.labels[f] = c.fdi;
                }
            }
        }
    }
    cleanLabels(mesh);
    return mesh;
}

// Needs a labelled mesh, since only gum faces qualify. Draws are also spent on rejected tries, so
// changing their number or order changes the later holes for a given seed.
void cutHoles(fixtureMesh& mesh, const archLayout& L, const jawPlacement& place, int holes, double step,
              std::uint64_t seed)
{
    fixtureRandom rnd(seed);
    std::vector<std::size_t> candidates;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        const vec3 p = place.toJaw(mesh.faceCentroid(f));
        const vec3 n = normalized(mesh.faceNormal(f));
        // The band starts 2.5 above the scan cut and ends 1 below the lowest margin, to keep holes
        // away from the outer border and the teeth. The test on n.z accepts walls tilted less than
        // 30 degrees from vertical.
        if (mesh.labels[f] == 0 && p.z > L.scanCut() + 2.5 && p.z < L.lowestMargin() - 1.0 && std::fabs(n.z) < 0.5) {
            candidates.push_back(f);
        }
    }
    const auto nb = faceNeighbours(mesh);
    std::vector<char> drop(mesh.faces.size(), 0);
    std::vector<vec3> centres;
    // The try limit ends the search when the wall is too crowded; fewer holes than asked for are
    // then made.
    for (int tries = 0; static_cast<int>(centres.size()) < holes && tries < 200 && !candidates.empty(); ++tries) {
        const std::size_t seedFace = candidates[static_cast<std::size_t>(rnd.index(static_cast<int>(candidates.size())))];
        const vec3 c = mesh.faceCentroid(seedFace);
        // The lower bound widens the hole on a coarse grid so that it takes in more than the seed
        // face: a step of 0.8 gives at least 1.2.
        const double radius = std::max(rnd.uniform(0.5, 1.0), 1.5 * step);
        bool clear = true;
        for (const auto& o : centres) {
            // With radius 0.75 and step 0.3, centres must be more than 4.2 apart.
            clear = clear && distance(o, c) > 4 * radius + 4 * step;
        }
        if (!clear) {
            continue;
        }
        centres.push_back(c);
        std::vector<std::size_t> stack{seedFace};
        drop[seedFace] = 1;
        // Spreads across shared edges instead of taking all faces within the radius, so the
        // opposite wall of a thin gum is not pierced merely for being close.
        while (!stack.empty()) {
            const std::size_t f = stack.back();
            stack.pop_back();
            for (auto n : nb[f]) {
                if (n >= 0 && !drop[static_cast<std::size_t>(n)] &&
                    distance(mesh.faceCentroid(static_cast<std::size_t>(n)), c) < radius) {
                    drop[static_cast<std::size_t>(n)] = 1;
                    stack.push_back(static_cast<std::size_t>(n));
                }
            }
        }
    }
    std::size_t w = 0;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        if (!drop[f]) {
            mesh.faces[w] = mesh.faces[f];
            mesh.labels[w] = mesh.labels[f];
            ++w;
        }
    }
    mesh.faces.resize(w);
    mesh.labels.resize(w);
    removeBowties(mesh);
}

// Height (crown frame) where the side of the crown at azimuth phi leaves the gum.
// Per label, the edges between its faces and faces of another label, as
// segments: where a labelled region of the mesh ends.
std::map<int, std::vector<std::pair<vec3, vec3>>> labelBorders(const fixtureMesh& mesh)
{
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> first;
    std::map<int, std::vector<std::pair<vec3, vec3>>> out;
    if (mesh.labels.size() != mesh.faces.size()) return out;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f)
        for (int i = 0; i < 3; ++i) {
            const std::uint32_t a = mesh.faces[f][std::size_t(i)], b = mesh.faces[f][std::size_t((i + 1) % 3)];
            // minmax returns references to a and b, so both have to be named variables that
            // outlive key.
            const auto key = std::minmax(a, b);
            // The first face on an edge only records its label; a later face with another label
            // makes the edge a border of both. Edges with a single face, such as hole rims, are
            // not reported.
            const auto [it, fresh] = first.emplace(key, mesh.labels[f]);
            if (fresh || it->second == mesh.labels[f]) continue;
            const std::pair<vec3, vec3> seg{mesh.vertex(a), mesh.vertex(b)};
            out[mesh.labels[f]].push_back(seg);
            out[it->second].push_back(seg);
        }
    return out;
}

// Returns p itself when there are no segments. Clamping t keeps the result on the segment: with a
// at x = 0, b at x = 2 and p at x = 3, t drops from 1.5 to 1 and b is taken. A segment of zero
// length counts as its start point.
vec3 closestOnSegments(const vec3& p, const std::vector<std::pair<vec3, vec3>>& segments)
{
    vec3 best = p;
    double bestD = std::numeric_limits<double>::infinity();
    for (const auto& [a, b] : segments) {
        const vec3 ab = b - a;
        const double l = dot(ab, ab);
        const double t = l > 0 ? std::clamp(dot(p - a, ab) / l, 0.0, 1.0) : 0.0;
        const vec3 q = a + ab * t;
        const double d = dot(q - p, q - p);
        if (d < bestD) {
            bestD = d;
            best = q;
        }
    }
    return best;
}

// Walks down the crown's side from 60 percent of its height in steps of 0.25 until it enters the
// gum, then bisects the last step. If the side starts inside the gum, the start height is
// returned.
double marginHeight(const archLayout& L, const toothShape& shape, const toothFrame& frame, double phi, double bottom)
{
    auto gumAt = [&](double z) { return L.gumAtPoint(frame.toWorld(shape.sidePoint(phi, z)), bottom); };
    double z = 0.6 * shape.height();
    double prev = z;
    const double zLow = -shape.rootward() + 0.5;
    while (gumAt(z) > 0 && z > zLow) {
        prev = z;
        z -= 0.25;
    }
    // The search ran down to its limit, so height 0 of the crown frame stands in for the margin.
    if (z <= zLow) {
        return 0;
    }
    double lo = z, hi = prev; // inside the gum at lo, outside at hi
    for (int it = 0; it < 30; ++it) {
        const double mid = 0.5 * (lo + hi);
        (gumAt(mid) <= 0 ? lo : hi) = mid;
    }
    return hi;
}

vec3 marginPoint(const archLayout& L, const toothShape& shape, const toothFrame& frame, double phi, double bottom)
{
    return frame.toWorld(shape.sidePoint(phi, marginHeight(L, shape, frame, phi, bottom)));
}

} // namespace

// The face count falls with the square of the step, so a trial mesh reveals the step for the
// target: 40000 faces at step 1 and a target of 10000 give 2. Trials use the actual poses without
// noise or holes, so arch and idealArch get the same step.
double archGenerator::chooseStep(jaw which) const
{
    const int target = std::max(m_params.targetTriangles, 500);
    meshJob job;
    job.layout = which == jaw::upper ? m_upper.get() : m_lower.get();
    job.place = {which == jaw::upper, which == jaw::upper ? 0.0 : m_lowerShift};
    job.kind = m_params.kind;
    // About 2.6 triangles per step squared over some 7000 mm^2 of surface;
    // one coarse pass measures the actual ratio.
    const double guess = std::sqrt(2.6 * 7000.0 / target);
    job.step = std::clamp(2 * guess, 0.12, 4.0);
    double measured = guess;
    // Two trials run, each on a grid coarser than the estimate to save time. The second starts
    // from the first one's measurement and so corrects a poor initial guess.
    for (double refine : {2.0, 1.4}) {
        const auto coarse = meshJaw(job, true);
        // Counting at least one face keeps an empty trial from producing a zero step.
        measured = job.step * std::sqrt(static_cast<double>(std::max<std::size_t>(coarse.faces.size(), 1)) / target);
        job.step = std::clamp(refine * measured, 0.12, 4.0);
    }
    return std::clamp(measured, 0.06, 3.0);
}

archFixture archGenerator::build(jaw which, bool ideal) const
{
    const archLayout& L = which == jaw::upper ? *m_upper : *m_lower;
    meshJob job;
    job.layout = &L;
    job.place = {which == jaw::upper, which == jaw::upper ? 0.0 : m_lowerShift};
    job.kind = m_params.kind;
    job.ideal = ideal;
    job.step = m_params.gridStep > 0 ? m_params.gridStep : chooseStep(which);
    job.noise = std::max(m_params.noise, 0.0);
    // Noise, holes and debris each mix in their own number per jaw, so switching holes on does not
    // alter the noise.
    job.seed = mixSeed(m_params.seed, which == jaw::upper ? 21 : 41);

    archFixture out;
    out.which = which;
    out.kind = m_params.kind;
    out.gridStep = job.step;
    out.mesh = meshJaw(job, false);
    if (m_params.holes > 0) {
        cutHoles(out.mesh, L, job.place, m_params.holes, job.step, mixSeed(m_params.seed, which == jaw::upper ? 22 : 42));
    }
    out.mesh.removeUnusedVertices();

    // Has to match bottom in meshJaw, because the margins are traced on the gum field that shaped
    // the mesh.
    const double bottom = m_params.kind == archKind::model ? L.modelBase() : L.scanCut() - 2.0;
    const auto borders = labelBorders(out.mesh);
    for (const auto& slot : L.slots()) {
        if (!slot.present) {
            out.missing.push_back(slot.fdi);
            continue;
        }
        const toothFrame& f = ideal ? slot.ideal : slot.actual;
        toothTruth t;
        t.fdi = slot.fdi;
        t.type = slot.shape.type();
        t.centre = job.place.toWorld(f.toWorld({0, 0, 0.5 * slot.shape.height()}));
        // Columns 0, 1 and 2 of the crown axes are mesial, buccal and occlusal. As directions they
        // take the mirror but not the shift.
        t.mesial = job.place.vectorToWorld(f.axes.column(0));
        t.buccal = job.place.vectorToWorld(f.axes.column(1));
        t.occlusal = job.place.vectorToWorld(f.axes.column(2));
        t.size = {slot.shape.width(), slot.shape.depth(), slot.shape.height()};
        t.mesialContact = job.place.toWorld(f.toWorld(slot.mesialContact));
        t.distalContact = job.place.toWorld(f.toWorld(slot.distalContact));
        t.mesialNeighbour = slot.mesialNeighbour;
        t.distalNeighbour = slot.distalNeighbour;
        constexpr int kMarginSamples = 72;
        for (int k = 0; k < kMarginSamples; ++k) {
            t.margin.push_back(job.place.toWorld(marginPoint(L, slot.shape, f, 2 * kPi * k / kMarginSamples, bottom)));
        }
        // meshMargin runs parallel to margin, entry by entry. margin is traced on the noise-free
        // field, one point every 5 degrees, and meshMargin is the nearest point on the label's
        // border in the finished mesh. A tooth whose label has no border keeps the traced point.
        const auto own = borders.find(slot.fdi);
        for (const vec3& q : t.margin)
            t.meshMargin.push_back(own == borders.end() ? q : closestOnSegments(q, own->second));
        if (!ideal) {
            // ideal o actual^-1 in the jaw frame, conjugated into the world.
            rigidTransform jawMove;
            // Together these two map the actual origin to the ideal one and the actual axes to the
            // ideal axes.
            jawMove.rotation = slot.ideal.axes * slot.actual.axes.transposed();
            jawMove.translation = slot.ideal.origin - jawMove.rotation * slot.actual.origin;
            rigidTransform toJaw, toWorld;
            if (job.place.mirror) {
                toJaw.rotation.m = {1, 0, 0, 0, 1, 0, 0, 0, -1};
                toWorld = toJaw;
            } else {
                toJaw.translation = {0, 0, -job.place.shift};
                toWorld.translation = {0, 0, job.place.shift};
            }
            // Read from right to left: world to jaw, move, back to world. For the upper jaw the
            // two reflections cancel, so the result does not mirror the tooth.
            t.toIdeal = toWorld * jawMove * toJaw;
        }
        out.teeth.push_back(std::move(t));
    }
    return out;
}

// Works from the crown's shape and not from the arch mesh, so noise, holes and grid step have no
// effect. The margin callback returns heights in the crown frame, while axes and origin are
// already in the world. An unknown or missing tooth yields a default crownFixture.
crownFixture archGenerator::crown(jaw which, int fdi, double edge, bool ideal) const
{
    const archLayout& L = which == jaw::upper ? *m_upper : *m_lower;
    const jawPlacement place{which == jaw::upper, which == jaw::upper ? 0.0 : m_lowerShift};
    const double bottom = m_params.kind == archKind::model ? L.modelBase() : L.scanCut() - 2.0;
    for (const auto& slot : L.slots()) {
        if (slot.fdi != fdi || !slot.present) {
            continue;
        }
        const toothFrame& f = ideal ? slot.ideal : slot.actual;
        const vec3 origin = place.toWorld(f.origin);
        const mat3 axes = mat3::fromColumns(place.vectorToWorld(f.axes.column(0)), place.vectorToWorld(f.axes.column(1)),
                                            place.vectorToWorld(f.axes.column(2)));
        crownFixture out = buildCrownFixture(
            slot.shape, [&](double phi) { return marginHeight(L, slot.shape, f, phi, bottom); }, axes, origin, edge);
        out.fdi = fdi;
        return out;
    }
    return {};
}

archFixture archGenerator::arch(jaw which) const { return build(which, false); }
archFixture archGenerator::idealArch(jaw which) const { return build(which, true); }

// Collects everything in one mesh, told apart by label: a root carries its fdi, debris 0 and
// closed balls -1. Roots follow the actual poses. targetTriangles budgets the roots alone; debris
// and balls come on top.
rootsFixture archGenerator::roots(jaw which, int targetTriangles, int closedPieces) const
{
    static constexpr double kUpperLength[7] = {13, 13, 16, 14, 14, 13, 12};
    static constexpr double kLowerLength[7] = {12.5, 13, 15.5, 14, 14, 14, 13};
    const archLayout& L = which == jaw::upper ? *m_upper : *m_lower;
    const jawPlacement place{which == jaw::upper, which == jaw::upper ? 0.0 : m_lowerShift};
    rootsFixture out;
    int present = 0;
    for (const auto& slot : L.slots()) {
        present += slot.present ? 1 : 0;
    }
    const int perRoot = std::max(targetTriangles, 200) / std::max(present, 1);
    // A tube has roughly 2 * around * rings faces, so the root of half the budget makes both
    // counts about equal. For 14000 triangles and 14 teeth, perRoot is 1000, around and rings are
    // 22, and each tube gets 946 faces.
    const int around = std::clamp(static_cast<int>(std::sqrt(perRoot * 0.5)), 8, 256);
    const int rings = std::max(3, perRoot / (2 * around));

    for (const auto& slot : L.slots()) {
        if (!slot.present) {
            continue;
        }
        const toothFrame& f = slot.actual;
        // position must lie between 1 and 7 to stay inside the tables.
        const double len = (which == jaw::upper ? kUpperLength : kLowerLength)[slot.position - 1];
        const double a0 = 0.7 * slot.shape.halfWidthAt(0), b0 = 0.8 * slot.shape.halfDepthAt(0);
        const double zTop = 0.6;
        fixtureMesh tube;
        for (int r = 0; r < rings; ++r) {
            const double tau = static_cast<double>(r) / rings;
            // The taper speeds up towards the tip; halfway down about 0.65 of the width is left.
            // tau stays below 1, so the apex vertex added later closes the tip, while no face
            // closes the first ring.
            const double shrink = 1 - 0.85 * std::pow(tau, 1.3);
            const double z = zTop - tau * (zTop + len);
            for (int k = 0; k < around; ++k) {
                const double phi = 2 * kPi * k / around;
                const vec3 local(a0 * shrink * std::cos(phi), b0 * shrink * std::sin(phi), z);
                tube.vertices.emplace_back(place.toWorld(f.toWorld(local)));
            }
        }
        tube.vertices.emplace_back(place.toWorld(f.toWorld({0, 0, -len})));
        const auto apex = static_cast<std::uint32_t>(tube.vertices.size() - 1);
        // The remainder joins the last point of a ring to its first, so no duplicate seam vertices
        // are needed.
        auto at = [&](int r, int k) { return static_cast<std::uint32_t>(r * around + (k % around)); };
        for (int r = 0; r + 1 < rings; ++r) {
            for (int k = 0; k < around; ++k) {
                tube.faces.push_back({at(r, k), at(r + 1, k), at(r + 1, k + 1)});
                tube.faces.push_back({at(r, k), at(r + 1, k + 1), at(r, k + 1)});
            }
        }
        for (int k = 0; k < around; ++k) {
            tube.faces.push_back({at(rings - 1, k), apex, at(rings - 1, k + 1)});
        }
        // The frame (and the upper jaw's mirror) may reverse the winding.
        const vec3 c0 = f.axes.column(0), c1 = f.axes.column(1), c2 = f.axes.column(2);
        // The triangles above face outwards in a right-handed frame. A negative determinant, with
        // the mirror counted in, means they would face inwards in the world.
        const double det = dot(c0, cross(c1, c2)) * (place.mirror ? -1 : 1);
        if (det < 0) {
            for (auto& t : tube.faces) {
                std::swap(t[1], t[2]);
            }
        }
        tube.labels.assign(tube.faces.size(), slot.fdi);
        out.mesh.append(tube);
        out.roots.push_back({slot.fdi, place.toWorld(f.toWorld({0, 0, zTop})), place.toWorld(f.toWorld({0, 0, -len}))});
    }

    // Debris: small closed blobs below some apices.
    fixtureRandom rnd(mixSeed(m_params.seed, which == jaw::upper ? 23 : 43));
    // Never more pieces than roots: the search for an unused root below would not end otherwise.
    out.debrisPieces = out.roots.empty() ? 0 : std::min<int>(3 + rnd.index(3), static_cast<int>(out.roots.size()));
    const double t = (1 + std::sqrt(5.0)) / 2;
    const std::vector<vec3> ico = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                                   {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    const std::vector<std::array<std::uint32_t, 3>> icoFaces = {
        {0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
        {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8}, {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
    std::vector<int> used;
    for (int d = 0; d < out.debrisPieces; ++d) {
        int pick = rnd.index(static_cast<int>(out.roots.size()));
        while (std::find(used.begin(), used.end(), pick) != used.end()) {
            pick = (pick + 1) % static_cast<int>(out.roots.size());
        }
        used.push_back(pick);
        const rootTruth& r = out.roots[static_cast<std::size_t>(pick)];
        const vec3 axis = normalized(r.apex - r.cervical);
        const vec3 side = normalized(cross(axis, vec3(rnd.uniform(-1, 1), rnd.uniform(-1, 1), 0.3)));
        // The centre lies at least 1.5 beyond the tip and the radius is at most 0.5, so a blob
        // stays at least 1 away from its own root's tip.
        const vec3 centre = r.apex + axis * rnd.uniform(1.5, 2.5) + side * rnd.uniform(0, 0.8);
        const double radius = rnd.uniform(0.2, 0.5);
        fixtureMesh blob;
        for (const auto& v : ico) {
            blob.vertices.emplace_back(centre + normalized(v) * radius);
        }
        blob.faces = icoFaces;
        // A negative signed volume means the faces point inwards. The test has to run on the blob
        // alone, before it is appended.
        if (meshAudit::of(blob).signedVolume < 0) {
            for (auto& tri : blob.faces) {
                std::swap(tri[1], tri[2]);
            }
        }
        blob.labels.assign(blob.faces.size(), 0);
        out.mesh.append(blob);
    }

    // Closed balls: an icosphere subdivided twice, well clear of the debris.
    out.closedPieces = std::clamp(closedPieces, 0, static_cast<int>(out.roots.size()));
    for (int c = 0; c < out.closedPieces; ++c) {
        // Spreads the balls over the arch without using a root twice: 3 balls over 14 roots go to
        // indices 0, 4 and 9.
        const std::size_t pick = static_cast<std::size_t>(c) * out.roots.size() / static_cast<std::size_t>(out.closedPieces);
        const rootTruth& r = out.roots[pick];
        const vec3 centre = r.apex + normalized(r.apex - r.cervical) * 6.0;
        std::vector<vec3> points;
        for (const auto& v : ico) {
            points.push_back(normalized(v));
        }
        std::vector<std::array<std::uint32_t, 3>> faces = icoFaces;
        for (int level = 0; level < 2; ++level) {
            std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> mid;
            // Neighbouring triangles ask for the same midpoint. The map gives both the same
            // vertex, without which the ball would split into unconnected faces.
            auto middle = [&](std::uint32_t a, std::uint32_t b) {
                const auto key = std::minmax(a, b);
                const auto it = mid.find(key);
                if (it != mid.end()) {
                    return it->second;
                }
                points.push_back(normalized(points[a] + points[b]));
                const auto index = static_cast<std::uint32_t>(points.size() - 1);
                mid.emplace(key, index);
                return index;
            };
            std::vector<std::array<std::uint32_t, 3>> finer;
            for (const auto& t : faces) {
                const std::uint32_t ab = middle(t[0], t[1]), bc = middle(t[1], t[2]), ca = middle(t[2], t[0]);
                // Three corner triangles and a middle one replace each triangle, with the winding
                // kept. Two rounds take 20 faces to 80 and then 320, on 162 vertices.
                finer.push_back({t[0], ab, ca});
                finer.push_back({t[1], bc, ab});
                finer.push_back({t[2], ca, bc});
                finer.push_back({ab, bc, ca});
            }
            faces = std::move(finer);
        }
        fixtureMesh ball;
        for (const vec3& p : points) {
            ball.vertices.emplace_back(centre + p * rootsFixture::closedRadius);
        }
        ball.faces = std::move(faces);
        if (meshAudit::of(ball).signedVolume < 0) {
            for (auto& tri : ball.faces) {
                std::swap(tri[1], tri[2]);
            }
        }
        ball.labels.assign(ball.faces.size(), -1);
        out.mesh.append(ball);
        out.closedCentres.push_back(centre);
    }
    return out;
}

// Both arches come from one generator, so the lower one is placed with the shift solved against
// this very upper one.
archPair generateArches(const archParams& params)
{
    const archGenerator g(params);
    return {g.arch(jaw::upper), g.arch(jaw::lower)};
}

} // namespace NUX::fixtures
