/*
 * Loads the strip meshes, works out where they stand in a frame and hands them to the renderer.
 * makeBlade picks the model; then setApplication has to come before load, because it sets the
 * paths load reads, and setRender after load, because load starts from fresh meshes. render and
 * insertToDepthOrdering both take their matrices from frameMatrices and go through
 * forEachPlacedMesh. In the two models frameMatrices advances a counter kept in the object, so a
 * second pass over the same frame needs a tick of 0 to keep the pose.
 */
#include "attachments/iprStrip.h"

#include "attachments/iprGeometry.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/scene/renderStacks.h"
#include "engine_types/scene/renderingContext.h"
#include "engine_types/scene/transformState.h"

#include <algorithm>

using NUX::MATH::matrix4;
using NUX::MESH::EDITING::editMeshNode;

namespace NUX::ORTHOENGINE {

namespace {

// The models append "blade/..." straight to this path, so it has to end with a separator.
wstring applicationFolder()
{
    wstring folder;
    SYSTEM::winBase::getApplicationPath(folder);
    return folder;
}

void readMesh(editMeshNode& mesh, const wstring& path, const MESH::vertexColor& colour)
{
    mesh = editMeshNode();
    // Whatever a failed read left in the node is dropped; the empty mesh has no faces and
    // forEachPlacedMesh skips it.
    if (!mesh.readNxmFromFile(path))
        mesh = editMeshNode();
    mesh.setVertexColor(colour);
    mesh.computeVertexFaceNormalizedNormals(true);
    mesh.computedBoundingBoxRef(true);
}

// Hands each strip mesh that has faces to `each` with its frame's
// transform: the main mesh takes the first matrix, the extra ones the rest.
template <typename Each>
void forEachPlacedMesh(editMeshNode& mainMesh, std::vector<editMeshNode>& extraMeshes,
                       const std::vector<matrix4<float>>& matrices, Each each)
{
    // Matrix 0 goes to the main mesh and matrix i to extra mesh i - 1, so frameMatrices must not
    // return more than one matrix beyond the number of extra meshes.
    for (std::size_t i = 0; i < matrices.size(); ++i) {
        editMeshNode& mesh = i == 0 ? mainMesh : extraMeshes[i - 1];
        if (mesh.fn() == 0)
            continue;
        RENDERING::transformState t;
        t.initWorldMatrix(matrices[i]);
        each(mesh, t);
    }
}

} // namespace

bool bladeInterface::setApplication(applicationInterface* app)
{
    application = app;
    return true;
}

// The target keeps its own application, renderer and animation state.
void bladeInterface::cloneTo(bladeInterface& other) const
{
    other.mainMesh = mainMesh;
    other.extraMeshes = extraMeshes;
    other.mainPath = mainPath;
    other.extraPaths = extraPaths;
}

void bladeInterface::load(const MESH::vertexColor& colour, const wstring& name)
{
    (void)colour, (void)name;
}

std::vector<matrix4<float>> bladeInterface::frameMatrices(std::uint32_t, float, const matrix4<float>&,
                                                          const matrix4<float>&, const matrix4<float>&,
                                                          const matrix4<float>&, std::uint32_t)
{
    // Without matrices render and insertToDepthOrdering draw nothing.
    return {};
}

MESH::meshBox bladeInterface::getBoundingBox()
{
    // The boxes are joined in the meshes' own frames; neither the thickness scaling nor the
    // placement from frameMatrices is included.
    MESH::meshBox box = mainMesh.computedBoundingBoxRef(true);
    for (editMeshNode& mesh : extraMeshes) {
        const MESH::meshBox b = mesh.computedBoundingBoxRef(true);
        box.min = {std::min(box.min.x, b.min.x), std::min(box.min.y, b.min.y), std::min(box.min.z, b.min.z)};
        box.max = {std::max(box.max.x, b.max.x), std::max(box.max.y, b.max.y), std::max(box.max.z, b.max.z)};
    }
    return box;
}

void bladeInterface::setRender(RENDERING::renderer* r)
{
    renderer = r;
    // Applies to the meshes held at this moment, so meshes loaded later need another setRender.
    auto states = [](editMeshNode& mesh) {
        mesh.renderStates.material.diffuse = CORE::color(64, 64, 64, 255);
        mesh.renderStates.material.ambient = CORE::color(40, 40, 40, 255);
        mesh.setRenderFlags(1);
        mesh.invalidateRenderData();
    };
    states(mainMesh);
    for (editMeshNode& mesh : extraMeshes)
        states(mesh);
}

void bladeInterface::render(std::uint32_t jaw, const MATH::point3<float>&, float thickness,
                            const matrix4<float>& placement, const matrix4<float>& movement,
                            RENDERING::renderingContext* context, const matrix4<float>& view, std::uint32_t tick)
{
    // Returning before frameMatrices leaves the animation where it is.
    if (context == nullptr)
        return;
    const std::vector<matrix4<float>> matrices =
        frameMatrices(jaw, thickness, placement, movement, matrix4<float>(true), view, tick);
    RENDERING::transformStack* stack = context->pTransformStack;
    forEachPlacedMesh(mainMesh, extraMeshes, matrices, [&](editMeshNode& mesh, const RENDERING::transformState& t) {
        // Push and pop are paired around each mesh, so one mesh's matrix does not carry over to
        // the next.
        if (stack != nullptr)
            stack->pushTransformState(t, true);
        mesh.render(context);
        if (stack != nullptr)
            stack->popTransformState(true);
    });
}

void bladeInterface::insertToDepthOrdering(std::uint32_t jaw, const MATH::point3<float>&, float thickness,
                                           const matrix4<float>& placement, const matrix4<float>& movement,
                                           RENDERING::renderer::depthOrderingVector& list,
                                           RENDERING::renderingContext* context, const matrix4<float>& view,
                                           std::uint32_t tick)
{
    // The context's renderer comes first; the one stored by setRender serves when there is no
    // context. Without either, the animation does not advance.
    RENDERING::renderer* r = context != nullptr ? context->getRenderer() : renderer;
    if (r == nullptr)
        return;
    const std::vector<matrix4<float>> matrices =
        frameMatrices(jaw, thickness, placement, movement, matrix4<float>(true), view, tick);
    forEachPlacedMesh(mainMesh, extraMeshes, matrices, [&](editMeshNode& mesh, const RENDERING::transformState& t) {
        r->insertToDepthOrdering(context, list, t, &mesh, RENDERING::depthOrderingType(0x7FFFFFFF));
    });
}

bool bladeDefault::setApplication(applicationInterface* app)
{
    application = app;
    mainPath = applicationFolder() + u"blade/blade.nxm";
    extraPaths.clear();
    return true;
}

void bladeDefault::load(const MESH::vertexColor& colour, const wstring& name)
{
    (void)name;
    readMesh(mainMesh, mainPath, colour);
    counter = 0;
}

matrix4<float> bladeDefault::spinMatrix(std::uint32_t tick)
{
    // The sum is taken in 64 bits because counter plus a large tick could pass the 32-bit range
    // before the modulo. From counter 0 a tick of 16000 gives 16000 / 80000 * 365 = 73, a turn of
    // -73 degrees.
    counter = static_cast<std::uint32_t>((std::uint64_t(counter) + tick) % 80000u);
    matrix4<float> m(true);
    m.setRotateDeg(-(float(counter) / 80000.0f * 365.0f), {0.0f, 0.0f, 1.0f});
    return m;
}

std::vector<matrix4<float>> bladeDefault::frameMatrices(std::uint32_t jaw, float thickness,
                                                        const matrix4<float>& placement,
                                                        const matrix4<float>& movement,
                                                        const matrix4<float>& jawBase, const matrix4<float>& view,
                                                        std::uint32_t tick)
{
    (void)jaw;
    // Scaling comes first, in the mesh's own axes, so the thickness acts along the strip's z
    // however it is placed afterwards. The spin about that same z follows, then placement,
    // movement, jaw and view.
    return {matrix4<float>::scaling({18.0f, 18.0f, thickness}) * spinMatrix(tick) * placement * movement * jawBase *
            view};
}

bool bladeSaw::setApplication(applicationInterface* app)
{
    application = app;
    const wstring folder = applicationFolder();
    mainPath = folder + u"blade/saw/strip.nxm";
    extraPaths = {folder + u"blade/saw/pins.nxm", folder + u"blade/saw/holder.nxm"};
    return true;
}

void bladeSaw::load(const MESH::vertexColor& colour, const wstring& name)
{
    (void)name;
    readMesh(mainMesh, mainPath, colour);
    // Keeps a repeated load from piling up meshes. Each reference from emplace_back is used before
    // the next call can move the vector's storage.
    extraMeshes.clear();
    for (const wstring& path : extraPaths)
        readMesh(extraMeshes.emplace_back(), path, colour);
    counter = 0;
}

matrix4<float> bladeSaw::sawMatrix(std::uint32_t jaw, std::uint32_t tick)
{
    // x runs from 0 towards 6 and starts again every 3000 ticks. The offset is x - 3 while
    // direction is true and 3 - x while it is false, so it rises in one run and falls in the next.
    counter = static_cast<std::uint32_t>((std::uint64_t(counter) + tick) % 3000u);
    const float x = float(counter) / 3000.0f * 6.0f;
    // The wrap of x shows as a jump against the current direction. With offset 2.9 and the counter
    // back at 50, x is 0.1 and x - 3 = -2.9 lies below 2.9, so the falling half takes over at 3 -
    // 0.1 = 2.9 and the motion stays continuous.
    if (direction) {
        if (x - 3.0f >= offset) {
            offset = x - 3.0f;
        } else {
            offset = 3.0f - x;
            direction = false;
        }
    } else {
        if (3.0f - x <= offset) {
            offset = 3.0f - x;
        } else {
            direction = true;
            offset = x - 3.0f;
        }
    }
    matrix4<float> turn(true);
    if (jaw != 0)
        turn = matrix4<float>::rotation({0.0f, 0.0f, 1.0f}, 3.14159265358979323846f);
    // The turn applies after the stroke, so for a non-zero jaw an offset of 2 moves the strip to x
    // = -2.
    return matrix4<float>::translation({offset, 0.0f, 0.0f}) * turn;
}

std::vector<matrix4<float>> bladeSaw::frameMatrices(std::uint32_t jaw, float thickness,
                                                    const matrix4<float>& placement, const matrix4<float>& movement,
                                                    const matrix4<float>& jawBase, const matrix4<float>& view,
                                                    std::uint32_t tick)
{
    // sawMatrix is called once per frame and its result shared, so strip, pins and holder move
    // together; a call per mesh would advance the counter each time.
    const matrix4<float> rest = sawMatrix(jaw, tick) * placement * movement * jawBase * view;
    const MESH::meshBox box = mainMesh.computedBoundingBoxRef(true);
    const float depth = box.max.z - box.min.z;
    // Stretches the strip along z to the thickness: a mesh 0.5 deep and a thickness of 0.25 give a
    // scale of 0.5. A mesh without depth keeps 1 instead of dividing by zero.
    const float scale = depth > 0.0f ? thickness / depth : 1.0f;
    std::vector<matrix4<float>> matrices{matrix4<float>::scaling({1.0f, 1.0f, scale}) * rest};
    // Pins and holder keep their modelled size and get one matrix each, as forEachPlacedMesh pairs
    // them by index.
    for (std::size_t i = 0; i < extraMeshes.size(); ++i)
        matrices.push_back(rest);
    return matrices;
}

std::unique_ptr<bladeInterface> makeBlade(const wstring& folder)
{
    std::int32_t type = 0;
    // The result can be ignored because type falls back to 0, the default model. The new object
    // has no paths or meshes until setApplication and load are called.
    readBladeType(folder + u"blade/bladeType.xml", type);
    if (type == 1)
        return std::make_unique<bladeSaw>();
    return std::make_unique<bladeDefault>();
}

} // namespace NUX::ORTHOENGINE
