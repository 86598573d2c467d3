// The work of the connection and merging steps on a job, apart from their
// pages: which neighbouring teeth get a connector, the stitching of a jaw's
// connectors into the job's stitching records, and the merging of a jaw's
// finished restorations into merged jobs. Each reports what failed, so the
// page can say so and stay on its step.
#pragma once

#include "restoration/dentalengine/connectorGeometry.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace NUX::PONTICA {

class treatment;

// The (first, second) positions of neighbouring treated teeth (work types 0
// to 4) of each jaw. A missing tooth (types 5 to 7) breaks the row. False,
// with the lists as far as built, at a treated tooth without its
// reconstruction mesh; otherwise true when some pair exists.
bool findNeighbourPairs(const treatment& job, std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs[2]);

// The connector records of one jaw by slot (null where none).
struct jawConnectors {
    std::array<DENTALENGINE::connectorCreationDescriptor*, 16> creations{};
    std::array<DENTALENGINE::connectorGeometryDescriptor*, 16> geometries{};
};

struct stitchReport {
    std::vector<std::uint32_t> unstitched; // slots of connectors that could not be stitched
    bool ok() const { return unstitched.empty(); }
};

// Empties the jaw's stitching records of `working`, stitches its connectors
// (in slot order) and gives every stitched bridge to the record of its first
// connector's slot, with the slots of the connectors it holds.
stitchReport stitchJawConnectors(treatment& working, std::uint64_t jaw, const jawConnectors& connectors);

struct mergeReport {
    std::vector<std::uint32_t> failed; // slots whose merge gave nothing
    bool ok() const { return failed.empty(); }
};

// Empties the jaw's merged jobs of `working` and merges, from `job`: every
// treated tooth outside a stitched bridge (its interface, border and
// reconstruction mesh) into the merged job of its slot, and every stitched
// bridge (its mesh with the interfaces and borders of the teeth it joins)
// into the merged job of its stitching slot. Each mesh goes in once.
mergeReport mergeJaw(const treatment& job, treatment& working, std::uint64_t jaw);

} // namespace NUX::PONTICA
