// archgen: writes synthetic dental arches (and their ground truth) to disk.
#include "testing/archGenerator.h"
#include "testing/demoCase.h"
#include "testing/preparedStumps.h"
#include "testing/meshFiles.h"
#include "testing/packedCaseFiles.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using namespace NUX::fixtures;

namespace {

// Turns the command line into arch meshes on disk. main fills one parameter set from the options
// and stops at the first bad one. It then either writes the demo folder and ends, or builds a
// generator and writes one mesh per chosen jaw. Arches built on the way are kept and reused for
// the ground truth, which is written last. The exit status is 0 on success or for help, 1 when
// writing fails and 2 for a bad command line.
void usage()
{
    std::printf(
        "usage: archgen --demo <folder>       writes upper.stl, lower.stl, upper.ply, lower.ply,\n"
        "                                     groundTruth.json and demo.ortho into <folder>, and the\n"
        "                                     case of prepared stumps stumps.ortho with its job\n"
        "                                     folder stumps_pontica\n"
        "       archgen --out <prefix> [options]\n"
        "options:\n"
        "  --jaw upper|lower|both     arches to write (both)\n"
        "  --kind scan|model|roots    open scan, closed model with base, or roots with debris (scan)\n"
        "  --triangles N              approximate triangles per arch (30000)\n"
        "  --step MM                  sampling step; overrides --triangles\n"
        "  --seed N                   (1)\n"
        "  --format stl|stla|ply|plya binary/ASCII STL or PLY (stl)\n"
        "  --variant LIST             comma list of crowding, spacing, malocclusion, ideal\n"
        "  --missing LIST             comma list of FDI numbers left out\n"
        "  --noise MM  --holes N  --gap MM (contacts)\n"
        "  --ideal                    write the ideal arrangement instead\n"
        "  --truth FILE               also write the ground truth of both arches as JSON\n"
        "                             (whichever --jaw; with --kind roots, of the scan arches)\n"
        "writes <prefix>_upper.<ext> and/or <prefix>_lower.<ext> (as --jaw chooses), or with\n"
        "--kind roots <prefix>_upper_roots.<ext> and/or <prefix>_lower_roots.<ext>\n");
}

// Succeeds only when the whole text is one number: from_chars must report no error and must stop
// at the very end. So "12x" fails because parsing stops at the x, and an empty text, a leading
// blank or a leading plus sign fails too. On "12x" value has already become 12, so callers must go
// by the result.
template <typename T>
bool parseNumber(std::string_view s, T& value)
{
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Cuts at the commas and drops empty items: "11,,12" is cut at 2, 3 and the end 6, which gives
// "11" and "12". An empty text gives an empty list.
std::vector<std::string> splitList(std::string_view s)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= s.size()) {
        // After the last comma find returns npos; min brings it down to the size, so the last item
        // ends there and start becomes size + 1, which ends the loop.
        const std::size_t end = std::min(s.find(',', start), s.size());
        if (end > start) {
            out.emplace_back(s.substr(start, end - start));
        }
        start = end + 1;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    archParams params;
    params.kind = archKind::scan;
    std::string demo, prefix, truth, format = "stl", which = "both", kind = "scan";
    bool ideal = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Moves i onto the option's value, so the loop's own ++i then reaches the next option. If
        // the command line ends too early, the program exits from in here with status 2.
        auto value = [&]() -> std::string_view {
            if (i + 1 >= argc) {
                std::printf("archgen: %s needs a value\n", argv[i]);
                std::exit(2);
            }
            return argv[++i];
        };
        bool ok = true;
        if (arg == "--demo") demo = value();
        else if (arg == "--out") prefix = value();
        else if (arg == "--truth") truth = value();
        else if (arg == "--jaw") which = value();
        else if (arg == "--kind") kind = value();
        else if (arg == "--format") format = value();
        else if (arg == "--ideal") ideal = true;
        else if (arg == "--triangles") ok = parseNumber(value(), params.targetTriangles) && params.targetTriangles > 0;
        else if (arg == "--step") ok = parseNumber(value(), params.gridStep) && params.gridStep > 0;
        else if (arg == "--seed") ok = parseNumber(value(), params.seed);
        else if (arg == "--noise") ok = parseNumber(value(), params.noise) && params.noise >= 0;
        else if (arg == "--holes") ok = parseNumber(value(), params.holes) && params.holes >= 0;
        else if (arg == "--gap") ok = parseNumber(value(), params.contactGap) && params.contactGap > 0;
        else if (arg == "--missing") {
            // One bad entry spoils the whole list, since ok cannot become true again. A number is
            // stored before ok is looked at, but then main returns before params is used.
            for (const auto& s : splitList(value())) {
                int fdi = 0;
                ok = ok && parseNumber(std::string_view(s), fdi) && fdi >= 11 && fdi <= 48;
                params.variant.missing.push_back(fdi);
            }
        } else if (arg == "--variant") {
            // The flags add up over the list. The word ideal is accepted but sets nothing, unlike
            // the --ideal switch, which selects idealArch further down.
            for (const auto& v : splitList(value())) {
                if (v == "crowding") params.variant.crowding = true;
                else if (v == "spacing") params.variant.spacing = true;
                else if (v == "malocclusion") params.variant.malocclusion = true;
                else if (v != "ideal") ok = false;
            }
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else {
            ok = false;
        }
        // After an option with a value, i stands on that value: for "--seed x" the message names
        // x, for an unknown option the option itself.
        if (!ok) {
            std::printf("archgen: bad argument %s\n", argv[i]);
            usage();
            return 2;
        }
    }
    // The demo ends the run: --out and the other options were parsed but have no effect here, and
    // the checks on jaw, kind and format below are not reached.
    if (!demo.empty()) {
        std::string error;
        if (!writeDemo(demo) || !writeDemoPackedCase(std::filesystem::path(demo) / "demo.ortho", &error)) {
            std::printf("archgen: %s\n", error.c_str());
            return 1;
        }
        // The restoration designer's demo: a case of prepared teeth with its
        // job; the neighbouring 14, 13 and 12 carry a three-unit bridge.
        preparedStumpsParams stumps;
        stumps.teeth = {{0, 4}, {0, 5}, {0, 6}, {1, 11}};
        if (!writePreparedStumpsCase(std::filesystem::path(demo) / "stumps.ortho", buildPreparedStumps(stumps), &error)) {
            std::printf("archgen: %s\n", error.c_str());
            return 1;
        }
        std::printf("archgen: demo written to %s (packed cases demo.ortho and stumps.ortho)\n", demo.c_str());
        return 0;
    }
    // These words were stored as given, so they are checked here, before the first mesh is
    // written. A prefix is required even if only the ground truth is wanted.
    if (prefix.empty() || (which != "upper" && which != "lower" && which != "both") ||
        (kind != "scan" && kind != "model" && kind != "roots") ||
        (format != "stl" && format != "stla" && format != "ply" && format != "plya")) {
        usage();
        return 2;
    }
    // With roots the generator is set up as for a scan; the root meshes come from a separate call
    // in the loop.
    params.kind = kind == "model" ? archKind::model : archKind::scan;
    const meshFormat fmt = format == "stl" ? meshFormat::stlBinary
                         : format == "stla" ? meshFormat::stlAscii
                         : format == "ply" ? meshFormat::plyBinary : meshFormat::plyAscii;
    // Drops the ASCII marker: stla gives the extension stl, and plya gives ply.
    const std::string ext = format.substr(0, 3);
    const archGenerator generator(params);
    archFixture arches[2];
    // Marks the filled slots of arches, so that the ground truth step builds only the others.
    bool have[2] = {false, false};
    for (int k = 0; k < 2; ++k) {
        const jaw j = k == 0 ? jaw::upper : jaw::lower;
        const char* name = k == 0 ? "upper" : "lower";
        if (which != "both" && which != name) {
            continue;
        }
        // For example, prefix out, the upper jaw, kind roots and format plya give
        // out_upper_roots.ply.
        const std::string path = prefix + "_" + name + (kind == "roots" ? "_roots." : ".") + ext;
        std::string error;
        fixtureMesh mesh;
        if (kind == "roots") {
            mesh = generator.roots(j, params.targetTriangles).mesh;
        } else {
            arches[k] = ideal ? generator.idealArch(j) : generator.arch(j);
            have[k] = true;
            // A copy, because the arch itself is still needed for the ground truth.
            mesh = arches[k].mesh;
        }
        // A failure ends the run at once; an upper arch already written stays on disk.
        if (!writeMesh(path, mesh, fmt, &error)) {
            std::printf("archgen: %s\n", error.c_str());
            return 1;
        }
        std::printf("archgen: %s (%zu triangles)\n", path.c_str(), mesh.faces.size());
    }
    if (!truth.empty()) {
        for (int k = 0; k < 2; ++k) {
            // Empty after --jaw left this arch out, or for both arches with --kind roots. The same
            // choice between ideal and actual arrangement is made as above, so both halves of the
            // truth match.
            if (!have[k]) {
                arches[k] = ideal ? generator.idealArch(k == 0 ? jaw::upper : jaw::lower)
                                  : generator.arch(k == 0 ? jaw::upper : jaw::lower);
            }
        }
        std::string error;
        if (!writeFileAtomically(truth, groundTruthJson(generator, arches[0], arches[1]), &error)) {
            std::printf("archgen: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
