/*
 * Fills named storages with textures, fonts and render targets, and looks textures and fonts up by
 * name. A texture is built or decoded first and then passed to store, which sets its sampling
 * options and registers it. The std::string overloads convert their text to UTF-16 and forward to
 * the wide versions, where the work is done. A render target is made in two steps: its texture
 * goes into the texture storage under a name of its own, then the target is registered and
 * connected to it by that name.
 */
#include "engine_types/rendering/resourceStorage.h"

#include "engine_types/rendering/renderTarget.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"

#include <cstdio>
#include <filesystem>

namespace NUX::CORE {

textureStorage::~textureStorage() = default;
fontStorage::~fontStorage() = default;
renderTargetStorage::~renderTargetStorage() = default;

// Takes over the raw pointer by wrapping it in a resource handle at once, so callers must not
// delete the texture afterwards, whatever the result. The method argument serves only to name the
// caller in the message.
bool textureStorage::store(TEXTURE::texture* loaded, const wstring& name, TEXTURE::FILTER filter, float priority,
                           SRS_MEMORY_MANAGEMENT mode, bool cacheNow, const char* method)
{
    textureResource resource(loaded);
    // Filter and priority are set before registration, so a texture cached immediately through
    // cacheNow already carries them.
    resource->setFilter(filter);
    resource->setPriority(priority);
    if (!addResource(name, resource, mode, cacheNow)) {
        std::printf("textureStorage::%s: name \"%s\" is empty or taken\n", method, OS::toUtf8(name).c_str());
        return false;
    }
    return true;
}

bool textureStorage::loadEmptyTexture(unsigned width, unsigned height, unsigned layers, const wstring& name,
                                      TEXTURE::FILTER filter, float priority, SRS_MEMORY_MANAGEMENT mode)
{
    // A zero would give a texture without layers or pixels. The upper bounds cap the allocation
    // and also catch negative arguments, since a layer count of -1 arrives as 4294967295.
    if (width == 0 || height == 0 || layers == 0 || width > unsigned(IO::ioTexture::maxImageSide) ||
        height > unsigned(IO::ioTexture::maxImageSide) || layers > 64) {
        std::printf("textureStorage::loadEmptyTexture: invalid size %ux%u x%u\n", width, height, layers);
        return false;
    }
    auto* t = new TEXTURE::texture();
    for (unsigned i = 0; i < layers; ++i) {
        TEXTURE::imageLayer layer;
        layer.width = int(width);
        layer.height = int(height);
        // Four bytes per pixel, all zero, which is transparent black: 256 x 128 takes 131072
        // bytes. The cast comes first so that the whole product is computed in std::size_t.
        layer.rgba.assign(std::size_t(width) * height * 4, 0);
        t->addLayer(std::move(layer));
    }
    // The name is tested only here, by addResource inside store, after the layers are filled.
    // Caching is not requested at this point.
    return store(t, name, filter, priority, mode, false, "loadEmptyTexture");
}

bool textureStorage::loadTextureFromFile(const wstring& path, const wstring& name, TEXTURE::FILTER filter,
                                         float priority, SRS_MEMORY_MANAGEMENT mode, bool cacheNow)
{
    // Tested before any reading, so an unusable name costs no file access or decoding.
    if (name.empty() || isValid(name)) {
        std::printf("textureStorage::loadTextureFromFile: name \"%s\" is empty or taken\n",
                    OS::toUtf8(name).c_str());
        return false;
    }
    wstring resolved = path;
    // Only a relative path is joined to the base folder: with base folder "textures", "wood.png"
    // becomes "textures/wood.png". An absolute path, or any path while the base folder is empty,
    // is used as given.
    if (!baseFolder.empty() && !OS::toFsPath(path).is_absolute())
        resolved = baseFolder + u"/" + path;
    auto* t = new TEXTURE::texture();
    if (!IO::ioTexture::loadTextureFromFile(resolved, *t, false)) {
        // The texture has not reached store yet, so it still belongs to this function and has to
        // be deleted here.
        delete t;
        return false;
    }
    return store(t, name, filter, priority, mode, cacheNow, "loadTextureFromFile");
}

// The data argument is a reference to a pointer, so callers need a variable of type const void*; a
// temporary or a pointer of another type does not bind.
bool textureStorage::loadTextureFromFileInMemory(const void*& data, std::size_t length,
                                                 IO::ioTexture::FORMAT_TYPE format, const wstring& name,
                                                 TEXTURE::FILTER filter, float priority, SRS_MEMORY_MANAGEMENT mode,
                                                 bool cacheNow)
{
    if (name.empty() || isValid(name)) {
        std::printf("textureStorage::loadTextureFromFileInMemory: name \"%s\" is empty or taken\n",
                    OS::toUtf8(name).c_str());
        return false;
    }
    auto* t = new TEXTURE::texture();
    if (!IO::ioTexture::loadTextureFromMemory(data, length, format, *t, false)) {
        delete t;
        return false;
    }
    // There is no path for data in memory, so the storage name is recorded as the file name.
    t->setFilename(name);
    return store(t, name, filter, priority, mode, cacheNow, "loadTextureFromFileInMemory");
}

bool textureStorage::loadTextureFromResource(const wstring& resourceName, const wstring& resourceType,
                                             const wstring& textureName, IO::ioTexture::FORMAT_TYPE format,
                                             TEXTURE::FILTER filter, float priority, SRS_MEMORY_MANAGEMENT mode,
                                             bool cacheNow)
{
    if (textureName.empty() || isValid(textureName)) {
        std::printf("textureStorage::loadTextureFromResource: name \"%s\" is empty or taken\n",
                    OS::toUtf8(textureName).c_str());
        return false;
    }
    auto* t = new TEXTURE::texture();
    if (!IO::ioTexture::loadTextureFromResource(resourceName, resourceType, *t, format, false)) {
        delete t;
        return false;
    }
    // Records where the pixels came from; the storage key is textureName, so the two can differ.
    t->setFilename(resourceName);
    return store(t, textureName, filter, priority, mode, cacheNow, "loadTextureFromResource");
}

// The converted name is a wstring, which selects the wide overload rather than calling this one
// again.
bool textureStorage::loadEmptyTexture(unsigned width, unsigned height, unsigned layers, const std::string& name,
                                      TEXTURE::FILTER filter, float priority, SRS_MEMORY_MANAGEMENT mode)
{
    return loadEmptyTexture(width, height, layers, IO::toUtf16(name), filter, priority, mode);
}

bool textureStorage::loadTextureFromFile(const std::string& path, const std::string& name, TEXTURE::FILTER filter,
                                         float priority, SRS_MEMORY_MANAGEMENT mode, bool cacheNow)
{
    const wstring wideName = IO::toUtf16(name);
    return loadTextureFromFile(IO::toUtf16(path), wideName, filter, priority, mode, cacheNow);
}

bool textureStorage::loadTextureFromFileInMemory(const void*& data, std::size_t length,
                                                 IO::ioTexture::FORMAT_TYPE format, const std::string& name,
                                                 TEXTURE::FILTER filter, float priority, SRS_MEMORY_MANAGEMENT mode,
                                                 bool cacheNow)
{
    return loadTextureFromFileInMemory(data, length, format, IO::toUtf16(name), filter, priority, mode, cacheNow);
}

bool textureStorage::loadTextureFromResource(const std::string& resourceName, const std::string& resourceType,
                                             const std::string& textureName, IO::ioTexture::FORMAT_TYPE format,
                                             TEXTURE::FILTER filter, float priority, SRS_MEMORY_MANAGEMENT mode,
                                             bool cacheNow)
{
    const wstring t = IO::toUtf16(textureName), type = IO::toUtf16(resourceType), n = IO::toUtf16(resourceName);
    // All three strings have the same type, so swapping them would still compile; the order is
    // resource name, resource type, texture name.
    return loadTextureFromResource(n, type, t, format, filter, priority, mode, cacheNow);
}

// Returns an empty handle for an unknown name, so callers test the result before using it.
textureResource textureStorage::findTexture(const wstring& name) const
{
    entryType entry = getEntry(name);
    return entry.isNull() ? textureResource() : entry->getSharedResource();
}

bool fontStorage::loadFontFromFile(const wstring& path, const wstring& name, unsigned pixelHeight)
{
    if (name.empty() || isValid(name)) {
        std::printf("fontStorage::loadFontFromFile: name \"%s\" is empty or taken\n", OS::toUtf8(name).c_str());
        return false;
    }
    // The font is wrapped before loading, so the early return on a failed load needs no explicit
    // delete, unlike in the texture loaders.
    fontResource f(new GUI::font());
    if (!f->load(path, pixelHeight))
        return false;
    // The pixel height was fixed by load, so the same font at another size needs a second entry
    // under another name.
    return addResource(name, f, textureServer::SRS_KEEP, false);
}

bool fontStorage::loadFontFromFile(const std::string& path, const std::string& name, unsigned pixelHeight)
{
    return loadFontFromFile(IO::toUtf16(path), IO::toUtf16(name), pixelHeight);
}

fontResource fontStorage::findFont(const wstring& name) const
{
    entryType entry = getEntry(name);
    return entry.isNull() ? fontResource() : entry->getSharedResource();
}

bool renderTargetStorage::addRenderTargetOnTexture(const wstring& name, unsigned width, unsigned height,
                                                   const wstring& textureName, TEXTURE::FILTER filter,
                                                   float priority)
{
    // The target's name is tested before its texture is created, so a refused name leaves nothing
    // behind in the texture storage.
    if (textures_ == nullptr || name.empty() || isValid(name)) {
        std::printf("renderTargetStorage::addRenderTargetOnTexture: no texture storage, or name \"%s\" taken\n",
                    OS::toUtf8(name).c_str());
        return false;
    }
    // Also fails when the size is out of range or the texture name is empty or taken; nothing has
    // been allocated for the target by then.
    if (!textures_->loadEmptyTexture(width, height, 1, textureName, filter, priority, textureServer::SRS_KEEP))
        return false;
    auto* target = new RENDERING::renderTargetOnTexture(width, height);
    // The lookup can be dereferenced without a test because the call above has just registered
    // this name.
    textures_->findTexture(textureName)->setIsRenderTargetOutFlag(true);
    // The storage has to be set before connecting, since the connection is made by name within it.
    target->target.setResourceStorage(textures_);
    target->target.connectToResourceStorage(textureName);
    renderTargetResource resource(target);
    if (!addResource(name, resource, renderTargetServer::SRS_KEEP, false)) {
        // Undoes the first step, so a failed call does not leave the texture registered and its
        // name occupied.
        textures_->erase(textureName);
        return false;
    }
    return true;
}

bool renderTargetStorage::addRenderTargetOnTexture(const std::string& name, unsigned width, unsigned height,
                                                   const std::string& textureName, TEXTURE::FILTER filter,
                                                   float priority)
{
    const wstring t = IO::toUtf16(textureName);
    return addRenderTargetOnTexture(IO::toUtf16(name), width, height, t, filter, priority);
}

} // namespace NUX::CORE
