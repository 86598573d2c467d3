// archview: a small 3D viewer of a synthetic dental arch (or of an STL, PLY,
// OBJ or nxm mesh file) drawn through the engine's scene graph and OpenGL renderer.
// Left drag turns the arch, the wheel zooms, a right drag on the manipulator's
// handles moves or turns it, and a left click prints the face under the
// pointer. "--frames N" closes after N frames and "--screenshot file.png"
// saves the last one (for runs under Xvfb).
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/manipulator/manipulator.h"
#include "engine_types/gui/desktop/desktopRenderContext.h"
#include "engine_types/rendering/renderGL.h"
#include "engine_types/scene/renderingContext.h"
#include "engine_types/scene/texture.h"
#include "engine_types/scene/transformState.h"
#include "platform/os/osText.h"
#include "testing/archGenerator.h"

#include <GLFW/glfw3.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>
#include <limits>
#include <string>

using namespace NUX;
namespace RS = NUX::RENDERING::RENDERSTATE;
using point3f = MATH::point3<float>;
using matrix4f = MATH::matrix4<float>;

namespace {

// Shows one mesh in a window and lets the mouse turn, zoom, move and pick it. loadArch fills the
// mesh and derives the view's scale from its bounds; main then opens the window, links the scene
// nodes and runs the frame loop. All state sits in one viewer: the GLFW callbacks change its
// angles, distance and manipulator pose, and draw reads them afresh for each frame. The mesh must
// be loaded before the scene is set up, because the manipulator's size and pivot come from it.
struct viewer {
    MESH::EDITING::editMeshNode arch;
    MESH::EDITING::MANIPULATOR::standardManipulator manipulator;
    RENDERING::renderGL gl;
    SG::node root;
    // Carries the manipulator's pose to the arch below it; draw refreshes it each frame.
    RENDERING::transformState placement;
    point3f centre{0, 0, 0};
    // The angles are in radians. loadArch replaces radius and distance with values fitted to the
    // mesh, while yaw and pitch start as given here.
    float radius = 30.0f, yaw = 0.0f, pitch = 0.3f, distance = 120.0f;
    // pressMoved tells a drag from a click: it is cleared on a left press and set by the first
    // movement after it.
    bool turning = false, moving = false, pressMoved = false;
    double lastX = 0, lastY = 0;
    int width = 960, height = 720;
};

// Reads the file, or generates a lower arch when path is null, and then fits the view to the mesh.
// On failure it prints the reason and returns false.
bool loadArch(viewer& v, const char* path)
{
    if (path != nullptr) {
        const std::string p(path);
        // The formats the engine reads, chosen by the extension as the
        // engine does (any letter case).
        std::string ext;
        // A dot counts only if no path separator follows it: in "scans.v2/arch" the slash comes
        // after the dot, so ext stays empty and the file is refused.
        const auto dot = p.find_last_of('.');
        if (dot != std::string::npos && p.find_first_of("/\\", dot) == std::string::npos)
            for (char c : p.substr(dot + 1))
                ext += char(std::tolower(static_cast<unsigned char>(c)));
        const wstring w = OS::fromUtf8(p);
        bool ok = false;
        if (ext == "stl")
            ok = v.arch.readStlFromFile(w, true);
        else if (ext == "ply")
            ok = v.arch.readPlyFromFile(w);
        else if (ext == "obj")
            ok = v.arch.readObjFromFile(w);
        else if (ext == "nxm")
            ok = v.arch.readNxmFromFile(w);
        else {
            std::fprintf(stderr, "archview: %s: not a mesh file archview reads (STL, PLY, OBJ or nxm)\n", path);
            return false;
        }
        if (!ok) {
            std::fprintf(stderr, "archview: could not read %s\n", path);
            return false;
        }
    } else {
        fixtures::archParams params;
        params.targetTriangles = 60000;
        const auto a = fixtures::archGenerator(params).arch(fixtures::jaw::lower);
        // The faces refer to vertices by position, so the vertices go in first and in their order,
        // into a mesh that is still empty.
        for (const auto& p : a.mesh.vertices)
            v.arch.addVertex(float(p.x), float(p.y), float(p.z));
        for (const auto& f : a.mesh.faces)
            v.arch.addTriFace(f[0], f[1], f[2]);
    }
    // Also stops a mesh without vertices, for which the box below would stay inside out.
    if (v.arch.fn() == 0) {
        std::fprintf(stderr, "archview: %s holds no faces to show\n", path != nullptr ? path : "the arch");
        return false;
    }
    v.arch.computeVertexFaceNormalizedNormals(true);
    const float big = std::numeric_limits<float>::max();
    // The box starts inside out, so the first vertex sets both corners.
    point3f lo(big, big, big), hi(-big, -big, -big);
    for (ulong32 i = 0; i < v.arch.vn(); ++i) {
        const point3f& p = v.arch.vPos(i);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    v.centre = (lo + hi) * 0.5f;
    // Half the box's diagonal. A box of 60 x 50 x 20 has a diagonal of about 80.6, so radius is
    // 40.3 and distance 120.9. The floor of 1 keeps the near plane, the zoom limits and the
    // manipulator's size above zero for a tiny mesh.
    v.radius = std::max((hi - lo).length() * 0.5f, 1.0f);
    v.distance = 3.0f * v.radius;
    return true;
}

void draw(viewer& v, RENDERING::renderingContext& context)
{
    // The eye lies on a sphere around the centre, with z up: yaw 0 and pitch 0 put it on the +y
    // side, and a positive pitch raises it.
    const point3f eye = v.centre + point3f(std::sin(v.yaw) * std::cos(v.pitch), std::cos(v.yaw) * std::cos(v.pitch),
                                           std::sin(v.pitch)) *
                                       v.distance;
    RENDERING::cameraState camera;
    // The unmoved arch ends at distance + radius, so the far plane leaves three more radii for an
    // arch moved by the manipulator. The height is kept at 1 or more because a minimised window
    // can report 0.
    camera.initProjectionMatrix(true, 40.0f, float(v.width) / float(std::max(v.height, 1)), v.radius * 0.05f,
                                v.distance + 4.0f * v.radius);
    camera.initViewMatrix(matrix4f::getLookAtLH(eye, v.centre, {0, 0, 1}));
    v.gl.setCameraState(camera);
    RS::viewportstate vp;
    vp.width = v.width;
    vp.height = v.height;
    v.gl.setViewportState(vp);
    RS::zbufferstate z(true, RS::CMP_LEQUAL, true, false);
    v.gl.setZbufferState(z);
    v.gl.clear(true, true, CORE::color(25, 30, 45), 1.0f);
    RS::lightingstate lighting;
    lighting.set(true, true);
    v.gl.setLightingState(lighting);
    RS::lightstate light;
    light.index = 0;
    light.enabled = true;
    light.diffuse = CORE::color(255, 255, 255);
    light.ambient = CORE::color(50, 50, 50);
    const point3f toCentre = (v.centre - eye).normalized();
    // The light shines along the line of sight, so the side facing the viewer stays lit however
    // the view is turned.
    light.appliedDirection = toCentre;
    v.gl.setLightState(light);
    RS::materialstate material;
    material.diffuse = CORE::color(235, 215, 195);
    material.ambient = CORE::color(70, 70, 70);
    v.gl.setMaterialState(material);
    v.placement.initWorldMatrix(v.manipulator.getCurrentMatrix());
    v.root.render(&context);
}

} // namespace

int main(int argc, char** argv)
{
    const char* file = nullptr;
    const char* screenshot = nullptr;
    // The loop counts up from 0 and never meets -1, so by default the window stays open until it
    // is closed.
    long frames = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
            frames = std::strtol(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc)
            screenshot = argv[++i];
        else if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("archview [mesh.stl|mesh.ply|mesh.obj|mesh.nxm] [--frames N] [--screenshot out.png]\n");
            return 0;
        } else
            file = argv[i];
    }
    static viewer v;
    // Loaded before any window is opened, so an unreadable file is reported even without a
    // display.
    if (!loadArch(v, file))
        return 1;
    if (glfwInit() == GLFW_FALSE || !GUI::installDesktopRenderContext()) {
        std::fprintf(stderr, "archview: no display\n");
        return 1;
    }
    glfwWindowHint(GLFW_DEPTH_BITS, 24);
    GLFWwindow* window = glfwCreateWindow(v.width, v.height, "archview", nullptr, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "archview: no OpenGL window could be opened\n");
        glfwTerminate();
        return 1;
    }
    // GLFW sets the swap interval on the current context, and the renderer attaches to it as well,
    // so this comes before both.
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    if (!v.gl.attachCurrentContext()) {
        std::fprintf(stderr, "archview: the OpenGL context cannot be used\n");
        glfwDestroyWindow(window);
        glfwTerminate();
        return 1;
    }
    RENDERING::renderingContext context(&v.gl);
    // The arch hangs below placement and follows the pose; the manipulator hangs directly on the
    // root, so placement does not apply that pose to it a second time.
    v.placement.connect(&v.root, false);
    v.arch.connect(&v.placement, false);
    v.manipulator.size = v.radius * 0.4f;
    v.manipulator.init();
    v.manipulator.setPivot(v.centre);
    v.manipulator.connect(&v.root, false);
    // The callbacks are plain function pointers and cannot capture v, so they fetch it from the
    // window.
    glfwSetWindowUserPointer(window, &v);

    glfwSetMouseButtonCallback(window, [](GLFWwindow* w, int button, int action, int) {
        auto& s = *static_cast<viewer*>(glfwGetWindowUserPointer(w));
        double x = 0, y = 0;
        glfwGetCursorPos(w, &x, &y);
        MESH::EDITING::ray3f ray;
        if (button == GLFW_MOUSE_BUTTON_LEFT) {
            if (action == GLFW_PRESS) {
                s.turning = true;
                s.pressMoved = false;
            } else {
                s.turning = false;
                if (!s.pressMoved && s.manipulator.eventRay(float(x), float(y), ray)) {
                    // The ray is in world space; the arch is placed by the pose.
                    matrix4f toArch = s.manipulator.getCurrentMatrix();
                    point3f hit;
                    ulong32 face = 0;
                    float t = 0;
                    // A pose that cannot be inverted counts as a miss. The origin is transformed
                    // as a point and the direction as a vector, which a translation must not
                    // shift. The printed hit is therefore in the mesh's own coordinates, whatever
                    // the pose.
                    if (toArch.invert() &&
                        s.arch.getRayIntersect(toArch.transformPoint({ray.origin[0], ray.origin[1], ray.origin[2]}),
                                               toArch.transformVector({ray.direction[0], ray.direction[1],
                                                                       ray.direction[2]}),
                                               hit, face, t))
                        std::printf("archview: face %u at (%.2f, %.2f, %.2f)\n", unsigned(face), double(hit.x),
                                    double(hit.y), double(hit.z));
                    else
                        std::printf("archview: nothing under the pointer\n");
                }
            }
        } else if (button == GLFW_MOUSE_BUTTON_RIGHT && s.manipulator.eventRay(float(x), float(y), ray)) {
            if (action == GLFW_PRESS) {
                s.manipulator.onRightMouseButtonDragEnter(int(x), int(y), ray);
                s.moving = true;
            } else {
                s.manipulator.onRightMouseButtonDragLeave(int(x), int(y), ray);
                s.moving = false;
            }
        }
        // Later movements are measured from here.
        s.lastX = x;
        s.lastY = y;
    });
    glfwSetCursorPosCallback(window, [](GLFWwindow* w, double x, double y) {
        auto& s = *static_cast<viewer*>(glfwGetWindowUserPointer(w));
        MESH::EDITING::ray3f ray;
        // Turning takes precedence: while the left button is held, the manipulator is told of no
        // movement.
        if (s.turning) {
            // 0.01 radian per unit of cursor travel, so 100 units turn the view by about 57
            // degrees.
            s.yaw += float(x - s.lastX) * 0.01f;
            // The limit stays just below a quarter turn (about 1.571); straight above or below,
            // the line of sight would be parallel to the z axis that the view matrix uses as up.
            s.pitch = std::clamp(s.pitch + float(y - s.lastY) * 0.01f, -1.5f, 1.5f);
            s.pressMoved = s.pressMoved || std::fabs(x - s.lastX) + std::fabs(y - s.lastY) > 0.0;
        } else if (s.manipulator.eventRay(float(x), float(y), ray)) {
            if (s.moving)
                s.manipulator.onRightMouseButtonDrag(int(x), int(y), ray);
            else
                s.manipulator.onMouseMove(int(x), int(y), ray);
        }
        s.lastX = x;
        s.lastY = y;
    });
    glfwSetScrollCallback(window, [](GLFWwindow* w, double, double dy) {
        auto& s = *static_cast<viewer*>(glfwGetWindowUserPointer(w));
        // Each step scales the distance, so steps in and out cancel between the limits: two steps
        // in give 0.81 of it, two steps back restore it.
        s.distance = std::clamp(s.distance * float(std::pow(0.9, dy)), s.radius * 0.5f, s.radius * 20.0f);
    });

    std::printf("archview: %u triangles; left drag turns, right drag on a handle moves, click picks\n",
                unsigned(v.arch.fn()));
    for (long frame = 0; !glfwWindowShouldClose(window) && frame != frames; ++frame) {
        // Read again for each frame, so a resized window gets the right viewport, aspect ratio and
        // screenshot size.
        glfwGetFramebufferSize(window, &v.width, &v.height);
        draw(v, context);
        // With --frames 5 this is frame 4, the last one. Without --frames it never holds, so no
        // screenshot is taken. The pixels are read before the swap, after which the back buffer's
        // content is undefined.
        if (screenshot != nullptr && frame + 1 == frames) {
            std::vector<std::uint8_t> rgba(std::size_t(v.width) * std::size_t(v.height) * 4);
            TEXTURE::img shot;
            if (v.gl.readPixels(0, 0, v.width, v.height, rgba.data())) {
                shot.addLayer({v.width, v.height, rgba});
                std::printf("archview: screenshot %s %s\n", screenshot,
                            shot.saveToFile(screenshot) ? "saved" : "not saved");
            }
        }
        glfwSwapBuffers(window);
        glfwPollEvents();
    }
    // The nodes are unlinked and the renderer lets go of its context while that context still
    // exists; destroying the window destroys it.
    v.manipulator.disconnect();
    v.arch.disconnect();
    v.gl.deleteContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
