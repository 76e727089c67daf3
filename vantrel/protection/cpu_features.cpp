/*
 * Detects x86 processor features once through CPUID and XGETBV, keeping a wide-register feature
 * only when the operating system also saves those registers, and caches the result. A separate
 * atomic active mask starts as the detected set. ScopedCpuFeatures narrows that mask and later
 * puts back the previous value, so scopes must end in reverse order of creation. SupportedCpuPaths
 * and CpuFeatureNames turn masks into the sets worth testing and into readable names.
 */
#include "vantrel/protection/cpu_features.h"

#include <array>
#include <atomic>
#include <string_view>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace vantrel {

namespace {

#if defined(__i386__) || defined(__x86_64__)
// The register state the operating system saves (XCR0); the wide vector
// instructions need it to save theirs.
std::uint32_t OsSavedState() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // XGETBV is executed only when OSXSAVE is set; otherwise 0 is returned, which fails every state
  // check below, so no wide-register feature is reported.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0) return 0;
  std::uint32_t low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  // Only the low 32 bits of XCR0 are returned; the state masks below lie within them.
  return low;
}
constexpr std::uint32_t kAvxState = 0x6;      // SSE and AVX registers
constexpr std::uint32_t kAvx512State = 0xE6;  // and the opmask and 512-bit registers

CpuFeatures Detect() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // A processor without leaf 1 reports no features at all.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return 0;
  CpuFeatures features = 0;
  if (ecx & bit_SSSE3) features |= kCpuSsse3;
  if (ecx & bit_SSE4_1) features |= kCpuSse41;
  if (ecx & bit_AES) features |= kCpuAesNi;
  if (ecx & bit_PCLMUL) features |= kCpuPclmul;
  // The leaf-7 features are read only when that leaf exists.
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) {
    const std::uint32_t saved = OsSavedState();
    if ((ebx & bit_AVX2) && (saved & kAvxState) == kAvxState) features |= kCpuAvx2;
    // The dependent bits are set only inside this check, so kCpuVpclmul and kCpuAvx512Vbmi never
    // appear without kCpuAvx512.
    if ((ebx & bit_AVX512F) && (saved & kAvx512State) == kAvx512State) {
      features |= kCpuAvx512;
      if (ecx & bit_VPCLMULQDQ) features |= kCpuVpclmul;
      if ((ebx & bit_AVX512BW) && (ecx & bit_AVX512VBMI)) features |= kCpuAvx512Vbmi;
    }
    // SHA and BMI need no saved register state and are taken from CPUID alone.
    if (ebx & bit_SHA) features |= kCpuSha;
    if ((ebx & bit_BMI) && (ebx & bit_BMI2)) features |= kCpuBmi2;
  }
  return features;
}
#else
CpuFeatures Detect() {
  return 0;
}
#endif

std::atomic<CpuFeatures>& Active() {
  // Initialized on first use from the cached detection, so whichever function here runs first
  // triggers detection.
  static std::atomic<CpuFeatures> active{DetectedCpuFeatures()};
  return active;
}

struct FeatureName {
  CpuFeatures feature;
  std::string_view name;
};
constexpr std::array<FeatureName, 10> kFeatureNames{{
    {kCpuSsse3, "ssse3"},
    {kCpuSse41, "sse4.1"},
    {kCpuAvx2, "avx2"},
    {kCpuSha, "sha"},
    {kCpuAesNi, "aes"},
    {kCpuPclmul, "pclmul"},
    {kCpuAvx512, "avx512f"},
    {kCpuVpclmul, "vpclmul"},
    {kCpuAvx512Vbmi, "avx512vbmi"},
    {kCpuBmi2, "bmi2"},
}};

}  // namespace

CpuFeatures DetectedCpuFeatures() {
  static const CpuFeatures detected = Detect();
  return detected;
}

CpuFeatures ActiveCpuFeatures() {
  return Active().load(std::memory_order_relaxed);
}

ScopedCpuFeatures::ScopedCpuFeatures(CpuFeatures mask) : saved_(ActiveCpuFeatures()) {
  // For example, mask kCpuAvx2|kCpuSha on a processor with only kCpuSsse3 and kCpuAvx2 leaves just
  // kCpuAvx2 active.
  Active().store(mask & DetectedCpuFeatures(), std::memory_order_relaxed);
}

ScopedCpuFeatures::~ScopedCpuFeatures() {
  // Restores what was active at construction, not the detected set, so nested scopes unwind to
  // each outer scope's mask.
  Active().store(saved_, std::memory_order_relaxed);
}

std::vector<CpuFeatures> SupportedCpuPaths() {
  // Without the 512-bit features too, so that the paths for 128-bit registers
  // run on processors that would otherwise always take the wider ones.
  const CpuFeatures detected = DetectedCpuFeatures();
  std::vector<CpuFeatures> paths{0};
  for (const CpuFeatures path :
       {detected & ~(kCpuAvx512 | kCpuVpclmul | kCpuAvx512Vbmi), detected}) {
    // Comparing only with the last entry drops duplicates. With no detected features the list is
    // {0}, and with no 512-bit feature both candidates are equal, giving {0, detected}.
    if (path != paths.back()) paths.push_back(path);
  }
  return paths;
}

std::string CpuFeatureNames(CpuFeatures features) {
  std::string names;
  for (const auto& [feature, name] : kFeatureNames) {
    // Names come out in table order, not bit order, and bits without a table entry are ignored;
    // kCpuSha|kCpuSsse3 gives "ssse3+sha".
    if ((features & feature) == 0) continue;
    if (!names.empty()) names += '+';
    names += name;
  }
  return names.empty() ? "portable" : names;
}

}  // namespace vantrel
