#pragma once
// What one area needs of another is a Need: a std::function the window fills, with the name it is
// declared under. Asking one the window left unset (ask) answers empty (a default value) or does
// nothing, and tells the unset-need handler: none in the program, a failure of the asking test in
// the tests. Every need alive can be looked up by where it lies, so that a test can list the needs of
// an area that the window left unfilled.

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

namespace vorlenta {

class NeedBase {
public:
    explicit NeedBase(const char* name);
    // A copy is a need of its own under the same name.
    NeedBase(const NeedBase& other);
    // What a need answers is assigned; its name and place stay.
    NeedBase& operator=(const NeedBase&) { return *this; }
    virtual ~NeedBase();

    const char* name() const { return name_; }
    virtual bool filled() const = 0;

    // The needs alive that lie in the `size` bytes from `begin` (the needs of one area), in the
    // order they are declared.
    static std::vector<const NeedBase*> needs_within(const void* begin, std::size_t size);

private:
    const char* name_;
};

template <typename Signature>
class Need;

template <typename R, typename... Params>
class Need<R(Params...)> final : public NeedBase, public std::function<R(Params...)> {
public:
    using Function = std::function<R(Params...)>;

    explicit Need(const char* name) : NeedBase(name) {}
    Need(const Need&) = default;
    Need& operator=(const Need& other) {
        Function::operator=(static_cast<const Function&>(other));
        return *this;
    }
    template <typename F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, Need> && std::is_assignable_v<Function&, F>)
    Need& operator=(F&& answer) {
        Function::operator=(std::forward<F>(answer));
        return *this;
    }

    bool filled() const override { return static_cast<bool>(static_cast<const Function&>(*this)); }
};

// Called with the need's name whenever an unset need is asked; null (the program's) does nothing.
using UnsetNeedHandler = void (*)(const char* need_name);
void set_unset_need_handler(UnsetNeedHandler handler);
void tell_unset_need(const char* need_name);

template <typename R, typename... Params, typename... Args>
R ask(const Need<R(Params...)>& need, Args&&... args) {
    if (!need) {
        tell_unset_need(need.name());
        return R();
    }
    return need(std::forward<Args>(args)...);
}

template <typename R, typename... Params, typename... Args>
R ask(const std::function<R(Params...)>& need, Args&&... args) {
    if (!need) {
        tell_unset_need("(unnamed)");
        return R();
    }
    return need(std::forward<Args>(args)...);
}

}  // namespace vorlenta
