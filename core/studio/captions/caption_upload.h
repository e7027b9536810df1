#pragma once
// Putting a prepared SRT file into one subtitle language of a video and publishing it: the
// translations page is brought up, the language's row ensured, its subtitle editor opened (from the
// row's own add control, else through its details dialog's uploaded-subtitles control), the file
// checked and handed to the browser (the upload control's file chooser, a with-timing step's, else
// the page's file input), and the track published. An existing track is never replaced.
//
// Worker thread only; the chooser reaches its listener through the worker's event inbox.

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

#include "core/studio/captions/caption_publish.h"
#include "core/studio/studio_context.h"
#include "playwright/locator.h"

namespace vorlenta::studio {

inline constexpr double UPLOAD_CHOOSER_PAUSE_SECONDS = 0.35;
// Page round trips after the pause before a click is taken to have opened no chooser.
inline constexpr int UPLOAD_CHOOSER_LOOKS = 4;
inline constexpr double UPLOAD_IMPORT_PAUSE_SECONDS = 0.7;
inline constexpr const char* CAPTION_ALREADY_MESSAGE = "Субтитры уже существуют; перезапись запрещена.";

const QStringList& srt_upload_labels();
const QStringList& srt_with_timing_labels();

struct CaptionEditorOpening {
    QString status;  // "ready", "already" or "failed"
    QString message;
    std::optional<playwright::Locator> row;
};

// The language's subtitle editor open and offering its upload choice, or why not. Errors of the
// navigation, the table wait, scrolling and the clicks reach the caller.
CaptionEditorOpening open_caption_editor_for_upload(const StudioContext& context, const PagePtr& page,
                                                    const QString& translations_url, const QString& language_code,
                                                    const QString& language_name, int current = 0, int total = 0);
// Checks the file (SrtValidationError "SRT-файл не найден: …" or the parser's), presses the upload
// control and hands the file over; a runtime error when no control or no way to hand it over.
void choose_srt_file_in_editor(const StudioContext& context, const PagePtr& page, const QString& srt_path);
// ("done" | "already" | "failed" | "stopped", message). A publication Studio has not confirmed in
// time is read once more from the row (on a fresh page when needed); once Studio took the click, its
// track is looked for until CAPTION_CONFIRM_WINDOW_SECONDS after it (read_own_publish_late; a stop
// during the wait gives "stopped"), and the file is never uploaded again: without a track by then,
// ("failed", CAPTION_UPLOAD_UNCONFIRMED_MESSAGE), also for every later attempt with the same memo.
// `memo` is shared by the attempts at one language in a run (see CaptionAttemptMemo); a call
// without one keeps its own.
std::pair<QString, QString> upload_srt_to_language(const StudioContext& context, const PagePtr& page,
                                                   const QString& translations_url, const QString& language_code,
                                                   const QString& language_name, const QString& srt_path, int current = 0,
                                                   int total = 0, CaptionAttemptMemo* memo = nullptr);

}  // namespace vorlenta::studio
