/*
 * Builds the models that lead from one setup position to the next and appends them to the time
 * line: a start model for the first pair, a template model where the parts change, then one model
 * per stage. For each model the tooth matrices are set on one shared gingiva, which is applied and
 * then copied into the model's mesh. That gingiva is deformed by one stage after the other on the
 * calling thread, while worker threads turn copies of its vertices into meshes. Pairs are to be
 * built in ascending order, because the stage counter and the label objects are carried over from
 * call to call.
 */
#include "attachments/label3dModifierInterface.h"
#include "engine_types/system/callBack.h"
#include "framework_types/applicationInterface.h"
#include "segmentation/toothSegmentationDescriptor.h"
#include "setup/setupDescriptor.h"
#include "setup/stageCountSearch.h"
#include "setup/timeLineDescriptor.h"
#include "setup/virtualSetupDescriptor.h"
#include "setup/virtualSetupModifier.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

using NUX::MATH::matrix4;
using NUX::MESH::EDITING::editMeshNode;

namespace {

// Builds the stage meshes beside the gingiva solves. Every stage mesh has the
// deformed gingiva's triangles, so the corner list is taken once; after each
// solve the calling thread hands over a copy of the vertex positions and goes
// on with the next stage while a worker fills the stage's (fresh) model with
// them and computes its normals. Making a stage mesh is mostly writing a few
// megabytes of new memory, which the workers do in parallel with the solves.
class stageMeshWorkers {
public:
    // Keeps a reference to the deformed mesh, which must outlive this object. With an empty mesh
    // or any face that is not a triangle no thread is started, and usable() tells the caller to
    // build the meshes itself.
    explicit stageMeshWorkers(const editMeshNode& deformed) : source(*deformed.getEditMesh())
    {
        triangles = source.fn() > 0;
        for (NUX::ulong32 f = 0; f < source.fn() && triangles; ++f) triangles = source.F2VNUM(f) == 3;
        if (!triangles) return;
        corners.reserve(std::size_t(source.fn()) * 3);
        for (NUX::ulong32 f = 0; f < source.fn(); ++f)
            for (NUX::ulong32 i = 0; i < 3; ++i) corners.push_back(source.fV(f, i));
        const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
        // One hardware thread is left for the gingiva solves: 8 give 7, cut to 6; 4 give 3; 1, or
        // an unknown number, gives 0, raised to 1.
        const unsigned count = std::clamp(hardware - 1, 1u, maxThreads);
        // Started last, because the workers read the corner list without the lock; it must be
        // complete by now and stay unchanged.
        for (unsigned i = 0; i < count; ++i) threads.emplace_back([this] { work(); });
    }
    stageMeshWorkers(const stageMeshWorkers&) = delete;
    stageMeshWorkers& operator=(const stageMeshWorkers&) = delete;
    ~stageMeshWorkers()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            // Set under the lock so that a worker about to wait cannot miss it. Queued meshes are
            // still built, as a worker leaves only once the queue is empty.
            closing = true;
        }
        wake.notify_all();
        for (auto& t : threads) t.join();
    }

    // Polygon and empty meshes are built on the calling thread instead.
    bool usable() const { return triangles; }

    // Queues the stage mesh of the gingiva as it stands now into target, an
    // empty mesh that nobody touches until finish().
    void add(editMeshNode& target)
    {
        std::vector<NUX::MATH::point3<float>> points;
        {
            std::unique_lock<std::mutex> guard(lock);
            // At most a few stages wait: the copies are reused.
            room.wait(guard, [this] { return tasks.size() < 2 * threads.size(); });
            if (!spare.empty()) {
                points = std::move(spare.back());
                spare.pop_back();
            }
        }
        // The vertices are copied without the lock, since only the calling thread deforms the
        // mesh. The copy must be finished before add returns, because the next stage overwrites
        // these positions.
        points.resize(source.vn());
        for (NUX::ulong32 v = 0; v < source.vn(); ++v) points[v] = source.vPos(v);
        {
            std::lock_guard<std::mutex> guard(lock);
            tasks.push_back({&target, std::move(points)});
            // Counts meshes both queued and in work; an empty queue alone would not show that the
            // last ones are done.
            ++pending;
        }
        wake.notify_one();
    }

    // Waits for every queued mesh; a failure of a worker is thrown here.
    void finish()
    {
        std::unique_lock<std::mutex> guard(lock);
        idle.wait(guard, [this] { return pending == 0; });
        if (failure) {
            std::exception_ptr first = failure;
            // Taken out before throwing, so a failure is reported once.
            failure = nullptr;
            std::rethrow_exception(first);
        }
    }

private:
    static constexpr unsigned maxThreads = 6;
    struct task {
        editMeshNode* target;
        std::vector<NUX::MATH::point3<float>> points;
    };

    void work()
    {
        for (;;) {
            task next;
            {
                std::unique_lock<std::mutex> guard(lock);
                wake.wait(guard, [this] { return closing || !tasks.empty(); });
                if (tasks.empty()) return;
                next = std::move(tasks.front());
                tasks.pop_front();
            }
            // The slot in the queue is free as soon as the task is taken, so add need not wait for
            // the mesh to be built.
            room.notify_one();
            std::exception_ptr error;
            try {
                auto& mesh = *next.target->getEditMesh();
                mesh.addVertices(next.points.data(), static_cast<NUX::ulong32>(next.points.size()));
                mesh.addTriFaces(corners.data(), static_cast<NUX::ulong32>(corners.size() / 3));
                next.target->computeVertexFaceNormalizedNormals(true);
            } catch (...) {
                // An exception that left the thread function would end the program, so it is kept
                // for finish(), which throws it on the calling thread.
                error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> guard(lock);
                // Only the first failure is kept. The count drops after a failure too, otherwise
                // finish() would wait forever.
                if (error && !failure) failure = error;
                spare.push_back(std::move(next.points));
                --pending;
            }
            idle.notify_all();
        }
    }

    const NUX::MESH::editMesh& source;
    bool triangles = false;
    std::vector<NUX::ulong32> corners;
    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable wake, room, idle;
    std::deque<task> tasks;
    std::vector<std::vector<NUX::MATH::point3<float>>> spare;
    std::size_t pending = 0;
    std::exception_ptr failure;
    bool closing = false;
};

// Language entries naming the start position of the upper and lower jaw.
constexpr std::size_t upperStartText = 145;
constexpr std::size_t lowerStartText = 146;

// A tooth beyond the end of the list counts as having no mesh.
bool hasFaces(const modelDataBase& models, int tooth)
{
    return static_cast<std::size_t>(tooth) < models.size() && models[tooth].fn() > 0;
}

// The labels of one model: each label's text with its number, fitted onto
// its tooth in the target position or onto the deformed gingiva. A label
// whose tooth has no mesh there is left out of the model.
void addLabels(transitionModelDescriptor& model, std::list<label3dDescriptor>& labels, int number, bool withPrefix,
               label3dModifierInterface* labelModifier, const virtualSetupDescriptor* virtualSetup,
               std::uint64_t to, const toothSegmentationDescriptor& segmentation,
               const NUX::MESH::EDITING::editMeshNode& gingiva)
{
    model.labels.clear();
    model.labels.reserve(labels.size());
    // Stands in when there is no virtual setup, so that the tooth model can be asked for in the
    // same way.
    static const virtualSetupDescriptor emptySetup;
    for (label3dDescriptor& label : labels) {
        // Changes the caller's label itself, and so does the placement below; the model therefore
        // gets its own copies of matrix and mesh before the next stage reuses the label.
        label.setNumberText(number, withPrefix);
        const bool onGingiva = label.SCENE_OBJECT_TYPE == 1;
        const NUX::MESH::EDITING::editMeshNode* target = &gingiva;
        if (!onGingiva) {
            bool extracted = false, reduced = false;
            target = &(virtualSetup != nullptr ? *virtualSetup : emptySetup)
                          .getToothModel(static_cast<std::size_t>(to), label.Index, segmentation, false, extracted,
                                         reduced);
        }
        if (target->fn() == 0) continue;
        if (labelModifier != nullptr) labelModifier->placeLabelOnMesh(label, target);
        auto& carried = model.labels.emplace_back();
        label.getPlacementMatrix(carried.matrix);
        carried.upperAxis = label.referenceDirection;
        if (label.mesh) {
            auto& mesh = carried.model[0];
            mesh = *label.mesh;
            mesh.setRenderFlags(NUX::MESH::meshInterface::RENDER_FACES);
            mesh.setRenderMode(NUX::MESH::meshInterface::MESH_SHADING_FLAT);
        }
        carried.ToothIndex = onGingiva ? 0xFFFFFFFFu : static_cast<std::uint32_t>(label.Index);
        carried.Negative = label.Negative;
    }
}

} // namespace

// A template is needed if the attachments differ and the target has an attachment model, or if the
// brackets differ and the target has a valid one. Merely removing all brackets thus needs none.
// Position 0 has no layer, so its attachments are compared as null.
bool virtualSetupModifier::needsExtraModel(std::uint64_t from, std::uint64_t to) const
{
    const vsLayerDescriptor* a = from == 0 ? nullptr : layerAt(from);
    const vsLayerDescriptor* b = layerAt(to);
    if (b == nullptr || virtualSetup == nullptr) return false;
    const bool attachmentsSame = virtualSetupDescriptor::attachmentsEqual(a, *b);
    const bool withAttachmentModel = virtualSetup->hasAttachmentModel(static_cast<std::size_t>(to));
    const bool bracketsSame = virtualSetup->layerBracketsEqual(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
    return (!attachmentsSame && withAttachmentModel) || (!bracketsSame && b->hasValidBracket());
}

void virtualSetupModifier::buildTransitionModels(int& stageCounter, std::uint64_t from, std::uint64_t to,
                                                 const NUX::MATH::point3<float>& rotationLimits,
                                                 const NUX::MATH::point3<float>& translationLimits,
                                                 const toothSegmentationDescriptor& segmentation,
                                                 timeLineDescriptor& timeLine, bool withLabels,
                                                 label3dModifierInterface* labelModifier,
                                                 std::list<label3dDescriptor>& labels, NUX::SYSTEM::callBack* progress,
                                                 float progressShare, unsigned int workers)
{
    const bool extra = needsExtraModel(from, to);
    std::uint64_t count = stageCount::none;
    float movement = 0.0f;
    computeParamFromNumberOfTransitionModels(*this, from, to, 0, count, movement, segmentation, rotationLimits,
                                             translationLimits, workers);

    if (progress != nullptr) progress->setValue(1.0f);
    position = to;
    // Room for every model of the step at once: growing the list would copy
    // every stage mesh made so far.
    timeLine.transitionModels.reserve(timeLine.transitionModels.size() + count + 2);
    // The share is spread evenly over the models: a share of 10 with 4 stages gives 2.5 each, or 2
    // with a template model.
    const float step = progressShare / float(extra ? count + 1 : count);

    stageMeshWorkers meshBuilders(deformedNode);
    // The gingiva must be applied before add copies its vertices. The queue holds a pointer to the
    // model's mesh, so models in the list must not be moved or removed before finish().
    auto stageMesh = [this, &meshBuilders](transitionModelDescriptor& model) {
        gingiva.apply(rebuildFaceTree);
        if (meshBuilders.usable())
            meshBuilders.add(model.model[0]);
        else
            buildStageMesh(&model.model[0]);
    };

    if (from == 0) {
        for (int t = 0; t < toothCount; ++t)
            if (hasFaces(segmentation.toothRoots, t))
                gingiva.setToothMatrix(t, toothMatrix(0, t), true);
        auto& model = timeLine.transitionModels.emplace_back();
        model.Type = 0;
        if (owner != nullptr) model.LayerCaption = owner->getText(jaw == 0 ? upperStartText : lowerStartText);
        model.LayerIndexTo = 0;
        for (int t = 0; t < toothCount; ++t) model.toothMatrices[static_cast<std::size_t>(t)] = toothMatrix(0, t);
        stageMesh(model);
    }

    // Shows the teeth still at the old position, while its labels are fitted to the target's
    // teeth. It uses the stage counter without raising it, so it shares its number with the first
    // stage that follows and differs by the prefix.
    if (extra) {
        if (progress != nullptr) progress->incrementOf(step);
        for (int t = 0; t < toothCount; ++t)
            if (hasFaces(segmentation.toothRoots, t))
                gingiva.setToothMatrix(t, toothMatrix(from, t), true);
        auto& model = timeLine.transitionModels.emplace_back();
        model.Type = 1;
        model.LayerIndexTo = to;
        for (int t = 0; t < toothCount; ++t) model.toothMatrices[static_cast<std::size_t>(t)] = toothMatrix(from, t);
        stageMesh(model);
        if (withLabels)
            addLabels(model, labels, stageCounter, true, labelModifier, virtualSetup, to, segmentation, deformedNode);
    }

    for (std::uint64_t k = 1; float(k) <= float(count); ++k) {
        if (progress != nullptr) progress->incrementOf(step);
        // The fraction of the way: 4 stages give 0.25, 0.5, 0.75 and 1. The last is set to exactly
        // 1, because the rounded product could miss it and the stage would not quite reach the
        // target position.
        const float u = k == count ? 1.0f : (1.0f / float(count)) * float(k);
        auto& model = timeLine.transitionModels.emplace_back();
        for (int t = 0; t < toothCount; ++t) {
            auto& m = model.toothMatrices[static_cast<std::size_t>(t)];
            // A tooth without a mesh keeps the identity and does not move the gingiva.
            m = matrix4<float>::identity();
            if (hasFaces(segmentation.teeth, t)) {
                m = stageCount::stageMatrix(*this, segmentation, from, to, t, u);
                gingiva.setToothMatrix(t, m, true);
            }
        }
        model.Type = 2;
        model.LayerIndexTo = to;
        stageMesh(model);
        if (withLabels)
            addLabels(model, labels, stageCounter, false, labelModifier, virtualSetup, to, segmentation, deformedNode);
        // Runs on over the pairs: entering with 1 and making 3 stages, it leaves with 4 for the
        // next pair.
        ++stageCounter;
    }

    // Must come before the return, as the meshes are still being filled; a worker's failure is
    // thrown here.
    meshBuilders.finish();
    if (!timeLine.transitionModels.empty()) {
        auto& last = timeLine.transitionModels.back();
        // The last stage stands at the target position, so it becomes a position model with that
        // position's caption: 4 stages end up with the types 2, 2, 2, 0.
        last.Type = 0;
        if (const vsLayerDescriptor* target = layerAt(to)) last.LayerCaption = target->Caption;
    }
}
