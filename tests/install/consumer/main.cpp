// The README's example: the MD5 digest of a file as Base64 and as hex; then
// the file sealed and opened again, so that a static link needs the
// library's own dependency (libsodium) as its package config names it.
#include <iostream>
#include <vector>

#include <vantrel/hash/md4_family.h>
#include <vantrel/seal/seal.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const vantrel::THashClass& md5 = vantrel::HashClassOf<vantrel::THash_MD5>();
  std::cout << md5.DigestOfFile(argv[1], nullptr, vantrel::sfBase64) << '\n'
            << md5.DigestOfFile(argv[1], nullptr, vantrel::sfHexLower) << '\n';
  const vantrel::TX25519Identity identity = vantrel::TX25519Identity::Generate();
  const vantrel::TX25519Recipient recipient = identity.Recipient();
  const std::vector<std::uint8_t> text = {'a', 'b', 'c'};
  const std::vector<const vantrel::TRecipient*> recipients = {&recipient};
  const std::vector<const vantrel::TIdentity*> identities = {&identity};
  if (vantrel::UnsealBytes(vantrel::SealBytes(text, recipients), identities) != text) return 1;
}
