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
    aligner = other.aligner;
    bracketTemplate = other.bracketTemplate;
    jigTemplate = other.jigTemplate;
    return *this;
}

setupDescriptor::~setupDescriptor() = default;

bool setupDescriptor::saveToXML(unsigned int jaw, NUX::IO::XML::xmlNode* parent, const NUX::wstring& folder,
                                const std::string& name, NUX::SYSTEM::callBack* progress) const
{
    if (parent == nullptr)
        return true;
    xmlElement element(name);
    if (stored_) {
        stored_->cloneTo(element);
        element.setValue(name);
    }
    xmlElement* saved = element.connect(parent, true);
    for (auto* record : alignerRecords())
        record->saveToXML(jaw, saved, folder, progress);
    return true;
}

bool setupDescriptor::openFromXML(const xmlElement& element)
{
    clear();
    xmlElement copy;
    element.cloneTo(copy);
    auto kept = std::make_unique<xmlElement>(copy.getValueW());
    for (int i = 0; i < copy.getAttributesCount(); ++i)
        kept->setAttribute(copy.getAttributeAtIndex(i).getNameW(), copy.getAttributeAtIndex(i).getValueW());
    for (auto* record : alignerRecords())
        record->openFromXML(copy);
    // Everything but the aligner records' own elements is kept as read.
    for (int i = 0; i < copy.getSlavesCount(); ++i) {
        NUX::IO::XML::xmlNode* child = copy.getSlaveAtIndex(i);
        if (auto* e = dynamic_cast<xmlElement*>(child)) {
            bool record = false;
            for (const auto* r : alignerRecords())
                record |= e->getValue() == r->getElementName();
            if (!record)
                e->connect(kept.get(), true);
        } else if (auto* text = dynamic_cast<NUX::IO::XML::xmlText*>(child)) {
            text->connect(kept.get(), true);
        } else if (auto* comment = dynamic_cast<NUX::IO::XML::xmlComment*>(child)) {
            comment->connect(kept.get(), true);
        }
    }
    if (kept->getSlavesCount() > 0 || kept->getAttributesCount() > 0)
        stored_ = std::move(kept);
    return true;
}

void setupDescriptor::cloneTo(setupDescriptor& target, std::vector<NUX::wstring>&) const
{
    target = *this;
}

void setupDescriptor::clear()
{
    stored_.reset();
    for (auto* record : alignerRecords())
        record->clear();
}

bool setupDescriptor::isEmpty() const
{
    for (const auto* record : alignerRecords()) {
        if (!record->TrimLine.controlPoints.empty() || !record->SeedLine.controlPoints.empty() || record->isValid())
            return false;
        for (const NUX::wstring& name : record->models.fileNames)
            if (!name.empty())
                return false;
    }
    return !stored_;
}

bool setupDescriptor::needToLoad()
{
    for (auto* record : alignerRecords())
        if (record->needToLoad())
            return true;
    return false;
}

bool setupDescriptor::loadModels(applicationInterface* application, const NUX::wstring& folder, bool force,
                                 NUX::SYSTEM::callBack* progress)
{
    bool ok = true;
    for (auto* record : alignerRecords()) {
        if (force)
            record->models.unLoad();
        if (!record->load(application, folder, progress))
            ok = false;
    }
    return ok;
}
