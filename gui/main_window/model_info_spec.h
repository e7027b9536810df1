#pragma once
// What the help of a model row names: the route slot, settings key and default model that serve one
// stage or role. The keys area answers it for the stages, the routing area for the smart-routing
// roles; the routing's help texts read it.

#include <QString>

#include "core/runs/model_routes.h"

namespace vorlenta {

// The route slot, settings key and default model that serve one stage or role.
struct ModelInfoSpec {
    ModelRoute route;
    QString setting_key;
    QString default_model;
    friend bool operator==(const ModelInfoSpec&, const ModelInfoSpec&) = default;
};

}  // namespace vorlenta
