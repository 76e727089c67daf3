// The hash base: the hashing interface (Reset, Absorb, Finish, DigestBuffer),
// the protection actions of a hash, and the hash class objects that answer
// class-level questions and compute digests of streams, strings and files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "vantrel/protection/export.h"
#include "vantrel/protection/protection.h"
#include "vantrel/protection/registry.h"

namespace vantrel {

class THash;

// The class object of a hash class: one per class, held by registries and
// managers in place of an instance.
class VANTREL_EXPORT THashClass : public TClass {
 public:
  // The digest length of the class, in bytes: the length of a new object's digest.
  virtual std::int32_t DigestSize() const = 0;
  // The digest lengths, in bytes, that an object of the class can be given
  // with THash::SetDigestSize; both are DigestSize for a class of one length.
  // @{
  virtual std::int32_t MinDigestSize() const = 0;
  virtual std::int32_t MaxDigestSize() const = 0;
  // @}
  // Whether the digest is extendable output: any length in the range, every
  // shorter digest a prefix of a longer one of the same input.
  virtual bool ExtendableOutput() const = 0;
  // Bytes per message block of the compression function, or 0 for a class
  // that has none (the Sapphire hashes, the checksums). HMAC pads its key to
  // this length, so it keys only classes with a block size.
  virtual std::int32_t BlockSize() const = 0;
  // Known-answer data: the class's digest of kHashSelfTestMessage.
  virtual std::span<const std::uint8_t> SelfTestDigest() const = 0;

  // Creates an object of the class, owned outright (Create) or held by a
  // counted reference (CreateRef). It is not reset yet: Reset starts a
  // digest (the drivers and the DigestOf functions do that themselves).
  // @{
  Owned<THash> Create(TProtection* successor = nullptr) const;
  Ref<THash> CreateRef(TProtection* successor = nullptr) const;
  // @}

  // Whether the class reproduces its known-answer data.
  bool SelfTest() const;

  // Digest text of size bytes of the stream (negative: the whole stream from
  // position 0, or everything up to its end when the stream cannot tell its
  // size), computed by a temporary object whose successor is protection. The
  // object absorbs pieces of kChunkSize bytes, every one filled but the last,
  // however the stream delivers its bytes.
  std::string DigestOfStream(TStream& stream, std::int64_t size, TProtection* protection,
                             TStringFormatCode format) const;
  // Digest text of the bytes of data, computed as by DigestOfStream.
  std::string DigestOfString(std::string_view data, TProtection* protection,
                             TStringFormatCode format) const;
  // Opens the file for reading with sharing open to all and hashes all of it;
  // a pipe or device is read to its end.
  std::string DigestOfFile(const std::string& file_name, TProtection* protection,
                           TStringFormatCode format) const;

 protected:
  friend class THash;

  // A new object of the class on the heap, with no owner yet.
  virtual THash* NewInstance(TProtection* successor) const = 0;
  // A new object of this class in the state of original, or nullptr when
  // original is not exactly of this class or the class cannot be copied.
  virtual THash* NewClone(const THash& original) const = 0;
  ~THashClass() = default;
};

// The message whose digest every class gives as its known-answer data.
inline constexpr std::string_view kHashSelfTestMessage =
    "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

// The base of the hashes and checksums: a digest computed piece by piece
// (Reset, Absorb, Finish), and the protection actions of a hash. As a
// protection object it computes the digest with actCalc, XORs the data with
// a keystream of chained digests with actEncode and actDecode, replaces the
// data by chained digests with actScramble and actWipe, and starts afresh
// with every action.
class VANTREL_EXPORT THash : public TProtection {
 public:
  using TProtection::TProtection;

  // The class object of the object's class.
  virtual const THashClass& ClassType() const = 0;
  // The digest length of the object, in bytes: the class's, unless
  // SetDigestSize chose another.
  virtual std::int32_t DigestSize() const { return ClassType().DigestSize(); }
  // Chooses the object's digest length, in bytes, from the class's range
  // MinDigestSize to MaxDigestSize; raises EProtection for a length outside
  // it. An extendable-output class takes the new length at any time before
  // Finish; a class whose length is a parameter of the digest (so that
  // digests of different lengths differ throughout) takes it at the next Reset.
  void SetDigestSize(std::int32_t bytes);

  // Starts a new digest. Concrete classes set their starting values and then
  // call THash::Reset, which lets a MAC successor key the starting values.
  virtual void Reset();
  // Hashes the next bytes of the message; the pieces may be cut anywhere.
  // @{
  virtual void Absorb(std::span<const std::uint8_t> data);
  void Absorb(std::string_view data) {
    Absorb({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
  }
  // @}
  // Completes the digest into DigestBuffer. Concrete classes complete it and
  // then call THash::Finish, which passes the digest to the successor.
  virtual void Finish();
  // DigestSize bytes inside the object; for most classes the live chaining state.
  virtual std::uint8_t* DigestBuffer() = 0;
  // DigestBuffer with its length.
  std::span<std::uint8_t> Digest() {
    return {DigestBuffer(), static_cast<std::size_t>(DigestSize())};
  }

  void BeginAction(TProtectionAction action) override;
  void EndAction(TProtectionAction action) override;
  void ProcessChunk(std::span<std::uint8_t> data, TProtectionAction action) override;

  // An independent object of the same class in the same state: the bytes
  // absorbed so far, or the finished digest. Absorbing into or finishing
  // either one leaves the other as it was. The clone is a new object (its own
  // liveness token, no references, its creator the owner) that names the
  // same successor by a counted reference, so a MAC keys it as it keys this
  // object. Raises EProtection for a class whose ClassType names another
  // class (a derived class that does not declare its own) or that cannot be
  // copied.
  Owned<THash> Clone() const;

  // Concrete classes overwrite their state (the digest buffer included) with
  // zeros when they are destroyed.

 protected:
  // The copy behind Clone: the algorithm state of the concrete class is
  // copied member by member; the protection object itself is new.
  THash(const THash& original) : TProtection(original, CloneTag{}) {}

  // Stores the digest length that SetDigestSize checked against the class's
  // range. Classes with a choice of lengths override it and DigestSize; the
  // base has one length, the only one its range lets through.
  virtual void ChangeDigestSize(std::int32_t bytes);
};

// Absorbs data into hash in pieces of kChunkSize bytes, the last one
// shorter: the cut of DigestOfStream and DigestOfFile. A reader that absorbs
// a file in larger blocks, each a multiple of kChunkSize but the last, gives
// through this the digest of DigestOfFile for every class, XOR-32 (whose
// digest depends on the cut) included.
VANTREL_EXPORT void AbsorbInChunks(THash& hash, std::span<const std::uint8_t> data);

// A MAC successor keys a hash: at the end of every Reset the hash calls
// PrepareHash, at the end of every Finish CompleteHash.
class VANTREL_EXPORT THashKeying {
 public:
  // Keys the freshly reset starting values of hash.
  virtual void PrepareHash(THash& hash) = 0;
  // Processes the finished digest of hash.
  virtual void CompleteHash(THash& hash) = 0;

 protected:
  ~THashKeying() = default;
};

namespace detail {
// The class object of T, read off T's static members: kClassName,
// kDigestSize and kSelfTestDigest always; kMinDigestSize, kMaxDigestSize,
// kExtendableOutput and kBlockSize where the class has them.
template <class T>
class HashClassImpl final : public THashClass {
 public:
  std::string_view ClassName() const override { return T::kClassName; }
  std::int32_t DigestSize() const override { return T::kDigestSize; }
  std::int32_t MinDigestSize() const override {
    if constexpr (requires { T::kMinDigestSize; }) return T::kMinDigestSize;
    return T::kDigestSize;
  }
  std::int32_t MaxDigestSize() const override {
    if constexpr (requires { T::kMaxDigestSize; }) return T::kMaxDigestSize;
    return T::kDigestSize;
  }
  bool ExtendableOutput() const override {
    if constexpr (requires { T::kExtendableOutput; }) return T::kExtendableOutput;
    return false;
  }
  std::int32_t BlockSize() const override {
    if constexpr (requires { T::kBlockSize; }) return static_cast<std::int32_t>(T::kBlockSize);
    return 0;
  }
  std::span<const std::uint8_t> SelfTestDigest() const override { return T::kSelfTestDigest; }

 protected:
  THash* NewInstance(TProtection* successor) const override { return new T(successor); }
  THash* NewClone(const THash& original) const override {
    if constexpr (std::is_copy_constructible_v<T>) {
      if (typeid(original) == typeid(T)) return new T(static_cast<const T&>(original));
    }
    return nullptr;
  }
};
}  // namespace detail

// The class object of hash class T. T declares kClassName, kDigestSize and
// kSelfTestDigest (a std::span or array of the known-answer digest), and may
// declare kMinDigestSize, kMaxDigestSize, kExtendableOutput and kBlockSize.
template <class T>
VANTREL_EXPORT const THashClass& HashClassOf() {
  static const detail::HashClassImpl<T> cls;
  return cls;
}

// A registry of hash classes.
using THashRegistry = TAlgorithmRegistryOf<THashClass>;

// The registry of every hash and checksum class, in its fixed order.
VANTREL_EXPORT const THashRegistry& HashRegistry();
// The same registry, open to enrolling an application's own classes.
VANTREL_EXPORT THashRegistry& MutableHashRegistry();

// The class used wherever no hash class is chosen: THash_RipeMD256.
VANTREL_EXPORT const THashClass& DefaultHashClass();

}  // namespace vantrel
