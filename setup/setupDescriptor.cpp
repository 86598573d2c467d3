#include "setup/setupDescriptor.h"

#include "engine_types/io/xmlNode.h"

using NUX::IO::XML::xmlElement;

setupDescriptor::setupDescriptor() = default;

setupDescriptor::setupDescriptor(const setupDescriptor& other)
{
    *this = other;
}

setupDescriptor& setupDescriptor::operator=(const setupDescriptor& other)
{
    if (this == &other)
        return *this;
    stored_.reset();
    if (other.stored_) {
        stored_ = std::make_unique<xmlElement>();
        other.stored_->cloneTo(*stored_);
    }
    return *this;
}

setupDescriptor::~setupDescriptor() = default;

bool setupDescriptor::saveToXML(unsigned int, NUX::IO::XML::xmlNode* parent, const NUX::wstring&,
                                const std::string& name, NUX::SYSTEM::callBack*) const
{
    if (parent == nullptr)
        return true;
    xmlElement element(name);
    if (stored_) {
        stored_->cloneTo(element);
        element.setValue(name);
    }
    element.connect(parent, true);
    return true;
}

bool setupDescriptor::openFromXML(const xmlElement& element)
{
    clear();
    if (element.getSlavesCount() > 0 || element.getAttributesCount() > 0)
    {
        stored_ = std::make_unique<xmlElement>();
        element.cloneTo(*stored_);
    }
    return true;
}

void setupDescriptor::cloneTo(setupDescriptor& target, std::vector<NUX::wstring>&) const
{
    target = *this;
}

void setupDescriptor::clear()
{
    stored_.reset();
}

bool setupDescriptor::isEmpty() const
{
    return !stored_;
}
