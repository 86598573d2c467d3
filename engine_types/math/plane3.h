// A plane given by its unit normal and constant: the points p with
// normal . p + constant = 0. Its XML form names the two parts "Normal" and
// "Constant" (names chosen by the caller).
#pragma once

#include "engine_types/math/point.h"

#include <string>

namespace NUX::MATH {

template <typename T>
class plane3 {
public:
    point3<T> normal;
    T constant;

    plane3() = default;
    plane3(const point3<T>& n, T c) : normal(n), constant(c) {}
    // Plane through p with normal n (n is used as given).
    static plane3 fromPointNormal(const point3<T>& p, const point3<T>& n) { return {n, T(-n.dot(p))}; }

    bool operator==(const plane3& o) const { return normal == o.normal && constant == o.constant; }
    bool operator!=(const plane3& o) const { return !(*this == o); }

    // Signed distance for a unit normal; positive on the normal's side.
    T signedDistance(const point3<T>& p) const { return T(normal.dot(p) + constant); }
    point3<T> project(const point3<T>& p) const { return p - normal * (signedDistance(p) / normal.lengthSquared()); }

    // XML form: an element elementName under parent, the normal as a child
    // element normalName with "X", "Y", "Z" and the constant as the
    // attribute constantName. openFromXML is all or nothing.
    bool saveToXML(IO::XML::xmlNode& parent, const std::string& elementName, const std::string& normalName,
                   const std::string& constantName) const;
    bool openFromXML(const IO::XML::xmlElement& element, const std::string& normalName,
                     const std::string& constantName);
    bool saveToXMLW(IO::XML::xmlNode& parent, const wstring& elementName, const wstring& normalName,
                    const wstring& constantName) const;
    bool openFromXMLW(const IO::XML::xmlElement& element, const wstring& normalName, const wstring& constantName);
    // File forms: a document whose root element "Plane" holds "Normal" and
    // "Constant" as above.
    bool saveToXML(const std::string& filePath) const;
    bool openFromXML(const std::string& filePath);
    bool saveToXML(const wstring& filePath) const;
    bool openFromXML(const wstring& filePath);
};

} // namespace NUX::MATH
