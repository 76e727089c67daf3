/*
 * Exercises the string formats that turn bytes into text and back. BinaryToText and TextToBinary
 * pick a class by its code, FindStringFormat and StringFormats expose the process-wide list, and
 * some tests call a class's FromText and Alphabet directly. Encoding is checked against known
 * texts, random round trips and OpenSSL. Decoding cases cover skipped separators, short groups,
 * joined encodings and refusals with EStringFormat. The registration fixture changes the shared
 * list, so its TearDown puts the hexadecimal class back before any later test reads the list.
 */
#include "vantrel/protection/string_format.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>
#include <random>
#include <string>
#include <vector>

namespace vantrel {
namespace {

using namespace std::string_literals;

// The message of the EStringFormat that call raises, or a marker text.
template <class Call>
std::string StringFormatError(Call&& call) {
  // Only EStringFormat is caught here; any other exception leaves the helper and fails the test,
  // and a call that returns normally yields the marker.
  try {
    call();
  } catch (const EStringFormat& error) {
    return error.what();
  }
  return "(no error)";
}

// Draws each char from 0 to 255 with the given generator, so a fixed seed gives the same inputs on
// every run.
std::string RandomBytes(std::mt19937& rng, std::size_t size) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(byte(rng));
  return bytes;
}

// Every format with a class of its own. sfDefault is left out because it only finds the base64
// class, and sfNone is left out because it finds no class.
constexpr std::array kAllFormats{sfCopy, sfHex, sfHexLower, sfBase64, sfUU, sfXX};

// Uuencode body lines with the grave accent for 0, joined without line ends.
const std::string kUU46Bytes =  // bytes 0 to 45
    R"uu(M``$"`P0%!@<("0H+#`T.#Q`1$A,4%187&!D:&QP='A\@(2(C)"4F)R@I*BLL!+0``)uu";
// 100 bytes make two full lines of 45 bytes and a last line of 10.
const std::string kUU100Bytes =  // bytes 255 down to 156
    R"uu(M__[]_/OZ^?CW]O7T\_+Q\._N[>SKZNGHY^;EY./BX>#?WMW<V]K9V-?6U=33MTM'0S\[-S,O*R<C'QL7$P\+!P+^^O;R[NKFXM[:UM+.RL;"OKJVLJZJIJ*>F*I:2CHJ&@GYZ=G```)uu";

// Builds count bytes first, first + step, first + 2 * step and so on, each cut to one byte by the
// char cast, so Iota(255, 100, -1) runs from 255 down to 156.
std::string Iota(int first, int count, int step) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += static_cast<char>(first + i * step);
  return bytes;
}

// One format with a byte string and the exact text it encodes to; each case is checked in both
// directions, so the text must also decode back to the same bytes.
struct CodingCase {
  TStringFormatCode format;
  std::string bytes;
  std::string text;
};

TEST(StringFormat, EncodesAndDecodesKnownTexts) {
  // In UU the first character of a line holds its byte count ('#' for 3, '!' for 1, '$' for 4),
  // and short groups are padded with the grave accent. 45 bytes fill one line, so the 45-byte
  // input is the first 61 characters of the 46-byte text.
  const CodingCase cases[] = {
      {sfCopy, "a\0b\xFF"s, "a\0b\xFF"s},
      {sfHex, "abc", "616263"},
      {sfHexLower, "abc", "616263"},
      {sfHex, "\x01\xAB\xFF\x00"s, "01ABFF00"},
      {sfHexLower, "\x01\xAB\xFF\x00"s, "01abff00"},
      {sfBase64, "abc", "YWJj"},
      {sfBase64, "a", "YQ=="},
      {sfBase64, "ab", "YWI="},
      {sfBase64, "f", "Zg=="},  // RFC 4648 test vectors
      {sfBase64, "fo", "Zm8="},
      {sfBase64, "foo", "Zm9v"},
      {sfBase64, "foob", "Zm9vYg=="},
      {sfBase64, "fooba", "Zm9vYmE="},
      {sfBase64, "foobar", "Zm9vYmFy"},
      {sfBase64, "\xFB\xFF"s, "+/8="},
      {sfDefault, "abc", "YWJj"},
      {sfUU, "abc", "#86)C"},
      {sfUU, "a", "!80``"},
      {sfUU, "\0\0\0\0"s, "$````````"},
      {sfUU, "The quick brown fox jumps over the lazy dog",
       R"uu(K5&AE('%U:6-K(&)R;W=N(&9O>"!J=6UP<R!O=F5R('1H92!L87IY(&1O9P``)uu"},
      {sfUU, Iota(0, 46, 1), kUU46Bytes},
      {sfUU, Iota(0, 45, 1), kUU46Bytes.substr(0, 61)},
      {sfUU, Iota(255, 100, -1), kUU100Bytes},
      {sfXX, "abc", "1MK7X"},
      {sfXX, "a", "-ME++"},
  };
  for (const CodingCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << ", text " << c.text);
    EXPECT_EQ(BinaryToText(c.bytes, c.format), c.text);
    EXPECT_EQ(TextToBinary(c.text, c.format), c.bytes);
  }
}

TEST(StringFormat, UULinesFollowEachOtherWithoutLineEnds) {
  const std::string text = BinaryToText(Iota(0, 46, 1), sfUU);
  // 46 bytes make one full line of 45 (a length character plus 60 data characters, 61 in all) and
  // a line for 1 byte (a length character plus 4, 5 in all). That gives 61 + 5 = 66, with the
  // second length character at index 61.
  ASSERT_EQ(text.size(), 66u);
  EXPECT_EQ(text[0], 'M');
  EXPECT_EQ(text[61], '!');
  // There is no CR or LF anywhere: the second line follows the first directly.
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
}

// XX differs from UU only in its alphabet, so its text is the UU text with
// each data character replaced by the XX character of the same value.
TEST(StringFormat, XXIsUUInAnotherAlphabet) {
  const std::string_view uu = TStringFormat_UU::Class().Alphabet();
  const std::string_view xx = TStringFormat_XX::Class().Alphabet();
  std::mt19937 rng(7);
  // Sizes on both sides of the 45-byte line and of its double, so full lines, short last lines and
  // a second line are all compared.
  for (std::size_t size : {1u, 2u, 3u, 44u, 45u, 46u, 90u, 91u, 200u}) {
    std::string expected = BinaryToText(RandomBytes(rng, size), sfUU);
    // The random bytes are not kept, so they are recovered by decoding the UU text; this also
    // relies on the UU round trip.
    const std::string bytes = TextToBinary(expected, sfUU);
    // Maps every character, the length characters included, by its index in the UU alphabet to the
    // XX character at that index.
    for (char& c : expected) c = xx[uu.find(c)];
    EXPECT_EQ(BinaryToText(bytes, sfXX), expected) << size << " bytes";
  }
}

TEST(StringFormat, Base64AgreesWithOpenSsl) {
  std::mt19937 rng(1);
  std::vector<std::size_t> sizes;
  for (std::size_t size = 1; size <= 100; ++size) sizes.push_back(size);
  sizes.push_back(57);  // one RFC 2045 line: no line break is added
  sizes.push_back(1000);
  for (std::size_t size : sizes) {
    const std::string bytes = RandomBytes(rng, size);
    // EVP_EncodeBlock writes 4 characters per started 3-byte group plus a closing zero byte, hence
    // the extra one; for 10 bytes that is 4 * 4 + 1 = 17.
    std::string expected(4 * ((size + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(expected.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(size));
    // Cutting to the returned length drops the zero byte. EVP_EncodeBlock adds no line breaks, so
    // BinaryToText must not add any either.
    expected.resize(static_cast<std::size_t>(length));
    EXPECT_EQ(BinaryToText(bytes, sfBase64), expected) << size << " bytes";
  }
}

TEST(StringFormat, RoundTripsRandomBytesInEveryFormat) {
  std::mt19937 rng(2024);
  std::vector<std::size_t> sizes;
  // Sizes 1 to 140 span three full UU lines and every group remainder; the larger sizes go past
  // 256 and 4096 bytes.
  for (std::size_t size = 1; size <= 140; ++size) sizes.push_back(size);
  for (std::size_t size : {255u, 256u, 1000u, 4097u}) sizes.push_back(size);
  for (TStringFormatCode format : kAllFormats) {
    for (std::size_t size : sizes) {
      const std::string bytes = RandomBytes(rng, size);
      // ASSERT stops at the first mismatch instead of reporting every later size.
      ASSERT_EQ(TextToBinary(BinaryToText(bytes, format), format), bytes)
          << "format " << format << ", " << size << " bytes";
    }
  }
}

struct DecodingCase {
  std::string text;
  std::string bytes;
};

TEST(StringFormat, HexDecodingSkipsSeparatorsAndRestartsAtFirstMarker) {
  // Decoding drops separators, prefixes and suffix letters, and it skips an odd last digit ('123'
  // gives one byte). On each marker ('$', 'x' or 'X') it throws away what was decoded so far, so
  // only the digits after the last marker count.
  const DecodingCase cases[] = {
      {"01AB", "\x01\xAB"},
      {"01ab", "\x01\xAB"},
      {"0x01AB", "\x01\xAB"},
      {"$01 ab", "\x01\xAB"},
      {"01-AB", "\x01\xAB"},
      {"(01)[AB]", "\x01\xAB"},
      {"{01, AB}h\r\n", "\x01\xAB"},
      {"123", "\x12"},
      {"12$34$56", "\x34\x56"},
      {"1x23", "\x23"},  // the marker also drops a pending first digit
      {"0X", ""},
  };
  // Both hexadecimal classes read upper and lower case digits alike.
  for (TStringFormatCode format : {sfHex, sfHexLower}) {
    for (const DecodingCase& c : cases) {
      EXPECT_EQ(TextToBinary(c.text, format), c.bytes) << "format " << format << ": " << c.text;
    }
  }
}

TEST(StringFormat, Base64DecodingSkipsSpacingAndReadsShortGroups) {
  // A group of 4 characters gives 3 bytes, 3 characters give 2 and 2 give 1; a lone character
  // holds only 6 bits and gives none. Line ends, blanks and the characters ( - ) are skipped.
  const DecodingCase cases[] = {
      {"QUI", "AB"},
      {"QQ", "A"},
      {"Q", ""},
      {"QUJD\r\n", "ABC"},
      {"QU JD", "ABC"},
      {"(QU-JD)", "ABC"},
      {"Zm9v\r\nYmFy", "foobar"},
      {"QUI=", "AB"},
      {"QQ==", "A"},
  };
  for (const DecodingCase& c : cases) {
    EXPECT_EQ(TextToBinary(c.text, sfBase64), c.bytes) << c.text;
  }
}

TEST(StringFormat, JoinedBase64EncodingsDecodeToJoinedBytes) {
  // Padding in the middle does not end decoding: the next group starts afresh, so 'YQ==' and
  // 'YWI=' give 'a' and 'ab'.
  EXPECT_EQ(TextToBinary("YQ==YWI=", sfBase64), "aab");
  EXPECT_EQ(TextToBinary("QQ==\r\nQUJD", sfBase64), "AABC");
  std::mt19937 rng(3);
  // Lengths 1 to 7 give every pair of remainders modulo 3, so each mix of padded and unpadded
  // parts gets joined.
  for (std::size_t first = 1; first <= 7; ++first) {
    for (std::size_t second = 1; second <= 7; ++second) {
      const std::string a = RandomBytes(rng, first);
      const std::string b = RandomBytes(rng, second);
      EXPECT_EQ(TextToBinary(BinaryToText(a, sfBase64) + BinaryToText(b, sfBase64), sfBase64),
                a + b)
          << first << " + " << second << " bytes";
    }
  }
}

TEST(StringFormat, LineCodingsSkipOnlyInsideLines) {
  // Line ends and blanks between the characters of a line are skipped. A line may be followed
  // directly by the next one, may end with an empty line of length 0, and may leave out its
  // grave-accent padding.
  const struct {
    TStringFormatCode format;
    std::string text;
    std::string bytes;
  } cases[] = {
      {sfUU, "#86\r\n)C", "abc"},
      {sfUU, "#8\t6 )C", "abc"},
      {sfUU, "#86)C!80``", "abca"},  // two lines back to back
      {sfUU, "#86)C`", "abc"},       // a trailing empty line
      {sfUU, "`", ""},
      {sfUU, "!80", "a"},  // the padding characters may be left out
      {sfXX, "1MK\n7X", "abc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextToBinary(c.text, c.format), c.bytes) << "format " << c.format << ": " << c.text;
  }
}

TEST(StringFormat, RefusesInvalidTextWithTheFormatsName) {
  // Each refusal names the format by its display name. For UU and XX, these are all refused:
  // whitespace before a length character, a line end between lines, a line shorter than its length
  // character promises, a length above 45 ('N' claims 46), and a character outside the alphabet.
  const struct {
    TStringFormatCode format;
    std::string text;
    std::string message;
  } cases[] = {
      {sfBase64, "QU!D", "Input is not an valid MIME Base 64 Format."},
      {sfBase64, "QU.D", "Input is not an valid MIME Base 64 Format."},
      {sfDefault, "QU.D", "Input is not an valid MIME Base 64 Format."},
      {sfHex, "0G", "Input is not an valid Hexadecimal Format."},
      {sfHex, "01"s + '\0' + "02", "Input is not an valid Hexadecimal Format."},
      {sfHexLower, "0G", "Input is not an valid Hexadecimal lowercase Format."},
      {sfUU, " #86)C", "Input is not an valid UU Coding Format."},
      {sfUU, "\t#86)C", "Input is not an valid UU Coding Format."},
      {sfUU, "\n#86)C", "Input is not an valid UU Coding Format."},
      {sfUU, "\r\n#86)C", "Input is not an valid UU Coding Format."},
      {sfUU, "#86)C\n#86)C", "Input is not an valid UU Coding Format."},  // line end between lines
      {sfUU, "#86)", "Input is not an valid UU Coding Format."},          // line cut short
      {sfUU, "N86)C", "Input is not an valid UU Coding Format."},         // length 46
      {sfUU, "#86)c", "Input is not an valid UU Coding Format."},         // not in the alphabet
      {sfXX, " 1MK7X", "Input is not an valid XX Coding Format."},
      {sfXX, "1MK7!", "Input is not an valid XX Coding Format."},
  };
  for (const auto& c : cases) {
    // The lambda drops the result; only the exception's message is compared.
    EXPECT_EQ(StringFormatError([&] { TextToBinary(c.text, c.format); }), c.message)
        << "format " << c.format << ": " << c.text;
  }
}

// The line codings check their length characters while decoding, so text
// handed to FromText without the validity test is refused too.
TEST(StringFormat, LineDecodingRefusesBadLengthCharacter) {
  // These calls go straight to FromText. A blank where the length character belongs, and 'z' as
  // the length character of a second line, are refused there.
  EXPECT_EQ(StringFormatError([] { TStringFormat_UU::Class().FromText(" #86)C"); }),
            "Input is not an valid UU Coding Format.");
  EXPECT_EQ(StringFormatError([] { TStringFormat_UU::Class().FromText("#86)Cz"); }),
            "Input is not an valid UU Coding Format.");
  EXPECT_EQ(StringFormatError([] { TStringFormat_XX::Class().FromText("\n1MK7X"); }),
            "Input is not an valid XX Coding Format.");
}

// Decoding never relies on the validity test: any text decodes or, in the
// line codings, is refused with EStringFormat.
TEST(StringFormat, DecodingArbitraryTextIsSafe) {
  std::mt19937 rng(5);
  for (TStringFormatCode format : kAllFormats) {
    // Every code in kAllFormats has a class in the list, as the list test checks, so the pointer
    // is not null.
    const TStringFormat& cls = *FindStringFormat(format);
    for (std::size_t size = 1; size <= 64; ++size) {
      const std::string text = RandomBytes(rng, size);
      try {
        // Output is never longer than its input, whether the text is well formed or not.
        EXPECT_LE(cls.FromText(text).size(), text.size());
      } catch (const EStringFormat&) {
        // Only the line codings may throw; the copy, hexadecimal and base64 classes must decode
        // any bytes.
        EXPECT_TRUE(format == sfUU || format == sfXX);
      }
    }
  }
}

TEST(StringFormat, ConversionByCode) {
  // An unknown code, negative ones included, is reported with its number in quotes by both
  // directions.
  EXPECT_EQ(StringFormatError([] { BinaryToText("abc", 12345); }),
            "String Format \"12345\" not exists.");
  EXPECT_EQ(StringFormatError([] { TextToBinary("abc", 12345); }),
            "String Format \"12345\" not exists.");
  EXPECT_EQ(StringFormatError([] { BinaryToText("abc", -7); }), "String Format \"-7\" not exists.");

  // sfNone, no value and no bytes give an empty result before any look-up.
  EXPECT_EQ(BinaryToText("abc", sfNone), "");
  EXPECT_EQ(TextToBinary("!!", sfNone), "");
  // A null pointer, a zero size or an empty text gives an empty result even for the unknown code
  // 12345, so no error is raised.
  EXPECT_EQ(BinaryToText(nullptr, 3, 12345), "");
  EXPECT_EQ(TextToBinary(nullptr, -1, 12345), "");
  EXPECT_EQ(BinaryToText("abc", 0, 12345), "");
  EXPECT_EQ(BinaryToText("", -1, 12345), "");
  EXPECT_EQ(TextToBinary("", sfUU), "");

  // A negative size reads up to the first zero byte.
  EXPECT_EQ(BinaryToText("ab\0cd", -1, sfHex), "6162");
  EXPECT_EQ(TextToBinary("6162\00063", -1, sfHex), "ab");  // "6162", a zero byte, "63"
  // sfDefault also means base64 through the pointer-and-size overload.
  EXPECT_EQ(BinaryToText("abc", -1, sfDefault), "YWJj");
}

TEST(StringFormat, ListHoldsTheSixFormatsInOrder) {
  const struct {
    const TStringFormat* cls;
    TStringFormatCode code;
    std::string display_name;
  } expected[] = {
      {&TStringFormat::Class(), sfCopy, "copy Input to Output"},
      {&TStringFormat_HEX::Class(), sfHex, "Hexadecimal"},
      {&TStringFormat_HEXL::Class(), sfHexLower, "Hexadecimal lowercase"},
      {&TStringFormat_MIME64::Class(), sfBase64, "MIME Base 64"},
      {&TStringFormat_UU::Class(), sfUU, "UU Coding"},
      {&TStringFormat_XX::Class(), sfXX, "XX Coding"},
  };
  // The list holds one pointer per code in a fixed order; the hexadecimal class sits at index 1,
  // which the registration fixture relies on.
  const std::span<const TStringFormat* const> list = StringFormats();
  ASSERT_EQ(list.size(), std::size(expected));
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i], expected[i].cls) << "entry " << i;
    EXPECT_EQ(list[i]->Code(), expected[i].code);
    EXPECT_EQ(list[i]->DisplayName(), expected[i].display_name);
    EXPECT_EQ(FindStringFormat(expected[i].code), expected[i].cls);
  }
  // sfDefault has no entry of its own but finds the base64 class; sfNone and unknown codes find
  // nothing.
  EXPECT_EQ(FindStringFormat(sfDefault), &TStringFormat_MIME64::Class());
  EXPECT_EQ(FindStringFormat(sfNone), nullptr);
  EXPECT_EQ(FindStringFormat(12345), nullptr);
}

// A further format that refuses every input, under the hexadecimal code. It
// gives no display name of its own.
class TStringFormat_Refusing final : public TStringFormat {
 public:
  // The constexpr constructor lets the fixture keep static constexpr instances, so the addresses
  // handed to RegisterStringFormats last for the whole run.
  constexpr TStringFormat_Refusing() = default;
  std::string_view ClassName() const override { return "TStringFormat_Refusing"; }
  TStringFormatCode Code() const override { return sfHex; }
  // Refuses every text. The registration test expects both BinaryToText and TextToBinary under
  // sfHex to fail, with messages naming it 'Refusing'.
  bool IsValidText(std::string_view, bool) const override { return false; }
};

// Reports code -1, which RegisterStringFormats skips, so the list stays as it was.
class TStringFormat_NoCode final : public TStringFormat {
 public:
  constexpr TStringFormat_NoCode() = default;
  std::string_view ClassName() const override { return "TStringFormat_NoCode"; }
  TStringFormatCode Code() const override { return -1; }
};

// The format list is process-wide: every test puts the hexadecimal class back.
class StringFormatRegistration : public testing::Test {
 protected:
  // Registering the standard hexadecimal class takes back the sfHex slot; without this, later
  // tests would still find the replacement there.
  void TearDown() override {
    const TStringFormat* hex = &TStringFormat_HEX::Class();
    RegisterStringFormats({&hex, 1});
    ASSERT_EQ(StringFormats()[1], hex);
  }

  static constexpr TStringFormat_Refusing kRefusing{};
  static constexpr TStringFormat_NoCode kNoCode{};
};

TEST_F(StringFormatRegistration, FurtherClassReplacesTheClassWithItsCodeInPlace) {
  const std::vector<const TStringFormat*> before(StringFormats().begin(), StringFormats().end());
  // The null entry is skipped, so only kRefusing changes the list.
  const std::array<const TStringFormat*, 2> classes{nullptr, &kRefusing};
  RegisterStringFormats(classes);

  std::vector<const TStringFormat*> expected = before;
  // The new class takes the slot of the class with the same code rather than being appended, so
  // the size and every other entry stay the same.
  expected[1] = &kRefusing;
  EXPECT_EQ(std::vector(StringFormats().begin(), StringFormats().end()), expected);
  EXPECT_EQ(FindStringFormat(sfHex), &kRefusing);
  EXPECT_EQ(StringFormatError([] { BinaryToText("abc", sfHex); }),
            "Input can not be convert to Refusing Format.");
  EXPECT_EQ(StringFormatError([] { TextToBinary("616263", sfHex); }),
            "Input is not an valid Refusing Format.");
}

TEST_F(StringFormatRegistration, ClassWithCodeMinusOneIsIgnored) {
  const std::vector<const TStringFormat*> before(StringFormats().begin(), StringFormats().end());
  const TStringFormat* classes[] = {&kNoCode};
  RegisterStringFormats(classes);
  // The list is unchanged, and sfDefault still finds the base64 class.
  EXPECT_EQ(std::vector(StringFormats().begin(), StringFormats().end()), before);
  EXPECT_EQ(FindStringFormat(sfDefault), &TStringFormat_MIME64::Class());
}

}  // namespace
}  // namespace vantrel
