// Exit statuses of vantrel-cli and the error that ends a run as a usage error.
#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vantrel::cli {

inline constexpr int kExitSuccess = 0;
// compare found different files, or selftest found a broken class.
inline constexpr int kExitNegative = 1;
// The command line asks for something that does not exist or does not fit.
inline constexpr int kExitUsage = 2;
// The library raised an error (bad text, unreadable file, ...).
inline constexpr int kExitLibraryError = 3;

// Reported as "vantrel-cli: MESSAGE" with kExitUsage.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The error of a write to standard output that failed for the reason in
// errno: "Cannot write to standard output: No space left on device".
inline std::runtime_error StandardOutputError() {
  return std::runtime_error(std::string("Cannot write to standard output: ") +
                            std::strerror(errno));
}

}  // namespace vantrel::cli
