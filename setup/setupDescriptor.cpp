/*
 * Moves one jaw's parts between the case record, the model files beside it and memory. openFromXML
 * reads the segmentation first, since it fills the toothIds that the virtual setup's reader takes,
 * and gathers attributes and unclaimed child elements in stored_. loadModels or loadPart then
 * brings in the meshes, and the segmentation has to be loaded before the layers' tooth models are
 * rebuilt from it. loadModels also reads the files that stored_ names into keptFiles_, and
 * saveToXML writes the parts, stored_ and those files out again. Names owned by a built part are
 * left out of the kept files, so no file has two writers.
 */
#include "setup/setupDescriptor.h"

#include "engine_types/io/xmlNode.h"
#include "framework_types/caseSaveSession.h"
#include "platform/os/osFile.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;

namespace {
// openFromXML leaves this child out of the kept content; otherwise a save would write it twice,
// once from the segmentation and once from stored_.
const char* const segmentationName = "toothSegmentation";

// Puts one separator between folder and name: "case" and "a.stl" give "case/a.stl", while "case/"
// or "case\" is used as it stands. An empty folder gives the bare name, not "/a.stl", which would
// point at the root.
NUX::wstring joinPath(const NUX::wstring& folder, const NUX::wstring& name)
{
    // Has to come before back(), which is undefined on an empty string.
    if (folder.empty())
        return name;
    const char16_t last = folder.back();
    return (last == u'/' || last == u'\\') ? folder + name : folder + u"/" + name;
}
} // namespace

// The constructors and the destructor are defined here because the header only forward declares
// xmlElement, and destroying the unique_ptr in stored_ needs the complete type.
setupDescriptor::setupDescriptor() = default;

// Loads a single part without unloading anything first and without reading the kept files, which
// only loadModels does. It reports no failure, and progressShare reaches the segmentation alone. A
// part number outside 0 to 4 does nothing.
void setupDescriptor::loadPart(applicationInterface* application, const NUX::wstring& folder, unsigned int jaw,
                               int part, float progressShare, NUX::SYSTEM::callBack* progress)
{
    switch (part) {
    case 0:
        segmentation.load(application, folder, static_cast<int>(jaw), progressShare, progress);
        // The layers take their tooth models from the segmentation, so this has to follow its
        // load.
        virtualSetup.rebuildAllLayers(jaw, segmentation);
        break;
    case 1: timeLine.load(application, folder, progress); break;
    case 2: aligner.load(application, folder, progress); break;
    case 3: bracketTemplate.load(application, folder, progress); break;
    case 4: jigTemplate.load(application, folder, progress); break;
    default: break;
    }
}

// The members start out default-constructed and the assignment fills them. A new member therefore
// has to be added to operator=, and to cloneTo, which has its own list.
setupDescriptor::setupDescriptor(const setupDescriptor& other)
{
    *this = other;
}

setupDescriptor& setupDescriptor::operator=(const setupDescriptor& other)
{
    // Without this test stored_.reset() below would destroy the content that is about to be
    // cloned.
    if (this == &other)
        return *this;
    // The part copies report the file names the old content gave up; an assignment has nobody to
    // pass them to, so the list ends here. A caller that needs the names uses cloneTo.
    std::vector<NUX::wstring> dropped;
    other.segmentation.cloneTo(&segmentation, dropped);
    toothIds = other.toothIds;
    other.virtualSetup.copyTo(virtualSetup, dropped);
    timeLine = other.timeLine;
    // stored_ is owned by one object only, so the copy gets its own element tree, or null when the
    // other has none.
    stored_.reset();
    if (other.stored_) {
        stored_ = std::make_unique<xmlElement>();
        other.stored_->cloneTo(*stored_);
    }
    keptFiles_ = other.keptFiles_;
    aligner = other.aligner;
    bracketTemplate = other.bracketTemplate;
    jigTemplate = other.jigTemplate;
    return *this;
}

setupDescriptor::~setupDescriptor() = default;

// Writes every part even after an earlier one has failed and combines the results at the end, so
// one unwritable mesh does not keep the remaining parts out of the record.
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
    // The local element ends with this call, so the parts below go into the element that connect
    // returns.
    xmlElement* written = element.connect(parent, true);
    if (written == nullptr)
        return false;
    const bool ok = segmentation.saveToXML(static_cast<int>(jaw), written, folder);
    virtualSetup.saveAsChild(jaw, written, progress);
    const bool timeLineOk = timeLine.saveToXML(jaw, written, folder);
    if (stored_) {
        for (int i = 0; i < stored_->getSlavesCount(); ++i) {
            xmlNode* child = stored_->getSlaveAtIndex(i);
            if (child->getType() == NUX::IO::XML::XML_NODE_ELEMENT)
                static_cast<xmlElement*>(child)->connect(written, true);
        }
    }
    const bool keptOk = saveKeptFiles(folder);
    bool alignersOk = true;
    // The call stands left of && so that a failed record does not stop the next one from being
    // written.
    for (auto* record : alignerRecords())
        alignersOk = record->saveToXML(jaw, written, folder, progress) && alignersOk;
    // When a save session is open for the folder, its state is asked after all parts have written,
    // so a failure it has noted makes the save false even if each part reported success.
    if (auto* session = NUX::CASEFILES::caseSaveSession::forFolder(folder); session != nullptr && !session->ok())
        alignersOk = false;
    if (!ok)
        std::printf("setupDescriptor::saveToXML: the segmentation of jaw %u could not be written\n", jaw);
    return ok && timeLineOk && keptOk && alignersOk;
}

// Unlike saveToXML this leaves out the kept content altogether: no attributes or elements from
// stored_ and no kept files.
bool setupDescriptor::saveSelectedToXML(unsigned int jaw, xmlNode* parent, const NUX::wstring& folder,
                                        std::vector<NUX::wstring>& files, bool virtualSetupFlag, bool timeLineFlag,
                                        bool alignerFlag, bool bracketTemplateFlag, bool jigTemplateFlag,
                                        const std::string& name, NUX::SYSTEM::callBack* progress)
{
    if (parent == nullptr)
        return false;
    xmlElement* written = xmlElement(name).connect(parent, true);
    if (written == nullptr)
        return false;
    bool ok = segmentation.saveCopyToXML(static_cast<int>(jaw), written, folder, &files);
    if (virtualSetupFlag)
        virtualSetup.saveAsChild(jaw, written, progress);
    if (timeLineFlag)
        ok = timeLine.saveCopyToXML(jaw, written, folder, files) && ok;
    // Matched to alignerRecords() by index, so the flags must stay in its order: aligner, bracket
    // template, jig template. A further record there needs a further flag here.
    const bool flags[3] = {alignerFlag, bracketTemplateFlag, jigTemplateFlag};
    const auto records = alignerRecords();
    for (std::size_t i = 0; i < records.size(); ++i)
        if (flags[i])
            ok = records[i]->saveCopyToXML(jaw, written, folder, files, progress) && ok;
    if (auto* session = NUX::CASEFILES::caseSaveSession::forFolder(folder); session != nullptr && !session->ok())
        ok = false;
    return ok;
}

// A zero Direction counts as not set. The source is the first record, in alignerRecords() order,
// whose Direction is not zero. With directions (0,0,0), (0,0,1), (0,0,0) the bracket template is
// the source, and the aligner and the jig template take its direction, lines and settings. A
// record with a direction of its own keeps everything, models are never shared, and with no
// direction at all nothing changes.
void setupDescriptor::shareAlignerSettings()
{
    const NUX::MATH::point3<float> zero{0.0f, 0.0f, 0.0f};
    const auto records = alignerRecords();
    const NUX::CLEAR_ALIGNER::clearAlignerDescriptor* source = nullptr;
    for (const auto* record : records)
        if (source == nullptr && record->Direction != zero)
            source = record;
    if (source == nullptr)
        return;
    for (auto* record : records) {
        if (record == source || record->Direction != zero)
            continue;
        record->Direction = source->Direction;
        record->TrimLine = source->TrimLine;
        record->SeedLine = source->SeedLine;
        record->Thickness = source->Thickness;
        record->RemoveUndercuts = source->RemoveUndercuts;
        record->OffsetFromModel = source->OffsetFromModel;
        record->Milling = source->Milling;
        record->Quality = source->Quality;
    }
}

bool setupDescriptor::openFromXML(const xmlElement& element)
{
    clear();
    // Must run before the virtual setup is read, because it fills toothIds.
    segmentation.openFromXML(const_cast<xmlElement*>(&element), toothIds);
    virtualSetup.openFromXML(&element, toothIds);
    // The time line and the aligner records read from a copy, so the kept content below is still
    // gathered from the element as it was passed in.
    xmlElement copy;
    element.cloneTo(copy);
    timeLine.openFromXML(copy);
    for (auto* record : alignerRecords())
        record->openFromXML(copy);
    // Waits until all three records are read, since any of them may be the source.
    shareAlignerSettings();
    auto rest = std::make_unique<xmlElement>(element.getValueW());
    for (int i = 0; i < element.getAttributesCount(); ++i) {
        const auto& attribute = element.getAttributeAtIndex(i);
        rest->setAttribute(attribute.getNameW(), attribute.getValueW());
    }
    // Everything but the segmentation and the aligner records' own elements
    // is kept as read.
    for (int i = 0; i < element.getSlavesCount(); ++i) {
        const xmlNode* child = element.getSlaveAtIndex(i);
        if (child->getType() != NUX::IO::XML::XML_NODE_ELEMENT || child->getValue() == segmentationName ||
            child->getValue() == "VirtualSetup" || child->getValue() == "TimeLineDescriptor")
            continue;
        bool record = false;
        // Each record supplies its own element name, so a record's element is recognised here
        // without a second list of names.
        for (const auto* r : alignerRecords())
            record |= child->getValue() == r->getElementName();
        if (!record)
            const_cast<xmlElement*>(static_cast<const xmlElement*>(child))->connect(rest.get(), true);
    }
    // stored_ stays null when there is nothing to keep, because isEmpty counts any stored_ as
    // content. A single attribute is enough to make the jaw non-empty.
    if (rest->getSlavesCount() > 0 || rest->getAttributesCount() > 0)
        stored_ = std::move(rest);
    return true;
}

// Does the work of operator= but passes on, through files, the names the target's parts gave up.
// The time line's assignment takes no list, which is why the target's time line is cleared into
// files first.
void setupDescriptor::cloneTo(setupDescriptor& target, std::vector<NUX::wstring>& files) const
{
    // Cloning onto itself would empty the time line and stored_ before they were copied.
    if (&target == this)
        return;
    segmentation.cloneTo(&target.segmentation, files);
    target.toothIds = toothIds;
    virtualSetup.copyTo(target.virtualSetup, files);
    // The time line goes with the copy: the case moves its model sets by
    // cloning them, and the source is cleared afterwards.
    target.timeLine.clear(files);
    target.timeLine = timeLine;
    target.stored_.reset();
    if (stored_) {
        target.stored_ = std::make_unique<xmlElement>();
        stored_->cloneTo(*target.stored_);
    }
    target.keptFiles_ = keptFiles_;
    aligner.cloneTo(&target.aligner, files);
    bracketTemplate.cloneTo(&target.bracketTemplate, files);
    jigTemplate.cloneTo(&target.jigTemplate, files);
}

// Drops the content without listing any file names. keptFiles_ goes together with stored_, since
// its bytes are only ever looked up by names found there.
void setupDescriptor::clear()
{
    segmentation.clear();
    toothIds.clear();
    virtualSetup.clear();
    timeLine.clear();
    stored_.reset();
    keptFiles_.clear();
    for (auto* record : alignerRecords())
        record->clear();
}

// Looks for any trace of content, cheap tests first. keptFiles_ needs no test of its own, because
// loadModels fills it only with names taken from stored_.
bool setupDescriptor::isEmpty() const
{
    for (const auto* record : alignerRecords()) {
        if (!record->TrimLine.controlPoints.empty() || !record->SeedLine.controlPoints.empty() || record->isValid())
            return false;
        for (const NUX::wstring& name : record->models.fileNames)
            if (!name.empty())
                return false;
    }
    if (stored_ || !virtualSetup.layers.empty() || !virtualSetup.labels.empty() ||
        !timeLine.transitionModels.empty() || !timeLine.layerAttachments.empty())
        return false;
    // A model counts when it has faces or merely a file name, so a jaw that is opened but not yet
    // loaded is not taken for empty.
    auto present = [](const modelDataBase& list) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[static_cast<int>(i)].fn() > 0 || !list.getFileName(i).empty())
                return true;
        return false;
    };
    // Gives the untouched localOrigo values to compare with, so the test holds whatever the
    // defaults are.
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

// Asks the segmentation, the time line and the aligner records only; kept files that have not been
// read do not make it true.
bool setupDescriptor::needToLoad()
{
    if (segmentation.needToLoad() || timeLine.needToLoad())
        return true;
    for (auto* record : alignerRecords())
        if (record->needToLoad())
            return true;
    return false;
}

bool setupDescriptor::loadModels(applicationInterface* application, const NUX::wstring& folder, unsigned int jaw,
                                 bool force, NUX::SYSTEM::callBack* progress)
{
    // Unloading first makes the loads below read these files again instead of passing over models
    // already in memory.
    if (force) {
        for (modelDataBase* list : {&segmentation.teeth, &segmentation.toothRoots, &segmentation.extractionPlugs,
                                    &segmentation.gingiva})
            list->unLoad();
        for (rootDescriptor& root : segmentation.roots)
            root.rootModel.unLoad();
    }
    segmentation.load(application, folder, static_cast<int>(jaw), 48.0f, progress);
    virtualSetup.rebuildAllLayers(jaw, segmentation);
    if (force) {
        for (transitionModelDescriptor& stage : timeLine.transitionModels) {
            stage.model.unLoad();
            for (layerLabelDescriptor& label : stage.labels)
                label.model.unLoad();
        }
        timeLine.forEachPart([](layerAttachmentDescriptorInterface& record) { record.model.unLoad(); });
    }
    timeLine.load(application, folder, progress);
    bool ok = true;
    for (auto* record : alignerRecords()) {
        if (force)
            record->models.unLoad();
        if (!record->load(application, folder, progress))
            ok = false;
    }
    // With the list emptied, none of the names below counts as held, so each file is read again.
    if (force)
        keptFiles_.clear();
    // Only files that exist in folder are listed, so a kept name without a file is not a failure.
    // Without force, bytes already held stay even if the file on disk has changed.
    for (const NUX::wstring& name : keptFileNames(folder)) {
        const bool held = std::any_of(keptFiles_.begin(), keptFiles_.end(),
                                      [&](const auto& kept) { return kept.first == name; });
        if (held)
            continue;
        std::ifstream in(NUX::OS::toFsPath(joinPath(folder, name)), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A stream that could not be opened has its fail bit set but not end-of-file, so it is
        // reported and the loop goes on to the next name. An empty file passes and is kept as zero
        // bytes.
        if (!in && !in.eof()) {
            std::printf("setupDescriptor::loadModels: cannot read %s\n", NUX::OS::toUtf8(name).c_str());
            ok = false;
            continue;
        }
        keptFiles_.emplace_back(name, std::move(bytes));
    }
    return ok;
}

// Walks stored_ and all elements below it with an explicit stack. The last child is visited first,
// so the names are not in document order; callers only look them up or go through them one by one.
std::vector<NUX::wstring> setupDescriptor::keptNameCandidates() const
{
    std::vector<NUX::wstring> names;
    if (!stored_)
        return names;
    // The test is loose: "ModelFile" matches, but so does "Profile". A wrong match does little
    // harm, since its value must also pass the path test and, for reading, name an existing file.
    auto isFileAttribute = [](const std::string& name) {
        std::string lower = name;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return lower.find("file") != std::string::npos;
    };
    std::vector<const xmlElement*> pending{stored_.get()};
    while (!pending.empty()) {
        const xmlElement* e = pending.back();
        pending.pop_back();
        for (int i = 0; i < e->getAttributesCount(); ++i) {
            const auto& attribute = e->getAttributeAtIndex(i);
            const NUX::wstring value(attribute.getValueW());
            // Every accepted value is later joined to a case folder and read or written there, so
            // only confined relative paths are let through. Each name is listed once.
            if (isFileAttribute(NUX::OS::toUtf8(attribute.getNameW())) && NUX::OS::isConfinedRelativePath(value) &&
                std::find(names.begin(), names.end(), value) == names.end())
                names.push_back(value);
        }
        for (int i = 0; i < e->getSlavesCount(); ++i) {
            const xmlNode* child = e->getSlaveAtIndex(i);
            if (child->getType() == NUX::IO::XML::XML_NODE_ELEMENT)
                pending.push_back(static_cast<const xmlElement*>(child));
        }
    }
    return names;
}

std::vector<NUX::wstring> setupDescriptor::keptFileNames(const NUX::wstring& folder) const
{
    std::vector<NUX::wstring> names;
    const std::vector<NUX::wstring> own = ownFileNames();
    for (const NUX::wstring& name : keptNameCandidates())
        if (std::find(own.begin(), own.end(), name) == own.end() && NUX::OS::fileExists(joinPath(folder, name)))
            names.push_back(name);
    return names;
}

// Collects the names for lookup only, so duplicates do not matter. A part whose files are missing
// here would have them treated as kept content as soon as stored_ names them too.
std::vector<NUX::wstring> setupDescriptor::ownFileNames() const
{
    std::vector<NUX::wstring> names;
    auto add = [&](const modelDataBase& list) {
        // Bounded by both sizes, because the list of file names may be shorter than the list of
        // models.
        for (std::size_t i = 0; i < list.size() && i < list.fileNames.size(); ++i)
            if (!list.getFileName(i).empty())
                names.push_back(list.getFileName(i));
    };
    add(segmentation.teeth);
    add(segmentation.toothRoots);
    add(segmentation.extractionPlugs);
    add(segmentation.gingiva);
    for (const rootDescriptor& root : segmentation.roots)
        add(root.rootModel);
    for (const auto* record : alignerRecords())
        add(record->models);
    for (const transitionModelDescriptor& stage : timeLine.transitionModels) {
        add(stage.model);
        for (const layerLabelDescriptor& label : stage.labels)
            add(label.model);
    }
    timeLine.forEachPart([&](const layerAttachmentDescriptorInterface& record) { add(record.model); });
    return names;
}

// Deals with each kept name in one of three ways: skipped when a built part owns it, provided from
// elsewhere when its bytes were not read, otherwise written from memory. One failure does not stop
// the rest.
bool setupDescriptor::saveKeptFiles(const NUX::wstring& folder) const
{
    using NUX::CASEFILES::caseSaveSession;
    caseSaveSession* session = caseSaveSession::forFolder(folder);
    const std::vector<NUX::wstring> own = ownFileNames();
    bool ok = true;
    for (const NUX::wstring& name : keptNameCandidates()) {
        // A built part's file is that part's to write.
        if (std::find(own.begin(), own.end(), name) != own.end())
            continue;
        const auto held = std::find_if(keptFiles_.begin(), keptFiles_.end(),
                                       [&](const auto& kept) { return kept.first == name; });
        if (held == keptFiles_.end()) {
            // Not read: the open case's folder has it, or it names no file.
            provideUnloadedFile(folder, name, name);
            // The call above hands back nothing that is used here, so a failure shows only through
            // the session.
            if (session != nullptr && !session->ok())
                ok = false;
            continue;
        }
        // An open session takes the bytes itself; only without one is the file in folder replaced
        // directly.
        if (session != nullptr) {
            ok = session->writeFile(name, held->second) && ok;
            continue;
        }
        std::ofstream out(NUX::OS::toFsPath(joinPath(folder, name)), std::ios::binary | std::ios::trunc);
        out.write(held->second.data(), static_cast<std::streamsize>(held->second.size()));
        // Flushing pushes out buffered bytes, so this one test catches a failed open, a failed
        // write and a full disk.
        if (!out.flush()) {
            std::printf("setupDescriptor::saveToXML: cannot write %s\n", NUX::OS::toUtf8(name).c_str());
            ok = false;
        }
    }
    return ok;
}
