// Cutting texts into literal pieces and segments, flattening translated segments, rebuilding, and
// the invariant-literal test.

#include "openai_test_fixture.h"

using namespace vorlenta;
using namespace vorlenta::openai;
using namespace vorlenta::testing;

namespace {

// A compact picture of the pieces: literals in brackets, segments as <index:text>.
QString picture(const SegmentedText& cut) {
    QString out;
    for (const TextPiece& piece : cut.pieces) {
        if (piece.is_literal()) {
            QString text = piece.text;
            text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
            out += QLatin1Char('[') + text + QLatin1Char(']');
        } else {
            out += QStringLiteral("<%1:%2>").arg(piece.index).arg(cut.segments.at(piece.index));
        }
    }
    return out;
}

TEST(OpenAISegments, CutsTextsIntoLiteralsAndSegments) {
    LogCapture logs(QStringLiteral("vorlenta_core.openai"));
    struct Case {
        QString text;
        QString pieces;
    };
    const Case cases[] = {
        {"", ""},
        {"Hello world", "<0:Hello world>"},
        {"  word  ", "[  ]<0:word>[  ]"},
        {"2024 — 12:30, $5", "[2024 — 12:30, $5]"},
        {"4K", "<0:4K>"},
        {"First\n\nSecond", "<0:First>[\\n][\\n]<1:Second>"},
        {"First\r\n\r\nSecond\rThird", "<0:First>[\\n][\\n]<1:Second>[\\n]<2:Third>"},
        {"Watch https://example.com/a?b=1 today", "<0:Watch>[ https://example.com/a?b=1 ]<1:today>"},
        {"#travel", "[#travel]"},
        {"Great trip 🚂", "<0:Great trip>[ 🚂]"},
        {"Same phrase\nSame phrase", "<0:Same phrase>[\\n]<1:Same phrase>"},
        {QStringLiteral("Left\u2028right"), QStringLiteral("<0:Left\u2028><1:right>")},
        {QStringLiteral("a\u000Bb\u000Cc\u001Cd\u0085e\u2029f"),
         QStringLiteral("<0:a\u000B><1:b\u000C><2:c\u001C><3:d\u0085><4:e\u2029><5:f>")},
        {QStringLiteral("\u00A0word\u00A0"), QStringLiteral("<0:\u00A0word\u00A0>")},  // only spaces and tabs are blanks
        {"\t-- 漢字 --", "[\t]<0:-- 漢字 -->"},
        {"end\n", "<0:end>[\\n]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const SegmentedText cut = _natural_language_pieces(c.text);
        EXPECT_EQ(picture(cut), c.pieces);
        // Left as they are, the segments rebuild the text exactly, with LF line ends.
        EXPECT_EQ(_rebuild_from_segments(c.text, cut.pieces, cut.segments), normalize_line_ends(c.text));
    }
    EXPECT_TRUE(logs->with_prefix("OPENAI SEGMENT NEWLINES NORMALIZED").isEmpty());
}

TEST(OpenAISegments, FlatteningAndRebuilding) {
    LogCapture logs(QStringLiteral("vorlenta_core.openai"));
    EXPECT_EQ(_single_line_translation_segment(QStringLiteral("one line"), QStringLiteral("de:title")), "one line");
    EXPECT_EQ(_single_line_translation_segment(QStringLiteral("two \n\n words"), QStringLiteral("de:title")), "two words");
    EXPECT_EQ(_single_line_translation_segment(QStringLiteral("ends\n")), "ends ");
    EXPECT_EQ(_single_line_translation_segment(QStringLiteral("lone\rcr\r\nand")), "lone cr and");
    EXPECT_EQ(logs->messages(LogLevel::Warning, "OPENAI SEGMENT NEWLINES NORMALIZED"),
              (QStringList{"OPENAI SEGMENT NEWLINES NORMALIZED | context=de:title | invented_newlines=2",
                           "OPENAI SEGMENT NEWLINES NORMALIZED | context=unspecified | invented_newlines=1",
                           "OPENAI SEGMENT NEWLINES NORMALIZED | context=unspecified | invented_newlines=2"}));

    const QString source = QStringLiteral("Hello world\nSee https://x.example\r\nBye");
    const SegmentedText cut = _natural_language_pieces(source);
    ASSERT_EQ(cut.segments, (QStringList{"Hello world", "See", "Bye"}));
    EXPECT_EQ(_rebuild_from_segments(source, cut.pieces, {"Hallo\nWelt", "Siehe", "Tschüss"}, "de:youtube_description"),
              QStringLiteral("Hallo Welt\nSiehe https://x.example\nTschüss"));
    // Pieces of another text with another line structure are refused.
    EXPECT_EQ(expect_error<OpenAITranslationError>([&] {
                  _rebuild_from_segments(QStringLiteral("one line"), cut.pieces, cut.segments);
              }).message(),
              QStringLiteral("Не удалось безопасно восстановить исходную структуру переносов строк."));
    EXPECT_EQ(_rebuild_from_segments({}, {}, {}), "");
}

TEST(OpenAISegments, InvariantLiteralTest) {
    struct Case {
        const char* term;
        const char* category;
        bool invariant;
    };
    const Case cases[] = {
        {"NASA", "acronym_or_code", true},
        {"H264", "acronym_or_code", true},
        {"X²", "acronym_or_code", true},  // a superscript digit counts
        {"Minas Tirith", "acronym_or_code", false},
        {"Minas Tirith", "brand_or_product", false},
        {"Minas Tirith", "handle_or_username", false},
        {"iPhone", "brand_or_product", true},
        {"iPhone", "acronym_or_code", false},
        {"john.doe", "handle_or_username", true},
        {"john doe", "handle_or_username", false},
        {"@john doe", "handle_or_username", true},
        {"ABCDEF", "acronym_or_code", false},
        {"ABCDEF", "brand_or_product", false},
        {"NASA", "  ACRONYM_OR_CODE ", true},
        {"NASA", "source_spelling_variant", false},
        {"foo_bar", "acronym_or_code", true},
        {"C++", "acronym_or_code", true},
        {"", "acronym_or_code", false},
        {"   ", "brand_or_product", false},
        {"NEWSletter", "brand_or_product", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " / " + c.category);
        EXPECT_EQ(_looks_like_strong_invariant_literal(QString::fromUtf8(c.term), QString::fromUtf8(c.category)), c.invariant);
    }
}

}  // namespace
