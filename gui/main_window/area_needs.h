#pragma once
// Asking an area's need: what one area needs of another is a std::function the window fills. One the
// window left unset answers empty (a default value) or does nothing.

#include <functional>
#include <utility>

namespace vorlenta {

template <typename R, typename... Params, typename... Args>
R ask(const std::function<R(Params...)>& need, Args&&... args) {
    if (!need) return R();
    return need(std::forward<Args>(args)...);
}

}  // namespace vorlenta
