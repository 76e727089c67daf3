// The header of a sealed file: the version line, the recipient stanzas and
// the MAC line, read strictly and written in the one form a header has. The
// MAC is HMAC-SHA-256 under a key derived from the file key, over the header
// up to and including the "---" of the MAC line.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vantrel/seal/buffered_input.h"
#include "vantrel/seal/recipient.h"

namespace vantrel::seal {

// The version line that starts every header, with its line feed.
inline constexpr std::string_view kVersionLine = "age-encryption.org/v1\n";

// Limits on what a header may hold, so that reading one takes bounded
// memory: the longest line and the whole header.
inline constexpr std::size_t kMaxHeaderLine = 4096;
inline constexpr std::size_t kMaxHeaderSize = 1 << 20;

// A header as read: its stanzas, the MAC it carries, and the bytes the MAC
// covers.
struct Header {
  std::vector<TStanza> stanzas;
  std::array<std::uint8_t, 32> mac{};
  std::string mac_input;
};

// Reads a header from the input, which is left at the first payload byte.
// Raises ESealError kHeader for anything that breaks the form, naming it.
Header ReadHeader(BufferedInput& input);

// The header text of the stanzas, MAC line included, for the file key.
std::string WriteHeader(std::span<const TStanza> stanzas, const TFileKey& file_key);

// Whether the header's MAC is the one the file key gives.
bool HeaderMacMatches(const Header& header, const TFileKey& file_key);

// Whether the text is a stanza argument: one or more printable characters
// other than the blank.
bool IsStanzaArgument(std::string_view text);

}  // namespace vantrel::seal
