// The dictionary dialogs on a scope of 5,000 rules, offscreen, interleaved blocks, best block of
// each side:
//   - one whole keystroke in the manager's search, the event loop's share included (typing "t" and
//     taking it back, both of which every rule matches, so 20,000 cells are written each time),
//     beside a bare QTableWidget fill of the same 20,000 cells with sorting off, filled as the dialog
//     fills its table (the model's signals blocked, one dataChanged over the whole range after it);
//     the earlier reference, which filled with the signals on, is printed beside;
//   - adding 60 ticked suggestions from the review dialog to that level, up to its counts box,
//     beside one bare set_entries of the resulting list.

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "core/dictionary/dictionary_store.h"
#include "core/i18n/i18n.h"
#include "gui/dialogs/dictionary_ai_dialog.h"
#include "gui/dialogs/dictionary_manager_dialog.h"

using namespace vorlenta;

namespace {

constexpr int kRules = 5000;
constexpr int kSuggestions = 60;
constexpr int kBlocks = 5;
constexpr int kRounds = 4;

using SteadyClock = std::chrono::steady_clock;

double since(SteadyClock::time_point start) {
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

Json level_rules() {
    Json rules = Json::array();
    for (int i = 0; i < kRules; ++i) {
        const std::string n = std::to_string(i);
        if (i % 2 == 0) {
            rules.push_back(Json{{"source", "Term " + n}, {"action", "keep"}, {"replacement", ""}, {"note", "note " + n}});
        } else {
            rules.push_back(Json{{"source", "Tirith " + n}, {"action", "replace"}, {"replacement", "Minas Tirith " + n},
                                 {"note", ""}});
        }
    }
    return rules;
}

Json suggestions() {
    Json out = Json::array();
    for (int i = 0; i < kSuggestions; ++i) {
        // Half of them match existing rules (in place), half are new.
        const std::string source = i % 2 == 0 ? "Term " + std::to_string(i * 10) : "Neu " + std::to_string(i);
        out.push_back(Json{{"source", source}, {"action", "keep"}, {"replacement", ""}, {"note", "ai"},
                           {"reason", "code"}, {"confidence", 90}, {"video_count", 3}, {"frequency", 7}});
    }
    return out;
}

// Runs `body`, which shows one information box; returns the seconds until that box is visible and
// closes it.
template <typename Body>
double until_box(Body body) {
    SteadyClock::time_point start;
    double seconds = 0.0;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seconds = since(start);
            poll.stop();
            box->button(QMessageBox::Ok)->click();
        }
    });
    poll.start();
    start = SteadyClock::now();
    body();
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    i18n::initialize(QString());
    QTemporaryDir root;
    TranslationDictionaryStore store(root.path());
    const Json rules = level_rules();
    store.set_entries("global", "chan", rules);

    // ----- Search keystroke -----
    // Whole keystrokes: the key press and release as the window system delivers them, then whatever
    // they left for the event loop. The keystrokes type "t" and take it back again; both texts match
    // every rule, so each writes all 20,000 cells, as the reference does each time.
    TranslationDictionaryDialog manager(store, "chan");
    QTableWidget bare(0, 4);
    const QStringList labels{"keep", "Term 0", "Term 0", "note"};
    const auto keystroke = [&](int key, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(manager.search_input, &press);
        QApplication::sendEvent(manager.search_input, &release);
        QCoreApplication::processEvents();
    };
    manager.search_input->setFocus();
    manager.search_input->clear();
    QCoreApplication::processEvents();
    QTableWidget bare_loud(0, 4);
    // The bare fill: plain items into a table with sorting off. `quiet` fills it as the dialog does,
    // with the model's signals blocked and one dataChanged after the fill; otherwise every cell is
    // announced on its own.
    const auto fill_bare = [&](QTableWidget& table, bool quiet) {
        table.setSortingEnabled(false);
        table.setRowCount(kRules);
        {
            const QSignalBlocker blocker(quiet ? table.model() : nullptr);
            for (int r = 0; r < kRules; ++r) {
                for (int c = 0; c < 4; ++c) table.setItem(r, c, new QTableWidgetItem(labels[c]));
            }
        }
        if (quiet) emit table.model()->dataChanged(table.model()->index(0, 0), table.model()->index(kRules - 1, 3));
        QCoreApplication::processEvents();
    };
    double best_search = 1e9;
    double best_fill = 1e9;
    double best_loud_fill = 1e9;
    for (int block = 0; block < kBlocks; ++block) {
        auto start = SteadyClock::now();
        for (int round = 0; round < kRounds; ++round) {
            if (round % 2 == 0) {
                keystroke(Qt::Key_T, QStringLiteral("t"));
            } else {
                keystroke(Qt::Key_Backspace, QString());
            }
        }
        best_search = std::min(best_search, since(start) / kRounds);
        if (manager.table->rowCount() != kRules) std::fprintf(stderr, "search shows %d rows\n", manager.table->rowCount());

        start = SteadyClock::now();
        for (int round = 0; round < kRounds; ++round) fill_bare(bare, true);
        best_fill = std::min(best_fill, since(start) / kRounds);

        start = SteadyClock::now();
        for (int round = 0; round < kRounds; ++round) fill_bare(bare_loud, false);
        best_loud_fill = std::min(best_loud_fill, since(start) / kRounds);
    }
    if (!manager.search_input->text().isEmpty()) std::fprintf(stderr, "the search holds \"%s\"\n", qPrintable(manager.search_input->text()));
    std::printf("manager search keystroke, 5,000 rules, all matching (20,000 cells): %.2f ms\n", best_search * 1000);
    std::printf("bare QTableWidget fill of 20,000 cells, sorting off, as the dialog: %.2f ms\n", best_fill * 1000);
    std::printf("ratio %.2fx (limit 1.5x)\n", best_search / best_fill);
    std::printf("earlier reference, the same fill with the model's signals on:      %.2f ms (ratio %.2fx)\n\n",
                best_loud_fill * 1000, best_search / best_loud_fill);

    // ----- Adding 60 suggestions -----
    const Json proposed = suggestions();
    double best_add = 1e9;
    double best_set = 1e9;
    Json resulting;
    for (int block = 0; block < kBlocks; ++block) {
        double add = 0.0;
        for (int round = 0; round < kRounds; ++round) {
            store.set_entries("global", "chan", rules);
            DictionarySuggestionReviewDialog dialog(store, "chan", {}, proposed, Json::object(), Json::object());
            dialog.target_combo->setCurrentIndex(dialog.target_combo->findData(QStringLiteral("global")));
            // The layout the dialog's construction left pending (its table's column widths) runs
            // before the click, as it has long run on screen when the user gets to the button.
            QCoreApplication::processEvents();
            add += until_box([&] { dialog.add_button->click(); });
        }
        best_add = std::min(best_add, add / kRounds);
        resulting = store.entries("global", "chan");

        double set = 0.0;
        for (int round = 0; round < kRounds; ++round) {
            store.set_entries("global", "chan", rules);
            const auto start = SteadyClock::now();
            store.set_entries("global", "chan", resulting);
            set += since(start);
        }
        best_set = std::min(best_set, set / kRounds);
    }
    std::printf("review dialog add of 60 ticked suggestions to 5,000 rules: %.2f ms (%zu rules after)\n",
                best_add * 1000, resulting.size());
    std::printf("bare set_entries of the resulting list:                   %.2f ms\n", best_set * 1000);
    std::printf("ratio %.2fx (limit 1.2x)\n", best_add / best_set);
    return 0;
}
