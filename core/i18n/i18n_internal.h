#pragma once
// Shared state of the localization module (core/i18n/ only).

#include <QDateTime>
#include <QHash>
#include <QSet>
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
    // The meta of each table file read while the languages were discovered, with the size and time of
    // the file read: the language chooser and the flags take it while the file is still that file,
    // without reading and parsing every table whole at the start.
    struct DiscoveredMeta {
        qint64 size = -1;
        QDateTime modified;
        Json meta;
    };
    QHash<QString, DiscoveredMeta> discovered_metas;
    QHash<QString, std::shared_ptr<InlineCatalog>> inline_cache;
    // The languages whose table file is there but could not be read: their texts show in Russian.
    QSet<QString> unreadable_tables;
};

// The process-wide state (GUI thread).
State& state();

// The text form of a JSON value, as the table readers use it.
QString json_text_form(const Json& value);

// A translation that may be shown for `source`: not empty, and not blank unless the source is.
bool usable_translation(const QString& source, const QString& translation);

}  // namespace vorlenta::i18n::detail
