// The digest of a file by the name of its hash class.
//   digest_file ALGORITHM FILE
// ALGORITHM is any name the hash registry knows: "MD5", "Message Digest 5",
// "THash_MD5", in any letter case. Prints the digest as lowercase
// hexadecimal and the file name, as md5sum and sha1sum do.
#include <vantrel/hash/hash.h>
#include <vantrel/protection/string_format.h>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: digest_file ALGORITHM FILE\n";
    return 2;
  }
  const vantrel::THashClass* hash = vantrel::HashRegistry().FindAlgorithm(argv[1]);
  if (hash == nullptr) {
    std::cerr << "digest_file: no hash class is named " << argv[1] << '\n';
    return 2;
  }
  try {
    const std::string digest = hash->DigestOfFile(argv[2], nullptr, vantrel::sfHexLower);
    std::cout << digest << "  " << argv[2] << '\n';
  } catch (const std::exception& error) {  // the file cannot be opened or read
    std::cerr << "digest_file: " << error.what() << '\n';
    return 1;
  }
}
