#pragma once
// A thin layer over SQLite's C API for the translation memory: one connection, prepared statements
// cached by their text, and transactions the way the memory uses them. A data-changing statement
// opens a deferred transaction when none is open, which stays open until `commit`; schema statements
// run outside any transaction. Every statement is reset as soon as its rows are read, so a connection
// never keeps a read snapshot open between operations.

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vorlenta::memory {

// An error reported by SQLite; `code` is the primary result code (SQLITE_BUSY, SQLITE_NOTADB, ...).
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(const std::string& message, int code, int extended_code)
        : std::runtime_error(message), code_(code), extended_code_(extended_code) {}
    int code() const { return code_; }
    int extended_code() const { return extended_code_; }
    bool busy() const;

private:
    int code_;
    int extended_code_;
};

// One bound value: NULL, an integer, a real number or a text.
using SqlValue = std::variant<std::monostate, std::int64_t, double, QString>;

// One result row; column values in the order of the statement's result columns.
class SqlRow {
public:
    explicit SqlRow(std::vector<SqlValue> values) : values_(std::move(values)) {}
    bool is_null(std::size_t column) const { return std::holds_alternative<std::monostate>(values_.at(column)); }
    std::int64_t integer(std::size_t column) const;
    double real(std::size_t column) const;
    // A text column as text (NULL reads as empty; numbers in their text form).
    QString text(std::size_t column) const;
    std::size_t size() const { return values_.size(); }

private:
    std::vector<SqlValue> values_;
};

class SqliteDatabase {
public:
    // Opens (creating) the file; throws DatabaseError. The connection may move between threads, but
    // serves one at a time.
    SqliteDatabase(const QString& path, double busy_timeout_seconds);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    bool is_open() const { return db_ != nullptr; }
    // Closes the connection; later calls fail with DatabaseError. Never throws.
    void close() noexcept;

    // Runs a read statement and returns all its rows.
    std::vector<SqlRow> query(const char* sql, const std::vector<SqlValue>& params = {});
    // The first row only, or nothing.
    std::optional<SqlRow> query_one(const char* sql, const std::vector<SqlValue>& params = {});
    // Runs a data-changing statement, opening a deferred transaction first when none is open;
    // returns the number of rows it changed.
    std::int64_t execute(const char* sql, const std::vector<SqlValue>& params = {});
    // Runs a statement outside any transaction concern (schema, pragmas).
    void execute_schema(const char* sql);
    // Commits whatever is pending, then runs each statement of the script on its own.
    void execute_script(const char* script);

    bool in_transaction() const;
    // Opens a transaction that holds the write lock from its start (waits out the busy timeout).
    void begin_immediate();
    void commit();
    // Rolls back an open transaction; never throws.
    void rollback() noexcept;

    std::int64_t last_insert_rowid() const;
    // The most parameters one statement may hold.
    int variable_limit() const;

private:
    sqlite3_stmt* prepared(const char* sql);
    void bind(sqlite3_stmt* statement, const std::vector<SqlValue>& params);
    DatabaseError error(int code, const std::string& context) const;
    void step_to_end(sqlite3_stmt* statement, const char* sql);
    void require_open() const;

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace vorlenta::memory
