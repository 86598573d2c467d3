// polylineDescriptor: a polyline of control points lying on meshes (tooth
// outlines, trim, margin and measuring lines), kept by value, with its XML
// form and the two undo records that restore polylines.
//
// XML form: an element of the given name with the attribute "CURRENT" (the
// current control point) holding, in order, one "CP" element per control
// point, attributes "MESH" (decimal 64-bit), "X", "Y", "Z", "FACE", "TAG",
// "FLAGS", then one "VALUE" element per 64-bit value, attribute "V". The file
// form is a document whose root element "POLYLINE" has that form. Reading is
// all or nothing: on false the polyline keeps what it held.
#pragma once

#include "engine_types/math/boundingVolume.h"
#include "engine_types/math/matrix.h"
#include "engine_types/math/point.h"
#include "engine_types/system/fieldBase.h"
#include "engine_types/system/flags.h"
#include "engine_types/system/undoRedoStack.h"
#include "platform/os/osTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NUX::IO::XML {
class xmlNode;
class xmlElement;
} // namespace NUX::IO::XML

namespace NUX::MESH::EDITING::MODIFIER {

class polylineDescriptor {
public:
    // One control point: the mesh it lies on, where, the face of that mesh
    // under it (invalidFace when unknown) and a caller's tag.
    class polylineControlPoint {
    public:
        static constexpr unsigned int invalidFace = 0xFFFFFFFFu;
        static constexpr int splineFlag = 1;

        polylineControlPoint() = default;
        polylineControlPoint(const MATH::point3<float>& p, unsigned int face, unsigned int tag_)
            : position(p), faceIndex(face), tag(tag_)
        {
        }
        polylineControlPoint(const polylineControlPoint& o);
        polylineControlPoint& operator=(const polylineControlPoint& o);
        virtual ~polylineControlPoint() = default;

        bool saveToXML(IO::XML::xmlNode* parent, const std::string& name) const;
        virtual bool saveToXML(IO::XML::xmlNode* parent, const wstring& name) const;
        virtual bool openFromXML(IO::XML::xmlElement& element);

        bool isSplineControlPoint() const { return pointFlags.isSet(splineFlag); }
        bool operator==(const polylineControlPoint& o) const;

        std::uint64_t meshIndex = 0;
        MATH::point3<float> position;
        unsigned int faceIndex = invalidFace;
        unsigned int tag = 0;
        SYSTEM::flags<int> pointFlags;
    };

    polylineDescriptor() = default;
    polylineDescriptor(const polylineDescriptor& o);
    polylineDescriptor& operator=(const polylineDescriptor& o);
    virtual ~polylineDescriptor() = default;

    bool saveToXML(const std::string& path) const;
    virtual bool saveToXML(const wstring& path) const;
    bool saveToXML(IO::XML::xmlNode* parent, const std::string& name) const;
    virtual bool saveToXML(IO::XML::xmlNode* parent, const wstring& name) const;
    bool openFromXML(const std::string& path);
    virtual bool openFromXML(const wstring& path);
    virtual bool openFromXML(IO::XML::xmlElement& element);

    // Removes every point and value; the current point becomes 0.
    void clear();
    // Inserts evenly spaced points into every segment longer than maxLength
    // (the closing segment too when `closed`). Inserted points take the mesh
    // of the segment's start, no face, no tag, no flags. Nothing happens for
    // a maxLength that is not a positive number.
    void refine(float maxLength, bool closed);
    void transform(const MATH::matrix4<float>& m);
    // Moves point `index`; false when there is no such point.
    bool updateControlPoint(ulong32 index, const MATH::point3<float>& position);
    MATH::axisAlignedBox3<float> computeAxisAlignedBox3f() const;
    // Samples a Catmull-Rom spline through the control points (only those
    // flagged as spline points when `splinePointsOnly`) at spacing at most
    // `step` into `out`, closed when `closed`. Samples take the mesh of the
    // span's start; the control points themselves are flagged spline points.
    // False (out untouched) with fewer than two points or a step that is not
    // a positive number.
    bool exportToSpline(polylineDescriptor& out, float step, bool closed, bool splinePointsOnly) const;
    void setMeshIndexToAllCP(std::uint64_t meshIndex);

    bool operator!=(const polylineDescriptor& o) const;
    bool operator==(const polylineDescriptor& o) const { return !(*this != o); }

    std::vector<polylineControlPoint> controlPoints;
    std::vector<std::uint64_t> values;
    // The current control point, read and written by the point modifiers.
    SYSTEM::fieldBase<unsigned int> currentControlPoint;
};

// Restores one polyline: undo and redo hand the stored polyline's address to
// their delegates.
class polylineUndoRedoRecord : public SYSTEM::undoRedoRecordBase {
public:
    polylineUndoRedoRecord(const polylineDescriptor& polyline, const SYSTEM::sharedPointer<SYSTEM::delegate>& undo,
                           const SYSTEM::sharedPointer<SYSTEM::delegate>& redo);
    polylineUndoRedoRecord(const polylineUndoRedoRecord&) = default;
    polylineUndoRedoRecord& operator=(const polylineUndoRedoRecord& o);
    ~polylineUndoRedoRecord() override = default;

    void undo() override;
    void redo() override;
    ulong32 getNumBytes() const override;

    polylineDescriptor* getPolyline() { return &polyline_; }

private:
    polylineDescriptor polyline_;
};

// Restores a set of polylines: the delegates receive the vector's address.
class polylineArrayUndoRedoRecord : public SYSTEM::undoRedoRecordBase {
public:
    polylineArrayUndoRedoRecord(const std::vector<polylineDescriptor>& polylines,
                                const SYSTEM::sharedPointer<SYSTEM::delegate>& undo,
                                const SYSTEM::sharedPointer<SYSTEM::delegate>& redo);
    polylineArrayUndoRedoRecord(const polylineArrayUndoRedoRecord&) = default;
    polylineArrayUndoRedoRecord& operator=(const polylineArrayUndoRedoRecord& o);
    ~polylineArrayUndoRedoRecord() override = default;

    void undo() override;
    void redo() override;
    ulong32 getNumBytes() const override;

    // Polyline `index`, or null past the end.
    polylineDescriptor* getPolyline(std::uint64_t index)
    {
        return index < polylines_.size() ? &polylines_[std::size_t(index)] : nullptr;
    }
    std::vector<polylineDescriptor>& getPolylines() { return polylines_; }

private:
    std::vector<polylineDescriptor> polylines_;
};

} // namespace NUX::MESH::EDITING::MODIFIER
