// Encrypting and decrypting a buffer with a pass phrase in a chosen mode.
//   encrypt_buffer CIPHER MODE PASSPHRASE TEXT
// MODE is cts, cbc, cfb, ofb or ecb. Prints the ciphertext as Base64 text and
// the text that decrypting it gives back.
//
// The ciphertext has exactly the length of the text and carries no check:
// decrypting with a wrong pass phrase gives garbage, not an error. See
// docs/security.md before using this to keep anything secret.
#include <vantrel/cipher/cipher.h>
#include <vantrel/hash/md4_family.h>
#include <vantrel/protection/string_format.h>

#include <cstdint>
#include <iostream>
#include <map>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: encrypt_buffer CIPHER MODE PASSPHRASE TEXT\n";
    return 2;
  }
  const std::map<std::string, vantrel::TCipherMode> modes = {{"cts", vantrel::cmCTS},
                                                             {"cbc", vantrel::cmCBC},
                                                             {"cfb", vantrel::cmCFB},
                                                             {"ofb", vantrel::cmOFB},
                                                             {"ecb", vantrel::cmECB}};
  const vantrel::TCipherClass* cipher_class = vantrel::CipherRegistry().FindAlgorithm(argv[1]);
  const auto mode = modes.find(argv[2]);
  if (cipher_class == nullptr || mode == modes.end()) {
    std::cerr << "encrypt_buffer: unknown cipher or mode\n";
    return 2;
  }
  const std::string passphrase = argv[3];
  const std::string text = argv[4];

  // The cipher object wipes its key material when it is destroyed.
  vantrel::Owned<vantrel::TCipher> cipher = cipher_class->Create();
  cipher->SetMode(mode->second);
  // The key is the MD5 digest of the pass phrase, as many bytes of it as the
  // cipher takes, as the window and vantrel-cli make it. Without a hash class
  // of its own, a cipher takes DefaultHashClass (RIPEMD-256).
  cipher->SetHashClass(&vantrel::HashClassOf<vantrel::THash_MD5>());
  cipher->InitKey(passphrase);

  std::vector<std::uint8_t> buffer(text.begin(), text.end());
  cipher->EncryptBuffer(buffer.data(), buffer.data(), static_cast<std::int64_t>(buffer.size()));
  const std::string ciphertext(buffer.begin(), buffer.end());
  std::cout << "ciphertext: " << vantrel::BinaryToText(ciphertext, vantrel::sfBase64) << '\n';

  // Every message starts from the vector again: put the register back.
  cipher->ResetFeedback();
  cipher->DecryptBuffer(buffer.data(), buffer.data(), static_cast<std::int64_t>(buffer.size()));
  const std::string decrypted(buffer.begin(), buffer.end());
  std::cout << "decrypted:  " << decrypted << '\n';
  return decrypted == text ? 0 : 1;
}
