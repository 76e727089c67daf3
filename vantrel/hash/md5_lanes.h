// MD5 over several independent streams at once, one stream to each 32-bit
// lane of the processor's vector registers: 8 lanes with AVX2, 16 with
// AVX-512. Each lane gives the chaining words that the one-stream compression
// gives. (The kernels' files are built with their instruction sets and
// include this header, so it holds declarations and constants only.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vantrel::detail {

// T[i] = floor(2^32 * |sin(i + 1)|), and the shift amounts of each round.
inline constexpr std::array<std::uint32_t, 64> kMD5Sines = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};
inline constexpr std::array<std::array<std::uint8_t, 4>, 4> kMD5Shifts = {{
    {7, 12, 17, 22},
    {5, 9, 14, 20},
    {4, 11, 16, 23},
    {6, 10, 15, 21},
}};

#if defined(__x86_64__) || defined(__i386__)
inline constexpr bool kMd5LanesBuilt = true;
#else
inline constexpr bool kMd5LanesBuilt = false;
#endif

// Where each lane reads its blocks and keeps its four chaining words.
struct Md5LaneSet {
  static constexpr std::size_t kMaxLanes = 16;
  std::array<std::uint32_t*, kMaxLanes> chain_words;
  std::array<const std::uint8_t*, kMaxLanes> blocks;
};

// Compresses count consecutive 64-byte blocks of each of the first 8 (AVX2)
// or 16 (AVX-512) lanes into its chaining words. Call them only where
// HasCpuFeatures(kCpuAvx2), respectively HasCpuFeatures(kCpuAvx512), holds.
void CompressMd5LanesAvx2(const Md5LaneSet& lanes, std::size_t count);
void CompressMd5LanesAvx512(const Md5LaneSet& lanes, std::size_t count);

}  // namespace vantrel::detail
