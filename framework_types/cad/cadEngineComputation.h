// Base record of the CAD computations that report completion through a
// manual-reset event: the event (null when nobody waits), the progress sink
// (may be null) and a verbose switch for developer diagnostics.
#pragma once

namespace NUX::SYSTEM {
class callBack;
}

namespace NUX::CADENGINE {

struct cadEngineComputation {
    cadEngineComputation() = default;
    cadEngineComputation(void* doneEvent, SYSTEM::callBack* callBack) : computationDoneEvent(doneEvent), progress(callBack)
    {
    }
    cadEngineComputation(const cadEngineComputation&) = default;
    cadEngineComputation& operator=(const cadEngineComputation&) = default;
    virtual ~cadEngineComputation() = default;

    virtual void setCallBack(SYSTEM::callBack* callBack) { progress = callBack; }
    virtual void setComputationDoneEvent(void* event) { computationDoneEvent = event; }
    virtual void* getComputationDoneEvent() { return computationDoneEvent; }

    // An osEvent* of the platform layer, or null.
    void* computationDoneEvent = nullptr;
    SYSTEM::callBack* progress = nullptr;
    bool Verbose = false;
};

} // namespace NUX::CADENGINE
