#pragma once
// The nine metadata quality counters of a run or of one prepared chunk: what the local checks, the
// remote language audit with its second opinion, the field repair and the quarantine did. A chunk
// keeps its own set and the run adds it to the run's set on the worker thread; the run summary
// reports them as `metadata_quality`.

#include "core/base/json_text.h"

namespace vorlenta::quality {

struct MetadataQualityStats {
    qint64 checked = 0;
    qint64 local_rejected = 0;
    qint64 remote_audited = 0;
    qint64 remote_rejected = 0;
    qint64 remote_second_opinions = 0;
    qint64 remote_uncertain_accepted = 0;
    qint64 repaired = 0;
    qint64 blocked = 0;
    qint64 tm_quarantined = 0;

    // The nine counters by name, in this order.
    Json to_json() const;
    // Adds each counter of a record (a missing, empty or unreadable value counts 0).
    void add(const Json& counters);
    void add(const MetadataQualityStats& other) { add(other.to_json()); }

    friend bool operator==(const MetadataQualityStats&, const MetadataQualityStats&) = default;
};

}  // namespace vorlenta::quality
