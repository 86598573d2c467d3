/*
 * Carries a jaw's 16 slots from neighbour pairs through stitched connectors to merged meshes.
 * stitchJawConnectors records each stitched mesh together with the connector slots it holds;
 * mergeJaw reads such records from job, both to leave bridged teeth out of the single merges and
 * to find the teeth of each bridge, and writes to working. The stitching results must therefore
 * have reached job before mergeJaw runs. Failures are gathered as slots in the reports instead of
 * ending the merging at the first one.
 */
#include "restoration/design/bridgeSteps.h"

#include "restoration/dentalengine/connectorStitching.h"
#include "restoration/dentalengine/mergeComputation.h"
#include "restoration/job/connectionDescriptor.h"
#include "restoration/job/toothTreatment.h"
#include "restoration/job/treatment.h"

#include <algorithm>

namespace NUX::PONTICA {

using MESH::EDITING::editMeshNode;

namespace {

bool hasFaces(const editMeshNode* mesh)
{
    return mesh != nullptr && mesh->getEditMesh()->liveFn() > 0;
}

const editMeshNode* first(const modelDataBase& list)
{
    return list.size() > 0 ? &list[0] : nullptr;
}

// Runs the merge over the distinct meshes with faces; true with the result
// in `out` when it merged.
bool merge(std::vector<const editMeshNode*> parts, editMeshNode& out)
{
    // Null and faceless meshes drop out here, so callers can pass optional parts unchecked. A mesh
    // listed twice would put coincident copies of all its vertices into the merge. The cast only
    // fits the type of Inputs; exec reads the parts without changing them.
    std::erase_if(parts, [](const editMeshNode* m) { return !hasFaces(m); });
    std::vector<editMeshNode*> inputs;
    for (const editMeshNode* m : parts)
        if (std::find(inputs.begin(), inputs.end(), m) == inputs.end()) inputs.push_back(const_cast<editMeshNode*>(m));
    if (inputs.empty()) return false;
    DENTALENGINE::mergeComputation computation;
    computation.Inputs = inputs;
    computation.exec();
    // The state alone is not enough, since the computation also reports 1 for a merge without
    // faces.
    if (computation.MergeState != 1 || computation.MergedMesh.getEditMesh()->liveFn() == 0) return false;
    out = computation.MergedMesh;
    return true;
}

} // namespace

bool findNeighbourPairs(const treatment& job, std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs[2])
{
    bool any = false;
    for (std::uint64_t jaw = 0; jaw < 2; ++jaw) {
        pairs[jaw].clear();
        // Starts at -2 because -1 would make position 0 look like the right neighbour of a treated
        // tooth.
        std::int64_t previous = -2;
        for (std::uint32_t p = 0; p < 16; ++p) {
            toothTreatment& t = *job.tooth(jaw, p);
            if (!t.needToComputeConnection()) continue;
            if (!t.isValidReconstructionType()) return false;
            // Treated teeth at 3, 4, 5 and 7 give the pairs (3, 4) and (4, 5); 7 stays alone
            // because previous is 5 and not 6.
            if (previous == std::int64_t(p) - 1) pairs[jaw].push_back({p - 1, p});
            previous = p;
        }
        any = any || !pairs[jaw].empty();
    }
    return any;
}

stitchReport stitchJawConnectors(treatment& working, std::uint64_t jaw, const jawConnectors& connectors)
{
    stitchReport report;
    std::vector<wstring> dropped;
    for (std::uint64_t g = 0; g < 16; ++g) {
        connectorStitchingDescriptor& d = *working.stitchedConnector(jaw, g);
        d.indices.clear();
        // The results below are written to d.mesh[0], which relies on onNew leaving an entry in
        // the list.
        d.mesh.onNew(dropped);
    }
    std::vector<DENTALENGINE::connectorCreationDescriptor*> creations;
    std::vector<DENTALENGINE::connectorGeometryDescriptor*> geometries;
    // Maps the dense index used by the computation back to the jaw slot. With connectors in slots
    // 2, 3 and 9, index 2 means slot 9.
    std::vector<std::uint32_t> slots;
    for (std::uint32_t p = 0; p < 16; ++p) {
        if (!connectors.creations[p] || !connectors.geometries[p]) continue;
        connectors.creations[p]->debugName.clear();
        creations.push_back(connectors.creations[p]);
        geometries.push_back(connectors.geometries[p]);
        slots.push_back(p);
    }
    if (creations.empty()) return report;
    DENTALENGINE::makeConnectorStitchingComputation run;
    run.setInputs(creations, geometries);
    run.exec();
    // A failed run gives no result for single connectors, so each slot handed to it is reported.
    if (run.status != 0) {
        report.unstitched = slots;
        return report;
    }
    for (std::uint32_t i : run.unstitchedConnectors) report.unstitched.push_back(slots[i]);
    // Inverts connectorGroups. For slots 2, 3, 9 and groups 0, 0, 1, result 0 goes to record 2
    // with indices 2 and 3, and result 1 to record 9. The slots were gathered in ascending order,
    // so held.front() is the lowest of its group.
    for (std::size_t k = 0; k < run.results.size(); ++k) {
        std::vector<std::uint32_t> held;
        for (std::size_t i = 0; i < run.connectorGroups.size(); ++i)
            if (run.connectorGroups[i] == k) held.push_back(slots[i]);
        if (held.empty()) continue;
        connectorStitchingDescriptor& d = *working.stitchedConnector(jaw, held.front());
        d.mesh[0] = *run.results[k];
        d.indices = held;
    }
    return report;
}

mergeReport mergeJaw(const treatment& job, treatment& working, std::uint64_t jaw)
{
    mergeReport report;
    std::vector<wstring> dropped;
    working.clearMergedJob(jaw, dropped);
    // Single teeth.
    for (std::uint32_t p = 0; p < 16; ++p) {
        toothTreatment& t = *job.tooth(jaw, p);
        std::uint64_t bridge = 0;
        // A tooth inside a stitched bridge is skipped here, as its interface and border go into
        // the bridge's merge below.
        if (!t.needToComputeMerging() || job.findConnectorStitchingFromTooth(jaw, p, bridge)) continue;
        mergedJobDescriptor& out = *working.mergedJob(jaw, p);
        if (!merge({first(t.CrownInterface), first(t.CrownBorder), t.getReconstructionTypeMesh()}, out.mesh[0])) {
            report.failed.push_back(p);
            continue;
        }
        out.indices = {p};
    }
    // Stitched bridges.
    for (std::uint32_t g = 0; g < 16; ++g) {
        const connectorStitchingDescriptor& s = *job.stitchedConnector(jaw, g);
        if (s.mesh.size() == 0 || !hasFaces(&s.mesh[0])) continue;
        std::vector<std::uint32_t> teeth;
        // The record holds connector slots, not teeth. Connectors joining 3-4 and 4-5 give 3, 4,
        // 4, 5, which sorting and unique reduce to 3, 4, 5.
        for (std::uint32_t c : s.indices) {
            const connectionDescriptor* d = job.connector(jaw, c);
            if (d == nullptr) continue;
            for (std::uint32_t tooth : {d->indexTooth0, d->indexTooth1})
                if (tooth < 16) teeth.push_back(tooth);
        }
        std::sort(teeth.begin(), teeth.end());
        teeth.erase(std::unique(teeth.begin(), teeth.end()), teeth.end());
        // Unlike a single tooth, a bridged tooth adds only its interface and border; the stitched
        // mesh takes the place of the reconstruction meshes.
        std::vector<const editMeshNode*> parts{&s.mesh[0]};
        for (std::uint32_t tooth : teeth) {
            const toothTreatment& t = *job.tooth(jaw, tooth);
            parts.push_back(first(t.CrownInterface));
            parts.push_back(first(t.CrownBorder));
        }
        mergedJobDescriptor& out = *working.mergedJob(jaw, g);
        if (!merge(parts, out.mesh[0])) {
            // This is the stitching slot of the bridge, while the loop above reports tooth
            // positions in the same list.
            report.failed.push_back(g);
            continue;
        }
        out.indices = teeth;
    }
    return report;
}

} // namespace NUX::PONTICA
