#pragma once
// A language a run cut short (the service browser's loss, a full disk) never began: not an error and
// not done; the next run takes it up. Its texts, its status word in the run's progress, and how a
// language filed with a run-end text is told as not reached.

#include <QString>

#include "core/base/json_text.h"

namespace vorlenta {

// What a run records and shows for a language it never began because the service browser went
// away before it.
inline const QString BROWSER_GONE_NOT_REACHED_TEXT = QStringLiteral(
    "Служебный браузер закрыт до того, как запуск дошёл до этого языка — язык не начат; следующий запуск переведёт его.");
// The same because the disk was full before it.
inline const QString DISK_FULL_NOT_REACHED_TEXT = QStringLiteral(
    "Диск заполнился до того, как запуск дошёл до этого языка — язык не начат; следующий запуск переведёт его.");
// The status word of such a language in the run's progress.
inline constexpr const char* NOT_REACHED_STATUS = "not_reached";
// What a run records and shows for a language it had begun when the service browser went away: cut
// off, neither done nor an error of the language; the next run reads its row and goes on from it.
inline const QString BROWSER_GONE_CUT_OFF_TEXT = QStringLiteral(
    "Служебный браузер закрыт или перестал отвечать, пока шла работа над этим языком, — язык прерван; следующий запуск "
    "проверит его строку и продолжит.");
// The status word of such a language in the run's progress.
inline constexpr const char* CUT_OFF_STATUS = "cut_off";

// Whether the text is one disk_full_text gives: a full disk's words for the user.
bool is_disk_full_text(const QString& text);

bool is_not_reached_message(const QString& message);
bool is_not_reached_message(const Json& message);
// The not-reached text of a language filed with a run-end text (the service browser's loss, a full
// disk), for a language the run never began; empty for any other message.
QString not_reached_text_for(const QString& filed_message);
// The cut-off text of a language filed with the service browser's loss, for a language the run had
// begun; empty for any other message.
QString cut_off_text_for(const QString& filed_message);
bool is_cut_off_message(const QString& message);
bool is_cut_off_message(const Json& message);
// How many languages of a phase result are not reached: `failed` entries with a not-reached text
// (which its error count leaves out).
int not_reached_count(const Json& result);

}  // namespace vorlenta
