#include "analysis/measurePointDrag.h"

namespace NUX::MESH::EDITING::MANIPULATOR {

measurePointDrag::measurePointDrag() : manipulator(true, false, true)
{
    active = true;
    // Points are added by clicks on the page and removed by its commands:
    // the drag only moves them.
    editor_.allowAdd = false;
    editor_.allowRemove = false;
    editor_.allowMove = true;
    editor_.showLine = false;
    setScale(0.4f, 1.5f);
}

void measurePointDrag::attach(std::vector<polyline*> lines, meshInterface* mesh)
{
    if (line_ >= 0)
        return;
    lines_ = std::move(lines);
    mesh_ = mesh;
    editor_.set(nullptr);
    editor_.clearMeshes();
    if (mesh != nullptr)
        editor_.addMesh(mesh);
}

void measurePointDrag::setScale(float handleSize, float pickRadius)
{
    editor_.handleSize = handleSize;
    editor_.pickRadius = pickRadius;
    pickRadius_ = pickRadius;
}

void measurePointDrag::render(RENDERING::renderingContext* context)
{
    // Only the view is captured: the page draws the measures itself.
    manipulator::render(context);
}

void measurePointDrag::onMouseDragEnter(int x, int y, ray3f& ray)
{
    line_ = -1;
    stepped_ = false;
    dragging = false;
    if (mesh_ == nullptr || !allowed || !allowed())
        return;
    const point3f o(ray.origin[0], ray.origin[1], ray.origin[2]);
    point3f d(ray.direction[0], ray.direction[1], ray.direction[2]);
    if (d.length() == 0.0f)
        return;
    d = d.normalized();
    // The point nearest the pointer's line, in front of the eye, takes the drag.
    float best = pickRadius_;
    for (std::size_t l = 0; l < lines_.size(); ++l) {
        if (lines_[l] == nullptr)
            continue;
        for (const auto& cp : lines_[l]->controlPoints) {
            const point3f v = cp.position - o;
            const float t = v.dot(d);
            const float dist = (v - d * t).length();
            if (t >= 0.0f && dist <= best) {
                best = dist;
                line_ = int(l);
            }
        }
    }
    if (line_ < 0)
        return;
    editor_.set(lines_[std::size_t(line_)]);
    if (!editor_.startPicking(x, y, ray)) {
        editor_.set(nullptr);
        line_ = -1;
        return;
    }
    const int i = editor_.selected.cV();
    start_ = i >= 0 ? editor_.getCPPos(std::size_t(i)) : point3f(0.0f, 0.0f, 0.0f);
    dragging = true;
}

void measurePointDrag::onMouseDrag(int x, int y, ray3f& ray)
{
    if (line_ < 0)
        return;
    const int i = editor_.selected.cV();
    if (editor_.moveControlPoint(x, y, ray) && i >= 0) {
        stepped_ = true;
        if (dragged)
            dragged(std::size_t(line_), std::size_t(i));
    }
}

void measurePointDrag::onMouseDragLeave(int x, int y, ray3f& ray)
{
    if (line_ < 0)
        return;
    // A press and release without a step leaves the point where it was.
    if (stepped_)
        editor_.moveControlPoint(x, y, ray);
    stepped_ = false;
    const std::size_t line = std::size_t(line_);
    const int i = editor_.selected.cV();
    line_ = -1;
    dragging = false;
    polyline* p = lines_[line];
    editor_.set(nullptr);
    // A drag that put the point back where it was is no edit.
    if (i >= 0 && std::size_t(i) < p->controlPoints.size() && moved && !(p->controlPoints[std::size_t(i)].position == start_))
        moved(line, std::size_t(i), p->controlPoints[std::size_t(i)].position);
}

bool measurePointDrag::windowPosition(const point3f& world, float& x, float& y)
{
    const int w = viewport_.width.cV(), h = viewport_.height.cV();
    if (w <= 0 || h <= 0)
        return false;
    point3f p;
    projectPoint(world, p);
    // Back from the viewport's bottom-left origin to the main loop's top left.
    x = p.x + float(viewport_.x.cV());
    y = float(h) - p.y + float(viewport_.y.cV());
    return true;
}

} // namespace NUX::MESH::EDITING::MANIPULATOR
