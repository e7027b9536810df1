#pragma once
// Stand-ins for the translation functions the translators are handed.

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <functional>

#include "core/translation/translation_engine.h"

namespace vorlenta::testing {

// A translation function that records the texts it is sent and answers through `answer`
// (upper case by default). When `source` / `target` are set, every call must ask for them.
struct RecordingTranslator {
    std::function<QString(const QString&)> answer = [](const QString& text) { return text.toUpper(); };
    QString source;
    QString target;
    QStringList calls;

    TranslateFunction function() {
        return [this](const QString& text, const QString& asked_source, const QString& asked_target) {
            if (!source.isEmpty()) {
                EXPECT_EQ(asked_source, source);
            }
            if (!target.isEmpty()) {
                EXPECT_EQ(asked_target, target);
            }
            calls.append(text);
            return answer(text);
        };
    }
};

}  // namespace vorlenta::testing
