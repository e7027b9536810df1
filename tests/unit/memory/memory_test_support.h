#pragma once
// Shared by the translation memory tests: a raw SQLite connection of the test's own (for older
// schemas, rows and locks), contexts, and a memory on a temporary state root.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "core/memory/translation_memory.h"
#include "support/temp_state_root.h"

namespace vorlenta::memory::testing {

// A plain connection to the memory file, outside the code under test.
class RawDb {
public:
    explicit RawDb(const QString& path) {
        if (sqlite3_open(path.toUtf8().constData(), &db_) != SQLITE_OK) ADD_FAILURE() << sqlite3_errmsg(db_);
        sqlite3_busy_timeout(db_, 2000);
    }
    ~RawDb() { sqlite3_close(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    void exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << (error ? error : "?");
            sqlite3_free(error);
        }
    }
    // Every row, each column as text ("NULL" for null).
    std::vector<QStringList> rows(const std::string& sql) {
        std::vector<QStringList> out;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
            return out;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                row.append(text ? QString::fromUtf8(text) : QStringLiteral("NULL"));
            }
            out.push_back(row);
        }
        sqlite3_finalize(statement);
        return out;
    }
    QString value(const std::string& sql) {
        const auto all = rows(sql);
        return all.empty() || all.front().isEmpty() ? QString() : all.front().front();
    }
    QStringList column(const std::string& sql) {
        QStringList out;
        for (const QStringList& row : rows(sql)) out.append(row.value(0));
        return out;
    }
    sqlite3* handle() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

inline MemoryContext context(const QString& surface, const QString& target = QStringLiteral("de"),
                             const QString& context_signature = {}) {
    return {QStringLiteral("en"), target,           QStringLiteral("browser_profile"), surface,
            QStringLiteral("dictionary:none"), QStringLiteral("style:1"), context_signature};
}
inline MemoryContext title_ctx(const QString& target = QStringLiteral("de")) { return context(SURFACE_TITLE, target); }

inline EntryOrigin from_video(const QString& video_id) { return {QStringLiteral("openai"), QStringLiteral("gpt"), video_id}; }

// A state root with a memory opened on it (maintenance off unless asked).
class MemoryTest : public ::testing::Test {
protected:
    std::unique_ptr<TranslationMemory> open(bool run_maintenance = false, double busy_timeout = 5.0) {
        return std::make_unique<TranslationMemory>(root.path(), TranslationMemoryOptions{run_maintenance, busy_timeout});
    }
    QString db_path() const { return root.data(QStringLiteral("translation_memory.sqlite3")); }

    vorlenta::testing::TempStateRoot root;
};

}  // namespace vorlenta::memory::testing
