#pragma once

#include <cerrno>

namespace tvr {

// Repeats a system call that a signal interrupted.
template <typename Call>
auto retryOnEintr(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

}  // namespace tvr
