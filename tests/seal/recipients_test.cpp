// The recipient types: the published X25519 key pair, key texts and key
// files, and the stanza rules of X25519 and pass-phrase stanzas, each
// refusal with its fault.
#include <gtest/gtest.h>

#include "seal/seal_support.h"
#include "vantrel/seal/base64.h"
#include "vantrel/seal/scrypt.h"
#include "vantrel/seal/x25519.h"

namespace vantrel {
namespace {

using seal_test::Pattern;

// An identity text and the recipient text it yields, as the first test checks; the later tests
// alter these texts to build refused forms.
constexpr std::string_view kIdentity =
    "AGE-SECRET-KEY-1GFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPQ4EGAEX";
constexpr std::string_view kRecipient =
    "age1zvkyg2lqzraa2lnjvqej32nkuu0ues2s82hzrye869xeexvn73equnujwj";

// A file key with every byte set to value, so two keys compare equal only when made from the same
// value.
TFileKey KeyOf(std::uint8_t value) {
  TFileKey key;
  std::fill(key.Bytes().begin(), key.Bytes().end(), value);
  return key;
}

// Runs action and demands an ESealError with the given fault; a missing throw records a failure,
// and any other exception escapes and fails the test.
void ExpectFault(TSealFault fault, const std::string& name, const auto& action) {
  try {
    action();
    ADD_FAILURE() << name << ": accepted";
  } catch (const ESealError& error) {
    EXPECT_EQ(error.Fault(), fault) << name << ": " << error.what();
  }
}

TEST(SealX25519, PublishedIdentityGivesItsRecipient) {
  // Parsing and then encoding must give back the very same text, for identity and recipient alike.
  const TX25519Identity identity = TX25519Identity::Parse(kIdentity);
  EXPECT_EQ(identity.Recipient().Encode(), kRecipient);
  EXPECT_EQ(identity.Encode(), kIdentity);
  EXPECT_EQ(TX25519Recipient::Parse(kRecipient).Encode(), kRecipient);
}

TEST(SealX25519, GeneratedKeysRoundTripThroughText) {
  const TX25519Identity identity = TX25519Identity::Generate();
  const TX25519Identity again = TX25519Identity::Parse(identity.Encode());
  EXPECT_EQ(again.Recipient().Encode(), identity.Recipient().Encode());
  // Two generated identities encode differently, so generation does not repeat a fixed key.
  EXPECT_NE(TX25519Identity::Generate().Encode(), identity.Encode());
}

TEST(SealX25519, RefusesKeyTextsOfAnotherForm) {
  std::string bad_checksum(kRecipient);
  bad_checksum.back() = 'q';
  std::string lower_identity(kIdentity);
  for (char& c : lower_identity) c = static_cast<char>(std::tolower(c));
  std::string upper_recipient(kRecipient);
  for (char& c : upper_recipient) c = static_cast<char>(std::toupper(c));
  // Text of an empty span is an empty string, so short_key is the literal alone.
  const std::string short_key =
      seal_test::Text({}) + "age1qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq";
  // Recipient texts refused with kKey: a changed last character, all upper case, an identity text,
  // a too-short key, empty text and a leading blank.
  for (const std::string& text : {bad_checksum, upper_recipient, std::string(kIdentity), short_key,
                                  std::string(), std::string(" ") + std::string(kRecipient)}) {
    ExpectFault(TSealFault::kKey, "recipient " + text, [&] { TX25519Recipient::Parse(text); });
  }
  // Identity texts refused: all lower case, a recipient text and empty text.
  for (const std::string& text : {lower_identity, std::string(kRecipient), std::string()}) {
    ExpectFault(TSealFault::kKey, "identity", [&] { TX25519Identity::Parse(text); });
  }
  // A refused identity is never quoted: it might be a secret with a typo.
  try {
    TX25519Identity::Parse(lower_identity);
  } catch (const ESealError& error) {
    // substr(16) skips the fixed 16-character prefix, so the check looks for the secret part in
    // the message; the loop above has already required Parse to throw here.
    EXPECT_EQ(std::string(error.what()).find(lower_identity.substr(16)), std::string::npos);
  }
}

TEST(SealX25519, KeyFilesSkipCommentsAndBlankLines) {
  // Lines end in CR LF or LF, the last has no line end at all, and comments and a blank line sit
  // between; two identities must come out.
  const std::string text = "# created: now\r\n# public key: " + std::string(kRecipient) + "\n\n" +
                           std::string(kIdentity) + "\r\n" + TX25519Identity::Generate().Encode();
  EXPECT_EQ(ParseIdentities(text).size(), 2u);
  EXPECT_EQ(ParseRecipients("# mine\n" + std::string(kRecipient) + "\n").size(), 1u);
  try {
    ParseIdentities("# x\n" + std::string(kIdentity) + "\n  " + std::string(kIdentity) + "\n");
    ADD_FAILURE() << "a line with a leading blank was accepted";
  } catch (const ESealError& error) {
    EXPECT_STREQ(error.what(), "Line 3 is no X25519 identity");
  }
  // A file of only comments and blank lines holds no identity and is refused as kKey rather than
  // returned empty.
  ExpectFault(TSealFault::kKey, "no identity", [] { ParseIdentities("# nothing\n\n"); });
}

TEST(SealX25519, UnwrapsItsOwnStanzaAndIgnoresOthers) {
  const TX25519Identity identity = TX25519Identity::Generate();
  const TX25519Identity other = TX25519Identity::Generate();
  const TFileKey key = KeyOf(5);
  // Stanzas for another identity and of an unknown type make Unwrap return an empty optional, not
  // throw; its own stanza, appended after them, is still found.
  std::vector<TStanza> stanzas = other.Recipient().Wrap(key);
  stanzas.push_back({{"unknown-type", "x"}, {1, 2, 3}});
  EXPECT_FALSE(identity.Unwrap(stanzas));
  const std::vector<TStanza> mine = identity.Recipient().Wrap(key);
  stanzas.insert(stanzas.end(), mine.begin(), mine.end());
  const std::optional<TFileKey> unwrapped = identity.Unwrap(stanzas);
  ASSERT_TRUE(unwrapped);
  EXPECT_TRUE(std::ranges::equal(unwrapped->Bytes(), key.Bytes()));
  // Each wrap takes a fresh ephemeral key.
  EXPECT_NE(identity.Recipient().Wrap(key)[0].args[1], mine[0].args[1]);
}

TEST(SealX25519, RefusesMalformedStanzas) {
  const TX25519Identity identity = TX25519Identity::Generate();
  // A valid X25519 stanza: args[0] is its type and args[1] the unpadded Base64 share, with a
  // 32-byte body; each case alters one of these.
  const TStanza good = identity.Recipient().Wrap(KeyOf(5))[0];
  auto changed = [&](auto change) {
    TStanza stanza = good;
    change(stanza);
    return stanza;
  };
  struct Case {
    std::string name;
    TStanza stanza;
  };
  const Case cases[] = {
      {"three arguments", changed([](TStanza& s) { s.args.push_back("x"); })},
      {"one argument", changed([](TStanza& s) { s.args.pop_back(); })},
      {"a share of 31 bytes", changed([](TStanza& s) {
         s.args[1] = seal::EncodeBase64(Pattern(31), seal::Padding::kNone);
       })},
      {"a padded share", changed([](TStanza& s) { s.args[1] += "="; })},
      {"a body of 31 bytes", changed([](TStanza& s) { s.body.pop_back(); })},
      {"a body of 33 bytes", changed([](TStanza& s) { s.body.push_back(0); })},
      {"a share of low order", changed([](TStanza& s) {
         s.args[1] = seal::EncodeBase64(std::vector<std::uint8_t>(32), seal::Padding::kNone);
       })},
  };
  for (const Case& c : cases) {
    // std::span(&c.stanza, 1) passes the single stanza without building a vector; every malformed
    // case must be a header fault.
    ExpectFault(TSealFault::kHeader, c.name, [&] { identity.Unwrap(std::span(&c.stanza, 1)); });
  }
}

TEST(SealScrypt, WrapsAndUnwrapsWithThePhraseOnly) {
  // The work factor 2 shows up as the decimal text of args[2]; a small factor keeps the key
  // derivation quick.
  const TScryptRecipient recipient("correct horse", 2);
  const std::vector<TStanza> stanzas = recipient.Wrap(KeyOf(3));
  ASSERT_EQ(stanzas.size(), 1u);
  EXPECT_EQ(stanzas[0].args[0], "scrypt");
  EXPECT_EQ(stanzas[0].args[2], "2");
  const std::optional<TFileKey> key = TScryptIdentity("correct horse").Unwrap(stanzas);
  ASSERT_TRUE(key);
  EXPECT_TRUE(std::ranges::equal(key->Bytes(), KeyOf(3).Bytes()));
  // A wrong phrase on a stanza of its own type throws kPassPhrase, while a stanza of another type
  // only yields an empty optional.
  ExpectFault(TSealFault::kPassPhrase, "wrong phrase",
              [&] { TScryptIdentity("correct horse!").Unwrap(stanzas); });
  // Stanzas of other types are not its business.
  const TStanza other{{"X25519", "x"}, {}};
  EXPECT_FALSE(TScryptIdentity("correct horse").Unwrap(std::span(&other, 1)));
}

TEST(SealScrypt, RefusesMalformedStanzasAndExcessiveWork) {
  const TStanza good = TScryptRecipient("pw", 1).Wrap(KeyOf(3))[0];
  auto changed = [&](auto change) {
    std::vector<TStanza> stanzas = {good};
    change(stanzas);
    return stanzas;
  };
  struct Case {
    std::string name;
    std::vector<TStanza> stanzas;
    TSealFault fault;
  };
  const TStanza x25519 = TX25519Identity::Generate().Recipient().Wrap(KeyOf(3))[0];
  // A pass-phrase stanza must stand alone in the header; a 15-byte salt is refused, the work
  // factor must be a plain decimal above zero with no sign or leading zero, and the body must be
  // 32 bytes. A factor of 23 is above the default limit, and a number too large for any integer is
  // a work-factor fault, not a header fault.
  const Case cases[] = {
      {"beside an X25519 stanza", changed([&](auto& s) { s.push_back(x25519); }),
       TSealFault::kHeader},
      {"beside another pass-phrase stanza", changed([&](auto& s) { s.push_back(good); }),
       TSealFault::kHeader},
      {"two arguments", changed([](auto& s) { s[0].args.pop_back(); }), TSealFault::kHeader},
      {"a salt of 15 bytes", changed([](auto& s) {
         s[0].args[1] = seal::EncodeBase64(Pattern(15), seal::Padding::kNone);
       }),
       TSealFault::kHeader},
      {"a leading zero", changed([](auto& s) { s[0].args[2] = "01"; }), TSealFault::kHeader},
      {"a sign", changed([](auto& s) { s[0].args[2] = "+1"; }), TSealFault::kHeader},
      {"not a number", changed([](auto& s) { s[0].args[2] = "ten"; }), TSealFault::kHeader},
      {"zero", changed([](auto& s) { s[0].args[2] = "0"; }), TSealFault::kHeader},
      {"a body of 31 bytes", changed([](auto& s) { s[0].body.pop_back(); }), TSealFault::kHeader},
      {"a work factor of 23", changed([](auto& s) { s[0].args[2] = "23"; }),
       TSealFault::kWorkFactor},
      {"a work factor past any limit",
       changed([](auto& s) { s[0].args[2] = "99999999999999999999"; }), TSealFault::kWorkFactor},
  };
  const TScryptIdentity identity("pw");
  for (const Case& c : cases) {
    ExpectFault(c.fault, c.name, [&] { identity.Unwrap(c.stanzas); });
  }
  // A lower limit refuses what the default allows.
  ExpectFault(TSealFault::kWorkFactor, "above a limit of 1", [&] {
    // The second constructor argument is the highest factor accepted, so 2 is refused under a
    // limit of 1.
    TScryptIdentity("pw", 1).Unwrap(changed([](auto& s) { s[0].args[2] = "2"; }));
  });
  // An empty phrase is refused when either object is built, and so is a work factor of 0 for the
  // recipient.
  ExpectFault(TSealFault::kUsage, "an empty phrase", [] { TScryptRecipient(""); });
  ExpectFault(TSealFault::kUsage, "an empty phrase", [] { TScryptIdentity(""); });
  ExpectFault(TSealFault::kUsage, "a work factor of 0", [] { TScryptRecipient("pw", 0); });
}

}  // namespace
}  // namespace vantrel
