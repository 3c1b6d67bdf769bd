#pragma once
// The outcome of an operation that can fail: its value, or the text of why
// there is none. Every fallible step of the host answers one, so a failure
// travels up unchanged to the page call or log line that reports it.
//
//   Result<int> parse(std::string_view text);   // return 5; or return Failure("...");
//   Result<void> save();                         // return {};  or return Failure("...");
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vp {

// The failing side of a Result, so that `return Failure("...")` says what it is.
struct Failure {
  explicit Failure(std::string text) : text(std::move(text)) {}
  std::string text;
};

template <typename T>
class [[nodiscard]] Result {
 public:
  // Anything that converts to the value, so `return std::nullopt;` fills a
  // Result<std::optional<X>> and `return "text";` a Result<std::string>.
  template <typename U = T, typename = std::enable_if_t<std::is_convertible_v<U&&, T> &&
                                                        !std::is_same_v<std::remove_cvref_t<U>, Failure> &&
                                                        !std::is_same_v<std::remove_cvref_t<U>, Result>>>
  Result(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure.text)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }

  const std::string& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, std::string> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : error_(std::move(failure.text)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return *error_; }

 private:
  std::optional<std::string> error_;
};

}  // namespace vp
