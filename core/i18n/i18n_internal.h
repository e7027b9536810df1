#pragma once
// Shared state of the localization module (core/i18n/ only).

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

#include "core/i18n/i18n.h"

namespace vorlenta::i18n::detail {

struct State {
    QString locales_dir;
    QString flags_dir;
    QStringList supported{QStringLiteral("ru")};
    QString current = QStringLiteral("ru");
    QHash<QString, LocaleTablePtr> locale_cache;
    QHash<QString, std::shared_ptr<InlineCatalog>> inline_cache;
};

// The process-wide state (GUI thread).
State& state();

// Python-style truth and text form of a JSON value, as the table readers use them.
bool json_truthy(const Json& value);
QString json_text_form(const Json& value);

// A translation that may be shown for `source`: not empty, and not blank unless the source is.
bool usable_translation(const QString& source, const QString& translation);

}  // namespace vorlenta::i18n::detail
