// What the window shows while it works: the busy indicator, the run display in the footer and on the
// translation tab, the user log, the heartbeat, and short jobs on the window's job pool.

#include <gtest/gtest.h>

#include <QImage>
#include <QTextDocument>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "core/studio/captions/caption_publish.h"
#include "core/studio/metadata_editor/metadata_editor.h"
#include "gui/main_window/scan/scan_controller.h"
#include "gui/main_window/shell/busy_display.h"
#include "support/log_capture.h"
#include "support/qt_app.h"
#include "window_fixture.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

struct ActivityTest : ::testing::Test {
    WindowFixture fixture;
    MainWindow* window = nullptr;

    void SetUp() override {
        window = &fixture.build();
        window->shell->_easy_guide_timer->stop();
        window->shell->_workflow_ui_timer->stop();
        settle();
    }
    QString busy_text() const {
        QTextDocument document;
        document.setHtml(window->session->widgets().busy_label->text());
        return document.toPlainText();
    }
    void start_run() {
        fixture.clock.advance(100);
        window->run->own_state().automation_running = true;
        window->run->own_state()._workflow_started_at = fixture.clock.monotonic();
    }
};

TEST_F(ActivityTest, BusyIndicatorShowsItsTextsAndSpinner) {
    window->_show_busy({}, {});
    EXPECT_TRUE(window->shell->own_state().ui_busy);
    EXPECT_EQ(window->shell->own_state()._busy_scope, QStringLiteral("operation"));
    EXPECT_FALSE(window->session->widgets().busy_group->isHidden());
    EXPECT_FALSE(window_widget<i18n::QGroupBox>(*window, "video_activity_group")->isHidden());
    EXPECT_TRUE(window->session->widgets()._busy_timer->isActive());
    EXPECT_EQ(busy_text(), QStringLiteral("◐ Выполняю операцию…\nПожалуйста, подождите."));
    window->_advance_busy_animation();
    EXPECT_TRUE(busy_text().startsWith(QStringLiteral("◓ ")));
    // A second call replaces the texts and starts the spinner again; blanks end up empty.
    window->_show_busy(QStringLiteral("   "), QStringLiteral("Кнопка <button class=\"save\"> не нажалась"), QStringLiteral(" connection "));
    EXPECT_EQ(window->shell->own_state()._busy_scope, QStringLiteral("connection"));
    EXPECT_EQ(busy_text(), QStringLiteral("◐ \nКнопка <button class=\"save\"> не нажалась"));
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "video_activity_label")->text(), window->session->widgets().busy_label->text());
    EXPECT_EQ(find_attribute<i18n::QProgressBar>(*window, "busy_progress")->minimumHeight(), 8);
    EXPECT_EQ(find_attribute<i18n::QProgressBar>(*window, "busy_progress")->maximumHeight(), 8);

    // Hidden during a run, the translation tab keeps showing the run.
    start_run();
    window->_hide_busy();
    EXPECT_FALSE(window->shell->own_state().ui_busy);
    EXPECT_TRUE(window->shell->own_state()._busy_scope.isEmpty());
    EXPECT_FALSE(window->session->widgets()._busy_timer->isActive());
    EXPECT_TRUE(window->session->widgets().busy_group->isHidden());
    EXPECT_TRUE(window_widget<i18n::QGroupBox>(*window, "video_activity_group")->isHidden());
    EXPECT_FALSE(window_widget<i18n::QGroupBox>(*window, "localization_activity_group")->isHidden());
}

TEST_F(ActivityTest, RunCutOffByAnErrorKeepsTheTranslationActivityOnlyWhileTheWindowIsBusy) {
    auto* group = window_widget<i18n::QGroupBox>(*window, "localization_activity_group");
    for (const bool busy : {true, false}) {
        SCOPED_TRACE(busy ? "busy" : "idle");
        start_run();
        window->scan->show_run_activity();
        if (busy) window->_show_busy(QStringLiteral("Загружаю данные выбранного видео — шаг 1 из 2…"));
        window->run->end_running_operation(QStringLiteral("Операция прервана"));
        EXPECT_FALSE(window->run->own_state().automation_running);
        EXPECT_EQ(group->isHidden(), !busy);
        window->_hide_busy();
        EXPECT_TRUE(group->isHidden());
    }
}

TEST_F(ActivityTest, RunDisplayHeadlinesButtonsSilenceHintsAndProgress) {
    start_run();
    window->_refresh_workflow_activity_ui();
    EXPECT_TRUE(window->shell->widgets().easy_footer->property("running").toBool());
    EXPECT_EQ(window->shell->widgets().easy_footer_title_label->text(), QStringLiteral("◐ ПЕРЕВОД ИДЁТ — ПРОГРАММА РАБОТАЕТ • 00:00"));
    EXPECT_EQ(window->shell->widgets().easy_footer_pause_button->text(), QStringLiteral("Ⅱ Пауза"));
    EXPECT_TRUE(window->shell->widgets().easy_footer_pause_button->isEnabled());
    EXPECT_EQ(window->shell->widgets().easy_footer_activity_label->text(), QStringLiteral("Текущий этап: —"));  // the stage line
    EXPECT_EQ(window->shell->widgets().easy_footer_progress->maximum(), 0);  // a moving bar until steps are done

    window->run->own_state()._workflow_activity_note = QStringLiteral("OpenAI: пакет <b>2</b>");
    window->run->own_state()._workflow_total_steps = 8;
    window_widget<i18n::QProgressBar>(*window, "progress_bar")->setRange(0, 20);
    window_widget<i18n::QProgressBar>(*window, "progress_bar")->setValue(12);
    fixture.clock.advance(20);
    window->_refresh_workflow_activity_ui();
    EXPECT_EQ(window->shell->widgets().easy_footer_title_label->text(), QStringLiteral("◓ ПЕРЕВОД ИДЁТ — ПРОГРАММА РАБОТАЕТ • 00:20"));
    EXPECT_EQ(window->shell->widgets().easy_footer_activity_label->text(),
              QStringLiteral("OpenAI: пакет <b>2</b> ") + QString::fromUtf8(SILENCE_SHORT_HINT));
    EXPECT_EQ(window->shell->widgets().easy_footer_progress->maximum(), 8);
    EXPECT_EQ(window->shell->widgets().easy_footer_progress->value(), 8);
    EXPECT_TRUE(window_widget<i18n::QLabel>(*window, "localization_activity_label")->text().contains(QStringLiteral("&lt;b&gt;2&lt;/b&gt;")));
    fixture.clock.advance(100);
    window->_refresh_workflow_activity_ui();
    EXPECT_TRUE(window->shell->widgets().easy_footer_activity_label->text().endsWith(QString::fromUtf8(SILENCE_LONG_HINT)));
    EXPECT_FALSE(window->shell->widgets().easy_footer_activity_label->text().contains(QString::fromUtf8(SILENCE_SHORT_HINT)));
    EXPECT_EQ(window->run->own_state()._workflow_activity_note, QStringLiteral("OpenAI: пакет <b>2</b>"));  // hints are shown only

    // Paused: no hints. Stop requested while paused.
    window->run->own_state().automation_paused = true;
    window->_refresh_workflow_activity_ui();
    EXPECT_EQ(window->shell->widgets().easy_footer_activity_label->text(), QStringLiteral("OpenAI: пакет <b>2</b>"));
    EXPECT_TRUE(window->shell->widgets().easy_footer_title_label->text().startsWith(QStringLiteral("Ⅱ ПЕРЕВОД НА ПАУЗЕ • ")));
    EXPECT_TRUE(window->shell->widgets().easy_footer_pause_button->property("paused").toBool());
    window->run->own_state()._workflow_stop_requested = true;
    window->_refresh_workflow_activity_ui();
    EXPECT_TRUE(window->shell->widgets().easy_footer_title_label->text().startsWith(QStringLiteral("■ ОСТАНАВЛИВАЮ")));
    EXPECT_EQ(window->shell->widgets().easy_footer_pause_button->text(), QStringLiteral("▶ Продолжить"));
    EXPECT_FALSE(window->shell->widgets().easy_footer_pause_button->isEnabled());
    EXPECT_FALSE(window->shell->widgets().easy_footer_pause_button->property("paused").toBool());
    EXPECT_EQ(window->shell->widgets().easy_footer_stop_button->text(), QStringLiteral("■ Останавливаю…"));
    EXPECT_TRUE(window->shell->widgets().easy_footer_stop_button->property("stopPending").toBool());

    // The run ends: the footer goes idle and its buttons are reset.
    window->run->own_state().automation_running = false;
    window->_refresh_workflow_activity_ui();
    EXPECT_FALSE(window->shell->widgets().easy_footer->property("running").toBool());
    EXPECT_EQ(window->shell->widgets().easy_footer_pause_button->text(), QStringLiteral("Пауза"));
    EXPECT_EQ(window->shell->widgets().easy_footer_stop_button->text(), QStringLiteral("Остановить"));
    EXPECT_FALSE(window->shell->widgets().easy_footer_stop_button->property("stopPending").toBool());
    EXPECT_TRUE(window_widget<i18n::QGroupBox>(*window, "localization_activity_group")->isHidden());

    // A queue without its own start time falls back to the run's; both unset give 00:00.
    window->run->own_state().video_batch_running = true;
    window->run->own_state()._workflow_started_at = 0.0;
    window->run->own_state()._workflow_stop_requested = false;
    window->run->own_state().automation_paused = false;
    window->_refresh_workflow_activity_ui();
    EXPECT_TRUE(window->shell->widgets().easy_footer_title_label->text().endsWith(QStringLiteral("• 00:00")));
}

// While Studio holds a publish click and the worker reads the language's row (the record's typed
// `studio_wait`), the footer's silence names Studio's wait, the language and the time the hold has
// left, never an OpenAI batch or a hang, in Russian, English and Japanese: a caption click (Studio's
// three minutes) and a title row Studio shows late (its 150 s hold, as in the free Google mode), from
// the wait's first line to its last second; 20 s past the hold with no word the long hint comes, and
// the next step of the run ends Studio's wait. The worker's message alone, without the field, is no
// such wait.
TEST_F(ActivityTest, ASilenceWhileStudioHoldsAPublishClickIsToldAsStudiosWait) {
    const auto hint = [](const char* source, const char* language, int left) {
        const QString code = QString::fromUtf8(language) == QStringLiteral("Немецкий") ? QStringLiteral("de") : QStringLiteral("fr");
        return i18n::trf(QString::fromUtf8(source), {{QStringLiteral("language"), i18n::display_language_name(QString::fromUtf8(language), code)},
                                                     {QStringLiteral("left"), format_elapsed(left)}});
    };
    auto* footer = window->shell->widgets().easy_footer_activity_label;
    const auto step = [this](const char* phase, const char* code, const char* name, const char* message, std::optional<int> left) {
        Json record{{"phase", phase}, {"current", 1}, {"total", 2}, {"code", code}, {"name", name}, {"status", "working"}, {"message", message}};
        if (left) record["studio_wait"] = Json{{"seconds_left", *left}};
        window->run->_automation_progress(record);
    };
    const auto after = [this, footer](double seconds) {
        fixture.clock.advance(seconds);
        window->_refresh_workflow_activity_ui();
        return footer->text();
    };
    for (const char* language : {"ru", "en", "ja"}) {
        SCOPED_TRACE(language);
        window->shell->widgets().ui_language_combo->setCurrentIndex(
            window->shell->widgets().ui_language_combo->findData(QString::fromLatin1(language)));
        settle();
        if (QString::fromLatin1(language) == QLatin1String("en")) {
            EXPECT_EQ(hint(HELD_PUBLISH_HINT, "Французский", 150),
                      QStringLiteral("This is a wait for YouTube Studio: it has taken the publish click for the “French” subtitles, and "
                                     "the window is reading that language's row until Studio shows them (at most 02:30 left)."));
        }
        start_run();
        // A silence before the wait (a long translation) gives way to Studio's wait at its first line.
        fixture.clock.advance(30);
        step("subtitles", "fr", "Французский", studio::CAPTION_PUBLISH_HELD_MESSAGE, 180);
        EXPECT_TRUE(after(0).endsWith(QLatin1Char(' ') + hint(HELD_PUBLISH_HINT, "Французский", 180))) << footer->text().toStdString();
        EXPECT_TRUE(after(1).endsWith(QLatin1Char(' ') + hint(HELD_PUBLISH_HINT, "Французский", 179))) << footer->text().toStdString();
        const QString held = after(29);
        EXPECT_TRUE(held.endsWith(QLatin1Char(' ') + hint(HELD_PUBLISH_HINT, "Французский", 150))) << held.toStdString();
        EXPECT_FALSE(held.contains(QStringLiteral("OpenAI"))) << held.toStdString();
        EXPECT_TRUE(after(110).endsWith(hint(HELD_PUBLISH_HINT, "Французский", 40)));  // 140 s: still within Studio's time
        // Its last second, and the hold's end while the worker files the row: no hang warning.
        EXPECT_TRUE(after(39.5).endsWith(hint(HELD_PUBLISH_HINT, "Французский", 1))) << footer->text().toStdString();
        for (const double more : {0.5, 2.0, 17.0}) {
            const QString ended = after(more);
            for (const char* other : {SILENCE_SHORT_HINT, SILENCE_LONG_HINT}) {
                EXPECT_FALSE(ended.contains(i18n::tr(QString::fromUtf8(other)))) << more << ": " << ended.toStdString();
            }
        }
        EXPECT_TRUE(after(1).endsWith(i18n::tr(QString::fromUtf8(SILENCE_LONG_HINT))));  // 20 s past the hold, no word

        step("subtitles", "", "", studio::CAPTION_PUBLISH_HELD_MESSAGE, 180);
        const QString unnamed = i18n::trf(QString::fromUtf8(HELD_PUBLISH_HINT_UNNAMED), {{QStringLiteral("left"), format_elapsed(150)}});
        EXPECT_TRUE(after(30).endsWith(unnamed)) << footer->text().toStdString();
        window->run->own_state().automation_paused = true;
        EXPECT_FALSE(after(0).contains(unnamed));
        window->run->own_state().automation_paused = false;

        // A title row Studio shows 60 s late: Studio's wait of the title and description.
        step("metadata", "de", "Немецкий", studio::METADATA_PUBLISH_HELD_MESSAGE, 150);
        const QString title_row = after(60);
        EXPECT_TRUE(title_row.endsWith(QLatin1Char(' ') + hint(HELD_METADATA_HINT, "Немецкий", 90))) << title_row.toStdString();
        for (const char* other : {SILENCE_SHORT_HINT, SILENCE_LONG_HINT}) {
            EXPECT_FALSE(title_row.contains(i18n::tr(QString::fromUtf8(other)))) << title_row.toStdString();
        }
        EXPECT_FALSE(title_row.contains(QStringLiteral("OpenAI"))) << title_row.toStdString();

        // The worker's message without the typed field, then the run's next step: the usual hint of a silence.
        for (const char* message : {studio::CAPTION_PUBLISH_HELD_MESSAGE, "Проверяю таблицу языков…"}) {
            step("subtitles", "fr", "Французский", message, std::nullopt);
            const QString next = after(30);
            EXPECT_TRUE(next.endsWith(i18n::tr(QString::fromUtf8(SILENCE_SHORT_HINT)))) << next.toStdString();
            EXPECT_FALSE(next.contains(unnamed));
        }
        window->run->own_state().automation_running = false;
    }
    window->shell->widgets().ui_language_combo->setCurrentIndex(window->shell->widgets().ui_language_combo->findData(QStringLiteral("ru")));
    settle();
}

// Studio's wait belongs to the run that met it: a run that ends inside the hold leaves none to the
// next run, whose first silence gets the usual hint.
TEST_F(ActivityTest, StudiosWaitEndsWithItsRun) {
    start_run();
    window->run->_automation_progress(Json{{"phase", "subtitles"}, {"current", 1}, {"total", 2}, {"code", "fr"}, {"name", "French"},
                                           {"status", "working"}, {"message", studio::CAPTION_PUBLISH_HELD_MESSAGE},
                                           {"studio_wait", {{"seconds_left", 180}}}});
    window->run->_reset_run_fields();
    start_run();
    window->run->own_state()._last_progress_at = fixture.clock.monotonic();
    fixture.clock.advance(30);
    window->_refresh_workflow_activity_ui();
    const QString footer = window->shell->widgets().easy_footer_activity_label->text();
    EXPECT_TRUE(footer.endsWith(i18n::tr(QString::fromUtf8(SILENCE_SHORT_HINT)))) << footer.toStdString();
    window->run->own_state().automation_running = false;
}

TEST_F(ActivityTest, UserLogShowsTimedPlainLinesAndFeedsTheRunOnlyDuringIt) {
    LogCapture log;
    const int before = window->shell->widgets().log_box->document()->blockCount();
    window->log(QStringLiteral("Gemini: перевод начат <b>bold</b>"));
    EXPECT_EQ(window->shell->widgets().log_box->document()->blockCount(), before + 1);
    const QString time = fixture.clock.now_local().toString(QStringLiteral("HH:mm:ss"));
    EXPECT_TRUE(window->shell->widgets().log_box->toPlainText().endsWith(QStringLiteral("\n[") + time + QStringLiteral("] Gemini: перевод начат <b>bold</b>")))
        << window->shell->widgets().log_box->toPlainText().toStdString();
    EXPECT_EQ(log->with_prefix(QStringLiteral("UI | Gemini: перевод начат")).size(), 1);
    EXPECT_TRUE(window->run->own_state()._workflow_activity_note.isEmpty());  // no run: not progress
    EXPECT_EQ(window->run->own_state()._last_progress_at, 0.0);

    start_run();
    window->log(QStringLiteral("Gemini: пакет 1/3 готов"));
    EXPECT_EQ(window->run->own_state()._workflow_activity_note, QStringLiteral("Gemini: пакет 1/3 готов"));
    EXPECT_EQ(window->run->own_state()._last_progress_at, fixture.clock.monotonic());
    window->log(QStringLiteral("Браузер: вкладка открыта"), LogLevel::Warning);
    EXPECT_EQ(window->run->own_state()._workflow_activity_note, QStringLiteral("Gemini: пакет 1/3 готов"));
    EXPECT_EQ(log->messages(LogLevel::Warning, QStringLiteral("UI | Браузер: вкладка открыта")).size(), 1);
    settle();
    EXPECT_EQ(window->shell->widgets().easy_footer_activity_label->text(), QStringLiteral("Gemini: пакет 1/3 готов"));
    // Lines from other threads arrive through the window's own signal.
    std::thread([w = window] { Q_EMIT w->background_log(QStringLiteral("OpenAI: ответ получен")); }).join();
    settle();
    EXPECT_TRUE(window->shell->widgets().log_box->toPlainText().endsWith(QStringLiteral("] OpenAI: ответ получен")));
    // And so do the provider clients' lines, through the keys' signal.
    std::thread([keys = window->keys.get()] { Q_EMIT keys->background_log(QStringLiteral("Gemini: ответ получен")); }).join();
    settle();
    EXPECT_TRUE(window->shell->widgets().log_box->toPlainText().endsWith(QStringLiteral("] Gemini: ответ получен")));
}

TEST_F(ActivityTest, HeartbeatNamesWhatTheWindowDoes) {
    LogCapture log;
    window->_write_raw_log_heartbeat();
    window->run->own_state().automation_running = true;
    window->session->own_state().current_video_id = QStringLiteral("abc123");
    window->run->own_state()._workflow_phase_index = 1;
    window->run->own_state()._workflow_phases = {AutomationPhasePlan(QStringLiteral("metadata"), QStringLiteral("m"), {}),
                                      AutomationPhasePlan(QStringLiteral("captions"), QStringLiteral("c"), {})};
    window->_write_raw_log_heartbeat();
    EXPECT_EQ(log->with_prefix(QStringLiteral("SESSION HEARTBEAT")),
              (QStringList{"SESSION HEARTBEAT | state=idle | video_id=none | workflow_phase=0/0 | report_zip_untouched=true",
                           "SESSION HEARTBEAT | state=automation | video_id=abc123 | workflow_phase=2/2 | "
                           "report_zip_untouched=true"}));
}

TEST_F(ActivityTest, JobsAreKeptUntilShortlyAfterTheyFinish) {
    std::atomic<bool> release{false};
    auto* job = FunctionWorker::from_void(QStringLiteral("test.job"), [&release] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    bool finished = false;
    QObject::connect(job->worker_signals(), &WorkerSignals::finished, [&finished] { finished = true; });
    window->_start_worker(job);
    EXPECT_EQ(window->_active_workers.size(), 1u);
    release = true;
    ASSERT_TRUE(process_events_until([&] { return finished; }));
    EXPECT_EQ(window->_active_workers.size(), 1u);  // kept 250 ms after finishing
    ASSERT_TRUE(process_events_until([&] { return window->_active_workers.empty(); }, 2000));

    // One silent rebuild of the report at a time.
    LogCapture log;
    window->_refresh_live_logs_zip();
    window->_refresh_live_logs_zip();
    EXPECT_EQ(window->_active_workers.size(), 1u);
    ASSERT_TRUE(process_events_until([&] { return !window->shell->own_state()._report_in_progress; }, 20000));
    window->_refresh_live_logs_zip();
    ASSERT_TRUE(process_events_until([&] { return !window->shell->own_state()._report_in_progress; }, 20000));
    EXPECT_EQ(log->with_prefix(QStringLiteral("DIAGNOSTIC REPORT REQUESTED | reason=Событийное обновление logs.zip")).size(), 2);
}

// Qt's pool as on one core, restored afterwards.
struct OneThreadInQtsPool {
    OneThreadInQtsPool() { QThreadPool::globalInstance()->setMaxThreadCount(1); }
    ~OneThreadInQtsPool() { QThreadPool::globalInstance()->setMaxThreadCount(threads); }
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
};

// Jobs waiting for an answer fill the window's pool; a large image converted on the GUI thread,
// which the raster engine splits over Qt's pool, is done while they still wait.
TEST_F(ActivityTest, WaitingJobsLeavePaintingItsPool) {
    OneThreadInQtsPool one_core;
    std::promise<void> answer;
    const std::shared_future<void> answered = answer.get_future().share();
    std::atomic<int> waiting{0};
    std::atomic<int> gave_up{0};
    const int held = window->thread_pool->maxThreadCount();
    for (int i = 0; i < held; ++i) {
        window->_start_worker(FunctionWorker::from_void(QStringLiteral("test.waiting_job"), [&, answered] {
            ++waiting;
            // The limit only ends a conversion that the jobs hold; the check below is on the order.
            if (answered.wait_for(std::chrono::seconds(30)) == std::future_status::timeout) ++gave_up;
        }));
    }
    ASSERT_TRUE(process_events_until([&] { return waiting.load() == held; }, 30000));

    QImage image(4000, 4000, QImage::Format_ARGB32);
    image.fill(qRgba(40, 90, 200, 128));
    const QImage converted = image.convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(gave_up.load(), 0) << "the conversion waited for the window's jobs";
    EXPECT_EQ(converted.pixel(3999, 3999), qRgb(40, 90, 200));

    answer.set_value();
    ASSERT_TRUE(window->thread_pool->waitForDone(30000));
    ASSERT_TRUE(process_events_until([&] { return window->_active_workers.empty(); }, 5000));
}

}  // namespace
