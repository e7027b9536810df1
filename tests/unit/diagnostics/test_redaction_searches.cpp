// The searches the rules find their candidates with, against a plain reading of the same texts:
// every start and length, texts of units that a narrowing to bytes brings together (DEL, LONG S,
// units beside 0x7FFF, 0x8000 and 0xFF80, letters in both cases), each search with ASCII and other
// units to look for.

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnostics/diagnostics_redaction_passes.h"

using namespace vorlenta::redaction_detail;

namespace {

using Search = std::function<qsizetype(const char16_t*, qsizetype, qsizetype)>;

struct SearchCase {
    const char* name;
    Search search;
    Search reference;
};

// The units the texts are made of: each of the searches' own, their other case, and units that
// narrowed to a byte equal one of them or each other.
constexpr char16_t kAlphabet[] = {u'b', u'B', u'e', u'E', u'a', u'A', u'p', u'P', u'i', u'I', u's', u'S', u'k', u'K', u'-',
                                  u':', u'/', u'=', u'?', u'&', u'z', u'y', u'2', u'\n', u'\r', u' ', u'x', 0x007F, 0x017F,
                                  0x0080, 0x00E9, 0x0101, 0x015F, 0x7FDF, 0x7FFF, 0x8000, 0x8020, 0xFF5F, 0xFF7F, 0xFF80, 0xFF9F, 0xFFBF,
                                  0xFFE2, 0xFFFF, 0x0162, 0x0142, 0x0165};

std::vector<std::u16string> texts() {
    QRandomGenerator random(102);
    std::vector<std::u16string> all;
    for (int round = 0; round < 400; ++round) {
        std::u16string text(static_cast<size_t>(random.bounded(1, 90)), u' ');
        // Some texts mostly of one unit, so that runs and near misses meet at every block edge.
        const int bias = random.bounded(4) == 0 ? static_cast<int>(random.bounded(static_cast<int>(std::size(kAlphabet)))) : -1;
        for (char16_t& c : text) {
            const int pick = bias >= 0 && random.bounded(3) != 0 ? bias : static_cast<int>(random.bounded(static_cast<int>(std::size(kAlphabet))));
            c = kAlphabet[pick];
        }
        all.push_back(text);
    }
    // Whole words at every offset of a block.
    // The last three are the triples outside ASCII: as written, and as units that or-ed with 0x20
    // give the ones looked for.
    for (const std::u16string_view word : {u"Bearer", u"SA\u017FISID", u"AIzaSy", u"ya29.", u"sk-ant", u"https://", u"a=1&b",
                                           u"\u007F\u017F\uFF7F", u"\u015F\uFF5F\uFF9F", u"\u8000\u7FDF\uFF80"}) {
        for (size_t at = 0; at < 40; ++at) all.push_back(std::u16string(at, 0x017F) + std::u16string(word) + std::u16string(at % 7, 0xFF7F));
    }
    return all;
}

qsizetype first_of(const char16_t* p, qsizetype from, qsizetype n, std::u16string_view units) {
    for (qsizetype i = from; i < n; ++i) {
        if (units.find(p[i]) != std::u16string_view::npos) return i;
    }
    return n;
}

qsizetype first_triple(const char16_t* p, qsizetype from, qsizetype n, char16_t fold, std::u16string_view first,
                       std::u16string_view second, char16_t alt) {
    for (qsizetype i = from; i + 3 <= n; ++i) {
        const auto unit = [&](qsizetype k) { return static_cast<char16_t>(p[i + k] | fold); };
        if (unit(0) == first[0] && unit(1) == first[1] && unit(2) == first[2]) return i;
        if (!second.empty() && unit(0) == second[0] && unit(1) == second[1] && (unit(2) == second[2] || p[i + 2] == alt)) return i;
    }
    return n;
}

std::vector<SearchCase> cases() {
    return {
        {"one ASCII unit", [](auto p, auto f, auto n) { return find_any<1>(p, f, n, {u'='}); },
         [](auto p, auto f, auto n) { return first_of(p, f, n, u"="); }},
        {"a line break", [](auto p, auto f, auto n) { return find_either(p, f, n, u'\n', u'\r'); },
         [](auto p, auto f, auto n) { return first_of(p, f, n, u"\n\r"); }},
        {"'?' or '&'", [](auto p, auto f, auto n) { return find_either(p, f, n, u'?', u'&'); },
         [](auto p, auto f, auto n) { return first_of(p, f, n, u"?&"); }},
        {"units outside ASCII", [](auto p, auto f, auto n) { return find_any<3>(p, f, n, {0x017F, 0xFF7F, 0x007F}); },
         [](auto p, auto f, auto n) { return first_of(p, f, n, u"\u017F\uFF7F\u007F"); }},
        {"five units", [](auto p, auto f, auto n) { return find_any<5>(p, f, n, {u':', u'=', u'>', u'(', 0x8000}); },
         [](auto p, auto f, auto n) { return first_of(p, f, n, u":=>(\u8000"); }},
        {"sk-", [](auto p, auto f, auto n) { return find_triple(p, f, n, u's', u'k', u'-'); },
         [](auto p, auto f, auto n) { return first_triple(p, f, n, 0, u"sk-", {}, 0); }},
        {"://", [](auto p, auto f, auto n) { return find_triple(p, f, n, u':', u'/', u'/'); },
         [](auto p, auto f, auto n) { return first_triple(p, f, n, 0, u"://", {}, 0); }},
        {"a triple of units outside ASCII", [](auto p, auto f, auto n) { return find_triple(p, f, n, 0x007F, 0x017F, 0xFF7F); },
         [](auto p, auto f, auto n) { return first_triple(p, f, n, 0, u"\u007F\u017F\uFF7F", {}, 0); }},
        {"bea or pis in any case, pi and a long s",
         [](auto p, auto f, auto n) { return find_either_triple(p, f, n, 0x20, u'b', u'e', u'a', u'p', u'i', u's', 0x017F); },
         [](auto p, auto f, auto n) { return first_triple(p, f, n, 0x20, u"bea", u"pis", 0x017F); }},
        {"AIz or ya2 as written", [](auto p, auto f, auto n) { return find_either_triple(p, f, n, 0, u'A', u'I', u'z', u'y', u'a', u'2', u'2'); },
         [](auto p, auto f, auto n) { return first_triple(p, f, n, 0, u"AIz", u"ya2", u'2'); }},
        {"folded units outside ASCII",
         [](auto p, auto f, auto n) { return find_either_triple(p, f, n, 0x20, 0x017F, 0xFF7F, 0xFFBF, 0x8020, 0x7FFF, u'a', 0xFF80); },
         [](auto p, auto f, auto n) { return first_triple(p, f, n, 0x20, u"\u017F\uFF7F\uFFBF", u"\u8020\u7FFFa", 0xFF80); }},
    };
}

TEST(RedactionSearches, FindWhatAPlainReadingFinds) {
    const std::vector<std::u16string> all = texts();
    for (const SearchCase& c : cases()) {
        int found = 0;
        for (const std::u16string& text : all) {
            const char16_t* p = text.data();
            const auto size = static_cast<qsizetype>(text.size());
            for (qsizetype n = 0; n <= size; n += n < 24 ? 1 : 5) {
                for (qsizetype from = 0; from <= n; ++from) {
                    const qsizetype expected = c.reference(p, from, n);
                    found += expected < n;
                    ASSERT_EQ(c.search(p, from, n), expected)
                        << c.name << ": from " << from << " of " << n << " units of a text of " << size;
                }
            }
        }
        EXPECT_GT(found, 1000) << c.name << ": the texts hold too few of what the search looks for";
    }
}

// Whether a ':' or '=' after `c` is a candidate of a separator scan: after white space, a control
// unit, DEL, a quote, a unit outside ASCII, with `upper` an upper-case letter, a letter of `kept`.
bool separator_matters_after(char16_t c, std::u16string_view kept, bool upper) {
    if (c >= 0x80 || c < 0x21 || c == 0x7F || c == u'"' || c == u'\'') return true;
    if (upper && c >= u'A' && c <= u'Z') return true;
    return kept.find(static_cast<char16_t>(c | 0x20)) != std::u16string_view::npos;
}

// Every candidate a separator scan hands out, in order, from the start of the text.
template <size_t N, size_t K>
std::vector<qsizetype> scanned(const std::u16string& text, const std::array<char16_t, N>& units, const std::array<char16_t, K>& kept,
                               bool upper) {
    const auto n = static_cast<qsizetype>(text.size());
    SeparatorScan<N, K> scan(text.data(), n, units, kept, upper);
    std::vector<qsizetype> all;
    for (qsizetype at = scan.next(0); at < n; at = scan.next(at + 1)) all.push_back(at);
    return all;
}

struct ScanCase {
    const char* name;
    std::function<std::vector<qsizetype>(const std::u16string&)> scan;
    std::u16string_view units;
    std::u16string_view kept;
    bool upper;
};

// Each scan as the rules set them up.
std::vector<ScanCase> scan_cases() {
    return {
        {"credential keys", [](const auto& t) { return scanned<2, 7>(t, {u':', u'='}, {u'n', u't', u'y', u'e', u'h', u'd', u'r'}, false); },
         u":=", u"ntyehdr", false},
        {"named values", [](const auto& t) { return scanned<5, 4>(t, {u':', u'=', u'>', u'(', u'['}, {u'e', u'y', u'l', u'n'}, false); },
         u":=>([", u"eyln", false},
        {"session cookies", [](const auto& t) { return scanned<5, 0>(t, {u'=', u':', u'\t', u'\\', u'%'}, {}, true); },
         u"=:\t\\%", u"", true},
    };
}

// A separator scan hands out every unit it looks for, less a ':' or '=' whose unit before does not
// matter; the first unit, and those of the last 15 that no block of 16 holds, whatever comes before.
TEST(RedactionSearches, SeparatorScansHandOutWhatTheyDescribe) {
    std::vector<std::u16string> all = texts();
    // Separators after each kind of unit, at every offset of a block.
    for (const char16_t before : {u'd', u'D', u'x', u'X', u'1', u' ', u'"', u'\'', u'\t', char16_t(0x7F), char16_t(0x80), char16_t(0x7FFF),
                                  char16_t(0x8000), char16_t(0xFF7F), char16_t(0x017F), u'y', u'L', u'E', u'(', u'%'}) {
        for (size_t at = 0; at < 40; ++at) {
            all.push_back(std::u16string(at, u'x') + before + u':' + std::u16string(20, u'x') + before + u'=' + std::u16string(at % 17, u'q'));
        }
    }
    for (const ScanCase& c : scan_cases()) {
        int dropped = 0;
        for (const std::u16string& text : all) {
            const auto n = static_cast<qsizetype>(text.size());
            const std::vector<qsizetype> found = c.scan(text);
            std::vector<bool> handed(text.size(), false);
            for (const qsizetype at : found) handed[static_cast<size_t>(at)] = true;
            for (qsizetype at = 0; at < n; ++at) {
                const char16_t unit = text[static_cast<size_t>(at)];
                const bool looked_for = c.units.find(unit) != std::u16string_view::npos;
                const bool separator = unit == u':' || unit == u'=';
                const bool wanted = looked_for && (!separator || at == 0 || separator_matters_after(text[static_cast<size_t>(at - 1)], c.kept, c.upper));
                const bool in_block = at >= 1 && at + 16 <= n;
                dropped += looked_for && !wanted;
                if (in_block || wanted) {
                    ASSERT_EQ(handed[static_cast<size_t>(at)], wanted) << c.name << ": unit " << at << " of a text of " << n;
                } else {
                    ASSERT_TRUE(!handed[static_cast<size_t>(at)] || looked_for) << c.name << ": unit " << at << " of a text of " << n;
                }
            }
        }
        EXPECT_GT(dropped, 500) << c.name << ": the texts hold too few separators the scan passes over";
    }
}

}  // namespace
