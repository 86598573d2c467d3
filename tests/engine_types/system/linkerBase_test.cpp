/*
 * Nodes keep each link on both ends: a master lists its slaves in order and a slave lists its
 * masters. The tests build small graphs from local nodes, change them through connect, disconnect,
 * removal or destruction, and read the links back, often from both ends. A refused link shows up
 * as a null or false result. The last test repeats the linking from two threads on the locking
 * variant, where both ends must still agree.
 */
#include "engine_types/system/linkerBase.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace NUX::SYSTEM;

namespace {

using node = linkerBase<dummyLinkerType>;
using mtNode = mtLinker<dummyLinkerType>;

// Exposes the protected operations under test.
struct probe : node {
    using node::getMasterFrontFirst;
    using node::removeSlave;
};

} // namespace

TEST(linkerBase, orderedSlavesAndMasters)
{
    node root, a, b, c;
    EXPECT_EQ(a.connect(&root, false), &root);
    EXPECT_EQ(c.connect(&root, false), &root);
    // Although b is linked last, it goes in front of c, so the order becomes a, b, c and c moves
    // from index 1 to 2.
    EXPECT_EQ(b.connectBefore(&root, &c, false), &root);
    EXPECT_EQ(root.getSlavesCount(), 3);
    EXPECT_EQ(root.getSlaveAtIndex(1), &b);
    EXPECT_EQ(root.getFrontSlave(), &a);
    EXPECT_EQ(root.getBackSlave(), &c);
    EXPECT_EQ(root.getSlaveAtIndex(3), nullptr);
    EXPECT_EQ(root.getIndexOfSlave(&c), 2);
    EXPECT_EQ(c.getIndexOfMaster(&root), 0);
    EXPECT_EQ(a.connect(&root, false), nullptr); // already linked

    node d;
    // Inserting after a gives a, d, b, c, so index 1 changes from b to d.
    EXPECT_EQ(d.connectAfter(&root, &a, false), &root);
    EXPECT_EQ(root.getSlaveAtIndex(1), &d);
    node stranger, e;
    EXPECT_EQ(e.connectBefore(&root, &stranger, false), nullptr); // sibling not a slave
    EXPECT_FALSE(e.isConnected());

    EXPECT_TRUE(root.isConnected());
    EXPECT_FALSE(root.isLeaf());
    EXPECT_TRUE(a.isLeaf());
    EXPECT_TRUE(a.isConnectTo(&root));
    EXPECT_FALSE(root.isConnectTo(&a));
}

TEST(linkerBase, loopsAreRefusedAndAncestryIsFound)
{
    probe top, middle, bottom;
    middle.connect(&top, false);
    bottom.connect(&middle, false);
    EXPECT_TRUE(bottom.isChildOf(&top));
    EXPECT_FALSE(top.isChildOf(&bottom));
    // The chain is top, middle, bottom, so hanging top under bottom would close a cycle. The next
    // two checks try the same cycle from the master's side, and then a node linked to itself.
    EXPECT_EQ(top.connect(&bottom, false), nullptr);
    EXPECT_FALSE(bottom.addSlave(&top));
    EXPECT_FALSE(top.addSlave(&top));
    // The result is the far end of the chain, not the direct master, which is middle.
    EXPECT_EQ(bottom.getMasterFrontFirst(), &top);

    node sibling;
    sibling.connectToMasterOf(bottom);
    EXPECT_EQ(sibling.getFrontMaster(), &middle);

    middle.removeSlave(&bottom);
    EXPECT_EQ(bottom.getMastersCount(), 0);
    EXPECT_EQ(middle.getSlavesCount(), 1); // the sibling stays
}

TEST(linkerBase, disconnectFormsAndDestruction)
{
    node master, other, self, slave;
    self.connect(&master, false);
    self.connect(&other, false);
    slave.connect(&self, false);
    self.disconnect(&master);
    EXPECT_EQ(self.getMastersCount(), 1);
    self.disconnectFromAllMaster();
    EXPECT_EQ(self.getMastersCount(), 0);
    EXPECT_EQ(other.getSlavesCount(), 0);
    EXPECT_EQ(self.getSlavesCount(), 1); // slaves stay
    self.disconnectSlaves();
    EXPECT_EQ(slave.getMastersCount(), 0);

    auto* temporary = new node();
    temporary->connect(&master, false);
    slave.connect(temporary, false);
    // The deleted node sits between master and slave, so its destructor has to unlink in both
    // directions. Otherwise each neighbour would keep a pointer to freed memory.
    delete temporary;
    EXPECT_EQ(master.getSlavesCount(), 0);
    EXPECT_EQ(slave.getMastersCount(), 0);
}

TEST(mtLinker, concurrentLinkingKeepsBothSidesConsistent)
{
    mtNode master;
    // The vector gets its full size here and never grows, because the master refers to its slaves
    // by address.
    std::vector<mtNode> slaves(200);
    auto linkRange = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            slaves[i].connect(&master, false);
            if (i % 3 == 0)
                slaves[i].disconnect();
        }
    };
    std::thread one(linkRange, 0, 100);
    std::thread two(linkRange, 100, 200);
    one.join();
    two.join();
    int expected = 0;
    for (mtNode& s : slaves) {
        const bool linked = s.getMastersCount() == 1;
        expected += linked ? 1 : 0;
        EXPECT_EQ(linked, master.getIndexOfSlave(&s) >= 0);
    }
    EXPECT_EQ(master.getSlavesCount(), expected);
    // Indices 0, 3, ..., 198 are disconnected again, which is 67 of the 200, leaving 133 links.
    EXPECT_EQ(expected, 200 - 67);
}
