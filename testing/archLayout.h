// One jaw laid out in its own frame (teeth pointing to +z, x to the patient's
// left, y anterior): the arch curve, every tooth slot with its ideal and its
// actual (variant) placement, and the horseshoe gingiva as an implicit solid.
// Used by archGenerator; not meant for tests to build on directly.
#pragma once

#include "testing/archCurve.h"
#include "testing/toothShape.h"

#include <cstdint>
#include <vector>

namespace NUX::fixtures {

struct archVariant;

// Crown frame: columns mesial, buccal, occlusal; origin on the axis at the margin.
// The mesial axis points to the midline, so left and right frames are mirror images.
struct toothFrame {
    mat3 axes;
    vec3 origin;

    vec3 toWorld(const vec3& local) const { return axes * local + origin; }
    vec3 toLocal(const vec3& world) const { return axes.transposed() * (world - origin); }
};

struct toothSlot {
    int fdi = 0;
    int side = 1;     // +1 patient's left, -1 right
    int position = 1; // 1 central incisor .. 7 second molar
    toothShape shape{toothType::incisor, 1, 1, 1};
    bool present = true;
    double marginZ = 0;  // height of the buccal margin in the jaw frame
    double idealS = 0;   // arc position of the ideal placement
    double gumS = 0;     // arc position the gingiva is shaped around
    toothFrame ideal, actual;
    // Contact points in the crown frame (anatomical landmarks, moving with the tooth).
    vec3 mesialContact, distalContact;
    bool mesialNeighbour = false, distalNeighbour = false;
};

class archLayout {
public:
    // upper: the upper jaw, built teeth-up and mirrored by the caller.
    archLayout(bool upper, std::uint64_t seed, double contactGap, const archVariant& variant);

    bool upper() const { return m_upper; }
    const archCurve& curve() const { return m_curve; }
    const std::vector<toothSlot>& slots() const { return m_slots; } // arch order, s increasing
    double lowestMargin() const { return m_lowestMargin; }
    double highestTip() const { return m_highestTip; }
    double scanCut() const { return m_lowestMargin - 6.5; }
    double modelBase() const { return m_lowestMargin - 13.0; }
    double gumStart() const { return m_gumStart; }
    double gumEnd() const { return m_gumEnd; }

    // Gingiva in arch coordinates (s, u from archCurve::project, z); bottom is
    // the lowest height of the solid (base or just below the scan cut).
    struct gumColumn {
        double halfWidth = 0, top = 0, endDistance = 0;
    };
    gumColumn gumAt(double s) const;
    double gum(const gumColumn& column, double u, double z, double bottom) const;
    double gumAtPoint(const vec3& p, double bottom) const;

    // Approximate signed distance between two crowns (negative when they
    // overlap) and the closest points (world of this layout's frame).
    static double crownDistance(const toothShape& a, const toothFrame& fa, const toothShape& b,
                                const toothFrame& fb, vec3* pointA = nullptr, vec3* pointB = nullptr);

private:
    toothFrame frameAt(const toothSlot& slot, double s) const;
    std::vector<double> placeChain(const std::vector<double>& gaps); // returns s per slot
    void computeContacts(double contactGap);
    double clearance(std::size_t index) const; // actual placement vs present neighbours
    void applyMalocclusion(std::uint64_t seed, bool keepPositions);
    void applyCrowding(std::uint64_t seed, double contactGap);

    bool m_upper;
    archCurve m_curve;
    std::vector<toothSlot> m_slots;
    std::vector<double> m_gaps; // gaps[i] between slots i and i+1 in the ideal arrangement
    double m_lowestMargin = 0, m_highestTip = 0;
    double m_gumStart = 0, m_gumEnd = 0;
    struct papilla {
        double s, height, width;
    };
    std::vector<papilla> m_papillae;
    std::vector<double> m_gumS, m_gumWidth, m_gumMargin; // per slot, s increasing
};

} // namespace NUX::fixtures
