// Meshes made from a set of spheres: one closed sphere mesh per sphere
// (makeMeshFromSphereFunctor) or one box per sphere (makeMeshFromBoxFunctor),
// coloured with one colour or one colour per sphere, written to a mesh file
// (".ply", ".stl" or ".nxm" by the name's extension) or into an edit-mesh
// node. `percentage`, when given, follows the progress from 0 to 100.
#pragma once

#include "engine_types/math/boundingVolume.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/scene/color.h"

#include <vector>

namespace NUX::MESH::EDITING {

using sphereList = std::vector<MATH::sphere3<float>>;

// All overloads: false (the file or node left as it was) for an empty list,
// a sphere without a positive radius, a colour list of another length, or a
// write that fails.
class makeMeshFromSphereFunctor {
public:
    bool operator()(const sphereList& s, const CORE::color& c, const wstring& path, float* percentage) const
    {
        return _makeMeshFromSpheres(s, c, path, percentage);
    }
    bool operator()(const sphereList& s, const CORE::color& c, editMeshNode& out, float* percentage) const
    {
        return _makeMeshFromSpheres(s, c, out, percentage);
    }
    bool operator()(const sphereList& s, const std::vector<CORE::color>& c, const wstring& path,
                    float* percentage) const
    {
        return _makeMeshFromSpheres(s, c, path, percentage);
    }
    bool operator()(const sphereList& s, const std::vector<CORE::color>& c, editMeshNode& out,
                    float* percentage) const
    {
        return _makeMeshFromSpheres(s, c, out, percentage);
    }

protected:
    bool _makeMeshFromSpheres(const sphereList& s, const CORE::color& c, const wstring& path, float* pc) const;
    bool _makeMeshFromSpheres(const sphereList& s, const CORE::color& c, editMeshNode& out, float* pc) const;
    bool _makeMeshFromSpheres(const sphereList& s, const std::vector<CORE::color>& c, const wstring& path,
                              float* pc) const;
    bool _makeMeshFromSpheres(const sphereList& s, const std::vector<CORE::color>& c, editMeshNode& out,
                              float* pc) const;
};

class makeMeshFromBoxFunctor {
public:
    bool operator()(const sphereList& s, const CORE::color& c, const wstring& path, float* percentage) const
    {
        return _makeMeshFromSpheres(s, c, path, percentage);
    }
    bool operator()(const sphereList& s, const CORE::color& c, editMeshNode& out, float* percentage) const
    {
        return _makeMeshFromSpheres(s, c, out, percentage);
    }
    bool operator()(const sphereList& s, const std::vector<CORE::color>& c, const wstring& path,
                    float* percentage) const
    {
        return _makeMeshFromSpheres(s, c, path, percentage);
    }
    bool operator()(const sphereList& s, const std::vector<CORE::color>& c, editMeshNode& out,
                    float* percentage) const
    {
        return _makeMeshFromSpheres(s, c, out, percentage);
    }

    // false: the box circumscribes its sphere (side 2r); true: it is inscribed (side 2r / sqrt 3).
    bool inscribed = false;

protected:
    bool _makeMeshFromSpheres(const sphereList& s, const CORE::color& c, const wstring& path, float* pc) const;
    bool _makeMeshFromSpheres(const sphereList& s, const CORE::color& c, editMeshNode& out, float* pc) const;
    bool _makeMeshFromSpheres(const sphereList& s, const std::vector<CORE::color>& c, const wstring& path,
                              float* pc) const;
    bool _makeMeshFromSpheres(const sphereList& s, const std::vector<CORE::color>& c, editMeshNode& out,
                              float* pc) const;
};

} // namespace NUX::MESH::EDITING
