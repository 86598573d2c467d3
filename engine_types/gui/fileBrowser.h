// fileBrowser: what a file or folder dialog shows and decides, apart from
// drawing it. It lists one folder (read once per folder change or explicit
// refresh, not per frame), keeps the entries the chosen filter admits (folders
// always, to walk into), and resolves what the user typed or picked into the
// path the dialog returns: an open needs an existing file, a save gets the
// filter's extension when it has none and must be confirmed when it would
// replace an existing file, a folder choice needs an existing folder.
#pragma once

#include "engine_types/gui/dialogService.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace NUX::GUI {

// One entry of a "Description|*.a;*.b|Description|*.c" filter.
struct fileFilter {
    std::string description;
    std::vector<std::string> patterns; // "*.a", "*.b"
};

// The entries of a filter text; an empty or malformed text gives one
// "All files" entry matching everything. A description without a pattern
// list matches everything.
std::vector<fileFilter> parseFileFilter(const wstring& filter);

class fileBrowser {
public:
    struct entry {
        std::string name; // file name (UTF-8)
        bool isFolder = false;
    };
    enum class DECISION {
        ACCEPT,          // resolvedPath() is the answer
        CONFIRM_REPLACE, // a save over an existing file: ask, then confirmReplace
        REFUSE           // nothing usable: the message says why
    };

    // `initialPath` is a folder, or a file whose folder is shown and whose
    // name is proposed.
    fileBrowser(DIALOG_KIND kind, const wstring& initialPath, const wstring& filter);

    DIALOG_KIND kind() const { return kind_; }
    const std::filesystem::path& folder() const { return folder_; }
    // Shows `folder` (false, nothing changed, when it is no folder).
    bool enter(const std::filesystem::path& folder);
    bool up();
    // Reads the folder again (after the user asks, or a change on disk).
    void refresh();

    const std::vector<fileFilter>& filters() const { return filters_; }
    int filterIndex() const { return filterIndex_; }
    void setFilterIndex(int index);
    bool admits(const std::string& name) const;

    // Folders first, then files, each in case-insensitive order.
    const std::vector<entry>& entries() const { return entries_; }
    // How many times the folder was read (a listing is not re-read per frame).
    std::uint64_t listingReads() const { return reads_; }

    // The name field: filled on picking a file entry.
    std::string& typedName() { return typed_; }
    // Picks entry `index`: a folder is entered (for file dialogs), a file's
    // name goes into the name field. False for an index out of range.
    bool pick(std::size_t index);

    // Decides on what the name field holds (relative to the folder shown,
    // or absolute).
    DECISION decide();
    // After CONFIRM_REPLACE was answered yes: the next decide on the same
    // path accepts it.
    void confirmReplace() { confirmedPath_ = resolved_; }
    const std::string& resolvedPath() const { return resolved_; }
    const std::string& message() const { return message_; }

private:
    DIALOG_KIND kind_;
    std::filesystem::path folder_;
    std::vector<fileFilter> filters_;
    int filterIndex_ = 0;
    std::vector<entry> all_;
    std::vector<entry> entries_;
    std::uint64_t reads_ = 0;
    std::string typed_;
    std::string resolved_;
    std::string message_;
    std::string confirmedPath_;
    void applyFilter();
};

} // namespace NUX::GUI
