/*
 * Fills the texture, font and render-target storages with named resources built from files,
 * memory, zip archives or embedded resources. The texture loaders build a new texture and end in
 * store, which sets filter and priority and adds it under its name. loadDescriptor does this for a
 * whole XML list, reading images through one of three fetch callbacks and taking back what it
 * added when an item fails. Names must be non-empty and free, else the call prints a message and
 * returns false. The std::string overloads convert their text and forward. Render targets need a
 * texture storage, since their texture is created there.
 */
#include "engine_types/scene/resourceStorage.h"

#include "engine_types/io/xmlNode.h"
#include "engine_types/scene/renderTarget.h"
#include "platform/os/osPath.h"
#include "platform/os/osResource.h"
#include "platform/os/osText.h"

#include <cmath>
#include <cstdio>
#include <charconv>
#include <filesystem>
#include <span>

namespace NUX::CORE {

textureStorage::~textureStorage() = default;
fontStorage::~fontStorage() = default;
renderTargetStorage::~renderTargetStorage() = default;

// Common last step of the texture loaders. It takes over the raw pointer: the handle made from it
// holds the texture from here on, so callers must not delete it afterwards, even when this returns
// false. The method argument only names the caller in the printed message.
bool textureStorage::store(TEXTURE::texture* loaded, const wstring& name, TEXTURE::FILTER filter, float priority,
                           SRS_MEMORY_MANAGEMENT mode, bool cacheNow, const char* method)
{
    textureResource resource(loaded);
    // Filter and priority are set before addResource, so they are already in place if cacheNow
    // makes it cache the texture at once.
    resource->setFilter(filter);
    resource->setPriority(priority);
    if (!addResource(name, resource, mode, cacheNow)) {
        std::printf("textureStorage::%s: name \"%s\" is empty or taken\n", method, OS::toUtf8(name).c_str());
        return false;
    }
    return true;
}

// Builds a texture of blank layers, all of one size. The name is not checked up front as in the
// file loaders; store refuses an empty or taken one after the layers are built.
bool textureStorage::loadEmptyTexture(unsigned width, unsigned height, unsigned layers, const wstring& name,
                                      TEXTURE::FILTER filter, float priority, SRS_MEMORY_MANAGEMENT mode)
{
    // Accepts 1 to maxImageSide for each side and 1 to 64 layers. A negative int passed by a
    // caller arrives as a huge unsigned value and fails the upper bound too. The limits are tested
    // before anything is allocated.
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
        // Four bytes per pixel, all zero, so the image starts as transparent black; 256 x 128
        // gives 131072 bytes. Widening width to size_t first keeps the product from being computed
        // in 32 bits.
        layer.rgba.assign(std::size_t(width) * height * 4, 0);
        t->addLayer(std::move(layer));
    }
    // cacheNow is false here, so an empty texture is not cached while it is being added.
    return store(t, name, filter, priority, mode, false, "loadEmptyTexture");
}

bool textureStorage::loadTextureFromFile(const wstring& path, const wstring& name, TEXTURE::FILTER filter,
                                         float priority, SRS_MEMORY_MANAGEMENT mode, bool cacheNow)
{
    // The name is tested before the file is read, so a duplicate costs no decoding. store makes
    // the same demand again through addResource.
    if (name.empty() || isValid(name)) {
        std::printf("textureStorage::loadTextureFromFile: name \"%s\" is empty or taken\n",
                    OS::toUtf8(name).c_str());
        return false;
    }
    wstring resolved = path;
    // Only a relative path gets the base folder: with baseFolder "data", "ui/a.png" becomes
    // "data/ui/a.png", while an absolute path or an empty baseFolder leaves the path as given.
    if (!baseFolder.empty() && !OS::toFsPath(path).is_absolute())
        resolved = baseFolder + u"/" + path;
    auto* t = new TEXTURE::texture();
    if (!IO::ioTexture::loadTextureFromFile(resolved, *t, false)) {
        // Until store is called nothing else owns the texture, so a failed load has to free it
        // here. The other loaders follow the same pattern.
        delete t;
        return false;
    }
    return store(t, name, filter, priority, mode, cacheNow, "loadTextureFromFile");
}

// Decodes an image file already held in memory. data is a reference to the caller's pointer, so
// the caller has to pass a pointer variable of exactly that type and not a temporary.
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
    // Bytes in memory have no path, so the storage name serves as the texture's file name.
    t->setFilename(name);
    return store(t, name, filter, priority, mode, cacheNow, "loadTextureFromFileInMemory");
}

// Loads an image embedded in the program. The resource is found by name and type, while
// textureName is the key in this storage; the two names are independent, and the resource name is
// kept as the texture's file name.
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
    t->setFilename(resourceName);
    return store(t, textureName, filter, priority, mode, cacheNow, "loadTextureFromResource");
}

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
    return loadTextureFromResource(n, type, t, format, filter, priority, mode, cacheNow);
}

// Loads one image out of an archive held in memory. entryName selects the file inside the archive
// and name is the key in this storage. This is the only loader here that lets the caller choose
// flip; the others that decode an image pass false.
bool textureStorage::loadTextureFromZipFileInMemory(const void* archive, std::size_t length, const wstring& entryName,
                                                    const wstring& name, TEXTURE::FILTER filter, float priority,
                                                    SRS_MEMORY_MANAGEMENT mode, bool cacheNow, bool flip)
{
    if (name.empty() || isValid(name)) {
        std::printf("textureStorage::loadTextureFromZipFileInMemory: name \"%s\" is empty or taken\n",
                    OS::toUtf8(name).c_str());
        return false;
    }
    auto* t = new TEXTURE::texture();
    if (!IO::ioTexture::loadTextureFromZipFileInMemory(archive, length, entryName, *t, flip)) {
        delete t;
        return false;
    }
    return store(t, name, filter, priority, mode, cacheNow, "loadTextureFromZipFileInMemory");
}

// Reads the whole archive into memory and hands it to the in-memory variant. The buffer lives
// until that call returns, and the name is checked there, so a taken name is noticed only after
// the file has been read.
bool textureStorage::loadTextureFromZipFile(const wstring& archivePath, const wstring& entryName, const wstring& name,
                                            TEXTURE::FILTER filter, float priority, SRS_MEMORY_MANAGEMENT mode,
                                            bool cacheNow)
{
    std::vector<std::uint8_t> archive;
    if (!IO::ioTexture::readFileBytes(archivePath, archive)) {
        std::printf("textureStorage::loadTextureFromZipFile: cannot read \"%s\"\n", OS::toUtf8(archivePath).c_str());
        return false;
    }
    return loadTextureFromZipFileInMemory(archive.data(), archive.size(), entryName, name, filter, priority, mode,
                                          cacheNow, false);
}

namespace {

// A finite number and nothing else ("nan" and "inf" are no values here).
bool parseNumber(const wstring& text, double& out)
{
    const std::string s = OS::toUtf8(text);
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Context for fetchFromZip. It only points at the archive bytes, so they must stay valid for as
// long as the fetching goes on.
struct zipSource {
    const void* data;
    std::size_t size;
};

// One of the three callbacks loadDescriptor reads images with. context is untyped, so each
// callback must be paired with the type it casts to: zipSource here, a filesystem path for
// fetchFromFolder, a wstring with the resource type for fetchFromResources. A wrong pairing
// compiles but reads garbage.
bool fetchFromZip(const void* context, const wstring& file, std::vector<std::uint8_t>& out)
{
    const auto* z = static_cast<const zipSource*>(context);
    return IO::ioTexture::readZipEntry(z->data, z->size, file, out);
}

// Resolves relative names against the descriptor's folder: with folder "skins", "a.png" is read
// from "skins/a.png". An absolute name is read as it stands.
bool fetchFromFolder(const void* context, const wstring& file, std::vector<std::uint8_t>& out)
{
    const auto* folder = static_cast<const std::filesystem::path*>(context);
    const std::filesystem::path p = OS::toFsPath(file);
    if (p.is_absolute())
        return IO::ioTexture::readFileBytes(file, out);
    return IO::ioTexture::readFileBytes(IO::toUtf16((*folder / p).string()), out);
}

bool fetchFromResources(const void* context, const wstring& file, std::vector<std::uint8_t>& out)
{
    const auto* type = static_cast<const wstring*>(context);
    const auto bytes = OS::findResource(OS::toUtf8(file), OS::toUtf8(*type));
    // An empty result counts as not found, so a resource of zero length is reported as missing
    // too.
    if (bytes.empty())
        return false;
    const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data());
    out.assign(first, first + bytes.size());
    return true;
}

} // namespace

// Loads the images listed in a descriptor, all or nothing. It walks the root's children in order
// and for each one reads the attributes, fetches the bytes, decodes them and stores the texture;
// the first failure removes the textures added by this call. A root without TEXTURE elements is a
// success that loads nothing.
bool textureStorage::loadDescriptor(const std::vector<std::uint8_t>& descriptor, fetchFunction fetch,
                                    const void* context, bool cacheNow, const char* method)
{
    IO::XML::xmlDocument doc;
    if (descriptor.empty() || !doc.readFrom(reinterpret_cast<const char*>(descriptor.data()), descriptor.size())) {
        std::printf("textureStorage::%s: the descriptor is not readable XML\n", method);
        return false;
    }
    const IO::XML::xmlElement* root = doc.getRootElement();
    double version = 0;
    // The version is compared as a number, so "1" and "1.0" both pass, while "1.1" or text that is
    // not a number is refused.
    if (root == nullptr || root->getValue() != "TEXTURE_RESOURCES" ||
        !parseNumber(wstring(root->getAttributeValueW(std::string("Version"))), version) || version != 1.0) {
        std::printf("textureStorage::%s: not a version 1 TEXTURE_RESOURCES descriptor\n", method);
        return false;
    }
    // Names stored by this call, and no others, so that undoing it cannot touch entries that were
    // in the storage before.
    std::vector<wstring> added;
    // Undoes the call and returns false, so that each error below can be written as one return
    // statement. It captures added by reference and therefore sees the names collected up to the
    // moment of failure.
    auto fail = [&](const std::string& why) {
        for (const wstring& n : added)
            erase(n);
        std::printf("textureStorage::%s: %s; nothing loaded\n", method, why.c_str());
        return false;
    };
    for (int i = 0; i < root->getSlavesCount(); ++i) {
        const auto* e = dynamic_cast<const IO::XML::xmlElement*>(root->getSlaveAtIndex(i));
        // Children that are not elements, or are elements of another name, are skipped and do not
        // count as errors.
        if (e == nullptr || e->getValue() != "TEXTURE")
            continue;
        const wstring name(e->getAttributeValueW(std::string("Name")));
        const wstring file(e->getAttributeValueW(std::string("File")));
        if (name.empty() || file.empty())
            return fail("a TEXTURE without Name or File");
        // Defaults for the optional attributes. Both are doubles because parseNumber writes a
        // double; they are converted only when the texture is stored.
        double filter = TEXTURE::FILTER_MIPMAP, priority = 1.0;
        // An absent Filter keeps the default, but a present one must be a whole number from 0 to
        // 2: "2" passes, "3" fails the range and "1.5" differs from its floor. This check is what
        // makes the later cast to TEXTURE::FILTER valid.
        if (e->isAttribute(std::string("Filter")) &&
            (!parseNumber(wstring(e->getAttributeValueW(std::string("Filter"))), filter) || filter < 0 || filter > 2 ||
             filter != std::floor(filter)))
            return fail("bad Filter of \"" + OS::toUtf8(name) + "\"");
        // Priority may be any finite number; no range is enforced here.
        if (e->isAttribute(std::string("Priority")) &&
            !parseNumber(wstring(e->getAttributeValueW(std::string("Priority"))), priority))
            return fail("bad Priority of \"" + OS::toUtf8(name) + "\"");
        std::vector<std::uint8_t> bytes;
        if (!fetch(context, file, bytes))
            return fail("cannot read \"" + OS::toUtf8(file) + "\"");
        auto* t = new TEXTURE::texture();
        // The format is passed as unknown because the descriptor states none.
        if (!IO::ioTexture::loadTextureFromMemory(bytes.data(), bytes.size(), IO::ioTexture::FORMAT_UNKNOWN, *t,
                                                  false)) {
            delete t;
            return fail("\"" + OS::toUtf8(file) + "\" is not a readable image");
        }
        t->setFilename(file);
        // With two elements named "a", the second store fails and fail erases the first, so
        // neither stays. If "a" was in the storage before the call, it is not in added and
        // survives.
        if (!store(t, name, TEXTURE::FILTER(filter), float(priority), textureServer::SRS_KEEP, cacheNow, method))
            return fail("name \"" + OS::toUtf8(name) + "\" taken");
        // Recorded only after store succeeded. Adding the name earlier would make fail erase an
        // older entry that merely shares the refused name.
        added.push_back(name);
    }
    return true;
}

bool textureStorage::loadTextureResourceFromFile(const wstring& descriptorPath, bool cacheNow)
{
    std::vector<std::uint8_t> descriptor;
    if (!IO::ioTexture::readFileBytes(descriptorPath, descriptor)) {
        std::printf("textureStorage::loadTextureResourceFromFile: cannot read \"%s\"\n",
                    OS::toUtf8(descriptorPath).c_str());
        return false;
    }
    // Image names are relative to the descriptor, not to baseFolder. For "skins/list.xml" the
    // folder is "skins"; for a bare "list.xml" it is empty and the images are looked up in the
    // current directory. The callback gets the address of this local, which outlives the call.
    const std::filesystem::path folder = OS::toFsPath(descriptorPath).parent_path();
    return loadDescriptor(descriptor, &fetchFromFolder, &folder, cacheNow, "loadTextureResourceFromFile");
}

bool textureStorage::loadTextureResourceFromResourceFile(const wstring& resourceName, const wstring& resourceType,
                                                         bool cacheNow)
{
    std::vector<std::uint8_t> descriptor;
    // The descriptor is read with the same callback as its images, so they must all be embedded
    // under the same resource type.
    if (!fetchFromResources(&resourceType, resourceName, descriptor)) {
        std::printf("textureStorage::loadTextureResourceFromResourceFile: no resource \"%s\"\n",
                    OS::toUtf8(resourceName).c_str());
        return false;
    }
    return loadDescriptor(descriptor, &fetchFromResources, &resourceType, cacheNow,
                          "loadTextureResourceFromResourceFile");
}

// Descriptor and images come from the same archive. The File attribute is passed as the entry name
// unchanged, so it has to be the name within the archive even when the descriptor lies in a
// subfolder. The archive is not copied and must stay valid until the call returns.
bool textureStorage::loadTextureResourceFromMemoryZipFile(const void* archive, std::size_t length,
                                                          const wstring& descriptorEntry, bool cacheNow)
{
    const zipSource zip{archive, length};
    std::vector<std::uint8_t> descriptor;
    if (!fetchFromZip(&zip, descriptorEntry, descriptor)) {
        std::printf("textureStorage::loadTextureResourceFromMemoryZipFile: no entry \"%s\"\n",
                    OS::toUtf8(descriptorEntry).c_str());
        return false;
    }
    return loadDescriptor(descriptor, &fetchFromZip, &zip, cacheNow, "loadTextureResourceFromMemoryZipFile");
}

// Two lookups are chained: the archive is found as an embedded resource, then descriptorEntry is
// looked up inside it. The archive bytes are used where they are, without a copy into a vector.
bool textureStorage::loadTextureResourceFromResourceFileZip(const wstring& archiveResourceName,
                                                            const wstring& resourceType,
                                                            const wstring& descriptorEntry, bool cacheNow)
{
    const auto bytes = OS::findResource(OS::toUtf8(archiveResourceName), OS::toUtf8(resourceType));
    if (bytes.empty()) {
        std::printf("textureStorage::loadTextureResourceFromResourceFileZip: no resource \"%s\"\n",
                    OS::toUtf8(archiveResourceName).c_str());
        return false;
    }
    return loadTextureResourceFromMemoryZipFile(bytes.data(), bytes.size(), descriptorEntry, cacheNow);
}

bool textureStorage::loadTextureResourceFromZipFile(const wstring& archivePath, const wstring& descriptorEntry,
                                                    bool cacheNow)
{
    std::vector<std::uint8_t> archive;
    if (!IO::ioTexture::readFileBytes(archivePath, archive)) {
        std::printf("textureStorage::loadTextureResourceFromZipFile: cannot read \"%s\"\n",
                    OS::toUtf8(archivePath).c_str());
        return false;
    }
    // The archive buffer is a local, which is enough because the images are decoded before this
    // call returns.
    return loadTextureResourceFromMemoryZipFile(archive.data(), archive.size(), descriptorEntry, cacheNow);
}

bool textureStorage::loadTextureFromZipFile(const std::string& archivePath, const std::string& entryName,
                                            const std::string& name, TEXTURE::FILTER filter, float priority,
                                            SRS_MEMORY_MANAGEMENT mode, bool cacheNow)
{
    const wstring n = IO::toUtf16(name), e = IO::toUtf16(entryName);
    return loadTextureFromZipFile(IO::toUtf16(archivePath), e, n, filter, priority, mode, cacheNow);
}

bool textureStorage::loadTextureFromZipFileInMemory(const void* archive, std::size_t length,
                                                    const std::string& entryName, const std::string& name,
                                                    TEXTURE::FILTER filter, float priority,
                                                    SRS_MEMORY_MANAGEMENT mode, bool cacheNow, bool flip)
{
    const wstring n = IO::toUtf16(name);
    return loadTextureFromZipFileInMemory(archive, length, IO::toUtf16(entryName), n, filter, priority, mode,
                                          cacheNow, flip);
}

bool textureStorage::loadTextureResourceFromFile(const std::string& descriptorPath, bool cacheNow)
{
    return loadTextureResourceFromFile(IO::toUtf16(descriptorPath), cacheNow);
}

bool textureStorage::loadTextureResourceFromResourceFile(const std::string& resourceName,
                                                         const std::string& resourceType, bool cacheNow)
{
    const wstring t = IO::toUtf16(resourceType);
    return loadTextureResourceFromResourceFile(IO::toUtf16(resourceName), t, cacheNow);
}

bool textureStorage::loadTextureResourceFromResourceFileZip(const std::string& archiveResourceName,
                                                            const std::string& resourceType,
                                                            const std::string& descriptorEntry, bool cacheNow)
{
    const wstring d = IO::toUtf16(descriptorEntry), t = IO::toUtf16(resourceType);
    return loadTextureResourceFromResourceFileZip(IO::toUtf16(archiveResourceName), t, d, cacheNow);
}

bool textureStorage::loadTextureResourceFromZipFile(const std::string& archivePath,
                                                    const std::string& descriptorEntry, bool cacheNow)
{
    const wstring d = IO::toUtf16(descriptorEntry);
    return loadTextureResourceFromZipFile(IO::toUtf16(archivePath), d, cacheNow);
}

bool textureStorage::loadTextureResourceFromMemoryZipFile(const void* archive, std::size_t length,
                                                          const std::string& descriptorEntry, bool cacheNow)
{
    return loadTextureResourceFromMemoryZipFile(archive, length, IO::toUtf16(descriptorEntry), cacheNow);
}

// Returns a default-constructed handle when no entry has this name, so callers should test the
// result before using it.
textureResource textureStorage::findTexture(const wstring& name) const
{
    entryType entry = getEntry(name);
    return entry.isNull() ? textureResource() : entry->getSharedResource();
}

// Loads a font at one fixed pixel height. The same file at two heights therefore needs two names,
// for example one for 14 and one for 20 pixels.
bool fontStorage::loadFontFromFile(const wstring& path, const wstring& name, unsigned pixelHeight)
{
    if (name.empty() || isValid(name)) {
        std::printf("fontStorage::loadFontFromFile: name \"%s\" is empty or taken\n", OS::toUtf8(name).c_str());
        return false;
    }
    // The handle holds the font from the start, so the early return after a failed load needs no
    // delete, unlike the raw pointers in the texture loaders.
    fontResource f(new GUI::font());
    if (!f->load(path, pixelHeight))
        return false;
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

// Creates two entries that belong together: an empty texture in the texture storage and a target
// that draws into it in this one. Both names must be free, each in its own storage.
bool renderTargetStorage::addRenderTargetOnTexture(const wstring& name, unsigned width, unsigned height,
                                                   const wstring& textureName, TEXTURE::FILTER filter,
                                                   float priority)
{
    // Tested before the texture is created, so that a missing storage or a taken target name
    // leaves no stray texture behind.
    if (textures_ == nullptr || name.empty() || isValid(name)) {
        std::printf("renderTargetStorage::addRenderTargetOnTexture: no texture storage, or name \"%s\" taken\n",
                    OS::toUtf8(name).c_str());
        return false;
    }
    // The target gets a single layer. This call also checks the size and the texture name and
    // prints its own message, so nothing is printed here.
    if (!textures_->loadEmptyTexture(width, height, 1, textureName, filter, priority, textureServer::SRS_KEEP))
        return false;
    auto* target = new RENDERING::renderTargetOnTexture(width, height);
    // The lookup can be dereferenced without a test because the texture was stored under this name
    // just above.
    textures_->findTexture(textureName)->setIsRenderTargetOutFlag(true);
    // The storage has to be set before connecting, since a resource instance without a storage
    // refuses to connect.
    target->target.setResourceStorage(textures_);
    target->target.connectToResourceStorage(textureName);
    renderTargetResource resource(target);
    if (!addResource(name, resource, renderTargetServer::SRS_KEEP, false)) {
        // Reached when the target could not be added; the texture made for it above is erased as
        // well.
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
