// A MAC turns any hash into a keyed hash. A hash whose successor is a TMAC
// mixes the digest of the password into its starting state at every Reset,
// and passes its finished digest through the MAC's own successor chain.
#pragma once

#include <memory_resource>
#include <string>
#include <string_view>

#include "vantrel/hash/hash.h"
#include "vantrel/protection/export.h"

namespace vantrel {

// The keyed-hash successor described above. It is not HMAC: its tags are
// its own.
class VANTREL_EXPORT TMAC : public TProtection, public THashKeying {
 public:
  // The password is copied into storage from memory (the default resource
  // unless another is given), which sees it released after the overwrites.
  explicit TMAC(std::string_view password, TProtection* successor = nullptr,
                std::pmr::memory_resource* memory = std::pmr::get_default_resource());
  // Overwrites the password with 170, 85 and 0 before it is released.
  ~TMAC() override;

  // The password as given.
  std::string_view Password() const { return password_; }

  // XORs the password digest (by the hash's own class, scrambled by this
  // MAC's successor) into the hash's freshly reset digest buffer.
  void PrepareHash(THash& hash) override;
  // Scrambles the finished digest through this MAC's successor, if any.
  void CompleteHash(THash& hash) override;

  // A new MAC with a copy of the password, in the same memory resource, and
  // the same successor by a counted reference.
  Owned<TMAC> Clone() const;

 private:
  TMAC(const TMAC& original);

  std::pmr::string password_;
};

}  // namespace vantrel
