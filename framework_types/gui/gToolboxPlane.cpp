#include "framework_types/gui/gToolboxPlane.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/scene/renderStacks.h"
#include "engine_types/scene/renderingContext.h"
#include "engine_types/scene/transformState.h"
#include "engine_types/system/delegateStub.h"
#include "platform/os/osText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace {
constexpr int scaleText = 9275;
constexpr int inclinationXText = 9279;
constexpr int inclinationYText = 9253;
constexpr int positionXText = 9254;
constexpr int positionYText = 9255;
constexpr int positionZText = 9256;

NUX::wstring textOf(NUX::GUI::guiController* gui, int number)
{
    NUX::wstring text;
    gui->lookUpText(number, text);
    return text;
}

using point3 = NUX::MATH::point3<float>;

point3 turned(const point3& v, float aboutX, float aboutY)
{
    const float cx = std::cos(aboutX), sx = std::sin(aboutX);
    const float cy = std::cos(aboutY), sy = std::sin(aboutY);
    const point3 r1(v.x, cx * v.y - sx * v.z, sx * v.y + cx * v.z);
    return point3(cy * r1.x + sy * r1.z, r1.y, -sy * r1.x + cy * r1.z);
}
} // namespace

bool gToolboxPlane::widgetInit(NUX::GUI::guiController* gui, applicationInterface* app)
{
    if (gui == nullptr || !gui->openFromResource("gToolboxPlane", "nui", nullptr, "gToolboxPlane_", true))
        return false;
    container_ = gui->getWidget("gToolboxPlane_gPlaneBox");
    title_ = gui->getLabel("gToolboxPlane_gTitle");
    NUX::GUI::widgetgroup* values = gui->getWidgetgroup("gToolboxPlane_gWidgetgroupValues");
    bool ok = container_ != nullptr && title_ != nullptr && values != nullptr &&
              scale.widgetInit("gToolboxPlane_scale", gui, app);
    for (int i = 0; i < 2 && ok; ++i)
        ok = angles[i].widgetInit("gToolboxPlane_angle" + std::to_string(i), gui, app);
    for (int i = 0; i < 3 && ok; ++i)
        ok = position[i].widgetInit("gToolboxPlane_pos" + std::to_string(i), gui, app);
    if (!ok) {
        std::printf("gToolboxPlane::widgetInit: the descriptor lacks a widget\n");
        gui->removeWidget(container_);
        container_ = nullptr;
        return false;
    }
    const int captions[6] = {scaleText, inclinationXText, inclinationYText, positionXText, positionYText, positionZText};
    gSetValue* inputs[6] = {&scale, &angles[0], &angles[1], &position[0], &position[1], &position[2]};
    for (int i = 0; i < 6; ++i) {
        values->addWidget(inputs[i]->container);
        inputs[i]->setCaption(textOf(gui, captions[i]));
        inputs[i]->showSlider(true, true);
        inputs[i]->valueChangeDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
            new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gToolboxPlane::onChange>));
    }
    scale.maximum = 8.0f, scale.minimum = 0.1f, scale.defaultValue = 1.0f, scale.step = 0.1f;
    for (gSetValue& a : angles) {
        a.maximum = 359.0f, a.minimum = -359.0f, a.defaultValue = 0.0f, a.step = 5.0f;
        a.decimals = 0;
    }
    for (gSetValue& p : position)
        p.step = 0.5f;
    onNew();
    return true;
}

void gToolboxPlane::addVisibleState(NUX::ulong32 state, const std::string& view)
{
    visibleStates.insert(state);
    if (!view.empty())
        views[state].push_back(view);
}

void gToolboxPlane::addVisibleState(NUX::ulong32 state, NUX::GUI::guiController*, NUX::RENDERING::renderingContext*,
                                    const std::string& folder)
{
    visibleStates.insert(state);
    std::string name = folder;
    std::erase_if(name, [](char c) { return c == '\\' || c == '/'; });
    if (name.empty())
        return;
    std::string here;
    NUX::SYSTEM::winBase::getApplicationPath(here);
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(here) / name, ec))
        if (entry.is_regular_file(ec) && entry.path().extension() == ".nxm")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::list<std::string>& listed = views[state];
    for (const auto& path : files) {
        const std::string text = path.string();
        if (std::find(listed.begin(), listed.end(), text) != listed.end())
            continue;
        NUX::MESH::EDITING::editMeshNode arch;
        if (!arch.readNxmFromFile(NUX::OS::fromUtf8(text)) || arch.fn() == 0) {
            std::printf("gToolboxPlane: the ideal arch %s cannot be read\n", text.c_str());
            continue;
        }
        arch.computeVertexFaceNormalizedNormals(true);
        arch.computedBoundingBoxRef(true);
        listed.push_back(text);
        arches_.push_back(std::move(arch));
    }
}

void gToolboxPlane::render(NUX::RENDERING::renderingContext* context, const NUX::MATH::matrix4<float>& matrix)
{
    if (context == nullptr || !hasBox_)
        return;
    NUX::RENDERING::transformStack* stack = context->pTransformStack;
    if (stack != nullptr) {
        NUX::RENDERING::transformState t;
        t.initWorldMatrix(matrix);
        stack->pushTransformState(t, true);
    }
    plane_.render(context);
    for (auto& arch : arches_)
        arch.render(context);
    if (stack != nullptr)
        stack->popTransformState(true);
}

void gToolboxPlane::followState(NUX::ulong32 state)
{
    if (container_ != nullptr)
        container_->visible = visibleStates.count(state) != 0;
}

void gToolboxPlane::set(const NUX::MATH::axisAlignedBox3<float>& box, const point3& centre)
{
    if (box.pMin.x > box.pMax.x) // an empty box: nothing to place the plane in
        return;
    box_ = box;
    hasBox_ = true;
    const float lo[3] = {box.pMin.x, box.pMin.y, box.pMin.z};
    const float hi[3] = {box.pMax.x, box.pMax.y, box.pMax.z};
    const float at[3] = {centre.x, centre.y, centre.z};
    for (int i = 0; i < 3; ++i) {
        position[i].maximum = hi[i];
        position[i].minimum = lo[i];
        position[i].defaultValue = 0.5f * (lo[i] + hi[i]);
        position[i].setValue(at[i], false);
    }
    onChange();
}

void gToolboxPlane::onNew()
{
    hasBox_ = false;
    for (gSetValue* v : {&scale, &angles[0], &angles[1], &position[0], &position[1], &position[2]})
        v->onNew();
    plane_.getEditMesh()->clear();
}

void gToolboxPlane::setGuiLanguage(const NUX::wstring& title)
{
    if (title_ != nullptr)
        title_->setCaption(title, true);
}

point3 gToolboxPlane::getCentre() const
{
    return point3(position[0].getValue(), position[1].getValue(), position[2].getValue());
}

point3 gToolboxPlane::getNormal() const
{
    constexpr float toRadians = 3.14159265358979f / 180.0f;
    return turned(point3(0, 0, 1), angles[0].getValue() * toRadians, angles[1].getValue() * toRadians);
}

void gToolboxPlane::onChange()
{
    NUX::MESH::editMesh& m = *plane_.getEditMesh();
    m.clear();
    if (!hasBox_)
        return;
    const point3 d = box_.pMax - box_.pMin;
    const float half = 0.5f * scale.getValue() * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    constexpr float toRadians = 3.14159265358979f / 180.0f;
    const float ax = angles[0].getValue() * toRadians, ay = angles[1].getValue() * toRadians;
    const point3 u = turned(point3(1, 0, 0), ax, ay), v = turned(point3(0, 1, 0), ax, ay);
    const point3 c = getCentre();
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    NUX::ulong32 ids[4];
    for (int i = 0; i < 4; ++i)
        ids[i] = m.addVertex(c + u * (corners[i][0] * half) + v * (corners[i][1] * half));
    const NUX::ulong32 t0[3] = {ids[0], ids[1], ids[2]}, t1[3] = {ids[0], ids[2], ids[3]};
    m.addFace(t0, 3);
    m.addFace(t1, 3);
    plane_.invalidateRenderData();
}
