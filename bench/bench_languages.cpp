// Language resolution throughput: normalize_language_code and resolve_language_code over a million
// mixed inputs, beside a plain std::unordered_map lookup of the same inputs as the reference.

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <random>
#include <unordered_map>
#include <vector>

#include "core/languages/language_registry.h"

using namespace vorlenta;

namespace {

constexpr int kInputCount = 1'000'000;

// Codes as pages and settings write them: canonical, in other cases, with "_", with blanks around,
// unknown but well-formed, and malformed.
QString code_variant(const Language& language, std::mt19937& random) {
    switch (random() % 8) {
        case 0:
            return language.code;
        case 1:
            return language.code.toUpper();
        case 2:
            return language.code.toLower().replace(QLatin1Char('-'), QLatin1Char('_'));
        case 3:
            return QStringLiteral("  ") + language.code + QStringLiteral("\t");
        case 4:
            return language.code + QStringLiteral("-x1");  // well-formed, not in the registry
        case 5:
            return language.code.section(QLatin1Char('-'), 0, 0) + QStringLiteral("-Latn-RS");
        case 6:
            return QStringLiteral("lang-") + language.code;  // malformed: primary too long
        default:
            return language.english_name;  // malformed: a name, not a code
    }
}

// Names as Studio shows them: English and Russian names, other cases and spacing, a known name with
// further words, a parenthesised unknown region, and unknown names.
QString name_variant(const Language& language, std::mt19937& random) {
    const QString alias = language.aliases.value(static_cast<qsizetype>(random() % language.aliases.size()));
    switch (random() % 8) {
        case 0:
            return language.english_name;
        case 1:
            return alias;
        case 2:
            return alias.toUpper();
        case 3:
            return QStringLiteral(" ") +
                   QString(language.english_name).replace(QLatin1Char(' '), QChar(0x00A0)) + " ";
        case 4:
            return language.english_name + QStringLiteral(" auto-generated");
        case 5:
            return alias + QStringLiteral(" (Неизвестный регион)");
        case 6:
            return QStringLiteral("Unknown language %1").arg(random() % 1000);
        default:
            return QString();  // no name: the page's code decides
    }
}

struct Timing {
    double seconds = 0;
    std::size_t checksum = 0;
};

template <typename Body>
Timing time_loop(Body body) {
    const auto start = std::chrono::steady_clock::now();
    std::size_t checksum = 0;
    for (int i = 0; i < kInputCount; ++i) checksum += static_cast<std::size_t>(body(i));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return {elapsed.count(), checksum};
}

void print_rate(const char* label, const Timing& timing, const Timing& reference) {
    const double rate = kInputCount / timing.seconds;
    const double reference_rate = kInputCount / reference.seconds;
    std::printf(
        "%-42s %11.0f /s   reference std::unordered_map lookup %11.0f /s   (reference %.1fx faster)   "
        "[checksums %zu %zu]\n",
        label, rate, reference_rate, reference_rate / rate, timing.checksum, reference.checksum);
}

}  // namespace

int main() {
    std::mt19937 random(20240601);
    std::vector<QString> codes;
    std::vector<QString> names;
    codes.reserve(kInputCount);
    names.reserve(kInputCount);
    for (int i = 0; i < kInputCount; ++i) {
        const Language& language = LANGUAGES[random() % LANGUAGES.size()];
        codes.push_back(code_variant(language, random));
        names.push_back(name_variant(language, random));
    }

    // Reference: the registry's raw codes and names in one hash map, looked up as given.
    std::unordered_map<QString, QString> plain;
    for (const Language& language : LANGUAGES) {
        plain.emplace(language.code, language.code);
        plain.emplace(language.english_name, language.code);
        for (const QString& alias : language.aliases) plain.emplace(alias, language.code);
    }
    const auto plain_lookup = [&plain](const QString& key) {
        const auto hit = plain.find(key);
        return hit == plain.end() ? 0 : hit->second.size();
    };

    // Warm the registry's tables so first-use building is not timed.
    (void)resolve_language_code(QStringLiteral("English"), QStringLiteral("en"));

    std::printf("language resolution over %d mixed inputs\n", kInputCount);
    const Timing plain_codes = time_loop([&](int i) { return plain_lookup(codes[i]); });
    const Timing normalized = time_loop([&](int i) { return normalize_language_code(codes[i]).size(); });
    print_rate("normalize_language_code", normalized, plain_codes);

    const Timing by_code =
        time_loop([&](int i) { return resolve_language_code(QString(), codes[i]).size(); });
    print_rate("resolve_language_code (code only)", by_code, plain_codes);

    const Timing plain_names = time_loop([&](int i) {
        const auto named = plain_lookup(names[i]);
        return named != 0 ? named : plain_lookup(codes[i]);
    });
    const Timing resolved =
        time_loop([&](int i) { return resolve_language_code(names[i], codes[i]).size(); });
    print_rate("resolve_language_code (name, then code)", resolved, plain_names);
    return 0;
}
