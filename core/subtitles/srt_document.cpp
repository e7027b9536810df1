/*
 * Turns SRT text into checked, renumbered cues and renders cues back to SRT. Reading goes from the
 * file's bytes through decode_srt_bytes to parse_srt_text, which unifies line ends, splits the
 * text into blocks, cuts blocks that hold several cues, and then checks each cue's number, timing
 * and text. Broken structure throws SrtValidationError, while overlaps and odd numbering only add
 * warnings. The parsing helpers pass views into one normalized string, which has to outlive them.
 * Writing renders and checks the whole text before the target file is replaced, and translations
 * are matched to cues by their index.
 */
#include "core/subtitles/srt_document.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <exception>

#include "core/base/state_files.h"
#include "core/base/text_utils.h"

namespace vorlenta {

namespace {

// Groups 1 to 4 hold the start and 5 to 8 the end, each as hours, minutes, seconds, milliseconds;
// timestamp_ms relies on this numbering. A dot is accepted for the comma, and anything may follow
// the end time after white space, so "0:00:01.500 --> 0:00:02,000 X1:10" matches. The pattern is
// built once, on first use.
const QRegularExpression& timestamp_re() {
    static const QRegularExpression pattern = make_regex(
        QStringLiteral("^%1*(\\p{Nd}{1,3}):(\\p{Nd}{2}):(\\p{Nd}{2})[,.](\\p{Nd}{3})%1*-->%1*"
                       "(\\p{Nd}{1,3}):(\\p{Nd}{2}):(\\p{Nd}{2})[,.](\\p{Nd}{3})(?:%1+(?s:.*))?\\z")
            .arg(kSpaceClass));
    return pattern;
}

// Calls `visit` with each code point's decimal digit value (-1 for a character that is no digit).
template <typename Visit>
void for_each_digit(QStringView text, Visit visit) {
    // The category is tested before digitValue because that function also gives values for
    // characters such as superscript two, which are not decimal digits.
    for_each_code_point(text, [&](char32_t cp) {
        visit(cp >= u'0' && cp <= u'9' ? static_cast<int>(cp - u'0')
                                        : (QChar::category(cp) == QChar::Number_DecimalDigit ? QChar::digitValue(cp) : -1));
    });
}

// A whole line of decimal digits (any script) with white space around them.
bool is_index_line(QStringView line) {
    const QString digits = strip(line);
    // Without this test an empty line would count as a number, since all_digits starts true and no
    // character would clear it.
    if (digits.isEmpty()) return false;
    bool all_digits = true;
    for_each_digit(digits, [&](int digit) { all_digits = all_digits && digit >= 0; });
    return all_digits;
}

// The value of a run of decimal digits, as plain ASCII decimal without leading zeros (any length).
QString decimal_value(QStringView digits) {
    QString out;
    // Zeros are skipped only while nothing has been written: "007" gives "7", "100" stays "100",
    // and "000" falls back to "0". Working on text means a number of any length cannot overflow.
    for_each_digit(digits, [&](int digit) {
        if (digit < 0 || (out.isEmpty() && digit == 0)) return;
        out += QChar(u'0' + digit);
    });
    return out.isEmpty() ? QStringLiteral("0") : out;
}

// The value of a short run of decimal digits (a timestamp field: at most three digits).
qint64 small_value(QStringView digits) {
    qint64 value = 0;
    for_each_digit(digits, [&](int digit) {
        if (digit >= 0) value = value * 10 + digit;
    });
    return value;
}

// CR LF has to be replaced before lone CR; in the other order each CR LF would become two line
// feeds and open an empty line inside a cue.
QString normalized_line_ends(const QString& text) {
    if (!text.contains(QLatin1Char('\r'))) return text;
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

// The text with CR LF and lone CR made LF and leading byte-order marks dropped, in one pass.
QString normalized_text(const QString& text) {
    qsizetype begin = 0;
    while (begin < text.size() && text.at(begin) == QChar(0xFEFF)) ++begin;
    QString out;
    out.reserve(text.size() - begin);
    const QChar* data = text.constData();
    for (qsizetype i = begin; i < text.size(); ++i) {
        if (data[i] == u'\r') {
            out += QLatin1Char('\n');
            // Steps over the LF of a CR LF pair, so "a\r\nb\rc" becomes "a\nb\nc".
            if (i + 1 < text.size() && data[i + 1] == u'\n') ++i;
        } else {
            out += data[i];
        }
    }
    return out;
}

// The view without white space at both ends (the white-space set lies in the BMP).
QStringView trimmed_view(QStringView text) {
    // The result points into the caller's buffer and is valid only as long as that buffer is.
    qsizetype begin = 0, end = text.size();
    while (begin < end && is_space(text.at(begin).unicode())) ++begin;
    while (end > begin && is_space(text.at(end - 1).unicode())) --end;
    return text.mid(begin, end - begin);
}

// Pieces between block separators: a line feed, spaces and tabs, then one or more line feeds.
QList<QStringView> split_blocks(QStringView text) {
    QList<QStringView> blocks;
    qsizetype start = 0;
    // i is the line feed under test and j looks past it. In "1\n \t\n\n2" i is 1, j passes the
    // space and tab to the feed at 4 and then reaches 6, so the block is "1" and the next one
    // starts at "2". A line feed followed by other text stays inside its block.
    qsizetype i = text.indexOf(u'\n');
    while (i >= 0) {
        qsizetype j = i + 1;
        while (j < text.size() && (text.at(j) == u' ' || text.at(j) == u'\t')) ++j;
        if (j < text.size() && text.at(j) == u'\n') {
            while (j < text.size() && text.at(j) == u'\n') ++j;
            blocks.append(text.mid(start, i - start));
            start = j;
            i = text.indexOf(u'\n', j);
        } else {
            i = text.indexOf(u'\n', i + 1);
        }
    }
    blocks.append(text.mid(start));
    return blocks;
}

bool is_timestamp_line(QStringView line) {
    // The plain search for the arrow spares most text lines the cost of the regular expression.
    return line.contains(u"-->") && timestamp_re().match(line).hasMatch();
}

// A block's lines cut into cues: a further timestamp line inside a block starts a new cue (with the
// index-only line right before it as its number), as if an empty line stood before it.
QList<QList<QStringView>> split_merged_cues(const QList<QStringView>& lines) {
    const qsizetype first_timestamp = !lines.isEmpty() && is_index_line(lines.first()) ? 1 : 0;
    // With no timestamp where one belongs, the lines go back uncut and parse_srt_text reports the
    // problem with the block's number.
    if (first_timestamp >= lines.size() || !is_timestamp_line(lines[first_timestamp])) return {lines};
    QList<QList<QStringView>> cues;
    qsizetype start = 0;
    qsizetype current_timestamp = first_timestamp;
    for (qsizetype i = current_timestamp + 1; i < lines.size(); ++i) {
        if (!is_timestamp_line(lines[i])) continue;
        const qsizetype cut = i - 1 > current_timestamp && is_index_line(lines[i - 1]) ? i - 1 : i;
        cues.append(lines.mid(start, cut - start));
        start = cut;
        current_timestamp = i;
    }
    cues.append(lines.mid(start));
    return cues;
}

// Hours have no upper limit here. 1:02:03,004 becomes ((1 * 60 + 2) * 60 + 3) * 1000 + 4 =
// 3723004.
qint64 checked_ms(qint64 h, qint64 m, qint64 s, qint64 ms) {
    if (m < 0 || m > 59 || s < 0 || s > 59 || ms < 0 || ms > 999)
        throw SrtValidationError(QStringLiteral("Некорректный таймкод SRT."));
    return ((h * 60 + m) * 60 + s) * 1000 + ms;
}

// Groups first..first+3 of a timestamp line match.
qint64 timestamp_ms(const QRegularExpressionMatch& match, int first) {
    return checked_ms(small_value(match.capturedView(first)), small_value(match.capturedView(first + 1)),
                      small_value(match.capturedView(first + 2)), small_value(match.capturedView(first + 3)));
}

QString block_message(int ordinal, const QString& rest) { return QStringLiteral("Блок %1").arg(ordinal) + rest; }

}  // namespace

namespace subtitles {

qint64 _timestamp_to_ms(const QString& hours, const QString& minutes, const QString& seconds, const QString& millis) {
    return checked_ms(small_value(hours), small_value(minutes), small_value(seconds), small_value(millis));
}

QString _safe_part(const QString& value, const QString& fallback) {
    static const QRegularExpression unsafe = make_regex(QStringLiteral("[^0-9A-Za-z._-]+"));
    // Replacing comes before trimming, so that unsafe characters at the ends turn into "_" and are
    // then trimmed away: "a/b?." becomes "a_b_." and finally "a_b". A hyphen at either end stays.
    // The fallback is returned as given, without this treatment.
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
    const QString hours = QString::number(v / 3600000);
    QString out;
    // The 11 covers ":MM:SS,mmm", which is ten characters, and a possible leading zero for the
    // hours.
    out.reserve(hours.size() + 11);
    if (hours.size() < 2) out += QLatin1Char('0');
    out += hours;
    const auto two = [&](qint64 n) {
        out += QLatin1Char(':');
        out += QChar(u'0' + static_cast<char16_t>(n / 10));
        out += QChar(u'0' + static_cast<char16_t>(n % 10));
    };
    // Each remainder drops the larger units first. For 3723004 the hour part leaves 123004, giving
    // minute 2; the minute part leaves 3004, giving second 3; the result is "01:02:03,004". Both
    // values stay below 60, so two digits are enough.
    two((v % 3600000) / 60000);
    two((v % 60000) / 1000);
    const qint64 ms = v % 1000;
    out += QLatin1Char(',');
    out += QChar(u'0' + static_cast<char16_t>(ms / 100));
    out += QChar(u'0' + static_cast<char16_t>(ms / 10 % 10));
    out += QChar(u'0' + static_cast<char16_t>(ms % 10));
    return out;
}

SrtDocument parse_srt_text(const QString& text, const QString& source_encoding) {
    // Blocks, lines and the match all refer to this string, so it must stay alive and unchanged
    // until the loop ends. Only the finished cue texts are copied out of it.
    const QString normalized = normalized_text(text);
    const QStringView trimmed = trimmed_view(normalized);
    if (trimmed.isEmpty()) throw SrtValidationError(QStringLiteral("SRT-файл не содержит субтитров."));

    SrtDocument document;
    document.source_encoding = source_encoding;
    // Parsed start times are never negative, so -1 keeps the first cue from being reported as
    // overlapping.
    qint64 previous_end = -1;
    int ordinal = 0;
    for (QStringView block : split_blocks(trimmed)) {
        for (const QList<QStringView>& lines : split_merged_cues(block.split(u'\n'))) {
            // Counts cues across all blocks, including those cut out of a merged block, so the
            // number in a message is the cue's place in the file and may differ from the number
            // written there.
            ++ordinal;
            QString declared;
            qsizetype timestamp_index = 0;
            if (is_index_line(lines.first())) {
                declared = decimal_value(trimmed_view(lines.first()));
                timestamp_index = 1;
            }
            // Happens when a block consists of a number and nothing else.
            if (timestamp_index >= lines.size())
                throw SrtValidationError(block_message(ordinal, QStringLiteral(": отсутствует строка таймкода.")));
            const QStringView timestamp_line = lines[timestamp_index];
            const QRegularExpressionMatch match = timestamp_re().match(timestamp_line);
            if (!match.hasMatch()) {
                throw SrtValidationError(block_message(
                    ordinal, QStringLiteral(": неверный таймкод «%1».").arg(trimmed_view(timestamp_line))));
            }
            const qint64 start = timestamp_ms(match, 1);
            const qint64 end = timestamp_ms(match, 5);
            if (end <= start) {
                throw SrtValidationError(
                    block_message(ordinal, QStringLiteral(": время окончания должно быть позже начала.")));
            }
            // The lines after the timestamp line are consecutive pieces of one buffer.
            QStringView body;
            if (timestamp_index + 1 < lines.size()) {
                // The views still lie side by side in the normalized string with their line feeds
                // between them, so the body can span from the first to the last without joining
                // copies.
                const QChar* first = lines[timestamp_index + 1].data();
                const QChar* last = lines.last().data() + lines.last().size();
                body = QStringView(first, last - first);
            }
            const QString cue_text = trimmed_view(body).toString();
            if (cue_text.isEmpty())
                throw SrtValidationError(block_message(ordinal, QStringLiteral(": пустой текст субтитра.")));
            // Compares with the cue just before it in file order. With a previous end of 2000, a
            // start of 1500 adds a warning naming 00:00:02,000, while a start of exactly 2000 adds
            // none. The cue keeps its times either way.
            if (start < previous_end) {
                const QString overlap = block_message(
                    ordinal, QStringLiteral(": таймкод пересекается с предыдущим (%1).").arg(format_timestamp(previous_end)));
                if (!document.warnings.contains(overlap)) document.warnings << overlap;
            }
            // Both sides are plain decimal text without leading zeros, so a written "007" equals
            // ordinal 7. Cues without a number pass silently.
            if (!declared.isEmpty() && declared != QString::number(ordinal)) {
                const QString numbering = QStringLiteral("Нумерация SRT была непоследовательной: блок %1 имел номер %2; "
                                                         "рабочая копия перенумерована.")
                                              .arg(ordinal)
                                              .arg(declared);
                if (!document.warnings.contains(numbering)) document.warnings << numbering;
            }
            document.cues.append(SrtCue{ordinal, start, end, cue_text});
            previous_end = end;
        }
    }
    return document;
}

namespace {

SrtDocument parse_srt_file_with(const QString& path, Clock* retry_clock) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The test is for more than 0, so a file named just ".srt" counts as having no extension and
    // is refused, while "Movie.SRT" passes through the case folding.
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    if (casefold(extension) != QLatin1String(".srt"))
        throw SrtValidationError(QStringLiteral("Выберите файл с расширением .srt."));
    const QString unreadable = QStringLiteral("Не удалось прочитать SRT: ");
    std::optional<std::string> bytes;
    try {
        bytes = retry_clock ? read_file_retrying(path, *retry_clock) : file_ops().read_file(path);
    } catch (const FileOpError& error) {
        // The system's own description, without our operation and path prefix.
        const std::string what = error.what();
        // The prefix is rebuilt and compared with the start of the message; if it does not match,
        // the full message is shown rather than a wrongly cut one.
        const std::string prefix = error.operation() + " failed for " + error.path().toStdString() + ": ";
        const std::string reason = what.rfind(prefix, 0) == 0 ? what.substr(prefix.size()) : what;
        // Thrown inside the handler, so the file error becomes the nested exception. Handlers for
        // SrtValidationError also catch this type, so code that needs to tell them apart must test
        // for SrtUnreadableError first.
        std::throw_with_nested(SrtUnreadableError(unreadable + QString::fromStdString(reason)));
    }
    // A missing file arrives as an empty optional rather than an error and gives the plain
    // validation error, which keeps "not there" distinct from "there but unreadable".
    if (!bytes) throw SrtValidationError(unreadable + QStringLiteral("No such file or directory"));
    const auto [text, encoding] = decode_srt_bytes(QByteArray::fromStdString(*bytes));
    return parse_srt_text(text, encoding);
}

}  // namespace

// A null clock stands for a single read attempt without retries.
SrtDocument parse_srt_file(const QString& path) { return parse_srt_file_with(path, nullptr); }

SrtDocument parse_srt_file(const QString& path, Clock& retry_clock) { return parse_srt_file_with(path, &retry_clock); }

QString render_srt(const QList<SrtCue>& cues) {
    QString out;
    qsizetype expected = 0;
    // Room for the number, the timing line and the line feeds around them. It is only an estimate
    // to save reallocations; longer output still grows as needed.
    for (const SrtCue& cue : cues) expected += cue.text.size() + 40;
    out.reserve(expected);
    int ordinal = 0;
    for (const SrtCue& cue : cues) {
        ++ordinal;
        // The checks run on the cleaned text, so a translation made only of white space is
        // refused. The cue's own index is ignored and numbering starts afresh from 1.
        const QString text = strip(normalized_line_ends(cue.text));
        if (text.isEmpty()) throw SrtValidationError(QStringLiteral("Сегмент %1: пустой перевод.").arg(ordinal));
        if (cue.end_ms <= cue.start_ms)
            throw SrtValidationError(QStringLiteral("Сегмент %1: некорректный таймкод.").arg(ordinal));
        if (ordinal > 1) out += QStringLiteral("\n\n");
        out += QString::number(ordinal);
        out += QLatin1Char('\n');
        out += format_timestamp(cue.start_ms);
        out += QStringLiteral(" --> ");
        out += format_timestamp(cue.end_ms);
        out += QLatin1Char('\n');
        out += text;
    }
    if (ordinal == 0) throw SrtValidationError(QStringLiteral("Нельзя сохранить пустой SRT."));
    out += QLatin1Char('\n');
    return out;
}

QString write_srt_file(const QString& path, const QList<SrtCue>& cues) {
    file_ops().make_dirs(QFileInfo(path).absolutePath());
    // Rendering comes before the write, so an invalid cue or an empty list throws while the
    // existing file is still untouched. The folder may have been created by then.
    const QString rendered = render_srt(cues);
    // Not in place: the file may be the only copy of a download, and source.tmp belongs to source.json.
    write_state_file(path, rendered.toStdString(), TextMode::Binary, path + QStringLiteral(".tmp"));
    return path;
}

SrtDocument translated_document(const SrtDocument& source, const QHash<int, QString>& translations) {
    SrtDocument out;
    QStringList missing;
    for (const SrtCue& cue : source.cues) {
        // QHash::value gives an empty string for an absent key, so a missing translation and a
        // blank one are treated alike. Translations for indexes the source lacks are ignored.
        const QString text = strip(translations.value(cue.index));
        if (text.isEmpty()) {
            // Collecting goes on after the first gap so that one error can name several segments;
            // the message lists at most 20 of them.
            missing << QString::number(cue.index);
            continue;
        }
        out.cues.append(SrtCue{cue.index, cue.start_ms, cue.end_ms, text});
    }
    if (!missing.isEmpty()) {
        throw SrtValidationError(QStringLiteral("Перевод не содержит обязательные сегменты: ") +
                                 missing.mid(0, 20).join(QStringLiteral(", ")));
    }
    // The source's warnings carry over, but the encoding does not: a cp1251 source still gives a
    // document marked utf-8.
    out.warnings = source.warnings;
    out.source_encoding = QStringLiteral("utf-8");
    return out;
}

}  // namespace vorlenta
