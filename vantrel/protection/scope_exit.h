// Runs a cleanup step on every exit from a scope. When the scope is left by
// an error, an error from the cleanup itself is dropped so that the first
// error reaches the caller; on a normal exit it propagates.
#pragma once

#include <exception>
#include <utility>

namespace vantrel {

template <class Cleanup>
class ScopeExit {
 public:
  explicit ScopeExit(Cleanup cleanup) : cleanup_(std::move(cleanup)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() noexcept(false) {
    if (std::uncaught_exceptions() > exceptions_) {
      try {
        cleanup_();
      } catch (...) {
      }
    } else {
      cleanup_();
    }
  }

 private:
  Cleanup cleanup_;
  int exceptions_ = std::uncaught_exceptions();
};

}  // namespace vantrel
