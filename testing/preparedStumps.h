// A case of prepared teeth for the restoration designer: per jaw a die model
// made of separate dies, one per prepared tooth, each a crown reduced to a
// tapered stump with a chamfer margin standing on its plinth. The margin (the
// crease where the chamfer meets the plinth top) is known exactly: every
// die's margin is a closed ring of mesh vertices, listed in order.
//
// Frame of the restoration designer: y is the jaw axis, the upper dies point
// towards -y and the lower ones towards +y (the crown is put on along
// (0, 1, 0) in jaw 0 and (0, -1, 0) in jaw 1); the arch lies in the x-z plane.
#pragma once

#include "testing/fixtureMesh.h"
#include "testing/packedCaseFiles.h"

#include <filesystem>
#include <string>
#include <vector>

namespace NUX::fixtures {

struct preparedStump {
    int jaw = 0;       // 0 upper, 1 lower
    int position = 0;  // 0..15 along the arch
    vec3 centre;       // of the margin ring
    vec3 occlusal;     // unit axis from the margin towards the stump's top
    // The margin: closed, in order, every point a vertex of the jaw's mesh.
    std::vector<vec3> margin;
};

// The gum of a toothless place, where a pontic rests: a ridge standing in
// the jaw's model between the dies, its own component.
struct gumRidge {
    int jaw = 0;
    int position = 0;
    vec3 top;      // its highest point, on its axis, 1 mm beyond the dies' margin level
    vec3 occlusal; // unit axis from the ridge towards the bite
};

struct preparedStumpsParams {
    // (jaw, position) of each prepared tooth.
    std::vector<std::pair<int, int>> teeth{{0, 4}, {0, 6}, {1, 11}};
    // (jaw, position) of each toothless place with a gum ridge (a pontic's place).
    std::vector<std::pair<int, int>> ridges;
    double edge = 0.2;           // target edge length, mm
    double scallop = 0.6;        // margin height swing between the proximal and the facial sides, mm
};

struct preparedStumpsCase {
    fixtureMesh jaws[2];         // one connected component per die; empty when the jaw has none
    std::vector<preparedStump> stumps;
    std::vector<gumRidge> ridges;
};

// Closed, 2-manifold, outward-oriented dies with no self-intersection.
preparedStumpsCase buildPreparedStumps(const preparedStumpsParams& params = {});

// The smallest distance from p to the closed polyline.
double distanceToClosedPolyline(const vec3& p, const std::vector<vec3>& line);

// The treatment file of the case: every prepared tooth a coping (work type
// 0) and every ridge's place a reduced pontic (3), whose parameters are the
// material settings' (an empty "Properties"), every other position nothing.
std::string preparedStumpsTreatmentXml(const preparedStumpsCase& c);
// Writes the case folder ("case.xml", "upper.stl", "lower.stl", "info.xml"),
// packs it into `archive` ("<name>.ortho") and writes the treatment file
// "treatment.xml" into the case's job folder "<name>_pontica" beside it.
bool writePreparedStumpsCase(const std::filesystem::path& archive, const preparedStumpsCase& c,
                             std::string* error = nullptr);

} // namespace NUX::fixtures
