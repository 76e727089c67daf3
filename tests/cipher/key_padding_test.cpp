#include <gtest/gtest.h>

#include <vector>

#include "cipher_support.h"
#include "vantrel/cipher/cipher.h"
#include "vantrel/cipher/gost.h"
#include "vantrel/cipher/idea.h"
#include "vantrel/cipher/q128.h"
#include "vantrel/cipher/safer.h"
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

// The key lengths each class declares it takes as they are: a key of any
// other length keys the cipher as the next declared length padded with zero
// bytes does, and a declared length is not such a padded form of the next.
TEST(CipherKeys, DeclaredKeySizesAreTheLengthsNotPadded) {
  std::vector<const TCipherClass*> classes = {&CipherClassOf<TCipher_SAFER>()};
  for (std::size_t i = 0; i < CipherRegistry().Count(); ++i) {
    classes.push_back(CipherRegistry().ClassAt(i));
  }
  for (const TCipherClass* cls : classes) {
    SCOPED_TRACE(cls->ClassName());
    const std::int32_t longest = cls->MaxKeySize();
    ASSERT_TRUE(cls->TakesKeySize(longest));
    EXPECT_FALSE(cls->TakesKeySize(longest + 1));
    const Bytes full = Pattern(static_cast<std::size_t>(longest), 0xA7);
    const auto key_of = [&](std::int32_t size) { return Bytes(full.begin(), full.begin() + size); };
    for (std::int32_t size = 0; size < longest; ++size) {
      SCOPED_TRACE(size);
      std::int32_t next = size + 1;
      while (!cls->TakesKeySize(next)) ++next;
      Bytes padded = key_of(size);
      padded.resize(static_cast<std::size_t>(next), 0);
      if (cls->TakesKeySize(size)) {
        EXPECT_NE(KeyedState(*cls, key_of(size)), KeyedState(*cls, padded));
      } else {
        EXPECT_EQ(KeyedState(*cls, key_of(size)), KeyedState(*cls, padded));
      }
    }
  }
}

}  // namespace
}  // namespace vantrel
