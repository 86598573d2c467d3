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

bool fail(std::string* error, const std::string& message)
{
    if (error != nullptr)
        *error = message;
    return false;
}

} // namespace

bool writeCaseRecord(const std::filesystem::path& folder, const caseInformation& information, std::string* error)
{
    const std::string record = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CASE Id=\"" +
                               std::to_string(information.id) +
                               "\" Version=\"2\">\n <ModelSets>\n  <ModelSet0 LocalOrigo=\"1\">\n   <Meshes>\n"
                               "    <Mesh0 MeshFilename=\"upper.stl\"/>\n    <Mesh1 MeshFilename=\"lower.stl\"/>\n"
                               "   </Meshes>\n  </ModelSet0>\n </ModelSets>\n</CASE>\n";
    std::string info = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<INFO";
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
    std::sort(files.begin(), files.end());

    std::string reason, replaceError;
    const bool written = NUX::OS::writeFileAtomically(archive, [&](const std::filesystem::path& temp) {
        int code = 0;
        zip_t* zip = zip_open(temp.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        if (zip == nullptr)
            return fail(&reason, "cannot create " + temp.string());
        for (const auto& file : files) {
            zip_source_t* source = zip_source_file(zip, file.string().c_str(), 0, -1);
            if (source == nullptr ||
                zip_file_add(zip, file.filename().string().c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
                if (source != nullptr)
                    zip_source_free(source);
                zip_discard(zip);
                return fail(&reason, "cannot add " + file.string());
            }
        }
        if (zip_close(zip) != 0) {
            zip_discard(zip);
            return fail(&reason, "cannot write " + temp.string());
        }
        return true;
    }, &replaceError);
    if (!written)
        return fail(error, reason.empty() ? replaceError : reason);
    return true;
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
    const bool ok = (writeDemo(folder) || fail(error, "cannot write the demo files")) &&
                    writeCaseRecord(folder, information, error) && writePackedCase(archive, folder, error);
    std::filesystem::remove_all(folder, ec);
    return ok;
}

} // namespace NUX::fixtures
