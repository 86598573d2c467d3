#include "testing/preparedStumps.h"

#include "testing/meshFiles.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace NUX::fixtures {

namespace {

constexpr double pi = 3.14159265358979323846;

// Profile of a die in its own frame (x mesio-distal, y bucco-lingual, z
// occlusal), as radius scale and height at an azimuth; the horizontal
// section at radius scale r is the ellipse (r cos phi, 1.15 r sin phi).
struct profilePoint {
    double r, z;
};

struct dieShape {
    double wall = 2.2;    // radius of the stump wall at the chamfer's top
    double chamfer = 0.5; // radial width of the chamfer
    double rise = 0.6;    // height of the chamfer
    double plinth = 0.8;  // width of the plinth top outside the margin
    double base = -19.0;  // bottom of the die's root: beyond the reach of the detection around the stump
    double shoulder = 4.0, top = 5.2, taper = 0.5;
};

// A toothless place's gum, in the frame of a die at that place (z occlusal,
// 0 the margin level of the dies).
struct ridgeShape {
    double radius = 2.6; // half its width along the arch; the dies beside it stand 4.2 mm off its axis
    double depth = 1.0;  // its top below the margin level
    double dome = 1.2;   // height of its rounded top
    double base = -12.0;
};

// Crown size by position: molars widest, incisors narrowest.
double wallRadius(int position)
{
    const int fromMiddle = position < 8 ? 7 - position : position - 8; // 0 central incisor .. 7 third molar
    static const double radius[8] = {1.9, 1.7, 2.0, 2.1, 2.1, 2.4, 2.4, 2.3};
    return radius[fromMiddle];
}

// The rows of the profile from the bottom pole to the top pole at azimuth
// phi; `marginRow` receives the index of the margin row.
std::vector<profilePoint> profileAt(const dieShape& s, double marginZ, double edge, std::size_t& marginRow)
{
    const double rm = s.wall + s.chamfer, rb = rm + s.plinth;
    const std::vector<profilePoint> corners = {
        {0, s.base},           {rb, s.base},          {rb, marginZ}, {rm, marginZ},
        {s.wall, marginZ + s.rise}, {s.wall - s.taper, s.shoulder}};
    std::vector<profilePoint> rows;
    // Fixed counts per segment (from the widest azimuth) keep the rows of
    // all azimuths in step, so the grid is regular.
    auto segment = [&](profilePoint a, profilePoint b, double length, double step) {
        const int n = std::max(1, static_cast<int>(std::ceil(length / step)));
        for (int i = 0; i < n; ++i) {
            const double t = double(i) / n;
            rows.push_back({a.r + (b.r - a.r) * t, a.z + (b.z - a.z) * t});
        }
    };
    const double sy = 1.15;
    segment(corners[0], corners[1], rb * sy, edge);
    segment(corners[1], corners[2], -s.base + 1.0, edge);
    // Finer rows on both sides of the margin.
    segment(corners[2], corners[3], s.plinth * sy, 0.5 * edge);
    marginRow = rows.size();
    segment(corners[3], corners[4], std::hypot(s.chamfer * sy, s.rise), 0.5 * edge);
    segment(corners[4], corners[5], std::hypot(s.taper * sy, s.shoulder - s.rise) + 1.0, edge);
    // The occlusal dome, a quarter ellipse.
    const double r0 = s.wall - s.taper, h = s.top - s.shoulder;
    const int n = std::max(2, static_cast<int>(std::ceil(0.5 * pi * std::max(r0 * sy, h) / edge)));
    for (int i = 0; i < n; ++i) {
        const double a = 0.5 * pi * i / n;
        rows.push_back({r0 * std::cos(a), s.shoulder + h * std::sin(a)});
    }
    rows.push_back({0, s.top});
    return rows;
}

// Appends a closed surface of revolution over an elliptic section (radius r
// at azimuth phi: (r cos phi, 1.15 r sin phi)), one profile column per
// azimuth, every column with the same row count, from the bottom pole to the
// top pole; returns the index of the first vertex (the bottom pole).
std::uint32_t appendRevolved(fixtureMesh& mesh, const std::vector<std::vector<profilePoint>>& columns,
                             const vec3& origin, const mat3& axes)
{
    const double sy = 1.15;
    const int n = static_cast<int>(columns.size());
    const std::size_t rows = columns[0].size();
    const auto first = static_cast<std::uint32_t>(mesh.vertices.size());
    auto world = [&](double r, double z, double phi) {
        const vec3 local(r * std::cos(phi), sy * r * std::sin(phi), z);
        return origin + axes * local;
    };
    mesh.vertices.emplace_back(world(0, columns[0].front().z, 0));
    for (std::size_t k = 1; k + 1 < rows; ++k)
        for (int i = 0; i < n; ++i)
            mesh.vertices.emplace_back(world(columns[i][k].r, columns[i][k].z, 2 * pi * i / n));
    mesh.vertices.emplace_back(world(0, columns[0].back().z, 0));
    const std::uint32_t bottom = first, topPole = static_cast<std::uint32_t>(mesh.vertices.size() - 1);
    auto ring = [&](std::size_t k, int i) { return first + 1 + static_cast<std::uint32_t>((k - 1) * n + (i % n)); };
    for (int i = 0; i < n; ++i)
        mesh.faces.push_back({bottom, ring(1, i + 1), ring(1, i)});
    for (std::size_t k = 1; k + 2 < rows; ++k)
        for (int i = 0; i < n; ++i) {
            mesh.faces.push_back({ring(k, i), ring(k, i + 1), ring(k + 1, i + 1)});
            mesh.faces.push_back({ring(k, i), ring(k + 1, i + 1), ring(k + 1, i)});
        }
    for (int i = 0; i < n; ++i)
        mesh.faces.push_back({ring(rows - 2, i), ring(rows - 2, i + 1), topPole});
    return first;
}

// Appends one die; `margin` receives its margin ring.
void appendDie(fixtureMesh& mesh, const dieShape& s, double scallop, double edge, const vec3& origin,
               const mat3& axes, std::vector<vec3>& margin)
{
    const double sy = 1.15;
    const double rb = s.wall + s.chamfer + s.plinth;
    const int n = std::max(12, static_cast<int>(std::ceil(2 * pi * rb * sy / edge)));
    std::size_t marginRow = 0;
    std::vector<std::vector<profilePoint>> columns(n);
    for (int i = 0; i < n; ++i) {
        const double phi = 2 * pi * i / n;
        columns[i] = profileAt(s, 0.5 * scallop * std::cos(2 * phi), edge, marginRow);
    }
    const std::uint32_t first = appendRevolved(mesh, columns, origin, axes);
    margin.clear();
    for (int i = 0; i < n; ++i)
        margin.push_back(mesh.vertex(first + 1 + static_cast<std::uint32_t>((marginRow - 1) * n + i)));
}

// Appends the gum ridge of a toothless place: a block of rounded section
// whose domed top lies `depth` beyond the neighbouring dies' margin level,
// standing on the dies' base level.
void appendRidge(fixtureMesh& mesh, const ridgeShape& s, double edge, const vec3& origin, const mat3& axes)
{
    const double sy = 1.15;
    const int n = std::max(12, static_cast<int>(std::ceil(2 * pi * s.radius * sy / edge)));
    std::vector<profilePoint> rows;
    auto segment = [&](profilePoint a, profilePoint b, double length) {
        const int k = std::max(1, static_cast<int>(std::ceil(length / edge)));
        for (int i = 0; i < k; ++i) {
            const double t = double(i) / k;
            rows.push_back({a.r + (b.r - a.r) * t, a.z + (b.z - a.z) * t});
        }
    };
    const double shoulder = -s.depth - s.dome;
    segment({0, s.base}, {s.radius, s.base}, s.radius * sy);
    segment({s.radius, s.base}, {s.radius, shoulder}, shoulder - s.base);
    const int k = std::max(2, static_cast<int>(std::ceil(0.5 * pi * std::max(s.radius * sy, s.dome) / edge)));
    for (int i = 0; i < k; ++i) {
        const double a = 0.5 * pi * i / k;
        rows.push_back({s.radius * std::cos(a), shoulder + s.dome * std::sin(a)});
    }
    rows.push_back({0, -s.depth});
    appendRevolved(mesh, std::vector<std::vector<profilePoint>>(n, rows), origin, axes);
}

unsigned crownNumber(int jaw, int position)
{
    const unsigned right = jaw == 0 ? 10 : 40, left = jaw == 0 ? 20 : 30;
    return position < 8 ? right + unsigned(8 - position) : left + unsigned(position - 7);
}

} // namespace

preparedStumpsCase buildPreparedStumps(const preparedStumpsParams& params)
{
    preparedStumpsCase result;
    // Places on a horseshoe of radius 30 mm, 7.6 mm apart, patient's right
    // (position 0) at -x; the frame of a die there.
    auto frameAt = [](int jaw, int position, vec3& origin, mat3& axes) {
        const double theta = (position - 7.5) * 7.6 / 30.0;
        const vec3 along(std::cos(theta), 0, -std::sin(theta)), buccal(std::sin(theta), 0, std::cos(theta));
        const vec3 occlusal = jaw == 0 ? vec3(0, -1, 0) : vec3(0, 1, 0);
        const vec3 side = jaw == 0 ? buccal : -buccal; // keeps the frame right-handed
        origin = vec3(30 * std::sin(theta), jaw == 0 ? 10.0 : -10.0, 30 * std::cos(theta) - 10);
        axes = mat3::fromColumns(along, side, occlusal);
        return occlusal;
    };
    auto valid = [](int jaw, int position) { return jaw >= 0 && jaw <= 1 && position >= 0 && position <= 15; };
    for (const auto& [jaw, position] : params.teeth) {
        if (!valid(jaw, position))
            continue;
        vec3 origin;
        mat3 axes;
        const vec3 occlusal = frameAt(jaw, position, origin, axes);
        dieShape shape;
        shape.wall = wallRadius(position);
        preparedStump stump;
        stump.jaw = jaw;
        stump.position = position;
        stump.centre = origin;
        stump.occlusal = occlusal;
        appendDie(result.jaws[jaw], shape, params.scallop, params.edge, origin, axes, stump.margin);
        result.stumps.push_back(std::move(stump));
    }
    for (const auto& [jaw, position] : params.ridges) {
        if (!valid(jaw, position))
            continue;
        vec3 origin;
        mat3 axes;
        const vec3 occlusal = frameAt(jaw, position, origin, axes);
        const ridgeShape shape;
        appendRidge(result.jaws[jaw], shape, params.edge, origin, axes);
        result.ridges.push_back({jaw, position, origin + occlusal * -shape.depth, occlusal});
    }
    return result;
}

double distanceToClosedPolyline(const vec3& p, const std::vector<vec3>& line)
{
    double best = line.empty() ? INFINITY : distance(p, line.front());
    for (std::size_t i = 0; i < line.size(); ++i) {
        const vec3 a = line[i], b = line[(i + 1) % line.size()];
        const vec3 ab = b - a;
        const double l2 = dot(ab, ab);
        const double t = l2 > 0 ? std::clamp(dot(p - a, ab) / l2, 0.0, 1.0) : 0.0;
        best = std::min(best, distance(p, a + ab * t));
    }
    return best;
}

std::string preparedStumpsTreatmentXml(const preparedStumpsCase& c)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Treatment Mode=\"0\">\n  <Teeth>\n";
    for (const preparedStump& s : c.stumps)
        xml += "    <Tooth Number=\"" + std::to_string(crownNumber(s.jaw, s.position)) + "\" IndexGroup=\"" +
               std::to_string(s.jaw) + "\" Index=\"" + std::to_string(s.position) +
               "\" ReconstructionType=\"0\" AxisType=\"0\" MaterialType=\"1\">"
               // An empty parameter set: the material settings give every value.
               "<Properties/></Tooth>\n";
    for (const gumRidge& r : c.ridges)
        xml += "    <Tooth Number=\"" + std::to_string(crownNumber(r.jaw, r.position)) + "\" IndexGroup=\"" +
               std::to_string(r.jaw) + "\" Index=\"" + std::to_string(r.position) +
               "\" ReconstructionType=\"3\" AxisType=\"0\" MaterialType=\"1\"><Properties/></Tooth>\n";
    xml += "  </Teeth>\n</Treatment>\n";
    return xml;
}

bool writePreparedStumpsCase(const std::filesystem::path& archive, const preparedStumpsCase& c, std::string* error)
{
    std::filesystem::path folder = archive;
    folder += ".folder";
    caseInformation information;
    information.id = 3;
    information.texts = {{"CID", "CASE000003"}, {"PatientName", "Prepared patient"}, {"DoctorName", "Crown clinic"}};
    const std::filesystem::path jobFolder = archive.parent_path() / (archive.stem().string() + "_pontica");
    std::error_code made;
    std::filesystem::create_directories(jobFolder, made);
    const bool written = writeCaseFolder(folder, c.jaws[0], c.jaws[1], information, error) &&
                         writePackedCase(archive, folder, error) &&
                         writeFileAtomically(jobFolder / "treatment.xml", preparedStumpsTreatmentXml(c), error);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    return written;
}

} // namespace NUX::fixtures
