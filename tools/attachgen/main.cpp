// attachgen: writes the attachment shape folder (".am" shape files) used
// beside the executable: attachgen <folder>.
#include "attachments/attachmentShapeFile.h"

#include <cstdio>
#include <filesystem>

using attachmentShapeFile::profile;
using matrix4f = NUX::MATH::matrix4<float>;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: attachgen <folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    struct shape {
        const char* name;
        profile kind;
        float width, height, depth;
    } shapes[] = {{"Rectangular 3x2.am", profile::box, 3.0f, 1.0f, 2.0f},
                  {"Ellipsoid 2.5.am", profile::dome, 2.5f, 1.0f, 2.5f},
                  {"Bevelled 3x2.am", profile::wedge, 3.0f, 1.2f, 2.0f},
                  {"Rectangular 4x1.am", profile::box, 4.0f, 0.8f, 1.2f}};
    for (const shape& s : shapes) {
        // Shapes are stored off their own frame, as modelled; the reference
        // matrix brings them back.
        matrix4f reference = matrix4f::rotation({0.0f, 0.0f, 1.0f}, 0.25f);
        reference.setTranslation({1.0f, 0.5f, -2.0f});
        const auto mesh = attachmentShapeFile::makeShape(s.kind, s.width, s.height, s.depth, 13, 9);
        if (!attachmentShapeFile::writeShapeFile(mesh, reference, folder / s.name)) {
            std::fprintf(stderr, "attachgen: cannot write %s\n", (folder / s.name).string().c_str());
            return 1;
        }
    }
    return 0;
}
