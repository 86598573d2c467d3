// bladegen: writes the "blade" folder of the IPR tool's strip models beside
// the executable: "blade.nxm" (the default model, a disc turned about its z
// axis; drawn scaled 18 times across and its z extent of 1 times the IPR
// amount), "saw/strip.nxm", "saw/pins.nxm" and "saw/holder.nxm" (the saw
// strip moving back and forth along x) and "bladeType.xml" choosing the
// default model: bladegen <folder>.
#include "engine_types/mesh/editMeshNode.h"
#include "platform/os/osText.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>

using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;

namespace {

// A closed cylinder about the z axis through (cx, cy): `sides` facets round,
// from z0 to z1, outward faces.
void addCylinder(editMeshNode& node, float cx, float cy, float radius, float z0, float z1, int sides)
{
    auto& m = *node.getEditMesh();
    const NUX::ulong32 bottom = m.addVertex(point3<float>(cx, cy, z0));
    const NUX::ulong32 top = m.addVertex(point3<float>(cx, cy, z1));
    const NUX::ulong32 first = m.vn();
    for (int i = 0; i < sides; ++i) {
        const float a = 2.0f * std::numbers::pi_v<float> * float(i) / float(sides);
        const float x = cx + radius * std::cos(a), y = cy + radius * std::sin(a);
        m.addVertex(point3<float>(x, y, z0));
        m.addVertex(point3<float>(x, y, z1));
    }
    for (int i = 0; i < sides; ++i) {
        const NUX::ulong32 b0 = first + NUX::ulong32(2 * i), t0 = b0 + 1;
        const NUX::ulong32 b1 = first + NUX::ulong32(2 * ((i + 1) % sides)), t1 = b1 + 1;
        m.addTriFace(b0, b1, t1);
        m.addTriFace(b0, t1, t0);
        m.addTriFace(bottom, b1, b0);
        m.addTriFace(top, t0, t1);
    }
}

// A closed box from lo to hi, outward faces.
void addBox(editMeshNode& node, point3<float> lo, point3<float> hi)
{
    auto& m = *node.getEditMesh();
    const NUX::ulong32 v = m.vn();
    for (int k = 0; k < 8; ++k)
        m.addVertex(point3<float>(k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z));
    const int faces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                              {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    for (const auto& f : faces)
        m.addTriFace(v + NUX::ulong32(f[0]), v + NUX::ulong32(f[1]), v + NUX::ulong32(f[2]));
}

bool write(editMeshNode& mesh, const std::filesystem::path& path)
{
    mesh.computeVertexFaceNormalizedNormals(true);
    if (mesh.writeNxmToFile(NUX::OS::fromUtf8(path.string())))
        return true;
    std::fprintf(stderr, "bladegen: cannot write %s\n", path.string().c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bladegen <folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder / "saw", ec);
    // The disc: radius 0.5 before the model's 18-fold scale (18 mm across), its
    // thickness 1 so that the IPR amount gives its drawn thickness.
    editMeshNode disc;
    addCylinder(disc, 0.0f, 0.0f, 0.5f, -0.5f, 0.5f, 48);
    // The saw: a strip 14 mm long and 2.5 mm high across the contact (its z
    // extent scaled to the amount), two pins through its ends and the
    // holder's bow above them (the gum side of an upper tooth is +y).
    editMeshNode strip, pins, holder;
    addBox(strip, {-7.0f, -1.25f, -0.5f}, {7.0f, 1.25f, 0.5f});
    addCylinder(pins, -6.5f, 0.0f, 0.35f, -0.6f, 0.6f, 16);
    addCylinder(pins, 6.5f, 0.0f, 0.35f, -0.6f, 0.6f, 16);
    addBox(holder, {-7.2f, 1.25f, -0.6f}, {-5.8f, 6.0f, 0.6f});
    addBox(holder, {5.8f, 1.25f, -0.6f}, {7.2f, 6.0f, 0.6f});
    addBox(holder, {-7.2f, 6.0f, -0.6f}, {7.2f, 7.0f, 0.6f});
    if (!write(disc, folder / "blade.nxm") || !write(strip, folder / "saw" / "strip.nxm") ||
        !write(pins, folder / "saw" / "pins.nxm") || !write(holder, folder / "saw" / "holder.nxm"))
        return 1;
    std::ofstream type(folder / "bladeType.xml");
    type << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<bladeInterface><bladeType value=\"0\"/></bladeInterface>\n";
    if (!type.good()) {
        std::fprintf(stderr, "bladegen: cannot write %s\n", (folder / "bladeType.xml").string().c_str());
        return 1;
    }
    return 0;
}
