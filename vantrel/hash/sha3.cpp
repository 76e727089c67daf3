/*
 * Implements the Keccak sponge and the SHA-3 and SHAKE hashes over it. TKeccakSponge keeps the 25
 * lanes, the byte position within the current rate-sized block and a byte count. Absorb XORs input
 * into the state and permutes each time position_ reaches rate_; Finish pads and permutes once,
 * leaving the digest at the start of the state bytes. The SHA-3 constructors pass their kBlockSize
 * as the rate and the same suffix, while TShake squeezes its output into its own digest_ vector,
 * whose length ChangeDigestSize sets.
 */
#include "vantrel/hash/sha3.h"

#include <algorithm>

#include "vantrel/hash/block_framing.h"
#include "vantrel/hash/keccak_kernels.h"
#include "vantrel/protection/cpu_features.h"
#include "vantrel/protection/utils.h"

namespace vantrel {
namespace {

// The permutation, and whole blocks absorbed: with BMI1 and BMI2 where the
// processor has them, otherwise in portable code (the same code, built for
// any processor).
void KeccakF1600(std::array<std::uint64_t, 25>& lanes) {
  // The build flag is tested first, so the feature query and the BMI call are reached only where
  // that code was built.
  if (detail::kKeccakBmiBuilt && HasCpuFeatures(kCpuBmi2)) {
    detail::KeccakPermuteWithBmi(lanes.data());
  } else {
    detail::PermuteLanes(lanes.data());
  }
}

void AbsorbBlocks(std::array<std::uint64_t, 25>& lanes, const std::uint8_t* data, std::size_t count,
                  std::size_t rate_lanes) {
  if (detail::kKeccakBmiBuilt && HasCpuFeatures(kCpuBmi2)) {
    detail::KeccakAbsorbBlocksWithBmi(lanes.data(), data, count, rate_lanes);
  } else {
    detail::AbsorbLaneBlocks(lanes.data(), data, count, rate_lanes);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// TKeccakSponge

TKeccakSponge::TKeccakSponge(TProtection* successor, std::size_t rate, std::uint8_t suffix)
    : THash(successor), rate_(rate), suffix_(suffix) {}

TKeccakSponge::~TKeccakSponge() {
  // The state and byte count are zeroed with SecureWipe.
  SecureWipe(lanes_.data(), sizeof(lanes_));
  SecureWipe(&byte_count_, sizeof(byte_count_));
  position_ = 0;
}

std::uint8_t* TKeccakSponge::DigestBuffer() {
  return StateBytes();
}

std::uint8_t* TKeccakSponge::StateBytes() {
  return reinterpret_cast<std::uint8_t*>(lanes_.data());
}

void TKeccakSponge::Reset() {
  lanes_.fill(0);
  byte_count_ = 0;
  position_ = 0;
  THash::Reset();
}

void TKeccakSponge::Absorb(std::span<const std::uint8_t> data) {
  // Spans all 200 bytes of the lanes, not only the rate, since DigestBuffer points into them.
  const std::span<const std::uint8_t> state(StateBytes(), sizeof(lanes_));
  AbsorbApartFrom(state, data, [this](std::span<const std::uint8_t> bytes) {
    byte_count_ += bytes.size();
    std::uint8_t* state_bytes = StateBytes();
    // Bytes up to the next lane border, or up to the end of a short message.
    while (!bytes.empty() && (position_ % 8 != 0 || bytes.size() < 8)) {
      state_bytes[position_++] ^= bytes.front();
      bytes = bytes.subspan(1);
      if (position_ == rate_) {
        KeccakF1600(lanes_);
        position_ = 0;
      }
    }
    // Whole lanes, a whole block at a time where the block starts afresh.
    const std::size_t rate_lanes = rate_ / 8;
    while (bytes.size() >= 8) {
      // Only from the start of a block can whole blocks go to AbsorbBlocks. For example, with a
      // rate of 136 and 300 bytes at position 0, two blocks (272 bytes) go here, then three lanes,
      // then 4 single bytes.
      if (position_ == 0 && bytes.size() >= rate_) {
        const std::size_t blocks = bytes.size() / rate_;
        AbsorbBlocks(lanes_, bytes.data(), blocks, rate_lanes);
        bytes = bytes.subspan(blocks * rate_);
        continue;
      }
      lanes_[position_ / 8] ^= LoadLE64(bytes.data());
      position_ += 8;
      bytes = bytes.subspan(8);
      if (position_ == rate_) {
        KeccakF1600(lanes_);
        position_ = 0;
      }
    }
    // position_ is lane-aligned and below rate_ here, and fewer than 8 bytes remain. When rate_ is
    // a multiple of 8, these bytes cannot reach rate_, so no permutation is needed.
    for (const std::uint8_t b : bytes) state_bytes[position_++] ^= b;
  });
}

void TKeccakSponge::PadAndPermute() {
  std::uint8_t* state_bytes = StateBytes();
  // position_ is always below rate_, since reaching it permutes and resets it. When position_ is
  // rate_ - 1, the suffix and the final 0x80 land in the same byte.
  state_bytes[position_] ^= suffix_;
  state_bytes[rate_ - 1] ^= 0x80;
  KeccakF1600(lanes_);
  position_ = 0;
}

void TKeccakSponge::SqueezeXoredInto(std::span<std::uint8_t> output) {
  const std::uint8_t* state_bytes = StateBytes();
  for (std::size_t done = 0;;) {
    // XORs up to rate_ bytes per pass and permutes only between passes. With a rate of 168 and 200
    // output bytes, this gives 168 bytes, one permutation, then 32 bytes. An empty output breaks
    // at once without permuting.
    const std::size_t n = std::min(rate_, output.size() - done);
    for (std::size_t i = 0; i < n; ++i) output[done + i] ^= state_bytes[i];
    done += n;
    if (done == output.size()) break;
    KeccakF1600(lanes_);
  }
}

void TKeccakSponge::Finish() {
  PadAndPermute();
  THash::Finish();
}

// ---------------------------------------------------------------------------
// SHA-3: the message is followed by the bits 01, then the padding.

THash_SHA3_224::THash_SHA3_224(TProtection* successor)
    : TKeccakSponge(successor, kBlockSize, 0x06) {}
THash_SHA3_256::THash_SHA3_256(TProtection* successor)
    : TKeccakSponge(successor, kBlockSize, 0x06) {}
THash_SHA3_384::THash_SHA3_384(TProtection* successor)
    : TKeccakSponge(successor, kBlockSize, 0x06) {}
THash_SHA3_512::THash_SHA3_512(TProtection* successor)
    : TKeccakSponge(successor, kBlockSize, 0x06) {}

// ---------------------------------------------------------------------------
// SHAKE: the message is followed by the bits 1111, then the padding.

TShake::TShake(TProtection* successor, std::size_t rate, std::int32_t default_size)
    : TKeccakSponge(successor, rate, 0x1F), digest_(static_cast<std::size_t>(default_size), 0) {}

TShake::~TShake() {
  SecureWipe(digest_.data(), digest_.size());
}

void TShake::Reset() {
  // Finish XORs the squeezed bytes into digest_, so digest_ must be zero beforehand for the result
  // to be the plain output.
  std::fill(digest_.begin(), digest_.end(), 0);
  TKeccakSponge::Reset();
}

void TShake::Finish() {
  PadAndPermute();
  SqueezeXoredInto(digest_);
  THash::Finish();
}

void TShake::ChangeDigestSize(std::int32_t bytes) {
  const auto size = static_cast<std::size_t>(bytes);
  if (size <= digest_.size()) {
    // Shrinking wipes the dropped tail before resize releases it from view.
    SecureWipe(digest_.data() + size, digest_.size() - size);
    digest_.resize(size);
    return;
  }
  // Growing copies into a fresh zeroed vector and wipes the old storage. After the swap, longer
  // holds the wiped bytes and frees them at scope end.
  std::vector<std::uint8_t> longer(size, 0);
  std::copy(digest_.begin(), digest_.end(), longer.begin());
  SecureWipe(digest_.data(), digest_.size());
  digest_.swap(longer);
}

THash_SHAKE128::THash_SHAKE128(TProtection* successor)
    : TShake(successor, kBlockSize, kDigestSize) {}
THash_SHAKE256::THash_SHAKE256(TProtection* successor)
    : TShake(successor, kBlockSize, kDigestSize) {}

}  // namespace vantrel
