// Resource storages: named tables of resource servers, bound to the renderer
// the resources are cached on. textureStorage loads images into textures,
// fontStorage fonts; renderTargetStorage makes render targets that draw into
// textures of a texture storage.
#pragma once

#include "engine_types/scene/font.h"
#include "engine_types/scene/sharedResource.h"
#include "engine_types/scene/texture.h"
#include "engine_types/scene/ioTexture.h"
#include "engine_types/system/storage.h"

#include <cstdint>
#include <string>

namespace NUX::RENDERING {
class renderer;
class renderTarget;
} // namespace NUX::RENDERING

namespace NUX::CORE {

using textureResource = SYSTEM::sharedPointer<TEXTURE::texture>;
using fontResource = SYSTEM::sharedPointer<GUI::font>;
using renderTargetResource = SYSTEM::sharedPointer<RENDERING::renderTarget>;
using textureServer = sharedResourceServer<textureResource>;
using fontServer = sharedResourceServer<fontResource>;
using renderTargetServer = sharedResourceServer<renderTargetResource>;
using textureClient = sharedResourceClient<textureResource>;
using fontClient = sharedResourceClient<fontResource>;
using renderTargetClient = sharedResourceClient<renderTargetResource>;
using SRS_MEMORY_MANAGEMENT = textureServer::SRS_MEMORY_MANAGEMENT;

template <typename P>
struct pointeeOf;
template <typename X, typename D>
struct pointeeOf<SYSTEM::sharedPointer<X, D>> {
    using type = X;
};

// T is a shared pointer to a resource server.
template <typename T>
class mtResourceStorage : public mtStorage<T> {
public:
    mtResourceStorage() = default;
    explicit mtResourceStorage(RENDERING::renderer* r) : render_(r) {}
    mtResourceStorage(const mtResourceStorage&) = default;
    mtResourceStorage& operator=(const mtResourceStorage&) = default;
    ~mtResourceStorage() override = default;

    using mtStorage<T>::erase;
    // Discards every resource that only this storage holds, then empties it.
    void clear() override
    {
        for (int i = this->getEntryCount() - 1; i >= 0; --i)
            discardIfLast(this->getEntry(i));
        mtStorage<T>::clear();
    }
    // As mtStorage::erase; a resource that only this storage holds is
    // discarded from the renderer first.
    bool erase(const wstring& name) override
    {
        T entry = this->getEntry(name);
        if (entry.isNull())
            return false;
        discardIfLast(entry);
        return mtStorage<T>::erase(name);
    }

    // Caches / discards / tells of the named resource on the renderer.
    virtual bool cache(const std::string& name) { return cache(IO::toUtf16(name)); }
    virtual bool cache(const wstring& name)
    {
        T entry = this->getEntry(name);
        if (entry.isNull() || entry->getSharedResource().isNull())
            return false;
        entry->getSharedResource()->setRender(render_);
        return entry->getSharedResource()->cache();
    }
    virtual bool discard(const std::string& name) { return discard(IO::toUtf16(name)); }
    virtual bool discard(const wstring& name)
    {
        T entry = this->getEntry(name);
        if (entry.isNull() || entry->getSharedResource().isNull())
            return false;
        return entry->getSharedResource()->discard();
    }
    virtual bool isCached(const std::string& name) { return isCached(IO::toUtf16(name)); }
    virtual bool isCached(const wstring& name) const
    {
        T entry = this->getEntry(name);
        return !entry.isNull() && !entry->getSharedResource().isNull() && entry->getSharedResource()->isCached();
    }
    virtual RENDERING::renderer* getRender() { return render_; }
    virtual const RENDERING::renderer* getRender() const { return render_; }

protected:
    // Adds `resource` under `name` in a new server; false when the name is
    // empty or taken.
    template <typename R>
    bool addResource(const wstring& name, const R& resource, std::uint32_t mode, bool cacheNow)
    {
        resource->setRender(render_);
        using server = typename pointeeOf<T>::type;
        T entry(new server(resource, typename server::SRS_MEMORY_MANAGEMENT(mode)));
        if (!this->addEntry(name, entry))
            return false;
        if (cacheNow && render_ != nullptr)
            resource->cache();
        return true;
    }
    static void discardIfLast(const T& entry)
    {
        if (entry.isNull() || entry->getSharedResource().isNull())
            return;
        // The storage's entry and the server's pointer are the only holders.
        if (entry.getReferenceCount() <= 2 && entry->getSharedResource().getReferenceCount() == 1)
            entry->getSharedResource()->discard();
    }

    RENDERING::renderer* render_ = nullptr;
};

class textureStorage : public mtResourceStorage<SYSTEM::sharedPointer<textureServer>> {
public:
    using entryType = SYSTEM::sharedPointer<textureServer>;
    using base = mtResourceStorage<entryType>;
    textureStorage() = default;
    explicit textureStorage(RENDERING::renderer* r) : base(r) {}
    textureStorage(const textureStorage&) = default;
    textureStorage& operator=(const textureStorage&) = default;
    ~textureStorage() override;

    // An empty (transparent black) texture of width x height with `layers`
    // layers.
    bool loadEmptyTexture(unsigned width, unsigned height, unsigned layers, const wstring& name,
                          TEXTURE::FILTER filter, float priority, SRS_MEMORY_MANAGEMENT mode);
    // Loads the image file under `name`; false (nothing stored) when the
    // file is not an image or the name is empty or taken. `cacheNow` caches
    // it on the renderer at once.
    bool loadTextureFromFile(const wstring& path, const wstring& name, TEXTURE::FILTER filter, float priority,
                             SRS_MEMORY_MANAGEMENT mode, bool cacheNow);
    bool loadTextureFromFileInMemory(const void*& data, std::size_t length, IO::ioTexture::FORMAT_TYPE format,
                                     const wstring& name, TEXTURE::FILTER filter, float priority,
                                     SRS_MEMORY_MANAGEMENT mode, bool cacheNow);
    // From the entry `entryName` of a zip archive, stored under `name`.
    bool loadTextureFromZipFile(const wstring& archivePath, const wstring& entryName, const wstring& name,
                                TEXTURE::FILTER filter, float priority, SRS_MEMORY_MANAGEMENT mode, bool cacheNow);
    bool loadTextureFromZipFileInMemory(const void* archive, std::size_t length, const wstring& entryName,
                                        const wstring& name, TEXTURE::FILTER filter, float priority,
                                        SRS_MEMORY_MANAGEMENT mode, bool cacheNow, bool flip);
    // From a module resource (name, type) stored under `textureName`.
    bool loadTextureFromResource(const wstring& resourceName, const wstring& resourceType,
                                 const wstring& textureName, IO::ioTexture::FORMAT_TYPE format,
                                 TEXTURE::FILTER filter, float priority, SRS_MEMORY_MANAGEMENT mode, bool cacheNow);

    // Texture resource descriptors: every texture a descriptor lists is
    // loaded, or none (a failure removes what the call had stored). The
    // descriptor, version 1:
    //   <TEXTURE_RESOURCES Version="1">
    //     <TEXTURE Name="logo" File="images/logo.png" Filter="2" Priority="1"/>
    //   </TEXTURE_RESOURCES>
    // Name and File are required; Filter (a TEXTURE::FILTER, default 2) and
    // Priority (default 1) are optional. File is relative to the descriptor:
    // its folder, its archive, or (from module resources) a resource of the
    // same type.
    bool loadTextureResourceFromFile(const wstring& descriptorPath, bool cacheNow);
    bool loadTextureResourceFromResourceFile(const wstring& resourceName, const wstring& resourceType,
                                             bool cacheNow);
    // The descriptor and its files inside a zip archive held as a module
    // resource.
    bool loadTextureResourceFromResourceFileZip(const wstring& archiveResourceName, const wstring& resourceType,
                                                const wstring& descriptorEntry, bool cacheNow);
    bool loadTextureResourceFromZipFile(const wstring& archivePath, const wstring& descriptorEntry, bool cacheNow);
    bool loadTextureResourceFromMemoryZipFile(const void* archive, std::size_t length,
                                              const wstring& descriptorEntry, bool cacheNow);

    // Narrow forms: convert every text argument, call the wide form.
    bool loadTextureFromZipFile(const std::string& archivePath, const std::string& entryName,
                                const std::string& name, TEXTURE::FILTER filter, float priority,
                                SRS_MEMORY_MANAGEMENT mode, bool cacheNow);
    bool loadTextureFromZipFileInMemory(const void* archive, std::size_t length, const std::string& entryName,
                                        const std::string& name, TEXTURE::FILTER filter, float priority,
                                        SRS_MEMORY_MANAGEMENT mode, bool cacheNow, bool flip);
    bool loadTextureResourceFromFile(const std::string& descriptorPath, bool cacheNow);
    bool loadTextureResourceFromResourceFile(const std::string& resourceName, const std::string& resourceType,
                                             bool cacheNow);
    bool loadTextureResourceFromResourceFileZip(const std::string& archiveResourceName,
                                                const std::string& resourceType, const std::string& descriptorEntry,
                                                bool cacheNow);
    bool loadTextureResourceFromZipFile(const std::string& archivePath, const std::string& descriptorEntry,
                                        bool cacheNow);
    bool loadTextureResourceFromMemoryZipFile(const void* archive, std::size_t length,
                                              const std::string& descriptorEntry, bool cacheNow);
    bool loadEmptyTexture(unsigned width, unsigned height, unsigned layers, const std::string& name,
                          TEXTURE::FILTER filter, float priority, SRS_MEMORY_MANAGEMENT mode);
    bool loadTextureFromFile(const std::string& path, const std::string& name, TEXTURE::FILTER filter,
                             float priority, SRS_MEMORY_MANAGEMENT mode, bool cacheNow);
    bool loadTextureFromFileInMemory(const void*& data, std::size_t length, IO::ioTexture::FORMAT_TYPE format,
                                     const std::string& name, TEXTURE::FILTER filter, float priority,
                                     SRS_MEMORY_MANAGEMENT mode, bool cacheNow);
    bool loadTextureFromResource(const std::string& resourceName, const std::string& resourceType,
                                 const std::string& textureName, IO::ioTexture::FORMAT_TYPE format,
                                 TEXTURE::FILTER filter, float priority, SRS_MEMORY_MANAGEMENT mode, bool cacheNow);

    // The texture stored under `name`, or an empty pointer.
    textureResource findTexture(const wstring& name) const;

    // Folder that relative texture paths are resolved against (empty: the
    // working folder).
    wstring baseFolder;

private:
    // Reads the bytes a descriptor's File names.
    using fetchFunction = bool (*)(const void* context, const wstring& file, std::vector<std::uint8_t>& out);
    bool loadDescriptor(const std::vector<std::uint8_t>& descriptor, fetchFunction fetch, const void* context,
                        bool cacheNow, const char* method);
    bool store(TEXTURE::texture* loaded, const wstring& name, TEXTURE::FILTER filter, float priority,
               SRS_MEMORY_MANAGEMENT mode, bool cacheNow, const char* method);
};

class fontStorage : public mtResourceStorage<SYSTEM::sharedPointer<fontServer>> {
public:
    using entryType = SYSTEM::sharedPointer<fontServer>;
    using base = mtResourceStorage<entryType>;
    fontStorage() = default;
    explicit fontStorage(RENDERING::renderer* r) : base(r) {}
    fontStorage(const fontStorage&) = default;
    fontStorage& operator=(const fontStorage&) = default;
    ~fontStorage() override;

    // Loads the font file at `path` at `pixelHeight` under `name`; false
    // (nothing stored) when the file is missing or no font, or the name is
    // empty or taken.
    bool loadFontFromFile(const wstring& path, const wstring& name, unsigned pixelHeight);
    bool loadFontFromFile(const std::string& path, const std::string& name, unsigned pixelHeight);
    fontResource findFont(const wstring& name) const;
};

class renderTargetStorage : public mtResourceStorage<SYSTEM::sharedPointer<renderTargetServer>> {
public:
    using entryType = SYSTEM::sharedPointer<renderTargetServer>;
    using base = mtResourceStorage<entryType>;
    renderTargetStorage() = default;
    renderTargetStorage(RENDERING::renderer* r, textureStorage* textures) : base(r), textures_(textures) {}
    renderTargetStorage(const renderTargetStorage&) = default;
    renderTargetStorage& operator=(const renderTargetStorage&) = default;
    ~renderTargetStorage() override;

    // A render target `name` drawing into a new width x height texture
    // stored as `textureName` in the texture storage; false when a name is
    // taken, a size is 0 or there is no texture storage.
    bool addRenderTargetOnTexture(const wstring& name, unsigned width, unsigned height, const wstring& textureName,
                                  TEXTURE::FILTER filter, float priority);
    bool addRenderTargetOnTexture(const std::string& name, unsigned width, unsigned height,
                                  const std::string& textureName, TEXTURE::FILTER filter, float priority);
    textureStorage* getTextureStorage() const { return textures_; }

private:
    textureStorage* textures_ = nullptr;
};

} // namespace NUX::CORE
