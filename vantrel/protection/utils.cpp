/*
 * Holds the shared low-level helpers: CRC tables built at compile time and the CRC-16/CRC-32
 * steps, byte and bit reversal, buffer compare/XOR, a seeded fill, wiping of memory, stack and
 * vector registers, and UTF-8 case-insensitive comparison. The processor level is detected once
 * and cached; ChosenSwap reads that cached level to fix the byte-swap routine on first use.
 * Crc32Update may hand long inputs to carry-less multiplication folding and always ends in
 * Crc32Tables for what is left. WipeStackAndVectorRegisters clears the stack first and the
 * registers second. SameText decodes both texts one code point at a time through NextCodePoint and
 * folds case with a process-wide locale.
 */
#include "vantrel/protection/utils.h"

#include <array>
#include <chrono>
#include <cstring>
#include <cwctype>
#include <locale>

#include "vantrel/protection/cpu_features.h"
#include "vantrel/protection/crc32_x86.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace vantrel {

namespace {

// Reflected CRC tables, built at compile time from their polynomials.
template <class Word, Word kPolynomial>
constexpr std::array<Word, 256> MakeCrcTable() {
  std::array<Word, 256> table{};
  // Each entry is byte i shifted right through eight steps, XORing in the polynomial whenever a 1
  // bit drops out.
  for (unsigned i = 0; i < 256; ++i) {
    Word crc = static_cast<Word>(i);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? static_cast<Word>((crc >> 1) ^ kPolynomial) : static_cast<Word>(crc >> 1);
    }
    table[i] = crc;
  }
  return table;
}

constexpr auto kCrc16Table = MakeCrcTable<std::uint16_t, 0xA001>();
constexpr auto kCrc32Table = MakeCrcTable<std::uint32_t, 0xEDB88320u>();
// Checks the table generation at compile time, so a wrong polynomial or shift direction stops the
// build.
static_assert(kCrc16Table[1] == 0xC0C1);
static_assert(kCrc32Table[1] == 0x77073096u);

// Slicing by eight: slice k holds the CRC-32 step of a byte followed by k
// zero bytes, so eight bytes are folded in with eight independent lookups
// instead of a chain of eight dependent ones.
constexpr std::array<std::array<std::uint32_t, 256>, 8> MakeCrc32Slices() {
  std::array<std::array<std::uint32_t, 256>, 8> slices{};
  slices[0] = kCrc32Table;
  for (std::size_t k = 1; k < slices.size(); ++k) {
    for (std::size_t i = 0; i < 256; ++i) {
      const std::uint32_t previous = slices[k - 1][i];
      // Advances the previous slice's entry by one zero byte: shift out the low byte and fold it
      // back in through the base table.
      slices[k][i] = (previous >> 8) ^ kCrc32Table[previous & 0xFF];
    }
  }
  return slices;
}
constexpr auto kCrc32Slices = MakeCrc32Slices();

// The reflected CRC-32 register run over size bytes, eight at a time through
// the sliced tables, then byte by byte.
std::uint32_t Crc32Tables(std::uint32_t crc, const std::uint8_t* bytes, std::int64_t size) {
  const auto& t = kCrc32Slices;
  for (; size >= 8; size -= 8, bytes += 8) {
    // The CRC is XORed into the first four bytes only. Those bytes are followed by seven to four
    // bytes of the block, so they use slices 7 to 4, and the last four bytes use slices 3 to 0.
    // LoadLE32 keeps the byte order the same on any host.
    const std::uint32_t low = crc ^ LoadLE32(bytes);
    const std::uint32_t high = LoadLE32(bytes + 4);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^
          t[0][high >> 24];
  }
  // The fewer than eight bytes that are left, one table step each.
  for (std::int64_t i = 0; i < size; ++i) {
    crc = (crc >> 8) ^ kCrc32Table[(crc ^ bytes[i]) & 0xFF];
  }
  return crc;
}

#if defined(__i386__) || defined(__x86_64__)
std::int32_t DetectProcessorLevel() {
#if defined(__i386__)
  // Flags that cannot be flipped mark the older generations.
  auto flips = [](std::uint32_t mask) {
    std::uint32_t before, after;
    // Pushes the flags, flips the masked bit, reads it back and then pops the saved flags, so the
    // caller's flags end up unchanged.
    __asm__ volatile(
        "pushfl\n\t"
        "pushfl\n\t"
        "popl %0\n\t"
        "movl %0, %1\n\t"
        "xorl %2, %1\n\t"
        "pushl %1\n\t"
        "popfl\n\t"
        "pushfl\n\t"
        "popl %1\n\t"
        "popfl"
        : "=&r"(before), "=&r"(after)
        : "ir"(mask));
    return ((before ^ after) & mask) != 0;
  };
  // Per the header, flag bit 18 is alignment-check and bit 21 is the identification flag; a bit
  // that will not flip marks generation 3 or 4.
  if (!flips(1u << 18)) return 3;
  if (!flips(1u << 21)) return 4;
#endif
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // __get_cpuid answers 0 when leaf 1 is not available; such a processor is taken to be level 4.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return 4;
  // Only the base family field (bits 8-11) is read, so eax 0x000906EA gives 6.
  return static_cast<std::int32_t>((eax >> 8) & 0x0F);
}
#else
std::int32_t DetectProcessorLevel() {
  return 4;
}
#endif

// Byte swap with exchanges and rotations only.
std::uint32_t SwapByRotation(std::uint32_t v) {
  // For v = 0x11223344: rotl 8 masked gives 0x00330011, rotr 8 masked gives 0x44002200, and their
  // OR is 0x44332211.
  return (RotateLeft(v, 8) & 0x00FF00FFu) | (RotateRight(v, 8) & 0xFF00FF00u);
}
std::uint32_t SwapByInstruction(std::uint32_t v) {
  return __builtin_bswap32(v);
}

using SwapRoutine = std::uint32_t (*)(std::uint32_t);

SwapRoutine ChosenSwap() {
  // The function-local static picks the routine once, thread-safely, on first use. Only level 3
  // gets the rotation form.
  static const SwapRoutine routine = ProcessorLevel() == 3 ? SwapByRotation : SwapByInstruction;
  return routine;
}

}  // namespace

std::int32_t ProcessorLevel() {
  // Detection runs on the first call only; later calls answer the cached value.
  static const std::int32_t level = DetectProcessorLevel();
  return level;
}

std::uint32_t ByteSwap32(std::uint32_t value) {
  return ChosenSwap()(value);
}

void ByteSwap32Array(const std::uint32_t* source, std::uint32_t* dest, std::int64_t count) {
  const SwapRoutine swap = ChosenSwap();
  for (std::int64_t i = count - 1; i >= 0; --i) dest[i] = swap(source[i]);
}

std::uint32_t BitReverse32(std::uint32_t value) {
  // The byte swap reverses the byte order, and the three masked steps then swap single bits, bit
  // pairs and nibbles inside each byte. For example, 0x00000001 becomes 0x01000000 and then
  // 0x80000000.
  value = ProcessorLevel() == 3 ? SwapByRotation(value) : SwapByInstruction(value);
  value = ((value & 0xAAAAAAAAu) >> 1) | ((value & 0x55555555u) << 1);
  value = ((value & 0xCCCCCCCCu) >> 2) | ((value & 0x33333333u) << 2);
  value = ((value & 0xF0F0F0F0u) >> 4) | ((value & 0x0F0F0F0Fu) << 4);
  return value;
}

int CompareBuffers(const void* a, const void* b, std::size_t size) {
  const auto* pa = static_cast<const std::uint8_t*>(a);
  const auto* pb = static_cast<const std::uint8_t*>(b);
  for (std::size_t i = 0; i < size; ++i) {
    // Subtracts as int, so 0xFF against 0x01 gives 254, positive, rather than a wrapped char
    // difference.
    if (pa[i] != pb[i]) return int{pa[i]} - int{pb[i]};
  }
  return 0;
}

void XorBuffers(const void* a, const void* b, std::int64_t size, void* dest) {
  if (size <= 0) return;
  const auto* pa = static_cast<const std::uint8_t*>(a);
  const auto* pb = static_cast<const std::uint8_t*>(b);
  auto* pd = static_cast<std::uint8_t*>(dest);
  std::int64_t i = size;
  // The odd tail first, then whole words, both from the end: dest may be a or b.
  while (i % 4 != 0) {
    --i;
    pd[i] = pa[i] ^ pb[i];
  }
  while (i > 0) {
    i -= 4;
    std::uint32_t wa, wb;
    std::memcpy(&wa, pa + i, 4);
    std::memcpy(&wb, pb + i, 4);
    wa ^= wb;
    std::memcpy(pd + i, &wa, 4);
  }
}

std::uint32_t SeedFill(std::uint32_t seed, void* buffer, std::int64_t size) {
  if (buffer == nullptr || size <= 0) return seed;
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  for (std::int64_t i = 0; i < size; ++i) {
    // The low byte of the seed is replaced by its XOR with the buffer byte, the
    // linear-congruential step follows, and the top byte then overwrites the buffer byte.
    seed = (seed & 0xFFFFFF00u) | ((seed ^ bytes[i]) & 0xFFu);
    seed = seed * 134775813u + 1u;
    bytes[i] = static_cast<std::uint8_t>(seed >> 24);
  }
  return seed;
}

std::uint32_t TimeSeed() {
  using namespace std::chrono;
  const auto now = system_clock::now().time_since_epoch();
  const auto ms_since_midnight =
      static_cast<std::uint32_t>(duration_cast<milliseconds>(now).count() % 86'400'000);
  const auto counter = static_cast<std::uint64_t>(steady_clock::now().time_since_epoch().count());
  // The 64-bit counter is folded into 32 bits by XORing its two halves.
  return ms_since_midnight ^ static_cast<std::uint32_t>(counter) ^
         static_cast<std::uint32_t>(counter >> 32);
}

std::uint16_t Crc16Update(std::uint16_t crc, const void* data, std::int64_t size) {
  if (data == nullptr || size <= 0) return crc;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  for (std::int64_t i = 0; i < size; ++i) {
    // The same reflected byte step that built the table, applied to each input byte.
    crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrc16Table[(crc ^ bytes[i]) & 0xFF]);
  }
  return crc;
}

std::uint32_t Crc32Update(std::uint32_t crc, const void* data, std::int64_t size) {
  if (data == nullptr || size <= 0) return crc;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // Long inputs are folded by carry-less multiplication where the processor
  // has it; what is left (less than one folding step) goes through the tables.
  if constexpr (detail::kCrc32ClmulBuilt) {
    const auto length = static_cast<std::uint64_t>(size);
    // The widest path needs AVX-512, VPCLMULQDQ and PCLMULQDQ and a length at its minimum;
    // otherwise PCLMULQDQ with SSE4.1 is tried for its own minimum.
    if (length >= detail::kCrc32VpclmulMinimum &&
        HasCpuFeatures(kCpuAvx512 | kCpuVpclmul | kCpuPclmul)) {
      // Rounds down to a multiple of 64 bytes. The 16 bytes the folding leaves in remainder are
      // run through the tables from a zero register, giving the register for the unfolded tail.
      const std::int64_t folded = size & ~std::int64_t{63};
      std::uint8_t remainder[16];
      detail::Crc32FoldWithVpclmul(crc, bytes, static_cast<std::size_t>(folded), remainder);
      crc = Crc32Tables(0, remainder, sizeof(remainder));
      bytes += folded;
      size -= folded;
    } else if (length >= detail::kCrc32ClmulMinimum && HasCpuFeatures(kCpuPclmul | kCpuSse41)) {
      // Rounds down to a multiple of 16; the fewer than 16 bytes left go to the tables.
      const std::int64_t folded = size & ~std::int64_t{15};
      crc = detail::Crc32FoldWithClmul(crc, bytes, static_cast<std::size_t>(folded));
      bytes += folded;
      size -= folded;
    }
  }
  // Covers the whole input when no folding path was taken.
  return Crc32Tables(crc, bytes, size);
}

std::string ShortClassName(const TClass* cls) {
  if (cls == nullptr) return {};
  const std::string_view name = cls->ClassName();
  // Cuts only at the first "_": "TStringFormat_HEX" gives "HEX", and "A_B_C" gives "B_C".
  const auto underscore = name.find('_');
  return std::string(underscore == std::string_view::npos ? name : name.substr(underscore + 1));
}

void SecureFill(void* data, std::size_t size, std::uint8_t value) {
  if (data == nullptr || size == 0) return;
  std::memset(data, value, size);
  // The barrier tells the compiler that the memory is read afterwards, so
  // the stores above cannot be dropped as dead.
  __asm__ __volatile__("" : : "r"(data) : "memory");
}

void SecureWipe(std::string& text) {
  SecureWipe(text.data(), text.size());
  text.clear();
}

namespace {

// The frames of a key setup (hash compression, key schedule, their callees)
// take a few KiB at most.
constexpr std::size_t kReleasedStackBytes = 16384;

// Kept out of line so that the 16 KiB array sits in a frame of its own below the caller, over the
// stack that the caller's finished callees left behind.
[[gnu::noinline]] void WipeStackBelowCaller() {
  std::array<std::uint8_t, kReleasedStackBytes> area;
  SecureWipe(area.data(), area.size());
}

#if defined(__x86_64__)
// The whole of ymm0-15.
[[gnu::target("avx")]] void ClearVectorRegistersAvx() {
  // vzeroall zeros ymm0-15. The clobber list tells the compiler that those registers no longer
  // hold its values.
  __asm__ __volatile__("vzeroall" ::
                           : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8",
                             "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
}

// zmm16-31, which the C library's copy routines use on such processors.
[[gnu::target("avx512f")]] void ClearUpperVectorRegistersAvx512() {
  __asm__ __volatile__(
      "vpxord %%zmm16, %%zmm16, %%zmm16\n\tvpxord %%zmm17, %%zmm17, %%zmm17\n\t"
      "vpxord %%zmm18, %%zmm18, %%zmm18\n\tvpxord %%zmm19, %%zmm19, %%zmm19\n\t"
      "vpxord %%zmm20, %%zmm20, %%zmm20\n\tvpxord %%zmm21, %%zmm21, %%zmm21\n\t"
      "vpxord %%zmm22, %%zmm22, %%zmm22\n\tvpxord %%zmm23, %%zmm23, %%zmm23\n\t"
      "vpxord %%zmm24, %%zmm24, %%zmm24\n\tvpxord %%zmm25, %%zmm25, %%zmm25\n\t"
      "vpxord %%zmm26, %%zmm26, %%zmm26\n\tvpxord %%zmm27, %%zmm27, %%zmm27\n\t"
      "vpxord %%zmm28, %%zmm28, %%zmm28\n\tvpxord %%zmm29, %%zmm29, %%zmm29\n\t"
      "vpxord %%zmm30, %%zmm30, %%zmm30\n\tvpxord %%zmm31, %%zmm31, %%zmm31" ::
          : "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23", "xmm24",
            "xmm25", "xmm26", "xmm27", "xmm28", "xmm29", "xmm30", "xmm31");
}
#endif

void ClearVectorRegisters() {
#if defined(__x86_64__)
  // Checked at run time. Without AVX only xmm0-15 can be cleared, one pxor each.
  if (__builtin_cpu_supports("avx")) {
    ClearVectorRegistersAvx();
  } else {
    __asm__ __volatile__(
        "pxor %%xmm0, %%xmm0\n\tpxor %%xmm1, %%xmm1\n\tpxor %%xmm2, %%xmm2\n\t"
        "pxor %%xmm3, %%xmm3\n\tpxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\t"
        "pxor %%xmm6, %%xmm6\n\tpxor %%xmm7, %%xmm7\n\tpxor %%xmm8, %%xmm8\n\t"
        "pxor %%xmm9, %%xmm9\n\tpxor %%xmm10, %%xmm10\n\tpxor %%xmm11, %%xmm11\n\t"
        "pxor %%xmm12, %%xmm12\n\tpxor %%xmm13, %%xmm13\n\tpxor %%xmm14, %%xmm14\n\t"
        "pxor %%xmm15, %%xmm15" ::
            : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
              "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
  }
  // zmm16-31 exist only on processors with AVX-512F.
  if (__builtin_cpu_supports("avx512f")) ClearUpperVectorRegistersAvx512();
#endif
}

}  // namespace

void WipeStackAndVectorRegisters() {
  // The stack is wiped first, so that vector registers the wipe's memset may use are cleared after
  // it.
  WipeStackBelowCaller();
  ClearVectorRegisters();
}

namespace {

// Decodes one UTF-8 sequence at text[pos]; an invalid byte stands for itself
// (offset into a private range so it never equals a real character).
char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
  // The lead byte's high bits give the length: 110xxxxx gives 2, 1110xxxx gives 3 and 11110xxx
  // gives 4. A continuation byte or 0xF8 and above gives 0.
  const auto lead = static_cast<unsigned char>(text[pos]);
  int length = lead < 0x80           ? 1
               : (lead >> 5) == 0x6  ? 2
               : (lead >> 4) == 0xE  ? 3
               : (lead >> 3) == 0x1E ? 4
                                     : 0;
  // A sequence cut off by the end of the text is also taken as one invalid byte.
  if (length == 0 || pos + static_cast<std::size_t>(length) > text.size()) {
    ++pos;
    return 0x110000u + lead;
  }
  // The mask keeps the payload bits of the lead byte (0x1F, 0x0F or 0x07). C3 A9 gives 0xC3 & 0x1F
  // = 3, then (3 << 6) | 0x29 = 0xE9.
  char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + static_cast<std::size_t>(i)]);
    // Only the lead byte is consumed, so the offending byte is read again as the start of the next
    // character.
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return 0x110000u + lead;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  pos += static_cast<std::size_t>(length);
  return cp;
}

// The user's locale; where that is the plain "C" locale, which folds only
// ASCII letters, its UTF-8 variant so that texts compare as characters.
std::locale LoadLocale(const char* name) {
  try {
    // An empty name takes the locale from the environment; an unknown name throws runtime_error
    // and falls back to "C".
    return std::locale(name);
  } catch (const std::runtime_error&) {
    return std::locale::classic();
  }
}

const std::locale& UserLocale() {
  static const std::locale locale = [] {
    std::locale user = LoadLocale("");
    // If "C.UTF-8" is missing too, LoadLocale answers the classic locale.
    if (user.name() == "C" || user.name() == "POSIX") user = LoadLocale("C.UTF-8");
    return user;
  }();
  return locale;
}

char32_t FoldCase(char32_t c) {
  // ASCII is folded without the locale.
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
  if (c > 0x10FFFF) return c;
  const auto& ctype = std::use_facet<std::ctype<wchar_t>>(UserLocale());
  return static_cast<char32_t>(ctype.tolower(static_cast<wchar_t>(c)));
}

}  // namespace

bool SameText(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    // Each side advances its own position, because a character and its folded counterpart may take
    // different numbers of bytes.
    if (FoldCase(NextCodePoint(a, i)) != FoldCase(NextCodePoint(b, j))) return false;
  }
  // Both texts must be used up, so a proper prefix compares unequal.
  return i == a.size() && j == b.size();
}

std::string_view TrimText(std::string_view text) {
  // Blanks and control characters, DEL (7Fh) among them.
  auto is_blank = [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; };
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  // The result is a view into the caller's text and is valid only as long as that text.
  return text;
}

}  // namespace vantrel
