// A run whose service browser goes while it works on German's subtitles, on the real window with the
// scripted worker, in Russian, English and Japanese: French, which the run never began, is counted as
// not started, and German, which it began, as cut off (one outcome: neither an error nor a language
// not processed), in the box, the cells (also after the rescan), the activity line, the log and the
// guide. A full disk tells French one way, whether it filled before the run took French up or at the
// record of French's publish click, which it withheld.

#include <gtest/gtest.h>

#include <map>
#include <tuple>

#include "core/base/disk_full.h"
#include "core/browser/browser_worker.h"
#include "core/runs/not_reached.h"
#include "gui/main_window/run_fixture.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

// The window of a run in the interface language a test chooses, and the caption steps its worker tells.
struct CaptionStepsTest : RunWindowTest {
    void TearDown() override { show_language("ru"); }
    void show_language(const char* code) {
        auto* combo = window->shell->widgets().ui_language_combo;
        combo->setCurrentIndex(combo->findData(QString::fromLatin1(code)));
        settle();
    }
    void caption_step(int current, const char* code, const char* name, const char* status, const QString& message) {
        fixture.progress(Json{{"phase", "subtitles"}, {"current", current}, {"total", 2}, {"code", code},
                              {"name", name},        {"status", status},   {"message", to_utf8(message)}});
    }
    // The run started in `language`: German's titles done, the window has asked for the subtitles.
    void start_through_titles(const char* language) {
        show_language(language);
        ASSERT_TRUE(window->run->start_selected_automation(false));
        fixture.progress(Json{{"phase", "metadata"}, {"current", 1}, {"total", 1}, {"code", "de"}, {"name", "German"},
                              {"status", "done"}, {"message", "ok"}});
        fixture.finished(Json{{"phase", "metadata"}, {"video_id", "V"}, {"done", {"de"}}});
        fixture.timers->advance(400);
        ASSERT_EQ(fixture.run_commands().size(), 2u);
    }
};

struct NotReachedTest : CaptionStepsTest, ::testing::WithParamInterface<const char*> {};

TEST_P(NotReachedTest, LanguagesTheRunNeverBeganAreNotStartedNotErrors) {
    const bool english = QString::fromLatin1(GetParam()) == QLatin1String("en");
    const QString gone = browser::BROWSER_GONE_STEP_TEXT;
    ASSERT_NO_FATAL_FAILURE(start_through_titles(GetParam()));
    caption_step(1, "de", "German", "working", QStringLiteral("Начинаю обработку языка…"));
    caption_step(1, "de", "German", "failed", gone);
    settle();
    window->_refresh_workflow_activity_ui();
    // German's footer line and cell tell one outcome: cut off, in the words of the cut-off text.
    const QString german = window->shell->widgets().easy_footer_activity_label->text();
    EXPECT_TRUE(german.contains(QStringLiteral("(de)")) && german.contains(i18n::tr(QStringLiteral("прерван"))) &&
                german.contains(i18n::tr(BROWSER_GONE_CUT_OFF_TEXT)))
        << german.toStdString();
    EXPECT_FALSE(german.contains(i18n::tr(QStringLiteral("ошибка")))) << german.toStdString();
    EXPECT_FALSE(german.contains(i18n::tr(gone))) << german.toStdString();
    caption_step(2, "fr", "French", "failed", gone);
    settle();
    window->_refresh_workflow_activity_ui();
    const QString not_started = i18n::tr(QStringLiteral("не начат"));
    const QString footer = window->shell->widgets().easy_footer_activity_label->text();
    EXPECT_TRUE(footer.contains(QStringLiteral("(fr)")) && footer.contains(not_started)) << footer.toStdString();
    EXPECT_TRUE(fixture.log_lines().last().contains(QStringLiteral("(fr): ") + not_started)) << fixture.log_lines().last().toStdString();
    EXPECT_EQ(fixture.cell(1, 5), i18n::tr(QStringLiteral("Прерван")));
    EXPECT_EQ(fixture.cell(2, 5), i18n::tr(QStringLiteral("Не начат")));

    fixture.answer_box();
    fixture.finished(Json{{"phase", "subtitles"}, {"video_id", "V"}, {"failed", {{"de", to_utf8(gone)}, {"fr", to_utf8(gone)}}}});
    ASSERT_EQ(fixture.boxes->size(), 1u);
    const QString box = fixture.boxes->front().text;
    const std::map<QString, QString> captions_line{
        {QStringLiteral("ru"), QStringLiteral("Субтитры: создано 0, уже было 0, недоступно 0, не начато (запуск прерван) 1, прервано "
                                              "(браузер закрыт) 1, ошибок 0.")},
        {QStringLiteral("en"), QStringLiteral("Subtitles: created 0, already there 0, unavailable 0, not started (run cut short) 1, "
                                              "cut off (browser closed) 1, errors 0.")},
        {QStringLiteral("ja"), QStringLiteral("字幕: 作成 0、既存 0、利用不可 0、未着手(実行中断) 1、中断(ブラウザー終了) 1、エラー 0。")}};
    EXPECT_TRUE(box.contains(captions_line.at(QString::fromLatin1(GetParam())))) << box.toStdString();

    // The guide counts French apart among what is left, while the window reads and once it is signed in again.
    const QString guide_title = i18n::trf(QStringLiteral("Перевод прерван: служебный браузер закрыт или остановился — осталось языков: "
                                                         "{n}{not_reached}"),
                                          {{QStringLiteral("n"), 2},
                                           {QStringLiteral("not_reached"), i18n::phrase(QStringLiteral(", из них не начато (запуск прерван) {n}"),
                                                                                        {{QStringLiteral("n"), 1}})}});
    if (english) {
        EXPECT_EQ(guide_title, QStringLiteral("Translation cut short: the service browser was closed or stopped — languages left: 2, of "
                                              "them not started (run cut short) 1"));
    }
    window->_refresh_easy_guidance();
    EXPECT_EQ(window->shell->widgets().guide_title_label->text(), guide_title);

    // One video's run is rechecked as one video, not as a queue.
    EXPECT_EQ(window->shell->own_state()._busy_detail, QStringLiteral("Это единственная полная повторная проверка после завершения запуска."));

    // The rescan after the box finds French still without subtitles: it stays not started.
    fixture.worker()->emit_signal(&browser::BrowserWorkerInterface::translation_rows_loaded,
                                  Json::array({scanned_row("en", "English", {{"is_original", true}}),
                                               scanned_row("de", "German", {{"metadata_exists", true}}),
                                               scanned_row("fr", "French", {{"metadata_exists", true}})}),
                                  QStringLiteral("V"));
    fixture.deliver();
    settle();
    EXPECT_EQ(fixture.cell(2, 5), i18n::tr(QStringLiteral("Не начат")));
    EXPECT_EQ(fixture.cell(1, 5), i18n::tr(QStringLiteral("Прерван")));
    state().browser_authorized = true;
    window->_refresh_easy_guidance();
    EXPECT_EQ(window->shell->widgets().guide_title_label->text(), guide_title);
}

INSTANTIATE_TEST_SUITE_P(InThreeLanguages, NotReachedTest, ::testing::Values("ru", "en", "ja"));

// The disk fills up after German's subtitles: before the run takes up French (French never begun), or
// at the record of French's publish click, which is then never sent (French begun). Either way the
// worker files French not started because of the full disk, and the window tells it so, never as an
// error: its cell (also after the rescan), the activity line, the log line and the box's counts.
struct FullDiskTest : CaptionStepsTest, ::testing::WithParamInterface<std::tuple<const char*, bool>> {};

TEST_P(FullDiskTest, FrenchIsNotStartedWhetherTheDiskFilledBeforeItsClickOrAtItsRecord) {
    const auto [language, begun] = GetParam();
    const QString full = disk_full_text(QStringLiteral("/state/data/automation_state.json"));
    ASSERT_NO_FATAL_FAILURE(start_through_titles(language));
    caption_step(1, "de", "German", "working", QStringLiteral("Начинаю обработку языка…"));
    caption_step(1, "de", "German", "done", QStringLiteral("Субтитры переведены и опубликованы."));
    if (begun) caption_step(2, "fr", "French", "working", QStringLiteral("Начинаю обработку языка…"));
    caption_step(2, "fr", "French", NOT_REACHED_STATUS, DISK_FULL_NOT_REACHED_TEXT);
    settle();
    window->_refresh_workflow_activity_ui();
    const QString not_started = i18n::tr(QStringLiteral("не начат"));
    const QString error = i18n::tr(QStringLiteral("ошибка"));
    const QString footer = window->shell->widgets().easy_footer_activity_label->text();
    EXPECT_TRUE(footer.contains(QStringLiteral("(fr)")) && footer.contains(not_started) &&
                footer.contains(i18n::tr(DISK_FULL_NOT_REACHED_TEXT)))
        << footer.toStdString();
    EXPECT_FALSE(footer.contains(error)) << footer.toStdString();
    const QString line = fixture.log_lines().last();
    EXPECT_TRUE(line.contains(QStringLiteral("(fr): ") + not_started)) << line.toStdString();
    EXPECT_EQ(fixture.cell(2, 5), i18n::tr(QStringLiteral("Не начат")));

    fixture.answer_box();
    fixture.finished(Json{{"phase", "subtitles"},
                          {"video_id", "V"},
                          {"done", {"de"}},
                          {"failed", {{"fr", to_utf8(DISK_FULL_NOT_REACHED_TEXT)}}},
                          {"disk_full", to_utf8(full)}});
    ASSERT_EQ(fixture.boxes->size(), 1u);
    const QString box = fixture.boxes->front().text;
    const std::map<QString, QString> captions_line{
        {QStringLiteral("ru"), QStringLiteral("Субтитры: создано 1, уже было 0, недоступно 0, не начато (запуск прерван) 1, ошибок 0.")},
        {QStringLiteral("en"), QStringLiteral("Subtitles: created 1, already there 0, unavailable 0, not started (run cut short) 1, errors 0.")},
        {QStringLiteral("ja"), QStringLiteral("字幕: 作成 1、既存 0、利用不可 0、未着手(実行中断) 1、エラー 0。")}};
    EXPECT_TRUE(box.contains(captions_line.at(QString::fromLatin1(language)))) << box.toStdString();
    EXPECT_EQ(fixture.cell(2, 5), i18n::tr(QStringLiteral("Не начат")));

    fixture.worker()->emit_signal(&browser::BrowserWorkerInterface::translation_rows_loaded,
                                  Json::array({scanned_row("en", "English", {{"is_original", true}}),
                                               scanned_row("de", "German", {{"metadata_exists", true}, {"captions_exists", true}}),
                                               scanned_row("fr", "French", {{"metadata_exists", true}})}),
                                  QStringLiteral("V"));
    fixture.deliver();
    settle();
    EXPECT_EQ(fixture.cell(2, 5), i18n::tr(QStringLiteral("Не начат")));
}

INSTANTIATE_TEST_SUITE_P(InThreeLanguages, FullDiskTest,
                         ::testing::Combine(::testing::Values("ru", "en", "ja"), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<FullDiskTest::ParamType>& info) {
                             return std::string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "_AtTheRecord" : "_BeforeTheClick");
                         });

}  // namespace
