#include <gtest/gtest.h>

#include "cipher_support.h"
#include "vantrel/cipher/cipher.h"
#include "vantrel/cipher/gost.h"
#include "vantrel/cipher/idea.h"
#include "vantrel/cipher/q128.h"
#include "vantrel/cipher/shark.h"
#include "vantrel/cipher/square.h"
#include "vantrel/cipher/tea.h"
#include "vantrel/cipher/three_way.h"

namespace vantrel {
namespace {

using testing::Bytes;
using testing::Pattern;
using testing::ToBytes;

// The schedule and the vector that a key leaves behind.
Bytes KeyedState(const TCipherClass& cls, const Bytes& key) {
  Owned<TCipher> cipher = cls.Create();
  cipher->Init(key);
  Bytes state = ToBytes(cipher->Schedule());
  const auto vector = cipher->Vector();
  state.insert(state.end(), vector.begin(), vector.end());
  return state;
}

// The ciphers whose key is the given bytes followed by zero bytes up to
// MaxKeySize: a shorter key keys them as its padded form, a longer one as its
// first MaxKeySize bytes, and the last byte of a full key counts.
TEST(CipherKeys, ShortKeysArePaddedWithZeroBytesAndLongOnesCut) {
  const TCipherClass* const classes[] = {
      &CipherClassOf<TCipher_Gost>(),   &CipherClassOf<TCipher_IDEA>(),
      &CipherClassOf<TCipher_Q128>(),   &CipherClassOf<TCipher_Shark>(),
      &CipherClassOf<TCipher_Square>(), &CipherClassOf<TCipher_TEA>(),
      &CipherClassOf<TCipher_TEAN>(),   &CipherClassOf<TCipher_3Way>(),
  };
  for (const TCipherClass* cls : classes) {
    SCOPED_TRACE(cls->ClassName());
    const auto length = static_cast<std::size_t>(cls->Context().MaxKeySize);
    const Bytes full = Pattern(length, 0x5B);
    for (std::size_t size = 0; size < length; ++size) {
      SCOPED_TRACE(size);
      const Bytes key(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
      Bytes padded = key;
      padded.resize(length, 0);
      EXPECT_EQ(KeyedState(*cls, key), KeyedState(*cls, padded));
    }
    Bytes longer = full;
    longer.insert(longer.end(), {0x01, 0x02, 0x03, 0x99});
    EXPECT_EQ(KeyedState(*cls, longer), KeyedState(*cls, full));
    EXPECT_NE(KeyedState(*cls, Bytes(full.begin(), full.end() - 1)), KeyedState(*cls, full));
  }
}

}  // namespace
}  // namespace vantrel
