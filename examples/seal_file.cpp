// Sealing a file to a new X25519 key and opening it again, as streams.
//   seal_file FILE
// Makes a key pair, seals FILE into FILE.age (armoured text), opens FILE.age
// with the identity and checks that the bytes came back. A sealed file is
// authenticated: a changed byte, a cut or a wrong key makes Unseal raise
// ESealError, and no unauthenticated byte is ever written to the output.
#include <vantrel/protection/streams.h>
#include <vantrel/seal/seal.h>

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: seal_file FILE\n";
    return 2;
  }
  const std::string name = argv[1];
  try {
    // The identity wipes its secret key when it is destroyed. Encode() gives
    // its text ("AGE-SECRET-KEY-1..."), which the vantrel-cli and other
    // programs of the format read from an identity file.
    const vantrel::TX25519Identity identity = vantrel::TX25519Identity::Generate();
    const vantrel::TX25519Recipient recipient = identity.Recipient();
    const std::vector<const vantrel::TRecipient*> recipients = {&recipient};
    const std::vector<const vantrel::TIdentity*> identities = {&identity};
    {
      vantrel::TFileStream source(name, vantrel::TFileStream::OpenMode::kReadShared);
      vantrel::TFileStream sealed(name + ".age", vantrel::TFileStream::OpenMode::kCreate);
      vantrel::Seal(source, sealed, recipients, vantrel::TSealForm::kArmored);
    }
    vantrel::TFileStream sealed(name + ".age", vantrel::TFileStream::OpenMode::kReadShared);
    vantrel::TMemoryStream opened;
    vantrel::Unseal(sealed, opened, identities);

    vantrel::TFileStream original(name, vantrel::TFileStream::OpenMode::kReadShared);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(original.Size()));
    vantrel::ReadFully(original, bytes);
    const auto memory = opened.Memory();
    const bool same = std::vector<std::uint8_t>(memory.begin(), memory.end()) == bytes;
    std::cout << name << ": " << bytes.size() << " bytes sealed into " << sealed.Size()
              << " bytes of armour, opened " << (same ? "unchanged" : "CHANGED") << '\n';
    return same ? 0 : 1;
  } catch (const vantrel::Exception& error) {
    std::cerr << "seal_file: " << error.what() << '\n';
    return 1;
  }
}
