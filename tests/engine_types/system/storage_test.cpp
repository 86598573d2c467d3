/*
 * A table maps names to shared pointers, and its entries can be found by narrow name, wide name,
 * index or, in reverse, by the pointer itself. Copying a table copies the pointers but not the
 * objects behind them, so the tests read reference counts to see how many tables hold an entry.
 * The locking variant is put through the same kind of copy, self-assignment and erase.
 */
#include "engine_types/system/delegate.h"
#include "engine_types/system/storage.h"

#include <gtest/gtest.h>
#include <utility>

using NUX::CORE::mtStorage;
using NUX::CORE::storage;
using NUX::SYSTEM::delegate;
using NUX::SYSTEM::sharedPointer;

namespace {
using entry = sharedPointer<delegate>;
}

TEST(storage, narrowAndWideNamesFindTheSameEntry)
{
    storage<entry> s;
    entry d(new delegate());
    // The bytes C3 A9 are the UTF-8 form of U+00E9, so this name and the wide one below are the
    // same key.
    EXPECT_TRUE(s.addEntry(std::string("caf\xC3\xA9"), d));
    EXPECT_FALSE(s.addEntry(u"caf\u00e9", d)); // taken
    EXPECT_FALSE(s.addEntry(std::string(), d));
    EXPECT_TRUE(s.isValid(u"caf\u00e9"));
    EXPECT_EQ(s.getEntry(u"caf\u00e9").get(), d.get());
    EXPECT_EQ(s.getEntry(0).get(), d.get());
    EXPECT_EQ(s.getName(0), u"caf\u00e9");
    EXPECT_EQ(s.getName(d), u"caf\u00e9");
    EXPECT_TRUE(s.getEntry(5).isNull());
    EXPECT_TRUE(s.getEntry(std::string("missing")).isNull());
    EXPECT_TRUE(s.getName(-1).empty());
    const NUX::wstring id = s.getUniqueId();
    EXPECT_FALSE(s.isValid(id));
    // The first id was never added to the table, yet the second call must still differ from it.
    EXPECT_NE(s.getUniqueId(), id);
    EXPECT_TRUE(s.erase(std::string("caf\xC3\xA9")));
    EXPECT_EQ(s.getEntryCount(), 0);
}

TEST(storage, copiesShareEntries)
{
    entry a(new delegate()), b(new delegate());
    auto* s = new storage<entry>();
    s->addEntry(u"a", a);
    s->addEntry(u"b", b);
    storage<entry> copy(*s);
    // The three owners are a, the table s and its copy; the assignment below adds a fourth, and
    // deleting s takes one away.
    EXPECT_EQ(a.getReferenceCount(), 3);
    storage<entry> assigned;
    // This entry shows that assignment replaces the contents instead of merging them.
    assigned.addEntry(u"old", entry(new delegate()));
    assigned = *s;
    EXPECT_FALSE(assigned.isValid(u"old"));
    EXPECT_EQ(a.getReferenceCount(), 4);
    delete s;
    EXPECT_EQ(a.getReferenceCount(), 3);
    EXPECT_FALSE(copy.getEntry(u"b").isNull());
    copy = std::as_const(copy);
    EXPECT_EQ(copy.getEntryCount(), 2);
}

TEST(mtStorage, lockedTableWithSharedLock)
{
    mtStorage<entry> s;
    entry a(new delegate());
    EXPECT_TRUE(s.addEntry(std::string("w"), a));
    mtStorage<entry> copy(s);
    EXPECT_EQ(a.getReferenceCount(), 3);
    EXPECT_EQ(copy.getEntry(std::string("w")).get(), a.get());
    copy = std::as_const(copy);
    EXPECT_EQ(copy.getEntryCount(), 1);
    EXPECT_TRUE(s.erase(u"w"));
    // Erasing from s leaves the copy's entry in place, because the tables share objects but not
    // their lists of names.
    EXPECT_EQ(copy.getEntryCount(), 1);
    EXPECT_FALSE(s.getUniqueId().empty());
}
