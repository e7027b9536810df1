#pragma once
// The words with which a run files a language whose publication was clicked but whose row did not
// show the texts yet: the service browser was closed, or the user stopped the run, before Studio
// confirmed it. Such a language is not an error; its row is read once more later.

#include <QString>

#include "core/browser/browser_worker.h"

namespace vorlenta {

// What a run records and shows for a language whose row did not show the texts yet when the user
// stopped the run: the window reads the row once the run has ended.
inline const QString STOP_UNCONFIRMED_TEXT = QStringLiteral(
    "Запуск остановлен до того, как Studio подтвердила публикацию; строка языка будет прочитана ещё раз.");

// Whether a language's recorded text files it as not confirmed: the browser's close
// (browser::BROWSER_GONE_UNCONFIRMED_TEXT) or the user's stop came between the click and the row.
inline bool is_unconfirmed_publication_text(const QString& text) {
    return text == browser::BROWSER_GONE_UNCONFIRMED_TEXT || text == STOP_UNCONFIRMED_TEXT;
}

}  // namespace vorlenta
