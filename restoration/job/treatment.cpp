/*
 * Holds a restoration job in memory and moves it to and from disk. The constructor fills four
 * tables of two jaws by sixteen slots through onNew, and later steps swap or replace records
 * without leaving a slot null, which is why the loops here dereference them unchecked. Reading
 * fills a separate job and exchanges it at the end, while writing saves the meshes first and the
 * XML last. The clear methods drop results and report their file names, and invalidateAfter
 * decides which of them run. The searches and queries at the end only read the records.
 */
#include "restoration/job/treatment.h"

#include "restoration/job/recordFiles.h"

#include "engine_types/gui/winBase.h"
#include "engine_types/io/xmlNode.h"
#include "framework_types/workSheet.h"
#include "platform/os/osText.h"

#include <cstdio>

using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;

namespace NUX::PONTICA {

namespace {

unsigned crownNumberOf(std::uint64_t jaw, std::uint64_t position)
{
    return workSheet::getCrownNumber(static_cast<workSheet::CROWN_SET>(jaw),
                                     applicationSettingsInterface::CROWN_NUMERATION_FDI,
                                     static_cast<unsigned>(position));
}

// Reports at most one name per list, that of firstFileName, and adds nothing when it is empty.
// Call it before the list is cleared or its record replaced, because the name comes from the list
// itself.
void collect(const modelDataBase& list, std::vector<wstring>& files)
{
    const wstring name = firstFileName(list);
    if (!name.empty())
        files.push_back(name);
}

// Visits the direct children only. A null parent is accepted, so the result of findNode can be
// passed in directly and a missing section simply yields no records.
template <typename F>
void forEachChild(xmlElement* parent, const char* name, F&& f)
{
    if (parent == nullptr)
        return;
    for (int i = 0; i < parent->getSlavesCount(); ++i) {
        xmlNode* child = parent->getSlaveAtIndex(i);
        // The node type is tested first because the static_cast below is valid for element nodes
        // only; text and comment nodes are passed over.
        if (child->getType() == IO::XML::XML_NODE_ELEMENT && child->getValue() == name)
            f(*static_cast<xmlElement*>(child));
    }
}

} // namespace

treatment::treatment()
{
    onNew(true, true, true, true, true, true, true, true);
}

// Runs both as first construction and as a reset. The flags reach only the records that already
// exist, so they have no effect during the constructor's call.
void treatment::onNew(bool margin, bool bottom, bool interface, bool adapted, bool shrink, bool connectorMesh,
                      bool stitchingMesh, bool mergedMesh)
{
    Mode = 0;
    // A part made here is new, as its reset would leave it; only the parts
    // that were there are reset.
    for (std::uint64_t jaw = 0; jaw < 2; ++jaw) {
        for (std::uint64_t p = 0; p < 16; ++p) {
            if (!teeth_[jaw][p])
                teeth_[jaw][p] = std::make_unique<toothTreatment>(jaw, p, crownNumberOf(jaw, p));
            else
                teeth_[jaw][p]->onNew(margin, bottom, interface, adapted, shrink);
            if (!connectors_[jaw][p])
                connectors_[jaw][p] = std::make_unique<connectionDescriptor>(jaw);
            else
                connectors_[jaw][p]->onNew(connectorMesh);
            if (!stitched_[jaw][p])
                stitched_[jaw][p] = std::make_unique<connectorStitchingDescriptor>(jaw);
            else
                stitched_[jaw][p]->onNew(stitchingMesh);
            if (!merged_[jaw][p])
                merged_[jaw][p] = std::make_unique<mergedJobDescriptor>(jaw);
            else
                merged_[jaw][p]->onNew(mergedMesh);
        }
    }
}

// Copies record by record into the target's own records, so the two jobs share none. The flags
// choose which meshes and margin lines go along, and files is handed on to each record's cloneTo.
// The crown library is not part of the copy.
void treatment::cloneTo(treatment* target, std::vector<wstring>& files, bool margin, bool bottom, bool interface,
                        bool adapted, bool shrink, bool connectorMesh, bool stitchingMesh, bool mergedMesh) const
{
    // Cloning onto itself has to stop here, since the reset of the target below would otherwise
    // hit the source before it is copied.
    if (target == nullptr || target == this)
        return;
    target->onNew(false, false, false, false, false, false, false, false);
    target->Mode = Mode;
    for (std::uint64_t jaw = 0; jaw < 2; ++jaw) {
        for (std::uint64_t p = 0; p < 16; ++p) {
            teeth_[jaw][p]->cloneTo(target->teeth_[jaw][p].get(), files, margin, bottom, interface, adapted, shrink);
            connectors_[jaw][p]->cloneTo(target->connectors_[jaw][p].get(), files, connectorMesh);
            stitched_[jaw][p]->cloneTo(target->stitched_[jaw][p].get(), files, stitchingMesh);
            merged_[jaw][p]->cloneTo(target->merged_[jaw][p].get(), files, mergedMesh);
        }
    }
}

void treatment::cloneTo(treatment* target) const
{
    std::vector<wstring> files;
    cloneTo(target, files, false, false, false, false, false, false, false, false);
}

// Exchanges the owning pointers, not the records behind them, so nothing is copied and both jobs
// keep full tables. The library stays with its own object.
void treatment::swapContent(treatment& other)
{
    std::swap(Mode, other.Mode);
    std::swap(teeth_, other.teeth_);
    std::swap(connectors_, other.connectors_);
    std::swap(stitched_, other.stitched_);
    std::swap(merged_, other.merged_);
}

// ---- file

bool treatment::writeToXmlFile(const wstring& path) const
{
    if (!isValid())
        return true;
    // Mesh files go into the folder of the treatment file, so the folder is derived from path and
    // passed to each record.
    wstring folder;
    SYSTEM::winBase::getPathFromFilename(path, folder);

    IO::XML::xmlDocument doc;
    IO::XML::xmlComment("PONTICA_TREATMENT").connect(&doc, true);
    IO::XML::xmlDeclaration("1.0", "", "").connect(&doc, true);
    // Later nodes are attached to the pointer that connect returns; the xmlElement temporary is
    // gone at the end of the statement.
    xmlElement* root = xmlElement("Treatment").connect(&doc, true);
    root->setAttribute("Mode", Mode);
    xmlElement* teeth = xmlElement("Teeth").connect(root, true);
    xmlElement* connectors = xmlElement("Connectors").connect(root, true);
    xmlElement* stitched = xmlElement("ConnectorsStitching").connect(root, true);
    xmlElement* merged = xmlElement("MergedJob").connect(root, true);
    // Written with the same fixed text for every job; readFromXmlFile does not look at this
    // element.
    xmlElement* antagonist = xmlElement("AntagonistType").connect(root, true);
    IO::XML::xmlText("MushBite").connect(antagonist, true);

    bool meshesWritten = true;
    for (std::uint64_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint64_t p = 0; p < 16; ++p) {
            // The save call stands left of the && so that it still runs after an earlier failure.
            // With the operands swapped, the first failed mesh would keep the remaining records
            // from being saved.
            meshesWritten = teeth_[jaw][p]->saveToXML(teeth, folder, Mode == 1) && meshesWritten;
            meshesWritten = connectors_[jaw][p]->saveToXML(connectors, folder) && meshesWritten;
            meshesWritten = stitched_[jaw][p]->saveToXML(stitched, folder) && meshesWritten;
            meshesWritten = merged_[jaw][p]->saveToXML(merged, folder) && meshesWritten;
        }
    // Checked before writeToFile, so the XML on disk is not replaced by one whose meshes are
    // incomplete. Mesh files saved before the failure stay on disk.
    if (!meshesWritten) {
        std::printf("treatment::writeToXmlFile: a mesh file could not be written; %s left as it was\n",
                    OS::toUtf8(path).c_str());
        return false;
    }
    return doc.writeToFile(path);
}

// Every failing return comes before swapContent, so up to that point only the local job has
// changed. The mesh lists are loaded separately by loadAll.
bool treatment::readFromXmlFile(toothSettingsInterface* settings, const wstring& path)
{
    std::printf("treatment::readFromXmlFile: %s\n", OS::toUtf8(path).c_str());
    // Read into a fresh job and take it over only when the file is usable,
    // so that a broken file never wipes the job in memory.
    treatment fresh;
    IO::XML::xmlDocument doc;
    if (!doc.readFromFile(path)) {
        std::printf("treatment::readFromXmlFile: %s is not a readable XML file\n", OS::toUtf8(path).c_str());
        return false;
    }
    xmlElement* root = doc.findNode("Treatment");
    if (root == nullptr) {
        std::printf("treatment::readFromXmlFile: no \"Treatment\" element\n");
        return false;
    }
    // A missing or unreadable Mode is not an error; the fresh job then keeps the 0 that onNew gave
    // it.
    int mode = 0;
    if (root->queryIntValue("Mode", mode))
        fresh.Mode = mode;
    xmlElement* teeth = root->findNode("Teeth");
    if (teeth == nullptr) {
        std::printf("treatment::readFromXmlFile: no \"Teeth\" element\n");
        return false;
    }

    forEachChild(teeth, "Tooth", [&](xmlElement& e) {
        // The indices passed here are placeholders. The slot is taken from the record after
        // openFromXML, so the order of the elements in the file does not matter.
        auto tooth = std::make_unique<toothTreatment>(0, 0, 0);
        tooth->openFromXML(settings, e);
        const auto jaw = tooth->getIndexGroup();
        const auto position = tooth->getIndex();
        // Both indices come from the file and are checked before they address the table. A record
        // outside the range is dropped and the slot keeps its empty default; if two records name
        // the same slot, the later one replaces the earlier.
        if (jaw < 2 && position < 16)
            fresh.teeth_[jaw][position] = std::move(tooth);
    });
    forEachChild(root->findNode("Connectors"), "ConnectorDescriptor", [&](xmlElement& e) {
        auto c = std::make_unique<connectionDescriptor>(0);
        if (!c->openFromXML(e))
            return;
        const auto jaw = c->getIndexGroup();
        // A connector is filed under its first tooth: one whose tooth A is 3 and tooth B is 4
        // lands in slot 3.
        const auto slot = c->getIndexToothA();
        if (jaw < 2 && slot < 16)
            fresh.connectors_[jaw][slot] = std::move(c);
    });
    forEachChild(root->findNode("ConnectorsStitching"), "ConnectorStitchingDescriptor", [&](xmlElement& e) {
        auto s = std::make_unique<connectorStitchingDescriptor>(0);
        // The empty test must come before front() below, which is undefined on an empty list.
        if (!s->openFromXML(e) || s->indices.empty())
            return;
        const auto jaw = s->getIndexGroup();
        // The first entry of the index list is the slot, so a list of 5, 6 goes to slot 5. Merged
        // jobs are filed by the same rule.
        const auto slot = s->indices.front();
        if (jaw < 2 && slot < 16)
            fresh.stitched_[jaw][slot] = std::move(s);
    });
    forEachChild(root->findNode("MergedJob"), "MergedJobDescriptor", [&](xmlElement& e) {
        auto m = std::make_unique<mergedJobDescriptor>(0);
        if (!m->openFromXML(e) || m->indices.empty())
            return;
        const auto jaw = m->getIndexGroup();
        const auto slot = m->indices.front();
        if (jaw < 2 && slot < 16)
            fresh.merged_[jaw][slot] = std::move(m);
    });
    // From here fresh holds the old records and destroys them on return. Pointers obtained earlier
    // from tooth, connector, stitchedConnector or mergedJob are then dangling and must be fetched
    // again.
    swapContent(fresh);
    return true;
}

bool treatment::loadAll(applicationInterface* application, const wstring& folder, const sceneUpdate& scene)
{
    SYSTEM::flags<int> all;
    // Sets every bit of a 32-bit int except the sign bit, which covers all the masks tested in the
    // other overload.
    all.setMask(0x7FFFFFFF);
    return loadAll(application, folder, scene, all);
}

// Works in two passes: first the selected lists are loaded for both jaws, then the scene gets the
// meshes. The scene callback therefore never sees a job that is still half loaded.
bool treatment::loadAll(applicationInterface* application, const wstring& folder, const sceneUpdate& scene,
                        SYSTEM::flags<int> what)
{
    bool ok = true;
    // The load comes before && ok, so one unreadable file makes the answer false but does not stop
    // the remaining loads.
    const auto load = [&](modelDataBase& list) { ok = list.load(application, folder, nullptr, true) && ok; };
    for (std::uint64_t jaw = 0; jaw < 2; ++jaw) {
        for (std::uint64_t p = 0; p < 16; ++p) {
            toothTreatment& t = *teeth_[jaw][p];
            if (what.isSet(8))
                load(t.CrownBottom);
            if (what.isSet(16))
                load(t.CrownInterface);
            if (what.isSet(64))
                load(t.CrownMinimumTickness);
            if (what.isSet(32))
                load(t.CrownBorder);
            if (what.isSet(256))
                load(t.CrownAdapted);
            if (what.isSet(512))
                load(t.CrownShrink);
            // One bit loads both connector kinds, but the second pass hands only the plain
            // connector's mesh to the scene.
            if (what.isSet(1024)) {
                load(connectors_[jaw][p]->mesh);
                load(stitched_[jaw][p]->mesh);
            }
            if (what.isSet(2048))
                load(merged_[jaw][p]->mesh);
        }
    }
    // An empty std::function tests false; calling it would throw std::bad_function_call, so a
    // caller without a scene gets its answer here.
    if (!scene)
        return ok;
    // Slots without a mesh are skipped, so the scene receives no call for them. Meshes that did
    // load are shown even when another file failed.
    const auto show = [&](unsigned kind, std::uint64_t jaw, std::uint64_t p, modelDataBase& list) {
        if (MESH::EDITING::editMeshNode* mesh = firstMesh(list))
            scene(kind, jaw, p, mesh);
    };
    for (std::uint64_t jaw = 0; jaw < 2; ++jaw) {
        for (std::uint64_t p = 0; p < 16; ++p) {
            toothTreatment& t = *teeth_[jaw][p];
            if (what.isSet(8))
                show(3, jaw, p, t.CrownBottom);
            if (what.isSet(16))
                show(4, jaw, p, t.CrownInterface);
            if (what.isSet(64))
                show(10, jaw, p, t.CrownMinimumTickness);
            if (what.isSet(32))
                show(9, jaw, p, t.CrownBorder);
            if (what.isSet(256))
                show(6, jaw, p, t.CrownAdapted);
            if (what.isSet(512))
                show(7, jaw, p, t.CrownShrink);
            if (what.isSet(1024))
                show(8, jaw, p, connectors_[jaw][p]->mesh);
            if (what.isSet(2048))
                show(11, jaw, p, merged_[jaw][p]->mesh);
        }
    }
    return ok;
}

// ---- invalidation

void treatment::clearCrownInterface(std::uint64_t jaw, std::vector<wstring>& files)
{
    if (jaw > 1)
        return;
    for (auto& t : teeth_[jaw]) {
        collect(t->CrownInterface, files);
        collect(t->CrownBorder, files);
        collect(t->CrownMinimumTickness, files);
        t->CrownInterface.clear();
        t->CrownBorder.clear();
        t->CrownMinimumTickness.clear();
    }
}

void treatment::clearCrownAdaption(std::uint64_t jaw, std::vector<wstring>& files)
{
    if (jaw > 1)
        return;
    for (auto& t : teeth_[jaw]) {
        collect(t->CrownAdapted, files);
        t->CrownAdapted.clear();
    }
}

void treatment::clearCrownShrink(std::uint64_t jaw, std::vector<wstring>& files)
{
    if (jaw > 1)
        return;
    for (auto& t : teeth_[jaw]) {
        collect(t->CrownShrink, files);
        t->CrownShrink.clear();
    }
}

void treatment::clearConnector(std::uint64_t jaw, std::vector<wstring>& files)
{
    for (std::uint64_t slot = 0; slot < 16; ++slot)
        clearConnector(jaw, slot, files);
}

// Drops the connector and the stitched connector that share this slot number. Unlike the crown
// lists, the whole records are replaced, so their tooth indices go too and earlier pointers to
// them become invalid.
void treatment::clearConnector(std::uint64_t jaw, std::uint64_t slot, std::vector<wstring>& files)
{
    if (jaw > 1 || slot > 15)
        return;
    collect(connectors_[jaw][slot]->mesh, files);
    connectors_[jaw][slot] = std::make_unique<connectionDescriptor>(jaw);
    collect(stitched_[jaw][slot]->mesh, files);
    stitched_[jaw][slot] = std::make_unique<connectorStitchingDescriptor>(jaw);
}

// Replaces each record of the jaw by a new one, so the index lists are lost along with the meshes.
void treatment::clearMergedJob(std::uint64_t jaw, std::vector<wstring>& files)
{
    if (jaw > 1)
        return;
    for (auto& m : merged_[jaw]) {
        collect(m->mesh, files);
        m = std::make_unique<mergedJobDescriptor>(jaw);
    }
}

void treatment::invalidateAfter(std::uint64_t state, std::uint64_t jaw, std::vector<wstring>& files)
{
    // Each step's results feed the later ones in the fixed chain interface,
    // adaption, shrink, connectors, merged jobs.
    int from = 0;
    switch (state) {
    case 501:
    case 502: from = 1; break;
    case 503:
    case 504: from = 2; break;
    case 505: from = 3; break;
    case 507: from = 4; break;
    case 508: from = 5; break;
    // An unlisted state returns before clearMergedJob below, which would otherwise run for it.
    default: return;
    }
    if (from <= 1)
        clearCrownInterface(jaw, files);
    if (from <= 2)
        clearCrownAdaption(jaw, files);
    if (from <= 3)
        clearCrownShrink(jaw, files);
    if (from <= 4)
        clearConnector(jaw, files);
    clearMergedJob(jaw, files);
}

// ---- searches

bool treatment::findConnectorFromTooth(std::uint64_t jaw, std::uint64_t tooth, std::uint64_t& out) const
{
    out = ~std::uint64_t(0);
    if (jaw > 1)
        return false;
    for (std::uint64_t slot = 0; slot < 16; ++slot) {
        const auto& c = *connectors_[jaw][slot];
        if (c.getIndexToothA() == tooth || c.getIndexToothB() == tooth) {
            out = slot;
            return true;
        }
    }
    return false;
}

bool treatment::findConnectorStitchingFromConnector(std::uint64_t jaw, std::uint64_t connector,
                                                    std::uint64_t& out) const
{
    out = ~std::uint64_t(0);
    if (jaw > 1)
        return false;
    for (std::uint64_t slot = 0; slot < 16; ++slot)
        for (std::uint32_t index : stitched_[jaw][slot]->indices)
            if (index == connector) {
                out = slot;
                return true;
            }
    return false;
}

// Goes from tooth to connector slot and from there to the stitched record listing that slot. Only
// the connector found first is followed.
bool treatment::findConnectorStitchingFromTooth(std::uint64_t jaw, std::uint64_t tooth, std::uint64_t& out) const
{
    std::uint64_t connector = 0;
    if (!findConnectorFromTooth(jaw, tooth, connector)) {
        out = ~std::uint64_t(0);
        return false;
    }
    return findConnectorStitchingFromConnector(jaw, connector, out);
}

// ---- queries

namespace {

// This test and the two below compare ranges of the enumeration, so they depend on the order of
// its values. A type inserted in the middle can change their answers.
bool hasWork(const toothTreatment& t)
{
    return t.reconstructionType >= 0 && t.reconstructionType < TRT_NONE;
}

bool needsModel(const toothTreatment& t)
{
    return (t.reconstructionType >= TRT_COPING && t.reconstructionType <= TRT_OFFSET_COPING) ||
           t.reconstructionType == TRT_ANTAGONIST;
}

bool isRestoration(const toothTreatment& t)
{
    return t.reconstructionType >= TRT_COPING && t.reconstructionType <= TRT_ANATOMIC_PONTIC;
}

} // namespace

bool treatment::needSeparateScan(std::uint64_t jaw) const
{
    if (jaw > 1)
        return false;
    for (const auto& t : teeth_[jaw])
        if (hasWork(*t) && t->parameters.separateScan.value.cV())
            return true;
    return false;
}

bool treatment::needSeparateGingiva(std::uint64_t jaw) const
{
    if (jaw > 1)
        return false;
    for (const auto& t : teeth_[jaw])
        if (hasWork(*t) && t->parameters.separateGingivaScan.value.cV())
            return true;
    return false;
}

bool treatment::needModel(std::uint64_t jaw) const
{
    return howManyStumpsToScan(jaw) > 0;
}

unsigned treatment::howManyStumpsToScan(std::uint64_t jaw) const
{
    if (jaw > 1)
        return 0;
    unsigned n = 0;
    for (const auto& t : teeth_[jaw])
        n += needsModel(*t) ? 1 : 0;
    return n;
}

bool treatment::needToComputeMerging(std::uint64_t jaw) const
{
    if (jaw > 1)
        return false;
    for (const auto& t : teeth_[jaw])
        if (isRestoration(*t))
            return true;
    return false;
}

// One merged record with a mesh is enough; it does not tell whether each group of the jaw has been
// computed.
bool treatment::mergedJobValid(std::uint64_t jaw) const
{
    if (jaw > 1)
        return false;
    for (const auto& m : merged_[jaw])
        if (hasMesh(m->mesh))
            return true;
    return false;
}

bool treatment::isNull() const
{
    for (const auto& jaw : teeth_)
        for (const auto& t : jaw)
            if (t->reconstructionType < TRT_NONE)
                return false;
    return true;
}

// Not the opposite of isNull: it asks for a type in the range of isRestoration, while isNull looks
// for anything below TRT_NONE. writeToXmlFile relies on this test to skip jobs without a
// restoration.
bool treatment::isValid() const
{
    return needToComputeMerging(0) || needToComputeMerging(1);
}

} // namespace NUX::PONTICA
