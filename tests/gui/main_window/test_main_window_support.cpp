// Support and failures: the browser worker's errors with and without a queue, the support buttons end
// to end, the "i" help buttons, failing writes inside a toggle, and the close sequence's own failures.

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFileInfo>
#include <QTest>
#include <QUrl>

#include "core/base/state_files.h"
#include "core/providers/claude/anthropic_translation_errors.h"
#include "core/runs/video_batch.h"
#include "gui/main_window/shell/section_layout.h"
#include "support/faulty_file_ops.h"
#include "support/log_capture.h"
#include "support/qt_app.h"
#include "gui/main_window/scan/scan_controller.h"
#include "window_fixture.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

// Records the pages the window hands to the default browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by slot name through the meta-object system, so "open" must stay a slot
    // with exactly that name. While the recorder lives, openUrl() for http and https lands in the
    // slot and no real browser starts.
    UrlRecorder() {
        for (const char* scheme : {"http", "https"}) QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // URL handlers are global to the process. Without this, later tests would still have their
    // links routed to this recorder, which is already destroyed.
    ~UrlRecorder() override {
        for (const char* scheme : {"http", "https"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

// Answers the next message box, keeping its title, text and text format.
struct BoxSeen {
    QString title;
    QString text;
    // Starts as AutoText so that a test expecting PlainText passes only if the box really set that
    // format.
    Qt::TextFormat format = Qt::AutoText;
    // Tells "no box appeared" apart from a box with empty text; the strings alone cannot show
    // that.
    bool shown = false;
};
// Call this before the action that opens the box: a modal box blocks its caller, so nothing after
// that call could answer it. The callback holds its own shared_ptr copy, so the record stays valid
// however late the box appears. The fields are filled just before accept() closes the box, so read
// them only after the action has returned. Each call serves one box; arm again for the next.
std::shared_ptr<BoxSeen> answer_box() {
    auto seen = std::make_shared<BoxSeen>();
    answer_next_modal<QMessageBox>([seen](QMessageBox* box) {
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->format = box->textFormat();
        seen->shown = true;
        box->accept();
    });
    return seen;
}

// Builds a fresh window for each test. The pointer is borrowed from the fixture's build(), so the
// window must not be deleted here.
struct SupportTest : ::testing::Test {
    WindowFixture fixture;
    MainWindow* window = nullptr;
    void SetUp() override {
        window = &fixture.build();
        // Stopped before settle() processes events, so the timer cannot fire in the middle of a
        // test and bring up something the test did not ask for.
        window->shell->_easy_guide_timer->stop();
        settle();
    }
};

// Every flag is first set to the opposite of what the handler must leave behind, so each check
// below proves a real change and not a default value. For example, the step total goes from 9 to 0
// and the paused property from true to false.
TEST_F(SupportTest, BrowserErrorOutsideAQueueResetsTheRunAndReports) {
    LogCapture log;
    window->run->own_state().automation_running = true;
    window->run->own_state().automation_paused = true;
    window->scan->own_state().scan_loading = true;
    window->run->own_state()._workflow_total_steps = 9;
    window->run->own_state()._workflow_stop_requested = true;
    window->scan->own_state()._srt_operation_pending = QStringLiteral("download");
    window->session->own_state()._youtube_connect_flow_active = true;
    window->session->own_state().videos = {VideoItem{1, QStringLiteral("v1"), QStringLiteral("t"), {}, {}}};
    window_widget<i18n::QPushButton>(*window, "pause_button")->setEnabled(true);
    window_widget<i18n::QPushButton>(*window, "pause_button")->setProperty("paused", true);
    window->session->widgets().connect_button->setEnabled(false);
    window->session->widgets().video_table->setEnabled(false);
    window->_show_busy(QStringLiteral("Открываю видео"));
    // The message does two jobs. Its "OpenAI" wording selects the OpenAI label in the log and the
    // report reason, although the text starts with the browser prefix. The HTML tag shows that
    // outside text is displayed literally and not rendered.
    const QString message = QStringLiteral("Браузер: OpenAI quota exceeded at <button class=\"publish\">");
    auto seen = answer_box();
    window->_browser_error(message);
    ASSERT_TRUE(seen->shown);
    EXPECT_EQ(seen->title, QStringLiteral("Vorlenta Localizer"));
    EXPECT_EQ(seen->text, message + QStringLiteral("\n\nДиагностика сохранена с заменой:\n") + fixture.diagnostics->report_path);
    EXPECT_EQ(seen->format, Qt::PlainText);
    EXPECT_FALSE(window->shell->own_state().ui_busy);
    EXPECT_FALSE(window->run->own_state().automation_running);
    EXPECT_FALSE(window->run->own_state().automation_paused);
    EXPECT_FALSE(window->scan->own_state().scan_loading);
    EXPECT_FALSE(window->session->own_state()._youtube_connect_flow_active);
    EXPECT_TRUE(window->scan->own_state()._srt_operation_pending.isEmpty());
    EXPECT_EQ(window->run->own_state()._workflow_total_steps, 0);
    EXPECT_FALSE(window->run->own_state()._workflow_stop_requested);
    EXPECT_EQ(window->run->own_state()._workflow_activity_note, QStringLiteral("Ошибка: ") + message);
    EXPECT_TRUE(window->session->widgets().connect_button->isEnabled());
    EXPECT_TRUE(window->session->widgets().open_video_button->isEnabled());
    EXPECT_EQ(window->session->widgets().open_video_button->text(), QStringLiteral("Открыть сведения и загрузить данные"));
    EXPECT_FALSE(window->session->widgets().load_videos_button->isEnabled());
    EXPECT_FALSE(window->session->widgets().video_table->isEnabled());  // no queue: the table is left as it was
    EXPECT_FALSE(window_widget<i18n::QPushButton>(*window, "pause_button")->isEnabled());
    EXPECT_FALSE(window_widget<i18n::QPushButton>(*window, "pause_button")->property("paused").toBool());
    EXPECT_EQ(log->messages(LogLevel::Error, QStringLiteral("UI | Ошибка OpenAI API: ") + message).size(), 1);
    // The trailing separator in the prefix pins the whole reason: a longer reason that merely
    // begins with these words would not match.
    EXPECT_EQ(log->with_prefix(QStringLiteral("DIAGNOSTIC REPORT REQUESTED | reason=Ошибка OpenAI API |")).size(), 1);
    // toPlainText() returns what the user sees. Had the tag been inserted as markup, it would be
    // missing from this text.
    EXPECT_TRUE(window->shell->widgets().log_box->toPlainText().contains(QStringLiteral("<button class=\"publish\">")));
    EXPECT_FALSE(QFileInfo::exists(window->video_batch_store->state_path));  // no queue, no checkpoint
}

TEST_F(SupportTest, BrowserErrorDuringAQueueSavesItsProgressForResume) {
    // Members are given as video_id, then status, while the stored file sorts them. That is why
    // the comparison below parses both sides into nlohmann::json, which orders keys itself, so
    // only content counts.
    const Json results = Json::array({{{"video_id", "v1"}, {"status", "done"}}});
    // Two cases for the saved position: 3 is stored unchanged, even though the queue holds just
    // two videos, and -1, with no current video, is stored as 0 so that resuming starts from the
    // first one.
    for (const int index : {3, -1}) {
        window->video_batch_store->start(Json::array({{{"video_id", "v1"}}, {{"video_id", "v2"}}}), QString());
        window->run->own_state().video_batch_running = true;
        window->run->own_state()._video_batch_index = index;
        window->run->own_state()._video_batch_results = results;
        window->run->own_state()._video_batch_final_scan_pending = true;
        window->session->widgets().video_table->setEnabled(false);
        // Created anew in each pass, so the expected count of 1 refers to this pass alone.
        LogCapture log;
        auto seen = answer_box();
        // A Claude error is logged as such and reported as a browser automation error.
        window->_browser_error(QStringLiteral("Claude API: overloaded"));
        ASSERT_TRUE(seen->shown);
        const Json stored = window->video_batch_store->load();
        EXPECT_EQ(stored["next_index"], std::max(0, index));
        EXPECT_EQ(stored["active"], true);
        // The queue file lists members in key order.
        EXPECT_EQ(nlohmann::json::parse(stored["results"].dump()), nlohmann::json::parse(results.dump()));
        EXPECT_FALSE(window->run->own_state().video_batch_running);
        EXPECT_FALSE(window->run->own_state()._video_batch_final_scan_pending);
        // With a queue running the handler enables the table again; without one, as in the
        // previous test, it leaves the table alone.
        EXPECT_TRUE(window->session->widgets().video_table->isEnabled());
        EXPECT_EQ(window_widget<i18n::QLabel>(*window, "video_batch_status_label")->text(), QStringLiteral("Очередь прервана ошибкой. Прогресс сохранён; "
                                                                              "после устранения причины можно продолжить очередь."));
        EXPECT_EQ(log->with_prefix(QStringLiteral("UI | Ошибка Claude API: Claude API: overloaded")).size(), 1);
        EXPECT_EQ(log->with_prefix(QStringLiteral("DIAGNOSTIC REPORT REQUESTED | reason=Ошибка браузерной автоматизации")).size(), 1);
        EXPECT_TRUE(fixture.session->calls.contains(QStringLiteral("_refresh_video_batch_buttons")));
    }
    // A checkpoint that cannot be written is logged and the handler goes on.
    window->run->own_state().video_batch_running = true;
    auto faulty = std::make_shared<FaultyFileOps>();
    // Failing the read is enough to break the checkpoint, because saving progress goes through the
    // queue state already on disk.
    faulty->fail(FaultyFileOps::Op::Read, QStringLiteral("video_batch_state.json"));
    LogCapture log;
    auto seen = answer_box();
    {
        // The faults apply only inside this block, so the checks after it run with normal file
        // operations.
        ScopedFileOps scoped(faulty);
        window->_browser_error(QString(100 * 1024, QLatin1Char('x')) + QStringLiteral("\nline two"));
    }
    EXPECT_TRUE(seen->shown);
    // The 9 is the length of the newline plus "line two", so the box must show all 102400 + 9 =
    // 102409 characters of the message. A shortened message would fail here.
    EXPECT_EQ(seen->text.size(), 100 * 1024 + 9 + QStringLiteral("\n\nДиагностика сохранена с заменой:\n").size() +
                                     fixture.diagnostics->report_path.size());
    EXPECT_EQ(log->messages(LogLevel::Error, QStringLiteral("VIDEO BATCH ERROR CHECKPOINT FAILED")).size(), 1);
}

TEST_F(SupportTest, SupportButtonsEndToEnd) {
    // No report yet: the information box, and nothing is started.
    auto none = answer_box();
    window->shell->show_support_report();
    EXPECT_EQ(none->text, QStringLiteral("Готового ZIP пока нет. Нажмите «Создать отчёт для поддержки»."));
    EXPECT_TRUE(fixture.shell->shown_files.isEmpty());

    // "Создать отчёт для поддержки": the job builds it, the box names it, then it is shown.
    auto created = answer_box();
    window->shell->collect_manual_report();
    // The report is built by a background job, so events must be processed until it finishes. The
    // file is shown after the box closes, so a non-empty list also means that the box record is
    // filled.
    ASSERT_TRUE(process_events_until([&] { return !fixture.shell->shown_files.isEmpty(); }, 20000));
    EXPECT_TRUE(created->text.endsWith(QStringLiteral("\n\nФайл: ") + fixture.diagnostics->report_path)) << created->text.toStdString();
    EXPECT_EQ(fixture.shell->shown_files, QStringList{fixture.diagnostics->report_path});

    window->shell->open_user_data_folder();
    EXPECT_EQ(fixture.shell->opened_folders, QStringList{fixture.diagnostics->root_dir});

    // The desktop refuses: warning boxes with its message.
    fixture.shell->fail_with = QStringLiteral("xdg-open not found");
    // A report exists by now, so the same call as at the start of the test takes the other path:
    // it tries to show the file, and the refusal is reported along with the archive's path.
    auto refused = answer_box();
    window->shell->show_support_report();
    EXPECT_EQ(refused->text, QStringLiteral("Архив создан:\n") + fixture.diagnostics->report_path + QStringLiteral("\n\nxdg-open not found"));
    auto folder = answer_box();
    window->shell->open_user_data_folder();
    EXPECT_EQ(folder->title, QStringLiteral("Папка данных"));
    EXPECT_EQ(folder->text, QStringLiteral("xdg-open not found"));

    // The footer's support button opens the help tab with its section expanded.
    window->shell->widgets().log_section->setExpanded(false);
    // The section was collapsed just above, so finding it expanded proves that the click did it.
    QTest::mouseClick(window->shell->widgets().support_report_button, Qt::LeftButton);
    EXPECT_EQ(window->shell->widgets().tabs->currentIndex(), 3);
    EXPECT_TRUE(window->shell->widgets().log_section->isExpanded());
}

TEST_F(SupportTest, ReportThatCannotBeWrittenIsShownAsAnError) {
    auto faulty = std::make_shared<FaultyFileOps>();
    // Opening the folder first makes sure it exists. When that step fails, the error goes to the
    // box and the desktop is never asked to open anything.
    faulty->fail(FaultyFileOps::Op::MakeDirs, fixture.state.path());
    auto seen = answer_box();
    {
        ScopedFileOps scoped(faulty);
        window->shell->open_user_data_folder();
    }
    EXPECT_EQ(seen->title, QStringLiteral("Папка данных"));
    // This wording comes from the injected fault, so it shows that the underlying error text
    // reaches the user.
    EXPECT_TRUE(seen->text.contains(QStringLiteral("injected failure")));
    EXPECT_TRUE(fixture.shell->opened_folders.isEmpty());
}

TEST_F(SupportTest, HelpButtonsExplainAtClickTimeAndSurviveAFailingText) {
    int calls = 0;
    // The callback runs on each click, not when the button is built: calls is still 0 here, the
    // first click returns "выбрано: 1" and the second throws. It captures a local by reference, so
    // the button must not be clicked after this test ends.
    auto* button = window->_info_button(QStringLiteral("Справка"), [&calls]() -> QString {
        if (++calls == 2) throw std::runtime_error("catalog gone");
        return QStringLiteral("выбрано: ") + QString::number(calls);
    });
    EXPECT_EQ(button->toolTip(), QStringLiteral("Нажмите — программа объяснит именно выбранный сейчас вариант."));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Информация: Справка"));
    auto first = answer_box();
    button->click();
    EXPECT_EQ(first->text, QStringLiteral("выбрано: 1"));
    LogCapture log;
    // English is switched on to show that the fallback text is translated at click time. The
    // language is global, so it is set back before the checks; the log line still carries the
    // title as it was passed in.
    i18n::set_language(QStringLiteral("en"));
    auto failed = answer_box();
    button->click();
    i18n::set_language(QStringLiteral("ru"));
    EXPECT_EQ(failed->text, QStringLiteral("Could not prepare help for the current selection. Please try again."));
    EXPECT_EQ(log->messages(LogLevel::Warning, QStringLiteral("INFO HELP RESOLUTION FAILED | title=Справка | error=catalog gone")).size(),
              1);
    // A fixed message does not depend on the current selection, so the button gets no hint about
    // explaining the selected option.
    auto* fixed = window->_info_button(QStringLiteral("Пусто"), HelpMessage());
    EXPECT_EQ(fixed->toolTip(), QString());

    // The Claude balance button opens its page and changes nothing else.
    UrlRecorder pages;
    window_widget<i18n::QPushButton>(*window, "anthropic_billing_button")->click();
    // Must be an assertion that stops the test, since front() on an empty list is undefined.
    ASSERT_EQ(pages.opened.size(), 1);
    EXPECT_EQ(pages.opened.front().toString(), anthropic::ANTHROPIC_BILLING_URL);
}

TEST_F(SupportTest, AFailingWriteInsideAToggleIsReportedAndTheWindowGoesOn) {
    LogCapture log;
    auto faulty = std::make_shared<FaultyFileOps>();
    // Settings are written to a temporary file first, so failing that write makes each toggle's
    // save throw.
    faulty->fail(FaultyFileOps::Op::Write, QStringLiteral("settings.tmp"));
    {
        ScopedFileOps scoped(faulty);
        QTest::mouseClick(window->shell->widgets().log_section->header_button, Qt::LeftButton);
        window_widget<i18n::QCheckBox>(*window, "metadata_check")->click();
    }
    // Both widgets keep their new state although saving failed: the click is not rolled back.
    EXPECT_FALSE(window->shell->widgets().log_section->isExpanded());
    EXPECT_FALSE(window_widget<i18n::QCheckBox>(*window, "metadata_check")->isChecked());
    // One entry per toggle. The exception ends up in the log and does not escape into the test or
    // stop the second click.
    EXPECT_EQ(log->messages(LogLevel::Critical, QStringLiteral("UNHANDLED MAIN THREAD EXCEPTION")).size(), 2);
    // The window still works.
    window_widget<i18n::QCheckBox>(*window, "metadata_check")->click();
    // The failed click left the box unchecked, so this one checks it again, and the value reaches
    // the file now that the fault is gone.
    EXPECT_EQ(fixture.read_settings()["translate_metadata"], true);
}

TEST_F(SupportTest, CloseGoesOnPastEveryFailingStep) {
    fixture.session->save_throws = true;
    fixture.diagnostics->set_report_clock(fixture.clock);  // the report's replace retries do not sleep
    auto faulty = std::make_shared<FaultyFileOps>();
    // Breaks the final step of the report, where the finished archive is moved to its place, while
    // the earlier profile save also throws. Closing must survive both.
    faulty->fail(FaultyFileOps::Op::Replace, QStringLiteral("logs.zip"));
    LogCapture log;
    QCloseEvent event;
    {
        ScopedFileOps scoped(faulty);
        QCoreApplication::sendEvent(window, &event);
    }
    EXPECT_TRUE(event.isAccepted());
    EXPECT_TRUE(window->session->own_state()._application_closing);
    EXPECT_TRUE(window->session->own_state()._browser_auto_recovery_suppressed);
    // Every message starts with an empty prefix, so this returns the complete log in order, which
    // the position checks below rely on.
    const QStringList order = log->with_prefix(QString());
    // Gives the position of the first message with the prefix, or -1 if there is none.
    const auto at = [&order](const QString& prefix) {
        for (int i = 0; i < order.size(); ++i) {
            if (order[i].startsWith(prefix)) return i;
        }
        return -1;
    };
    // Needed before the comparisons: if the request were missing, its -1 would make the next check
    // pass for any position.
    EXPECT_GE(at(QStringLiteral("MAIN WINDOW CLOSE REQUEST")), 0);
    EXPECT_GT(at(QStringLiteral("FINAL WORKSPACE PROFILE SAVE FAILED")), at(QStringLiteral("MAIN WINDOW CLOSE REQUEST")));
    EXPECT_EQ(log->messages(LogLevel::Error, QStringLiteral("FINAL WORKSPACE PROFILE SAVE FAILED")).size(), 1);
    EXPECT_EQ(log->messages(LogLevel::Debug, QStringLiteral("FINAL REPORT FAILED")).size(), 1);
    EXPECT_GT(at(QStringLiteral("FINAL REPORT FAILED")), at(QStringLiteral("FINAL WORKSPACE PROFILE SAVE FAILED")));
    // The failing replace may be retried, but the report itself is requested only once.
    EXPECT_EQ(log->with_prefix(QStringLiteral("DIAGNOSTIC REPORT REQUESTED | reason=Завершение программы")).size(), 1);
}

}  // namespace

#include "test_main_window_support.moc"
