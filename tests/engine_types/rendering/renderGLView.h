// Shared set-up of the OpenGL renderer tests: a camera in front of a point
// looking back along -y (z up), and a square viewport.
#pragma once

#include "engine_types/rendering/renderGL.h"
#include "engine_types/scene/renderState.h"
#include "engine_types/scene/transformState.h"

namespace renderGLTest {

// Camera at (cx, cy + distance, cz) looking along -y with z up.
inline NUX::RENDERING::cameraState frontCamera(float cx, float cy, float cz, float distance, float fov)
{
    NUX::MATH::matrix4<float> v(true);
    // Rows are the images of the world axes: x -> x, y -> -forward, z -> up.
    v(0, 0) = 1.0f; v(0, 1) = 0.0f; v(0, 2) = 0.0f;
    v(1, 0) = 0.0f; v(1, 1) = 0.0f; v(1, 2) = -1.0f;
    v(2, 0) = 0.0f; v(2, 1) = 1.0f; v(2, 2) = 0.0f;
    v(3, 0) = -cx;  v(3, 1) = -cz;  v(3, 2) = cy + distance;
    NUX::RENDERING::cameraState camera;
    camera.initProjectionMatrix(true, fov, 1.0f, 1.0f, 1000.0f);
    camera.initViewMatrix(v);
    return camera;
}

inline NUX::RENDERING::RENDERSTATE::viewportstate squareViewport(int size)
{
    NUX::RENDERING::RENDERSTATE::viewportstate vp;
    vp.x = 0;
    vp.y = 0;
    vp.width = size;
    vp.height = size;
    return vp;
}

} // namespace renderGLTest
