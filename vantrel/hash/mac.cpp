#include "vantrel/hash/mac.h"

#include <algorithm>

#include "vantrel/protection/utils.h"

namespace vantrel {

namespace {

// The three overwrites that key material gets before it is released.
template <class Text>
void WipeKeyBytes(Text& bytes) {
  for (const std::uint8_t value : {0xAA, 0x55, 0x00}) SecureFill(bytes.data(), bytes.size(), value);
}

}  // namespace

TMAC::TMAC(std::string_view password, TProtection* successor, std::pmr::memory_resource* memory)
    : TProtection(successor), password_(password, memory) {}

TMAC::TMAC(const TMAC& original)
    : TProtection(original, CloneTag{}),
      THashKeying(),
      password_(original.password_, original.password_.get_allocator()) {}

Owned<TMAC> TMAC::Clone() const {
  Owned<TMAC> copy(new TMAC(*this));
  OwnerAccess::SetOwned(*copy, true);
  return copy;
}

TMAC::~TMAC() {
  WipeKeyBytes(password_);
}

void TMAC::PrepareHash(THash& hash) {
  if (password_.empty()) return;
  std::string digest = hash.ClassType().DigestOfString(password_, Successor(), sfCopy);
  // The password digest has the class's length; an object given a shorter
  // one (an extendable-output class) takes its front.
  const auto size =
      std::min<std::int64_t>(static_cast<std::int64_t>(digest.size()), hash.DigestSize());
  XorBuffers(hash.DigestBuffer(), digest.data(), size, hash.DigestBuffer());
  WipeKeyBytes(digest);
  WipeStackAndVectorRegisters();  // hashing the password left copies of it there
}

void TMAC::CompleteHash(THash& hash) {
  if (TProtection* next = Successor()) next->ProcessMemory(hash.Digest(), actScramble);
}

}  // namespace vantrel
