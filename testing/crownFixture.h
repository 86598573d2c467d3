// One crown on its own at scan density: the ideal crown surface above its
// margin, meshed with its border exactly on the margin, and the sizes that a
// two-section measure finds on the ideal surface (ground truth for tooth
// measuring).
#pragma once

#include "testing/fixtureMesh.h"
#include "testing/toothShape.h"

#include <functional>

namespace NUX::fixtures {

// Sizes on one side of a crown, measured on the ideal surface. The entry point
// is where the line through the centre of the crown's bounding box (world
// axes) along the bucco-lingual axis enters the crown from that side. Through
// it pass the horizontal section (normal to the occlusal axis) and the
// vertical section (normal to the mesio-distal axis); of each, only the part
// on the entry's side of the plane through the box centre normal to the
// bucco-lingual axis counts. width: extent of the horizontal part along the
// mesio-distal axis; height: extent of the vertical part along the occlusal axis.
struct crownSideSizes {
    double width = 0, height = 0;
    vec3 entry; // world
};

struct crownFixture {
    int fdi = 0;
    fixtureMesh mesh;       // world frame, outward oriented, one open border: the margin
    double edge = 0;        // requested edge length
    vec3 boxMin, boxMax;    // of the ideal crown above the margin, world axes
    crownSideSizes buccal, lingual;
};

// marginZ(phi): height of the margin in the crown frame at azimuth phi
// (0 mesial, pi/2 buccal), continuous and 2 pi periodic, below the crown's
// star centre. The crown frame maps to the world by p -> axes * p + origin
// (axes orthonormal, a reflection allowed). Edges come out near `edge` on
// the sides, shorter towards the occlusal pole.
crownFixture buildCrownFixture(const toothShape& shape, const std::function<double(double)>& marginZ,
                               const mat3& axes, const vec3& origin, double edge);

} // namespace NUX::fixtures
