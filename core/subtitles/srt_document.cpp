#include "core/subtitles/srt_document.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <exception>

#include "core/base/state_files.h"
#include "core/base/text_utils.h"

namespace vorlenta {

namespace {

const QRegularExpression& timestamp_re() {
    static const QRegularExpression pattern = make_regex(
        QStringLiteral("^%1*(\\p{Nd}{1,3}):(\\p{Nd}{2}):(\\p{Nd}{2})[,.](\\p{Nd}{3})%1*-->%1*"
                       "(\\p{Nd}{1,3}):(\\p{Nd}{2}):(\\p{Nd}{2})[,.](\\p{Nd}{3})(?:%1+(?s:.*))?\\z")
            .arg(kSpaceClass));
    return pattern;
}

const QRegularExpression& block_separator_re() {
    static const QRegularExpression pattern = make_regex(QStringLiteral("\\n[ \\t]*\\n+"));
    return pattern;
}

const QRegularExpression& index_line_re() {
    static const QRegularExpression pattern = make_regex(QStringLiteral("\\A%1*\\p{Nd}+%1*\\z").arg(kSpaceClass));
    return pattern;
}

// The value of a run of decimal digits of any script, as plain ASCII decimal without leading zeros.
QString decimal_value(const QString& digits) {
    QString out;
    for (char32_t cp : to_code_points(strip(digits))) {
        const int digit = QChar::digitValue(cp);
        if (digit < 0) continue;
        if (out.isEmpty() && digit == 0) continue;
        out += QChar(u'0' + digit);
    }
    return out.isEmpty() ? QStringLiteral("0") : out;
}

qint64 small_value(const QString& digits) { return decimal_value(digits).toLongLong(); }

QString normalized_line_ends(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

// A block's lines cut into cues: a further timestamp line inside a block starts a new cue (with the
// index-only line right before it as its number), as if an empty line stood before it.
QList<QStringList> split_merged_cues(const QStringList& lines) {
    auto is_index = [](const QString& line) { return index_line_re().match(line).hasMatch(); };
    auto is_timestamp = [](const QString& line) { return timestamp_re().match(line).hasMatch(); };
    const qsizetype first_timestamp = !lines.isEmpty() && is_index(lines.first()) ? 1 : 0;
    if (first_timestamp >= lines.size() || !is_timestamp(lines[first_timestamp])) return {lines};
    QList<QStringList> cues;
    qsizetype start = 0;
    qsizetype current_timestamp = first_timestamp;
    for (qsizetype i = current_timestamp + 1; i < lines.size(); ++i) {
        if (!is_timestamp(lines[i])) continue;
        const qsizetype cut = i - 1 > current_timestamp && is_index(lines[i - 1]) ? i - 1 : i;
        cues.append(lines.mid(start, cut - start));
        start = cut;
        current_timestamp = i;
    }
    cues.append(lines.mid(start));
    return cues;
}

QString block_message(int ordinal, const QString& rest) { return QStringLiteral("Блок %1").arg(ordinal) + rest; }

}  // namespace

namespace subtitles {

qint64 _timestamp_to_ms(const QString& hours, const QString& minutes, const QString& seconds, const QString& millis) {
    const qint64 h = small_value(hours), m = small_value(minutes), s = small_value(seconds), ms = small_value(millis);
    if (m < 0 || m > 59 || s < 0 || s > 59 || ms < 0 || ms > 999)
        throw SrtValidationError(QStringLiteral("Некорректный таймкод SRT."));
    return ((h * 60 + m) * 60 + s) * 1000 + ms;
}

QString _safe_part(const QString& value, const QString& fallback) {
    static const QRegularExpression unsafe = make_regex(QStringLiteral("[^0-9A-Za-z._-]+"));
    QString part = strip(value);
    part.replace(unsafe, QStringLiteral("_"));
    qsizetype begin = 0, end = part.size();
    while (begin < end && (part.at(begin) == u'.' || part.at(begin) == u'_')) ++begin;
    while (end > begin && (part.at(end - 1) == u'.' || part.at(end - 1) == u'_')) --end;
    part = part.mid(begin, end - begin).left(120);  // ASCII only now: units are code points
    return part.isEmpty() ? fallback : part;
}

}  // namespace subtitles

QString format_timestamp(qint64 value_ms) {
    const qint64 v = value_ms < 0 ? 0 : value_ms;
    return QStringLiteral("%1:%2:%3,%4")
        .arg(v / 3600000, 2, 10, QLatin1Char('0'))
        .arg((v % 3600000) / 60000, 2, 10, QLatin1Char('0'))
        .arg((v % 60000) / 1000, 2, 10, QLatin1Char('0'))
        .arg(v % 1000, 3, 10, QLatin1Char('0'));
}

SrtDocument parse_srt_text(const QString& text, const QString& source_encoding) {
    QString normalized = normalized_line_ends(text);
    qsizetype marks = 0;
    while (marks < normalized.size() && normalized.at(marks) == QChar(0xFEFF)) ++marks;
    normalized.remove(0, marks);
    const QString trimmed = strip(normalized);
    if (trimmed.isEmpty()) throw SrtValidationError(QStringLiteral("SRT-файл не содержит субтитров."));

    SrtDocument document;
    document.source_encoding = source_encoding;
    qint64 previous_end = -1;
    int ordinal = 0;
    for (const QString& block : trimmed.split(block_separator_re())) {
        for (const QStringList& lines : split_merged_cues(block.split(QLatin1Char('\n')))) {
            ++ordinal;
            QString declared = QString::number(ordinal);
            qsizetype timestamp_index = 0;
            if (index_line_re().match(lines.first()).hasMatch()) {
                declared = decimal_value(lines.first());
                timestamp_index = 1;
            }
            if (timestamp_index >= lines.size())
                throw SrtValidationError(block_message(ordinal, QStringLiteral(": отсутствует строка таймкода.")));
            const QString& timestamp_line = lines[timestamp_index];
            const QRegularExpressionMatch match = timestamp_re().match(timestamp_line);
            if (!match.hasMatch()) {
                throw SrtValidationError(block_message(
                    ordinal, QStringLiteral(": неверный таймкод «%1».").arg(strip(timestamp_line))));
            }
            const qint64 start = subtitles::_timestamp_to_ms(match.captured(1), match.captured(2), match.captured(3),
                                                             match.captured(4));
            const qint64 end = subtitles::_timestamp_to_ms(match.captured(5), match.captured(6), match.captured(7),
                                                           match.captured(8));
            if (end <= start) {
                throw SrtValidationError(
                    block_message(ordinal, QStringLiteral(": время окончания должно быть позже начала.")));
            }
            const QString cue_text = strip(lines.mid(timestamp_index + 1).join(QLatin1Char('\n')));
            if (cue_text.isEmpty())
                throw SrtValidationError(block_message(ordinal, QStringLiteral(": пустой текст субтитра.")));
            QStringList warnings;
            if (start < previous_end) {
                warnings << block_message(ordinal, QStringLiteral(": таймкод пересекается с предыдущим (%1).")
                                                       .arg(format_timestamp(previous_end)));
            }
            if (declared != QString::number(ordinal)) {
                warnings << QStringLiteral("Нумерация SRT была непоследовательной: блок %1 имел номер %2; "
                                           "рабочая копия перенумерована.")
                                .arg(ordinal)
                                .arg(declared);
            }
            for (const QString& warning : warnings) {
                if (!document.warnings.contains(warning)) document.warnings << warning;
            }
            document.cues.append(SrtCue{ordinal, start, end, cue_text});
            previous_end = end;
        }
    }
    return document;
}

SrtDocument parse_srt_file(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    if (casefold(extension) != QLatin1String(".srt"))
        throw SrtValidationError(QStringLiteral("Выберите файл с расширением .srt."));
    const QString unreadable = QStringLiteral("Не удалось прочитать SRT: ");
    std::optional<std::string> bytes;
    try {
        bytes = file_ops().read_file(path);
    } catch (const FileOpError& error) {
        // The system's own description, without our operation and path prefix.
        const std::string what = error.what();
        const std::string prefix = error.operation() + " failed for " + error.path().toStdString() + ": ";
        const std::string reason = what.rfind(prefix, 0) == 0 ? what.substr(prefix.size()) : what;
        std::throw_with_nested(SrtValidationError(unreadable + QString::fromStdString(reason)));
    }
    if (!bytes) throw SrtValidationError(unreadable + QStringLiteral("No such file or directory"));
    const auto [text, encoding] = decode_srt_bytes(QByteArray::fromStdString(*bytes));
    return parse_srt_text(text, encoding);
}

QString render_srt(const QList<SrtCue>& cues) {
    QStringList chunks;
    chunks.reserve(cues.size());
    int ordinal = 0;
    for (const SrtCue& cue : cues) {
        ++ordinal;
        const QString text = strip(normalized_line_ends(cue.text));
        if (text.isEmpty()) throw SrtValidationError(QStringLiteral("Сегмент %1: пустой перевод.").arg(ordinal));
        if (cue.end_ms <= cue.start_ms)
            throw SrtValidationError(QStringLiteral("Сегмент %1: некорректный таймкод.").arg(ordinal));
        chunks << QString::number(ordinal) + QLatin1Char('\n') + format_timestamp(cue.start_ms) +
                      QStringLiteral(" --> ") + format_timestamp(cue.end_ms) + QLatin1Char('\n') + text;
    }
    if (chunks.isEmpty()) throw SrtValidationError(QStringLiteral("Нельзя сохранить пустой SRT."));
    return chunks.join(QStringLiteral("\n\n")) + QLatin1Char('\n');
}

QString write_srt_file(const QString& path, const QList<SrtCue>& cues) {
    file_ops().make_dirs(QFileInfo(path).absolutePath());
    const QString rendered = render_srt(cues);
    // Not in place: the file may be the only copy of a download, and source.tmp belongs to source.json.
    write_state_file(path, rendered.toStdString(), TextMode::Binary, path + QStringLiteral(".tmp"));
    return path;
}

SrtDocument translated_document(const SrtDocument& source, const QHash<int, QString>& translations) {
    SrtDocument out;
    QStringList missing;
    for (const SrtCue& cue : source.cues) {
        const QString text = strip(translations.value(cue.index));
        if (text.isEmpty()) {
            missing << QString::number(cue.index);
            continue;
        }
        out.cues.append(SrtCue{cue.index, cue.start_ms, cue.end_ms, text});
    }
    if (!missing.isEmpty()) {
        throw SrtValidationError(QStringLiteral("Перевод не содержит обязательные сегменты: ") +
                                 missing.mid(0, 20).join(QStringLiteral(", ")));
    }
    out.warnings = source.warnings;
    out.source_encoding = QStringLiteral("utf-8");
    return out;
}

}  // namespace vorlenta
