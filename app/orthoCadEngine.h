// The program's CAD-engine computations object: everything it offers is the
// framework engine's.
#pragma once

#include "framework_types/cadEngine.h"

namespace NUX::ORTHOENGINE {

class orthoCadEngine : public NUX::CADENGINE::cadEngine {
public:
    orthoCadEngine() = default;
    ~orthoCadEngine() override = default;
};

} // namespace NUX::ORTHOENGINE
