// The ordered selection of videos driven by real clicks on the video table (plain, Ctrl and Shift,
// across pages), the selected videos every consumer reads, the counter, hint and index box, the queue
// preview with its reordering, and the batch controls with the resume button read from a real queue
// file.

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTest>

#include "core/i18n/i18n.h"
#include "core/runs/video_batch.h"
#include "gui/main_window/channel/video_catalog.h"
#include "gui/main_window/channel/video_selection.h"
#include "gui/main_window/run/run_controller.h"
#include "gui/main_window/session_fixture.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

// The selection hint for `n` selected videos, as the window shows it in Russian.
QString hint_text(int n) { return i18n::trf_for(video_selection_hint_template(n), {{"n", n}}, "ru"); }

// Pads the number to eight digits, so vid(3) is "vid00000003" and ids of the numbers used here
// have the same length.
QString vid(int i) { return QStringLiteral("vid%1").arg(i, 8, 10, QLatin1Char('0')); }

// Row, title number and index are offset on purpose: element 3 gets index 4, id vid(3) and the
// title "Ролик 3". Expectations on the index box therefore read one higher than the row that was
// clicked.
std::vector<VideoItem> numbered(int count) {
    std::vector<VideoItem> videos;
    for (int i = 0; i < count; ++i) videos.push_back({i + 1, vid(i), QStringLiteral("Ролик %1").arg(i), {}, {}});
    return videos;
}

// Counts the re-synchronisations.
class CountingSession : public SessionController {
public:
    using SessionController::SessionController;
    // Counts first and then forwards to the real handler. Without the forwarding call the order,
    // the hint, the queue preview and the buttons would stop following the table, and the other
    // tests would fail with it.
    void _video_selection_changed() override {
        ++resyncs;
        SessionController::_video_selection_changed();
    }
    // Adds up over the whole life of the window, including the resyncs caused by ordinary clicks,
    // so a test sets it back to 0 just before the action it measures.
    int resyncs = 0;
};

// Both pointers are plain observers. They are filled in by SetUp and are usable only while the
// fixture, which built the window, is alive.
struct VideoSelectionTest : ::testing::Test {
    SessionFixture fixture;
    MainWindow* window = nullptr;
    CountingSession* session = nullptr;

    void SetUp() override {
        // The factory hands the window a CountingSession in place of the plain controller. The raw
        // pointer is taken before the unique_ptr is returned; moving the unique_ptr does not move
        // the object, so `session` stays valid afterwards.
        window = &fixture.build_session([this](MainWindow& w) {
            auto made = std::make_unique<CountingSession>(w);
            session = made.get();
            return made;
        });
        // The clicks are aimed at cell rectangles in the viewport, so the window needs a real size
        // and must be exposed before the first one. A failed ASSERT in SetUp also keeps the test
        // body from running.
        window->resize(1400, 1600);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // `count` videos shown in the table as a list arrival leaves them (no selection).
    void load(int count) {
        // The list goes into the state first, because the table is then rendered from that state
        // and not from an argument.
        window->session->own_state().videos = numbered(count);
        window->session->_render_video_table(false);
    }
    // A click on row `row`'s title cell, with the page turned to show it first.
    void click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        i18n::QTableWidget* table = window->session->widgets().video_table;
        // A hidden row has no rectangle to click. The ASSERT leaves only this helper, not the
        // calling test, so the caller has to have the row's page showing and a filter that lets
        // the row through.
        ASSERT_FALSE(table->isRowHidden(row)) << row;
        const QModelIndex index = table->model()->index(row, 1);
        // visualRect is in viewport coordinates at the current scroll position. Scrolling has to
        // come first, or the centre of a row further down would lie outside the visible area and
        // the click would miss it.
        table->scrollTo(index);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, table->visualRect(index).center());
    }
    QStringList order() const { return window->session->own_state()._video_selection_order; }
    // Goes through the function that hands out the videos to be processed, not the raw id list, so
    // it also shows which ids could be resolved to loaded videos and in what order.
    QStringList queue_ids() const {
        QStringList ids;
        for (const VideoItem& video : window->session->_selected_videos_for_batch()) ids << video.video_id;
        return ids;
    }
    // Reads the ids back from the text of column 2 in the preview, so a comparison with order()
    // shows that the visible queue agrees with the state.
    QStringList preview_ids() const {
        QStringList ids;
        for (int row = 0; row < window_widget<i18n::QTableWidget>(*window, "video_queue_table")->rowCount(); ++row) {
            ids << window_widget<i18n::QTableWidget>(*window, "video_queue_table")->item(row, 2)->text();
        }
        return ids;
    }
    // Takes the file name from the store itself, so the data lands under the name the window looks
    // for. No button is touched here: the change shows up only at the next refresh, which the test
    // has to bring about.
    void write_batch(const Json& batch) {
        fixture.write_data_file(QFileInfo(window->video_batch_store->state_path).fileName(), batch);
    }
};

TEST(VideoSelectionPieces, RowsOfASelectionAndTheTexts) {
    QStandardItemModel model(10, 3);
    // This range covers three columns of rows 5 and 6, that is six cells. Each row must still come
    // out once.
    QItemSelection selection(model.index(5, 0), model.index(6, 2));
    selection.select(model.index(2, 0), model.index(2, 2));
    selection.select(model.index(6, 0), model.index(7, 2));  // row 6 again: first occurrence counts
    // The ranges give 5, 6, then 2, then 6, 7. Dropping the second 6 leaves 5, 6, 2, 7: the order
    // of the ranges is kept and the rows are not sorted, which the picking order relies on.
    EXPECT_EQ(rows_from(selection), (std::vector<int>{5, 6, 2, 7}));
    EXPECT_TRUE(rows_from(QItemSelection()).empty());

    EXPECT_TRUE(hint_text(0).startsWith(QStringLiteral("👇 Выберите видео")));
    EXPECT_TRUE(hint_text(1).startsWith(QStringLiteral("✓ Выбрано 1 видео.")));
    // Russian would inflect the noun differently after 2, 5 and 21. The wording puts the number
    // after a colon, so one template has to fit them all.
    for (const int n : {2, 5, 21}) {
        EXPECT_EQ(hint_text(n),
                  QStringLiteral("✓ Выбрано видео: %1. Они пойдут в очередь в сохранённом порядке; при необходимости "
                                 "порядок можно изменить ниже.")
                      .arg(n));
    }

    const Json ten = Json::array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // next_index counts from 0 and the button from 1, so 3 of ten videos reads 4/10. Values at or
    // past the end are held at the total: 10 and 99 both read 10/10, not 11/10 or 100/10. A
    // missing, textual, empty or negative index falls back to the first video.
    const std::vector<std::pair<Json, const char*>> batches{
        {{{"next_index", 3}, {"videos", ten}}, "Продолжить очередь (4/10)"},
        {{{"next_index", 10}, {"videos", ten}}, "Продолжить очередь (10/10)"},
        {{{"next_index", 99}, {"videos", ten}}, "Продолжить очередь (10/10)"},
        {{{"videos", ten}}, "Продолжить очередь (1/10)"},
        {{{"next_index", "x"}, {"videos", ten}}, "Продолжить очередь (1/10)"},
        {{{"next_index", -4}, {"videos", ten}}, "Продолжить очередь (1/10)"},
        {{{"next_index", ""}, {"videos", Json::array({1, 2})}}, "Продолжить очередь (1/2)"},
    };
    for (const auto& [batch, text] : batches) EXPECT_EQ(i18n::trf_for(QString::fromUtf8(RESUME_BATCH_TEMPLATE), resume_batch_button_values(batch), "ru"), QString::fromUtf8(text)) << dump_json(batch);

    // An empty batch matches no profile. Once there are videos, a missing, empty or null
    // profile_id means the queue belongs to nobody in particular and matches "p"; only a
    // different, non-empty id such as "q" rules it out.
    EXPECT_FALSE(batch_matches_profile(Json::object(), QStringLiteral("p")));
    EXPECT_TRUE(batch_matches_profile({{"videos", ten}}, QStringLiteral("p")));
    EXPECT_TRUE(batch_matches_profile({{"profile_id", ""}, {"videos", ten}}, QStringLiteral("p")));
    EXPECT_TRUE(batch_matches_profile({{"profile_id", nullptr}, {"videos", ten}}, QStringLiteral("p")));
    EXPECT_TRUE(batch_matches_profile({{"profile_id", "p"}, {"videos", ten}}, QStringLiteral("p")));
    EXPECT_FALSE(batch_matches_profile({{"profile_id", "q"}, {"videos", ten}}, QStringLiteral("p")));
}

TEST_F(VideoSelectionTest, ClicksKeepThePickingOrder) {
    load(10);
    // A spin box clamps what it is given to its range, so the range has to cover all ten rows for
    // the box to be able to read 4 at the end of the test.
    find_attribute<i18n::QSpinBox>(*window, "index_spin")->setRange(1, 10);
    const QString a = vid(0), b = vid(1), c = vid(2), d = vid(3);
    click(0);
    click(2, Qt::ControlModifier);
    click(1, Qt::ControlModifier);
    // Rows were picked as 0, 2, 1. The state, the batch list and the preview must all keep that
    // sequence; a list rebuilt from the selected rows in table order would give a, b, c.
    EXPECT_EQ(order(), (QStringList{a, c, b}));
    EXPECT_EQ(queue_ids(), (QStringList{a, c, b}));
    EXPECT_EQ(preview_ids(), (QStringList{a, c, b}));
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "video_selection_label")->text(), QStringLiteral("Выбрано видео: 3"));
    EXPECT_EQ(find_attribute<i18n::QLabel>(*window, "video_selection_help_label")->text(), hint_text(3));

    // Ctrl on a row that is already selected takes it out and closes the gap, leaving a, b. The
    // plain click that follows replaces the whole order with its own row.
    click(2, Qt::ControlModifier);
    EXPECT_EQ(order(), (QStringList{a, b}));
    click(3);
    EXPECT_EQ(order(), QStringList{d});

    // A Shift range appends ascending, whatever way it was drawn.
    click(6);
    // Row 6 was picked first and keeps its place at the front; the range then adds 3, 4 and 5
    // behind it, although the drag went from 6 down to 3.
    click(3, Qt::ShiftModifier);
    EXPECT_EQ(order(), (QStringList{vid(6), vid(3), vid(4), vid(5)}));
    // The index box follows the current row without selecting anything itself.
    EXPECT_EQ(find_attribute<i18n::QSpinBox>(*window, "index_spin")->value(), 4);
    // Moving the box to 4 must not select row 3 alone in return. All four rows of the range are
    // still selected, so the box's own update did not come back as a new selection.
    EXPECT_EQ(window->session->widgets().video_table->selectionModel()->selectedRows().size(), 4);
}

TEST_F(VideoSelectionTest, TheOrderSpansPages) {
    load(70);
    click(0);
    click(1, Qt::ControlModifier);
    // Turning the page hides the rows picked so far. They have to stay selected and in the order,
    // so that the Ctrl click on row 31 is added as the third pick.
    window->session->_video_page_next();
    click(31, Qt::ControlModifier);
    EXPECT_EQ(order(), (QStringList{vid(0), vid(1), vid(31)}));
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "video_selection_label")->text(), QStringLiteral("Выбрано видео: 3"));
    // A plain click replaces picks on other pages as well: rows 0 and 1 are out of sight here and
    // still have to go.
    click(32);
    EXPECT_EQ(order(), QStringList{vid(32)});
}

TEST_F(VideoSelectionTest, HintHighlightAndOpenButtonFollowTheCount) {
    QLabel* hint = find_attribute<i18n::QLabel>(*window, "video_selection_help_label");
    window->session->_video_selection_changed();
    EXPECT_EQ(hint->text(), hint_text(0));
    EXPECT_FALSE(hint->property("active").toBool());  // nothing loaded: no highlight
    load(5);
    // The highlight asks the user to pick something, so it needs loaded videos and an empty
    // selection. The first click turns it off again.
    EXPECT_TRUE(hint->property("active").toBool());
    click(2);
    EXPECT_FALSE(hint->property("active").toBool());
    EXPECT_EQ(hint->text(), hint_text(1));
    EXPECT_TRUE(window->session->widgets().open_video_button->isEnabled());
    // Either flag alone must disable the open button even though exactly one video is selected.
    // They are plain fields that notify nobody, so the resync is called by hand, and each is put
    // back before the next is tried.
    for (bool* flag : {&window->run->own_state().video_batch_running, &window->run->own_state().automation_running}) {
        *flag = true;
        window->session->_video_selection_changed();
        EXPECT_FALSE(window->session->widgets().open_video_button->isEnabled());
        *flag = false;
    }
    // With both flags back at false, the second selected video is now the reason for the disabled
    // button: opening needs exactly one.
    click(3, Qt::ControlModifier);
    EXPECT_FALSE(window->session->widgets().open_video_button->isEnabled());
}

TEST_F(VideoSelectionTest, SelectedVideosIndexBoxAndStrayRows) {
    load(12);
    // The later of two videos with one id wins; ids with no loaded video are skipped and pruned.
    window->session->own_state().videos[7].video_id = vid(2);
    window->session->own_state()._video_selection_order = QStringList{vid(2), QStringLiteral("gone")};
    // Videos 2 and 7 now share the id vid(2), and the title "Ролик 7" shows which one was taken.
    // "gone" belongs to no loaded video, so two ids yield one result.
    const std::vector<VideoItem> picked = window->session->_selected_videos_for_batch();
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked.front().title, QStringLiteral("Ролик 7"));
    // The order was written straight into the state and no table row is selected. The resync
    // follows the table, so even vid(2), which is loaded, drops out.
    window->session->_video_selection_changed();
    EXPECT_TRUE(order().isEmpty());

    // Current row 9 with the box at 3: the box reads 10 afterwards, and no row was selected by it.
    window->session->widgets().video_table->setCurrentCell(9, 0, QItemSelectionModel::NoUpdate);
    {
        // Without the blocker, setting the box to 3 would be treated like a user's entry and could
        // select row 2, spoiling the check that no row is selected.
        const QSignalBlocker blocker(find_attribute<i18n::QSpinBox>(*window, "index_spin"));
        find_attribute<i18n::QSpinBox>(*window, "index_spin")->setRange(1, 12);
        find_attribute<i18n::QSpinBox>(*window, "index_spin")->setValue(3);
    }
    window->session->_video_selection_changed();
    EXPECT_EQ(find_attribute<i18n::QSpinBox>(*window, "index_spin")->value(), 10);
    EXPECT_TRUE(window->session->widgets().video_table->selectionModel()->selectedRows().isEmpty());

    // The box set by hand selects its row; beyond the table nothing; 0 or less the first row. (A
    // plain click first: Qt reads the modifier keys of the last input event.)
    click(11);
    // Box values count from 1, so 4 selects row 3. With twelve rows, 13 leaves the earlier pick
    // alone, while -2 is brought up to the first row.
    window->session->select_by_index(4);
    EXPECT_EQ(order(), QStringList{vid(3)});
    window->session->select_by_index(13);
    EXPECT_EQ(order(), QStringList{vid(3)});
    window->session->select_by_index(-2);
    EXPECT_EQ(order(), QStringList{vid(0)});

    // A selection change with nothing loaded only resets the order.
    window->session->own_state().videos.clear();
    window->session->own_state()._video_selection_order = QStringList{vid(0)};
    // Called directly with empty changes, since the table has not been rendered again and would
    // send no signal. With no videos loaded, the old id cannot be matched to anything, so the
    // order is emptied.
    window->session->_video_selection_model_changed(QItemSelection(), QItemSelection());
    EXPECT_TRUE(order().isEmpty());
}

TEST_F(VideoSelectionTest, QueuePreviewMovesAndRemovals) {
    load(6);
    i18n::QTableWidget* preview = window_widget<i18n::QTableWidget>(*window, "video_queue_table");
    QPushButton* up = window_widget<i18n::QPushButton>(*window, "video_queue_up_button");
    QPushButton* down = window_widget<i18n::QPushButton>(*window, "video_queue_down_button");
    QPushButton* remove = window_widget<i18n::QPushButton>(*window, "video_queue_remove_button");
    const QString a = vid(0), b = vid(1), c = vid(2);

    click(0);
    // A single pick already fills the preview, numbered from 1, but its group stays hidden: with
    // one video there is nothing to reorder. The group appears from the second pick on.
    EXPECT_EQ(preview->rowCount(), 1);
    EXPECT_EQ(preview->item(0, 0)->text(), QStringLiteral("1"));
    EXPECT_TRUE(window_widget<i18n::QGroupBox>(*window, "video_queue_group")->isHidden());
    click(1, Qt::ControlModifier);
    click(2, Qt::ControlModifier);
    EXPECT_FALSE(window_widget<i18n::QGroupBox>(*window, "video_queue_group")->isHidden());
    // The first entry is current, so it can go down or be removed but not up.
    EXPECT_EQ(preview->currentRow(), 0);
    EXPECT_FALSE(up->isEnabled());
    EXPECT_TRUE(down->isEnabled());
    EXPECT_TRUE(remove->isEnabled());

    preview->selectRow(1);
    QTest::mouseClick(up, Qt::LeftButton);
    // Moving entry 1 up turns a, b, c into b, a, c. The current row follows the moved video to 0,
    // so repeated clicks keep moving the same one, and the up button is disabled on arrival at the
    // top.
    EXPECT_EQ(order(), (QStringList{b, a, c}));
    EXPECT_EQ(preview->currentRow(), 0);
    EXPECT_FALSE(up->isEnabled());
    preview->selectRow(2);
    EXPECT_FALSE(down->isEnabled());
    // Calls the move directly, past the disabled button. The last entry has nowhere to go, so the
    // method itself must leave the order alone.
    window->session->_move_video_queue_item(1);
    EXPECT_EQ(order(), (QStringList{b, a, c}));
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "video_selection_label")->text(), QStringLiteral("Выбрано видео: 3"));

    // Removing the middle entry makes the next one current; removing the last makes the new last.
    preview->selectRow(1);
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(order(), (QStringList{b, c}));
    EXPECT_EQ(preview->currentRow(), 1);
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "video_selection_label")->text(), QStringLiteral("Выбрано видео: 2"));
    // Removing a from the queue has to deselect its row in the main table too. Otherwise the next
    // resync, which follows the table, could bring the video back.
    EXPECT_FALSE(window->session->widgets().video_table->selectionModel()->isRowSelected(0));
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(order(), QStringList{b});
    EXPECT_EQ(preview->currentRow(), 0);
    window->session->_remove_video_from_queue();
    EXPECT_TRUE(order().isEmpty());
    EXPECT_EQ(preview->rowCount(), 0);
    EXPECT_TRUE(window_widget<i18n::QGroupBox>(*window, "video_queue_group")->isHidden());
    EXPECT_FALSE(up->isEnabled() || down->isEnabled() || remove->isEnabled());

    // An index past the end selects the last row, a negative one the first.
    window->session->_select_all_videos_for_batch();
    // The argument is the row to make current after the refill. It is held within the six rows, so
    // 99 becomes 5 and -3 becomes 0.
    window->session->_refresh_video_queue_preview(99);
    EXPECT_EQ(preview->currentRow(), 5);
    window->session->_refresh_video_queue_preview(-3);
    EXPECT_EQ(preview->currentRow(), 0);

    // A running batch freezes the queue.
    window->run->own_state().video_batch_running = true;
    window->session->_video_selection_changed();
    EXPECT_TRUE(window_widget<i18n::QGroupBox>(*window, "video_queue_group")->isHidden());
    EXPECT_FALSE(up->isEnabled() || down->isEnabled() || remove->isEnabled());
    // Row 1 is a middle entry, where moving up and removing would both work in an idle window. The
    // unchanged order is therefore due to the running batch and not to a missing or first row.
    preview->selectRow(1);
    const QStringList frozen = order();
    window->session->_move_video_queue_item(-1);
    window->session->_remove_video_from_queue();
    EXPECT_EQ(order(), frozen);
}

TEST_F(VideoSelectionTest, SelectAllAndClear) {
    load(250);
    // The rows clicked below, 10, 1 and later 12, all have titles containing "Ролик 1", so the
    // filter leaves them visible. Most of the 250 rows are filtered out.
    find_attribute<i18n::QLineEdit>(*window, "video_filter_input")->setText(QStringLiteral("Ролик 1"));
    click(10);
    click(1, Qt::ControlModifier);
    session->resyncs = 0;
    QTest::mouseClick(find_attribute<i18n::QPushButton>(*window, "select_all_videos_button"), Qt::LeftButton);
    // Selecting 250 rows has to cause one resync and not one per row, since each resync rebuilds
    // the state of the dependent widgets.
    EXPECT_EQ(session->resyncs, 1);
    // Filtered-out videos are included, and the earlier picks 10, 1 lose their lead: the order
    // becomes plain table order from vid(0) to vid(249).
    ASSERT_EQ(order().size(), 250);
    EXPECT_EQ(order().front(), vid(0));
    EXPECT_EQ(order().back(), vid(249));
    EXPECT_EQ(window->session->widgets().video_table->selectionModel()->selectedRows().size(), 250);
    EXPECT_EQ(window_widget<i18n::QLabel>(*window, "video_selection_label")->text(), QStringLiteral("Выбрано видео: 250"));

    QTest::mouseClick(find_attribute<i18n::QPushButton>(*window, "clear_video_selection_button"), Qt::LeftButton);
    EXPECT_TRUE(order().isEmpty());
    EXPECT_TRUE(window->session->widgets().video_table->selectionModel()->selectedRows().isEmpty());

    window->run->own_state().video_batch_running = true;
    window->session->_select_all_videos_for_batch();
    EXPECT_TRUE(order().isEmpty());
    click(12);
    // Gives the clear call a known entry to leave alone, whatever the click did while the batch
    // flag was set.
    window->session->own_state()._video_selection_order = QStringList{vid(12)};
    window->session->_clear_video_batch_selection();
    EXPECT_EQ(order(), QStringList{vid(12)});
}

TEST_F(VideoSelectionTest, BatchButtonsAndTheResumeButton) {
    SessionController::State& state = window->session->own_state();
    auto* select_all_videos_button = find_attribute<i18n::QPushButton>(*window, "select_all_videos_button");
    auto* clear_video_selection_button = find_attribute<i18n::QPushButton>(*window, "clear_video_selection_button");
    window->session->_refresh_video_batch_buttons();
    EXPECT_FALSE(select_all_videos_button->isEnabled());
    EXPECT_FALSE(clear_video_selection_button->isEnabled());
    EXPECT_FALSE(window_widget<i18n::QPushButton>(*window, "review_settings_button")->isEnabled());
    EXPECT_TRUE(window_widget<i18n::QPushButton>(*window, "resume_video_batch_button")->isHidden());

    // Another profile's queue stays hidden; a queue of no profile shows everywhere, disabled while
    // Studio is not connected.
    const Json ten = Json::array({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
    // The queue is active and well formed, so the foreign profile id is the only thing that can
    // hide the button.
    write_batch({{"active", true}, {"profile_id", "other"}, {"next_index", 3}, {"videos", ten}});
    load(4);
    EXPECT_TRUE(window_widget<i18n::QPushButton>(*window, "resume_video_batch_button")->isHidden());
    write_batch({{"active", true}, {"profile_id", ""}, {"next_index", 3}, {"videos", ten}});
    click(1);
    // A video is selected, yet review stays off until the browser is authorized. Selecting all
    // works on the loaded list alone and needs no connection.
    EXPECT_FALSE(window_widget<i18n::QPushButton>(*window, "review_settings_button")->isEnabled());
    EXPECT_TRUE(select_all_videos_button->isEnabled());
    EXPECT_FALSE(window_widget<i18n::QPushButton>(*window, "resume_video_batch_button")->isHidden());
    EXPECT_FALSE(window_widget<i18n::QPushButton>(*window, "resume_video_batch_button")->isEnabled());
    EXPECT_EQ(window_widget<i18n::QPushButton>(*window, "resume_video_batch_button")->text(), QStringLiteral("Продолжить очередь (4/10)"));

    // Connected: review and resume enabled, whatever the keys and phase boxes say.
    state.browser_authorized = true;
    window_widget<i18n::QCheckBox>(*window, "metadata_check")->setChecked(false);
    window_widget<i18n::QCheckBox>(*window, "captions_check")->setChecked(false);
    // The authorization flag is a plain field, so the buttons take notice of it only at this
    // refresh.
    window->session->_refresh_video_batch_buttons();
    EXPECT_TRUE(window_widget<i18n::QPushButton>(*window, "review_settings_button")->isEnabled());
    EXPECT_TRUE(window_widget<i18n::QPushButton>(*window, "resume_video_batch_button")->isEnabled());
    EXPECT_FALSE(window_widget<i18n::QPushButton>(*window, "start_video_batch_button")->isEnabled());  // no phase ticked
    EXPECT_TRUE(window_widget<i18n::QGroupBox>(*window, "video_queue_group")->isHidden());

    // During a batch.
    click(2, Qt::ControlModifier);
    EXPECT_FALSE(window_widget<i18n::QGroupBox>(*window, "video_queue_group")->isHidden());
    window->run->own_state().video_batch_running = true;
    // This refresh alone must hide the queue group and switch the buttons over: everything that
    // could change the queue or start another run goes off, and stop becomes available.
    window->session->_refresh_video_batch_buttons();
    EXPECT_FALSE(select_all_videos_button->isEnabled());
    EXPECT_FALSE(clear_video_selection_button->isEnabled());
    EXPECT_FALSE(window_widget<i18n::QPushButton>(*window, "review_settings_button")->isEnabled());
    EXPECT_FALSE(window_widget<i18n::QPushButton>(*window, "resume_video_batch_button")->isEnabled());
    EXPECT_FALSE(window_widget<i18n::QPushButton>(*window, "video_queue_up_button")->isEnabled() || window_widget<i18n::QPushButton>(*window, "video_queue_remove_button")->isEnabled());
    EXPECT_TRUE(window_widget<i18n::QPushButton>(*window, "stop_video_batch_button")->isEnabled());
    EXPECT_TRUE(window_widget<i18n::QGroupBox>(*window, "video_queue_group")->isHidden());
    window->run->own_state().video_batch_running = false;

    // A busy window or a single run disables review; no queue file hides resume.
    window->shell->own_state().ui_busy = true;
    window->session->_refresh_video_batch_buttons();
    EXPECT_FALSE(window_widget<i18n::QPushButton>(*window, "review_settings_button")->isEnabled());
    window->shell->own_state().ui_busy = false;
    // The refresh must look at the file again. A remembered copy of the batch would keep the
    // resume button visible after the file is gone.
    QFile::remove(window->video_batch_store->state_path);
    window->session->_refresh_video_batch_buttons();
    EXPECT_TRUE(window_widget<i18n::QPushButton>(*window, "resume_video_batch_button")->isHidden());
}

}  // namespace
