// The sections of a model set: named cut lines through the arches, kept by
// key. XML form: an element of the caller's name holding one "Section" per
// item in key order, with the attributes "Key", "Name", "Value0", "Value1"
// and the item's line as the child "Polyline" (the engine's polyline form).
#pragma once

#include "engine_types/mesh/polylineDescriptor.h"
#include "platform/os/osTypes.h"

#include <cstdint>
#include <map>
#include <string>

namespace NUX::IO::XML {
class xmlNode;
class xmlElement;
} // namespace NUX::IO::XML

namespace NUX::COMMON {

class sectionDescriptor {
public:
    class sectionItem {
    public:
        sectionItem() = default;
        sectionItem(const sectionItem&) = default;
        sectionItem& operator=(const sectionItem& other);

        virtual void cloneTo(sectionItem* target) const;
        // Adds under parent an element named name with "Name", "Value0",
        // "Value1" and the child "Polyline". False when parent is null.
        virtual bool saveToXML(IO::XML::xmlNode* parent, const std::string& name) const;
        // All or nothing: false (item unchanged) when "Name" is missing, a
        // value is malformed or the polyline cannot be read.
        virtual bool openFromXML(IO::XML::xmlElement& element);

        bool operator==(const sectionItem& o) const
        {
            return name == o.name && value0 == o.value0 && value1 == o.value1 && polyline == o.polyline;
        }

        wstring name;
        std::int32_t value0 = 0;
        std::int32_t value1 = 0;
        MESH::EDITING::MODIFIER::polylineDescriptor polyline;
    };

    sectionDescriptor() = default;
    sectionDescriptor(const sectionDescriptor&) = default;
    sectionDescriptor& operator=(const sectionDescriptor&) = default;
    virtual ~sectionDescriptor() = default;

    virtual void onNew() { clear(); }
    virtual void clear() { items.clear(); }
    virtual void cloneTo(sectionDescriptor* target) const;
    // Writes nothing and returns true when there is no item.
    virtual bool saveToXML(IO::XML::xmlNode* parent, const std::string& name) const;
    // Replaces the items by the element's "Section" children; a child that
    // cannot be read (or repeats a key) is skipped and makes the result false.
    virtual bool openFromXML(IO::XML::xmlElement& element);

    // Applies the matrix to every item's line.
    void transform(const MATH::matrix4<float>& m);
    bool operator==(const sectionDescriptor& o) const { return items == o.items; }

    std::map<std::uint32_t, sectionItem> items;
};

} // namespace NUX::COMMON
