// Demo patient on disk: both arches as STL and PLY (PLY faces carry the
// tooth labels) and the ground truth as JSON.
#pragma once

#include "testing/archGenerator.h"

#include <filesystem>
#include <string>

namespace NUX::fixtures {

// Ground truth of both arches as JSON (millimetres, world frame of archGenerator).
std::string groundTruthJson(const archGenerator& generator, const archFixture& upper, const archFixture& lower);

// The parameters of the demo patient's arches (what writeDemo generates).
archParams demoParams();

// Writes into folder (created when missing): "upper.stl", "lower.stl",
// "upper.ply", "lower.ply" and "groundTruth.json". The demo patient is a scan
// pair with a mild malocclusion, so the ideal arrangement is known.
// Returns false with one diagnostic line when a file cannot be written.
bool writeDemo(const std::filesystem::path& folder);

} // namespace NUX::fixtures
