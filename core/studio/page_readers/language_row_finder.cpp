#include "core/studio/page_readers/language_row_finder.h"

#include <QRegularExpression>

#include <algorithm>

#include "core/base/text_utils.h"
#include "core/languages/language_registry.h"
#include "core/browser/page_scripts.h"
#include "playwright/playwright.h"

namespace vorlenta::studio {

namespace {

// "(^|\W)key($|\W)" with the word class of the text helpers, without flags (both sides are folded).
QRegularExpression whole_word(const QString& key) {
    return make_regex(QStringLiteral("(?:^|%1)%2(?:$|%1)").arg(kNonWordClass, QRegularExpression::escape(key)));
}

std::optional<playwright::Locator> row_by_button(const StudioContext& context, const PagePtr& page,
                                                 const QString& language_name, const QString& language_code) {
    try {
        playwright::RoleOptions role;
        role.name_pattern = playwright::TextPattern{QStringLiteral("^") + playwright::js_regex_escape(language_name) +
                                                        QStringLiteral("$"),
                                                    QStringLiteral("i")};
        role.exact = true;
        const playwright::Locator buttons = page->get_by_role(QStringLiteral("button"), role);
        const int count = std::min(buttons.count(), LANGUAGE_ROW_BUTTON_LIMIT);
        for (int index = 0; index < count; ++index) {
            const playwright::Locator button = buttons.nth(index);
            if (!button.is_visible()) continue;
            const playwright::Locator row =
                button.locator(QStringLiteral("xpath=ancestor::ytgn-video-translation-row[1]")).first();
            if (row.count() == 0) continue;
            VLOG_INFO(context.log_to(), "LANGUAGE ROW FOUND BY BUTTON | language=%s | code=%s", language_name, language_code);
            return row;
        }
    } catch (...) {
        VLOG_EXCEPTION(context.log_to(), LogLevel::Debug, current_trace(), "LANGUAGE ROW BUTTON LOOKUP FAILED | language=%s",
                       language_name);
    }
    return std::nullopt;
}

}  // namespace

int language_row_score(const QString& name_key, const QString& code_key, const QString& row_text) {
    const QString text = normalize_ui_text(row_text);
    QStringList lines;
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    for (const QString& line : row_text.split(breaks)) {
        const QString normalized = normalize_ui_text(line);
        if (!normalized.isEmpty()) lines.append(normalized);
    }
    int score = 0;
    if (!name_key.isEmpty()) {
        const bool exact_line = lines.contains(name_key);
        if (!exact_line) {
            const QString spaced = name_key + QStringLiteral(" (");
            const QString bare = name_key + QStringLiteral("(");
            for (const QString& line : lines)
                if (line.startsWith(spaced) || line.startsWith(bare)) return -1;
        }
        const QRegularExpression word = whole_word(name_key);
        if (exact_line) {
            score = 100;
        } else if (std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
                       return line.startsWith(name_key) &&
                              word.match(line, 0, QRegularExpression::NormalMatch,
                                         QRegularExpression::AnchorAtOffsetMatchOption)
                                  .hasMatch();
                   })) {
            score = 80;
        } else if (word.match(text).hasMatch()) {
            score = 60;
        }
    }
    if (!code_key.isEmpty() && whole_word(code_key).match(text).hasMatch()) score += 10;
    return score;
}

namespace {

// One translation row as the bulk read gives it.
struct RowText {
    int index = -1;
    QString text;
    QStringList codes;  // canonical language codes from the row's attributes (read with codes only)
    QString name;       // the language name the row shows (read with codes only)
};

// What one bulk read of the rows reads besides their places.
enum class RowRead {
    Texts,          // the rows' inner texts
    TextsAndCodes,  // those and the rows' codes and shown names
    Codes,          // the codes and shown names alone (the texts come from an earlier read)
};

// The rows of a bulk read's list; items of another shape are left out.
std::vector<RowText> row_texts_of(const Json& items) {
    std::vector<RowText> rows;
    for (const Json& item : as_list(items)) {
        if (!item.is_object()) continue;
        const Json index = item.value("index", Json(-1));
        const Json text = item.value("text", Json(""));
        if (!index.is_number_integer() || !text.is_string()) continue;
        RowText row{index.get<int>(), from_utf8(text.get<std::string>()), {}, {}};
        for (const Json& code : as_list(item.value("codes", Json::array()))) {
            if (!code.is_string()) continue;
            const QString canonical = normalize_language_code(from_utf8(code.get<std::string>()));
            if (!canonical.isEmpty()) row.codes.append(canonical);
        }
        const Json name = item.value("name", Json(""));
        if (name.is_string()) row.name = strip(from_utf8(name.get<std::string>()));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Every row's text (and, asked for, its codes and shown name) in one call; none when the call fails.
// The page packs the list into one JSON text: a list of objects costs more to hand over than to read.
std::optional<std::vector<RowText>> read_row_texts(const StudioContext& context, const playwright::Locator& candidates,
                                                   RowRead read) {
    Json items;
    try {
        Json options{{"packed", true}};
        if (read != RowRead::Texts) options["codes"] = true;
        if (read == RowRead::Codes) options["texts"] = false;
        const Json packed = candidates.evaluate_all(element_script(PAGE_SCRIPT_STUDIO_ROW_TEXTS), options);
        items = packed.is_string() ? parse_json_utf8(packed.get<std::string>()) : packed;
    } catch (...) {
        VLOG_EXCEPTION(context.log_to(), LogLevel::Debug, current_trace(), "LANGUAGE ROW BULK TEXT LOOKUP FAILED");
        return std::nullopt;
    }
    return row_texts_of(items);
}

bool same_code(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString primary_subtag(const QString& code) { return code.section(u'-', 0, 0); }

// The registry language that the row's own codes name when none of them is the target's: the row
// belongs to that other language. Empty when the row carries the target's code or no known one.
QString other_language_of_codes(const QStringList& codes, const QString& target) {
    if (target.isEmpty() || std::any_of(codes.begin(), codes.end(), [&](const QString& c) { return same_code(c, target); }))
        return {};
    for (const QString& code : codes)
        if (std::optional<Language> language = language_by_code(code)) return language->code;
    return {};
}

// The registry language that the row's shown name designates when that is another language than the
// target: another base language, or exactly the name of another variant ("Portuguese" on the row of
// "pt-BR"). A name that only begins with the target's base name ("English - UK") is no disagreement.
QString other_language_of_name(const QString& shown, const QString& target) {
    if (target.isEmpty() || shown.isEmpty()) return {};
    const std::optional<Language> language = language_by_name(shown);
    if (!language || same_code(language->code, target)) return {};
    if (!same_code(primary_subtag(language->code), primary_subtag(target))) return language->code;
    const QString key = normalize_name(shown);
    QStringList names{language->english_name};
    names += language->aliases;
    for (const QString& name : names)
        if (normalize_name(name) == key) return language->code;
    return {};
}

// The first row that carries the code itself, or -1.
int row_with_code(const std::vector<RowText>& rows, const QString& canonical) {
    if (canonical.isEmpty()) return -1;
    for (const RowText& row : rows) {
        for (const QString& row_code : row.codes)
            if (same_code(row_code, canonical)) return row.index;
    }
    return -1;
}

struct ScoredRow {
    int index = -1;
    int score = -1;
};

ScoredRow best_scored_row(const std::vector<RowText>& rows, const QString& name_key, const QString& code_key) {
    ScoredRow best;
    for (const RowText& row : rows) {
        const int score = language_row_score(name_key, code_key, row.text);
        if (score > best.score) best = {row.index, score};
    }
    return best;
}

// The registry's other names of the language (its English name and aliases, Russian ones among
// them), without the name already looked for: a page in another interface language shows one of them.
QStringList other_language_names(const QString& language_name, const QString& language_code) {
    std::optional<Language> language = language_by_code(language_code);
    if (!language) language = language_by_name(language_name);
    if (!language) return {};
    QStringList names;
    QStringList keys{normalize_ui_text(language_name)};
    for (const QString& name : QStringList{language->english_name} + language->aliases) {
        const QString key = normalize_ui_text(name);
        if (key.isEmpty() || keys.contains(key)) continue;
        keys.append(key);
        names.append(name);
    }
    return names;
}

// One lookup of a language's row: the target, the page's rows and the first row found whose own
// code or shown name belongs to another language.
struct RowLookup {
    const StudioContext& context;
    const QString& name;
    const QString& code;
    QString target;  // canonical code; empty: rows are taken by name alone
    playwright::Locator candidates;
    std::optional<std::vector<RowText>> texts;  // the rows' texts as the name's pass read them
    std::optional<std::vector<RowText>> coded;
    QString conflict;  // the other language of the first row passed over
    int conflict_index = -1;

    void pass_over(int index, const QString& other, const char* found_by) {
        VLOG_WARNING(context.log_to(),
                     "LANGUAGE ROW NAMES ANOTHER LANGUAGE | language=%s | code=%s | index=%s | found_by=%s | other=%s", name,
                     code, index, found_by, other);
        if (conflict.isEmpty()) {
            conflict = other;
            conflict_index = index;
        }
    }
    // Every row with its codes and shown name: when the name's pass read the texts already, only the
    // codes and names are read, and each row takes its text from that pass.
    const std::vector<RowText>* coded_rows() {
        if (coded) return &*coded;
        if (!texts) {
            coded = read_row_texts(context, candidates, RowRead::TextsAndCodes);
            return coded ? &*coded : nullptr;
        }
        coded = read_row_texts(context, candidates, RowRead::Codes);
        if (!coded) return nullptr;
        for (RowText& row : *coded) {
            const auto same = std::find_if(texts->begin(), texts->end(), [&](const RowText& t) { return t.index == row.index; });
            if (same != texts->end()) row.text = same->text;
        }
        return &*coded;
    }
    // Whether the row that a name led to carries no code of another language (one small read of
    // that row alone).
    bool codes_agree(const playwright::Locator& row, int index, const char* found_by) {
        if (target.isEmpty()) return true;
        const std::optional<std::vector<RowText>> own = read_row_texts(context, row, RowRead::Codes);
        if (!own || own->empty()) return true;
        const QString other = other_language_of_codes(own->front().codes, target);
        if (other.isEmpty()) return true;
        pass_over(index, other, found_by);
        return false;
    }
    bool codes_agree(int index, const char* found_by) {
        if (target.isEmpty() || !coded) return true;
        for (const RowText& row : *coded) {
            if (row.index != index) continue;
            const QString other = other_language_of_codes(row.codes, target);
            if (other.isEmpty()) return true;
            pass_over(index, other, found_by);
            return false;
        }
        return true;
    }
};

// The row by the language's name: its button, else the best-scored row text.
std::optional<playwright::Locator> row_by_name(RowLookup& lookup, const PagePtr& page) {
    const StudioContext& context = lookup.context;
    if (lookup.name.isEmpty()) return std::nullopt;
    if (std::optional<playwright::Locator> row = row_by_button(context, page, lookup.name, lookup.code)) {
        if (lookup.codes_agree(*row, -1, "button")) return row;
    }
    lookup.texts = read_row_texts(context, lookup.candidates, RowRead::Texts);
    if (!lookup.texts) return std::nullopt;
    const ScoredRow best = best_scored_row(*lookup.texts, normalize_ui_text(lookup.name), normalize_ui_text(lookup.code));
    if (best.index < 0 || best.score < LANGUAGE_ROW_MIN_SCORE) return std::nullopt;
    const playwright::Locator row = lookup.candidates.nth(best.index);
    if (!lookup.codes_agree(row, best.index, "bulk")) return std::nullopt;
    VLOG_INFO(context.log_to(), "LANGUAGE ROW FOUND BY BULK DOM | language=%s | code=%s | index=%s | score=%s", lookup.name,
              lookup.code, best.index, best.score);
    return row;
}

// The row that carries the language's code, unless the name it shows is another language's.
std::optional<playwright::Locator> row_by_code(RowLookup& lookup) {
    const std::vector<RowText>* rows = lookup.coded_rows();
    const int index = rows ? row_with_code(*rows, lookup.target) : -1;
    if (index < 0) return std::nullopt;
    for (const RowText& row : *rows) {
        if (row.index != index) continue;
        const QString other = other_language_of_name(row.name, lookup.target);
        if (!other.isEmpty()) {
            lookup.pass_over(index, other, "code");
            return std::nullopt;
        }
    }
    VLOG_INFO(lookup.context.log_to(), "LANGUAGE ROW FOUND BY CODE | language=%s | code=%s | index=%s", lookup.name,
              lookup.code, index);
    return lookup.candidates.nth(index);
}

// The row by one of the registry's other names of the language, when its codes agree.
std::optional<playwright::Locator> row_by_other_name(RowLookup& lookup) {
    const std::vector<RowText>* rows = lookup.coded_rows();
    if (!rows || lookup.name.isEmpty()) return std::nullopt;
    const QString code_key = normalize_ui_text(lookup.code);
    for (const QString& other_name : other_language_names(lookup.name, lookup.code)) {
        const ScoredRow other = best_scored_row(*rows, normalize_ui_text(other_name), code_key);
        if (other.index < 0 || other.score < LANGUAGE_ROW_MIN_SCORE) continue;
        if (!lookup.codes_agree(other.index, "other-name")) continue;
        VLOG_INFO(lookup.context.log_to(),
                  "LANGUAGE ROW FOUND BY OTHER NAME | language=%s | name=%s | code=%s | index=%s | score=%s", lookup.name,
                  other_name, lookup.code, other.index, other.score);
        return lookup.candidates.nth(other.index);
    }
    return std::nullopt;
}

// No row agreed: the language has no row of its own. The user is told of the row once a run; what
// the run then does with the language (refuses it, or adds its row) it tells itself.
void report_row_conflict(const RowLookup& lookup) {
    StudioRunMemo& memo = *lookup.context.run_memo;
    memo.row_conflicts.insert(lookup.target);
    VLOG_WARNING(lookup.context.log_to(), "LANGUAGE ROW CONFLICT | language=%s | code=%s | index=%s | other=%s", lookup.name,
                 lookup.code, lookup.conflict_index, lookup.conflict);
    if (!memo.row_conflicts_told.insert(lookup.target).second) return;
    const QString shown = lookup.name.isEmpty() ? lookup.code : lookup.name;
    lookup.context.emit_log(QStringLiteral("Строка языка «") + shown +
                            QStringLiteral("» в таблице Studio относится к другому языку (") + lookup.conflict +
                            QStringLiteral("), поэтому она не используется для этого языка."));
}

}  // namespace

std::optional<playwright::Locator> find_language_row(const StudioContext& context, const PagePtr& page,
                                                     const QString& language_name, const QString& language_code) {
    RowLookup lookup{context, language_name, language_code, normalize_language_code(language_code),
                     page->locator(QStringLiteral("ytgn-video-translation-row")), std::nullopt, std::nullopt, {}, -1};
    context.run_memo->row_conflicts.erase(lookup.target);
    // First by the name the caller gives: the page mostly shows it, and a plain read of the texts
    // answers. All rows' codes are read only when the name leaves the language missing.
    if (std::optional<playwright::Locator> row = row_by_name(lookup, page)) return row;
    if (std::optional<playwright::Locator> row = row_by_code(lookup)) return row;
    if (std::optional<playwright::Locator> row = row_by_other_name(lookup)) return row;
    if (!lookup.conflict.isEmpty()) report_row_conflict(lookup);
    return std::nullopt;
}

}  // namespace vorlenta::studio
