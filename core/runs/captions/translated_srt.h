#pragma once
// A video's provider-translated SRT files and their cache sidecars: one "<safe_code>.srt" and one
// "<safe_code>.srt.meta.json" per target language in the video's translated folder. The sidecar
// records how the file was made; its `signature` (SHA-256 over the provider's namespace, the source
// file's digest, the source language, the model, the dictionary signature and the target code) is
// what lets a later run take the file instead of translating again, and its `srt_sha256` ties it to
// the one file it was written for.
//
// Worker thread only; the files are not shared while a run lasts.

#include <QHash>
#include <QString>

#include "core/subtitles/srt_document.h"

namespace vorlenta::captions {

inline const QString OPENAI_SRT_NAMESPACE = QStringLiteral("openai-srt-v2");
inline const QString ANTHROPIC_SRT_NAMESPACE = QStringLiteral("anthropic-srt-v1");
inline constexpr int SRT_SIDECAR_VERSION = 2;

// The code with every run of characters outside 0-9, A-Z, a-z, ".", "_" and "-" made one "_".
QString srt_safe_code(const QString& code);
// Namespace, source digest, source language, model and dictionary signature joined by NUL.
QString srt_cache_base(const QString& cache_namespace, const QString& source_digest, const QString& source_language,
                       const QString& model, const QString& dictionary_signature);
// Lower-hex SHA-256 of the base, NUL and the case-folded code.
QString srt_cache_signature(const QString& base, const QString& code);
// Lower-hex SHA-256 of a file's bytes; throws std::runtime_error when it cannot be read.
QString file_sha256(const QString& path);

QString translated_srt_path(const QString& target_dir, const QString& code);
QString translated_sidecar_path(const QString& target_dir, const QString& code);

// Whether the language's earlier file can be taken: it parses as SRT, its sidecar is JSON, the file
// has the source's cue count, the JSON is an object, its `signature` is `signature`, and the sidecar
// was written for this very file: its `srt_sha256` is the file's digest (a sidecar of an earlier
// version, without that member, must not be older than the file). The digest is not taken again
// while the file's size and modification time are the ones the sidecar keeps (`srt_size`,
// `srt_modified_ns`) and that time is older than the sidecar. Never throws.
bool translated_srt_reusable(const QString& target_dir, const QString& code, const SrtDocument& source,
                             const QString& signature);

// What the sidecar records besides the signature.
struct SidecarRecord {
    QString provider;
    QString model;
    QString source_sha256;
    QString dictionary_signature;
};

// Writes the language's translated track (the source's timings, `translations` by cue index),
// verifies it by reading it back and writes its sidecar, which names the digest of the written file
// (`srt_sha256`, after `cue_count`) and then its size and modification time (`srt_size`,
// `srt_modified_ns`); returns the SRT file's path. A cue without
// a text fails before anything is written (SrtValidationError); a file that reads back with another
// cue count fails with std::runtime_error, and no sidecar is written for it.
QString write_prepared_srt(const QString& target_dir, const QString& code, const SrtDocument& source,
                           const QHash<int, QString>& translations, const QString& signature, const SidecarRecord& record);

}  // namespace vorlenta::captions
