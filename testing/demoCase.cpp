/*
 * Generates one fixed pair of arches, writes each as STL and PLY, and describes both in a JSON
 * text put together by string concatenation. writeDemo makes the folder, builds upper and lower
 * from a single generator and then writes the files one after another, the JSON last.
 * groundTruthJson gets the same two fixtures that went into the mesh files, so its triangle counts
 * and tooth frames belong to those meshes.
 */
#include "testing/demoCase.h"

#include "testing/meshFiles.h"

#include <charconv>
#include <cstdio>

namespace NUX::fixtures {

namespace {

// Narrowing to float makes to_chars give the shortest text that reads back as the same float, so
// 1.0 / 3 becomes 0.33333334, with a decimal point whatever the locale. to_chars adds no
// terminator, hence the end at r.ptr.
std::string number(double v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof(buf), static_cast<float>(v));
    return std::string(buf, r.ptr);
}

std::string vector3(const vec3& v)
{
    std::string s(1, '[');
    s += number(v.x);
    s += ", ";
    s += number(v.y);
    s += ", ";
    s += number(v.z);
    s += ']';
    return s;
}

// file is the name without its extension and goes in unescaped, so it must hold no quote or
// backslash. The block ends without comma or newline; groundTruthJson adds those between the
// arches.
std::string archJson(const archFixture& a, const std::string& file)
{
    std::string out = "    {\n      \"jaw\": \"";
    out += a.which == jaw::upper ? "upper" : "lower";
    out += "\",\n      \"kind\": \"";
    out += a.kind == archKind::scan ? "scan" : "model";
    out += "\",\n      \"files\": [\"" + file + ".stl\", \"" + file + ".ply\"],\n";
    out += "      \"triangles\": " + std::to_string(a.mesh.faces.size()) + ",\n";
    out += "      \"gridStep\": " + number(a.gridStep) + ",\n      \"missing\": [";
    for (std::size_t i = 0; i < a.missing.size(); ++i) {
        out += i ? ", " : "";
        out += std::to_string(a.missing[i]);
    }
    out += "],\n      \"teeth\": [\n";
    for (std::size_t i = 0; i < a.teeth.size(); ++i) {
        const auto& t = a.teeth[i];
        out += "        {\"fdi\": " + std::to_string(t.fdi) + ", \"type\": \"" + toothTypeName(t.type) + "\"";
        out += ", \"centre\": " + vector3(t.centre) + ", \"mesial\": " + vector3(t.mesial);
        out += ", \"buccal\": " + vector3(t.buccal) + ", \"occlusal\": " + vector3(t.occlusal);
        out += ", \"size\": " + vector3(t.size);
        out += ", \"mesialContact\": " + vector3(t.mesialContact) + ", \"distalContact\": " + vector3(t.distalContact);
        out += ", \"toIdeal\": {\"rotation\": [";
        // The nine entries go out as one flat list, in the order in which rotation.m stores them.
        for (int k = 0; k < 9; ++k) {
            out += k ? ", " : "";
            out += number(t.toIdeal.rotation.m[static_cast<std::size_t>(k)]);
        }
        out += "], \"translation\": " + vector3(t.toIdeal.translation) + "}";
        out += ", \"margin\": [";
        for (std::size_t k = 0; k < t.margin.size(); ++k) {
            out += k ? ", " : "";
            out += vector3(t.margin[k]);
        }
        out += "]}";
        out += i + 1 < a.teeth.size() ? ",\n" : "\n";
    }
    out += "      ]\n    }";
    return out;
}

} // namespace

std::string groundTruthJson(const archGenerator& generator, const archFixture& upper, const archFixture& lower)
{
    std::string out = "{\n  \"units\": \"mm\",\n";
    out += "  \"frame\": \"x patient's left, y anterior, z up; upper arch above the occlusal plane\",\n";
    out += "  \"labels\": \"PLY face property 'label': FDI number, 0 gingiva\",\n";
    out += "  \"seed\": " + std::to_string(generator.params().seed) + ",\n";
    out += "  \"occlusalGap\": " + number(generator.occlusalGap()) + ",\n";
    out += "  \"arches\": [\n" + archJson(upper, "upper") + ",\n" + archJson(lower, "lower") + "\n  ]\n}\n";
    return out;
}

archParams demoParams()
{
    archParams params;
    params.seed = 7;
    params.kind = archKind::scan;
    params.targetTriangles = 100000;
    params.variant.malocclusion = true;
    return params;
}

bool writeDemo(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // An existing folder is no error: create_directories then returns false but leaves ec clear,
    // so ec is tested and not the result.
    if (ec) {
        std::printf("writeDemo: cannot create %s\n", folder.string().c_str());
        return false;
    }
    const archGenerator generator(demoParams());
    const archFixture upper = generator.arch(jaw::upper);
    const archFixture lower = generator.arch(jaw::lower);
    std::string error;
    // The first failure stops the chain, so error keeps its message and later files are not
    // attempted; files already written stay in the folder.
    const bool ok = writeStl(folder / "upper.stl", upper.mesh, true, &error) &&
                    writeStl(folder / "lower.stl", lower.mesh, true, &error) &&
                    writePly(folder / "upper.ply", upper.mesh, true, &error) &&
                    writePly(folder / "lower.ply", lower.mesh, true, &error) &&
                    writeFileAtomically(folder / "groundTruth.json", groundTruthJson(generator, upper, lower), &error);
    if (!ok) {
        std::printf("writeDemo: %s\n", error.c_str());
    }
    return ok;
}

} // namespace NUX::fixtures
