// Studio's Add-translation picker in Debian's chromium on the fixture site: opening it in every way
// it opens (or does not), reading its 240 languages from a scroller that renders only what is in
// view, the verified catalog and its fallback, picking a target, and adding a language's row in
// each way Studio answers a pick.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>

#include "core/studio/page_readers/language_row_finder.h"
#include "core/studio/page_readers/translation_settle.h"
#include "core/studio/picker/picker_catalog.h"
#include "core/studio/picker/picker_target.h"
#include "core/studio/record_values.h"
#include "core/studio/picker/translation_picker.h"
#include "core/studio/picker/translation_row_ensure.h"
#include "tests/support/qt_app.h"
#include "tests/support/studio_picker_rig.h"
#include "support/test_paths.h"

namespace vorlenta::testing {
namespace {

class PickerBrowserTest : public StudioPickerTest {
protected:
    Json added() {
        const QString text = server().state(QStringLiteral("pk_added"));
        return text.isEmpty() ? Json::array() : parse_json_utf8(to_utf8(text));
    }
    // The picker of a page whose options carry no attribute the fast probe counts: it never reads as
    // ready, so it is opened by hand and found by the dialog search.
    std::optional<playwright::Locator> open_by_hand() {
        page_->locator(QStringLiteral("#add-translations-button button")).click();
        page_->wait_for_function(QStringLiteral("() => !!document.querySelector('.option')"));
        return studio::visible_translation_picker_dialog(page_);
    }
    bool shell_open(const studio::StudioContext& context) {
        return field_truth(studio::translation_picker_fast_state(context, page_), "shell_open");
    }
    ScaledClock fast_clock{8.0};
};

TEST_F(PickerBrowserTest, PickerOpensByTheFirstClickPathThatWorksAndCloses) {
    struct Case {
        const char* open;
        bool real_time;
        const char* opened_by;  // nullptr: never opens
    };
    const Case cases[] = {
        {"any", false, "path=dom-click"},
        {"trusted", false, "path=keyboard"},
        {"enter", false, "path=keyboard"},
        {"late", true, "path=dom-click"},
        // Options 3 s after the shell: the first click's shell is waited for, never clicked again.
        {"slow", true, "path=dom-click"},
        {"stale", false, nullptr},
        {"never", false, nullptr},
        // A Russian interface and a button without its id: the script click finds it by its label.
        {"any&lang=ru&button=plain", false, "control=text:добавить перевод"},
    };
    int number = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.open);
        log->clear();
        open_picker_page(number++, QStringLiteral("open=") + QString::fromLatin1(c.open));
        const studio::StudioContext context = reader_context(c.real_time ? system_clock() : static_cast<Clock&>(fast_clock));
        const std::optional<playwright::Locator> dialog = studio::open_translation_picker(context, page_);
        ASSERT_EQ(dialog.has_value(), c.opened_by != nullptr);
        if (c.opened_by) {
            const QStringList open = log->with_prefix(QStringLiteral("ADD TRANSLATIONS PICKER OPEN | "));
            ASSERT_EQ(open.size(), 1);
            const QStringList clicked = log->with_prefix(QStringLiteral("ADD TRANSLATIONS PICKER CLICK | "));
            EXPECT_THAT((open + clicked).join(u'\n').toStdString(), ::testing::HasSubstr(c.opened_by));
            // Reused without a click while it is open and filled.
            const int clicks = actions().filter(QStringLiteral("add-translation")).size();
            EXPECT_TRUE(studio::open_translation_picker(context, page_).has_value());
            EXPECT_EQ(actions().filter(QStringLiteral("add-translation")).size(), clicks);
            EXPECT_EQ(log->with_prefix(QStringLiteral("ADD TRANSLATIONS PICKER ALREADY OPEN READY")).size(), 1);
            studio::close_translation_picker(context, page_, dialog);
            EXPECT_TRUE(studio::ensure_translation_picker_closed(context, page_));
            EXPECT_FALSE(shell_open(context));
        } else if (std::string(c.open) == "stale") {
            // The first path opens a shell that never fills: it is waited for, dismissed under its
            // own reason, and the button is not clicked again.
            EXPECT_EQ(log->with_prefix(QStringLiteral("ADD TRANSLATIONS PICKER FAST DISMISS | reason=unfilled-after-dom-click-attempt-1")).size(), 1);
            EXPECT_EQ(log->with_prefix(QStringLiteral("ADD TRANSLATIONS PICKER LIST DID NOT FILL | attempt=1 | path=dom-click")).size(), 1);
            EXPECT_EQ(actions().filter(QStringLiteral("add-translation")).size(), 1);
            EXPECT_FALSE(shell_open(context));
        }
        if (std::string(c.open) == "slow") {
            EXPECT_EQ(actions().filter(QStringLiteral("add-translation")).size(), 1);
        }
        if (!c.opened_by && std::string(c.open) != "stale") {
            EXPECT_EQ(log->with_prefix(QStringLiteral("ADD TRANSLATIONS PICKER DID NOT OPEN AFTER ALL RETRIES")).size(), 1);
        }
    }
    // A cancelled run opens nothing.
    open_picker_page(number, QStringLiteral("open=any"));
    cancel_.set();
    EXPECT_FALSE(studio::open_translation_picker(reader_context(fast_clock), page_).has_value());
    EXPECT_TRUE(actions().filter(QStringLiteral("add-translation")).isEmpty());
}

TEST_F(PickerBrowserTest, CatalogSnapshotReadsEveryOptionOfTheVirtualScroller) {
    struct Case {
        const char* query;
        const char* code_source;  // nullptr: text-only options
    };
    const Case cases[] = {
        {"codes=test-id", "@test-id"},
        {"codes=data-language-code&picker=dialog", "@data-language-code"},
        {"codes=data-value", "@data-value"},
        {"codes=none&picker=dialog", nullptr},
    };
    int number = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        open_picker_page(number++, QString::fromLatin1(c.query));
        const studio::StudioContext context = reader_context(system_clock());
        const bool counted = c.code_source && std::string(c.code_source) != "@data-value";
        const std::optional<playwright::Locator> dialog = counted ? studio::open_translation_picker(context, page_) : open_by_hand();
        ASSERT_TRUE(dialog);
        page_->evaluate(QStringLiteral("() => { document.querySelector('.scroller').scrollTop = 56; }"));
        const Json snapshot = studio::translation_picker_catalog_snapshot(*dialog);
        const Json& candidates = snapshot.at("candidates");
        EXPECT_TRUE(snapshot.at("scroller").at("reached_end").get<bool>());
        EXPECT_EQ(page_->evaluate(QStringLiteral("() => document.querySelector('.scroller').scrollTop")).get<double>(), 56.0);
        QStringList names;
        for (const Json& candidate : candidates) names.append(from_utf8(candidate.at("name").get<std::string>()));
        EXPECT_FALSE(names.contains(QStringLiteral("Checkbox")));
        EXPECT_TRUE(names.contains(QStringLiteral("French")));
        EXPECT_TRUE(names.contains(QStringLiteral("French (Canada)")));
        // The option whose only text runs past 140 characters has no name and is left out.
        EXPECT_FALSE(std::any_of(names.begin(), names.end(), [](const QString& n) { return n.startsWith(QStringLiteral("Reserved")); }))
            << names.join(u',').toStdString();
        if (c.code_source) {
            EXPECT_EQ(snapshot.at("structural_count").get<int>(), PICKER_FIXTURE_LANGUAGES - 1);
            ASSERT_EQ(candidates.size(), static_cast<std::size_t>(PICKER_FIXTURE_LANGUAGES - 1));
            EXPECT_EQ(candidates.at(0).at("code_source"), c.code_source);
            for (const Json& candidate : candidates) {
                const std::string code = candidate.at("code").get<std::string>();
                const bool taken = code == "en" || code == "de";
                EXPECT_EQ(candidate.at("disabled").get<bool>(), taken) << code;
                EXPECT_EQ(candidate.at("selected").get<bool>(), taken) << code;
            }
        } else {
            EXPECT_EQ(snapshot.at("structural_count").get<int>(), 0);
            EXPECT_EQ(snapshot.at("legacy_count").get<int>(), PICKER_FIXTURE_LANGUAGES - 1);
            EXPECT_EQ(candidates.at(0).at("code_source"), "picker-text");
        }
        studio::close_translation_picker(context, page_, dialog);
    }
}

TEST_F(PickerBrowserTest, AddableScanSavesACompleteCatalogAndFallsBackOnIt) {
    const std::vector<Json> existing{Json{{"name", "English"}, {"code", "en"}}, Json{{"name", "German"}, {"code", "de"}}};
    studio::StudioContext context = reader_context(system_clock());
    open_picker_page(20, QStringLiteral("codes=test-id"));
    const auto [live, complete] = studio::scan_addable_translation_languages(context, page_, existing, QStringLiteral("en"));
    EXPECT_TRUE(complete);
    EXPECT_EQ(live.size(), static_cast<std::size_t>(PICKER_FIXTURE_LANGUAGES - 1));
    EXPECT_FALSE(shell_open(context));
    QFile cache(context.catalog_cache_path);
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    const Json written = parse_json_utf8(cache.readAll().toStdString());
    EXPECT_EQ(written.at("catalog_id"),
              to_utf8(QStringLiteral("live-studio-") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    EXPECT_EQ(written.at("languages").size(), static_cast<std::size_t>(PICKER_FIXTURE_LANGUAGES - 1));

    // The picker never opens: the verified catalog stands in, with the user's notice.
    open_picker_page(21, QStringLiteral("open=never"));
    context.catalog_seed_path.clear();
    const auto [fallback, fallback_complete] = studio::scan_addable_translation_languages(context, page_, existing, QStringLiteral("en"));
    EXPECT_TRUE(fallback_complete);
    ASSERT_FALSE(fallback.empty());
    EXPECT_EQ(fallback.front().at("catalog_origin"), "verified-live-cache");
    EXPECT_EQ(record.logs.size(), 1u);
    EXPECT_TRUE(QFile::exists(context.diagnostics_dir + QStringLiteral("/translation_catalog_last/metadata.json")));

    // Text-only options never read as a filled picker: the component model gives a partial list, and no
    // stored catalog stands in for it.
    QFile::remove(context.catalog_cache_path);
    open_picker_page(22, QStringLiteral("codes=none"));
    const auto [partial, partial_complete] = studio::scan_addable_translation_languages(context, page_, existing, QStringLiteral("en"));
    EXPECT_FALSE(partial_complete);
    EXPECT_FALSE(partial.empty());
    EXPECT_EQ(log->with_prefix(QStringLiteral("TRANSLATION CATALOG INCOMPLETE | structural=0 | reached_end=False")).size(), 1);
    EXPECT_FALSE(QFile::exists(context.catalog_cache_path));
}

TEST_F(PickerBrowserTest, TargetClickPicksByCodeOrNameAndNeverTheRegionalVariant) {
    const studio::StudioContext context = reader_context(system_clock());
    struct Case {
        const char* query;
        const char* code;
        const char* name;
        const char* clicked;  // the option code the page saw clicked, nullptr for none
        const char* reason;   // for a failed pick
    };
    const Case cases[] = {
        {"codes=test-id&after=confirm", "fr", "French", "fr", nullptr},
        {"codes=data-language-code&after=confirm", "FR_ca", "French (Canada)", "fr-CA", nullptr},
        {"codes=none&picker=dialog&after=confirm", "", "French", "fr", nullptr},
        // The search leaves one option: the list around it reads as its name and is no target.
        {"codes=none&picker=dialog&after=confirm&search=filter", "", "Italian", "it", nullptr},
        {"codes=test-id&after=confirm", "de", "German", nullptr, "structural_target_disabled"},
        {"codes=test-id&after=confirm", "", "Elvish", nullptr, "not_found_after_scroll"},
    };
    int number = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + " " + c.name);
        open_picker_page(number++, QString::fromLatin1(c.query));
        const bool counted = !QString::fromLatin1(c.query).contains(QStringLiteral("codes=none"));
        const std::optional<playwright::Locator> dialog = counted ? studio::open_translation_picker(context, page_) : open_by_hand();
        ASSERT_TRUE(dialog);
        const Json result = studio::click_translation_picker_target(context, *dialog, QString::fromLatin1(c.code), QString::fromLatin1(c.name));
        EXPECT_EQ(field_truth(result, "ok"), c.clicked != nullptr) << result.dump();
        if (c.reason) {
            EXPECT_EQ(result.at("reason"), c.reason);
        }
        const QStringList clicked = actions().filter(QStringLiteral("option:"));
        if (c.clicked) {
            ASSERT_EQ(clicked.size(), 1);
            EXPECT_TRUE(clicked.front().startsWith(QStringLiteral("option:") + QString::fromLatin1(c.clicked) + u':')) << clicked.front().toStdString();
        } else {
            EXPECT_TRUE(clicked.isEmpty());
        }
        studio::close_translation_picker(context, page_, dialog);
    }
    // The picker that waits for its confirm: Done is pressed, the row follows.
    open_picker_page(number, QStringLiteral("picker=dialog&after=confirm"));
    const std::optional<playwright::Locator> dialog = studio::open_translation_picker(context, page_);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(field_truth(studio::click_translation_picker_target(context, *dialog, QStringLiteral("it"), QStringLiteral("Italian")), "ok"));
    EXPECT_TRUE(studio::click_translation_picker_confirm(context, *dialog));
    EXPECT_TRUE(actions().contains(QStringLiteral("done")));
    // The page stores the row it added with a request of its own, after Done has returned.
    process_events_until([&] { return !added().empty(); }, 30000);
    EXPECT_EQ(added(), Json::array({"it"}));
}

TEST_F(PickerBrowserTest, EnsuringARowAddsTheLanguageInEachWayStudioAnswers) {
    struct Case {
        const char* query;
        bool fast;  // the fast transition watch, else the legacy one
        const char* status;
        bool row;
    };
    const Case cases[] = {
        {"after=row", true, "added-immediately", true},
        {"after=editor", true, "editor-open", false},
        {"after=details", true, "details-open", false},
        {"after=reload", true, "added-after-reload", true},
        {"after=confirm&picker=dialog", true, "added-immediately", true},
        {"after=row", false, "added-immediately", true},
        {"after=editor", false, "editor-open", false},
        {"after=confirm&picker=dialog", false, "added-immediately", true},
    };
    int number = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.query) + (c.fast ? " fast" : " legacy"));
        server().set_state(QStringLiteral("pk_added"), QString());
        open_picker_page(number++, QString::fromLatin1(c.query));
        const studio::StudioContext context = reader_context(fast_clock);
        const auto [row, status] = studio::ensure_translation_row(context, page_, QStringLiteral("fr"), QStringLiteral("French"),
                                                                  {.fast_transition_probe = c.fast});
        EXPECT_EQ(status, QString::fromLatin1(c.status));
        EXPECT_EQ(row.has_value(), c.row);
        EXPECT_EQ(added(), Json::array({"fr"}));
        EXPECT_FALSE(shell_open(context));
        if (row) {
            EXPECT_EQ(row->get_attribute(QStringLiteral("data-language-code")), QStringLiteral("fr"));
        }
    }
    // The reload case kept a snapshot of the page that showed nothing.
    QFile target(state_.data(QStringLiteral("diagnostics/translation_target_last/metadata.json")));
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    const Json snapshot = parse_json_utf8(target.readAll().toStdString());
    EXPECT_EQ(snapshot.at("stage"), "picker_transition_timeout");
    EXPECT_TRUE(snapshot.at("metadata_editor").is_object());
    EXPECT_TRUE(QFile::exists(state_.data(QStringLiteral("diagnostics/translation_target_last/page.png"))));
    // Now the row is there.
    const studio::StudioContext context = reader_context(fast_clock);
    EXPECT_EQ(studio::ensure_translation_row(context, page_, QStringLiteral("fr"), QStringLiteral("French")).second,
              QStringLiteral("existing"));
}

TEST_F(PickerBrowserTest, EnsuringARowReportsWhatCannotBeAdded) {
    studio::StudioContext context = reader_context(fast_clock);
    // No picker in either cycle.
    open_picker_page(50, QStringLiteral("open=never"));
    EXPECT_EQ(studio::ensure_translation_row(context, page_, QStringLiteral("fr"), QStringLiteral("French")).second,
              QString::fromUtf8(studio::ROW_STATUS_PICKER_MISSING));
    // A shell that never fills is told as such, not as a missing button.
    open_picker_page(52, QStringLiteral("open=stale"));
    EXPECT_EQ(studio::ensure_translation_row(context, page_, QStringLiteral("fr"), QStringLiteral("French")).second,
              QString::fromUtf8(studio::ROW_STATUS_PICKER_UNFILLED));
    // A language the picker does not list: the seed knows Swahili's code, no catalog knows Elvish.
    context.catalog_seed_path = vorlenta::testing::source_path("/resources/studio_language_catalog_seed.json");
    open_picker_page(51, QStringLiteral("codes=test-id&drop=sw"));
    const auto missing = studio::ensure_translation_row(context, page_, QStringLiteral("qel"), QStringLiteral("Elvish"),
                                                        {.known_row_absent = true});
    EXPECT_TRUE(missing.second.startsWith(QString::fromLatin1(studio::ROW_STATUS_UNAVAILABLE_PREFIX))) << missing.second.toStdString();
    EXPECT_EQ(log->with_prefix(QStringLiteral("METADATA PICKER RECOVERY ATTEMPT | language=Elvish | code=qel | cycle=2/2 | path=fresh")).size(), 1);
    EXPECT_FALSE(shell_open(context));
    const auto retry = studio::ensure_translation_row(context, page_, QStringLiteral("sw"), QStringLiteral("Swahili"),
                                                      {.known_row_absent = true});
    EXPECT_EQ(retry.second, QStringLiteral("retry-publish:Studio временно не инициализировала список языков (not_found_after_scroll); "
                                           "перевод уже подготовлен и будет повторно опубликован без нового AI-перевода."));
    // The option of a language whose row exists is disabled; the second look finds the row.
    const auto recovered = studio::ensure_translation_row(context, page_, QStringLiteral("de"), QStringLiteral("German"),
                                                          {.known_row_absent = true});
    EXPECT_EQ(recovered.second, QStringLiteral("recovered-existing-row"));
    EXPECT_TRUE(recovered.first.has_value());
    // A cancelled run stops at once.
    cancel_.set();
    EXPECT_EQ(studio::ensure_translation_row(context, page_, QStringLiteral("fr"), QStringLiteral("French"), {.known_row_absent = true}).second,
              QString::fromUtf8(studio::ROW_STATUS_STOPPED));
}

// Rows drawn 1.1 s apart, so that a read trusting a count one row short stops before the last row.
TEST_F(PickerBrowserTest, EveryAddRaisesTheRowCountTheNextReadWaitsFor) {
    struct Case {
        const char* after;
        const char* status;
    };
    const Case cases[] = {
        {"editor", "editor-open"},
        {"details", "details-open"},
        // Nothing answers the pick until the page is reloaded: the reloaded table is read whole.
        {"reload", "added-after-reload"},
    };
    int number = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        server().set_state(QStringLiteral("pk_added"), QString());
        const QString query = QStringLiteral("rowgap=1100&after=") + QString::fromLatin1(c.after);
        open_picker_page(number, query);
        const studio::StudioContext context = reader_context(system_clock());
        const QString video = studio::settle_video_key(page_);
        // An earlier read of the same table in the same run: English and German.
        EXPECT_EQ(studio::wait_translation_rows(context, page_)["final"]["row_hosts"], 2);
        const auto [row, status] = studio::ensure_translation_row(context, page_, QStringLiteral("fr"), QStringLiteral("French"),
                                                                  {.known_row_absent = true});
        ASSERT_EQ(status, QString::fromLatin1(c.status));
        EXPECT_EQ(added(), Json::array({"fr"}));
        EXPECT_EQ(context.run_memo->table_rows.at(video), 3);
        // The page loaded again draws its three rows apart; the read waits for all of them.
        open_picker_page(number++, query);
        const Json again = studio::wait_translation_rows(context, page_);
        EXPECT_EQ(again["final"]["row_hosts"], 3) << again.dump();
        EXPECT_EQ(again.value("known_rows", 0), 3);
    }
}

// The picker shows the language as added while the table, drawn seconds apart, does not hold its
// row yet: the table is read again until it does, and nothing is picked.
TEST_F(PickerBrowserTest, ALanguageThePickerShowsAddedIsLookedForInTheTableReadAgain) {
    struct Case {
        int rowgap_ms;
        bool fast;
    };
    // English, German, French, Italian, Japanese: Japanese comes last, at 15 s and at 30 s.
    const Case cases[] = {{3750, false}, {7500, true}};
    int number = 73;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rowgap_ms);
        log->clear();
        server().set_state(QStringLiteral("pk_added"), QStringLiteral(R"(["fr","it","ja"])"));
        open_picker_page(number++, QStringLiteral("rowgap=%1").arg(c.rowgap_ms));
        const studio::StudioContext context = reader_context(system_clock());
        // The first row holds for the hold time on its own: the read settles short of Japanese.
        EXPECT_LT(studio::wait_translation_rows(context, page_)["final"]["row_hosts"].get<int>(), 5);
        const auto [row, status] = studio::ensure_translation_row(context, page_, QStringLiteral("ja"), QStringLiteral("Japanese"),
                                                                  {.known_row_absent = true, .fast_transition_probe = c.fast});
        EXPECT_EQ(status, QStringLiteral("recovered-existing-row"));
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->get_attribute(QStringLiteral("data-language-code")), QStringLiteral("ja"));
        EXPECT_EQ(added(), Json::array({"fr", "it", "ja"}));
        EXPECT_EQ(log->with_prefix(QStringLiteral("TRANSLATION TABLE REREAD FOR TAKEN LANGUAGE | language=Japanese")).size(), 1);
        // The read saw more rows than the one counted: the next read holds as a first one does.
        EXPECT_FALSE(context.run_memo->table_rows.contains(studio::settle_video_key(page_)));
        EXPECT_FALSE(shell_open(context));
    }
    // Rows a minute apart: the table still lacks the row when the re-reads end, and says so. While
    // Studio says it is still making the video's source captions (and keeps such rows back), the row
    // is not waited for at all, and the words say why.
    struct Late {
        int page;
        QString query;
        const char* status;
        const char* told;
    };
    const Late late[] = {
        {number, QStringLiteral("rowgap=60000"), studio::ROW_STATUS_TABLE_INCOMPLETE, "TRANSLATION TABLE INCOMPLETE | language=French"},
        {60, QStringLiteral("rowgap=60000&generating=yes"), studio::ROW_STATUS_SOURCE_CAPTIONS_PENDING,
         "TRANSLATION TABLE HELD BY SOURCE CAPTIONS | language=French"},
    };
    for (const Late& c : late) {
        SCOPED_TRACE(c.query.toStdString());
        log->clear();
        server().set_state(QStringLiteral("pk_added"), QStringLiteral(R"(["fr"])"));
        open_picker_page(c.page, c.query);
        FastClock fast(4.0);
        const studio::StudioContext context = reader_context(fast);
        const auto [row, status] = studio::ensure_translation_row(context, page_, QStringLiteral("fr"), QStringLiteral("French"),
                                                                  {.known_row_absent = true});
        EXPECT_FALSE(row.has_value());
        EXPECT_EQ(status, QString::fromLatin1(studio::ROW_STATUS_RETRY_PREFIX) + QString::fromUtf8(c.status));
        EXPECT_FALSE(status.contains(QStringLiteral("structural_target_disabled")));
        EXPECT_EQ(log->with_prefix(QLatin1String(c.told)).size(), 1);
        // The re-read says the table is incomplete only when it ran.
        EXPECT_EQ(log->with_prefix(QStringLiteral("TRANSLATION TABLE INCOMPLETE")).size(),
                  c.status == studio::ROW_STATUS_TABLE_INCOMPLETE ? 1 : 0);
        EXPECT_EQ(added(), Json::array({"fr"}));
    }
}

// A row that carries the language's code under another language's name: the conflict the caller's
// own lookup met is told, whatever the picker shows, and nothing is picked.
TEST_F(PickerBrowserTest, ARowConflictTheCallerMetIsToldBeforeThePickerIsTried) {
    int number = 76;
    for (const char* open : {"never", "any"}) {
        SCOPED_TRACE(open);
        server().set_state(QStringLiteral("pk_added"), QStringLiteral(R"(["it"])"));
        open_picker_page(number++, QStringLiteral("mislabel=it:de&open=") + QString::fromLatin1(open));
        const studio::StudioContext context = reader_context(fast_clock);
        EXPECT_FALSE(studio::find_language_row(context, page_, QStringLiteral("Italian"), QStringLiteral("it")).has_value());
        const auto [row, status] = studio::ensure_translation_row(context, page_, QStringLiteral("it"), QStringLiteral("Italian"),
                                                                  {.known_row_absent = true});
        EXPECT_FALSE(row.has_value());
        EXPECT_EQ(status, QString::fromUtf8(studio::ROW_STATUS_ROW_CONFLICT));
        EXPECT_TRUE(actions().filter(QStringLiteral("option:")).isEmpty());
        EXPECT_EQ(added(), Json::array({"it"}));
    }
}

// Options that come 12 s after the picker's shell: the first wait (10 s) gives up, the retry on the
// reloaded page waits twice as long and uses the picker.
TEST_F(PickerBrowserTest, ThePickerOfARetryAfterAnUnfilledOneIsWaitedForTwiceAsLong) {
    server().set_state(QStringLiteral("pk_added"), QString());
    // The clock runs twice as fast as the page: 6 s of the page are 12 s of the product's waits.
    const QString query = QStringLiteral("open=late&fillms=6000");
    open_picker_page(78, query);
    FastClock clock(2.0);
    const studio::StudioContext context = reader_context(clock);
    const auto first = studio::ensure_translation_row(context, page_, QStringLiteral("fr"), QStringLiteral("French"));
    // A machine busy enough to stretch the first wait past the options ends here, the row added.
    if (first.second != QLatin1String("added-immediately")) {
        EXPECT_EQ(first.second, QString::fromUtf8(studio::ROW_STATUS_PICKER_UNFILLED));
        EXPECT_TRUE(added().empty());
        open_picker_page(78, query);
        const auto retry = studio::ensure_translation_row(context, page_, QStringLiteral("fr"), QStringLiteral("French"));
        EXPECT_EQ(retry.second, QStringLiteral("added-immediately"));
        EXPECT_EQ(log->with_prefix(QStringLiteral("ADD TRANSLATIONS PICKER LIST DID NOT FILL")).size(), 1);
        EXPECT_TRUE(context.run_memo->slow_pickers.contains(studio::settle_video_key(page_)));
    }
    EXPECT_EQ(added(), Json::array({"fr"}));
}

TEST_F(PickerBrowserTest, ComponentModelReadingResolvesDistinctRegistryLanguages) {
    open_picker_page(24, QStringLiteral("open=never"));
    page_->evaluate(QStringLiteral(R"(() => {
      document.getElementById('languages').__data = {translationLanguages: [
        {languageCode: 'pt-BR', name: 'Portuguese (Brazil)'}, {languageCode: 'pt_br', name: 'Portuguese (Brazil)'},
        {languageCode: 'zz', name: 'Nothing known'}, {code: 'ja', label: 'Japanese'}],
        labels: {locale: {fr: 'French'}}};
    })"));
    const std::vector<Json> model = studio::translation_catalog_from_component_model(reader_context(system_clock()), page_);
    QStringList codes;
    for (const Json& entry : model) {
        EXPECT_EQ(entry.at("code_source"), "component-model");
        codes.append(from_utf8(entry.at("code").get<std::string>()));
    }
    EXPECT_EQ(codes, (QStringList{QStringLiteral("pt-BR"), QStringLiteral("ja"), QStringLiteral("fr")}));
}

TEST_F(PickerBrowserTest, ReadinessWaitAndDismissOnAnOpenPicker) {
    open_picker_page(25, QStringLiteral("codes=test-id"));
    studio::StudioContext context = reader_context(system_clock());
    const std::optional<playwright::Locator> dialog = studio::open_translation_picker(context, page_);
    ASSERT_TRUE(dialog);
    const Json ready = studio::wait_translation_picker_recovery_ready(context, *dialog, QStringLiteral("fr"), QStringLiteral("French"), 0);
    EXPECT_TRUE(field_truth(ready, "ready"));
    EXPECT_GE(ready.at("option_count").get<int>(), 12);
    cancel_.set();
    EXPECT_EQ(studio::wait_translation_picker_recovery_ready(context, *dialog, QStringLiteral("fr"), QStringLiteral("French")),
              Json({{"ready", false}, {"cancelled", true}}));
    cancel_.clear();
    // Escape closes this picker: the fast dismiss needs no script fallback.
    EXPECT_TRUE(studio::fast_dismiss_translation_picker(context, page_, QString()));
    EXPECT_EQ(log->with_prefix(QStringLiteral("ADD TRANSLATIONS PICKER FAST DISMISS | reason=cleanup")).size(), 1);
    EXPECT_TRUE(actions().contains(QStringLiteral("escape")));
    // Closing a picker that is gone presses nothing.
    const int keys = actions().filter(QStringLiteral("escape")).size();
    studio::close_translation_picker(context, page_, dialog);
    EXPECT_EQ(actions().filter(QStringLiteral("escape")).size(), keys);
    // A stale empty shell is dismissed before the button is clicked.
    open_picker_page(26, QStringLiteral("open=stale"));
    page_->locator(QStringLiteral("#add-translations-button button")).click();
    log->clear();
    EXPECT_FALSE(studio::open_translation_picker(reader_context(fast_clock), page_).has_value());
    EXPECT_EQ(log->with_prefix(QStringLiteral("ADD TRANSLATIONS PICKER STALE EMPTY SHELL")).size(), 1);
    EXPECT_EQ(log->with_prefix(QStringLiteral("ADD TRANSLATIONS PICKER FAST DISMISS | reason=stale-empty-shell-before-open")).size(), 1);
}

}  // namespace
}  // namespace vorlenta::testing
