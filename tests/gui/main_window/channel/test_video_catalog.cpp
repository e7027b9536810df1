// Paging and filtering of the video table: the page size from the combo or the setting, matching
// with full case folding over "index title video_id source", the page maths and label texts, and the
// window's pass over a real table (rows hidden, never removed; the buttons and labels it sets).

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QTest>

#include "core/i18n/i18n.h"
#include "core/settings/settings.h"
#include "core/settings/workspace_profiles.h"
#include "gui/main_window/channel/video_catalog.h"
#include "gui/main_window/session_fixture.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

// Which way the sort arrow of a header section points, from the section's pixels: the arrow is the
// rightmost run of drawn columns (the label is left of it), and a triangle pointing down holds most
// of its pixels in its upper half.
enum class Arrow { None, Up, Down };
// Gives None for a section without ink or with a mark just one pixel row high. The pixels come
// from a grab of the viewport, so the section must already be laid out and painted; the callers in
// this file show the window and call settle() first.
Arrow drawn_arrow(QHeaderView* header, int section) {
    const QRect rect(header->sectionViewportPosition(section), 0, header->sectionSize(section), header->height());
    const QImage image = header->viewport()->grab(rect).toImage();
    // The last column of the same row serves as the background sample, so a gradient running down
    // the header does not count as ink. A pixel counts when it is more than 30 grey levels darker
    // than that sample; a lighter one gives a negative difference and is ignored.
    const auto ink = [&image](int x, int y) {
        return qGray(image.pixel(image.width() - 1, y)) - qGray(image.pixel(x, y)) > 30;
    };
    const auto column_has_ink = [&](int x) {
        for (int y = 0; y < image.height(); ++y) {
            if (ink(x, y)) return true;
        }
        return false;
    };
    // The scan starts at the sampled column, which has no ink against itself, and walks left to
    // the first column with ink. In a blank section right ends at -1, left becomes -1 too, and the
    // function returns before the pixel loops could use those values.
    int right = image.width() - 1;
    while (right >= 0 && !column_has_ink(right)) --right;
    int left = right;
    while (left > 0 && column_has_ink(left - 1)) --left;
    if (right < 0) return Arrow::None;
    long long pixels = 0;
    long long y_sum = 0;
    int top = image.height();
    int bottom = -1;
    // Within the columns of the run, this gathers the pixel count, the sum of their y values and
    // the vertical extent, which is enough to compare the centre of mass with the middle of the
    // shape.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = left; x <= right; ++x) {
            if (!ink(x, y)) continue;
            ++pixels;
            y_sum += y;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (pixels == 0 || bottom <= top) return Arrow::None;
    // Compares the mean y with the middle of the extent, both multiplied out to stay in integers.
    // Rows 0 to 2 holding 5, 3 and 1 pixels give y_sum 5 and 9 pixels: 10 < 18, so Down. With 1, 3
    // and 5 pixels y_sum is 13: 26 < 18 fails, so Up. A symmetric shape also ends as Up.
    return 2 * y_sum < static_cast<long long>(top + bottom) * pixels ? Arrow::Down : Arrow::Up;
}

// Video number i sits at position i - 1, so number 61 is table row 60. The number is padded to
// eight digits, which makes 1 into vid00000001, and the fourth field stays empty. The titles carry
// the unpadded number, which the filter test relies on.
std::vector<VideoItem> numbered_videos(int count) {
    std::vector<VideoItem> videos;
    for (int i = 1; i <= count; ++i) {
        videos.push_back({i, QStringLiteral("vid%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("Ролик %1").arg(i), {},
                          QStringLiteral("Браузер")});
    }
    return videos;
}

TEST(VideoPageSize, StoredValuesFallBackAndClamp) {
    // The result stays within 30 to 300: 10 is raised to 30 and 1000 is cut to 300. Null, an empty
    // or non-numeric string, zero, a negative number, an array and a boolean all end at 30. A
    // numeric string such as "100" is read as its number, and 300.7 comes out as 300.
    const std::vector<std::pair<Json, int>> cases{
        {Json(), 30},   {Json(""), 30},   {Json("abc"), 30}, {Json(0), 30},     {Json(-5), 30},   {Json(10), 30},
        {Json(50), 50}, {Json("100"), 100}, {Json(1000), 300}, {Json(300.7), 300}, {Json::array(), 30}, {Json(true), 30},
    };
    for (const auto& [stored, size] : cases) EXPECT_EQ(clamp_video_page_size(stored), size) << dump_json(stored);
}

TEST(VideoMatching, FoldsCaseAndMatchesTheJoinedFields) {
    std::vector<VideoItem> videos{{12, QStringLiteral("Straße bauen"), QStringLiteral("Straße bauen"), {}, QStringLiteral("Браузер")},
                                  {112, QStringLiteral("abcDEF123"), QStringLiteral("Другое"), {}, QStringLiteral("Браузер")},
                                  {3, QStringLiteral("zzz999"), QStringLiteral("ИСТОРИЯ"), {}, QStringLiteral("Браузер")}};
    // The initialiser put the title into the id slot too. The replacement gives this row an id
    // that starts with id00, which the queries spanning the end of the title and the start of the
    // id depend on.
    videos[0].video_id = QStringLiteral("id0000012");
    // The expected values are positions in the list, not video numbers, and they come in list
    // order. Query "12" finds row 0 through number 12 and row 1 through 112, while row 2 has no 12
    // in any joined field. A query of nothing but spaces counts as empty and keeps all rows.
    const std::vector<std::pair<QString, std::vector<int>>> cases{
        {QString(), {0, 1, 2}},
        {QStringLiteral("   "), {0, 1, 2}},
        {QStringLiteral("STRASSE"), {0}},                 // full case folding: ß is ss
        {QStringLiteral("  история "), {2}},             // surrounding spaces ignored
        {QStringLiteral("12"), {0, 1}},                  // the number matched as text
        {QStringLiteral("bauen id00"), {0}},             // end of the title, one space, start of the id
        {QStringLiteral("bauen  id00"), {}},             // inner spaces count
        {QStringLiteral("zzz999 браузер"), {2}},         // id, one space, source
        {QStringLiteral("нет такого"), {}},
    };
    for (const auto& [query, rows] : cases) EXPECT_EQ(matching_video_rows(videos, query), rows) << query.toStdString();
}

TEST(VideoPaging, PagesAndLabels) {
    // requested is the page asked for before it is brought into range, so it may lie outside 1 to
    // the page count. matches is the count after filtering and loaded the count before it.
    struct Case {
        int matches, loaded, size, requested;
        bool complete;
        const char* label;
    };
    // Pages are matches divided by size, rounded up, but at least one: 95 at 30 gives 4, and page
    // 2 covers 31 to 60. Exactly 30 at 30 gives one page, so request 5 falls back to 1, and
    // request 0 is raised to 1. Without matches the range reads 0–0. The label names the matches
    // when they differ from the loaded count, otherwise just the loaded count.
    const std::vector<Case> cases{
        {0, 0, 30, 1, false, "Страница 1/1 · показано 0–0 · загружено 0"},
        {0, 120, 30, 3, false, "Страница 1/1 · показано 0–0 · найдено 0 из 120"},
        {31, 31, 30, 2, false, "Страница 2/2 · показано 31–31 · загружено 31"},
        {30, 30, 30, 5, false, "Страница 1/1 · показано 1–30 · загружено 30"},
        {95, 120, 30, 2, false, "Страница 2/4 · показано 31–60 · найдено 95 из 120"},
        {120, 120, 100, 0, true, "Страница 1/2 · показано 1–100 · загружено 120 · весь канал загружен"},
    };
    for (const Case& c : cases) {
        const VideoPage page = video_page(c.matches, c.size, c.requested);
        EXPECT_EQ(video_page_label_text(page, c.matches, c.loaded, c.complete), QString::fromUtf8(c.label));
    }
    // The template is chosen by the completeness flag and filled afterwards, so the count is a
    // placeholder n rather than text glued on. The language is given in the call.
    EXPECT_EQ(i18n::trf_for(loaded_video_count_template(false), {{"n", 7}}, "ru"), QStringLiteral("Сейчас загружено: 7"));
    EXPECT_EQ(i18n::trf_for(loaded_video_count_template(true), {{"n", 7}}, "ru"),
              QStringLiteral("Сейчас загружено: 7 · весь канал"));
}

struct VideoCatalogWindowTest : SessionWindowTest {
    // Sets the data and the row count together, since paging treats row n as videos[n].
    // setRowCount creates no cell items, so a filter can find titles here just through the videos
    // list. The current page is left as it was, and the tests that look at paging trigger a pass
    // themselves.
    void load(int count) {
        window->session->own_state().videos = numbered_videos(count);
        window->session->widgets().video_table->setRowCount(count);
    }
    // Reports rows that are not hidden, whether or not they are scrolled into view, so it works
    // without showing the window.
    std::vector<int> visible_rows() const {
        std::vector<int> rows;
        for (int row = 0; row < window->session->widgets().video_table->rowCount(); ++row) {
            if (!window->session->widgets().video_table->isRowHidden(row)) rows.push_back(row);
        }
        return rows;
    }
};

TEST_F(VideoCatalogWindowTest, PagesHideRowsAndSetTheControls) {
    load(65);
    window->session->own_state().browser_authorized = true;
    // 65 videos at 30 a page make three pages, so page 9 is out of range and the pass has to write
    // the corrected 3 back into the state. The last page holds rows 60 to 64, which the label
    // counts from one as 61–65.
    window->session->own_state()._video_current_page = 9;
    window->session->_apply_video_pagination();
    EXPECT_EQ(window->session->own_state()._video_current_page, 3);
    EXPECT_EQ(visible_rows(), (std::vector<int>{60, 61, 62, 63, 64}));
    EXPECT_EQ(window->session->widgets().video_table->rowCount(), 65);
    EXPECT_EQ(find_attribute<i18n::QLabel>(*window, "video_page_label")->text(), QStringLiteral("Страница 3/3 · показано 61–65 · загружено 65"));
    EXPECT_TRUE(find_attribute<i18n::QPushButton>(*window, "video_prev_page_button")->isEnabled());
    EXPECT_FALSE(find_attribute<i18n::QPushButton>(*window, "video_next_page_button")->isEnabled());
    // The number on this button is the page size, not what is left to load. It stays at 30
    // although the last page shows just five rows.
    EXPECT_EQ(find_attribute<i18n::QPushButton>(*window, "load_more_videos_button")->text(), QStringLiteral("Дозагрузить ещё 30"));
    EXPECT_TRUE(find_attribute<i18n::QPushButton>(*window, "load_more_videos_button")->isEnabled());
    EXPECT_TRUE(find_attribute<i18n::QPushButton>(*window, "load_all_videos_button")->isEnabled());
    EXPECT_EQ(find_attribute<i18n::QLabel>(*window, "loaded_video_count_label")->text(), QStringLiteral("Сейчас загружено: 65"));

    // Typing returns to page 1 of the new matches, which span every loaded row.
    find_attribute<i18n::QLineEdit>(*window, "video_filter_input")->setText(QStringLiteral("ролик 6"));
    EXPECT_EQ(window->session->own_state()._video_current_page, 1);
    // The lower-case query is found in the titles Ролик 6 and Ролик 60 to Ролик 65, which are rows
    // 5 and 59 to 64. Seven matches fit on one page although they come from the first and the last
    // page of the unfiltered list.
    EXPECT_EQ(visible_rows(), (std::vector<int>{5, 59, 60, 61, 62, 63, 64}));
    EXPECT_EQ(find_attribute<i18n::QLabel>(*window, "video_page_label")->text(), QStringLiteral("Страница 1/1 · показано 1–7 · найдено 7 из 65"));
    // Clearing the field brings back all 65 matches, and with them the three pages that the steps
    // below walk through. From page 1, three steps forward give 2, 3 and 3.
    find_attribute<i18n::QLineEdit>(*window, "video_filter_input")->clear();

    // Stepping stops at both ends.
    window->session->_video_page_next();
    window->session->_video_page_next();
    window->session->_video_page_next();
    EXPECT_EQ(window->session->own_state()._video_current_page, 3);
    // Four steps back from page 3 give 2, 1, 1 and 1, so the surplus steps must leave the page at
    // 1 and not reach 0.
    for (int i = 0; i < 4; ++i) window->session->_video_page_previous();
    EXPECT_EQ(window->session->own_state()._video_current_page, 1);
    EXPECT_EQ(visible_rows().size(), 30u);

    // A busy window, a running batch, a complete catalog or no login: no list loading.
    for (auto* flag : {&window->shell->own_state().ui_busy, &window->run->own_state().video_batch_running, &window->session->own_state()._video_catalog_complete}) {
        *flag = true;
        // The flags are plain fields written directly, so the buttons change just when the pass
        // runs again. Each flag is reset before the next one is set, which shows that any one of
        // them is enough to block loading.
        window->session->_apply_video_pagination();
        EXPECT_FALSE(find_attribute<i18n::QPushButton>(*window, "load_more_videos_button")->isEnabled());
        EXPECT_FALSE(find_attribute<i18n::QPushButton>(*window, "load_all_videos_button")->isEnabled());
        *flag = false;
    }
    // All three flags are off again by now, so the missing login is the one reason left for the
    // disabled button.
    window->session->own_state().browser_authorized = false;
    window->session->_apply_video_pagination();
    EXPECT_FALSE(find_attribute<i18n::QPushButton>(*window, "load_all_videos_button")->isEnabled());
}

TEST_F(VideoCatalogWindowTest, APageSizeChoiceIsStoredAndShowsPageOne) {
    load(250);
    // With 250 videos a size of 100 gives three pages. Bringing page 4 into range would stop at 3,
    // so the expected 1 shows that a new size resets the page.
    window->session->own_state()._video_current_page = 4;
    {
        auto* combo = find_attribute<i18n::QComboBox>(*window, "video_page_size_combo");
        // The entry is looked up by its data, the number itself, so the test does not depend on
        // the order or the wording of the entries.
        combo->setCurrentIndex(combo->findData(100));
    }
    // The choice is checked through the window's settings object and again through the fixture's
    // own reading of the settings. The default 0 is no possible choice, so a value that was never
    // stored fails in both places.
    EXPECT_EQ(window->settings->get(QStringLiteral("video_page_size"), 0), Json(100));
    EXPECT_EQ(fixture.read_settings().value("video_page_size", 0), 100);
    EXPECT_EQ(window->session->own_state()._video_current_page, 1);
    EXPECT_EQ(visible_rows().size(), 100u);
    EXPECT_EQ(find_attribute<i18n::QPushButton>(*window, "load_more_videos_button")->text(), QStringLiteral("Дозагрузить ещё 100"));
}

// The list requests: what each sends, the texts it shows, and a connection start instead when not
// signed in.
TEST_F(VideoCatalogWindowTest, ListRequestsSendTheirLimitsOrConnectFirst) {
    // Without a login the request opens the profile and sends no list command. The wanted count is
    // still remembered as the pending target, here the default page size of 30.
    window->session->load_videos_browser();
    ASSERT_NE(fixture.worker(), nullptr);
    EXPECT_EQ(fixture.worker()->commands(), QStringList{"open_profile"});
    EXPECT_EQ(window->session->own_state()._pending_video_load_target, 30);

    window->session->own_state().browser_authorized = true;
    {
        auto* combo = find_attribute<i18n::QComboBox>(*window, "video_page_size_combo");
        combo->setCurrentIndex(combo->findData(50));
    }
    // Page 3 and the complete flag are set so that their reset can be seen. A plain reload is not
    // held back by a complete catalog, unlike the two requests for more at the end of this test.
    window->session->own_state()._video_current_page = 3;
    window->session->own_state()._video_catalog_complete = true;
    window->session->load_videos_browser();
    // The limit is the page size picked in the combo. The call comes back while the worker's
    // answer is still outstanding, so the busy texts and disabled buttons checked below belong to
    // the waiting time.
    EXPECT_EQ(fixture.worker()->calls().back().payload, (Json{{"limit", 50}, {"all", false}}));
    EXPECT_EQ(window->session->own_state()._video_current_page, 1);
    EXPECT_FALSE(window->session->own_state()._video_catalog_complete);
    EXPECT_FALSE(window->session->own_state()._pending_video_preserve_selection);
    EXPECT_EQ(window->shell->own_state()._busy_scope, QStringLiteral("video-list"));
    EXPECT_EQ(window->shell->own_state()._busy_message, QStringLiteral("Загружаю до 50 видео из YouTube Studio…"));
    EXPECT_EQ(window->session->widgets().load_videos_button->text(), QStringLiteral("Загружаю список…"));
    EXPECT_FALSE(window->session->widgets().load_videos_button->isEnabled());
    EXPECT_FALSE(find_attribute<i18n::QPushButton>(*window, "load_more_videos_button")->isEnabled());
    EXPECT_TRUE(fixture.log_lines().contains(QStringLiteral("Получаю первые 50 видео из YouTube Studio через браузер.")));

    // The first entry is the size 30, so the next target is the 45 loaded videos plus one page,
    // 75. The limit sent is this total and not the 30 still wanted. The selection is to survive,
    // since the list grows instead of being replaced.
    find_attribute<i18n::QComboBox>(*window, "video_page_size_combo")->setCurrentIndex(0);
    load(45);
    window->session->load_more_videos_browser();
    EXPECT_EQ(fixture.worker()->calls().back().payload, (Json{{"limit", 75}, {"all", false}}));
    EXPECT_TRUE(window->session->own_state()._pending_video_preserve_selection);
    EXPECT_TRUE(fixture.log_lines().contains(QStringLiteral("Дозагружаю список видео: цель до 75, уже есть 45.")));
    // With nothing loaded, a request for more becomes 0 + 30, the same as a first page.
    load(0);
    window->session->load_more_videos_browser();
    EXPECT_EQ(fixture.worker()->calls().back().payload, (Json{{"limit", 30}, {"all", false}}));
    // A limit below the smallest page size is raised before it is sent: 5 goes out as 30.
    window->session->_start_video_catalog_load(5, false, false, QStringLiteral("x"));
    EXPECT_EQ(fixture.worker()->calls().back().payload, (Json{{"limit", 30}, {"all", false}}));

    // The whole channel only after Yes.
    const std::size_t sent = fixture.worker()->calls().size();
    // The answer has to be arranged before the call, because the modal box holds the call until it
    // closes. After No the number of calls must be unchanged.
    answer_next_modal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
    window->session->load_all_videos_browser();
    EXPECT_EQ(fixture.worker()->calls().size(), sent);
    answer_next_modal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
    window->session->load_all_videos_browser();
    // For the whole channel the limit is 0 and the all flag carries the meaning. The pending
    // target is 0 as well, so there is no count that the arriving list could fall short of.
    EXPECT_EQ(fixture.worker()->calls().back().payload, (Json{{"limit", 0}, {"all", true}}));
    EXPECT_EQ(window->session->own_state()._pending_video_load_target, 0);
    EXPECT_TRUE(window->session->own_state()._pending_video_load_all);

    // With the whole channel loaded neither asks nor sends.
    window->session->own_state()._video_catalog_complete = true;
    window->session->load_more_videos_browser();
    window->session->load_all_videos_browser();
    // The one call above the saved count is the request confirmed with Yes. No answer is arranged
    // for a box here, as none may appear.
    EXPECT_EQ(fixture.worker()->calls().size(), sent + 1);
}

// Builds the list in the form the worker delivers it. The day is i % 28 + 1, which stays between 1
// and 28 and is valid in January: record 3 gets 2024-01-04. From record 28 on the days start over,
// so in longer lists a higher number does not mean a later date.
Json video_records(int count, int first = 1) {
    Json out = Json::array();
    for (int i = first; i < first + count; ++i) {
        out.push_back({{"index", i},
                       {"video_id", QStringLiteral("vid%1").arg(i, 8, 10, QLatin1Char('0')).toStdString()},
                       {"title", QStringLiteral("Ролик %1").arg(i).toStdString()},
                       {"published_at", QStringLiteral("2024-01-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')).toStdString()},
                       {"source", "Браузер"}});
    }
    return out;
}

// A list delivered by the worker: sorted, rendered, the channel stored, the controls given back.
TEST_F(VideoCatalogWindowTest, AFirstPageArrivesSortedWithTheChannelStored) {
    window->session->own_state().browser_authorized = true;
    // Starts a real request first, so that there is a busy state, a changed button text and a
    // pending target for the arrival to clear.
    window->session->load_videos_browser();
    // An unknown mode is used as newest first for sorting, but the stored value is left alone
    // rather than replaced.
    window->settings->set(QStringLiteral("video_sort_mode"), "sideways");
    Json records = video_records(3);
    records.push_back(5);                                   // foreign elements are left out
    // This one is an object but has no video_id, so it is dropped like the bare number before it.
    // Three of the five elements remain.
    records.push_back(Json{{"title", "без id"}});
    // The spin box gets a range and a value far above the list, so that the drop of its maximum to
    // the number of videos is visible.
    find_attribute<i18n::QSpinBox>(*window, "index_spin")->setRange(1, 500);
    find_attribute<i18n::QSpinBox>(*window, "index_spin")->setValue(400);
    // The arguments are the records, the channel id and whether the channel is complete. deliver()
    // has to follow before any result is read, as it brings the emitted signal to the window.
    fixture.worker()->emit_signal(&browser::BrowserWorkerInterface::videos_loaded, records, QStringLiteral("UCabc"), false);
    fixture.deliver();

    // Stops the test if the count is wrong, since the checks below index into the list and the
    // table. Record 3 has the latest date, 2024-01-04, so it comes first, and its cell shows the
    // date as day, month, year.
    ASSERT_EQ(window->session->own_state().videos.size(), 3u);
    EXPECT_EQ(window->session->own_state().videos[0].index, 3) << "newest first under an unknown stored mode";
    EXPECT_EQ(window->settings->get(QStringLiteral("video_sort_mode"), ""), Json("sideways"));
    EXPECT_EQ(window->session->widgets().video_table->rowCount(), 3);
    EXPECT_EQ(window->session->widgets().video_table->item(0, 0)->text(), QStringLiteral("3"));
    EXPECT_EQ(window->session->widgets().video_table->item(0, 2)->text(), QStringLiteral("04.01.2024"));
    EXPECT_EQ(window->session->widgets().video_table->item(0, 4)->text(), QStringLiteral("Браузер"));
    // A fresh list leaves neither a selected nor a current row, so nothing can be opened until the
    // user picks a video.
    EXPECT_TRUE(window->session->widgets().video_table->selectionModel()->selectedRows().isEmpty());
    EXPECT_FALSE(window->session->widgets().video_table->currentIndex().isValid());
    EXPECT_EQ(find_attribute<i18n::QSpinBox>(*window, "index_spin")->maximum(), 3);
    EXPECT_EQ(window->session->own_state().channel_id, QStringLiteral("UCabc"));
    EXPECT_EQ(find_attribute<i18n::QLabel>(*window, "channel_label")->text(), QStringLiteral("Канал: UCabc"));
    EXPECT_EQ(window->workspace_profiles->profile(window->session->own_state().active_workspace_profile_id).channel_id, QStringLiteral("UCabc"));
    EXPECT_FALSE(window->shell->own_state().ui_busy);
    EXPECT_EQ(window->session->widgets().load_videos_button->text(), QStringLiteral("Обновить список видео через Studio"));
    EXPECT_TRUE(window->session->widgets().load_videos_button->isEnabled());
    EXPECT_TRUE(find_attribute<i18n::QPushButton>(*window, "load_more_videos_button")->isEnabled());
    EXPECT_FALSE(window->session->own_state()._pending_video_preserve_selection);
    EXPECT_EQ(window->session->own_state()._pending_video_load_target, 30);
    const QStringList lines = fixture.log_lines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Список видео загружен через Studio: 3")));
    // Three videos arrived for a target of 30 and the channel was not reported complete. That adds
    // this second line to the log and keeps the loading buttons enabled for another try.
    EXPECT_TRUE(lines.contains(QStringLiteral("Studio вернула меньше видео, чем запрошено. Канал не помечен завершённым; "
                                              "кнопки дозагрузки оставлены активными для повторной попытки.")));
}

TEST_F(VideoCatalogWindowTest, AnArrivedListScrollsTheSelectionHintIntoSight) {
    // The height is kept small so that the page is longer than its scroll area; on a tall window
    // the hint would be in sight from the start.
    window->resize(1100, 560);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* scroll = find_attribute<QScrollArea>(*window, "main_scroll");
    auto* hint = find_attribute<i18n::QLabel>(*window, "video_selection_help_label");
    // The top of the hint is taken in viewport coordinates, where a negative value means it is
    // scrolled out above. Both edges must fit, so a hint that is cut off does not count.
    const auto hint_in_sight = [scroll, hint] {
        const int top = hint->mapTo(scroll->viewport(), QPoint(0, 0)).y();
        return top >= 0 && top + hint->height() <= scroll->viewport()->height();
    };
    // The scroll range is known only after the layout has run, so the test lets events pass until
    // there is something to scroll.
    ASSERT_TRUE(QTest::qWaitFor([scroll] { return scroll->verticalScrollBar()->maximum() > 0; }));
    // The page scrolled so that the hint lies above the view, or below it when it sits near the end.
    QScrollBar* bar = scroll->verticalScrollBar();
    const int hint_end = hint->mapTo(scroll->widget(), QPoint(0, 0)).y() + hint->height();
    // hint_end is measured in the content, not the view. With hint_end 500 and a maximum of 800
    // the bar goes to 501, which puts the whole hint above the view. If the bar cannot go that
    // far, the top of the page is used and the hint should lie below.
    bar->setValue(hint_end < bar->maximum() ? hint_end + 1 : 0);
    ASSERT_FALSE(hint_in_sight()) << "the page must be long enough to hide the hint";

    window->session->own_state().browser_authorized = true;
    window->session->load_videos_browser();
    fixture.worker()->emit_signal(&browser::BrowserWorkerInterface::videos_loaded, video_records(3), QStringLiteral("UCabc"), true);
    fixture.deliver();
    // Waits for the position instead of checking it at once, so the scroll may also happen in a
    // later turn of the event loop.
    EXPECT_TRUE(QTest::qWaitFor(hint_in_sight));
}

TEST_F(VideoCatalogWindowTest, ArrivalsByKindOfRequest) {
    struct Case {
        const char* name;
        Json videos;
        QString channel;
        bool complete;
        int target;
        const char* count_line;
        bool shortfall;
    };
    // The second log line needs fewer videos than the target and an incomplete channel. 45 of 60
    // stays quiet because the channel is complete, a target of 0 cannot be missed, and 30 of 30 is
    // enough. A value that is not a list counts as empty, so 0 of 30 is reported.
    const std::vector<Case> cases{
        {"whole channel", video_records(40), QStringLiteral("UCall"), true, 0, "Список видео загружен через Studio: 40 (весь канал)", false},
        {"short but complete", video_records(45), QStringLiteral("UCx"), true, 60, "Список видео загружен через Studio: 45 (весь канал)", false},
        {"not a list", Json("oops"), QString(), false, 30, "Список видео загружен через Studio: 0", true},
        {"exactly enough", video_records(30), QString(), false, 30, "Список видео загружен через Studio: 30", false},
    };
    window->session->own_state().browser_authorized = true;
    // Creates the worker without sending a request, so the signals can be emitted directly and the
    // target set by hand for each case.
    window->session->_ensure_browser_worker();
    // Gives the profile an id beforehand. The first two cases overwrite it, and the last two
    // deliver an empty id.
    window->workspace_profiles->update_channel_id(window->session->own_state().active_workspace_profile_id, QStringLiteral("UCkept"));
    for (const Case& c : cases) {
        // The log is emptied for each case, so the exact number of lines can be checked as well as
        // their text.
        window->shell->widgets().log_box->clear();
        window->session->own_state()._pending_video_load_target = c.target;
        fixture.worker()->emit_signal(&browser::BrowserWorkerInterface::videos_loaded, c.videos, c.channel, c.complete);
        fixture.deliver();
        const QStringList lines = fixture.log_lines();
        EXPECT_TRUE(lines.contains(QString::fromUtf8(c.count_line))) << c.name << "\n" << lines.join('\n').toStdString();
        EXPECT_EQ(lines.size(), c.shortfall ? 2 : 1) << c.name;
        EXPECT_EQ(window->session->own_state()._video_catalog_complete, c.complete) << c.name;
        EXPECT_EQ(find_attribute<i18n::QPushButton>(*window, "load_all_videos_button")->isEnabled(), !c.complete) << c.name;
        // The label follows the latest delivery even when its id is empty, while the id stored in
        // the profile does not.
        EXPECT_EQ(find_attribute<i18n::QLabel>(*window, "channel_label")->text(), QStringLiteral("Канал: ") + c.channel) << c.name;
    }
    // An empty id leaves the stored one alone.
    EXPECT_EQ(window->workspace_profiles->profile(window->session->own_state().active_workspace_profile_id).channel_id, QStringLiteral("UCx"));
    // The limit follows the last list of 30 and not the largest one seen, which had 45.
    EXPECT_EQ(find_attribute<i18n::QSpinBox>(*window, "index_spin")->maximum(), 30);
}

TEST_F(VideoCatalogWindowTest, HeaderClicksSortAndKeepTheQueue) {
    // A click on the column already sorted by flips the direction. A change of column starts at
    // title_asc for column 1 and date_desc for column 2. Columns 0, 3 and 4 change nothing, not
    // even an unknown mode. On a date click "bogus" counts as date_desc, so it turns into
    // date_asc.
    const std::vector<std::tuple<QString, int, QString>> clicks{
        {"date_desc", 1, "title_asc"}, {"title_asc", 1, "title_desc"}, {"title_desc", 1, "title_asc"},
        {"title_asc", 2, "date_desc"}, {"date_desc", 2, "date_asc"},   {"date_asc", 2, "date_desc"},
        {"title_desc", 0, "title_desc"}, {"date_asc", 3, "date_asc"}, {"bogus", 4, "bogus"}, {"bogus", 2, "date_asc"},
    };
    for (const auto& [from, column, to] : clicks) {
        window->settings->set(QStringLiteral("video_sort_mode"), to_utf8(from));
        window->session->_video_header_clicked(column);
        EXPECT_EQ(window->settings->get(QStringLiteral("video_sort_mode"), ""), Json(to_utf8(to))) << from.toStdString() << column;
    }
    // The last click in the table left date_asc, and the header must show that: column 2,
    // ascending.
    EXPECT_EQ(window->session->widgets().video_table->horizontalHeader()->sortIndicatorSection(), 2);
    EXPECT_EQ(window->session->widgets().video_table->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);

    // Three videos queued C, A, B over two pages: a sort keeps them selected and in that order.
    window->session->own_state().videos = videos_from_json(video_records(40));
    window->session->_render_video_table(false);
    window->session->own_state()._video_selection_order = QStringList{"vid00000035", "vid00000001", "vid00000002"};
    // The mode is still date_asc, so the click on column 1 sorts by title from A. Page 2 is set
    // beforehand to show that a sort goes back to page 1.
    window->session->own_state()._video_current_page = 2;
    window->session->_video_header_clicked(1);
    EXPECT_EQ(window->session->own_state().videos.front().title, QStringLiteral("Ролик 1"));
    EXPECT_EQ(window->session->own_state()._video_current_page, 1);
    EXPECT_EQ(window->session->own_state()._video_selection_order, (QStringList{"vid00000035", "vid00000001", "vid00000002"}));
    QStringList selected;
    // A sort moves the rows, so the selected ones are turned back into ids through the list, where
    // row n is videos[n]. They are sorted before comparing because the selection model promises no
    // order; the queue order is kept apart in _video_selection_order.
    for (const QModelIndex& index : window->session->widgets().video_table->selectionModel()->selectedRows()) {
        selected << window->session->own_state().videos[static_cast<std::size_t>(index.row())].video_id;
    }
    selected.sort();
    EXPECT_EQ(selected, (QStringList{"vid00000001", "vid00000002", "vid00000035"}));
}

// The "Источник" column follows a switch of the interface language; a sort arrow points down while
// the order runs downwards (the newest video or the title Я first) and up otherwise.
TEST_F(VideoCatalogWindowTest, TheSourceColumnAndTheSortArrowFollowTheWindow) {
    window->session->own_state().videos = numbered_videos(3);
    window->session->own_state().videos[2].source.clear();  // a list without a source names the browser
    window->session->_render_video_table(false);
    // Reads the cells anew on each call, so the same helper shows the column before and after a
    // change of language.
    const auto sources = [this] {
        QStringList out;
        for (int row = 0; row < window->session->widgets().video_table->rowCount(); ++row) out << window->session->widgets().video_table->item(row, 4)->text();
        return out;
    };
    EXPECT_EQ(sources(), (QStringList{"Браузер", "Браузер", "Браузер"}));
    const auto select_language = [this](const char* code) {
        window->shell->widgets().ui_language_combo->setCurrentIndex(window->shell->widgets().ui_language_combo->findData(QString::fromLatin1(code)));
        settle();
    };
    select_language("en");
    EXPECT_EQ(sources(), (QStringList{"Browser", "Browser", "Browser"}));
    select_language("de");
    // The German word is looked up rather than spelled out. The check that it differs from the
    // Russian one matters: without a translation the column could stay unchanged and still pass.
    const QString german = i18n::tr(QStringLiteral("Браузер"));
    EXPECT_NE(german, QStringLiteral("Браузер"));
    EXPECT_EQ(sources(), (QStringList{german, german, german}));
    // Going back shows that the cells are translated from the original word and not from the text
    // last shown.
    select_language("ru");
    EXPECT_EQ(sources(), (QStringList{"Браузер", "Браузер", "Браузер"}));

    window->resize(1400, 900);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QHeaderView* header = window->session->widgets().video_table->horizontalHeader();
    // Starting from date_asc makes the first click on the date column flip to newest first.
    window->settings->set(QStringLiteral("video_sort_mode"), "date_asc");
    window->session->_video_header_clicked(2);  // newest first
    settle();
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // sortIndicatorOrder() gives just the logical order, and the style decides how that is drawn.
    // The direction the user sees is therefore read from the pixels.
    EXPECT_EQ(drawn_arrow(header, 2), Arrow::Down);
    window->session->_video_header_clicked(2);  // oldest first
    settle();
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(drawn_arrow(header, 2), Arrow::Up);
    // The mode is date_asc at this point, so this click changes the column and starts at A to Z;
    // the next one flips it.
    window->session->_video_header_clicked(1);  // titles A to Z
    settle();
    EXPECT_EQ(drawn_arrow(header, 1), Arrow::Up);
    window->session->_video_header_clicked(1);  // titles Z to A
    settle();
    EXPECT_EQ(drawn_arrow(header, 1), Arrow::Down);
}

}  // namespace
