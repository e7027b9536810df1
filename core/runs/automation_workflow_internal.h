#pragma once
// Shared by the files of automation_workflow: walking the buckets of a phase result.

#include "core/base/json_text.h"

namespace vorlenta::detail {

// Calls visit(code, message) for every entry of a bucket: a map's members (code, message), a list's
// elements (element, null), a single true value as one code; a false value has no entries.
template <typename Visit>
void for_each_bucket_entry(const Json& bucket, Visit&& visit) {
    static const Json no_message;
    if (bucket.is_object()) {
        for (auto it = bucket.begin(); it != bucket.end(); ++it) visit(Json(it.key()), it.value());
    } else if (bucket.is_array()) {
        for (const Json& element : bucket) visit(element, no_message);
    } else if (!bucket.is_null() && !(bucket.is_boolean() && !bucket.get<bool>()) &&
               !(bucket.is_string() && bucket.get_ref<const std::string&>().empty()) &&
               !(bucket.is_number() && bucket.get<double>() == 0.0)) {
        visit(bucket, no_message);
    }
}

}  // namespace vorlenta::detail
