/*
 * Builds test cases on disk: meshes as binary STL, an XML record naming them, a second XML file of
 * identity texts, and optionally a zip of the folder. The folder writers put the meshes down first
 * and the XML last, and packing comes after that because it takes whatever regular files the
 * folder then holds. The functions share no state. Failure travels up as false or an empty list,
 * with the reason in the caller's optional error string, and files already written to a case
 * folder stay there. One writer stands apart and lays out zip headers byte by byte, without
 * libzip, so that they can state sizes with no data behind them.
 */
#include "testing/packedCaseFiles.h"

#include "testing/demoCase.h"
#include "testing/meshFiles.h"
#include "platform/os/osAtomicFile.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <vector>

namespace NUX::fixtures {

namespace {

// Makes text fit for a double-quoted XML attribute. It works on one input character at a time, so
// the ampersand of an entity just added is not escaped again. UTF-8 bytes pass through unchanged.
std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// Returns false in every case, so a caller can report and leave in one return statement. A null
// error drops the message.
bool fail(std::string* error, const std::string& message)
{
    if (error != nullptr)
        *error = message;
    return false;
}

} // namespace

std::string measuresElement(const archFixture& arch)
{
    // Tooth position 0..15 of an FDI number (18..11 21..28, 48..41 31..38).
    auto position = [](int fdi) {
        // Right-side quadrants count down towards the midline and left-side ones count up from it:
        // 18 gives 8 - 8 = 0, 11 gives 7, 21 gives 7 + 1 = 8 and 28 gives 15.
        const int quadrant = fdi / 10, n = fdi % 10;
        return (quadrant == 1 || quadrant == 4) ? 8 - n : 7 + n;
    };
    auto point = [](const vec3& p) {
        char line[200];
        std::snprintf(line, sizeof line,
                      "<CP MESH=\"0\" X=\"%.6f\" Y=\"%.6f\" Z=\"%.6f\" FACE=\"4294967295\" TAG=\"0\" FLAGS=\"0\"/>",
                      p.x, p.y, p.z);
        return std::string(line);
    };
    std::string out = "<MeasurementTeeth>";
    for (const toothTruth& t : arch.teeth) {
        const std::string name = "M" + std::to_string(position(t.fdi));
        out += "<" + name + ">" + point(t.mesialContact) + point(t.distalContact) + "</" + name + ">";
    }
    return out + "</MeasurementTeeth>";
}

bool writeCaseRecord(const std::filesystem::path& folder, const caseInformation& information, std::string* error)
{
    // Two empty contents make both mesh elements self-closing.
    return writeCaseRecord(folder, information, {std::string(), std::string()}, error);
}

// Both texts are complete before the first file is opened, and info.xml is tried only once
// case.xml is in place. The jaw contents go into the record as they are, so they must already be
// well-formed XML.
bool writeCaseRecord(const std::filesystem::path& folder, const caseInformation& information,
                     const std::array<std::string, 2>& jawContent, std::string* error)
{
    auto mesh = [&](int jaw, const char* file) {
        const std::string name = "Mesh" + std::to_string(jaw);
        const std::string open = "    <" + name + " MeshFilename=\"" + file + "\"";
        return jawContent[std::size_t(jaw)].empty() ? open + "/>\n"
                                                    : open + ">" + jawContent[std::size_t(jaw)] + "</" + name + ">\n";
    };
    const std::string record = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CASE Id=\"" +
                               std::to_string(information.id) +
                               "\" Version=\"2\">\n <ModelSets>\n  <ModelSet0 LocalOrigo=\"1\">\n   <Meshes>\n" +
                               mesh(0, "upper.stl") + mesh(1, "lower.stl") +
                               "   </Meshes>\n  </ModelSet0>\n </ModelSets>\n</CASE>\n";
    std::string info = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<INFO";
    // The map iterates in key order, so the same texts give the same file. Only the values are
    // escaped; the keys must be valid attribute names.
    for (const auto& [name, text] : information.texts)
        info += " " + name + "=\"" + escaped(text) + "\"";
    info += "/>\n";
    return writeFileAtomically(folder / "case.xml", record, error) &&
           writeFileAtomically(folder / "info.xml", info, error);
}

bool writeCaseFolder(const std::filesystem::path& folder, const fixtureMesh& upper, const fixtureMesh& lower,
                     const caseInformation& information, std::string* error)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The error code is tested, not the return value, because create_directories also returns
    // false when the folder already exists.
    if (ec)
        return fail(error, "cannot create " + folder.string());
    return writeStl(folder / "upper.stl", upper, true, error) && writeStl(folder / "lower.stl", lower, true, error) &&
           writeCaseRecord(folder, information, error);
}

bool writePackedCase(const std::filesystem::path& archive, const std::filesystem::path& folder, std::string* error)
{
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec))
            files.push_back(entry.path());
    if (ec)
        return fail(error, "cannot list " + folder.string());
    // Directory iteration has no specified order; sorting gives the archive a repeatable entry
    // order.
    std::sort(files.begin(), files.end());

    std::string reason, replaceError;
    // The callback fills the temporary file and returns whether it is complete. Reasons found
    // inside it go to reason, those of the replacing step to replaceError.
    const bool written = NUX::OS::writeFileAtomically(archive, [&](const std::filesystem::path& temp) {
        int code = 0;
        zip_t* zip = zip_open(temp.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        if (zip == nullptr)
            return fail(&reason, "cannot create " + temp.string());
        for (const auto& file : files) {
            // Start 0 and length -1 mean the whole file. libzip reads the data only in zip_close,
            // so the files must stay in place until then.
            zip_source_t* source = zip_source_file(zip, file.string().c_str(), 0, -1);
            if (source == nullptr ||
                zip_file_add(zip, file.filename().string().c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
                // zip_file_add takes over the source only on success, so after a failed add it is
                // still ours to free. A null source has nothing to free.
                if (source != nullptr)
                    zip_source_free(source);
                zip_discard(zip);
                return fail(&reason, "cannot add " + file.string());
            }
        }
        if (zip_close(zip) != 0) {
            // A failed zip_close leaves the handle open, and zip_discard releases it without
            // writing.
            zip_discard(zip);
            return fail(&reason, "cannot write " + temp.string());
        }
        return true;
    }, &replaceError);
    // An empty reason means that the callback did not fail itself, so the message comes from the
    // replacing step.
    if (!written)
        return fail(error, reason.empty() ? replaceError : reason);
    return true;
}

namespace {

// Tooth position 0..15 of an FDI number (patient's right third molar first).
int toothPosition(int fdi)
{
    const int quadrant = fdi / 10;
    const int unit = fdi % 10;
    return quadrant == 1 || quadrant == 4 ? 8 - unit : 7 + unit;
}

// All vertices are copied first so that the face indices stay valid, and the unused ones are
// dropped at the end. A face without a label entry is left out, so an unlabelled mesh gives a part
// with no faces.
fixtureMesh facesLabelled(const fixtureMesh& mesh, int label)
{
    fixtureMesh part;
    part.vertices = mesh.vertices;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f)
        if (f < mesh.labels.size() && mesh.labels[f] == label)
            part.faces.push_back(mesh.faces[f]);
    part.removeUnusedVertices();
    return part;
}

std::string controlPoint(const vec3& p)
{
    return "<CP MESH=\"0\" X=\"" + std::to_string(p.x) + "\" Y=\"" + std::to_string(p.y) + "\" Z=\"" +
           std::to_string(p.z) + "\" FACE=\"0\" TAG=\"0\" FLAGS=\"0\"/>";
}

} // namespace

// Writes the meshes jaw by jaw while assembling each jaw's setup text, then the second and
// auxiliary sets, then the two XML files. With 14 teeth in range per jaw and no roots, the list
// holds 2 * (14 + 4) + 4 = 40 names; roots add 28. The XML files are not listed.
std::vector<std::string> writeSegmentedCaseFolder(const std::filesystem::path& folder, const archPair& arches,
                                                  const segmentedCase& kind, std::string* error)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        fail(error, "cannot create " + folder.string());
        return {};
    }
    std::vector<std::string> written;
    // A name joins the result only after its file was written.
    auto mesh = [&](const std::string& name, const fixtureMesh& m) {
        if (!writeStl(folder / name, m, true, error))
            return false;
        written.push_back(name);
        return true;
    };
    const archFixture* jaws[2] = {&arches.upper, &arches.lower};
    std::string meshElements[2];
    for (int jaw = 0; jaw < 2; ++jaw) {
        const archFixture& arch = *jaws[jaw];
        const std::string prefix = jaw == 0 ? "upperjaw_" : "lowerjaw_";
        // Sixteen fixed slots keep the index equal to the tooth position. A missing tooth leaves
        // its strings empty but still gets its elements below, so later teeth do not shift: tooth
        // 11 is at slot 7 whichever others are present.
        std::string teeth[16];
        std::string roots[16];
        std::string outlines[16];
        for (const toothTruth& tooth : arch.teeth) {
            const int position = toothPosition(tooth.fdi);
            // Numbers that fall outside the slots are skipped, such as 19 (-1) or 29 (16); without
            // this check they would index past the arrays.
            if (position < 0 || position > 15)
                continue;
            const std::string name = prefix + "tooth_0_" + std::to_string(position) + ".stl";
            if (!mesh(name, facesLabelled(arch.mesh, tooth.fdi)))
                return {};
            teeth[position] = name;
            if (kind.toothRoots) {
                const std::string root = prefix + "tooth_root_0_" + std::to_string(position) + ".stl";
                if (!mesh(root, facesLabelled(arch.mesh, tooth.fdi)))
                    return {};
                roots[position] = root;
            }
            outlines[position] = controlPoint(tooth.centre);
        }
        const std::string gingiva = prefix + "gingiva_0.stl";
        const std::string timeLine = prefix + "time_line_0.stl";
        const std::string aligner = prefix + "clear_aligner_0.stl";
        // Label 0 selects the gingiva faces. The same part also serves as the aligner's result
        // mesh.
        const fixtureMesh gum = facesLabelled(arch.mesh, 0);
        if (!mesh(gingiva, gum) || !mesh(timeLine, arch.mesh) || !mesh(aligner, gum))
            return {};

        std::string setup = "<Setup><toothSegmentation><ToothUserPolyline>";
        for (const std::string& outline : outlines)
            setup += "<Polyline CURRENT=\"0\">" + outline + "</Polyline>";
        setup += "</ToothUserPolyline><Teeth>";
        for (const std::string& name : teeth)
            setup += "<Model Filename=\"" + name + "\"/>";
        setup += "</Teeth>";
        if (kind.toothRoots) {
            setup += "<TeethRoot>";
            for (const std::string& name : roots)
                setup += "<Model Filename=\"" + name + "\"/>";
            setup += "</TeethRoot>";
        }
        setup += "<Gingiva><Model Filename=\"" + gingiva + "\"/></Gingiva></toothSegmentation>";
        // A part this version does not know, naming a mesh file: kept as read.
        setup += "<LaterPartDescriptor Stages=\"1\"><Stages><Stage Type=\"0\"><Model Filename=\"" + timeLine +
                 "\"/></Stage></Stages></LaterPartDescriptor>";
        setup += "<ClearAlignerDescriptor Thickness=\"0.75\"><Direction X=\"0\" Y=\"0\" Z=\"1\"/><TrimLine CURRENT=\"0\">";
        // Points run along X with the jaw index as Y: by default the upper jaw gets 9, from (0, 0,
        // 0) to (8, 0, 0), and the lower 8, from (0, 1, 0) to (7, 1, 0).
        for (int i = 0; i < kind.alignerTrimPoints[jaw]; ++i)
            setup += controlPoint({double(i), double(jaw), 0.0});
        setup += "</TrimLine><SeedLine CURRENT=\"0\">" + controlPoint({0.0, 0.0, 1.0}) +
                 "</SeedLine><Model><Model><Model Filename=\"" + aligner +
                 "\"/></Model></Model></ClearAlignerDescriptor></Setup>";
        const std::string archName = jaw == 0 ? "upper.stl" : "lower.stl";
        if (!mesh(archName, arch.mesh))
            return {};
        meshElements[jaw] = "<Mesh" + std::to_string(jaw) + " MeshFilename=\"" + archName + "\">" + setup + "</Mesh" +
                            std::to_string(jaw) + ">";
    }
    if (!mesh("upper_1.stl", arches.upper.mesh) || !mesh("lower_1.stl", arches.lower.mesh) ||
        !mesh("aux_upper.stl", facesLabelled(arches.upper.mesh, 0)) ||
        !mesh("aux_lower.stl", facesLabelled(arches.lower.mesh, 0)))
        return {};
    const std::string record =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CASE Id=\"" + std::to_string(kind.information.id) +
        "\" Version=\"2\"><ModelSets><ModelSet0 LocalOrigo=\"1\" Ghost1=\"1\"><Meshes>" + meshElements[0] +
        meshElements[1] +
        "</Meshes></ModelSet0><ModelSet1><Meshes><Mesh0 MeshFilename=\"upper_1.stl\"/><Mesh1 "
        "MeshFilename=\"lower_1.stl\"/></Meshes></ModelSet1></ModelSets><AuxModelSets><ModelSet_Gingiva><Meshes>"
        "<Mesh0 MeshFilename=\"aux_upper.stl\"/><Mesh1 MeshFilename=\"aux_lower.stl\"/></Meshes></ModelSet_Gingiva>"
        "</AuxModelSets></CASE>\n";
    std::string info = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<INFO";
    for (const auto& [name, text] : kind.information.texts)
        info += " " + name + "=\"" + escaped(text) + "\"";
    info += "/>\n";
    // Written after all the meshes, so a failed mesh write never leads to a new record naming it.
    if (!writeFileAtomically(folder / "case.xml", record, error) ||
        !writeFileAtomically(folder / "info.xml", info, error))
        return {};
    return written;
}

// Lays out, per entry, a local header and a gap of packedSize bytes, then the central directory
// and its end record. The directory grows in memory alongside the local headers, since it must
// follow the last entry.
bool writeArchiveStatingSizes(const std::filesystem::path& archive, const std::vector<statedEntry>& entries,
                              std::string* error)
{
    std::string directory;
    // Zip fields are little-endian, so the low byte goes first: 0x0403 becomes 03 04.
    auto put16 = [](std::string& out, std::uint32_t v) {
        out += char(v & 0xff);
        out += char((v >> 8) & 0xff);
    };
    auto put32 = [&](std::string& out, std::uint32_t v) {
        put16(out, v & 0xffff);
        put16(out, v >> 16);
    };
    std::FILE* f = std::fopen(archive.c_str(), "wb");
    if (f == nullptr)
        return fail(error, "cannot create " + archive.string());
    // Kept in 64 bits so that a sum too large for the 32-bit fields is noticed before the
    // directory is written.
    std::uint64_t offset = 0;
    bool ok = true;
    for (const statedEntry& e : entries) {
        // Local header: version 2.0, no flags, deflated, a fixed date.
        std::string local;
        put32(local, 0x04034b50u);
        put16(local, 20);
        put16(local, 0);
        put16(local, 8);
        put16(local, 0);
        put16(local, 0x5a21);
        // The checksum field, stated as zero since there is no data to compute it from.
        put32(local, 0);
        put32(local, e.packedSize);
        put32(local, e.size);
        put16(local, std::uint32_t(e.name.size()));
        put16(local, 0);
        local += e.name;
        ok = ok && std::fwrite(local.data(), 1, local.size(), f) == local.size();
        // Seeking past the end writes nothing; the gap comes into being when the next header or
        // the directory is written behind it.
        ok = ok && std::fseek(f, long(e.packedSize), SEEK_CUR) == 0;

        put32(directory, 0x02014b50u);
        put16(directory, 20);
        // The two headers share the 26 bytes from the version needed to the extra-field length, so
        // they are copied from behind the 4-byte local signature. Both headers therefore state the
        // same sizes.
        directory += local.substr(4, 26);
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        // Where this entry's local header starts, so it must be stored before offset moves on. A
        // 5-character name with packedSize 1000 moves it by 30 + 5 + 1000 = 1035.
        put32(directory, std::uint32_t(offset));
        directory += e.name;
        offset += local.size() + e.packedSize;
    }
    std::string end;
    put32(end, 0x06054b50u);
    put16(end, 0);
    put16(end, 0);
    put16(end, std::uint32_t(entries.size()));
    put16(end, std::uint32_t(entries.size()));
    // Taken before the end record is appended, because the size must cover the directory entries
    // alone. After the loop, offset is where the directory starts.
    put32(end, std::uint32_t(directory.size()));
    put32(end, std::uint32_t(offset));
    put16(end, 0);
    directory += end;
    ok = ok && offset < 0xffffffffu && std::fwrite(directory.data(), 1, directory.size(), f) == directory.size();
    // fclose stands first so that the file is closed even after an earlier failure, and so that an
    // error in flushing counts too.
    ok = std::fclose(f) == 0 && ok;
    return ok || fail(error, "cannot write " + archive.string());
}

bool writeDemoPackedCase(const std::filesystem::path& archive, std::string* error)
{
    caseInformation information;
    information.id = 1;
    information.texts = {{"CID", "CASE000001"}, {"PatientName", "Demo patient"}, {"DoctorName", "Demo clinic"}};
    std::error_code ec;
    std::filesystem::path folder = archive;
    folder += ".folder";
    std::filesystem::remove_all(folder, ec);
    // The demo carries the mesio-distal measures of its teeth (from the
    // ground truth), as a case whose teeth were measured.
    const archGenerator generator(demoParams());
    // Order matters: index 0 is the upper jaw and 1 the lower, as writeCaseRecord expects.
    const std::array<std::string, 2> measures{measuresElement(generator.arch(jaw::upper)),
                                              measuresElement(generator.arch(jaw::lower))};
    // The demo files come first, as the record needs an existing folder, and packing comes last so
    // that it picks up both. writeDemo is given no error string, so its message is set here.
    const bool ok = (writeDemo(folder) || fail(error, "cannot write the demo files")) &&
                    writeCaseRecord(folder, information, measures, error) && writePackedCase(archive, folder, error);
    // Runs on success and failure alike, and its own error does not change the result.
    std::filesystem::remove_all(folder, ec);
    return ok;
}

} // namespace NUX::fixtures
