// audioRenderer: the sound back-end interface (sources playing queued
// buffers). No back end is part of the engine yet; the interface is here so
// one can be added without touching its users.
#pragma once

#include <cstdint>

namespace NUX::RENDERING {

class audioRenderer {
public:
    enum BUFFER_FORMAT : std::uint32_t { MONO8 = 0, MONO16 = 1, STEREO8 = 2, STEREO16 = 3 };

    audioRenderer() = default;
    audioRenderer(const audioRenderer&) = default;
    audioRenderer& operator=(const audioRenderer&) = default;
    virtual ~audioRenderer() = default;

    virtual bool createContext() = 0;
    virtual bool makeCurrentContext() = 0;
    virtual bool deleteContext() = 0;
    virtual void genSources(unsigned count, unsigned* ids) = 0;
    virtual void deleteSources(unsigned count, unsigned* ids) = 0;
    virtual void sourcePlay(unsigned source) = 0;
    virtual void sourcePause(unsigned source) = 0;
    virtual void sourceStop(unsigned source) = 0;
    virtual void genBuffers(unsigned count, unsigned* ids) = 0;
    virtual void deleteBuffers(unsigned count, unsigned* ids) = 0;
    virtual void bufferData(unsigned buffer, BUFFER_FORMAT format, void* data, unsigned size,
                            unsigned frequency) = 0;
    virtual void sourceQueueBuffers(unsigned source, unsigned count, unsigned* buffers) = 0;
    virtual void sourceUnqueueBuffers(unsigned source, unsigned count, unsigned* buffers) = 0;
    virtual int getBuffersProcessed(unsigned source) = 0;
};

} // namespace NUX::RENDERING
