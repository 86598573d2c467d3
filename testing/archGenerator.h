// Synthetic dental arches with ground truth, in millimetres, for tests and the
// demo case: crowns shaped by tooth type and sized by FDI position along a
// parabolic arch on a horseshoe gingiva, upper and lower arch in occlusion.
//
// World frame: x to the patient's left, y anterior, z up; the occlusal plane
// is near z = 0 with the upper arch above it. Every mesh is 2-manifold,
// consistently oriented (normals outward) and free of self-intersections; a
// model is closed, a scan has one open border along the gingiva (plus one per
// hole cut, at most the number requested). The same parameters give the same
// meshes, bit for bit. Meshes come from a regular sampling: below some 20000
// triangles per arch the crowns are coarse blobs; use 30000 or more where
// the shape matters.
#pragma once

#include "testing/crownFixture.h"
#include "testing/fixtureMesh.h"
#include "testing/toothShape.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace NUX::fixtures {

enum class jaw { upper, lower };
enum class archKind {
    scan,  // open along the gingiva's outer border, as an intraoral scan
    model, // closed with a flat base, as a scanned plaster model
};

struct archVariant {
    std::vector<int> missing;  // FDI numbers left out (the gap stays)
    bool crowding = false;     // anterior teeth overlap the arch and are pushed out of line
    bool spacing = false;      // a few neighbours apart by 0.4..1.5 mm instead of touching
    bool malocclusion = false; // most teeth rotated, tipped and displaced from the ideal
};

struct archParams {
    std::uint64_t seed = 1;
    archKind kind = archKind::model;
    // Approximate triangle count per arch; used when gridStep is 0.
    int targetTriangles = 30000;
    double gridStep = 0;       // sampling step in mm; overrides targetTriangles when > 0
    double noise = 0;          // amplitude of surface noise in mm (0: none)
    int holes = 0;             // small holes cut into the visible gingiva (needs gingiva above the scan border)
    double contactGap = 0.08;  // clearance between touching neighbours, mm (> 0)
    double occlusalGap = 0.05; // closest approach of the two arches, mm (> 0)
    archVariant variant;
};

struct toothTruth {
    int fdi = 0;
    toothType type = toothType::incisor;
    vec3 centre;                 // centre of the crown above the margin
    vec3 mesial, buccal, occlusal; // unit axes (mirror images on left and right)
    vec3 size;                   // mesio-distal width, bucco-lingual depth, crown height
    // Mesial and distal contact points on the crown surface: where the crown
    // meets its neighbour in the ideal arrangement (its extreme point when there
    // is none); they move with the tooth.
    vec3 mesialContact, distalContact;
    bool mesialNeighbour = false, distalNeighbour = false;
    // Closed polyline (first point not repeated) where crown meets gum, on the
    // ideal surface; the mesh passes within about one sampling step (it rounds
    // off the crease there).
    std::vector<vec3> margin;
    // The same samples on the mesh: each the closest point of the border
    // between this tooth's labelled faces and the others (the crease as the
    // mesh has it, which an outline drawn on the mesh can follow exactly).
    std::vector<vec3> meshMargin;
    // Moves this tooth from where it stands onto its ideal place (identity
    // without crowding or malocclusion).
    rigidTransform toIdeal;
};

struct archFixture {
    jaw which = jaw::lower;
    archKind kind = archKind::model;
    fixtureMesh mesh;                // labels: FDI number per face, 0 gingiva
    std::vector<toothTruth> teeth;   // present teeth in arch order (patient's right to left)
    std::vector<int> missing;        // FDI numbers without a crown
    double gridStep = 0;             // sampling step the mesh was built with

    const toothTruth* tooth(int fdi) const;
};

struct rootTruth {
    int fdi = 0;
    vec3 cervical; // centre of the open end, inside the crown
    vec3 apex;
};

// Tapered tubes under the crowns, open at the crown end and closed at the
// apex (labels = FDI), plus a few small closed bits of debris (label 0) and,
// on request, larger closed balls beyond some apices (label -1).
struct rootsFixture {
    fixtureMesh mesh;
    std::vector<rootTruth> roots;
    int debrisPieces = 0;
    int closedPieces = 0;
    std::vector<vec3> closedCentres; // centre of each closed ball (radius closedRadius)
    static constexpr double closedRadius = 2.0;
};

class archLayout;

// Lays out both arches and puts them in occlusion once; meshes are built on request.
class archGenerator {
public:
    explicit archGenerator(const archParams& params);
    ~archGenerator();
    archGenerator(const archGenerator&) = delete;
    archGenerator& operator=(const archGenerator&) = delete;

    const archParams& params() const { return m_params; }
    // The arch as the variant has it.
    archFixture arch(jaw which) const;
    // The same teeth in their ideal arrangement (toIdeal is identity there).
    archFixture idealArch(jaw which) const;
    // closedPieces (at most one per root) balls of radius 2 mm lie 6 mm
    // beyond the apices of evenly spread roots; the rest is unchanged by it.
    rootsFixture roots(jaw which, int targetTriangles = 20000, int closedPieces = 0) const;
    // One present crown alone at scan density, placed as in arch(which) (or
    // idealArch), its border exactly on the margin (see crownFixture.h);
    // empty when the tooth is missing.
    crownFixture crown(jaw which, int fdi, double edge, bool ideal = false) const;
    // Vertical clearance the occlusion was solved for (closest approach).
    double occlusalGap() const { return m_params.occlusalGap; }

private:
    archFixture build(jaw which, bool ideal) const;
    double chooseStep(jaw which) const;

    archParams m_params;
    std::unique_ptr<archLayout> m_upper, m_lower;
    double m_lowerShift = 0; // lower jaw frame -> world: z + shift
};

struct archPair {
    archFixture upper, lower;
};

// Both arches of one patient.
archPair generateArches(const archParams& params);

} // namespace NUX::fixtures
