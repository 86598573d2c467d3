// The case note: an ordered list of text lines, written under the case
// record as an element holding one "Line" child (attribute "Text") per line.
#pragma once

#include "platform/os/osTypes.h"

#include <string>
#include <vector>

namespace NUX::IO::XML {
class xmlNode;
class xmlElement;
} // namespace NUX::IO::XML

namespace NUX::COMMON {

class noteDescription {
public:
    class lineDescription {
    public:
        lineDescription() = default;
        explicit lineDescription(const wstring& t) : text(t) {}
        lineDescription(const lineDescription&) = default;
        lineDescription& operator=(const lineDescription&) = default;
        virtual ~lineDescription() = default;
        // Adds under parent an element named name holding the line's "Text".
        virtual bool saveToXML(IO::XML::xmlNode* parent, const std::string& name) const;
        // Reads "Text"; false when the attribute is missing (text kept).
        virtual bool openFromXML(IO::XML::xmlElement& element);

        wstring text;
    };

    noteDescription() = default;
    noteDescription(const noteDescription&) = default;
    noteDescription& operator=(const noteDescription&) = default;
    virtual ~noteDescription() = default;

    virtual void onNew() { clear(); }
    virtual void clear() { lines.clear(); }
    virtual void cloneTo(noteDescription* target) const;
    // Adds under parent an element named name with one "Line" per line.
    virtual bool saveToXML(IO::XML::xmlNode* parent, const std::string& name) const;
    // Replaces the lines by the element's "Line" children (other children are
    // skipped); false when a line has no "Text" (it is left out).
    virtual bool openFromXML(IO::XML::xmlElement& element);

    std::vector<lineDescription> lines;
};

} // namespace NUX::COMMON
