// The wait for Studio's source captions, in Debian's chromium on the fixture site: nothing pending,
// a section drawn late, an estimate bar that ends, one that never ends (notices, reloads, the
// limit), a stop, and a reload that lands on Google's sign-in page.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "core/studio/page_readers/source_caption_wait.h"
#include "tests/support/stepped_clock.h"
#include "tests/support/studio_reader_rig.h"

namespace vorlenta::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class CaptionWaitBrowserTest : public StudioReaderTest {
protected:
    QString translations() const { return url(QStringLiteral("/video/tr-eta/translations")); }
    std::pair<bool, bool> wait(Clock& clock, const std::vector<Json>& languages, int max_wait = 900,
                               const QString& phase = QStringLiteral("subtitles"),
                               const QString& label = QStringLiteral("субтитров")) {
        const studio::StudioContext context = reader_context(clock);
        return studio::wait_for_source_captions_before_automation(context, page_, translations(), languages, max_wait, phase,
                                                                  label);
    }
    int notices() const {
        int count = 0;
        for (const QString& line : record.logs) count += line.startsWith(QStringLiteral("YouTube создаёт исходные субтитры")) ? 1 : 0;
        return count;
    }
};

TEST_F(CaptionWaitBrowserTest, NothingPendingReturnsAtOnceWithoutAWord) {
    open(QStringLiteral("/video/tr-basic/translations"));
    EXPECT_EQ(wait(fake_clock, {}), std::make_pair(true, false));
    EXPECT_TRUE(record.logs.isEmpty());
    // The only pauses are the settle wait's samples of the table: no pass of the captions wait.
    for (const double pause : fake_clock.sleeps()) EXPECT_DOUBLE_EQ(pause, studio::SETTLE_SAMPLE_PAUSE_SECONDS);
    const studio::StudioContext context = reader_context(fake_clock);
    EXPECT_EQ(studio::source_caption_generation_state(context, page_),
              Json({{"pending", false}, {"progress_value", ""}, {"eta_text", ""}, {"has_progress", false}, {"has_snapshot", false}}));
}

TEST_F(CaptionWaitBrowserTest, ASectionDrawnAfterTheDocumentLoadedIsProbedOnceItShows) {
    // The languages section, its estimate bar with it, shows 0.8 s after the load event.
    open(QStringLiteral("/video/tr-generating-late/translations"));
    EXPECT_EQ(wait(fake_clock, {}, 10), std::make_pair(false, false));
    EXPECT_EQ(log->with_prefix(QStringLiteral("SOURCE CAPTIONS WAIT START | total_targets=0 | max_wait_seconds=10")).size(), 1);
    EXPECT_THAT(record.logs.last().toStdString(), HasSubstr("за 15 минут. Этап субтитров безопасно отложен."));
}

TEST_F(CaptionWaitBrowserTest, AGenerationDisplayAfterALoadingBarIsWaitedFor) {
    // A loading bar for 1 s, then the estimate bar that never ends: the settled page decides.
    open(QStringLiteral("/video/tr-generating-bar/translations"));
    ScaledClock clock{4.0};
    EXPECT_EQ(wait(clock, {}, 10), std::make_pair(false, false));
    EXPECT_EQ(log->with_prefix(QStringLiteral("SOURCE CAPTIONS WAIT START | total_targets=0 | max_wait_seconds=10")).size(), 1);
    EXPECT_EQ(log->with_prefix(QStringLiteral("TRANSLATION TABLE SETTLED SOURCE CAPTIONS PENDING | ")).size(), 1);
}

TEST_F(CaptionWaitBrowserTest, AnEstimateThatEndsIsFollowedByTheSettledTable) {
    open(QStringLiteral("/video/tr-eta/translations"));
    const studio::StudioContext context = reader_context(fake_clock);
    EXPECT_EQ(studio::source_caption_generation_state(context, page_),
              Json({{"pending", true}, {"progress_value", "42"}, {"eta_text", "About 3 minutes left"}, {"has_progress", true},
                    {"has_snapshot", false}}));
    // Studio's estimate ends while the wait waits: at its first pause after its first notice.
    SteppedClock clock(1.0);
    bool finished = false;
    clock.on_sleep = [&] {
        if (finished || notices() == 0) return;
        finished = true;
        server().set_state(QStringLiteral("eta_done"), QStringLiteral("1"));
    };
    const auto result = wait(clock, {Json{{"code", " fr "}, {"name", "French"}}}, 900, QStringLiteral("metadata"),
                             QStringLiteral("отложенных заголовков и описаний"));
    clock.on_sleep = {};
    EXPECT_TRUE(finished);
    EXPECT_EQ(result, std::make_pair(true, false));
    ASSERT_GE(record.logs.size(), 3);
    EXPECT_EQ(record.logs.front(), QStringLiteral("YouTube ещё создаёт исходные автоматические субтитры. Этап отложенных "
                                                  "заголовков и описаний будет ждать автоматически; действий пользователя не "
                                                  "требуется."));
    EXPECT_EQ(record.logs[1], QStringLiteral("YouTube создаёт исходные субтитры — жду автоматически (0:00). Studio: About 3 minutes left"));
    EXPECT_EQ(record.logs.last(), QStringLiteral("YouTube завершил создание исходных субтитров. Продолжаю этап отложенных "
                                                 "заголовков и описаний."));
    ASSERT_FALSE(record.progress.empty());
    EXPECT_EQ(record.progress[0], Json({{"phase", "metadata"}, {"current", 0}, {"total", 1}, {"code", "fr"}, {"name", "French"},
                                        {"status", "working"}, {"message", to_utf8(record.logs[1])}}));
    const QStringList ready = log->with_prefix(QStringLiteral("SOURCE CAPTIONS READY | waited_seconds="));
    ASSERT_EQ(ready.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^SOURCE CAPTIONS READY \| waited_seconds=\d+\.\d \| surface=\{)"))
                    .match(ready[0])
                    .hasMatch())
        << ready[0].toStdString();
    EXPECT_EQ(log->with_prefix(QStringLiteral("SOURCE CAPTIONS WAIT START | total_targets=1 | max_wait_seconds=900")).size(), 1);
}

TEST_F(CaptionWaitBrowserTest, AnEstimateThatNeverEndsReachesTheLimitWithNoticesAndReloads) {
    open(QStringLiteral("/video/tr-eta/translations"));
    EXPECT_EQ(wait(fake_clock, {}, 130), std::make_pair(false, false));
    // A notice at once and every 15 s; no progress record without a target.
    EXPECT_EQ(notices(), 9);
    EXPECT_TRUE(record.progress.empty());
    EXPECT_THAT(record.logs.last().toStdString(), HasSubstr("за 15 минут. Этап субтитров безопасно отложен."));
    // The test's own visit, then a reload every 60 s.
    EXPECT_EQ(requests_of(QStringLiteral("/video/tr-eta/translations")).size(), 3u);
    EXPECT_EQ(record.background, 2);
    EXPECT_EQ(log->messages(LogLevel::Warning, QStringLiteral("SOURCE CAPTIONS WAIT TIMEOUT | waited_seconds=130 | state=")).size(), 1);
    const QString notice = record.logs[record.logs.size() - 2];
    EXPECT_THAT(notice.toStdString(), HasSubstr("(2:08)"));
}

TEST_F(CaptionWaitBrowserTest, AStopOrASignInPageEndsTheWait) {
    open(QStringLiteral("/video/tr-eta/translations"));
    cancel_.set();
    EXPECT_EQ(wait(fake_clock, {Json{{"code", "de"}}}), std::make_pair(false, true));
    EXPECT_THAT(record.logs.last().toStdString(), Not(HasSubstr("за 15 минут")));
    cancel_.clear();

    record = {};
    site().set_signed_in(false);
    FakeClock clock;
    EXPECT_EQ(wait(clock, {Json{{"code", "de"}}}), std::make_pair(false, false));
    EXPECT_EQ(record.login_instructions, 1);
    EXPECT_EQ(record.foreground, 1);
    // The first reload, 60 s in, landed on the sign-in page.
    EXPECT_EQ(notices(), 4);
    EXPECT_EQ(record.progress.size(), 4u);
    EXPECT_EQ(record.progress[0]["name"], "de");
}

}  // namespace
}  // namespace vorlenta::testing
