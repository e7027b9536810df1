#pragma once
// The small modal form for one dictionary rule: the source term, the rule (keep it literally, or
// correct its source spelling), the corrected spelling and a note. It only checks the form and hands
// the rule back; the caller saves it (and the store normalizes it then).

#include "core/base/json_text.h"
#include "gui/i18n/i18n_widgets.h"

namespace vorlenta {

class DictionaryEntryDialog : public i18n::QDialog {
    Q_OBJECT
public:
    // `entry`: a rule map to edit, or null (or an empty map) for a new rule.
    explicit DictionaryEntryDialog(const Json& entry = nullptr, QWidget* parent = nullptr);

    // The rule as the form shows it: {source, action, replacement, note}, each trimmed at both ends;
    // the replacement is returned for a "keep" rule too. Read it after an Accepted exec().
    Json entry() const;

    i18n::QLineEdit* source_input = nullptr;
    i18n::QComboBox* action_combo = nullptr;
    i18n::QLineEdit* replacement_input = nullptr;
    i18n::QLineEdit* note_input = nullptr;
    i18n::QDialogButtonBox* buttons = nullptr;

    void _sync_action();
    void _accept_checked();

private:
    QString action() const;
};

}  // namespace vorlenta
