/*
 * Runs SQL text on one SQLite connection and turns C++ values into bound parameters and result
 * columns back into typed values. A call fetches a statement from the cache, binds its parameters,
 * steps it to the end and resets it, so it can be reused under the same text. Failures become
 * DatabaseError built from the connection's last error, which is why the error is captured before
 * the reset. Scripts of several statements bypass the cache.
 */
#include "core/memory/sqlite_database.h"

#include <sqlite3.h>

#include <cmath>

#include "core/diagnostics/environment_facts.h"

namespace vorlenta::memory {

namespace {

constexpr std::size_t kMaxCachedStatements = 128;

const LinkedLibrary sqlite_library("SQLite", [] { return QString::fromLatin1(sqlite3_libversion()); });

}  // namespace

// Compares the primary code, so extended forms match too: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
// 0xFF is 5, SQLITE_BUSY.
bool DatabaseError::busy() const { return code_ == SQLITE_BUSY || code_ == SQLITE_LOCKED; }

// Converts by the stored type: a real 3.9 gives 3, the text "12" gives 12, while NULL and
// unparsable text give 0. A column out of range throws std::out_of_range.
std::int64_t SqlRow::integer(std::size_t column) const {
    const SqlValue& value = values_.at(column);
    if (const auto* i = std::get_if<std::int64_t>(&value)) return *i;
    if (const auto* d = std::get_if<double>(&value)) return static_cast<std::int64_t>(*d);
    if (const auto* t = std::get_if<QString>(&value)) return t->toLongLong();
    return 0;
}

double SqlRow::real(std::size_t column) const {
    const SqlValue& value = values_.at(column);
    if (const auto* d = std::get_if<double>(&value)) return *d;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
    if (const auto* t = std::get_if<QString>(&value)) return t->toDouble();
    return 0.0;
}

QString SqlRow::text(std::size_t column) const {
    const SqlValue& value = values_.at(column);
    if (const auto* t = std::get_if<QString>(&value)) return *t;
    if (const auto* i = std::get_if<std::int64_t>(&value)) return QString::number(*i);
    // 17 significant digits let any double be read back unchanged; 0.1 becomes
    // 0.10000000000000001.
    if (const auto* d = std::get_if<double>(&value)) return QString::number(*d, 'g', 17);
    return {};
}

SqliteDatabase::SqliteDatabase(const QString& path, double busy_timeout_seconds) {
    const QByteArray file = path.toUtf8();
    // NOMUTEX leaves out SQLite's own lock on the connection, so callers must not use it from two
    // threads at once.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int code = sqlite3_open_v2(file.constData(), &db_, flags, nullptr);
    if (code != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails; it is null only when none
        // could be allocated. The message is copied because closing the handle frees it.
        const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
        const int extended = db_ ? sqlite3_extended_errcode(db_) : code;
        // The destructor does not run when the constructor throws, so the handle has to be
        // released here.
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw DatabaseError("cannot open " + path.toStdString() + ": " + message, code & 0xFF, extended);
    }
    sqlite3_extended_result_codes(db_, 1);
    // Seconds become whole milliseconds, 5.0 giving 5000; a negative value becomes 0, which means
    // no waiting.
    sqlite3_busy_timeout(db_, static_cast<int>(std::lround(std::max(0.0, busy_timeout_seconds) * 1000.0)));
}

SqliteDatabase::~SqliteDatabase() { close(); }

void SqliteDatabase::close() noexcept {
    // Statements go before the connection: sqlite3_close_v2 would otherwise keep it alive until
    // the last one is finalized. A second call finds nothing left to do.
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    statements_.clear();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

void SqliteDatabase::require_open() const {
    if (!db_) throw DatabaseError("Cannot operate on a closed database.", SQLITE_MISUSE, SQLITE_MISUSE);
}

// Reads the connection's most recent error, so call it before anything else touches the
// connection. `code` matters only when there is no connection.
DatabaseError SqliteDatabase::error(int code, const std::string& context) const {
    const int extended = db_ ? sqlite3_extended_errcode(db_) : code;
    const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    return DatabaseError(message + (context.empty() ? std::string() : " (" + context + ")"), extended & 0xFF, extended);
}

// The cache owns the returned statement, which stays valid until a later call renews the cache or
// the database closes. Only the first statement of `sql` is compiled.
sqlite3_stmt* SqliteDatabase::prepared(const char* sql) {
    require_open();
    const auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    // At 128 distinct texts the whole cache is dropped and refilled on demand. No method here may
    // hold a statement across another call of this one.
    if (statements_.size() >= kMaxCachedStatements) {
        for (auto& [text, statement] : statements_) sqlite3_finalize(statement);
        statements_.clear();
    }
    sqlite3_stmt* statement = nullptr;
    const int code = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (code != SQLITE_OK) throw error(code, sql);
    statements_.emplace(sql, statement);
    return statement;
}

void SqliteDatabase::bind(sqlite3_stmt* statement, const std::vector<SqlValue>& params) {
    // A reset keeps the old bindings; without clearing them, a call with fewer parameters would
    // run with values of the previous one.
    sqlite3_clear_bindings(statement);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        int code = SQLITE_OK;
        const SqlValue& value = params[i];
        if (const auto* integer = std::get_if<std::int64_t>(&value)) {
            code = sqlite3_bind_int64(statement, index, *integer);
        } else if (const auto* real = std::get_if<double>(&value)) {
            code = sqlite3_bind_double(statement, index, *real);
        } else if (const auto* text = std::get_if<QString>(&value)) {
            const QByteArray utf8 = text->toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, because `utf8` is gone when this
            // branch ends.
            code = sqlite3_bind_text64(statement, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                       SQLITE_TRANSIENT, SQLITE_UTF8);
        } else {
            code = sqlite3_bind_null(statement, index);
        }
        // More parameters than placeholders end here with SQLITE_RANGE.
        if (code != SQLITE_OK) throw error(code, sqlite3_sql(statement));
    }
}

std::vector<SqlRow> SqliteDatabase::query(const char* sql, const std::vector<SqlValue>& params) {
    sqlite3_stmt* statement = prepared(sql);
    bind(statement, params);
    std::vector<SqlRow> rows;
    const int columns = sqlite3_column_count(statement);
    for (;;) {
        const int code = sqlite3_step(statement);
        if (code == SQLITE_DONE) break;
        if (code != SQLITE_ROW) {
            const DatabaseError failure = error(code, sql);
            sqlite3_reset(statement);
            throw failure;
        }
        std::vector<SqlValue> values;
        values.reserve(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(statement, c)) {
                case SQLITE_INTEGER:
                    values.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(statement, c)));
                    break;
                case SQLITE_FLOAT:
                    values.emplace_back(sqlite3_column_double(statement, c));
                    break;
                case SQLITE_NULL:
                    values.emplace_back(std::monostate{});
                    break;
                default: {
                    // The text is fetched before its length: fetching may convert the value to
                    // UTF-8, and the byte count must be that of the converted form. Blobs take
                    // this path too.
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                    values.emplace_back(QString::fromUtf8(text, sqlite3_column_bytes(statement, c)));
                    break;
                }
            }
        }
        rows.emplace_back(std::move(values));
    }
    sqlite3_reset(statement);
    return rows;
}

std::optional<SqlRow> SqliteDatabase::query_one(const char* sql, const std::vector<SqlValue>& params) {
    std::vector<SqlRow> rows = query(sql, params);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

// If the statement fails, the transaction opened here can remain open, and the caller has to roll
// it back.
std::int64_t SqliteDatabase::execute(const char* sql, const std::vector<SqlValue>& params) {
    require_open();
    if (sqlite3_get_autocommit(db_)) execute_schema("BEGIN");
    sqlite3_stmt* statement = prepared(sql);  // after BEGIN: preparing may renew the statement cache
    bind(statement, params);
    step_to_end(statement, sql);
    return sqlite3_changes64(db_);
}

void SqliteDatabase::execute_schema(const char* sql) {
    sqlite3_stmt* statement = prepared(sql);
    step_to_end(statement, sql);
}

void SqliteDatabase::step_to_end(sqlite3_stmt* statement, const char* sql) {
    int code;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (code != SQLITE_DONE) {
        const DatabaseError failure = error(code, sql);
        sqlite3_reset(statement);
        throw failure;
    }
    sqlite3_reset(statement);
}

void SqliteDatabase::execute_script(const char* script) {
    require_open();
    // A pending transaction would otherwise enclose the script, and the journal mode cannot switch
    // to WAL inside one.
    commit();
    char* error = nullptr;
    // Execution stops at the first failing statement; earlier ones keep their effect unless the
    // script opened a transaction itself.
    const int code = sqlite3_exec(db_, script, nullptr, nullptr, &error);
    if (code != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errstr(code);
        sqlite3_free(error);
        const int extended = sqlite3_extended_errcode(db_);
        throw DatabaseError(message, extended & 0xFF, extended);
    }
}

bool SqliteDatabase::in_transaction() const {
    require_open();
    // Asks SQLite rather than keeping a flag, so the answer holds even after SQLite has rolled
    // back by itself on an error.
    return !sqlite3_get_autocommit(db_);
}

void SqliteDatabase::begin_immediate() { execute_schema("BEGIN IMMEDIATE"); }

void SqliteDatabase::commit() {
    if (in_transaction()) execute_schema("COMMIT");
}

void SqliteDatabase::rollback() noexcept {
    // Uses sqlite3_exec and ignores its result instead of going through the throwing helpers, so
    // it can run in a catch block and after close.
    if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

std::int64_t SqliteDatabase::last_insert_rowid() const {
    require_open();
    return sqlite3_last_insert_rowid(db_);
}

int SqliteDatabase::variable_limit() const {
    require_open();
    // A limit of -1 only reads the current value and leaves it unchanged.
    return sqlite3_limit(db_, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
}

}  // namespace vorlenta::memory
