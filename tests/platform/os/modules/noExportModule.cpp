// A module whose createClassInstance exists but is not exported.
#include "testModuleInterface.h"

namespace {
class hiddenObject final : public testModuleInterface {
public:
    int answer() const override { return 0; }
};
} // namespace

extern "C" testModuleInterface* createClassInstance()
{
    return new hiddenObject;
}
