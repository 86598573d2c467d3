// idealarchgen: writes the "idealarch" folder of the plane tool box beside
// the executable: "idealarch.nxm", a flat band 1 mm wide along a parabolic
// arch 50 mm across and 40 mm deep in the occlusal plane (z = 0, the
// incisors at +y): idealarchgen <folder>.
#include "engine_types/mesh/editMeshNode.h"
#include "platform/os/osText.h"

#include <cstdio>
#include <filesystem>

using NUX::MATH::point3;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: idealarchgen <folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    NUX::MESH::EDITING::editMeshNode arch;
    auto& m = *arch.getEditMesh();
    constexpr int steps = 48;
    constexpr float halfWidth = 25.0f, depth = 40.0f, band = 0.5f;
    for (int i = 0; i <= steps; ++i) {
        const float x = -halfWidth + 2.0f * halfWidth * float(i) / float(steps);
        const float y = depth * (1.0f - (x * x) / (halfWidth * halfWidth)) - depth * 0.5f;
        m.addVertex(point3<float>(x, y - band, 0.0f));
        m.addVertex(point3<float>(x, y + band, 0.0f));
    }
    for (int i = 0; i < steps; ++i) {
        const NUX::ulong32 a = NUX::ulong32(2 * i), b = a + 1, c = a + 2, d = a + 3;
        m.addTriFace(a, c, d);
        m.addTriFace(a, d, b);
    }
    arch.computeVertexFaceNormalizedNormals(true);
    const std::filesystem::path path = folder / "idealarch.nxm";
    if (!arch.writeNxmToFile(NUX::OS::fromUtf8(path.string()))) {
        std::fprintf(stderr, "idealarchgen: cannot write %s\n", path.string().c_str());
        return 1;
    }
    return 0;
}
