// The dictionary manager on the real store over the dictionary fixture: opening, the projects, the
// scope, the rules table with its search and filter, adding, editing and removing rules, the
// store's refusals and a failing file write, each change checked against the file on disk.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QPushButton>

#include <algorithm>
#include <map>

#include "gui/dialogs/dictionary_entry_dialog.h"
#include "gui/dialogs/dictionary_fixture.h"
#include "gui/dialogs/dictionary_manager_dialog.h"
#include "support/faulty_file_ops.h"

namespace vorlenta {
namespace {

using testing::answer_box;
using testing::answer_next_modal;
using testing::answer_prompt;

// Answers the next rule dialog with a rule, or cancels it.
void answer_entry(const Json& rule, bool save = true) {
    answer_next_modal<DictionaryEntryDialog>([rule, save](DictionaryEntryDialog* dialog) {
        if (!save) {
            dialog->reject();
            return;
        }
        dialog->source_input->setText(json_string(rule["source"]));
        dialog->action_combo->setCurrentIndex(dialog->action_combo->findData(json_string(rule["action"])));
        dialog->replacement_input->setText(json_string(rule["replacement"]));
        dialog->note_input->setText(json_string(rule["note"]));
        dialog->buttons->button(::QDialogButtonBox::Save)->click();
    });
}

class ManagerTest : public testing::DictionaryDialogTest {
protected:
    struct Row {
        QStringList cells;
        QString key;
        QColor background;
        bool centred_rule = false;
    };
    // The shown rows by their term.
    static std::map<QString, Row> rows(const TranslationDictionaryDialog& dialog) {
        std::map<QString, Row> out;
        for (int r = 0; r < dialog.table->rowCount(); ++r) {
            Row row;
            for (int c = 0; c < 4; ++c) row.cells << dialog.table->item(r, c)->text();
            row.key = dialog.table->item(r, 3)->data(Qt::UserRole).toString();
            row.background = dialog.table->item(r, 2)->background().color();
            row.centred_rule = dialog.table->item(r, 1)->textAlignment() == Qt::AlignCenter;
            out.emplace(row.cells[0], row);
        }
        return out;
    }
    static QStringList terms(const TranslationDictionaryDialog& dialog) {
        QStringList out;
        for (const auto& [term, row] : rows(dialog)) out << term;
        return out;
    }
    // Selects the row of a term as a click would, from no selection.
    static void select_term(TranslationDictionaryDialog& dialog, const QString& term) {
        dialog.table->clearSelection();
        dialog.table->setCurrentCell(-1, -1);
        for (int r = 0; r < dialog.table->rowCount(); ++r) {
            if (dialog.table->item(r, 0)->text() == term) dialog.table->setCurrentCell(r, 0);
        }
    }
    static void set_scope(TranslationDictionaryDialog& dialog, const char* scope) {
        dialog.scope_combo->setCurrentIndex(dialog.scope_combo->findData(QString::fromLatin1(scope)));
    }
    static QStringList project_names(const TranslationDictionaryDialog& dialog) {
        QStringList out;
        for (int i = 0; i < dialog.project_combo->count(); ++i) out << dialog.project_combo->itemText(i);
        return out;
    }
};

TEST_F(ManagerTest, OpensOnTheGlobalScopeWithTheGivenProjectSelected) {
    for (const char* project : {"", "ffffffffffff", "aaaaaaaaaaaa"}) {
        SCOPED_TRACE(project);
        TranslationDictionaryDialog dialog(*store, "chan-a", project);
        const bool known = std::string_view(project) == "aaaaaaaaaaaa";
        EXPECT_EQ(dialog.active_project_id, known ? "aaaaaaaaaaaa" : "");
        EXPECT_EQ(dialog.project_combo->currentText(), known ? "Serie A" : "Без проекта / серии");
        EXPECT_EQ(dialog.project_rename_button->isEnabled(), known);
        EXPECT_EQ(dialog.project_delete_button->isEnabled(), known);
        EXPECT_EQ(dialog._scope(), "global");
        EXPECT_EQ(dialog.scope_hint->text(), "Эти правила работают во всех профилях каналов.");
    }
    TranslationDictionaryDialog dialog(*store, "chan-a");
    EXPECT_EQ(dialog.windowTitle(), "Словарь терминов");
    EXPECT_EQ(dialog.size(), QSize(850, 600));
    // Records without a name are dropped by the store when it loads the file.
    EXPECT_EQ(project_names(dialog), (QStringList{"Без проекта / серии", "Serie A", "Second"}));
    EXPECT_EQ(dialog.table->columnCount(), 4);
    EXPECT_EQ(dialog.table->horizontalHeaderItem(2)->text(), "Исправить на");
    EXPECT_EQ(dialog.buttons->buttons().size(), 1);
    EXPECT_EQ(dialog.buttons->button(::QDialogButtonBox::Close)->text(), "Готово");
    EXPECT_TRUE(dialog.add_button->isEnabled());
    EXPECT_FALSE(dialog.edit_button->isEnabled());
    EXPECT_FALSE(dialog.remove_button->isEnabled());

    // "Готово" accepts, Escape rejects; either way the caller reads the project.
    answer_next_modal<TranslationDictionaryDialog>([](TranslationDictionaryDialog* shown) {
        shown->project_combo->setCurrentIndex(2);
        shown->buttons->button(::QDialogButtonBox::Close)->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.active_project_id, "bbbbbbbbbbbb");
    answer_next_modal<TranslationDictionaryDialog>([](TranslationDictionaryDialog* shown) { shown->reject(); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(dialog.active_project_id, "bbbbbbbbbbbb");
}

TEST_F(ManagerTest, TheTableShowsTheScopeAsTheStoreHoldsIt) {
    TranslationDictionaryDialog dialog(*store, "chan-a");
    // The blank-only term and the unknown action are gone; the two spellings of Minas Tirith are one.
    const auto shown = rows(dialog);
    EXPECT_EQ(terms(dialog), (QStringList{"Minas Tirith", "MinasTirith", "Straße", "UEBS2"}));
    const Row& strasse = shown.at("Straße");
    EXPECT_EQ(strasse.key, "strasse");
    EXPECT_EQ(strasse.cells, (QStringList{"Straße", "НЕ ПЕРЕВОДИТЬ — одинаково во всех языках", "Straße", "Ortsname"}));
    EXPECT_EQ(strasse.background, QColor("#eef5ff"));
    EXPECT_TRUE(strasse.centred_rule);
    const Row& minas = shown.at("MinasTirith");
    EXPECT_EQ(minas.cells, (QStringList{"MinasTirith", "Исправлять исходное написание", "Minas Tirith", "city"}));
    EXPECT_EQ(minas.background, QColor("#edf8f0"));
    EXPECT_EQ(shown.at("Minas Tirith").cells[3], "blank twin, second");
    // A keep rule shows its own term, not its stored replacement.
    EXPECT_EQ(shown.at("UEBS2").cells[2], "UEBS2");

    set_scope(dialog, "channel");
    EXPECT_EQ(terms(dialog), (QStringList{"Isengard", "STRASSE"}));
    EXPECT_EQ(rows(dialog).at("STRASSE").key, "strasse");
    EXPECT_TRUE(dialog.scope_hint->text().startsWith("Эти правила работают только в текущем профиле канала"));

    set_scope(dialog, "project");
    EXPECT_EQ(dialog.scope_hint->text(), "Сначала создайте или выберите проект/серию выше.");
    EXPECT_EQ(dialog.table->rowCount(), 0);
    EXPECT_FALSE(dialog.add_button->isEnabled());
    dialog.project_combo->setCurrentIndex(1);
    EXPECT_EQ(terms(dialog), (QStringList{"UEBS2"}));
    EXPECT_TRUE(dialog.add_button->isEnabled());
    EXPECT_TRUE(dialog.scope_hint->text().startsWith("Эти правила работают только когда выбран"));
}

TEST_F(ManagerTest, SearchAndKindFilter) {
    struct Case {
        const char* query;
        int filter;  // 0 all, 1 keep, 2 replace
        QStringList expected;
    };
    const Case cases[] = {
        {"", 0, {"Minas Tirith", "MinasTirith", "Straße", "UEBS2"}},
        {"  STRASSE ", 0, {"Straße"}},            // trimmed, then fully case-folded
        {"minastirith minas", 0, {"MinasTirith"}},  // across term and replacement
        {"ultimate", 0, {"UEBS2"}},               // a keep rule's stored replacement
        {"GAME CODE", 0, {"UEBS2"}},              // the note
        {"minas", 1, {"Minas Tirith"}},
        {"minas", 2, {"MinasTirith"}},
        {"", 2, {"MinasTirith"}},
        {"НЕ ПЕРЕВОДИТЬ", 0, {}},  // the kind label is not searched
    };
    TranslationDictionaryDialog dialog(*store, "chan-a");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        dialog.action_filter->setCurrentIndex(c.filter);
        dialog.search_input->setText(c.query);
        EXPECT_EQ(terms(dialog), c.expected);
    }
}

TEST_F(ManagerTest, EachRefreshShowsTheStoreAsItIsNowInTheTablesSortOrder) {
    TranslationDictionaryDialog dialog(*store, "chan-a");
    // One column's texts, top to bottom.
    const auto column_texts = [&dialog](int column) {
        QStringList out;
        for (int r = 0; r < dialog.table->rowCount(); ++r) out << dialog.table->item(r, column)->text();
        return out;
    };
    // Rules changed behind the dialog, to as many rules as before: the next keystroke shows them.
    store->set_entries("global", "chan-a",
                       Json::array({rule("b"), rule("a", "replace", "A"), rule("c"), rule("d", "replace", "D"),
                                    rule("a2", "keep", "", "new note")}));
    dialog.search_input->setText("a");
    EXPECT_EQ(terms(dialog), (QStringList{"a", "a2"}));
    dialog.search_input->setText("");
    EXPECT_EQ(rows(dialog).at("a2").cells[3], "new note");
    store->set_entries("global", "chan-a",
                       Json::array({rule("b"), rule("a", "replace", "A"), rule("c"), rule("d", "replace", "D"),
                                    rule("a2", "keep", "", "other note")}));
    dialog.search_input->setText(" ");
    EXPECT_EQ(rows(dialog).at("a2").cells[3], "other note");

    // The rows keep the order the user's sort gives; equal texts stay in store order.
    struct Case {
        int column;
        Qt::SortOrder order;
        QStringList expected;
    };
    const Case cases[] = {
        {0, Qt::DescendingOrder, {"d", "c", "b", "a2", "a"}},
        // "Исправлять…" before "НЕ ПЕРЕВОДИТЬ…".
        {1, Qt::AscendingOrder, {"a", "d", "b", "c", "a2"}},
        {1, Qt::DescendingOrder, {"b", "c", "a2", "a", "d"}},
        {2, Qt::AscendingOrder, {"A", "D", "a2", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        dialog.table->sortByColumn(c.column, c.order);
        for (const char* query : {"", "  "}) {
            dialog.search_input->setText(query);
            // The third column's texts where the rows are sorted by it, else the terms.
            EXPECT_EQ(column_texts(c.column == 2 ? 2 : 0), c.expected);
        }
    }
    // A term added behind the dialog takes its place in that order.
    store->set_entries("global", "chan-a", Json::array({rule("b"), rule("e", "replace", "0"), rule("c")}));
    dialog.search_input->setText("");
    EXPECT_EQ(column_texts(0), (QStringList{"e", "b", "c"}));
}

TEST_F(ManagerTest, AHeaderClickSortsTheRowsKeepsTheSelectedRuleAndTheSearchKeepsTheOrder) {
    store->set_entries("global", "chan-a",
                       Json::array({rule("b"), rule("a", "replace", "Z"), rule("c"), rule("d", "replace", "A"),
                                    rule("a2", "keep", "", "note")}));
    TranslationDictionaryDialog dialog(*store, "chan-a");
    dialog.resize(850, 600);
    QHeaderView* header = dialog.table->horizontalHeader();
    // A click on a header section, pressed and released as the window system delivers it.
    const auto click_header = [header](int section) {
        const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(header->viewport(), &event);
        }
    };
    const auto column_texts = [&dialog](int column) {
        QStringList out;
        for (int r = 0; r < dialog.table->rowCount(); ++r) out << dialog.table->item(r, column)->text();
        return out;
    };
    struct Case {
        int section;
        Qt::SortOrder order;
        QStringList terms;  // top to bottom
    };
    // The first click on a section sorts it ascending, the next one on it flips the order.
    const Case cases[] = {
        {2, Qt::AscendingOrder, {"d", "a", "a2", "b", "c"}},
        {2, Qt::DescendingOrder, {"c", "b", "a2", "a", "d"}},
        {0, Qt::AscendingOrder, {"a", "a2", "b", "c", "d"}},
        {0, Qt::DescendingOrder, {"d", "c", "b", "a2", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terms.join(u' ').toStdString());
        select_term(dialog, "c");
        click_header(c.section);
        EXPECT_EQ(header->sortIndicatorSection(), c.section);
        EXPECT_EQ(header->sortIndicatorOrder(), c.order);
        EXPECT_TRUE(header->isSortIndicatorShown());
        EXPECT_EQ(column_texts(0), c.terms);
        // The selected rule moves with its row and stays the one the buttons act on.
        EXPECT_EQ(dialog._selected_source_key(), "c");
        EXPECT_TRUE(dialog.edit_button->isEnabled());
        // Keystrokes keep that order, for what they find and for everything again.
        QStringList found_a;
        for (const QString& term : c.terms) {
            if (term.contains(u'a') || term == QLatin1String("d")) found_a << term;  // "d" replaces with "A"
        }
        dialog.search_input->setText("a");
        EXPECT_EQ(column_texts(0), found_a);
        dialog.search_input->setText("");
        EXPECT_EQ(column_texts(0), c.terms);
    }
}

TEST_F(ManagerTest, SelectionButtonsAndWhenTheTableIsRefreshed) {
    TranslationDictionaryDialog dialog(*store, "chan-a");
    select_term(dialog, "UEBS2");
    EXPECT_TRUE(dialog.edit_button->isEnabled());
    EXPECT_EQ(dialog._selected_source_key(), "uebs2");
    // A project chosen on the global scope does not refresh the table: the buttons stay.
    dialog.project_combo->setCurrentIndex(1);
    EXPECT_EQ(dialog.active_project_id, "aaaaaaaaaaaa");
    EXPECT_TRUE(dialog.edit_button->isEnabled());
    // The search refreshes it: edit and remove are off until the selection changes again.
    dialog.search_input->setText("u");
    EXPECT_FALSE(dialog.edit_button->isEnabled());
    EXPECT_FALSE(dialog.remove_button->isEnabled());
    // On the project scope a project change refreshes.
    set_scope(dialog, "project");
    select_term(dialog, "UEBS2");
    EXPECT_TRUE(dialog.remove_button->isEnabled());
    dialog.project_combo->setCurrentIndex(2);
    EXPECT_FALSE(dialog.remove_button->isEnabled());
    EXPECT_EQ(dialog.table->rowCount(), 0);
}

TEST_F(ManagerTest, ProjectsAreCreatedRenamedAndDeleted) {
    TranslationDictionaryDialog dialog(*store, "chan-a");
    // Cancelled prompt: nothing.
    answer_prompt("Ignored", false);
    dialog._new_project();
    EXPECT_EQ(on_disk()["projects"]["chan-a"].size(), 2u);

    // Refusals show the store's message and change nothing.
    struct Refusal {
        const char* name;
        const char* message;
    };
    for (const Refusal& r : {Refusal{"serie a", "Проект/серия с таким названием уже существует."},
                             Refusal{"   ", "Название проекта/серии не может быть пустым."}}) {
        answer_prompt(r.name);
        auto shown = answer_box();
        dialog._new_project();
        ASSERT_TRUE(shown->has_value());
        EXPECT_EQ((*shown)->title, "Словарь");
        EXPECT_EQ((*shown)->text, r.message);
        EXPECT_EQ(dialog._scope(), "global");
    }

    // A new project is selected and the project scope shown; the name is cleaned by the store.
    answer_prompt("  Neue \t  Serie ");
    dialog._new_project();
    const Json projects = on_disk()["projects"]["chan-a"];
    ASSERT_EQ(projects.size(), 3u);
    EXPECT_EQ(projects[2]["name"], "Neue Serie");
    EXPECT_EQ(dialog.active_project_id, json_string(projects[2]["id"]));
    EXPECT_EQ(dialog.project_combo->currentText(), "Neue Serie");
    EXPECT_EQ(dialog._scope(), "project");
    EXPECT_EQ(dialog.table->rowCount(), 0);
    EXPECT_TRUE(dialog.add_button->isEnabled());
    // The same name in another channel profile is fine.
    TranslationDictionaryDialog other(*store, "chan-b");
    answer_prompt("Neue Serie");
    other._new_project();
    EXPECT_EQ(on_disk()["projects"]["chan-b"].size(), 2u);

    // Rename to its own name in other letter case.
    answer_next_modal<::QInputDialog>([](::QInputDialog* prompt) {
        EXPECT_EQ(prompt->textValue(), "Neue Serie");
        prompt->setTextValue("NEUE serie");
        prompt->accept();
    });
    dialog._rename_project();
    EXPECT_EQ(on_disk()["projects"]["chan-a"][2]["name"], "NEUE serie");
    EXPECT_EQ(dialog.project_combo->currentText(), "NEUE serie");

    // Delete: the question names the project; No keeps it, Yes removes it.
    set_scope(dialog, "channel");
    auto asked = answer_box(::QMessageBox::No);
    dialog._delete_project();
    ASSERT_TRUE(asked->has_value());
    EXPECT_EQ((*asked)->title, "Удалить проект / серию");
    EXPECT_EQ((*asked)->text,
              "Удалить проект/серию «NEUE serie» вместе с его правилами? Общий и канальный словари останутся.");
    EXPECT_EQ(on_disk()["projects"]["chan-a"].size(), 3u);
    select_term(dialog, "Isengard");
    answer_box(::QMessageBox::Yes);
    dialog._delete_project();
    EXPECT_EQ(on_disk()["projects"]["chan-a"].size(), 2u);
    EXPECT_EQ(dialog.active_project_id, "");
    EXPECT_FALSE(dialog.project_delete_button->isEnabled());
    // On the channel scope the table is not refreshed: the selection survives.
    EXPECT_TRUE(dialog.edit_button->isEnabled());
    EXPECT_EQ(disk_sources("channel"), (QStringList{"STRASSE", "Isengard"}));

    // A project deleted elsewhere: renaming it is refused with the store's message.
    dialog.project_combo->setCurrentIndex(1);
    store->delete_project("chan-a", "aaaaaaaaaaaa");
    answer_prompt("Whatever");
    auto refused = answer_box();
    dialog._rename_project();
    ASSERT_TRUE(refused->has_value());
    EXPECT_EQ((*refused)->text, "Проект/серия не найдены.");
}

TEST_F(ManagerTest, RulesAreAddedEditedAndRemovedOnTheirScope) {
    TranslationDictionaryDialog dialog(*store, "chan-a");
    // A duplicate after trimming and case folding, at the same scope: refused, nothing saved.
    answer_entry(rule("  uebs2 "));
    auto duplicate = answer_box();
    dialog._add_entry();
    ASSERT_TRUE(duplicate->has_value());
    EXPECT_EQ((*duplicate)->text, "Такой термин уже есть на этом уровне словаря.");
    EXPECT_EQ(disk_sources("global"), (QStringList{"Straße", "MinasTirith", "UEBS2", "Minas Tirith"}));
    // ß and ss are one term.
    answer_entry(rule("STRASSE"));
    auto twin = answer_box();
    dialog._add_entry();
    EXPECT_TRUE(twin->has_value());
    // A cancelled rule dialog changes nothing.
    answer_entry(rule("Gondor"), false);
    dialog._add_entry();
    EXPECT_EQ(disk_sources("global").size(), 4);

    // Another scope accepts the same term; the new rule is appended.
    set_scope(dialog, "channel");
    answer_entry(rule("UEBS2", "replace", "UEBS 2", "channel"));
    dialog._add_entry();
    EXPECT_EQ(disk_sources("channel"), (QStringList{"STRASSE", "Isengard", "UEBS2"}));
    EXPECT_FALSE(dialog.edit_button->isEnabled());

    // Edit keeps the position; only the case of its own term may change.
    select_term(dialog, "Isengard");
    answer_next_modal<DictionaryEntryDialog>([](DictionaryEntryDialog* shown) {
        EXPECT_EQ(shown->source_input->text(), "Isengard");
        shown->source_input->setText("ISENGARD");
        shown->buttons->button(::QDialogButtonBox::Save)->click();
    });
    dialog._edit_entry();
    EXPECT_EQ(disk_sources("channel"), (QStringList{"STRASSE", "ISENGARD", "UEBS2"}));
    select_term(dialog, "ISENGARD");
    answer_entry(rule("straße"));
    auto taken = answer_box();
    dialog._edit_entry();
    EXPECT_TRUE(taken->has_value());
    EXPECT_EQ(disk_sources("channel"), (QStringList{"STRASSE", "ISENGARD", "UEBS2"}));

    // Remove asks with the term; No keeps the rule, Yes removes it.
    select_term(dialog, "UEBS2");
    auto asked = answer_box(::QMessageBox::No);
    dialog._remove_entry();
    ASSERT_TRUE(asked->has_value());
    EXPECT_EQ((*asked)->title, "Удалить термин");
    EXPECT_EQ((*asked)->text, "Удалить правило для «UEBS2»?");
    EXPECT_EQ(disk_sources("channel").size(), 3);
    select_term(dialog, "UEBS2");
    answer_box(::QMessageBox::Yes);
    dialog._remove_entry();
    EXPECT_EQ(disk_sources("channel"), (QStringList{"STRASSE", "ISENGARD"}));

    // Terms equal only after the store's normalization: the later rule takes the earlier's place.
    set_scope(dialog, "global");
    answer_entry(rule("Minas   Tirith", "keep", "", "typed with blanks"));
    dialog._add_entry();
    EXPECT_EQ(disk_sources("global"), (QStringList{"Straße", "MinasTirith", "UEBS2", "Minas Tirith"}));
    EXPECT_EQ(on_disk()["global"][3]["note"], "typed with blanks");
}

TEST_F(ManagerTest, StoreRefusalsAndAFailedWrite) {
    TranslationDictionaryDialog dialog(*store, "chan-a", "aaaaaaaaaaaa");
    set_scope(dialog, "project");
    // The project is deleted elsewhere: the save is refused and the file keeps its rules.
    store->delete_project("chan-a", "aaaaaaaaaaaa");
    const Json before = on_disk();
    auto refused = answer_box();
    EXPECT_FALSE(dialog._save_entries(Json::array({rule("X")})));
    ASSERT_TRUE(refused->has_value());
    EXPECT_EQ((*refused)->text, "Проект/серия не найдены.");
    EXPECT_EQ(on_disk(), before);

    // The file cannot be written: the warning says so with the system's text, the store keeps the
    // rule in memory, and the next successful save writes it.
    set_scope(dialog, "global");
    auto faulty = std::make_shared<testing::FaultyFileOps>();
    faulty->fail(testing::FaultyFileOps::Op::Replace, "translation_dictionary", 1, "disk full");
    {
        ScopedFileOps scoped(faulty);
        answer_entry(rule("Gondor"));
        auto failed = answer_box();
        dialog._add_entry();
        ASSERT_TRUE(failed->has_value());
        EXPECT_EQ((*failed)->title, "Словарь");
        EXPECT_TRUE((*failed)->text.startsWith("Не удалось записать файл словаря."));
        EXPECT_TRUE((*failed)->text.contains("disk full"));
    }
    EXPECT_FALSE(disk_sources("global").contains("Gondor"));
    EXPECT_TRUE(terms(dialog).contains("Gondor"));
    answer_entry(rule("Rohan"));
    dialog._add_entry();
    EXPECT_EQ(disk_sources("global"), (QStringList{"Straße", "MinasTirith", "UEBS2", "Minas Tirith", "Gondor", "Rohan"}));
}

// The rule column is sized to its contents through a delegate that measures each label once: its
// width stays what Qt's own delegate measures, for both kinds' labels, in each interface language and
// after every refresh.
TEST_F(ManagerTest, TheRuleColumnFitsItsLabelsAsQtMeasuresThem) {
    TranslationDictionaryDialog dialog(*store, "chan-a", "aaaaaaaaaaaa");
    dialog.resize(900, 600);
    dialog.show();
    const auto qt_width = [&dialog] {
        ::QTableWidget& table = *dialog.table;
        QAbstractItemDelegate* ours = table.itemDelegate();
        ::QStyledItemDelegate plain;
        table.setItemDelegate(&plain);
        // Through the base class, where the measure is public.
        const int width = std::max(static_cast<const ::QAbstractItemView&>(table).sizeHintForColumn(1),
                                   table.horizontalHeader()->sectionSizeHint(1));
        table.setItemDelegate(ours);
        return width;
    };
    const auto shown_width = [&dialog] {
        QCoreApplication::processEvents();
        return dialog.table->horizontalHeader()->sectionSize(1);
    };
    QStringList kinds;
    for (const auto& [term, row] : rows(dialog)) kinds << row.cells[1];
    kinds.removeDuplicates();
    ASSERT_EQ(kinds.size(), 2);
    EXPECT_EQ(shown_width(), qt_width());
    for (const char* language : {"en", "ja", "ru"}) {
        i18n::set_language(language);
        dialog.search_input->setText(QStringLiteral("a"));
        dialog.search_input->clear();
        const int width = shown_width();
        EXPECT_EQ(width, qt_width()) << language;
        // Only the replace rules: the column fits the one label that is left.
        dialog.action_filter->setCurrentIndex(dialog.action_filter->findData(QStringLiteral("replace")));
        EXPECT_EQ(shown_width(), qt_width()) << language;
        dialog.action_filter->setCurrentIndex(dialog.action_filter->findData(QStringLiteral("all")));
        EXPECT_EQ(shown_width(), width) << language;
    }
}

TEST_F(ManagerTest, EnglishAndJapaneseTexts) {
    i18n::set_language("en");
    TranslationDictionaryDialog dialog(*store, "chan-a", "aaaaaaaaaaaa");
    EXPECT_EQ(dialog.scope_combo->itemText(0), "Global dictionary — all channels");
    EXPECT_EQ(dialog.search_input->placeholderText(), "Find a term, spelling or note…");
    EXPECT_EQ(dialog.buttons->button(::QDialogButtonBox::Close)->text(), "Done");
    EXPECT_EQ(rows(dialog).at("MinasTirith").cells[1], "Correct source spelling");
    auto asked = answer_box(::QMessageBox::No);
    dialog._delete_project();
    ASSERT_TRUE(asked->has_value());
    EXPECT_EQ((*asked)->text,
              "Delete project/series “Serie A” together with its rules? Global and channel dictionaries will remain.");
    i18n::set_language("ja");
    auto japanese = answer_box(::QMessageBox::No);
    dialog._delete_project();
    ASSERT_TRUE(japanese->has_value());
    EXPECT_EQ((*japanese)->text, "プロジェクト/シリーズ「Serie A」をそのルールごと削除しますか?共通辞書とチャンネル辞書は残ります。");
}

// A project named by a word the tables translate: the list and the delete question name it as written.
TEST_F(ManagerTest, AProjectNameIsNeverTranslated) {
    const QString name = QStringLiteral("Браузер");
    const QString id = store->create_project("chan-a", name);
    i18n::set_language("en");
    TranslationDictionaryDialog dialog(*store, "chan-a", id);
    EXPECT_EQ(dialog.project_combo->currentText(), name);
    EXPECT_EQ(dialog.project_combo->itemText(0), "No project / series");
    auto asked = answer_box(::QMessageBox::No);
    dialog._delete_project();
    ASSERT_TRUE(asked->has_value());
    EXPECT_EQ((*asked)->text, "Delete project/series “" + name +
                                  "” together with its rules? Global and channel dictionaries will remain.");
    i18n::set_language("de");
    i18n::retranslate_tree(&dialog);
    EXPECT_EQ(dialog.project_combo->currentText(), name);
    EXPECT_EQ(dialog.project_combo->itemText(0), "Ohne Projekt / Serie");
}

}  // namespace
}  // namespace vorlenta
