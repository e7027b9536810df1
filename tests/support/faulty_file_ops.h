#pragma once
// File operations that fail on demand: each rule names an operation and a path fragment and fails
// that many matching calls (or all of them), so a test can reproduce locked, unreadable or
// unwritable files while running as root.

#include <QIODevice>
#include <QString>

#include <mutex>
#include <string>
#include <vector>

#include "core/base/disk_full.h"
#include "core/base/state_files.h"

namespace vorlenta::testing {

class FaultyFileOps : public FileOps {
public:
    enum class Op { Read, Write, Replace, Rename, Remove, MakeDirs, Copy, List };

    // Fails the next `times` calls of `op` whose path contains `fragment` (times < 0: every call).
    void fail(Op op, const QString& fragment, int times = -1, std::string reason = "injected failure") {
        std::lock_guard lock(mutex_);
        rules_.push_back({op, fragment, times, std::move(reason)});
    }
    // The same with the error of a full disk.
    void fail_disk_full(Op op, const QString& fragment, int times = -1) {
        std::lock_guard lock(mutex_);
        rules_.push_back({op, fragment, times, "No space left on device", true});
    }
    void clear() {
        std::lock_guard lock(mutex_);
        rules_.clear();
    }
    int failures() const { return failures_; }

    std::optional<std::string> read_file(const QString& path) override {
        check(Op::Read, "read", path);
        return FileOps::read_file(path);
    }
    QStringList list_dir(const QString& path) override {
        check(Op::List, "list", path);
        return FileOps::list_dir(path);
    }
    std::unique_ptr<QIODevice> open_read(const QString& path) override {
        check(Op::Read, "read", path);
        return FileOps::open_read(path);
    }
    void write_file(const QString& path, const std::string& bytes) override {
        check(Op::Write, "write", path);
        FileOps::write_file(path, bytes);
    }
    void replace(const QString& from, const QString& to) override {
        check(Op::Replace, "replace", to);
        FileOps::replace(from, to);
    }
    void rename(const QString& from, const QString& to) override {
        check(Op::Rename, "rename", from);
        FileOps::rename(from, to);
    }
    bool remove_file(const QString& path) override {
        check(Op::Remove, "remove", path);
        return FileOps::remove_file(path);
    }
    void make_dirs(const QString& path) override {
        check(Op::MakeDirs, "make folder", path);
        FileOps::make_dirs(path);
    }
    void copy_file(const QString& from, const QString& to) override {
        check(Op::Copy, "copy", from);
        FileOps::copy_file(from, to);
    }

private:
    struct Rule {
        Op op;
        QString fragment;
        int times;
        std::string reason;
        bool disk_full = false;
    };
    void check(Op op, const char* name, const QString& path) {
        std::lock_guard lock(mutex_);
        for (Rule& rule : rules_) {
            if (rule.op != op || rule.times == 0 || !path.contains(rule.fragment)) continue;
            if (rule.times > 0) --rule.times;
            ++failures_;
            if (rule.disk_full) throw DiskFullError(name, path, rule.reason);
            throw FileOpError(name, path, rule.reason);
        }
    }
    std::mutex mutex_;
    std::vector<Rule> rules_;
    int failures_ = 0;
};

}  // namespace vorlenta::testing
