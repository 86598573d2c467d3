// Everything kept for one jaw of one model set: the tooth segmentation, the
// virtual setup, the time line and the three clear-aligner records. The case
// record holds it as the element "Setup" of the jaw's mesh element.
//
// The parts are built by their own components; until a part is present here,
// its content read from a record is kept as read and written back unchanged,
// so opening and saving a case never loses what another version stored. The
// three aligner records are held (their elements are read into them and
// written from them, after the kept content).
#pragma once

#include "clear_aligner/clearAlignerDescriptor.h"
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
class applicationInterface;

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
    // True while a part still has model files to load.
    bool needToLoad();
    // Loads the parts' model files from folder; with force every named
    // file, otherwise only those not loaded yet. False when one cannot be read.
    bool loadModels(applicationInterface* application, const NUX::wstring& folder, bool force,
                    NUX::SYSTEM::callBack* progress);

    // The aligner records: shells, bracket templates, jig templates. Saving
    // names the files of their result meshes.
    mutable NUX::CLEAR_ALIGNER::clearAlignerDescriptor aligner;
    mutable NUX::CLEAR_ALIGNER::clearAlignerBracketTemplateDescriptor bracketTemplate;
    mutable NUX::CLEAR_ALIGNER::clearAlignerJigTemplateDescriptor jigTemplate;

private:
    std::vector<NUX::CLEAR_ALIGNER::clearAlignerDescriptor*> alignerRecords() const
    {
        return {&aligner, &bracketTemplate, &jigTemplate};
    }

    // Content of the parts not built yet, as read (children and attributes of
    // the "Setup" element); null when there is none.
    std::unique_ptr<NUX::IO::XML::xmlElement> stored_;
};
