// Render-state nodes: each kind carries one aspect of the drawing state for
// the nodes below it. Rendering a state pushes it on the context's state
// stack (the renderer applies it), renders the children, then pops it, so
// the state in force before is applied again. meshRenderStates is the set of
// states one mesh draws with.
#pragma once

#include "engine_types/scene/node.h"
#include "engine_types/scene/renderFields.h"
#include "engine_types/system/flags.h"

#include <cstdint>

namespace NUX::RENDERING::RENDERSTATE {

class renderstate : public SG::node {
public:
    // Index of a state kind on the renderer's state stack: lights by their
    // LIGHT_SOURCE index, textures by their unit, the other kinds above 64.
    enum RENDER_STATE : std::uint32_t {
        RS_LIGHT_0 = 0,
        RS_LIGHT_LAST = 7,
        RS_TEXTURE_0 = 16,
        RS_TEXTURE_LAST = 31,
        RS_CLIP_PLANE_0 = 32,
        RS_CLIP_PLANE_LAST = 37,
        RS_ALPHA = 64,
        RS_BLEND = 65,
        RS_COLOR_BUFFER = 66,
        RS_COLOR_MATERIAL = 67,
        RS_CULL = 68,
        RS_FOG = 69,
        RS_LIGHTING = 70,
        RS_MATERIAL = 71,
        RS_POINT_SIZE = 72,
        RS_SCISSOR = 73,
        RS_ZBUFFER = 74,
        RS_VIEWPORT = 75,
        RS_WIREFRAME = 76,
        RS_RENDER_TARGET = 77,
        RENDER_STATE_COUNT = 256
    };

    renderstate() : SG::node() {}
    renderstate(const renderstate&) = default;
    renderstate& operator=(const renderstate&) = default;
    ~renderstate() override = default;

protected:
    // Push on the context's stack (applied), render the children, pop.
    void renderScoped(renderingContext* context, RENDER_STATE slot);
};

// Comparison used by the alpha and depth tests.
enum COMPARE_FUNC : std::uint32_t {
    CMP_NEVER = 0,
    CMP_LESS = 1,
    CMP_LEQUAL = 2,
    CMP_EQUAL = 3,
    CMP_GREATER = 4,
    CMP_NOTEQUAL = 5,
    CMP_GEQUAL = 6,
    CMP_ALWAYS = 7
};
using ALPHA_FUNC = COMPARE_FUNC;
using DEPTH_FUNC = COMPARE_FUNC;

enum BLEND_FACTOR : std::uint32_t {
    BLEND_ZERO = 0,
    BLEND_ONE = 1,
    BLEND_SRC_COLOR = 2,
    BLEND_ONE_MINUS_SRC_COLOR = 3,
    BLEND_SRC_ALPHA = 4,
    BLEND_ONE_MINUS_SRC_ALPHA = 5,
    BLEND_DST_ALPHA = 6,
    BLEND_ONE_MINUS_DST_ALPHA = 7,
    BLEND_DST_COLOR = 8,
    BLEND_ONE_MINUS_DST_COLOR = 9,
    BLEND_SRC_ALPHA_SATURATE = 10
};
using SRC_BLEND = BLEND_FACTOR;
using DST_BLEND = BLEND_FACTOR;

enum FRONT_FACE_MODE : std::uint32_t { FRONT_FACE_CCW = 0, FRONT_FACE_CW = 1 };
enum COLOR_MATERIAL : std::uint32_t {
    COLOR_MATERIAL_NONE = 0,
    COLOR_MATERIAL_EMISSION = 1,
    COLOR_MATERIAL_AMBIENT = 2,
    COLOR_MATERIAL_DIFFUSE = 3,
    COLOR_MATERIAL_AMBIENT_AND_DIFFUSE = 4,
    COLOR_MATERIAL_SPECULAR = 5
};
enum FACE_MATERIAL : std::uint32_t { FACE_FRONT = 0, FACE_BACK = 1, FACE_FRONT_AND_BACK = 2 };
enum LIGHT_TYPE : std::uint32_t { LIGHT_DIRECTIONAL = 0, LIGHT_POINT = 1, LIGHT_SPOT = 2 };
using LIGHT_SOURCE = std::uint32_t; // 0 .. 7

class alphastate : public renderstate {
public:
    alphastate();
    alphastate(const alphastate&) = default;
    alphastate& operator=(const alphastate&) = default;
    ~alphastate() override;
    void render(renderingContext* context) override;
    void set(bool enabled, ALPHA_FUNC function, float reference);

    bool enabled = false;
    ALPHA_FUNC function = CMP_ALWAYS;
    float reference = 0.0f;
};

class blendstate : public renderstate {
public:
    blendstate();
    blendstate(const blendstate&) = default;
    ~blendstate() override;
    void render(renderingContext* context) override;
    void set(bool enabled, SRC_BLEND source, DST_BLEND destination);

    bool enabled = false;
    SRC_BLEND source = BLEND_ONE;
    DST_BLEND destination = BLEND_ZERO;
};

class cullstate : public renderstate {
public:
    cullstate();
    cullstate(const cullstate&) = default;
    cullstate& operator=(const cullstate&) = default;
    ~cullstate() override;
    void render(renderingContext* context) override;
    void set(bool enabled, FRONT_FACE_MODE frontFace);

    fieldBool enabled;
    FRONT_FACE_MODE frontFace = FRONT_FACE_CCW;
};

class lightingstate : public renderstate {
public:
    lightingstate();
    lightingstate(const lightingstate&) = default;
    lightingstate& operator=(const lightingstate&) = default;
    ~lightingstate() override;
    void render(renderingContext* context) override;
    void set(bool enabled, bool twoSided);

    fieldBool enabled;
    // Light both faces of a polygon (two-sided lighting model).
    fieldBool twoSided;
};

class colorMaterialstate : public renderstate {
public:
    colorMaterialstate();
    colorMaterialstate(const colorMaterialstate&) = default;
    colorMaterialstate& operator=(const colorMaterialstate&) = default;
    ~colorMaterialstate() override;
    void render(renderingContext* context) override;
    void set(COLOR_MATERIAL mode, FACE_MATERIAL face);

    COLOR_MATERIAL mode = COLOR_MATERIAL_NONE;
    FACE_MATERIAL face = FACE_FRONT_AND_BACK;
};

// Front group, then back group: emission, ambient, diffuse, specular colours
// and the shininess. The diffuse alpha (the third colour) makes a mesh
// translucent.
class materialstate : public renderstate {
public:
    materialstate();
    materialstate(const materialstate&) = default;
    materialstate& operator=(const materialstate&) = default;
    ~materialstate() override;
    void render(renderingContext* context) override;

    fieldColor emission, ambient, diffuse, specular;
    fieldFloat shininess;
    fieldColor backEmission, backAmbient, backDiffuse, backSpecular;
    fieldFloat backShininess;
};

class lightstate : public renderstate {
public:
    lightstate();
    lightstate(const lightstate&) = default;
    lightstate& operator=(const lightstate&) = default;
    ~lightstate() override;
    void render(renderingContext* context) override;
    // Attenuation and spot values as OpenGL names them; `world` places the
    // light, `view` is the camera it moves with.
    void set(LIGHT_SOURCE index, LIGHT_TYPE type, bool enabled, CORE::color ambient, CORE::color diffuse,
             CORE::color specular, MATH::point3<float> position, MATH::point3<float> direction, float spotExponent,
             float spotCutoff, float constantAttenuation, float linearAttenuation, float quadraticAttenuation,
             const MATH::matrix4<float>& world, const MATH::matrix4<float>& view);

    LIGHT_SOURCE index = 0;
    LIGHT_TYPE type = LIGHT_DIRECTIONAL;
    bool enabled = false;
    fieldColor ambient, diffuse, specular;
    MATH::point3<float> position{0.0f, 0.0f, 1.0f};
    MATH::point3<float> direction{0.0f, 0.0f, -1.0f};
    float spotExponent = 0.0f, spotCutoff = 180.0f, constantAttenuation = 1.0f, linearAttenuation = 0.0f,
          quadraticAttenuation = 0.0f;
    fieldMatrix4f world;
    // While true the light keeps its place relative to the camera.
    fieldBool followCamera;
    fieldMatrix4f view;
    // Position and direction after `world` (and `view`), as last applied.
    MATH::point3<float> appliedPosition{0.0f, 0.0f, 1.0f};
    MATH::point3<float> appliedDirection{0.0f, 0.0f, -1.0f};
    MATH::matrix4<float> appliedMatrix{true};
};

// The plane a*x + b*y + c*z + d = 0 of clip plane `index`.
class clipPlanestate : public renderstate {
public:
    clipPlanestate();
    clipPlanestate(const clipPlanestate&) = default;
    clipPlanestate& operator=(const clipPlanestate&) = default;
    ~clipPlanestate() override;
    void render(renderingContext* context) override;

    fieldBool enabled;
    std::uint32_t index = 0;
    fieldFloat a, b, c, d;
};

// The rectangle x, y, width, height (linked to the context's rectangle by the
// program), shrunk by the four margins when applied.
class viewportstate : public renderstate {
public:
    viewportstate();
    viewportstate(const viewportstate&) = default;
    viewportstate& operator=(const viewportstate&) = default;
    ~viewportstate() override;
    void render(renderingContext* context) override;

    int appliedX() const { return x.cV() + marginLeft.cV(); }
    int appliedY() const { return y.cV() + marginTop.cV(); }
    int appliedWidth() const;
    int appliedHeight() const;

    fieldInt x, y, width, height;
    fieldInt marginLeft, marginTop, marginRight, marginBottom;
    // Clear the rectangle when applied, with the buffers of `clearMask`
    // (bit 0 colour, bit 1 depth).
    fieldBool clearOnApply;
    std::uint32_t clearMask = 3;
};

class scissorstate : public renderstate {
public:
    scissorstate();
    scissorstate(const scissorstate&) = default;
    scissorstate& operator=(const scissorstate&) = default;
    ~scissorstate() override;
    void render(renderingContext* context) override;

    fieldInt x, y, width, height;
    fieldInt marginLeft, marginTop, marginRight, marginBottom;
    fieldBool enabled;
    // Rectangle relative to the viewport in force rather than the window.
    fieldBool relative;
};

class zbufferstate : public renderstate {
public:
    zbufferstate();
    zbufferstate(bool enabled, DEPTH_FUNC function, bool write, bool clear);
    zbufferstate(const zbufferstate&) = default;
    zbufferstate& operator=(const zbufferstate&) = default;
    ~zbufferstate() override;
    void render(renderingContext* context) override;
    void set(bool enabled, DEPTH_FUNC function, bool write, bool clear);

    fieldBool enabled;
    DEPTH_FUNC function = CMP_LEQUAL;
    fieldBool write;
    // Clear the depth buffer when the state is applied.
    fieldBool clear;
    fieldFloat rangeNear, rangeFar;
};

class colorbufferstate : public renderstate {
public:
    colorbufferstate();
    colorbufferstate(const colorbufferstate&) = default;
    colorbufferstate& operator=(const colorbufferstate&) = default;
    ~colorbufferstate() override;
    void render(renderingContext* context) override;

    fieldBool write;
};

class wireframestate : public renderstate {
public:
    enum FILL_MODE : std::uint32_t { FILL_SOLID = 0, FILL_WIREFRAME = 1, FILL_POINT = 2 };
    wireframestate();
    wireframestate(const wireframestate&) = default;
    wireframestate& operator=(const wireframestate&) = default;
    ~wireframestate() override;
    void render(renderingContext* context) override;

    std::uint32_t mode = FILL_SOLID;
};

class pointSizestate : public renderstate {
public:
    pointSizestate();
    pointSizestate(const pointSizestate&) = default;
    pointSizestate& operator=(const pointSizestate&) = default;
    ~pointSizestate() override;
    void render(renderingContext* context) override;
    void set(float size);

    fieldFloat size;
};

class fogState : public renderstate {
public:
    enum FOG_MODE : std::uint32_t { FOG_LINEAR = 0, FOG_EXP = 1, FOG_EXP2 = 2 };
    fogState();
    fogState(const fogState&) = default;
    fogState& operator=(const fogState&) = default;
    ~fogState() override;
    void render(renderingContext* context) override;

    fieldBool enabled;
    std::uint32_t mode = FOG_LINEAR;
    std::uint32_t colorARGB = 0xFF000000u;
    std::uint32_t hint = 0;
    fieldFloat density, start, end;
};

// The render states one mesh draws with.
class meshRenderStates {
public:
    meshRenderStates() = default;
    meshRenderStates(const meshRenderStates&) = default;
    meshRenderStates& operator=(const meshRenderStates&) = default;
    ~meshRenderStates() = default;

    // Surface display mode, read as the mesh interface's MESH_SHADING.
    SYSTEM::fieldBase<ulong32> shading;
    SYSTEM::fieldBase<SYSTEM::flags<int>> displayFlags;
    fieldColor wireColor;
    fieldColor selectionColor;
    materialstate material;
    colorMaterialstate colorMaterial;
    alphastate alpha;
    blendstate blend;
    cullstate cull;
    pointSizestate pointSize;
};

} // namespace NUX::RENDERING::RENDERSTATE
