// The opened video's working source SRT on the real window and a real store: the status line, the
// import through the file dialog, and the download and upload through a scripted worker with every
// branch of their answers.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>

#include "core/base/state_files.h"
#include "core/subtitles/srt_source_store.h"
#include "gui/i18n/i18n_widgets.h"
#include "gui/main_window/scan_fixture.h"
#include "support/faulty_file_ops.h"
#include "support/log_capture.h"
#include "support/test_paths.h"

using namespace vorlenta;
using namespace vorlenta::testing;
using W = browser::BrowserWorkerInterface;

namespace {

// `cues` cues, the last ending at `last_end_ms`; cues 2 to `overlapping` + 1 start before the previous
// one ends (one timecode warning each).
QByteArray srt_text(int cues, int overlapping = 0, qint64 last_end_ms = 61234) {
    // With the defaults, srt_text(3) gives cues at 1000-1500, 2000-2500 and 60234-61234 ms. The
    // last end is fixed, so the reported duration stays 61.2 s for any cue count, and a changed
    // status line then shows a changed cue count.
    QByteArray out;
    for (int i = 1; i <= cues; ++i) {
        qint64 start = i == cues ? last_end_ms - 1000 : i * 1000;
        // Runs after the line above so that it can also override the start of the last cue. In
        // srt_text(3, 2) cue 2 starts at 1400, before 1500, and cue 3 at 2400, before 2500, which
        // makes two overlaps.
        if (i >= 2 && i <= overlapping + 1) start = (i - 1) * 1000 + 400;
        const qint64 end = i == cues ? last_end_ms : i * 1000 + 500;
        out += QByteArray::number(i) + "\n" + format_timestamp(start).toUtf8() + " --> " +
               format_timestamp(end).toUtf8() + "\nСтрока " + QByteArray::number(i) + "\n\n";
    }
    return out;
}

// Filled by a callback that runs while a modal box is open, and read by the test afterwards. A
// fresh Box has empty strings, so an expected empty title means that no box was answered.
struct Box {
    QString title;
    QString text;
};

// Answers the next message box with `button` and keeps what it said.
void answer_box(std::shared_ptr<Box> seen, ::QMessageBox::StandardButton button = ::QMessageBox::Ok) {
    // The lambda holds its own shared pointer because it runs after this function has returned.
    // Arm it before the call that opens the box, since that call does not come back until the box
    // is closed.
    answer_next_modal<::QMessageBox>([seen, button](::QMessageBox* box) {
        seen->title = box->windowTitle();
        seen->text = box->text();
        // The texts are copied before the click, which closes the box. The requested button must
        // be one the box offers: QMessageBox::button returns null for any other.
        box->button(button)->click();
    });
}

// Arms the answer for the next file dialog, so it must come before the action that opens it. When
// a message box follows the dialog, answer_box is armed as well before that action.
void choose_file(const QString& path) {
    answer_next_modal<::QFileDialog>([path](::QFileDialog* dialog) {
        dialog->selectFile(path);
        // QFileDialog declares done as protected, while the QDialog version is public, hence the
        // cast. Being virtual, the call still lands in the file dialog, and it skips the checks
        // that accept would make on the selection.
        static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
    });
}

struct SourceSrtTest : ::testing::Test {
    ScanFixture fixture;
    MainWindow* window = nullptr;
    QTemporaryDir files;
    // Read when the scripted worker answers, not when the test starts, so a test may replace it at
    // any point before the command is processed.
    QByteArray download_bytes = srt_text(3);
    QString download_video;  // empty: the answer names the video of the command

    void SetUp() override {
        // Set before build_scan so that the hook is in place by the time a worker is prepared. The
        // responder captures this and reads the fixture's fields at answer time.
        fixture.prepare_worker = [this](ScriptedBrowserWorker& worker) {
            worker.responder = [this](ScriptedBrowserWorker& w, const QString& command, const Json& payload) {
                if (command == "download_source_srt") {
                    const QString destination = QString::fromStdString(payload.at("destination").get<std::string>());
                    // The destination is a path chosen by the window, in a folder that need not
                    // exist yet when nothing has been imported for that video.
                    QDir().mkpath(QFileInfo(destination).absolutePath());
                    write_bytes(destination, download_bytes);
                    const QString video = download_video.isEmpty() ? QString::fromStdString(payload.at("video_id").get<std::string>())
                                                                   : download_video;
                    // The count is a constant 3 whatever bytes were written. A test that sends
                    // broken bytes therefore shows that the window judges the file itself and not
                    // the worker's word.
                    emit w.srt_downloaded(Json{{"video_id", to_utf8(video)}, {"path", to_utf8(destination)}, {"cue_count", 3}});
                }
            };
        };
        window = &fixture.build_scan();
    }
    // Writes into the test's own temporary folder, away from the store, so an import has to copy
    // the file to its working place.
    QString write_file(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(files.path()).filePath(name);
        write_bytes(path, bytes);
        return path;
    }
    SrtSourceStore& store() { return *window->srt_source_store; }
    QString profile() const { return window->session->own_state().active_workspace_profile_id; }
    QString status_line() const { return window_widget<i18n::QLabel>(*window, "srt_source_status_label")->text(); }
    // Sets the authorization flag directly, so no sign-in runs through the worker. Tests that
    // check the refusal without a connection call fixture.open instead.
    void open_connected(const QString& id = QStringLiteral("V")) {
        fixture.open(id);
        window->session->own_state().browser_authorized = true;
    }
};

}  // namespace

TEST_F(SourceSrtTest, StatusLineFromTheStore) {
    ScanController& scan = *window->scan;
    scan._refresh_srt_source_status();
    EXPECT_EQ(status_line(), "Сначала выберите и полностью загрузите сведения видео.");
    fixture.open("V");
    scan._refresh_srt_source_status();
    EXPECT_TRUE(status_line().startsWith("Локальный SRT не назначен."));
    store().import_local(profile(), "V", write_file("a.srt", srt_text(3)));
    // Cleared after the import so that the list compared below holds just what this one refresh
    // called.
    fixture.routing->calls.clear();
    scan._refresh_srt_source_status();
    // The line names source.srt, the working copy, although a.srt was imported. The 61234 ms end
    // of the last cue is shown as 61.2 s.
    EXPECT_EQ(status_line(), "Рабочий SRT с компьютера: source.srt; сегментов 3; UTF-8; длительность 61.2 с.");
    EXPECT_EQ(fixture.routing->calls, (QStringList{"_refresh_translation_provider_ui"}));
    store().import_local(profile(), "V", write_file("b.srt", srt_text(3, 2)));
    scan._refresh_srt_source_status();
    EXPECT_EQ(status_line(),
              "Рабочий SRT с компьютера: source.srt; сегментов 3; UTF-8; длительность 61.2 с. Предупреждений по таймкодам: 2.");
    // The subtitles stay in place and only their metadata goes. The line still counts three
    // segments, but the copy is now described as coming from YouTube Studio.
    QFile::remove(store().metadata_path(profile(), "V"));
    scan._refresh_srt_source_status();
    EXPECT_TRUE(status_line().startsWith("Рабочий SRT из YouTube Studio: source.srt; сегментов 3;"));

    // Before the label exists nothing happens, not even the provider refresh.
    // The scan sees the run's status line through its need, which answers none before the line is built.
    const auto status_line_need = scan.needs.source_srt_status;
    // The real need is kept and put back right after the call. The check that follows reads the
    // recorded calls, which must stay empty because the refresh stops when there is no label.
    scan.needs.source_srt_status = [] { return std::optional<QString>(); };
    fixture.routing->calls.clear();
    scan._refresh_srt_source_status();
    scan.needs.source_srt_status = status_line_need;
    EXPECT_TRUE(fixture.routing->calls.isEmpty());
}

TEST_F(SourceSrtTest, AfterAScanTheLineIsMadeAgainOnlyWhenWhatItShowsMayDiffer) {
    ScanController& scan = *window->scan;
    open_connected();
    // Cleared by hand so that the checks start from a finished scan. The flag is one of the things
    // the line depends on, as the steps further down show.
    window->scan->own_state().scan_loading = false;
    // Returns whether the conditional refresh really rebuilt the line, judged by exactly one
    // provider refresh. The change runs before the list is cleared because a change such as
    // opening a video can itself cause a refresh, which must not be counted.
    const auto refreshed = [&](auto&& change) {
        change();
        fixture.routing->calls.clear();
        scan.refresh_srt_source_status_if_changed();
        return fixture.routing->calls.count(QStringLiteral("_refresh_translation_provider_ui")) == 1;
    };
    const auto nothing = [] {};
    EXPECT_TRUE(refreshed(nothing));  // never made for this window yet
    EXPECT_TRUE(status_line().startsWith("Локальный SRT не назначен."));
    // Nothing changed since the refresh just made, so the second request must be skipped.
    EXPECT_FALSE(refreshed(nothing));
    // A working copy appears, is replaced by one of another size, loses its metadata.
    EXPECT_TRUE(refreshed([&] { store().import_local(profile(), "V", write_file("a.srt", srt_text(3))); }));
    EXPECT_EQ(status_line(), "Рабочий SRT с компьютера: source.srt; сегментов 3; UTF-8; длительность 61.2 с.");
    EXPECT_FALSE(refreshed(nothing));
    // The new copy replaces one at the same path with the same duration. What tells them apart is
    // the content, five cues instead of three.
    EXPECT_TRUE(refreshed([&] { store().import_local(profile(), "V", write_file("b.srt", srt_text(5))); }));
    EXPECT_EQ(status_line(), "Рабочий SRT с компьютера: source.srt; сегментов 5; UTF-8; длительность 61.2 с.");
    // The subtitle file is untouched here, so a check that looked at that file alone would miss
    // the change.
    EXPECT_TRUE(refreshed([&] { QFile::remove(store().metadata_path(profile(), "V")); }));
    EXPECT_TRUE(status_line().startsWith("Рабочий SRT из YouTube Studio: source.srt; сегментов 5;"));
    // The window's flags, the line written by another step, another video.
    EXPECT_TRUE(refreshed([&] { window->scan->own_state().scan_loading = true; }));
    // Going back to the earlier value counts as a change too, because the comparison is with the
    // last refresh, which was made while the flag was true.
    EXPECT_TRUE(refreshed([&] { window->scan->own_state().scan_loading = false; }));
    EXPECT_FALSE(refreshed(nothing));
    EXPECT_TRUE(refreshed([&] { window->session->own_state().browser_authorized = false; }));
    // No stored data changes in this step, just the text on the label. The request must notice
    // that the line no longer shows its own last result, and write the status back over the
    // progress text.
    EXPECT_TRUE(refreshed([&] { window_widget<i18n::QLabel>(*window, "srt_source_status_label")->setText(QStringLiteral("Скачиваю исходный SRT из YouTube Studio…")); }));
    EXPECT_TRUE(status_line().startsWith("Рабочий SRT из YouTube Studio: source.srt; сегментов 5;"));
    EXPECT_TRUE(refreshed([&] {
        fixture.open("W");  // refreshes it while the scan loads
        // The refresh made while opening saw a loading scan. Clearing the flag afterwards makes
        // the state differ from that one, so another refresh is due.
        window->scan->own_state().scan_loading = false;
    }));
    EXPECT_TRUE(status_line().startsWith("Локальный SRT не назначен."));
    EXPECT_FALSE(refreshed(nothing));
    // The full refresh every other step calls is never skipped.
    fixture.routing->calls.clear();
    // Called with nothing changed since the last refresh, the same situation in which the
    // conditional request was skipped just above.
    scan._refresh_srt_source_status();
    EXPECT_EQ(fixture.routing->calls, (QStringList{"_refresh_translation_provider_ui"}));
}

TEST_F(SourceSrtTest, ImportWithWarningsLogsTwentyOfThem) {
    auto box = std::make_shared<Box>();
    answer_box(box);
    window->scan->import_srt_from_computer();
    EXPECT_EQ(box->text, "Сначала выберите видео и загрузите его сведения.");

    fixture.open("V");
    // Set before the import because the language goes into the stored metadata, which is checked
    // below.
    window->scan->own_state().current_source_language = "ru";
    // Of 26 cues, numbers 2 to 26 each start before the previous one ends, which gives 25
    // warnings, five more than the journal takes.
    choose_file(write_file("many.srt", srt_text(26, 25)));
    answer_box(box);
    window->scan->import_srt_from_computer();
    EXPECT_EQ(box->title, "SRT импортирован");
    EXPECT_EQ(box->text, "Импортировано 26 сегментов. Рабочая копия сохранена в UTF-8.\n\nЕсть предупреждения по структуре: 25. "
                         "Они показаны в статусе и журнале.");
    const QStringList lines = fixture.log_lines();
    // The limit of 20 applies to the journal lines alone. The message box and the status line both
    // report the full 25.
    EXPECT_EQ(lines.filter(QRegularExpression("^SRT WARNING \\| ")).size(), 20);
    // The encoding is logged as utf-8-sig even though srt_text writes no byte order mark, so this
    // name does not mean that the file had one.
    EXPECT_TRUE(lines.contains("SRT IMPORT | video_id=V | cues=26 | encoding=utf-8-sig | saved=" +
                               QFileInfo(store().source_path(profile(), "V")).absoluteFilePath()))
        << lines.filter("SRT IMPORT").join("\n").toStdString();
    EXPECT_EQ(store().metadata(profile(), "V").value("source_language", ""), "ru");
    EXPECT_TRUE(status_line().endsWith("Предупреждений по таймкодам: 25."));

    // A cancelled dialog changes nothing and asks nothing more.
    answer_next_modal<::QFileDialog>([](::QFileDialog* dialog) { dialog->reject(); });
    // No message box answer is armed for this call, since a cancelled choice must end the import
    // without a word.
    window->scan->import_srt_from_computer();
}

TEST_F(SourceSrtTest, RejectedFilesKeepThePreviousCopy) {
    fixture.open("V");
    store().import_local(profile(), "V", write_file("good.srt", srt_text(3)));
    // Taken from the working copy and not from good.srt, so the comparison holds even if the store
    // rewrites the text while importing.
    const QByteArray before = read_bytes(store().source_path(profile(), "V"));
    const struct {
        QString path;
        QString message_start;
    } cases[] = {
        {write_file("subs.txt", srt_text(3)), "Выберите файл с расширением .srt."},
        {write_file("empty.srt", {}), "SRT-файл пустой."},
        {vorlenta::testing::fixtures_path() + "/subtitles/undecodable.srt", "Не удалось прочитать SRT"},
    };
    // The cases fail at different points: a wrong extension on valid content, a file with no
    // bytes, and bytes that cannot be decoded. The good copy is compared after each one, so a
    // failure cannot be hidden by the next case.
    for (const auto& c : cases) {
        // A new Box for each case, so a message left from the previous one cannot satisfy the
        // checks.
        auto box = std::make_shared<Box>();
        choose_file(c.path);
        answer_box(box);
        window->scan->import_srt_from_computer();
        EXPECT_EQ(box->title, "SRT не принят") << c.path.toStdString();
        EXPECT_TRUE(box->text.startsWith(c.message_start)) << box->text.toStdString();
        EXPECT_EQ(read_bytes(store().source_path(profile(), "V")), before);
    }
    // UTF-16 is read and kept as UTF-8.
    auto box = std::make_shared<Box>();
    choose_file(vorlenta::testing::fixtures_path() + "/subtitles/utf16le_bom.srt");
    answer_box(box);
    window->scan->import_srt_from_computer();
    EXPECT_EQ(box->title, "SRT импортирован");
    EXPECT_TRUE(fixture.log_lines().filter("SRT IMPORT").last().contains("encoding=utf-16"));
}

TEST_F(SourceSrtTest, AStoreWriteFailureReachesTheUnexpectedErrorHandler) {
    fixture.open("V");
    // Must come before the faults are installed, because it needs a working store to create the
    // copy that has to survive.
    store().import_local(profile(), "V", write_file("good.srt", srt_text(3)));
    const QByteArray before = read_bytes(store().source_path(profile(), "V"));
    auto faulty = std::make_shared<FaultyFileOps>();
    // Both the write and the replace are made to fail for subtitle_sources, so the import cannot
    // succeed at either step.
    faulty->fail(FaultyFileOps::Op::Write, "subtitle_sources");
    faulty->fail(FaultyFileOps::Op::Replace, "subtitle_sources");
    const ScopedFileOps scoped(faulty);
    LogCapture log;
    choose_file(write_file("new.srt", srt_text(5)));
    // Goes through the button and not the controller method, so the failure takes the route of a
    // user's click and ends in the handler, which logs it once.
    window_widget<i18n::QPushButton>(*window, "import_srt_button")->click();
    // Proves that a fault was really hit. Without it, an import that stopped earlier would also
    // leave the old copy unchanged.
    EXPECT_GT(faulty->failures(), 0);
    EXPECT_EQ(log->with_prefix("UNHANDLED MAIN THREAD EXCEPTION").size(), 1);
    EXPECT_EQ(read_bytes(store().source_path(profile(), "V")), before);
}

TEST_F(SourceSrtTest, DownloadGoesToItsOwnFileAndReplacesTheCopyAfterChecking) {
    auto box = std::make_shared<Box>();
    answer_box(box);
    window->scan->download_source_srt_from_studio();
    EXPECT_EQ(box->text, "Сначала выберите видео и загрузите его сведения.");
    fixture.open("V");
    answer_box(box);
    window->scan->download_source_srt_from_studio();
    EXPECT_EQ(box->text, "Сначала подключите YouTube Studio.");

    window->session->own_state().browser_authorized = true;
    window->scan->own_state().current_source_language = "en";
    // The row carries the catalog's Russian name; Studio's English page shows "English".
    window->scan->own_state().translation_rows = Json::array({Json{{"code", "en"}, {"name", "Английский"}, {"is_original", true}}});
    // Seven cues against the three the worker will deliver, so the segment count shows which copy
    // is in place.
    store().import_local(profile(), "V", write_file("local.srt", srt_text(7)));
    ScriptedBrowserWorker* worker = fixture.worker();
    window->scan->download_source_srt_from_studio();
    // The command has been sent but its answer is not delivered yet. Until it is, the pending
    // field, the progress text and the disabled button mark the running transfer.
    EXPECT_EQ(window->scan->own_state()._srt_operation_pending, "download");
    EXPECT_EQ(status_line(), "Скачиваю исходный SRT из YouTube Studio…");
    EXPECT_FALSE(window_widget<i18n::QPushButton>(*window, "download_srt_button")->isEnabled());
    const auto call = worker->calls().back();
    ASSERT_EQ(call.command, "download_source_srt");
    QStringList keys;
    for (const auto& [key, value] : call.payload.items()) keys << QString::fromStdString(key);
    // The comparison includes the order, and this order is not alphabetical, so it relies on Json
    // keeping its keys as they were inserted.
    EXPECT_EQ(keys, (QStringList{"video_id", "destination", "source_language_code", "source_language_name"}));
    const QString destination = QString::fromStdString(call.payload.at("destination").get<std::string>());
    // The worker gets a separate file in the same folder as the working copy. A bad download can
    // then be dropped without having touched the copy in use.
    EXPECT_NE(destination, store().source_path(profile(), "V"));
    EXPECT_EQ(QFileInfo(destination).absolutePath(), QFileInfo(store().source_path(profile(), "V")).absolutePath());
    // The name follows the language code en, not the row's own Russian name.
    EXPECT_EQ(call.payload.at("source_language_name"), "English");

    // Armed before the delivery, because handling the answer is what opens the box.
    answer_box(box);
    fixture.deliver(worker);
    EXPECT_EQ(window->scan->own_state()._srt_operation_pending, "");
    EXPECT_EQ(box->title, "SRT скачан");
    EXPECT_EQ(box->text, "Исходный SRT готов. Сегментов: 3.");
    EXPECT_TRUE(status_line().startsWith("Рабочий SRT из YouTube Studio: source.srt; сегментов 3;"));
    // The separate download file must not remain once its content has become the working copy.
    EXPECT_FALSE(QFileInfo::exists(destination));
    EXPECT_TRUE(fixture.log_lines().contains("SOURCE SRT READY | video_id=V | cues=3 | path=" + store().source_path(profile(), "V")));
    EXPECT_EQ(store().metadata(profile(), "V").value("source_type", ""), "youtube_studio");
    // A download changes nothing on the Studio side, so it asks for no new scan, unlike a finished
    // upload.
    EXPECT_FALSE(fixture.commands().contains("scan_translation_rows"));
}

TEST_F(SourceSrtTest, AFailedOrLateDownloadLeavesTheCopyAsItWas) {
    open_connected("V");
    store().import_local(profile(), "V", write_file("local.srt", srt_text(7)));
    const QByteArray before = read_bytes(store().source_path(profile(), "V"));
    // Set before the command so that the worker writes these bytes. It still reports three cues,
    // and the file must be refused all the same.
    download_bytes = "not subtitles at all";
    auto box = std::make_shared<Box>();
    window->scan->download_source_srt_from_studio();
    answer_box(box);
    fixture.deliver();
    EXPECT_TRUE(box->text.startsWith("Файл скачался, но не прошёл проверку SRT: ")) << box->text.toStdString();
    EXPECT_EQ(read_bytes(store().source_path(profile(), "V")), before);
    EXPECT_FALSE(QFileInfo::exists(window->scan->_srt_download_path("V")));
    EXPECT_TRUE(status_line().startsWith("Рабочий SRT с компьютера"));

    // The answer arrives after another video was opened: nothing of either video changes.
    download_bytes = srt_text(3);
    window->scan->download_source_srt_from_studio();
    // Lets the worker finish its answer while the window has not handled it yet. The current video
    // is switched in this gap, and settle then brings the late answer to a window showing W.
    fixture.worker()->drain();
    // The id is set directly and the video is not opened, so no refresh runs and the marker text
    // below can be changed by the late answer alone.
    window->session->own_state().current_video_id = "W";
    window_widget<i18n::QLabel>(*window, "srt_source_status_label")->setText("W's line");
    settle();
    EXPECT_EQ(window->scan->own_state()._srt_operation_pending, "");
    EXPECT_EQ(read_bytes(store().source_path(profile(), "V")), before);
    EXPECT_FALSE(QFileInfo::exists(store().source_path(profile(), "W")));
    // The late file is removed although its content is not used, so it cannot be left behind in
    // the folder of V.
    EXPECT_FALSE(QFileInfo::exists(window->scan->_srt_download_path("V")));
    EXPECT_EQ(status_line(), "W's line");

    // An answer that is not a map only recomputes the line.
    window->scan->own_state()._srt_operation_pending = "download";
    window->scan->_browser_srt_downloaded(Json("done"));
    EXPECT_EQ(window->scan->own_state()._srt_operation_pending, "");
    // The current video is still W, which has no copy, so the recomputed line replaces the marker
    // with the text for an unassigned SRT.
    EXPECT_TRUE(status_line().startsWith("Локальный SRT не назначен."));
}

// Each step supplies just the one thing the previous message asked for, so the messages prove the
// order: video, working copy, connection, source language, and finally the question to the user.
TEST_F(SourceSrtTest, UploadChecksInOrderAndAsksFirst) {
    auto box = std::make_shared<Box>();
    answer_box(box);
    window->scan->upload_current_source_srt_to_studio();
    EXPECT_EQ(box->text, "Сначала выберите видео.");
    fixture.open("V");
    answer_box(box);
    window->scan->upload_current_source_srt_to_studio();
    EXPECT_EQ(box->text, "Сначала импортируйте SRT или скачайте его из Studio.");
    store().import_local(profile(), "V", write_file("local.srt", srt_text(4)));
    answer_box(box);
    window->scan->upload_current_source_srt_to_studio();
    EXPECT_EQ(box->text, "Сначала подключите YouTube Studio.");
    window->session->own_state().browser_authorized = true;
    answer_box(box);
    window->scan->upload_current_source_srt_to_studio();
    EXPECT_EQ(box->text, "Не удалось определить исходный язык. Сначала дождитесь полного сканирования видео.");

    // The row gives a language at last, so the next call gets past the final check. Its code is de
    // and its name is Deutsch, while the command below carries the name German and an empty code.
    window->scan->own_state().translation_rows = Json::array({Json{{"code", "de"}, {"name", "Deutsch"}, {"is_original", true}}});
    answer_box(box, ::QMessageBox::No);
    window->scan->upload_current_source_srt_to_studio();
    EXPECT_EQ(box->title, "Загрузить исходный SRT");
    EXPECT_EQ(box->text, "Загрузить 4 сегмента в исходный язык текущего видео?\n\nЕсли субтитры в Studio уже существуют, "
                         "программа их НЕ перезапишет.");
    EXPECT_EQ(window->scan->own_state()._srt_operation_pending, "");
    // Answering No must leave no trace: no pending field and no command to the worker.
    EXPECT_FALSE(fixture.commands().contains("upload_source_srt"));

    answer_box(box, ::QMessageBox::Yes);
    window->scan->upload_current_source_srt_to_studio();
    EXPECT_EQ(window->scan->own_state()._srt_operation_pending, "upload");
    EXPECT_EQ(status_line(), "Загружаю исходный SRT в YouTube Studio…");
    EXPECT_FALSE(window_widget<i18n::QPushButton>(*window, "upload_source_srt_button")->isEnabled());
    const auto call = fixture.worker()->calls().back();
    EXPECT_EQ(call.command, "upload_source_srt");
    // The path sent is the working copy in the store, not the file the user once imported.
    EXPECT_EQ(call.payload, (Json{{"video_id", "V"},
                                  {"source_language_code", ""},
                                  {"source_language_name", "German"},
                                  {"srt_path", to_utf8(store().source_path(profile(), "V"))}}));
}

TEST_F(SourceSrtTest, UploadAnswers) {
    open_connected("V");
    ScriptedBrowserWorker* worker = fixture.worker();
    // Just done and already lead to a new scan. The status is compared with case, so DONE shows
    // its message but starts no scan. An empty message is replaced by a standard text, and an
    // answer for another video or one that is not a map opens no box.
    const struct {
        Json answer;
        QString title, text;  // of the box; empty: no box
        bool rescan;
    } cases[] = {
        {{{"video_id", "V"}, {"status", "done"}, {"message", "SRT загружен и опубликован."}}, "SRT", "SRT загружен и опубликован.", true},
        {{{"video_id", "V"}, {"status", "already"}, {"message", "Субтитры уже существуют; перезапись запрещена."}}, "SRT",
         "Субтитры уже существуют; перезапись запрещена.", true},
        {{{"video_id", "V"}, {"status", "failed"}, {"message", ""}}, "SRT", "YouTube Studio не подтвердил загрузку SRT.", false},
        {{{"video_id", "V"}, {"status", "DONE"}, {"message", "x"}}, "SRT", "x", false},
        {{{"video_id", "W"}, {"status", "done"}}, "", "", false},
        {Json::array(), "", "", false},
    };
    for (const auto& c : cases) {
        window->scan->own_state()._srt_operation_pending = "upload";
        // A marker that no refresh would produce, so any other text afterwards proves that the
        // line was recomputed, even for answers that are otherwise ignored.
        window_widget<i18n::QLabel>(*window, "srt_source_status_label")->setText("progress");
        // The worker keeps its calls across the cases, so the difference is checked and not the
        // total.
        const int scans_before = static_cast<int>(worker->commands().count("scan_translation_rows"));
        auto box = std::make_shared<Box>();
        // Armed just for the cases that expect a box, so no unused answer is left waiting for a
        // later one.
        if (!c.title.isEmpty()) answer_box(box);
        window->scan->_browser_srt_uploaded(c.answer);
        EXPECT_EQ(window->scan->own_state()._srt_operation_pending, "") << c.answer.dump();
        EXPECT_NE(status_line(), "progress");
        EXPECT_EQ(box->title, c.title) << c.answer.dump();
        EXPECT_EQ(box->text, c.text) << c.answer.dump();
        EXPECT_EQ(static_cast<int>(worker->commands().count("scan_translation_rows")) - scans_before, c.rescan ? 1 : 0)
            << c.answer.dump();
    }
    // The last four cases send nothing, so the newest call is still the scan from the second case,
    // whose payload is the bare video id.
    EXPECT_EQ(worker->calls().back().payload, Json("V"));
    // Without a worker the box still shows, and no rescan is sent.
    const QPointer<browser::BrowserWorkerInterface> kept = window->session->own_state().browser_worker;
    window->session->own_state().browser_worker = nullptr;
    auto box = std::make_shared<Box>();
    answer_box(box);
    window->scan->_browser_srt_uploaded(Json{{"video_id", "V"}, {"status", "done"}, {"message", "ok"}});
    EXPECT_EQ(box->text, "ok");
    window->session->own_state().browser_worker = kept;
}

// A worker error ends the transfer: the window's error handler clears the pending field and
// recomputes the line; nothing is registered.
TEST_F(SourceSrtTest, AWorkerErrorDuringATransferEndsIt) {
    open_connected("V");
    store().import_local(profile(), "V", write_file("local.srt", srt_text(7)));
    const QByteArray before = read_bytes(store().source_path(profile(), "V"));
    // Drops the hook that would give a newly prepared worker the successful download answer. The
    // responder of the present worker is replaced separately below.
    fixture.prepare_worker = nullptr;
    fixture.worker()->responder = [](ScriptedBrowserWorker& w, const QString&, const Json&) {
        emit w.error(QStringLiteral("Браузер: У исходного языка пока нет готовой дорожки субтитров для скачивания."));
    };
    window->scan->download_source_srt_from_studio();
    auto box = std::make_shared<Box>();
    // Arming it after the command is early enough, because the error reaches the window only when
    // deliver runs.
    answer_box(box);
    fixture.deliver();
    EXPECT_TRUE(box->text.contains("У исходного языка пока нет готовой дорожки")) << box->text.toStdString();
    EXPECT_EQ(window->scan->own_state()._srt_operation_pending, "");
    // The wording for a copy from the computer shows that the failed transfer did not change where
    // the copy is said to come from.
    EXPECT_TRUE(status_line().startsWith("Рабочий SRT с компьютера"));
    EXPECT_EQ(read_bytes(store().source_path(profile(), "V")), before);
}
