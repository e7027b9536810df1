#pragma once
// SubRip (SRT) subtitle documents: decoding a file's bytes, parsing and validating its cues,
// rendering and writing a normalized UTF-8 copy, and translated documents with the source timings.
// Stateless; safe on any thread.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <utility>

#include "core/base/clock.h"

namespace vorlenta {

// Input that cannot be used as subtitles; message() is the Russian user message. A system error or
// the last decoding failure behind it is attached as the nested exception.
class SrtValidationError : public std::invalid_argument {
public:
    explicit SrtValidationError(const QString& message)
        : std::invalid_argument(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// The file is there but could not be read (the system error is the nested exception): its content
// is unknown, so it is not to be taken for missing or invalid and replaced.
class SrtUnreadableError : public SrtValidationError {
public:
    using SrtValidationError::SrtValidationError;
};

struct SrtCue {
    int index = 0;
    qint64 start_ms = 0;
    qint64 end_ms = 0;
    QString text;

    friend bool operator==(const SrtCue&, const SrtCue&) = default;
};

struct SrtDocument {
    QList<SrtCue> cues;
    QStringList warnings;
    QString source_encoding = QStringLiteral("utf-8");

    // The end of the last cue (in file order); 0 without cues.
    qint64 duration_ms() const { return cues.isEmpty() ? 0 : cues.last().end_ms; }

    friend bool operator==(const SrtDocument&, const SrtDocument&) = default;
};

// HH:MM:SS,mmm (more hour digits from 100 hours on); negative values count as 0.
QString format_timestamp(qint64 value_ms);

// The text and the name of the first encoding of utf-8-sig, utf-8, utf-16, cp1251, cp1252 that
// decodes the bytes strictly to a text holding "-->"; a cp1251 reading whose Cyrillic letters sit
// inside Latin words rather than among each other gives way to cp1252 when that decodes.
std::pair<QString, QString> decode_srt_bytes(const QByteArray& raw);

SrtDocument parse_srt_text(const QString& text, const QString& source_encoding = QStringLiteral("utf-8"));
// Refuses any extension but .srt (in any letter case) before reading. A file that exists but cannot
// be read throws SrtUnreadableError.
SrtDocument parse_srt_file(const QString& path);
// The same, trying a read that failed again (read_file_retrying) before it throws SrtUnreadableError.
SrtDocument parse_srt_file(const QString& path, Clock& retry_clock);

// Cues numbered from 1, one empty line between them, one final LF, no BOM or CR.
QString render_srt(const QList<SrtCue>& cues);
// Renders, then replaces the file through a temporary sibling, so a failed write keeps the old file.
// File-system errors pass through as they are.
QString write_srt_file(const QString& path, const QList<SrtCue>& cues);

// The source's cues with the translated texts; every cue needs a non-empty translation.
SrtDocument translated_document(const SrtDocument& source, const QHash<int, QString>& translations);

namespace subtitles {

qint64 _timestamp_to_ms(const QString& hours, const QString& minutes, const QString& seconds, const QString& millis);

// A safe folder or file name for an identifier: runs of characters other than ASCII letters, digits,
// "." "_" "-" become "_", "." and "_" are stripped at both ends, at most 120 characters; `fallback`
// when nothing is left.
QString _safe_part(const QString& value, const QString& fallback);

}  // namespace subtitles

}  // namespace vorlenta
