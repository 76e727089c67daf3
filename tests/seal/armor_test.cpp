// The armour: written in 64-column lines, read back at every length, and
// refused in every form but the strict one (blanks around the block and
// CR LF line ends aside).
#include "vantrel/seal/armor.h"

#include <gtest/gtest.h>

#include "seal/seal_support.h"
#include "vantrel/seal/recipient.h"

namespace vantrel::seal {
namespace {

using seal_test::Pattern;
using seal_test::Text;

// Encodes bytes to armour text through ArmorWriter, handing them over in pieces of at % 7 + 1
// bytes: 1 at 0, 2 at 1, 4 at 3, 1 at 7, and so on.
std::string Armor(std::span<const std::uint8_t> bytes) {
  TMemoryStream text;
  ArmorWriter writer(text);
  // Written in uneven pieces: the lines must not depend on them.
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t count = std::min<std::size_t>(bytes.size() - at, at % 7 + 1);
    writer.Write(bytes.subspan(at, count));
    at += count;
  }
  // Finish writes the last group and the end line that the tests expect.
  writer.Finish();
  return Text(text.Memory());
}

// Reads armour text back through BufferedInput and ArmorReader in reads of up to 100 bytes, until
// Read returns zero or less.
std::vector<std::uint8_t> Dearmor(std::string_view text) {
  TMemoryStream source;
  source.WriteString(text);
  source.SetPosition(0);
  BufferedInput input(source);
  ArmorReader reader(input);
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, 100> buffer;
  for (std::int64_t got; (got = reader.Read(buffer)) > 0;) {
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
  }
  return bytes;
}

TEST(SealArmor, WritesStrictLines) {
  EXPECT_EQ(Armor(seal_test::Bytes("abc")),
            "-----BEGIN AGE ENCRYPTED FILE-----\nYWJj\n-----END AGE ENCRYPTED FILE-----\n");
  // 100 bytes are 48 + 48 + 4: two lines of 64 characters, each with a line feed, then 4 bytes as
  // 8 characters ending in '==' and a line feed, 65 + 65 + 9 in all.
  const std::string text = Armor(Pattern(100));
  const std::string_view begin = "-----BEGIN AGE ENCRYPTED FILE-----\n";
  ASSERT_TRUE(text.starts_with(begin));
  const std::string body = text.substr(begin.size(), text.find("-----END") - begin.size());
  // Two full lines of 48 bytes, then four bytes with their padding.
  EXPECT_EQ(body.size(), 65u + 65u + 9u);
  EXPECT_EQ(body[64], '\n');
  EXPECT_EQ(body.size() - body.rfind("==\n"), 3u);
}

TEST(SealArmor, ReadsBackEveryLength) {
  // Sizes on both sides of one and two 48-byte lines, plus large inputs; each size seeds its own
  // pattern.
  for (std::size_t size : {0, 1, 2, 3, 47, 48, 49, 95, 96, 97, 1000, 70000}) {
    const std::vector<std::uint8_t> bytes = Pattern(size, static_cast<std::uint32_t>(size));
    const std::string text = Armor(bytes);
    EXPECT_EQ(Dearmor(text), bytes) << size;
    // Blanks around the block and CR LF line ends are accepted.
    std::string crlf;
    // Every LF becomes CR LF, the one after the end line included.
    for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(Dearmor(" \n\t" + crlf + "\n \r\n"), bytes) << size;
  }
}

TEST(SealArmor, RefusesAnyOtherForm) {
  const std::string good = Armor(Pattern(100));
  const std::string_view end = "-----END AGE ENCRYPTED FILE-----\n";
  // 35 is the length of the begin line with its line feed, so body holds just the encoded lines.
  const std::string body = good.substr(35, good.size() - 35 - end.size());
  const std::string begin = "-----BEGIN AGE ENCRYPTED FILE-----\n";
  struct Case {
    std::string name, text;
  };
  // Each case breaks one rule: the exact label, nothing but blanks outside one block, 64-column
  // lines until the last, no empty line, no blank within a line, padding present, zero bits under
  // the padding, and padding only in the last line.
  const Case cases[] = {
      {"lower-case label", "-----BEGIN age encrypted file-----\n" + body + std::string(end)},
      {"another label", "-----BEGIN PGP MESSAGE-----\n" + body + std::string(end)},
      {"text before", "x" + good},
      {"text after", good + "x"},
      {"a second block", good + good},
      {"no end line", begin + body},
      {"end line cut", good.substr(0, good.size() - 5)},
      {"a short line in the middle", begin + body.substr(0, 60) + "\n" + body.substr(60)},
      {"a line of 68 columns",
       begin + body.substr(0, 64) + body.substr(65, 4) + "\n" + body.substr(69) + std::string(end)},
      {"an empty line", begin + body.substr(0, 65) + "\n" + body.substr(65) + std::string(end)},
      {"a blank inside a line", begin + " " + body.substr(1) + std::string(end)},
      {"padding missing", begin + body.substr(0, 130) + "AAECAw\n" + std::string(end)},
      {"stray bits before the padding",
       begin + body.substr(0, 130) + "AAECAx==\n" + std::string(end)},
      {"padding in a full line",
       begin + body.substr(0, 62) + "==\n" + body.substr(65) + std::string(end)},
      {"nothing but blanks", " \n"},
  };
  for (const Case& c : cases) {
    try {
      Dearmor(c.text);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const ESealError& error) {
      // Every refusal must be an ESealError with the armour fault; any other exception leaves the
      // loop and fails the test.
      EXPECT_EQ(error.Fault(), TSealFault::kArmor) << c.name << ": " << error.what();
    }
  }
}

TEST(SealArmor, IsRecognisedByItsBeginLine) {
  struct Case {
    std::string text;
    bool armor;
  };
  // Leading blanks and line ends are skipped, and '-----BEGIN' is enough to count; a shorter
  // prefix or empty input is not armour.
  const Case cases[] = {
      {"-----BEGIN AGE ENCRYPTED FILE-----\n", true},
      {"\r\n  -----BEGIN", true},
      {"age-encryption.org/v1\n", false},
      {"-----BEGI", false},
      {"", false},
  };
  for (const Case& c : cases) {
    TMemoryStream source;
    source.WriteString(c.text);
    source.SetPosition(0);
    BufferedInput input(source);
    EXPECT_EQ(StartsArmor(input), c.armor) << c.text;
  }
}

}  // namespace
}  // namespace vantrel::seal
