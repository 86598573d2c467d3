/*
 * Loads a library from a given folder and owns the object its createClassInstance function makes.
 * init() first drops whatever is held, so it can be called again, and a failed call leaves
 * database_ null. Moves hand over object and library together.
 */
#include "framework_types/database/myDB.h"

#include <cstdio>
#include <utility>

namespace NUX::THIRD_PARTY::DB {

myDB::~myDB() { deInit(); }

myDB::myDB(myDB&& other) noexcept
    : database_(std::exchange(other.database_, nullptr)), library_(std::move(other.library_))
{
}

myDB& myDB::operator=(myDB&& other) noexcept
{
    // Without this test, moving an object onto itself would delete its own database.
    if (this != &other) {
        deInit();
        database_ = std::exchange(other.database_, nullptr);
        library_ = std::move(other.library_);
    }
    return *this;
}

bool myDB::init(const std::filesystem::path& folder)
{
    deInit();
    if (!library_.load("casevault64.dll", folder)) {
        std::printf("myDB::init: %s\n", library_.error().c_str());
        std::fflush(stdout);
        return false;
    }
    const auto create = library_.function<createClassInstanceFn>("createClassInstance");
    if (create != nullptr) {
        database_ = create();
    }
    // Covers a missing function as well as one that returned null; create tells the two apart for
    // the message.
    if (database_ == nullptr) {
        std::printf("myDB::init: %s\n",
                    create == nullptr ? library_.error().c_str() : "the case database could not be created");
        std::fflush(stdout);
        library_.release();
        return false;
    }
    return true;
}

void myDB::deInit()
{
    // The object's code lives in the library: delete it before unloading.
    delete std::exchange(database_, nullptr);
    library_.release();
}

} // namespace NUX::THIRD_PARTY::DB
