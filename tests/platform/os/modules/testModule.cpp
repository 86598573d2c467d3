// A module as plug-ins are built: hidden symbols, two explicit C exports.
#include "testModuleInterface.h"

namespace {

int live = 0;

class testObject final : public testModuleInterface {
public:
    testObject() { ++live; }
    ~testObject() override { --live; }
    int answer() const override { return 42; }
};

} // namespace

extern "C" __attribute__((visibility("default"))) testModuleInterface* createClassInstance()
{
    return new testObject;
}

extern "C" __attribute__((visibility("default"))) int liveInstances()
{
    return live;
}
