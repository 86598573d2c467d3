/*
 * Keeps a graph in which a link is stored twice, in the master's slave list and in the slave's
 * master list, and delivers notices to observers. Both lists are changed only by linkPair and
 * unlinkPair, which hold the mutexes of both nodes meanwhile. Connecting goes from connectTo and
 * its variants through insertAsSlave and the addSlave methods, which refuse loops, down to
 * linkPair. Bulk removal and the search for ancestors walk copies of the lists, and observers are
 * called without the node's lock being taken for the call.
 */
#include "engine_types/system/linkerBase.h"

#include <algorithm>

namespace NUX::SYSTEM {

namespace {

// Locks one or two node mutexes (either may be null) without lock-order
// deadlocks.
class pairLock {
public:
    // When both arguments are the same mutex, b_ becomes null, so it is locked once and unlocked
    // once.
    pairLock(std::recursive_mutex* a, std::recursive_mutex* b) : a_(a), b_(b == a ? nullptr : b)
    {
        // std::lock takes the two without a fixed order, so two threads that link the same pair in
        // opposite roles cannot block each other for good.
        if (a_ != nullptr && b_ != nullptr)
            std::lock(*a_, *b_);
        else if (a_ != nullptr)
            a_->lock();
        else if (b_ != nullptr)
            b_->lock();
    }
    ~pairLock()
    {
        if (a_ != nullptr)
            a_->unlock();
        if (b_ != nullptr)
            b_->unlock();
    }
    pairLock(const pairLock&) = delete;
    pairLock& operator=(const pairLock&) = delete;

private:
    std::recursive_mutex* a_;
    std::recursive_mutex* b_;
};

// Locks a single node's mutex when it has one.
class nodeLock {
public:
    explicit nodeLock(std::recursive_mutex* m) : m_(m)
    {
        if (m_ != nullptr)
            m_->lock();
    }
    ~nodeLock()
    {
        if (m_ != nullptr)
            m_->unlock();
    }
    nodeLock(const nodeLock&) = delete;
    nodeLock& operator=(const nodeLock&) = delete;

private:
    std::recursive_mutex* m_;
};

// Maps a negative index or one past the end to null: with two entries, 1 gives the second and 2
// gives null.
template <typename L>
typename L::value_type at(const L& list, int index)
{
    return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(index)] : nullptr;
}

template <typename L, typename P>
int indexOf(const L& list, P item)
{
    auto it = std::find(list.begin(), list.end(), item);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

} // namespace

// By now linkMutex() resolves to the base version and returns null, so this call runs unlocked.
// For an mtLinker the derived destructor has already emptied the lists, and the call returns
// early.
template <typename D>
linkerBase<D>::~linkerBase()
{
    detachAll();
}

// Enters the link in both lists under both locks. `master` and `slave` must not be null; the
// addSlave methods check that. `sibling` affects only the master's list: with slaves [a, b] and
// sibling a, the new slave s gives [a, s, b] when `after` is set and [s, a, b] when not. The
// slave's own master list grows at the end in either case.
template <typename D>
bool linkerBase<D>::linkPair(link* master, link* slave, link* sibling, bool after)
{
    pairLock lock(master->linkMutex(), slave->linkMutex());
    linkList& slaves = master->slaves_;
    if (std::find(slaves.begin(), slaves.end(), slave) != slaves.end())
        return false;
    auto where = slaves.end();
    if (sibling != nullptr) {
        where = std::find(slaves.begin(), slaves.end(), sibling);
        // A sibling that is not a slave of this master refuses the link instead of falling back to
        // the end; neither list has been touched yet.
        if (where == slaves.end())
            return false;
        if (after)
            ++where;
    }
    slaves.insert(where, slave);
    slave->masters_.push_back(master);
    return true;
}

// The master's slave list decides whether a link exists. False means there was nothing to remove,
// which the callers in this class ignore, so breaking a missing link is harmless.
template <typename D>
bool linkerBase<D>::unlinkPair(link* master, link* slave)
{
    if (master == nullptr || slave == nullptr)
        return false;
    pairLock lock(master->linkMutex(), slave->linkMutex());
    auto s = std::find(master->slaves_.begin(), master->slaves_.end(), slave);
    if (s == master->slaves_.end())
        return false;
    master->slaves_.erase(s);
    auto m = std::find(slave->masters_.begin(), slave->masters_.end(), master);
    if (m != slave->masters_.end())
        slave->masters_.erase(m);
    return true;
}

// Common path of all connect variants. It goes through the master's virtual addSlave methods, so a
// class that overrides them takes part in connections started from the slave side too.
template <typename D>
typename linkerBase<D>::link* linkerBase<D>::insertAsSlave(link* master, link* sibling, bool after, bool update)
{
    // If the master is already below this node, the link would close a loop: with A a master of B,
    // connecting A to B finds that B is a child of A and returns null.
    if (master == nullptr || master == this || master->isChildOf(this))
        return nullptr;
    bool linked;
    // Without a sibling the node goes to the end, whatever `after` says.
    if (sibling == nullptr)
        linked = master->addSlave(this);
    else if (after)
        linked = master->addSlaveAfter(this, sibling);
    else
        linked = master->addSlaveBefore(this, sibling);
    if (!linked)
        return nullptr;
    // The value is sent only once the link exists and linkPair has released its locks. A refused
    // or duplicate link returns earlier and sends nothing.
    if (update)
        master->sendValueTo(this);
    return master;
}

template <typename D>
void linkerBase<D>::disconnect(bool withSlaves)
{
    clearMasters();
    if (withSlaves)
        clearSlaves();
}

// The argument order picks the direction: (other, this) drops `other` as a master, (this, other)
// drops it as a slave.
template <typename D>
void linkerBase<D>::disconnect(link* other, bool bothWays)
{
    unlinkPair(other, this);
    if (bothWays)
        unlinkPair(this, other);
}

template <typename D>
void linkerBase<D>::disconnect(link* other)
{
    disconnect(other, true);
}

// Passes false, so the slaves stay attached and the node leaves with everything below it.
template <typename D>
void linkerBase<D>::disconnect()
{
    disconnect(false);
}

template <typename D>
void linkerBase<D>::disconnectFromAllMaster()
{
    clearMasters();
}

template <typename D>
typename linkerBase<D>::link* linkerBase<D>::connect(link* master, bool update)
{
    return connectTo(master, update);
}

template <typename D>
void linkerBase<D>::connectToMasterOf(const link& other)
{
    // Walks a copy because connectTo may change master lists. Each new link also sends its
    // master's state, in list order, so the last master linked is the last to send.
    for (link* master : other.mastersSnapshot())
        connectTo(master, true);
}

template <typename D>
typename linkerBase<D>::link* linkerBase<D>::connectBefore(link* master, link* sibling, bool update)
{
    return connectToBefore(master, sibling, update);
}

template <typename D>
typename linkerBase<D>::link* linkerBase<D>::connectAfter(link* master, link* sibling, bool update)
{
    return connectToAfter(master, sibling, update);
}

template <typename D>
bool linkerBase<D>::isConnected() const
{
    nodeLock lock(linkMutex());
    return !masters_.empty() || !slaves_.empty();
}

template <typename D>
bool linkerBase<D>::isLeaf() const
{
    nodeLock lock(linkMutex());
    return slaves_.empty();
}

// This getter and those that follow hold the lock only while reading the list. The returned
// pointer is not protected afterwards, so the caller must make sure the node stays alive.
template <typename D>
const typename linkerBase<D>::link* linkerBase<D>::getFrontMaster() const
{
    nodeLock lock(linkMutex());
    return masters_.empty() ? nullptr : masters_.front();
}
template <typename D>
typename linkerBase<D>::link* linkerBase<D>::getFrontMaster()
{
    nodeLock lock(linkMutex());
    return masters_.empty() ? nullptr : masters_.front();
}
template <typename D>
const typename linkerBase<D>::link* linkerBase<D>::getBackMaster() const
{
    nodeLock lock(linkMutex());
    return masters_.empty() ? nullptr : masters_.back();
}
template <typename D>
typename linkerBase<D>::link* linkerBase<D>::getBackMaster()
{
    nodeLock lock(linkMutex());
    return masters_.empty() ? nullptr : masters_.back();
}
template <typename D>
const typename linkerBase<D>::link* linkerBase<D>::getFrontSlave() const
{
    nodeLock lock(linkMutex());
    return slaves_.empty() ? nullptr : slaves_.front();
}
template <typename D>
typename linkerBase<D>::link* linkerBase<D>::getFrontSlave()
{
    nodeLock lock(linkMutex());
    return slaves_.empty() ? nullptr : slaves_.front();
}
template <typename D>
const typename linkerBase<D>::link* linkerBase<D>::getBackSlave() const
{
    nodeLock lock(linkMutex());
    return slaves_.empty() ? nullptr : slaves_.back();
}
template <typename D>
typename linkerBase<D>::link* linkerBase<D>::getBackSlave()
{
    nodeLock lock(linkMutex());
    return slaves_.empty() ? nullptr : slaves_.back();
}
template <typename D>
typename linkerBase<D>::link* linkerBase<D>::getSlaveAtIndex(int index)
{
    nodeLock lock(linkMutex());
    return at(slaves_, index);
}
template <typename D>
const typename linkerBase<D>::link* linkerBase<D>::getSlaveAtIndex(int index) const
{
    nodeLock lock(linkMutex());
    return at(slaves_, index);
}
template <typename D>
typename linkerBase<D>::link* linkerBase<D>::getMasterAtIndex(int index)
{
    nodeLock lock(linkMutex());
    return at(masters_, index);
}
template <typename D>
const typename linkerBase<D>::link* linkerBase<D>::getMasterAtIndex(int index) const
{
    nodeLock lock(linkMutex());
    return at(masters_, index);
}
// Gives -1 when the node is not in the list, which getSlaveAtIndex in turn maps to null.
template <typename D>
int linkerBase<D>::getIndexOfSlave(link* slave) const
{
    nodeLock lock(linkMutex());
    return indexOf(slaves_, slave);
}
template <typename D>
int linkerBase<D>::getIndexOfMaster(link* master) const
{
    nodeLock lock(linkMutex());
    return indexOf(masters_, master);
}
template <typename D>
int linkerBase<D>::getSlavesCount() const
{
    nodeLock lock(linkMutex());
    return static_cast<int>(slaves_.size());
}
template <typename D>
int linkerBase<D>::getMastersCount() const
{
    nodeLock lock(linkMutex());
    return static_cast<int>(masters_.size());
}

template <typename D>
void linkerBase<D>::disconnectSlaves()
{
    clearSlaves();
}

// `where` points into masters_ and outlives the lock taken here. Any later change to the master
// list can invalidate it, so use it before linking or unlinking.
template <typename D>
bool linkerBase<D>::isConnectTo(link* master, typename linkList::iterator& where)
{
    nodeLock lock(linkMutex());
    where = std::find(masters_.begin(), masters_.end(), master);
    return where != masters_.end();
}

template <typename D>
bool linkerBase<D>::isConnectTo(link* master)
{
    typename linkList::iterator where;
    return isConnectTo(master, where);
}

// Climbs through the masters and tests each node it reaches. The starting node itself is not
// tested, which is why the callers compare for equality separately.
template <typename D>
bool linkerBase<D>::isChildOf(link* ancestor)
{
    if (ancestor == nullptr)
        return false;
    // Breadth-first over the masters; the graph has no loops (connect refuses
    // them) but the walk stays bounded by the visited list anyway.
    linkList pending = mastersSnapshot();
    linkList visited;
    while (!pending.empty()) {
        // Taking from the back climbs one branch to its top before the next. The order does not
        // affect the answer.
        link* node = pending.back();
        pending.pop_back();
        if (node == ancestor)
            return true;
        // A node can be reached by several paths. If B and C are both masters of this node and A
        // is the master of both, A is queued twice but expanded once.
        if (std::find(visited.begin(), visited.end(), node) != visited.end())
            continue;
        visited.push_back(node);
        linkList more = node->mastersSnapshot();
        pending.insert(pending.end(), more.begin(), more.end());
    }
    return false;
}

// Repeats the loop test of insertAsSlave because it can also be called directly. Here the question
// is reversed: a slave that is already an ancestor of this node is refused.
template <typename D>
bool linkerBase<D>::addSlave(link* slave)
{
    if (slave == nullptr || slave == this || isChildOf(slave))
        return false;
    return linkPair(this, slave, nullptr, true);
}

template <typename D>
bool linkerBase<D>::addSlaveBefore(link* slave, link* sibling)
{
    if (slave == nullptr || slave == this || isChildOf(slave))
        return false;
    return linkPair(this, slave, sibling, false);
}

template <typename D>
bool linkerBase<D>::addSlaveAfter(link* slave, link* sibling)
{
    if (slave == nullptr || slave == this || isChildOf(slave))
        return false;
    return linkPair(this, slave, sibling, true);
}

// Follows only the first master at each step and ignores the others, so a node with several roots
// reports just one. A node without masters returns itself. The walk ends because loops are refused
// when linking.
template <typename D>
const typename linkerBase<D>::link* linkerBase<D>::getMasterFrontFirst() const
{
    const link* node = this;
    for (const link* front = node->getFrontMaster(); front != nullptr; front = node->getFrontMaster())
        node = front;
    return node;
}

template <typename D>
void linkerBase<D>::clearSlaves()
{
    {
        // The lock is confined to this block. Holding it while unlinkPair waits for a second mutex
        // would defeat the deadlock avoidance of std::lock. The early return also saves copying an
        // empty list.
        nodeLock lock(linkMutex());
        if (slaves_.empty())
            return;
    }
    // unlinkPair erases from slaves_, which would invalidate a loop running over the list itself.
    for (link* slave : slavesSnapshot())
        unlinkPair(this, slave);
}

template <typename D>
void linkerBase<D>::clearMasters()
{
    {
        nodeLock lock(linkMutex());
        if (masters_.empty())
            return;
    }
    // As in clearSlaves, the copy keeps the loop valid while unlinkPair shortens masters_.
    for (link* master : mastersSnapshot())
        unlinkPair(master, this);
}

template <typename D>
typename linkerBase<D>::link* linkerBase<D>::connectTo(link* master, bool update)
{
    return insertAsSlave(master, nullptr, true, update);
}

template <typename D>
typename linkerBase<D>::link* linkerBase<D>::connectToBefore(link* master, link* sibling, bool update)
{
    return insertAsSlave(master, sibling, false, update);
}

template <typename D>
typename linkerBase<D>::link* linkerBase<D>::connectToAfter(link* master, link* sibling, bool update)
{
    return insertAsSlave(master, sibling, true, update);
}

template <typename D>
void linkerBase<D>::removeSlave(link* slave)
{
    unlinkPair(this, slave);
}

// The list is created on first use, so an unobserved node carries only a null pointer. Adding an
// observer twice keeps one entry, so one removeObserver call is enough. An observer added during a
// notice goes to the end and is still reached by that walk.
template <typename D>
void linkerBase<D>::addObserver(linkObserver* observer)
{
    if (observer == nullptr)
        return;
    nodeLock lock(linkMutex());
    if (!observers_)
        observers_ = std::make_unique<std::vector<linkObserver*>>();
    if (std::find(observers_->begin(), observers_->end(), observer) == observers_->end())
        observers_->push_back(observer);
}

template <typename D>
void linkerBase<D>::removeObserver(linkObserver* observer)
{
    nodeLock lock(linkMutex());
    if (!observers_)
        return;
    auto it = std::find(observers_->begin(), observers_->end(), observer);
    if (it == observers_->end())
        return;
    // While a notice is being delivered the slot is only emptied, so the
    // walk's positions stay valid.
    if (notifyDepth_ > 0)
        *it = nullptr;
    else
        observers_->erase(it);
}

// Calls the observers without taking the lock for the call, and uses notifyDepth_ to keep list
// positions fixed meanwhile. With [p, q, r], if p removes q during its call, the list becomes [p,
// null, r]; the walk skips the gap, reaches r, and the last step shrinks the list to [p, r].
template <typename D>
void linkerBase<D>::notifyObservers()
{
    {
        nodeLock lock(linkMutex());
        if (!observers_ || observers_->empty())
            return;
        // Raised under the same lock as the test above, so a removal after this point empties its
        // slot instead of shifting the entries.
        ++notifyDepth_;
    }
    for (std::size_t i = 0;; ++i) {
        linkObserver* observer;
        {
            // The size is read again at each step, since a call-back may have lengthened the list.
            nodeLock lock(linkMutex());
            if (i >= observers_->size())
                break;
            observer = (*observers_)[i];
        }
        if (observer != nullptr)
            observer->observedChanged(static_cast<const void*>(this));
    }
    nodeLock lock(linkMutex());
    // Walks can nest or overlap between threads. Only the one that brings the depth back to 0
    // removes the empty slots, because the others still rely on their positions.
    if (--notifyDepth_ == 0)
        observers_->erase(std::remove(observers_->begin(), observers_->end(), nullptr), observers_->end());
}

// The defaults of both value methods do nothing, so nodes that carry no value can be connected
// with `update` set and simply transfer nothing.
template <typename D>
void linkerBase<D>::receiveMasterValue(const std::type_info&, const void*)
{
}

template <typename D>
void linkerBase<D>::sendValueTo(link*)
{
}

// Observers are told first, while the links still exist, then both sides of each link are removed.
// A second call finds nothing left and returns at the early test.
template <typename D>
void linkerBase<D>::detachAll()
{
    std::unique_ptr<std::vector<linkObserver*>> observers;
    {
        nodeLock lock(linkMutex());
        // A node never linked nor observed, the common case of every field
        // of a new object, has nothing to take down.
        if (!observers_ && masters_.empty() && slaves_.empty())
            return;
        // Moving the list out lets the notices run without this lock. An observer that calls
        // removeObserver from observedDestroyed then finds no list and returns, leaving the loop
        // below undisturbed.
        observers = std::move(observers_);
    }
    if (observers)
        for (linkObserver* observer : *observers)
            if (observer != nullptr)
                observer->observedDestroyed(static_cast<const void*>(this));
    clearMasters();
    clearSlaves();
}

// The returned copy is made before the lock is released. It holds bare pointers and does not keep
// the nodes alive.
template <typename D>
typename linkerBase<D>::linkList linkerBase<D>::slavesSnapshot() const
{
    nodeLock lock(linkMutex());
    return slaves_;
}

template <typename D>
typename linkerBase<D>::linkList linkerBase<D>::mastersSnapshot() const
{
    nodeLock lock(linkMutex());
    return masters_;
}

// Must run here, while mutex_ and the linkMutex() override still exist, so that the links are
// taken down under the lock.
template <typename D>
mtLinker<D>::~mtLinker()
{
    this->detachAll();
}

// The member bodies are visible only in this source, and the header declares these two
// instantiations extern. Using another tag type needs matching lines here and there.
template class linkerBase<dummyLinkerType>;
template class mtLinker<dummyLinkerType>;

} // namespace NUX::SYSTEM
