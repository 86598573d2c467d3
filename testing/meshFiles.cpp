/*
 * Writes fixture meshes as STL or PLY and reads STL, PLY and OBJ back. The writers build the whole
 * file in one string and pass it to writeFileAtomically. The readers fill a local mesh and move it
 * into the caller's only after the last check, so a failed read leaves the caller's mesh as it
 * was. STL stores bare corner positions, so its reader rebuilds shared vertices through
 * vertexMerger, while PLY and OBJ keep the indices they carry. Failures return false, with a
 * message when the caller passed a string for it.
 */
#include "testing/meshFiles.h"
#include "platform/os/osAtomicFile.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>

namespace NUX::fixtures {

namespace {

// put and get copy values in host byte order, while binary STL and the PLY written here are
// little-endian.
static_assert(std::endian::native == std::endian::little, "binary writers assume a little-endian host");

// Always returns false, so a caller can report and leave in one statement; error may be null.
bool fail(std::string* error, const std::string& message)
{
    if (error) {
        *error = message;
    }
    return false;
}

// An empty file gives empty data and true; the format checks of the callers then refuse it.
bool readWholeFile(const std::filesystem::path& path, std::string& data, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return fail(error, "cannot open " + path.string());
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    data = ss.str();
    return true;
}

// Appends the raw bytes of one value. Writing field by field keeps struct padding out of the file,
// so T must have exactly the width the format asks for.
template <typename T>
void put(std::string& out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

template <typename T>
bool get(const std::string& data, std::size_t& pos, T& value)
{
    // The difference is unsigned and wraps when pos lies beyond the end; the second test catches
    // that case. On failure neither pos nor value changes.
    if (data.size() - pos < sizeof(T) || pos > data.size()) {
        return false;
    }
    std::memcpy(&value, data.data() + pos, sizeof(T));
    pos += sizeof(T);
    return true;
}

// to_chars gives the shortest text that reads back as the same float, so 0.1f becomes "0.1", and
// it ignores the locale, so the decimal sign is always a point.
std::string formatFloat(float v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof(buf), v);
    return std::string(buf, r.ptr);
}

// A face without area keeps its zero normal, since normalized returns such a vector unchanged
// instead of dividing by zero.
vec3f unitNormal(const fixtureMesh& mesh, std::size_t f)
{
    return vec3f(normalized(mesh.faceNormal(f)));
}

// Indexes STL corners by exact coordinates.
struct vertexMerger {
    // The mesh that receives new vertices; it must outlive the merger.
    fixtureMesh& mesh;
    // Maps a hash of the coordinate bits to the vertices that share it.
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> buckets;

    std::uint32_t add(const vec3f& p)
    {
        const std::uint64_t key = std::bit_cast<std::uint32_t>(p.x) * 0x9E3779B97F4A7C15ull ^
                                  std::bit_cast<std::uint32_t>(p.y) * 0xC2B2AE3D27D4EB4Full ^
                                  std::bit_cast<std::uint32_t>(p.z);
        auto& list = buckets[key];
        // Different points may have the same hash, so the coordinates decide. A collision costs
        // time but never merges two distinct points.
        for (auto i : list) {
            if (mesh.vertices[i] == p) {
                return i;
            }
        }
        const auto index = static_cast<std::uint32_t>(mesh.vertices.size());
        mesh.vertices.push_back(p);
        list.push_back(index);
        return index;
    }
};

} // namespace

bool writeFileAtomically(const std::filesystem::path& path, const std::string& contents, std::string* error)
{
    // The qualified name is needed: an unqualified call would find this function first and
    // recurse.
    return NUX::OS::writeFileAtomically(path, contents, error);
}

meshFormat meshFormatFor(const std::filesystem::path& path, bool ascii)
{
    std::string ext = path.extension().string();
    // tolower is only defined for values of unsigned char (and EOF), hence the parameter type.
    // ".PLY" and ".ply" are treated alike.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == ".ply") {
        return ascii ? meshFormat::plyAscii : meshFormat::plyBinary;
    }
    // Any other extension, or none, means STL.
    return ascii ? meshFormat::stlAscii : meshFormat::stlBinary;
}

bool writeMesh(const std::filesystem::path& path, const fixtureMesh& mesh, meshFormat format, std::string* error)
{
    switch (format) {
    case meshFormat::stlBinary: return writeStl(path, mesh, true, error);
    case meshFormat::stlAscii: return writeStl(path, mesh, false, error);
    case meshFormat::plyBinary: return writePly(path, mesh, true, error);
    case meshFormat::plyAscii: return writePly(path, mesh, false, error);
    }
    // Reached only when format matches none of the cases above.
    return fail(error, "unknown format");
}

// Each face is written with its own three positions, so shared indices and labels do not survive
// in the file.
bool writeStl(const std::filesystem::path& path, const fixtureMesh& mesh, bool binary, std::string* error)
{
    std::string out;
    if (binary) {
        // 80 header bytes, 4 for the count, then 50 per face: 12 for the normal, 36 for the
        // corners and 2 for the attribute field. Two faces make 184 bytes, and readStl checks this
        // exact size.
        out.reserve(84 + 50 * mesh.faces.size());
        // The text must not begin with "solid", the word that marks an ASCII STL.
        std::string header = "binary STL, synthetic dental arch fixture";
        // Pads to exactly 80 bytes, because the face count has to start there.
        header.resize(80, ' ');
        out += header;
        put(out, static_cast<std::uint32_t>(mesh.faces.size()));
        for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
            const vec3f n = unitNormal(mesh, f);
            put(out, n.x);
            put(out, n.y);
            put(out, n.z);
            for (auto v : mesh.faces[f]) {
                put(out, mesh.vertices[v].x);
                put(out, mesh.vertices[v].y);
                put(out, mesh.vertices[v].z);
            }
            // The attribute byte count that ends each record; zero means no extra data follows.
            put(out, static_cast<std::uint16_t>(0));
        }
    } else {
        // Only an estimate to save reallocations; the string grows if the numbers need more room.
        out.reserve(260 * mesh.faces.size() + 64);
        out += "solid fixture\n";
        for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
            const vec3f n = unitNormal(mesh, f);
            out += "  facet normal " + formatFloat(n.x) + ' ' + formatFloat(n.y) + ' ' + formatFloat(n.z) + "\n    outer loop\n";
            for (auto v : mesh.faces[f]) {
                const vec3f& p = mesh.vertices[v];
                out += "      vertex " + formatFloat(p.x) + ' ' + formatFloat(p.y) + ' ' + formatFloat(p.z) + '\n';
            }
            out += "    endloop\n  endfacet\n";
        }
        out += "endsolid fixture\n";
    }
    return writeFileAtomically(path, out, error);
}

bool writePly(const std::filesystem::path& path, const fixtureMesh& mesh, bool binary, std::string* error)
{
    // An empty mesh would also pass the size comparison, so it is excluded and gets no label
    // property. The header and both body branches must use this same flag, or readers lose their
    // place.
    const bool labels = mesh.labels.size() == mesh.faces.size() && !mesh.faces.empty();
    std::string out = "ply\nformat ";
    out += binary ? "binary_little_endian 1.0\n" : "ascii 1.0\n";
    out += "comment synthetic dental arch fixture, millimetres\n";
    out += "element vertex " + std::to_string(mesh.vertices.size()) + "\n";
    out += "property float x\nproperty float y\nproperty float z\n";
    out += "element face " + std::to_string(mesh.faces.size()) + "\n";
    // Fixes the layout of the body: a one-byte corner count, then four-byte indices. The casts in
    // the binary branch must match these types.
    out += "property list uchar int vertex_indices\n";
    if (labels) {
        out += "property int label\n";
    }
    out += "end_header\n";
    if (binary) {
        for (const auto& v : mesh.vertices) {
            put(out, v.x);
            put(out, v.y);
            put(out, v.z);
        }
        for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
            // With its count byte and three indices a face takes 13 bytes, or 17 with a label.
            put(out, static_cast<std::uint8_t>(3));
            for (auto v : mesh.faces[f]) {
                put(out, static_cast<std::int32_t>(v));
            }
            if (labels) {
                put(out, static_cast<std::int32_t>(mesh.labels[f]));
            }
        }
    } else {
        for (const auto& v : mesh.vertices) {
            out += formatFloat(v.x) + ' ' + formatFloat(v.y) + ' ' + formatFloat(v.z) + '\n';
        }
        for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
            const auto& t = mesh.faces[f];
            out += "3 " + std::to_string(t[0]) + ' ' + std::to_string(t[1]) + ' ' + std::to_string(t[2]);
            if (labels) {
                out += ' ' + std::to_string(mesh.labels[f]);
            }
            out += '\n';
        }
    }
    return writeFileAtomically(path, out, error);
}

// Accepts binary and ASCII STL and tells them apart by content, not by extension. Corners with
// exactly matching coordinates share a vertex, nearby ones stay apart, and the normals in the file
// are ignored.
bool readStl(const std::filesystem::path& path, fixtureMesh& mesh, std::string* error)
{
    std::string data;
    if (!readWholeFile(path, data, error)) {
        return false;
    }
    fixtureMesh result;
    vertexMerger merger{result, {}};
    std::uint32_t count = 0;
    std::size_t pos = 80;
    // The count is read only if the 84 bytes before the first record exist. The size must then fit
    // exactly, so 12 faces need 684 bytes; 50ull keeps the product from overflowing 32 bits.
    const bool binarySize = data.size() >= 84 && get(data, pos, count) && data.size() == 84 + 50ull * count;
    // Text that starts like ASCII STL wins even when its size happens to fit the binary layout.
    const bool looksAscii = data.compare(0, 5, "solid") == 0 && data.substr(0, 512).find("facet") != std::string::npos;
    // A binary file whose header starts with "solid" still comes here as long as "facet" is
    // missing from its first 512 bytes.
    if (binarySize && !looksAscii) {
        result.faces.reserve(count);
        for (std::uint32_t f = 0; f < count; ++f) {
            // Skips the 12 bytes of the normal, so face 2 starts reading at 84 + 100 + 12 = 196.
            // Computing pos anew for each face also steps over the attribute field. The size check
            // above guarantees that the nine reads succeed.
            pos = 84 + 50ull * f + 12;
            std::array<std::uint32_t, 3> tri{};
            for (int k = 0; k < 3; ++k) {
                vec3f p;
                get(data, pos, p.x);
                get(data, pos, p.y);
                get(data, pos, p.z);
                // NaN never equals itself, so it could not be matched with an earlier vertex.
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                    return fail(error, "non-finite coordinate in " + path.string());
                }
                tri[k] = merger.add(p);
            }
            result.faces.push_back(tri);
        }
    } else {
        if (data.compare(0, 5, "solid") != 0) {
            return fail(error, "neither binary (size mismatch) nor ASCII STL: " + path.string());
        }
        std::istringstream in(data);
        std::string word;
        std::array<std::uint32_t, 3> tri{};
        int corner = 0;
        bool ended = false;
        in >> word; // solid
        std::string rest;
        // Drops the rest of the first line, since a solid's name may contain words such as
        // "vertex" that the loop would act on.
        std::getline(in, rest);
        // Words other than the three handled here, including the facet normals and their numbers,
        // are passed over.
        while (in >> word) {
            if (word == "vertex") {
                vec3f p;
                // The corner test comes before the store below, so a fourth vertex in a loop
                // cannot write past the end of tri.
                if (!(in >> p.x >> p.y >> p.z) || corner >= 3) {
                    return fail(error, "malformed vertex in " + path.string());
                }
                tri[corner++] = merger.add(p);
            } else if (word == "endloop") {
                if (corner != 3) {
                    return fail(error, "facet without three vertices in " + path.string());
                }
                result.faces.push_back(tri);
                corner = 0;
            } else if (word == "endsolid") {
                // Reading stops at the first endsolid; whatever follows is ignored.
                ended = true;
                break;
            }
        }
        // Without this check a file cut off between two facets would pass as a smaller mesh.
        if (!ended) {
            return fail(error, "truncated ASCII STL (no endsolid): " + path.string());
        }
    }
    mesh = std::move(result);
    return true;
}

// Parses the header into a list of elements with their properties, then reads the body in that
// declared order. Elements and properties the mesh has no use for are still consumed, because the
// next value can only be found by reading everything before it.
bool readPly(const std::filesystem::path& path, fixtureMesh& mesh, std::string* error)
{
    std::string data;
    if (!readWholeFile(path, data, error)) {
        return false;
    }
    // Both markers need a bare newline, so a header with CRLF line ends is refused.
    const std::size_t headerEnd = data.find("end_header\n");
    if (data.compare(0, 4, "ply\n") != 0 || headerEnd == std::string::npos) {
        return fail(error, "not a PLY file: " + path.string());
    }
    struct property {
        std::string name, type, countType;
        bool list = false;
    };
    struct element {
        std::string name;
        std::size_t count = 0;
        std::vector<property> props;
    };
    std::vector<element> elements;
    bool binary = false;
    {
        std::istringstream header(data.substr(0, headerEnd));
        std::string line;
        while (std::getline(header, line)) {
            std::istringstream ls(line);
            std::string key;
            ls >> key;
            if (key == "format") {
                std::string fmt;
                ls >> fmt;
                if (fmt == "binary_little_endian") {
                    binary = true;
                } else if (fmt != "ascii") {
                    // Big-endian files end here, since readValue copies bytes in host order.
                    return fail(error, "unsupported PLY format " + fmt);
                }
            } else if (key == "element") {
                element e;
                // Stays -1 when the line has no count, so a missing count is refused like a
                // negative one.
                long long n = -1;
                ls >> e.name >> n;
                if (n < 0) {
                    return fail(error, "bad element count in " + path.string());
                }
                e.count = static_cast<std::size_t>(n);
                elements.push_back(e);
            } else if (key == "property") {
                // A property belongs to the element declared last before it.
                if (elements.empty()) {
                    return fail(error, "property before element in " + path.string());
                }
                property p;
                ls >> p.type;
                // In "property list uchar int vertex_indices" the word "list" takes the place of
                // the type; the count type, item type and name follow.
                if (p.type == "list") {
                    p.list = true;
                    ls >> p.countType >> p.type;
                }
                ls >> p.name;
                elements.back().props.push_back(p);
            }
        }
    }
    // Bytes per value in a binary body. Zero marks an unknown type, which makes readValue fail;
    // ASCII bodies never ask for the size.
    auto typeSize = [](const std::string& t) -> int {
        if (t == "char" || t == "uchar" || t == "int8" || t == "uint8") return 1;
        if (t == "short" || t == "ushort" || t == "int16" || t == "uint16") return 2;
        if (t == "int" || t == "uint" || t == "float" || t == "int32" || t == "uint32" || t == "float32") return 4;
        if (t == "double" || t == "float64") return 8;
        return 0;
    };
    // 11 is the length of "end_header" with its newline, so pos is the first byte of the body.
    std::size_t pos = headerEnd + 11;
    std::istringstream text(binary ? std::string() : data.substr(pos));
    // Reads the next value from the text stream or from data at pos, whichever the format calls
    // for. A double holds every supported type exactly, including 32-bit integers, so the callers
    // need only one path.
    auto readValue = [&](const std::string& type, double& v) -> bool {
        if (!binary) {
            return static_cast<bool>(text >> v);
        }
        const int size = typeSize(type);
        if (size == 0 || data.size() - pos < static_cast<std::size_t>(size)) {
            return false;
        }
        const char* p = data.data() + pos;
        pos += static_cast<std::size_t>(size);
        // memcpy is used because values in the body may sit at any alignment. The last branch can
        // only be double, as typeSize has already refused unknown names.
        if (type == "char" || type == "int8") { std::int8_t x; std::memcpy(&x, p, 1); v = x; }
        else if (type == "uchar" || type == "uint8") { std::uint8_t x; std::memcpy(&x, p, 1); v = x; }
        else if (type == "short" || type == "int16") { std::int16_t x; std::memcpy(&x, p, 2); v = x; }
        else if (type == "ushort" || type == "uint16") { std::uint16_t x; std::memcpy(&x, p, 2); v = x; }
        else if (type == "int" || type == "int32") { std::int32_t x; std::memcpy(&x, p, 4); v = x; }
        else if (type == "uint" || type == "uint32") { std::uint32_t x; std::memcpy(&x, p, 4); v = x; }
        else if (type == "float" || type == "float32") { float x; std::memcpy(&x, p, 4); v = x; }
        else { double x; std::memcpy(&x, p, 8); v = x; }
        return true;
    };
    fixtureMesh result;
    bool sawLabels = false;
    for (const auto& e : elements) {
        // Counts beyond what the file could hold mean a corrupt header.
        if (e.count > data.size()) {
            return fail(error, "element count larger than the file in " + path.string());
        }
        // One pass reads one record of the element, with its properties in header order.
        for (std::size_t n = 0; n < e.count; ++n) {
            vec3f p;
            std::array<std::uint32_t, 3> tri{};
            bool haveTri = false;
            for (const auto& prop : e.props) {
                double v = 0;
                if (prop.list) {
                    double cnt = 0;
                    // The limit of 1000 also bounds the allocation below when the count is
                    // corrupt.
                    if (!readValue(prop.countType, cnt) || cnt < 0 || cnt > 1000) {
                        return fail(error, "truncated or bad list in " + path.string());
                    }
                    const int c = static_cast<int>(cnt);
                    std::vector<double> items(static_cast<std::size_t>(c));
                    for (auto& it : items) {
                        if (!readValue(prop.type, it)) {
                            return fail(error, "truncated list in " + path.string());
                        }
                    }
                    // Both spellings of the property name are accepted. Any other list has been
                    // read by now and is simply dropped.
                    if (e.name == "face" && (prop.name == "vertex_indices" || prop.name == "vertex_index")) {
                        if (c != 3) {
                            return fail(error, "only triangles are supported: " + path.string());
                        }
                        for (int k = 0; k < 3; ++k) {
                            tri[k] = static_cast<std::uint32_t>(items[k]);
                            // Compares with the vertices read so far, so the vertex element has to
                            // come before the faces in the file.
                            if (items[k] < 0 || tri[k] >= result.vertices.size()) {
                                return fail(error, "face index out of range in " + path.string());
                            }
                        }
                        haveTri = true;
                    }
                    // The list has been consumed; going on to the scalar read below would swallow
                    // the value of the next property.
                    continue;
                }
                if (!readValue(prop.type, v)) {
                    return fail(error, "truncated " + e.name + " data in " + path.string());
                }
                if (e.name == "vertex") {
                    if (prop.name == "x") p.x = static_cast<float>(v);
                    if (prop.name == "y") p.y = static_cast<float>(v);
                    if (prop.name == "z") p.z = static_cast<float>(v);
                } else if (e.name == "face" && prop.name == "label") {
                    // Labels are collected apart from the faces, so the two counts are compared
                    // once the body is read.
                    result.labels.push_back(static_cast<int>(v));
                    sawLabels = true;
                }
            }
            if (e.name == "vertex") {
                result.vertices.push_back(p);
            } else if (e.name == "face") {
                if (!haveTri) {
                    return fail(error, "face without vertex_indices in " + path.string());
                }
                result.faces.push_back(tri);
            }
        }
    }
    // Can happen when a file has several face elements and only some of them declare a label. A
    // mesh must carry one label per face or none.
    if (sawLabels && result.labels.size() != result.faces.size()) {
        return fail(error, "label count differs from face count in " + path.string());
    }
    mesh = std::move(result);
    return true;
}

// Reads only the "v" and "f" lines of an OBJ file; normals, texture coordinates, groups and
// comments are skipped. Vertices are kept as listed, without merging equal positions.
bool readObj(const std::filesystem::path& path, fixtureMesh& mesh, std::string* error)
{
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot open " + path.string();
        return false;
    }
    fixtureMesh result;
    std::string line;
    std::size_t lineNumber = 0;
    // Hides the file-level fail inside this function and puts the path and line number before the
    // message, as in "part.obj:12: bad vertex".
    const auto fail = [&](const char* what) {
        if (error) *error = path.string() + ":" + std::to_string(lineNumber) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNumber;
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "v") {
            float x, y, z;
            // Values after the third, such as a weight or a colour, are ignored.
            if (!(words >> x >> y >> z)) return fail("bad vertex");
            result.vertices.push_back({x, y, z});
        } else if (kind == "f") {
            std::vector<std::uint32_t> corners;
            std::string word;
            while (words >> word) {
                // Keeps the position index of forms such as "7/2/5", here "7". Without a slash,
                // find returns npos and the whole word is taken.
                const std::string head = word.substr(0, word.find('/'));
                long long index = 0;
                const auto [end, ec] = std::from_chars(head.data(), head.data() + head.size(), index);
                // The number must fill the whole word, so "3x" is refused. Indices start at 1 and
                // may only name vertices already read; relative (negative) ones are not accepted.
                if (ec != std::errc() || end != head.data() + head.size() || index < 1 ||
                    std::size_t(index) > result.vertices.size()) {
                    return fail("bad face index");
                }
                corners.push_back(std::uint32_t(index - 1));
            }
            if (corners.size() < 3) return fail("face with fewer than three corners");
            // Splits a polygon into a fan around its first corner: corners 0, 1, 2, 3 give (0, 1,
            // 2) and (0, 2, 3). The winding is kept, and the fan covers the polygon properly when
            // it is convex.
            for (std::size_t i = 1; i + 1 < corners.size(); ++i)
                result.faces.push_back({corners[0], corners[i], corners[i + 1]});
        }
    }
    mesh = std::move(result);
    return true;
}

} // namespace NUX::fixtures
