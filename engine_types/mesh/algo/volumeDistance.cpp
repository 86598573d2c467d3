/*
 * Builds colour legends for distance maps and measures models against each other, storing a signed
 * distance per vertex. Models are added to rows and given transforms, then updateTest fills a
 * model's distances and updateColor turns them into vertex colours, so a test has to come before
 * colouring. updateTest brings the source vertices into each obstacle's frame and queries a search
 * tree kept in that obstacle's record. What a test learns per vertex is kept for the next one,
 * which makes repeated tests of slightly moved models cheap. Changes to models or transforms reset
 * the validity flags but do not start a new test.
 */
#include "engine_types/mesh/algo/volumeDistance.h"

#include "engine_types/mesh/algo/meshDistance.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <thread>

namespace NUX::MESH::ALGO::MEASUREMENT {

// Converts the base colour to hue, saturation and value, turns only the hue from level to level,
// and converts back. With a red base and spread 40 the hue runs from 0 to 120 degrees in steps of
// 24, so the last colour is green.
void distance::getColor(float maximum, float minimum, const CORE::color& base, std::vector<float>& thresholds,
                        std::vector<CORE::color>& colours, std::uint8_t spread)
{
    constexpr int levels = 6;
    thresholds.clear();
    colours.clear();
    // Hue, saturation and value of the base colour.
    const double r = base.r / 255.0, g = base.g / 255.0, b = base.b / 255.0;
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b}), d = hi - lo;
    double h = 0.0;
    // A grey has no hue, so h stays 0. Its saturation is 0 as well, and all levels come out as the
    // same grey.
    if (d > 0.0) {
        // Adding 6 before the modulo keeps the hue from going negative when blue exceeds green: (g
        // - b) / d = -0.5 becomes 5.5, which is 330 degrees.
        if (hi == r) h = 60.0 * std::fmod((g - b) / d + 6.0, 6.0);
        else if (hi == g) h = 60.0 * ((b - r) / d + 2.0);
        else h = 60.0 * ((r - g) / d + 4.0);
    }
    const double sat = hi > 0.0 ? d / hi : 0.0, val = hi;
    for (int i = 0; i < levels; ++i) {
        // Dividing by levels - 1 puts both ends on the scale: 0 to 10 gives 0, 2, 4, 6, 8, 10.
        thresholds.push_back(minimum + (maximum - minimum) * float(i) / float(levels - 1));
        // A spread of 255 asks for 765 degrees, more than two turns, hence the wrap at 360.
        const double hue = std::fmod(h + 3.0 * spread * double(i) / double(levels - 1), 360.0);
        const double c = val * sat, x = c * (1.0 - std::fabs(std::fmod(hue / 60.0, 2.0) - 1.0)), m = val - c;
        double rgb[3] = {0, 0, 0};
        const int sector = int(hue / 60.0) % 6;
        // For each 60 degree sector, says which of c, x and 0 goes to red, green and blue. At hue
        // 120 the sector is 2 and its row {2, 0, 1} yields (0, c, x).
        const int order[6][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {1, 2, 0}, {0, 2, 1}};
        const double parts[3] = {c, x, 0.0};
        for (int k = 0; k < 3; ++k) rgb[k] = parts[order[sector][k]];
        auto byte = [](double v) { return std::uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
        colours.emplace_back(byte(rgb[0] + m), byte(rgb[1] + m), byte(rgb[2] + m), base.a);
    }
}

distance::distance()
    : minDistance(0.0f), maxDistance(1.0f), minColor(CORE::color(255, 0, 0)), maxColor(CORE::color(0, 255, 0)),
      colorLayer(0u)
{
}

distance::~distance() = default;

volumeDistance::volumeDistance(std::uint64_t rows, float r)
    : range(r), lastDistance(FLT_MAX), isThreadVolumeIsRunning(false), isThreadTestIsRunning(false),
      models(std::size_t(rows)), evtVolumeDone(std::make_shared<OS::event>(true, true)),
      evtTestDone(std::make_shared<OS::event>(true, true))
{
}

volumeDistance::~volumeDistance() = default;

// Bounds-checked lookup; null means that there is no such entry.
volumeDistance::modelData* volumeDistance::find(std::uint64_t row, std::uint64_t column) const
{
    if (row >= models.size() || column >= models[row].size()) return nullptr;
    return models[row][column].get();
}

bool volumeDistance::addModel(std::uint64_t row, EDITING::editMeshNode* mesh, SYSTEM::flags<int> flags,
                              std::uint64_t value)
{
    if (row >= models.size()) return false;
    // The lowest id no held model uses: rows are cleared and refilled often.
    std::vector<bool> used(0xFF, false);
    // Ids run from 0 to 254, because 0xFF in nearestId means no model. With 0, 1 and 3 in use the
    // new model gets 2.
    for (const auto& r : models)
        for (const auto& d : r) used[d->uniqueId] = true;
    const auto freeId = std::find(used.begin(), used.end(), false);
    if (freeId == used.end()) return false;
    auto d = std::make_shared<modelData>();
    d->mesh = mesh;
    d->flags = flags;
    d->value = value;
    d->uniqueId = std::uint8_t(freeId - used.begin());
    nextUniqueId = std::int32_t(d->uniqueId) + 1;
    d->distance = FLT_MAX;
    models[row].push_back(std::move(d));
    // A new model may be an obstacle for those already measured, so earlier results no longer
    // count as current.
    isTestValid = isColorValid = 0;
    return true;
}

bool volumeDistance::updateTransform(std::uint64_t row, std::uint64_t column, const MATH::matrix4<float>& m)
{
    modelData* d = find(row, column);
    if (!d) return false;
    // The stored distances are not erased, so updateColor would still paint the old ones until
    // updateTest has run again.
    d->transform = m;
    isTestValid = isColorValid = 0;
    return true;
}

bool volumeDistance::updateTest(std::uint64_t row, std::uint64_t column)
{
    modelData* src = find(row, column);
    if (!src || !src->mesh) return false;
    isThreadTestIsRunning = true;
    evtTestDone->reset();
    const editMesh& m = *src->mesh->getEditMesh();
    const float limit = std::max(0.0f, float(range));
    const bool far = measureBeyondRange;
    // Results are reset before the obstacles are gathered, so a test without any obstacle ends
    // with nothing in range instead of old values.
    src->vertexDistance.assign(m.vn(), FLT_MAX);
    src->distance = FLT_MAX;
    src->nearestId = 0xFF;

    struct obstacle {
        const DISTANCE::meshDistance* tree;
        // Holds the tree for the whole test and supplies the weak pointer stored in the source's
        // near list.
        std::shared_ptr<const DISTANCE::meshDistance> owner;
        MATH::matrix4<float> toDst; // source vertex -> world -> the obstacle's own frame
        std::uint8_t id;
    };
    std::vector<obstacle> obstacles;
    // The source's box (only needed to rule out far obstacles), in a lean loop: it runs every frame.
    meshBox box;
    if (!far) {
        float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX}, hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (ulong32 v = 0; v < m.vn(); ++v) {
            if (m.isVertDeleted(v)) continue;
            const point3f& p = m.vPos(v);
            lo[0] = std::min(lo[0], p.x), lo[1] = std::min(lo[1], p.y), lo[2] = std::min(lo[2], p.z);
            hi[0] = std::max(hi[0], p.x), hi[1] = std::max(hi[1], p.y), hi[2] = std::max(hi[2], p.z);
        }
        box.min = point3f(lo[0], lo[1], lo[2]);
        box.max = point3f(hi[0], hi[1], hi[2]);
    }
    for (std::uint64_t r = 0; r < models.size(); ++r)
        for (std::uint64_t c = 0; c < models[r].size(); ++c) {
            modelData* dst = models[r][c].get();
            if (dst == src || !dst->mesh || !dst->flags.isSet(MODEL_OBSTACLE)) continue;
            if (skipTests.count({row, column, r, c})) continue;
            // Built once per record. A new transform needs no rebuild, since the queries are moved
            // into the tree's own frame.
            if (!dst->tree) dst->tree = std::make_shared<DISTANCE::meshDistance>(*dst->mesh->getEditMesh());
            if (dst->tree->isEmpty()) continue;
            MATH::matrix4<float> inv = dst->transform;
            // A transform that cannot be inverted gives no way into the obstacle's frame, so that
            // obstacle is left out.
            if (!inv.invert()) continue;
            const MATH::matrix4<float> toDst = src->transform * inv;
            if (!far && m.vn() > 0) {
                // The source's box in the obstacle's frame, against the obstacle's box.
                point3f lo, hi, blo(FLT_MAX, FLT_MAX, FLT_MAX), bhi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
                dst->tree->bounds(lo, hi);
                // The bits of k pick the corner: k = 5 takes max x, min y and max z. The box
                // around the eight transformed corners contains the whole source, however it is
                // turned.
                for (int k = 0; k < 8; ++k) {
                    const point3f p = toDst.transformPoint(point3f(k & 1 ? box.max.x : box.min.x,
                                                                   k & 2 ? box.max.y : box.min.y,
                                                                   k & 4 ? box.max.z : box.min.z));
                    blo = point3f(std::min(blo.x, p.x), std::min(blo.y, p.y), std::min(blo.z, p.z));
                    bhi = point3f(std::max(bhi.x, p.x), std::max(bhi.y, p.y), std::max(bhi.z, p.z));
                }
                // The gap on an axis is 0 where the boxes overlap. Together the gaps bound the
                // true distance from below: gaps 2, 1 and 0 give a squared distance of 5, beyond a
                // range of 2 but within a range of 3.
                const float gx = std::max({0.0f, lo.x - bhi.x, blo.x - hi.x});
                const float gy = std::max({0.0f, lo.y - bhi.y, blo.y - hi.y});
                const float gz = std::max({0.0f, lo.z - bhi.z, blo.z - hi.z});
                // The small margins make rounding err towards keeping an obstacle.
                if (gx * gx + gy * gy + gz * gz > limit * limit * 1.0001f + 1e-12f) continue;
            }
            obstacles.push_back({dst->tree.get(), dst->tree, toDst, dst->uniqueId});
        }

    // Vertices in slices, each slice against every obstacle; per slice and
    // obstacle the smallest distance within the range, merged in the order of
    // the obstacles so that the nearest one is the first met, as one pass would.
    const std::size_t n = m.vn(), no = obstacles.size();
    const unsigned cores = threads ? threads : std::max(1u, std::thread::hardware_concurrency());
    const std::size_t work = n * no;
    // About one slice per 16384 vertex-obstacle pairs: 50000 vertices against 2 obstacles give 6
    // slices if there are that many cores. Small tests stay at one slice and start no thread.
    const std::size_t slices = no == 0 ? 0 : std::clamp<std::size_t>(work / 16384, 1, std::min<std::size_t>(cores, 16));
    // Each slice writes only its own run of no entries, so the threads need no lock.
    std::vector<float> best(slices * no, FLT_MAX);
    // What was learnt about trees no longer measured against goes; the rest
    // is kept (a tree that went and came back is a new tree: the weak
    // pointer no longer reaches the old one).
    std::vector<modelData::nearTree*> nearOf(no);
    {
        std::vector<modelData::nearTree> kept(no);
        for (std::size_t o = 0; o < no; ++o) {
            modelData::nearTree& k = kept[o];
            for (modelData::nearTree& old : src->near)
                if (old.tree.lock().get() == obstacles[o].tree) {
                    k = std::move(old);
                    break;
                }
            k.tree = obstacles[o].owner;
            // Seeds are indexed by vertex, so a changed vertex count makes them meaningless. All
            // bits set marks a vertex without one.
            if (k.seeds.size() != n) k.seeds.assign(n, ~std::uint32_t(0));
            // Free distances serve only to skip vertices, which is not allowed when every vertex
            // must get its distance. The -1 makes the slack below negative, which forces a search.
            if (far) k.clear.clear();
            else if (k.clear.size() != n) k.clear.assign(n, {0, 0, 0, -1});
        }
        src->near.swap(kept);
        // Taken after the swap, since the pointers must refer to the elements now in src->near,
        // which is not resized while the slices run.
        for (std::size_t o = 0; o < no; ++o) nearOf[o] = &src->near[o];
    }
    // How much farther than the range a search looks so that its point's
    // free distance lets the next frames skip it.
    constexpr float ahead = 0.2f;
    auto measure = [&](std::size_t slice) {
        // Neighbouring slices share their bound, so no vertex is missed or done twice: 10 vertices
        // in 3 slices give 0-3, 3-6 and 6-10, ends excluded.
        const std::size_t begin = n * slice / slices, end = n * (slice + 1) / slices;
        for (std::size_t o = 0; o < no; ++o) {
            const obstacle& ob = obstacles[o];
            float& smallest = best[slice * no + o];
            std::uint32_t* seeds = nearOf[o]->seeds.data();
            std::array<float, 4>* clear = far ? nullptr : nearOf[o]->clear.data();
            // Starts anew for each obstacle, because a triangle index means something only within
            // its own tree.
            std::uint32_t carried = ~std::uint32_t(0);
            for (std::size_t v = begin; v < end; ++v) {
                if (m.isVertDeleted(ulong32(v))) continue;
                const point3f q = ob.toDst.transformPoint(m.vPos(ulong32(v)));
                // The vertex's own triangle of the last test, else its predecessor's.
                std::uint32_t seed = seeds[v] != ~std::uint32_t(0) ? seeds[v] : carried;
                float dist;
                if (clear) {
                    std::array<float, 4>& c = clear[v];
                    // With a free distance of 5 and a range of 1 the slack is 4. A vertex that has
                    // moved by 3 is still at least 2 away and is skipped; one that has moved by
                    // 4.5 is searched again.
                    const double slack = double(c[3]) - double(limit);
                    if (slack > 0) {
                        const double dx = double(q.x) - c[0], dy = double(q.y) - c[1], dz = double(q.z) - c[2];
                        if ((dx * dx + dy * dy + dz * dz) * (1 + 1e-9) < slack * slack) continue;
                    }
                    float free = 0;
                    dist = ob.tree->signedDistanceWithin(q, limit, ahead, seed, free);
                    // Stored before the check for a missing result, since a vertex with nothing in
                    // range is the one a later test can skip.
                    c = {q.x, q.y, q.z, free};
                } else {
                    dist = ob.tree->signedDistanceWithin(q, limit, far, &seed);
                }
                // Nothing was found, so the older seed stays for the next test.
                if (!(dist < FLT_MAX)) continue;
                seeds[v] = seed;
                carried = seed;
                // The distances are signed, so among several obstacles the deepest penetration
                // wins.
                if (dist < src->vertexDistance[v]) src->vertexDistance[v] = dist;
                // Distances beyond the range still reach vertexDistance but do not count for the
                // model's smallest distance.
                if (dist <= limit && dist < smallest) smallest = dist;
            }
        }
    };
    if (slices > 1) {
        std::vector<std::thread> pool;
        // The calling thread takes slice 0 itself. The lambda refers to locals of this function,
        // so all threads must be joined before the results are merged.
        for (std::size_t s = 1; s < slices; ++s) pool.emplace_back(measure, s);
        measure(0);
        for (std::thread& t : pool) t.join();
    } else if (slices == 1) {
        measure(0);
    }
    for (std::size_t o = 0; o < no; ++o)
        for (std::size_t s = 0; s < slices; ++s)
            if (best[s * no + o] < src->distance) {
                src->distance = best[s * no + o];
                src->nearestId = obstacles[o].id;
            }
    lastDistance = src->distance;
    ++testCount;
    isTestValid = 1;
    isColorValid = 0;
    isThreadTestIsRunning = false;
    // Set only after the results and flags are in place, so whoever waits on the event or gets the
    // callback finds the finished test.
    evtTestDone->set();
    if (callback) callback->invoke();
    return true;
}

bool volumeDistance::updateColor(std::uint64_t row, std::uint64_t column)
{
    modelData* d = find(row, column);
    if (!d || !d->mesh || !d->flags.isSet(MODEL_MEASURED)) return false;
    editMesh& m = *d->mesh->getEditMesh();
    // Fails when the model has not been tested yet or its vertex count has changed since, as the
    // distances would not match the vertices.
    if (d->vertexDistance.size() != m.vn()) return false;
    // Stands in for a range of zero or less, by which t could not be divided.
    const float r = float(range) > 0 ? float(range) : 1.0f;
    const ulong32 layer = m.getVertexColorLayer();
    for (ulong32 v = 0; v < m.vn(); ++v) {
        const float x = d->vertexDistance[v];
        vertexColor c{255, 255, 255, 255};
        // Negative values must be caught first, as they would also pass x <= r. At range 1 a
        // distance of 0.25 gives red 191 with full green; an unmeasured FLT_MAX fails both tests
        // and stays white.
        if (x < 0) c = {255, 0, 0, 255};
        else if (x <= r) {
            const float t = x / r; // 0 touching (yellow) .. 1 at the range (green)
            c = {std::uint8_t(255.0f * (1.0f - t)), 255, 0, 255};
        }
        m.vCol(v, layer) = c;
    }
    m.setVertexColorsAreUpdatedFlag(true);
    isColorValid = 1;
    return true;
}

void volumeDistance::addSkipTest(std::uint64_t r1, std::uint64_t c1, std::uint64_t r2, std::uint64_t c2)
{
    // The pair has a direction: the second model is still measured against the first unless that
    // pair is added too.
    skipTests.insert({r1, c1, r2, c2});
    isTestValid = 0;
}

void volumeDistance::clear(std::uint64_t row)
{
    if (row >= models.size()) return;
    models[row].clear();
    // Skip tests name positions, not models, so a leftover pair would apply to whatever is next
    // added at that place.
    for (auto it = skipTests.begin(); it != skipTests.end();)
        it = (std::get<0>(*it) == row || std::get<2>(*it) == row) ? skipTests.erase(it) : std::next(it);
    isTestValid = isColorValid = 0;
}

// Searches all rows; when the id is not held, row and column keep their values.
bool volumeDistance::getIndexFromUniqueId(std::uint8_t id, std::uint64_t& row, std::uint64_t& column) const
{
    for (std::uint64_t r = 0; r < models.size(); ++r)
        for (std::uint64_t c = 0; c < models[r].size(); ++c)
            if (models[r][c]->uniqueId == id) {
                row = r;
                column = c;
                return true;
            }
    return false;
}

} // namespace NUX::MESH::ALGO::MEASUREMENT
