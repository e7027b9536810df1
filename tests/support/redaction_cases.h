#pragma once
// Table rows for the redaction's tests: a text and what masking makes of it, checked whole and
// window by window, as text and as a capture's JSON.

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <vector>

#include "core/base/json_text.h"
#include "core/diagnostics/diagnostics_redaction.h"

namespace vorlenta::testing {

// A text written as UTF-32, for characters that are awkward to type.
inline QString u(const char32_t* text) {
    return QString::fromUcs4(text);
}

struct Case {
    const char* what;
    QString in;
    QString out;
};

inline void expect_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(redact_sensitive_text(c.in).toStdString(), c.out.toStdString()) << c.what;
    }
}

// The output of masking `text` window by window, with windows of every small size.
inline void expect_same_in_windows(const QString& text, bool json, const QString& expected, const char* what) {
    for (qsizetype window = 1; window <= 24; window += 5) {
        RedactionStreamOptions options;
        options.json_members = json;
        options.window = window;
        options.lookahead = window % 3;
        QString out;
        RedactionStream stream([&](QStringView piece) { out += piece; }, options);
        for (qsizetype at = 0; at < text.size(); at += 3) stream.add(QStringView(text).mid(at, 3));
        stream.finish();
        EXPECT_EQ(out.toStdString(), expected.toStdString()) << what << ", window " << window;
    }
}

// Text rows go through redact_sensitive_text, capture rows through redact_sensitive_json_text (and
// must stay JSON); both whole and window by window.
inline void expect_text_and_capture_cases(const std::vector<Case>& text, const std::vector<Case>& capture) {
    for (const Case& c : text) {
        EXPECT_EQ(redact_sensitive_text(c.in).toStdString(), c.out.toStdString()) << c.what;
        expect_same_in_windows(c.in, false, c.out, c.what);
    }
    for (const Case& c : capture) {
        ASSERT_TRUE(Json::accept(to_utf8(c.in))) << c.what;
        const QString masked = redact_sensitive_json_text(c.in);
        EXPECT_EQ(masked.toStdString(), c.out.toStdString()) << c.what;
        EXPECT_TRUE(Json::accept(to_utf8(masked))) << c.what << ": " << masked.toStdString();
        expect_same_in_windows(c.in, true, c.out, c.what);
    }
}

// Prose rows: each text comes back byte for byte, as text and inside a capture's JSON string.
inline void expect_prose_kept(const std::vector<QString>& texts) {
    for (const QString& text : texts) {
        EXPECT_EQ(redact_sensitive_text(text).toStdString(), text.toStdString());
        expect_same_in_windows(text, false, text, "prose");
        const QString capture = QString::fromStdString(Json{{"t", to_utf8(text)}}.dump());
        EXPECT_EQ(redact_sensitive_json_text(capture).toStdString(), capture.toStdString());
    }
}

// A text as the string of a capture, escaped once ({"t": text}) or twice, as a capture's own
// capture holds it ({"o": "{\"t\": text}"}); depth 0 leaves it as it is.
inline QString in_capture(const QString& text, int depth) {
    QString out = text;
    for (int level = 0; level < depth; ++level) {
        out = QString::fromStdString(Json{{level == 0 ? "t" : "o", to_utf8(out)}, {"n", level}}.dump());
    }
    return out;
}

// The output of masking `text` (as a capture when `json`) window by window, windows of `window`
// characters and a small lookahead, the text added a few characters at a time.
inline QString masked_in_windows(const QString& text, bool json, qsizetype window, qsizetype lookahead = 2) {
    RedactionStreamOptions options;
    options.json_members = json;
    options.window = window;
    options.lookahead = lookahead;
    QString out;
    RedactionStream stream([&](QStringView piece) { out += piece; }, options);
    for (qsizetype at = 0; at < text.size(); at += 3) stream.add(QStringView(text).mid(at, 3));
    stream.finish();
    return out;
}

// A text that holds a secret value, and what the row shows.
struct Secret {
    const char* what;
    QString text;
    QString value;
};

// Each text, as text and as a capture's string escaped once and twice, keeps no trace of its secret
// value, and comes out the same window by window (a window's end inside the secret too).
inline void expect_masked_in_every_layer(const std::vector<Secret>& rows) {
    for (const Secret& row : rows) {
        for (int depth = 0; depth <= 2; ++depth) {
            const QString input = in_capture(row.text, depth);
            const bool json = depth > 0;
            const QString masked = json ? redact_sensitive_json_text(input) : redact_sensitive_text(input);
            EXPECT_FALSE(masked.contains(row.value)) << row.what << ", depth " << depth << ": " << masked.toStdString();
            if (json) {
                EXPECT_TRUE(Json::accept(to_utf8(masked))) << row.what << ", depth " << depth << ": " << masked.toStdString();
            }
            const qsizetype at = std::max<qsizetype>(input.indexOf(row.value), 1);
            for (const qsizetype window : {qsizetype(1), qsizetype(7), at + 1, at + row.value.size() / 2}) {
                EXPECT_EQ(masked_in_windows(input, json, window).toStdString(), masked.toStdString())
                    << row.what << ", depth " << depth << ", window " << window;
            }
        }
    }
}

// Prose rows: each text comes back byte for byte, as text and as a capture's string escaped once and
// twice, whole and window by window.
inline void expect_prose_kept_in_every_layer(const std::vector<QString>& texts) {
    for (const QString& text : texts) {
        for (int depth = 0; depth <= 2; ++depth) {
            const QString input = in_capture(text, depth);
            const bool json = depth > 0;
            EXPECT_EQ((json ? redact_sensitive_json_text(input) : redact_sensitive_text(input)).toStdString(), input.toStdString());
            for (const qsizetype window : {1, 5, 11}) {
                EXPECT_EQ(masked_in_windows(input, json, window).toStdString(), input.toStdString()) << "window " << window;
            }
        }
    }
}

}  // namespace vorlenta::testing
