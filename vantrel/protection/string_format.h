// String formats: bytes to printable text and back, selected by a numeric
// code. The format classes are used as classes only: each has one class
// object (the singleton answered by Class()) whose operations are the
// class-level operations of the format.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "vantrel/protection/export.h"
#include "vantrel/protection/object.h"

namespace vantrel {

// The number that selects a string format: one of the sf codes below, or the
// code of a format class an application registers.
using TStringFormatCode = std::int32_t;

inline constexpr TStringFormatCode sfDefault = -1;     // stands for StandardFormat
inline constexpr TStringFormatCode sfNone = 0;         // conversions give an empty result
inline constexpr TStringFormatCode sfCopy = 1;         // TStringFormat: the bytes as they are
inline constexpr TStringFormatCode sfHex = 16;         // TStringFormat_HEX
inline constexpr TStringFormatCode sfHexLower = 1016;  // TStringFormat_HEXL
inline constexpr TStringFormatCode sfBase64 = 4196;    // TStringFormat_MIME64
inline constexpr TStringFormatCode sfUU = 21845;       // TStringFormat_UU
inline constexpr TStringFormatCode sfXX = 22616;       // TStringFormat_XX

// The code that sfDefault stands for.
inline constexpr TStringFormatCode StandardFormat = sfBase64;

// Text that its format refuses, or a format code that names no class.
class VANTREL_EXPORT EStringFormat : public Exception {
 public:
  using Exception::Exception;
};

// Turns text in one format into bytes piece by piece. The pieces may be cut
// anywhere (inside a group, a line or a CR LF); the bytes of all pieces are
// exactly those of TextToBinary of the whole text, and text that
// TextToBinary refuses raises the same EStringFormat, at the latest in
// Finish. The decoder keeps only the format's state between pieces, so its
// memory does not grow with the text.
class VANTREL_EXPORT TTextDecoder {
 public:
  virtual ~TTextDecoder() = default;
  // Decodes the next piece and appends the bytes it completes to out.
  // Answers true when the bytes given by earlier calls are no longer part of
  // the result, which starts again with the bytes this call appended (the
  // first prefix marker of hexadecimal text discards what came before it).
  [[nodiscard]] virtual bool Update(std::string_view text, std::string& out) = 0;
  // Ends the text: appends the last bytes, or raises for refused text.
  virtual void Finish(std::string& out) = 0;
  // Whether a later piece may still discard the bytes given so far.
  virtual bool MayRestart() const { return false; }
};

// Turns bytes into text in one format piece by piece: the text of all
// pieces is exactly BinaryToText of all the bytes.
class VANTREL_EXPORT TTextEncoder {
 public:
  virtual ~TTextEncoder() = default;
  // Encodes the next bytes and appends the text they complete to out.
  virtual void Update(std::string_view bytes, std::string& out) = 0;
  // Ends the bytes and appends the rest of the text.
  virtual void Finish(std::string& out) = 0;
};

// The plain copy, code 1, and base of the format family.
class VANTREL_EXPORT TStringFormat : public TClass {
 public:
  // The class object; each derived class has a Class() of its own.
  static const TStringFormat& Class();

  std::string_view ClassName() const override { return "TStringFormat"; }
  // Decodes text into bytes; the text is not checked first (TextToBinary does that).
  virtual std::string FromText(std::string_view text) const;
  // Encodes bytes as text.
  virtual std::string ToText(std::string_view bytes) const;
  // The name shown to a user, e.g. "MIME Base 64"; a class that gives none
  // is shown by its short class name.
  virtual std::string DisplayName() const;
  // The code that selects the format.
  virtual TStringFormatCode Code() const { return sfCopy; }
  // Whether a conversion may proceed: text_in is true for text that is to
  // become bytes, false for bytes that are to become text.
  virtual bool IsValidText(std::string_view value, bool text_in) const;
  // The incremental coders of this very class, the decoder checking the text
  // as TextToBinary does. nullptr from a derived class that does not give
  // its own: its rules may differ from those of the class it derives from.
  // @{
  virtual std::unique_ptr<TTextDecoder> NewTextDecoder() const;
  virtual std::unique_ptr<TTextEncoder> NewTextEncoder() const;
  // @}

 protected:
  constexpr TStringFormat() = default;
  ~TStringFormat() = default;
};

// Hexadecimal text in upper-case digits, two a byte; the base of the
// formats whose text is checked against an alphabet.
class VANTREL_EXPORT TStringFormat_HEX : public TStringFormat {
 public:
  // The class object.
  static const TStringFormat_HEX& Class();
  std::string_view ClassName() const override { return "TStringFormat_HEX"; }
  std::string FromText(std::string_view text) const override;
  std::string ToText(std::string_view bytes) const override;
  std::string DisplayName() const override;
  TStringFormatCode Code() const override { return sfHex; }
  bool IsValidText(std::string_view value, bool text_in) const override;
  std::unique_ptr<TTextDecoder> NewTextDecoder() const override;
  std::unique_ptr<TTextEncoder> NewTextEncoder() const override;
  // The data characters followed by the further characters a text may hold.
  virtual std::string_view Alphabet() const;

 protected:
  constexpr TStringFormat_HEX() = default;
  ~TStringFormat_HEX() = default;
};

// Hexadecimal text in lower-case digits.
class VANTREL_EXPORT TStringFormat_HEXL final : public TStringFormat_HEX {
 public:
  // The class object.
  static const TStringFormat_HEXL& Class();
  std::string_view ClassName() const override { return "TStringFormat_HEXL"; }
  std::string DisplayName() const override;
  TStringFormatCode Code() const override { return sfHexLower; }
  std::unique_ptr<TTextDecoder> NewTextDecoder() const override;
  std::unique_ptr<TTextEncoder> NewTextEncoder() const override;
  std::string_view Alphabet() const override;

 private:
  constexpr TStringFormat_HEXL() = default;
  ~TStringFormat_HEXL() = default;
};

// Base 64 text, four characters for three bytes with "=" padding.
class VANTREL_EXPORT TStringFormat_MIME64 final : public TStringFormat_HEX {
 public:
  // The class object.
  static const TStringFormat_MIME64& Class();
  std::string_view ClassName() const override { return "TStringFormat_MIME64"; }
  std::string FromText(std::string_view text) const override;
  std::string ToText(std::string_view bytes) const override;
  std::string DisplayName() const override;
  TStringFormatCode Code() const override { return sfBase64; }
  std::unique_ptr<TTextDecoder> NewTextDecoder() const override;
  std::unique_ptr<TTextEncoder> NewTextEncoder() const override;
  std::string_view Alphabet() const override;

 private:
  constexpr TStringFormat_MIME64() = default;
  ~TStringFormat_MIME64() = default;
};

// UU coding: lines of up to 45 bytes, each led by a character for its length
// (written one after the other, without line breaks).
class VANTREL_EXPORT TStringFormat_UU : public TStringFormat {
 public:
  // The class object.
  static const TStringFormat_UU& Class();
  std::string_view ClassName() const override { return "TStringFormat_UU"; }
  std::string FromText(std::string_view text) const override;
  std::string ToText(std::string_view bytes) const override;
  std::string DisplayName() const override;
  TStringFormatCode Code() const override { return sfUU; }
  bool IsValidText(std::string_view value, bool text_in) const override;
  std::unique_ptr<TTextDecoder> NewTextDecoder() const override;
  std::unique_ptr<TTextEncoder> NewTextEncoder() const override;
  // The data characters followed by the further characters a text may hold.
  virtual std::string_view Alphabet() const;

 protected:
  constexpr TStringFormat_UU() = default;
  ~TStringFormat_UU() = default;
};

// XX coding: UU coding over another alphabet of 64 characters.
class VANTREL_EXPORT TStringFormat_XX final : public TStringFormat_UU {
 public:
  // The class object.
  static const TStringFormat_XX& Class();
  std::string_view ClassName() const override { return "TStringFormat_XX"; }
  std::string DisplayName() const override;
  TStringFormatCode Code() const override { return sfXX; }
  std::unique_ptr<TTextDecoder> NewTextDecoder() const override;
  std::unique_ptr<TTextEncoder> NewTextEncoder() const override;
  std::string_view Alphabet() const override;

 private:
  constexpr TStringFormat_XX() = default;
  ~TStringFormat_XX() = default;
};

// Converts bytes to text in the given format. A null value or sfNone gives an
// empty text; a negative size means up to the first zero byte.
// @{
VANTREL_EXPORT std::string BinaryToText(const void* value, std::int64_t size,
                                        TStringFormatCode format);
VANTREL_EXPORT std::string BinaryToText(std::string_view bytes, TStringFormatCode format);
// @}

// Converts text in the given format to bytes, after checking the text.
// @{
VANTREL_EXPORT std::string TextToBinary(const void* value, std::int64_t size,
                                        TStringFormatCode format);
VANTREL_EXPORT std::string TextToBinary(std::string_view text, TStringFormatCode format);
// @}

// A decoder whose pieces give exactly TextToBinary(whole text, format). A
// registered class without a decoder of its own is served by decoding the
// whole text in Finish; a code that names no class raises at the first
// non-empty piece, as TextToBinary raises for non-empty text.
VANTREL_EXPORT std::unique_ptr<TTextDecoder> NewTextDecoder(TStringFormatCode format);

// An encoder whose pieces give exactly BinaryToText(all bytes, format), with
// the same fallback and errors as NewTextDecoder.
VANTREL_EXPORT std::unique_ptr<TTextEncoder> NewTextEncoder(TStringFormatCode format);

// The registered format class with the code (sfDefault: StandardFormat), or nullptr.
VANTREL_EXPORT const TStringFormat* FindStringFormat(TStringFormatCode code);

// Registers further format classes; a class whose code is already registered
// takes that class's place in the list. Null entries and code -1 are skipped.
VANTREL_EXPORT void RegisterStringFormats(std::span<const TStringFormat* const> classes);

// The registered classes in list order.
VANTREL_EXPORT std::span<const TStringFormat* const> StringFormats();

}  // namespace vantrel
