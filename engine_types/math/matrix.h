// Matrices of the engine: matrix2 (column-stored 2x2), matrix3 and matrix4.
// matrix3 and matrix4 follow the row-vector convention: a point p maps to
// p * M, so a matrix4's translation is its row 3 (elements (3,0) to (3,2))
// and A * B applies A first. Elements are stored row by row.
#pragma once

#include "engine_types/math/point.h"

#include <cmath>
#include <string>

namespace NUX::MATH {

// 2x2 matrix stored column by column: element (r, c) is component r + 2c.
template <typename T>
class matrix2 {
public:
    T m[4];

    matrix2() = default; // components left unset
    // Elements row by row: (0,0) = a, (0,1) = b, (1,0) = c, (1,1) = d.
    matrix2(T a, T b, T c, T d) : m{a, c, b, d} {}

    T& operator()(int row, int col) { return m[row + 2 * col]; }
    const T& operator()(int row, int col) const { return m[row + 2 * col]; }

    T determinant() const { return (*this)(0, 0) * (*this)(1, 1) - (*this)(0, 1) * (*this)(1, 0); }

    // Replaces the matrix by its inverse; false and unchanged when the
    // determinant is exactly zero (a NaN determinant is not zero).
    bool invert()
    {
        const T d = determinant();
        if (d == T(0)) {
            return false;
        }
        const T a = (*this)(0, 0), b = (*this)(0, 1), c = (*this)(1, 0), e = (*this)(1, 1);
        (*this)(0, 0) = e / d;
        (*this)(1, 1) = a / d;
        (*this)(0, 1) = -(b / d);
        (*this)(1, 0) = -(c / d);
        return true;
    }

    // out = M * in (column-vector product).
    void transformVec(const point2<T>& in, point2<T>& out) const
    {
        const T x = (*this)(0, 0) * in.x + (*this)(0, 1) * in.y;
        const T y = (*this)(1, 0) * in.x + (*this)(1, 1) * in.y;
        out.x = x;
        out.y = y;
    }
};

template <typename T>
class matrix4;

template <typename T>
class matrix3 {
public:
    T m[9];

    // identity true gives the identity, false the zero matrix.
    explicit matrix3(bool identity) : m{}
    {
        if (identity) {
            m[0] = m[4] = m[8] = T(1);
        }
    }
    matrix3() : matrix3(false) {}

    T& operator()(int row, int col) { return m[3 * row + col]; }
    const T& operator()(int row, int col) const { return m[3 * row + col]; }

    static matrix3 identity() { return matrix3(true); }

    matrix3 operator*(const matrix3& o) const
    {
        matrix3 r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r(i, j) = (*this)(i, 0) * o(0, j) + (*this)(i, 1) * o(1, j) + (*this)(i, 2) * o(2, j);
        return r;
    }
    bool operator==(const matrix3& o) const
    {
        for (int i = 0; i < 9; ++i)
            if (m[i] != o.m[i]) return false;
        return true;
    }

    // p * M.
    point3<T> transform(const point3<T>& p) const
    {
        return {T(p.x * m[0] + p.y * m[3] + p.z * m[6]), T(p.x * m[1] + p.y * m[4] + p.z * m[7]),
                T(p.x * m[2] + p.y * m[5] + p.z * m[8])};
    }
    matrix3 transposed() const
    {
        matrix3 r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r(i, j) = (*this)(j, i);
        return r;
    }
    T determinant() const
    {
        return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
               m[2] * (m[3] * m[7] - m[4] * m[6]);
    }
    // false and unchanged when the determinant is exactly zero.
    bool invert()
    {
        const T d = determinant();
        if (d == T(0)) return false;
        matrix3 r;
        r.m[0] = (m[4] * m[8] - m[5] * m[7]) / d;
        r.m[1] = (m[2] * m[7] - m[1] * m[8]) / d;
        r.m[2] = (m[1] * m[5] - m[2] * m[4]) / d;
        r.m[3] = (m[5] * m[6] - m[3] * m[8]) / d;
        r.m[4] = (m[0] * m[8] - m[2] * m[6]) / d;
        r.m[5] = (m[2] * m[3] - m[0] * m[5]) / d;
        r.m[6] = (m[3] * m[7] - m[4] * m[6]) / d;
        r.m[7] = (m[1] * m[6] - m[0] * m[7]) / d;
        r.m[8] = (m[0] * m[4] - m[1] * m[3]) / d;
        *this = r;
        return true;
    }

    // The 4x4 transform with this matrix as its upper 3x3 part and no
    // translation.
    matrix4<T> toMatrix4() const;
};

template <typename T>
class matrix4 {
public:
    T m[16];

    // identity true gives the identity, false the zero matrix.
    explicit matrix4(bool identity) : m{}
    {
        if (identity) {
            m[0] = m[5] = m[10] = m[15] = T(1);
        }
    }
    matrix4() : matrix4(false) {}

    T& operator()(int row, int col) { return m[4 * row + col]; }
    const T& operator()(int row, int col) const { return m[4 * row + col]; }

    static matrix4 identity() { return matrix4(true); }
    static const matrix4& IDENTITY()
    {
        static const matrix4 id(true);
        return id;
    }
    void setIdentity() { *this = matrix4(true); }

    static matrix4 translation(const point3<T>& t)
    {
        matrix4 r(true);
        r.setTranslation(t);
        return r;
    }
    static matrix4 scaling(const point3<T>& s)
    {
        matrix4 r(true);
        r.m[0] = s.x;
        r.m[5] = s.y;
        r.m[10] = s.z;
        return r;
    }
    // Rotation by angle radians about a unit axis, counter-clockwise when
    // looking down the axis towards the origin (right-handed sense).
    static matrix4 rotation(const point3<T>& axis, T angle)
    {
        const double c = std::cos(double(angle)), s = std::sin(double(angle)), t = 1.0 - c;
        const double x = axis.x, y = axis.y, z = axis.z;
        matrix4 r(true);
        // Row-vector form: the transpose of the column-vector rotation.
        r(0, 0) = T(t * x * x + c);
        r(0, 1) = T(t * x * y + s * z);
        r(0, 2) = T(t * x * z - s * y);
        r(1, 0) = T(t * x * y - s * z);
        r(1, 1) = T(t * y * y + c);
        r(1, 2) = T(t * y * z + s * x);
        r(2, 0) = T(t * x * z + s * y);
        r(2, 1) = T(t * y * z - s * x);
        r(2, 2) = T(t * z * z + c);
        return r;
    }

    point3<T> getTranslation() const { return {m[12], m[13], m[14]}; }
    void setTranslation(const point3<T>& t)
    {
        m[12] = t.x;
        m[13] = t.y;
        m[14] = t.z;
    }
    void setTranslate(const point3<T>& t) { setTranslation(t); }
    void getTranslate(point3<T>& t) const { t = getTranslation(); }
    // This matrix becomes the rotation by `degrees` about the unit `axis`
    // (no translation).
    void setRotateDeg(T degrees, const point3<T>& axis)
    {
        *this = rotation(axis, T(double(degrees) * 3.14159265358979323846 / 180.0));
    }
    // Lengths of the images of the three axes.
    void getScale(T& x, T& y, T& z) const
    {
        x = getAxis(0).length();
        y = getAxis(1).length();
        z = getAxis(2).length();
    }
    // Inverts in place; a singular matrix is left unchanged and false
    // returned.
    bool setInverse() { return invert(); }
    // The rotation between the rotation parts of a and b at u in 0..1
    // (spherical interpolation of the two orientations; scaling in the parts
    // is divided out first).
    static matrix3<T> interpolateRotationMatricex(const matrix4& a, const matrix4& b, T u);

    // Row i (0..2) of the upper 3x3 part: the image of axis i.
    point3<T> getAxis(int i) const { return {m[4 * i], m[4 * i + 1], m[4 * i + 2]}; }
    matrix3<T> getRotation() const
    {
        matrix3<T> r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r(i, j) = (*this)(i, j);
        return r;
    }

    matrix4 operator*(const matrix4& o) const
    {
        matrix4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                r(i, j) = (*this)(i, 0) * o(0, j) + (*this)(i, 1) * o(1, j) + (*this)(i, 2) * o(2, j) +
                          (*this)(i, 3) * o(3, j);
        return r;
    }
    matrix4& operator*=(const matrix4& o) { return *this = *this * o; }
    bool operator==(const matrix4& o) const
    {
        for (int i = 0; i < 16; ++i)
            if (m[i] != o.m[i]) return false;
        return true;
    }
    bool operator!=(const matrix4& o) const { return !(*this == o); }

    // (p, 1) * M, divided by the resulting w unless it is 0 or 1.
    point3<T> transformPoint(const point3<T>& p) const
    {
        const T x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
        const T y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
        const T z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
        const T w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
        if (w != T(1) && w != T(0)) return {T(x / w), T(y / w), T(z / w)};
        return {x, y, z};
    }
    // (v, 0) * M: directions ignore the translation.
    point3<T> transformVector(const point3<T>& v) const
    {
        return {T(v.x * m[0] + v.y * m[4] + v.z * m[8]), T(v.x * m[1] + v.y * m[5] + v.z * m[9]),
                T(v.x * m[2] + v.y * m[6] + v.z * m[10])};
    }
    point4<T> transform(const point4<T>& p) const
    {
        point4<T> r;
        for (int j = 0; j < 4; ++j) r[j] = p.x * (*this)(0, j) + p.y * (*this)(1, j) + p.z * (*this)(2, j) + p.w * (*this)(3, j);
        return r;
    }

    matrix4 transposed() const
    {
        matrix4 r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) r(i, j) = (*this)(j, i);
        return r;
    }
    T determinant() const;
    // Replaces the matrix by its inverse; false and unchanged when singular
    // (determinant exactly zero).
    bool invert();
    matrix4 inverted() const
    {
        matrix4 r = *this;
        r.invert();
        return r;
    }

    // Left-handed view matrix looking from eye at target with the given up.
    static matrix4 getLookAtLH(const point3<T>& eye, const point3<T>& target, const point3<T>& up);
    // Left-handed perspective projection (depth 0..1), fovY in radians.
    static matrix4 getProjectionMatrix(T fovY, T aspect, T zNear, T zFar);

    // XML form: an element named elementName under parent holding the sixteen
    // components under the sixteen names, given in row order. openFromXML is
    // all or nothing; on false the matrix keeps its value.
    bool saveToXML(IO::XML::xmlNode& parent, const std::string& elementName, const std::string (&names)[16]) const;
    bool openFromXML(const IO::XML::xmlElement& element, const std::string (&names)[16]);
    bool saveToXMLW(IO::XML::xmlNode& parent, const wstring& elementName, const wstring (&names)[16]) const;
    bool openFromXMLW(const IO::XML::xmlElement& element, const wstring (&names)[16]);
    // The names the system passes: "fM00" .. "fM33".
    static const std::string (&defaultNames())[16];
    // Convenience forms with the default names.
    bool saveToXML(IO::XML::xmlNode& parent, const std::string& elementName) const
    {
        return saveToXML(parent, elementName, defaultNames());
    }
    bool openFromXML(const IO::XML::xmlElement& element) { return openFromXML(element, defaultNames()); }
    // File forms: a document at filePath whose root rootName holds the matrix
    // element as above.
    bool saveToXML(const std::string& filePath, const std::string& rootName, const std::string& elementName,
                   const std::string (&names)[16]) const;
    bool openFromXML(const std::string& filePath, const std::string& rootName, const std::string& elementName,
                     const std::string (&names)[16]);
};

template <typename T>
matrix4<T> matrix3<T>::toMatrix4() const
{
    matrix4<T> r(true);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r(i, j) = (*this)(i, j);
    return r;
}

namespace detail {
// Unit quaternion (w, x, y, z) of the orthonormalised rotation part of m
// (row-vector convention), and back.
template <typename T>
void rotationToQuaternion(const matrix4<T>& m, double q[4])
{
    double r[3][3];
    for (int i = 0; i < 3; ++i) {
        double n = 0;
        for (int j = 0; j < 3; ++j) n += double(m(i, j)) * m(i, j);
        n = n > 0 ? std::sqrt(n) : 1.0;
        for (int j = 0; j < 3; ++j) r[j][i] = m(i, j) / n; // column-vector form
    }
    const double tr = r[0][0] + r[1][1] + r[2][2];
    if (tr > 0) {
        const double s = std::sqrt(tr + 1.0) * 2.0;
        q[0] = 0.25 * s;
        q[1] = (r[2][1] - r[1][2]) / s;
        q[2] = (r[0][2] - r[2][0]) / s;
        q[3] = (r[1][0] - r[0][1]) / s;
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        const double s = std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]) * 2.0;
        q[0] = (r[2][1] - r[1][2]) / s;
        q[1] = 0.25 * s;
        q[2] = (r[0][1] + r[1][0]) / s;
        q[3] = (r[0][2] + r[2][0]) / s;
    } else if (r[1][1] > r[2][2]) {
        const double s = std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]) * 2.0;
        q[0] = (r[0][2] - r[2][0]) / s;
        q[1] = (r[0][1] + r[1][0]) / s;
        q[2] = 0.25 * s;
        q[3] = (r[1][2] + r[2][1]) / s;
    } else {
        const double s = std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]) * 2.0;
        q[0] = (r[1][0] - r[0][1]) / s;
        q[1] = (r[0][2] + r[2][0]) / s;
        q[2] = (r[1][2] + r[2][1]) / s;
        q[3] = 0.25 * s;
    }
    const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int i = 0; i < 4; ++i) q[i] /= n;
}
} // namespace detail

template <typename T>
matrix3<T> matrix4<T>::interpolateRotationMatricex(const matrix4& a, const matrix4& b, T u)
{
    double qa[4], qb[4];
    detail::rotationToQuaternion(a, qa);
    detail::rotationToQuaternion(b, qb);
    double d = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
    if (d < 0) {
        d = -d;
        for (double& c : qb) c = -c;
    }
    double wa = 1.0 - u, wb = u;
    if (d < 0.9995) {
        const double theta = std::acos(std::fmin(d, 1.0));
        const double s = std::sin(theta);
        wa = std::sin((1.0 - u) * theta) / s;
        wb = std::sin(double(u) * theta) / s;
    }
    double q[4];
    for (int i = 0; i < 4; ++i) q[i] = wa * qa[i] + wb * qb[i];
    const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    const double w = q[0] / n, x = q[1] / n, y = q[2] / n, z = q[3] / n;
    // Column-vector rotation, stored transposed for row vectors.
    const double c[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    matrix3<T> r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r(i, j) = T(c[j][i]);
    return r;
}

template <typename T>
T matrix4<T>::determinant() const
{
    const T* a = m;
    const T s0 = a[0] * a[5] - a[4] * a[1], s1 = a[0] * a[6] - a[4] * a[2], s2 = a[0] * a[7] - a[4] * a[3];
    const T s3 = a[1] * a[6] - a[5] * a[2], s4 = a[1] * a[7] - a[5] * a[3], s5 = a[2] * a[7] - a[6] * a[3];
    const T c5 = a[10] * a[15] - a[14] * a[11], c4 = a[9] * a[15] - a[13] * a[11], c3 = a[9] * a[14] - a[13] * a[10];
    const T c2 = a[8] * a[15] - a[12] * a[11], c1 = a[8] * a[14] - a[12] * a[10], c0 = a[8] * a[13] - a[12] * a[9];
    return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

template <typename T>
bool matrix4<T>::invert()
{
    const T* a = m;
    const T s0 = a[0] * a[5] - a[4] * a[1], s1 = a[0] * a[6] - a[4] * a[2], s2 = a[0] * a[7] - a[4] * a[3];
    const T s3 = a[1] * a[6] - a[5] * a[2], s4 = a[1] * a[7] - a[5] * a[3], s5 = a[2] * a[7] - a[6] * a[3];
    const T c5 = a[10] * a[15] - a[14] * a[11], c4 = a[9] * a[15] - a[13] * a[11], c3 = a[9] * a[14] - a[13] * a[10];
    const T c2 = a[8] * a[15] - a[12] * a[11], c1 = a[8] * a[14] - a[12] * a[10], c0 = a[8] * a[13] - a[12] * a[9];
    const T det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    if (det == T(0)) {
        return false;
    }
    const T inv = T(1) / det;
    T b[16];
    b[0] = (a[5] * c5 - a[6] * c4 + a[7] * c3) * inv;
    b[1] = (-a[1] * c5 + a[2] * c4 - a[3] * c3) * inv;
    b[2] = (a[13] * s5 - a[14] * s4 + a[15] * s3) * inv;
    b[3] = (-a[9] * s5 + a[10] * s4 - a[11] * s3) * inv;
    b[4] = (-a[4] * c5 + a[6] * c2 - a[7] * c1) * inv;
    b[5] = (a[0] * c5 - a[2] * c2 + a[3] * c1) * inv;
    b[6] = (-a[12] * s5 + a[14] * s2 - a[15] * s1) * inv;
    b[7] = (a[8] * s5 - a[10] * s2 + a[11] * s1) * inv;
    b[8] = (a[4] * c4 - a[5] * c2 + a[7] * c0) * inv;
    b[9] = (-a[0] * c4 + a[1] * c2 - a[3] * c0) * inv;
    b[10] = (a[12] * s4 - a[13] * s2 + a[15] * s0) * inv;
    b[11] = (-a[8] * s4 + a[9] * s2 - a[11] * s0) * inv;
    b[12] = (-a[4] * c3 + a[5] * c1 - a[6] * c0) * inv;
    b[13] = (a[0] * c3 - a[1] * c1 + a[2] * c0) * inv;
    b[14] = (-a[12] * s3 + a[13] * s1 - a[14] * s0) * inv;
    b[15] = (a[8] * s3 - a[9] * s1 + a[10] * s0) * inv;
    for (int i = 0; i < 16; ++i) m[i] = b[i];
    return true;
}

template <typename T>
matrix4<T> matrix4<T>::getLookAtLH(const point3<T>& eye, const point3<T>& target, const point3<T>& up)
{
    const point3<T> zaxis = (target - eye).normalized();
    const point3<T> xaxis = up.cross(zaxis).normalized();
    const point3<T> yaxis = zaxis.cross(xaxis);
    matrix4 r(true);
    r(0, 0) = xaxis.x; r(0, 1) = yaxis.x; r(0, 2) = zaxis.x;
    r(1, 0) = xaxis.y; r(1, 1) = yaxis.y; r(1, 2) = zaxis.y;
    r(2, 0) = xaxis.z; r(2, 1) = yaxis.z; r(2, 2) = zaxis.z;
    r(3, 0) = -xaxis.dot(eye);
    r(3, 1) = -yaxis.dot(eye);
    r(3, 2) = -zaxis.dot(eye);
    return r;
}

template <typename T>
matrix4<T> matrix4<T>::getProjectionMatrix(T fovY, T aspect, T zNear, T zFar)
{
    const T yScale = T(1.0 / std::tan(double(fovY) / 2.0));
    const T xScale = yScale / aspect;
    matrix4 r(false);
    r(0, 0) = xScale;
    r(1, 1) = yScale;
    r(2, 2) = zFar / (zFar - zNear);
    r(2, 3) = T(1);
    r(3, 2) = -zNear * zFar / (zFar - zNear);
    return r;
}

} // namespace NUX::MATH
