#include "framework_types/cad/restorationComputations.h"

#include "engine_types/mesh/algo/holeFilling.h"
#include "platform/os/osEvent.h"

#include <algorithm>
#include <cmath>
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

namespace {

float dot(const MATH::point3<float>& a, const MATH::point3<float>& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

MATH::point3<float> cross(const MATH::point3<float>& a, const MATH::point3<float>& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

MATH::point3<float> unit(const MATH::point3<float>& p)
{
    const float l = std::sqrt(dot(p, p));
    return l > 0.0f ? p * (1.0f / l) : MATH::point3<float>(0, 0, 0);
}

// Centre of the longest border loop and centroid of the live vertices.
bool marginCentre(const MESH::EDITING::editMeshNode& node, MATH::point3<float>& margin, MATH::point3<float>& centroid)
{
    MESH::editMesh m = *node.getEditMesh();
    if (m.liveFn() == 0)
        return false;
    std::vector<std::vector<ulong32>> loops;
    MESH::ALGO::HOLEFILLING::trivialHoleFilling(m, loops);
    const std::vector<ulong32>* longest = nullptr;
    for (const auto& l : loops)
        if (longest == nullptr || l.size() > longest->size())
            longest = &l;
    centroid = MATH::point3<float>(0, 0, 0);
    ulong32 n = 0;
    for (ulong32 v = 0; v < m.vn(); ++v)
        if (!m.isVertDeleted(v)) {
            centroid = centroid + m.vPos(v);
            ++n;
        }
    centroid = centroid * (1.0f / float(n));
    if (longest == nullptr || longest->empty())
        return false;
    margin = MATH::point3<float>(0, 0, 0);
    for (ulong32 v : *longest)
        margin = margin + m.vPos(v);
    margin = margin * (1.0f / float(longest->size()));
    return true;
}

// The rotation (row vectors) taking unit a onto unit b.
MATH::matrix4<float> rotationOnto(const MATH::point3<float>& a, const MATH::point3<float>& b)
{
    const float c = std::clamp(dot(a, b), -1.0f, 1.0f);
    MATH::point3<float> axis = cross(a, b);
    if (dot(axis, axis) < 1e-12f) {
        if (c > 0.0f)
            return MATH::matrix4<float>::identity();
        // Opposite: half a turn about any axis normal to a.
        axis = unit(cross(a, std::fabs(a.x) < 0.9f ? MATH::point3<float>(1, 0, 0) : MATH::point3<float>(0, 1, 0)));
        return MATH::matrix4<float>::rotation(axis, 3.14159265358979f);
    }
    return MATH::matrix4<float>::rotation(unit(axis), std::acos(c));
}

} // namespace

void positionComputation::exec()
{
    result = 1;
    const std::size_t n = anatomies.size();
    anatomyTransforms.assign(n, MATH::matrix4<float>::identity());
    anatomyAngles.assign(n, 0.0f);
    anatomyIDs.assign(n, std::string());
    anatomyFeaturePoints.assign(n, {});
    bool all = true, any = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (!needAnatomy(i) || anatomies[i] == nullptr || !isInterfaceValid(i))
            continue;
        MATH::point3<float> innerMargin, innerCentroid, anatomyMargin, anatomyCentroid;
        if (!marginCentre(*interfaces[i], innerMargin, innerCentroid) ||
            !marginCentre(*anatomies[i], anatomyMargin, anatomyCentroid)) {
            all = false;
            continue;
        }
        MATH::point3<float> occlusal;
        if (isInsertionDirectionValid(i))
            occlusal = unit(insertionDirections[i]) * -1.0f;
        else
            occlusal = unit(innerCentroid - innerMargin);
        if (dot(occlusal, occlusal) == 0.0f) {
            all = false;
            continue;
        }
        MATH::matrix4<float> m = rotationOnto(MATH::point3<float>(0, 0, 1), occlusal);
        m.setTranslation(innerMargin - m.transformPoint(anatomyMargin));
        anatomyTransforms[i] = m;
        anatomyIDs[i] = anatomies[i]->getName();
        any = true;
    }
    result = all && any ? 0 : 1;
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
