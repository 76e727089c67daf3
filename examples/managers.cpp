// The two manager components as the window uses them: loaded from a stored
// description, the hash manager digests a file, and the cipher manager, keyed
// from a pass phrase through the hash manager's class, encrypts and decrypts
// a text.
//   managers FILE
#include <vantrel/managers/component.h>
#include <vantrel/managers/hcmngr.h>

#include <iostream>

namespace {

// The window's own description of its components.
constexpr const char* kDescription = R"([HashManager1: THashManager]
Hash = "THash_MD5"
[CipherManager1: TCipherManager]
Mode = cmCTS
HashManager = HashManager1
Cipher = "TCipher_Blowfish"
)";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: managers FILE\n";
    return 2;
  }
  try {
    // The owner destroys the components it owns; the cipher manager's cipher
    // object wipes its key material then.
    vantrel::TComponent form(nullptr, "Form1");
    vantrel::LoadManagers(form, kDescription);
    auto* hashes = vantrel::FindComponentOf<vantrel::THashManager>(form, "HashManager1");
    auto* ciphers = vantrel::FindComponentOf<vantrel::TCipherManager>(form, "CipherManager1");

    std::cout << hashes->Algorithm() << " (" << hashes->Description() << ")\n";
    std::cout << "digest: "
              << hashes->HashClass().DigestOfFile(argv[1], nullptr, vantrel::sfDefault) << '\n';

    std::cout << ciphers->Algorithm() << " (" << ciphers->Description() << ")\n";
    ciphers->InitKey("TopAsh");
    const std::string encrypted = ciphers->EncryptText("Hello, World! 123");
    std::cout << "encrypted: " << encrypted << '\n';
    std::cout << "decrypted: " << ciphers->DecryptText(encrypted) << '\n';

    // A class chosen by name; a name the registry does not know falls back
    // to the default cipher class.
    ciphers->SetAlgorithm("Twofish");
    ciphers->InitKey("TopAsh");
    std::cout << ciphers->Algorithm() << ": " << ciphers->EncryptText("Hello, World! 123") << '\n';
  } catch (const std::exception& error) {
    std::cerr << "managers: " << error.what() << '\n';
    return 1;
  }
}
