// A case for the staging roads: the synthetic patient with both arches
// separated into teeth and gingiva (from the fixture's ground truth) and a
// virtual setup of `layers` positions per jaw in which a few front teeth
// move and turn a little more at each position, packed as a ".ortho" file.
#pragma once

#include <filesystem>
#include <string>

struct setUpCase {
    int layers = 2;
    int triangles = 16000;
    std::uint64_t seed = 1;
};

// False, with the reason in error, when a file cannot be written.
bool writeSetUpCaseFile(const std::filesystem::path& archive, const setUpCase& kind = {},
                        std::string* error = nullptr);
