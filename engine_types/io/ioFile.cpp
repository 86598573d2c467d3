// ioFile: the libzip adapter.
#include "engine_types/io/ioFile.h"

#include "engine_types/text/textConversion.h"
#include "platform/os/osAtomicFile.h"
#include "platform/os/osFailure.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <system_error>

namespace NUX::IO {

namespace fs = std::filesystem;

namespace {

// The deleter uses zip_discard, which closes an archive without writing changes back. That fits
// the read-only archives held here; packFolderToZipFile keeps a raw pointer instead, because it
// has to finish with zip_close.
struct archiveCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
using archive = std::unique_ptr<zip_t, archiveCloser>;

struct entryCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using entryFile = std::unique_ptr<zip_file_t, entryCloser>;

// Closes and refuses an archive of more entries than any case holds: its
// directory alone could make the extraction create that many files.
bool withinEntryCount(zip_t*& z, const char* who, const std::string& archiveName)
{
    // A negative count is refused along with one above the limit, so callers may convert the count
    // to an unsigned size afterwards.
    const zip_int64_t count = zip_get_num_entries(z, 0);
    if (count >= 0 && count <= ioFile::maxEntries) return true;
    std::cout << who << ": " << archiveName << " lists " << count << " entries, more than " << ioFile::maxEntries
              << "; refused" << std::endl;
    // The archive is closed here, so the caller must not close it again; the reference is set to
    // null to keep it from holding a dangling pointer.
    zip_discard(z);
    z = nullptr;
    return false;
}

// Returns an owning handle, or an empty one after a diagnostic line. ZIP_CHECKCONS makes libzip
// compare the directory with the entry headers and fail the open when they disagree.
archive openArchive(const fs::path& path, const char* who)
{
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (z == nullptr) {
        zip_error_t e;
        zip_error_init_with_code(&e, err);
        std::cout << who << ": cannot open " << path.string() << ": " << zip_error_strerror(&e) << std::endl;
        // The message text belongs to e, so it is used before zip_error_fini releases it.
        OS::noteFailure(zip_error_strerror(&e));
        zip_error_fini(&e);
        return archive(nullptr);
    }
    return withinEntryCount(z, who, path.string()) ? archive(z) : archive(nullptr);
}

// Reads a whole entry through sink(bytes, n); false on a read error, a CRC
// mismatch or a size other than the one the directory states. Reading stops
// as soon as the entry yields more than that size.
template <typename Sink>
bool readEntry(zip_t* z, zip_uint64_t index, Sink&& sink)
{
    zip_stat_t st;
    zip_stat_init(&st);
    // libzip marks in valid which fields it filled in; without the size flag st.size means nothing
    // and there would be no bound to read against.
    if (zip_stat_index(z, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) return false;
    entryFile f(zip_fopen_index(z, index, 0));
    if (!f) return false;
    char buf[1 << 16];
    zip_uint64_t total = 0;
    for (;;) {
        // Returns the bytes read, 0 at the end of the entry and a negative value on an error.
        // libzip checks the CRC as the end is reached, so the loop has to run until it sees 0 and
        // not stop once the stated size is in.
        const zip_int64_t n = zip_fread(f.get(), buf, sizeof buf);
        if (n < 0) return false;
        if (n == 0) break;
        total += zip_uint64_t(n);
        if (total > st.size) return false;
        if (!sink(buf, size_t(n))) return false;
    }
    // More than the stated size was refused in the loop; this catches an entry that ended early.
    return total == st.size;
}

// Checks the sizes the directory states before anything is unpacked: the
// total and each entry's packing ratio must stay within the limits, so a
// small archive cannot fill the disk or the memory.
bool withinBounds(zip_t* z, const std::vector<zip_uint64_t>& entries, const char* who, const std::string& archiveName)
{
    zip_uint64_t total = 0, packed = 0;
    for (const zip_uint64_t index : entries) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE)) {
            std::cout << who << ": " << archiveName << " does not state the size of entry " << index << std::endl;
            return false;
        }
        const std::string name = st.valid & ZIP_STAT_NAME ? st.name : "";
        // Testing st.size alone first keeps the sum from wrapping: once it passes, both terms are
        // at most maxUnpackedSize (1 GiB), far below the 64-bit range.
        if (st.size > ioFile::maxUnpackedSize || total + st.size > ioFile::maxUnpackedSize) {
            std::cout << who << ": " << archiveName << " unpacks to more than " << (ioFile::maxUnpackedSize >> 20)
                      << " MB; refused" << std::endl;
            return false;
        }
        // An entry of 1 MiB or less skips this test. The division drops the fraction: 300 MiB
        // packed into 1 MiB gives 300 and is refused, while 200.9 to 1 counts as 200 and passes.
        // The max with 1 avoids dividing by a packed size of 0.
        if (st.size > ioFile::ratioFreeSize && st.size / std::max<zip_uint64_t>(st.comp_size, 1) > ioFile::maxPackingRatio) {
            std::cout << who << ": entry \"" << name << "\" of " << archiveName << " is packed " << st.size / std::max<zip_uint64_t>(st.comp_size, 1)
                      << " to 1, more than " << ioFile::maxPackingRatio << " to 1; refused" << std::endl;
            return false;
        }
        total += st.size;
        packed += st.comp_size;
    }
    // Catches many small entries that each skipped the ratio test. A hundred entries of 1 MiB,
    // each packed into 1 KiB, pass one by one, but together they are 100 MiB from 100 KiB, 1024 to
    // 1, and are refused.
    if (total > ioFile::ratioFreeSize && total / std::max<zip_uint64_t>(packed, 1) > ioFile::maxPackingRatio) {
        std::cout << who << ": " << archiveName << " is packed more than " << ioFile::maxPackingRatio
                  << " to 1; refused" << std::endl;
        return false;
    }
    return true;
}

} // namespace

bool ioFile::isSafeEntryName(const std::string& name)
{
    return OS::isConfinedRelativePath(name);
}

// Works in three stages: check all names, check all stated sizes, then create folders and files
// while recording them. A failure in the last stage goes through rollback, so a new exit added
// there must call it too.
bool ioFile::exportAllFromZipFile(const wstring& archivePath, const wstring& folder, std::vector<wstring>& extracted)
{
    const char* who = "ioFile::exportAllFromZipFile";
    const fs::path zipPath = OS::toFsPath(archivePath);
    const fs::path dest = OS::toFsPath(folder);
    archive z = openArchive(zipPath, who);
    if (!z) return false;

    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    std::vector<std::string> names;
    names.reserve(size_t(count));
    // Every name is checked before anything is written.
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(z.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        const std::string name = raw ? raw : "";
        if (!isSafeEntryName(name)) {
            std::cout << who << ": entry \"" << name << "\" of " << zipPath.string()
                      << " would be written outside " << dest.string() << "; nothing extracted" << std::endl;
            return false;
        }
        // The check ran on the name as stored; the normalized form kept here is the one joined to
        // the destination below, at the same index as its entry.
        names.push_back(OS::normalizePath(name));
    }
    // Index i stands for entry i, so the limits are applied to the whole archive.
    std::vector<zip_uint64_t> all(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    if (!withinBounds(z.get(), all, who, zipPath.string())) return false;

    std::error_code ec;
    // Parents are recorded before what they contain, so rollback walks the list backwards:
    // fs::remove deletes a folder only when it is empty.
    std::vector<fs::path> created; // files and folders made here, for rollback
    auto rollback = [&] {
        for (auto it = created.rbegin(); it != created.rend(); ++it) fs::remove(*it, ec);
    };
    // Climbs from p to the nearest existing folder, then creates the missing ones from the top
    // down. With only /a present, /a/b/c collects c, then b, and creates b, then c. A root is its
    // own parent, hence the break; a relative path ends the climb when it becomes empty.
    auto makeFolders = [&](const fs::path& p) {
        std::vector<fs::path> missing;
        for (fs::path q = p; !q.empty() && !fs::exists(q, ec); q = q.parent_path()) {
            missing.push_back(q);
            if (q == q.parent_path()) break;
        }
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            if (!fs::create_directory(*it, ec) && !fs::is_directory(*it, ec)) return false;
            created.push_back(*it);
        }
        // Also covers a p that already existed as something other than a folder: nothing was
        // missing, yet the result is false.
        return fs::is_directory(p, ec);
    };
    if (!makeFolders(dest)) {
        std::cout << who << ": cannot create " << dest.string() << std::endl;
        rollback();
        return false;
    }
    // Resolved only now that the folder exists, so links in the destination's own path are
    // followed the same way as in the folders compared with it below.
    const fs::path destReal = fs::weakly_canonical(dest, ec);

    std::vector<wstring> files;
    for (zip_int64_t i = 0; i < count; ++i) {
        const std::string& name = names[size_t(i)];
        const fs::path target = dest / fs::path(name);
        // A trailing slash is what marks a folder entry, so the normalized name has to keep it.
        const bool isFolder = name.back() == '/';
        const fs::path folderOf = isFolder ? target : target.parent_path();
        if (!makeFolders(folderOf)) {
            std::cout << who << ": cannot create " << folderOf.string() << std::endl;
            rollback();
            return false;
        }
        // A link already in the destination must not lead the entry outside.
        const fs::path real = fs::weakly_canonical(folderOf, ec);
        // The destination itself gives "." and a folder below it gives its relative path. With the
        // destination at /out, a folder that resolves to /etc gives ../etc, whose first component
        // shows that it lies outside.
        const auto rel = real.lexically_relative(destReal);
        if (ec || rel.empty() || *rel.begin() == "..") {
            std::cout << who << ": entry \"" << name << "\" leads outside " << dest.string() << std::endl;
            rollback();
            return false;
        }
        if (isFolder) continue;
        // symlink_status looks at the link itself, so even a dangling link is found and removed.
        // Otherwise fopen would follow it and write to the place it points to.
        if (fs::exists(fs::symlink_status(target, ec))) fs::remove(target, ec);
        std::FILE* f = std::fopen(target.c_str(), "wb");
        if (f == nullptr) {
            std::cout << who << ": cannot create " << target.string() << std::endl;
            rollback();
            return false;
        }
        // Recorded before any content is written, so that rollback also removes a half-written
        // file.
        created.push_back(target);
        const bool read = readEntry(z.get(), zip_uint64_t(i), [&](const char* b, size_t n) {
            return std::fwrite(b, 1, n, f) == n;
        });
        // Closed before either result is tested, so the handle is released on both paths. Buffered
        // bytes may reach the disk only here, which makes a failed close a failed write.
        const bool closed = std::fclose(f) == 0;
        if (!read || !closed) {
            std::cout << who << ": entry \"" << name << "\" of " << zipPath.string() << " is damaged or cannot be written"
                      << std::endl;
            rollback();
            return false;
        }
        files.push_back(OS::fromUtf8(target.generic_string()));
    }
    // The caller's list is replaced only after the last entry succeeded; until then the paths
    // gather in files.
    extracted = std::move(files);
    return true;
}

// UTF-8 form of the function above; extracted is converted back only on success, so a failure
// leaves it alone here as well.
bool ioFile::exportAllFromZipFile(const std::string& archivePath, const std::string& folder,
                                  std::vector<std::string>& extracted)
{
    std::vector<wstring> wide;
    if (!exportAllFromZipFile(toUtf16(archivePath), toUtf16(folder), wide)) return false;
    toUtf8List(wide, extracted);
    return true;
}

// Collects the whole file list first and builds the archive afterwards, so the archive's temporary
// file cannot end up in its own list. Folders get no entries of their own, and an empty one leaves
// no trace in the archive.
bool ioFile::packFolderToZipFile(const wstring& folder, const wstring& archivePath)
{
    const fs::path root = OS::toFsPath(folder);
    std::error_code ec;
    std::vector<fs::path> files;
    fs::recursive_directory_iterator it(root, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path name = it->path().filename();
        // Only folders are tested for a leading dot; a file with such a name is packed. The root
        // folder is not tested, as the iterator yields only what lies below it.
        if (it->is_directory(ec)) {
            // Staging and other hidden folders belong to no case.
            if (!name.empty() && name.string().front() == '.')
                it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(ec))
            files.push_back(it->path());
    }
    if (ec) {
        std::printf("ioFile::packFolderToZipFile: cannot read %s\n", OS::toUtf8(folder).c_str());
        return false;
    }
    // Directory order is unspecified; sorting gives the same entry order for the same set of
    // files.
    std::sort(files.begin(), files.end());

    std::string why;
    const bool written = OS::writeFileAtomically(OS::toFsPath(archivePath), [&](const fs::path& temporary) {
        int code = 0;
        zip_t* z = zip_open(temporary.string().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        if (z == nullptr) {
            why = "cannot create " + temporary.string();
            return false;
        }
        for (const fs::path& file : files) {
            // With root /data/run, the file /data/run/sub/a.txt is stored as sub/a.txt.
            const std::string entry = file.lexically_relative(root).generic_string();
            // The source only refers to the file, from offset 0 to its end (-1). libzip reads the
            // content during zip_close, so the files must stay readable until then.
            zip_source_t* source = zip_source_file(z, file.string().c_str(), 0, -1);
            if (source == nullptr || zip_file_add(z, entry.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
                // zip_file_add takes over the source only when it succeeds; after a failure it
                // still belongs to this code.
                if (source != nullptr)
                    zip_source_free(source);
                zip_discard(z);
                why = "cannot add " + file.string();
                return false;
            }
        }
        // A failed zip_close leaves the archive open, so the message is taken from z first and z
        // is discarded afterwards.
        if (zip_close(z) != 0) {
            why = std::string("cannot write ") + zip_strerror(z);
            zip_discard(z);
            return false;
        }
        return true;
    }, &why);
    if (!written)
        std::printf("ioFile::packFolderToZipFile: %s: %s\n", OS::toUtf8(archivePath).c_str(), why.c_str());
    return written;
}

bool ioFile::exportFromZipFile(const wstring& archivePath, const std::vector<wstring>& entries,
                               const std::vector<wstring>& targets, const std::function<void(std::size_t)>& written)
{
    const char* who = "ioFile::exportFromZipFile";
    // Entries and targets are paired by index, so lists of unequal length are refused before the
    // archive is opened.
    if (entries.size() != targets.size()) return false;
    const fs::path zipPath = OS::toFsPath(archivePath);
    archive z = openArchive(zipPath, who);
    if (!z) return false;
    std::vector<zip_uint64_t> indices;
    indices.reserve(entries.size());
    for (const wstring& entry : entries) {
        const zip_int64_t index = zip_name_locate(z.get(), OS::toUtf8(entry).c_str(), ZIP_FL_ENC_GUESS);
        if (index < 0) {
            std::cout << who << ": " << zipPath.string() << " holds no entry \"" << OS::toUtf8(entry) << "\""
                      << std::endl;
            return false;
        }
        indices.push_back(zip_uint64_t(index));
    }
    // Only the requested entries count towards the limits, and one requested twice counts twice.
    if (!withinBounds(z.get(), indices, who, zipPath.string())) return false;

    for (std::size_t i = 0; i < indices.size(); ++i) {
        const fs::path target = OS::toFsPath(targets[i]);
        std::string error;
        const bool done = OS::writeFileAtomically(
            target,
            [&](const fs::path& temporary) {
                std::FILE* f = std::fopen(temporary.c_str(), "wb");
                if (f == nullptr) return false;
                const bool read = readEntry(z.get(), indices[i], [&](const char* b, size_t n) {
                    return std::fwrite(b, 1, n, f) == n;
                });
                const bool closed = std::fclose(f) == 0;
                // False tells writeFileAtomically that the temporary file is unusable, be it
                // through a damaged entry or a failed write or close.
                return read && closed;
            },
            &error);
        if (!done) {
            std::cout << who << ": entry \"" << OS::toUtf8(entries[i]) << "\" of " << zipPath.string()
                      << " is damaged or cannot be written to " << target.string() << std::endl;
            return false;
        }
        // The default argument is an empty std::function, and calling that would throw.
        if (written) written(i);
    }
    return true;
}

// Only the names are looked up; no content is read or checked against its CRC. An empty list gives
// true for any archive that opens.
bool ioFile::findFromZipFile(const wstring& archivePath, const std::vector<wstring>& entries)
{
    archive z = openArchive(OS::toFsPath(archivePath), "ioFile::findFromZipFile");
    if (!z) return false;
    for (const wstring& e : entries) {
        if (zip_name_locate(z.get(), OS::toUtf8(e).c_str(), ZIP_FL_ENC_GUESS) < 0) return false;
    }
    return true;
}

bool ioFile::findFromZipFile(const std::string& archivePath, const std::vector<std::string>& entries)
{
    std::vector<wstring> wide;
    toUtf16List(entries, wide);
    return findFromZipFile(toUtf16(archivePath), wide);
}

bool ioFile::readFromMemoryZipFile(const void* data, std::size_t size, const wstring& entry, unsigned char*& out,
                                   std::size_t& outSize)
{
    const char* who = "ioFile::readFromMemoryZipFile";
    if (data == nullptr || size == 0) {
        std::cout << who << ": no archive data" << std::endl;
        return false;
    }
    zip_error_t err;
    zip_error_init(&err);
    // The 0 tells libzip not to free data, which stays the caller's and must remain valid until
    // this function returns.
    zip_source_t* src = zip_source_buffer_create(data, size, 0, &err);
    if (src == nullptr) {
        zip_error_fini(&err);
        return false;
    }
    archive z(zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &err));
    if (!z) {
        std::cout << who << ": not a readable zip archive: " << zip_error_strerror(&err) << std::endl;
        // A failed open does not take over the source, so it is freed here; after a successful
        // open it goes with the archive.
        zip_source_free(src);
        zip_error_fini(&err);
        return false;
    }
    zip_error_fini(&err);
    // Ownership is given up for the check because withinEntryCount closes a refused archive
    // itself; z would otherwise close it a second time. When accepted, the pointer goes back into
    // z.
    if (zip_t* raw = z.release(); withinEntryCount(raw, who, "the archive in memory"))
        z.reset(raw);
    else
        return false;
    const zip_int64_t index = zip_name_locate(z.get(), OS::toUtf8(entry).c_str(), ZIP_FL_ENC_GUESS);
    if (index < 0) {
        std::cout << who << ": no entry \"" << OS::toUtf8(entry) << "\"" << std::endl;
        return false;
    }
    if (!withinBounds(z.get(), {zip_uint64_t(index)}, who, "the archive in memory")) return false;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z.get(), zip_uint64_t(index), 0, &st) != 0) return false;
    // The stated size is bounded now: the entry is read straight into the
    // caller's array, never held twice.
    const std::size_t stated = std::size_t(st.size);
    // An empty entry still gets a one-byte array, so success hands out a pointer to real storage.
    // The nothrow form turns a lack of memory into a null pointer, reported below like other
    // failures.
    std::unique_ptr<unsigned char[]> result(new (std::nothrow) unsigned char[stated == 0 ? 1 : stated]);
    if (!result) {
        std::cout << who << ": no memory for entry \"" << OS::toUtf8(entry) << "\"" << std::endl;
        return false;
    }
    std::size_t filled = 0;
    if (!readEntry(z.get(), zip_uint64_t(index), [&](const char* b, size_t n) {
            // filled never exceeds stated, so the subtraction cannot wrap. This guards the array
            // by the size it was allocated with, independently of the size readEntry looks up for
            // itself.
            if (n > stated - filled) return false;
            std::copy(b, b + n, result.get() + filled);
            filled += n;
            return true;
        })) {
        std::cout << who << ": entry \"" << OS::toUtf8(entry) << "\" is damaged" << std::endl;
        return false;
    }
    // Ownership passes to the caller only here; on the earlier returns the smart pointer frees the
    // array and both outputs keep their values.
    out = result.release();
    outSize = filled;
    return true;
}

bool ioFile::readFromMemoryZipFile(const void* data, std::size_t size, const std::string& entry, unsigned char*& out,
                                   std::size_t& outSize)
{
    return readFromMemoryZipFile(data, size, toUtf16(entry), out, outSize);
}

} // namespace NUX::IO
