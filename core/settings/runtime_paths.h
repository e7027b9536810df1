#pragma once
// The runtime root (the application's own files), the state root (the user's data), and the
// one-time merge of user data left by older installations into <state root>/data.

#include <QString>
#include <QStringList>

#include <exception>

#include "core/base/json_text.h"

namespace vorlenta {

inline constexpr const char* PUBLISHER_DIR = "VorlentaWorks";
inline constexpr const char* PRODUCT_DIR = "Vorlenta Localizer";
inline constexpr const char* MIGRATION_MARKER = "commercial_state_migration_v0857.json";

// Absolute, resolved (links followed as far as the path exists).
QString resolve_path(const QString& path);

QString application_root();
QString user_state_root();

// The folder of the application's data files under a runtime root: the locale tables (`locales`),
// icons and flags (`assets`) and the Studio catalog seed. A source checkout keeps them in
// `resources`; an installed runtime keeps them in `app`.
QString runtime_resource_dir(const QString& runtime_root);

// Copies into `dst` every file of the tree `src` that `dst` does not have yet, keeping times and the
// read-only attribute; recreates the folder structure. A file that cannot be copied is logged
// through `failures` (one line each) and skipped, so the caller can retry on a later start; a file
// that a full disk refused goes to `waiting_for_space` instead (its path below `src`), with the
// first such error in `disk_full`.
struct TreeCopyResult {
    int copied_files = 0;
    QStringList failures;  // "path: reason"
    QStringList waiting_for_space;
    std::exception_ptr disk_full;
};
TreeCopyResult copy_tree_missing(const QString& src, const QString& dst);

// Migration result: {migrated, reason, copied_files[, sources][, failed_files][, waiting_for_space]}
// in this key order. A marker that cannot be written because the disk is full leaves the reason
// "marker-unsaved" (with "marker_error") and the error in `unsaved`: the next start merges again.
// Files a full disk refused are listed in "waiting_for_space" (the reason "incomplete", the error in
// `unsaved`), and copied by the next start. Any other error throws.
Json migrate_legacy_user_state(const QString& runtime_root, const QString& state_root,
                               std::exception_ptr* unsaved = nullptr);

struct RuntimePaths {
    QString runtime_root;
    QString state_root;
    Json migration;
    std::exception_ptr unsaved;  // the write of the start that a full disk refused, if any
};
// Resolves both roots, creates the state root and runs the legacy merge.
RuntimePaths prepare_runtime_paths();

// The migration result as a brace-enclosed list of its keys and values, in key order.
QString format_migration_result(const Json& result);

}  // namespace vorlenta
