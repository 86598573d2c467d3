/*
 * Carries tooth and arch measurements, sections, free measures, per-jaw setups and virtual bases
 * through the reset, transform, clone, save and load of a framework model set. The overrides run
 * the framework's step first and then treat this class's own data, jaw by jaw where the data
 * belongs to an arch. Saving and loading meet in the "Meshes" element: saving adds to what the
 * framework's save left there, and loading walks its children. After a load the mesh file names
 * are checked, and a name that leaves the case folder empties both.
 */
#include "app/orthoModelSet.h"

#include "engine_types/system/callBack.h"
#include "framework_types/applicationInterface.h"
#include "platform/os/osPath.h"
#include "engine_types/io/xmlNode.h"
#include "platform/os/osText.h"

#include <cstdio>

using NUX::wstring;
using NUX::IO::XML::xmlElement;
using NUX::IO::XML::xmlNode;

orthoModelSet::orthoModelSet(AUX_MODEL_TYPE kind_, const wstring& casePath_) : modelSet(kind_, casePath_)
{
    // The base constructor cannot reach this class's override, so the reset is run here, once the
    // members exist.
    orthoModelSet::onNew();
}

void orthoModelSet::onNew()
{
    modelSet::onNew();
    sections.clear();
    freeMeasures.clear();
    hasVirtualBases = false;
    virtualBases = {};
    for (int jaw = 0; jaw < 2; ++jaw) {
        archMeasureLines[jaw].clear();
        setups[jaw].clear();
        teethMeasurements[jaw].clear();
        currentTransforms[jaw] = NUX::MATH::matrix4<float>(true);
        openMouthTransforms[jaw] = NUX::MATH::matrix4<float>(true);
    }
}

void orthoModelSet::transform(const std::vector<NUX::MATH::matrix4<float>>& matrices)
{
    modelSet::transform(matrices);
    // A shorter list moves only the jaws it has a matrix for; with one matrix the data of jaw 1
    // here stays where it is.
    for (std::size_t jaw = 0; jaw < 2 && jaw < matrices.size(); ++jaw) {
        archMeasureLines[jaw].transform(matrices[jaw]);
        teethMeasurements[jaw].transform(matrices[jaw]);
        setups[jaw].segmentation.transform(static_cast<int>(jaw), matrices[jaw]);
        // The new matrix goes on the left: after calls with A and then B the stored transform T
        // has become B * A * T. Without the virtual-base flag it is left unchanged here.
        if (isVirtualBaseFlag())
            openMouthTransforms[jaw] = matrices[jaw] * openMouthTransforms[jaw];
    }
}

void orthoModelSet::transform(const NUX::MATH::matrix4<float>& matrix)
{
    transform(std::vector<NUX::MATH::matrix4<float>>{matrix, matrix});
}

void orthoModelSet::cloneTo(modelSet* target, bool swap, std::vector<wstring>& files) const
{
    modelSet::cloneTo(target, swap, files);
    // A target that is a plain framework model set gets the framework's part only.
    auto* other = dynamic_cast<orthoModelSet*>(target);
    if (other == nullptr)
        return;
    for (int jaw = 0; jaw < 2; ++jaw) {
        const int to = swap ? 1 - jaw : jaw;
        other->archMeasureLines[to] = archMeasureLines[jaw];
        other->teethMeasurements[to] = teethMeasurements[jaw];
        setups[jaw].cloneTo(other->setups[to], files);
    }
    other->sections = sections;
    other->freeMeasures = freeMeasures;
    // The bases are one piece over both jaws: they do not change jaws.
    other->hasVirtualBases = hasVirtualBases && !swap;
    other->virtualBases = swap ? decltype(virtualBases){} : virtualBases;
}

bool orthoModelSet::saveToXML(xmlElement& element, const wstring& folder, NUX::SYSTEM::callBack* progress)
{
    if (!modelSet::saveToXML(element, folder, progress))
        return false;
    xmlElement* meshes = element.findNode("Meshes");
    // From here on a failure is remembered but does not stop the rest: each call stands left of &&
    // ok, so it runs even when ok is already false.
    bool ok = true;
    for (unsigned int jaw = 0; meshes != nullptr && jaw < 2; ++jaw) {
        xmlElement* mesh = meshes->findNode("Mesh" + std::to_string(jaw));
        if (mesh == nullptr)
            continue;
        teethMeasurements[jaw].saveToXML(mesh, "MeasurementTeeth");
        if (!archMeasureLines[jaw].controlPoints.empty())
            archMeasureLines[jaw].saveToXML(mesh, "MeasurementArch");
        ok = setups[jaw].saveToXML(jaw, mesh, folder, "Setup", nullptr) && ok;
    }
    if (meshes != nullptr) {
        ok = sections.saveToXML(meshes, "Sections") && ok;
        ok = freeMeasures.saveToXML(meshes, "FreeMeasurements") && ok;
        if (hasVirtualBases)
            ok = NUX::ORTHOENGINE::virtualBaseComputation::saveStateToXML(virtualBases, meshes) && ok;
    }
    return ok;
}

bool orthoModelSet::openFromXML(xmlElement& element, NUX::SYSTEM::callBack* progress)
{
    bool ok = modelSet::openFromXML(element, progress);
    for (int i = 0; i < element.getSlavesCount(); ++i) {
        xmlNode* node = element.getSlaveAtIndex(i);
        if (node->getType() != NUX::IO::XML::XML_NODE_ELEMENT || node->getValue() != "Meshes")
            continue;
        for (int l = 0; l < node->getSlavesCount(); ++l) {
            xmlNode* meshNode = node->getSlaveAtIndex(l);
            if (meshNode->getType() != NUX::IO::XML::XML_NODE_ELEMENT)
                continue;
            auto& child = static_cast<xmlElement&>(*meshNode);
            // The name has to fit the position among the children, "Mesh0" at 0 and "Mesh1" at 1,
            // which lets l serve as the jaw index.
            if (l < 2 && child.getValue() == "Mesh" + std::to_string(l)) {
                readJawElement(l, child, progress);
            } else if (child.getValue() == "Sections") {
                sections.clear();
                sections.openFromXML(child);
            } else if (child.getValue() == "FreeMeasures") {
                // This form and "FreeMeasurements" fill the same list, and each clears it first,
                // so if a record holds both the later one stands.
                freeMeasures.clear();
                for (int k = 0; k < child.getSlavesCount(); ++k) {
                    xmlNode* line = child.getSlaveAtIndex(k);
                    if (line->getType() != NUX::IO::XML::XML_NODE_ELEMENT)
                        continue;
                    measuresDescription::measureItem item;
                    if (application != nullptr)
                        item.name = application->getText(679);
                    item.polyline.openFromXML(static_cast<xmlElement&>(*line));
                    freeMeasures.items.push_back(std::move(item));
                }
            } else if (child.getValue() == "FreeMeasurements") {
                freeMeasures.clear();
                freeMeasures.openFromXML(child);
            } else if (child.getValue() == "VirtualBase") {
                // Malformed bases cost only the bases: ok is not touched, and the rest of the set
                // still loads.
                hasVirtualBases = NUX::ORTHOENGINE::virtualBaseComputation::openStateFromXML(child, virtualBases);
                if (!hasVirtualBases)
                    std::printf("orthoModelSet::openFromXML: the virtual bases are malformed; dropped\n");
            }
        }
    }
    // An empty name passes. One bad name clears both, so after a refusal at jaw 0 the check for
    // jaw 1 finds an empty name and does not report again.
    for (int jaw = 0; jaw < 2; ++jaw) {
        if (!fileNames[jaw].empty() && !isSafeCaseFileName(fileNames[jaw])) {
            std::printf("orthoModelSet::openFromXML: mesh file name %s leaves the case folder; refused\n",
                        NUX::OS::toUtf8(fileNames[jaw]).c_str());
            fileNames[0].clear();
            fileNames[1].clear();
            ok = false;
        }
    }
    return ok;
}

void orthoModelSet::readJawElement(int jaw, xmlElement& mesh, NUX::SYSTEM::callBack* progress)
{
    const int n = mesh.getSlavesCount();
    for (int k = 0; k < n; ++k) {
        // Spreads this jaw's children over 20 to 98: with three children the values are 46, 72 and
        // 98. n cannot be 0 inside the loop, so the division is defined.
        if (progress != nullptr)
            progress->setValue(20.0f + 78.0f * static_cast<float>(k + 1) / static_cast<float>(n));
        xmlNode* node = mesh.getSlaveAtIndex(k);
        if (node->getType() != NUX::IO::XML::XML_NODE_ELEMENT)
            continue;
        auto& e = static_cast<xmlElement&>(*node);
        if (e.getValue() == "MeasurementTeeth")
            teethMeasurements[jaw].openFromXML(e);
        else if (e.getValue() == "MeasurementArch")
            archMeasureLines[jaw].openFromXML(e);
        else if (e.getValue() == "Setup")
            setups[jaw].openFromXML(e);
    }
}

bool orthoModelSet::isSafeCaseFileName(const wstring& name)
{
    return NUX::OS::isConfinedRelativePath(name);
}
