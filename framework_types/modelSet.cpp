/*
 * Manages a pair of jaw meshes, upper at index 0 and lower at index 1, with their file names, two
 * transforms per jaw, a flag word and a creation time. saveToXML writes the meshes that are in
 * memory and records names, transforms, flags and time in XML. openFromXML restores that record
 * but no geometry, so loadModelsFromFile has to follow before the meshes can be used.
 * applyALotOfFilter stands apart: it repairs the mesh it is given and uses no state of the set.
 */
#include "framework_types/modelSet.h"

#include "engine_types/io/xmlNode.h"
#include "engine_types/mesh/algo/holeFilling.h"
#include "engine_types/mesh/algo/meshCleaning.h"
#include "engine_types/system/callBack.h"
#include "framework_types/caseSaveSession.h"
#include "framework_types/modelDataBase.h"
#include "platform/os/osFailure.h"
#include "platform/os/osText.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

using NUX::wstring;
using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;
using matrix4f = NUX::MATH::matrix4<float>;

namespace {

// The order matches the matrices arrays in saveToXML and openFromXML, so all three must change
// together. The spelling is part of the stored format: a child with another name is passed over
// without an error and its transform keeps its start value.
const char* const transformNames[4] = {"CurrentUpperTransform", "CurrentLowerTransform", "OpendMouthUpperTransform",
                                       "OpendMouthLowerTransform"};

wstring inFolder(const wstring& folder, const wstring& name)
{
    if (folder.empty())
        return name;
    const char16_t last = folder.back();
    return (last == u'/' || last == u'\\') ? folder + name : folder + u"/" + name;
}

void report(NUX::SYSTEM::callBack* progress, float value)
{
    if (progress != nullptr)
        progress->setValue(value);
}

} // namespace

modelSet::modelSet(AUX_MODEL_TYPE kind_, const wstring& casePath_)
    : casePath(casePath_), kind(static_cast<std::int32_t>(kind_)), currentTransforms{matrix4f(true), matrix4f(true)},
      openMouthTransforms{matrix4f(true), matrix4f(true)}
{
}

// Also drops the list of files to delete, so names still waiting there are lost. The case path,
// the kind and the delegate stay.
void modelSet::onNew()
{
    flags = NUX::SYSTEM::flags<int>();
    for (int jaw = 0; jaw < 2; ++jaw) {
        fileNames[jaw].clear();
        meshes_[jaw] = NUX::MESH::EDITING::editMeshNode();
        currentTransforms[jaw] = matrix4f(true);
        openMouthTransforms[jaw] = matrix4f(true);
    }
    creationTime = SYSTEMTIME{};
    toDelete.clear();
}

bool modelSet::loadModelsAsNxmFromFile(bool onlyMissing, const wstring& path)
{
    // The format still follows each file's extension, because readModelFile chooses it.
    return loadModelsFromFile(onlyMissing, path);
}

bool modelSet::loadModelsFromFile(bool onlyMissing, const wstring& path)
{
    // An empty path means the set's own case folder.
    const wstring& folder = path.empty() ? getCasePath() : path;
    bool ok = true;
    for (int jaw = 0; jaw < 2; ++jaw) {
        // A jaw without a file name is no failure. With onlyMissing, geometry already in memory is
        // kept, along with changes not yet saved.
        if (fileNames[jaw].empty() || (onlyMissing && meshes_[jaw].fn() > 0))
            continue;
        // One unreadable jaw does not stop the other from loading; the result is false if either
        // failed.
        if (!readModelFile(meshes_[jaw], inFolder(folder, fileNames[jaw]))) {
            std::printf("modelSet::loadModelsFromFile: cannot read %s\n", NUX::OS::toUtf8(fileNames[jaw]).c_str());
            NUX::OS::noteFailure("cannot read " + NUX::OS::toUtf8(fileNames[jaw]));
            ok = false;
        }
    }
    return ok;
}

void modelSet::transform(const std::vector<matrix4f>& matrices)
{
    // Entry 0 moves the upper jaw and entry 1 the lower. With a single entry the lower jaw stays
    // put, and entries past the second are ignored.
    for (std::size_t jaw = 0; jaw < 2 && jaw < matrices.size(); ++jaw) {
        const matrix4f& m = matrices[jaw];
        auto* mesh = meshes_[jaw].getEditMesh();
        for (NUX::ulong32 v = 0; v < mesh->vn(); ++v)
            mesh->vPos(v) = m.transformPoint(mesh->vPos(v));
        // The new step is multiplied on the right, and the order of a matrix product matters.
        // openMouthTransforms are not changed.
        currentTransforms[jaw] = currentTransforms[jaw] * m;
    }
}

void modelSet::transform(const matrix4f& matrix)
{
    transform(std::vector<matrix4f>{matrix, matrix});
}

void modelSet::cloneTo(modelSet* target, bool swap, std::vector<wstring>& files) const
{
    (void)files;
    // Stopping on itself matters with swap: copying jaw 0 over jaw 1 would destroy jaw 1 before it
    // was read.
    if (target == nullptr || target == this)
        return;
    target->application = application;
    target->casePath = casePath;
    // The whole flag word; with swap the two ghost bits change places.
    int word = flags.getMask();
    if (swap) {
        // Both bits are cleared and then set crosswise from this set's flags, so with just ghost 0
        // set here the target ends with just ghost 1.
        word &= ~(FLAG_GHOST0 | FLAG_GHOST1);
        if (isGhostFlag(0))
            word |= FLAG_GHOST1;
        if (isGhostFlag(1))
            word |= FLAG_GHOST0;
    }
    target->flags.setMask(word);
    target->changeDelegate = changeDelegate;
    target->creationTime = creationTime;
    std::copy(std::begin(reserved), std::end(reserved), std::begin(target->reserved));
    target->toDelete = toDelete;
    for (unsigned int jaw = 0; jaw < 2; ++jaw) {
        // With swap, jaw 0 goes to 1 and jaw 1 to 0. Name, mesh and both transforms move together,
        // so a mesh keeps its own file and matrices.
        const unsigned int to = swap ? 1u - jaw : jaw;
        target->fileNames[to] = fileNames[jaw];
        target->meshes_[to] = meshes_[jaw];
        target->currentTransforms[to] = currentTransforms[jaw];
        target->openMouthTransforms[to] = openMouthTransforms[jaw];
    }
}

void modelSet::addFilenameToDeleteAfterSave(const std::vector<wstring>& files)
{
    toDelete.insert(toDelete.end(), files.begin(), files.end());
}

void modelSet::setVirtualBaseFlag(const matrix4f& upper, const matrix4f& lower)
{
    // Setting the flag also replaces both open-mouth transforms, so a caller with other values to
    // keep must set them afterwards.
    flags.addFlag(FLAG_VIRTUAL_BASE);
    openMouthTransforms[0] = upper;
    openMouthTransforms[1] = lower;
}

bool modelSet::saveToXML(xmlElement& element, const wstring& folder, NUX::SYSTEM::callBack* progress)
{
    report(progress, 10.0f);
    NUX::CASEFILES::caseSaveSession* session = NUX::CASEFILES::caseSaveSession::forFolder(folder);
    // The whole flag word, for the bits the named attributes do not cover.
    element.setAttribute("Flags", flags.getMask());
    // These four repeat bits of the Flags word, so openFromXML can restore them from a record that
    // has no Flags.
    element.setAttribute("LocalOrigo", isLocalOrigoFlag() ? 1 : 0);
    element.setAttribute("VirtualBase", isVirtualBaseFlag() ? 1 : 0);
    element.setAttribute("Ghost0", isGhostFlag(0) ? 1 : 0);
    element.setAttribute("Ghost1", isGhostFlag(1) ? 1 : 0);

    xmlElement date("Date");
    // The order must match names, since the loop pairs the two by index.
    const std::uint16_t values[8] = {creationTime.wYear, creationTime.wMonth, creationTime.wDayOfWeek,
                                     creationTime.wDay, creationTime.wHour, creationTime.wMinute,
                                     creationTime.wSecond, creationTime.wMilliseconds};
    const char* const names[8] = {"Year", "Month", "DayOfWeek", "Day", "Hour", "Minute", "Second", "Milliseconds"};
    for (int i = 0; i < 8; ++i)
        date.setAttribute(names[i], static_cast<unsigned int>(values[i]));
    date.connect(&element, true);

    xmlElement meshesElement("Meshes");
    for (unsigned int jaw = 0; jaw < 2; ++jaw) {
        // A loaded mesh without a name is named after the element's tag: Scan gives Scan_upper.nxm
        // and Scan_lower.nxm. The name stays in the set for later saves and loads.
        if (fileNames[jaw].empty() && meshes_[jaw].fn() > 0)
            fileNames[jaw] = NUX::OS::fromUtf8(element.getValue() + (jaw == 0 ? "_upper.nxm" : "_lower.nxm"));
        if (meshes_[jaw].fn() > 0) {
            // The session hears of the file once the write has succeeded. A failure ends the save
            // with the attributes and Date already in element but no Meshes child.
            if (!writeModelFile(meshes_[jaw], inFolder(folder, fileNames[jaw])) ||
                (session != nullptr && !session->written(fileNames[jaw]))) {
                std::printf("modelSet::saveToXML: cannot write %s\n", NUX::OS::toUtf8(fileNames[jaw]).c_str());
                if (session != nullptr)
                    session->fail("cannot write " + NUX::OS::toUtf8(fileNames[jaw]));
                return false;
            }
        } else if (!fileNames[jaw].empty() && !provideUnloadedFile(folder, fileNames[jaw], fileNames[jaw])) {
            // If the session itself has failed, the save stops and the name is kept. Otherwise the
            // missing file costs just its name and the save goes on.
            if (session != nullptr && !session->ok())
                return false;
            std::printf("modelSet::saveToXML: %s is neither loaded nor on disk; its name is dropped\n",
                        NUX::OS::toUtf8(fileNames[jaw]).c_str());
            fileNames[jaw].clear();
        }
        // Written for an empty jaw too, because openFromXML expects Mesh0 first and Mesh1 second,
        // and Mesh0 carries the transforms of both jaws.
        xmlElement mesh(std::string("Mesh") + std::to_string(jaw));
        mesh.setAttribute("MeshFilename", fileNames[jaw]);
        if (jaw == 0) {
            const matrix4f* matrices[4] = {&currentTransforms[0], &currentTransforms[1], &openMouthTransforms[0],
                                           &openMouthTransforms[1]};
            for (int i = 0; i < 4; ++i)
                matrices[i]->saveToXML(mesh, transformNames[i]);
        }
        mesh.connect(&meshesElement, true);
        // Reports 59 after the upper jaw and 98 after the lower.
        report(progress, 20.0f + 39.0f * static_cast<float>(jaw + 1));
    }
    meshesElement.connect(&element, true);
    report(progress, 100.0f);
    return true;
}

bool modelSet::openFromXML(xmlElement& element, NUX::SYSTEM::callBack* progress)
{
    // Starting blank means that whatever the XML omits keeps its initial value instead of one from
    // the former content.
    onNew();
    report(progress, 10.0f);
    int v = 0;
    // The whole word comes first and the named attributes after it. A value other than 1 there
    // does nothing, so it does not clear a bit the word has set.
    if (element.queryIntValue("Flags", v))
        flags.setMask(v);
    if (element.queryIntValue("LocalOrigo", v) && v == 1)
        setLocalOrigoFlag();
    // This puts start values into the open-mouth transforms, so it has to run before the Meshes
    // child is read, which fills in the stored ones.
    if (element.queryIntValue("VirtualBase", v) && v == 1)
        setVirtualBaseFlag(matrix4f(true), matrix4f(true));
    if (element.queryIntValue("Ghost0", v) && v == 1)
        setGhostFlag(0);
    if (element.queryIntValue("Ghost1", v) && v == 1)
        setGhostFlag(1);

    bool ok = true;
    for (int i = 0; i < element.getSlavesCount(); ++i) {
        xmlNode* node = element.getSlaveAtIndex(i);
        if (node->getType() != NUX::IO::XML::XML_NODE_ELEMENT)
            continue;
        auto& child = static_cast<xmlElement&>(*node);
        // A record without a Date is accepted and leaves the time at zero, but a Date that lacks
        // one of its fields makes the result false.
        if (child.getValue() == "Date") {
            std::uint16_t* fields[8] = {&creationTime.wYear, &creationTime.wMonth, &creationTime.wDayOfWeek,
                                        &creationTime.wDay, &creationTime.wHour, &creationTime.wMinute,
                                        &creationTime.wSecond, &creationTime.wMilliseconds};
            const char* const names[8] = {"Year", "Month", "DayOfWeek", "Day", "Hour", "Minute", "Second",
                                          "Milliseconds"};
            for (int k = 0; k < 8; ++k) {
                unsigned int value = 0;
                // The fields are 16 bits wide, so 65536 or more is rejected, not truncated, and
                // the remaining fields are still read.
                if (child.queryUnsignedIntValue(names[k], value) && value <= 0xFFFFu)
                    *fields[k] = static_cast<std::uint16_t>(value);
                else
                    ok = false;
            }
            report(progress, 20.0f);
        } else if (child.getValue() == "Meshes") {
            // Name and position must agree: the first child is taken just as Mesh0 and the second
            // as Mesh1. Other children are passed over without making the result false.
            for (int l = 0; l < child.getSlavesCount() && l < 2; ++l) {
                xmlNode* meshNode = child.getSlaveAtIndex(l);
                if (meshNode->getType() != NUX::IO::XML::XML_NODE_ELEMENT ||
                    meshNode->getValue() != "Mesh" + std::to_string(l))
                    continue;
                auto& mesh = static_cast<xmlElement&>(*meshNode);
                fileNames[l] = mesh.getAttributeValueW("MeshFilename");
                for (int k = 0; k < mesh.getSlavesCount(); ++k) {
                    const xmlNode* t = mesh.getSlaveAtIndex(k);
                    if (t->getType() != NUX::IO::XML::XML_NODE_ELEMENT)
                        continue;
                    matrix4f* matrices[4] = {&currentTransforms[0], &currentTransforms[1], &openMouthTransforms[0],
                                             &openMouthTransforms[1]};
                    // Transforms are matched by name, so neither their order nor which of the two
                    // mesh elements holds them matters.
                    for (int m = 0; m < 4; ++m)
                        if (t->getValue() == transformNames[m] &&
                            !matrices[m]->openFromXML(static_cast<const xmlElement&>(*t)))
                            ok = false;
                }
            }
        }
    }
    // What could be read stays in the set even when the result is false.
    if (!ok)
        std::printf("modelSet::openFromXML: malformed date or transform\n");
    report(progress, 100.0f);
    return ok;
}

// steps is a bit mask of the repairs to run, applied in the order written here. The result is
// false when the mesh has no faces before or after, or when hole filling fails; by then the
// repairs may already have changed the mesh in place.
bool modelSet::applyALotOfFilter(NUX::MESH::EDITING::editMeshNode& mesh, NUX::ulong32 steps, bool fillHoles, bool fair,
                                 NUX::ulong32 minPieceFaces, NUX::ulong32 refineMinBorderEdges,
                                 NUX::ulong32 relaxPasses, NUX::ulong32 maxHoleEdges, NUX::ulong32 holeRelaxPasses,
                                 float maxHoleDiameter, NUX::SYSTEM::callBack* progress)
{
    namespace CLEANING = NUX::MESH::ALGO::CLEANING;
    namespace HOLES = NUX::MESH::ALGO::HOLEFILLING;
    NUX::MESH::editMesh& m = *mesh.getEditMesh();
    auto report = [&](float percent) {
        if (progress != nullptr)
            progress->setValue(percent);
    };
    // Clamps before the change to a signed type: 4294967295 becomes 2147483647, where a plain cast
    // would give -1.
    auto toInt = [](NUX::ulong32 v) { return static_cast<std::int32_t>(std::min<NUX::ulong32>(v, 0x7FFFFFFFu)); };
    if (m.liveFn() == 0)
        return false;
    if (steps & FILTER_DUPLICATE_VERTICES)
        mesh.removeDuplicateVertices();
    report(10);
    if (m.getNeedUpdateEVEF())
        m.computeEVEF();
    if (steps & FILTER_DUPLICATE_FACES)
        CLEANING::removeDuplicateFaces(m);
    if (steps & FILTER_DEGENERATE_FACES)
        CLEANING::removeDegenerateFaces(m, 0.0f);
    if (steps & FILTER_NON_MANIFOLD_FACES)
        CLEANING::removeNonManifoldFaces(m);
    if (steps & FILTER_NON_MANIFOLD_VERTICES)
        mesh.removeNotManifoldVertices();
    report(30);
    if (steps & FILTER_ISOLATED_PIECES)
        CLEANING::removeIsolatedPieces(m, minPieceFaces);
    // Zero passes switch this step off even when its bit is set.
    if ((steps & FILTER_ZERO_AREA_RELAXATION) && relaxPasses > 0)
        CLEANING::ZERO_AREA::smoothZeroAreaFaces(m, 0.5f, relaxPasses);
    report(50);
    bool ok = true;
    // Needs both the argument and the bit. Faces are counted again because the steps above may
    // have removed the last one.
    if (fillHoles && (steps & FILTER_HOLES) && m.liveFn() != 0) {
        HOLES::computeHoleFillingParams params;
        params.fair = fair;
        params.refineMinBorderEdges = toInt(refineMinBorderEdges);
        params.maxHoleEdges = toInt(maxHoleEdges);
        params.maxHoleDiameter = maxHoleDiameter;
        params.relaxationPasses = toInt(holeRelaxPasses);
        const HOLES::HOLE_FILLING_ERROR r = HOLES::computeTriangulateHole(m, params);
        // A failure does not return here: adjacency, normals and cached data still have to be
        // brought in line with the faces already changed.
        if (r != HOLES::HOLE_FILLING_OK) {
            std::printf("modelSet::applyALotOfFilter: the holes stay open (hole filling code %d)\n", int(r));
            ok = false;
        }
    }
    report(80);
    // Runs after the steps that remove faces, since a removal can leave vertices that no face
    // uses.
    CLEANING::removeUnreferencedVertices(m);
    // Compaction builds the adjacency of what it keeps.
    if (steps & FILTER_COMPACT)
        m.compact();
    else
        m.computeEVEF();
    // Normals, bounding boxes and render data depend on the final geometry, so they are refreshed
    // or dropped last.
    mesh.computeVertexFaceNormalizedNormals(true);
    mesh.clearAxisAlignedBoundingBoxRef();
    mesh.clearAxisAlignedBoundingBoxVert();
    mesh.invalidateRenderData();
    report(100);
    return ok && m.liveFn() != 0;
}
