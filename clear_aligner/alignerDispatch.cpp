#include "clear_aligner/alignerDispatch.h"

#include "clear_aligner/shellVolume.h"
#include "engine_types/mesh/algo/meshDistance.h"
#include "engine_types/system/callBack.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <string>

namespace NUX::CLEAR_ALIGNER {

namespace {

// Gives `to` the mesh of `from` without copying its arrays (a shell of a few
// hundred thousand faces takes a long while to copy, and the store runs on
// the GUI thread); `from` is left empty.
void handOver(MESH::EDITING::editMeshNode& from, MESH::EDITING::editMeshNode& to)
{
    to.clear();
    std::swap(*to.getEditMesh(), *from.getEditMesh());
    from.clear();
}

} // namespace

bool trimLineComputable(const clearAlignerDescriptorInterface& descriptor)
{
    return descriptor.TrimLine.controlPoints.size() >= minimumTrimLinePoints;
}

std::vector<alignerJobPlan> planAlignerJobs(std::size_t modelCount, std::size_t shownModel, bool allModels,
                                            bool includeFirst, bool includeSecond)
{
    std::vector<alignerJobPlan> plan;
    if (!allModels) {
        if (shownModel < modelCount)
            plan.push_back({std::int64_t(shownModel), false});
        return plan;
    }
    for (std::size_t i = 0; i < modelCount; ++i)
        plan.push_back({std::int64_t(i), (i == 0 && !includeFirst) || (i == 1 && !includeSecond)});
    return plan;
}

void updateOntoModel(MESH::EDITING::MODIFIER::polylineDescriptor& line, const MESH::editMesh& model)
{
    if (line.controlPoints.empty())
        return;
    const MESH::ALGO::DISTANCE::meshDistance surface(model);
    if (surface.isEmpty())
        return;
    // Distance from p to face f of the model (polygons by their fans).
    auto toFace = [&model](const MATH::point3<float>& p, ulong32 f) {
        using VOLUME::vec3;
        auto v = [](const MATH::point3<float>& q) { return vec3{q.x, q.y, q.z}; };
        double best = std::numeric_limits<double>::max();
        for (ulong32 k = 1; k + 1 < model.F2VNUM(f); ++k) {
            vec3 w;
            const vec3 c = VOLUME::closestOnTriangle(v(p), v(model.vPos(model.F2V(f, 0))),
                                                     v(model.vPos(model.F2V(f, k))),
                                                     v(model.vPos(model.F2V(f, k + 1))), w);
            best = std::min(best, (c - v(p)).norm());
        }
        return best;
    };
    for (auto& c : line.controlPoints) {
        c.meshIndex = 0;
        MATH::point3<float> at;
        ulong32 face = 0;
        if (!surface.closestPoint(c.position, at, face))
            continue;
        // A point that lies on its own face of this model keeps it (on the
        // model it was drawn on, nothing changes).
        const double nearest = (at - c.position).length();
        if (c.faceIndex < model.fn() && !model.isFaceDeleted(c.faceIndex) &&
            toFace(c.position, c.faceIndex) <= nearest + 1e-5)
            continue;
        // A point already on this model (within a tenth of a micrometre)
        // only takes the face under it.
        if (nearest > 1e-4)
            c.position = at;
        c.faceIndex = face;
    }
}

void fillAlignerJob(alignerConstructionType& job, const MESH::EDITING::editMeshNode& model,
                    const clearAlignerDescriptorInterface& d, std::uint32_t alignerType, SYSTEM::callBack* progress)
{
    auto* copy = new MESH::EDITING::editMeshNode(model);
    job.ownedMeshes.push_back(copy);
    // The lines were drawn on the model shown; every other model of the jaw
    // (a stage, another mesh with its teeth moved) gets them on its own
    // surface, where the wrap looks for their faces.
    MESH::EDITING::MODIFIER::polylineDescriptor trim = d.TrimLine, seed = d.SeedLine;
    trim.setMeshIndexToAllCP(0);
    updateOntoModel(trim, *copy->getEditMesh());
    updateOntoModel(seed, *copy->getEditMesh());
    const std::int32_t seedFace =
        seed.controlPoints.empty() ? INT_MAX : std::int32_t(seed.controlPoints.front().faceIndex);
    job.aligner.alignerType = alignerType;
    job.aligner.debugOutput = false;
    job.aligner.assignInputs({copy}, {1}, trim, seedFace, {d.Direction}, d.RemoveUndercuts.cV(), d.Thickness.cV(),
                             d.OffsetAuxGeom.cV(), d.Quality, d.OffsetFromModel.cV(), d.Milling.cV(), progress);
}

int failureTextOf(std::int32_t resultCode)
{
    switch (resultCode) {
    case 1: return 330;
    case 2: return 770;
    case 3: return 771;
    case 4: return 772;
    default: return 0;
    }
}

alignerDispatch::alignerDispatch(unsigned slots)
    : slots_(slots != 0 ? slots : std::max(1u, std::thread::hardware_concurrency()))
{
}

alignerDispatch::~alignerDispatch() { wait(); }

void alignerDispatch::wait()
{
    if (dispatcher_.joinable())
        dispatcher_.join();
}

bool alignerDispatch::start(const std::vector<alignerJobPlan>& plan, std::size_t modelCount, filler fill,
                            SYSTEM::callBack* progress)
{
    if (running())
        return false;
    wait();
    jobs_.clear();
    jobs_.resize(plan.size());
    for (std::size_t j = 0; j < plan.size(); ++j) {
        jobs_[j].modelIndex = plan[j].modelIndex;
        jobs_[j].skip = plan[j].skip;
    }
    slotOfJob_.assign(plan.size(), ~0u);
    results_.onNew();
    results_.meshes.resize(modelCount);
    results_.fileNames.resize(modelCount);
    fill_ = std::move(fill);
    progress_ = progress;
    busySlots_.assign(slots_, false);
    runningNow_ = peak_ = 0;
    done_ = false;
    started_ = true;
    if (progress_ != nullptr)
        progress_->setValue(1.0f);
    dispatcher_ = std::thread([this] { dispatch(); });
    return true;
}

void alignerDispatch::dispatch()
{
    workers_.clear();
    workers_.resize(slots_);
    for (std::size_t j = 0; j < jobs_.size(); ++j) {
        unsigned slot = 0;
        {
            std::unique_lock<std::mutex> hold(lock_);
            slotFreed_.wait(hold, [this] { return std::find(busySlots_.begin(), busySlots_.end(), false) != busySlots_.end(); });
            slot = unsigned(std::find(busySlots_.begin(), busySlots_.end(), false) - busySlots_.begin());
            busySlots_[slot] = true;
            slotOfJob_[j] = slot;
            peak_ = std::max(peak_, ++runningNow_);
        }
        // The thread that last ran in the slot has ended its job.
        if (workers_[slot].joinable())
            workers_[slot].join();
        workers_[slot] = std::thread([this, j, slot] { work(j, slot); });
    }
    for (std::thread& t : workers_)
        if (t.joinable())
            t.join();
    workers_.clear();
    if (progress_ != nullptr)
        progress_->setValue(100.0f);
    done_ = true;
}

void alignerDispatch::work(std::size_t j, unsigned slot)
{
    alignerConstructionType& job = jobs_[j];
    const bool single = jobs_.size() == 1;
    if (!single && progress_ != nullptr) {
        std::lock_guard<std::mutex> hold(lock_);
        progress_->incrementOf(90.0f / float(jobs_.size()));
    }
    if (!job.skip) {
        if (fill_)
            fill_(job, single ? progress_ : nullptr);
        job.aligner.computeOneAligner();
        if (single && progress_ != nullptr)
            progress_->setValue(100.0f);
        const auto index = std::size_t(job.modelIndex);
        if (job.aligner.resultCode == 0 && index < results_.meshes.size())
            handOver(job.aligner.result, results_.meshes[index]);
    }
    std::lock_guard<std::mutex> hold(lock_);
    busySlots_[slot] = false;
    --runningNow_;
    slotFreed_.notify_all();
}

std::vector<alignerFailure> alignerDispatch::failures() const
{
    std::vector<alignerFailure> out;
    if (!finished())
        return out;
    for (std::size_t j = 0; j < jobs_.size(); ++j)
        if (!jobs_[j].skip)
            if (const int text = failureTextOf(jobs_[j].aligner.resultCode))
                out.push_back({j, text, jobs_[j].aligner.failure});
    return out;
}

bool alignerDispatch::storeInto(clearAlignerDescriptor& target, std::vector<wstring>& files)
{
    if (!finished() || !failures().empty())
        return false;
    wait();
    // Models the run did not compute keep their earlier shells. The new
    // shells are handed over, never copied: this runs on the GUI thread.
    modelDataBase& models = target.models;
    models.meshes.resize(std::max(models.meshes.size(), results_.meshes.size()));
    models.fileNames.resize(models.meshes.size());
    for (const alignerConstructionType& job : jobs_) {
        const auto index = std::size_t(job.modelIndex);
        if (job.skip || index >= results_.meshes.size() || results_.meshes[index].fn() == 0)
            continue;
        handOver(results_.meshes[index], models.meshes[index]);
        // A new shell is written under a new name at the next save.
        if (!models.fileNames[index].empty())
            files.push_back(models.fileNames[index]);
        models.fileNames[index].clear();
    }
    results_.onNew();
    return true;
}

wstring alignerDispatch::report(const std::vector<alignerFailure>& failures, const std::function<wstring(int)>& text)
{
    wstring out;
    for (const alignerFailure& f : failures) {
        const std::string number = std::to_string(f.job);
        out += wstring(number.begin(), number.end());
        out += u" - ";
        out += text(f.text);
        out += u"\n";
    }
    return out;
}

} // namespace NUX::CLEAR_ALIGNER
