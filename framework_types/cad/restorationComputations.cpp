#include "framework_types/cad/restorationComputations.h"

#include "platform/os/osEvent.h"

#include <cstdio>

namespace NUX::CADENGINE {

namespace {

void signal(void* event)
{
    if (event != nullptr)
        static_cast<OS::event*>(event)->set();
}

} // namespace

void positionComputation::set(const std::vector<MESH::EDITING::editMeshNode*>& interfaceMeshes,
                              const std::vector<MATH::point3<float>>& directions,
                              const std::vector<MESH::EDITING::editMeshNode*>& anatomyMeshes,
                              const std::vector<std::uint8_t>& need, SYSTEM::callBack* callBack, void* doneEvent,
                              std::uint64_t jawIndex)
{
    interfaces = interfaceMeshes;
    insertionDirections = directions;
    anatomies = anatomyMeshes;
    needAnatomyFlags = need;
    progress = callBack;
    event = doneEvent;
    jaw = jawIndex;
    anatomyIDs.clear();
    anatomyAngles.clear();
    anatomyFeaturePoints.clear();
    anatomyTransforms.clear();
    result = 1;
}

void positionComputation::exec()
{
    result = 1;
    std::printf("positionComputation::exec: automatic placement is not available; the anatomies stay unplaced\n");
    signal(event);
}

void ponticAdaptionComputation::exec()
{
    resultMesh.clear();
    std::printf("ponticAdaptionComputation::exec: pontic adaption is not available; no result\n");
    signal(computationDoneEvent);
}

void ponticAdaptionComputation::clear()
{
    firstMesh = nullptr;
    secondMesh = nullptr;
    direction = MATH::point3<float>(0, 1, 0);
    state = 0;
    vertices.clear();
    resultMesh.clear();
    name.clear();
}

void ponticAdaptionComputation::set(MESH::EDITING::editMeshNode* first, MESH::EDITING::editMeshNode* second,
                                    const MATH::point3<float>& dir)
{
    firstMesh = first;
    secondMesh = second;
    direction = dir;
}

bool adaptionComputation::init(const MESH::EDITING::editMeshNode* a, const MESH::EDITING::editMeshNode* b,
                               const MESH::EDITING::editMeshNode* c, const std::vector<unsigned>& vertices)
{
    inputs_[0] = a;
    inputs_[1] = b;
    inputs_[2] = c;
    vertices_ = vertices;
    result_.clear();
    return a != nullptr && b != nullptr && c != nullptr;
}

void adaptionComputation::exec()
{
    result_.clear();
    std::printf("adaptionComputation::exec: crown adaption is not available; no result\n");
    signal(computationDoneEvent);
}

bool reductionComputation::init(const MESH::EDITING::editMeshNode* mesh, const std::vector<unsigned>& vertices)
{
    return init(mesh, nullptr, vertices) && mesh != nullptr;
}

bool reductionComputation::init(const MESH::EDITING::editMeshNode* mesh, const MESH::EDITING::editMeshNode* reference,
                                const std::vector<unsigned>& vertices)
{
    inputs_[0] = mesh;
    inputs_[1] = reference;
    vertices_ = vertices;
    result_.clear();
    return mesh != nullptr;
}

void reductionComputation::exec()
{
    result_.clear();
    std::printf("reductionComputation::exec: crown reduction is not available; no result\n");
    signal(computationDoneEvent);
}

} // namespace NUX::CADENGINE
