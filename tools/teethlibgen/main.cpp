// teethlibgen: writes the anatomic crown library the restoration designer
// places and adapts ("teethLibrary/default/<FDI number>.tlm", native mesh
// format) from the procedural crowns of the synthetic arches, and the
// designer's material settings files with their factory values
// ("config/pontica"), below the given application folder.
//
// Each crown lies in its own frame (x mesial, y buccal, z occlusal, origin on
// the axis at the margin) and marks five feature points in red: the
// occlusal tip and the mesial, distal, buccal and lingual extremes at half
// the crown's height.
#include "restoration/settings/toothSettingsInterface.h"

#include "engine_types/mesh/editMesh.h"
#include "engine_types/mesh/meshFiles.h"
#include "testing/crownFixture.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;
using namespace NUX::fixtures;

namespace {

NUX::MESH::editMesh libraryCrown(int fdi)
{
    const toothShape shape = toothShape::forTooth(fdi);
    const crownFixture crown = buildCrownFixture(shape, [](double) { return 0.0; }, mat3{}, {0, 0, 0}, 0.5);
    NUX::MESH::editMesh m;
    for (const auto& v : crown.mesh.vertices)
        m.addVertex({v.x, v.y, v.z});
    for (const auto& t : crown.mesh.faces)
        m.addTriFace(t[0], t[1], t[2]);

    // Feature points: the highest vertex, and the extreme ones along +-x and
    // +-y among those near half height.
    const double half = 0.5 * shape.height();
    NUX::ulong32 extremes[5] = {0, 0, 0, 0, 0};
    double best[5] = {-1e30, -1e30, -1e30, -1e30, -1e30};
    for (NUX::ulong32 v = 0; v < m.vn(); ++v) {
        const auto& p = m.vPos(v);
        const double score[5] = {p.z, p.x, -p.x, p.y, -p.y};
        for (int k = 0; k < 5; ++k) {
            if (k > 0 && std::fabs(p.z - half) > 0.4)
                continue;
            if (score[k] > best[k]) {
                best[k] = score[k];
                extremes[k] = v;
            }
        }
    }
    for (NUX::ulong32 v = 0; v < m.vn(); ++v)
        m.vCol(v, 0) = {235, 235, 225, 255};
    for (NUX::ulong32 v : extremes)
        m.vCol(v, 0) = {255, 0, 0, 255};
    m.setVertexColorsAreUpdatedFlag(true);
    m.computeNormals(true);
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::printf("usage: teethlibgen <application folder>\n");
        return 2;
    }
    const fs::path app = argv[1];
    const fs::path library = app / "teethLibrary" / "default";
    std::error_code ec;
    fs::create_directories(library, ec);
    fs::create_directories(app / "config", ec);
    if (ec) {
        std::printf("teethlibgen: cannot create %s: %s\n", library.string().c_str(), ec.message().c_str());
        return 1;
    }
    int written = 0;
    for (int quadrant = 1; quadrant <= 4; ++quadrant)
        for (int tooth = 1; tooth <= 8; ++tooth) {
            const int fdi = quadrant * 10 + tooth;
            const fs::path file = library / (std::to_string(fdi) + ".tlm");
            if (!NUX::MESH::FILES::writeNxm(libraryCrown(fdi), file, NUX::MESH::FILES::nxmOptions{})) {
                std::printf("teethlibgen: cannot write %s\n", file.string().c_str());
                return 1;
            }
            ++written;
        }
    // The settings object creates its folders and holds the factory values.
    NUX::PONTICA::ponticaSettingsInterface settings(app.string());
    settings.writeToXmlFile();
    std::printf("teethlibgen: %d crowns in %s, settings in %s\n", written, library.string().c_str(),
                settings.toothSettings.getSettingsFolder().c_str());
    return 0;
}
