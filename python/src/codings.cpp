// The text formats: whole conversions (to_text, from_text) and the piece by
// piece coders (TextEncoder, TextDecoder). Text is read strictly unless the
// caller asks for the library's forgiving reading (lenient=True).
//
// The whole conversions write their result straight into the Python object
// they answer, piece by piece, so that converting a large input needs the
// input and the result and little more.
#include <pybind11/stl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "python/src/arguments.h"
#include "python/src/bindings.h"
#include "vantrel/protection/scope_exit.h"
#include "vantrel/protection/strict_text.h"
#include "vantrel/protection/utils.h"

namespace vantrel::python {

namespace {

// Bytes (or text) converted at a time by the whole conversions.
constexpr std::size_t kConvertedPiece = 1 << 20;

std::unique_ptr<TTextDecoder> NewDecoder(TStringFormatCode code, bool lenient) {
  return lenient ? NewTextDecoder(code) : NewStrictTextDecoder(code);
}

// Whether the format's text is ASCII whatever the bytes: the library's own
// codings but the plain copy.
bool WritesAscii(TStringFormatCode code) {
  const TStringFormat* cls = FindStringFormat(code);
  return cls == &TStringFormat_HEX::Class() || cls == &TStringFormat_HEXL::Class() ||
         cls == &TStringFormat_MIME64::Class() || cls == &TStringFormat_UU::Class() ||
         cls == &TStringFormat_XX::Class();
}

// An ASCII str filled piece by piece: its room grows (by realloc, which
// moves pages instead of copying them) and is cut to the text at the end.
// The pieces may be appended with the GIL released; growing takes it back.
class AsciiTextBuilder {
 public:
  explicit AsciiTextBuilder(std::size_t room) : text_(New(room)), room_(room) {}

  void Append(std::string_view piece) {
    if (used_ + piece.size() > room_) {
      py::gil_scoped_acquire gil;
      Resize(used_ + piece.size() + (used_ + piece.size()) / 8);
    }
    std::memcpy(PyUnicode_1BYTE_DATA(text_.ptr()) + used_, piece.data(), piece.size());
    used_ += piece.size();
  }

  // The str of the text appended; the GIL is held.
  py::str Finish() {
    Resize(used_);
    return py::reinterpret_steal<py::str>(text_.release());
  }

 private:
  static py::object New(std::size_t room) {
    auto text =
        py::reinterpret_steal<py::object>(PyUnicode_New(static_cast<Py_ssize_t>(room), 127));
    if (!text) throw py::error_already_set();
    return text;
  }
  void Resize(std::size_t room) {
    PyObject* text = text_.release().ptr();
    if (PyUnicode_Resize(&text, static_cast<Py_ssize_t>(room)) != 0) {
      text_ = py::reinterpret_steal<py::object>(text);
      throw py::error_already_set();
    }
    text_ = py::reinterpret_steal<py::object>(text);
    room_ = room;
  }

  py::object text_;
  std::size_t room_;
  std::size_t used_ = 0;
};

py::str ToText(py::handle data, py::handle format) {
  const TStringFormatCode code = FormatArgument(format);
  const InputBuffer input(data);
  if (FindStringFormat(code) == &TStringFormat::Class()) {
    return Latin1(input.text());
  }
  if (!WritesAscii(code)) {
    std::string text;
    {
      std::optional<py::gil_scoped_release> release;
      if (input.size() > kReleaseGilAbove) release.emplace();
      text = BinaryToText(input.text(), code);
    }
    return Latin1(text);
  }
  const std::unique_ptr<TTextEncoder> encoder = NewTextEncoder(code);
  std::string piece;
  const std::string_view bytes = input.text();
  // The room is guessed from the first piece's text, the format's rate.
  encoder->Update(bytes.substr(0, kConvertedPiece), piece);
  const std::size_t first = std::min(bytes.size(), kConvertedPiece);
  const double rate = first == 0 ? 0 : static_cast<double>(piece.size()) / first;
  AsciiTextBuilder text(static_cast<std::size_t>(rate * bytes.size()) + 64);
  {
    std::optional<py::gil_scoped_release> release;
    if (bytes.size() > kReleaseGilAbove) release.emplace();
    text.Append(piece);
    for (std::size_t start = first; start < bytes.size(); start += kConvertedPiece) {
      piece.clear();
      encoder->Update(bytes.substr(start, kConvertedPiece), piece);
      text.Append(piece);
    }
    piece.clear();
    encoder->Finish(piece);
    text.Append(piece);
  }
  return text.Finish();
}

// Decodes the whole text piece by piece into a bytes object of the text's
// length, which the bytes of the library's formats never exceed, and cuts it
// to the bytes at the end.
py::bytes FromText(py::handle text, py::handle format, py::handle lenient) {
  const TStringFormatCode code = FormatArgument(format);
  const std::unique_ptr<TTextDecoder> decoder = NewDecoder(code, FlagArgument(lenient, "lenient"));
  const TextArgument argument(text, "text");
  const std::string_view whole = argument.text();
  std::uint8_t* out = nullptr;
  py::bytes result = NewBytes(whole.size(), out);
  std::size_t used = 0;
  std::string overflow;  // bytes beyond the room: a format of an application's own
  {
    std::optional<py::gil_scoped_release> release;
    if (whole.size() > kReleaseGilAbove) release.emplace();
    std::string bytes;
    const ScopeExit wipe([&] { SecureWipe(bytes); });
    const auto keep = [&](bool restarted) {
      if (restarted) {
        used = 0;
        overflow.clear();
      }
      std::string_view piece = bytes;
      if (overflow.empty()) {
        const std::size_t fits = std::min(piece.size(), whole.size() - used);
        std::memcpy(out + used, piece.data(), fits);
        used += fits;
        piece.remove_prefix(fits);
      }
      overflow += piece;
      SecureWipe(bytes);
      bytes.clear();
    };
    for (std::size_t start = 0; start < whole.size(); start += kConvertedPiece) {
      keep(decoder->Update(whole.substr(start, kConvertedPiece), bytes));
    }
    decoder->Finish(bytes);
    keep(false);
  }
  if (!overflow.empty()) {
    std::string all(reinterpret_cast<const char*>(out), used);
    all += overflow;
    SecureWipe(overflow);
    return py::bytes(all);
  }
  PyObject* object = result.release().ptr();
  if (_PyBytes_Resize(&object, static_cast<Py_ssize_t>(used)) != 0) throw py::error_already_set();
  return py::reinterpret_steal<py::bytes>(object);
}

// A coder that has ended, by finish() or by an error, takes no more pieces:
// after an error its state is that of a text cut short.
enum class CoderState { kOpen, kFinished, kFailed };

void CheckOpen(CoderState state, const char* what) {
  if (state == CoderState::kFinished) {
    throw FinishedFault(std::string("the ") + what + " is finished");
  }
  if (state == CoderState::kFailed) {
    throw FinishedFault(std::string("the ") + what + " stopped at an error");
  }
}

// Runs one step of a coder, marking it failed when the step raises.
template <class Step>
void CoderStep(CoderState& state, const char* what, Step&& step) {
  CheckOpen(state, what);
  try {
    step();
  } catch (...) {
    state = CoderState::kFailed;
    throw;
  }
}

class TextDecoder {
 public:
  TextDecoder(py::handle format, py::handle lenient)
      : code_(FormatArgument(format)),
        lenient_(FlagArgument(lenient, "lenient")),
        decoder_(NewDecoder(code_, lenient_)) {}

  TStringFormatCode Format() const { return code_; }
  bool Lenient() const { return lenient_; }
  bool Restarted() {
    return Locked(mutex_, 0, [&] { return restarted_; });
  }
  bool MayRestart() {
    return Locked(mutex_, 0, [&] { return state_ == CoderState::kOpen && decoder_->MayRestart(); });
  }

  py::bytes Update(py::handle text) {
    const TextArgument piece(text, "text");
    std::string bytes;
    Locked(mutex_, piece.text().size(), [&] {
      CoderStep(state_, "decoder", [&] {
        restarted_ = false;
        restarted_ = decoder_->Update(piece.text(), bytes);
      });
    });
    return py::bytes(bytes);
  }

  py::bytes Finish() {
    std::string bytes;
    Locked(mutex_, 0, [&] {
      CoderStep(state_, "decoder", [&] {
        restarted_ = false;
        decoder_->Finish(bytes);
        state_ = CoderState::kFinished;
      });
    });
    return py::bytes(bytes);
  }

 private:
  TStringFormatCode code_;
  bool lenient_;
  std::unique_ptr<TTextDecoder> decoder_;
  CoderState state_ = CoderState::kOpen;
  bool restarted_ = false;  // the last update() discarded the bytes before it
  std::mutex mutex_;
};

class TextEncoder {
 public:
  explicit TextEncoder(py::handle format)
      : code_(FormatArgument(format)), encoder_(NewTextEncoder(code_)) {}

  TStringFormatCode Format() const { return code_; }

  py::str Update(py::handle data) {
    const InputBuffer input(data);
    std::string text;
    Locked(mutex_, input.size(),
           [&] { CoderStep(state_, "encoder", [&] { encoder_->Update(input.text(), text); }); });
    return Latin1(text);
  }

  py::str Finish() {
    std::string text;
    Locked(mutex_, 0, [&] {
      CoderStep(state_, "encoder", [&] {
        encoder_->Finish(text);
        state_ = CoderState::kFinished;
      });
    });
    return Latin1(text);
  }

 private:
  TStringFormatCode code_;
  std::unique_ptr<TTextEncoder> encoder_;
  CoderState state_ = CoderState::kOpen;
  std::mutex mutex_;
};

}  // namespace

void BindCodings(py::module_& module) {
  py::class_<TextDecoder> decoder(module, "TextDecoder",
                                  R"(TextDecoder(format, *, lenient=False)
--

Decodes text of a library format piece by piece.

TextDecoder takes the formats of from_text and reads as it does: strictly,
unless lenient is true. The pieces given to update() may be cut anywhere,
even inside a group, a line or a CR LF: the bytes answered by all update()
calls and by finish() are exactly from_text() of the whole text, and a text
that from_text() refuses raises the same FormatError, at the latest in
finish(). After finish() or an error the decoder takes no more calls
(StateError).

With lenient=True, hexadecimal text may start afresh: its first prefix
marker ("$", "x" or "X") discards the bytes before it. When update() did
so, the attribute restarted is True after the call: drop the bytes of the
earlier calls and keep those this call answered. may_restart tells whether
a later piece can still do this; strict text has no markers.)");
  DefConstructor(
      decoder, {"TextDecoder", {"format", "lenient"}, 1, 0, 1},
      "__init__(self, /, format, *, lenient=False)\n--\n\nA decoder of the "
      "format; see the class's documentation.",
      [](const Arguments& a) { return std::make_unique<TextDecoder>(a[0], Or(a[1], Py_False)); });
  decoder.def_property_readonly("format", &TextDecoder::Format, "The numeric format code.")
      .def_property_readonly("lenient", &TextDecoder::Lenient,
                             "Whether the text is read the library's forgiving way.")
      .def_property_readonly("restarted", &TextDecoder::Restarted,
                             "Whether the last update() discarded the bytes of the calls "
                             "before it.")
      .def_property_readonly("may_restart", &TextDecoder::MayRestart,
                             "Whether a later update() may still discard the bytes given so "
                             "far.");
  DefMethod(decoder, {"update", {"text"}, 1, 1, 1},
            "update(self, text, /)\n--\n\nDecode the next piece (str of single-byte "
            "characters, or bytes-like) and answer the bytes it completes.",
            [](TextDecoder& self, const Arguments& a) { return self.Update(a[0]); });
  DefMethod(decoder, {"finish", {}},
            "finish(self, /)\n--\n\nEnd the text and answer the last bytes; raises "
            "FormatError for refused text.",
            [](TextDecoder& self, const Arguments&) { return self.Finish(); });
  SealType(decoder, true);

  py::class_<TextEncoder> encoder(module, "TextEncoder", R"(TextEncoder(format)
--

Encodes bytes as text of a library format piece by piece.

TextEncoder takes the formats of to_text. The text answered by all update()
calls and by finish() is exactly to_text() of all the bytes. After finish()
or an error the encoder takes no more calls (StateError).)");
  DefConstructor(encoder, {"TextEncoder", {"format"}, 1, 0, 1},
                 "__init__(self, /, format)\n--\n\nAn encoder of the format; see the class's "
                 "documentation.",
                 [](const Arguments& a) { return std::make_unique<TextEncoder>(a[0]); });
  encoder.def_property_readonly("format", &TextEncoder::Format, "The numeric format code.");
  DefMethod(encoder, {"update", {"data"}, 1, 1, 1},
            "update(self, data, /)\n--\n\nEncode the next bytes-like piece and answer the "
            "text it completes.",
            [](TextEncoder& self, const Arguments& a) { return self.Update(a[0]); });
  DefMethod(encoder, {"finish", {}},
            "finish(self, /)\n--\n\nEnd the bytes and answer the rest of the text.",
            [](TextEncoder& self, const Arguments&) { return self.Finish(); });
  SealType(encoder, true);

  module.def("_to_text", &ToText);
  module.def("_from_text", &FromText);
  module.def("_format_codes", [] {
    std::vector<TStringFormatCode> codes;
    for (const TStringFormat* cls : StringFormats()) codes.push_back(cls->Code());
    return codes;
  });
}

}  // namespace vantrel::python
