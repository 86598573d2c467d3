// GPU resources: resourceBase remembers the renderer a resource is cached on;
// img holds RGBA pixel layers; a texture is an image that is also a resource
// and keeps the OpenGL names of its layers; texture3D is a volume texture.
#pragma once

#include "engine_types/scene/color.h"
#include "engine_types/scene/renderFields.h"
#include "engine_types/system/flags.h"
#include "platform/os/osTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace NUX::RENDERING {
class renderer;
}

namespace NUX::CORE {

class resourceBase {
public:
    resourceBase() = default;
    resourceBase(const resourceBase&) = default;
    resourceBase& operator=(const resourceBase&) = default;
    virtual ~resourceBase() = default;

    // Upload to / release from the renderer set with setRender; false
    // without a renderer.
    virtual bool cache() = 0;
    virtual bool isCached() const = 0;
    virtual bool discard() = 0;
    // Discards and drops the CPU data.
    virtual bool clear() = 0;

    RENDERING::renderer* getRender() const { return render_; }
    void setRender(RENDERING::renderer* r) { render_ = r; }

protected:
    SYSTEM::flags<int> flags_;
    RENDERING::renderer* render_ = nullptr;
    bool cached_ = false;
};

} // namespace NUX::CORE

namespace NUX::TEXTURE {

enum FILTER : std::uint32_t { FILTER_NEAREST = 0, FILTER_LINEAR = 1, FILTER_MIPMAP = 2 };

// One pixel layer: width x height RGBA bytes, top row first.
struct imageLayer {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

class img {
public:
    img() = default;
    img(const img&) = default;
    img& operator=(const img&) = default;
    virtual ~img() = default;

    std::size_t getLayerCount() const { return layers_.size(); }
    unsigned getCurrentLayerId() const { return currentLayer_; }
    // Stored without a check: the caller keeps it below getLayerCount().
    void setCurrentLayerId(unsigned id) { currentLayer_ = id; }

    // Size of the current layer; 0 when it does not exist.
    int getWidth() const;
    int getHeight() const;
    // Gives the current layer (made when there is none) the new size;
    // `keep` keeps the pixels that still fit, the rest is transparent black.
    // False for a negative size.
    bool resize(int width, int height, bool keep);
    // Writes the current layer as PNG, JPEG or BMP by the file's extension,
    // through a temporary file renamed over the target. False (the old file
    // untouched) on an empty layer, an unknown extension or a write error.
    bool saveToFile(const wstring& path) const;
    bool saveToFile(const std::string& path) const;

    // The current layer, or null.
    imageLayer* currentLayer();
    const imageLayer* currentLayer() const;
    void addLayer(imageLayer layer) { layers_.push_back(std::move(layer)); }
    void clearLayers()
    {
        layers_.clear();
        currentLayer_ = 0;
    }

protected:
    unsigned currentLayer_ = 0;
    std::vector<imageLayer> layers_;
};

class texture : public img, public CORE::resourceBase {
public:
    texture() = default;
    texture(const texture&) = default;
    texture& operator=(const texture&) = default;
    ~texture() override;

    // Replaces the current layer's pixels (width x height RGBA) and uploads
    // them when cached.
    virtual bool updateTexture(const void* rgba);
    // Uploads the current pixels again when cached.
    virtual bool updateTexture();
    virtual CORE::color operator()(int x, int y) const { return getPixel(x, y); }
    // Transparent black outside the current layer.
    virtual CORE::color getPixel(int x, int y) const;
    // Ignored outside the current layer.
    virtual void setPixel(const CORE::color& c, int x, int y);
    virtual void setFilter(FILTER filter) { filter_ = filter; }
    virtual void setFilename(const wstring& name) { filename_ = name; }
    virtual FILTER getFilter() { return FILTER(filter_); }
    virtual void setPriority(float priority) { priority_ = priority; }
    virtual float getPriority() const { return priority_; }

    bool cache() override;
    bool isCached() const override { return cached_; }
    bool discard() override;
    bool clear() override;

    const wstring& getFilename() const { return filename_; }
    RENDERING::renderer* getRender() const { return render_; }
    std::size_t glTextureIdCount() const { return glIds_.size(); }
    // No index check: the caller keeps the index below glTextureIdCount().
    unsigned glGetTextureId() const { return glIds_[currentLayer_]; }
    unsigned glGetTextureId(std::uint64_t index) const { return glIds_[index]; }
    void glPushTextureId(unsigned id) { glIds_.push_back(id); }
    void glClearTextureId()
    {
        glIds_.clear();
        glIds_.shrink_to_fit();
    }
    bool getIsRenderTargetOutFlag() const { return renderTargetOut_; }
    void setIsRenderTargetOutFlag(bool value) { renderTargetOut_ = value; }
    // Counts pixel changes, so a back end can tell when to upload again.
    std::uint64_t getVersion() const { return version_; }

    // Marks the texture cached or not (back ends call these).
    void setCached(bool value) { cached_ = value; }

protected:
    wstring filename_;
    std::uint32_t filter_ = FILTER_MIPMAP;
    float priority_ = 1.0f;
    std::vector<unsigned> glIds_;
    std::uint64_t version_ = 0;
    bool renderTargetOut_ = false;
};

class texture3D : public CORE::resourceBase {
public:
    texture3D();
    texture3D(const texture3D&) = default;
    texture3D& operator=(const texture3D&) = default;
    ~texture3D() override;

    bool cache() override;
    bool isCached() const override { return cached_; }
    bool discard() override;
    bool clear() override;

    unsigned getGLtextureId() const { return glId_; }
    void setGLtextureId(unsigned id) { glId_ = id; }
    void setCached(bool value) { cached_ = value; }

    RENDERING::fieldInt width, height, depth;
    // Voxels, one byte per voxel and channel.
    std::vector<std::uint8_t> data;
    std::uint32_t channels = 1;

protected:
    unsigned glId_ = 0;
    std::uint64_t version_ = 0;
    bool dirty_ = false;
};

} // namespace NUX::TEXTURE

namespace NUX::RENDERING {

// A resource the renderer draws into.
class renderTarget : public CORE::resourceBase {
public:
    renderTarget() = default;
    renderTarget(const renderTarget&) = default;
    renderTarget& operator=(const renderTarget&) = default;
    ~renderTarget() override = default;

    bool cache() override = 0;
    bool isCached() const override = 0;
    bool discard() override = 0;
    bool clear() override = 0;
};

} // namespace NUX::RENDERING
