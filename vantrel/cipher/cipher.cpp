#include "vantrel/cipher/cipher.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "vantrel/protection/messages.h"
#include "vantrel/protection/utils.h"

namespace vantrel {

bool KeyCheckEnabled = false;

ECipherException::ECipherException(std::int32_t error_code, std::string message)
    : Exception(std::move(message)), error_code_(error_code) {}

// ---------------------------------------------------------------------------
// Class objects

Owned<TCipher> TCipherClass::Create(std::string_view key, TProtection* successor) const {
  Owned<TCipher> cipher(NewInstance(successor));
  OwnerAccess::SetOwned(*cipher, true);
  if (!key.empty()) cipher->InitKey(key);
  return cipher;
}

Ref<TCipher> TCipherClass::CreateRef(std::string_view key, TProtection* successor) const {
  Ref<TCipher> cipher(NewInstance(successor));
  if (!key.empty()) cipher->InitKey(key);
  return cipher;
}

bool TCipherClass::TakesKeySize(std::int32_t size) const {
  return std::ranges::any_of(
      KeySizes(), [size](const TKeySizeRange& run) { return size >= run.Min && size <= run.Max; });
}

bool TCipherClass::SelfTest() const {
  const auto block_size = static_cast<std::size_t>(Context().BlockSize);
  const std::span<const std::uint8_t> records = SelfTestVector();
  if (records.empty() || block_size == 0) return false;

  std::vector<std::uint8_t> block(block_size);
  std::size_t pos = 0;
  while (pos < records.size()) {
    const std::size_t key_size = records[pos++];
    if (records.size() - pos < key_size + 2 * block_size) return false;
    const auto key = records.subspan(pos, key_size);
    const auto plain = records.subspan(pos + key_size, block_size);
    const auto cipher_text = records.subspan(pos + key_size + block_size, block_size);
    pos += key_size + 2 * block_size;

    Owned<TCipher> cipher = Create();
    cipher->Init(key);
    std::copy(plain.begin(), plain.end(), block.begin());
    cipher->EncryptBlock(block.data());
    if (!std::equal(block.begin(), block.end(), cipher_text.begin())) return false;

    cipher->Init(key);
    std::copy(cipher_text.begin(), cipher_text.end(), block.begin());
    cipher->DecryptBlock(block.data());
    if (!std::equal(block.begin(), block.end(), plain.begin())) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Creation, keying and wiping

namespace {

std::size_t RoundUpToScheduleAlignment(std::size_t size) {
  constexpr std::size_t kAlign = TCipher::kScheduleAlignment;
  return (size + kAlign - 1) / kAlign * kAlign;
}

}  // namespace

TCipher::TCipher(const TCipherContext& context, TProtection* successor)
    : TProtection(successor),
      hash_class_(&DefaultHashClass()),
      max_key_size_(context.MaxKeySize),
      block_size_(context.BlockSize),
      schedule_size_(context.ScheduleSize),
      block_resource_(std::pmr::get_default_resource()) {
  const std::size_t schedule_span = RoundUpToScheduleAlignment(ScheduleBytes());
  block_storage_size_ = schedule_span + 3 * BlockBytes();
  block_storage_ = static_cast<std::uint8_t*>(
      block_resource_->allocate(block_storage_size_, kScheduleAlignment));
  schedule_ = block_storage_;
  vector_ = block_storage_ + schedule_span;
  feedback_ = vector_ + BlockBytes();
  scratch_ = feedback_ + BlockBytes();
  std::memset(block_storage_, 0, block_storage_size_);  // the alignment gap included
  TCipher::WipeKey();
}

TCipher::~TCipher() {
  TCipher::WipeKey();
  block_resource_->deallocate(block_storage_, block_storage_size_, kScheduleAlignment);
}

void TCipher::SetHashClass(const THashClass* cls) {
  if (cls == hash_class_) return;
  key_hash_.reset();
  hash_class_ = cls != nullptr ? cls : &DefaultHashClass();
}

THash& TCipher::KeyHash() {
  if (!key_hash_) key_hash_ = hash_class_->CreateRef();
  return *key_hash_;
}

void TCipher::SetState(int bit, bool on) {
  const std::uint32_t mask = std::uint32_t{1} << bit;
  state_bits_ = on ? (state_bits_ | mask) : (state_bits_ & ~mask);
}

void TCipher::WipeKey() {
  SetState(kStateKeyFromPassPhrase, false);
  SetState(kStateInitialized, false);
  for (const std::uint8_t value : {std::uint8_t{0xAA}, std::uint8_t{0x55}}) {
    SecureFill(vector_, BlockBytes(), value);
    SecureFill(feedback_, BlockBytes(), value);
    SecureFill(scratch_, BlockBytes(), value);
    SecureFill(schedule_, ScheduleBytes(), value);
  }
  SecureFill(vector_, BlockBytes(), 0xFF);
  SecureFill(feedback_, BlockBytes(), 0xFF);
  SecureFill(scratch_, BlockBytes(), 0x00);
  SecureFill(schedule_, ScheduleBytes(), 0x00);
}

std::int64_t TCipher::ClampKeySize(std::int64_t size) {
  SetState(kStateInitialized, false);
  WipeKey();
  if (size < 0) return 0;
  if (size > max_key_size_) {
    if (KeyCheckEnabled) {
      throw ECipherException(kCipherErrorKeyLength, FormatMessage(messages::kInvalidKeyLength,
                                                                  {ClassType().ClassName(), "0",
                                                                   std::to_string(max_key_size_)}));
    }
    size = max_key_size_;
  }
  return size;
}

void TCipher::FinishInit(const std::uint8_t* ivector) {
  if (ivector != nullptr) {
    std::memcpy(vector_, ivector, BlockBytes());
  } else {
    EncryptBlock(vector_);  // the all-255 block left by WipeKey
  }
  std::memcpy(feedback_, vector_, BlockBytes());
  SetState(kStateInitialized, true);
}

void TCipher::Init(std::span<const std::uint8_t> /*key*/, const std::uint8_t* /*ivector*/) {}

void TCipher::InitKey(std::string_view key, const std::uint8_t* ivector) {
  THash& hash = KeyHash();
  try {
    hash.Reset();
    hash.Absorb(key);
    hash.Finish();
    const std::int32_t digest_size = hash.DigestSize();
    const std::int32_t key_size = std::min(digest_size, max_key_size_);
    Init({hash.DigestBuffer(), static_cast<std::size_t>(key_size)}, ivector);
    // The digest is the key: encipher it so the hash object no longer holds it.
    EncryptBuffer(hash.DigestBuffer(), hash.DigestBuffer(), digest_size);
  } catch (...) {
    SecureWipe(hash.DigestBuffer(), static_cast<std::size_t>(hash.DigestSize()));
    WipeKey();
    WipeStackAndVectorRegisters();
    throw;
  }
  // The hash's compression and Init left the pass phrase and the key in
  // their released frames.
  WipeStackAndVectorRegisters();
  ResetFeedback();
  SetState(kStateKeyFromPassPhrase, true);
}

void TCipher::ResetFeedback() {
  if (CompareBuffers(vector_, feedback_, BlockBytes()) == 0) return;
  std::memcpy(scratch_, feedback_, BlockBytes());
  std::memcpy(feedback_, vector_, BlockBytes());
}

void TCipher::EncryptBlock(std::uint8_t* /*block*/) {}
void TCipher::DecryptBlock(std::uint8_t* /*block*/) {}

void TCipher::EncryptBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, source += BlockBytes(), dest += BlockBytes()) {
    if (dest != source) std::memcpy(dest, source, BlockBytes());
    EncryptBlock(dest);
  }
}

void TCipher::DecryptBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i, source += BlockBytes(), dest += BlockBytes()) {
    if (dest != source) std::memcpy(dest, source, BlockBytes());
    DecryptBlock(dest);
  }
}

// ---------------------------------------------------------------------------
// Protection actions

void TCipher::CheckInitialized() const {
  if (HasState(kStateInitialized)) return;
  throw ECipherException(kCipherErrorNotInitialized,
                         FormatMessage(messages::kNotInitialized, {ClassType().ClassName()}));
}

void TCipher::ActionStep(TProtectionAction action) {
  switch (action) {
    case actCalc:
      break;
    case actWipe:
      SeedFill(TimeSeed(), feedback_, block_size_);
      break;
    default:
      ResetFeedback();
      break;
  }
}

void TCipher::BeginAction(TProtectionAction action) {
  CheckInitialized();
  ActionStep(action);
  TProtection::BeginAction(action);
}

void TCipher::EndAction(TProtectionAction action) {
  TProtection::EndAction(action);
  ActionStep(action);
}

void TCipher::ProcessChunk(std::span<std::uint8_t> data, TProtectionAction action) {
  const auto size = static_cast<std::int64_t>(data.size());
  if (action == actDecode) {
    if (HasAction(actDecode)) DecryptBuffer(data.data(), data.data(), size);
    TProtection::ProcessChunk(data, action);
    return;
  }
  TProtection::ProcessChunk(data, action);
  if (action < 8 && HasAction(action)) EncryptBuffer(data.data(), data.data(), size);
}

// ---------------------------------------------------------------------------
// Chaining modes
//
// F is Feedback, S is Scratch, B the block size, E and D the block
// operations. Full blocks are taken from the start of the buffer; the k bytes
// left at the end (0 < k < B) are the final partial block of the call.
//
// cmECB and its final partial block: the k bytes are XORed with the first k
// bytes of E(L), where L is the last full ciphertext block before them, or
// the all-zero block when none came before. L is carried in the register from
// call to call, as the chained modes carry theirs: F holds L xor V, so that F
// = V (the register as ResetFeedback leaves it) stands for "no block yet".
// The tail therefore does not depend on how an action cuts its data into
// calls. Deciphering computes the same E(L) from the ciphertext it is given,
// so the step is its own inverse and writes exactly k bytes. Both directions
// apply the block operations in the same positions (one per full block, then
// one E), so a cipher whose block operations advance a state stays in step.

namespace {

// dest := a xor b over size bytes, eight bytes at a time; dest may be a or b.
// Inlined into the mode loops, where size is one block.
inline void XorBlock(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* dest,
                     std::size_t size) {
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    x ^= y;
    std::memcpy(dest + i, &x, 8);
  }
  if (i + 4 <= size) {  // the last third of a 12-byte block
    std::uint32_t x;
    std::uint32_t y;
    std::memcpy(&x, a + i, 4);
    std::memcpy(&y, b + i, 4);
    x ^= y;
    std::memcpy(dest + i, &x, 4);
    i += 4;
  }
  for (; i < size; ++i) dest[i] = static_cast<std::uint8_t>(a[i] ^ b[i]);
}

// dest := source over size bytes, inlined like XorBlock: a block copy in the
// mode loops must not be a library call per block.
inline void CopyBlock(const std::uint8_t* source, std::uint8_t* dest, std::size_t size) {
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) std::memcpy(dest + i, source + i, 8);
  if (i + 4 <= size) {
    std::memcpy(dest + i, source + i, 4);
    i += 4;
  }
  for (; i < size; ++i) dest[i] = source[i];
}

// Chained decryption works on batches of at most this many bytes: the
// ciphertext of a batch is kept here while its blocks are deciphered together.
constexpr std::size_t kBatchBytes = 1024;

}  // namespace

// S := E(F).
void TCipher::EncipherFeedback() {
  std::memcpy(scratch_, feedback_, BlockBytes());
  EncryptBlock(scratch_);
}

// Output feedback is its own inverse: both directions run this.
void TCipher::OfbBuffer(const std::uint8_t* source, std::uint8_t* dest, std::int64_t size) {
  for (std::int64_t i = 0; i < size; ++i) {
    EncipherFeedback();
    dest[i] = static_cast<std::uint8_t>(source[i] ^ scratch_[0]);
    ShiftFeedback(scratch_[0]);
  }
}

void TCipher::ShiftFeedback(std::uint8_t value) {
  std::memmove(feedback_, feedback_ + 1, BlockBytes() - 1);
  feedback_[BlockBytes() - 1] = value;
}

// S := E(F); dest := source xor the first k bytes of S; F := S xor F.
void TCipher::KeyStreamTail(const std::uint8_t* source, std::uint8_t* dest, std::int64_t size) {
  if (size <= 0) return;
  EncipherFeedback();
  XorBuffers(source, scratch_, size, dest);
  XorBlock(scratch_, feedback_, feedback_, BlockBytes());
}

// F := L xor V, L the last full ciphertext block.
void TCipher::KeepEcbBlock(const std::uint8_t* last_cipher_block) {
  XorBlock(last_cipher_block, vector_, feedback_, BlockBytes());
}

// S := E(F xor V); dest := source xor the first k bytes of S.
void TCipher::EcbTail(const std::uint8_t* source, std::uint8_t* dest, std::int64_t size) {
  if (size <= 0) return;
  XorBlock(feedback_, vector_, scratch_, BlockBytes());
  EncryptBlock(scratch_);
  XorBuffers(source, scratch_, size, dest);
}

void TCipher::MacBuffer(const std::uint8_t* source, std::int64_t size) {
  const std::int64_t block = block_size_;
  const std::int64_t full = size / block * block;
  switch (mode_) {
    case cmCTSMAC:
    case cmCBCMAC:
      for (std::int64_t i = 0; i < full; i += block) {
        XorBlock(source + i, feedback_, scratch_, BlockBytes());
        EncryptBlock(scratch_);
        if (mode_ == cmCTSMAC) {
          XorBlock(scratch_, feedback_, feedback_, BlockBytes());
        } else {
          std::memcpy(feedback_, scratch_, BlockBytes());
        }
      }
      // A final partial block advances F without entering the MAC.
      if (full < size) {
        EncipherFeedback();
        XorBlock(scratch_, feedback_, feedback_, BlockBytes());
      }
      break;
    case cmCFBMAC:
      for (std::int64_t i = 0; i < size; ++i) {
        EncipherFeedback();
        ShiftFeedback(static_cast<std::uint8_t>(source[i] ^ scratch_[0]));
      }
      break;
    default:
      break;
  }
}

void TCipher::EncryptBuffer(const std::uint8_t* source, std::uint8_t* dest, std::int64_t size) {
  CheckInitialized();
  if (size <= 0) return;
  const std::int64_t block = block_size_;
  const std::int64_t full = size / block * block;
  switch (mode_) {
    case cmCTS:
    case cmCBC:
      EncryptChained(source, dest, static_cast<std::size_t>(full / block),
                     mode_ == cmCTS ? FeedbackRule::kXorCiphertext : FeedbackRule::kCiphertext);
      KeyStreamTail(source + full, dest + full, size - full);
      break;
    case cmCFB:
      for (std::int64_t i = 0; i < size; ++i) {
        EncipherFeedback();
        const auto c = static_cast<std::uint8_t>(source[i] ^ scratch_[0]);
        dest[i] = c;
        ShiftFeedback(c);
      }
      break;
    case cmOFB:
      OfbBuffer(source, dest, size);
      break;
    case cmECB:
      EncryptBlocks(source, dest, static_cast<std::size_t>(full / block));
      if (full > 0) KeepEcbBlock(dest + full - block);
      EcbTail(source + full, dest + full, size - full);
      break;
    case cmCTSMAC:
    case cmCBCMAC:
    case cmCFBMAC:
      MacBuffer(source, size);
      break;
    default:  // not a mode: nothing is processed
      break;
  }
}

void TCipher::DecryptBuffer(const std::uint8_t* source, std::uint8_t* dest, std::int64_t size) {
  CheckInitialized();
  if (size <= 0) return;
  const std::int64_t block = block_size_;
  const std::int64_t full = size / block * block;
  switch (mode_) {
    case cmCTS:
    case cmCBC:
      ChainedDecrypt(source, dest, full);
      KeyStreamTail(source + full, dest + full, size - full);
      break;
    case cmCFB:
      for (std::int64_t i = 0; i < size; ++i) {
        const std::uint8_t c = source[i];
        EncipherFeedback();
        ShiftFeedback(c);
        dest[i] = static_cast<std::uint8_t>(c ^ scratch_[0]);
      }
      break;
    case cmOFB:
      OfbBuffer(source, dest, size);
      break;
    case cmECB:
      // The last full ciphertext block goes to the register; keep it before
      // it is deciphered in place.
      if (full > 0) std::memcpy(scratch_, source + full - block, BlockBytes());
      DecryptBlocks(source, dest, static_cast<std::size_t>(full / block));
      if (full > 0) KeepEcbBlock(scratch_);
      EcbTail(source + full, dest + full, size - full);
      break;
    case cmCTSMAC:
    case cmCBCMAC:
    case cmCFBMAC:
      MacBuffer(source, size);
      break;
    default:  // not a mode: nothing is processed
      break;
  }
}

void TCipher::EncryptChained(const std::uint8_t* source, std::uint8_t* dest, std::size_t count,
                             FeedbackRule rule) {
  const std::size_t block = BlockBytes();
  for (; count > 0; --count, source += block, dest += block) {
    XorBlock(source, feedback_, dest, block);
    EncryptBlock(dest);
    if (rule == FeedbackRule::kXorCiphertext) {
      XorBlock(dest, feedback_, feedback_, block);
    } else {
      CopyBlock(dest, feedback_, block);
    }
  }
}

// The full blocks of cmCTS and cmCBC decryption. The register depends only on
// the ciphertext, so the blocks of a batch are deciphered together and then
// chained one by one: P := D(C) xor F, then F := F xor C (cmCTS) or F := C
// (cmCBC). S is left holding the last ciphertext block, as one block at a
// time would leave it.
void TCipher::ChainedDecrypt(const std::uint8_t* source, std::uint8_t* dest, std::int64_t size) {
  const std::size_t block = BlockBytes();
  std::array<std::uint8_t, kBatchBytes> stack_batch;
  std::vector<std::uint8_t> heap_batch;  // only for blocks larger than a batch
  std::uint8_t* saved = stack_batch.data();
  std::size_t batch_blocks = kBatchBytes / block;
  if (batch_blocks == 0) {
    heap_batch.resize(block);
    saved = heap_batch.data();
    batch_blocks = 1;
  }
  auto remaining = static_cast<std::size_t>(size) / block;
  while (remaining > 0) {
    const std::size_t count = std::min(remaining, batch_blocks);
    std::memcpy(saved, source, count * block);  // dest may be source
    DecryptBlocks(saved, dest, count);
    const std::uint8_t* last = saved + (count - 1) * block;
    if (mode_ == cmCTS) {
      for (std::size_t i = 0; i < count; ++i) {
        XorBlock(dest + i * block, feedback_, dest + i * block, block);
        XorBlock(saved + i * block, feedback_, feedback_, block);
      }
    } else {
      // Each block after the first takes the ciphertext block before it.
      XorBlock(dest, feedback_, dest, block);
      for (std::size_t i = 1; i < count; ++i) {
        XorBlock(dest + i * block, saved + (i - 1) * block, dest + i * block, block);
      }
      CopyBlock(last, feedback_, block);
    }
    CopyBlock(last, scratch_, block);
    source += count * block;
    dest += count * block;
    remaining -= count;
  }
}

}  // namespace vantrel
