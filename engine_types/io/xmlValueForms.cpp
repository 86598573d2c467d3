// XML forms of the math value types (point3, matrix4, plane3). They live with
// the XML classes so the math headers need only forward declarations.
#include "engine_types/io/xmlInternal.h"
#include "engine_types/io/xmlNode.h"
#include "engine_types/math/matrix.h"
#include "engine_types/math/plane3.h"
#include "engine_types/math/point.h"

namespace NUX::MATH {

using IO::XML::xmlComment;
using IO::XML::xmlDeclaration;
using IO::XML::xmlDocument;
using IO::XML::xmlElement;
using IO::XML::xmlNode;
using IO::XML::detail::widen;

namespace {

// These overloads let the templates below call one name and get the reader that matches T. A T
// with no overload here must convert to one of these references exactly, so a new scalar type
// needs its own line.
bool query(const xmlElement& e, const wstring& name, int& v) { return e.queryIntValue(name, v); }
bool query(const xmlElement& e, const wstring& name, float& v) { return e.queryFloatValue(name, v); }
bool query(const xmlElement& e, const wstring& name, double& v) { return e.queryDoubleValue(name, v); }

// A document holding a comment, the "1.0" declaration and one root element.
void startDocument(xmlDocument& doc, const wstring& rootName)
{
    // Only the comment and the declaration are attached here. The caller attaches the root element
    // afterwards, so the point and matrix writers add a plain root while the plane writer uses its
    // own element as root.
    xmlComment(rootName).connect(&doc, true);
    xmlDeclaration(u"1.0", u"", u"").connect(&doc, true);
    (void)rootName;
}

// N is deduced from both arrays, so passing arrays of different lengths does not compile. That is
// what keeps the sixteen matrix names paired with sixteen outputs.
template <size_t N>
void widenAll(const std::string (&in)[N], wstring (&out)[N])
{
    for (size_t i = 0; i < N; ++i) out[i] = widen(in[i]);
}

} // namespace

// --- point3 ----------------------------------------------------------------

template <typename T>
bool point3<T>::saveToXMLW(xmlNode& parent, const wstring& elementName, const wstring& xName, const wstring& yName,
                           const wstring& zName) const
{
    // The attributes are set before the element is connected, so the parent receives a finished
    // element. A null result from connect is reported as false.
    xmlElement e(elementName);
    e.setAttribute(xName, x);
    e.setAttribute(yName, y);
    e.setAttribute(zName, z);
    return e.connect(&parent, true) != nullptr;
}

// Loads all three coordinates or none. If x parses but y is missing, the function returns false
// and the point still holds its old x, y and z.
template <typename T>
bool point3<T>::openFromXMLW(const xmlElement& element, const wstring& xName, const wstring& yName,
                             const wstring& zName)
{
    // The reads go into locals, and the members are assigned only after the third query has
    // succeeded.
    T vx = x, vy = y, vz = z;
    if (!query(element, xName, vx) || !query(element, yName, vy) || !query(element, zName, vz)) {
        return false;
    }
    x = vx;
    y = vy;
    z = vz;
    return true;
}

// Narrow-string front of saveToXMLW. It only widens the names, so the element layout is decided in
// one place.
template <typename T>
bool point3<T>::saveToXML(xmlNode& parent, const std::string& elementName, const std::string& xName,
                          const std::string& yName, const std::string& zName) const
{
    return saveToXMLW(parent, widen(elementName), widen(xName), widen(yName), widen(zName));
}

template <typename T>
bool point3<T>::openFromXML(const xmlElement& element, const std::string& xName, const std::string& yName,
                            const std::string& zName)
{
    return openFromXMLW(element, widen(xName), widen(yName), widen(zName));
}

// Writes a root element with one child that carries the coordinates as attributes. The && means
// the file is not written when building the child fails, so false can come from either step.
template <typename T>
bool point3<T>::saveToXML(const std::string& filePath, const std::string& rootName, const std::string& elementName,
                          const std::string& xName, const std::string& yName, const std::string& zName) const
{
    xmlDocument doc;
    startDocument(doc, widen(rootName));
    xmlElement* root = xmlElement(widen(rootName)).connect(&doc, true);
    return saveToXML(*root, elementName, xName, yName, zName) && doc.writeToFile(filePath);
}

// Walks document, root, element and stops at the first one not found. An unreadable file, a
// missing root, a missing element or a bad attribute all return false and leave the point
// unchanged.
template <typename T>
bool point3<T>::openFromXML(const std::string& filePath, const std::string& rootName, const std::string& elementName,
                            const std::string& xName, const std::string& yName, const std::string& zName)
{
    xmlDocument doc;
    if (!doc.readFromFile(filePath)) return false;
    // The root is looked up by name, so a file saved under another root name is rejected even if
    // it holds a matching element further down the names searched here.
    const xmlElement* root = doc.findNode(rootName);
    const xmlElement* e = root ? root->findNode(elementName) : nullptr;
    return e != nullptr && openFromXML(*e, xName, yName, zName);
}

// The member templates are defined in this source file, so other translation units can link only
// against the types instantiated here. Another T needs a line of its own.
template class point3<int>;
template class point3<float>;
template class point3<double>;

// --- matrix4 ---------------------------------------------------------------

template <typename T>
const std::string (&matrix4<T>::defaultNames())[16]
{
    // Position i in this table names m[i], and the two digits are i / 4 and i % 4: "fM12" is entry
    // 1 * 4 + 2 = 6. Reordering it would make files already saved load into the wrong cells. The
    // static array is built on first use and lives until the program ends, so returning a
    // reference is valid.
    static const std::string names[16] = {"fM00", "fM01", "fM02", "fM03", "fM10", "fM11", "fM12", "fM13",
                                          "fM20", "fM21", "fM22", "fM23", "fM30", "fM31", "fM32", "fM33"};
    return names;
}

template <typename T>
bool matrix4<T>::saveToXMLW(xmlNode& parent, const wstring& elementName, const wstring (&names)[16]) const
{
    xmlElement e(elementName);
    // Names and cells are paired by position. The sixteen names must differ, because cells that
    // share a name cannot be read back as separate values.
    for (int i = 0; i < 16; ++i) e.setAttribute(names[i], m[i]);
    return e.connect(&parent, true) != nullptr;
}

template <typename T>
bool matrix4<T>::openFromXMLW(const xmlElement& element, const wstring (&names)[16])
{
    // All sixteen cells are collected here first. If the query for names[9] fails, m keeps its old
    // content in full, including cells 0 to 8 that had already parsed.
    T v[16];
    for (int i = 0; i < 16; ++i) {
        v[i] = m[i];
        if (!query(element, names[i], v[i])) return false;
    }
    for (int i = 0; i < 16; ++i) m[i] = v[i];
    return true;
}

template <typename T>
bool matrix4<T>::saveToXML(xmlNode& parent, const std::string& elementName, const std::string (&names)[16]) const
{
    wstring w[16];
    widenAll(names, w);
    return saveToXMLW(parent, widen(elementName), w);
}

// Loading must use the same names, in the same order, as saving did, since nothing in the element
// records which cell an attribute belongs to.
template <typename T>
bool matrix4<T>::openFromXML(const xmlElement& element, const std::string (&names)[16])
{
    wstring w[16];
    widenAll(names, w);
    return openFromXMLW(element, w);
}

template <typename T>
bool matrix4<T>::saveToXML(const std::string& filePath, const std::string& rootName, const std::string& elementName,
                           const std::string (&names)[16]) const
{
    xmlDocument doc;
    startDocument(doc, widen(rootName));
    xmlElement* root = xmlElement(widen(rootName)).connect(&doc, true);
    return saveToXML(*root, elementName, names) && doc.writeToFile(filePath);
}

// Same lookup path as the point3 file reader: each missing step ends in false before the matrix is
// touched.
template <typename T>
bool matrix4<T>::openFromXML(const std::string& filePath, const std::string& rootName, const std::string& elementName,
                             const std::string (&names)[16])
{
    xmlDocument doc;
    if (!doc.readFromFile(filePath)) return false;
    const xmlElement* root = doc.findNode(rootName);
    const xmlElement* e = root ? root->findNode(elementName) : nullptr;
    return e != nullptr && openFromXML(*e, names);
}

// Unlike point3 and plane3, the matrix forms are instantiated for the floating types only.
template class matrix4<float>;
template class matrix4<double>;

// --- plane3 ----------------------------------------------------------------

template <typename T>
bool plane3<T>::saveToXMLW(xmlNode& parent, const wstring& elementName, const wstring& normalName,
                           const wstring& constantName) const
{
    // The constant becomes an attribute of the plane element, and the normal becomes a child
    // element with fixed attribute names X, Y and Z.
    xmlElement e(elementName);
    e.setAttribute(constantName, constant);
    xmlElement* attached = e.connect(&parent, true);
    // The normal goes under the node that connect returned, not under the local e, so the null
    // check has to come first.
    return attached != nullptr && normal.saveToXMLW(*attached, normalName, u"X", u"Y", u"Z");
}

template <typename T>
bool plane3<T>::openFromXMLW(const xmlElement& element, const wstring& normalName, const wstring& constantName)
{
    // The child may be absent. The condition below tests n before dereferencing it, so that order
    // must stay.
    const xmlElement* n = element.findNode(normalName);
    // Both parts load into copies, so a plane with a good normal but an unreadable constant keeps
    // its old normal as well.
    point3<T> vn = normal;
    T vc = constant;
    if (n == nullptr || !vn.openFromXMLW(*n, u"X", u"Y", u"Z") || !query(element, constantName, vc)) {
        return false;
    }
    normal = vn;
    constant = vc;
    return true;
}

template <typename T>
bool plane3<T>::saveToXML(xmlNode& parent, const std::string& elementName, const std::string& normalName,
                          const std::string& constantName) const
{
    return saveToXMLW(parent, widen(elementName), widen(normalName), widen(constantName));
}

template <typename T>
bool plane3<T>::openFromXML(const xmlElement& element, const std::string& normalName, const std::string& constantName)
{
    return openFromXMLW(element, widen(normalName), widen(constantName));
}

// Here the "Plane" element is itself the document root, with no wrapper around it. The reader
// below looks for the same three fixed names, so they must change together.
template <typename T>
bool plane3<T>::saveToXML(const wstring& filePath) const
{
    xmlDocument doc;
    startDocument(doc, u"Plane");
    return saveToXMLW(doc, u"Plane", u"Normal", u"Constant") && doc.writeToFile(filePath);
}

template <typename T>
bool plane3<T>::openFromXML(const wstring& filePath)
{
    xmlDocument doc;
    if (!doc.readFromFile(filePath)) return false;
    const xmlElement* e = doc.findNode(u"Plane");
    return e != nullptr && openFromXMLW(*e, u"Normal", u"Constant");
}

// widen returns a wstring, so this call selects the wstring overload and does not recurse.
template <typename T>
bool plane3<T>::saveToXML(const std::string& filePath) const
{
    return saveToXML(widen(filePath));
}

template <typename T>
bool plane3<T>::openFromXML(const std::string& filePath)
{
    return openFromXML(widen(filePath));
}

// These instantiations rely on point3 being instantiated for the same three types, because the
// normal is saved and loaded through it.
template class plane3<int>;
template class plane3<float>;
template class plane3<double>;

} // namespace NUX::MATH
