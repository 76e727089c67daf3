// Sealed files through the public API: round trips at the chunk borders in
// both forms and to every kind of recipient, pieces that give what the whole
// gives, refusals of whole files, and the progress reports.
#include "vantrel/seal/seal.h"

#include <gtest/gtest.h>

#include "seal/seal_support.h"
#include "vantrel/protection/protection.h"

namespace vantrel {
namespace {

using seal_test::Pattern;

// 64 KiB, the number of plain bytes per payload chunk.
constexpr std::size_t kChunk = 64 << 10;

// Seals plain to the listed recipients in one call; the list is copied into the vector that
// SealBytes takes.
std::vector<std::uint8_t> Seal(std::span<const std::uint8_t> plain,
                               std::initializer_list<const TRecipient*> recipients,
                               TSealForm form = TSealForm::kBinary) {
  return SealBytes(plain, std::vector<const TRecipient*>(recipients), form);
}

// Opens sealed with the listed identities, any one of which may match.
std::vector<std::uint8_t> Open(std::span<const std::uint8_t> sealed,
                               std::initializer_list<const TIdentity*> identities) {
  return UnsealBytes(sealed, std::vector<const TIdentity*>(identities));
}

// Demands an ESealError with the given fault; a missing throw records a failure.
void ExpectFault(TSealFault fault, const std::string& name, const auto& action) {
  try {
    action();
    ADD_FAILURE() << name << ": accepted";
  } catch (const ESealError& error) {
    EXPECT_EQ(error.Fault(), fault) << name << ": " << error.what();
  }
}

// gtest builds a fresh fixture for each test, so every test gets newly generated key pairs.
class SealFiles : public ::testing::Test {
 protected:
  const TX25519Identity alice_ = TX25519Identity::Generate();
  const TX25519Identity bob_ = TX25519Identity::Generate();
  // The recipients are built from identities declared above them; members initialize in
  // declaration order, so moving these lines above the identities would read them before they
  // exist.
  const TX25519Recipient alice_recipient_ = alice_.Recipient();
  const TX25519Recipient bob_recipient_ = bob_.Recipient();
};

TEST_F(SealFiles, RoundTripsAtTheChunkBordersInBothForms) {
  // Sizes around one chunk and one just past three chunks; the seed follows the size, so each size
  // gets different bytes.
  for (std::size_t size :
       {std::size_t{0}, std::size_t{1}, kChunk - 1, kChunk, kChunk + 1, 3 * kChunk + 5}) {
    const std::vector<std::uint8_t> plain = Pattern(size, static_cast<std::uint32_t>(size));
    for (TSealForm form : {TSealForm::kBinary, TSealForm::kArmored}) {
      const std::vector<std::uint8_t> sealed = Seal(plain, {&alice_recipient_}, form);
      EXPECT_EQ(Open(sealed, {&alice_}), plain) << size;
      // The first ten bytes tell the form: the start of the armour's begin line, or of the binary
      // header's version line.
      const std::string start(sealed.begin(), sealed.begin() + 10);
      EXPECT_EQ(start, form == TSealForm::kArmored ? "-----BEGIN" : "age-encryp");
    }
  }
}

TEST_F(SealFiles, EveryRecipientOpensAFileSealedToSeveral) {
  const std::vector<std::uint8_t> plain = Pattern(1000);
  const std::vector<std::uint8_t> sealed = Seal(plain, {&alice_recipient_, &bob_recipient_});
  EXPECT_EQ(Open(sealed, {&bob_}), plain);
  EXPECT_EQ(Open(sealed, {&alice_}), plain);
  const TX25519Identity stranger = TX25519Identity::Generate();
  // A non-matching identity before the right one does not stop the file from opening.
  EXPECT_EQ(Open(sealed, {&stranger, &bob_}), plain);
  ExpectFault(TSealFault::kNoIdentity, "a stranger", [&] { Open(sealed, {&stranger}); });
  // An empty identity list is kNoIdentity, not a usage fault.
  ExpectFault(TSealFault::kNoIdentity, "no identity", [&] { Open(sealed, {}); });
}

TEST_F(SealFiles, PassPhraseOpensItsFileAlone) {
  // Work factor 1 keeps scrypt cheap in the test.
  const TScryptRecipient phrase("open sesame", 1);
  const std::vector<std::uint8_t> plain = Pattern(kChunk + 3);
  const std::vector<std::uint8_t> sealed = Seal(plain, {&phrase});
  const TScryptIdentity right("open sesame");
  // A single trailing blank makes a different phrase.
  const TScryptIdentity wrong("open sesame ");
  EXPECT_EQ(Open(sealed, {&right}), plain);
  ExpectFault(TSealFault::kPassPhrase, "a wrong phrase", [&] { Open(sealed, {&wrong}); });
  // An X25519 identity finds no stanza of its type, so the fault is kNoIdentity, not kPassPhrase.
  ExpectFault(TSealFault::kNoIdentity, "an X25519 identity", [&] { Open(sealed, {&alice_}); });
  // A pass-phrase recipient may not share a file with another recipient, and sealing to nobody is
  // refused as well.
  ExpectFault(TSealFault::kUsage, "a phrase beside a key", [&] {
    Seal(plain, {&phrase, &alice_recipient_});
  });
  ExpectFault(TSealFault::kUsage, "nobody", [&] { Seal(plain, {}); });
  TMemoryStream source;
  source.Write(sealed);
  source.SetPosition(0);
  // IsPassPhraseSealed answers from a fresh TUnsealer before any Open.
  EXPECT_TRUE(TUnsealer(source).IsPassPhraseSealed());
}

// Pieces of any size give the file that the whole gives, and reading a chunk
// at a time gives the bytes that reading at once gives.
TEST_F(SealFiles, PiecesGiveWhatTheWholeGives) {
  const std::vector<std::uint8_t> plain = Pattern(2 * kChunk + 777);
  for (TSealForm form : {TSealForm::kBinary, TSealForm::kArmored}) {
    TMemoryStream sealed;
    {
      const std::vector<const TRecipient*> recipients = {&alice_recipient_};
      TSealer sealer(sealed, recipients, form);
      std::size_t at = 0;
      // Pieces grow 1, 4, 13, 40 and so on; of the 2 * 65536 + 777 = 131849 bytes, the first ten
      // pieces take 44281, and the eleventh asks for 88573 and is cut to the remaining 87568.
      for (std::size_t piece = 1; at < plain.size(); piece = piece * 3 + 1) {
        const std::size_t count = std::min(piece % 100000, plain.size() - at);
        sealer.Write(std::span(plain).subspan(at, count));
        at += count;
      }
      sealer.Finish();
    }
    sealed.SetPosition(0);
    TUnsealer unsealer(sealed);
    // IsArmored is checked before Open; Open has to precede Next, and Next returns an empty span
    // at the end.
    EXPECT_EQ(unsealer.IsArmored(), form == TSealForm::kArmored);
    const std::vector<const TIdentity*> identities = {&alice_};
    unsealer.Open(identities);
    std::vector<std::uint8_t> opened;
    for (std::span<const std::uint8_t> chunk; !(chunk = unsealer.Next()).empty();) {
      // No chunk handed out is longer than one chunk of plain text.
      EXPECT_LE(chunk.size(), kChunk);
      opened.insert(opened.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(opened, plain);
  }
}

TEST_F(SealFiles, RefusesDamagedFiles) {
  const std::vector<std::uint8_t> plain = Pattern(2 * kChunk);
  const std::vector<std::uint8_t> sealed = Seal(plain, {&alice_recipient_});
  const std::vector<std::uint8_t> armored = Seal(plain, {&alice_recipient_}, TSealForm::kArmored);
  const std::string text(sealed.begin(), sealed.end());
  // mac_at is the start of the line that begins with three dashes, and payload_at the byte after
  // that line ends, the first byte of the payload.
  const std::size_t mac_at = text.find("\n---") + 1;
  const std::size_t payload_at = text.find('\n', mac_at) + 1;

  // edited, header_with and appended take copies, so each case starts from the unchanged file.
  auto edited = [](std::vector<std::uint8_t> bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
  };
  auto header_with = [&](const std::string& extra_stanza) {
    // A stanza added that no identity reads: the MAC no longer matches.
    std::string changed = text;
    // The extra stanza goes in just before the first stanza line.
    changed.insert(text.find("\n-> ") + 1, extra_stanza);
    return std::vector<std::uint8_t>(changed.begin(), changed.end());
  };
  auto appended = [](std::vector<std::uint8_t> bytes, std::string_view more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
  };
  std::vector<std::uint8_t> only_unknown;
  {
    // A header of one unknown stanza and a MAC line, with no payload after it; no identity reads
    // it, and the fault expected is kNoIdentity.
    const std::string header =
        "age-encryption.org/v1\n-> unknown-type abc\n\n--- "
        "HK2NmOBN9Dpq0Gw6xMCuhFcQlQLvZ/wQUi/2scLG75s\n";
    only_unknown.assign(header.begin(), header.end());
  }
  struct Case {
    std::string name;
    std::vector<std::uint8_t> sealed;
    TSealFault fault;
  };
  // mac_at + 10 lies inside the MAC text, past the three dashes and the blank; writing 'A', or 'B'
  // where it already was 'A', always changes it and stays in the Base64 alphabet. Cutting kChunk +
  // 16 bytes, a whole chunk and its tag, leaves the file ending at a chunk border, which is
  // truncation rather than damage.
  const Case cases[] = {
      {"a changed MAC", edited(sealed, mac_at + 10, sealed[mac_at + 10] == 'A' ? 'B' : 'A'),
       TSealFault::kHeader},
      {"an added stanza", header_with("-> other\n\n"), TSealFault::kHeader},
      {"only unknown stanzas", only_unknown, TSealFault::kNoIdentity},
      {"a changed payload byte", edited(sealed, payload_at + 40, sealed[payload_at + 40] ^ 1),
       TSealFault::kDamagedChunk},
      {"a changed payload nonce", edited(sealed, payload_at, sealed[payload_at] ^ 1),
       TSealFault::kDamagedChunk},
      {"the payload cut off",
       std::vector<std::uint8_t>(sealed.begin(), sealed.begin() + payload_at),
       TSealFault::kTruncated},
      {"the last chunk cut off",
       std::vector<std::uint8_t>(sealed.begin(),
                                 sealed.end() - static_cast<std::ptrdiff_t>(kChunk + 16)),
       TSealFault::kTruncated},
      {"bytes appended", appended(sealed, "x"), TSealFault::kTrailingData},
      {"armour with text after it", appended(armored, "x\n"), TSealFault::kArmor},
      {"armour cut short", std::vector<std::uint8_t>(armored.begin(), armored.begin() + 200),
       TSealFault::kArmor},
      {"nothing", {}, TSealFault::kHeader},
  };
  // Every case is opened with alice_ alone.
  for (const Case& c : cases) ExpectFault(c.fault, c.name, [&] { Open(c.sealed, {&alice_}); });
}

TEST_F(SealFiles, ReportsProgressOverTheStream) {
  std::vector<std::pair<std::int64_t, std::int64_t>> reports;
  // ProgressHandler is global; the old handler is kept and put back after each run, so later tests
  // see it unchanged.
  const TProgressEvent previous = ProgressHandler;
  ProgressHandler = TProgressEvent([&](TObject*, std::int64_t current, std::int64_t maximal) {
    reports.emplace_back(current, maximal);
  });
  const std::vector<std::uint8_t> plain = Pattern(3 * kChunk);
  const std::vector<std::uint8_t> sealed = Seal(plain, {&alice_recipient_});
  ProgressHandler = previous;
  // Sealing reports from (0, size) up to (size, size) over the plain bytes, then a final (0, 0).
  ASSERT_GE(reports.size(), 3u);
  const auto size = static_cast<std::int64_t>(plain.size());
  EXPECT_EQ(reports.front(), std::make_pair(std::int64_t{0}, size));
  EXPECT_EQ(reports[reports.size() - 2], std::make_pair(size, size));
  EXPECT_EQ(reports.back(), std::make_pair(std::int64_t{0}, std::int64_t{0}));

  reports.clear();
  ProgressHandler = TProgressEvent([&](TObject*, std::int64_t current, std::int64_t maximal) {
    reports.emplace_back(current, maximal);
  });
  // Opening reports over the sealed bytes read, so its maximum is the sealed size, not the plain
  // size.
  EXPECT_EQ(Open(sealed, {&alice_}), plain);
  ProgressHandler = previous;
  ASSERT_GE(reports.size(), 3u);
  const auto sealed_size = static_cast<std::int64_t>(sealed.size());
  EXPECT_EQ(reports.front(), std::make_pair(std::int64_t{0}, sealed_size));
  EXPECT_EQ(reports[reports.size() - 2], std::make_pair(sealed_size, sealed_size));
  EXPECT_EQ(reports.back(), std::make_pair(std::int64_t{0}, std::int64_t{0}));
}

}  // namespace
}  // namespace vantrel
