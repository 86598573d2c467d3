/*
 * Stores a polygon mesh as flat arrays of vertices, faces and face corners, and derives edge
 * adjacency from them on demand. Adding faces appends corners and sets needUpdateEVEF_;
 * computeEVEF then rebuilds edges, edge-to-face records and vertex-to-edge lists from the corners
 * alone. Deletion only sets flag bits, patching the adjacency when it is current, so indices stay
 * stable until compact renumbers everything. splitEdge, compact and subset finish with a full
 * rebuild. Flags and channels run parallel to the vertex and face arrays and must grow with them.
 * Large arrays are sized and advised to the system so that huge pages can back them.
 */
#include "engine_types/mesh/editMesh.h"
#include "engine_types/mesh/largeArrays.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cstdint>
#include <iterator>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace NUX::MESH {

namespace {

// A vertex's slot packs its range in ve_: the start in the low 32 bits, the count in the high 32.
// Start 5 with count 3 is 0x0000000300000005.
ulong32 slotStart(std::uint64_t slot) { return ulong32(slot); }
ulong32 slotCount(std::uint64_t slot) { return ulong32(slot >> 32); }
std::uint64_t makeSlot(ulong32 start, ulong32 count) { return std::uint64_t(start) | (std::uint64_t(count) << 32); }

// n is the total number of elements wanted, not the number to add. When it exceeds the capacity
// the storage moves, so references and iterators into v held across a call are no longer valid.
template <typename T>
void reserveLarge(std::vector<T>& v, std::size_t n)
{
    if (n <= v.capacity()) return;
    // Advised before the elements move in, so that the move itself faults in
    // huge pages (a copied mesh has no spare room: its first append regrows).
    std::vector<T> grown;
    grown.reserve(detail::largeCapacity(n, sizeof(T)));
    // The advice covers room for n elements although none is constructed yet: only addresses
    // matter here, and the pages are first touched by the insert below.
    detail::adviseLarge(grown.data(), n * sizeof(T), grown.capacity() * sizeof(T));
    grown.insert(grown.end(), std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
    v.swap(grown);
}

// Elements appended in bulk: a random-access range whose i-th element is
// `base` with item i of `from` in it, so that a vector's range insert writes
// each element once with no per-element capacity check.
template <typename T, typename From>
class madeRange {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = T;

    // `from` is either a pointer to source items or, for faces, the corner offset of the first new
    // face. `base` is held by value, so a temporary may be passed.
    madeRange(std::size_t i, const T& base, From from) : i_(i), base_(base), from_(from) {}
    T operator*() const { return (*this)[0]; }
    T operator[](difference_type k) const
    {
        // Elements are made on demand and returned by value, which is why `reference` is plain T:
        // there is no stored element to refer to.
        T t = base_;
        set(t, i_ + std::size_t(k));
        return t;
    }
    madeRange& operator++() { ++i_; return *this; }
    madeRange operator++(int) { madeRange r = *this; ++i_; return r; }
    madeRange& operator--() { --i_; return *this; }
    madeRange operator--(int) { madeRange r = *this; --i_; return r; }
    madeRange& operator+=(difference_type k) { i_ += std::size_t(k); return *this; }
    madeRange& operator-=(difference_type k) { i_ -= std::size_t(k); return *this; }
    madeRange operator+(difference_type k) const { madeRange r = *this; return r += k; }
    friend madeRange operator+(difference_type k, madeRange r) { return r += k; }
    madeRange operator-(difference_type k) const { madeRange r = *this; return r -= k; }
    // Both positions become signed before the subtraction, so a distance measured backwards comes
    // out negative instead of wrapping.
    difference_type operator-(const madeRange& o) const { return difference_type(i_) - difference_type(o.i_); }
    // Only positions are compared, so two iterators are comparable only when they come from the
    // same base and source.
    bool operator==(const madeRange& o) const { return i_ == o.i_; }
    auto operator<=>(const madeRange& o) const { return i_ <=> o.i_; }

private:
    // The element type picks the overload. A face has no source array to read: its start is
    // computed, so with from_ = 12 the face at i = 2 starts at corner 12 + 3 * 2 = 18.
    void set(editMesh::vert& v, std::size_t i) const { v.pos = from_[i]; }
    void set(editMesh::face& f, std::size_t i) const { f.start = ulong32(from_ + 3 * i); }
    void set(editMesh::faceVertex& c, std::size_t i) const { c.vertex = from_[i]; }

    std::size_t i_;
    T base_;
    From from_;
};

// Deduces the types for a begin and end pair: made(0, ...) and made(count, ...) span count
// elements.
template <typename T, typename From>
madeRange<T, From> made(std::size_t i, const T& base, From from)
{
    return madeRange<T, From>(i, base, from);
}

// `elements` is the new total. Values are stored element after element, so a resize keeps the old
// ones in place and gives new elements zeros; with 3 components, element 4 owns values 12 to 14.
void growChannels(std::vector<editMesh::channel>& channels, std::size_t elements)
{
    for (auto& c : channels) c.values.resize(elements * c.components, 0.0f);
}

} // namespace

// Passing the size as the capacity too means the advised range can pass the end of the data by no
// more than the heap header allowance.
void adviseHugePages(const void* data, std::size_t bytes)
{
    if (bytes >= detail::largeArrayBytes) detail::adviseLarge(data, bytes, bytes);
}

namespace detail {

namespace {

constexpr std::size_t hugePage = std::size_t(2) << 20;
// What the heap puts before a block it maps by itself (and allows for).
constexpr std::size_t heapHeader = 32;
#if defined(MADV_COLLAPSE)
constexpr int madviseCollapse = MADV_COLLAPSE;
#else
constexpr int madviseCollapse = 25; // Linux 6.1 and later; refused by older kernels
#endif

} // namespace

// Rounds a large array up so that its block, header included, fills whole huge pages. For 600,000
// elements of 8 bytes, if that reaches largeArrayBytes, 4,800,032 bytes need 3 pages, and (3 *
// 2,097,152 - 32) / 8 gives room for 786,428. Smaller arrays keep exactly n, and the zero check
// guards the division.
std::size_t largeCapacity(std::size_t n, std::size_t elementSize)
{
    if (elementSize == 0 || n * elementSize < largeArrayBytes) return n;
    const std::size_t pages = (n * elementSize + heapHeader + hugePage - 1) / hugePage;
    return std::max(n, (pages * hugePage - heapHeader) / elementSize);
}

// `used` is the byte count about to be filled and `capacity` the bytes allocated; the advised
// range is cut to huge page boundaries. The results of madvise are ignored, because a refusal
// leaves the memory just as usable in ordinary pages.
void adviseLarge(const void* data, std::size_t used, std::size_t capacity)
{
#if defined(MADV_HUGEPAGE)
    if (used < largeArrayBytes) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    std::uintptr_t first = begin & ~std::uintptr_t(hugePage - 1);
    // The boundary before the array only when nothing but the heap's header
    // of this very block lies between.
    if (begin - first > heapHeader) first += hugePage;
    const std::uintptr_t end = begin + used;
    std::uintptr_t last = end & ~std::uintptr_t(hugePage - 1);
    // The last, partly used page is included only if at least half of it will be filled and the
    // allocation reaches its end; otherwise a huge page would be spent on a short tail or would
    // cover memory of another block.
    if (end - last >= hugePage / 2 && last + hugePage <= begin + capacity + heapHeader) last += hugePage;
    // The range can hold no complete huge page even above the size threshold, depending on where
    // the block starts.
    if (last <= first) return;
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    // The heap wrote its header before the advice, so the first huge page
    // already holds a small page and would fault in small pages to the end:
    // it is made one huge page now.
    if (first < begin) ::madvise(reinterpret_cast<void*>(first), hugePage, madviseCollapse);
#else
    (void)data;
    (void)used;
    (void)capacity;
#endif
}

} // namespace detail

void editMesh::clear()
{
    *this = editMesh();
}

void editMesh::vertexReserve(ulong32 n)
{
    reserveLarge(verts_, n);
    reserveLarge(vertFlags_, n);
}

void editMesh::facesReserve(ulong32 n)
{
    reserveLarge(faces_, n);
    reserveLarge(faceFlags_, n);
    // Three corners per face is the triangle case; with larger polygons fv_ simply grows further
    // as faces are added.
    reserveLarge(fv_, std::size_t(n) * 3);
}

// Returns the index of the new vertex. needUpdateEVEF_ is left alone, since a vertex without faces
// takes part in no edge.
ulong32 editMesh::addVertex(const point3f& p)
{
    spatial_.touch();
    vert v;
    v.pos = p;
    verts_.push_back(v);
    vertFlags_.push_back(0);
    if (!vertexChannels_.empty()) growChannels(vertexChannels_, verts_.size());
    return ulong32(verts_.size() - 1);
}

// Every check comes before the first write, so a refused face leaves the mesh as it was. Repeated
// vertices are accepted; computeEVEF gives no edge to a corner whose successor is the same vertex.
bool editMesh::addFace(const ulong32* vertices, ulong32 count)
{
    if (count < 3) return false;
    for (ulong32 i = 0; i < count; ++i)
        if (vertices[i] >= vn()) return false;
    spatial_.touch();
    face f;
    // Must be read before the corners are pushed, as it is the position of the first of them.
    f.start = ulong32(fv_.size());
    f.count = count;
    for (ulong32 i = 0; i < count; ++i) {
        faceVertex c;
        // The corner has no edge until computeEVEF assigns one.
        c.edge = invalid;
        c.vertex = vertices[i];
        fv_.push_back(c);
    }
    faces_.push_back(f);
    faceFlags_.push_back(0);
    if (!faceChannels_.empty()) growChannels(faceChannels_, faces_.size());
    needUpdateEVEF_ = true;
    return true;
}

// Returns the index of the first new vertex, the others following in the order of `positions`.
// With count 0 it returns the current vertex count and adds nothing.
ulong32 editMesh::addVertices(const point3f* positions, ulong32 count)
{
    spatial_.touch();
    const ulong32 first = vn();
    const std::size_t total = std::size_t(first) + count;
    reserveLarge(verts_, total);
    reserveLarge(vertFlags_, total);
    // One pass writing each element once (a resize would fill it first).
    vert v;
    v.pos = v.nor = point3f(0, 0, 0);
    verts_.insert(verts_.end(), made(0, v, positions), made(count, v, positions));
    vertFlags_.resize(total, 0);
    if (!vertexChannels_.empty()) growChannels(vertexChannels_, verts_.size());
    return first;
}

// All or nothing: one index out of range refuses the whole batch before anything is changed.
// `corners` holds 3 * count indices, three per triangle.
bool editMesh::addTriFaces(const ulong32* corners, ulong32 count)
{
    const ulong32 nv = vn();
    const std::size_t n = std::size_t(count) * 3;
    // The largest index, in four independent runs (one serial chain of
    // maxima is as slow as the copy below).
    ulong32 most[4] = {0, 0, 0, 0};
    std::size_t i = 0;
    // With 3 triangles, n is 9: two rounds take corners 0 to 7 and the loop after this one puts
    // corner 8 into the first run.
    for (; i + 4 <= n; i += 4) {
        most[0] = std::max(most[0], corners[i]);
        most[1] = std::max(most[1], corners[i + 1]);
        most[2] = std::max(most[2], corners[i + 2]);
        most[3] = std::max(most[3], corners[i + 3]);
    }
    for (; i < n; ++i) most[0] = std::max(most[0], corners[i]);
    const ulong32 worst = std::max(std::max(most[0], most[1]), std::max(most[2], most[3]));
    // An empty batch has to succeed even on a mesh without vertices, where worst = 0 would fail
    // the test against nv = 0.
    if (count != 0 && worst >= nv) return false;
    spatial_.touch();
    const std::size_t f0 = faces_.size(), c0 = fv_.size();
    reserveLarge(faces_, f0 + count);
    reserveLarge(faceFlags_, f0 + count);
    reserveLarge(fv_, c0 + n);
    face fc;
    fc.nor = point3f(0, 0, 0);
    fc.count = 3;
    // Face i of the batch starts at s0 + 3 * i. The offset is taken before fv_ grows below, and
    // its integer type is what makes the range compute starts instead of reading an array.
    const std::size_t s0 = c0;
    faces_.insert(faces_.end(), made(0, fc, s0), made(count, fc, s0));
    faceFlags_.resize(f0 + count, 0);
    fv_.insert(fv_.end(), made(0, faceVertex{invalid, 0}, corners), made(n, faceVertex{invalid, 0}, corners));
    if (!faceChannels_.empty()) growChannels(faceChannels_, faces_.size());
    needUpdateEVEF_ = true;
    return true;
}

bool editMesh::addTriFace(ulong32 a, ulong32 b, ulong32 c)
{
    const ulong32 v[3] = {a, b, c};
    return addFace(v, 3);
}

bool editMesh::addQuadFace(ulong32 a, ulong32 b, ulong32 c, ulong32 d)
{
    const ulong32 v[4] = {a, b, c, d};
    return addFace(v, 4);
}

// Walks all the face flags on every call; the result is smaller than fn() as long as deleted faces
// wait for compact.
ulong32 editMesh::liveFn() const
{
    return ulong32(std::count_if(faceFlags_.begin(), faceFlags_.end(),
                                 [](std::uint8_t b) { return (b & face::FACE_DELETED) == 0; }));
}

ulong32 editMesh::liveVn() const
{
    return ulong32(std::count_if(vertFlags_.begin(), vertFlags_.end(),
                                 [](std::uint8_t b) { return (b & vert::VERT_DELETED) == 0; }));
}

// Rebuilds the whole adjacency from faces_ and fv_, whatever state it was in. Corners are grouped
// by the lower end of the edge they start, then sorted by the upper end within the group, so that
// all corners of one edge become neighbours. Edges therefore come out ordered by lower end, then
// upper end, and edge indices held from before a call no longer apply.
void editMesh::computeEVEF()
{
    const ulong32 nv = vn();
    const ulong32 nf = fn();

    // Pass 1: count the corners that start an edge per lower end vertex (a
    // counting sort keeps the build linear). Until its edge is known, a
    // corner's edge word holds its face.
    std::vector<ulong32>& bucket = scratch_.bucket;
    // The extra entry lets the counts be stored one place up, so that the running sum turns
    // bucket[v] into the start of v's group.
    reserveLarge(bucket, std::size_t(nv) + 1);
    bucket.assign(std::size_t(nv) + 1, 0);
    std::size_t halves = 0;
    for (ulong32 f = 0; f < nf; ++f) {
        const face& fc = faces_[f];
        const bool dead = isFaceDeleted(f);
        for (ulong32 i = 0; i < fc.count; ++i) {
            faceVertex& c = fv_[fc.start + i];
            const ulong32 b = fv_[fc.start + (i + 1 == fc.count ? 0 : i + 1)].vertex;
            // Corners of deleted faces, and corners followed by the same vertex, start no edge.
            // The invalid mark also makes pass 2 skip them, which keeps the number of keys equal
            // to `halves`.
            if (dead || c.vertex == b) {
                c.edge = invalid;
                continue;
            }
            c.edge = f;
            ++bucket[std::min(c.vertex, b) + 1];
            ++halves;
        }
    }
    // For a single triangle 0, 1, 2 the lower ends are 0, 1, 0, so the counts are 0, 2, 1, 0 and
    // the sums 0, 2, 3, 3: group 0 takes keys 0 and 1, group 1 takes key 2.
    for (ulong32 v = 0; v < nv; ++v) bucket[v + 1] += bucket[v];

    // Pass 2: one key per corner, (upper end << 32) | corner, grouped by the
    // lower end. Afterwards bucket[v] is the end of v's group.
    std::vector<std::uint64_t>& keys = scratch_.keys;
    reserveLarge(keys, halves);
    keys.resize(halves);
    for (ulong32 f = 0; f < nf; ++f) {
        const face& fc = faces_[f];
        for (ulong32 i = 0; i < fc.count; ++i) {
            const ulong32 corner = fc.start + i;
            if (fv_[corner].edge == invalid) continue;
            const ulong32 a = fv_[corner].vertex;
            const ulong32 b = fv_[fc.start + (i + 1 == fc.count ? 0 : i + 1)].vertex;
            // The increment moves bucket[v] from the start of the group to its end, which pass 3
            // relies on. A corner 12 running between vertices 3 and 7 lands in group 3 with the
            // key (7 << 32) | 12.
            keys[bucket[std::min(a, b)]++] = (std::uint64_t(std::max(a, b)) << 32) | corner;
        }
    }

    // Pass 3 only ever sets these bits, so old ones have to go first. The other bits, such as
    // deleted and selected, are kept.
    for (auto& bits : vertFlags_) bits &= std::uint8_t(~(vert::VERT_BORDER | vert::VERT_NOT_MANIFOLD));
    for (auto& bits : faceFlags_) bits &= std::uint8_t(~(face::FACE_BORDER | face::FACE_NOT_MANIFOLD));

    // Pass 3: within a group, sorting by key puts the corners of one edge
    // together in face order; each run is one edge.
    edges_.clear();
    edgeFlags_.clear();
    ef_.clear();
    // Every edge has at least one corner: reserving one edge per corner
    // never reallocates (border edges make more than halves / 2), and the
    // pages past the edges actually made are never touched.
    reserveLarge(edges_, halves + 16);
    reserveLarge(edgeFlags_, halves + 16);
    reserveLarge(ef_, halves);
    std::size_t begin = 0;
    for (ulong32 lo = 0; lo < nv; ++lo) {
        const std::size_t end = bucket[lo];
        // Few edges usually share a lower end, so short groups get an insertion sort in place and
        // only long ones go to std::sort. The order is the same either way, because the corner in
        // the low half makes each key unique.
        if (end - begin <= 16) {
            for (std::size_t k = begin + 1; k < end; ++k) {
                const std::uint64_t key = keys[k];
                std::size_t j = k;
                for (; j > begin && keys[j - 1] > key; --j) keys[j] = keys[j - 1];
                keys[j] = key;
            }
        } else {
            std::sort(keys.begin() + std::ptrdiff_t(begin), keys.begin() + std::ptrdiff_t(end));
        }
        for (std::size_t h = begin; h < end;) {
            const ulong32 hi = ulong32(keys[h] >> 32);
            std::size_t r = h + 1;
            while (r < end && ulong32(keys[r] >> 32) == hi) ++r;
            const std::size_t count = r - h;
            const ulong32 ei = ulong32(edges_.size());
            const ulong32 efStart = ulong32(ef_.size());
            for (std::size_t k = h; k < r; ++k) {
                const ulong32 corner = ulong32(keys[k]);
                // The face must be read before the next line replaces it: until now the edge word
                // held the face index from pass 1, from here on it holds the edge.
                const ulong32 f = fv_[corner].edge;
                fv_[corner].edge = ei;
                // Corners past the limit still get their edge index, but no record in ef_. A
                // record keeps the face in its low 26 bits and the corner's place in that face in
                // the upper 6, so face 5 at corner 2 is (2 << 26) | 5.
                if (k - h < maxFacesPerEdge)
                    ef_.push_back({(f & 0x3FFFFFFu) | (((corner - faces_[f].start) & 0x3Fu) << 26)});
            }
            edge e;
            e.v[0] = lo;
            e.v[1] = hi;
            // Packed like the records: the start in ef_ in the low 26 bits, the number of stored
            // faces above. The uncapped count still decides the flags below.
            e.faceWord = efStart | (ulong32(std::min<std::size_t>(count, maxFacesPerEdge)) << 26);
            std::uint8_t flag = 0, vbit = 0, fbit = 0;
            // One face makes a border edge, two an ordinary inner edge with no flag, three or more
            // a non-manifold one.
            if (count == 1) {
                flag = edge::EDGE_BORDER;
                vbit = vert::VERT_BORDER;
                fbit = face::FACE_BORDER;
            } else if (count > 2) {
                flag = edge::EDGE_NOT_MANIFOLD;
                vbit = vert::VERT_NOT_MANIFOLD;
                fbit = face::FACE_NOT_MANIFOLD;
            }
            if (vbit) {
                vertFlags_[lo] |= vbit;
                vertFlags_[hi] |= vbit;
                for (ulong32 k = efStart; k < ulong32(ef_.size()); ++k) faceFlags_[ef_[k].word & 0x3FFFFFFu] |= fbit;
            }
            edges_.push_back(e);
            edgeFlags_.push_back(flag);
            h = r;
        }
        // Groups lie back to back, so the end of this one is the start of the next, also when a
        // group is empty.
        begin = end;
    }

    // Vertex-edge slots, edges in index order around each vertex; the slot
    // words count first, then hold start and count.
    const ulong32 ne = en();
    for (auto& v : verts_) v.edgeSlot = 0;
    for (const edge& e : edges_) {
        // Incrementing the whole word counts in its low half, which serves as a plain counter
        // until the next loop turns it into a slot.
        ++verts_[e.v[0]].edgeSlot;
        ++verts_[e.v[1]].edgeSlot;
    }
    ulong32 start = 0;
    for (auto& v : verts_) {
        const ulong32 c = ulong32(v.edgeSlot);
        // The count restarts at 0 and doubles as the write position while the edges are filled in:
        // with start 4 and 2 edges placed, the next goes to ve_[6].
        v.edgeSlot = makeSlot(start, 0);
        start += c;
    }
    reserveLarge(ve_, start);
    ve_.resize(start);
    for (ulong32 e = 0; e < ne; ++e) {
        for (int k = 0; k < 2; ++k) {
            vert& v = verts_[edges_[e].v[k]];
            const ulong32 s = slotStart(v.edgeSlot), c = slotCount(v.edgeSlot);
            ve_[s + c] = e;
            v.edgeSlot = makeSlot(s, c + 1);
        }
    }
    needUpdateEVEF_ = false;
}

// Sums, over the face's edges, the other faces on each, so a neighbour that shares two edges
// counts twice. A triangle with one neighbour on each side gives 1 + 1 + 1 = 3. The adjacency must
// be current.
ulong32 editMesh::f2fNum(ulong32 f) const
{
    ulong32 n = 0;
    const face& fc = faces_[f];
    for (ulong32 i = 0; i < fc.count; ++i) {
        const ulong32 e = fv_[fc.start + i].edge;
        if (e != invalid && E2FNUM(e) > 0) n += E2FNUM(e) - 1;
    }
    return n;
}

// Finds neighbour i by counting i down over the other faces on each edge, in corner order, and
// returns invalid when i runs past the last one. Reading every neighbour this way restarts the
// walk for each i.
ulong32 editMesh::f2f(ulong32 f, ulong32 i) const
{
    const face& fc = faces_[f];
    for (ulong32 k = 0; k < fc.count; ++k) {
        const ulong32 e = fv_[fc.start + k].edge;
        if (e == invalid) continue;
        for (ulong32 j = 0; j < E2FNUM(e); ++j) {
            const ulong32 g = eF(e, j);
            if (g == f) continue;
            if (i == 0) return g;
            --i;
        }
    }
    return invalid;
}

// Closes the gap by shifting the later entries down, so the remaining edges keep their order. The
// vertex's range keeps its start and loses one entry at its end; other vertices' ranges are not
// moved.
void editMesh::unlinkEdgeFromVertex(ulong32 v, ulong32 e)
{
    vert& vx = verts_[v];
    const ulong32 s = slotStart(vx.edgeSlot), c = slotCount(vx.edgeSlot);
    for (ulong32 i = 0; i < c; ++i) {
        if (ve_[s + i] == e) {
            std::copy(ve_.begin() + s + i + 1, ve_.begin() + s + c, ve_.begin() + s + i);
            vx.edgeSlot = makeSlot(s, c - 1);
            return;
        }
    }
}

// Marks the face and, if the adjacency is current, takes it out of its edges without a rebuild.
// Its corners stay in fv_ until compact. An index out of range or a face already deleted is
// ignored.
void editMesh::deleteFace(ulong32 f)
{
    if (f >= fn() || isFaceDeleted(f)) return;
    faceFlags_[f] |= face::FACE_DELETED;
    // With stale adjacency the flag is enough, since the coming rebuild skips deleted faces; the
    // edge words in the corners can't be used here.
    if (needUpdateEVEF_) return;
    const face& fc = faces_[f];
    for (ulong32 i = 0; i < fc.count; ++i) {
        const ulong32 ei = fv_[fc.start + i].edge;
        // Read first, then cleared, so that a deleted face no longer points at an edge.
        fv_[fc.start + i].edge = invalid;
        if (ei == invalid) continue;
        edge& e = edges_[ei];
        const ulong32 s = e.faceStart(), c = e.faceCount();
        // The same packing as in computeEVEF, so the record can be found by comparing whole words.
        const ulong32 word = (f & 0x3FFFFFFu) | ((i & 0x3Fu) << 26);
        for (ulong32 j = 0; j < c; ++j) {
            if (ef_[s + j].word != word) continue;
            std::copy(ef_.begin() + s + j + 1, ef_.begin() + s + c, ef_.begin() + s + j);
            e.faceWord = s | ((c - 1) << 26);
            break;
        }
        // The edge's state follows from the faces left: none deletes it and unlinks it from both
        // ends, one makes it a border, two leave it plain. Going from 2 faces to 1 also marks both
        // ends and the remaining face as border.
        const ulong32 left = e.faceCount();
        std::uint8_t& flag = edgeFlags_[ei];
        flag &= std::uint8_t(~(edge::EDGE_BORDER | edge::EDGE_NOT_MANIFOLD));
        if (left == 0) {
            flag |= edge::EDGE_DELETED;
            unlinkEdgeFromVertex(e.v[0], ei);
            unlinkEdgeFromVertex(e.v[1], ei);
        } else if (left == 1) {
            flag |= edge::EDGE_BORDER;
            vertFlags_[e.v[0]] |= vert::VERT_BORDER;
            vertFlags_[e.v[1]] |= vert::VERT_BORDER;
            faceFlags_[eF(ei, 0)] |= face::FACE_BORDER;
        } else if (left > 2) {
            flag |= edge::EDGE_NOT_MANIFOLD;
        }
    }
}

// Puts a vertex at p on edge e and cuts each triangle on it in two. Returns the new vertex, or
// invalid if the edge is out of range or deleted or one of its faces is no triangle; these checks
// precede the first change to vertices and faces. Edge indices are renumbered by the closing
// rebuild, so a caller can't carry them across calls.
ulong32 editMesh::splitEdge(ulong32 e, const point3f& p)
{
    if (needUpdateEVEF_) computeEVEF();
    if (e >= en() || isEdgeDeleted(e)) return invalid;
    const ulong32 nfe = E2FNUM(e);
    std::vector<ulong32> recs(nfe);
    for (ulong32 i = 0; i < nfe; ++i) {
        recs[i] = E2F(e, i);
        if (faces_[recs[i] & 0x3FFFFFFu].count != 3) return invalid;
    }
    const ulong32 a = edges_[e].v[0], b = edges_[e].v[1];
    const ulong32 m = addVertex(p);
    // The new vertex takes the mean of the ends' colours, normals and channels.
    {
        // These references are taken only after addVertex, which may have moved verts_ to new
        // storage.
        vert& vm = verts_[m];
        const vert& va = verts_[a];
        const vert& vb = verts_[b];
        // A plain mean, not scaled back to unit length: two unit normals at right angles give a
        // length of about 0.707.
        vm.nor = (va.nor + vb.nor) * 0.5f;
        for (int l = 0; l < 2; ++l) {
            // The sums are formed as int, so they can't overflow a byte, and the halves round
            // down: 10 and 13 give 11.
            vm.col[l] = {std::uint8_t((va.col[l].r + vb.col[l].r) / 2), std::uint8_t((va.col[l].g + vb.col[l].g) / 2),
                         std::uint8_t((va.col[l].b + vb.col[l].b) / 2), std::uint8_t((va.col[l].a + vb.col[l].a) / 2)};
        }
        for (auto& c : vertexChannels_)
            for (ulong32 k = 0; k < c.components; ++k)
                c.values[std::size_t(m) * c.components + k] =
                    0.5f * (c.values[std::size_t(a) * c.components + k] + c.values[std::size_t(b) * c.components + k]);
    }
    for (ulong32 r : recs) {
        const ulong32 f = r & 0x3FFFFFFu;
        // The record tells at which corner the edge starts in this face, so each face is cut in
        // its own winding, whichever way it runs along the edge.
        const ulong32 c = r >> 26;
        const ulong32 s = faces_[f].start;
        const ulong32 va = fv_[s + c].vertex;
        const ulong32 vb = fv_[s + (c + 1) % 3].vertex;
        const ulong32 vo = fv_[s + (c + 2) % 3].vertex;
        // With corners va, vb, vo the old face becomes va, m, vo and the added one m, vb, vo, both
        // wound as before.
        fv_[s + (c + 1) % 3].vertex = m;
        // Copied by value, because addTriFace can move faceFlags_ while it appends.
        const std::uint8_t flags = faceFlags_[f];
        addTriFace(m, vb, vo);
        (void)va;
        faceFlags_.back() = flags;
        faces_.back().group = faces_[f].group;
        for (auto& ch : faceChannels_)
            for (ulong32 k = 0; k < ch.components; ++k)
                ch.values[std::size_t(fn() - 1) * ch.components + k] = ch.values[std::size_t(f) * ch.components + k];
    }
    // Run once after all the faces are cut: the loop works from the copied records and doesn't
    // need adjacency for the new pieces.
    computeEVEF();
    return m;
}

// Drops deleted faces and every vertex that is deleted or used by no live face, keeping the order
// of the rest. Vertex, face and edge indices held by callers are invalid afterwards.
void editMesh::compact()
{
    const ulong32 nv = vn(), nf = fn();
    // Serves twice: first 0 only means used by a live face and invalid means unused; later each
    // kept vertex gets its new index here.
    std::vector<ulong32> map(nv, invalid);
    bool faceGone = false;
    for (ulong32 f = 0; f < nf; ++f) {
        if (isFaceDeleted(f)) {
            faceGone = true;
            continue;
        }
        for (ulong32 i = 0; i < faces_[f].count; ++i) map[F2V(f, i)] = 0;
    }
    // Nothing to remove or renumber (a second call, say): only the
    // adjacency is rebuilt, as a copy would have it.
    bool vertexGone = false;
    for (ulong32 v = 0; v < nv && !vertexGone; ++v) vertexGone = map[v] == invalid || isVertDeleted(v);
    std::size_t cornerCount = 0;
    bool inOrder = true;
    for (ulong32 f = 0; f < nf && inOrder; ++f) {
        // True while each face starts where the previous one ended. Together with the size check
        // below, this shows that fv_ has neither gaps nor leftovers.
        inOrder = faces_[f].start == cornerCount;
        cornerCount += faces_[f].count;
    }
    if (!faceGone && !vertexGone && inOrder && cornerCount == fv_.size()) {
        computeEVEF();
        return;
    }
    editMesh out;
    out.vertexChannels_ = vertexChannels_;
    out.faceChannels_ = faceChannels_;
    // The copies keep each channel's name and component count; the values are filled in again for
    // kept elements only.
    for (auto& c : out.vertexChannels_) c.values.clear();
    for (auto& c : out.faceChannels_) c.values.clear();
    // The arrays at their final sizes (at most), instead of growing them face by face.
    out.verts_.reserve(nv);
    out.vertFlags_.reserve(nv);
    out.faces_.reserve(nf);
    out.faceFlags_.reserve(nf);
    out.fv_.reserve(fv_.size());
    for (ulong32 v = 0; v < nv; ++v) {
        if (map[v] == invalid || isVertDeleted(v)) {
            map[v] = invalid;
            continue;
        }
        map[v] = ulong32(out.verts_.size());
        out.verts_.push_back(verts_[v]);
        out.vertFlags_.push_back(vertFlags_[v]);
        for (std::size_t k = 0; k < vertexChannels_.size(); ++k) {
            const auto& src = vertexChannels_[k];
            auto& dst = out.vertexChannels_[k].values;
            // Copies the whole slice of one element: with 3 components, vertex 4 contributes
            // values 12 to 14.
            dst.insert(dst.end(), src.values.begin() + std::size_t(v) * src.components,
                       src.values.begin() + std::size_t(v + 1) * src.components);
        }
    }
    std::vector<ulong32> corners;
    for (ulong32 f = 0; f < nf; ++f) {
        if (isFaceDeleted(f)) continue;
        corners.clear();
        bool ok = true;
        for (ulong32 i = 0; i < faces_[f].count; ++i) {
            const ulong32 nvx = map[F2V(f, i)];
            // A live face can still refer to a vertex flagged as deleted; such a face has no valid
            // new corner list and is left out.
            ok = ok && nvx != invalid;
            corners.push_back(nvx);
        }
        if (!ok) continue;
        // Copying the whole face keeps its normal and group; only the start has to change for the
        // new corner array.
        face fc = faces_[f];
        fc.start = ulong32(out.fv_.size());
        for (ulong32 c : corners) out.fv_.push_back({invalid, c});
        out.faces_.push_back(fc);
        out.faceFlags_.push_back(faceFlags_[f]);
        for (std::size_t k = 0; k < faceChannels_.size(); ++k) {
            const auto& src = faceChannels_[k];
            auto& dst = out.faceChannels_[k].values;
            dst.insert(dst.end(), src.values.begin() + std::size_t(f) * src.components,
                       src.values.begin() + std::size_t(f + 1) * src.components);
        }
    }
    // `out` began as a default mesh, so settings are carried over one by one: a new member that
    // must survive compact needs its own line here.
    out.vertexColorsUpdated_ = vertexColorsUpdated_;
    out.hasFN_ = hasFN_;
    out.hasVN_ = hasVN_;
    out.maxValue_ = maxValue_;
    out.colorLayer_ = colorLayer_;
    out.scratch_ = std::move(scratch_); // the adjacency build reuses this mesh's work space
    out.computeEVEF();
    *this = std::move(out);
}

// Only flags the vertices that no live face uses, so indices stay valid, and returns how many were
// newly flagged; a second call in a row returns 0. compact is what removes them.
ulong32 editMesh::removeUnReferenceVertex()
{
    std::vector<std::uint8_t> used(vn(), 0);
    for (ulong32 f = 0; f < fn(); ++f) {
        if (isFaceDeleted(f)) continue;
        for (ulong32 i = 0; i < faces_[f].count; ++i) used[F2V(f, i)] = 1;
    }
    ulong32 n = 0;
    for (ulong32 v = 0; v < vn(); ++v) {
        if (!used[v] && !isVertDeleted(v)) {
            vertFlags_[v] |= vert::VERT_DELETED;
            ++n;
        }
    }
    return n;
}

void editMesh::selectFace(ulong32 f, bool on)
{
    if (on)
        faceFlags_[f] |= face::FACE_SELECTED;
    else
        faceFlags_[f] &= std::uint8_t(~face::FACE_SELECTED);
}

void editMesh::selectVert(ulong32 v, bool on)
{
    if (on)
        vertFlags_[v] |= vert::VERT_SELECTED;
    else
        vertFlags_[v] &= std::uint8_t(~vert::VERT_SELECTED);
}

// A deleted face keeps its selection bit, so the deleted bit has to be tested as well.
ulong32 editMesh::getSelFn() const
{
    ulong32 n = 0;
    for (std::uint8_t b : faceFlags_) n += (b & face::FACE_SELECTED) && !(b & face::FACE_DELETED);
    return n;
}

ulong32 editMesh::getSelVn() const
{
    ulong32 n = 0;
    for (std::uint8_t b : vertFlags_) n += (b & vert::VERT_SELECTED) && !(b & vert::VERT_DELETED);
    return n;
}

// Sets unit face normals and, on request, vertex normals as the sum of the surrounding faces'
// normals weighted by area.
void editMesh::computeNormals(bool vertexNormals)
{
    if (vertexNormals)
        for (auto& v : verts_) v.nor = point3f(0, 0, 0);
    for (ulong32 f = 0; f < fn(); ++f) {
        face& fc = faces_[f];
        point3f n(0, 0, 0);
        if (!isFaceDeleted(f)) {
            const point3f& p0 = verts_[fv_[fc.start].vertex].pos;
            // The cross products of the triangle fan add up to a vector of twice the polygon's
            // area: a unit square gives (0,0,1) + (0,0,1) = (0,0,2). The signed sum also holds for
            // planar faces that are not convex.
            for (ulong32 i = 1; i + 1 < fc.count; ++i)
                n += (verts_[fv_[fc.start + i].vertex].pos - p0).cross(verts_[fv_[fc.start + i + 1].vertex].pos - p0);
            // Added before n is scaled to unit length, which is what gives larger faces more
            // weight.
            if (vertexNormals)
                for (ulong32 i = 0; i < fc.count; ++i) verts_[fv_[fc.start + i].vertex].nor += n;
        }
        const float len = n.length();
        // Deleted faces and faces without area get a zero normal instead of a division by zero.
        fc.nor = len > 0 ? n / len : point3f(0, 0, 0);
    }
    if (vertexNormals) {
        for (auto& v : verts_) {
            const float len = v.nor.length();
            // Vertices with no live face, or whose sum cancels out, keep the zero vector.
            if (len > 0) v.nor /= len;
        }
    }
    hasFN_ = true;
    hasVN_ = hasVN_ || vertexNormals;
}

// Vertices that no face uses still count as long as they are not flagged deleted. With none left,
// the box is returned as constructed.
meshBox editMesh::computeBoundingBox() const
{
    meshBox box;
    for (ulong32 v = 0; v < vn(); ++v)
        if (!isVertDeleted(v)) box.add(verts_[v].pos);
    return box;
}

// A channel of that name is returned as it is, whatever `components` says; a new one is
// zero-filled, with 0 components taken as 1. The reference is only good until another vertex
// channel is added, which may move the vector's storage.
editMesh::channel& editMesh::addVertexChannel(const std::string& name, ulong32 components)
{
    if (channel* c = findVertexChannel(name)) return *c;
    channel c;
    c.name = name;
    c.components = components == 0 ? 1 : components;
    c.values.assign(std::size_t(vn()) * c.components, 0.0f);
    vertexChannels_.push_back(std::move(c));
    return vertexChannels_.back();
}

// The face counterpart, with the same rules for an existing name, 0 components and the lifetime of
// the reference.
editMesh::channel& editMesh::addFaceChannel(const std::string& name, ulong32 components)
{
    if (channel* c = findFaceChannel(name)) return *c;
    channel c;
    c.name = name;
    c.components = components == 0 ? 1 : components;
    c.values.assign(std::size_t(fn()) * c.components, 0.0f);
    faceChannels_.push_back(std::move(c));
    return faceChannels_.back();
}

editMesh::channel* editMesh::findVertexChannel(const std::string& name)
{
    for (auto& c : vertexChannels_)
        if (c.name == name) return &c;
    return nullptr;
}

editMesh::channel* editMesh::findFaceChannel(const std::string& name)
{
    for (auto& c : faceChannels_)
        if (c.name == name) return &c;
    return nullptr;
}

// Copies the listed faces and the vertices they use into `target`, or returns false and leaves it
// untouched if an index is out of range. A face listed twice is added twice, on shared vertices.
// The result is built apart and moved in last, so `target` may even be this mesh. Channels are not
// part of the copy.
bool editMesh::subset(editMesh& target, const std::vector<ulong32>& faces) const
{
    for (ulong32 f : faces)
        if (f >= fn()) return false;
    editMesh out;
    std::vector<ulong32> map(vn(), invalid);
    std::vector<ulong32> corners;
    for (ulong32 f : faces) {
        corners.clear();
        for (ulong32 i = 0; i < faces_[f].count; ++i) {
            const ulong32 v = F2V(f, i);
            // Vertices are numbered in order of first use: a first face with corners 7, 2, 9 makes
            // them 0, 1, 2.
            if (map[v] == invalid) {
                map[v] = out.addVertex(verts_[v].pos);
                // Replaces the fresh vertex by the full source one for its normal and colours. The
                // edge slot that comes along belongs to this mesh and is overwritten by the
                // rebuild below.
                out.verts_.back() = verts_[v];
                out.vertFlags_.back() = vertFlags_[v];
            }
            corners.push_back(map[v]);
        }
        out.addFace(corners.data(), ulong32(corners.size()));
        out.faces_.back().nor = faces_[f].nor;
        out.faceFlags_.back() = faceFlags_[f];
    }
    out.hasFN_ = hasFN_;
    out.hasVN_ = hasVN_;
    out.vertexColorsUpdated_ = vertexColorsUpdated_;
    out.computeEVEF();
    target = std::move(out);
    return true;
}

// Turns corners 0, 1, 2 into 2, 1, 0, which reverses the winding within the face's own range of
// fv_.
void editMesh::reverseFaceOrder(editMesh& m, ulong32 f)
{
    const face& fc = m.faces_[f];
    if (fc.count < 2) return;
    std::reverse(m.fv_.begin() + fc.start, m.fv_.begin() + fc.start + fc.count);
}

// Approximates 1 / sqrt(x) for positive x. Shifting the float's bits right halves its exponent,
// and the subtraction negates it, giving a rough guess that two Newton steps in double refine. For
// x = 4 the guess is about 0.483, then 0.499, then almost exactly 0.5.
float editMesh::invSqrt(float x)
{
    const std::int32_t bits = std::bit_cast<std::int32_t>(x);
    const std::int32_t guess = 0x5F3759D5 - (bits >> 1);
    double y = double(std::bit_cast<float>(guess));
    const double h = 0.5 * double(x);
    y = y * (1.5 - h * y * y);
    y = y * (1.5 - h * y * y);
    return float(y);
}

void editMesh::normalizeFast(point3f& p)
{
    const float s = p.lengthSquared();
    // A zero vector has no direction and stays as it is.
    if (s > 0) p *= invSqrt(s);
}

// Compares element by element in storage order, so the same shape numbered differently is not
// equal. Flags take part whole, border bits included, so whether adjacency has been built can
// matter. Vertex normals count only if both meshes have them; face normals and groups are not
// compared.
bool editMesh::sameContent(const editMesh& o) const
{
    if (vn() != o.vn() || fn() != o.fn()) return false;
    if (vertFlags_ != o.vertFlags_ || faceFlags_ != o.faceFlags_) return false;
    const bool normals = hasVN_ && o.hasVN_;
    for (ulong32 v = 0; v < vn(); ++v) {
        const vert& a = verts_[v];
        const vert& b = o.verts_[v];
        if (a.pos != b.pos || !(a.col[0] == b.col[0]) || !(a.col[1] == b.col[1])) return false;
        if (normals && a.nor != b.nor) return false;
    }
    for (ulong32 f = 0; f < fn(); ++f) {
        if (faces_[f].count != o.faces_[f].count) return false;
        for (ulong32 i = 0; i < faces_[f].count; ++i)
            if (F2V(f, i) != o.F2V(f, i)) return false;
    }
    return vertexChannels_ == o.vertexChannels_ && faceChannels_ == o.faceChannels_;
}

} // namespace NUX::MESH
