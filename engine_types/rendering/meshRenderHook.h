// meshRenderHook: how meshes reach the renderers. Draws one mesh through the
// renderer a rendering context holds (the OpenGL renderer from its cached GPU
// buffers; the recording renderer as one log line "renderMesh <vn> <fn>"),
// keeps the content version by which renderers know a mesh changed, and
// installs the depth ordering's mesh access.
#pragma once

#include <cstdint>

namespace NUX::MESH {
class meshInterface;
struct vertexColor;
}

namespace NUX::RENDERING {

class renderingContext;

// Installs the depth ordering's access functions (renderer::setMeshAccess):
// default states, the centre of the mesh's vertex box, drawMesh. Done once
// at load time; calling it again re-installs them.
void installMeshRenderHook();

// Draws `mesh` with the transform and render states in force. False when the
// context has no renderer that draws meshes, the mesh is empty, or the
// OpenGL renderer is called off its context thread.
bool drawMesh(const MESH::meshInterface& mesh, renderingContext* context);

// Draws the selected live faces of `mesh` over the surface drawn by drawMesh,
// in the flat colour `c` (blended when its alpha is below 255): the OpenGL
// renderer as fan triangles pulled towards the viewer; the recording renderer
// as one log line "renderFaceSelection <faces> <r> <g> <b> <a>". False when
// no face is selected or no renderer draws it.
bool drawFaceSelection(const MESH::meshInterface& mesh, const MESH::vertexColor& c, renderingContext* context);

// Tells every renderer that `mesh` changed (its vertices moved, or the object
// at this address was destroyed): each uploads its buffers again the next
// time it draws it. Callable from any thread; GL is touched only later, when
// the scene is drawn on the context's thread.
void invalidateMeshRenderData(const MESH::meshInterface* mesh);
// The same for a mesh that goes away: only meshes drawn at least once are
// remembered, so destroying others costs one look-up.
void forgetMeshRenderData(const MESH::meshInterface* mesh);
// The mesh's content version: 0 until the first invalidation, then a value
// that changes with each one.
std::uint64_t meshContentVersion(const MESH::meshInterface* mesh);

} // namespace NUX::RENDERING
