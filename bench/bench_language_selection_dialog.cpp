// Select all and Invert over 1,000 choices of the language selection dialog, beside the same check
// changes made with the list's signals blocked (no per-item notification reaches the dialog).
// Offscreen platform, interleaved blocks, best block of each side.

#include <QApplication>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/i18n/i18n.h"
#include "gui/dialogs/language_selection_dialog.h"

using namespace vorlenta;

namespace {

constexpr int kChoices = 1000;
constexpr int kRounds = 20;

template <typename Body>
double seconds_of(Body body) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i) body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    i18n::initialize(QString());

    std::vector<Json> choices;
    const char* groups[] = {"premium", "reach", "long_tail"};
    for (int i = 0; i < kChoices; ++i) {
        const std::string code = "l" + std::to_string(10000 + i);
        choices.push_back(Json{{"code", code}, {"name", "Язык " + code}, {"group", groups[i % 3]}});
    }
    // Both start with nothing ticked, so each round changes every item twice.
    const Json none{{"mode", "only"}, {"codes", Json::array()}};
    LanguageSelectionDialog dialog(choices, none);
    LanguageSelectionDialog reference(choices, none);
    QListWidget* list = reference.list_widget;
    const auto set_all = [list](Qt::CheckState state) {
        for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(state);
    };
    const auto invert = [list] {
        for (int i = 0; i < list->count(); ++i) {
            QListWidgetItem* item = list->item(i);
            item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        }
    };

    double best_dialog = 1e9;
    double best_reference = 1e9;
    for (int block = 0; block < 9; ++block) {
        best_dialog = std::min(best_dialog, seconds_of([&] {
            dialog.all_button->click();     // every item from unchecked to checked
            dialog.invert_button->click();  // and back
        }));
        best_reference = std::min(best_reference, seconds_of([&] {
            const bool blocked = list->blockSignals(true);
            set_all(Qt::Checked);
            invert();
            list->blockSignals(blocked);
        }));
    }
    std::printf("Select all + Invert over %d choices: dialog %.2f ms   reference (signals blocked) %.2f ms   "
                "ratio %.2fx (target <= 1.5x)\n",
                kChoices, best_dialog * 1e3, best_reference * 1e3, best_dialog / best_reference);
    return 0;
}
