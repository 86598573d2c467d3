/*
 * Keeps one jaw's segmentation as parallel arrays indexed by tooth position 0 to 15 and carries it
 * between memory, XML and mesh files. Opening resets the record and reads outlines, frames,
 * centres and model file names; the meshes follow in a separate load, which also builds
 * tooth-with-root meshes and measures the teeth when the record holds none. Saving writes
 * per-tooth data in position order, because reading pairs the k-th child element with position k.
 * A rigid move changes the geometry first and derives the rotation centres last, since they depend
 * on the moved meshes and turned frames.
 */
#include "segmentation/toothSegmentationDescriptor.h"

#include "engine_types/io/xmlNode.h"
#include "engine_types/system/callBack.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/modelSet.h"
#include "framework_types/workSheet.h"
#include "segmentation/caseFileNames.h"
#include "segmentation/toothMeasuring.h"
#include "segmentation/toothRoots.h"

#include <algorithm>
#include <cstdio>

using NUX::wstring;
using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;
using NUX::MESH::vertexColor;
using NUX::MESH::EDITING::editMeshNode;
using matrix4f = NUX::MATH::matrix4<float>;
using point3f = NUX::MATH::point3<float>;

namespace {

// The colours the loaded meshes are shown in.
constexpr vertexColor teethColor{240, 235, 215, 255};
constexpr vertexColor gingivaColor{230, 140, 140, 255};

// An entry counts as present when its mesh has faces or when it merely has a file name, so a
// record just read from XML can be judged before its meshes are loaded.
bool entryPresent(const modelDataBase& list, int i)
{
    // Callers ask for fixed positions, and a list may be shorter than that; a position past its
    // end is simply absent.
    if (i < 0 || static_cast<std::size_t>(i) >= list.size())
        return false;
    return list[i].fn() > 0 || !list.getFileName(static_cast<std::uint64_t>(i)).empty();
}

int countPresent(const modelDataBase& list, int n)
{
    int c = 0;
    for (int i = 0; i < n; ++i)
        c += entryPresent(list, i) ? 1 : 0;
    return c;
}

// Gives null both for a missing child and for one that is not an element, so the cast below is
// reached only for real elements.
const xmlElement* elementChild(const xmlNode& parent, int i)
{
    const xmlNode* child = parent.getSlaveAtIndex(i);
    if (child == nullptr || child->getType() != NUX::IO::XML::XML_NODE_ELEMENT)
        return nullptr;
    return static_cast<const xmlElement*>(child);
}

// The element children of e in order (text and comments skipped).
std::vector<const xmlElement*> elementChildren(const xmlElement& e)
{
    std::vector<const xmlElement*> out;
    for (int i = 0; i < e.getSlavesCount(); ++i)
        if (const xmlElement* c = elementChild(e, i))
            out.push_back(c);
    return out;
}

// Reads a model list from the child name of parent; a list keeps its static
// size even when the file held fewer entries.
void readList(modelDataBase& list, xmlElement* parent, const char* name)
{
    // Without the element the list stays as the preceding reset left it.
    if (parent->findNode(name) == nullptr)
        return;
    list.openFromXML(parent, name);
    // File names come from the XML and are confined before anything can load through them.
    confineModelFileNames(list, "toothSegmentationDescriptor::openFromXML");
    // Names and meshes grow together so that one index serves both. With a static size of 16 and
    // 14 entries in the file, positions 14 and 15 become empty entries; transform indexes teeth by
    // position up to 15 without a size check of its own.
    if (list.getStaticDimension() > list.size()) {
        list.fileNames.resize(list.getStaticDimension());
        list.meshes.resize(list.getStaticDimension());
    }
}

// Older files numbered their model files by the "ToothId" order: name k goes
// to position ids[k]; ids outside the list are skipped.
void renumber(modelDataBase& list, const std::vector<int>& ids)
{
    // No ids means the file already stores its models by position, so the order is kept.
    if (ids.empty())
        return;
    // Built in a fresh list because moving names in place could overwrite one not yet moved. With
    // ids {3, -1, 5}, name 0 goes to position 3, name 1 is dropped and name 2 goes to position 5;
    // positions no id mentions end up empty. If an id occurs twice, the later name wins.
    std::vector<wstring> names(list.fileNames.size());
    for (std::size_t k = 0; k < ids.size() && k < list.fileNames.size(); ++k) {
        if (ids[k] < 0 || static_cast<std::size_t>(ids[k]) >= names.size())
            continue;
        names[static_cast<std::size_t>(ids[k])] = list.fileNames[k];
    }
    list.fileNames = std::move(names);
    // Meshes are replaced by empty nodes, since one kept at its old index would no longer belong
    // to the name beside it.
    list.meshes.assign(list.fileNames.size(), editMeshNode());
}

// Moves the vertices in place and then brings the data derived from them back in line.
void transformMesh(editMeshNode& node, const matrix4f& m)
{
    if (node.vn() == 0)
        return;
    NUX::MESH::editMesh& mesh = *node.getEditMesh();
    for (NUX::ulong32 v = 0; v < mesh.vn(); ++v)
        mesh.vPos(v) = m.transformPoint(mesh.vPos(v));
    // The cached boxes describe the old pose. They have to go before the rotation centres are
    // computed again, because those are taken from the mesh boxes.
    node.clearAxisAlignedBoundingBoxRef();
    node.clearAxisAlignedBoundingBoxVert();
    // Normals are recomputed only for a node that already had them up to date; others are left
    // without that cost.
    if (node.areFaceNormalsUpdated() || node.areVertexNormalsUpdated())
        node.computeVertexFaceNormalizedNormals(true);
}

void colorAll(modelDataBase& list, const vertexColor& c)
{
    for (editMeshNode& m : list.meshes)
        m.setVertexColor(c);
}

} // namespace

// The three tooth lists get one entry per position and the gingiva list a single one; these are
// the sizes readList later pads to.
toothSegmentationDescriptor::toothSegmentationDescriptor()
    : teeth(toothCount), toothRoots(toothCount), extractionPlugs(toothCount), gingiva(1)
{
    // Frames start as identity, the value saveToXML treats as not worth writing.
    localOrigo.fill(matrix4f::identity());
}

void toothSegmentationDescriptor::onNew()
{
    teeth.onNew();
    toothRoots.onNew();
    extractionPlugs.onNew();
    gingiva.onNew();
    trimLineManager.clear();
    for (int i = 0; i < toothCount; ++i) {
        userOutlines[i].clear();
        cutOutlines[i].clear();
        roots[i].onNew();
        localOrigo[i].setIdentity();
        rotationCenters[i].onNew();
        dimensions[i].onNew();
    }
    // Swapping with an empty temporary gives back the vector's memory too, which clear() would not
    // do.
    std::vector<cycle>().swap(cycles);
}

// Compares totals over the 16 positions: 14 teeth need 14 cut outlines, 14 user outlines and 14
// plugs. Tooth-with-root meshes and roots play no part, as load can build the former from the
// crowns.
bool toothSegmentationDescriptor::isValid() const
{
    int C = 0, U = 0;
    for (int i = 0; i < toothCount; ++i) {
        C += !cutOutlines[i].controlPoints.empty() ? 1 : 0;
        U += !userOutlines[i].controlPoints.empty() ? 1 : 0;
    }
    const int T = countPresent(teeth, toothCount);
    const int P = countPresent(extractionPlugs, toothCount);
    return T > 0 && C > 0 && C == T && U > 0 && U == C && P > 0 && P == T && entryPresent(gingiva, 0);
}

unsigned int toothSegmentationDescriptor::getSegmentedTeeth(std::vector<unsigned int>& teethOut) const
{
    teethOut.clear();
    teethOut.reserve(toothCount);
    for (unsigned int i = 0; i < toothCount; ++i)
        if (!userOutlines[i].controlPoints.empty())
            teethOut.push_back(i);
    return static_cast<unsigned int>(teethOut.size());
}

unsigned int toothSegmentationDescriptor::countSegmentedTeeth() const
{
    return static_cast<unsigned int>(std::count_if(userOutlines.begin(), userOutlines.end(),
                                                   [](const polylineDescriptor& p) { return !p.controlPoints.empty(); }));
}

// The four lists are asked first and the per-tooth roots only if none of them has work left.
bool toothSegmentationDescriptor::needToLoad()
{
    if (teeth.needToLoad() || toothRoots.needToLoad() || extractionPlugs.needToLoad() || gingiva.needToLoad())
        return true;
    return std::any_of(roots.begin(), roots.end(), [](rootDescriptor& r) { return r.needToLoad(); });
}

// The order of the groups matters: crowns come first because default roots are built from them,
// and measuring comes last, when the meshes have been loaded or built. Results of the single loads
// are not passed on.
bool toothSegmentationDescriptor::load(applicationInterface* application, const wstring& folder, int jaw,
                                       float progressShare, NUX::SYSTEM::callBack* progress)
{
    // Each of the five reports passes this same amount, so a share of 50 gives five calls with 10.
    const float fifth = progressShare / 5.0f;
    auto report = [&] {
        if (progress != nullptr)
            progress->setValue(fifth);
    };

    report();
    if (teeth.needToLoad()) {
        teeth.load(application, folder, nullptr, true);
        colorAll(teeth, teethColor);
    }
    report();
    // Roots are loaded without asking needToLoad first, unlike the model lists around them.
    for (rootDescriptor& r : roots) {
        r.load(application, folder, nullptr);
        colorAll(r.rootModel, teethColor);
    }
    report();
    if (toothRoots.needToLoad()) {
        toothRoots.load(application, folder, nullptr, true);
        colorAll(toothRoots, teethColor);
    }
    // Runs only if not a single tooth-with-root model is valid; one valid model is enough to keep
    // the list as loaded. Building also fills in rotation centres that are still (0,0,0) for teeth
    // with a crown, and the rebuilt meshes need their colour set afterwards.
    if (!toothRoots.areSomeValidModels()) {
        buildDefaultRoots(*this, jaw);
        colorAll(toothRoots, teethColor);
    }
    report();
    if (extractionPlugs.needToLoad()) {
        extractionPlugs.load(application, folder, nullptr, true);
        colorAll(extractionPlugs, gingivaColor);
    }
    report();
    if (gingiva.needToLoad()) {
        gingiva.load(application, folder, nullptr, true);
        colorAll(gingiva, gingivaColor);
    }
    // One valid dimension is enough to keep the whole stored set, so measured values read from the
    // file are not overwritten.
    if (std::none_of(dimensions.begin(), dimensions.end(),
                     [](const toothDimensionDescriptor& d) { return d.isValid(); }))
        computeJawDimensions(*this, jaw);
    return true;
}

// Finds the case folder through the application's work sheet and hands over to the overload above;
// each link of the chain may be null and leads to the same message and false.
bool toothSegmentationDescriptor::load(applicationInterface* application, int jaw, float progressShare,
                                       NUX::SYSTEM::callBack* progress)
{
    workSheet* sheet = application != nullptr ? application->getWorkSheet() : nullptr;
    modelSet* original = sheet != nullptr ? sheet->getOriginalModelSet() : nullptr;
    if (original == nullptr) {
        std::printf("toothSegmentationDescriptor::load: no as-scanned model set\n");
        return false;
    }
    return load(application, original->getCasePath(), jaw, progressShare, progress);
}

void toothSegmentationDescriptor::cloneTo(toothSegmentationDescriptor* target, std::vector<wstring>& files) const
{
    // Cloning onto itself is a no-op, which keeps the list clones from working on one object as
    // both source and target.
    if (target == nullptr || target == this)
        return;
    teeth.cloneTo(&target->teeth, files);
    toothRoots.cloneTo(&target->toothRoots, files);
    extractionPlugs.cloneTo(&target->extractionPlugs, files);
    gingiva.cloneTo(&target->gingiva, files);
    target->trimLineManager = trimLineManager;
    for (int i = 0; i < toothCount; ++i) {
        target->userOutlines[i] = userOutlines[i];
        target->cutOutlines[i] = cutOutlines[i];
        target->roots[i].Type = roots[i].Type;
        target->roots[i].Length = static_cast<float>(roots[i].Length);
        // The root's model is copied by plain assignment, while the four lists above go through
        // cloneTo and report into files.
        target->roots[i].rootModel = roots[i].rootModel;
        target->localOrigo[i] = localOrigo[i];
        rotationCenters[i].copyTo(target->rotationCenters[i]);
        target->dimensions[i].copyDimensions(dimensions[i]);
    }
    target->cycles = cycles;
}

bool toothSegmentationDescriptor::saveToXML(int jaw, xmlElement* parent, const wstring& folder)
{
    return saveToXML(jaw, parent, folder, nullptr);
}

bool toothSegmentationDescriptor::saveCopyToXML(int jaw, xmlElement* parent, const wstring& folder,
                                                std::vector<wstring>* copies)
{
    return saveToXML(jaw, parent, folder, copies);
}

// Both public variants end here: a null copies means a normal save, anything else a copy whose new
// file names are collected.
bool toothSegmentationDescriptor::saveToXML(int jaw, xmlElement* parent, const wstring& folder,
                                            std::vector<wstring>* copies)
{
    if (parent == nullptr)
        return false;
    // The element is a temporary, so all further writing goes through the pointer that connect
    // returns.
    xmlElement* root = xmlElement("toothSegmentation").connect(parent, true);
    auto anyPoints = [](const std::array<polylineDescriptor, toothCount>& lines) {
        return std::any_of(lines.begin(), lines.end(), [](const polylineDescriptor& p) { return !p.controlPoints.empty(); });
    };
    // Once one tooth has points, all 16 lines are written, empty ones included, because the reader
    // knows a tooth only by its place. With only tooth 7 drawn, its line is the eighth Polyline.
    auto writeOutlines = [&](const std::array<polylineDescriptor, toothCount>& lines, const char* name) {
        if (!anyPoints(lines))
            return;
        xmlElement* e = xmlElement(name).connect(root, true);
        for (const polylineDescriptor& p : lines)
            p.saveToXML(e, "Polyline");
    };
    writeOutlines(userOutlines, "ToothUserPolyline");
    writeOutlines(cutOutlines, "ToothCutPolyline");
    if (!trimLineManager.polylines.empty())
        trimLineManager.saveToXML(xmlElement("TrimLineModifierManager").connect(root, true));
    if (!cycles.empty()) {
        xmlElement* e = xmlElement("ToothCycle").connect(root, true);
        for (const cycle& c : cycles)
            c.saveToXML(e, "Cycle");
    }
    // Left out when all frames are identity; the reset at the start of reading restores exactly
    // that. Otherwise all 16 are written to keep the positions.
    if (std::any_of(localOrigo.begin(), localOrigo.end(), [](const matrix4f& m) { return m != matrix4f::identity(); })) {
        xmlElement* e = xmlElement("ToothLocalOrigoMatrix").connect(root, true);
        for (const matrix4f& m : localOrigo)
            m.saveToXML(*e, "MATRIX4", matrix4f::defaultNames());
    }
    // One computed centre makes all 16 entries appear, those still at (0,0,0) included, so the
    // order again stands for the tooth.
    if (std::any_of(rotationCenters.begin(), rotationCenters.end(),
                    [](const toothRotationCenterDescriptor& r) { return r.isComputed(); })) {
        xmlElement* e = xmlElement("ToothLocalOrigoRotationCenter").connect(root, true);
        for (const toothRotationCenterDescriptor& r : rotationCenters) {
            // Attributes are set before connecting, and the nested centre is then added through
            // the attached element, because d itself ends with this pass of the loop.
            xmlElement d("ToothLocalOrigoRotationCenterDescriptor");
            d.setAttribute("Type", r.Type);
            d.setAttribute("Perc", r.Perc);
            xmlElement* attached = d.connect(e, true);
            r.RotationCenter.saveToXML(*attached, "RotationCenter", "X", "Y", "Z");
        }
    }
    if (std::any_of(dimensions.begin(), dimensions.end(),
                    [](const toothDimensionDescriptor& d) { return d.isValid(); })) {
        xmlElement* e = xmlElement("ToothDimension").connect(root, true);
        for (const toothDimensionDescriptor& d : dimensions)
            d.saveToXML(e, "ToothDimensionDescriptor");
    }
    // Collects the results with &=, which does not short-circuit: after one failed mesh file the
    // remaining ones are still written, and the failure is reported at the end.
    bool ok = true;
    if (std::any_of(roots.begin(), roots.end(), [](const rootDescriptor& r) { return r.isValid(); })) {
        xmlElement* e = xmlElement("Roots").connect(root, true);
        for (int i = 0; i < toothCount; ++i)
            ok &= copies != nullptr ? roots[i].saveCopyToXML(jaw, i, e, folder, copies)
                                    : roots[i].saveToXML(jaw, i, e, folder);
    }
    // Writes one model list in either mode. Its element is added even for an empty list, unlike
    // the optional blocks above.
    auto writeList = [&](modelDataBase& list, const char* name, const char16_t* base, bool perEntry) {
        xmlElement* e = xmlElement(name).connect(root, true);
        const auto set = static_cast<modelDataBase::crownSet>(jaw);
        const wstring prefix = jawFilePrefix(jaw, base);
        ok &= copies != nullptr ? list.saveCopyToXML(set, perEntry, e, folder, *copies, prefix, false, "")
                                : list.saveToXML(set, perEntry, e, folder, prefix, false, "");
    };
    // The tooth lists are written per entry, the gingiva is not; the base names keep the files of
    // the four lists apart within one folder.
    writeList(teeth, "Teeth", u"tooth", true);
    writeList(toothRoots, "TeethRoot", u"tooth_root", true);
    writeList(extractionPlugs, "ToothPlugExtraction", u"tooth_extraction", true);
    writeList(gingiva, "Gingiva", u"gingiva", false);
    if (!ok)
        std::printf("toothSegmentationDescriptor::saveToXML: a mesh file could not be written\n");
    return ok;
}

// A missing "toothSegmentation" element is no failure: the record stays at its defaults. Without a
// "ToothId" element, ids is left as the caller passed it.
bool toothSegmentationDescriptor::openFromXML(xmlNode* parent, std::vector<int>& ids)
{
    onNew();
    xmlElement* root = parent != nullptr ? parent->findNode("toothSegmentation") : nullptr;
    if (root == nullptr)
        return true;

    // Only ids read from this element renumber its files: a list the caller
    // still holds from another read must not reorder these teeth.
    std::vector<int> renumbering;
    if (const xmlElement* e = root->findNode("ToothId")) {
        ids.clear();
        // Reads Id0, Id1 and so on until the first one that is missing or unreadable; ids after
        // such a gap are not seen.
        for (int k = 0;; ++k) {
            int id = 0;
            if (!e->queryIntValue("Id" + std::to_string(k), id))
                break;
            // Positions outside 0..15 name no tooth; such an entry is kept as
            // -1 so later ids keep their places.
            ids.push_back(id >= 0 && id < toothCount ? id : -1);
        }
        renumbering = ids;
    }
    auto readOutlines = [&](std::array<polylineDescriptor, toothCount>& lines, const char* name) {
        const xmlElement* e = root->findNode(name);
        if (e == nullptr)
            return;
        // Only element children are counted, so a comment or text between the entries does not
        // shift later teeth to a wrong position.
        const auto children = elementChildren(*e);
        // Both limits matter: a short file leaves the remaining teeth at their defaults, and
        // entries after the sixteenth are ignored instead of running past the array.
        for (std::size_t k = 0; k < children.size() && k < toothCount; ++k)
            lines[k].openFromXML(*const_cast<xmlElement*>(children[k]));
    };
    readOutlines(userOutlines, "ToothUserPolyline");
    readOutlines(cutOutlines, "ToothCutPolyline");
    if (const xmlElement* e = root->findNode("TrimLineModifierManager"))
        trimLineManager.openFromXML(*e);
    if (const xmlElement* e = root->findNode("ToothCycle")) {
        for (const xmlElement* c : elementChildren(*e)) {
            cycle read;
            read.openFromXML(*c);
            cycles.push_back(std::move(read));
        }
    }
    if (const xmlElement* e = root->findNode("ToothLocalOrigoMatrix")) {
        const auto children = elementChildren(*e);
        for (std::size_t k = 0; k < children.size() && k < toothCount; ++k)
            localOrigo[k].openFromXML(*children[k], matrix4f::defaultNames());
    }
    if (const xmlElement* e = root->findNode("ToothLocalOrigoRotationCenter")) {
        const auto children = elementChildren(*e);
        for (std::size_t k = 0; k < children.size() && k < toothCount; ++k) {
            toothRotationCenterDescriptor& r = rotationCenters[k];
            r.onNew();
            children[k]->queryIntValue("Type", r.Type);
            children[k]->queryFloatValue("Perc", r.Perc);
            if (const xmlElement* c = children[k]->findNode("RotationCenter"))
                r.RotationCenter.openFromXML(*c, "X", "Y", "Z");
        }
    }
    if (const xmlElement* e = root->findNode("ToothDimension")) {
        const auto children = elementChildren(*e);
        for (std::size_t k = 0; k < children.size() && k < toothCount; ++k)
            dimensions[k].openFromXML(const_cast<xmlElement*>(children[k]));
    }
    if (xmlElement* e = root->findNode("Roots")) {
        // k counts elements and i counts all children; k advances only when a root is read, so
        // skipped nodes use up no tooth position.
        int k = 0;
        for (int i = 0; i < e->getSlavesCount() && k < toothCount; ++i) {
            xmlNode* c = e->getSlaveAtIndex(i);
            if (c->getType() != NUX::IO::XML::XML_NODE_ELEMENT)
                continue;
            roots[static_cast<std::size_t>(k++)].openFromXML(static_cast<xmlElement*>(c));
        }
    }
    readList(teeth, root, "Teeth");
    // Has to follow readList, whose padding makes the target positions exist: a file with a single
    // name and id 11 would otherwise have a list of size 1, and the name would be skipped as out
    // of range. Only the crowns and plugs are reordered by ids.
    renumber(teeth, renumbering);
    readList(toothRoots, root, "TeethRoot");
    readList(extractionPlugs, root, "ToothPlugExtraction");
    renumber(extractionPlugs, renumbering);
    readList(gingiva, root, "Gingiva");
    return true;
}

void toothSegmentationDescriptor::getToothManipulatorState(
    NUX::MESH::EDITING::MANIPULATOR::globalManipulatorState& state, unsigned int tooth) const
{
    // Resetting before the range check is what gives an invalid tooth the reset pose.
    state.reset();
    if (tooth >= static_cast<unsigned int>(toothCount))
        return;
    // With row vectors the left factor acts first: the pose is turned by the tooth's frame and
    // then moved to its centre. An identity frame with centre (1,2,3) gives a pure shift by
    // (1,2,3).
    state.transform(localOrigo[tooth] * matrix4f::translation(rotationCenters[tooth].RotationCenter));
}

// Meshes and frames must be finished before the centres are recomputed at the end, which reads
// both.
void toothSegmentationDescriptor::transform(int jaw, const matrix4f& m)
{
    for (int i = 0; i < toothCount; ++i) {
        userOutlines[i].transform(m);
        cutOutlines[i].transform(m);
    }
    for (polylineDescriptor& p : trimLineManager.polylines)
        p.transform(m);
    for (NUX::SEGMENTATION::outlineJunction& j : trimLineManager.edges)
        j.polyline.transform(m);
    for (editMeshNode& mesh : teeth.meshes)
        transformMesh(mesh, m);
    // A root without a model has an empty list, so the size is checked before entry 0 is used.
    for (rootDescriptor& r : roots)
        if (r.rootModel.size() > 0)
            transformMesh(r.rootModel[0], m);
    for (editMeshNode& mesh : toothRoots.meshes)
        transformMesh(mesh, m);
    for (editMeshNode& mesh : extractionPlugs.meshes)
        transformMesh(mesh, m);
    for (editMeshNode& mesh : gingiva.meshes)
        transformMesh(mesh, m);
    // Reduces m to its 3x3 part, since a frame holds only directions while a tooth's position
    // lives in its rotation centre. Had the translation stayed in, getToothManipulatorState would
    // add it on top of a centre that has already moved.
    matrix4f rotation = m;
    rotation.setTranslation({0.0f, 0.0f, 0.0f});
    for (int r = 0; r < 3; ++r)
        rotation(r, 3) = rotation(3, r) = 0.0f;
    rotation(3, 3) = 1.0f;
    // Each frame is cut down to its 3x3 part as well and then turned by m, its own rotation acting
    // first. With m a quarter turn plus a shift of (5,0,0), an identity frame becomes the quarter
    // turn alone.
    for (matrix4f& frame : localOrigo) {
        matrix4f own = frame;
        own.setTranslation({0.0f, 0.0f, 0.0f});
        for (int r = 0; r < 3; ++r)
            own(r, 3) = own(3, r) = 0.0f;
        own(3, 3) = 1.0f;
        frame = own * rotation;
    }
    // Teeth with a crown mesh get their centres computed again in the new
    // pose; a tooth whose meshes are not loaded yet carries its stored
    // centre along, so it does not stay behind its outline.
    for (int i = 0; i < toothCount; ++i)
        if (teeth[i].fn() == 0 && rotationCenters[i].isComputed())
            rotationCenters[i].RotationCenter = m.transformPoint(rotationCenters[i].RotationCenter);
    // Uses the new boxes and the turned frames with each tooth's stored Type and Perc. Teeth
    // without a crown are passed over, so the centres moved just above stay as they are.
    recomputeRotationCenters(*this, jaw);
}
