/*
 * Resets, copies, saves and loads the records of tooth groups: connectors between two teeth, and
 * meshes that carry a list of indices. The two indexed kinds share one implementation and differ
 * in the table of names handed to it. Saving adds an element to the parent and passes the mesh to
 * saveModelList under a file name built from the jaw and the indices. Loading resets the record
 * first and then reads what it finds, so an absent tooth index or point keeps its reset value.
 */
#include "restoration/job/connectionDescriptor.h"

#include "restoration/job/recordFiles.h"

#include "engine_types/io/xmlNode.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/workSheet.h"
#include "platform/os/osText.h"

using NUX::IO::XML::xmlElement;

namespace NUX::PONTICA {

namespace {

void savePoint(xmlElement* parent, const char* name, const MATH::point3<float>& p)
{
    p.saveToXML(*parent, name, "X", "Y", "Z");
}

void openPoint(xmlElement& parent, const char* name, MATH::point3<float>& p)
{
    // An absent node leaves the point untouched, so the caller has to reset it beforehand, as
    // openFromXML does through onNew.
    if (xmlElement* e = parent.findNode(name))
        p.openFromXML(*e, "X", "Y", "Z");
}

// Records keep a pointer to their table, so the tables need static lifetime. The element and list
// names are also written into saved files, and loading looks the list up by its name, so changing
// one breaks the link to files already stored.
constexpr indexedMeshDescriptor::names kStitchingNames{"ConnectorStitchingDescriptor", "IndexConnectionDescriptor",
                                                       "connectorStitching_upper", "connectorStitching_lower"};
constexpr indexedMeshDescriptor::names kMergedNames{"MergedJobDescriptor", "IndexTooth", "mergedJobDescriptor_upper",
                                                    "mergedJobDescriptor_lower"};

} // namespace

// ---- connector

connectionDescriptor::connectionDescriptor(std::uint64_t jaw) : jaw_(jaw)
{
    // The mesh list was just built empty, as a reset leaves it.
    onNew(false);
}

void connectionDescriptor::onNew(bool withMesh)
{
    indexTooth0 = indexTooth1 = 0xFFFFFFFFu;
    F0 = F1 = 0xFFFFFFFFu;
    P0 = P1 = ProjDirection0 = ProjDirection1 = ProjOrigin0 = ProjOrigin1 = MATH::point3<float>(0, 0, 0);
    ControlPoint0.clear();
    ControlPoint1.clear();
    if (withMesh)
        mesh.onNew();
}

void connectionDescriptor::cloneTo(connectionDescriptor* target, std::vector<wstring>& files, bool withMesh) const
{
    // The self test matters because onNew on the target would otherwise wipe the very values about
    // to be copied.
    if (target == nullptr || target == this)
        return;
    target->onNew(false);
    target->indexTooth0 = indexTooth0;
    target->indexTooth1 = indexTooth1;
    target->P0 = P0;
    target->P1 = P1;
    target->F0 = F0;
    target->F1 = F1;
    target->ProjDirection0 = ProjDirection0;
    target->ProjDirection1 = ProjDirection1;
    target->ProjOrigin0 = ProjOrigin0;
    target->ProjOrigin1 = ProjOrigin1;
    target->ControlPoint0 = ControlPoint0;
    target->ControlPoint1 = ControlPoint1;
    // When withMesh is false the target keeps its own mesh beside the copied values, since the
    // reset above left it alone too.
    if (withMesh)
        mesh.cloneTo(&target->mesh, files);
}

bool connectionDescriptor::isNull() const
{
    return !hasMesh(mesh);
}

bool connectionDescriptor::saveToXML(xmlElement* parent, const wstring& folder) const
{
    // True here means there was nothing to save; false is left for an element that could not be
    // added or a failed mesh save.
    if (isNull())
        return true;
    xmlElement* e = xmlElement("ConnectorDescriptor").connect(parent, true);
    if (e == nullptr)
        return false;
    e->setAttribute("IndexGroup", static_cast<int>(jaw_));
    // An unset index of 0xFFFFFFFF goes out as -1, and the cast back in openFromXML restores
    // 0xFFFFFFFF.
    e->setAttribute("IndexTooth0", static_cast<int>(indexTooth0));
    e->setAttribute("IndexTooth1", static_cast<int>(indexTooth1));
    savePoint(e, "P0", P0);
    savePoint(e, "P1", P1);
    e->setAttribute("F0", F0);
    e->setAttribute("F1", F1);
    savePoint(e, "ProjDirection0", ProjDirection0);
    savePoint(e, "ProjDirection1", ProjDirection1);
    savePoint(e, "ProjOrigin0", ProjOrigin0);
    savePoint(e, "ProjOrigin1", ProjOrigin1);
    ControlPoint0.saveToXML(e, std::string("ControlPoint0"));
    ControlPoint1.saveToXML(e, std::string("ControlPoint1"));
    // Jaw 1 with teeth 11 and 12 gives "connector_lower_11_12". Any other jaw value has no file
    // name, so just an empty Mesh element is written.
    if (jaw_ == 0 || jaw_ == 1) {
        const std::string base = std::string(jaw_ == 0 ? "connector_upper_" : "connector_lower_") +
                                 twoDigits(indexTooth0) + "_" + twoDigits(indexTooth1);
        return saveModelList(mesh, e, "Mesh", static_cast<std::uint32_t>(jaw_), folder, base);
    }
    xmlElement("Mesh").connect(e, true);
    return true;
}

bool connectionDescriptor::openFromXML(xmlElement& element)
{
    onNew(true);
    int v = 0;
    // onNew does not touch the jaw, so without this attribute the earlier value stays. Widening
    // through int64 keeps the sign: a stored -1 becomes all ones in 64 bits.
    if (element.queryIntValue("IndexGroup", v))
        jaw_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
    if (element.queryIntValue("IndexTooth0", v))
        indexTooth0 = static_cast<std::uint32_t>(v);
    if (element.queryIntValue("IndexTooth1", v))
        indexTooth1 = static_cast<std::uint32_t>(v);
    unsigned int u = 0;
    if (element.queryUnsignedIntValue("F0", u))
        F0 = u;
    if (element.queryUnsignedIntValue("F1", u))
        F1 = u;
    openPoint(element, "P0", P0);
    openPoint(element, "P1", P1);
    openPoint(element, "ProjDirection0", ProjDirection0);
    openPoint(element, "ProjDirection1", ProjDirection1);
    openPoint(element, "ProjOrigin0", ProjOrigin0);
    openPoint(element, "ProjOrigin1", ProjOrigin1);
    if (xmlElement* c = element.findNode("ControlPoint0"))
        ControlPoint0.openFromXML(*c);
    if (xmlElement* c = element.findNode("ControlPoint1"))
        ControlPoint1.openFromXML(*c);
    openModelList(mesh, element, "Mesh");
    return true;
}

// ---- stitched connector and merged job

void indexedMeshDescriptor::onNew(bool withMesh)
{
    indices.clear();
    if (withMesh)
        mesh.onNew();
}

void indexedMeshDescriptor::cloneTo(indexedMeshDescriptor* target, std::vector<wstring>& files, bool withMesh) const
{
    if (target == nullptr || target == this)
        return;
    // The name table is not copied, so a target of the other kind still saves under its own
    // element names.
    target->indices = indices;
    if (withMesh)
        mesh.cloneTo(&target->mesh, files);
}

bool indexedMeshDescriptor::isNull() const
{
    return !hasMesh(mesh);
}

bool indexedMeshDescriptor::saveToXML(xmlElement* parent, const wstring& folder) const
{
    if (isNull())
        return true;
    xmlElement* e = xmlElement(names_->element).connect(parent, true);
    if (e == nullptr)
        return false;
    e->setAttribute("IndexGroup", static_cast<int>(jaw_));
    xmlElement* list = xmlElement(names_->list).connect(e, true);
    std::string base = jaw_ == 0 ? names_->baseUpper : names_->baseLower;
    // Each index is stored as an entry and also extends the file name: a merged record of jaw 1
    // with indices 10 and 11 gets "mergedJobDescriptor_lower_10_11".
    for (std::uint32_t index : indices) {
        xmlElement entry("Index");
        entry.setAttribute("Value", static_cast<int>(index));
        entry.connect(list, true);
        base += "_" + twoDigits(index);
    }
    if (jaw_ == 0 || jaw_ == 1)
        return saveModelList(mesh, e, "Mesh", static_cast<std::uint32_t>(jaw_), folder, base);
    xmlElement("Mesh").connect(e, true);
    return true;
}

bool indexedMeshDescriptor::openFromXML(xmlElement& element)
{
    indices.clear();
    mesh.onNew();
    int v = 0;
    if (element.queryIntValue("IndexGroup", v))
        jaw_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(v));
    xmlElement* list = element.findNode(names_->list);
    // Only the indices and the mesh are emptied here; a jaw number read above stays in the record.
    if (list == nullptr) {
        indices.clear();
        mesh.onNew();
        return false;
    }
    for (int i = 0; i < list->getSlavesCount(); ++i) {
        IO::XML::xmlNode* child = list->getSlaveAtIndex(i);
        // Text and comment nodes are passed over; the check is also what makes the cast to
        // xmlElement below valid.
        if (child->getType() != IO::XML::XML_NODE_ELEMENT)
            continue;
        if (static_cast<xmlElement*>(child)->queryIntValue("Value", v))
            indices.push_back(static_cast<std::uint32_t>(v));
    }
    openModelList(mesh, element, "Mesh");
    return true;
}

connectorStitchingDescriptor::connectorStitchingDescriptor(std::uint64_t jaw)
    : indexedMeshDescriptor(jaw, kStitchingNames)
{
}

mergedJobDescriptor::mergedJobDescriptor(std::uint64_t jaw) : indexedMeshDescriptor(jaw, kMergedNames) {}

wstring mergedJobDescriptor::getIndexToothString(applicationInterface* application) const
{
    auto numeration = applicationSettingsInterface::CROWN_NUMERATION_FDI;
    if (application != nullptr && application->settings != nullptr)
        numeration = static_cast<applicationSettingsInterface::CROWN_NUMERATION>(
            static_cast<NUX::ulong32>(application->settings->crownNumeration));
    std::string text;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        // The separator goes in front of every entry but the first, so one index gives a bare
        // number and an empty list an empty string. exportSTL puts this text into its file names.
        if (i > 0)
            text += " - ";
        text += std::to_string(workSheet::getCrownNumber(static_cast<workSheet::CROWN_SET>(jaw_ == 1 ? 1 : 0),
                                                         numeration, indices[i]));
    }
    return OS::fromUtf8(text);
}

} // namespace NUX::PONTICA
