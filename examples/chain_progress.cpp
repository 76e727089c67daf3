// A protection chain over a stream, with a progress handler.
//   chain_progress FILE PASSPHRASE
// Writes FILE.enc, the file enciphered with Blowfish in the default mode, and
// then runs a chain over FILE: an MD5 hash whose successor is the same
// cipher. Calculating over the chain gives each piece to the cipher first,
// which enciphers it in the work buffer (FILE itself is not changed), and
// then to the hash; when the hash finishes, the cipher enciphers the digest.
// The result is the MD5 digest of the ciphertext, enciphered: a check value
// that only a holder of the pass phrase can reproduce. The program shows that
// it is the digest of FILE.enc, enciphered.
#include <vantrel/cipher/blowfish.h>
#include <vantrel/hash/md4_family.h>
#include <vantrel/protection/protection.h>
#include <vantrel/protection/streams.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::string Hex(std::span<const std::uint8_t> bytes) {
  return vantrel::BinaryToText(bytes.data(), static_cast<std::int64_t>(bytes.size()),
                               vantrel::sfHexLower);
}

// A Blowfish object keyed from the pass phrase through MD5.
vantrel::Ref<vantrel::TCipher> KeyedCipher(const std::string& passphrase) {
  vantrel::Ref<vantrel::TCipher> cipher =
      vantrel::CipherClassOf<vantrel::TCipher_Blowfish>().CreateRef();
  cipher->SetHashClass(&vantrel::HashClassOf<vantrel::THash_MD5>());
  cipher->InitKey(passphrase);
  return cipher;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: chain_progress FILE PASSPHRASE\n";
    return 2;
  }
  const std::string file = argv[1];
  const std::string passphrase = argv[2];
  const vantrel::THashClass& md5 = vantrel::HashClassOf<vantrel::THash_MD5>();

  // Every driver reports (done, total) as it goes, and (0, 0) when it ends.
  std::int64_t last_done = 0;
  vantrel::ProgressHandler =
      vantrel::TProgressEvent([&](vantrel::TObject*, std::int64_t done, std::int64_t total) {
        if (done == 0 && total == 0) {
          std::cout << "progress: " << last_done << " bytes\n";
        } else {
          last_done = done;
        }
      });

  try {
    vantrel::Ref<vantrel::TCipher> cipher = KeyedCipher(passphrase);
    cipher->ProcessFile(file, file + ".enc", vantrel::actEncode);
    const std::string enc_digest = md5.DigestOfFile(file + ".enc", nullptr, vantrel::sfHexLower);
    std::cout << "MD5 of the ciphertext file: " << enc_digest << '\n';

    // The chain holds a counted reference to the cipher.
    vantrel::Ref<vantrel::THash> hash = md5.CreateRef(cipher.get());
    vantrel::TFileStream source(file, vantrel::TFileStream::OpenMode::kReadShared);
    hash->ProcessStream(&source, nullptr, -1, vantrel::actCalc);
    std::cout << "check value of the chain:   " << Hex(hash->Digest()) << '\n';

    // The same value by hand: the digest of FILE.enc, enciphered by a cipher
    // keyed afresh.
    std::string digest = vantrel::TextToBinary(enc_digest, vantrel::sfHexLower);
    std::vector<std::uint8_t> check(digest.begin(), digest.end());
    KeyedCipher(passphrase)
        ->EncryptBuffer(check.data(), check.data(), static_cast<std::int64_t>(check.size()));
    std::cout << "enciphered digest by hand:  " << Hex(check) << '\n';
  } catch (const std::exception& error) {
    std::cerr << "chain_progress: " << error.what() << '\n';
    vantrel::ProgressHandler = {};
    return 1;
  }
  vantrel::ProgressHandler = {};
}
