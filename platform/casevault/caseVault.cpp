/*
 * Keeps case records in one SQLite file, each stored whole as a blob under a type and id read out
 * of the record itself. createClassInstance picks the folder, opens the store and hands it to the
 * caller; open checks the schema version before it touches the table. After that, registerCase
 * writes and enumerateCases reads over the single connection the vault owns until it is destroyed.
 * Failures are printed to stdout and come back as false or null, and those three entry points let
 * no exception out.
 */
#include "platform/casevault/caseVault.h"

#include <sqlite3.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>
#include <type_traits>
#include <vector>

namespace NUX::THIRD_PARTY::DB {

namespace {

// readKey copies the counts and UTF-16 units straight from the bytes without swapping. On a
// big-endian machine a count of 1 would be read as 2 to the power 56.
static_assert(std::endian::native == std::endian::little, "the record's binary form is little-endian");

// Must change together with the user_version number written in the schema text of open, which
// repeats it as a literal.
constexpr int schemaVersion = 1;
constexpr const char* storeFileName = "casevault.sqlite";
constexpr const char* productFolder = "Tessaly";

// Statement that finalizes itself; every value goes in through a bound parameter.
class statement {
public:
    statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            stmt_ = nullptr;
        }
    }
    // Finalizing null does nothing, so a failed prepare needs no special case. Statements must be
    // gone before the connection closes, because sqlite3_close refuses while one is still open.
    ~statement() { sqlite3_finalize(stmt_); }
    statement(const statement&) = delete;
    statement& operator=(const statement&) = delete;

    explicit operator bool() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// With a db, the connection's latest error text is appended, so call this before another SQLite
// call replaces it. Pass null when the failure did not come from SQLite.
void report(const char* where, sqlite3* db, const char* what)
{
    std::printf("caseVault::%s: %s%s%s\n", where, what, db != nullptr ? ": " : "",
                db != nullptr ? sqlite3_errmsg(db) : "");
    std::fflush(stdout);
}

// Decimal text of a signed 32-bit value; nothing else (no blanks, no '+').
std::optional<std::int64_t> parseDecimal(const wstring& text, std::int64_t lo, std::int64_t hi)
{
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == u'-';
    if (negative) {
        i = 1;
    }
    // Refuses empty text and a lone minus. At most ten digits, leading zeros included, keeps the
    // value at or below 9,999,999,999, so the loop cannot overflow 64 bits.
    if (i == text.size() || text.size() - i > 10) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - u'0');
    }
    if (negative) {
        value = -value;
    }
    // The digit limit alone is not enough: 2147483648 has ten digits but is one above the largest
    // id.
    if (value < lo || value > hi) {
        return std::nullopt;
    }
    return value;
}

struct recordKey {
    std::int64_t caseType = 0;
    std::int64_t caseId = 0;
};

// Walks the fourteen texts of a record's binary form, checking every count
// against the bytes that remain before it is used, and returns the key.
std::optional<recordKey> readKey(const std::string& bytes)
{
    wstring idText;
    wstring typeText;
    std::size_t pos = 0;
    for (std::size_t field = 0; field < RECORD_FIELD_COUNT; ++field) {
        // pos never passes the end of bytes, so this subtraction cannot wrap around.
        if (bytes.size() - pos < sizeof(std::uint64_t)) {
            return std::nullopt;
        }
        std::uint64_t count = 0;
        std::memcpy(&count, bytes.data() + pos, sizeof count);
        pos += sizeof count;
        // Dividing the remaining bytes avoids multiplying a huge count, which could overflow. With
        // 21 bytes left the limit is 10 units, so a count of 11 is refused.
        if (count > (bytes.size() - pos) / sizeof(char16_t)) {
            return std::nullopt;
        }
        const auto units = static_cast<std::size_t>(count);
        // Only the two key fields are decoded; the others are stepped over once their length is
        // checked.
        if (field == RECORD_CASE_ID || field == RECORD_CASE_TYPE) {
            wstring& text = field == RECORD_CASE_ID ? idText : typeText;
            text.resize(units);
            std::memcpy(text.data(), bytes.data() + pos, units * sizeof(char16_t));
        }
        pos += units * sizeof(char16_t);
    }
    // The last text must end exactly at the end of the record; trailing bytes make it malformed.
    if (pos != bytes.size()) {
        return std::nullopt;
    }
    const auto id = parseDecimal(idText, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max());
    // A missing type counts as 0, so such a record is listed by enumerateCases(0). An empty id
    // gets no default and refuses the record.
    const auto type = typeText.empty()
                          ? std::optional<std::int64_t>(0)
                          : parseDecimal(typeText, 0, std::numeric_limits<ulong32>::max());
    if (!id || !type) {
        return std::nullopt;
    }
    return recordKey{*type, *id};
}

// An unset variable and one set to nothing both give an empty path, so callers test only for that.
std::filesystem::path envFolder(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::filesystem::path(value) : std::filesystem::path();
}

} // namespace

// The first usable variable wins. The override is taken as it is, without the product folder; a
// relative XDG_DATA_HOME is skipped in favour of HOME. If none fits, the empty path makes open
// refuse.
std::filesystem::path caseVault::defaultFolder()
{
    if (auto override = envFolder("NUX_CASEVAULT_DIR"); !override.empty()) {
        return override;
    }
    if (auto xdg = envFolder("XDG_DATA_HOME"); xdg.is_absolute()) {
        return xdg / productFolder;
    }
    if (auto home = envFolder("HOME"); !home.empty()) {
        return home / ".local" / "share" / productFolder;
    }
    return {};
}

std::unique_ptr<caseVault> caseVault::open(const std::filesystem::path& folder)
{
    if (folder.empty()) {
        report("open", nullptr, "no data folder");
        return nullptr;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Checked instead of the result of create_directories, which is also false when the folder
    // already exists.
    if (!std::filesystem::is_directory(folder, ec)) {
        std::printf("caseVault::open: cannot create folder %s\n", folder.string().c_str());
        std::fflush(stdout);
        return nullptr;
    }
    const auto file = (folder / storeFileName).string();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        report("open", db, file.c_str());
        // SQLite usually returns a handle even when opening fails; it carries the error text and
        // still has to be closed.
        sqlite3_close(db);
        return nullptr;
    }
    // From here the vault owns db, so each early return below closes it through the destructor.
    std::unique_ptr<caseVault> vault(new caseVault(db));
    // Other programs of the suite share the file; wait for their writes.
    sqlite3_busy_timeout(db, 2000);

    // Stays -1 if the version cannot be read, for example because the file is not a database. A
    // new file reads 0 and goes on to get its table.
    int version = -1;
    {
        statement query(db, "PRAGMA user_version");
        if (query && sqlite3_step(query.get()) == SQLITE_ROW) {
            version = sqlite3_column_int(query.get(), 0);
        }
    }
    if (version < 0) {
        report("open", db, "not a case database");
        return nullptr;
    }
    // Must come before the schema runs, which would otherwise set a higher version number back to
    // 1.
    if (version > schemaVersion) {
        report("open", nullptr, "case database written by a newer version");
        return nullptr;
    }
    // Runs at every open; IF NOT EXISTS leaves an existing table and its rows untouched.
    const char* schema =
        "CREATE TABLE IF NOT EXISTS cases ("
        " case_type INTEGER NOT NULL,"
        " case_id INTEGER NOT NULL,"
        " record BLOB NOT NULL,"
        " saved_at TEXT NOT NULL,"
        " PRIMARY KEY (case_type, case_id));"
        "PRAGMA user_version = 1;";
    if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        report("open", db, "cannot create the case table");
        return nullptr;
    }
    return vault;
}

caseVault::~caseVault() { sqlite3_close(db_); }

// flag is matched against case_type, and records reach the visitor in ascending case_id. An
// exception from the visitor ends the walk and gives false, though earlier records have already
// been visited.
bool caseVault::enumerateCases(ulong32 flag, const caseVisitor& visit)
{
    try {
        // Rows are read in full first, so a visitor that writes to the store
        // does not run inside an open query.
        std::vector<std::string> records;
        {
            statement query(db_, "SELECT record FROM cases WHERE case_type = ?1 ORDER BY case_id");
            if (!query || sqlite3_bind_int64(query.get(), 1, flag) != SQLITE_OK) {
                report("enumerateCases", db_, "cannot query the cases");
                return false;
            }
            int rc = SQLITE_ROW;
            while ((rc = sqlite3_step(query.get())) == SQLITE_ROW) {
                // SQLite returns null for a zero-length blob, and a std::string must not be built
                // from a null pointer, hence the test below.
                const auto* data = static_cast<const char*>(sqlite3_column_blob(query.get(), 0));
                const int size = sqlite3_column_bytes(query.get(), 0);
                records.emplace_back(data != nullptr ? std::string(data, static_cast<std::size_t>(size)) : std::string());
            }
            // The loop also ends on an error. Rows read so far are then dropped and the visitor is
            // not called at all.
            if (rc != SQLITE_DONE) {
                report("enumerateCases", db_, "cannot read the cases");
                return false;
            }
        }
        if (!visit) {
            return true;
        }
        for (const auto& record : records) {
            visit(record);
        }
        return true;
    } catch (const std::exception& e) {
        report("enumerateCases", nullptr, e.what());
    } catch (...) {
        report("enumerateCases", nullptr, "unknown exception");
    }
    return false;
}

// Saving a record whose type and id are already present replaces the old one and its time. The key
// is parsed first, so a malformed record never reaches the table.
bool caseVault::registerCase(const std::string& record)
{
    try {
        const auto key = readKey(record);
        if (!key) {
            report("registerCase", nullptr, "malformed case record");
            return false;
        }
        statement insert(db_,
                         "INSERT INTO cases (case_type, case_id, record, saved_at)"
                         " VALUES (?1, ?2, ?3, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'))"
                         " ON CONFLICT (case_type, case_id) DO UPDATE"
                         " SET record = excluded.record, saved_at = excluded.saved_at");
        // The checks stop at the first failure, so the step runs only with all three values bound.
        // An insert yields no row, so success is SQLITE_DONE.
        if (!insert || sqlite3_bind_int64(insert.get(), 1, key->caseType) != SQLITE_OK ||
            sqlite3_bind_int64(insert.get(), 2, key->caseId) != SQLITE_OK ||
            sqlite3_bind_blob64(insert.get(), 3, record.data(), record.size(), SQLITE_TRANSIENT) != SQLITE_OK ||
            sqlite3_step(insert.get()) != SQLITE_DONE) {
            report("registerCase", db_, "cannot store the case");
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        report("registerCase", nullptr, e.what());
    } catch (...) {
        report("registerCase", nullptr, "unknown exception");
    }
    return false;
}

} // namespace NUX::THIRD_PARTY::DB

extern "C" __attribute__((visibility("default"))) NUX::THIRD_PARTY::DB::caseVaultInterface* createClassInstance()
{
    try {
        using NUX::THIRD_PARTY::DB::caseVault;
        // release passes ownership to the caller as a raw pointer, which is null when open
        // refused.
        return caseVault::open(caseVault::defaultFolder()).release();
    } catch (...) {
        std::printf("caseVault::createClassInstance: cannot create the case database\n");
        std::fflush(stdout);
        return nullptr;
    }
}

// A C symbol name carries no signature, so this stops the build if the function and the declared
// pointer type drift apart.
static_assert(std::is_same_v<decltype(&createClassInstance), NUX::THIRD_PARTY::DB::createClassInstanceFn>);
