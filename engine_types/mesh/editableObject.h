// editableObject: a scene-graph node with visibility, activity and
// modifiability, a name, a matrix, a type code and empty mouse handlers that
// interactive objects override.
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/scene/node.h"
#include "platform/os/osTypes.h"

#include <algorithm>
#include <array>
#include <string>

namespace NUX::MESH::EDITING {

// A picking ray: origin and direction.
struct ray3f {
    // A default ray starts at the origin and looks along +z.
    float origin[3] = {0, 0, 0};
    float direction[3] = {0, 0, 1};
};

// Holds plain state with no side effects: the setters only store a value, and it is up to the
// users of the object to honour the flags. Derived classes override just the mouse events they
// need.
class editableObject : public SG::node {
public:
    explicit editableObject(bool visible = true) : visible_(visible) {}
    editableObject(const editableObject&) = default;
    editableObject& operator=(const editableObject&) = default;
    virtual ~editableObject() override = default;

    void setVisible(bool b) { visible_ = b; }
    bool isVisible() const { return visible_; }
    void setActive(bool b) { active_ = b; }
    bool isActive() const { return active_; }
    void setModifiable(bool b) { modifiable_ = b; }
    bool isModifiable() const { return modifiable_; }
    void setName(const std::string& name)
    {
        // getName() returns a reference to the member, so setName(getName()) passes name_ itself;
        // that case is skipped.
        if (&name != &name_) name_ = name;
    }
    const std::string& getName() const { return name_; }
    // The code is stored and returned as is; nothing in this class interprets it.
    void setType(ulong32 t) { type_ = t; }
    ulong32 getType() const { return type_; }
    // Column-major 4x4 placement of the object.
    std::array<float, 16>& matrix() { return matrix_; }
    const std::array<float, 16>& matrix() const { return matrix_; }
    // The same placement as an engine matrix (row vectors: p' = p * m).
    void setTransformMatrix(const MATH::matrix4<float>& m) { std::copy(m.m, m.m + 16, matrix_.begin()); }
    // Copies the 16 floats in order without transposing: column-major storage for column vectors
    // and row-major storage for row vectors lay out the same placement alike, with the translation
    // in elements 12 to 14.
    MATH::matrix4<float> getTransformMatrix() const
    {
        MATH::matrix4<float> m;
        std::copy(matrix_.begin(), matrix_.end(), m.m);
        return m;
    }

    // The ray comes as a non-const reference, so an override is able to change the caller's ray.
    virtual void onMouseMove(int, int, ray3f&) {}
    virtual void onLeftMouseButtonClick(int, int, ray3f&) {}
    virtual void onLeftMouseButtonDoubleClick(int, int, ray3f&) {}
    virtual void onLeftMouseButtonDrag(int, int, ray3f&) {}
    virtual void onRightMouseButtonDrag(int, int, ray3f&) {}
    virtual void onLeftMouseButtonDragEnter(int, int, ray3f&) {}
    virtual void onLeftMouseButtonDragLeave(int, int, ray3f&) {}
    virtual void onMiddleMouseButtonClick(int, int, ray3f&) {}
    virtual void onMiddleMouseButtonDoubleClick(int, int, ray3f&) {}
    virtual void onMiddleMouseButtonDrag(int, int, ray3f&) {}
    virtual void onRightMouseButtonDragLeave(int, int, ray3f&) {}
    virtual void onMiddleMouseButtonDragEnter(int, int, ray3f&) {}
    virtual void onMiddleMouseButtonDragLeave(int, int, ray3f&) {}
    virtual void onRightMouseButtonClick(int, int, ray3f&) {}
    virtual void onRightMouseButtonDoubleClick(int, int, ray3f&) {}
    // From here on, overloads without a ray are mixed in. Overriding only one overload in a
    // derived class hides the other of the same name there, unless a using declaration brings it
    // back.
    virtual void onMouseMove(int, int) {}
    virtual void onRightMouseButtonDragEnter(int, int, ray3f&) {}
    virtual void onLeftMouseButtonClick(int, int) {}
    virtual void onLeftMouseButtonDoubleClick(int, int) {}
    virtual void onLeftMouseButtonDrag(int, int) {}
    virtual void onLeftMouseButtonDragEnter(int, int) {}
    virtual void onLeftMouseButtonDragLeave(int, int) {}
    virtual void onMiddleMouseButtonClick(int, int) {}
    virtual void onMiddleMouseButtonDoubleClick(int, int) {}
    virtual void onMiddleMouseButtonDrag(int, int) {}
    virtual void onMiddleMouseButtonDragEnter(int, int) {}
    virtual void onMiddleMouseButtonDragLeave(int, int) {}
    virtual void onRightMouseButtonClick(int, int) {}
    virtual void onRightMouseButtonDoubleClick(int, int) {}
    virtual void onRightMouseButtonDrag(int, int) {}
    virtual void onRightMouseButtonDragEnter(int, int) {}
    virtual void onRightMouseButtonDragLeave(int, int) {}

private:
    // The constructor's argument replaces this default; activity and modifiability start as true
    // and change only through their setters or by assignment.
    bool visible_ = true;
    bool active_ = true;
    bool modifiable_ = true;
    std::string name_;
    // Starts as the identity, so a new object sits unrotated and unscaled at the origin.
    std::array<float, 16> matrix_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ulong32 type_ = 0;
};

} // namespace NUX::MESH::EDITING
