#pragma once
// One recorded provider request: its model and token counts (Claude events also name the provider and
// carry the cache counts). Provider clients emit it on their own threads; the main window books it on
// the GUI thread, so the record travels through queued signals.

#include <QMetaType>

#include "core/base/json_text.h"

namespace vorlenta {

// An ordered JSON record: {"model", "input_tokens", "output_tokens", ...} in the order the client
// wrote them.
using UsageEvent = Json;

// Registers the record under its own name for queued signals; safe to call more than once.
inline void register_usage_event_type() { qRegisterMetaType<UsageEvent>("UsageEvent"); }

}  // namespace vorlenta
