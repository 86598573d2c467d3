// Points and vectors of the engine: point2, point3 and point4 over int, float
// and double. Plain values, copied member by member; point3 also has its XML
// form (an element holding the three components under caller-given names).
#pragma once

#include "platform/os/osTypes.h"

#include <cmath>
#include <string>

namespace NUX::IO::XML {
class xmlNode;
class xmlElement;
} // namespace NUX::IO::XML

namespace NUX::MATH {

template <typename T>
class point2 {
public:
    T x, y;

    point2() = default;
    point2(T x_, T y_) : x(x_), y(y_) {}

    // Component by position: 0 is x, 1 is y. No bounds check.
    T& operator[](int i) { return i == 0 ? x : y; }
    const T& operator[](int i) const { return i == 0 ? x : y; }

    point2 operator+(const point2& o) const { return {T(x + o.x), T(y + o.y)}; }
    point2 operator-(const point2& o) const { return {T(x - o.x), T(y - o.y)}; }
    point2 operator-() const { return {T(-x), T(-y)}; }
    point2 operator*(T s) const { return {T(x * s), T(y * s)}; }
    point2 operator/(T s) const { return {T(x / s), T(y / s)}; }
    point2& operator+=(const point2& o) { x += o.x; y += o.y; return *this; }
    point2& operator-=(const point2& o) { x -= o.x; y -= o.y; return *this; }
    point2& operator*=(T s) { x *= s; y *= s; return *this; }
    bool operator==(const point2& o) const { return x == o.x && y == o.y; }
    bool operator!=(const point2& o) const { return !(*this == o); }

    T dot(const point2& o) const { return x * o.x + y * o.y; }
    T lengthSquared() const { return dot(*this); }
    T length() const { return T(std::sqrt(double(lengthSquared()))); }
};

template <typename T>
class point3 {
public:
    T x, y, z;

    point3() = default;
    point3(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

    // Component by position: 0 x, 1 y, 2 z. No bounds check.
    T& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    const T& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    point3 operator+(const point3& o) const { return {T(x + o.x), T(y + o.y), T(z + o.z)}; }
    point3 operator-(const point3& o) const { return {T(x - o.x), T(y - o.y), T(z - o.z)}; }
    point3 operator-() const { return {T(-x), T(-y), T(-z)}; }
    point3 operator*(T s) const { return {T(x * s), T(y * s), T(z * s)}; }
    point3 operator/(T s) const { return {T(x / s), T(y / s), T(z / s)}; }
    point3& operator+=(const point3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    point3& operator-=(const point3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    point3& operator*=(T s) { x *= s; y *= s; z *= s; return *this; }
    point3& operator/=(T s) { x /= s; y /= s; z /= s; return *this; }
    bool operator==(const point3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const point3& o) const { return !(*this == o); }

    T dot(const point3& o) const { return x * o.x + y * o.y + z * o.z; }
    point3 cross(const point3& o) const
    {
        return {T(y * o.z - z * o.y), T(z * o.x - x * o.z), T(x * o.y - y * o.x)};
    }
    T lengthSquared() const { return dot(*this); }
    T length() const { return T(std::sqrt(double(lengthSquared()))); }
    T distance(const point3& o) const { return (*this - o).length(); }
    T distanceSquared(const point3& o) const { return (*this - o).lengthSquared(); }

    // Scales to unit length and returns the former length; a zero vector is
    // left unchanged (and 0 returned).
    T normalize()
    {
        const T len = length();
        if (len != T(0)) {
            *this /= len;
        }
        return len;
    }
    point3 normalized() const
    {
        point3 p = *this;
        p.normalize();
        return p;
    }

    // Linear blend: a at t = 0, b at t = 1.
    static point3 interpolate(const point3& a, const point3& b, T t) { return a + (b - a) * t; }

    // Components whose magnitude is below eps become exactly zero.
    void setComponentsToZeroIfLessThanEpsilon(T eps)
    {
        if (std::abs(double(x)) < double(eps)) x = T(0);
        if (std::abs(double(y)) < double(eps)) y = T(0);
        if (std::abs(double(z)) < double(eps)) z = T(0);
    }

    // XML form: saveToXML adds under parent an element named elementName that
    // holds x, y, z under the three component names (as attributes); true when
    // written. openFromXML reads them back from that element; it is all or
    // nothing: on false (a component missing or not a number) the point keeps
    // its value. Narrow names are UTF-8.
    bool saveToXML(IO::XML::xmlNode& parent, const std::string& elementName, const std::string& xName,
                   const std::string& yName, const std::string& zName) const;
    bool openFromXML(const IO::XML::xmlElement& element, const std::string& xName, const std::string& yName,
                     const std::string& zName);
    bool saveToXMLW(IO::XML::xmlNode& parent, const wstring& elementName, const wstring& xName,
                    const wstring& yName, const wstring& zName) const;
    bool openFromXMLW(const IO::XML::xmlElement& element, const wstring& xName, const wstring& yName,
                      const wstring& zName);
    // File forms: a document at filePath whose root element rootName holds
    // the point element as above.
    bool saveToXML(const std::string& filePath, const std::string& rootName, const std::string& elementName,
                   const std::string& xName, const std::string& yName, const std::string& zName) const;
    bool openFromXML(const std::string& filePath, const std::string& rootName, const std::string& elementName,
                     const std::string& xName, const std::string& yName, const std::string& zName);
};

template <typename T>
point3<T> operator*(T s, const point3<T>& p)
{
    return p * s;
}

template <typename T>
class point4 {
public:
    T x, y, z, w;

    point4() = default;
    point4(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}
    point4(const point3<T>& p, T w_) : x(p.x), y(p.y), z(p.z), w(w_) {}

    T& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    const T& operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }

    point4 operator+(const point4& o) const { return {T(x + o.x), T(y + o.y), T(z + o.z), T(w + o.w)}; }
    point4 operator-(const point4& o) const { return {T(x - o.x), T(y - o.y), T(z - o.z), T(w - o.w)}; }
    point4 operator*(T s) const { return {T(x * s), T(y * s), T(z * s), T(w * s)}; }
    bool operator==(const point4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const point4& o) const { return !(*this == o); }
    T dot(const point4& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    point3<T> xyz() const { return {x, y, z}; }
};

} // namespace NUX::MATH
