// Hash objects in the shape of hashlib's: Hash for the classes of one digest
// length, HashXOF (digest(length)) for the extendable-output classes, made
// by _new_hash for every class of the hash registry. The package makes the
// constructors (vantrel.md5(), ...) from _hash_classes, so that a class the
// library enrols later has one without an edit here.
#include "python/src/hashes.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "python/src/arguments.h"
#include "python/src/bindings.h"
#include "vantrel/hash/blake2.h"
#include "vantrel/hash/blake3.h"
#include "vantrel/hash/mac.h"
#include "vantrel/protection/protection.h"
#include "vantrel/protection/scope_exit.h"
#include "vantrel/protection/utils.h"

namespace vantrel::python {

namespace {

// hashlib's names of the classes whose algorithm hashlib has too. The other
// classes go by their short class name in lower case, as THash_BLAKE3 by
// "blake3". A class named here that the library does not register (yet) has
// no name, constructor or object.
constexpr std::pair<std::string_view, std::string_view> kHashlibNames[] = {
    {"THash_MD5", "md5"},
    {"THash_SHA1", "sha1"},
    {"THash_SHA224", "sha224"},
    {"THash_SHA256", "sha256"},
    {"THash_SHA384", "sha384"},
    {"THash_SHA512", "sha512"},
    {"THash_SHA512_224", "sha512_224"},
    {"THash_SHA512_256", "sha512_256"},
    {"THash_SHA3_224", "sha3_224"},
    {"THash_SHA3_256", "sha3_256"},
    {"THash_SHA3_384", "sha3_384"},
    {"THash_SHA3_512", "sha3_512"},
    {"THash_SHAKE128", "shake_128"},
    {"THash_SHAKE256", "shake_256"},
    {"THash_BLAKE2b", "blake2b"},
    {"THash_BLAKE2s", "blake2s"},
};

// A running digest of one hash class. Work on large inputs runs with the
// GIL released; the object's mutex lets threads that share it take turns.
class Hash {
 public:
  // password keys the object with the library's MAC, which keeps its own
  // copy of it.
  Hash(const THashClass& cls, const std::optional<std::string>& password) : cls_(&cls) {
    Ref<TMAC> mac;
    if (password) mac = MakeRef<TMAC>(*password);
    hash_ = cls.Create(mac.get());
    hash_->Reset();
  }
  virtual ~Hash() {
    if (open_digest_) SecureWipe(*open_digest_);
  }
  Hash(const Hash&) = delete;
  Hash& operator=(const Hash&) = delete;

  // An object over a state that its maker has set up and reset (BLAKE2
  // with its parameters).
  static std::unique_ptr<Hash> Adopt(const THashClass& cls, Owned<THash> state) {
    return std::unique_ptr<Hash>(new Hash(cls, std::move(state)));
  }

  std::string Name() const { return HashName(*cls_); }
  // The object's own length: BLAKE2's is chosen per object.
  virtual std::int32_t DigestSize() const { return hash_->DigestSize(); }
  // The class's block size; 1 for the classes that have none (the Sapphire
  // hashes, the checksums), as Python's hmac module needs a positive one.
  std::int32_t BlockSize() const { return std::max(cls_->BlockSize(), 1); }
  std::string Repr() const { return "<vantrel " + Name() + " hash object>"; }

  // One Absorb: for XOR-32, whose digest depends on the cut, each update is
  // one piece.
  void Update(py::handle data) {
    const InputBuffer input(data);
    Locked(mutex_, input.size(), [&] {
      Absorb(input.span());
      open_digest_.reset();
    });
  }

  // Absorbs in pieces of the library's chunk size, as its digests of files
  // and streams (and so vantrel-cli) cut their input.
  void AbsorbInPieces(py::handle data) {
    const InputBuffer input(data);
    Locked(mutex_, input.size(), [&] {
      AbsorbInChunks(*hash_, input.span());
      open_digest_.reset();
    });
  }

  // The object stays open for more data, as in hashlib: a clone of its state
  // is finished instead of the object itself.
  py::bytes Digest() {
    const std::string digest = Locked(mutex_, 0, [&] {
      if (!open_digest_) open_digest_ = FinishedDigest(hash_->DigestSize());
      return *open_digest_;
    });
    return py::bytes(digest);
  }
  py::str HexDigest() { return Latin1(BinaryToText(std::string(Digest()), sfHexLower)); }

  // The clone shares the MAC (which holds no state of a digest) by a counted
  // reference.
  std::unique_ptr<Hash> Copy() {
    return Locked(mutex_, 0, [&] {
      std::unique_ptr<Hash> copy = NewCopy(hash_->Clone());
      copy->open_digest_ = open_digest_;
      return copy;
    });
  }

 protected:
  Hash(const THashClass& cls, Owned<THash> state) : cls_(&cls), hash_(std::move(state)) {}

  // Absorbs one update's bytes; the mutex is held.
  virtual void Absorb(std::span<const std::uint8_t> data) { hash_->Absorb(data); }

  // The digest of size bytes of what was absorbed so far; the mutex is held.
  std::string FinishedDigest(std::int32_t size) const {
    Owned<THash> finished = hash_->Clone();
    if (size != finished->DigestSize()) finished->SetDigestSize(size);
    finished->Finish();
    const std::span<const std::uint8_t> bytes = finished->Digest();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
  }

  virtual std::unique_ptr<Hash> NewCopy(Owned<THash> state) const {
    return std::unique_ptr<Hash>(new Hash(*cls_, std::move(state)));
  }

  const THashClass* cls_;
  Owned<THash> hash_;
  std::optional<std::string> open_digest_;  // digest of the bytes so far, until the next update
  std::mutex mutex_;
};

// An extendable-output class: the digest of any length up to the class's
// largest, each shorter one a prefix of the longer ones. As in hashlib, its
// digest_size is 0 and digest() takes the length.
class HashXof : public Hash {
 public:
  using Hash::Hash;

  std::int32_t DigestSize() const override { return 0; }

  py::bytes Digest(py::handle length) {
    const std::int32_t size = Length(length);
    if (size == 0) return py::bytes();
    // A length below the class's shortest is the prefix of that one.
    const std::int32_t computed = std::max(size, cls_->MinDigestSize());
    std::string digest = Locked(mutex_, static_cast<std::size_t>(computed),
                                [&] { return FinishedDigest(computed); });
    digest.resize(static_cast<std::size_t>(size));
    return py::bytes(digest);
  }
  py::str HexDigest(py::handle length) {
    return Latin1(BinaryToText(std::string(Digest(length)), sfHexLower));
  }

 protected:
  HashXof(const THashClass& cls, Owned<THash> state) : Hash(cls, std::move(state)) {}

 private:
  // A length argument: an int from 0 to the class's largest digest.
  std::int32_t Length(py::handle length) const {
    if (!PyIndex_Check(length.ptr())) {
      throw py::type_error("length must be int, not " + TypeName(length));
    }
    const Py_ssize_t size = PyNumber_AsSsize_t(length.ptr(), PyExc_OverflowError);
    if (size == -1 && PyErr_Occurred()) throw py::error_already_set();
    if (size < 0) throw UsageFault("length must not be negative, not " + std::to_string(size));
    if (size > cls_->MaxDigestSize()) {
      throw UsageFault(Name() + " gives digests of at most " +
                       std::to_string(cls_->MaxDigestSize()) + " bytes, not " +
                       std::to_string(size));
    }
    return static_cast<std::int32_t>(size);
  }

  std::unique_ptr<Hash> NewCopy(Owned<THash> state) const override {
    return std::unique_ptr<Hash>(new HashXof(*cls_, std::move(state)));
  }
};

// A BLAKE3 object in the mode its constructor chose: digest(length) has a
// default, the digest_size of 32 bytes, and updates spread large inputs over
// up to max_threads threads (0: as many as the hardware runs).
class Blake3 final : public HashXof {
 public:
  Blake3(Owned<THash> state, unsigned max_threads)
      : HashXof(HashClassOf<THash_BLAKE3>(), std::move(state)), max_threads_(max_threads) {}

  std::int32_t DigestSize() const override { return THash_BLAKE3::kDigestSize; }

 private:
  void Absorb(std::span<const std::uint8_t> data) override {
    static_cast<THash_BLAKE3&>(*hash_).AbsorbInThreads(data, max_threads_);
  }
  std::unique_ptr<Hash> NewCopy(Owned<THash> state) const override {
    return std::make_unique<Blake3>(std::move(state), max_threads_);
  }

  unsigned max_threads_;
};

// A non-negative int that fits the type, or UsageError naming the argument.
template <class Int>
Int CountArgument(py::handle object, std::string_view what) {
  if (!PyIndex_Check(object.ptr()) || PyBool_Check(object.ptr())) {
    throw py::type_error(std::string(what) + " must be int, not " + TypeName(object));
  }
  const Py_ssize_t value = PyNumber_AsSsize_t(object.ptr(), PyExc_OverflowError);
  if (value == -1 && PyErr_Occurred()) throw py::error_already_set();
  if (value < 0 || static_cast<std::uint64_t>(value) >
                       static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
    throw UsageFault(std::string(what) + " is out of range: " + std::to_string(value));
  }
  return static_cast<Int>(value);
}

// BLAKE2b or BLAKE2s with a digest length, key, salt, personalisation and
// place in a tree, each within the class's limits (the package checks them
// with hashlib's messages; the library refuses what slips past).
std::unique_ptr<Hash> NewBlake2(py::handle name, py::handle data, py::handle digest_size,
                                py::handle key, py::handle salt, py::handle person,
                                py::handle fanout, py::handle depth, py::handle leaf_size,
                                py::handle node_offset, py::handle node_depth,
                                py::handle inner_size, py::handle last_node) {
  const THashClass& cls = HashClassByName(NameArgument(name, "name"));
  Owned<THash> state = cls.Create();
  auto* blake2 = dynamic_cast<TBlake2Hash*>(state.get());
  if (blake2 == nullptr) throw UnknownName(NameArgument(name, "name") + " is no BLAKE2 class");
  state->SetDigestSize(CountArgument<std::int32_t>(digest_size, "digest_size"));
  blake2->SetKey(InputBuffer(key).span());
  blake2->SetSalt(InputBuffer(salt).span());
  blake2->SetPersonalization(InputBuffer(person).span());
  TBlake2TreeNode node;
  node.fanout = CountArgument<std::uint8_t>(fanout, "fanout");
  node.depth = CountArgument<std::uint8_t>(depth, "depth");
  node.leaf_size = CountArgument<std::uint32_t>(leaf_size, "leaf_size");
  node.node_offset = node_offset.cast<std::uint64_t>();  // up to 2^64 - 1, past CountArgument
  node.node_depth = CountArgument<std::uint8_t>(node_depth, "node_depth");
  node.inner_size = CountArgument<std::uint8_t>(inner_size, "inner_size");
  node.last_node = last_node.cast<bool>();
  blake2->SetTreeNode(node);
  state->Reset();
  std::unique_ptr<Hash> hash = Hash::Adopt(cls, std::move(state));
  hash->Update(data);
  return hash;
}

// BLAKE3 in the hash mode, keyed with a 32-byte key, or deriving keys for a
// context; key and context are None when not given.
std::unique_ptr<Hash> NewBlake3(py::handle data, py::handle key, py::handle context,
                                py::handle max_threads) {
  Owned<THash> owned = HashClassOf<THash_BLAKE3>().Create();
  auto* state = static_cast<THash_BLAKE3*>(owned.get());
  if (!key.is_none()) {
    const InputBuffer bytes(key);
    if (bytes.size() != THash_BLAKE3::kKeySize) {
      throw UsageFault("key must be 32 bytes, not " + std::to_string(bytes.size()));
    }
    state->SetKey(bytes.span());
  }
  if (!context.is_none()) state->SetDeriveKeyContext(NameArgument(context, "derive_key_context"));
  const auto threads = CountArgument<unsigned>(max_threads, "max_threads");
  state->Reset();
  auto hash = std::make_unique<Blake3>(std::move(owned), threads);
  hash->Update(data);
  return hash;
}

std::unique_ptr<Hash> NewHash(py::handle name, py::handle data, py::handle password) {
  const THashClass& cls = HashClassByName(NameArgument(name, "name"));
  std::optional<std::string> key;
  const ScopeExit wipe([&] {
    if (key) SecureWipe(*key);
  });
  if (!password.is_none()) key = SecretArgument(password, "password");
  std::unique_ptr<Hash> hash;
  if (&cls == &HashClassOf<THash_BLAKE3>()) {
    // BLAKE3 keyed by the library's MAC still has its default length.
    Ref<TMAC> mac;
    if (key) mac = MakeRef<TMAC>(*key);
    Owned<THash> state = cls.Create(mac.get());
    state->Reset();
    hash = std::make_unique<Blake3>(std::move(state), 1);
  } else if (cls.ExtendableOutput()) {
    hash = std::make_unique<HashXof>(cls, key);
  } else {
    hash = std::make_unique<Hash>(cls, key);
  }
  hash->Update(data);
  return hash;
}

void AbsorbInPieces(py::handle hash, py::handle data) {
  if (!py::isinstance<Hash>(hash)) {
    throw py::type_error("a vantrel hash object is needed, not " + TypeName(hash));
  }
  hash.cast<Hash&>().AbsorbInPieces(data);
}

// (name, registered name, extendable output) of every class, in registry order.
py::list HashClasses() {
  py::list classes;
  const THashRegistry& registry = HashRegistry();
  for (std::size_t i = 0; i < registry.Count(); ++i) {
    const THashClass& cls = *registry.ClassAt(i);
    classes.append(
        py::make_tuple(HashName(cls), registry.AlgorithmName(&cls), cls.ExtendableOutput()));
  }
  return classes;
}

}  // namespace

std::string HashName(const THashClass& cls) {
  for (const auto& [class_name, name] : kHashlibNames) {
    if (cls.ClassName() == class_name) return std::string(name);
  }
  return PythonName(&cls);
}

const THashClass& HashClassByName(std::string_view name) {
  const THashRegistry& registry = HashRegistry();
  for (std::size_t i = 0; i < registry.Count(); ++i) {
    if (SameText(HashName(*registry.ClassAt(i)), name)) return *registry.ClassAt(i);
  }
  const THashClass* cls = FindByName(registry, name);
  if (cls == nullptr) throw UnknownName("unsupported hash type " + std::string(name));
  return *cls;
}

void BindHashes(py::module_& module) {
  py::class_<Hash> hash(module, "Hash", R"(A running digest of one hash or checksum class.

Made by the constructors (vantrel.md5(), ...), vantrel.new() and
vantrel.file_digest(), not by calling the type. As in hashlib, digest()
leaves the object open for more data, and copy() makes an independent object
in the same state, however much it has absorbed.

Each update() is one piece for the class: XOR-32 pairs its bytes anew in
every piece, so its digest depends on how updates cut the data (the other
classes give one digest however the data is cut). file_digest() cuts as
vantrel-cli does.)");
  hash.def_property_readonly("name", &Hash::Name,
                             "hashlib's name where hashlib has the algorithm, otherwise the "
                             "lower-case short class name.")
      .def_property_readonly("digest_size", &Hash::DigestSize, "Size of the digest in bytes.")
      .def_property_readonly("block_size", &Hash::BlockSize,
                             "Internal block size in bytes (1 for the classes that have none).")
      .def("__repr__", &Hash::Repr);
  DefMethod(hash, {"update", {"data"}, 1, 1, 1},
            "update(self, data, /)\n--\n\nAbsorb a bytes-like object, as one piece.",
            [](Hash& self, const Arguments& a) { self.Update(a[0]); });
  DefMethod(hash, {"digest", {}},
            "digest(self, /)\n--\n\nThe digest of the bytes absorbed so far; the object stays "
            "open for more.",
            [](Hash& self, const Arguments&) { return self.Digest(); });
  DefMethod(hash, {"hexdigest", {}},
            "hexdigest(self, /)\n--\n\ndigest() as lower-case hexadecimal text.",
            [](Hash& self, const Arguments&) { return self.HexDigest(); });
  DefMethod(hash, {"copy", {}},
            "copy(self, /)\n--\n\nAn independent object in the same state: updating or "
            "finishing one leaves the other as it was.",
            [](Hash& self, const Arguments&) { return self.Copy(); });

  py::class_<HashXof, Hash> xof(module, "HashXOF",
                                R"(A running digest of an extendable-output class.

As a Hash, but its digest has the length that digest(length) and
hexdigest(length) ask for, from 0 to the class's largest: every shorter
digest is a prefix of a longer one. digest_size is 0, as in hashlib.)");
  DefMethod(xof, {"digest", {"length"}, 1, 0, 1},
            "digest(self, /, length)\n--\n\nThe first length bytes of the digest of the bytes "
            "absorbed so far.",
            [](HashXof& self, const Arguments& a) { return self.Digest(a[0]); });
  DefMethod(xof, {"hexdigest", {"length"}, 1, 0, 1},
            "hexdigest(self, /, length)\n--\n\ndigest(length) as lower-case hexadecimal text.",
            [](HashXof& self, const Arguments& a) { return self.HexDigest(a[0]); });

  py::class_<Blake3, HashXof> blake3(module, "Blake3Hash",
                                     R"(A running BLAKE3 digest, made by vantrel.blake3().

As a HashXOF, but digest() and hexdigest() give 32 bytes unless a length is
asked for, and digest_size is 32. The mode (hash, keyed or key derivation)
and the thread count are the constructor's; copy() keeps both.)");
  DefMethod(blake3, {"digest", {"length"}, 1, 0, 0},
            "digest(self, /, length=32)\n--\n\nThe first length bytes of the digest of the "
            "bytes absorbed so far.",
            [](Blake3& self, const Arguments& a) { return self.Digest(Or(a[0], py::int_(32))); });
  DefMethod(
      blake3, {"hexdigest", {"length"}, 1, 0, 0},
      "hexdigest(self, /, length=32)\n--\n\ndigest(length) as lower-case hexadecimal "
      "text.",
      [](Blake3& self, const Arguments& a) { return self.HexDigest(Or(a[0], py::int_(32))); });

  SealType(hash, false);
  SealType(xof, false);
  SealType(blake3, false);

  module.def("_new_hash", &NewHash);
  module.def("_new_blake2", &NewBlake2);
  module.def("_new_blake3", &NewBlake3);
  module.def("_absorb_in_pieces", &AbsorbInPieces);
  module.def("_hash_classes", &HashClasses);
  module.attr("_PIECE_SIZE") = kChunkSize;
}

}  // namespace vantrel::python
