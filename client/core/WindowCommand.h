#pragma once

#include "GeneralErrorHandler.h"

#include <functional>
#include <utility>

namespace nelvo {

// A window command for connect(): runs `action` and shows an error it raises with the general error text,
// so that no exception leaves a slot (Qt does not let one pass through its signal delivery). The command
// takes the signal's arguments that `action` accepts, the leading ones as connect() offers them.
template <typename Action> auto WindowCommand(Action action)
{
    return [action = std::move(action)](
               auto &&...args) -> decltype(void(std::invoke(action, std::forward<decltype(args)>(args)...))) {
        RunShowingErrors([&] { std::invoke(action, std::forward<decltype(args)>(args)...); });
    };
}

// The same for a member function of a window: WindowCommand(this, &TfrmX::btnOkClick).
template <typename Object, typename Method> auto WindowCommand(Object *object, Method method)
{
    return WindowCommand(
        [object, method](auto &&...args) -> decltype(void(std::invoke(
                                             method, object, std::forward<decltype(args)>(args)...))) {
            std::invoke(method, object, std::forward<decltype(args)>(args)...);
        });
}

} // namespace nelvo
