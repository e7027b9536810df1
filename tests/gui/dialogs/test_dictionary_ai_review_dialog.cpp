// The suggestion review dialog on the real store: the summary and hint texts, the re-run controls,
// the table's ticks, sorting, tracing, filter and editing, and adding to a level, checked against
// the file on disk (store refusal and failing write included).

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPushButton>

#include "gui/dialogs/dictionary_ai_dialog.h"
#include "gui/dialogs/dictionary_entry_dialog.h"
#include "gui/dialogs/dictionary_fixture.h"
#include "support/faulty_file_ops.h"

namespace vorlenta {
namespace {

using testing::answer_box;
using testing::answer_next_modal;

Json suggestion(const char* source, const Json& action, const Json& confidence, const char* replacement = "",
                const char* reason = "", const char* note = "", int videos = 2) {
    Json s = Json::object();
    s["source"] = source;
    if (!action.is_null()) s["action"] = action;
    s["policy"] = "literal";
    s["category"] = "code";
    s["replacement"] = replacement;
    s["note"] = note;
    s["reason"] = reason;
    if (!confidence.is_null()) s["confidence"] = confidence;
    s["video_count"] = videos;
    s["frequency"] = 9;
    return s;
}

const Json kStats = {{"video_count", 3},        {"raw_chars", 1234567},        {"compact_chars", 4321},
                     {"compression_percent", 12.5}, {"ignored_hashtags", 4}, {"ignored_metadata_lines", 2},
                     {"candidate_count", 10}};
const Json kUsage = {{"model", "gpt-5.6-terra"},        {"input_tokens", 12345}, {"output_tokens", 678},
                     {"estimated_cost_usd", 0.0328},    {"cost_before_today_usd", 0.5},
                     {"cost_after_today_usd", 0.5328}};

class ReviewTest : public testing::DictionaryDialogTest {
protected:
    Json three() const {
        return Json::array({suggestion("UEBS2", "keep", 80, "", "game code"),
                            suggestion("MinasTirith", "replace", 100, "Minas Tirith", "", "run together"),
                            suggestion("Isengard", nullptr, nullptr)});
    }
    std::unique_ptr<DictionarySuggestionReviewDialog> make(const Json& suggestions, const QString& project = {},
                                                           const Json& stats = kStats, const Json& usage = kUsage,
                                                           const QString& model = {}) {
        return std::make_unique<DictionarySuggestionReviewDialog>(*store, "chan-a", project, suggestions, stats, usage,
                                                                  model);
    }
    static int row_of(const DictionarySuggestionReviewDialog& dialog, const QString& term) {
        for (int r = 0; r < dialog.table->rowCount(); ++r) {
            if (dialog.table->item(r, 1)->text() == term) return r;
        }
        return -1;
    }
    static bool ticked(const DictionarySuggestionReviewDialog& dialog, const QString& term) {
        return dialog.table->item(row_of(dialog, term), 0)->checkState() == Qt::Checked;
    }
    static void tick(DictionarySuggestionReviewDialog& dialog, const QString& term, bool on) {
        dialog.table->item(row_of(dialog, term), 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
};

TEST_F(ReviewTest, SummaryHintAndModel) {
    auto dialog = make(three());
    EXPECT_EQ(dialog->windowTitle(), "Проверить предложения ИИ");
    EXPECT_EQ(dialog->size(), QSize(1120, 700));
    EXPECT_EQ(dialog->model_used, "gpt-5.6-terra");
    EXPECT_EQ(dialog->summary_label->text(),
              "Локальная предобработка: 3 видео, 1,234,567 символов исходного текста → 4,321 символ кандидатного "
              "пакета (сжатие примерно 12%). Метаданные отделены: проигнорировано хэштегов 4, SEO/служебных строк 2. "
              "OpenAI gpt-5.6-terra: 12,345 входных + 678 выходных токенов. Стоимость этого AI-запроса ≈ $0.0328. "
              "Локальный счётчик этой программы сегодня: $0.5000 → $0.5328.");
    EXPECT_TRUE(dialog->hint_label->text().startsWith("Ничего ещё не добавлено. ИИ намеренно отбросил 7 кандидатов,"));
    EXPECT_EQ(dialog->current_model_label->text(), "Результат модели: gpt-5.6-terra");
    EXPECT_EQ(dialog->rerun_model_combo->currentData().toString(), "gpt-5.6-terra");
    QStringList models;
    for (int i = 0; i < dialog->rerun_model_combo->count(); ++i) models << dialog->rerun_model_combo->itemText(i);
    EXPECT_EQ(models, (QStringList{"gpt-5.6-sol", "gpt-5.6-terra", "gpt-5.6-luna", "gpt-5.4-mini", "gpt-5.4-nano"}));
    // Without a project the channel is the default level.
    EXPECT_EQ(dialog->target_combo->count(), 2);
    EXPECT_EQ(dialog->target_combo->currentData().toString(), "channel");
    auto with_project = make(three(), "aaaaaaaaaaaa");
    EXPECT_EQ(with_project->target_combo->currentData().toString(), "project");
    EXPECT_EQ(with_project->target_combo->itemText(0), "Текущий проект / серия — рекомендуется");

    struct Case {
        Json stats;
        Json usage;
        QString model;
        QStringList contains;
        QStringList absent;
    };
    const Case cases[] = {
        // Half to even, a missing value counts 0, a model without a price costs "—", and the counter
        // sentence needs both values.
        {{{"compression_percent", 13.5}}, {{"model", "gpt-x"}, {"cost_before_today_usd", 0.1}}, "",
         {"сжатие примерно 14%", "Локальная предобработка: 0 видео, 0 символов", "OpenAI gpt-x: 0 входных",
          "≈ —."},
         {"Локальный счётчик"}},
        {{{"compression_percent", "12.5"}, {"candidate_count", 1}}, Json::object(), "", {"сжатие примерно 12%",
          "OpenAI gpt-5.6-sol:", "≈ $0.000000."}, {}},
        {Json::object(), {{"input_tokens", 1000000}, {"output_tokens", 0}}, "gpt-5.4-nano", {"≈ $0.2000."}, {}},
    };
    for (const Case& c : cases) {
        auto shown = make(three(), {}, c.stats, c.usage, c.model);
        for (const QString& piece : c.contains) EXPECT_TRUE(shown->summary_label->text().contains(piece)) << piece.toStdString();
        for (const QString& piece : c.absent) EXPECT_FALSE(shown->summary_label->text().contains(piece)) << piece.toStdString();
    }
    // Fewer candidates than suggestions: nothing dropped.
    auto none_dropped = make(three(), {}, Json{{"candidate_count", 1}});
    EXPECT_TRUE(none_dropped->hint_label->text().contains("отбросил 0 кандидатов"));
}

TEST_F(ReviewTest, RerunControls) {
    // A model outside the list: the first entry stays current and is asked for at once.
    auto dialog = make(three(), {}, kStats, Json{{"model", "gpt-legacy"}});
    EXPECT_EQ(dialog->model_used, "gpt-legacy");
    EXPECT_EQ(dialog->rerun_model_combo->currentData().toString(), "gpt-5.6-sol");
    QStringList asked;
    bool busy_when_asked = false;
    QObject::connect(dialog.get(), &DictionarySuggestionReviewDialog::rerun_requested, dialog.get(),
                     [&](const QString& model) {
                         asked << model;
                         busy_when_asked = !dialog->rerun_button->isEnabled() && !dialog->rerun_model_combo->isEnabled();
                     });
    dialog->rerun_button->click();
    EXPECT_EQ(asked, QStringList{"gpt-5.6-sol"});
    EXPECT_TRUE(busy_when_asked);
    EXPECT_EQ(dialog->rerun_button->text(), "Анализирую через gpt-5.6-sol…");
    dialog->set_rerun_busy(true);
    EXPECT_EQ(dialog->rerun_button->text(), "Анализирую через OpenAI…");
    // While busy the table and the add stay usable.
    EXPECT_TRUE(dialog->add_button->isEnabled());
    EXPECT_TRUE(dialog->table->isEnabled());

    // A successful re-run: the new model is current, the pack's sentences stay.
    dialog->replace_analysis(Json::array({suggestion("Gondor", "keep", 90)}),
                             Json{{"input_tokens", 10}, {"output_tokens", 5}}, "gpt-5.6-sol");
    EXPECT_TRUE(dialog->rerun_button->isEnabled());
    EXPECT_EQ(dialog->rerun_button->text(), "Повторить другой моделью");
    EXPECT_EQ(dialog->model_used, "gpt-5.6-sol");
    EXPECT_EQ(dialog->table->rowCount(), 1);
    EXPECT_TRUE(dialog->hint_label->text().contains("отбросил 9 кандидатов"));
    EXPECT_TRUE(dialog->summary_label->text().contains("1,234,567"));
    EXPECT_TRUE(dialog->summary_label->text().contains("OpenAI gpt-5.6-sol: 10 входных + 5 выходных"));
    // Pressing again at once: the same model, an information box and no signal.
    auto same = answer_box();
    dialog->rerun_button->click();
    ASSERT_TRUE(same->has_value());
    EXPECT_EQ((*same)->title, "ИИ-словарь");
    EXPECT_TRUE((*same)->text.startsWith("Сейчас выбрана та же модель."));
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(dialog->rerun_button->isEnabled());
    // An empty model and a usage record without one keep the previous model; an empty list empties
    // the table and every candidate counts as dropped.
    dialog->replace_analysis(Json::array(), Json::object(), "");
    EXPECT_EQ(dialog->model_used, "gpt-5.6-sol");
    EXPECT_EQ(dialog->table->rowCount(), 0);
    EXPECT_TRUE(dialog->hint_label->text().contains("отбросил 10 кандидатов"));
    // A failed re-run returns the controls to ready and changes nothing else.
    dialog->set_rerun_busy(true, "gpt-5.4-mini");
    dialog->set_rerun_busy(false, "gpt-5.4-mini");
    EXPECT_TRUE(dialog->rerun_model_combo->isEnabled());
    EXPECT_EQ(dialog->model_used, "gpt-5.6-sol");

    auto defaulted = make(three(), {}, kStats, Json::object());
    EXPECT_EQ(defaulted->model_used, "gpt-5.6-sol");
    EXPECT_EQ(defaulted->rerun_model_combo->currentData().toString(), "gpt-5.6-sol");
}

TEST_F(ReviewTest, RowsTicksSortingAndTracing) {
    Json suggestions = three();
    suggestions.push_back(suggestion("Mordor", "KEEP", "85", "", "", "a note only"));
    suggestions.push_back(suggestion("Rohan", "keep", 79));
    auto dialog = make(suggestions);
    const int uebs = row_of(*dialog, "UEBS2");
    EXPECT_EQ(dialog->table->item(uebs, 2)->text(), "НЕ ПЕРЕВОДИТЬ — одинаково во всех языках");
    EXPECT_EQ(dialog->table->item(uebs, 4)->text(), "80");
    EXPECT_EQ(dialog->table->item(uebs, 5)->text(), "2");
    EXPECT_EQ(dialog->table->item(uebs, 6)->text(), "game code");
    EXPECT_EQ(dialog->table->item(uebs, 4)->textAlignment(), Qt::AlignCenter);
    EXPECT_EQ(dialog->table->item(uebs, 3)->background().color(), QColor("#eef5ff"));
    const int minas = row_of(*dialog, "MinasTirith");
    EXPECT_EQ(dialog->table->item(minas, 2)->text(), "Исправлять исходное написание");
    EXPECT_EQ(dialog->table->item(minas, 6)->text(), "run together");  // the note when there is no reason
    EXPECT_EQ(dialog->table->item(minas, 0)->background().color(), QColor("#edf8f0"));
    const int isengard = row_of(*dialog, "Isengard");
    EXPECT_EQ(dialog->table->item(isengard, 4)->text(), "0");
    EXPECT_EQ(dialog->table->item(isengard, 6)->text(), "");
    EXPECT_EQ(dialog->table->item(isengard, 3)->background().color(), QColor("#eef5ff"));  // no action: keep
    // An action in capitals is not "keep": the replace colour, and the replace label.
    EXPECT_EQ(dialog->table->item(row_of(*dialog, "Mordor"), 1)->background().color(), QColor("#edf8f0"));
    EXPECT_TRUE(ticked(*dialog, "UEBS2"));
    EXPECT_TRUE(ticked(*dialog, "MinasTirith"));
    EXPECT_TRUE(ticked(*dialog, "Mordor"));  // confidence as text
    EXPECT_FALSE(ticked(*dialog, "Rohan"));
    EXPECT_FALSE(ticked(*dialog, "Isengard"));

    // Cells hold text: ascending by confidence puts "100" before "79".
    dialog->table->sortByColumn(4, Qt::AscendingOrder);
    EXPECT_EQ(dialog->table->item(0, 1)->text(), "Isengard");
    EXPECT_EQ(dialog->table->item(1, 1)->text(), "MinasTirith");
    // Tracing follows the shown row, not the list position.
    dialog->table->sortByColumn(1, Qt::DescendingOrder);
    const auto top = dialog->_suggestion_for_visual_row(0);
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->first, 0);
    EXPECT_EQ(json_string((*top->second)["source"]), "UEBS2");
    EXPECT_FALSE(dialog->_suggestion_for_visual_row(99).has_value());
    dialog->table->item(0, 1)->setData(Qt::UserRole, 42);
    EXPECT_FALSE(dialog->_suggestion_for_visual_row(0).has_value());
}

TEST_F(ReviewTest, FilterTicksAndEditing) {
    auto dialog = make(three());
    tick(*dialog, "Isengard", true);
    dialog->filter_combo->setCurrentIndex(1);  // keep
    EXPECT_TRUE(dialog->table->isRowHidden(row_of(*dialog, "MinasTirith")));
    dialog->select_none_button->click();
    EXPECT_FALSE(ticked(*dialog, "UEBS2"));
    EXPECT_FALSE(ticked(*dialog, "Isengard"));
    EXPECT_TRUE(ticked(*dialog, "MinasTirith"));  // hidden rows keep their tick
    dialog->filter_combo->setCurrentIndex(0);
    EXPECT_FALSE(dialog->table->isRowHidden(row_of(*dialog, "MinasTirith")));
    EXPECT_TRUE(ticked(*dialog, "MinasTirith"));

    // A cancelled edit changes nothing.
    dialog->filter_combo->setCurrentIndex(1);
    answer_next_modal<DictionaryEntryDialog>([](DictionaryEntryDialog* shown) { shown->reject(); });
    dialog->_edit_row(dialog->table->item(row_of(*dialog, "Isengard"), 3));
    EXPECT_FALSE(ticked(*dialog, "UEBS2"));
    // An accepted edit writes the four rule fields, resets every tick and keeps the filter: the
    // suggestion turned into a replace rule is now hidden.
    answer_next_modal<DictionaryEntryDialog>([](DictionaryEntryDialog* shown) {
        EXPECT_EQ(shown->source_input->text(), "Isengard");
        shown->action_combo->setCurrentIndex(1);
        shown->replacement_input->setText("Isen Gard");
        shown->note_input->setText("edited");
        shown->buttons->button(::QDialogButtonBox::Save)->click();
    });
    dialog->_edit_row(dialog->table->item(row_of(*dialog, "Isengard"), 3));
    const Json& edited = dialog->suggestions[2];
    EXPECT_EQ(edited["action"], "replace");
    EXPECT_EQ(edited["replacement"], "Isen Gard");
    EXPECT_EQ(edited["note"], "edited");
    EXPECT_EQ(edited["category"], "code");
    EXPECT_FALSE(edited.contains("confidence"));
    EXPECT_TRUE(ticked(*dialog, "UEBS2"));
    EXPECT_TRUE(dialog->table->isRowHidden(row_of(*dialog, "Isengard")));
    EXPECT_EQ(dialog->table->item(row_of(*dialog, "Isengard"), 0)->background().color(), QColor("#edf8f0"));
}

TEST_F(ReviewTest, AddingMergesIntoTheChosenLevel) {
    // Nothing ticked: the information box, nothing stored.
    {
        auto dialog = make(three());
        dialog->select_none_button->click();
        const Json before = on_disk();
        auto shown = answer_box();
        dialog->add_button->click();
        ASSERT_TRUE(shown->has_value());
        EXPECT_EQ((*shown)->title, "Словарь");
        EXPECT_EQ((*shown)->text, "Не выбрано ни одного предложения.");
        EXPECT_EQ(on_disk(), before);
        EXPECT_NE(dialog->result(), QDialog::Accepted);
    }
    // The project level: UEBS2 replaces the project's rule in place, a hidden ticked row is added,
    // rows come in the shown order, and the counts are the dialog's own.
    Json suggestions = three();
    suggestions.push_back(suggestion("Gondor", "keep", 95, "", "realm"));
    auto dialog = make(suggestions, "aaaaaaaaaaaa");
    dialog->table->sortByColumn(1, Qt::AscendingOrder);
    dialog->filter_combo->setCurrentIndex(1);  // MinasTirith hidden, still ticked
    auto counts = answer_box();
    dialog->add_button->click();
    ASSERT_TRUE(counts->has_value());
    EXPECT_EQ((*counts)->title, "Словарь обновлён");
    EXPECT_EQ((*counts)->text, "Добавлено новых правил: 2. Обновлено совпавших правил: 1.");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(disk_sources("project", "chan-a", "aaaaaaaaaaaa"), (QStringList{"UEBS2", "Gondor", "MinasTirith"}));
    const Json document = on_disk();
    const Json& replaced = document["projects"]["chan-a"][0]["entries"][0];
    EXPECT_EQ(replaced, (Json{{"source", "UEBS2"}, {"action", "keep"}, {"replacement", ""}, {"note", ""}}));
    EXPECT_FALSE(document["projects"]["chan-a"][0]["entries"][1].contains("reason"));
    // The other levels are untouched.
    EXPECT_EQ(disk_sources("channel"), (QStringList{"STRASSE", "Isengard"}));
}

TEST_F(ReviewTest, ACaseFoldedMatchAndTheStoresRefusals) {
    // ß and ss: "STRASSE" on the channel level is the same term as "Straße".
    auto dialog = make(Json::array({suggestion("Straße", "keep", 90, "", "city")}));
    auto counts = answer_box();
    dialog->add_button->click();
    ASSERT_TRUE(counts->has_value());
    EXPECT_EQ((*counts)->text, "Добавлено новых правил: 0. Обновлено совпавших правил: 1.");
    EXPECT_EQ(disk_sources("channel"), (QStringList{"Straße", "Isengard"}));

    // The project vanished: the store's message, the dialog stays open with its ticks.
    auto gone = make(three(), "bbbbbbbbbbbb");
    store->delete_project("chan-a", "bbbbbbbbbbbb");
    const Json before = on_disk();
    auto refused = answer_box();
    gone->add_button->click();
    ASSERT_TRUE(refused->has_value());
    EXPECT_EQ((*refused)->text, "Проект/серия не найдены.");
    EXPECT_NE(gone->result(), QDialog::Accepted);
    EXPECT_TRUE(ticked(*gone, "UEBS2"));
    EXPECT_EQ(on_disk(), before);

    // A failing write: the write warning and no counts; the dialog stays open, and the store keeps
    // the rule for its next successful save.
    auto failing = make(Json::array({suggestion("Gondor", "keep", 95)}));
    failing->target_combo->setCurrentIndex(1);  // global
    auto faulty = std::make_shared<testing::FaultyFileOps>();
    faulty->fail(testing::FaultyFileOps::Op::Replace, "translation_dictionary", 1, "device busy");
    {
        ScopedFileOps scoped(faulty);
        auto warned = answer_box();
        failing->add_button->click();
        ASSERT_TRUE(warned->has_value());
        EXPECT_EQ((*warned)->title, "Словарь");
        EXPECT_TRUE((*warned)->text.contains("device busy"));
    }
    EXPECT_NE(failing->result(), QDialog::Accepted);
    EXPECT_FALSE(disk_sources("global").contains("Gondor"));
    EXPECT_EQ(json_string(store->entries("global").back()["source"]), "Gondor");
}

TEST_F(ReviewTest, EnglishSummaryGroupsWithCommas) {
    i18n::set_language("en");
    auto dialog = make(three());
    EXPECT_EQ(dialog->summary_label->text(),
              "Local preprocessing: 3 videos, 1,234,567 source characters → 4,321 candidate-package characters (about "
              "12% reduction). Metadata separated: ignored hashtags 4, SEO/service lines 2. OpenAI gpt-5.6-terra: "
              "12,345 input + 678 output tokens. Estimated cost of this AI request ≈ $0.0328. This app’s local "
              "counter today: $0.5000 → $0.5328.");
    EXPECT_EQ(dialog->add_button->text(), "ADD SELECTED TO DICTIONARY");
    EXPECT_EQ(dialog->table->horizontalHeaderItem(6)->text(), "Why this belongs in the dictionary");
}

}  // namespace
}  // namespace vorlenta
