#include "core/runs/captions/translated_srt.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdint>
#include <optional>
#include <stdexcept>

#include "core/base/file_stamp.h"
#include "core/base/json_text.h"
#include "core/base/state_files.h"
#include "core/base/text_utils.h"

namespace vorlenta::captions {

namespace {

QString hex_sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

}  // namespace

QString srt_safe_code(const QString& code) {
    static const QRegularExpression outside(QStringLiteral("[^0-9A-Za-z._-]+"));
    QString safe = code;
    return safe.replace(outside, QStringLiteral("_"));
}

QString srt_cache_base(const QString& cache_namespace, const QString& source_digest, const QString& source_language,
                       const QString& model, const QString& dictionary_signature) {
    return QStringList{cache_namespace, source_digest, source_language, model, dictionary_signature}.join(QChar(u'\0'));
}

QString srt_cache_signature(const QString& base, const QString& code) {
    return hex_sha256((base + QChar(u'\0') + casefold(code)).toUtf8());
}

QString file_sha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

QString translated_srt_path(const QString& target_dir, const QString& code) {
    return QDir(target_dir).filePath(srt_safe_code(code) + QStringLiteral(".srt"));
}

QString translated_sidecar_path(const QString& target_dir, const QString& code) {
    return QDir(target_dir).filePath(srt_safe_code(code) + QStringLiteral(".srt.meta.json"));
}

namespace {

std::optional<std::int64_t> integer_member(const Json& meta, const char* key) {
    const auto found = meta.find(key);
    if (found == meta.end() || !found->is_number_integer()) return std::nullopt;
    return found->get<std::int64_t>();
}

// Whether the file is still the one the sidecar's stamp describes, so its digest need not be taken
// again. The stamp counts only when the file had been written before the sidecar: a file rewritten
// at the same instant as its stamp was taken could keep both its size and its time.
bool stamp_still_holds(const Json& meta, const QString& srt_path, const QString& sidecar_path) {
    const std::optional<std::int64_t> size = integer_member(meta, "srt_size");
    const std::optional<std::int64_t> modified = integer_member(meta, "srt_modified_ns");
    if (!size || !modified) return false;
    const std::optional<FileStamp> now = read_file_stamp(srt_path);
    const std::optional<FileStamp> sidecar = read_file_stamp(sidecar_path);
    return now && sidecar && now->size == *size && now->modified_ns == *modified && *modified < sidecar->modified_ns;
}

// Whether the sidecar was made for the file beside it. Its `srt_sha256` names the bytes it was
// written for: the file is written first and the sidecar after it, so a write cut short between the
// two leaves a new file beside the old sidecar, which names the old file. The digest is taken again
// only when the file's size or time differ from the ones the sidecar keeps. A sidecar of an earlier
// version names no file; its writer too wrote the file first, so it belongs to the file only when it
// is not older than the file.
bool sidecar_names_file(const Json& meta, const QByteArray& srt_bytes, const QString& srt_path,
                        const QString& sidecar_path) {
    const auto named = meta.find("srt_sha256");
    if (named != meta.end())
        return named->is_string() && (stamp_still_holds(meta, srt_path, sidecar_path) ||
                                      from_utf8(named->get<std::string>()) == hex_sha256(srt_bytes));
    const QDateTime file_time = QFileInfo(srt_path).lastModified();
    const QDateTime sidecar_time = QFileInfo(sidecar_path).lastModified();
    return file_time.isValid() && sidecar_time.isValid() && sidecar_time >= file_time;
}

}  // namespace

bool translated_srt_reusable(const QString& target_dir, const QString& code, const SrtDocument& source,
                             const QString& signature) {
    try {
        const QString srt_path = translated_srt_path(target_dir, code);
        const QString sidecar_path = translated_sidecar_path(target_dir, code);
        // The file is read once: the document and the digest come from the same bytes.
        const std::optional<std::string> srt_bytes = file_ops().read_file(srt_path);
        if (!srt_bytes) return false;
        const QByteArray raw = QByteArray::fromStdString(*srt_bytes);
        const auto [text, encoding] = decode_srt_bytes(raw);
        const SrtDocument candidate = parse_srt_text(text, encoding);
        const std::optional<std::string> sidecar = file_ops().read_file(sidecar_path);
        if (!sidecar) return false;
        const Json meta = parse_json_utf8(*sidecar);
        if (candidate.cues.size() != source.cues.size() || !meta.is_object()) return false;
        const auto found = meta.find("signature");
        const QString stored = found != meta.end() && found->is_string() ? from_utf8(found->get<std::string>()) : QString();
        return stored == signature && sidecar_names_file(meta, raw, srt_path, sidecar_path);
    } catch (...) {
        return false;
    }
}

QString write_prepared_srt(const QString& target_dir, const QString& code, const SrtDocument& source,
                           const QHash<int, QString>& translations, const QString& signature, const SidecarRecord& record) {
    const SrtDocument translated = translated_document(source, translations);
    const QString destination = translated_srt_path(target_dir, code);
    const QString sidecar = translated_sidecar_path(target_dir, code);
    write_srt_file(destination, translated.cues);
    const SrtDocument verified = parse_srt_file(destination);
    if (verified.cues.size() != source.cues.size())
        throw std::runtime_error(
            (QStringLiteral("Структура переведённого SRT для ") + code + QStringLiteral(" не совпадает с исходником.")).toStdString());
    const std::optional<std::string> written = file_ops().read_file(destination);
    if (!written) throw FileOpError("read", destination, "the written file is gone");
    Json meta = Json::object();
    meta["version"] = SRT_SIDECAR_VERSION;
    meta["signature"] = to_utf8(signature);
    meta["provider"] = to_utf8(record.provider);
    meta["model"] = to_utf8(record.model);
    meta["source_sha256"] = to_utf8(record.source_sha256);
    meta["dictionary_signature"] = to_utf8(record.dictionary_signature);
    meta["cue_count"] = source.cues.size();
    meta["srt_sha256"] = hex_sha256(QByteArray::fromStdString(*written)).toStdString();
    if (const std::optional<FileStamp> stamp = read_file_stamp(destination)) {
        meta["srt_size"] = stamp->size;
        meta["srt_modified_ns"] = stamp->modified_ns;
    }
    write_json_state_file(sidecar, meta, sidecar + QStringLiteral(".tmp"));
    return destination;
}

}  // namespace vorlenta::captions
