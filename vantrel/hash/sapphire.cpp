#include "vantrel/hash/sapphire.h"

#include "vantrel/protection/utils.h"

namespace vantrel {

THash_Sapphire320::~THash_Sapphire320() {
  SecureWipe(perm_.data(), perm_.size());
  SecureWipe(output_bytes_.data(), output_bytes_.size());
  SecureWipe(&byte_count_, sizeof(byte_count_));
  pos1_ = pos2_ = pos3_ = last_in_ = last_out_ = 0;
}

void THash_Sapphire320::Reset() {
  output_bytes_.fill(0);
  byte_count_ = 0;
  pos1_ = 1;
  pos2_ = 3;
  pos3_ = 5;
  last_in_ = 7;
  last_out_ = 11;
  for (std::size_t i = 0; i < perm_.size(); ++i) perm_[i] = static_cast<std::uint8_t>(255 - i);
  THash::Reset();
}

// All index sums wrap at 256 through the byte-sized types.
void THash_Sapphire320::Step(std::uint8_t b) {
  auto& p = perm_;
  pos2_ = static_cast<std::uint8_t>(pos2_ + p[pos1_]);
  ++pos1_;
  // Rotate four entries; with coinciding indices this is still a product of
  // swaps, so p stays a permutation.
  const std::uint8_t t = p[last_out_];
  p[last_out_] = p[pos2_];
  p[pos2_] = p[last_in_];
  p[last_in_] = p[pos1_];
  p[pos1_] = t;
  pos3_ = static_cast<std::uint8_t>(pos3_ + p[t]);
  const auto x = static_cast<std::uint8_t>(p[last_in_] + p[last_out_] + p[pos3_]);
  const std::uint8_t y = p[static_cast<std::uint8_t>(p[pos2_] + p[pos1_])];
  last_in_ = b;
  last_out_ = static_cast<std::uint8_t>(b ^ p[p[x]] ^ y);
}

void THash_Sapphire320::AbsorbByte(std::uint8_t b) {
  ++byte_count_;
  Step(b);
}

void THash_Sapphire320::Absorb(std::span<const std::uint8_t> data) {
  byte_count_ += static_cast<std::uint32_t>(data.size());
  for (const std::uint8_t b : data) Step(b);
}

void THash_Sapphire320::Finish() {
  const auto size = static_cast<std::uint8_t>(DigestSize());
  // 256 bytes that depend on the digest size: v runs through size ^ 255,
  // size ^ 255 ^ 254, ..., ending at size ^ (255 ^ ... ^ 0) = size.
  std::uint8_t v = size;
  for (int i = 255; i >= 0; --i) {
    v ^= static_cast<std::uint8_t>(i);
    AbsorbByte(v);
  }

  std::array<std::uint8_t, 40> trailer{0x80, 0x02, 0x00, size, 1, 3, 5, 7, 11};
  StoreLE64(&trailer[9], std::uint64_t{byte_count_} * 8);
  for (std::size_t i = 0; i < size; ++i) {
    AbsorbByte(trailer[i]);
    output_bytes_[i] ^= last_out_;
  }
  THash::Finish();
}

}  // namespace vantrel
