/*
 * Gives each render state its defaults, its setters and the slot it occupies on the context's
 * state stack. Every render override ends in renderScoped, which puts the node itself on the
 * stack, draws what hangs below it and takes it off again, so nested states of one kind override
 * each other from the inside out. Most kinds have a fixed slot; lights and clip planes compute
 * theirs from their index, and a light also works out its placed position and direction first. The
 * setters only store values, so a changed state reaches the renderer through a later push or
 * re-apply.
 */
#include "engine_types/scene/renderState.h"

#include "engine_types/scene/renderStacks.h"
#include "engine_types/scene/renderer.h"
#include "engine_types/scene/renderingContext.h"

#include <algorithm>

namespace NUX::RENDERING::RENDERSTATE {

// The stack holds the raw pointer to this node, so the node must stay alive until the pop at the
// end. Nested calls on the same slot must unwind in reverse order, which the recursion through the
// children gives.
void renderstate::renderScoped(renderingContext* context, RENDER_STATE slot)
{
    // A node switched off skips its children too, not just its own state.
    if (!flag.cV())
        return;
    // Without a context or a stack the children are still drawn, with whatever state is in force.
    renderStateStack* stack = context != nullptr ? context->pRenderStateStack : nullptr;
    // The result is kept because a refused push must not be followed by a pop, which would remove
    // an outer node's state from the slot.
    const bool pushed = stack != nullptr && stack->pushState(slot, this, true);
    // Runs after the push, so the delegate already works with this state applied, and before any
    // child draws.
    if (renderDelegate)
        renderDelegate->invoke();
    renderChildren(context);
    if (pushed)
        stack->popState(slot, true);
}

alphastate::alphastate() = default;
alphastate::~alphastate() = default;
void alphastate::render(renderingContext* context) { renderScoped(context, RS_ALPHA); }
void alphastate::set(bool enabled_, ALPHA_FUNC function_, float reference_)
{
    enabled = enabled_;
    function = function_;
    reference = reference_;
}

blendstate::blendstate() = default;
blendstate::~blendstate() = default;
void blendstate::render(renderingContext* context) { renderScoped(context, RS_BLEND); }
void blendstate::set(bool enabled_, SRC_BLEND source_, DST_BLEND destination_)
{
    enabled = enabled_;
    source = source_;
    destination = destination_;
}

// The field members have no initialiser in the class, so the constructor sets them; frontFace
// keeps its in-class default.
cullstate::cullstate() : enabled(false) {}
cullstate::~cullstate() = default;
void cullstate::render(renderingContext* context) { renderScoped(context, RS_CULL); }
void cullstate::set(bool enabled_, FRONT_FACE_MODE frontFace_)
{
    enabled = enabled_;
    frontFace = frontFace_;
}

lightingstate::lightingstate() : enabled(false), twoSided(false) {}
lightingstate::~lightingstate() = default;
void lightingstate::render(renderingContext* context) { renderScoped(context, RS_LIGHTING); }
void lightingstate::set(bool enabled_, bool twoSided_)
{
    enabled = enabled_;
    twoSided = twoSided_;
}

colorMaterialstate::colorMaterialstate() = default;
colorMaterialstate::~colorMaterialstate() = default;
void colorMaterialstate::render(renderingContext* context) { renderScoped(context, RS_COLOR_MATERIAL); }
void colorMaterialstate::set(COLOR_MATERIAL mode_, FACE_MATERIAL face_)
{
    mode = mode_;
    face = face_;
}

// OpenGL's default material.
materialstate::materialstate()
    : emission(CORE::color(0, 0, 0, 255)), ambient(CORE::color(51, 51, 51, 255)),
      diffuse(CORE::color(204, 204, 204, 255)), specular(CORE::color(0, 0, 0, 255)), shininess(0.0f),
      backEmission(CORE::color(0, 0, 0, 255)), backAmbient(CORE::color(51, 51, 51, 255)),
      backDiffuse(CORE::color(204, 204, 204, 255)), backSpecular(CORE::color(0, 0, 0, 255)), backShininess(0.0f)
{
}
materialstate::~materialstate() = default;
void materialstate::render(renderingContext* context) { renderScoped(context, RS_MATERIAL); }

// Every light starts with white diffuse and specular, whatever its index, whereas OpenGL does so
// for light 0 alone. The light stays disabled until enabled is set.
lightstate::lightstate()
    : ambient(CORE::color(0, 0, 0, 255)), diffuse(CORE::color(255, 255, 255, 255)),
      specular(CORE::color(255, 255, 255, 255)), world(MATH::matrix4<float>(true)), followCamera(false),
      view(MATH::matrix4<float>(true))
{
}
lightstate::~lightstate() = default;
void lightstate::render(renderingContext* context)
{
    // The clamp keeps a large index inside the light slots: index 9 gives slot 7, while an
    // unclamped 16 would land on the first texture slot. The index member itself keeps its value.
    const auto slot = static_cast<RENDER_STATE>(RS_LIGHT_0 + std::min<LIGHT_SOURCE>(index, RS_LIGHT_LAST));
    // These three must be computed before renderScoped, since the push applies the state at once.
    // The light's own matrix comes first in the product, the same order transformStack uses, and
    // view is ignored unless followCamera is true.
    appliedMatrix = followCamera.cV() ? world.cV() * view.cV() : world.cV();
    appliedPosition = appliedMatrix.transformPoint(position);
    appliedDirection = appliedMatrix.transformVector(direction);
    renderScoped(context, slot);
}
// Leaves followCamera and the applied values alone; the latter are refreshed by the next render,
// so view_ has an effect only if followCamera is set separately.
void lightstate::set(LIGHT_SOURCE index_, LIGHT_TYPE type_, bool enabled_, CORE::color ambient_,
                     CORE::color diffuse_, CORE::color specular_, MATH::point3<float> position_,
                     MATH::point3<float> direction_, float spotExponent_, float spotCutoff_,
                     float constantAttenuation_, float linearAttenuation_, float quadraticAttenuation_,
                     const MATH::matrix4<float>& world_, const MATH::matrix4<float>& view_)
{
    index = index_;
    type = type_;
    enabled = enabled_;
    ambient = ambient_;
    diffuse = diffuse_;
    specular = specular_;
    position = position_;
    direction = direction_;
    spotExponent = spotExponent_;
    spotCutoff = spotCutoff_;
    constantAttenuation = constantAttenuation_;
    linearAttenuation = linearAttenuation_;
    quadraticAttenuation = quadraticAttenuation_;
    world = world_;
    view = view_;
}

// The default plane is z = 0, from coefficients 0, 0, 1, 0, and is disabled.
clipPlanestate::clipPlanestate() : enabled(false), a(0.0f), b(0.0f), c(1.0f), d(0.0f) {}
clipPlanestate::~clipPlanestate() = default;
void clipPlanestate::render(renderingContext* context)
{
    // Index 5 gives slot 37, the last clip plane slot, and so does any larger index; unclamped, 32
    // would reach RS_ALPHA at slot 64.
    renderScoped(context, static_cast<RENDER_STATE>(RS_CLIP_PLANE_0 + std::min<std::uint32_t>(index, 5)));
}

// The rectangle is empty until width and height are set or linked.
viewportstate::viewportstate()
    : x(0), y(0), width(0), height(0), marginLeft(0), marginTop(0), marginRight(0), marginBottom(0),
      clearOnApply(false)
{
}
viewportstate::~viewportstate() = default;
int viewportstate::appliedWidth() const
{
    // Margins wider than the viewport give 0 rather than a negative size: width 100 with margins
    // 60 and 50 would be -10.
    return std::max(0, width.cV() - marginLeft.cV() - marginRight.cV());
}
int viewportstate::appliedHeight() const
{
    return std::max(0, height.cV() - marginTop.cV() - marginBottom.cV());
}
void viewportstate::render(renderingContext* context) { renderScoped(context, RS_VIEWPORT); }

scissorstate::scissorstate()
    : x(0), y(0), width(0), height(0), marginLeft(0), marginTop(0), marginRight(0), marginBottom(0), enabled(false),
      relative(false)
{
}
scissorstate::~scissorstate() = default;
void scissorstate::render(renderingContext* context) { renderScoped(context, RS_SCISSOR); }

// Depth test on with less-or-equal, depth writes on, no clear when applied.
zbufferstate::zbufferstate() : zbufferstate(true, CMP_LEQUAL, true, false) {}
// The depth range starts as the full 0 to 1; set does not touch it afterwards.
zbufferstate::zbufferstate(bool enabled_, DEPTH_FUNC function_, bool write_, bool clear_)
    : enabled(enabled_), function(function_), write(write_), clear(clear_), rangeNear(0.0f), rangeFar(1.0f)
{
}
zbufferstate::~zbufferstate() = default;
void zbufferstate::render(renderingContext* context) { renderScoped(context, RS_ZBUFFER); }
void zbufferstate::set(bool enabled_, DEPTH_FUNC function_, bool write_, bool clear_)
{
    enabled = enabled_;
    function = function_;
    write = write_;
    clear = clear_;
}

colorbufferstate::colorbufferstate() : write(true) {}
colorbufferstate::~colorbufferstate() = default;
void colorbufferstate::render(renderingContext* context) { renderScoped(context, RS_COLOR_BUFFER); }

wireframestate::wireframestate() = default;
wireframestate::~wireframestate() = default;
void wireframestate::render(renderingContext* context) { renderScoped(context, RS_WIREFRAME); }

pointSizestate::pointSizestate() : size(1.0f) {}
pointSizestate::~pointSizestate() = default;
void pointSizestate::render(renderingContext* context) { renderScoped(context, RS_POINT_SIZE); }
void pointSizestate::set(float size_) { size = size_; }

// Disabled by default; with the in-class linear mode the fog would run from 0 to 1.
fogState::fogState() : enabled(false), density(1.0f), start(0.0f), end(1.0f) {}
fogState::~fogState() = default;
void fogState::render(renderingContext* context) { renderScoped(context, RS_FOG); }

} // namespace NUX::RENDERING::RENDERSTATE
