// Sealed files: X25519 identities, and sealing and unsealing in memory, from
// path to path and over Python file objects. The package (vantrel/_seal.py)
// reads the recipients, identities and pass phrase and chooses the road.
//
// A Python file object is read and written through a stream whose calls
// take the GIL for the moment of the call, so that the sealing itself runs
// with the GIL released. An error of the file object ends the run; it is
// raised as it was once the GIL is held again.
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "python/src/arguments.h"
#include "python/src/bindings.h"
#include "vantrel/protection/scope_exit.h"
#include "vantrel/protection/streams.h"
#include "vantrel/protection/utils.h"
#include "vantrel/seal/scrypt.h"
#include "vantrel/seal/seal.h"
#include "vantrel/seal/x25519.h"

namespace vantrel::python {

namespace {

// A stream over a Python binary file object, read with readinto() or
// written with write(), from whatever thread the library calls it on.
class PythonFileStream final : public TStream {
 public:
  explicit PythonFileStream(py::handle file) : file_(py::reinterpret_borrow<py::object>(file)) {}
  ~PythonFileStream() override {
    py::gil_scoped_acquire gil;
    file_ = py::object();
  }

  std::int64_t Read(std::span<std::uint8_t> buffer) override {
    return Call([&] {
      py::memoryview view = py::memoryview::from_memory(buffer.data(), buffer.size());
      const py::object got = file_.attr("readinto")(view);
      if (got.is_none()) throw UsageFault("the source file object is non-blocking");
      const auto count = got.cast<std::int64_t>();
      if (count < 0 || static_cast<std::uint64_t>(count) > buffer.size()) {
        throw UsageFault("the source file object's readinto() answered a wrong count");
      }
      position_ += count;
      return count;
    });
  }

  std::int64_t Write(std::span<const std::uint8_t> data) override {
    return Call([&] {
      std::size_t done = 0;
      while (done < data.size()) {
        const py::object written = file_.attr("write")(
            py::memoryview::from_memory(data.data() + done, data.size() - done));
        const auto count = written.is_none() ? 0 : written.cast<std::int64_t>();
        if (count <= 0) throw UsageFault("the destination file object wrote nothing");
        done += static_cast<std::size_t>(count);
      }
      position_ += static_cast<std::int64_t>(data.size());
      return static_cast<std::int64_t>(data.size());
    });
  }

  // Read once in order, as a pipe is: its size is unknown and never needed.
  std::int64_t Position() const override { return position_; }
  void SetPosition(std::int64_t) override { throw EStreamError("a file object is not positioned"); }
  std::int64_t Size() const override { return position_; }
  void SetSize(std::int64_t) override { throw EStreamError("a file object is not resized"); }
  bool SizeKnown() const override { return false; }

  // Raises the file object's own error, if it raised one; the GIL is held.
  void RaiseFileError() {
    if (fault_) std::rethrow_exception(std::exchange(fault_, nullptr));
  }

 private:
  template <class Work>
  std::int64_t Call(Work&& work) {
    py::gil_scoped_acquire gil;
    try {
      return work();
    } catch (...) {
      fault_ = std::current_exception();
      throw EStreamError("the file object failed");
    }
  }

  py::object file_;
  std::int64_t position_ = 0;
  std::exception_ptr fault_;
};

// The source of a streaming run, read through so that Ctrl-C ends the run:
// after each read the GIL is taken for a moment and the interpreter's
// signal handlers run; one that raises (KeyboardInterrupt) ends the run
// with that error, as a failing file object does.
class InterruptibleSource final : public TStream {
 public:
  explicit InterruptibleSource(TStream& source) : source_(source) {
    if (auto* file = dynamic_cast<TFileStream*>(&source)) file->StopReadingAhead();
  }

  std::int64_t Read(std::span<std::uint8_t> buffer) override {
    const std::int64_t count = source_.Read(buffer);
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) {
      fault_ = std::make_exception_ptr(py::error_already_set());
      throw EStreamError("interrupted");
    }
    return count;
  }
  std::int64_t Write(std::span<const std::uint8_t>) override {
    throw EStreamError("the source is not written");
  }
  std::int64_t Position() const override { return source_.Position(); }
  void SetPosition(std::int64_t position) override { source_.SetPosition(position); }
  std::int64_t Size() const override { return source_.Size(); }
  void SetSize(std::int64_t size) override { source_.SetSize(size); }
  bool SizeKnown() const override { return source_.SizeKnown(); }

  // Raises the signal handler's error, if one ended the run; the GIL is held.
  void RaiseInterrupt() {
    if (fault_) std::rethrow_exception(std::exchange(fault_, nullptr));
  }

 private:
  TStream& source_;
  std::exception_ptr fault_;
};

// An X25519 identity held for Python; the key is wiped with the object.
class Identity {
 public:
  explicit Identity(TX25519Identity key) : key_(std::move(key)) {}
  std::string PublicKey() const { return key_.Recipient().Encode(); }
  // The "AGE-SECRET-KEY-1..." text, for str() only.
  py::str SecretKey() const {
    std::string text = key_.Encode();
    const ScopeExit wipe([&] { SecureWipe(text); });
    return py::str(text);
  }
  const TX25519Identity& Key() const { return key_; }

 private:
  TX25519Identity key_;
};

// What a file is sealed to: X25519 public keys ("age1..." texts), or one
// pass phrase at a work factor.
struct Recipients {
  std::vector<TX25519Recipient> keys;
  std::optional<TScryptRecipient> pass_phrase;

  std::vector<const TRecipient*> Pointers() const {
    std::vector<const TRecipient*> list;
    for (const TX25519Recipient& key : keys) list.push_back(&key);
    if (pass_phrase) list.push_back(&*pass_phrase);
    return list;
  }
};

void ReadRecipients(Recipients& recipients, const py::list& public_keys, py::handle pass_phrase,
                    int work_factor) {
  for (py::handle key : public_keys) {
    recipients.keys.push_back(TX25519Recipient::Parse(NameArgument(key, "recipient")));
  }
  if (!pass_phrase.is_none()) {
    std::string phrase = SecretArgument(pass_phrase, "passphrase");
    const ScopeExit wipe([&] { SecureWipe(phrase); });
    recipients.pass_phrase.emplace(phrase, work_factor);
  }
}

// Who opens a file: X25519 identities (objects or "AGE-SECRET-KEY-1..."
// texts), and a pass phrase up to a work factor.
struct Identities {
  std::vector<TX25519Identity> keys;
  std::optional<TScryptIdentity> pass_phrase;

  std::vector<const TIdentity*> Pointers() const {
    std::vector<const TIdentity*> list;
    for (const TX25519Identity& key : keys) list.push_back(&key);
    if (pass_phrase) list.push_back(&*pass_phrase);
    return list;
  }
};

void ReadIdentities(Identities& result, const py::list& identities, py::handle pass_phrase,
                    int max_work_factor) {
  for (py::handle identity : identities) {
    if (py::isinstance<Identity>(identity)) {
      result.keys.push_back(identity.cast<const Identity&>().Key());
    } else {
      std::string text = SecretArgument(identity, "identity");
      const ScopeExit wipe([&] { SecureWipe(text); });
      result.keys.push_back(TX25519Identity::Parse(text));
    }
  }
  if (!pass_phrase.is_none()) {
    std::string phrase = SecretArgument(pass_phrase, "passphrase");
    const ScopeExit wipe([&] { SecureWipe(phrase); });
    result.pass_phrase.emplace(phrase, max_work_factor);
  }
}

py::bytes SealData(py::handle data, const py::list& public_keys, py::handle pass_phrase,
                   int work_factor, bool armor) {
  Recipients recipients;
  ReadRecipients(recipients, public_keys, pass_phrase, work_factor);
  const InputBuffer input(data);
  std::vector<std::uint8_t> sealed;
  {
    py::gil_scoped_release release;
    sealed = SealBytes(input.span(), recipients.Pointers(),
                       armor ? TSealForm::kArmored : TSealForm::kBinary);
  }
  return py::bytes(reinterpret_cast<const char*>(sealed.data()), sealed.size());
}

py::bytes UnsealData(py::handle data, const py::list& identities, py::handle pass_phrase,
                     int max_work_factor) {
  Identities keys;
  ReadIdentities(keys, identities, pass_phrase, max_work_factor);
  const InputBuffer input(data);
  std::vector<std::uint8_t> plain;
  const ScopeExit wipe([&] { SecureWipe(plain.data(), plain.size()); });
  {
    py::gil_scoped_release release;
    plain = UnsealBytes(input.span(), keys.Pointers());
  }
  return py::bytes(reinterpret_cast<const char*>(plain.data()), plain.size());
}

// One end of a streaming run: a path (str) or a Python file object.
class Endpoint {
 public:
  Endpoint(py::handle end, bool source) {
    if (PyUnicode_Check(end.ptr())) {
      const std::string name = NameArgument(end, source ? "src" : "dst");
      if (source) {
        file_.emplace(name, TFileStream::OpenMode::kReadShared);
      } else {
        replacement_.emplace(name);
      }
    } else {
      object_.emplace(end);
    }
  }

  TStream& Stream() {
    if (file_) return *file_;
    if (replacement_) return replacement_->Stream();
    return *object_;
  }
  // Makes a path destination's bytes its own; a file object has them already.
  void Commit() {
    if (replacement_) replacement_->Commit();
  }
  void RaiseFileError() {
    if (object_) object_->RaiseFileError();
  }

 private:
  std::optional<TFileStream> file_;
  std::optional<TFileReplacement> replacement_;
  std::optional<PythonFileStream> object_;
};

// Runs action(source, dest) with the GIL released; a path destination
// becomes the file only when the action ends well.
template <class Action>
void Stream(py::handle source, py::handle dest, Action&& action) {
  if (PyUnicode_Check(source.ptr()) && PyUnicode_Check(dest.ptr()) &&
      SameFile(NameArgument(source, "src"), NameArgument(dest, "dst"))) {
    throw UsageFault("the source and the destination are one file: " + NameArgument(dest, "dst"));
  }
  Endpoint from(source, true);
  Endpoint to(dest, false);
  InterruptibleSource checked(from.Stream());
  try {
    py::gil_scoped_release release;
    action(checked, to.Stream());
    to.Commit();
  } catch (const EStreamError&) {
    checked.RaiseInterrupt();
    from.RaiseFileError();
    to.RaiseFileError();
    throw;
  }
}

void SealStream(py::handle source, py::handle dest, const py::list& public_keys,
                py::handle pass_phrase, int work_factor, bool armor) {
  Recipients recipients;
  ReadRecipients(recipients, public_keys, pass_phrase, work_factor);
  Stream(source, dest, [&](TStream& from, TStream& to) {
    Seal(from, to, recipients.Pointers(), armor ? TSealForm::kArmored : TSealForm::kBinary);
  });
}

void UnsealStream(py::handle source, py::handle dest, const py::list& identities,
                  py::handle pass_phrase, int max_work_factor) {
  Identities keys;
  ReadIdentities(keys, identities, pass_phrase, max_work_factor);
  Stream(source, dest, [&](TStream& from, TStream& to) { Unseal(from, to, keys.Pointers()); });
}

}  // namespace

void BindSealing(py::module_& module) {
  py::class_<Identity> identity(module, "X25519Identity",
                                R"(An X25519 identity: the secret key that opens files sealed
to its public key.

X25519Identity.generate() makes a new one; X25519Identity(text) reads an
"AGE-SECRET-KEY-1..." text. public_key is the "age1..." text that files are
sealed to; str() gives the secret text (to be stored where only its owner
reads it); repr() shows the public key only.)");
  DefConstructor(identity, {"X25519Identity", {"text"}, 1, 0, 1},
                 "__init__(self, /, text)\n--\n\nThe identity of an "
                 "\"AGE-SECRET-KEY-1...\" text.",
                 [](const Arguments& a) {
                   std::string secret = SecretArgument(a[0], "text");
                   const ScopeExit wipe([&] { SecureWipe(secret); });
                   return std::make_unique<Identity>(TX25519Identity::Parse(secret));
                 });
  identity.def_static(
      "generate",
      [](const py::args& args, const py::kwargs& kwargs) {
        ReadArguments({"generate", {}}, args, kwargs);
        return std::make_unique<Identity>(TX25519Identity::Generate());
      },
      "generate()\n--\n\nA new identity from the system's random source.");
  identity
      .def_property_readonly("public_key", &Identity::PublicKey,
                             "The \"age1...\" text of the public key.")
      .def("__str__", &Identity::SecretKey)
      .def("__repr__", [](const Identity& self) {
        return "<vantrel.X25519Identity public_key='" + self.PublicKey() + "'>";
      });
  SealType(identity, true);

  module.def("_seal", &SealData);
  module.def("_unseal", &UnsealData);
  module.def("_seal_stream", &SealStream);
  module.def("_unseal_stream", &UnsealStream);
}

}  // namespace vantrel::python
