// Names and sizes shared by the registry-wide benchmarks and the peers
// measured beside them. bench/compare lines the results up by name:
//   hash/<Algorithm>/<implementation>
//   cipher/<Algorithm>/<mode>/<encrypt|decrypt>/<implementation>
// where <Algorithm> is the class name without its "THash_"/"TCipher_" prefix.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::bench {

// Every throughput figure of the side-by-side comparison is taken on buffers
// of this size.
inline constexpr std::size_t kBufferBytes = 16 << 10;

inline std::string HashBenchName(std::string_view algorithm, std::string_view implementation) {
  return "hash/" + std::string(algorithm) + "/" + std::string(implementation);
}

inline std::string CipherBenchName(std::string_view algorithm, std::string_view mode, bool encrypt,
                                   std::string_view implementation) {
  return "cipher/" + std::string(algorithm) + "/" + std::string(mode) +
         (encrypt ? "/encrypt/" : "/decrypt/") + std::string(implementation);
}

}  // namespace vantrel::bench
