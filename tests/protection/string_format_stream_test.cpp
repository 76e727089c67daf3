// The incremental coders against the whole-text conversions: for every
// registered format, random texts cut at random places decode to exactly the
// bytes of TextToBinary of the whole text, error for error, and random bytes
// encode to exactly BinaryToText of all of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "vantrel/protection/string_format.h"

namespace vantrel {
namespace {

// What a conversion gave: the bytes, or the type and message of its error.
struct Outcome {
  std::string bytes;
  std::string error;  // empty when there was none
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  if (!outcome.error.empty()) return out << "error " << outcome.error;
  return out << BinaryToText(outcome.bytes, sfHex);
}

template <class Call>
Outcome OutcomeOf(Call&& call) {
  Outcome outcome;
  try {
    outcome.bytes = call();
  } catch (const std::exception& error) {
    outcome.error = std::string(typeid(error).name()) + ": " + error.what();
  }
  return outcome;
}

// The text cut into the pieces that end at the given positions (ascending,
// the last one the text's size); empty pieces are allowed.
std::vector<std::string_view> Pieces(std::string_view text, const std::vector<std::size_t>& ends) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (const std::size_t end : ends) {
    pieces.push_back(text.substr(start, end - start));
    start = end;
  }
  return pieces;
}

Outcome DecodeInPieces(std::string_view text, const std::vector<std::size_t>& ends,
                       TStringFormatCode format) {
  return OutcomeOf([&] {
    const std::unique_ptr<TTextDecoder> decoder = NewTextDecoder(format);
    std::string result;
    for (const std::string_view piece : Pieces(text, ends)) {
      std::string bytes;
      if (decoder->Update(piece, bytes)) result.clear();
      result += bytes;
    }
    decoder->Finish(result);
    return result;
  });
}

Outcome EncodeInPieces(std::string_view bytes, const std::vector<std::size_t>& ends,
                       TStringFormatCode format) {
  return OutcomeOf([&] {
    const std::unique_ptr<TTextEncoder> encoder = NewTextEncoder(format);
    std::string text;
    for (const std::string_view piece : Pieces(bytes, ends)) encoder->Update(piece, text);
    encoder->Finish(text);
    return text;
  });
}

// Ways of cutting a text of the given size: one character at a time, short
// pieces, long pieces (empty ones among them), and after every carriage
// return, so that CR LF pairs are split.
std::vector<std::vector<std::size_t>> CutsOf(std::mt19937& rng, std::string_view text) {
  const std::size_t size = text.size();
  std::vector<std::vector<std::size_t>> cuts(4);
  for (std::size_t i = 1; i <= size; ++i) cuts[0].push_back(i);
  for (const std::size_t longest : {4u, 200u}) {
    std::vector<std::size_t>& ends = cuts[longest == 4 ? 1 : 2];
    std::uniform_int_distribution<std::size_t> piece(longest == 4 ? 1 : 0, longest);
    for (std::size_t end = 0; end < size;) {
      end = std::min(size, end + piece(rng));
      ends.push_back(end);
    }
  }
  for (std::size_t i = 0; i < size; ++i) {
    if (text[i] == '\r') cuts[3].push_back(i + 1);
  }
  for (std::vector<std::size_t>& ends : cuts) {
    if (ends.empty() || ends.back() != size) ends.push_back(size);
  }
  return cuts;
}

// The whole alphabet of a format: data characters, markers, padding and the
// further characters; empty for a format without one (copy).
std::string_view AlphabetOf(const TStringFormat& format) {
  if (const auto* hex = dynamic_cast<const TStringFormat_HEX*>(&format)) return hex->Alphabet();
  if (const auto* lines = dynamic_cast<const TStringFormat_UU*>(&format)) return lines->Alphabet();
  return {};
}

class TextMaker {
 public:
  TextMaker(std::mt19937& rng, const TStringFormat& format)
      : rng_(rng), format_(format), alphabet_(AlphabetOf(format)) {}

  // Characters of the whole alphabet, CR LF pairs, now and then any byte.
  std::string Random(std::size_t size) {
    std::string text;
    while (text.size() < size) {
      const unsigned kind = Below(20);
      if (kind == 0 || alphabet_.empty()) {
        text += static_cast<char>(Below(256));
      } else if (kind == 1) {
        text += "\r\n";
      } else {
        text += alphabet_[Below(alphabet_.size())];
      }
    }
    return text;
  }

  // The text of random bytes with a few characters of the whole alphabet
  // inserted or changed: mostly valid text, with markers, padding, blanks
  // and line ends in awkward places.
  std::string Mutated(std::size_t bytes) {
    std::string text = BinaryToText(RandomBytes(bytes), format_.Code());
    if (Below(4) == 0) text += BinaryToText(RandomBytes(1 + Below(5)), format_.Code());
    const unsigned changes = Below(4);
    for (unsigned i = 0; i < changes && !alphabet_.empty(); ++i) {
      const std::size_t at = Below(text.size() + 1);
      const char c = alphabet_[Below(alphabet_.size())];
      if (Below(3) == 0 && at < text.size()) {
        text[at] = c;
      } else if (Below(2) == 0) {
        text.insert(at, "\r\n");
      } else {
        text.insert(at, 1, c);
      }
    }
    return text;
  }

  std::string RandomBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(Below(256));
    return bytes;
  }

  std::size_t Below(std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(rng_);
  }

 private:
  std::mt19937& rng_;
  const TStringFormat& format_;
  std::string_view alphabet_;
};

class EveryFormat : public testing::TestWithParam<TStringFormatCode> {
 protected:
  const TStringFormat& Format() const { return *FindStringFormat(GetParam()); }
};

TEST_P(EveryFormat, DecodingInPiecesGivesTheWholeTextsResult) {
  std::mt19937 rng(static_cast<unsigned>(GetParam()));
  TextMaker maker(rng, Format());
  for (int round = 0; round < 1500; ++round) {
    const std::string text =
        round % 2 == 0 ? maker.Random(maker.Below(120)) : maker.Mutated(maker.Below(100));
    const Outcome whole = OutcomeOf([&] { return TextToBinary(text, GetParam()); });
    for (const std::vector<std::size_t>& ends : CutsOf(rng, text)) {
      ASSERT_EQ(DecodeInPieces(text, ends, GetParam()), whole)
          << "text " << BinaryToText(text, sfHex) << " in " << ends.size() << " pieces";
    }
  }
}

// Short texts cut in two at every position, and in three at every pair.
TEST_P(EveryFormat, DecodingShortTextsCutAnywhere) {
  std::mt19937 rng(static_cast<unsigned>(GetParam()) + 1);
  TextMaker maker(rng, Format());
  for (int round = 0; round < 300; ++round) {
    const std::string text = round % 2 == 0 ? maker.Random(maker.Below(14)) : maker.Mutated(8);
    const Outcome whole = OutcomeOf([&] { return TextToBinary(text, GetParam()); });
    const std::size_t size = text.size();
    for (std::size_t first = 0; first <= size; ++first) {
      for (std::size_t second = first; second <= size; ++second) {
        ASSERT_EQ(DecodeInPieces(text, {first, second, size}, GetParam()), whole)
            << "text " << BinaryToText(text, sfHex) << " cut at " << first << ", " << second;
      }
    }
  }
}

TEST_P(EveryFormat, EncodingInPiecesGivesTheWholeText) {
  std::mt19937 rng(static_cast<unsigned>(GetParam()) + 2);
  TextMaker maker(rng, Format());
  for (int round = 0; round < 1000; ++round) {
    const std::string bytes = maker.RandomBytes(maker.Below(round % 10 == 0 ? 400 : 100));
    const Outcome whole = OutcomeOf([&] { return BinaryToText(bytes, GetParam()); });
    for (const std::vector<std::size_t>& ends : CutsOf(rng, bytes)) {
      ASSERT_EQ(EncodeInPieces(bytes, ends, GetParam()), whole)
          << bytes.size() << " bytes in " << ends.size() << " pieces";
    }
  }
}

// Every piece gives the bytes of the groups it completes at once: the
// decoder holds no more than one group between pieces, so its memory does
// not grow with the text.
TEST_P(EveryFormat, PiecesGiveTheirBytesAtOnce) {
  std::mt19937 rng(9);
  TextMaker maker(rng, Format());
  const std::string bytes = maker.RandomBytes(300000);
  const std::string text = BinaryToText(bytes, GetParam());
  const std::unique_ptr<TTextDecoder> decoder = NewTextDecoder(GetParam());
  std::string decoded;
  for (std::size_t start = 0; start < text.size(); start += 4096) {
    ASSERT_FALSE(decoder->Update(std::string_view(text).substr(start, 4096), decoded));
    const std::size_t text_done = std::min(text.size(), start + 4096);
    // The bytes given are those of the text so far, up to one group or line.
    const auto due = static_cast<std::int64_t>(text_done * bytes.size() / text.size());
    EXPECT_LE(std::abs(due - static_cast<std::int64_t>(decoded.size())), 45)
        << "after " << text_done << " characters";
  }
  decoder->Finish(decoded);
  EXPECT_TRUE(decoded == bytes);
}

std::string FormatName(const testing::TestParamInfo<TStringFormatCode>& info) {
  return std::string(FindStringFormat(info.param)->ClassName());
}

constexpr std::array kRegisteredFormats{sfCopy, sfHex, sfHexLower, sfBase64, sfUU, sfXX};

INSTANTIATE_TEST_SUITE_P(StringFormatStream, EveryFormat, testing::ValuesIn(kRegisteredFormats),
                         FormatName);

// Every class of the format list is among those tested above and has coders
// of its own.
TEST(StringFormatStream, EveryRegisteredFormatIsTestedAndHasCoders) {
  for (const TStringFormat* format : StringFormats()) {
    EXPECT_NE(std::ranges::find(kRegisteredFormats, format->Code()), kRegisteredFormats.end())
        << format->ClassName();
    EXPECT_NE(format->NewTextDecoder(), nullptr) << format->ClassName();
    EXPECT_NE(format->NewTextEncoder(), nullptr) << format->ClassName();
  }
}

// The first marker of hexadecimal text discards what came before it, even
// when that was given by earlier pieces: the decoder says so.
TEST(StringFormatStream, FirstHexMarkerInALaterPieceDiscardsEarlierBytes) {
  const std::string before(70000, 'A');
  const std::string text = before + "x0102$03";
  const std::unique_ptr<TTextDecoder> decoder = NewTextDecoder(sfHex);
  std::string bytes;
  EXPECT_TRUE(decoder->MayRestart());
  EXPECT_FALSE(decoder->Update(std::string_view(text).substr(0, 65536), bytes));
  EXPECT_EQ(bytes.size(), 32768u);  // given at once, not held
  bytes.clear();
  EXPECT_TRUE(decoder->Update(std::string_view(text).substr(65536), bytes));
  EXPECT_FALSE(decoder->MayRestart());
  decoder->Finish(bytes);
  EXPECT_EQ(bytes, "\x01\x02\x03");
  EXPECT_EQ(TextToBinary(text, sfHex), bytes);
}

// A further class, registered in the place of the hexadecimal class, whose
// rules differ from those of the class it derives from: it has no coders of
// its own, so its text is converted whole.
class TStringFormat_Reversed final : public TStringFormat_HEX {
 public:
  constexpr TStringFormat_Reversed() = default;
  std::string_view ClassName() const override { return "TStringFormat_Reversed"; }
  TStringFormatCode Code() const override { return sfHex; }
  std::string FromText(std::string_view text) const override {
    std::string bytes = TStringFormat_HEX::FromText(text);
    return {bytes.rbegin(), bytes.rend()};
  }
  std::string ToText(std::string_view bytes) const override {
    return TStringFormat_HEX::ToText(std::string(bytes.rbegin(), bytes.rend()));
  }
};

TEST(StringFormatStream, ApplicationFormatWithoutCodersIsConvertedWhole) {
  static constexpr TStringFormat_Reversed kReversed{};
  const TStringFormat* classes[] = {&kReversed};
  RegisterStringFormats(classes);
  struct PutBack {
    ~PutBack() {
      const TStringFormat* hex = &TStringFormat_HEX::Class();
      RegisterStringFormats({&hex, 1});
    }
  } put_back;
  ASSERT_EQ(FindStringFormat(sfHex), &kReversed);
  EXPECT_EQ(kReversed.NewTextDecoder(), nullptr);
  EXPECT_EQ(kReversed.NewTextEncoder(), nullptr);
  std::mt19937 rng(11);
  TextMaker maker(rng, kReversed);
  for (int round = 0; round < 200; ++round) {
    const std::string text = maker.Random(maker.Below(40));
    const Outcome whole = OutcomeOf([&] { return TextToBinary(text, sfHex); });
    for (const std::vector<std::size_t>& ends : CutsOf(rng, text)) {
      ASSERT_EQ(DecodeInPieces(text, ends, sfHex), whole) << text;
      ASSERT_EQ(EncodeInPieces(text, ends, sfHex),
                OutcomeOf([&] { return BinaryToText(text, sfHex); }));
    }
  }
}

TEST(StringFormatStream, CodesWithoutAClass) {
  for (const std::string& text : {std::string(), std::string("6162")}) {
    for (const TStringFormatCode code : {sfNone, 12345}) {
      const std::vector<std::size_t> ends = {0, text.size()};
      EXPECT_EQ(DecodeInPieces(text, ends, code),
                OutcomeOf([&] { return TextToBinary(text, code); }))
          << code << " " << text;
      EXPECT_EQ(EncodeInPieces(text, ends, code),
                OutcomeOf([&] { return BinaryToText(text, code); }))
          << code << " " << text;
    }
  }
}

}  // namespace
}  // namespace vantrel
