// The README's example: the MD5 digest of a file as Base64 and as hex.
#include <iostream>

#include <vantrel/hash/md4_family.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const vantrel::THashClass& md5 = vantrel::HashClassOf<vantrel::THash_MD5>();
  std::cout << md5.DigestOfFile(argv[1], nullptr, vantrel::sfBase64) << '\n'
            << md5.DigestOfFile(argv[1], nullptr, vantrel::sfHexLower) << '\n';
}
