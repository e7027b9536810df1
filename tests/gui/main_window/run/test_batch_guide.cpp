// The guide after a video queue, on the real window with a scripted worker: a queue run to its end,
// one with a failed video, one the user stopped, one a lost browser cut short, and the guide, step
// strip and hint beside a queue to resume and after one ends; a stop inside a queue reads the rows
// Studio had not confirmed.

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include <QTest>

#include <algorithm>

#include "core/base/state_files.h"
#include "core/browser/browser_worker.h"
#include "core/i18n/i18n.h"
#include "core/runs/metadata/run/run_later_read.h"
#include "core/runs/unconfirmed_publication.h"
#include "gui/main_window/batch_fixture.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

// A queue of three videos whose every language Studio already holds, run to its end: started with
// all three chosen, or resumed from the second with none chosen. `second_rows`, when given, are the
// second video's rows.
void run_queue_to_its_end(BatchFixture& fixture, bool resumed, const Json& second_rows = nullptr) {
    MainWindow& window = *fixture.window;
    fixture.load_videos(3);
    for (const char* id : {"v1", "v2", "v3"}) fixture.studio->rows[QString::fromLatin1(id)] = rows_done();
    if (!second_rows.is_null()) fixture.studio->rows[QStringLiteral("v2")] = second_rows;
    if (resumed) {
        const Json record{{"version", 1},
                          {"active", true},
                          {"profile_id", ""},
                          {"next_index", 1},
                          {"videos", batch::video_records(window.session->own_state().videos)},
                          {"results", Json::array({{{"video_id", "v1"}, {"title", "Видео 1"}}})}};
        write_bytes(window.video_batch_store->state_path, QByteArray::fromStdString(dump_json(record)));
        answer_box(QMessageBox::Yes);
        fixture.queue().resume_video_batch();
    } else {
        window.session->widgets().video_table->selectAll();
        ASSERT_EQ(window.session->_selected_videos_for_batch().size(), 3u);
        window.video_batch_store->start(batch::video_records(window.session->own_state().videos), {}, Json::object());
        fixture.queue()._begin_video_batch(window.session->own_state().videos, Json::array(), 0, false);
    }
    ASSERT_TRUE(window.run->own_state().video_batch_running);
    const auto report = answer_box();
    for (int step = 0; step < 50 && window.run->own_state().video_batch_running; ++step) fixture.wait_ms(400);
    ASSERT_FALSE(window.run->own_state().video_batch_running);
    ASSERT_TRUE(report->shown);
}

// The guide after a queue that left videos to do: its title (as `expected_title` reads) and detail,
// the list offered rather than a start, a choice of only the second video a start the guide takes up,
// and a choice of the first the queue's end again, which the hint above the list tells as the guide
// does (its template `hint`, with the guide's counts).
void expect_guide_offers_what_is_left(MainWindow& window, const QString& expected_title, const QString& detail, const QString& hint,
                                      const QVariantHash& counts) {
    window._refresh_easy_guidance();
    const QString title = window.shell->widgets().guide_title_label->text();
    EXPECT_EQ(title, expected_title);
    EXPECT_EQ(window.shell->widgets().guide_detail_label->text(), i18n::tr(detail));
    EXPECT_EQ(window.shell->widgets().easy_footer_action_button->text(), i18n::tr(QStringLiteral("Показать список видео")));

    window.session->widgets().video_table->clearSelection();
    window.session->widgets().video_table->selectRow(1);
    window._refresh_easy_guidance();
    EXPECT_NE(window.shell->widgets().guide_title_label->text(), title);
    window.session->widgets().video_table->selectRow(0);
    window._refresh_easy_guidance();
    EXPECT_EQ(window.shell->widgets().guide_title_label->text(), title);
    EXPECT_EQ(window.session->widgets().video_selection_help_label->text(), i18n::trf(hint, counts));
}

// The window shown on screen in `language`, signed in.
void show_signed_in(MainWindow& window, const char* language) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    show_in_language(window, language);
    window.session->own_state().browser_authorized = true;
}

}  // namespace

// After a queue that ran to its end the guide says so, the same whether the queue was started or
// resumed, and offers none of its videos to a new start as if they were still to do; choosing
// another video moves the guide on.
TEST(BatchGuide, AFinishedQueueLeavesTheGuideOnItsEndStartedOrResumed) {
    for (const char* language : {"ru", "en"}) {
        for (const bool resumed : {false, true}) {
            SCOPED_TRACE(std::string(language) + (resumed ? " resumed" : " started"));
            BatchFixture fixture;
            MainWindow& window = fixture.build_batch();
            show_in_language(window, language);
            window.session->own_state().browser_authorized = true;
            run_queue_to_its_end(fixture, resumed);
            window._refresh_easy_guidance();
            const QString title = i18n::trf(QStringLiteral("Очередь завершена: обработано {done} из {videos}"),
                                            {{QStringLiteral("done"), 3}, {QStringLiteral("videos"), 3}});
            EXPECT_EQ(window.shell->widgets().guide_title_label->text(), title);
            EXPECT_EQ(window.shell->widgets().guide_detail_label->text(),
                      i18n::tr(QStringLiteral("Итог по каждому видео — в отчёте по очереди. Чтобы перевести другие видео, "
                                              "выберите их в списке.")));
            EXPECT_EQ(window.shell->widgets().easy_footer_action_button->text(), i18n::tr(QStringLiteral("Показать список видео")));
            // On the translation tab too, where the start button would be the next step.
            window.shell->widgets().tabs->setCurrentIndex(1);
            window._refresh_easy_guidance();
            EXPECT_EQ(window.shell->widgets().guide_title_label->text(), title);

            // A video of no finished queue chosen: the guide goes on from the choice.
            window.session->own_state().videos.push_back({4, QStringLiteral("v4"), QStringLiteral("Видео 4"), {}, {}});
            window.session->_render_video_table(false);
            window.session->widgets().video_table->selectRow(3);
            window._refresh_easy_guidance();
            EXPECT_NE(window.shell->widgets().guide_title_label->text(), title);
        }
    }
}

// A queue whose second video failed: the guide counts it apart from the done ones, in Russian and
// in English, and points at the list; choosing only that video is a choice to start it again, which
// the guide takes up like any other.
TEST(BatchGuide, AQueueWithAFailedVideoCountsItApartAndOffersItAgain) {
    const Json unsafe = Json::array({{{"code", "de"}, {"name", "German"}}});
    for (const char* language : {"ru", "en"}) {
        SCOPED_TRACE(language);
        BatchFixture fixture;
        MainWindow& window = fixture.build_batch();
        show_in_language(window, language);
        window.session->own_state().browser_authorized = true;
        run_queue_to_its_end(fixture, false, unsafe);
        expect_guide_offers_what_is_left(
            window,
            QString::fromLatin1(language) == QLatin1String("en") ? QStringLiteral("Queue finished: 2 of 3 done, failed or cut short — 1")
                                                                 : QStringLiteral("Очередь завершена: готово 2 из 3, с ошибками или прервано — 1"),
            QStringLiteral("Итог по каждому видео — в отчёте по очереди. Чтобы запустить снова видео с ошибками или прерванные, "
                           "выберите в списке только их: уже опубликованные языки не повторятся."),
            QStringLiteral("Очередь этих видео завершена: готово {done} из {videos}, с ошибками или прервано — {failed}; итог в "
                           "отчёте по очереди. Чтобы запустить снова видео с ошибками или прерванные, выберите в таблице ниже только "
                           "их: уже опубликованные языки не повторятся."),
            {{QStringLiteral("done"), 2}, {QStringLiteral("videos"), 3}, {QStringLiteral("failed"), 1}});
    }
}

// A queue the user stopped at its second video, in Russian and in English: the guide says it was
// stopped, how many of how many are done and how many are left, and points at the list rather than
// at a start of all three again; choosing only what is left is a start the guide takes up.
TEST(BatchGuide, AStoppedQueueNamesWhatIsLeftAndOffersIt) {
    for (const char* language : {"ru", "en"}) {
        SCOPED_TRACE(language);
        BatchFixture fixture;
        MainWindow& window = fixture.build_batch();
        show_in_language(window, language);
        window.session->own_state().browser_authorized = true;
        fixture.begin(3);
        fixture.wait_ms(200);
        ASSERT_EQ(fixture.start->starts, QStringList{"v1"});
        fixture.studio->published.insert(QStringLiteral("v1"));  // the final rescan finds it done
        fixture.finish_run(false);
        fixture.wait_ms(350);
        ASSERT_EQ(fixture.start->starts, (QStringList{"v1", "v2"}));
        fixture.queue().stop_video_batch();
        const auto report = answer_box();
        fixture.finish_run(true);
        fixture.wait_ms(100);
        ASSERT_TRUE(report->shown);
        expect_guide_offers_what_is_left(
            window,
            QString::fromLatin1(language) == QLatin1String("en") ? QStringLiteral("Queue stopped: 1 of 3 done, 2 left")
                                                                 : QStringLiteral("Очередь остановлена: готово 1 из 3, осталось 2"),
            QStringLiteral("Итог по каждому видео — в отчёте по очереди. Чтобы перевести оставшиеся видео, выберите в списке только "
                           "их: уже опубликованные языки не повторятся."),
            QStringLiteral("Очередь этих видео остановлена: готово {done} из {videos}, осталось {left} — итог в отчёте по очереди. "
                           "Чтобы перевести оставшиеся видео, выберите в таблице ниже только их: уже опубликованные языки не "
                           "повторятся."),
            {{QStringLiteral("done"), 1}, {QStringLiteral("videos"), 3}, {QStringLiteral("left"), 2}});
    }
}

// The guide, the step strip and the hint above the video list tell the same next step, in Russian
// and in English: a stored queue to resume and one a full disk ended point at the resume button by
// its own text (the guide, the footer and the hint), with the strip on its start step; a finished
// queue points at the list, with the strip on choosing videos.
TEST(BatchGuide, TheGuideTheStepStripAndTheHintAgreeAroundAQueue) {
    struct Screen {
        const char* name;
        std::function<void(BatchFixture&)> reach;
        QString title;               // its template, with {done} and {videos}
        int step;
        std::optional<QVariantHash> resume_place;  // the resume button the guide and the hint name, none: no such button
        // The guide's detail templates with {button}, as the run's end leaves the window (the video
        // tab in the back) and with the video tab in front; empty: not checked here.
        QString detail;
        QString detail_on_video_tab;
    };
    const QVariantHash second{{QStringLiteral("video"), 2}, {QStringLiteral("videos"), 3}};
    const QVariantHash first{{QStringLiteral("video"), 1}, {QStringLiteral("videos"), 3}};
    const Screen screens[] = {
        {"resumed queue",
         [](BatchFixture& fixture) {
             fixture.load_videos(3);
             const Json record{{"version", 1},
                               {"active", true},
                               {"profile_id", ""},
                               {"next_index", 1},
                               {"videos", batch::video_records(fixture.window->session->own_state().videos)},
                               {"results", Json::array({{{"video_id", "v1"}, {"title", "Видео 1"}}})}};
             write_bytes(fixture.window->video_batch_store->state_path, QByteArray::fromStdString(dump_json(record)));
             fixture.window->session->_refresh_batch_resume_button();
         },
         QStringLiteral("Есть незавершённая очередь"), 3, second, QString(), QString()},
        {"finished queue", [](BatchFixture& fixture) { run_queue_to_its_end(fixture, false); },
         QStringLiteral("Очередь завершена: обработано {done} из {videos}"), 1, std::nullopt, QString(), QString()},
        {"queue a full disk ended",
         [](BatchFixture& fixture) {
             fixture.studio->disk_full[QStringLiteral("v1")] = QStringLiteral("На диске не осталось места.");
             fixture.begin(3);
             const auto report = answer_box();
             for (int step = 0; step < 50 && fixture.window->run->own_state().video_batch_running; ++step) fixture.wait_ms(400);
             ASSERT_TRUE(report->shown);
         },
         QStringLiteral("Сначала освободите место на диске"), 3, first,
         QStringLiteral("Прошлый запуск прерван: на диске не осталось места, и ход работы не сохраняется. Освободите место, затем "
                        "откройте вкладку «Видео» и нажмите «{button}» — очередь продолжится с сохранённого места."),
         QStringLiteral("Прошлый запуск прерван: на диске не осталось места, и ход работы не сохраняется. Освободите место, затем "
                        "нажмите «{button}» — очередь продолжится с сохранённого места.")},
    };
    for (const char* language : {"ru", "en"}) {
        for (const Screen& screen : screens) {
            SCOPED_TRACE(std::string(language) + " " + screen.name);
            BatchFixture fixture;
            MainWindow& window = fixture.build_batch(false);
            show_signed_in(window, language);
            screen.reach(fixture);
            window._refresh_easy_guidance();
            const WindowShell::Widgets& shell = window.shell->widgets();
            EXPECT_EQ(shell.guide_title_label->text(), i18n::trf(screen.title, {{QStringLiteral("done"), 3}, {QStringLiteral("videos"), 3}}));
            for (int index = 0; index < shell.easy_step_labels.size(); ++index) {
                EXPECT_EQ(shell.easy_step_labels[index]->objectName() == QLatin1String("StepActive"), index == screen.step) << index;
            }
            const i18n::QLabel* hint = window.session->widgets().video_selection_help_label;
            if (!screen.resume_place) {
                EXPECT_FALSE(hint->text().contains(i18n::tr(QStringLiteral("Продолжить очередь")))) << hint->text().toStdString();
                EXPECT_EQ(shell.easy_footer_action_button->text(), i18n::tr(QStringLiteral("Показать список видео")));
                continue;
            }
            const QString button = i18n::trf(QString::fromUtf8(RESUME_BATCH_TEMPLATE), *screen.resume_place);
            const QVariantHash named{{QStringLiteral("button"), i18n::phrase(QString::fromUtf8(RESUME_BATCH_TEMPLATE), *screen.resume_place)}};
            EXPECT_EQ(window_widget<i18n::QPushButton>(window, "resume_video_batch_button")->text(), button);
            EXPECT_EQ(shell.easy_footer_action_button->text(), button);
            EXPECT_EQ(hint->text(), i18n::trf(QStringLiteral("Есть незавершённая очередь: нажмите «{button}», чтобы продолжить её, "
                                                             "или выберите другие видео в таблице ниже."),
                                              named));
            EXPECT_FALSE(hint->property("active").toBool());
            if (screen.detail.isEmpty()) continue;
            EXPECT_EQ(shell.guide_detail_label->text(), i18n::trf(screen.detail, named));
            shell.tabs->setCurrentIndex(0);
            window._refresh_easy_guidance();
            EXPECT_EQ(shell.guide_detail_label->text(), i18n::trf(screen.detail_on_video_tab, named));
            EXPECT_EQ(shell.easy_footer_action_button->text(), button);
        }
    }
}

// A queue of three whose second video loses the service browser, in Russian, English and Japanese:
// under the report box and after it, the guide, the step strip and the footer name the resume button
// (with its tab while the video tab is in the back) and never a start as if all were set; the count
// says one video finished and where the queue was cut short; the stored queue keeps the first video's
// result and resumes at the second.
TEST(BatchGuide, AQueueALostBrowserCutShortNamesTheResumeAndWhereItStopped) {
    const QVariantHash place{{QStringLiteral("video"), 2}, {QStringLiteral("videos"), 3}};
    const QVariantHash named{{QStringLiteral("button"), i18n::phrase(QString::fromUtf8(RESUME_BATCH_TEMPLATE), place)}};
    const QString in_back = QStringLiteral("Откройте вкладку «Видео» и нажмите «{button}»: очередь продолжится с сохранённого места — уже "
                                           "подтверждённые публикации повторяться не будут.");
    const QString in_front = QStringLiteral("Нажмите «{button}»: очередь продолжится с сохранённого места — уже подтверждённые публикации "
                                            "повторяться не будут.");
    for (const char* language : {"ru", "en", "ja"}) {
        SCOPED_TRACE(language);
        BatchFixture fixture;
        MainWindow& window = fixture.build_batch(false);
        show_signed_in(window, language);
        fixture.studio->browser_lost.insert(QStringLiteral("v2"));
        fixture.begin(3);
        QString title_under_box;
        QString footer_under_box;
        auto report = std::make_shared<RecordedBox>();
        answer_next_modal<QMessageBox>([&, report](QMessageBox* box) {
            report->shown = true;
            report->text = box->text();
            window._refresh_easy_guidance();
            title_under_box = window.shell->widgets().guide_title_label->text();
            footer_under_box = window.shell->widgets().easy_footer_action_button->text();
            box->button(QMessageBox::Ok)->click();
        });
        for (int step = 0; step < 50 && window.run->own_state().video_batch_running; ++step) fixture.wait_ms(400);
        ASSERT_TRUE(report->shown) << fixture.log_lines().join('\n').toStdString();
        EXPECT_EQ(fixture.opened(), (QStringList{"v1", "v2"}));

        const QString button = i18n::trf(QString::fromUtf8(RESUME_BATCH_TEMPLATE), place);
        EXPECT_EQ(title_under_box, i18n::tr(QStringLiteral("Есть незавершённая очередь")));
        EXPECT_EQ(footer_under_box, button);
        const std::map<std::string, QString> ending{
            {"ru", QStringLiteral("Очередь прервана. Обработано 1 из 3, прервано на видео 2.")},
            {"en", QStringLiteral("Queue cut short. Processed 1 of 3, cut short at video 2.")},
            {"ja", QStringLiteral("キューを中断しました。3 本中 1 本を処理し、動画 2 で中断しました。")}};
        EXPECT_EQ(report->text, i18n::tr(QString::fromUtf8(BatchController::BROWSER_LOSS_ENDED_QUEUE_TEXT)) + QLatin1Char('\n') +
                                    ending.at(language));
        EXPECT_EQ(fixture.progress_format(), i18n::trf(QStringLiteral("Очередь видео: {done} / {videos} — прервана"),
                                                       {{QStringLiteral("done"), 1}, {QStringLiteral("videos"), 3}}));

        // The stored queue resumes at the second video and keeps the first one's result, not the second's.
        const Json stored = fixture.stored();
        EXPECT_EQ(stored["active"], true);
        EXPECT_EQ(stored["next_index"], 1);
        ASSERT_EQ(stored["results"].size(), 1u) << dump_json(stored);
        EXPECT_EQ(stored["results"][0]["video_id"], "v1");

        // After the box: the same next step, on whichever tab is in front.
        const WindowShell::Widgets& shell = window.shell->widgets();
        for (const int tab : {1, 0}) {
            shell.tabs->setCurrentIndex(tab);
            window._refresh_easy_guidance();
            EXPECT_EQ(shell.guide_title_label->text(), i18n::tr(QStringLiteral("Есть незавершённая очередь"))) << tab;
            EXPECT_EQ(shell.guide_detail_label->text(), i18n::trf(tab == 0 ? in_front : in_back, named)) << tab;
            EXPECT_EQ(shell.easy_footer_action_button->text(), button) << tab;
            for (int index = 0; index < shell.easy_step_labels.size(); ++index) {
                EXPECT_EQ(shell.easy_step_labels[index]->objectName() == QLatin1String("StepActive"), index == 3) << index;
            }
        }
    }
}

// A run of one video cut short, then a queue in which every video is found done: the queue's end is
// the guide's, not the earlier run's languages left.
TEST(BatchGuide, AQueueAfterACutShortRunEndsOnTheQueuesEnd) {
    BatchFixture fixture;
    MainWindow& window = fixture.build_batch();
    window.session->own_state().browser_authorized = true;
    RunController::State::CutShortRun cut;
    cut.video_id = QStringLiteral("v3");
    cut.cause = CutShortCause::Stopped;
    cut.languages = {LanguageTarget{QStringLiteral("de"), QStringLiteral("German")}};
    window.run->own_state()._cut_short_run = cut;
    run_queue_to_its_end(fixture, false);
    ASSERT_EQ(window.session->own_state().current_video_id, QStringLiteral("v3"));
    window._refresh_easy_guidance();
    EXPECT_EQ(window.shell->widgets().guide_title_label->text(),
              i18n::trf(QStringLiteral("Очередь завершена: обработано {done} из {videos}"),
                        {{QStringLiteral("done"), 3}, {QStringLiteral("videos"), 3}}));
}

// After a queue that ran to its end, with its videos chosen again, the hint above the list no longer
// says that they go into a queue, in Russian, English and Japanese.
TEST(BatchGuide, TheHintAboveTheListKnowsTheQueueEnded) {
    for (const char* language : {"ru", "en", "ja"}) {
        SCOPED_TRACE(language);
        BatchFixture fixture;
        MainWindow& window = fixture.build_batch();
        show_in_language(window, language);
        window.session->own_state().browser_authorized = true;
        run_queue_to_its_end(fixture, false);
        // The queue's end clears the choice; the user chooses its videos again.
        window.session->widgets().video_table->selectAll();
        ASSERT_EQ(window.session->_selected_videos_for_batch().size(), 3u);
        const i18n::QLabel* hint = window.session->widgets().video_selection_help_label;
        EXPECT_EQ(hint->text(), i18n::tr(QStringLiteral("✓ Очередь этих видео завершена — итог в отчёте по очереди. Чтобы перевести "
                                                        "другие видео, выберите их в таблице ниже.")));
        // Another video chosen with them: a new queue, told as one.
        window.session->own_state().videos.push_back({4, QStringLiteral("v4"), QStringLiteral("Видео 4"), {}, {}});
        window.session->_render_video_table(false);
        window.session->widgets().video_table->selectAll();
        EXPECT_EQ(hint->text(), i18n::trf(QStringLiteral("✓ Выбрано видео: {n}. Они пойдут в очередь в сохранённом порядке; при "
                                                         "необходимости порядок можно изменить ниже."),
                                          {{QStringLiteral("n"), 4}}));
    }
}

namespace {

// The read of the rows Studio had not confirmed that the window asked of the worker, if any.
std::optional<ScriptedBrowserWorker::Call> read_of_unconfirmed(BatchFixture& fixture) {
    for (const auto& call : fixture.worker()->calls())
        if (call.command == QLatin1String(metadata::READ_UNCONFIRMED_COMMAND)) return call;
    return std::nullopt;
}

}  // namespace

// A stop inside a queue right after a title click: the row Studio had not confirmed is read at once,
// as after a stopped run of one video, not left "not confirmed" until some later run.
TEST(BatchGuide, AStopInsideAQueueReadsTheRowsStudioHadNotConfirmed) {
    BatchFixture fixture;
    MainWindow& window = fixture.build_batch();
    window.session->own_state().browser_authorized = true;
    fixture.begin(2);
    fixture.wait_ms(200);
    ASSERT_EQ(fixture.start->starts, QStringList{"v1"});
    fixture.queue().stop_video_batch();
    RunSummary summary;
    summary.lines = {{QStringLiteral("Общий процесс остановлен пользователем."), {}}};
    summary.metadata_result = Json{{"phase", "metadata"}, {"failed", {{"de", to_utf8(STOP_UNCONFIRMED_TEXT)}}}};
    const auto report = answer_box();
    fixture.queue()._finish_run_inside_batch(summary, true);
    fixture.wait_ms(150);
    ASSERT_TRUE(report->shown);
    const std::optional<ScriptedBrowserWorker::Call> read = read_of_unconfirmed(fixture);
    ASSERT_TRUE(read) << fixture.worker()->commands().join(',').toStdString();
    EXPECT_EQ(read->payload.at("video_id"), "v1");
    EXPECT_EQ(read->payload.at("languages"), Json::array({Json{{"code", "de"}, {"name", "de"}}}));
}

// A stop inside a queue of the window's own runs, right after German's title click: the read after
// the stop is made from the stopped run itself (its plan and results, not the fields cleared for the
// next video), so it names German as the plan does, and Studio's answer corrects German's cell of the
// video still open.
TEST(BatchGuide, TheReadAfterAStopInsideAQueueCorrectsTheStoppedRun) {
    BatchFixture fixture;
    MainWindow& window = fixture.build_batch(false);
    window.session->own_state().browser_authorized = true;
    fixture.studio->runs_held.insert(QStringLiteral("v1"));
    fixture.begin(2);
    const auto run_asked = [&] { return fixture.worker() && fixture.worker()->commands().contains(QStringLiteral("auto_translate_metadata")); };
    for (int step = 0; step < 20 && !run_asked(); ++step) fixture.wait_ms(100);
    ASSERT_TRUE(window.run->own_state().automation_running) << fixture.log_lines().join('\n').toStdString();
    fixture.queue().stop_video_batch();
    const auto report = answer_box();
    fixture.worker()->emit_signal(&browser::BrowserWorkerInterface::automation_finished,
                                  Json{{"phase", "metadata"}, {"video_id", "v1"}, {"cancelled", true},
                                       {"failed", {{"de", to_utf8(STOP_UNCONFIRMED_TEXT)}}}});
    for (int step = 0; step < 20 && !report->shown; ++step) fixture.wait_ms(100);
    ASSERT_TRUE(report->shown);
    const auto calls = fixture.worker()->calls();
    const auto read = std::find_if(calls.begin(), calls.end(), [](const auto& call) {
        return call.command == QLatin1String(metadata::READ_UNCONFIRMED_COMMAND);
    });
    ASSERT_NE(read, calls.end()) << fixture.worker()->commands().join(',').toStdString();
    EXPECT_EQ(read->payload.at("languages"), Json::array({Json{{"code", "de"}, {"name", "German"}}}));

    window.run->_publications_read(
        Json{{"video_id", "v1"}, {"languages", Json::array({Json{{"code", "de"}, {"name", "German"}, {"status", "done"}}})}});
    settle();
    auto* table = qobject_cast<::QTableWidget*>(window.attribute_widget(QStringLiteral("languages_table")));
    ASSERT_NE(table, nullptr);
    ASSERT_NE(table->item(1, 6), nullptr);
    EXPECT_EQ(table->item(1, 6)->text(), QStringLiteral("Опубликовано ✓"));
}

// A queue a lost service browser cut short right after German's title click on its second video: the
// row Studio had not confirmed is read once the browser is back, as after a run of one video cut short
// so, not left "not confirmed" until some later run.
TEST(BatchGuide, AQueueALostBrowserCutShortReadsTheRowsStudioHadNotConfirmed) {
    BatchFixture fixture;
    MainWindow& window = fixture.build_batch(false);
    window.session->own_state().browser_authorized = true;
    fixture.studio->browser_lost.insert(QStringLiteral("v2"));
    fixture.studio->lost_after_click.insert(QStringLiteral("v2"));
    fixture.begin(3);
    const auto report = answer_box();
    for (int step = 0; step < 50 && window.run->own_state().video_batch_running; ++step) fixture.wait_ms(400);
    ASSERT_TRUE(report->shown) << fixture.log_lines().join('\n').toStdString();
    EXPECT_FALSE(fixture.worker()->commands().contains(QString::fromLatin1(metadata::READ_UNCONFIRMED_COMMAND)));

    emit window.session->studio_connected();
    fixture.pump();
    const std::optional<ScriptedBrowserWorker::Call> read = read_of_unconfirmed(fixture);
    ASSERT_TRUE(read) << fixture.worker()->commands().join(',').toStdString();
    EXPECT_EQ(read->payload.at("video_id"), "v2");
    EXPECT_EQ(read->payload.at("languages"), Json::array({Json{{"code", "de"}, {"name", "German"}}}));
}
