/*
 * Loads a setup's parts on parallel jobs, builds a time line holding a single start model, and
 * looks up tooth meshes. loadSetupModels wraps each part number in a myJob, and the shared
 * delegate brings it back through loadPartStub to setupDescriptor::loadPart.
 * buildSingleStageTimeLine works on the calling thread and needs its order: the segmentation is
 * loaded before its gingiva is copied, and the model exists before attachments and brackets are
 * carried.
 */
#include "setup/setupJobs.h"

#include "engine_types/system/callBack.h"
#include "engine_types/system/delegate.h"
#include "framework_types/applicationInterface.h"
#include "setup/carryParts.h"
#include "setup/setupDescriptor.h"
#include "setup/virtualSetupModifier.h"

#include <array>
#include <vector>

namespace {

constexpr std::size_t upperStartText = 145;
constexpr std::size_t lowerStartText = 146;

// The delegate supplies the setup as object, and a1 holds the myJob pointer passed as a plain
// argument. A null in either skips the part without reporting anything.
void loadPartStub(void* object, NUX::SYSTEM::argument a1, NUX::SYSTEM::argument, NUX::SYSTEM::argument,
                  NUX::SYSTEM::argument, NUX::SYSTEM::argument)
{
    auto* setup = static_cast<setupDescriptor*>(object);
    auto* task = reinterpret_cast<myJob*>(a1);
    if (setup == nullptr || task == nullptr) return;
    setup->loadPart(task->application, task->caseFolder, static_cast<unsigned int>(task->jaw),
                    static_cast<int>(task->part), task->progressShare, task->progress);
}

} // namespace

void loadSetupModels(setupDescriptor& setup, applicationInterface* application, const NUX::wstring& caseFolder,
                     std::uint32_t jaw, bool force, float progressShare, NUX::SYSTEM::callBack* progress)
{
    auto& seg = setup.segmentation;
    // The teeth, each root's model, the teeth with roots, the gingiva and
    // the extraction plugs.
    std::array<modelDataBase*, 20> marked{};
    marked[0] = &seg.teeth;
    // Slots 1 to 16 belong to the roots, so this layout relies on exactly sixteen: more would run
    // into slot 17, fewer would leave null pointers for the force loops to dereference.
    for (std::size_t r = 0; r < seg.roots.size(); ++r) marked[1 + r] = &seg.roots[r].rootModel;
    marked[17] = &seg.toothRoots;
    marked[18] = &seg.gingiva;
    marked[19] = &seg.extractionPlugs;
    std::array<std::int32_t, 20> marks{};
    if (force)
        for (std::size_t i = 0; i < marked.size(); ++i) {
            // The old mark is saved before it is overwritten, because the parts read these lists
            // during loading and the caller's marks must come back unchanged.
            marks[i] = marked[i]->value;
            marked[i]->value = 1;
        }
    {
        // The inner scope ends the thread job before the marks are restored; restoring them while
        // parts still load would undo the forced load.
        NUX::SYSTEM::threadJob jobs;
        jobs.worker = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
            new NUX::SYSTEM::delegate(&setup, &loadPartStub));
        // Each part gets a fifth of the share, so a progressShare of 100 gives 20 per job.
        for (std::int64_t part = 0; part < 5; ++part)
            jobs.addJob(new myJob(application, caseFolder, static_cast<std::int32_t>(jaw), progressShare / 5.0f,
                                  progress, part));
        jobs.execute(true);
    }
    if (force)
        for (std::size_t i = 0; i < marked.size(); ++i) marked[i]->value = marks[i];
}

void buildSingleStageTimeLine(applicationInterface* application, setupDescriptor& setup, std::uint32_t jaw,
                              float progressShare, NUX::SYSTEM::callBack* progress)
{
    // Seven ticks use up the share: a share of 70 advances by 10 each time. The two ticks after
    // reset belong together, and the last one comes before the brackets are carried.
    const float step = progressShare / 7.0f;
    auto tick = [&] {
        if (progress != nullptr) progress->incrementOf(step);
    };
    std::vector<NUX::wstring> files;
    setup.timeLine.clear(files);
    tick();
    setup.segmentation.load(application, static_cast<int>(jaw), 100.0f, nullptr);
    tick();
    auto& model = setup.timeLine.transitionModels.emplace_back();
    model.Type = 0;
    if (application != nullptr) model.LayerCaption = application->getText(jaw == 0 ? upperStartText : lowerStartText);
    model.LayerIndexTo = 0;
    // Without a loaded gingiva the model keeps its default mesh instead of reading past an empty
    // list.
    if (setup.segmentation.gingiva.size() > 0) model.model[0] = setup.segmentation.gingiva[0];
    tick();
    {
        virtualSetupModifier modifier(jaw);
        modifier.owner = application;
        modifier.gingiva.owner = application;
        modifier.virtualSetup = &setup.virtualSetup;
        modifier.setup = &setup;
        modifier.reset();
        tick();
        tick();
        carryAttachments(application, setup, modifier);
        tick();
        rebuildBracketKeys(setup, modifier);
        tick();
        carryBrackets(application, setup, modifier);
    }
}

const NUX::MESH::EDITING::editMeshNode& toothModelOf(const virtualSetupDescriptor& virtualSetup,
                                                     std::size_t position, int tooth,
                                                     const toothSegmentationDescriptor& segmentation, bool withRoot,
                                                     bool& extracted)
{
    // getToothModel also reports whether the model is reduced; callers of this wrapper only learn
    // about extraction.
    bool reduced = false;
    return virtualSetup.getToothModel(position, tooth, segmentation, withRoot, extracted, reduced);
}
