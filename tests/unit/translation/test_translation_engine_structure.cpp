/*
 * Checks how the translator packs several text segments into one marked request, cuts the answer
 * apart again and rebuilds the original layout around the translated pieces. A recording fake
 * takes the place of the translation function, so a test can compare both the text sent and the
 * text returned. It answers in upper case unless a test sets its answer, which makes translated
 * parts easy to tell from copied ones. The later tests enter through preserve(), which finds the
 * segments and sends them in batches, while the log sink shows when the fallback path was taken.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/base/logging.h"
#include "core/translation/translation_engine.h"
#include "support/log_capture.h"
#include "support/translation_fakes.h"

using namespace vorlenta;
using vorlenta::testing::LogCapture;
using vorlenta::testing::RecordingTranslator;

namespace {

class StructureTest : public ::testing::Test {
protected:
    QStringList batch(const QStringList& segments) {
        return translator._translate_structured_batch(segments, "en", "de", fake.function());
    }
    QString preserve(const QString& text) {
        return translator._translate_preserving_structure(text, "en", "de", fake.function());
    }
    // Members are built in this order and destroyed in reverse, so the sink exists before the
    // translator and outlives it.
    LogCapture sink;
    FreeGoogleWebTranslator translator;
    RecordingTranslator fake{.source = "en", .target = "de"};
};

// ---- Structured batch exchange ----------------------------------------------------------------------------

TEST_F(StructureTest, BatchWritesMarkedEntriesAndCutsTheAnswerBack) {
    EXPECT_TRUE(batch({}).isEmpty());
    EXPECT_TRUE(fake.calls.isEmpty());

    EXPECT_EQ(batch({"first one", "second", "third"}), (QStringList{"FIRST ONE", "SECOND", "THIRD"}));
    ASSERT_EQ(fake.calls.size(), 1);
    // A marker is 864, the segment's index in three digits, then 468. Three markers of 9
    // characters, 20 characters of segments and 5 line feeds give the 52 logged below.
    EXPECT_EQ(fake.calls[0], "864000468\nfirst one\n864001468\nsecond\n864002468\nthird");
    EXPECT_EQ(sink->with_prefix("TRANSLATE STRUCTURED BATCH OK | target=de | segments=3 | chars=52").size(), 1);
}

// With one segment there is nothing to cut apart, so no marker is sent and the answer comes back
// as it is, with its line break, trailing space or emptiness. Rejecting a bad answer is left to
// the caller, as ChecksTheResult shows.
TEST_F(StructureTest, SingleSegmentGoesBareAndComesBackUnchecked) {
    fake.answer = [](const QString&) { return QStringLiteral("two\nlines "); };
    EXPECT_EQ(batch({"alone"}), QStringList{"two\nlines "});
    fake.answer = [](const QString&) { return QString(); };
    EXPECT_EQ(batch({"alone"}), QStringList{QString()});
    EXPECT_EQ(fake.calls, (QStringList{"alone", "alone"}));
}

TEST(ParseStructuredBatch, FindsMarkersTheTranslationReshaped) {
    const QStringList tokens{"864000468", "864001468"};
    struct Case {
        QString answer;
        QStringList values;
    };
    // Spaces, dots, commas, dashes and underscores between a marker's digit groups are accepted.
    // Text before the first marker is dropped, and values lose blanks at their ends but keep inner
    // line breaks. A single marker not found empties the whole result, because the values could no
    // longer be paired with their segments.
    const Case cases[] = {
        {"864000468\nEins\n864001468\nZwei", {"Eins", "Zwei"}},
        {"Vorrede 864 000 468 Eins 864.001.468\n Zwei \n", {"Eins", "Zwei"}},
        {"864,000,468 Eins 864–001–468 Zwei", {"Eins", "Zwei"}},
        {"864-000-468 Eins\nweiter\n864_001_468 Zwei", {"Eins\nweiter", "Zwei"}},
        {"2024864000468 Eins 864001468 Zwei", {}},  // a year written against the marker
        {"864000468 Eins", {}},
        {"864001468 Zwei 864000468 Eins", {}},  // reordered: the second is searched after the first
        {QString(), {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FreeGoogleWebTranslator::_parse_structured_batch(c.answer, tokens), c.values) << c.answer.toStdString();
    }
}

TEST_F(StructureTest, UnrecognisedAnswersFallBackToOneCallPerSegment) {
    struct Case {
        QString answer;
        QString expected_warning;
    };
    // In the first answer extra digits touch the first marker, so 0 of 2 are recognised. In the
    // second both markers are found, but the blank second value still makes the batch unusable.
    const Case cases[] = {
        {"1999864000468 EINS 864001468 ZWEI", "Структурная пачка распознана не полностью: 0/2"},
        {"864000468 EINS 864001468  ", "Структурная пачка распознана не полностью: 2/2"},
    };
    for (const Case& c : cases) {
        fake.calls.clear();
        // Only the batch request contains line feeds, which is how the fake tells it from the
        // single requests. The line feed added to single answers must be trimmed by the fallback.
        fake.answer = [&](const QString& text) { return text.contains(QLatin1Char('\n')) ? c.answer : text.toUpper() + "\n"; };
        EXPECT_EQ(batch({"eins", "zwei"}), (QStringList{"EINS", "ZWEI"}));
        // One failed batch call plus one call for each of the two segments.
        EXPECT_EQ(fake.calls.size(), 3);
        EXPECT_EQ(sink->with_prefix("TRANSLATE STRUCTURED BATCH FALLBACK | target=de | segments=2 | error=" + c.expected_warning)
                      .size(),
                  1);
    }
}

TEST_F(StructureTest, FallbackErrorsEndTheBatch) {
    // The batch call fails, then segment 3 of 7 comes back blank.
    int call = 0;
    // Call 1 is the batch, calls 2 and 3 translate "a" and "b", so the blank answer of call 4
    // belongs to "c", reported as 3/7.
    fake.answer = [&](const QString& text) -> QString {
        if (++call == 1) throw TranslationError(QStringLiteral("page failed"));
        return call == 4 ? QStringLiteral("  ") : text.toUpper();
    };
    try {
        batch({"a", "b", "c", "d", "e", "f", "g"});
        FAIL() << "no error";
    } catch (const TranslationError& error) {
        EXPECT_EQ(error.message(), "Браузерный перевод вернул пустой структурный блок 3/7.");
    }
    // An error of the translation function during the fallback reaches the caller unchanged.
    fake.answer = [](const QString&) -> QString { throw TranslationError(TRANSLATION_STOPPED_MESSAGE); };
    try {
        batch({"a", "b"});
        FAIL() << "no error";
    } catch (const TranslationError& error) {
        EXPECT_EQ(error.message(), TRANSLATION_STOPPED_MESSAGE);
    }
    // The first throw only became the reason for the fallback; it was the throw of the next call
    // that reached the caller. The segments=2 part keeps the earlier batch of seven out of the
    // count.
    EXPECT_EQ(sink->with_prefix("TRANSLATE STRUCTURED BATCH FALLBACK | target=de | segments=2 | error=Перевод остановлен").size(), 1);
}

// ---- Structure-preserving translation --------------------------------------------------------------------------

TEST_F(StructureTest, LayoutAndLiteralsComeBackExactly) {
    struct Case {
        const char* name;
        QString text;
        QString expected;
        int calls;
    };
    // The number of calls tells what was sent: 0 means that the text held nothing to translate.
    // Links, tags, times and emoji keep their spelling, while CR LF and lone CR come back as LF.
    const Case cases[] = {
        {"empty", QString(), QString(), 0},
        {"only literals and numbers", "https://a.b/c #tag 😀\r\n12:30 — 45%\r\n\r\n", "https://a.b/c #tag 😀\n12:30 — 45%\n\n", 0},
        {"line ends", "one\r\ntwo\rthree\n", "ONE\nTWO\nTHREE\n", 1},
        {"blank lines and edges", "  Hello world \t\n\n   \n\tBye", "  HELLO WORLD \t\n\n   \n\tBYE", 1},
        {"episode line", "  Episode 2 (final) #tag\n00:15\n", "  EPISODE 2 (FINAL) #tag\n00:15\n", 1},
        {"literal splits a sentence", "Read this https://x.y/Z and that", "READ THIS https://x.y/Z AND THAT", 1},
        {"repeated lines once", "Same line\nSame line\nOther", "SAME LINE\nSAME LINE\nOTHER", 1},
        {"emoji between words", "Love 👨‍👩‍👧 family", "LOVE 👨‍👩‍👧 FAMILY", 1},
        {"other line terminator", QStringLiteral("Hello\u2028world"), QStringLiteral("HELLO\u2028WORLD"), 1},
    };
    for (const Case& c : cases) {
        fake.calls.clear();
        EXPECT_EQ(preserve(c.text), c.expected) << c.name;
        EXPECT_EQ(fake.calls.size(), c.calls) << c.name;
    }
    fake.calls.clear();
    preserve("Read this https://x.y/Z and that\nSame\nSame");
    // The blanks around the link belong to the layout, not to the segments, and the repeated line
    // is sent once and put back in both places.
    EXPECT_EQ(fake.calls, QStringList{"864000468\nRead this\n864001468\nand that\n864002468\nSame"});
    fake.calls.clear();
    preserve(QStringLiteral("Hello\u2028world"));
    EXPECT_EQ(fake.calls, QStringList{"864000468\nHello\n864001468\nworld"});  // the separator stays out
}

TEST_F(StructureTest, BatchesHoldAtMost32SegmentsWithinTheBudget) {
    QStringList lines;
    // The 33 lines must differ, or repeats would be merged and the batch would not overflow.
    // Letters start again at i = 26, so those lines get a trailing z: i = 32 gives "line number g
    // herez".
    for (int i = 0; i < 33; ++i) lines.append(QStringLiteral("line number %1 here").arg(QChar('a' + i % 26)) + QString(i / 26, 'z'));
    EXPECT_EQ(preserve(lines.join("\n")), lines.join("\n").toUpper());
    ASSERT_EQ(fake.calls.size(), 2);
    EXPECT_EQ(fake.calls[0].count(QLatin1Char('\n')), 63);  // 32 markers and 32 segments
    EXPECT_EQ(fake.calls[1], lines.last());                  // the 33rd goes alone, unmarked

    FreeGoogleWebTranslator small({.max_chunk_chars = 700});
    fake.calls.clear();
    // Two markers, "short one" and this segment would take 30 + 690 = 720 characters, more than
    // the 700 allowed. Each segment therefore ends up alone in its batch and goes out unmarked.
    const QString long_segment = QString(690, 'w');
    small._translate_preserving_structure("short one\n" + long_segment + "\nshort two", "en", "de", fake.function());
    EXPECT_EQ(fake.calls, (QStringList{"short one", long_segment, "short two"}));
}

TEST_F(StructureTest, ChecksTheResult) {
    // A segment sent alone whose translation gains a line break.
    fake.answer = [](const QString& text) { return text.toUpper() + "\n"; };
    try {
        // The batch step passes a lone answer through unchecked, so the extra line feed is caught
        // only when the line breaks of the whole result are counted.
        preserve("Just one line");
        FAIL() << "no error";
    } catch (const TranslationError& error) {
        EXPECT_EQ(error.message(), "Структурный перевод изменил количество переносов строк.");
    }
    // A segment sent alone that comes back empty is an error, not an empty place in the text.
    fake.answer = [](const QString&) { return QStringLiteral(" "); };
    try {
        preserve("Title #tag\n");
        FAIL() << "no error";
    } catch (const TranslationError& error) {
        EXPECT_EQ(error.message(), "Браузерный перевод вернул пустой структурный блок 1/1.");
    }
    // An error of a batch ends the call: later batches are not sent.
    int calls = 0;
    fake.answer = [&](const QString&) -> QString {
        ++calls;
        throw TranslationError(QStringLiteral("page gone"));
    };
    FreeGoogleWebTranslator small({.max_chunk_chars = 700});
    EXPECT_THROW(small._translate_preserving_structure(QString(690, 'a') + "\n" + QString(690, 'b'), "en", "de", fake.function()),
                 TranslationError);
    // The two segments cannot share a batch of 700 characters. The first therefore goes alone, and
    // a lone segment has no fallback: a second call would mean a retry or a batch sent after the
    // failure.
    EXPECT_EQ(calls, 1);
}

}  // namespace
