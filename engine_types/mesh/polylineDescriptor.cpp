/*
 * Keeps polylines as plain values and carries them through XML, resampling and undo. The
 * std::string overloads widen their text and pass it to the wstring ones; the path forms go
 * through a document and end in the same element code that serves a polyline nested in a larger
 * tree. Reading and resampling build their result in locals and put it in place as the last step,
 * so an early return leaves the old content as it was. The undo records hold their own copies of
 * polylines and change nothing themselves: they hand the copy to a delegate.
 */
#include "engine_types/mesh/polylineDescriptor.h"

#include "engine_types/text/textConversion.h"
#include "engine_types/io/xmlNode.h"
#include "engine_types/system/delegateStub.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace NUX::MESH::EDITING::MODIFIER {

namespace {

using point3f = MATH::point3<float>;
using IO::XML::xmlAttribute;
using IO::XML::xmlElement;

wstring wide(const std::string& s)
{
    wstring w;
    IO::utf8ToUtf16(s, w);
    return w;
}

// Writes 64-bit numbers as text, the counterpart of readDecimal. The digits are ASCII, so copying
// them char by char into the wide string is a valid conversion.
wstring decimal(std::uint64_t v)
{
    const std::string s = std::to_string(v);
    return wstring(s.begin(), s.end());
}

// Strict reading of an unsigned 64-bit attribute: digits only, so a sign, a blank or a decimal
// point fails, as do a missing attribute and an empty text. A number above 18446744073709551615
// fails in from_chars with an out-of-range error instead of wrapping.
bool readDecimal(const xmlElement& e, const wstring& name, std::uint64_t& v)
{
    const xmlAttribute* a = e.getAttribute(name);
    if (a == nullptr) return false;
    std::string s;
    for (char16_t c : a->getValueW()) {
        if (c < u'0' || c > u'9') return false;
        // The check above leaves only '0' to '9', so narrowing to char loses nothing.
        s.push_back(char(c));
    }
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool finite(const point3f& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Uniform Catmull-Rom between p1 and p2.
point3f catmullRom(const point3f& p0, const point3f& p1, const point3f& p2, const point3f& p3, float t)
{
    // At t = 0 the sum reduces to p1 and at t = 1 to p2, so the curve passes through its control
    // points; p0 and p3 only shape the tangents there.
    const float t2 = t * t, t3 = t2 * t;
    return (p1 * 2.0f + (p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
            (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3) *
           0.5f;
}

} // namespace

// --- control point ---------------------------------------------------------

polylineDescriptor::polylineControlPoint::polylineControlPoint(const polylineControlPoint& o)
    : meshIndex(o.meshIndex), position(o.position), faceIndex(o.faceIndex), tag(o.tag), pointFlags(o.pointFlags)
{
}

polylineDescriptor::polylineControlPoint&
polylineDescriptor::polylineControlPoint::operator=(const polylineControlPoint& o)
{
    meshIndex = o.meshIndex;
    position = o.position;
    faceIndex = o.faceIndex;
    tag = o.tag;
    pointFlags = o.pointFlags;
    return *this;
}

// Positions are compared exactly, without a tolerance, and the flags by their whole mask, so a
// point that differs only in its spline flag counts as different.
bool polylineDescriptor::polylineControlPoint::operator==(const polylineControlPoint& o) const
{
    return meshIndex == o.meshIndex && position == o.position && faceIndex == o.faceIndex && tag == o.tag &&
           pointFlags.getMask() == o.pointFlags.getMask();
}

bool polylineDescriptor::polylineControlPoint::saveToXML(IO::XML::xmlNode* parent, const std::string& name) const
{
    return saveToXML(parent, wide(name));
}

// The attribute names and number forms here must match openFromXML, which refuses a point when one
// of the seven is missing.
bool polylineDescriptor::polylineControlPoint::saveToXML(IO::XML::xmlNode* parent, const wstring& name) const
{
    if (parent == nullptr) return false;
    xmlElement e(name);
    // The mesh index has 64 bits and goes out as decimal text, which readDecimal takes back
    // without loss.
    e.setAttribute(u"MESH", decimal(meshIndex));
    e.setAttribute(u"X", position.x);
    e.setAttribute(u"Y", position.y);
    e.setAttribute(u"Z", position.z);
    e.setAttribute(u"FACE", faceIndex);
    e.setAttribute(u"TAG", tag);
    e.setAttribute(u"FLAGS", pointFlags.getMask());
    return e.connect(parent, true) != nullptr;
}

// Reads into a local point and assigns it only when all seven attributes were good, so a failed
// read leaves this point unchanged. Coordinates that parse but are infinite or NaN are refused
// too.
bool polylineDescriptor::polylineControlPoint::openFromXML(IO::XML::xmlElement& element)
{
    polylineControlPoint p;
    int bits = 0;
    if (!readDecimal(element, u"MESH", p.meshIndex) || !element.queryFloatValue(u"X", p.position.x) ||
        !element.queryFloatValue(u"Y", p.position.y) || !element.queryFloatValue(u"Z", p.position.z) ||
        !element.queryUnsignedIntValue(u"FACE", p.faceIndex) || !element.queryUnsignedIntValue(u"TAG", p.tag) ||
        !element.queryIntValue(u"FLAGS", bits) || !finite(p.position))
        return false;
    p.pointFlags.setMask(bits);
    *this = p;
    return true;
}

// --- polyline ----------------------------------------------------------------

polylineDescriptor::polylineDescriptor(const polylineDescriptor& o)
    : controlPoints(o.controlPoints), values(o.values), currentControlPoint(o.currentControlPoint)
{
}

polylineDescriptor& polylineDescriptor::operator=(const polylineDescriptor& o)
{
    if (this == &o) return *this;
    controlPoints = o.controlPoints;
    values = o.values;
    // Only the value of the field is taken over, through setValue, as clear and openFromXML do.
    currentControlPoint.setValue(o.currentControlPoint.cV());
    return *this;
}

bool polylineDescriptor::saveToXML(const std::string& path) const { return saveToXML(wide(path)); }

bool polylineDescriptor::saveToXML(const wstring& path) const
{
    IO::XML::xmlDocument doc;
    // The document acts as the parent node, so the polyline becomes its root element. Nothing is
    // written to disk when building the tree fails.
    return saveToXML(&doc, wstring(u"POLYLINE")) && doc.writeToFile(path);
}

bool polylineDescriptor::saveToXML(IO::XML::xmlNode* parent, const std::string& name) const
{
    return saveToXML(parent, wide(name));
}

bool polylineDescriptor::saveToXML(IO::XML::xmlNode* parent, const wstring& name) const
{
    if (parent == nullptr) return false;
    // The temporary element ends with this statement; the attribute and the children below must go
    // to the element that connect returns.
    xmlElement* e = xmlElement(name).connect(parent, true);
    if (e == nullptr) return false;
    e->setAttribute(u"CURRENT", currentControlPoint.cV());
    bool ok = true;
    // The save stands before "&& ok" so that it still runs after an earlier failure: the remaining
    // points are written and the result stays false.
    for (const auto& p : controlPoints) ok = p.saveToXML(e, wstring(u"CP")) && ok;
    for (std::uint64_t v : values) {
        xmlElement ve(u"VALUE");
        ve.setAttribute(u"V", decimal(v));
        ok = ve.connect(e, true) != nullptr && ok;
    }
    return ok;
}

bool polylineDescriptor::openFromXML(const std::string& path) { return openFromXML(wide(path)); }

bool polylineDescriptor::openFromXML(const wstring& path)
{
    IO::XML::xmlDocument doc;
    if (!doc.readFromFile(path)) return false;
    xmlElement* root = doc.getRootElement();
    // The root name is checked only for files. The element overload accepts any name, because a
    // nested polyline is saved under a name its caller chooses.
    if (root == nullptr || root->getValueW() != u"POLYLINE") return false;
    return openFromXML(*root);
}

bool polylineDescriptor::openFromXML(IO::XML::xmlElement& element)
{
    std::vector<polylineControlPoint> points;
    std::vector<std::uint64_t> vals;
    unsigned int current = 0;
    // A missing CURRENT is accepted and gives 0; one that is present but unreadable fails the
    // whole read.
    if (element.isAttribute(u"CURRENT") && !element.queryUnsignedIntValue(u"CURRENT", current)) return false;
    for (int i = 0; i < element.getSlavesCount(); ++i) {
        auto* child = dynamic_cast<xmlElement*>(element.getSlaveAtIndex(i));
        // Children that are not elements are skipped, and so are elements with names other than CP
        // and VALUE. A bad CP or VALUE, however, ends the read.
        if (child == nullptr) continue;
        if (child->getValueW() == u"CP") {
            polylineControlPoint p;
            if (!p.openFromXML(*child)) return false;
            points.push_back(p);
        } else if (child->getValueW() == u"VALUE") {
            std::uint64_t v = 0;
            if (!readDecimal(*child, u"V", v)) return false;
            vals.push_back(v);
        }
    }
    // Nothing can fail from here on, so the three members change together.
    controlPoints = std::move(points);
    values = std::move(vals);
    currentControlPoint.setValue(current);
    return true;
}

void polylineDescriptor::clear()
{
    controlPoints.clear();
    values.clear();
    currentControlPoint.setValue(0u);
}

void polylineDescriptor::refine(float maxLength, bool closed)
{
    // The negated comparison also turns away NaN, for which every ordering test is false.
    if (!(maxLength > 0) || !std::isfinite(maxLength) || controlPoints.size() < 2) return;
    const std::size_t n = controlPoints.size();
    // An open line of n points has n - 1 segments; a closed one has one more, from the last point
    // back to the first.
    const std::size_t segments = closed ? n : n - 1;
    std::vector<polylineControlPoint> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(controlPoints[i]);
        // The last point of an open line starts no segment, so it is only copied.
        if (i >= segments) continue;
        const polylineControlPoint& a = controlPoints[i];
        const polylineControlPoint& b = controlPoints[(i + 1) % n];
        const float len = a.position.distance(b.position);
        if (!(len > maxLength)) continue;
        // Rounding up keeps each piece within maxLength: a length of 10 with maxLength 4 gives
        // ceil(2.5) = 3 pieces, so two points go in, at t = 1/3 and 2/3, about 3.33 apart.
        const auto pieces = std::size_t(std::ceil(double(len) / double(maxLength)));
        for (std::size_t k = 1; k < pieces; ++k) {
            const float t = float(k) / float(pieces);
            polylineControlPoint p(a.position + (b.position - a.position) * t, polylineControlPoint::invalidFace, 0);
            p.meshIndex = a.meshIndex;
            out.push_back(p);
        }
    }
    controlPoints = std::move(out);
}

// Moves the positions only; mesh, face, tag and flags stay as they are.
void polylineDescriptor::transform(const MATH::matrix4<float>& m)
{
    for (auto& p : controlPoints) p.position = m.transformPoint(p.position);
}

// A position with an infinite or NaN coordinate is refused as well, the same rule openFromXML
// applies.
bool polylineDescriptor::updateControlPoint(ulong32 index, const MATH::point3<float>& position)
{
    if (index >= controlPoints.size() || !finite(position)) return false;
    controlPoints[index].position = position;
    return true;
}

MATH::axisAlignedBox3<float> polylineDescriptor::computeAxisAlignedBox3f() const
{
    MATH::axisAlignedBox3<float> box;
    for (const auto& p : controlPoints) box.add(p.position);
    return box;
}

bool polylineDescriptor::exportToSpline(polylineDescriptor& out, float step, bool closed, bool splinePointsOnly) const
{
    if (!(step > 0) || !std::isfinite(step)) return false;
    // Pointers into controlPoints, valid because that vector is not changed until the result is
    // complete.
    std::vector<const polylineControlPoint*> cps;
    for (const auto& p : controlPoints)
        if (!splinePointsOnly || p.isSplineControlPoint()) cps.push_back(&p);
    const std::size_t n = cps.size();
    if (n < 2) return false;
    // Gives the neighbours that the first and last spans need beyond the ends. A closed line wraps
    // round: with n = 4, index -1 becomes (-1 + 4) % 4 = 3 and index 5 becomes 1; the added n is
    // needed because % keeps the sign of a negative index. An open line repeats its end point
    // instead.
    auto at = [&](std::ptrdiff_t i) -> const point3f& {
        if (closed) return cps[std::size_t((i % std::ptrdiff_t(n) + std::ptrdiff_t(n)) % std::ptrdiff_t(n))]->position;
        return cps[std::size_t(std::clamp<std::ptrdiff_t>(i, 0, std::ptrdiff_t(n) - 1))]->position;
    };
    polylineDescriptor result;
    const std::size_t spans = closed ? n : n - 1;
    for (std::size_t s = 0; s < spans; ++s) {
        const auto i = std::ptrdiff_t(s);
        // Control points are copied whole, keeping face, tag and other flags, and gain the spline
        // flag. The samples between them lack it, so a later export with splinePointsOnly starts
        // again from the same control points.
        polylineControlPoint start = *cps[s];
        start.pointFlags.addFlag(polylineControlPoint::splineFlag);
        result.controlPoints.push_back(start);
        const float len = at(i).distance(at(i + 1));
        // The count comes from the straight distance between the two points: 5 with a step of 2
        // gives 3 pieces, hence two samples between them. Coincident points give one piece and no
        // samples.
        const auto pieces = std::max<std::size_t>(1, std::size_t(std::ceil(double(len) / double(step))));
        for (std::size_t k = 1; k < pieces; ++k) {
            polylineControlPoint p(catmullRom(at(i - 1), at(i), at(i + 1), at(i + 2), float(k) / float(pieces)),
                                   polylineControlPoint::invalidFace, 0);
            p.meshIndex = cps[s]->meshIndex;
            result.controlPoints.push_back(p);
        }
    }
    // Each span adds its start but not its end. A closed curve ends at the first point, which is
    // already there; an open one still lacks its last point.
    if (!closed) {
        polylineControlPoint last = *cps[n - 1];
        last.pointFlags.addFlag(polylineControlPoint::splineFlag);
        result.controlPoints.push_back(last);
    }
    result.values = values;
    // Assigned last, so `out` may be this polyline itself.
    out = result;
    return true;
}

void polylineDescriptor::setMeshIndexToAllCP(std::uint64_t meshIndex)
{
    for (auto& p : controlPoints) p.meshIndex = meshIndex;
}

// The current control point is left out: polylines that differ only in it are equal.
bool polylineDescriptor::operator!=(const polylineDescriptor& o) const
{
    return controlPoints != o.controlPoints || values != o.values;
}

// --- undo records --------------------------------------------------------------

polylineUndoRedoRecord::polylineUndoRedoRecord(const polylineDescriptor& polyline,
                                               const SYSTEM::sharedPointer<SYSTEM::delegate>& undo,
                                               const SYSTEM::sharedPointer<SYSTEM::delegate>& redo)
    : undoRedoRecordBase(undo, redo), polyline_(polyline)
{
}

polylineUndoRedoRecord& polylineUndoRedoRecord::operator=(const polylineUndoRedoRecord& o)
{
    undoRedoRecordBase::operator=(o);
    polyline_ = o.polyline_;
    return *this;
}

// Undo and redo pass the same stored polyline and differ only in the delegate they call. The
// address points into this record, so it is good only while the record lives. Without a delegate
// nothing happens.
void polylineUndoRedoRecord::undo()
{
    if (undoDelegate) undoDelegate->invoke(SYSTEM::toArgument(&polyline_));
}

void polylineUndoRedoRecord::redo()
{
    if (redoDelegate) redoDelegate->invoke(SYSTEM::toArgument(&polyline_));
}

// Counts what the record occupies: sizeof covers the polyline object, and the vectors' heap blocks
// are added by capacity, not size, since reserved room takes memory too.
ulong32 polylineUndoRedoRecord::getNumBytes() const
{
    return ulong32(sizeof(*this) + polyline_.controlPoints.capacity() * sizeof(polylineDescriptor::polylineControlPoint) +
                   polyline_.values.capacity() * sizeof(std::uint64_t));
}

polylineArrayUndoRedoRecord::polylineArrayUndoRedoRecord(const std::vector<polylineDescriptor>& polylines,
                                                         const SYSTEM::sharedPointer<SYSTEM::delegate>& undo,
                                                         const SYSTEM::sharedPointer<SYSTEM::delegate>& redo)
    : undoRedoRecordBase(undo, redo), polylines_(polylines)
{
}

polylineArrayUndoRedoRecord& polylineArrayUndoRedoRecord::operator=(const polylineArrayUndoRedoRecord& o)
{
    undoRedoRecordBase::operator=(o);
    polylines_ = o.polylines_;
    return *this;
}

// The delegate gets the address of the whole vector, not of one polyline, so it must convert its
// argument to that type.
void polylineArrayUndoRedoRecord::undo()
{
    if (undoDelegate) undoDelegate->invoke(SYSTEM::toArgument(&polylines_));
}

void polylineArrayUndoRedoRecord::redo()
{
    if (redoDelegate) redoDelegate->invoke(SYSTEM::toArgument(&polylines_));
}

// Two levels of heap memory: the block holding the descriptors, then the points and values that
// each descriptor owns.
ulong32 polylineArrayUndoRedoRecord::getNumBytes() const
{
    std::size_t bytes = sizeof(*this) + polylines_.capacity() * sizeof(polylineDescriptor);
    for (const auto& p : polylines_)
        bytes += p.controlPoints.capacity() * sizeof(polylineDescriptor::polylineControlPoint) +
                 p.values.capacity() * sizeof(std::uint64_t);
    return ulong32(bytes);
}

} // namespace NUX::MESH::EDITING::MODIFIER
