/*
 * Picks the teeth for the adaption and shrinking steps, sets up one computation per tooth and
 * stores the results in a working treatment. A tooth list from crownsToAdapt or crownsToShrink
 * goes to the matching prepare function, which fills a run; the caller has to start that run
 * before the matching collect function waits for it. The job is only read here. Shrinking takes
 * the adapted crown from the working treatment, so adaptions must be collected before reductions
 * are prepared.
 */
#include "restoration/design/crownRuns.h"

#include "restoration/job/teethLibrary.h"
#include "restoration/job/toothTreatment.h"
#include "restoration/job/treatment.h"

#include "framework_types/workSheet.h"

#include <string>

namespace NUX::PONTICA {

using MESH::EDITING::editMeshNode;

namespace {

bool hasFaces(const modelDataBase& list)
{
    return list.size() > 0 && list[0].getEditMesh()->liveFn() > 0;
}

std::string workerName(const char* prefix, const toothKey& t)
{
    // The position is the raw index, not the FDI number: jaw 1, position 4 gives a name ending in
    // "1_4".
    return std::string(prefix) + std::to_string(t.jaw) + "_" + std::to_string(t.position);
}

// The result as the working copy's crown of the tooth: in the world frame,
// nothing selected.
void takeInto(modelDataBase& list, const editMeshNode& result)
{
    editMeshNode& crown = list[0];
    crown = result;
    crown.setTransformMatrix(MATH::matrix4<float>::identity());
    auto& m = *crown.getEditMesh();
    // prepareReductions treats selected vertices of the adapted crown as ones to keep, so a
    // selection left over from the computation would hold parts back from shrinking.
    for (ulong32 f = 0; f < m.fn(); ++f) m.selectFace(f, false);
    for (ulong32 v = 0; v < m.vn(); ++v) m.selectVert(v, false);
    m.invalidateAllRenderFlags();
}

} // namespace

std::string toothRunReport::describe() const
{
    std::string text;
    for (const auto& t : emptyResult) text += std::to_string(fdiNumber(t)) + ": no result\n";
    for (const auto& t : unfinished) text += std::to_string(fdiNumber(t)) + ": did not finish\n";
    return text;
}

unsigned fdiNumber(const toothKey& tooth)
{
    return workSheet::getCrownNumber(static_cast<workSheet::CROWN_SET>(tooth.jaw == 1 ? 1 : 0),
                                     applicationSettingsInterface::CROWN_NUMERATION_FDI,
                                     static_cast<unsigned>(tooth.position));
}

std::vector<toothKey> crownsToAdapt(const treatment& job, const treatment& working, bool all)
{
    std::vector<toothKey> teeth;
    for (std::uint64_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint64_t p = 0; p < 16; ++p) {
            const toothTreatment& t = *job.tooth(jaw, p);
            if (t.reconstructionType != TRT_COPING && t.reconstructionType != TRT_ANATOMIC_CROWN) continue;
            // The test looks at the working copy because collectAdaptions stores its results
            // there, so a second run with all false skips teeth the first one finished.
            if (!all && hasFaces(working.tooth(jaw, p)->CrownAdapted)) continue;
            teeth.push_back({jaw, p});
        }
    return teeth;
}

void prepareAdaptions(const treatment& job, const std::vector<toothKey>& teeth, adaptionRun& run)
{
    for (const toothKey& key : teeth) {
        const toothTreatment& t = *job.tooth(key.jaw, key.position);
        auto& e = run.add(key);
        auto& a = *e.computation;
        a.name = workerName("CROWN_ADAPTION_WORKER ", key);
        a.setExpectedEdgeLength(0.08f);
        a.direction = t.insertionDirection * -1.0f;
        // A placed copy of the library crown: the library's own mesh keeps
        // its identity transform for every other reader.
        const editMeshNode* library = job.library.getCrown(key.jaw, key.position);
        // Without a library crown, an empty node and no feature points are used; the tooth still
        // gets its entry and so appears in the run's report.
        editMeshNode placed = library != nullptr ? *library : editMeshNode();
        placed.setTransformMatrix(t.ToothManipulatorState.getCurrentMatrix());
        const std::vector<unsigned> features =
            library != nullptr ? anatomyFeaturePointsOf(*library->getEditMesh()) : std::vector<unsigned>{};
        // The computation is given raw pointers that must outlive this function, hence the copies
        // kept in the entry; placed itself is gone at the end of this pass.
        const editMeshNode* crown = e.keep(placed);
        const editMeshNode* shell = e.keep(t.CrownMinimumTickness[0]);
        a.init(crown, shell, shell, features);
    }
}

toothRunReport collectAdaptions(adaptionRun& run, treatment& working, std::chrono::milliseconds timeout)
{
    // The callback runs while collect holds the run's previewMutex, which is not recursive, so it
    // must not call add, startAll or forEachRunning on the run.
    return run.collect(timeout, [&](const toothKey& key, const editMeshNode& result) {
        takeInto(working.tooth(key.jaw, key.position)->CrownAdapted, result);
    });
}

std::vector<toothKey> crownsToShrink(const treatment& job)
{
    std::vector<toothKey> teeth;
    for (std::uint64_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint64_t p = 0; p < 16; ++p)
            if (job.tooth(jaw, p)->needToComputeShrinking()) teeth.push_back({jaw, p});
    return teeth;
}

void prepareReductions(const treatment& job, const treatment& working, const std::vector<toothKey>& teeth,
                       reductionRun& run)
{
    for (const toothKey& key : teeth) {
        const toothTreatment& t = *job.tooth(key.jaw, key.position);
        const toothTreatment& w = *working.tooth(key.jaw, key.position);
        auto& e = run.add(key);
        auto& r = *e.computation;
        r.name = workerName("CROWN_SHRINKING_WORKER ", key);
        r.setExpectedEdgeLength(0.08f);
        r.direction = t.insertionDirection * -1.0f;
        r.amount = w.parameters.shrinking.value;
        r.mode = 2;
        const editMeshNode& adapted = w.CrownAdapted[0];
        // Lists the selected vertices by ascending index: with 3 and 7 selected, kept is {3, 7}.
        // Right after an adaption was taken it is empty, as takeInto clears the selection.
        std::vector<unsigned> kept;
        const auto& m = *adapted.getEditMesh();
        for (ulong32 v = 0; v < m.vn(); ++v)
            if (m.isVertSelected(v)) kept.push_back(v);
        const editMeshNode* crown = e.keep(adapted);
        if (t.reconstructionType == TRT_COPING) {
            r.init(crown, e.keep(t.CrownMinimumTickness[0]), kept);
            r.setInnerSide(e.keep(t.CrownInterface[0]), e.keep(t.CrownBorder[0]));
        } else {
            r.init(crown, kept);
        }
    }
}

toothRunReport collectReductions(reductionRun& run, treatment& working, std::chrono::milliseconds timeout)
{
    // The adapted crown stays as it was, so shrinking can be prepared again from the same shape
    // with another amount.
    return run.collect(timeout, [&](const toothKey& key, const editMeshNode& result) {
        takeInto(working.tooth(key.jaw, key.position)->CrownShrink, result);
    });
}

} // namespace NUX::PONTICA
