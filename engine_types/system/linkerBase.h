// The master/slave link graph beneath every observable field, scene node,
// widget and XML node. A slave follows its masters: a field slave takes the
// value of a field master of the same type when it changes. Links are kept on
// both sides and dropped when either node is destroyed. Observers (computed
// fields, conditions) are told when a node changes or goes away.
// mtLinker is the thread-safe kind: its lists are guarded by its own mutex.
#pragma once

#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

namespace NUX::SYSTEM {

struct dummyLinkerType {};

template <typename D>
class linkerBase;

// Receives change and destruction notices of the nodes it observes.
class linkObserver {
public:
    virtual void observedChanged(const void* node) = 0;
    virtual void observedDestroyed(const void* node) = 0;

protected:
    ~linkObserver() = default;
};

template <typename D>
class linkerBase {
public:
    using link = linkerBase<D>;
    using linkList = std::vector<link*>;

    linkerBase() = default;
    // Links and observers belong to one node: a copy starts unlinked.
    linkerBase(const linkerBase&) {}
    linkerBase& operator=(const linkerBase&) { return *this; }
    virtual ~linkerBase();

protected:
    // Leaves every master; with `withSlaves` also lets every slave go.
    virtual void disconnect(bool withSlaves);

public:
    // Breaks the link to `other` as a master of this node and, with
    // `bothWays`, as a slave too.
    virtual void disconnect(link* other, bool bothWays);
    virtual void disconnect(link* other);
    // Leaves every master (detaches the node from its parents).
    virtual void disconnect();
    virtual void disconnectFromAllMaster();
    // Makes this node a slave of `master` (last in its slave list). With
    // `update`, this node takes over the master's state at once (a field its
    // value). Returns `master`, or null when the link would be a loop, the
    // master is null or this node, or the link exists already.
    virtual link* connect(link* master, bool update);
    // Becomes a slave of every master of `other`.
    virtual void connectToMasterOf(const link& other);
    // As connect, placed before / after `sibling` in the master's slaves.
    virtual link* connectBefore(link* master, link* sibling, bool update);
    virtual link* connectAfter(link* master, link* sibling, bool update);
    virtual bool isConnected() const;
    virtual bool isLeaf() const;
    virtual const link* getFrontMaster() const;
    virtual link* getFrontMaster();
    virtual const link* getBackMaster() const;
    virtual link* getBackMaster();
    virtual const link* getFrontSlave() const;
    virtual link* getFrontSlave();
    virtual const link* getBackSlave() const;
    virtual link* getBackSlave();
    virtual link* getSlaveAtIndex(int index);
    virtual const link* getSlaveAtIndex(int index) const;
    virtual link* getMasterAtIndex(int index);
    virtual const link* getMasterAtIndex(int index) const;
    virtual int getIndexOfSlave(link* slave) const;
    virtual int getIndexOfMaster(link* master) const;
    virtual int getSlavesCount() const;
    virtual int getMastersCount() const;
    virtual void disconnectSlaves();

protected:
    // True when `master` is a direct master; `where` receives its position.
    virtual bool isConnectTo(link* master, typename linkList::iterator& where);

public:
    virtual bool isConnectTo(link* master);
    // True when `ancestor` is a direct or indirect master of this node.
    virtual bool isChildOf(link* ancestor);
    virtual bool addSlave(link* slave);
    virtual bool addSlaveBefore(link* slave, link* sibling);
    virtual bool addSlaveAfter(link* slave, link* sibling);

protected:
    // The root reached by following front masters.
    virtual const link* getMasterFrontFirst() const;
    virtual void clearSlaves();
    virtual void clearMasters();
    virtual link* connectTo(link* master, bool update);
    virtual link* connectToBefore(link* master, link* sibling, bool update);
    virtual link* connectToAfter(link* master, link* sibling, bool update);
    virtual void removeSlave(link* slave);

public:
    // ---- engine internals, behind the link operations
    void addObserver(linkObserver* observer);
    void removeObserver(linkObserver* observer);

    // A master hands its state to a slave: a field offers its value, a slave
    // field of the same value type takes it. Other nodes ignore both.
    virtual void receiveMasterValue(const std::type_info& type, const void* value);
    virtual void sendValueTo(link* slave);

protected:
    // The node's own lock, null for the plain kind.
    virtual std::recursive_mutex* linkMutex() const { return nullptr; }
    // Tells the observers that this node changed (on the calling thread).
    void notifyObservers();
    // Takes every link and observer down; idempotent. Derived destructors
    // call it while their own members still exist.
    void detachAll();
    // Slaves and masters at this moment (copies, safe to walk while the
    // graph changes).
    linkList slavesSnapshot() const;
    linkList mastersSnapshot() const;

private:
    static bool linkPair(link* master, link* slave, link* sibling, bool after);
    static bool unlinkPair(link* master, link* slave);
    link* insertAsSlave(link* master, link* sibling, bool after, bool update);

    linkList masters_;
    linkList slaves_;
    std::unique_ptr<std::vector<linkObserver*>> observers_;
    int notifyDepth_ = 0;
};

// Thread-safe link node: every list operation takes the node's mutex.
template <typename D>
class mtLinker : public linkerBase<D> {
public:
    using link = linkerBase<D>;
    mtLinker() = default;
    mtLinker(const mtLinker& other) : link(other) {}
    mtLinker& operator=(const mtLinker& other)
    {
        link::operator=(other);
        return *this;
    }
    ~mtLinker() override;

protected:
    bool addSlave(link* slave) override { return link::addSlave(slave); }
    bool addSlaveBefore(link* slave, link* sibling) override { return link::addSlaveBefore(slave, sibling); }
    bool addSlaveAfter(link* slave, link* sibling) override { return link::addSlaveAfter(slave, sibling); }
    std::recursive_mutex* linkMutex() const override { return &mutex_; }

private:
    mutable std::recursive_mutex mutex_;
};

extern template class linkerBase<dummyLinkerType>;
extern template class mtLinker<dummyLinkerType>;

} // namespace NUX::SYSTEM
