#pragma once
// Inside the redaction: the rules as passes over a text, with an optional record of what each pass
// matched, which lets a long text be masked window by window (diagnostics_redaction_stream.cpp).

#include <QString>

#include <vector>

namespace vorlenta::redaction_detail {

// One match of a pass: the whole match and the part of it that became a mask, in the pass's input,
// and the mask in the pass's output.
struct Replacement {
    qsizetype match_start = 0;
    qsizetype match_end = 0;
    qsizetype from = 0;
    qsizetype to = 0;
    qsizetype out_from = 0;
    qsizetype out_to = 0;
};

struct PassRecord {
    std::vector<Replacement> replacements;  // in text order, not overlapping
    // The earliest start of a candidate whose examination ran into the end of the text: with more
    // text it might have matched, or matched further. The length of the text when there is none.
    qsizetype open_from = 0;
};

// The text rules run first, in their order; the JSON member rule, when asked, runs last.
inline constexpr int TEXT_PASS_COUNT = 6;

// Runs the passes over `text` and returns the output. With `records`, it holds one record per pass
// afterwards; with `before_json`, the text as the JSON member rule got it. With `scratch`, the
// passes write into those two strings (whose capacity is kept from call to call) instead of new
// ones; the caller lets go of the results before it passes the same scratch again.
QString run_passes(const QString& text, bool json_members, std::vector<PassRecord>* records = nullptr,
                   QString* before_json = nullptr, QString* scratch = nullptr);

// Where position `pos` of a pass's input lies in its output: a position inside a mask goes to the
// mask's start.
qsizetype map_through(const PassRecord& record, qsizetype pos);

// Whether a match of the pass holds `pos` strictly inside it.
bool inside_match(const PassRecord& record, qsizetype pos);

// The largest position from which the rest of the text holds a line break and two runs of white
// space between other characters (-1 when there is none). A candidate of the text rules that began
// earlier can then no longer be running at the end of the text.
qsizetype settled_from(QStringView text);

bool is_space_unit(char16_t c);

}  // namespace vorlenta::redaction_detail
