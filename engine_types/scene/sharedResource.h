// Shared resources: a resource (texture, font, render target ...) is held by
// one server in its storage and reached by many clients. A client connects
// to the server as a link-graph slave and receives the server's resource on
// connection; each holds a shared pointer, so the resource lives while any of
// them holds it.
#pragma once

#include "engine_types/system/delegate.h"
#include "engine_types/system/linkerBase.h"
#include "engine_types/system/sharedPointer.h"

#include <cstdint>

namespace NUX::CORE {

template <typename T>
class sharedResource : public SYSTEM::mtLinker<SYSTEM::dummyLinkerType> {
public:
    using link = SYSTEM::linkerBase<SYSTEM::dummyLinkerType>;

    sharedResource() = default;
    explicit sharedResource(const T& resource) : resource_(resource) {}
    sharedResource(const sharedResource&) = default;
    sharedResource& operator=(const sharedResource&) = default;
    ~sharedResource() override { this->detachAll(); }

    virtual bool isNull() const { return resource_.isNull(); }
    virtual bool operator==(const T& other) const { return resource_ == other; }
    virtual bool operator==(const sharedResource& other) const { return resource_ == other.resource_; }
    virtual const T& getSharedResource() const { return resource_; }
    virtual T& getSharedResource() { return resource_; }

protected:
    T resource_;
};

template <typename T>
class sharedResourceClient;

template <typename T>
class sharedResourceServer : public sharedResource<T> {
public:
    using link = typename sharedResource<T>::link;
    // KEEP: the resource stays loaded while the server exists.
    // RELEASE_WHEN_UNUSED: the server drops its resource (discarded first)
    // when its last client disconnects.
    enum SRS_MEMORY_MANAGEMENT : std::uint32_t { SRS_KEEP = 0, SRS_RELEASE_WHEN_UNUSED = 1 };

    sharedResourceServer() = default;
    sharedResourceServer(const T& resource, SRS_MEMORY_MANAGEMENT mode)
        : sharedResource<T>(resource), mode_(mode)
    {
    }
    sharedResourceServer(const sharedResourceServer&) = default;
    sharedResourceServer& operator=(const sharedResourceServer&) = default;
    ~sharedResourceServer() override { this->detachAll(); }

    const T& getSharedResource() const override { return this->resource_; }
    T& getSharedResource() override { return this->resource_; }

    SRS_MEMORY_MANAGEMENT getMemoryManagement() const { return SRS_MEMORY_MANAGEMENT(mode_); }
    // Puts `resource` in place of the current one and hands it to every
    // connected client; the replaced one is kept as the previous resource.
    void replace(const T& resource)
    {
        previous_ = this->resource_;
        this->resource_ = resource;
        for (link* slave : this->slavesSnapshot())
            sendValueTo(slave);
    }
    const T& getPrevious() const { return previous_; }

    // Hands the resource to a connecting client.
    void sendValueTo(link* slave) override;

    // With RELEASE_WHEN_UNUSED and no client left, discards and drops the
    // resource. Clients call it after they disconnect.
    void releaseIfUnused()
    {
        if (mode_ == SRS_RELEASE_WHEN_UNUSED && this->getSlavesCount() == 0 && !this->resource_.isNull()) {
            this->resource_->discard();
            this->resource_.release();
        }
    }

protected:
    void removeSlave(link* slave) override
    {
        sharedResource<T>::removeSlave(slave);
        releaseIfUnused();
    }

    T previous_;
    std::uint32_t mode_ = SRS_KEEP;
};

template <typename T>
class sharedResourceClient : public sharedResource<T> {
public:
    sharedResourceClient() = default;
    sharedResourceClient(const sharedResourceClient&) = default;
    sharedResourceClient& operator=(const sharedResourceClient&) = default;
    ~sharedResourceClient() override { this->detachAll(); }

    const T& getSharedResource() const override { return this->resource_; }
    T& getSharedResource() override { return this->resource_; }

    // Takes the server's resource and invokes the change delegate.
    void receive(const T& resource)
    {
        this->resource_ = resource;
        if (onChange)
            onChange->invoke();
    }
    void drop() { this->resource_.release(); }

    // Invoked (without argument) when the client receives a resource.
    SYSTEM::sharedPointer<SYSTEM::delegate> onChange;
};

template <typename T>
void sharedResourceServer<T>::sendValueTo(link* slave)
{
    if (auto* client = dynamic_cast<sharedResourceClient<T>*>(slave))
        client->receive(this->resource_);
}

} // namespace NUX::CORE
