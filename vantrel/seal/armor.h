// The armour: a sealed file as 7-bit text, between the lines
// "-----BEGIN AGE ENCRYPTED FILE-----" and "-----END AGE ENCRYPTED FILE-----",
// in padded canonical Base64 lines of 64 columns (the last one shorter or
// full). Reading is strict, so that one file has one armoured text: only
// blanks and line ends may stand before and after the block, a line may end
// with CR LF, and anything else is refused.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "vantrel/protection/streams.h"
#include "vantrel/seal/buffered_input.h"

namespace vantrel::seal {

inline constexpr std::string_view kArmorBegin = "-----BEGIN AGE ENCRYPTED FILE-----";
inline constexpr std::string_view kArmorEnd = "-----END AGE ENCRYPTED FILE-----";

// Whether the input, after any blanks and line ends, starts an armoured
// block. Looks ahead only.
bool StartsArmor(BufferedInput& input);

// The bytes of an armoured block as a stream, decoded a line at a time.
// Raises ESealError kArmor when the text breaks the form.
class ArmorReader final : public TStream {
 public:
  // Reads the begin line (after blanks and line ends).
  explicit ArmorReader(BufferedInput& input);
  ~ArmorReader() override;

  std::int64_t Read(std::span<std::uint8_t> buffer) override;
  std::int64_t Write(std::span<const std::uint8_t> data) override;
  std::int64_t Position() const override { return position_; }
  void SetPosition(std::int64_t position) override;
  std::int64_t Size() const override { return -1; }
  void SetSize(std::int64_t size) override;
  bool SizeKnown() const override { return false; }

 private:
  // Decodes the next line into line_; false once the end line has been read.
  bool NextLine();

  BufferedInput& input_;
  std::array<std::uint8_t, 48> line_{};
  std::size_t line_start_ = 0;
  std::size_t line_end_ = 0;
  bool last_line_seen_ = false;  // a line shorter than 64 columns ends the data
  bool ended_ = false;
  std::int64_t position_ = 0;
};

// Writes the armoured form of the bytes written to it into dest; Finish
// writes the last line and the end line.
class ArmorWriter final : public TStream {
 public:
  // Writes the begin line.
  explicit ArmorWriter(TStream& dest);
  ~ArmorWriter() override;

  // Writes the bytes not yet written and the end line.
  void Finish();

  std::int64_t Read(std::span<std::uint8_t> buffer) override;
  std::int64_t Write(std::span<const std::uint8_t> data) override;
  std::int64_t Position() const override { return position_; }
  void SetPosition(std::int64_t position) override;
  std::int64_t Size() const override { return position_; }
  void SetSize(std::int64_t size) override;

 private:
  // Appends one Base64 line of the bytes to the text waiting for dest.
  void AddLine(std::span<const std::uint8_t> bytes);
  void Flush();

  TStream& dest_;
  std::array<std::uint8_t, 48> pending_{};
  std::size_t pending_size_ = 0;
  std::vector<char> text_;
  std::int64_t position_ = 0;
};

}  // namespace vantrel::seal
