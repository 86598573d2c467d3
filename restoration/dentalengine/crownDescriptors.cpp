/*
 * Starts an interface record with a 0.2 cement gap beyond a 1.0 margin band; drill compensation
 * and undercut removal are off.
 */
#include "restoration/dentalengine/crownDescriptors.h"

namespace NUX::DENTALENGINE {

interfaceDescriptor::interfaceDescriptor()
{
    DrillDiameter = 0.0f;
    CementGapThickness = 0.2f;
    AuxiliaryValue = 0.0f;
    CementGapStart = 1.0f;
    CementGapEnd = 0.0f;
    RemoveUndercuts = false;
    RemoveUndercutsNearMargin = false;
    ExtraCement = 0.0f;
}

} // namespace NUX::DENTALENGINE
