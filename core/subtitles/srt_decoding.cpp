// Decoding an SRT file's bytes: strict UTF-8 (with and without a byte-order mark), UTF-16, and the
// Windows code pages 1251 and 1252 with their undefined bytes.

#include <array>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/json_text.h"
#include "core/subtitles/srt_document.h"

namespace vorlenta {

namespace {

// U+FFFF is a noncharacter that neither table maps a byte to, so it can mark the holes in both.
// decode_code_page must test for it before it stores a unit.
constexpr char16_t kUndefined = 0xFFFF;

// Bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kCp1251{
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    kUndefined, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

// Indexed like kCp1251 by byte minus 0x80. It has five holes where kCp1251 has one, so a byte
// sequence that reads as cp1251 may still be refused here.
constexpr std::array<char16_t, 128> kCp1252{
    0x20AC, kUndefined, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, kUndefined, 0x017D, kUndefined,
    kUndefined, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, kUndefined, 0x017E, 0x0178,
    0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7,
    0x00A8, 0x00A9, 0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF,
    0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF,
    0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7,
    0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x00D0, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x00D7,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF,
    0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x00F0, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7,
    0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x00FF,
};

// Signals that one decoder refused the bytes. decode_srt_bytes and cp1252_reading catch it, so
// callers meet it only as the exception nested in an SrtValidationError.
class DecodeFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The validity check has to come first: QString::fromUtf8 replaces malformed sequences instead of
// failing, and a code page file would then be accepted here with damaged letters.
QString decode_utf8(const QByteArray& raw, bool drop_mark) {
    const std::string_view bytes(raw.constData(), static_cast<std::size_t>(raw.size()));
    if (!is_valid_utf8(bytes)) throw DecodeFailure("invalid UTF-8");
    const bool marked = raw.startsWith("\xEF\xBB\xBF");
    if (drop_mark && marked) return QString::fromUtf8(raw.constData() + 3, raw.size() - 3);
    // QString::fromUtf8 keeps a leading U+FEFF.
    return QString::fromUtf8(raw);
}

// Reads two bytes per unit, little-endian unless the FE FF mark says otherwise, and leaves the
// mark out of the text. FF FE 31 00 gives start 2 and the single unit 0x0031, "1".
QString decode_utf16(const QByteArray& raw) {
    if (raw.size() % 2 != 0) throw DecodeFailure("UTF-16 with an odd number of bytes");
    qsizetype start = 0;
    bool big_endian = false;
    // The cast to unsigned matters where char is signed: 0xFF would otherwise compare as -1, and
    // the shifts below would smear sign bits over the other byte.
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(raw.at(i)); };
    if (raw.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
        start = 2;
    } else if (raw.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
        start = 2;
        big_endian = true;
    }
    QString text;
    text.reserve((raw.size() - start) / 2);
    for (qsizetype i = start; i < raw.size(); i += 2) {
        const char16_t unit = big_endian ? static_cast<char16_t>(byte(i) << 8 | byte(i + 1))
                                         : static_cast<char16_t>(byte(i + 1) << 8 | byte(i));
        text.append(QChar(unit));
    }
    // A high surrogate followed by a low one is stepped over as a pair. A low one on its own, or a
    // high one at the end or before another unit, refuses the whole input.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            throw DecodeFailure("UTF-16 with an unpaired surrogate at unit " + std::to_string(i));
        }
    }
    return text;
}

// Each byte becomes exactly one UTF-16 unit, so the text is sized once and filled by index. A hole
// in the table throws, and the partly filled text is discarded.
QString decode_code_page(const QByteArray& raw, const std::array<char16_t, 128>& table, const char* name) {
    QString text;
    text.resize(raw.size());
    QChar* out = text.data();
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const auto b = static_cast<unsigned char>(raw.at(i));
        // Bytes below 0x80 are ASCII in both code pages and bypass the table. With kCp1251, byte
        // 0xC0 reads entry 64, which is 0x0410.
        const char16_t unit = b < 0x80 ? b : table[b - 0x80];
        if (unit == kUndefined) {
            throw DecodeFailure(std::string(name) + ": undefined byte 0x" + QByteArray::number(b, 16).toStdString() +
                                " at position " + std::to_string(i));
        }
        out[i] = QChar(unit);
    }
    return text;
}

bool is_ascii_letter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool is_cyrillic_letter(QChar c) { return c.script() == QChar::Script_Cyrillic && c.isLetter(); }

// Whether a cp1251 reading is a Western text in the wrong code page: its accented letters then land
// as lower-case Cyrillic letters inside Latin words ("Cafй crиme"). Such letters have to outnumber
// the Cyrillic letters standing among Cyrillic letters, so a Russian text with a stray Latin look-alike
// inside a word still reads as Russian.
bool reads_as_latin_in_cyrillic_letters(const QString& text) {
    // In "Cafй crиme" the "и" stands between "r" and "m" and counts as inside Latin; the "й" is
    // followed by a space and counts for neither. The result is 1 against 0, so the text is taken
    // as Western.
    qsizetype inside_latin = 0;
    qsizetype inside_cyrillic = 0;
    // The loop leaves out the first and last character because both neighbours are read. Texts
    // shorter than three characters give 0 against 0, which is false and keeps the cp1251 reading.
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!is_cyrillic_letter(c)) continue;
        const QChar before = text.at(i - 1);
        const QChar after = text.at(i + 1);
        if (c.isLower() && is_ascii_letter(before) && is_ascii_letter(after)) ++inside_latin;
        if (is_cyrillic_letter(before) && is_cyrillic_letter(after)) ++inside_cyrillic;
    }
    return inside_latin > inside_cyrillic;
}

// The cp1252 reading when it decodes and still holds a timing line.
std::optional<QString> cp1252_reading(const QByteArray& raw) {
    // A refusal is swallowed on purpose: this is only a second opinion, and on nullopt the caller
    // keeps the cp1251 text it already has.
    try {
        QString text = decode_code_page(raw, kCp1252, "cp1252");
        if (text.contains(QStringLiteral("-->"))) return text;
    } catch (const DecodeFailure&) {
    }
    return std::nullopt;
}

}  // namespace

std::pair<QString, QString> decode_srt_bytes(const QByteArray& raw) {
    if (raw.isEmpty()) throw SrtValidationError(QStringLiteral("SRT-файл пустой."));
    struct Decoder {
        const char* name;
        QString (*decode)(const QByteArray&);
    };
    // The order decides the result, since the first reading that holds an arrow wins. UTF-8 leads
    // because other encodings rarely satisfy its byte rules by chance, and its first entry also
    // accepts files without a mark, which are then reported as "utf-8-sig". cp1251 refuses only
    // byte 0x98, so it must come after the stricter decoders.
    static const Decoder decoders[] = {
        {"utf-8-sig", [](const QByteArray& bytes) { return decode_utf8(bytes, true); }},
        {"utf-8", [](const QByteArray& bytes) { return decode_utf8(bytes, false); }},
        {"utf-16", [](const QByteArray& bytes) { return decode_utf16(bytes); }},
        {"cp1251", [](const QByteArray& bytes) { return decode_code_page(bytes, kCp1251, "cp1251"); }},
        {"cp1252", [](const QByteArray& bytes) { return decode_code_page(bytes, kCp1252, "cp1252"); }},
    };
    // Set only by decoders that threw. A reading that succeeds but holds no arrow leaves it
    // untouched, so it may be empty after the loop.
    std::optional<DecodeFailure> last_failure;
    for (const Decoder& decoder : decoders) {
        try {
            QString text = decoder.decode(raw);
            // Bytes of even length often decode as UTF-16 into unrelated characters. The missing
            // arrow exposes such a reading and lets the code pages have their turn.
            if (!text.contains(QStringLiteral("-->"))) continue;
            if (decoder.name == std::string_view("cp1251") && reads_as_latin_in_cyrillic_letters(text)) {
                if (std::optional<QString> western = cp1252_reading(raw)) return {std::move(*western), QStringLiteral("cp1252")};
            }
            return {std::move(text), QString::fromLatin1(decoder.name)};
        } catch (const DecodeFailure& failure) {
            last_failure = failure;
        }
    }
    const SrtValidationError error(
        QStringLiteral("Не удалось прочитать SRT. Поддерживаются UTF-8/UTF-16 и типичные Windows-кодировки."));
    // Reached without a failure when every decoder succeeded but none found an arrow, as with the
    // six ASCII bytes "hello!". There is no cause to attach then.
    if (!last_failure) throw error;
    try {
        // std::throw_with_nested captures the exception being handled at that moment. The handlers
        // in the loop have ended, so the saved failure is thrown again to become the nested cause.
        throw *last_failure;
    } catch (const DecodeFailure&) {
        std::throw_with_nested(error);
    }
}

}  // namespace vorlenta
