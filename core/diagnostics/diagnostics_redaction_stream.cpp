// Masking a long text window by window, with the same output as masking it whole.
//
// A window is masked whole, with a record of every match of every pass. A prefix of it is handed
// on when it ends at a position that (1) follows white space, (2) lies inside no match of any pass,
// (3) has no candidate before it whose examination ran into the window's end, and (4) leaves two
// runs of white space between other characters after it, in the text before the passes and after
// the text rules' masks, so that no short candidate that began before it can still be running
// (a second guard beside (3)). Everything before such a position was decided exactly as in the
// whole text, and the next window starts there in the same state as the whole text's scan. The
// text rules all read the window itself; only the JSON member rule reads their output.

#include "core/diagnostics/diagnostics_redaction.h"

#include "core/diagnostics/diagnostics_redaction_passes.h"

#include <algorithm>

namespace vorlenta {

using namespace redaction_detail;

namespace {

// Where input position `pos` lies in the output of all passes.
qsizetype map_all(const PassRun& run, qsizetype pos) {
    pos = map_through(run.together, pos);
    return run.json_members ? map_through(run.json, pos) : pos;
}

// Whether a cut at input position `pos` ends no match and no open candidate of a text pass.
bool clean_in(const std::vector<PassRecord>& records, qsizetype pos) {
    return std::all_of(records.begin(), records.end(),
                       [&](const PassRecord& record) { return record.open_from >= pos && !inside_match(record, pos); });
}

}  // namespace

RedactionStream::RedactionStream(Sink sink, RedactionStreamOptions options)
    : sink_(std::move(sink)), options_(options), threshold_(options.window + options.lookahead) {}

void RedactionStream::add(QStringView piece) {
    pending_.append(piece);
    while (pending_.size() >= threshold_) {
        if (hand_on_settled_part()) {
            threshold_ = options_.window + options_.lookahead;
        } else {
            threshold_ *= 2;  // a match or a candidate crosses every cut: wait for more text
        }
    }
}

bool RedactionStream::hand_on_settled_part() {
    std::vector<PassRecord> records;
    PassRun run;
    run.json_members = options_.json_members;
    run.records = &records;
    run.final_part_only = true;
    run.scratch = scratch_;
    const QString out = run_passes(pending_, run);
    const qsizetype n = pending_.size();
    const qsizetype input_settled = settled_from(pending_);
    const qsizetype text_pass_settled = settled_from(QStringView(run.before_json).first(run.before_json_size));
    const auto* p = reinterpret_cast<const char16_t*>(pending_.utf16());
    const qsizetype last = std::min(n - options_.lookahead, input_settled);
    for (qsizetype b = std::max<qsizetype>({options_.window, output_start_, 1}); b <= last; ++b) {
        if (!is_space_unit(p[b - 1]) || !clean_in(records, b)) continue;
        qsizetype pos = map_through(run.together, b);
        if (pos > text_pass_settled) continue;
        if (run.json_members) {
            if (run.json.open_from < pos || inside_match(run.json, pos)) continue;
            pos = map_through(run.json, pos);
        }
        const qsizetype begin = output_start_ > 0 ? map_all(run, output_start_) : 0;
        if (pos > begin) sink_(QStringView(out).mid(begin, pos - begin));
        pending_.remove(0, b);
        output_start_ = 0;
        return true;
    }
    return false;
}

void RedactionStream::finish() {
    if (pending_.isEmpty()) return;
    std::vector<PassRecord> records;
    PassRun run;
    run.json_members = options_.json_members;
    run.records = output_start_ > 0 ? &records : nullptr;
    run.scratch = scratch_;
    const QString out = run_passes(pending_, run);
    const qsizetype begin = output_start_ > 0 ? map_all(run, std::min(output_start_, pending_.size())) : 0;
    if (begin < out.size()) sink_(QStringView(out).mid(begin));
    pending_.clear();
    output_start_ = 0;
}

}  // namespace vorlenta
