/*
 * Keeps the state of a file or folder dialog and turns the typed name into a final path. Entering
 * a folder reads it from disk into a full sorted list, and a filter pass then derives the visible
 * entries from that list, so changing the filter costs no disk access. Picking a file only fills
 * the name field; the decision step resolves that field against the current folder. For a save
 * over an existing file, the caller confirms and then decides again.
 */
#include "engine_types/gui/fileBrowser.h"

#include "engine_types/gui/guiText.h"
#include "platform/os/osFile.h"

#include <algorithm>
#include <cctype>

namespace NUX::GUI {

namespace fs = std::filesystem;

namespace {
// The cast to unsigned char in the lambda matters, since isspace is undefined for negative char
// values such as UTF-8 bytes. An all-blank string becomes empty at the first erase, and the second
// then has nothing to remove.
std::string trimmed(std::string s)
{
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

// Empty parts are kept, so "a||b" gives "a", "", "b" and an empty string gives one empty part.
// parseFileFilter relies on this to keep descriptions and pattern lists paired.
std::vector<std::string> split(const std::string& s, char sep)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// Names that differ only in case fall back to a plain comparison, so "README" sorts before
// "readme" and the listing order does not depend on the order the disk returned them.
bool lessNoCase(const std::string& a, const std::string& b)
{
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return lower(x) < lower(y); }) ||
           (!std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                          [&](char x, char y) { return lower(x) < lower(y); }) &&
            a < b);
}

// Normal form without a trailing separator ("/a/b/" -> "/a/b"; "/" stays).
fs::path normalFolder(const fs::path& p)
{
    fs::path n = p.lexically_normal();
    // A trailing separator shows up as an empty file name. Left in place, the parent of "/a/b/"
    // would be "/a/b", and going up would stay in the same folder.
    if (!n.has_filename() && n != n.root_path())
        n = n.parent_path();
    return n;
}

// The extension a save adds: the first pattern's, when it names one ("*.stl").
std::string defaultExtension(const fileFilter& f)
{
    for (const auto& p : f.patterns) {
        // Patterns without one fixed extension are skipped: "*.*;*.stl" gives ".stl", while "*"
        // alone gives nothing and a save then keeps the name as typed.
        if (p.size() > 2 && p.compare(0, 2, "*.") == 0 && p.find_first_of("*?", 2) == std::string::npos)
            return p.substr(1);
    }
    return {};
}
} // namespace

std::vector<fileFilter> parseFileFilter(const wstring& filter)
{
    std::vector<fileFilter> out;
    std::vector<std::string> parts = split(narrow(filter), '|');
    // Drops what a closing bar leaves behind: "Mesh|*.stl|" splits into three parts, and the empty
    // third would otherwise become an entry of its own.
    while (!parts.empty() && trimmed(parts.back()).empty())
        parts.pop_back();
    for (std::size_t i = 0; i < parts.size(); i += 2) {
        fileFilter f;
        f.description = trimmed(parts[i]);
        if (i + 1 < parts.size()) {
            for (auto& p : split(parts[i + 1], ';')) {
                p = trimmed(p);
                if (!p.empty())
                    f.patterns.push_back(p);
            }
        }
        if (f.patterns.empty())
            f.patterns.push_back("*");
        if (f.description.empty())
            f.description = f.patterns.front();
        out.push_back(std::move(f));
    }
    // At least one entry must exist, because admits and decide index filters_ without checking its
    // size.
    if (out.empty())
        out.push_back({"All files", {"*"}});
    return out;
}

fileBrowser::fileBrowser(DIALOG_KIND kind, const wstring& initialPath, const wstring& filter)
    : kind_(kind), filters_(parseFileFilter(filter))
{
    std::error_code ec;
    const fs::path start(narrow(initialPath));
    if (!start.empty() && fs::is_directory(start, ec)) {
        folder_ = start;
    } else {
        if (!start.empty() && kind_ != DIALOG_KIND::BROWSE_FOLDER)
            typed_ = start.filename().string();
        // A start path whose parent is missing or not a folder falls back to the current
        // directory, though its file name is still proposed.
        folder_ = start.has_parent_path() && fs::is_directory(start.parent_path(), ec) ? start.parent_path()
                                                                                         : fs::current_path(ec);
    }
    // folder_ is kept absolute and normalized from here on; up and the joining of typed names
    // build on that.
    folder_ = normalFolder(fs::absolute(folder_, ec));
    refresh();
}

bool fileBrowser::enter(const fs::path& folder)
{
    std::error_code ec;
    // The target is worked out and tested before folder_ changes, so a failed enter leaves the
    // listing intact.
    const fs::path target = normalFolder(folder.is_absolute() ? folder : folder_ / folder);
    if (!fs::is_directory(target, ec))
        return false;
    folder_ = target;
    refresh();
    return true;
}

bool fileBrowser::up()
{
    // The root is its own parent.
    const fs::path parent = folder_.parent_path();
    return parent != folder_ && !parent.empty() && enter(parent);
}

void fileBrowser::refresh()
{
    ++reads_;
    all_.clear();
    std::error_code ec;
    for (fs::directory_iterator it(folder_, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        // A separate error code keeps one unreadable entry from ending the loop through ec; that
        // entry is listed as a file.
        std::error_code kindError;
        all_.push_back({it->path().filename().string(), it->is_directory(kindError)});
    }
    std::sort(all_.begin(), all_.end(), [](const entry& a, const entry& b) {
        if (a.isFolder != b.isFolder)
            return a.isFolder;
        return lessNoCase(a.name, b.name);
    });
    applyFilter();
}

void fileBrowser::setFilterIndex(int index)
{
    // Out-of-range values are ignored, which keeps filterIndex_ a valid index into filters_.
    if (index < 0 || index >= static_cast<int>(filters_.size()) || index == filterIndex_)
        return;
    filterIndex_ = index;
    applyFilter();
}

bool fileBrowser::admits(const std::string& name) const
{
    const auto& patterns = filters_[static_cast<std::size_t>(filterIndex_)].patterns;
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return OS::matchesWildcard(name, p); });
}

void fileBrowser::applyFilter()
{
    entries_.clear();
    for (const auto& e : all_) {
        if (e.isFolder || (kind_ != DIALOG_KIND::BROWSE_FOLDER && admits(e.name)))
            entries_.push_back(e);
    }
}

bool fileBrowser::pick(std::size_t index)
{
    if (index >= entries_.size())
        return false;
    // A copy, because enter refreshes and rebuilds entries_, which would leave a reference
    // dangling.
    const entry e = entries_[index];
    if (e.isFolder) {
        if (kind_ == DIALOG_KIND::BROWSE_FOLDER)
            typed_ = e.name;
        else
            enter(folder_ / e.name);
        return true;
    }
    typed_ = e.name;
    return true;
}

fileBrowser::DECISION fileBrowser::decide()
{
    message_.clear();
    resolved_.clear();
    std::error_code ec;
    const std::string name = trimmed(typed_);
    fs::path target = name.empty() ? fs::path() : fs::path(name);
    if (!target.empty() && !target.is_absolute())
        target = folder_ / target;
    // An empty path stays empty here, which the folder branch below takes to mean the folder
    // shown.
    target = normalFolder(target);

    if (kind_ == DIALOG_KIND::BROWSE_FOLDER) {
        if (target.empty())
            target = folder_;
        if (!fs::is_directory(target, ec)) {
            message_ = target.string() + " is not a folder.";
            return DECISION::REFUSE;
        }
        resolved_ = target.string();
        return DECISION::ACCEPT;
    }
    if (name.empty()) {
        message_ = "Type or pick a file name.";
        return DECISION::REFUSE;
    }
    if (fs::is_directory(target, ec)) {
        // A typed folder name walks into it, as in the system dialogs.
        enter(target);
        // The name is used up by the move. The caller sees REFUSE with an empty message, which
        // means the folder changed, not that there is an error to show.
        typed_.clear();
        message_.clear();
        return DECISION::REFUSE;
    }
    if (kind_ == DIALOG_KIND::OPEN_FILE) {
        if (!fs::is_regular_file(target, ec)) {
            message_ = target.filename().string() + " does not exist.";
            return DECISION::REFUSE;
        }
        resolved_ = target.string();
        return DECISION::ACCEPT;
    }
    // Save: the filter's extension unless the name already has one it admits.
    const std::string extension = defaultExtension(filters_[static_cast<std::size_t>(filterIndex_)]);
    // Appends rather than replaces: with "*.stl", "part" becomes "part.stl" and "part.txt" becomes
    // "part.txt.stl". It must come before the existence check, so that the question concerns the
    // file really written.
    if (!extension.empty() && !admits(target.filename().string()))
        target += extension;
    if (!fs::is_directory(target.parent_path(), ec)) {
        message_ = target.parent_path().string() + " is not a folder.";
        return DECISION::REFUSE;
    }
    resolved_ = target.string();
    // resolved_ is already set, so confirmReplace can copy it. The confirmation covers that exact
    // path only; typing another existing name asks again.
    if (fs::exists(target, ec) && confirmedPath_ != resolved_) {
        message_ = target.filename().string() + " already exists. Do you want to replace it?";
        return DECISION::CONFIRM_REPLACE;
    }
    return DECISION::ACCEPT;
}

} // namespace NUX::GUI
