// Everything kept for one jaw of one model set: the tooth segmentation, the
// virtual setup, the time line and the three clear-aligner records. The case
// record holds it as the element "Setup" of the jaw's mesh element; the
// segmentation is its child "toothSegmentation" with the mesh files beside
// the record.
//
// Written in this order: the segmentation, the virtual setup ("VirtualSetup"),
// the time line ("TimeLineDescriptor"), content this version does not know,
// then the three aligner records. Content of other parts read from a record
// is kept as read and written back unchanged, so opening and saving a case
// never loses what another version stored. The files that kept content names
// (an attribute whose name contains "file", any case, naming a file of the
// case folder) go with it: read into memory by loadModels, written beside
// the record by saveToXML, or, when not read, provided from the folder the
// case was read from. The three aligner records are held (their elements are
// read into them and written from them, after the kept content).
#pragma once

#include "clear_aligner/clearAlignerDescriptor.h"
#include "platform/os/osTypes.h"
#include "segmentation/toothSegmentationDescriptor.h"
#include "setup/timeLineDescriptor.h"
#include "setup/virtualSetupDescriptor.h"

#include <memory>
#include <string>
#include <utility>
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

    // Creates the child `name` under parent and writes the parts into it:
    // the segmentation (its mesh files into folder), then the parts kept as
    // read. False when parent is null or a segmentation mesh file could not
    // be written.
    virtual bool saveToXML(unsigned int jaw, NUX::IO::XML::xmlNode* parent, const NUX::wstring& folder,
                           const std::string& name, NUX::SYSTEM::callBack* progress);
    // The same, the segmentation always (its files under new names, listed
    // in files), the other parts only when their flags are set: virtual
    // setup, time line, aligner, bracket template, jig template.
    virtual bool saveSelectedToXML(unsigned int jaw, NUX::IO::XML::xmlNode* parent, const NUX::wstring& folder,
                                   std::vector<NUX::wstring>& files, bool virtualSetupFlag, bool timeLineFlag,
                                   bool alignerFlag, bool bracketTemplateFlag, bool jigTemplateFlag,
                                   const std::string& name, NUX::SYSTEM::callBack* progress);
    // Clears, then reads the parts from the element (the segmentation from
    // its child "toothSegmentation", whose older tooth order also moves the
    // teeth of the virtual setup). Model files are loaded later by
    // loadModels / loadPart. An aligner record without a direction takes
    // the direction, lines and settings of the first one that has one.
    // Always true.
    virtual bool openFromXML(const NUX::IO::XML::xmlElement& element);

    // Copies every part into target (segmentation, kept content with its
    // files, the three aligner records with their models); files the
    // target's parts dropped go into the list.
    void cloneTo(setupDescriptor& target, std::vector<NUX::wstring>& files) const;
    // Clears every part.
    void clear();
    // True when no part holds anything.
    bool isEmpty() const;
    // True while a part still has model files to load.
    bool needToLoad();
    // Loads the parts' model files from folder: the segmentation of the jaw,
    // the aligner records' models and the files the kept content names;
    // with force every named file, otherwise only those not loaded yet.
    // False when a named aligner model cannot be read (the segmentation
    // reports nothing; a jaw with missing files stays incomplete).
    bool loadModels(applicationInterface* application, const NUX::wstring& folder, unsigned int jaw, bool force,
                    NUX::SYSTEM::callBack* progress);
    // The model files of one part: 0 the segmentation (then every layer's
    // tooth models rebuilt), 1 the time line, 2 to 4 the aligner records.
    void loadPart(applicationInterface* application, const NUX::wstring& folder, unsigned int jaw, int part,
                  float progressShare, NUX::SYSTEM::callBack* progress);
    // The files the kept content names that exist in folder.
    std::vector<NUX::wstring> keptFileNames(const NUX::wstring& folder) const;

    // The aligner records: shells, bracket templates, jig templates. Saving
    // names the files of their result meshes.
    mutable NUX::CLEAR_ALIGNER::clearAlignerDescriptor aligner;
    mutable NUX::CLEAR_ALIGNER::clearAlignerBracketTemplateDescriptor bracketTemplate;
    mutable NUX::CLEAR_ALIGNER::clearAlignerJigTemplateDescriptor jigTemplate;

    toothSegmentationDescriptor segmentation;
    virtualSetupDescriptor virtualSetup;
    timeLineDescriptor timeLine;
    // The older "ToothId" order read with the segmentation; the virtual
    // setup's reader takes it.
    std::vector<int> toothIds;

private:
    std::vector<NUX::CLEAR_ALIGNER::clearAlignerDescriptor*> alignerRecords() const
    {
        return {&aligner, &bracketTemplate, &jigTemplate};
    }

    // Content of the parts not known here, as read (the children other than
    // "toothSegmentation", "VirtualSetup", "TimeLineDescriptor" and the
    // aligner records, and the attributes of the "Setup" element); null when
    // there is none.
    std::unique_ptr<NUX::IO::XML::xmlElement> stored_;
    // Files the kept content names, read into memory (name, bytes).
    std::vector<std::pair<NUX::wstring, std::string>> keptFiles_;

    // Every name the kept content gives in a file attribute.
    std::vector<NUX::wstring> keptNameCandidates() const;
    // The names of the files the built parts own.
    std::vector<NUX::wstring> ownFileNames() const;
    // Writes (or provides) the kept files into folder; false on a write
    // failure.
    bool saveKeptFiles(const NUX::wstring& folder) const;
    // Every aligner record without a direction takes the first direction's.
    void shareAlignerSettings();
};
