#pragma once
// What the dictionary card and the AI dictionary assistant both need of the main window; each
// extends it with its own part (DictionaryCardHost, DictionaryAssistantHost). The window's
// dictionary controller is the host. GUI thread only.

#include <QString>
#include <QVariantHash>

#include <vector>

#include "core/i18n/i18n.h"

#include "core/studio/videos/video_item.h"

class QWidget;

namespace vorlenta {

class TranslationDictionaryStore;

class DictionaryWindowHost {
public:
    virtual ~DictionaryWindowHost() = default;
    // The parent of the dialogs and message boxes.
    virtual QWidget* window() = 0;
    virtual TranslationDictionaryStore& dictionary_store() = 0;
    virtual QString active_workspace_profile_id() const = 0;
    virtual bool automation_running() const = 0;
    virtual bool video_batch_running() const = 0;
    virtual bool ui_busy() const = 0;
    virtual bool browser_authorized() const = 0;
    // In the order the user selected them; may raise.
    virtual std::vector<VideoItem> selected_videos_for_batch() const = 0;
    virtual void schedule_workspace_profile_save() = 0;
    // A user line of the window log (a Russian source).
    virtual void log(const QString& message) = 0;
    // A user line with values: a Russian template with {name} placeholders and plural forms
    // (i18n::trf), shown in the interface language. By default its Russian reading goes to log().
    virtual void log_formatted(const QString& source_template, const QVariantHash& values) {
        log(i18n::trf_for(source_template, values, QString::fromLatin1(i18n::SOURCE_LANGUAGE)));
    }
};

}  // namespace vorlenta
