#pragma once

#include <string>

namespace tvr {

// The C library's description of an error number ("No such file or
// directory"). Safe to call from any thread, unlike strerror.
std::string systemErrorText(int error);

}  // namespace tvr
