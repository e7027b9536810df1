// The rules half of the dictionary manager: the table of the chosen scope under the search and the
// kind filter, the scope hint, the button states, and adding, editing and removing one rule.

#include <QBrush>

#include "core/base/text_utils.h"
#include "core/dictionary/dictionary_store.h"
#include "gui/dialogs/dictionary_dialog_common.h"
#include "gui/dialogs/dictionary_entry_dialog.h"
#include "gui/dialogs/dictionary_manager_dialog.h"

namespace vorlenta {

using dictionary_ui::Outcome;
using dictionary_ui::record_action;
using dictionary_ui::record_text;

namespace {

QString scope_hint_text(const QString& scope, bool has_project) {
    if (scope == QLatin1String("global")) return QStringLiteral("Эти правила работают во всех профилях каналов.");
    if (scope == QLatin1String("channel"))
        return QStringLiteral("Эти правила работают только в текущем профиле канала и перекрывают общие правила с тем "
                              "же термином.");
    return has_project ? QStringLiteral("Эти правила работают только когда выбран этот проект/серия и имеют самый "
                                        "высокий приоритет.")
                       : QStringLiteral("Сначала создайте или выберите проект/серию выше.");
}

// A rule field as text: the stored rules hold strings, read directly; anything else as record_text.
QString field_of(const Json& rule, const char* key, const QString& fallback = {}) {
    if (rule.is_object()) {
        const auto found = rule.find(key);
        if (found != rule.end() && found->is_string()) {
            const std::string& text = found->get_ref<const std::string&>();
            return text.empty() ? fallback : QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        }
    }
    return record_text(rule, key, fallback);
}

QString source_key(const Json& rule) {
    return dictionary_ui::fold(record_text(rule, "source"));
}

}  // namespace

bool TranslationDictionaryDialog::scope_editable() const {
    return _scope() != QLatin1String("project") || !active_project_id.isEmpty();
}

void TranslationDictionaryDialog::_refresh_table(int) {
    const QString scope = _scope();
    scope_hint->setText(scope_hint_text(scope, !active_project_id.isEmpty()));
    const Json entries = _current_entries();
    const QString query = search_input ? dictionary_ui::fold(strip(search_input->text())) : QString();
    QString wanted = action_filter ? action_filter->currentData().toString() : QString();
    if (wanted.isEmpty()) wanted = QStringLiteral("all");
    const bool every_kind = wanted == QLatin1String("all");

    struct Shown {
        QString source;
        QString key;
        QString replacement;
        QString note;
        QString action;
    };
    std::vector<Shown> shown;
    shown.reserve(entries.size());
    for (const Json& rule : entries) {
        Shown row{field_of(rule, "source"), {}, field_of(rule, "replacement"), field_of(rule, "note"),
                  field_of(rule, "action", QStringLiteral("keep"))};
        if (!every_kind && row.action != wanted) continue;
        // Full case folding maps code point by code point, so the folded search text is the folded
        // term, a space, the folded replacement, a space and the folded note.
        row.key = dictionary_ui::fold(row.source);
        if (!query.isEmpty()) {
            const QString haystack = row.key + u' ' + dictionary_ui::fold(row.replacement + u' ' + row.note);
            if (!haystack.contains(query)) continue;
        }
        shown.push_back(std::move(row));
    }

    table->setSortingEnabled(false);
    table->setUpdatesEnabled(false);
    table->setRowCount(static_cast<int>(shown.size()));
    const QBrush keep_bg(dictionary_ui::KEEP_BG);
    const QBrush replace_bg(dictionary_ui::REPLACE_BG);
    const QString keep_label = i18n::tr(dictionary_ui::KEEP_RULE_LABEL);
    const QString replace_label = i18n::tr(dictionary_ui::REPLACE_RULE_LABEL);
    for (int r = 0; r < static_cast<int>(shown.size()); ++r) {
        const Shown& row = shown[static_cast<std::size_t>(r)];
        const bool keep = row.action == QLatin1String("keep");
        const QString texts[4] = {row.source, keep ? keep_label : replace_label,
                                  row.action == QLatin1String("replace") ? row.replacement : row.source, row.note};
        const QVariant key(row.key);
        for (int column = 0; column < 4; ++column) {
            table->setItem(r, column,
                           new dictionary_ui::RuleCell(texts[column], key, keep ? keep_bg : replace_bg, column == 1));
        }
    }
    table->setSortingEnabled(true);
    table->setUpdatesEnabled(true);

    add_button->setEnabled(scope_editable());
    edit_button->setEnabled(false);
    remove_button->setEnabled(false);
}

void TranslationDictionaryDialog::_refresh_selection_buttons() {
    const bool selected = scope_editable() && !_selected_source_key().isEmpty();
    edit_button->setEnabled(selected);
    remove_button->setEnabled(selected);
}

QString TranslationDictionaryDialog::_selected_source_key() const {
    const int row = table->currentRow();
    if (row < 0) return {};
    const ::QTableWidgetItem* item = table->item(row, 0);
    return item ? item->data(Qt::UserRole).toString() : QString();
}

int TranslationDictionaryDialog::find_rule(const Json& entries, const QString& key) {
    if (key.isEmpty()) return -1;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (source_key(entries[i]) == key) return static_cast<int>(i);
    }
    return -1;
}

bool TranslationDictionaryDialog::has_duplicate(const Json& entries, const QString& source, int skip) {
    const QString key = casefold(source);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (static_cast<int>(i) != skip && source_key(entries[i]) == key) return true;
    }
    return false;
}

bool TranslationDictionaryDialog::_save_entries(const Json& entries) {
    const QString scope = _scope();
    const Outcome outcome = dictionary_ui::run_dictionary_operation(
        this, [&] { store.set_entries(scope, profile_id, entries, active_project_id); });
    // A refusal changed nothing. After a failed write the store holds the new rules in memory (and
    // writes them with its next save), so the table shows them.
    if (outcome != Outcome::Refused) _refresh_table();
    return outcome == Outcome::Done;
}

void TranslationDictionaryDialog::_add_entry() {
    DictionaryEntryDialog dialog(nullptr, this);
    if (dialog.exec() != ::QDialog::Accepted) return;
    Json entries = _current_entries();
    const Json rule = dialog.entry();
    if (has_duplicate(entries, record_text(rule, "source"))) {
        dictionary_ui::warn_dictionary(this, QStringLiteral("Такой термин уже есть на этом уровне словаря."));
        return;
    }
    entries.push_back(rule);
    _save_entries(entries);
}

void TranslationDictionaryDialog::_edit_entry() {
    Json entries = _current_entries();
    const int position = find_rule(entries, _selected_source_key());
    if (position < 0) return;
    DictionaryEntryDialog dialog(entries[static_cast<std::size_t>(position)], this);
    if (dialog.exec() != ::QDialog::Accepted) return;
    const Json rule = dialog.entry();
    if (has_duplicate(entries, record_text(rule, "source"), position)) {
        dictionary_ui::warn_dictionary(this, QStringLiteral("Такой термин уже есть на этом уровне словаря."));
        return;
    }
    entries[static_cast<std::size_t>(position)] = rule;
    _save_entries(entries);
}

void TranslationDictionaryDialog::_remove_entry() {
    Json entries = _current_entries();
    const int position = find_rule(entries, _selected_source_key());
    if (position < 0) return;
    const QString source = record_text(entries[static_cast<std::size_t>(position)], "source");
    const auto answer = i18n::QMessageBox::question(this, QStringLiteral("Удалить термин"),
                                                    QStringLiteral("Удалить правило для «") + source + QStringLiteral("»?"));
    if (answer != ::QMessageBox::Yes) return;
    entries.erase(entries.begin() + position);
    _save_entries(entries);
}

}  // namespace vorlenta
