#pragma once
// The engine's outcome type: a value, or an error message for the caller to show.
// Public operations return it and never throw; decoders inside the engine throw
// FormatError, which the public layer turns into an error Result.
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace jet {

// A file that does not follow the format (or is damaged). Internal: caught at the API.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Error {
    std::string message;
};

template <class T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    Result(Error error) : error_(std::move(error.message)) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }

    T& value() & { return *value_; }
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }

    // Empty when ok().
    const std::string& error() const { return error_; }

private:
    std::optional<T> value_;
    std::string error_;
};

template <class T>
struct AsResult {
    using type = Result<T>;
};
template <class T>
struct AsResult<Result<T>> {
    using type = Result<T>;
};

// Runs body (returning T or Result<T>) and turns a FormatError, or running out of
// memory on a damaged length, into an error Result.
template <class F>
auto guarded(F&& body) -> typename AsResult<decltype(body())>::type
{
    try {
        return body();
    } catch (const FormatError& e) {
        return Error{e.what()};
    } catch (const std::bad_alloc&) {
        return Error{"out of memory"};
    }
}

} // namespace jet
