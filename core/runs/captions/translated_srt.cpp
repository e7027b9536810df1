#include "core/runs/captions/translated_srt.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <stdexcept>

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

bool translated_srt_reusable(const QString& target_dir, const QString& code, const SrtDocument& source,
                             const QString& signature) {
    try {
        const SrtDocument candidate = parse_srt_file(translated_srt_path(target_dir, code));
        QFile sidecar(translated_sidecar_path(target_dir, code));
        if (!sidecar.open(QIODevice::ReadOnly)) return false;
        const QByteArray bytes = sidecar.readAll();
        const Json meta = parse_json_utf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        if (candidate.cues.size() != source.cues.size() || !meta.is_object()) return false;
        const auto found = meta.find("signature");
        const QString stored = found != meta.end() && found->is_string() ? from_utf8(found->get<std::string>()) : QString();
        return stored == signature;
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
    Json meta = Json::object();
    meta["version"] = SRT_SIDECAR_VERSION;
    meta["signature"] = to_utf8(signature);
    meta["provider"] = to_utf8(record.provider);
    meta["model"] = to_utf8(record.model);
    meta["source_sha256"] = to_utf8(record.source_sha256);
    meta["dictionary_signature"] = to_utf8(record.dictionary_signature);
    meta["cue_count"] = source.cues.size();
    write_json_state_file(sidecar, meta, sidecar + QStringLiteral(".tmp"));
    return destination;
}

}  // namespace vorlenta::captions
