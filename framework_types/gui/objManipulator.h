// The move / rotate / scale manipulator of the object-position containers
// and the data it moves. objManipulatorPositionData is one displayed model
// (a tooth, an arch, an attachment) with its poses under the manipulator;
// objManipulator is the global manipulator connected to a set of them: a
// drag of the manipulator moves every connected model by the same motion.
#pragma once

#include "framework_types/gui/displaySG.h"

#include "engine_types/math/boundingVolume.h"
#include "engine_types/math/matrix.h"
#include "engine_types/mesh/globalManipulatorState.h"
#include "engine_types/mesh/manipulator/manipulator.h"
#include "engine_types/system/delegate.h"
#include "engine_types/system/fieldBase.h"
#include "engine_types/system/sharedPointer.h"

#include <cstdint>
#include <list>
#include <set>
#include <vector>

// One model under the manipulator. Its three poses: `position` follows the
// model while it is moved (its current matrix is the model's transform),
// `movementStart` is the pose when the current movement began (undo records
// and partial movements start from it) and `resetPosition` is where "reset"
// puts the model back. `box` is the model's box in its own space.
class objManipulatorPositionData : public NUX::COMMON::displaySG::modelType {
public:
    using manipulatorState = NUX::MESH::EDITING::MANIPULATOR::globalManipulatorState;

    // The three poses reset (third, first, second), the box empty.
    objManipulatorPositionData();
    ~objManipulatorPositionData() override = default;

    // The model's box moved by its transform (empty when the box is).
    NUX::MATH::axisAlignedBox3<float> getWorldBox() const;

    manipulatorState position;
    manipulatorState movementStart;
    manipulatorState resetPosition;
    NUX::MATH::axisAlignedBox3<float> box;
};

class objManipulator : public NUX::MESH::EDITING::MANIPULATOR::globalManipulator {
public:
    using positionData = objManipulatorPositionData;
    using delegateHandle = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>;
    // Entries the change-selection list holds at most.
    static constexpr std::size_t maxChangeSelectionDelegates = 0x0AAAAAAAu;

    objManipulator();
    // Connections and delegates are the original's (shared); the copy is a
    // second handle on the same models.
    objManipulator(const objManipulator& other) = default;
    objManipulator& operator=(const objManipulator& other) = default;
    ~objManipulator() override = default;

    // Adds a model (null ignored) and places the manipulator on the
    // connected models; the change-selection delegates are invoked when the
    // set changed.
    void connectToObj(positionData* data);
    bool findObj(positionData* data) const;
    // Forgets every model; false when none was connected.
    bool disconnectFromAll();
    // Moves every connected model by the manipulator's motion since it was
    // placed: transform = start * inverse(pose at placing) * pose.
    void updateObjMatrixFromManipulator();
    // Puts the manipulator's pivot at the centre of the connected models'
    // boxes with an identity pose, and takes their transforms as the start
    // of the next motion.
    void updateManipulatorMatrixFromObj();
    // Whether connected models belong to group 0 and to group 1.
    void findObjGroup01(bool& group0, bool& group1) const;
    // True when every connected model is visible (also with none).
    bool allModelsConnectedAreVisible() const;

    NUX::ulong32 getConnectionsCount() const { return static_cast<NUX::ulong32>(connections.size()); }
    const std::set<positionData*>& getConnections() const { return connections; }
    // Appends a shared copy of `d` (kept in registration order, the same
    // delegate as often as it is registered). Throws std::length_error
    // "list<T> too long" when the list is full.
    void registerChangeSelectionDelegate(delegateHandle d);
    const std::list<delegateHandle>& getChangeSelectionDelegates() const { return changeSelectionDelegates; }

    // Shown while models are connected.
    NUX::SYSTEM::fieldBase<bool> shown{false};
    // A drag has moved the models since they were placed.
    bool moved = false;
    std::set<positionData*> connections;
    // Each connected model's transform when the manipulator was placed, in
    // the order of `connections`.
    std::vector<NUX::MATH::matrix4<float>> startMatrices;
    std::list<delegateHandle> changeSelectionDelegates;

private:
    void selectionChanged();
    NUX::MATH::matrix4<float> placedPose_{true};
};
