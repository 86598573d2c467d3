/*
 * Writes the merged tooth meshes of a treatment as STL files, straight into a folder or through a
 * temporary folder into a zip archive. Both entry points call exportSTL for jaw 0 and then jaw 1
 * with one shared list of taken names, so the files of both jaws stay distinct. exportSTL skips
 * positions without faces and records each written path or failure. A failed file does not stop a
 * folder export, but it does prevent the archive from being made.
 */
#include "restoration/job/exportJob.h"

#include "restoration/job/connectionDescriptor.h"
#include "restoration/job/treatment.h"

#include "engine_types/io/ioFile.h"
#include "engine_types/system/callBack.h"
#include "engine_types/system/thread.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace NUX::PONTICA {

namespace fs = std::filesystem;

namespace {

const wstring separator = u" - ";

bool hasFaces(const treatment& job, std::uint64_t jaw, std::uint64_t position)
{
    const mergedJobDescriptor* merged = job.mergedJob(jaw, position);
    return merged != nullptr && merged->mesh.size() > 0 && merged->mesh[0].fn() > 0;
}

wstring lowered(wstring s)
{
    for (auto& c : s)
        if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    return s;
}

// name + extension, or name + " (k)" + extension for the first k >= 2 whose
// stored form is not yet taken (compared without case, as a file system of
// the lab may).
wstring distinctName(const wstring& name, const std::vector<wstring>& taken, wstring& stored)
{
    auto isTaken = [&](const wstring& candidate) {
        const wstring low = lowered(candidate + u".stl");
        return std::any_of(taken.begin(), taken.end(), [&](const wstring& t) { return lowered(t) == low; });
    };
    wstring base = name;
    // Each candidate is built from name rather than from the previous one: if "Default - 16.stl"
    // and "Default - 16 (2).stl" are taken, the result is "Default - 16 (3)".
    for (int k = 2; isTaken(base); ++k) base = name + u" (" + OS::fromUtf8(std::to_string(k)) + u")";
    stored = base + u".stl";
    return base;
}

// A private, new folder below the system's temporary folder, removed with
// the object whatever happens between.
class temporaryFolder {
public:
    temporaryFolder()
    {
        // The process id separates processes, and the counter separates objects within one, also
        // across threads.
        static std::atomic<unsigned> counter{0};
        std::error_code ec;
        const fs::path root = fs::temp_directory_path(ec);
        if (ec) return;
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        for (int attempt = 0; attempt < 100; ++attempt) {
            const fs::path candidate = root / ("nux_export_" + std::to_string(::getpid()) + "_" +
                                               std::to_string(counter++) + "_" + std::to_string(stamp));
            // create_directory returns false for a folder that already exists, so such a one is
            // not adopted and the next attempt gets a new number. After 100 failed attempts path_
            // stays empty and valid() is false.
            if (fs::create_directory(candidate, ec) && !ec) {
                path_ = candidate;
                return;
            }
        }
    }
    ~temporaryFolder()
    {
        if (path_.empty()) return;
        std::error_code ec;
        // The error_code form reports file system errors without throwing, which a destructor must
        // not do.
        fs::remove_all(path_, ec);
    }
    temporaryFolder(const temporaryFolder&) = delete;
    temporaryFolder& operator=(const temporaryFolder&) = delete;

    bool valid() const { return !path_.empty(); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

} // namespace

wstring composeExportFileName(const wstring& patientId, bool usePatientId, const wstring& firstName,
                              bool useFirstName, const wstring& secondName, bool useSecondName)
{
    wstring name;
    const std::pair<const wstring*, bool> parts[3] = {
        {&patientId, usePatientId}, {&firstName, useFirstName}, {&secondName, useSecondName}};
    for (const auto& [text, used] : parts) {
        // Empty or unwanted parts add no space: "A12", an empty first name and "B" give "A12 B".
        if (!used || text->empty()) continue;
        if (!name.empty()) name += u' ';
        name += *text;
    }
    return name.empty() ? wstring(u"Default") : name;
}

wstring safeExportFileName(const wstring& name)
{
    wstring safe = name;
    // One character replaces one, so "a/b:c" becomes "a_b_c"; a slash left in would split the name
    // into folders when the path is joined.
    for (auto& c : safe)
        if (c < 0x20 || c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
            c == u'>' || c == u'|')
            c = u'_';
    // "." and ".." stand for directories, so they cannot serve as a base name.
    if (safe.empty() || safe == u"." || safe == u"..") return u"Default";
    return safe;
}

exportJob::exportJob() = default;

// Copying takes over application and owner alone; the assignment operator does the same, so a
// change here belongs there too.
exportJob::exportJob(const exportJob& other) : application(other.application), owner(other.owner) {}

exportJob& exportJob::operator=(const exportJob& other)
{
    application = other.application;
    owner = other.owner;
    return *this;
}

exportJob::~exportJob() = default;

void exportJob::exportSTL(const treatment& job, const wstring& folder, const wstring& baseName, std::uint64_t jaw,
                          std::vector<wstring>& storedNames, std::vector<wstring>& paths, wstring& report,
                          const wstring& extension, bool mergeOption, std::vector<wstring>& failures,
                          SYSTEM::callBack* progress) const
{
    // With merging off no file is written, and exportToFolder then reports nothing to export.
    if (!mergeOption) return;
    int count = 0;
    for (std::uint64_t p = 0; p < 16; ++p) count += hasFaces(job, jaw, p) ? 1 : 0;
    // Leaving here also keeps the division below away from zero; 4 meshes in the jaw give steps of
    // 24.5.
    if (count == 0) return;
    const float step = 98.0f / float(count);
    const wstring base = safeExportFileName(baseName);
    for (std::uint64_t p = 0; p < 16; ++p) {
        if (!hasFaces(job, jaw, p)) continue;
        if (progress) progress->incrementOf(step);
        const mergedJobDescriptor& merged = *job.mergedJob(jaw, p);
        wstring stored;
        const wstring name = distinctName(base + separator + merged.getIndexToothString(application), storedNames,
                                          stored);
        const wstring path = OS::fromUtf8((OS::toFsPath(folder) / OS::toFsPath(name + extension)).string());
        if (!merged.mesh[0].writeStlToFile(path, true)) {
            // The failed name is not added to storedNames, so a later mesh may still use it.
            failures.push_back(path);
            continue;
        }
        storedNames.push_back(stored);
        report += path + u"\n";
        paths.push_back(path);
    }
}

exportReport exportJob::exportToFolder(const treatment& job, const wstring& folder, const wstring& baseName,
                                       bool mergeOption, SYSTEM::callBack* progress) const
{
    exportReport result;
    std::vector<wstring> storedNames;
    wstring report;
    for (std::uint64_t jaw = 0; jaw < 2; ++jaw)
        exportSTL(job, folder, baseName, jaw, storedNames, result.written, report, u".stl", mergeOption,
                  result.failures, progress);
    // Failures count as something to export: if every write failed, this stays false and the
    // caller finds the paths in failures.
    result.nothingToExport = result.written.empty() && result.failures.empty();
    return result;
}

exportReport exportJob::exportToZip(const treatment& job, const wstring& archivePath, const wstring& baseName,
                                    bool mergeOption, SYSTEM::callBack* progress) const
{
    exportReport result;
    // The folder lives until this function returns, so it is still there while the archive is
    // packed and is removed on every return path.
    temporaryFolder work;
    if (!work.valid()) {
        result.failures.push_back(archivePath);
        return result;
    }
    const wstring folder = OS::fromUtf8(work.path().string());
    std::vector<wstring> storedNames, paths;
    wstring report;
    for (std::uint64_t jaw = 0; jaw < 2; ++jaw)
        exportSTL(job, folder, baseName, jaw, storedNames, paths, report, u".stl", mergeOption, result.failures,
                  progress);
    if (!result.failures.empty()) return result;
    if (paths.empty()) {
        result.nothingToExport = true;
        return result;
    }
    // The folder is packed as a whole, so nothing but the exported files should be put into it.
    if (!IO::ioFile::packFolderToZipFile(folder, archivePath)) {
        result.failures.push_back(archivePath);
        return result;
    }
    if (progress) progress->setValue(99.0f);
    result.written.push_back(archivePath);
    return result;
}

} // namespace NUX::PONTICA
