// libFuzzer target: any bytes as a sealed file. Reading refuses with
// ESealError and nothing else; a header that reads is written back to the
// very same bytes (the grammar has one text per header), and the identities
// either find no stanza, refuse one with ESealError, or unwrap a key whose
// MAC check and payload reading refuse with ESealError too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "vantrel/seal/buffered_input.h"
#include "vantrel/seal/header.h"
#include "vantrel/seal/seal.h"

namespace {

class BytesStream final : public vantrel::TStream {
 public:
  explicit BytesStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::int64_t Read(std::span<std::uint8_t> buffer) override {
    // Short reads, as a pipe gives them, so that the readers must gather.
    const std::size_t count = std::min({buffer.size(), bytes_.size() - at_, std::size_t{7}});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), count, buffer.begin());
    at_ += count;
    return static_cast<std::int64_t>(count);
  }
  std::int64_t Write(std::span<const std::uint8_t>) override { std::abort(); }
  std::int64_t Position() const override { return static_cast<std::int64_t>(at_); }
  void SetPosition(std::int64_t) override { std::abort(); }
  std::int64_t Size() const override { return -1; }
  void SetSize(std::int64_t) override { std::abort(); }
  bool SizeKnown() const override { return false; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

void CheckHeaderWritesBack(std::span<const std::uint8_t> bytes) {
  using namespace vantrel;
  BytesStream source(bytes);
  seal::BufferedInput input(source);
  seal::Header header;
  try {
    header = seal::ReadHeader(input);
  } catch (const ESealError&) {
    return;
  }
  const std::string written = seal::WriteHeader(header.stanzas, TFileKey());
  if (written.compare(0, header.mac_input.size(), header.mac_input) != 0) std::abort();
}

void CheckUnsealing(std::span<const std::uint8_t> bytes) {
  using namespace vantrel;
  static const TX25519Identity identity = TX25519Identity::Generate();
  // A low limit keeps scrypt stanzas cheap; higher ones are refused.
  static const TScryptIdentity phrase("fuzz", 2);
  const std::vector<const TIdentity*> identities = {&identity, &phrase};
  BytesStream source(bytes);
  try {
    TUnsealer unsealer(source);
    unsealer.Open(identities);
    while (!unsealer.Next().empty()) {
    }
  } catch (const ESealError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  CheckHeaderWritesBack(bytes);
  CheckUnsealing(bytes);
  return 0;
}
