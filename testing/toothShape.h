// Crown of one tooth as an implicit solid in its own frame: x mesial, y buccal,
// z occlusal, origin on the tooth axis at the buccal margin (where the crown
// leaves the gum). Shapes follow the tooth type; sizes follow the FDI position.
#pragma once

#include "testing/fixtureMath.h"

#include <vector>

namespace NUX::fixtures {

enum class toothType { incisor, canine, premolar, molar };

// Tooth type of an FDI number (11..48); position 1-2 incisor, 3 canine,
// 4-5 premolar, 6-8 molar.
toothType toothTypeOf(int fdi);
const char* toothTypeName(toothType type);

class toothShape {
public:
    // Typical crown of an FDI tooth (mesio-distal width, bucco-lingual depth,
    // clinical crown height in millimetres), scaled by `scale`.
    static toothShape forTooth(int fdi, double scale = 1.0);

    toothShape(toothType type, double width, double depth, double height);

    toothType type() const { return m_type; }
    double width() const { return m_width; }   // mesio-distal
    double depth() const { return m_depth; }   // bucco-lingual
    double height() const { return m_height; } // margin to cusp tip / incisal edge
    // The crown continues this far below the margin so that it is buried in the gum.
    double rootward() const { return m_rootward; }

    // Approximate signed distance (negative inside), in millimetres near the
    // surface and a positive lower bound far from it.
    double evaluate(const vec3& local) const;
    // Half extents of the bounding box (x, y symmetric; z from -rootward to height).
    vec3 halfExtent() const { return {m_boxX, m_boxY, 0}; }
    // Centre and radius of a sphere holding the whole solid.
    vec3 boundingCentre() const { return {0, 0, 0.5 * (m_height - m_rootward)}; }
    double boundingRadius() const;
    // Point from which every ray leaves the solid exactly once.
    vec3 starCentre() const { return {0, 0, 0.45 * m_height}; }
    // Surface point along direction dir from starCentre().
    vec3 surfacePoint(const vec3& dir) const;
    // Surface point on the side of the crown at height z, towards angle phi
    // in the xy plane (0 = mesial, pi/2 = buccal).
    vec3 sidePoint(double phi, double z) const;
    // Surface samples (local), polar angle x azimuth grid from starCentre().
    const std::vector<vec3>& samples() const { return m_samples; }
    static constexpr int kPolarSamples = 16;
    static constexpr int kAzimuthSamples = 32;
    // Direction of sample (polar index, azimuth index), fractional indices allowed.
    static vec3 sampleDirection(double polar, double azimuth);

    // Half axes of the cross-section at height z (mesio-distal, bucco-lingual).
    double halfWidthAt(double z) const;
    double halfDepthAt(double z) const;

private:
    double sideDistance(const vec3& p, double a, double b) const;
    double profileWidth(double z) const;
    double profileDepth(double z) const;
    double table(const std::vector<double>& t, double z) const;
    double topHeight(double xn, double yn) const;

    toothType m_type;
    double m_width, m_depth, m_height;
    double m_rootward = 4.0;
    double m_taper = 0;    // lingual narrowing of the mesio-distal width
    int m_exponent = 2;    // superellipse exponent of the cross-section
    double m_boxX = 0, m_boxY = 0;
    std::vector<vec3> m_samples;
    // Cross-section half axes tabulated over z (profiles are smooth; pow is slow).
    std::vector<double> m_widthTable, m_depthTable;
    double m_tableZ0 = 0, m_tableStep = 1;
};

} // namespace NUX::fixtures
