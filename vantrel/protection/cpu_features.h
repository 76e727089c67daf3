// Processor features that select faster implementations of an algorithm.
// The features are read once from the processor; each multi-block entry point
// (a hash's block compression, a cipher's run of blocks) looks at the cached
// mask when it is called and takes the implementation for it. Every
// implementation gives the same bytes as the portable one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel {

using CpuFeatures = std::uint32_t;

inline constexpr CpuFeatures kCpuSsse3 = 1u << 0;
inline constexpr CpuFeatures kCpuSse41 = 1u << 1;
inline constexpr CpuFeatures kCpuAvx2 = 1u << 2;
inline constexpr CpuFeatures kCpuSha = 1u << 3;    // the SHA-1/SHA-256 instructions
inline constexpr CpuFeatures kCpuAesNi = 1u << 4;  // the AES round instructions
inline constexpr CpuFeatures kCpuPclmul = 1u << 5;  // carry-less multiplication
inline constexpr CpuFeatures kCpuAvx512 = 1u << 6;  // AVX-512 Foundation
inline constexpr CpuFeatures kCpuVpclmul = 1u << 7;  // carry-less multiplication of wide registers
// AVX-512 BW and VBMI: byte arithmetic and byte shuffles over 512-bit registers
// (only set together with kCpuAvx512).
inline constexpr CpuFeatures kCpuAvx512Vbmi = 1u << 8;
// BMI1 and BMI2: among others, AND-NOT in one instruction and rotation into
// a separate destination register.
inline constexpr CpuFeatures kCpuBmi2 = 1u << 9;

// What this processor (and its operating system) supports; 0 on hosts other
// than x86.
CpuFeatures DetectedCpuFeatures();

// The features implementations choose by: the detected ones, unless a
// ScopedCpuFeatures narrows them.
CpuFeatures ActiveCpuFeatures();

// Whether every feature of the mask is active.
inline bool HasCpuFeatures(CpuFeatures mask) {
  return (ActiveCpuFeatures() & mask) == mask;
}

// For tests and benchmarks: narrows the active features to mask (never past
// what the processor has) while the object lives, so that each implementation
// can be run and compared with the portable one. Not for use while other
// threads hash or encipher.
class ScopedCpuFeatures {
 public:
  explicit ScopedCpuFeatures(CpuFeatures mask);
  ~ScopedCpuFeatures();
  ScopedCpuFeatures(const ScopedCpuFeatures&) = delete;
  ScopedCpuFeatures& operator=(const ScopedCpuFeatures&) = delete;

 private:
  CpuFeatures saved_;
};

// The feature sets worth running every implementation with on this machine:
// none (the portable code), everything detected but the 512-bit features, and
// everything detected.
std::vector<CpuFeatures> SupportedCpuPaths();

// "portable" or the feature names joined by "+", e.g. "ssse3+sse4.1+sha".
std::string CpuFeatureNames(CpuFeatures features);

}  // namespace vantrel
