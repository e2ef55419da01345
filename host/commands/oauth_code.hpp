#pragma once
// Finding the authorisation code in the request a browser sends to the
// OAuth loopback listener.

#include <optional>
#include <string>
#include <string_view>

namespace tvr {

// The decoded value of the first "code=" parameter of the request target's
// query, or nothing when the request has none. `request` is valid UTF-8.
std::optional<std::string> findOAuthCode(std::string_view request);

// Form decoding of one parameter value: "+" is a space, "%XX" (either case)
// the byte XX; a "%" without two hex digits after it stays as it is. Bytes of
// 0x80 and above come out as the characters with the same numbers.
std::string decodeOAuthParameter(std::string_view value);

}  // namespace tvr
