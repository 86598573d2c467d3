// The program's binding to the case-database plug-in casevault64: loads the
// library, creates the database object through its only export and releases
// both again.
#pragma once

#include "platform/casevault/caseVaultInterface.h"
#include "platform/os/osModule.h"

#include <filesystem>

namespace NUX::THIRD_PARTY::DB {

class myDB {
public:
    myDB() = default;
    virtual ~myDB();
    // A copy would be a second owner of the one library and database object,
    // and both would release them; the binding moves instead.
    myDB(const myDB&) = delete;
    myDB& operator=(const myDB&) = delete;
    myDB(myDB&& other) noexcept;
    myDB& operator=(myDB&& other) noexcept;

    // Loads "casevault64.dll" (libcasevault64.so, opened by absolute path in
    // `folder`, by default the executable's folder), calls its export
    // "createClassInstance" and keeps the object it returns. True when that
    // object is not null. Any failure (library missing, export missing, null
    // object) prints one line and leaves the binding not loaded with the
    // library freed. A binding already loaded is released first.
    bool init(const std::filesystem::path& folder = {});

    // Deletes the database object, then frees the library; harmless when
    // either is already gone.
    void deInit();

    // The database object, null when not loaded.
    caseVaultInterface* getDatabase() const { return database_; }

private:
    caseVaultInterface* database_ = nullptr;
    NUX::OS::module library_;
};

} // namespace NUX::THIRD_PARTY::DB
