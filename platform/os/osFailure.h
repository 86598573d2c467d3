// Why something failed, for the person who asked for it. Code deep below a
// command (a mesh reader, the zip layer, a record reader) notes the reason
// of its failure here besides its diagnostic line; a command that shows a
// failure to the user collects the reasons noted on its own thread while it
// ran and puts them in its message.
#pragma once

#include <string>
#include <vector>

namespace NUX::OS {

// Hands `reason` to every collector alive on the calling thread (nothing
// when there is none). A reason already collected is not kept twice.
void noteFailure(const std::string& reason);

// Collects the reasons noted on the thread that created it, for as long as
// it lives. Collectors nest: a reason goes to every one alive.
class failureNotes {
public:
    failureNotes();
    ~failureNotes();
    failureNotes(const failureNotes&) = delete;
    failureNotes& operator=(const failureNotes&) = delete;

    const std::vector<std::string>& reasons() const { return reasons_; }
    bool empty() const { return reasons_.empty(); }
    void clear() { reasons_.clear(); }

private:
    friend void noteFailure(const std::string& reason);
    failureNotes* outer_ = nullptr;
    std::vector<std::string> reasons_;
};

} // namespace NUX::OS
