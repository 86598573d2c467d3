// Stitching bridge connectors to their crowns: an opening is cut into each
// crown where the tube meets it, the tube's ends are stitched into the
// openings and welded, and connectors that share a crown are chained so a
// bridge of several units ends up as one closed mesh.
#pragma once

#include "restoration/dentalengine/connectorGeometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NUX::DENTALENGINE {

// Per connector: the crown vertices around the opening of each end, in loop
// order, and the cap face of the tube that belongs to each end.
struct connectorStitchData {
    std::vector<std::uint32_t> endLoops[2];
    std::int32_t linkFaces[2] = {-1, -1};
};

// For the crown at each end of a connector: another connector using the same
// crown mesh and the end at which it uses it (-1 when none).
struct sharedEndRow {
    std::int32_t end0Connector = -1;
    std::int32_t end0End = -1;
    std::int32_t end1Connector = -1;
    std::int32_t end1End = -1;
};

struct connectorStitching {
    connectorStitching() = default;
    connectorStitching(const connectorStitching&) = delete;
    connectorStitching& operator=(const connectorStitching&) = delete;
    virtual ~connectorStitching() { clearNodes(); }

    MESH::EDITING::editMeshNode* newNode();
    void clearNodes();

    // Copies both crowns and cuts the openings; writes the contact faces of
    // the creation record. With a contact face out of range the copies stay
    // plain and the stitch data empty.
    void prepareConnectorEnds(connectorCreationDescriptor& creation, const connectorGeometryDescriptor& geometry,
                              MESH::EDITING::editMeshNode& crownCopy0, MESH::EDITING::editMeshNode& crownCopy1,
                              MESH::EDITING::editMeshNode& refinedTube, connectorStitchData& data);
    // Appends both crowns and the tube into `out` and welds the tube's ends
    // into the openings; false, `out` untouched, when an end cannot be
    // stitched (no opening, or the framework stitcher refused it).
    bool stitchConnector(std::uint32_t offsets[2], const MESH::EDITING::editMeshNode& crown0,
                         const MESH::EDITING::editMeshNode& crown1, const MESH::EDITING::editMeshNode& refinedTube,
                         const connectorStitchData& data, MESH::EDITING::editMeshNode& out);
    // Deletes the faces enclosed by the paths around the seed face; loop
    // becomes the border loop of the opening.
    void openCrownAtContact(MESH::EDITING::editMeshNode& crownCopy,
                            const std::vector<std::vector<std::uint32_t>>& paths, std::uint32_t seedFace,
                            std::vector<std::uint32_t>& loop);

    std::string debugFolder;
    bool dumpMeshes = false;
    std::vector<MESH::EDITING::editMeshNode*> nodePool; // owned
};

// status: 2 running (and before the first run), 1 no connector, 0 done.
// A connector that cannot be stitched is listed in unstitchedConnectors, has
// noResult as its group, and its bridge is stitched again without it, so
// every result is closed and every other group names an existing result.
struct makeConnectorStitchingComputation {
    makeConnectorStitchingComputation() = default;
    makeConnectorStitchingComputation(const makeConnectorStitchingComputation&) = delete;
    makeConnectorStitchingComputation& operator=(const makeConnectorStitchingComputation&) = delete;
    virtual ~makeConnectorStitchingComputation() { clearResults(); }

    virtual void clearResults();
    virtual void exec();
    virtual void setInputs(const std::vector<connectorCreationDescriptor*>& creations,
                           const std::vector<connectorGeometryDescriptor*>& geometryList);

    // Entry of connectorGroups for a connector that could not be stitched.
    static constexpr std::uint32_t noResult = 0xFFFFFFFFu;

    std::int32_t status = 2;
    std::int32_t resultCount = 0;
    std::vector<std::uint32_t> workGroups;
    std::vector<connectorCreationDescriptor*> creationRecords; // not owned
    std::vector<connectorGeometryDescriptor*> geometries;      // not owned
    std::vector<MESH::EDITING::editMeshNode*> nodePool;        // owned
    std::vector<MESH::EDITING::editMeshNode*> results;         // entries of nodePool
    std::vector<std::uint32_t> resultIndices;
    std::vector<std::uint32_t> connectorGroups;
    std::vector<std::uint32_t> unstitchedConnectors; // connectors left out of every result

private:
    // One stitching run over the connectors listed in `active`: the stitched
    // mesh and the sharing row of each (by place in `active`), and the
    // connectors that could not be stitched.
    void stitchActive(const std::vector<std::size_t>& active, std::vector<MESH::EDITING::editMeshNode*>& stitched,
                      std::vector<sharedEndRow>& rows, std::vector<std::size_t>& failed);
};

} // namespace NUX::DENTALENGINE
