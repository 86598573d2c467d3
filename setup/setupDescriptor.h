// Everything kept for one jaw of one model set: the tooth segmentation, the
// virtual setup, the time line and the three clear-aligner records. The case
// record holds it as the element "Setup" of the jaw's mesh element.
//
// The parts are built by their own components; until a part is present here,
// its content read from a record is kept as read and written back unchanged,
// so opening and saving a case never loses what another version stored.
#pragma once

#include "platform/os/osTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace NUX::IO::XML {
class xmlElement;
class xmlNode;
} // namespace NUX::IO::XML
namespace NUX::SYSTEM {
class callBack;
}

class setupDescriptor {
public:
    setupDescriptor();
    setupDescriptor(const setupDescriptor& other);
    setupDescriptor& operator=(const setupDescriptor& other);
    virtual ~setupDescriptor();

    // Creates the child `name` under parent and writes the parts into it.
    // Always true.
    virtual bool saveToXML(unsigned int jaw, NUX::IO::XML::xmlNode* parent, const NUX::wstring& folder,
                           const std::string& name, NUX::SYSTEM::callBack* progress) const;
    // Clears, then reads the parts from the element. Always true.
    virtual bool openFromXML(const NUX::IO::XML::xmlElement& element);

    // Copies every part into target; files the parts write go into the list.
    void cloneTo(setupDescriptor& target, std::vector<NUX::wstring>& files) const;
    // Clears every part.
    void clear();
    // True when no part holds anything.
    bool isEmpty() const;

private:
    // Content of the parts not built yet, as read (children and attributes of
    // the "Setup" element); null when there is none.
    std::unique_ptr<NUX::IO::XML::xmlElement> stored_;
};
