// Small free-standing routines shared by the algorithm classes: rotations,
// byte and bit order, buffer compare and XOR, a cheap pseudo-random fill,
// the CRC steps, the short class name and the processor level.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "vantrel/protection/export.h"
#include "vantrel/protection/object.h"

namespace vantrel {

// Generation of the processor, read once at start-up: on x86 the family
// number that the identification instruction reports (3 and 4 for processors
// that lack the alignment-check or identification flag), elsewhere 4.
VANTREL_EXPORT std::int32_t ProcessorLevel();

// Rotation of a 32-bit word; only the low five bits of shift count.
// @{
constexpr std::uint32_t RotateLeft(std::uint32_t value, unsigned shift) {
  return std::rotl(value, static_cast<int>(shift & 31));
}
constexpr std::uint32_t RotateRight(std::uint32_t value, unsigned shift) {
  return std::rotr(value, static_cast<int>(shift & 31));
}
// @}

// Byte-order reversal of one word and of an array of words. The routines are
// chosen once at start-up by ProcessorLevel; every choice gives the same
// results. The array routine works from the last word to the first, so source
// and destination may be the same array.
// @{
VANTREL_EXPORT std::uint32_t ByteSwap32(std::uint32_t value);
VANTREL_EXPORT void ByteSwap32Array(const std::uint32_t* source, std::uint32_t* dest,
                                    std::int64_t count);
// @}

// Full reversal of the 32 bits (bit 0 becomes bit 31).
VANTREL_EXPORT std::uint32_t BitReverse32(std::uint32_t value);

// 0 when the bytes are equal, otherwise a[i] - b[i] at the first difference.
VANTREL_EXPORT int CompareBuffers(const void* a, const void* b, std::size_t size);

// dest[i] = a[i] ^ b[i]; dest may be a or b. Works a word at a time after the
// odd tail bytes, from the end towards the start.
VANTREL_EXPORT void XorBuffers(const void* a, const void* b, std::int64_t size, void* dest);

// Linear-congruential fill: each byte is mixed into the seed and replaced by
// the seed's top byte. Answers the final seed. Not a cipher.
VANTREL_EXPORT std::uint32_t SeedFill(std::uint32_t seed, void* buffer, std::int64_t size);

// Milliseconds since midnight UTC mixed with the high-resolution counter.
VANTREL_EXPORT std::uint32_t TimeSeed();

// Table-driven CRC steps without inversion: reflected CRC-16 (polynomial
// 8005) and reflected CRC-32 (IEEE 802.3).
// @{
VANTREL_EXPORT std::uint16_t Crc16Update(std::uint16_t crc, const void* data, std::int64_t size);
VANTREL_EXPORT std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::int64_t size);
// @}

// The class name without everything up to and including its first "_"; a
// name without "_" is answered whole. No class gives the empty text.
VANTREL_EXPORT std::string ShortClassName(const TClass* cls);

// Overwrites memory with a value in a way the compiler cannot drop, for key
// material and other secrets that are about to be released.
VANTREL_EXPORT void SecureFill(void* data, std::size_t size, std::uint8_t value);
// Overwrites memory with zeros in the same way; the string form then
// empties the string.
// @{
inline void SecureWipe(void* data, std::size_t size) {
  SecureFill(data, size, 0);
}
VANTREL_EXPORT void SecureWipe(std::string& text);
// @}
// Overwrites the stack below the caller's frame and clears the vector
// registers. Functions that have returned (a hash's compression, a key
// schedule, a copy of a pass phrase) leave the key bytes they worked on in
// their released frames and in vector registers, until something else is
// written there; later calls then spill such registers onto the stack. Code
// that has just used key material calls this before it goes on.
VANTREL_EXPORT void WipeStackAndVectorRegisters();

// Process-wide text helpers: comparison without regard to letter case under
// the user's locale, and trimming of blanks and control characters.
// @{
VANTREL_EXPORT bool SameText(std::string_view a, std::string_view b);
VANTREL_EXPORT std::string_view TrimText(std::string_view text);
// @}

// Byte-order helpers for the algorithm code: a 32-bit word loaded from or
// stored to four bytes in little-endian (LE) or big-endian (BE) order.
// @{
inline std::uint32_t LoadLE32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}
inline std::uint32_t LoadBE32(const std::uint8_t* p) {
  return std::uint32_t{p[3]} | std::uint32_t{p[2]} << 8 | std::uint32_t{p[1]} << 16 |
         std::uint32_t{p[0]} << 24;
}
inline void StoreLE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void StoreBE32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}
// @}
// Eight bytes as one 64-bit word in a single access, so that a block stored
// whole is loaded whole again: the processor forwards such a store to the
// load, where a load spanning two smaller stores waits for both.
// @{
inline std::uint64_t LoadLE64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}
inline void StoreLE64(std::uint8_t* p, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  std::memcpy(p, &v, sizeof v);
}
inline std::uint64_t LoadBE64(const std::uint8_t* p) {
  return __builtin_bswap64(LoadLE64(p));
}
inline void StoreBE64(std::uint8_t* p, std::uint64_t v) {
  StoreLE64(p, __builtin_bswap64(v));
}
// @}

}  // namespace vantrel
