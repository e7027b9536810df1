#pragma once
// The guided four-step mode: one rule reads the window's state and decides the active step, the guide
// card's texts and the widget to use next; the sticky footer repeats that action. The rule itself is
// pure (evaluate_guidance) so that its rows can be checked one by one; the window methods that gather
// its inputs and apply its answer are defined in guidance.cpp.

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <span>

#include "gui/main_window/guidance_facts.h"
#include "gui/main_window/guidance_target.h"

namespace vorlenta {

struct GuidanceDecision {
    QString row;                // "1", "2", "3a", ... for tests and logs
    std::optional<int> step;    // the step to mark active; none leaves the bar as it is
    GuidanceTarget target = GuidanceTarget::None;
    QString title;              // Russian source texts
    QString detail;
    // A title composed with values: its template and values (title holds its Russian reading).
    QString title_template;
    QVariantHash title_values;
    // A detail composed with values, the same way.
    QString detail_template;
    QVariantHash detail_values;
};

// The key a row needs missing besides its condition: the keys are looked up only once the rest of a
// row's condition holds.
enum class MissingKey { None, Any, Gemini, Claude };

// One row of the guide's rule: its own condition and its own decision. A decision tells its row
// only, whatever the inputs: it never tests another row's condition to tell that row instead. The
// decision leaves the row's name empty; the rule fills it from here.
struct GuidanceRow {
    const char* name;  // "1", "2", "3a", ... for tests and logs
    bool (*holds)(const GuidanceInputs&);  // none: the last row, which holds whatever the inputs
    MissingKey key;
    bool names_start_button;  // its texts name the start button as in sight or out of it
    GuidanceDecision (*decide)(const GuidanceInputs&);
};

// The rule's rows in order: the first that holds decides; the last holds always.
std::span<const GuidanceRow> guidance_rows();
// Whether the row holds, the key it needs included.
bool guidance_row_holds(const GuidanceRow& row, const GuidanceInputs& in);

// Facts that cost a look at the window, read only for a row that needs them: the keys (key_missing
// and the provider flags) and whether the start button is out of sight.
struct GuidanceLookups {
    std::function<void(GuidanceInputs&)> keys;
    std::function<bool()> start_button_out_of_view;
};

// The decision of the first row that holds, the inputs taken as given. Rows 10a to 12 run after the
// step bar was put on step 2, so their step is 2 (row 11: 3).
GuidanceDecision evaluate_guidance(const GuidanceInputs& in);
// The same, with the facts of `lookups` read into the inputs once a row needs them.
GuidanceDecision evaluate_guidance(GuidanceInputs in, const GuidanceLookups& lookups);

}  // namespace vorlenta
