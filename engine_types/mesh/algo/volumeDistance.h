// Distance measurement between meshes: the colour legend of a distance map
// (distance) and the multi-model distance service (volumeDistance) that
// measures every model against the models of the other rows (arches), each
// at its own transform, and colours the measured meshes by their distance.
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/scene/renderFields.h"
#include "engine_types/system/delegate.h"
#include "engine_types/system/flags.h"
#include "engine_types/system/sharedPointer.h"
#include "platform/os/osEvent.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace NUX::MESH::ALGO::DISTANCE {
class meshDistance;
}

namespace NUX::MESH::ALGO::MEASUREMENT {

// Legend of a distance colouring: the distances mapped to the two end
// colours, the colour layer written, and further colour stops by distance.
class distance {
public:
    distance();
    distance(const distance&) = default;
    distance& operator=(const distance&) = default;
    virtual ~distance();

    SYSTEM::fieldBase<float> minDistance;
    SYSTEM::fieldBase<float> maxDistance;
    RENDERING::fieldColor minColor;
    RENDERING::fieldColor maxColor;
    SYSTEM::fieldBase<ulong32> colorLayer;
    std::map<float, CORE::color> stops;

    // A legend of six levels from `minimum` to `maximum` (thresholds, in
    // that order) and their colours: the first is `base`, the others turn
    // its hue by equal steps, `spread` × 3 degrees over the whole scale.
    static void getColor(float maximum, float minimum, const CORE::color& base, std::vector<float>& thresholds,
                         std::vector<CORE::color>& colours, std::uint8_t spread);
};

class volumeDistance {
public:
    // Bits of a model's flags.
    enum MODEL_FLAG : int {
        MODEL_MEASURED = 1, // its vertices are measured and coloured
        MODEL_OBSTACLE = 2, // other models are measured against it
    };

    // One model: the mesh (not owned; null for an empty entry), its flags
    // and caller's value, its unique id and transform, and the results of
    // its last test: per-vertex signed distance (negative inside another
    // model), the smallest one and the unique id of the model it was
    // measured to (FLT_MAX and 0xFF when nothing was in range).
    struct modelData {
        EDITING::editMeshNode* mesh = nullptr;
        SYSTEM::flags<int> flags;
        std::uint64_t value = 0;
        std::uint8_t uniqueId = 0;
        MATH::matrix4<float> transform = MATH::matrix4<float>(true);
        std::vector<float> vertexDistance;
        float distance = 0;
        std::uint8_t nearestId = 0xFF;
        std::shared_ptr<DISTANCE::meshDistance> tree; // built on first use
        // What the last tests learnt about each obstacle tree, per vertex:
        // the triangle found (the first one tried in the next test: a moved
        // arch rarely moves far) and, when far vertices are not measured, a
        // point in the tree's frame with a distance around it free of the
        // tree's triangles. Distance is 1-Lipschitz, so a vertex whose point
        // lies closer to the kept point than that distance less the range is
        // still beyond the range, whatever moved in between.
        struct nearTree {
            std::weak_ptr<const DISTANCE::meshDistance> tree;
            std::vector<std::uint32_t> seeds;
            std::vector<std::array<float, 4>> clear; // x, y, z and the free distance (negative: none)
        };
        std::vector<nearTree> near;
    };
    // A queued measurement: kind, row, column and four further values.
    struct threadJobType {
        threadJobType() = default;
        threadJobType(const threadJobType&) = default;
        threadJobType& operator=(const threadJobType&) = default;
        virtual ~threadJobType() = default;
        std::uint64_t kind = 0, row = 0, column = 0, values[4] = {0, 0, 0, 0};
    };

    volumeDistance() : volumeDistance(2, 1.0f) {}
    // `rows` model lists; distances beyond `range` count as far (full colour).
    volumeDistance(std::uint64_t rows, float range);
    volumeDistance(const volumeDistance& other) = default;
    volumeDistance& operator=(const volumeDistance& other) = default;
    virtual ~volumeDistance();

    // Appends a model to a row; false for a row that does not exist or when
    // 255 models are held. Meshes are read, not owned; they must outlive
    // their entry.
    bool addModel(std::uint64_t row, EDITING::editMeshNode* mesh, SYSTEM::flags<int> flags, std::uint64_t value);
    bool updateTransform(std::uint64_t row, std::uint64_t column, const MATH::matrix4<float>& m);
    // Measures model (row, column) against every obstacle model except
    // itself and the skipped pairs (in the caller's thread; the test-done
    // event is set when it ends). False for an unknown or empty model.
    bool updateTest(std::uint64_t row, std::uint64_t column);
    // Colours the model's mesh (its current colour layer) from its last test:
    // red inside, then yellow to green up to the range, white beyond.
    bool updateColor(std::uint64_t row, std::uint64_t column);
    // Model (r1, c1) is never measured against (r2, c2).
    void addSkipTest(std::uint64_t r1, std::uint64_t c1, std::uint64_t r2, std::uint64_t c2);
    // Drops the models of a row and the skip tests that name the row.
    void clear(std::uint64_t row);
    bool getIndexFromUniqueId(std::uint8_t id, std::uint64_t& row, std::uint64_t& column) const;

    bool getIsThreadVolumeIsRunning() const { return isThreadVolumeIsRunning; }
    bool getIsThreadTestIsRunning() const { return isThreadTestIsRunning; }
    bool getIsVolumeValid() const { return isVolumeValid != 0; }
    bool getIsTestValid() const { return isTestValid != 0; }
    bool getIsColorValid() const { return isColorValid != 0; }
    // Without bounds check.
    modelData* getModelData(std::uint64_t row, std::uint64_t column) const { return models[row][column].get(); }
    std::uint64_t getRowCount() const { return models.size(); }
    std::uint64_t getModelCount(std::uint64_t row) const { return row < models.size() ? models[row].size() : 0; }
    OS::event* getEvtVolumeDone() const { return evtVolumeDone.get(); }
    OS::event* getEvtTestDone() const { return evtTestDone.get(); }
    std::uint64_t getSkipTestCount() const { return skipTests.size(); }
    void clearSkipTest() { skipTests.clear(); }

    SYSTEM::fieldBase<float> range;
    SYSTEM::fieldBase<float> lastDistance; // smallest distance of the last test
    // Whether vertices farther than the range from every obstacle get their
    // distance too (what a comparison's statistics read); when false they
    // keep FLT_MAX, which colours them alike, and are ruled out at a fraction
    // of the cost (what the occlusion colouring of every frame needs).
    bool measureBeyondRange = true;
    // Threads a test of a large model is split over; 0: one per core.
    unsigned threads = 0;
    SYSTEM::fieldBase<bool> isThreadVolumeIsRunning;
    SYSTEM::fieldBase<bool> isThreadTestIsRunning;
    // Invoked with no argument after every test.
    SYSTEM::sharedPointer<SYSTEM::delegate> callback;
    std::uint8_t isVolumeValid = 0, isTestValid = 0, isColorValid = 0;
    std::int32_t nextUniqueId = 0; // one past the id given last
    std::uint64_t testCount = 0;
    // Copies share the model records and the events with their source.
    std::vector<std::vector<std::shared_ptr<modelData>>> models;
    std::uint64_t volumeJobs = 0;
    std::shared_ptr<OS::event> evtVolumeDone;
    std::uint64_t testJobs = 0;
    std::shared_ptr<OS::event> evtTestDone;
    std::vector<threadJobType> jobs;
    std::set<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t>> skipTests;

private:
    modelData* find(std::uint64_t row, std::uint64_t column) const;
};

} // namespace NUX::MESH::ALGO::MEASUREMENT
