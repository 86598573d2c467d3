// attachgen: writes the attachment shape folder (".am" shape files) used
// beside the executable, with the glyphs of the 3D labels in its "label3D"
// folder: attachgen <folder>.
#include "attachments/attachmentShapeFile.h"
#include "attachments/label3dModifierInterface.h"
#include "engine_types/mesh/algo/meshPostprocessing.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using attachmentShapeFile::profile;
using matrix4f = NUX::MATH::matrix4<float>;

namespace {

// A 5 x 7 dot font, rows from the top; '#' is a raised square.
struct glyphRows {
    char c;
    const char* rows[7];
};
const glyphRows font[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
};

// Square size and raised height of a glyph (the label's thickness scales the
// height).
constexpr float dot = 0.3f;
constexpr float raised = 1.0f;

// The glyph in its own frame: base on y = 0, centred on x = 0 and z = 0,
// rows running from -z (the top of the letter) to +z, one box per run of
// squares in a row.
NUX::MESH::EDITING::editMeshNode glyphMesh(const glyphRows& g)
{
    int first = 5, last = -1;
    for (const char* row : g.rows)
        for (int c = 0; c < 5; ++c)
            if (row[c] == '#') {
                first = std::min(first, c);
                last = std::max(last, c);
            }
    const float centre = 0.5f * float(first + last + 1);
    std::vector<NUX::MESH::EDITING::editMeshNode> runs;
    std::vector<NUX::MATH::matrix4<float>> placements;
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 5;) {
            if (g.rows[r][c] != '#') {
                ++c;
                continue;
            }
            int end = c;
            while (end < 5 && g.rows[r][end] == '#') ++end;
            const float width = dot * float(end - c);
            runs.push_back(attachmentShapeFile::makeShape(profile::box, width, raised, dot, 2, 2));
            placements.push_back(matrix4f::translation(
                {dot * (0.5f * float(c + end) - centre), 0.0f, dot * (float(r) + 0.5f - 3.5f)}));
            c = end;
        }
    std::vector<const NUX::MESH::EDITING::editMeshNode*> parts;
    for (const auto& run : runs) parts.push_back(&run);
    NUX::MESH::EDITING::editMeshNode glyph;
    NUX::MESH::ALGO::POSTPROCESSING::buildFrom(parts, placements, glyph);
    return glyph;
}

} // namespace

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
    const std::filesystem::path glyphFolder = folder / "label3D";
    std::filesystem::create_directories(glyphFolder, ec);
    for (const glyphRows& g : font) {
        const auto path = glyphFolder / (std::string(1, g.c) + ".am");
        if (!attachmentShapeFile::writeShapeFile(glyphMesh(g), matrix4f(true), path,
                                                 label3dModifierInterface::glyphChannelTag)) {
            std::fprintf(stderr, "attachgen: cannot write %s\n", path.string().c_str());
            return 1;
        }
    }
    return 0;
}
