// The one place where an exception escaping an export's body is stopped: the
// export then returns its documented failure result.
#pragma once

#include <utility>

namespace vantor {

// Runs `body` and returns its result, or `failure` when it throws (a string
// or table that could not allocate, anything the engine raises).
template <typename Result, typename Body>
Result GuardExport(Result failure, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return failure;
  }
}

// For exports without a result: a throwing body ends the call early.
template <typename Body>
void GuardExport(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
  }
}

}  // namespace vantor
