#pragma once
// A command's outcome: a value, or the error sentence the page will see.
// Errors are values everywhere in the host; nothing is thrown across modules.

#include <concepts>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace tvr {

struct Error {
    std::string message;
};

template <typename T>
class [[nodiscard]] Result {
public:
    // A success is built only from a value of exactly T, never converted from
    // another one: a text meant as an error (`return {"message"};`, or a
    // string that lost its fail()) must not compile into a success.
    template <typename U>
        requires std::same_as<std::remove_cvref_t<U>, T>
    Result(U&& value) : state_(std::forward<U>(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    T& value() { return std::get<T>(state_); }
    const T& value() const { return std::get<T>(state_); }
    const std::string& error() const { return std::get<Error>(state_).message; }

private:
    std::variant<T, Error> state_;
};

inline Error fail(std::string message) { return Error{std::move(message)}; }

}  // namespace tvr
