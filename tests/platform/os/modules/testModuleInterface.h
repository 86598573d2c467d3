// The interface the test modules hand out through createClassInstance.
#pragma once

class testModuleInterface {
public:
    virtual ~testModuleInterface() = default;
    virtual int answer() const = 0;
};

using createClassInstanceFn = testModuleInterface* (*)();
using liveInstancesFn = int (*)();
