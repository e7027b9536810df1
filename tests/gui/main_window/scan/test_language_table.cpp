// The language table on the real window: queue rows from the catalog cache or the seed, the queue
// render and the way back to video mode, the ticks turned into rules, and the select-all boxes.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QTableWidget>

#include "core/languages/language_exclusions.h"
#include "core/studio/catalog/studio_catalog_fallback.h"
#include "gui/main_window/routing_rig.h"
#include "gui/main_window/scan/language_table.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

Json seed_languages() {
    const QByteArray bytes = read_bytes(seed_catalog_path(WindowFixture::source_dir()));
    const Json document = parse_json_utf8(bytes.toStdString());
    return document.is_object() ? document.at("languages") : document;
}

// The first `count` seed entries that automation does not exclude.
Json usable_entries(int count) {
    Json entries = Json::array();
    for (const Json& entry : seed_languages()) {
        const QString code = QString::fromStdString(entry.value("code", ""));
        const QString name = QString::fromStdString(entry.value("name", ""));
        if (code.isEmpty() || is_language_excluded(code, name)) continue;
        entries.push_back(entry);
        if (static_cast<int>(entries.size()) == count) break;
    }
    return entries;
}

int seed_usable() {
    int usable = 0;
    for (const Json& entry : seed_languages()) {
        const QString code = QString::fromStdString(entry.value("code", ""));
        if (!code.isEmpty() && !is_language_excluded(code, QString::fromStdString(entry.value("name", "")))) ++usable;
    }
    return usable;
}

TEST(QueueRows, TheCacheServesOnlyWithFiftyUsableLanguages) {
    struct Case {
        const char* name;
        std::optional<QByteArray> cache;
        int rows;  // -1: the seed's
    };
    const Case cases[] = {
        {"no cache", std::nullopt, -1},
        {"49 usable", QByteArray::fromStdString(dump_json(Json{{"languages", usable_entries(49)}})), -1},
        {"50 usable", QByteArray::fromStdString(dump_json(Json{{"languages", usable_entries(50)}})), 50},
        {"bare list of 50", QByteArray::fromStdString(dump_json(usable_entries(50))), 50},
        {"bad JSON", QByteArray("{\"languages\": ["), -1},
        {"no list", QByteArray("{\"catalog\": 1}"), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoutingRig rig;
        if (c.cache) write_bytes(catalog_cache_path(rig.fixture.state.path()), *c.cache);
        MainWindow& window = rig.build();
        const Json rows = window.scan->load_queue_language_rows();
        EXPECT_EQ(static_cast<int>(rows.size()), c.rows < 0 ? seed_usable() : c.rows);
        for (const Json& row : rows) {
            EXPECT_FALSE(is_language_excluded(QString::fromStdString(row.at("code").get<std::string>()),
                                              QString::fromStdString(row.at("name").get<std::string>())));
        }
    }
}

int caption_excluded_row(const Json& rows) {
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        if (rows[static_cast<std::size_t>(i)].at("caption_translation_excluded").get<bool>()) return i;
    }
    return -1;
}

int row_of(const Json& rows, const char* code) {
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        if (rows[static_cast<std::size_t>(i)].at("code") == code) return i;
    }
    return -1;
}

// The rules the routing stores reach the language summary that the scan's table shows.
TEST(QueueMode, TheSummaryFollowsTheRulesTheRoutingStores) {
    RoutingRig rig;
    MainWindow& window = rig.build();
    window.scan->sync_language_table_mode(3);
    auto* summary = window_widget<i18n::QLabel>(window, "language_selection_summary");
    ASSERT_NE(summary, nullptr);
    const int total = static_cast<int>(window.scan->own_state()._queue_language_rows.size());
    ASSERT_EQ(summary->text(), QStringLiteral("Языки: названия %1/%1 · субтитры %1/%1").arg(total));

    window.routing->_persist_phase_language_rules(Json{{"metadata", Json{{"mode", "only"}, {"codes", Json::array({"de"})}}},
                                                       {"subtitles", Json{{"mode", "all"}, {"codes", Json::array()}}}});
    EXPECT_EQ(summary->text(), QStringLiteral("Языки: названия 1/%1 · субтитры %1/%1").arg(total));
}

TEST(QueueMode, RenderCellsCountLineAndTheWayBack) {
    RoutingRig rig;
    MainWindow& window = rig.build();
    QTableWidget* table = window_widget<i18n::QTableWidget>(window, "languages_table");
    window.scan->own_state().scan_loading = true;
    window.scan->sync_language_table_mode(2);
    EXPECT_EQ(window.scan->own_state()._language_table_mode, QStringLiteral("video"));
    window.scan->own_state().scan_loading = false;

    window.scan->sync_language_table_mode(3);
    ASSERT_EQ(window.scan->own_state()._language_table_mode, QStringLiteral("queue"));
    const Json& rows = window.scan->own_state()._queue_language_rows;
    const int total = static_cast<int>(rows.size());
    ASSERT_EQ(table->rowCount(), total);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("1"));
    EXPECT_TRUE(window_widget<i18n::QLabel>(window, "languages_count_label")->text().startsWith(QStringLiteral("Список языков для очереди из 3 видео: %1.").arg(total)));
    EXPECT_EQ(window_widget<i18n::QLabel>(window, "language_selection_summary")->text(),
              QStringLiteral("Языки: названия %1/%1 · субтитры %1/%1").arg(total));

    const int excluded = caption_excluded_row(rows);
    ASSERT_GE(excluded, 0);
    QTableWidgetItem* dead = table->item(excluded, 3);
    EXPECT_EQ(dead->flags(), Qt::ItemIsSelectable);
    EXPECT_EQ(dead->checkState(), Qt::Unchecked);
    EXPECT_EQ(dead->toolTip(), QStringLiteral("Перевод недоступен для этого столбца в YouTube Studio"));
    EXPECT_EQ(table->item(excluded, 5)->text(), QStringLiteral("Исключён: нестабильно в YouTube Studio"));
    EXPECT_EQ(table->item(excluded, 5)->data(STATUS_SOURCE_ROLE).toString(), QStringLiteral("Исключён: нестабильно в YouTube Studio"));
    EXPECT_EQ(table->item(excluded, 5)->background().color(), QColor(0xf0f0f0));
    EXPECT_EQ(table->item(excluded, 4)->checkState(), Qt::Checked);
    EXPECT_EQ(table->item(excluded, 6)->text(), QStringLiteral("Проверится в каждом видео очереди"));
    // The subtitle total leaves out what a displayed row caption-excludes.
    int caption_excluded_rows = 0;
    for (const Json& row : rows) caption_excluded_rows += row.at("caption_translation_excluded").get<bool>() ? 1 : 0;
    EXPECT_EQ(window_widget<i18n::QLabel>(window, "language_table_summary")->text(), QStringLiteral("Выбрано: субт. %1/%1 · назв. %2/%2")
                                                            .arg(total - caption_excluded_rows)
                                                            .arg(total));
    EXPECT_EQ(window_widget<i18n::QCheckBox>(window, "table_captions_all")->checkState(), Qt::Checked);

    window.scan->sync_language_table_mode(1);
    EXPECT_EQ(window.scan->own_state()._language_table_mode, QStringLiteral("video"));
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(window_widget<i18n::QLabel>(window, "languages_count_label")->text(), QStringLiteral("Список языков: данные ещё не загружены"));
}

struct TickRig : RoutingRig {
    MainWindow& queue(const Json& settings = Json::object()) {
        MainWindow& window = build(settings);
        window.scan->sync_language_table_mode(2);
        return window;
    }
    QTableWidgetItem* cell(const char* code, int column) const {
        const int row = row_of(window().scan->own_state()._queue_language_rows, code);
        EXPECT_GE(row, 0) << code;
        return window_widget<i18n::QTableWidget>(window(), "languages_table")->item(row, column);
    }
    Json metadata_rule() const { return on_disk("target_language_selection_by_phase").value("metadata", Json()); }
};

Json rule(const char* mode, Json codes = Json::array()) { return Json{{"mode", mode}, {"codes", std::move(codes)}}; }

TEST(Ticks, ATickRebuildsItsPhaseRule) {
    struct Case {
        const char* name;
        Json metadata;  // null: nothing stored
        Json after_untick_de;
    };
    const Case cases[] = {
        {"all", Json(), rule("exclude", {"de"})},
        {"only with a hidden code", rule("only", {"de", "zz"}), rule("only", {"zz"})},
        {"only, last visible code", rule("only", {"de"}), rule("only")},
        {"exclude with a hidden code", rule("exclude", {"zz"}), rule("exclude", {"de", "zz"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TickRig rig;
        Json settings = Json::object();
        if (!c.metadata.is_null()) settings["target_language_selection_by_phase"] = {{"metadata", c.metadata}, {"subtitles", rule("all")}};
        MainWindow& window = rig.queue(settings);
        QTableWidgetItem* de = rig.cell("de", 4);
        ASSERT_EQ(de->checkState(), Qt::Checked);
        de->setCheckState(Qt::Unchecked);
        EXPECT_EQ(rig.metadata_rule(), c.after_untick_de);
        EXPECT_EQ(rig.on_disk("target_language_selection_by_phase").at("subtitles"), rule("all"));
        EXPECT_FALSE(window.scan->own_state()._language_table_populating);
    }
    TickRig rig;
    rig.queue();
    rig.cell("de", 4)->setCheckState(Qt::Unchecked);
    rig.cell("de", 4)->setCheckState(Qt::Checked);
    EXPECT_EQ(rig.metadata_rule(), rule("all"));
}

TEST(Ticks, ALockedTickJumpsBackAndStatusCellsNeverTouchTheRules) {
    TickRig rig;
    MainWindow& window = rig.queue();
    window.shell->own_state().ui_busy = true;
    rig.cell("de", 4)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(rig.cell("de", 4)->checkState(), Qt::Checked);
    EXPECT_EQ(rig.on_disk("target_language_selection_by_phase"), Json());
    window.scan->refresh_language_table_controls();
    EXPECT_FALSE(window_widget<i18n::QCheckBox>(window, "table_metadata_all")->isEnabled());
    window.shell->own_state().ui_busy = false;
    rig.cell("de", 5)->setText(QStringLiteral("x"));
    EXPECT_EQ(rig.on_disk("target_language_selection_by_phase"), Json());
}

TEST(Ticks, SelectAllBoxesStoreAllOrNone) {
    TickRig rig;
    MainWindow& window = rig.queue();
    QCheckBox* box = window_widget<i18n::QCheckBox>(window, "table_captions_all");
    ASSERT_EQ(box->checkState(), Qt::Checked);
    box->click();
    EXPECT_EQ(rig.on_disk("target_language_selection_by_phase").at("subtitles"), rule("only"));
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
    EXPECT_EQ(rig.cell("de", 3)->checkState(), Qt::Unchecked);
    EXPECT_EQ(rig.on_disk("target_language_selection_by_phase").at("metadata"), rule("all"));
    // One tick makes the box partly ticked; a click on it then counts as checked.
    rig.cell("de", 3)->setCheckState(Qt::Checked);
    EXPECT_EQ(box->checkState(), Qt::PartiallyChecked);
    box->click();
    EXPECT_EQ(rig.on_disk("target_language_selection_by_phase").at("subtitles"), rule("all"));
    EXPECT_EQ(box->checkState(), Qt::Checked);
    EXPECT_EQ(rig.cell("fr", 3)->checkState(), Qt::Checked);
}

}  // namespace
