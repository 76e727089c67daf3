// The cipher base: the block-cipher framework that every cipher shares (the
// four blocks, key setup from raw bytes or a pass phrase, the eight chaining
// modes, wiping of key material, the protection actions of a cipher) and the
// cipher class objects that answer class-level questions.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "vantrel/hash/hash.h"
#include "vantrel/protection/export.h"
#include "vantrel/protection/protection.h"
#include "vantrel/protection/registry.h"

namespace vantrel {

// How a cipher chains its blocks in EncryptBuffer and DecryptBuffer.
enum TCipherMode : std::uint8_t {
  cmCTS = 0,     // block chaining with a combined register
  cmCBC = 1,     // cipher block chaining
  cmCFB = 2,     // 8-bit cipher feedback
  cmOFB = 3,     // 8-bit output feedback
  cmECB = 4,     // electronic code book
  cmCTSMAC = 5,  // MAC over the cmCTS chaining
  cmCBCMAC = 6,  // MAC over the cmCBC chaining
  cmCFBMAC = 7,  // MAC over the cmCFB chaining
};

// The three sizes a cipher class declares, in bytes.
struct VANTREL_EXPORT TCipherContext {
  std::int32_t BlockSize;     // bytes of a block
  std::int32_t MaxKeySize;    // the longest key Init uses
  std::int32_t ScheduleSize;  // bytes of the key schedule
};

// A run of key lengths, in bytes: every length from Min to Max.
struct VANTREL_EXPORT TKeySizeRange {
  std::int32_t Min;  // the shortest length of the run
  std::int32_t Max;  // the longest length of the run
};

// Error codes of ECipherException.
inline constexpr std::int32_t kCipherErrorKeyLength = 2;       // key longer than MaxKeySize
inline constexpr std::int32_t kCipherErrorNotInitialized = 3;  // en- or deciphering before keying

// A cipher error, with one of the error codes above.
class VANTREL_EXPORT ECipherException : public Exception {
 public:
  // An error with its code and message text.
  ECipherException(std::int32_t error_code, std::string message);
  // The code given at construction.
  std::int32_t ErrorCode() const { return error_code_; }

 private:
  std::int32_t error_code_;
};

// Off: Init shortens a key longer than MaxKeySize to MaxKeySize. On: such a
// key raises ECipherException with kCipherErrorKeyLength. Nothing in the
// library turns it on.
VANTREL_EXPORT extern bool KeyCheckEnabled;

// State bits of a cipher.
inline constexpr int kStateKeyFromPassPhrase = 0;  // InitKey set the key
inline constexpr int kStateInitialized = 1;        // a schedule and a vector are in place

class TCipher;

// The class object of a cipher class: one per class, held by the registry and
// the cipher manager in place of an instance.
class VANTREL_EXPORT TCipherClass : public TClass {
 public:
  // The block, key and schedule sizes of the class.
  virtual TCipherContext Context() const = 0;

  // Known-answer data, one or more records, each laid out as
  //   [n: 1 byte] [key: n bytes] [plain: BlockSize bytes] [cipher: BlockSize bytes]
  // where cipher is EncryptBlock(plain) right after Init(key) with no vector.
  virtual std::span<const std::uint8_t> SelfTestVector() const = 0;

  // The key size of the class.
  std::int32_t MaxKeySize() const { return Context().MaxKeySize; }
  // The key lengths that Init uses as they are, in ascending runs. A key of
  // another length is padded to the next of them (with zero bytes, or by
  // the class's own extension rule) or shortened to MaxKeySize; either way
  // it keys the cipher as that longer or shorter key does.
  virtual std::span<const TKeySizeRange> KeySizes() const = 0;
  // Whether Init uses a key of size bytes as it is (see KeySizes).
  bool TakesKeySize(std::int32_t size) const;

  // Creates an object; a non-empty key is set through InitKey.
  // @{
  Owned<TCipher> Create(std::string_view key = {}, TProtection* successor = nullptr) const;
  Ref<TCipher> CreateRef(std::string_view key = {}, TProtection* successor = nullptr) const;
  // @}

  // Whether every record of SelfTestVector is reproduced in both directions.
  // Each direction runs on a freshly keyed object, so a cipher whose block
  // operations advance a state is tested from its starting state.
  bool SelfTest() const;

 protected:
  // A new, unkeyed object of the class on the heap, with no owner yet.
  virtual TCipher* NewInstance(TProtection* successor) const = 0;
  ~TCipherClass() = default;
};

// The base of the block ciphers: four blocks of key material (Vector,
// Feedback, Scratch, Schedule), keying from bytes or a pass phrase, the
// chaining modes over buffers of any length, and the protection actions of a
// cipher (actEncode enciphers, actDecode deciphers).
class VANTREL_EXPORT TCipher : public TProtection {
 public:
  // Schedule storage starts on a cache-line boundary, so that table lookups
  // into a schedule touch as few lines as its size allows.
  static constexpr std::size_t kScheduleAlignment = 64;

  // Allocates Vector, Feedback and Scratch of BlockSize bytes and Schedule of
  // ScheduleSize bytes from the default memory resource (so an application
  // can keep key material in memory of its choice) and wipes them. Keying
  // with a pass phrase at creation is TCipherClass::Create.
  TCipher(const TCipherContext& context, TProtection* successor);
  // Wipes all key material through TCipher::WipeKey before the blocks are
  // released. A subclass that keeps key material outside the four blocks
  // wipes it in its own destructor.
  ~TCipher() override;

  // The class object of the object's class.
  virtual const TCipherClass& ClassType() const = 0;

  // The chaining mode; cmCTS for a new object.
  TCipherMode Mode() const { return mode_; }
  // Takes effect with the next EncryptBuffer or DecryptBuffer; the register is
  // not reset.
  void SetMode(TCipherMode mode) { mode_ = mode; }

  // The hash class of InitKey; DefaultHashClass() for a new object.
  const THashClass& HashClass() const { return *hash_class_; }
  // nullptr selects DefaultHashClass(). A class other than the one held drops
  // the key hash object; the key in force is not changed.
  void SetHashClass(const THashClass* cls);
  // The hash object used by InitKey, created on first use.
  THash& KeyHash();

  // The sizes of the class's TCipherContext, in bytes.
  // @{
  std::int32_t BlockSize() const { return block_size_; }
  std::int32_t MaxKeySize() const { return max_key_size_; }
  std::int32_t ScheduleSize() const { return schedule_size_; }
  // @}

  // Builds the key schedule from the key and sets up the vector. A subclass
  // calls ClampKeySize first, builds Schedule (its own EncryptBlock may be
  // used; Vector, Feedback and Scratch are not touched) and ends with
  // FinishInit(ivector). An Init that can fail after ClampKeySize calls
  // WipeKey before the error leaves it. The base does nothing.
  virtual void Init(std::span<const std::uint8_t> key, const std::uint8_t* ivector = nullptr);
  // Key setup from a pass phrase: the key is the first min(DigestSize,
  // MaxKeySize) bytes of the KeyHash digest of the text; the digest is then
  // enciphered in place in the current mode and the register reset.
  void InitKey(std::string_view key, const std::uint8_t* ivector = nullptr);

  // The chaining modes. Source and dest may be the same buffer; size <= 0
  // processes nothing. Both raise kCipherErrorNotInitialized before keying,
  // whatever the size. In the MAC modes nothing is written at dest and
  // DecryptBuffer is EncryptBuffer.
  // @{
  void EncryptBuffer(const std::uint8_t* source, std::uint8_t* dest, std::int64_t size);
  void DecryptBuffer(const std::uint8_t* source, std::uint8_t* dest, std::int64_t size);
  // @}

  // One block of BlockSize bytes in place. The base does nothing.
  // @{
  virtual void EncryptBlock(std::uint8_t* block);
  virtual void DecryptBlock(std::uint8_t* block);
  // @}

  // count blocks from source to dest, which are the same buffer or do not
  // overlap; neither needs any alignment. The blocks are processed in order,
  // as EncryptBlock/DecryptBlock would one by one (the default does exactly
  // that, so a cipher whose block operations advance a state keeps its
  // order). A cipher overrides them where working on several independent
  // blocks at once is faster.
  // @{
  virtual void EncryptBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count);
  virtual void DecryptBlocks(const std::uint8_t* source, std::uint8_t* dest, std::size_t count);
  // @}

  // How serial chained encryption carries the register from block to block.
  enum class FeedbackRule {
    kCiphertext,     // F := C (cmCBC)
    kXorCiphertext,  // F := F xor C (cmCTS)
  };
  // count full blocks of cmCBC or cmCTS encryption from source to dest (the
  // same buffer, or not overlapping): C := E(P xor F), then F follows the
  // rule. The default enciphers block by block through Feedback; a cipher
  // overrides it where it can keep the register in its own words from one
  // block to the next instead of passing it through memory.
  virtual void EncryptChained(const std::uint8_t* source, std::uint8_t* dest, std::size_t count,
                              FeedbackRule rule);

  // When Feedback differs from Vector: Feedback goes to Scratch (where a MAC
  // is then found) and Vector to Feedback.
  virtual void ResetFeedback();
  // Clears both state bits and overwrites the four blocks with 170, then 85,
  // and leaves Vector and Feedback at 255, Scratch and Schedule at 0.
  virtual void WipeKey();

  // Whether a state bit (kStateKeyFromPassPhrase, kStateInitialized) is set.
  bool HasState(int bit) const { return (state_bits_ & (std::uint32_t{1} << bit)) != 0; }

  // The four blocks: the initial vector, the chaining register, the scratch
  // block (where the MAC modes leave their result) and the key schedule.
  // @{
  std::span<const std::uint8_t> Vector() const { return {vector_, BlockBytes()}; }
  std::span<const std::uint8_t> Feedback() const { return {feedback_, BlockBytes()}; }
  std::span<const std::uint8_t> Scratch() const { return {scratch_, BlockBytes()}; }
  std::span<const std::uint8_t> Schedule() const { return {schedule_, ScheduleBytes()}; }
  // @}

  // Every action but actDecode lets the successor work first and then
  // enciphers; actDecode deciphers first and then passes the data on. An
  // action before keying raises kCipherErrorNotInitialized; each action but
  // actCalc starts and ends with the register reset (actWipe: filled at
  // random).
  // @{
  void BeginAction(TProtectionAction action) override;
  void EndAction(TProtectionAction action) override;
  void ProcessChunk(std::span<std::uint8_t> data, TProtectionAction action) override;
  // @}

 protected:
  // Sets or clears a state bit.
  virtual void SetState(int bit, bool on);

  // The first step of every Init: clears the initialised bit, wipes the key
  // material and answers the usable key length (negative gives 0; above
  // MaxKeySize gives MaxKeySize, or raises when KeyCheckEnabled is on).
  std::int64_t ClampKeySize(std::int64_t size);
  // The last step of every Init: Vector := ivector, or EncryptBlock of the
  // Vector left by WipeKey; Feedback := Vector; marks the cipher initialised.
  void FinishInit(const std::uint8_t* ivector);

  // The four blocks, writable by the cipher classes.
  // @{
  std::span<std::uint8_t> MutableVector() { return {vector_, BlockBytes()}; }
  std::span<std::uint8_t> MutableFeedback() { return {feedback_, BlockBytes()}; }
  std::span<std::uint8_t> MutableScratch() { return {scratch_, BlockBytes()}; }
  std::span<std::uint8_t> MutableSchedule() { return {schedule_, ScheduleBytes()}; }
  // @}
  // The schedule read through the struct that names its parts. The struct
  // must be ScheduleSize bytes (each cipher checks that with a static_assert)
  // and the schedule starts on a kScheduleAlignment boundary.
  // @{
  template <class Layout>
  Layout& ScheduleAs() {
    static_assert(std::is_trivially_copyable_v<Layout> && alignof(Layout) <= kScheduleAlignment);
    return *std::launder(reinterpret_cast<Layout*>(schedule_));
  }
  template <class Layout>
  const Layout& ScheduleAs() const {
    static_assert(std::is_trivially_copyable_v<Layout> && alignof(Layout) <= kScheduleAlignment);
    return *std::launder(reinterpret_cast<const Layout*>(schedule_));
  }
  // @}
  // The schedule as an array of words.
  // @{
  template <class Word>
  std::span<Word> ScheduleWords() {
    return {reinterpret_cast<Word*>(schedule_), ScheduleBytes() / sizeof(Word)};
  }
  template <class Word>
  std::span<const Word> ScheduleWords() const {
    return {reinterpret_cast<const Word*>(schedule_), ScheduleBytes() / sizeof(Word)};
  }
  // @}

 private:
  std::size_t BlockBytes() const { return static_cast<std::size_t>(block_size_); }
  std::size_t ScheduleBytes() const { return static_cast<std::size_t>(schedule_size_); }
  void CheckInitialized() const;
  // The cipher's own step of BeginAction and EndAction.
  void ActionStep(TProtectionAction action);
  // The final partial block of cmCTS and cmCBC in both directions.
  void KeyStreamTail(const std::uint8_t* source, std::uint8_t* dest, std::int64_t size);
  // The final partial block of cmECB in both directions, and the register
  // that carries its key block from call to call.
  // @{
  void KeepEcbBlock(const std::uint8_t* last_cipher_block);
  void EcbTail(const std::uint8_t* source, std::uint8_t* dest, std::int64_t size);
  // @}
  void ChainedDecrypt(const std::uint8_t* source, std::uint8_t* dest, std::int64_t size);
  void EncipherFeedback();
  void OfbBuffer(const std::uint8_t* source, std::uint8_t* dest, std::int64_t size);
  void ShiftFeedback(std::uint8_t value);
  void MacBuffer(const std::uint8_t* source, std::int64_t size);

  TCipherMode mode_ = cmCTS;
  Ref<THash> key_hash_;
  const THashClass* hash_class_;
  std::int32_t max_key_size_;
  std::int32_t block_size_;
  std::int32_t schedule_size_;
  std::uint32_t state_bits_ = 0;

  // One allocation holds Schedule first (for word alignment), then Vector,
  // Feedback and Scratch.
  std::pmr::memory_resource* block_resource_;
  std::size_t block_storage_size_;
  std::uint8_t* block_storage_;
  std::uint8_t* schedule_;
  std::uint8_t* vector_;
  std::uint8_t* feedback_;
  std::uint8_t* scratch_;
};

namespace detail {
template <class T>
class CipherClassImpl final : public TCipherClass {
 public:
  std::string_view ClassName() const override { return T::kClassName; }
  TCipherContext Context() const override { return T::kContext; }
  std::span<const std::uint8_t> SelfTestVector() const override { return T::kSelfTestVector; }
  std::span<const TKeySizeRange> KeySizes() const override {
    if constexpr (requires { T::kKeySizes; }) {
      return T::kKeySizes;
    } else {
      return kMaxKeySizeOnly;
    }
  }

 protected:
  TCipher* NewInstance(TProtection* successor) const override { return new T(successor); }

 private:
  static constexpr TKeySizeRange kMaxKeySizeOnly[] = {
      {T::kContext.MaxKeySize, T::kContext.MaxKeySize}};
};
}  // namespace detail

// The class object of cipher class T. T declares kClassName, kContext (a
// TCipherContext) and kSelfTestVector, and has a constructor taking the
// successor. T declares kKeySizes (TKeySizeRange runs) where Init takes other
// lengths than MaxKeySize as they are.
template <class T>
VANTREL_EXPORT const TCipherClass& CipherClassOf() {
  static const detail::CipherClassImpl<T> cls;
  return cls;
}

// A registry of cipher classes.
using TCipherRegistry = TAlgorithmRegistryOf<TCipherClass>;

// The registry of every cipher class, filled on first use in its fixed order.
VANTREL_EXPORT const TCipherRegistry& CipherRegistry();
// The same registry, open to enrolling an application's own classes.
VANTREL_EXPORT TCipherRegistry& MutableCipherRegistry();

// The class used wherever no cipher class is chosen: TCipher_Blowfish.
VANTREL_EXPORT const TCipherClass& DefaultCipherClass();

}  // namespace vantrel
