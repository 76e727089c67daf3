/*
 * Implements Reset, Absorb and Finish for the checksum classes, each working on one check value
 * that is also the digest buffer. XOR-16, XOR-32 and the CCITT CRC-16 work through the bytes here,
 * the CCITT form using a table built at compile time. CRC-32 and CRC-16/ARC pass each call's bytes
 * to Crc32Update and Crc16Update. Each Reset sets the starting value before THash::Reset, which
 * may key the hash through its successor.
 */
#include "vantrel/hash/checksum.h"

#include "vantrel/protection/utils.h"

namespace vantrel {

namespace {

// T[i] is the remainder of i * 2^16 divided by the CCITT polynomial 1021.
constexpr std::array<std::uint16_t, 256> MakeCcittTable() {
  // Puts i in the top byte and runs eight shift-and-reduce steps; for i = 1, 0100 reaches 8000
  // after seven shifts and the eighth leaves 1021, which the static_assert checks.
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    std::uint16_t crc = static_cast<std::uint16_t>(i << 8);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                           : static_cast<std::uint16_t>(crc << 1);
    }
    table[i] = crc;
  }
  return table;
}

constexpr auto kCcittTable = MakeCcittTable();
static_assert(kCcittTable[1] == 0x1021);

}  // namespace

THash_XOR16::~THash_XOR16() {
  SecureWipe(&check_value_, sizeof(check_value_));
}

void THash_XOR16::Reset() {
  check_value_ = 0;
  THash::Reset();
}

void THash_XOR16::Absorb(std::span<const std::uint8_t> data) {
  for (const std::uint8_t b : data) check_value_ = std::rotl(check_value_, 5) ^ b;
}

THash_XOR32::~THash_XOR32() {
  SecureWipe(&check_value_, sizeof(check_value_));
}

void THash_XOR32::Reset() {
  check_value_ = 0;
  THash::Reset();
}

void THash_XOR32::Absorb(std::span<const std::uint8_t> data) {
  // An odd-length call takes its first byte alone, so the rest splits into pairs with no byte left
  // over.
  if (data.size() % 2 != 0) {
    check_value_ ^= data.front();
    data = data.subspan(1);
  }
  for (std::size_t i = 0; i < data.size(); i += 2) {
    const std::uint32_t pair = data[i] | std::uint32_t{data[i + 1]} << 8;
    check_value_ = RotateLeft(check_value_, 5) ^ pair;
  }
}

void THash_CRC32::Reset() {
  check_value_ = 0xFFFFFFFF;
  THash::Reset();
}

void THash_CRC32::Absorb(std::span<const std::uint8_t> data) {
  check_value_ = Crc32Update(check_value_, data.data(), static_cast<std::int64_t>(data.size()));
}

void THash_CRC32::Finish() {
  check_value_ = ~check_value_;
  THash::Finish();
}

void THash_CRC16_CCITT::Reset() {
  check_value_ = 0xFFFF;
  THash::Reset();
}

void THash_CRC16_CCITT::Absorb(std::span<const std::uint8_t> data) {
  for (const std::uint8_t b : data) {
    // The byte enters at the low end while the outgoing high byte picks the table remainder to XOR
    // in, which is the augmented-message form.
    const std::uint8_t high = static_cast<std::uint8_t>(check_value_ >> 8);
    check_value_ = static_cast<std::uint16_t>((check_value_ << 8 | b) ^ kCcittTable[high]);
  }
}

// This class has no Reset of its own, so THash_XOR16::Reset gives it the starting value 0.
void Thash_CRC16_Standard::Absorb(std::span<const std::uint8_t> data) {
  check_value_ = Crc16Update(check_value_, data.data(), static_cast<std::int64_t>(data.size()));
}

}  // namespace vantrel
