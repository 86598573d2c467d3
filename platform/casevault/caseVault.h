// The case database of the plug-in casevault64: one SQLite file in the
// product data folder, holding one record per stored case.
//
// Folder: $NUX_CASEVAULT_DIR when set; otherwise $XDG_DATA_HOME/Tessaly, or
// ~/.local/share/Tessaly when XDG_DATA_HOME is unset or not absolute. The
// file there is "casevault.sqlite"; its schema is version 1 (user_version).
#pragma once

#include "platform/casevault/caseVaultInterface.h"

#include <filesystem>
#include <memory>

struct sqlite3;

namespace NUX::THIRD_PARTY::DB {

class caseVault final : public caseVaultInterface {
public:
    // The folder the store lives in, as described above; empty when neither
    // the override nor a home folder is known.
    static std::filesystem::path defaultFolder();

    // Opens the store in `folder`, creating the folder and the file when
    // missing. Null, with one diagnostic line, when the folder cannot be
    // created, the file cannot be opened as a database, or it was written by
    // a newer schema.
    static std::unique_ptr<caseVault> open(const std::filesystem::path& folder);

    ~caseVault() override;
    caseVault(const caseVault&) = delete;
    caseVault& operator=(const caseVault&) = delete;

    bool enumerateCases(ulong32 flag, const caseVisitor& visit) override;
    bool registerCase(const std::string& record) override;

private:
    explicit caseVault(sqlite3* db) : db_(db) {}

    sqlite3* db_;
};

} // namespace NUX::THIRD_PARTY::DB
