/*
 * Lays out one dental arch: it sizes the teeth, strings them along a curve, optionally disturbs
 * them, and describes the gum beneath as a distance-like function that is negative inside. The
 * constructor does the work in a fixed order: slots, gaps, curve, ideal placement, contacts,
 * crowding, malocclusion, then the gum tables. Placement and disturbance both rest on
 * crownDistance, which measures the clearance between two placed crowns. Each slot keeps an ideal
 * frame and an actual one; the disturbances change only the actual frame and the gum position
 * gumS, which is why the gum tables must be filled last.
 */
#include "testing/archLayout.h"

#include "testing/archGenerator.h"

#include <algorithm>
#include <cmath>

namespace NUX::fixtures {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kPerSide = 7;
constexpr double kMinClearance = 0.03; // crowns of neighbours never come closer

// Rounded intersection of two half-space-like distances (corner radius r).
double roundedMax(double a, double b, double r)
{
    // Away from the corner this is the plain maximum: a = -10, b = -1, r = 2.4 gives qb = 1.4 and
    // a result of 1.4 - 2.4 = -1. Only where both exceed -r does the square root take over. At a =
    // b = 0 it gives about 0.99, so the sharp corner lies outside the rounded body.
    const double qa = a + r, qb = b + r;
    const double oa = std::max(qa, 0.0), ob = std::max(qb, 0.0);
    return std::sqrt(oa * oa + ob * ob) + std::min(std::max(qa, qb), 0.0) - r;
}

// Height of the incisal edges and cusp tips above the posterior occlusal plane.
double tipLift(bool upper, int position)
{
    static constexpr double kUpper[8] = {1.2, 1.0, 0.8, 0.3, 0.1, 0, 0, 0};
    static constexpr double kLower[8] = {1.0, 1.0, 0.8, 0.3, 0.1, 0, 0, 0};
    // Positions outside 1 to 8 take the nearest table entry, so the index stays within the array.
    const int index = position < 1 ? 0 : (position > 8 ? 7 : position - 1);
    return (upper ? kUpper : kLower)[index];
}

double interpolate(const std::vector<double>& xs, const std::vector<double>& ys, double x)
{
    if (x <= xs.front()) {
        return ys.front();
    }
    if (x >= xs.back()) {
        return ys.back();
    }
    // Here x lies strictly between the first and last xs, so i is at least 1 and xs[i] exceeds
    // xs[i - 1], which keeps the divisor positive. This needs xs in ascending order and not empty.
    const auto it = std::upper_bound(xs.begin(), xs.end(), x);
    const std::size_t i = static_cast<std::size_t>(it - xs.begin());
    const double t = (x - xs[i - 1]) / (xs[i] - xs[i - 1]);
    return ys[i - 1] + t * (ys[i] - ys[i - 1]);
}

// Tooth motion in its own frame: rotate by q about the crown centre c, then shift by d.
toothFrame moved(const toothFrame& ideal, const mat3& q, const vec3& c, const vec3& d)
{
    toothFrame f;
    f.axes = ideal.axes * q;
    // A local point p goes to q * (p - c) + c + d before the ideal frame is applied, so c itself
    // moves by exactly d. The shift is therefore along the tooth's own axes, not the world's.
    f.origin = ideal.axes * (c + d - q * c) + ideal.origin;
    return f;
}

} // namespace

archLayout::archLayout(bool upper, std::uint64_t seed, double contactGap, const archVariant& variant)
    : m_upper(upper)
{
    // Each purpose and each jaw has its own random stream, so switching a variant on does not
    // change the tooth sizes or the base gaps.
    fixtureRandom sizes(mixSeed(seed, upper ? 11 : 31));
    const double patientScale = 1 + 0.03 * (2 * sizes.uniform() - 1);
    // One scale per position, shared by the left and right tooth, so the two sides of an arch
    // match in size.
    double positionScale[kPerSide];
    for (double& s : positionScale) {
        s = patientScale * (1 + 0.025 * (2 * sizes.uniform() - 1));
    }
    const int rightQuadrant = upper ? 1 : 4, leftQuadrant = upper ? 2 : 3;
    for (int k = 0; k < 2 * kPerSide; ++k) {
        toothSlot slot;
        slot.side = k < kPerSide ? -1 : 1;
        // Slots run from the patient's right to left: k = 0 is position 7 on the right, k = 6 and
        // k = 7 are the two centrals, k = 13 is position 7 on the left. In the upper arch that is
        // 17 to 11, then 21 to 27. Missing teeth get a slot too, which keeps their gap open.
        slot.position = k < kPerSide ? kPerSide - k : k - kPerSide + 1;
        slot.fdi = (slot.side < 0 ? rightQuadrant : leftQuadrant) * 10 + slot.position;
        slot.shape = toothShape::forTooth(slot.fdi, positionScale[slot.position - 1]);
        slot.present = std::find(variant.missing.begin(), variant.missing.end(), slot.fdi) == variant.missing.end();
        // The frame's origin sits at margin height, so margin plus crown height lands on the tip
        // height. Both jaws are laid out here with the crowns pointing to +z.
        slot.marginZ = tipLift(upper, slot.position) - slot.shape.height();
        m_slots.push_back(slot);
    }

    fixtureRandom gapRandom(mixSeed(seed, upper ? 12 : 32));
    m_gaps.resize(m_slots.size() - 1);
    for (double& g : m_gaps) {
        g = contactGap * gapRandom.uniform(0.7, 1.3);
    }
    if (variant.spacing) {
        for (int n = 0; n < 3; ++n) {
            // The three draws may pick the same gap, so between one and three gaps are widened.
            m_gaps[static_cast<std::size_t>(gapRandom.index(static_cast<int>(m_gaps.size())))] = gapRandom.uniform(0.4, 1.5);
        }
    }

    // Arch form: the first molars' centres land at a typical intermolar width.
    const std::size_t mid = kPerSide; // left central incisor
    // Arc length from the midline to the centre of the left first molar: half the central gap,
    // five crowns with the gap after each, then half the molar's width. The curve must exist
    // before placeChain runs, because frameAt reads it.
    double toMolar = 0.5 * m_gaps[mid - 1];
    for (int p = 0; p < 5; ++p) {
        toMolar += m_slots[mid + p].shape.width() + m_gaps[mid + p];
    }
    toMolar += 0.5 * m_slots[mid + 5].shape.width();
    const double molarX = (upper ? 25.0 : 22.8) * patientScale;
    m_curve = archCurve(archCurve::curvatureFor(molarX, toMolar), upper ? 0.0 : -3.2 * patientScale);

    const std::vector<double> s = placeChain(m_gaps);
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        m_slots[i].idealS = m_slots[i].gumS = s[i];
        m_slots[i].ideal = m_slots[i].actual = frameAt(m_slots[i], s[i]);
    }
    // Contacts come from the ideal frames and are stored in tooth coordinates, so they follow a
    // tooth through whatever the next steps do to it.
    computeContacts(contactGap);
    if (variant.crowding) {
        applyCrowding(mixSeed(seed, upper ? 13 : 33), contactGap);
    }
    if (variant.malocclusion) {
        // Must follow crowding: with crowding on, malocclusion starts from the crowded frames
        // instead of placing the chain anew.
        applyMalocclusion(mixSeed(seed, upper ? 14 : 34), variant.crowding);
    }

    // Gingiva: follows the margins, with papillae between present neighbours
    // and a flattened ridge where a tooth is missing.
    m_lowestMargin = 1e9;
    m_highestTip = -1e9;
    for (const auto& slot : m_slots) {
        m_lowestMargin = std::min(m_lowestMargin, slot.marginZ);
        // The crown height cancels the one inside marginZ, leaving the tip height plus a 1.5 mm
        // allowance, for example 1.2 + 1.5 = 2.7 in the upper arch. Malocclusion may lift or tip a
        // crown above its ideal height.
        m_highestTip = std::max(m_highestTip, slot.marginZ + slot.shape.height() + 1.5);
    }
    for (std::size_t i = 0; i + 1 < m_slots.size(); ++i) {
        const auto& a = m_slots[i];
        const auto& b = m_slots[i + 1];
        if (a.present && b.present) {
            const double wa = a.shape.width(), wb = b.shape.width();
            const double anterior = (a.position <= 3 && b.position <= 3) ? 2.6 : 1.8;
            const double height = std::min(anterior, 0.35 * std::min(a.shape.height(), b.shape.height()));
            // The weights put the papilla at the junction of the crowns rather than midway between
            // centres: widths 9 and 6 with centres at 0 and 7.5 give 67.5 / 15 = 4.5, half the
            // wider crown. Its height is capped at 35% of the shorter crown, so it cannot climb
            // over a low tooth.
            m_papillae.push_back({(a.gumS * wb + b.gumS * wa) / (wa + wb), height, 0.22 * std::min(wa, wb) + 0.4});
        }
    }
    for (const auto& slot : m_slots) {
        if (!slot.present) {
            // A negative height turns the bump into a dip, 1 mm deep at the centre of the missing
            // tooth.
            m_papillae.push_back({slot.gumS, -1.0, 0.35 * slot.shape.width()});
        }
    }
    for (const auto& slot : m_slots) {
        // Slot order gives ascending gumS, which the interpolation in gumAt depends on.
        m_gumS.push_back(slot.gumS);
        m_gumWidth.push_back(0.43 * slot.shape.depth() + 2.6);
        m_gumMargin.push_back(slot.marginZ);
    }
    m_gumStart = m_slots.front().gumS - 0.5 * m_slots.front().shape.width() - 5.0;
    m_gumEnd = m_slots.back().gumS + 0.5 * m_slots.back().shape.width() + 5.0;
}

// Local +x points mesially on both sides. Since s grows from right to left, the tangent already
// does so on the right and is negated on the left. The buccal axis is not flipped, so the axes of
// the two sides have opposite handedness.
toothFrame archLayout::frameAt(const toothSlot& slot, double s) const
{
    const vec3 t = m_curve.tangent(s);
    const vec3 b = m_curve.buccal(s);
    toothFrame f;
    f.axes = mat3::fromColumns(slot.side > 0 ? -t : t, b, vec3(0, 0, 1));
    f.origin = m_curve.point(s) + vec3(0, 0, slot.marginZ);
    return f;
}

// Works outward from the midline, placing each crown at the requested distance from the one just
// placed. Missing teeth are placed as if present, and a negative gap yields overlapping crowns.
std::vector<double> archLayout::placeChain(const std::vector<double>& gaps)
{
    std::vector<double> s(m_slots.size(), 0);
    // Solves clearance(x) = gap for x near a start value; clearance grows with x.
    auto solve = [](auto clearance, double gap, double x) {
        // A secant iteration that ends within 0.0005 mm of the gap or after 20 steps. Steps are
        // limited to 3 mm, and the slope is held between 0.2 and 5, so a poor estimate can neither
        // reverse the direction nor divide by zero.
        double fx = clearance(x) - gap;
        double slope = 1;
        for (int it = 0; it < 20 && std::fabs(fx) > 5e-4; ++it) {
            const double step = std::clamp(-fx / slope, -3.0, 3.0);
            const double xn = x + step;
            const double fn = clearance(xn) - gap;
            if (std::fabs(xn - x) > 1e-9 && std::fabs(fn - fx) > 1e-9) {
                slope = std::clamp((fn - fx) / (xn - x), 0.2, 5.0);
            }
            x = xn;
            fx = fn;
        }
        return x;
    };
    const std::size_t left = kPerSide, right = kPerSide - 1;
    const double centralGuess = 0.5 * m_slots[left].shape.width() + 0.5 * gaps[right];
    // Both centrals move at once, to x and -x, so the midline stays centred between them.
    const double sc = solve(
        [&](double x) {
            return crownDistance(m_slots[left].shape, frameAt(m_slots[left], x), m_slots[right].shape,
                                 frameAt(m_slots[right], -x));
        },
        gaps[right], centralGuess);
    s[left] = sc;
    s[right] = -sc;
    for (std::size_t i = left + 1; i < m_slots.size(); ++i) {
        const toothFrame prev = frameAt(m_slots[i - 1], s[i - 1]);
        const double guess = s[i - 1] + 0.5 * (m_slots[i - 1].shape.width() + m_slots[i].shape.width()) + gaps[i - 1];
        s[i] = solve(
            [&](double x) { return crownDistance(m_slots[i - 1].shape, prev, m_slots[i].shape, frameAt(m_slots[i], x)); },
            gaps[i - 1], guess);
    }
    // Counts down from the slot beside the right central to 0; testing before the decrement avoids
    // wrapping the unsigned index.
    for (std::size_t i = right; i-- > 0;) {
        const toothFrame prev = frameAt(m_slots[i + 1], s[i + 1]);
        const double guess = s[i + 1] - 0.5 * (m_slots[i + 1].shape.width() + m_slots[i].shape.width()) - gaps[i];
        // On this side clearance grows as s falls, so the search runs on -s to suit the solver,
        // and both guess and result change sign.
        s[i] = -solve(
            [&](double x) { return crownDistance(m_slots[i + 1].shape, prev, m_slots[i].shape, frameAt(m_slots[i], -x)); },
            gaps[i], -guess);
    }
    return s;
}

void archLayout::computeContacts(double)
{
    for (auto& slot : m_slots) {
        // Extreme mesial and distal points stand in where there is no neighbour.
        const auto& samples = slot.shape.samples();
        const auto extreme = [&](double sign) {
            return *std::max_element(samples.begin(), samples.end(),
                                     [&](const vec3& a, const vec3& b) { return sign * a.x < sign * b.x; });
        };
        slot.mesialContact = extreme(1);
        slot.distalContact = extreme(-1);
        slot.mesialNeighbour = slot.distalNeighbour = false;
    }
    for (std::size_t i = 0; i + 1 < m_slots.size(); ++i) {
        auto& a = m_slots[i];
        auto& b = m_slots[i + 1];
        // Beside a missing tooth the extreme points set above remain and the neighbour flags stay
        // false.
        if (!a.present || !b.present) {
            continue;
        }
        vec3 pa, pb;
        crownDistance(a.shape, a.ideal, b.shape, b.ideal, &pa, &pb);
        // b lies towards +s from a: mesial for a on the right, distal on the left.
        if (a.side < 0) {
            a.mesialContact = a.ideal.toLocal(pa);
            a.mesialNeighbour = true;
        } else {
            a.distalContact = a.ideal.toLocal(pa);
            a.distalNeighbour = true;
        }
        if (b.side > 0) {
            b.mesialContact = b.ideal.toLocal(pb);
            b.mesialNeighbour = true;
        } else {
            b.distalContact = b.ideal.toLocal(pb);
            b.distalNeighbour = true;
        }
    }
}

// Looks past missing teeth to the nearest present one on each side and uses the actual frames, so
// the answer changes as teeth are moved. With no other tooth present it returns 1e9, which passes
// any clearance test.
double archLayout::clearance(std::size_t index) const
{
    double best = 1e9;
    const auto& me = m_slots[index];
    for (int dir : {-1, 1}) {
        for (long j = static_cast<long>(index) + dir; j >= 0 && j < static_cast<long>(m_slots.size()); j += dir) {
            const auto& other = m_slots[static_cast<std::size_t>(j)];
            if (other.present) {
                best = std::min(best, crownDistance(me.shape, me.actual, other.shape, other.actual));
                break;
            }
        }
    }
    return best;
}

void archLayout::applyMalocclusion(std::uint64_t seed, bool keepPositions)
{
    fixtureRandom rnd(seed);
    if (!keepPositions) {
        // Rotated teeth need room: the malpositioned arch is spaced, so the
        // way to the ideal closes spaces as well as it derotates.
        std::vector<double> gaps = m_gaps;
        for (double& g : gaps) {
            g += rnd.uniform(0.25, 0.6);
        }
        const std::vector<double> s = placeChain(gaps);
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            m_slots[i].gumS = s[i];
            m_slots[i].actual = frameAt(m_slots[i], s[i]);
        }
    }
    const double deg = kPi / 180;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        auto& slot = m_slots[i];
        const toothFrame base = slot.actual;
        for (int attempt = 0; attempt < 8; ++attempt) {
            const double pick = rnd.uniform();
            auto sign = [&] { return rnd.uniform() < 0.5 ? -1.0 : 1.0; };
            const double rotation = sign() * rnd.uniform(6, 18) * deg;
            const double tip = sign() * rnd.uniform(0, 5) * deg;
            const double torque = sign() * rnd.uniform(0, 5) * deg;
            const vec3 shift(sign() * rnd.uniform(0, 0.4), sign() * rnd.uniform(0.3, 1.0), sign() * rnd.uniform(0, 0.5));
            // The 0.7 threshold counts only on the first attempt; a tooth that gets past it has up
            // to eight tries.
            if (!slot.present || (attempt == 0 && pick > 0.7)) {
                break;
            }
            // Later attempts move less, so a tooth between close neighbours still gets some turn.
            const double scale = 1.0 - 0.1 * attempt;
            const mat3 q = mat3::rotation({0, 0, 1}, rotation * scale) * mat3::rotation({0, 1, 0}, tip * scale) *
                           mat3::rotation({1, 0, 0}, torque * scale);
            slot.actual = moved(base, q, slot.shape.starCentre(), shift * scale);
            // Neighbours with a lower index have already been moved and those with a higher one
            // have not; the latter are tested against this tooth's new place when their turn
            // comes.
            if (clearance(i) >= kMinClearance) {
                break;
            }
            // Restoring the base means that a tooth failing all attempts stays where it was.
            slot.actual = base;
        }
    }
}

void archLayout::applyCrowding(std::uint64_t seed, double contactGap)
{
    fixtureRandom rnd(seed);
    std::vector<double> gaps = m_gaps;
    for (std::size_t i = 0; i < gaps.size(); ++i) {
        const int pa = m_slots[i].position, pb = m_slots[i + 1].position;
        const bool lateral = (pa == 2 && (pb == 1 || pb == 3)) || (pb == 2 && (pa == 1 || pa == 3));
        if (lateral && m_slots[i].side == m_slots[i + 1].side) {
            // Crowns next to a lateral incisor are made to overlap by about 0.7 to 0.9 mm, which
            // shortens the arch. The loop further down then moves the laterals out of line.
            gaps[i] = -0.7 * (1 + 0.3 * rnd.uniform());
        }
    }
    const std::vector<double> s = placeChain(gaps);
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        m_slots[i].gumS = s[i];
        m_slots[i].actual = frameAt(m_slots[i], s[i]);
    }
    // Lateral incisors leave the line: upper ones palatally, lower ones one each way.
    const double deg = kPi / 180;
    for (std::size_t i = 0; i < m_slots.size(); ++i) {
        auto& slot = m_slots[i];
        if (slot.position != 2 || !slot.present) {
            continue;
        }
        // Local y is buccal on both sides, so -1 moves a tooth inwards and +1 outwards.
        const double dir = m_upper ? -1.0 : (slot.side > 0 ? 1.0 : -1.0);
        const double rotation = (rnd.uniform() < 0.5 ? -1 : 1) * rnd.uniform(8, 15) * deg;
        const toothFrame base = slot.actual;
        const vec3 c = slot.shape.starCentre();
        const mat3 q = mat3::rotation({0, 0, 1}, rotation);
        double lo = 0, hi = 4.5;
        slot.actual = moved(base, q, c, {0, dir * hi, 0});
        if (clearance(i) < contactGap) {
            continue; // cannot clear: keep it as far out as allowed
        }
        // Bisects for the smallest shift that clears the neighbours. hi always holds a shift that
        // was tested and found to clear, while lo holds one that did not, or the untested 0.
        // Thirty halvings of 4.5 mm leave an interval of a few millionths of a micrometre.
        for (int it = 0; it < 30; ++it) {
            const double mid = 0.5 * (lo + hi);
            slot.actual = moved(base, q, c, {0, dir * mid, 0});
            (clearance(i) < contactGap ? lo : hi) = mid;
        }
        // The last shift tried may have been a failing one, so the tooth is set back to hi, which
        // is known to clear.
        slot.actual = moved(base, q, c, {0, dir * hi, 0});
    }
}

archLayout::gumColumn archLayout::gumAt(double s) const
{
    gumColumn c;
    c.halfWidth = interpolate(m_gumS, m_gumWidth, s);
    c.top = interpolate(m_gumS, m_gumMargin, s);
    for (const auto& p : m_papillae) {
        const double t = (s - p.s) / p.width;
        // Beyond four widths the bump is below e^-16 of its height, so skipping it leaves no
        // visible step.
        if (std::fabs(t) < 4) {
            c.top += p.height * std::exp(-t * t);
        }
    }
    // Negative between the two gum ends and positive beyond either: with ends at -60 and 60, s =
    // 55 gives -5.
    c.endDistance = std::max(m_gumStart - s, s - m_gumEnd);
    return c;
}

// Combines side walls, top, floor and arch ends, each rounded with its own radius. With half-width
// 6, top 0, bottom -15 and end distance -5, the point u = 0, z = -1 gives -1, its depth below the
// ridge.
double archLayout::gum(const gumColumn& c, double u, double z, double bottom) const
{
    const double du = std::fabs(u) - c.halfWidth;
    const double crossSection = std::max(roundedMax(du, z - c.top, 2.4), roundedMax(du, bottom - z, 1.5));
    return roundedMax(crossSection, c.endDistance, 4.0);
}

double archLayout::gumAtPoint(const vec3& p, double bottom) const
{
    const auto pr = m_curve.project(p);
    return gum(gumAt(pr.s), pr.u, p.z, bottom);
}

// Finds the point on b's surface where a's implicit function is lowest, then turns that value into
// a distance. The result is negative when the crowns overlap. It is an estimate from samples, and
// swapping a and b may change it slightly.
double archLayout::crownDistance(const toothShape& a, const toothFrame& fa, const toothShape& b, const toothFrame& fb,
                                 vec3* pointA, vec3* pointB)
{
    const vec3 ca = fa.toWorld(a.boundingCentre()), cb = fb.toWorld(b.boundingCentre());
    const double apart = distance(ca, cb) - a.boundingRadius() - b.boundingRadius();
    // Far apart, the gap between the bounding spheres is returned in place of the surface
    // distance. A caller asking for contact points always gets the full search, since only that
    // fills them in.
    if (apart > 0.5 && !pointA && !pointB) {
        return apart;
    }
    const auto& samples = b.samples();
    double best = 1e300;
    std::size_t bestIndex = 0;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const double f = a.evaluate(fa.toLocal(fb.toWorld(samples[k])));
        if (f < best) {
            best = f;
            bestIndex = k;
        }
    }
    // Samples are stored row by row, so quotient and remainder recover the polar and azimuth
    // indices. They are kept as fractions so the search can move between samples.
    double polar = static_cast<double>(bestIndex / toothShape::kAzimuthSamples);
    double azimuth = static_cast<double>(bestIndex % toothShape::kAzimuthSamples);
    vec3 bestLocalB = samples[bestIndex];
    for (double step = 0.5; step > 0.04; step *= 0.5) {
        // Each round tries the eight neighbours of a fixed centre while the best one is recorded
        // in polar and azimuth. The steps are 0.5, 0.25, 0.125 and 0.0625 of a sample.
        const double p0 = polar, a0 = azimuth;
        for (int i = -1; i <= 1; ++i) {
            for (int j = -1; j <= 1; ++j) {
                if (i == 0 && j == 0) {
                    continue;
                }
                const double pi = std::clamp(p0 + i * step, -0.49, toothShape::kPolarSamples - 0.51);
                const double aj = a0 + j * step;
                const vec3 q = b.surfacePoint(toothShape::sampleDirection(pi, aj));
                const double f = a.evaluate(fa.toLocal(fb.toWorld(q)));
                if (f < best) {
                    best = f;
                    polar = pi;
                    azimuth = aj;
                    bestLocalB = q;
                }
            }
        }
    }
    // First-order distance from the best point of b to a's surface.
    const vec3 world = fb.toWorld(bestLocalB);
    const vec3 la = fa.toLocal(world);
    const double h = 1e-4;
    const vec3 grad((a.evaluate(la + vec3(h, 0, 0)) - a.evaluate(la - vec3(h, 0, 0))) / (2 * h),
                    (a.evaluate(la + vec3(0, h, 0)) - a.evaluate(la - vec3(0, h, 0))) / (2 * h),
                    (a.evaluate(la + vec3(0, 0, h)) - a.evaluate(la - vec3(0, 0, h))) / (2 * h));
    // The function's value is not itself a length, so it is divided by its slope: a value of 0.2
    // with a gradient of length 2 means 0.1 mm. The floor avoids dividing by zero where the
    // gradient vanishes.
    const double g = std::max(length(grad), 1e-6);
    const double d = best / g;
    if (pointB) {
        *pointB = world;
    }
    if (pointA) {
        *pointA = fa.toWorld(la - grad * (best / (g * g)));
    }
    return d;
}

} // namespace NUX::fixtures
