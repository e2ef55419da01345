/*
 * Turns an error number into the C library's text, or a numbered fallback.
 */
#include "sys/system_error_text.hpp"

#include <cstring>

namespace tvr {

std::string systemErrorText(int error) {
    const char* text = ::strerrordesc_np(error);
    return text ? text : "Unknown error " + std::to_string(error);
}

}  // namespace tvr
