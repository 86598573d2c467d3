#include "setup/setupDescriptor.h"

#include "engine_types/io/xmlNode.h"

#include <cstdio>

using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;

namespace {
const char* const segmentationName = "toothSegmentation";
}

setupDescriptor::setupDescriptor() = default;

setupDescriptor::setupDescriptor(const setupDescriptor& other)
{
    *this = other;
}

setupDescriptor& setupDescriptor::operator=(const setupDescriptor& other)
{
    if (this == &other)
        return *this;
    std::vector<NUX::wstring> dropped;
    other.segmentation.cloneTo(&segmentation, dropped);
    toothIds = other.toothIds;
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

bool setupDescriptor::saveToXML(unsigned int jaw, xmlNode* parent, const NUX::wstring& folder,
                                const std::string& name, NUX::SYSTEM::callBack* progress)
{
    if (parent == nullptr)
        return false;
    xmlElement element(name);
    if (stored_) {
        for (int i = 0; i < stored_->getAttributesCount(); ++i) {
            const auto& attribute = stored_->getAttributeAtIndex(i);
            element.setAttribute(attribute.getNameW(), attribute.getValueW());
        }
    }
    xmlElement* written = element.connect(parent, true);
    if (written == nullptr)
        return false;
    const bool ok = segmentation.saveToXML(static_cast<int>(jaw), written, folder);
    if (stored_) {
        for (int i = 0; i < stored_->getSlavesCount(); ++i) {
            xmlNode* child = stored_->getSlaveAtIndex(i);
            if (child->getType() == NUX::IO::XML::XML_NODE_ELEMENT)
                static_cast<xmlElement*>(child)->connect(written, true);
        }
    }
    bool alignersOk = true;
    for (auto* record : alignerRecords())
        alignersOk = record->saveToXML(jaw, written, folder, progress) && alignersOk;
    if (!ok)
        std::printf("setupDescriptor::saveToXML: the segmentation of jaw %u could not be written\n", jaw);
    return ok && alignersOk;
}

bool setupDescriptor::openFromXML(const xmlElement& element)
{
    clear();
    segmentation.openFromXML(const_cast<xmlElement*>(&element), toothIds);
    xmlElement copy;
    element.cloneTo(copy);
    for (auto* record : alignerRecords())
        record->openFromXML(copy);
    auto rest = std::make_unique<xmlElement>(element.getValueW());
    for (int i = 0; i < element.getAttributesCount(); ++i) {
        const auto& attribute = element.getAttributeAtIndex(i);
        rest->setAttribute(attribute.getNameW(), attribute.getValueW());
    }
    // Everything but the segmentation and the aligner records' own elements
    // is kept as read.
    for (int i = 0; i < element.getSlavesCount(); ++i) {
        const xmlNode* child = element.getSlaveAtIndex(i);
        if (child->getType() != NUX::IO::XML::XML_NODE_ELEMENT || child->getValue() == segmentationName)
            continue;
        bool record = false;
        for (const auto* r : alignerRecords())
            record |= child->getValue() == r->getElementName();
        if (!record)
            const_cast<xmlElement*>(static_cast<const xmlElement*>(child))->connect(rest.get(), true);
    }
    if (rest->getSlavesCount() > 0 || rest->getAttributesCount() > 0)
        stored_ = std::move(rest);
    return true;
}

void setupDescriptor::cloneTo(setupDescriptor& target, std::vector<NUX::wstring>& files) const
{
    if (&target == this)
        return;
    segmentation.cloneTo(&target.segmentation, files);
    target.toothIds = toothIds;
    target.stored_.reset();
    if (stored_) {
        target.stored_ = std::make_unique<xmlElement>();
        stored_->cloneTo(*target.stored_);
    }
}

void setupDescriptor::clear()
{
    segmentation.clear();
    toothIds.clear();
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
    if (stored_)
        return false;
    auto present = [](const modelDataBase& list) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[static_cast<int>(i)].fn() > 0 || !list.getFileName(i).empty())
                return true;
        return false;
    };
    const toothSegmentationDescriptor defaults;
    const toothSegmentationDescriptor& s = segmentation;
    for (int i = 0; i < toothSegmentationDescriptor::toothCount; ++i) {
        if (!s.userOutlines[i].controlPoints.empty() || !s.cutOutlines[i].controlPoints.empty() ||
            s.localOrigo[i] != defaults.localOrigo[i] || s.rotationCenters[i].isComputed() ||
            s.dimensions[i].isValid() || s.roots[i].Type != rootDescriptor::ROOT_FROM_CROWN ||
            present(s.roots[i].rootModel))
            return false;
    }
    return s.trimLineManager.polylines.empty() && s.cycles.empty() && !present(s.teeth) && !present(s.toothRoots) &&
           !present(s.extractionPlugs) && !present(s.gingiva);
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
