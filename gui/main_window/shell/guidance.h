#pragma once
// The guided four-step mode: one rule reads the window's state and decides the active step, the guide
// card's texts and the widget to use next; the sticky footer repeats that action. The rule itself is
// pure (evaluate_guidance) so that its rows can be checked one by one; the window methods that gather
// its inputs and apply its answer are defined in guidance.cpp.

#include <QString>
#include <QVariant>

#include <optional>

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

// The first row of the rule that holds. Rows 10a to 12 run after the step bar was put on step 2, so
// their step is 2 (row 11: 3).
GuidanceDecision evaluate_guidance(const GuidanceInputs& in);

}  // namespace vorlenta
