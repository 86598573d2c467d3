// attachgen: writes the attachment shape folder (".am" shape files) used
// beside the executable, with the glyphs of the 3D labels in its "label3D"
// folder, raised from a TrueType font through FreeType:
// attachgen <folder> <font file>.
#include "attachments/attachmentShapeFile.h"
#include "attachments/label3dModifierInterface.h"
#include "engine_types/mesh/algo/meshPostprocessing.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using attachmentShapeFile::profile;
using matrix4f = NUX::MATH::matrix4<float>;

namespace {

// Height of a capital on the tooth and raised height of a glyph (the
// label's thickness scales the height).
constexpr float capitalHeight = 1.6f;
constexpr float raised = 1.0f;
// Rendered size of the font: a capital is about 17 pixels high.
constexpr int pixelHeight = 24;
const char glyphCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-";

// One glyph of the font rendered by FreeType as a coverage bitmap, raised
// as one box per run of covered pixels in a row. The glyph's own frame:
// base on y = 0, centred on x = 0 and z = 0, its top towards +z (the side
// of the text that the label turns towards the patient's top); empty for a
// character the font cannot render.
NUX::MESH::EDITING::editMeshNode glyphMesh(FT_Face face, char c)
{
    NUX::MESH::EDITING::editMeshNode glyph;
    if (FT_Load_Char(face, FT_ULong(static_cast<unsigned char>(c)), FT_LOAD_RENDER) != 0)
        return glyph;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    const int rows = int(bitmap.rows), columns = int(bitmap.width);
    if (rows == 0 || columns == 0)
        return glyph;
    // The pixel: a capital's height over the font's capital in pixels.
    const float pixel = capitalHeight / (0.72f * float(pixelHeight));
    const auto covered = [&](int r, int col) {
        return bitmap.buffer[std::ptrdiff_t(r) * bitmap.pitch + col] >= 128;
    };
    std::vector<NUX::MESH::EDITING::editMeshNode> runs;
    std::vector<matrix4f> placements;
    for (int r = 0; r < rows; ++r)
        for (int col = 0; col < columns;) {
            if (!covered(r, col)) {
                ++col;
                continue;
            }
            int end = col;
            while (end < columns && covered(r, end)) ++end;
            runs.push_back(attachmentShapeFile::makeShape(profile::box, pixel * float(end - col), raised, pixel, 2, 2));
            placements.push_back(matrix4f::translation({pixel * (0.5f * float(col + end) - 0.5f * float(columns)), 0.0f,
                                                        pixel * (0.5f * float(rows) - float(r) - 0.5f)}));
            col = end;
        }
    std::vector<const NUX::MESH::EDITING::editMeshNode*> parts;
    for (const auto& run : runs) parts.push_back(&run);
    NUX::MESH::ALGO::POSTPROCESSING::buildFrom(parts, placements, glyph);
    return glyph;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: attachgen <folder> <font file>\n");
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
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, argv[2], 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, pixelHeight) != 0) {
        std::fprintf(stderr, "attachgen: cannot open the font %s\n", argv[2]);
        if (library != nullptr) FT_Done_FreeType(library);
        return 1;
    }
    const std::filesystem::path glyphFolder = folder / "label3D";
    std::filesystem::create_directories(glyphFolder, ec);
    int result = 0;
    for (const char* c = glyphCharacters; *c != 0 && result == 0; ++c) {
        const auto path = glyphFolder / (std::string(1, *c) + ".am");
        const NUX::MESH::EDITING::editMeshNode glyph = glyphMesh(face, *c);
        if (glyph.fn() == 0) {
            std::fprintf(stderr, "attachgen: the font has no glyph for '%c'\n", *c);
            result = 1;
        } else if (!attachmentShapeFile::writeShapeFile(glyph, matrix4f(true), path,
                                                        label3dModifierInterface::glyphChannelTag)) {
            std::fprintf(stderr, "attachgen: cannot write %s\n", path.string().c_str());
            result = 1;
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return result;
}
