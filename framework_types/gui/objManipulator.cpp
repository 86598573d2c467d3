/*
 * Moves a set of connected models together with one manipulator. Connecting a model places the
 * manipulator at the centre of the whole set and records every model's transform; each later
 * update applies the motion since that placing to those recorded transforms. Changes of the set
 * end in selectionChanged, which updates the shown flag and then calls the registered delegates.
 */
#include "framework_types/gui/objManipulator.h"

#include <stdexcept>

using NUX::MATH::axisAlignedBox3;
using NUX::MATH::matrix4;
using NUX::MATH::point3;

// ---- objManipulatorPositionData

objManipulatorPositionData::objManipulatorPositionData()
{
    resetPosition.reset();
    position.reset();
    movementStart.reset();
    box.setNull();
}

axisAlignedBox3<float> objManipulatorPositionData::getWorldBox() const
{
    axisAlignedBox3<float> out;
    out.setNull();
    if (box.isNull())
        return out;
    const matrix4<float>& m = transform.cV();
    // The bits of corner choose max or min per axis: 5 is binary 101, giving max x, min y, max z.
    // All eight are needed because a rotation can make any of them an extreme.
    for (int corner = 0; corner < 8; ++corner) {
        const point3<float> p((corner & 1) ? box.pMax.x : box.pMin.x, (corner & 2) ? box.pMax.y : box.pMin.y,
                              (corner & 4) ? box.pMax.z : box.pMin.z);
        out.add(m.transformPoint(p));
    }
    return out;
}

// ---- objManipulator

objManipulator::objManipulator() { init(); }

void objManipulator::selectionChanged()
{
    shown = !connections.empty();
    // A delegate may register further delegates: walk a copy.
    const std::list<delegateHandle> delegates = changeSelectionDelegates;
    for (const delegateHandle& d : delegates)
        if (d)
            d->invoke();
}

void objManipulator::connectToObj(positionData* data)
{
    // Connecting a model twice neither places the manipulator again nor notifies, so a motion in
    // progress keeps its start.
    if (data == nullptr || !connections.insert(data).second)
        return;
    updateManipulatorMatrixFromObj();
    selectionChanged();
}

bool objManipulator::findObj(positionData* data) const { return connections.count(data) != 0; }

bool objManipulator::disconnectFromAll()
{
    if (connections.empty())
        return false;
    connections.clear();
    startMatrices.clear();
    moved = false;
    selectionChanged();
    return true;
}

// startMatrices is filled in the set's iteration order, and updateObjMatrixFromManipulator pairs
// by that order. A model with an empty box counts with its transformed centre.
void objManipulator::updateManipulatorMatrixFromObj()
{
    axisAlignedBox3<float> all;
    all.setNull();
    startMatrices.clear();
    for (positionData* data : connections) {
        startMatrices.push_back(data->transform.cV());
        const axisAlignedBox3<float> b = data->getWorldBox();
        if (!b.isNull())
            all.add(b);
        else
            all.add(data->transform.cV().transformPoint(data->centre));
    }
    reset();
    setPivot(all.isNull() ? point3<float>(0.0f, 0.0f, 0.0f) : all.getCenter());
    // Taken after reset and setPivot, so the motion starts as identity.
    placedPose_ = getCurrentMatrix();
    moved = false;
}

void objManipulator::updateObjMatrixFromManipulator()
{
    // Always measured from the placing, so repeated calls do not add up: a model starting at x 10
    // stands at 12 after a shift of 2, and at 13 when the shift grows to 3.
    const matrix4<float> motion = placedPose_.inverted() * getCurrentMatrix();
    std::size_t i = 0;
    for (positionData* data : connections) {
        if (i >= startMatrices.size())
            break;
        const matrix4<float> m = startMatrices[i++] * motion;
        data->transform = m;
        // Cleared first so that position holds m alone and not m on top of the earlier pose.
        data->position.reset();
        data->position.transform(m);
    }
    moved = true;
}

void objManipulator::findObjGroup01(bool& group0, bool& group1) const
{
    group0 = false;
    group1 = false;
    for (const positionData* data : connections) {
        // Both flags can be true together, and groups other than 0 and 1 set neither.
        group0 = group0 || data->groupIndex == 0;
        group1 = group1 || data->groupIndex == 1;
    }
}

bool objManipulator::allModelsConnectedAreVisible() const
{
    for (const positionData* data : connections)
        if (!data->visible.cV())
            return false;
    return true;
}

void objManipulator::registerChangeSelectionDelegate(delegateHandle d)
{
    if (changeSelectionDelegates.size() >= maxChangeSelectionDelegates)
        throw std::length_error("list<T> too long");
    changeSelectionDelegates.push_back(d);
}
