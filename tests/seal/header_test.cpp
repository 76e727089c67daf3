// The header: written and read back for bodies that end anywhere in a line,
// the published example read, the MAC bound to the file key, and every
// break of the grammar refused.
#include "vantrel/seal/header.h"

#include <gtest/gtest.h>

#include "seal/seal_support.h"

namespace vantrel::seal {
namespace {

using seal_test::Pattern;

// Parses a header from text through a memory stream and BufferedInput; the ESealError of a refusal
// leaves this helper.
Header Read(std::string_view text) {
  TMemoryStream source;
  source.WriteString(text);
  source.SetPosition(0);
  BufferedInput input(source);
  return ReadHeader(input);
}

// A file key with every byte set to value, so two values give two different keys.
TFileKey KeyOf(std::uint8_t value) {
  TFileKey key;
  std::fill(key.Bytes().begin(), key.Bytes().end(), value);
  return key;
}

TEST(SealHeader, WrittenHeadersReadBack) {
  // Bodies of 0 and 48 bytes end with an empty line, 32 and 100 bytes with a
  // short one.
  std::vector<TStanza> stanzas;
  for (std::size_t size : {0, 32, 48, 100}) {
    // Each stanza has three arguments and a body of size bytes from the pattern.
    stanzas.push_back({{"test", "arg-" + std::to_string(size), "x"}, Pattern(size)});
  }
  const TFileKey key = KeyOf(1);
  const std::string text = WriteHeader(stanzas, key);
  // Text after the MAC line belongs to the payload, so reading must stop at the MAC line's line
  // feed.
  const Header header = Read(text + "payload");
  ASSERT_EQ(header.stanzas.size(), stanzas.size());
  for (std::size_t i = 0; i < stanzas.size(); ++i) {
    EXPECT_EQ(header.stanzas[i].args, stanzas[i].args);
    EXPECT_EQ(header.stanzas[i].body, stanzas[i].body);
  }
  // The MAC covers the header up to and including the three dashes of the MAC line, not the blank
  // or the MAC after them.
  EXPECT_EQ(header.mac_input, text.substr(0, text.rfind("---") + 3));
  EXPECT_TRUE(HeaderMacMatches(header, key));
  // Another key must not match, which binds the MAC to the file key.
  EXPECT_FALSE(HeaderMacMatches(header, KeyOf(2)));
}

TEST(SealHeader, ReadsThePublishedExample) {
  const Header header = Read(
      "age-encryption.org/v1\n"
      "-> X25519 XEl0dJ6y3C7KZkgmgWUicg63EyXJiwBJW8PdYJ/cYBE\n"
      "qRS0AMjdjPvZ/WT08U2KL4G+PIooA3hy38SvLpvaC1E\n"
      "--- HK2NmOBN9Dpq0Gw6xMCuhFcQlQLvZ/wQUi/2scLG75s\n");
  ASSERT_EQ(header.stanzas.size(), 1u);
  EXPECT_EQ(header.stanzas[0].args,
            (std::vector<std::string>{"X25519", "XEl0dJ6y3C7KZkgmgWUicg63EyXJiwBJW8PdYJ/cYBE"}));
  // The 43-character body line decodes to 32 bytes.
  EXPECT_EQ(header.stanzas[0].body.size(), 32u);
}

TEST(SealHeader, RefusesEveryBreakOfTheGrammar) {
  const std::string version = "age-encryption.org/v1\n";
  const std::string stanza =
      "-> X25519 XEl0dJ6y3C7KZkgmgWUicg63EyXJiwBJW8PdYJ/cYBE\n"
      "qRS0AMjdjPvZ/WT08U2KL4G+PIooA3hy38SvLpvaC1E\n";
  const std::string mac = "--- HK2NmOBN9Dpq0Gw6xMCuhFcQlQLvZ/wQUi/2scLG75s\n";
  struct Case {
    std::string name, text;
  };
  // Each case breaks one rule: the exact version line and LF line ends, at least one stanza, and a
  // final MAC line with its line feed. Arguments must be non-empty printable ASCII split by one
  // blank. Body lines run to 64 columns and end with a shorter line, with no padding or stray
  // bits. The MAC is exactly 32 bytes after '--- '.
  const Case cases[] = {
      {"empty input", ""},
      {"not a sealed file", "hello\n"},
      {"another version", "age-encryption.org/v2\n" + stanza + mac},
      {"CR LF line ends", "age-encryption.org/v1\r\n" + stanza + mac},
      {"no stanza", version + mac},
      {"no MAC line", version + stanza},
      {"the header cut in a line", version + stanza + mac.substr(0, 20)},
      {"no line feed after the MAC", version + stanza + mac.substr(0, mac.size() - 1)},
      {"a stanza without arguments", version + "->\n\n" + mac},
      {"a stanza with an empty argument", version + "-> X25519  abc\n\n" + mac},
      {"a trailing blank", version + "-> X25519 \n\n" + mac},
      {"a control character in an argument", version + "-> X\t25519\n\n" + mac},
      {"a byte above ASCII in an argument", version + "-> X\xc3\xa9\n\n" + mac},
      {"a body line of 65 columns", version + "-> a\n" + std::string(65, 'A') + "\n\n" + mac},
      {"a full body line last", version + "-> a\n" + std::string(64, 'A') + "\n" + mac},
      {"stray bits in a body", version + "-> a\nAB\n" + mac},
      {"padding in a body", version + "-> a\nAA==\n" + mac},
      {"a line of another kind", version + stanza + "-- x\n" + mac},
      {"a MAC without its blank",
       version + stanza + "---HK2NmOBN9Dpq0Gw6xMCuhFcQlQLvZ/wQUi/2scLG75s\n"},
      {"a MAC of 31 bytes", version + stanza + "--- HK2NmOBN9Dpq0Gw6xMCuhFcQlQLvZ/wQUi/2scLG7\n"},
      {"a MAC with stray bits",
       version + stanza + "--- HK2NmOBN9Dpq0Gw6xMCuhFcQlQLvZ/wQUi/2scLG75t\n"},
      {"a MAC with padding",
       version + stanza + "--- HK2NmOBN9Dpq0Gw6xMCuhFcQlQLvZ/wQUi/2scLG75s=\n"},
      {"a line past the length limit",
       version + "-> " + std::string(kMaxHeaderLine, 'a') + "\n\n" + mac},
  };
  for (const Case& c : cases) {
    try {
      Read(c.text);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const ESealError& error) {
      // Only the header fault counts; an exception of any other type fails the test.
      EXPECT_EQ(error.Fault(), TSealFault::kHeader) << c.name << ": " << error.what();
    }
  }
}

// A header may not grow without bound: many stanzas stop at the size limit.
TEST(SealHeader, RefusesAHeaderPastTheSizeLimit) {
  std::string text = "age-encryption.org/v1\n";
  while (text.size() <= kMaxHeaderSize) text += "-> a\n" + std::string(63, 'A') + "\n";
  text += "--- HK2NmOBN9Dpq0Gw6xMCuhFcQlQLvZ/wQUi/2scLG75s\n";
  try {
    Read(text);
    ADD_FAILURE() << "accepted";
  } catch (const ESealError& error) {
    // Only the message is checked for 'too long', not the fault kind.
    EXPECT_NE(std::string(error.what()).find("too long"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace vantrel::seal
