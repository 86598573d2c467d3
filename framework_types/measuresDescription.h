// The free measures of a model set: named measuring lines drawn on the
// arches. XML form: an element of the caller's name holding one "Measure"
// per item in order, with the attribute "Name" and the line as the child
// "Polyline" (the engine's polyline form).
#pragma once

#include "engine_types/mesh/polylineDescriptor.h"
#include "platform/os/osTypes.h"

#include <string>
#include <vector>

namespace NUX::IO::XML {
class xmlNode;
class xmlElement;
} // namespace NUX::IO::XML

class measuresDescription {
public:
    class measureItem {
    public:
        measureItem() = default;
        measureItem(const measureItem&) = default;
        measureItem& operator=(const measureItem& other);
        virtual ~measureItem() = default;

        // Adds under parent an element named name with "Name" and the child
        // "Polyline". False when parent is null.
        virtual bool saveToXML(NUX::IO::XML::xmlNode* parent, const std::string& name) const;
        // All or nothing: false (item unchanged) without "Name" or with a
        // polyline that cannot be read.
        virtual bool openFromXML(NUX::IO::XML::xmlElement& element);

        bool operator==(const measureItem& o) const { return name == o.name && polyline == o.polyline; }

        NUX::wstring name;
        NUX::MESH::EDITING::MODIFIER::polylineDescriptor polyline;
    };

    measuresDescription() = default;
    measuresDescription(const measuresDescription&) = default;
    measuresDescription& operator=(const measuresDescription&) = default;
    virtual ~measuresDescription() = default;

    virtual void onNew() { clear(); }
    virtual void clear() { items.clear(); }
    // Writes nothing and returns true when there is no item.
    virtual bool saveToXML(NUX::IO::XML::xmlNode* parent, const std::string& name) const;
    // Replaces the items by the element's "Measure" children; a child that
    // cannot be read is skipped and makes the result false.
    virtual bool openFromXML(NUX::IO::XML::xmlElement& element);

    void transform(const NUX::MATH::matrix4<float>& m);
    bool operator==(const measuresDescription& o) const { return items == o.items; }

    std::vector<measureItem> items;
};
