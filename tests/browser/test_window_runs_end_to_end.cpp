// The window's runs end to end: the program's real main window in tests/helpers/window_runner on a
// temporary state root, its real browser worker on Debian's chromium against the Studio fixture
// site, and the fake model server in this process, both recording every publication and request.
// The user's part goes in as command lines (connect, select videos, click, answer the boxes).

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/support/fake_model_server.h"
#include "tests/support/qt_app.h"
#include "tests/support/qt_printers.h"
#include "tests/support/studio_fixture_captions.h"
#include "tests/support/studio_fixture_site.h"
#include "tests/support/temp_state_root.h"
#include "tests/support/window_runner_process.h"

namespace vorlenta::testing {
namespace {

const QStringList TARGETS{QStringLiteral("de"), QStringLiteral("fr")};

// The three videos of the channel's list ("captions" content scenario).
QString video(int place) { return caption_fixture_video(50 + place); }

class WindowRunsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_core_application();
        ASSERT_TRUE(temp_.isValid());
        // The state root with its logs stays for a look when asked.
        temp_.setAutoRemove(qEnvironmentVariableIsEmpty("VORLENTA_KEEP_TEST_STATE"));
        state_root_ = QDir(temp_.path()).filePath(QStringLiteral("Vorlenta Localizer"));
        QDir().mkpath(QDir(state_root_).filePath(QStringLiteral("data")));
        site_.start();
    }
    void TearDown() override { site_.stop(); }

    // The channel lists the three videos; each has English subtitles and neither subtitles nor
    // texts in German and French; the window runs both sides into those two languages. Studio's
    // pages are in Russian, as the user's account has them.
    void prepare_channel() {
        site_.server().set_state(QStringLiteral("content"), QStringLiteral("captions"));
        for (int place = 1; place <= 3; ++place) {
            Json rows = Json::array({Json{{"code", "en"}, {"name", "Английский"}, {"original", true}, {"cell", "published"}},
                                     Json{{"code", "de"}, {"name", "Немецкий"}},
                                     Json{{"code", "fr"}, {"name", "Французский"}}});
            set_caption_spec(site_.server(), video(place), Json{{"rows", rows}, {"metadata", true}, {"lang", "ru"}});
        }
        const Json settings{{"translate_metadata", true},
                            {"translate_captions", true},
                            {"target_language_selection", {{"mode", "only"}, {"codes", {"de", "fr"}}}}};
        write_bytes(QDir(state_root_).filePath(QStringLiteral("data/settings.json")), QByteArray::fromStdString(dump_json(settings)));
    }
    // Opens one video of the list and waits for its scan.
    void open_video(WindowRunnerProcess& window, const QString& id, int scans = 1) {
        ASSERT_TRUE(window.round_trip(QStringLiteral("select ") + id));
        window.command(QStringLiteral("click review_settings_button"));
        ASSERT_TRUE(window.wait_for_log(QStringLiteral("Сканирование завершено: total="), scans)) << window.transcript();
    }
    // Each language of the video published once on both sides.
    void expect_published_once(const QString& id) {
        for (const QString& code : TARGETS) {
            SCOPED_TRACE((id + QLatin1Char(' ') + code).toStdString());
            EXPECT_EQ(caption_publish_count(site_.server(), id, code), 1);
            EXPECT_EQ(caption_metadata_publish_count(site_.server(), id, code), 1);
            EXPECT_FALSE(caption_metadata_title(site_.server(), id, code).isEmpty());
        }
    }

    WindowRunnerSettings settings() {
        WindowRunnerSettings s;
        s.state_root = state_root_;
        s.site = &site_.server();
        s.model = &model_;
        return s;
    }
    // Connects Studio and waits for the channel's first page of videos.
    void connect(WindowRunnerProcess& window, int videos) {
        window.command(QStringLiteral("click connect_button"));
        ASSERT_TRUE(window.wait_for_log(QStringLiteral("Список видео загружен через Studio: %1").arg(videos))) << window.transcript();
    }

    QTemporaryDir temp_;
    QString state_root_;
    StudioFixtureSite site_;
    FakeModelServer model_;
};

TEST_F(WindowRunsEndToEnd, TheWindowAnswersItsCommandsAndConnectsStudio) {
    site_.server().set_state(QStringLiteral("content"), QStringLiteral("dict"));
    WindowRunnerProcess window;
    ASSERT_TRUE(window.start(settings())) << window.transcript();
    const Json start = window.widget(QStringLiteral("start_button"));
    ASSERT_TRUE(start.is_object()) << window.transcript();
    EXPECT_FALSE(start["text"].get<std::string>().empty());
    EXPECT_TRUE(window.round_trip(QStringLiteral("click no_such_button")));
    ASSERT_FALSE(window.events("error").empty());
    EXPECT_EQ(window.events("error").back()["text"], "no button no_such_button");

    connect(window, 5);
    EXPECT_EQ(window.status(QStringLiteral("browser_status")), QStringLiteral("авторизован"));
    ASSERT_TRUE(window.round_trip(QStringLiteral("select fixv000002 fixv000004")));
    const Json next = window.widget(QStringLiteral("review_settings_button"));
    EXPECT_EQ(next["enabled"], true) << window.transcript();
    EXPECT_EQ(next["text"], "Далее: настроить перевод");
    EXPECT_EQ(window.widget(QStringLiteral("video_queue_group"))["hidden"], false);
    EXPECT_TRUE(window.quit()) << window.transcript();
    EXPECT_TRUE(window.exited());
}

// The milliseconds of the first log line holding `fragment` after line `from`, and its index.
std::pair<qint64, int> log_time(const WindowRunnerProcess& window, const QString& fragment, int from = 0) {
    const std::vector<Json> lines = window.events("log");
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
        if (from_utf8(lines[i].value("text", std::string())).contains(fragment)) return {lines[i].value("ms", qint64{0}), i};
    return {-1, -1};
}

// One video, both sides; Studio keeps the French texts from its table through the first pass: the
// confirmation, the phases 400 ms apart, the final retry that publishes them, the summary, the rescan.
TEST_F(WindowRunsEndToEnd, OneVideoBothPhasesWithTheFinalRetry) {
    prepare_channel();
    const QString id = video(1);
    withhold_caption_metadata_until_captions(site_.server(), id, QStringLiteral("fr"));
    WindowRunnerProcess window;
    ASSERT_TRUE(window.start(settings())) << window.transcript();
    connect(window, 3);
    open_video(window, id);

    window.command(QStringLiteral("click start_button"));
    window.command(QStringLiteral("answer Yes"));
    ASSERT_TRUE(window.wait_for_boxes(2, 360000)) << window.transcript();
    const std::vector<ShownWindowBox> boxes = window.boxes();
    EXPECT_EQ(boxes[0].title, QStringLiteral("Запустить полную локализацию"));
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Программа выполнит выбранные этапы последовательно в одном запуске:\n\n"
                                                         "• Заголовки и описания: 2 языков\n\n• Субтитры: 2 языков\n\n")))
        << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("\n\nПосле заголовков и описаний программа сама перейдёт к субтитрам")));
    window.command(QStringLiteral("answer Ok"));
    ASSERT_TRUE(window.wait_for_log(QStringLiteral("Сканирование завершено: total="), 2)) << window.transcript();

    // Titles, subtitles, then the retry of the French titles, each 400 ms after the phase before.
    const QStringList log = window.log_lines();
    EXPECT_EQ(log.filter(QStringLiteral("Единая очередь: этап ")),
              (QStringList{QStringLiteral("Единая очередь: этап 1/2 — Заголовки и описания, языков: 2."),
                           QStringLiteral("Единая очередь: этап 2/2 — Субтитры, языков: 2."),
                           QStringLiteral("Единая очередь: этап 3/3 — Заголовки и описания — финальная повторная попытка, языков: 1.")}))
        << window.transcript();
    EXPECT_EQ(log.filter(QStringLiteral("FINAL RECONCILIATION START | Заголовки и описания — финальная повторная попытка: 1.")).size(), 1);
    int from = 0;
    for (int phase = 2; phase <= 3; ++phase) {
        const auto [ended, end_index] = log_time(window, QStringLiteral("Этап завершён. Без участия пользователя запускаю следующий"), from);
        const auto [sent, sent_index] = log_time(window, QStringLiteral("Единая очередь: этап %1/").arg(phase), end_index);
        ASSERT_GE(end_index, 0) << phase;
        ASSERT_GT(sent_index, end_index) << phase;
        EXPECT_GE(sent - ended, 390) << phase;
        from = sent_index;
    }

    // The summary after the reset, then the rescan of the video.
    const ShownWindowBox& summary = boxes[1];
    EXPECT_EQ(summary.icon, QStringLiteral("information")) << summary.text.toStdString();
    EXPECT_FALSE(summary.text.isEmpty());
    expect_published_once(id);
    EXPECT_GE(caption_metadata_withheld_count(site_.server(), id, QStringLiteral("fr")), 1);
    EXPECT_TRUE(window.quit()) << window.transcript();
}

}  // namespace
}  // namespace vorlenta::testing
