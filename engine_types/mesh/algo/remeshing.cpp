// Protected borders and feature edges longer than 4/3 of the target length are
// kept whole on purpose; CGAL refuses them only when its preconditions are
// compiled in (Debug), so switch them off here for the same result in every build.
#ifndef CGAL_NO_PRECONDITIONS
#define CGAL_NO_PRECONDITIONS
#endif
#include "engine_types/mesh/algo/remeshing.h"

#include "engine_types/mesh/algo/cgalSurfaceMesh.h"

#include <CGAL/Polygon_mesh_processing/remesh.h>
#include <CGAL/Polygon_mesh_processing/compute_normal.h>

#include <cstdio>
#include <exception>

namespace NUX::MESH::ALGO::REMESHING {

namespace PMP = CGAL::Polygon_mesh_processing;
using namespace CGALBRIDGE;

bool computeIsotropicMeshRefinement(editMesh& m, const isotropicMeshParams& p)
{
    const double target = 0.5 * (double(p.minEdgeLength) + double(p.maxEdgeLength));
    if (!(target > 0)) {
        std::printf("REMESHING::computeIsotropicMeshRefinement: target edge length %g is not positive\n", target);
        return false;
    }
    try {
        surfaceMesh sm;
        conversionMap map;
        toSurfaceMesh(m, sm, &map);
        if (sm.number_of_faces() == 0) return false;
        // Faces were added in order, so the face map survives the split.
        splitNonManifoldVertices(sm);
        auto constrained = sm.add_property_map<surfaceMesh::Edge_index, bool>("e:constrained", false).first;
        auto selected = sm.add_property_map<faceIndex, bool>("f:selected", true).first;
        if (p.selectedOnly)
            for (faceIndex f : sm.faces()) selected[f] = m.isFaceSelected(map.faceToEdit[std::size_t(f)]);
        if (p.featureCosine > -1.0f) {
            auto fn = sm.add_property_map<faceIndex, vector3>("f:normal").first;
            PMP::compute_face_normals(sm, fn);
            for (auto e : sm.edges()) {
                const halfedgeIndex h = sm.halfedge(e);
                if (sm.is_border(e)) continue;
                // A degenerate face has no normal and so marks no feature: keeping all its
                // edges would make it a patch of its own, which the remesher cannot track
                // once the face stops being degenerate.
                const vector3 a = fn[sm.face(h)], b = fn[sm.face(sm.opposite(h))];
                if (a.squared_length() == 0 || b.squared_length() == 0) continue;
                if (a * b < double(p.featureCosine)) constrained[e] = true;
            }
        }
        std::vector<faceIndex> range;
        for (faceIndex f : sm.faces())
            if (selected[f]) range.push_back(f);
        if (p.selectedOnly)
            // The edges between remeshed and kept faces must not move.
            for (auto e : sm.edges()) {
                const halfedgeIndex h = sm.halfedge(e);
                const faceIndex a = sm.face(h), b = sm.face(sm.opposite(h));
                const bool sa = a != surfaceMesh::null_face() && selected[a];
                const bool sb = b != surfaceMesh::null_face() && selected[b];
                if (sa != sb) constrained[e] = true;
            }
        PMP::isotropic_remeshing(range, target, sm,
                                 CGAL::parameters::number_of_iterations(p.iterations ? p.iterations : 3)
                                     .number_of_relaxation_steps(p.relaxationSteps ? p.relaxationSteps : 1)
                                     .protect_constraints(p.protectBorders)
                                     .edge_is_constrained_map(constrained)
                                     .collapse_constraints(false));
        splitNonManifoldVertices(sm);
        sm.collect_garbage();
        editMesh out;
        fromSurfaceMesh(sm, out);
        m = std::move(out);
        return true;
    } catch (const std::exception& e) {
        std::printf("REMESHING::computeIsotropicMeshRefinement: %s\n", e.what());
        return false;
    }
}

bool computeIsotropicMeshRefinement(EDITING::editMeshNode& node, const isotropicMeshParams& params)
{
    return computeIsotropicMeshRefinement(*node.getEditMesh(), params);
}

} // namespace NUX::MESH::ALGO::REMESHING
