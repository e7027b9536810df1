/*
 * Writes the counters to a JSON record and adds such a record back in, both driven by one table
 * that pairs each key with its member. The struct overload of add passes through to_json too, so a
 * new counter takes part only once it is in the table.
 */
#include "core/quality/quality_counters.h"

#include <array>
#include <utility>

#include "core/quality/quality_assessment.h"

namespace vorlenta::quality {

namespace {

using Member = qint64 MetadataQualityStats::*;
constexpr std::array<std::pair<const char*, Member>, 9> kCounters{{
    {"checked", &MetadataQualityStats::checked},
    {"local_rejected", &MetadataQualityStats::local_rejected},
    {"remote_audited", &MetadataQualityStats::remote_audited},
    {"remote_rejected", &MetadataQualityStats::remote_rejected},
    {"remote_second_opinions", &MetadataQualityStats::remote_second_opinions},
    {"remote_uncertain_accepted", &MetadataQualityStats::remote_uncertain_accepted},
    {"repaired", &MetadataQualityStats::repaired},
    {"blocked", &MetadataQualityStats::blocked},
    {"tm_quarantined", &MetadataQualityStats::tm_quarantined},
}};

}  // namespace

Json MetadataQualityStats::to_json() const {
    Json out = Json::object();
    for (const auto& [name, member] : kCounters) out[name] = this->*member;
    return out;
}

void MetadataQualityStats::add(const Json& counters) {
    if (!counters.is_object()) return;
    for (const auto& [name, member] : kCounters) {
        const auto found = counters.find(name);
        if (found == counters.end()) continue;
        // Fractions are truncated and decimal texts read, so 2.7 adds 2 and "3" adds 3.
        this->*member += integer_value(*found).value_or(0);
    }
}

}  // namespace vorlenta::quality
