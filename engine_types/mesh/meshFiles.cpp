/*
 * Reads and writes editMesh objects as STL, PLY, OBJ, plain point lists and a binary format tagged
 * NXM1. The readers build a private mesh, checking counts, indices and coordinates on the way, and
 * move it into the caller's mesh as the last step, so a refused file leaves the old content in
 * place. STL goes through stlBuilder, which works in blocks and can merge equal corners; the other
 * formats are parsed from the whole file in memory. Writers produce their output under a temporary
 * name that replaces the target at the end. Errors pass through fail, which reports the reason and
 * returns false.
 */
#include "engine_types/mesh/meshFiles.h"
#include "engine_types/mesh/largeArrays.h"
#include "platform/os/osAtomicFile.h"
#include "platform/os/osFailure.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>
#include <memory>
#include <new>
#include <system_error>
#include <utility>
#include <vector>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace NUX::MESH::FILES {

namespace {

// Returns false in every case, so a caller can report and leave in one statement: return
// fail(...). The reason goes both to standard output and to OS::noteFailure.
bool fail(const char* where, const std::string& why)
{
    std::cout << "meshFiles::" << where << ": " << why << std::endl;
    OS::noteFailure(why);
    return false;
}

// A file's bytes in an uninitialised buffer: a scan is read straight into
// memory it touches once, not zero-filled first.
class fileBytes {
public:
    const char* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    // Asks for at least one byte, so that a null pointer means a failed allocation and not an
    // empty file. The content is indeterminate until the caller fills it.
    bool allocate(std::size_t n)
    {
        data_.reset(new (std::nothrow) char[n == 0 ? 1 : n]);
        size_ = n;
        if (!data_) return false;
#if defined(MADV_HUGEPAGE)
        constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
        const auto begin = reinterpret_cast<std::uintptr_t>(data_.get());
        // madvise works on whole pages, so the range is narrowed to the 2 MiB boundaries inside
        // the buffer. A buffer of 8 MiB starting at 3 MiB gives first = 4 MiB and last = 10 MiB,
        // and 6 MiB are advised. The result is ignored because this is a hint: without it the
        // buffer works on ordinary pages.
        const std::uintptr_t first = (begin + huge - 1) & ~(huge - 1);
        const std::uintptr_t last = (begin + n) & ~(huge - 1);
        if (n >= 2 * huge && last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
        return true;
    }
    char* writable() { return data_.get(); }

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
};

// Takes the size by seeking to the end, then reads exactly that many bytes; a short read counts as
// failure. Each step runs only if the ones before it worked, so the single fclose covers success
// and failure alike.
bool readWhole(const std::filesystem::path& path, fileBytes& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    ok = ok && bytes.allocate(std::size_t(size));
    if (ok) ok = size == 0 || std::fread(bytes.writable(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    return ok;
}

// Written under a temporary name beside the target and renamed over it.
bool writeWhole(const std::filesystem::path& path, const std::string& bytes)
{
    return OS::writeFileAtomically(path, bytes);
}

// An STL file written through one reused buffer into the durable writer's
// temporary beside the target, flushed to disk and renamed over it by
// commit(); the temporary is removed when the writing fails or commit() is
// never reached.
class stlOutput {
public:
    explicit stlOutput(OS::atomicFileStream& file) : file_(file) {}

    // Must succeed before anything is written. Neither this class nor its finish() commits the
    // file: that is left to the owner of the stream.
    bool open() { return file_.open(); }
    // n bytes (at most slack) to fill, at the end of the buffer.
    char* room(std::size_t n)
    {
        // The pointer handed out is good only until the next call, because a flush starts filling
        // the buffer from its beginning again. The bytes hold leftovers of earlier output, so the
        // caller has to set all of them.
        if (used_ + n > buffer_.size()) flush();
        char* p = buffer_.data() + used_;
        used_ += n;
        return p;
    }
    void text(std::string_view t) { std::memcpy(room(t.size()), t.data(), t.size()); }
    void number(float v)
    {
        // Reserves the longest piece, lets to_chars write into it, then gives the unused tail
        // back: "0.5" takes 3 of the 64 bytes and used_ drops by 61. to_chars picks the shortest
        // text that reads back as the same float.
        char* p = room(slack);
        const auto r = std::to_chars(p, p + slack, v);
        used_ -= std::size_t(p + slack - r.ptr);
    }
    // Writes out what the buffer holds; false when the stream failed.
    bool finish()
    {
        // The writes in flush() are not checked one by one; the state of the stream is asked once,
        // here, after the last bytes went out. A caller that skips finish() loses what is still in
        // the buffer.
        flush();
        return file_.good();
    }

private:
    // The buffer is capacity plus slack bytes long, so a piece that starts just below capacity
    // still fits.
    static constexpr std::size_t capacity = std::size_t(1) << 20;
    static constexpr std::size_t slack = 64; // the longest single piece

    void flush()
    {
        if (used_ != 0) file_.write(std::string_view(buffer_.data(), used_));
        used_ = 0;
    }

    OS::atomicFileStream& file_;
    std::vector<char> buffer_ = std::vector<char>(capacity + slack);
    std::size_t used_ = 0;
};

bool finite3(const point3f& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Appends the bytes of one value as they lie in memory. Binary records are written field by field
// through this, so no struct padding gets into a file.
template <typename T>
void put(std::string& s, const T& v)
{
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    s.append(b, sizeof(T));
}

// Writes the shortest text that parses back to the same float, independent of the locale. to_chars
// adds no terminating zero, so the end comes from r.ptr.
void putFloat(std::string& s, float v)
{
    char b[32];
    auto r = std::to_chars(b, b + sizeof b, v);
    s.append(b, r.ptr);
}

void putUInt(std::string& s, ulong32 v)
{
    char b[16];
    auto r = std::to_chars(b, b + sizeof b, v);
    s.append(b, r.ptr);
}

// Bounds-checked reader over a byte range.
class cursor {
public:
    cursor(const char* d, std::size_t n) : data_(d), size_(n) {}
    std::size_t left() const { return size_ - pos_; }
    bool skip(std::size_t n)
    {
        // Compares with what is left instead of adding n to pos_, so a huge n cannot wrap around.
        // As pos_ never passes size_, left() cannot wrap either.
        if (n > left()) return false;
        pos_ += n;
        return true;
    }
    // On failure neither v nor the position changes. The memcpy lets a value start at an odd
    // address, which happens in packed records.
    template <typename T>
    bool get(T& v)
    {
        if (sizeof(T) > left()) return false;
        std::memcpy(&v, data_ + pos_, sizeof(T));
        pos_ += sizeof(T);
        return true;
    }
    const char* here() const { return data_ + pos_; }

private:
    const char* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Whitespace tokenizer for the text formats.
class tokens {
public:
    tokens(const char* d, std::size_t n) : p_(d), end_(d + n) {}
    // Stops on the whitespace after the word without consuming it, so a line() that follows
    // returns the rest of the same line, even when that is empty. The views point into the
    // caller's data and live no longer than it does.
    bool next(std::string_view& t)
    {
        while (p_ < end_ && std::isspace(static_cast<unsigned char>(*p_))) ++p_;
        if (p_ == end_) return false;
        const char* s = p_;
        while (p_ < end_ && !std::isspace(static_cast<unsigned char>(*p_))) ++p_;
        t = std::string_view(s, std::size_t(p_ - s));
        return true;
    }
    // The rest of the current line (used by OBJ).
    std::string_view line()
    {
        // Consumes the newline but leaves it out of the result. A carriage return before it stays
        // in the view, and next() later skips it as whitespace.
        const char* s = p_;
        while (p_ < end_ && *p_ != '\n') ++p_;
        std::string_view l(s, std::size_t(p_ - s));
        if (p_ < end_) ++p_;
        return l;
    }
    bool atEnd() const { return p_ == end_; }
    std::size_t left() const { return std::size_t(end_ - p_); }

private:
    const char* p_;
    const char* end_;
};

// Accepts a token only when all of it is the number: "1.5x" fails because r.ptr stops at the x.
// from_chars also understands "nan" and "inf", which isfinite then refuses.
bool parseFloat(std::string_view t, float& v)
{
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(v);
}

template <typename T>
bool parseInt(std::string_view t, T& v)
{
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// Live vertices renumbered in order; live faces only use live vertices here.
std::vector<ulong32> liveVertexMap(const editMesh& m, ulong32& count)
{
    // Each vertex starts as invalid and gets a number only if it is kept. A vertex is kept when a
    // live face uses it or when it is not deleted, so unused live points survive too. With four
    // vertices of which number 1 is deleted and unused, the map is {0, invalid, 1, 2} and count is
    // 3. The writers use count in their headers and the map for the face indices, so both must
    // come from the same call.
    std::vector<ulong32> map(m.vn(), editMesh::invalid);
    std::vector<std::uint8_t> used(m.vn(), 0);
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i) used[m.F2V(f, i)] = 1;
    }
    count = 0;
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (used[v] || !m.isVertDeleted(v)) map[v] = count++;
    return map;
}

// Inlined into the writers' loops: one square root and one division per
// face, not a call and three divisions.
[[gnu::always_inline]] inline point3f faceNormal(const point3f& a, const point3f& b, const point3f& c)
{
    const point3f n = (b - a).cross(c - a);
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A triangle without area gets a zero normal instead of a division by zero. Written as a
    // negation, the test also catches a length that is not a number.
    if (!(len > 0)) return point3f(0, 0, 0);
    const float inv = 1.0f / len;
    return point3f(n.x * inv, n.y * inv, n.z * inv);
}

// --- STL -------------------------------------------------------------------

// Builds the mesh of an STL file as its triangles come: the new vertices
// and the corners of each block of triangles go into the mesh's arrays when
// the block is done, so every array is sized once and written once (no
// staging copy of all positions or corners).
// With `merge`, corners with bit-identical positions (after folding -0 into
// +0) become one vertex, numbered in the order of their first corner. Each
// corner's position is hashed once; a small table of the positions met
// last answers most corners (neighbouring triangles share them); the
// others go to an open-addressing table of 32-bit slots sized to the
// vertices expected (not to the corners), each slot holding the vertex
// index plus one under the hash bits the index leaves free, so that most
// probes that miss never touch the positions. The table starts as zeroed
// memory from the system (0 is an empty slot), so it is not filled before
// use. Binary records are read in runs: the positions of a run are decoded
// and checked first, then each corner is looked up while, a few corners
// ahead, its table slot is fetched, and a little nearer the position that
// slot names, so the lookups rarely wait for memory.
class stlBuilder {
public:
    // The counts only size the first reservations. Merging 1000 triangles plans for 500 + 62 + 64
    // = 626 vertices, while without merging each corner needs its own, 3000. The clamps keep the
    // values within ulong32 before the casts.
    stlBuilder(bool merge, std::size_t triangles) : merge_(merge)
    {
        // A closed surface has about half as many vertices as triangles, an
        // open scan a few more along its borders.
        const std::size_t vertices = merge ? triangles / 2 + triangles / 16 + 64 : triangles * 3;
        mesh_.vertexReserve(ulong32(std::min<std::size_t>(vertices, editMesh::invalid)));
        mesh_.facesReserve(ulong32(std::min<std::size_t>(triangles, editMesh::invalid / 3)));
        block_.reset(new ulong32[blockCorners]);
        pending_.reset(new point3f[blockCorners]);
        if (merge_) {
            recent_.reset(new recent[std::size_t(1) << recentBits]);
            rehash(vertices);
        }
    }
    // Takes one corner at a time, for the text form. Three calls in a row make a triangle, so the
    // caller must hand over complete facets. The mesh gets the block once it is full, and false
    // means that the mesh refused the faces.
    bool corner(const point3f& p)
    {
        ulong32 v = 0;
        if (!merge_) {
            v = add(&p);
        } else {
            const point3f f = folded(p);
            // The fourth word is padding: same() may load 16 bytes from the key.
            std::uint32_t k[4] = {bits(f.x), bits(f.y), bits(f.z), 0};
            const std::uint64_t h = hashOf(k);
            recent& r = recent_[recentOf(h)];
            // The recent table is direct-mapped: a miss simply overwrites the entry, and the full
            // lookup decides whether the vertex is new.
            if (same(r, k)) {
                v = r.vertex;
            } else {
                v = lookup(k, &p, h);
                r = {k[0], k[1], k[2], v};
            }
        }
        block_[used_++] = v;
        return used_ < blockCorners || flush();
    }
    // k binary records of 50 bytes; false when a coordinate is not a finite
    // number (the records before it are taken, the mesh is not made).
    bool records(const char* p, std::size_t k)
    {
        constexpr std::size_t run = 256; // triangles decoded at once
        constexpr std::size_t ahead = 16; // corners between a fetch and its use
        constexpr std::uint32_t answered = 0xFFFFFFFFu; // by the recent table
        // The folded bits of each corner, three words each (one spare word
        // at the end: a corner is compared 16 bytes at a time), and room for
        // the corners the fetches look at past the run.
        alignas(16) std::uint32_t q[9 * run + 6 * ahead + 4] = {};
        std::uint64_t h[3 * run + 2 * ahead];
        std::uint32_t at[3 * run + 2 * ahead];
        for (std::size_t done = 0; done < k; done += run) {
            const std::size_t m = std::min(run, k - done);
            // The whole run is decoded and checked before any of its corners is used, so a bad
            // coordinate is found before this run adds vertices.
            if (!decode(p, m, q)) return false;
            const char* rec = p; // the run's records, for the raw positions
            p += 50 * m;
            const std::size_t nc = 3 * m;
            // Room for the whole run is made up front. No flush can then happen inside the loops
            // below, which keep out, verts and pending as plain pointers and rely on made staying
            // the same.
            if (used_ + nc > blockCorners && !flush()) return false;
            ulong32* out = block_.get() + used_;
            used_ += nc;
            if (!merge_) {
                // Without merging, the raw bytes of the three corners are taken from the record,
                // 12 bytes after its start, where the normal ends. The decoded run served only as
                // the check for finite numbers.
                for (std::size_t t = 0; t < m; ++t)
                    for (std::size_t c = 0; c < 3; ++c) *out++ = add(rec + 50 * t + 12 + 12 * c);
                continue;
            }
            for (std::size_t i = 0; i < nc; ++i) h[i] = hashOf(q + 3 * i);
            // The fetches look up to 32 corners past the end of the run. Those entries get a
            // defined hash, so they name a valid slot; only prefetches ever depend on them.
            for (std::size_t i = nc; i < nc + 2 * ahead; ++i) h[i] = 0;
            const ulong32 made = mesh_.vn();
            const editMesh::vert* verts = made != 0 ? &mesh_.V(0) : nullptr;
            const point3f* pending = pending_.get();
            // Two stages, without branches (a corner the recent table answers
            // fetches slot 0): the slot of corner j is fetched 2 * ahead
            // corners before its use, the position its first slot names
            // ahead before.
            auto fetchSlot = [&](std::size_t j) {
                // Without a branch the processor has nothing to mispredict here. The hit is a
                // guess made early: entries may change before corner j is reached, so the main
                // loop asks the recent table again.
                const std::uint32_t s = slotOf(h[j]);
                const bool hit = same(recent_[recentOf(h[j])], q + 3 * j);
                at[j] = hit ? answered : s;
                __builtin_prefetch(&table_[hit ? 0 : s]);
            };
            auto fetchPosition = [&](std::size_t j) {
                const std::uint32_t a = at[j];
                const bool asked = a != answered;
                // A lookup in between may have replaced the table, but growing makes it larger, so
                // a slot number taken earlier is still in range. At worst the wrong line is
                // fetched, which costs time and changes no result.
                const std::uint32_t slot = table_[asked ? a : 0];
                const bool named = asked & (slot != 0) & ((slot & ~indexMask_) == tagOf(h[j]));
                const ulong32 v = named ? (slot & indexMask_) - 1 : 0;
                // Vertices below made are already in the mesh, later ones still wait in pending_.
                // This is the same split that position() makes.
                __builtin_prefetch(v < made ? &verts[v].pos : &pending[v - made]);
            };
            // Fills the pipeline before the main loop: the first 32 slots, then the first 16
            // positions. From then on each step fetches one slot 32 corners ahead and one position
            // 16 corners ahead.
            for (std::size_t j = 0; j < 2 * ahead; ++j) fetchSlot(j);
            for (std::size_t j = 0; j < ahead; ++j) fetchPosition(j);
            for (std::size_t i = 0; i < nc; ++i) {
                fetchSlot(i + 2 * ahead);
                fetchPosition(i + ahead);
                const std::uint32_t* key = q + 3 * i;
                recent& r = recent_[recentOf(h[i])];
                if (same(r, key)) {
                    *out++ = r.vertex;
                    continue;
                }
                // The raw position goes along because a new vertex keeps the coordinates of the
                // file, not the folded ones. Corner i = 7 is in record 2 as its corner 1, at byte
                // 50 * 2 + 12 + 12 = 124 of the run.
                const ulong32 v = lookup(key, rec + 50 * (i / 3) + 12 + 12 * (i % 3), h[i]);
                r = {key[0], key[1], key[2], v};
                *out++ = v;
            }
        }
        return true;
    }
    // Replaces `out` by the collected mesh. The adjacency is left to be
    // built when first needed (the mesh reports it stale): building it is
    // as much work again as the read, and many callers only draw or write.
    bool finish(editMesh& out)
    {
        // The lookup tables are not needed for the last flush. Freeing them first keeps them from
        // adding to the memory used while the mesh arrays take the last block.
        table_.reset();
        recent_.reset();
        if (!flush()) return false;
        out = std::move(mesh_);
        return true;
    }

private:
    // Corners handed to the mesh at once.
    static constexpr std::size_t blockCorners = 3 * 8192;

    // The table comes from calloc, so it has to go back through free and not through delete[].
    struct freeTable {
        void operator()(std::uint32_t* p) const { std::free(p); }
    };
    // A position met lately (its folded bits) and its vertex; a key no
    // finite position has while empty.
    struct alignas(16) recent {
        std::uint32_t x = 0xFFFFFFFFu, y = 0xFFFFFFFFu, z = 0xFFFFFFFFu;
        ulong32 vertex = editMesh::invalid;
    };
    static constexpr unsigned recentBits = 12;

    // Whether r holds the three words at k (k may be read 16 bytes on).
    static bool same(const recent& r, const std::uint32_t* k)
    {
#if defined(__SSE2__)
        const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(&r));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(k));
        // Byte mask 0xFFF covers the first 12 bytes, the three key words. The fourth word is the
        // vertex number on one side and whatever follows the key on the other, so it must not
        // count.
        return (_mm_movemask_epi8(_mm_cmpeq_epi32(a, b)) & 0xFFF) == 0xFFF;
#else
        return r.x == k[0] && r.y == k[1] && r.z == k[2];
#endif
    }

    // The folded bits of the corners of m records, three words each;
    // false when a coordinate is not a finite number (an exponent of all
    // ones).
    static bool decode(const char* p, std::size_t m, std::uint32_t* q)
    {
        std::uint32_t special = 0;
        for (std::size_t t = 0; t < m; ++t, p += 50, q += 9) {
#if defined(__SSE2__)
            // Coordinates 0-3, 4-7 and 5-8 (the last load stays inside the
            // record; its store rewrites 5-7 with the same bits).
            const __m128 zero = _mm_setzero_ps();
            // Adding +0 turns -0 into +0 and leaves the other finite values as they are. Without
            // it two corners at the same place could differ in their bits and stay separate
            // vertices.
            const __m128i a0 = _mm_castps_si128(_mm_add_ps(_mm_loadu_ps(reinterpret_cast<const float*>(p + 12)), zero));
            const __m128i a1 = _mm_castps_si128(_mm_add_ps(_mm_loadu_ps(reinterpret_cast<const float*>(p + 28)), zero));
            const __m128i a2 = _mm_castps_si128(_mm_add_ps(_mm_loadu_ps(reinterpret_cast<const float*>(p + 32)), zero));
            const __m128i e = _mm_set1_epi32(0x7F800000);
            const __m128i s = _mm_or_si128(_mm_cmpeq_epi32(_mm_and_si128(a0, e), e),
                                           _mm_or_si128(_mm_cmpeq_epi32(_mm_and_si128(a1, e), e),
                                                        _mm_cmpeq_epi32(_mm_and_si128(a2, e), e)));
            // Bad coordinates are gathered and tested once after the loop, so the loop has no
            // branch per triangle.
            special |= std::uint32_t(_mm_movemask_epi8(s));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(q), a0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 4), a1);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 5), a2);
#else
            float v[9];
            std::memcpy(v, p + 12, sizeof v);
            for (int i = 0; i < 9; ++i) {
                q[i] = bits(v[i] + 0.0f);
                special |= std::uint32_t((q[i] & 0x7F800000u) == 0x7F800000u);
            }
#endif
        }
        return special == 0;
    }
    // The whole triangles of the block into the mesh (a partial triangle of
    // the text form stays for the next block).
    bool flush()
    {
        // Vertices go in before the faces that refer to them. add() numbered them as vn() +
        // pendingCount_, which is the index they get by being appended here, so the corners in
        // block_ need no renumbering.
        mesh_.addVertices(pending_.get(), ulong32(pendingCount_));
        pendingCount_ = 0;
        const std::size_t whole = used_ / 3 * 3;
        if (whole != 0 && !mesh_.addTriFaces(block_.get(), ulong32(whole / 3))) return false;
        // Moves the one or two corners of an unfinished triangle to the front. With used_ = 8, six
        // corners go to the mesh and corners 6 and 7 become 0 and 1.
        for (std::size_t i = whole; i < used_; ++i) block_[i - whole] = block_[i];
        used_ -= whole;
        return true;
    }
    // Vertices of the current block wait in `pending_` and go to the mesh
    // with its corners.
    const point3f& position(ulong32 v) const
    {
        const ulong32 made = mesh_.vn();
        return v < made ? mesh_.V(v).pos : pending_[v - made];
    }
    // A new vertex at the 12 bytes of a position at raw (a block makes at
    // most one per corner).
    ulong32 add(const void* raw)
    {
        // Counts on room in pending_, which holds one position per corner of a block. Whoever
        // calls this must have made room for the corner in the block first.
        std::memcpy(&pending_[pendingCount_], raw, sizeof(point3f));
        return ulong32(mesh_.vn() + pendingCount_++);
    }
    std::size_t vertexCount() const { return mesh_.vn() + pendingCount_; }
    // The vertex at folded bits k (hash h), made at the position at raw
    // when new.
    ulong32 lookup(const std::uint32_t* k, const void* raw, std::uint64_t h)
    {
        // Linear probing: start at the slot the hash names and walk on, wrapping at the end, until
        // the vertex or an empty slot turns up. A differing tag rules a slot out without reading a
        // position; an equal tag is only a hint, so the folded bits are compared as well. The walk
        // ends because limit_ keeps some slots empty.
        const std::uint32_t tag = tagOf(h);
        std::size_t i = slotOf(h);
        for (;;) {
            const std::uint32_t slot = table_[i];
            if (slot == 0) break;
            if ((slot & ~indexMask_) == tag) {
                const point3f p = folded(position((slot & indexMask_) - 1));
                if (bits(p.x) == k[0] && bits(p.y) == k[1] && bits(p.z) == k[2]) return (slot & indexMask_) - 1;
            }
            if (++i == size_) i = 0;
        }
        const ulong32 v = add(raw);
        // The index is stored plus one, so that vertex 0 cannot look like an empty slot.
        table_[i] = tag | (v + 1);
        // Grows only after the new vertex is in the table and counted, because rehash() enters all
        // vertices made so far. With a limit of 70, the 71st vertex triggers rehash(142), which
        // gives 236 slots and a limit of 161.
        if (vertexCount() > limit_) rehash(2 * vertexCount());
        return v;
    }
    static point3f folded(const point3f& p) { return {p.x + 0.0f, p.y + 0.0f, p.z + 0.0f}; }
    static std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }
    // Reads exactly three words. x and y are mixed as one 64-bit value and z is added in a second
    // multiplication. The final shift brings high bits down into the low half, from which the tag
    // is taken.
    static std::uint64_t hashOf(const std::uint32_t* k)
    {
        std::uint64_t xy;
        std::memcpy(&xy, k, sizeof xy);
        std::uint64_t h = xy * 0x9E3779B97F4A7C15ull;
        h ^= (std::uint64_t(k[2]) + (h >> 32)) * 0xD6E8FEB86659FD93ull;
        return h ^ (h >> 29);
    }
    // A hash's parts: its high half picks the slot (by its top bits) and
    // the recent entry (by its low bits), its low half gives the tag.
    std::uint32_t slotOf(std::uint64_t h) const { return std::uint32_t(((h >> 32) * size_) >> 32); }
    std::uint32_t tagOf(std::uint64_t h) const { return std::uint32_t(h) & ~indexMask_; }
    static std::uint32_t recentOf(std::uint64_t h) { return std::uint32_t(h >> 32) & ((1u << recentBits) - 1); }
    // A table for `vertices` vertices, about 60% full, holding those made.
    void rehash(std::size_t vertices)
    {
        table_.reset();
        constexpr std::size_t most = 0xFFFFFFFFu; // slots; slotOf needs fewer than 2^32
        size_ = std::min(most, std::max<std::size_t>(64, vertices + vertices * 2 / 3));
        limit_ = std::min<std::size_t>(size_ / 10 * 7, editMesh::invalid - 1);
        // Vertex indices plus one up to limit_ + 1 fit under the mask.
        const int indexBits = std::bit_width(std::uint64_t(limit_) + 1);
        indexMask_ = indexBits >= 32 ? 0xFFFFFFFFu : (std::uint32_t(1) << indexBits) - 1;
        // Zeroed by calloc, which for a block this large takes fresh pages
        // from the system as they are (already zero) instead of clearing it.
        const std::size_t capacity = detail::largeCapacity(size_, sizeof(std::uint32_t));
        table_.reset(static_cast<std::uint32_t*>(std::calloc(capacity, sizeof(std::uint32_t))));
        if (!table_) throw std::bad_alloc();
        detail::adviseLarge(table_.get(), size_ * sizeof(std::uint32_t), capacity * sizeof(std::uint32_t));
        for (std::size_t v = 0; v < vertexCount(); ++v) {
            const point3f p = folded(position(ulong32(v)));
            const std::uint32_t k[3] = {bits(p.x), bits(p.y), bits(p.z)};
            const std::uint64_t h = hashOf(k);
            std::size_t i = slotOf(h);
            // No comparison of positions is needed: the vertices were merged when made, so they
            // all differ and each takes the next empty slot.
            while (table_[i] != 0)
                if (++i == size_) i = 0;
            table_[i] = tagOf(h) | std::uint32_t(v + 1);
        }
    }

    bool merge_;
    editMesh mesh_;
    std::unique_ptr<recent[]> recent_;
    std::unique_ptr<ulong32[]> block_;
    std::size_t used_ = 0;
    std::unique_ptr<point3f[]> pending_;
    std::size_t pendingCount_ = 0;
    std::unique_ptr<std::uint32_t[], freeTable> table_;
    std::size_t size_ = 0;    // slots
    std::size_t limit_ = 0;   // vertices before the table grows
    std::uint32_t indexMask_ = 0;
};

// Reads the words as a small state machine. Inside a facet n counts the vertices read, and the
// three corners wait in a local array until "endfacet" confirms that all of them are there, so the
// builder receives complete triangles only.
bool readStlAscii(editMesh& out, const char* data, std::size_t size, bool merge)
{
    tokens tk(data, size);
    std::string_view t;
    // Guesses one facet per 200 bytes, so 600000 bytes plan for 3000 triangles. It sizes the
    // reservations and nothing else; the cap limits what a very large file reserves ahead.
    stlBuilder b(merge, std::min<std::size_t>(size / 200, 1u << 24));
    tk.next(t); // "solid"
    // The name may contain words such as "facet", so the whole line is skipped rather than
    // tokenized.
    tk.line();  // its name
    point3f corner[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    int n = -1; // corners read in the current facet, -1 outside a facet
    bool ended = false;
    while (tk.next(t)) {
        if (t == "facet") {
            if (n != -1) return fail("readStl", "facet inside a facet");
            // The normal on this line is not used.
            tk.line();
            n = 0;
        } else if (t == "vertex") {
            if (n < 0 || n >= 3) return fail("readStl", "vertex outside a triangle facet");
            std::string_view c[3];
            for (auto& s : c)
                if (!tk.next(s)) return fail("readStl", "truncated vertex");
            if (!parseFloat(c[0], corner[n].x) || !parseFloat(c[1], corner[n].y) || !parseFloat(c[2], corner[n].z))
                return fail("readStl", "bad coordinate");
            ++n;
        } else if (t == "endfacet") {
            if (n != 3) return fail("readStl", "facet without three vertices");
            for (const point3f& p : corner)
                if (!b.corner(p)) return fail("readStl", "corner out of range");
            n = -1;
        } else if (t == "outer" || t == "loop" || t == "endloop") {
        } else if (t == "endsolid") {
            ended = true;
            break;
        } else {
            return fail("readStl", "unexpected word in ASCII STL");
        }
    }
    // A file cut off between two facets looks complete except for the missing "endsolid", so its
    // absence counts as an error.
    if (!ended || n != -1) return fail("readStl", "ASCII STL ends early");
    return b.finish(out) || fail("readStl", "corner out of range");
}

// Binary STL triangles come in blocks: `next(k)` gives the next k records of
// 50 bytes (null on a read error).
constexpr std::uint32_t stlBlock = 8192;

// Shared by the reading from memory and from disk; they differ only in next. The last block may be
// shorter: n = 10000 asks for 8192 and then 1808 records. The data behind a returned pointer has
// to last only until the next request, since records() copies what it keeps.
template <typename Next>
bool readStlBinaryBlocks(editMesh& out, std::uint32_t n, bool merge, Next&& next)
{
    stlBuilder b(merge, n);
    for (std::uint32_t done = 0; done < n;) {
        const std::uint32_t k = std::min(stlBlock, n - done);
        const char* p = next(k);
        if (p == nullptr) return fail("readStl", "cannot read the triangles");
        if (!b.records(p, k)) return fail("readStl", "coordinate is not a finite number");
        done += k;
    }
    return b.finish(out);
}

bool readStlBinary(editMesh& out, const char* data, std::size_t size, bool merge)
{
    std::uint32_t n = 0;
    std::memcpy(&n, data + 80, 4);
    (void)size; // the caller checked that the records fit
    const char* p = data + 84;
    return readStlBinaryBlocks(out, n, merge, [&](std::uint32_t k) {
        // Hands out pointers into the caller's data without copying. Nothing is checked here: data
        // must hold 84 + 50 * n bytes.
        const char* block = p;
        p += std::size_t(k) * 50;
        return block;
    });
}

// Which reading a file of `size` bytes whose first bytes are `head` gets:
// the same rules as readStlFromMemory.
enum class stlKind { binary, ascii, bad };
// The order of the tests matters. An exact size match wins over the word "solid", because the
// free-text header of a binary file may start with it too. Only then does "solid" mean text, and
// last comes a binary file with extra bytes after its triangles. A count of 2 gives 84 + 100 = 184
// bytes, so a file of 190 bytes is binary only when it does not begin with "solid".
stlKind stlKindOf(const char* head, std::size_t headSize, std::size_t size)
{
    std::uint32_t n = 0;
    if (size >= 84 && headSize >= 84) std::memcpy(&n, head + 80, 4);
    const std::uint64_t binarySize = 84 + 50ull * n;
    std::string_view h(head, std::min<std::size_t>(headSize, 80));
    const auto first = h.find_first_not_of(" \t\r\n");
    const bool looksAscii = first != std::string_view::npos && h.substr(first, 5) == "solid";
    if (size >= 84 && binarySize == size) return stlKind::binary;
    if (looksAscii) return stlKind::ascii;
    if (size >= 84 && binarySize < size) return stlKind::binary;
    return stlKind::bad;
}

// --- PLY -------------------------------------------------------------------

enum class plyType { none, i8, u8, i16, u16, i32, u32, f32, f64 };

// Both spellings of each type occur in PLY headers and mean the same here. An unknown word gives
// none, which the header parser refuses.
plyType plyTypeOf(std::string_view s)
{
    if (s == "char" || s == "int8") return plyType::i8;
    if (s == "uchar" || s == "uint8") return plyType::u8;
    if (s == "short" || s == "int16") return plyType::i16;
    if (s == "ushort" || s == "uint16") return plyType::u16;
    if (s == "int" || s == "int32") return plyType::i32;
    if (s == "uint" || s == "uint32") return plyType::u32;
    if (s == "float" || s == "float32") return plyType::f32;
    if (s == "double" || s == "float64") return plyType::f64;
    return plyType::none;
}

// Widens each type to double, which holds all the 32-bit integers exactly, so indices and counts
// lose nothing on the way.
bool plyBinaryValue(cursor& c, plyType t, double& v)
{
    switch (t) {
    case plyType::i8: { std::int8_t x; if (!c.get(x)) return false; v = x; return true; }
    case plyType::u8: { std::uint8_t x; if (!c.get(x)) return false; v = x; return true; }
    case plyType::i16: { std::int16_t x; if (!c.get(x)) return false; v = x; return true; }
    case plyType::u16: { std::uint16_t x; if (!c.get(x)) return false; v = x; return true; }
    case plyType::i32: { std::int32_t x; if (!c.get(x)) return false; v = x; return true; }
    case plyType::u32: { std::uint32_t x; if (!c.get(x)) return false; v = x; return true; }
    case plyType::f32: { float x; if (!c.get(x)) return false; v = x; return true; }
    case plyType::f64: { double x; if (!c.get(x)) return false; v = x; return true; }
    default: return false;
    }
}

struct plyProperty {
    std::string name;
    plyType type = plyType::none;
    plyType countType = plyType::none; // lists only
    bool isList = false;
};

struct plyElement {
    std::string name;
    std::uint64_t count = 0;
    std::vector<plyProperty> props;
};

// Lets the body parser ask for the next value without knowing the encoding. It holds references to
// both readers and moves only the one in use, so they must outlive it, and left() speaks for that
// one.
class plyValues {
public:
    plyValues(bool binary, cursor& c, tokens& t) : binary_(binary), c_(c), t_(t) {}
    bool value(plyType type, double& v)
    {
        if (binary_) return plyBinaryValue(c_, type, v);
        // In text the declared type does not matter: the token is parsed as a double. "nan" and
        // "inf" get through, so the callers test for them where it counts.
        std::string_view s;
        if (!t_.next(s)) return false;
        auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        return r.ec == std::errc() && r.ptr == s.data() + s.size();
    }
    std::size_t left() const { return binary_ ? c_.left() : t_.left(); }

private:
    bool binary_;
    cursor& c_;
    tokens& t_;
};

// Float colours are taken as 0..1 and scaled: 0.5 gives 127.5, which rounds to 128. Integer
// colours are used as they are, and a 16-bit 300 is clamped to 255. The caller has already refused
// values that are not finite.
std::uint8_t colorByte(double v, plyType t)
{
    if (t == plyType::f32 || t == plyType::f64) v *= 255.0;
    return std::uint8_t(std::clamp(std::lround(v), 0l, 255l));
}

} // namespace

bool readStlFromMemory(editMesh& out, const char* data, std::size_t size, bool mergeVertices)
{
    switch (stlKindOf(data, size, size)) {
    case stlKind::binary: return readStlBinary(out, data, size, mergeVertices);
    case stlKind::ascii: return readStlAscii(out, data, size, mergeVertices);
    default: return fail("readStl", "triangle count does not match the file size");
    }
}

bool readStl(editMesh& out, const std::filesystem::path& path, bool mergeVertices)
{
    // A binary file is read in blocks into one small buffer: no copy of the
    // whole file is made. Anything else is read whole.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return fail("readStl", "cannot read " + path.string());
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(f, &std::fclose);
    char head[84];
    std::size_t size = 0;
    {
        bool ok = std::fseek(f, 0, SEEK_END) == 0;
        const long end = ok ? std::ftell(f) : -1;
        ok = ok && end >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
        if (!ok) return fail("readStl", "cannot read " + path.string());
        size = std::size_t(end);
    }
    const std::size_t headSize = std::fread(head, 1, std::min<std::size_t>(size, sizeof head), f);
    // After the 84 header bytes the file position is at the first record, so the lambda below can
    // simply read on. Bytes after the last triangle are left unread.
    if (headSize == sizeof head && stlKindOf(head, headSize, size) == stlKind::binary) {
        std::uint32_t n = 0;
        std::memcpy(&n, head + 80, 4);
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[std::size_t(stlBlock) * 50]);
        if (!buffer) return fail("readStl", "out of memory");
        return readStlBinaryBlocks(out, n, mergeVertices, [&](std::uint32_t k) -> const char* {
            const std::size_t want = std::size_t(k) * 50;
            return std::fread(buffer.get(), 1, want, f) == want ? buffer.get() : nullptr;
        });
    }
    // Closes the file before readWhole opens it by name again.
    closer.reset();
    fileBytes bytes;
    if (!readWhole(path, bytes)) return fail("readStl", "cannot read " + path.string());
    return readStlFromMemory(out, bytes.data(), bytes.size(), mergeVertices);
}

bool writeStl(const editMesh& m, const std::filesystem::path& path, bool binary)
{
    OS::atomicFileStream file(path);
    if (!file.open()) return fail("writeStl", "cannot write " + path.string());
    // On this early return commit() is not reached, so the existing target file is left alone.
    if (!writeStl(m, file, binary)) return false;
    std::string error;
    if (!file.commit(&error)) return fail("writeStl", error);
    return true;
}

// Writes into a stream that the caller owns and does not commit it, so the caller decides whether
// the result replaces the target.
bool writeStl(const editMesh& m, OS::atomicFileStream& file, bool binary)
{
    // The count goes into the header before the triangles, so it has to match the loops below:
    // deleted faces are skipped and a face of n corners makes n - 2 triangles, 1 for a triangle
    // and 3 for a pentagon. The header field has 32 bits, hence the limit.
    std::uint64_t tris = 0;
    for (ulong32 f = 0; f < m.fn(); ++f)
        if (!m.isFaceDeleted(f)) tris += m.F2VNUM(f) - 2;
    if (tris > 0xFFFFFFFFull) return fail("writeStl", "too many triangles");
    stlOutput out(file);
    if (!out.open()) return fail("writeStl", "cannot write " + file.temporary().string());
    if (binary) {
        char head[84] = {};
        // The text must not begin with "solid", which stlKindOf takes as a sign of the text form.
        // The rest of the 80 bytes stays zero.
        std::memcpy(head, "binary STL", 10);
        const std::uint32_t n = std::uint32_t(tris);
        std::memcpy(head + 80, &n, 4);
        std::memcpy(out.room(sizeof head), head, sizeof head);
        // The corners of a face some faces ahead are fetched while this one
        // is written: a scan's vertices are read in no order the cache keeps.
        constexpr ulong32 ahead = 16;
        const ulong32 nf = m.fn();
        for (ulong32 f = 0; f < nf; ++f) {
            if (f + ahead < nf)
                for (ulong32 i = 0; i < 3 && i < m.F2VNUM(f + ahead); ++i)
                    __builtin_prefetch(&m.vPos(m.F2V(f + ahead, i)));
            if (m.isFaceDeleted(f)) continue;
            const point3f& a = m.vPos(m.F2V(f, 0));
            for (ulong32 i = 1; i + 1 < m.F2VNUM(f); ++i) {
                const point3f& b = m.vPos(m.F2V(f, i));
                const point3f& c = m.vPos(m.F2V(f, i + 1));
                const point3f nor = faceNormal(a, b, c);
                // Twelve floats are 48 bytes: the normal and the three corners. Two attribute
                // bytes complete the 50 of a record, and they are cleared by hand because room()
                // returns used memory.
                const float v[12] = {nor.x, nor.y, nor.z, a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z};
                char* rec = out.room(50);
                std::memcpy(rec, v, sizeof v);
                rec[48] = rec[49] = 0;
            }
        }
    } else {
        out.text("solid mesh\n");
        auto triple = [&](const point3f& p) {
            out.number(p.x);
            out.text(" ");
            out.number(p.y);
            out.text(" ");
            out.number(p.z);
            out.text("\n");
        };
        for (ulong32 f = 0; f < m.fn(); ++f) {
            if (m.isFaceDeleted(f)) continue;
            const point3f& a = m.vPos(m.F2V(f, 0));
            // The same fan as in the binary branch, around corner a, so both forms hold the same
            // triangles in the same order.
            for (ulong32 i = 1; i + 1 < m.F2VNUM(f); ++i) {
                const point3f& b = m.vPos(m.F2V(f, i));
                const point3f& c = m.vPos(m.F2V(f, i + 1));
                out.text("  facet normal ");
                triple(faceNormal(a, b, c));
                out.text("    outer loop\n");
                for (const point3f* p : {&a, &b, &c}) {
                    out.text("      vertex ");
                    triple(*p);
                }
                out.text("    endloop\n  endfacet\n");
            }
        }
        out.text("endsolid mesh\n");
    }
    // Write errors of the whole loop surface here, because the stream is not checked before.
    if (!out.finish()) return fail("writeStl", "cannot write " + file.temporary().string());
    return true;
}

// Parses the header into a list of elements, then walks through the body in that order. The body
// of a binary file has no separators, so each declared value must be read, wanted or not, for the
// next one to start at the right byte.
bool readPlyFromMemory(editMesh& out, const char* data, std::size_t size)
{
    const std::string_view all(data, size);
    const auto endHeader = all.find("end_header");
    if (all.substr(0, 3) != "ply" || endHeader == std::string_view::npos)
        return fail("readPly", "not a PLY file");
    auto bodyStart = all.find('\n', endHeader);
    if (bodyStart == std::string_view::npos) return fail("readPly", "header not terminated");
    // The body starts right after the newline that ends the header. One byte off would shift all
    // binary values.
    ++bodyStart;

    int format = -1; // 0 ascii, 1 binary little-endian
    std::vector<plyElement> elements;
    tokens header(data, endHeader);
    std::string_view t;
    header.line(); // "ply"
    // Works line by line, with a tokenizer of its own for each line, so a short line cannot borrow
    // words from the next.
    while (!header.atEnd()) {
        std::string_view l = header.line();
        tokens lt(l.data(), l.size());
        if (!lt.next(t)) continue;
        if (t == "format") {
            std::string_view f;
            lt.next(f);
            if (f == "ascii")
                format = 0;
            else if (f == "binary_little_endian")
                format = 1;
            else
                return fail("readPly", "unsupported PLY format");
        } else if (t == "element") {
            std::string_view name, count;
            plyElement e;
            if (!lt.next(name) || !lt.next(count) || !parseInt(count, e.count))
                return fail("readPly", "bad element line");
            e.name = std::string(name);
            elements.push_back(std::move(e));
        } else if (t == "property") {
            if (elements.empty()) return fail("readPly", "property outside an element");
            plyProperty p;
            std::string_view a, b, c;
            if (!lt.next(a)) return fail("readPly", "bad property line");
            if (a == "list") {
                // In "property list uchar int vertex_indices" b is the count type, c the type of
                // the entries and t the name. A count of floating type is refused below.
                if (!lt.next(b) || !lt.next(c) || !lt.next(t)) return fail("readPly", "bad list property");
                p.isList = true;
                p.countType = plyTypeOf(b);
                p.type = plyTypeOf(c);
                if (p.countType == plyType::none || p.countType == plyType::f32 || p.countType == plyType::f64)
                    return fail("readPly", "bad list count type");
            } else {
                if (!lt.next(t)) return fail("readPly", "bad property line");
                p.type = plyTypeOf(a);
            }
            if (p.type == plyType::none) return fail("readPly", "unknown property type");
            p.name = std::string(t);
            elements.back().props.push_back(std::move(p));
        } else if (t == "comment" || t == "obj_info") {
        } else {
            return fail("readPly", "unexpected header line");
        }
    }
    if (format < 0) return fail("readPly", "no format line");

    // Both readers cover the same bytes and only one of them will move, as the format decides.
    cursor bin(data + bodyStart, size - bodyStart);
    tokens txt(data + bodyStart, size - bodyStart);
    plyValues values(format == 1, bin, txt);
    editMesh m;
    bool colors = false, normals = false, haveVertices = false;
    std::vector<ulong32> corners;
    for (const plyElement& e : elements) {
        // Every element needs at least one byte (or two characters) per value.
        const std::size_t minBytes = std::max<std::size_t>(1, e.props.size()) * (format == 1 ? 1 : 2);
        if (e.count > values.left() / minBytes + 1) return fail("readPly", "element count exceeds the file size");
        if (e.name == "vertex") {
            if (haveVertices) return fail("readPly", "two vertex elements");
            haveVertices = true;
            // Column numbers of the known properties, -1 when absent. The order in the file is
            // free, and unknown names are read into the row but not used.
            int ix = -1, iy = -1, iz = -1, inx = -1, iny = -1, inz = -1, ic[4] = {-1, -1, -1, -1};
            for (int i = 0; i < int(e.props.size()); ++i) {
                const std::string& n = e.props[i].name;
                if (e.props[i].isList) return fail("readPly", "list property on vertices");
                if (n == "x") ix = i;
                else if (n == "y") iy = i;
                else if (n == "z") iz = i;
                else if (n == "nx") inx = i;
                else if (n == "ny") iny = i;
                else if (n == "nz") inz = i;
                else if (n == "red" || n == "r") ic[0] = i;
                else if (n == "green" || n == "g") ic[1] = i;
                else if (n == "blue" || n == "b") ic[2] = i;
                else if (n == "alpha" || n == "a") ic[3] = i;
            }
            if (ix < 0 || iy < 0 || iz < 0) return fail("readPly", "vertex without x, y, z");
            // Normals and colours count only when complete; alpha may be missing and is then 255.
            // A second vertex element is refused, so these two flags describe all vertices of the
            // mesh.
            normals = inx >= 0 && iny >= 0 && inz >= 0;
            colors = ic[0] >= 0 && ic[1] >= 0 && ic[2] >= 0;
            m.vertexReserve(ulong32(e.count));
            std::vector<double> row(e.props.size());
            for (std::uint64_t k = 0; k < e.count; ++k) {
                for (std::size_t i = 0; i < row.size(); ++i)
                    if (!values.value(e.props[i].type, row[i])) return fail("readPly", "truncated vertex data");
                const point3f p{float(row[ix]), float(row[iy]), float(row[iz])};
                if (!finite3(p)) return fail("readPly", "coordinate is not a finite number");
                const ulong32 v = m.addVertex(p);
                if (normals) {
                    const point3f nrm{float(row[inx]), float(row[iny]), float(row[inz])};
                    if (!finite3(nrm)) return fail("readPly", "normal is not a finite number");
                    m.vNor(v) = nrm;
                }
                if (colors) {
                    for (int ci = 0; ci < (ic[3] >= 0 ? 4 : 3); ++ci)
                        if (!std::isfinite(row[ic[ci]])) return fail("readPly", "colour is not a finite number");
                    vertexColor c;
                    c.r = colorByte(row[ic[0]], e.props[ic[0]].type);
                    c.g = colorByte(row[ic[1]], e.props[ic[1]].type);
                    c.b = colorByte(row[ic[2]], e.props[ic[2]].type);
                    c.a = ic[3] >= 0 ? colorByte(row[ic[3]], e.props[ic[3]].type) : 255;
                    m.vCol(v, 0) = c;
                }
            }
        } else {
            const bool isFace = e.name == "face";
            // The indices are checked against the vertices read so far, so these have to come
            // first.
            if (isFace && !haveVertices) return fail("readPly", "faces before vertices");
            for (std::uint64_t k = 0; k < e.count; ++k) {
                for (const plyProperty& p : e.props) {
                    double v = 0;
                    if (!p.isList) {
                        if (!values.value(p.type, v)) return fail("readPly", "truncated element data");
                        continue;
                    }
                    double cnt = 0;
                    if (!values.value(p.countType, cnt)) return fail("readPly", "truncated list");
                    // Checked as a number first: a count such as 1e30 or nan
                    // has no size_t value.
                    if (!(cnt >= 0 && cnt <= double(values.left())) || cnt != std::floor(cnt))
                        return fail("readPly", "list count out of range");
                    const std::size_t n = std::size_t(cnt);
                    // Other lists, and all lists of elements other than faces, are read and
                    // dropped.
                    const bool indices = isFace && (p.name == "vertex_indices" || p.name == "vertex_index");
                    corners.clear();
                    for (std::size_t i = 0; i < n; ++i) {
                        if (!values.value(p.type, v)) return fail("readPly", "truncated list");
                        if (indices) {
                            // Compared as a double before the cast, so a negative value, one that
                            // is too large or one that is not a number never reaches ulong32.
                            if (!(v >= 0 && v < double(m.vn()))) return fail("readPly", "vertex index out of range");
                            if (v != std::floor(v)) return fail("readPly", "vertex index not a whole number");
                            corners.push_back(ulong32(v));
                        }
                    }
                    if (indices && !m.addFace(corners.data(), ulong32(corners.size())))
                        return fail("readPly", "face with fewer than three vertices");
                }
            }
        }
    }
    // Only vertex normals can come from the file, so the first flag stays false.
    m.setNormalsFlags(false, normals);
    m.setVertexColorsAreUpdatedFlag(colors);
    m.computeEVEF();
    out = std::move(m);
    return true;
}

bool readPly(editMesh& out, const std::filesystem::path& path)
{
    fileBytes bytes;
    if (!readWhole(path, bytes)) return fail("readPly", "cannot read " + path.string());
    return readPlyFromMemory(out, bytes.data(), bytes.size());
}

bool writePly(const editMesh& m, const std::filesystem::path& path, bool binary, bool colors)
{
    ulong32 nv = 0;
    const std::vector<ulong32> map = liveVertexMap(m, nv);
    // The header promises nf faces, and the loop below writes just the faces that are not deleted,
    // so the two have to agree.
    const ulong32 nf = m.liveFn();
    std::string s = "ply\nformat ";
    s += binary ? "binary_little_endian 1.0\n" : "ascii 1.0\n";
    s += "element vertex " + std::to_string(nv) + "\nproperty float x\nproperty float y\nproperty float z\n";
    if (colors) s += "property uchar red\nproperty uchar green\nproperty uchar blue\nproperty uchar alpha\n";
    s += "element face " + std::to_string(nf) + "\nproperty list uchar int vertex_indices\nend_header\n";
    for (ulong32 v = 0; v < m.vn(); ++v) {
        if (map[v] == editMesh::invalid) continue;
        const point3f& p = m.vPos(v);
        const vertexColor& c = m.vCol(v, 0);
        if (binary) {
            put(s, p.x);
            put(s, p.y);
            put(s, p.z);
            if (colors) {
                put(s, c.r);
                put(s, c.g);
                put(s, c.b);
                put(s, c.a);
            }
        } else {
            putFloat(s, p.x);
            s += ' ';
            putFloat(s, p.y);
            s += ' ';
            putFloat(s, p.z);
            if (colors) {
                // Goes through putUInt so that a byte appears as a number: 65 is written as "65"
                // and not as the letter A.
                for (std::uint8_t b : {c.r, c.g, c.b, c.a}) {
                    s += ' ';
                    putUInt(s, b);
                }
            }
            s += '\n';
        }
    }
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        const ulong32 n = m.F2VNUM(f);
        // The header declares the corner count as uchar, which ends at 255. Nothing is on disk yet
        // at this point, since the text is written as a whole at the end.
        if (n > 255) return fail("writePly", "face with more than 255 vertices");
        if (binary) {
            put(s, std::uint8_t(n));
            // The map leads from mesh numbers to file numbers. It has an entry for each corner
            // here, because liveVertexMap keeps the vertices that live faces use.
            for (ulong32 i = 0; i < n; ++i) put(s, std::int32_t(map[m.F2V(f, i)]));
        } else {
            putUInt(s, n);
            for (ulong32 i = 0; i < n; ++i) {
                s += ' ';
                putUInt(s, map[m.F2V(f, i)]);
            }
            s += '\n';
        }
    }
    if (!writeWhole(path, s)) return fail("writePly", "cannot write " + path.string());
    return true;
}

// Reads v, vn and f lines and skips the rest. Faces refer to vertices by position in the file, so
// the vertices are added in file order and without merging.
bool readObjFromMemory(editMesh& out, const char* data, std::size_t size)
{
    tokens lines(data, size);
    editMesh m;
    std::vector<point3f> normals;
    std::vector<ulong32> corners;
    std::string_view t;
    while (!lines.atEnd()) {
        std::string_view l = lines.line();
        tokens lt(l.data(), l.size());
        if (!lt.next(t) || t[0] == '#') continue;
        if (t == "v" || t == "vn") {
            std::string_view c[3];
            point3f p(0, 0, 0);
            for (auto& s : c)
                if (!lt.next(s)) return fail("readObj", "truncated vertex line");
            if (!parseFloat(c[0], p.x) || !parseFloat(c[1], p.y) || !parseFloat(c[2], p.z))
                return fail("readObj", "bad coordinate");
            if (t == "v")
                m.addVertex(p);
            else
                normals.push_back(p);
        } else if (t == "f") {
            corners.clear();
            while (lt.next(t)) {
                const auto slash = t.find('/');
                long long idx = 0;
                // Takes the part before the first slash: "7/2/5" and "7//5" both give vertex 7.
                // Without a slash, substr takes the whole token.
                if (!parseInt(t.substr(0, slash), idx)) return fail("readObj", "bad face index");
                // A negative index counts back from the latest vertex read. With 8 vertices so
                // far, -1 becomes 8, which is index 7 after the shift to zero-based. The range
                // check follows, so 0 and values beyond either end are refused.
                if (idx < 0) idx += (long long)m.vn() + 1;
                if (idx < 1 || idx > (long long)m.vn()) return fail("readObj", "face index out of range");
                corners.push_back(ulong32(idx - 1));
            }
            if (!m.addFace(corners.data(), ulong32(corners.size())))
                return fail("readObj", "face with fewer than three vertices");
        }
        // Texture coordinates, groups, materials and the rest are not kept.
    }
    // The normal indices of the faces are not read. Normals are matched to vertices by order,
    // which makes sense only when there are as many of one as of the other; otherwise they are
    // dropped.
    if (!normals.empty() && normals.size() == m.vn()) {
        for (ulong32 v = 0; v < m.vn(); ++v) m.vNor(v) = normals[v];
        m.setNormalsFlags(false, true);
    }
    m.computeEVEF();
    out = std::move(m);
    return true;
}

bool readObj(editMesh& out, const std::filesystem::path& path)
{
    fileBytes bytes;
    if (!readWhole(path, bytes)) return fail("readObj", "cannot read " + path.string());
    return readObjFromMemory(out, bytes.data(), bytes.size());
}

bool writeObj(const editMesh& m, const std::filesystem::path& path, bool normals)
{
    ulong32 nv = 0;
    const std::vector<ulong32> map = liveVertexMap(m, nv);
    std::string s;
    // The first pass writes the positions, the second the normals, both in map order. A vertex and
    // its normal thus have the same number, and the face lines can use it twice.
    for (int pass = 0; pass < (normals ? 2 : 1); ++pass) {
        for (ulong32 v = 0; v < m.vn(); ++v) {
            if (map[v] == editMesh::invalid) continue;
            const point3f& p = pass == 0 ? m.vPos(v) : m.vNor(v);
            s += pass == 0 ? "v " : "vn ";
            putFloat(s, p.x);
            s += ' ';
            putFloat(s, p.y);
            s += ' ';
            putFloat(s, p.z);
            s += '\n';
        }
    }
    for (ulong32 f = 0; f < m.fn(); ++f) {
        if (m.isFaceDeleted(f)) continue;
        s += 'f';
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i) {
            s += ' ';
            // OBJ counts from 1 while the map counts from 0, so file vertex 2 is written as "3",
            // or as "3//3" with normals.
            const ulong32 idx = map[m.F2V(f, i)] + 1;
            putUInt(s, idx);
            if (normals) {
                s += "//";
                putUInt(s, idx);
            }
        }
        s += '\n';
    }
    if (!writeWhole(path, s)) return fail("writeObj", "cannot write " + path.string());
    return true;
}

// Writes one "x y z" line per vertex that is not deleted. Faces play no part, so a vertex needs no
// face to appear.
bool writePoints(const editMesh& m, const std::filesystem::path& path)
{
    std::string s;
    for (ulong32 v = 0; v < m.vn(); ++v) {
        if (m.isVertDeleted(v)) continue;
        const point3f& p = m.vPos(v);
        putFloat(s, p.x);
        s += ' ';
        putFloat(s, p.y);
        s += ' ';
        putFloat(s, p.z);
        s += '\n';
    }
    if (!writeWhole(path, s)) return fail("writePoints", "cannot write " + path.string());
    return true;
}

// --- nxm -------------------------------------------------------------------

namespace {
constexpr char nxmMagic[4] = {'N', 'X', 'M', '1'};
constexpr std::uint32_t nxmVersion = 1;
// These bits are stored in the header, so changing a value changes the meaning of files already
// written. Their sum, 31, is the mask the reader uses to refuse unknown bits.
constexpr std::uint32_t NXM_NORMALS = 1, NXM_COLORS = 2, NXM_SELECTION = 4, NXM_CHANNELS = 8, NXM_DELETED = 16;
constexpr std::uint8_t nxmKeptFlags = editMesh::face::FACE_DELETED | editMesh::face::FACE_SELECTED;
// One mask is applied to both vertex and face flags, which works only while the two enums agree on
// these values.
static_assert(int(editMesh::vert::VERT_DELETED) == int(editMesh::face::FACE_DELETED) &&
              int(editMesh::vert::VERT_SELECTED) == int(editMesh::face::FACE_SELECTED));
} // namespace

// Builds the whole file in memory, in the order the reader expects: a header of 32 bytes,
// positions, normals, colours, corner counts, corner indices, vertex and face flags, channels. The
// reader finds the sections by the counts and bits alone, so any change here needs the same change
// in readNxmFromMemory.
std::string nxmBytes(const editMesh& src, const nxmOptions& o)
{
    editMesh compacted;
    const editMesh* mp = &src;
    const bool missingNormals = o.normals && !(src.hasFN() && src.hasVN());
    // The source is const, so it is copied only when it must change: to drop deleted elements or
    // to compute normals.
    if (!o.deleted || missingNormals) {
        compacted = src;
        if (!o.deleted) compacted.compact();
        // Normals never computed hold no values: the file gets real ones.
        if (missingNormals) compacted.computeNormals();
        mp = &compacted;
    }
    const editMesh& m = *mp;
    std::uint32_t bits = (o.normals ? NXM_NORMALS : 0) | (o.colors ? NXM_COLORS : 0) |
                         (o.selection ? NXM_SELECTION : 0) | (o.channels ? NXM_CHANNELS : 0) |
                         (o.deleted ? NXM_DELETED : 0);
    // Counts all faces of m, also the deleted ones when they are kept, as the loops below write
    // them too.
    std::uint32_t corners = 0;
    for (ulong32 f = 0; f < m.fn(); ++f) corners += m.F2VNUM(f);
    std::string s;
    s.reserve(40 + std::size_t(m.vn()) * 40 + std::size_t(m.fn()) * 30 + corners * 4);
    s.append(nxmMagic, 4);
    put(s, nxmVersion);
    put(s, bits);
    put(s, std::uint32_t(m.vn()));
    put(s, std::uint32_t(m.fn()));
    put(s, corners);
    put(s, std::uint32_t(o.channels ? m.vertexChannels().size() : 0));
    put(s, std::uint32_t(o.channels ? m.faceChannels().size() : 0));
    for (ulong32 v = 0; v < m.vn(); ++v) {
        const point3f& p = m.vPos(v);
        put(s, p.x);
        put(s, p.y);
        put(s, p.z);
    }
    if (o.normals) {
        for (ulong32 v = 0; v < m.vn(); ++v) {
            put(s, m.vNor(v).x);
            put(s, m.vNor(v).y);
            put(s, m.vNor(v).z);
        }
        for (ulong32 f = 0; f < m.fn(); ++f) {
            put(s, m.fNor(f).x);
            put(s, m.fNor(f).y);
            put(s, m.fNor(f).z);
        }
    }
    if (o.colors)
        for (ulong32 v = 0; v < m.vn(); ++v)
            for (ulong32 l = 0; l < 2; ++l) {
                const vertexColor& c = m.vCol(v, l);
                put(s, c.r);
                put(s, c.g);
                put(s, c.b);
                put(s, c.a);
            }
    for (ulong32 f = 0; f < m.fn(); ++f) put(s, std::uint32_t(m.F2VNUM(f)));
    for (ulong32 f = 0; f < m.fn(); ++f)
        for (ulong32 i = 0; i < m.F2VNUM(f); ++i) put(s, std::uint32_t(m.F2V(f, i)));
    // The flag bytes are written even when no flag is wanted, as zeros. The sections therefore
    // have a fixed size, and the reader can count nv + nf bytes without looking at the bits.
    std::uint8_t keep = 0;
    if (o.selection) keep |= editMesh::face::FACE_SELECTED;
    if (o.deleted) keep |= editMesh::face::FACE_DELETED;
    for (std::uint8_t b : m.vertFlags()) put(s, std::uint8_t(b & keep));
    for (std::uint8_t b : m.faceFlags()) put(s, std::uint8_t(b & keep));
    if (o.channels) {
        // Vertex channels come first. The file does not mark the kind of a channel, and the reader
        // tells them apart by position.
        for (const auto* list : {&m.vertexChannels(), &m.faceChannels()})
            for (const editMesh::channel& c : *list) {
                put(s, std::uint32_t(c.name.size()));
                s += c.name;
                put(s, c.components);
                for (float v : c.values) put(s, v);
            }
    }
    return s;
}

bool writeNxm(const editMesh& m, const std::filesystem::path& path, const nxmOptions& options)
{
    if (!writeWhole(path, nxmBytes(m, options))) return fail("writeNxm", "cannot write " + path.string());
    return true;
}

// Checks the counts against the size of the data before it reserves anything, then reads the
// sections in the order in which nxmBytes wrote them.
bool readNxmFromMemory(editMesh& out, const char* data, std::size_t size)
{
    cursor c(data, size);
    char magic[4];
    std::uint32_t version = 0, bits = 0, nv = 0, nf = 0, nc = 0, nvc = 0, nfc = 0;
    if (!c.get(magic) || std::memcmp(magic, nxmMagic, 4) != 0) return fail("readNxm", "not an nxm file");
    if (!c.get(version) || version != nxmVersion) return fail("readNxm", "unsupported nxm version");
    if (!c.get(bits) || !c.get(nv) || !c.get(nf) || !c.get(nc) || !c.get(nvc) || !c.get(nfc))
        return fail("readNxm", "truncated header");
    if (bits & ~std::uint32_t(31)) return fail("readNxm", "unknown content bits");
    // Fixed-size sections first, against the data left, in 64-bit arithmetic.
    std::uint64_t need = 12ull * nv + 4ull * nf + 4ull * nc + nv + nf;
    if (bits & NXM_NORMALS) need += 12ull * nv + 12ull * nf;
    if (bits & NXM_COLORS) need += 8ull * nv;
    if (need > c.left()) return fail("readNxm", "counts exceed the file size");
    if (nvc + std::uint64_t(nfc) > c.left() / 12 + 1) return fail("readNxm", "channel count exceeds the file size");

    editMesh m;
    m.vertexReserve(nv);
    m.facesReserve(nf);
    for (std::uint32_t v = 0; v < nv; ++v) {
        point3f p(0, 0, 0);
        c.get(p.x);
        c.get(p.y);
        c.get(p.z);
        if (!finite3(p)) return fail("readNxm", "coordinate is not a finite number");
        m.addVertex(p);
    }
    // The file holds face normals before the faces, so they wait here until each face has been
    // added.
    std::vector<point3f> faceNormals;
    if (bits & NXM_NORMALS) {
        for (std::uint32_t v = 0; v < nv; ++v) {
            point3f& n = m.vNor(v);
            c.get(n.x);
            c.get(n.y);
            c.get(n.z);
        }
        faceNormals.resize(nf);
        for (auto& n : faceNormals) {
            c.get(n.x);
            c.get(n.y);
            c.get(n.z);
        }
    }
    if (bits & NXM_COLORS)
        for (std::uint32_t v = 0; v < nv; ++v)
            for (ulong32 l = 0; l < 2; ++l) {
                vertexColor& col = m.vCol(v, l);
                c.get(col.r);
                c.get(col.g);
                c.get(col.b);
                c.get(col.a);
            }
    std::vector<std::uint32_t> counts(nf);
    std::uint64_t total = 0;
    for (auto& n : counts) {
        c.get(n);
        if (n < 3) return fail("readNxm", "face with fewer than three vertices");
        total += n;
    }
    // The size check above relied on nc from the header. Only when the counts add up to it are the
    // corner reads below covered by that check.
    if (total != nc) return fail("readNxm", "corner counts do not add up");
    std::vector<ulong32> corners;
    for (std::uint32_t f = 0; f < nf; ++f) {
        corners.resize(counts[f]);
        for (auto& v : corners) {
            c.get(v);
            if (v >= nv) return fail("readNxm", "vertex index out of range");
        }
        // The corner count and all the indices have been checked by now, so the result is not
        // tested.
        m.addFace(corners.data(), counts[f]);
        if (bits & NXM_NORMALS) m.fNor(f) = faceNormals[f];
    }
    for (auto& b : m.vertFlags()) {
        c.get(b);
        // Bits other than deleted and selected are cleared, so a file cannot set internal flags of
        // the mesh.
        b &= nxmKeptFlags;
    }
    for (auto& b : m.faceFlags()) {
        c.get(b);
        b &= nxmKeptFlags;
    }
    for (std::uint64_t k = 0; k < std::uint64_t(nvc) + nfc; ++k) {
        const bool vertexChannel = k < nvc;
        std::uint32_t len = 0, comps = 0;
        if (!c.get(len) || len == 0 || len > 1024 || len > c.left()) return fail("readNxm", "bad channel name");
        std::string name(c.here(), len);
        c.skip(len);
        if (!c.get(comps) || comps == 0 || comps > 64) return fail("readNxm", "bad channel components");
        // In 64 bits the product cannot overflow: 2^32 elements times 64 components times 4 bytes
        // is 2^40.
        const std::uint64_t n = std::uint64_t(vertexChannel ? nv : nf) * comps;
        if (n * 4 > c.left()) return fail("readNxm", "channel exceeds the file size");
        // Channels are found by name, so a second one with the same name would be out of reach. A
        // vertex and a face channel may share a name.
        if ((vertexChannel ? m.findVertexChannel(name) : m.findFaceChannel(name)) != nullptr)
            return fail("readNxm", "channel name repeated");
        // Comes after all vertices and faces were added, because the copy below needs ch.values to
        // hold one entry per element and component.
        editMesh::channel& ch = vertexChannel ? m.addVertexChannel(name, comps) : m.addFaceChannel(name, comps);
        if (n != 0) std::memcpy(ch.values.data(), c.here(), n * 4); // no data pointer when empty
        c.skip(n * 4);
    }
    // Leftover bytes mean that the counts and the content disagree, so the file is refused.
    if (c.left() != 0) return fail("readNxm", "data after the last section");
    m.setNormalsFlags((bits & NXM_NORMALS) != 0, (bits & NXM_NORMALS) != 0);
    m.setVertexColorsAreUpdatedFlag((bits & NXM_COLORS) != 0);
    m.computeEVEF();
    out = std::move(m);
    return true;
}

bool readNxm(editMesh& out, const std::filesystem::path& path)
{
    fileBytes bytes;
    if (!readWhole(path, bytes)) return fail("readNxm", "cannot read " + path.string());
    return readNxmFromMemory(out, bytes.data(), bytes.size());
}

} // namespace NUX::MESH::FILES
