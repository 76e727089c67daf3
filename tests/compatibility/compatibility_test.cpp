// docs/compatibility.md as data: every registered hash and cipher class has
// its row, and every claim of the verdicts "equals" and "reversed" is checked
// against each peer its row names. Hashes are compared on a few messages,
// ciphers block by block under random keys of their largest size, the modes
// with Blowfish under a random key and vector.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/blowfish.h>
#include <cryptopp/gost.h>
#include <cryptopp/idea.h>
#include <cryptopp/md4.h>
#include <cryptopp/modes.h>
#include <cryptopp/ripemd.h>
#include <cryptopp/safer.h>
#include <cryptopp/square.h>
#include <cryptopp/tiger.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "vantrel/cipher/cipher.h"
#include "vantrel/hash/hash.h"
#include "vantrel/protection/string_format.h"

// The process's environment, handed unchanged to every spawned peer program so that it searches
// the same PATH and sees the same settings as the test.
extern char** environ;

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using Bytes = std::string;  // bytes as they are

// ---------------------------------------------------------------------------
// The table

// One peer of a row: "TOOL:NAME", NAME the tool's own name of the algorithm.
struct Peer {
  // One of kTools; the well-formedness test checks it.
  std::string tool;
  // Everything after the first colon; empty when the token has no colon, which the well-formedness
  // test flags.
  std::string name;
};

// One table line as ReadTable parses it; line is its 1-based number in the file and serves only in
// failure traces.
struct Row {
  std::string subject;  // a class name or a mode
  std::string algorithm;
  // One of kVerdicts; only "equals" and "reversed" are compared with peers (see Checked).
  std::string verdict;
  std::vector<Peer> peers;
  int line = 0;
};

// The verdicts a row may carry; a row with any other text fails the well-formedness test.
const std::set<std::string> kVerdicts = {"equals", "reversed", "differs", "own", "unconfirmed"};
const std::set<std::string> kTools = {"openssl", "cryptopp", "php",   "rhash",
                                      "zlib",    "hashlib",  "b3sum", "vectors"};

// Strips spaces (not tabs) from both ends; an empty or all-blank cell gives an empty string.
// Example: " abc  " gives first 1, last 3, length 3, so "abc".
std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// The rows of the tables: lines "| `SUBJECT` | ALGORITHM | VERDICT | PEERS | NOTES |",
// the peers each in backquotes.
std::vector<Row> ReadTable() {
  // The path comes from a build-time macro; a file that does not open yields no lines and so an
  // empty table, which the first test reports.
  std::ifstream file(VANTREL_COMPATIBILITY_TABLE);
  std::vector<Row> rows;
  int number = 0;
  for (std::string line; std::getline(file, line);) {
    ++number;
    // Only lines that start with "| `" are rows, so headers, separator lines and prose are
    // skipped; number still counts them, which keeps traces pointing at the real line.
    if (!line.starts_with("| `")) continue;
    std::vector<std::string> cells;
    // Dropping the leading bar keeps an empty first cell from appearing; the trailing bar adds no
    // cell because getline stops at end of input.
    std::istringstream split(line.substr(1));
    for (std::string cell; std::getline(split, cell, '|');) cells.push_back(Trimmed(cell));
    // A short row is reported and skipped rather than indexed past its end.
    if (cells.size() < 5) {
      ADD_FAILURE() << "line " << number << " has " << cells.size() << " cells: " << line;
      continue;
    }
    // substr(1, size - 2) strips the backquotes around the subject; the NOTES cell is read but not
    // kept.
    Row row{cells[0].substr(1, cells[0].size() - 2), cells[1], cells[2], {}, number};
    std::istringstream peers(cells[3]);
    // Peers are blank-separated tokens: "`openssl:MD4`" loses its first and last characters and
    // splits at the first colon into tool "openssl" and name "MD4".
    for (std::string token; peers >> token;) {
      token = token.substr(1, token.size() - 2);  // the backquotes
      const std::size_t colon = token.find(':');
      row.peers.push_back({token.substr(0, colon),
                           colon == std::string::npos ? std::string() : token.substr(colon + 1)});
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Parsed once on first use and shared by every test; initialisation of a function-local static is
// thread-safe.
const std::vector<Row>& Table() {
  static const std::vector<Row> rows = ReadTable();
  return rows;
}

// The two verdicts that claim equal output and must therefore name peers that confirm it.
bool Checked(const Row& row) {
  return row.verdict == "equals" || row.verdict == "reversed";
}

// All comparisons happen in lower-case hexadecimal, the form every peer's digest is turned into.
std::string Hex(std::string_view bytes) {
  return BinaryToText(bytes, sfHexLower);
}

// Takes its argument by value, so the caller's bytes stay as they were.
std::string Reversed(std::string bytes) {
  std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

// Each byte is the low 8 bits of one generator output; the fixed seeds used below give the same
// keys and messages on every run.
Bytes RandomBytes(std::mt19937& random, std::size_t size) {
  Bytes bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// Views a byte string as the unsigned bytes that Crypto++ and OpenSSL take.
const auto* Data(const Bytes& bytes) {
  return reinterpret_cast<const CryptoPP::byte*>(bytes.data());
}

TEST(Compatibility, EveryRegisteredClassHasOneRowAndEveryRowIsWellFormed) {
  ASSERT_FALSE(Table().empty()) << VANTREL_COMPATIBILITY_TABLE;
  std::map<std::string, int> rows;
  for (const Row& row : Table()) {
    SCOPED_TRACE("line " + std::to_string(row.line) + ": " + row.subject);
    // Counting rows per subject makes both a duplicate and a missing row show up as a count other
    // than one.
    ++rows[row.subject];
    EXPECT_TRUE(kVerdicts.contains(row.verdict)) << row.verdict;
    EXPECT_FALSE(row.algorithm.empty());
    // A claim of equality names the peers that confirm it; nothing else does.
    EXPECT_EQ(Checked(row), !row.peers.empty());
    for (const Peer& peer : row.peers) {
      EXPECT_TRUE(kTools.contains(peer.tool)) << peer.tool;
      EXPECT_FALSE(peer.name.empty()) << peer.tool;
    }
  }
  std::vector<std::string> registered;
  for (std::size_t i = 0; i < HashRegistry().Count(); ++i) {
    registered.emplace_back(HashRegistry().ClassAt(i)->ClassName());
  }
  for (std::size_t i = 0; i < CipherRegistry().Count(); ++i) {
    registered.emplace_back(CipherRegistry().ClassAt(i)->ClassName());
  }
  // operator[] inserts zero for a class with no row, so a missing row fails here with count 0.
  for (const std::string& name : registered) EXPECT_EQ(rows[name], 1) << name;
  // In the other direction, every subject must be a mode (prefix "cm") or the name of a registered
  // class.
  for (const auto& [subject, count] : rows) {
    EXPECT_TRUE(subject.starts_with("cm") ||
                std::ranges::find(registered, subject) != registered.end())
        << subject << " is no registered class";
  }
}

// ---------------------------------------------------------------------------
// The peers

// The standard output of a program found on the PATH, or nothing when it
// cannot be run or fails.
std::optional<std::string> ProgramOutput(const std::vector<std::string>& args) {
  // out[1], the write end, becomes the child's standard output; the parent keeps out[0] to read
  // from.
  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  // The child closes its copy of the read end, which it never uses.
  posix_spawn_file_actions_addclose(&actions, out[0]);
  // The peer's standard error goes to /dev/null so that its complaints do not clutter the test
  // output.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // A copy is needed because argv wants non-const char pointers, and words must outlive the spawn
  // call.
  std::vector<std::string> words = args;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp looks argv[0] up on the PATH; a nonzero result means the program could not be
  // started.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char buffer[4096];
  // The pipe is read to the end before waitpid, so a child that writes more than the pipe holds is
  // never stuck waiting.
  for (ssize_t got; spawned == 0 && (got = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A nonzero exit or death by a signal counts as "cannot be run", just like a missing program.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

// Splits at newlines; a final newline adds no empty last line, so each printed digest gives
// exactly one entry.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The messages the hashes are compared on, and files that hold them for the
// programs.
class Messages {
 public:
  // Three messages: empty, "abc", and 100003 random bytes from seed 28, an odd length that spans
  // many blocks and ends partway into a block of any power-of-two size above one.
  Messages() {
    std::mt19937 random(28);
    texts_ = {"", "abc", RandomBytes(random, 100003)};
    // The folder name carries the process id, so concurrent test processes do not write into each
    // other's files.
    folder_ = fs::temp_directory_path() / ("vantrel-compatibility-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      paths_.push_back((folder_ / ("message" + std::to_string(i))).string());
      std::ofstream(paths_.back(), std::ios::binary) << texts_[i];
    }
  }
  // Removes the folder and its files; copying is deleted so two objects never remove the same
  // folder.
  ~Messages() { fs::remove_all(folder_); }
  Messages(const Messages&) = delete;
  Messages& operator=(const Messages&) = delete;

  const std::vector<std::string>& Texts() const { return texts_; }
  const std::vector<std::string>& Paths() const { return paths_; }

 private:
  std::vector<std::string> texts_;
  std::vector<std::string> paths_;
  fs::path folder_;
};

// Taking an rvalue lets each caller pass a freshly built hash object; the output is sized to that
// algorithm's own digest length.
std::string CryptoppDigest(CryptoPP::HashTransformation&& hash, const Bytes& message) {
  Bytes digest(hash.DigestSize(), '\0');
  hash.CalculateDigest(reinterpret_cast<CryptoPP::byte*>(digest.data()), Data(message),
                       message.size());
  return digest;
}

// The published values where no peer computes the algorithm: SHA-0 from its
// standard, CRC-16/ARC's catalogued check value (most significant byte
// first), by algorithm and message.
const std::map<std::string, std::map<std::string, std::string>>& PublishedVectors() {
  // Algorithm name, then message, then the expected digest in lower-case hexadecimal.
  static const std::map<std::string, std::map<std::string, std::string>> vectors = {
      {"SHA-0",
       {{"abc", "0164b8a914cd2a5e74c4f7ff082c4d97f1edf880"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "d2516ee1acfa5baf33dfc1c471e438449ef134c8"}}},
      {"CRC-16/ARC", {{"123456789", "bb3d"}}},
  };
  return vectors;
}

// The digests of the messages by one peer, as lower-case hexadecimal; an
// empty list for a tool that cannot be run here. The published vectors give
// their own messages.
// OpenSSL's legacy provider (MD4, RIPEMD, Blowfish, CAST, ...) beside its
// default one, loaded once for the process and unloaded at its end, so that
// nothing of them is left for the leak checker.
void LoadOpenSslProviders() {
  // The loads run in the member initialisers when the static is first built; the destructor runs
  // at process exit and unloads only what actually loaded.
  struct Providers {
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
    ~Providers() {
      if (legacy != nullptr) OSSL_PROVIDER_unload(legacy);
      if (standard != nullptr) OSSL_PROVIDER_unload(standard);
    }
  };
  // Built on the first call only; every OpenSSL fetch below calls this first, so legacy algorithms
  // can be found.
  static const Providers providers;
}

// messages[i] pairs with digests[i]; the messages are normally the shared texts, but published
// vectors replace them with their own.
struct PeerDigests {
  std::vector<std::string> messages;
  std::vector<std::string> digests;
};

// Returns nullopt only when a peer program cannot be run, which the caller reports as skipped. A
// tool that does not know the name gives fewer digests than messages, which fails the comparison.
// digest_size matters only for hashlib.
std::optional<PeerDigests> HashPeer(const Peer& peer, const Messages& messages,
                                    std::int32_t digest_size) {
  PeerDigests result{messages.Texts(), {}};
  if (peer.tool == "openssl") {
    LoadOpenSslProviders();
    EVP_MD* md = EVP_MD_fetch(nullptr, peer.name.c_str(), nullptr);
    if (md == nullptr) return result;  // no digests: the comparison fails
    for (const std::string& text : messages.Texts()) {
      unsigned char digest[EVP_MAX_MD_SIZE];
      unsigned int size = 0;
      // One-shot digest; size receives the digest's length in bytes.
      EVP_Digest(text.data(), text.size(), digest, &size, md, nullptr);
      result.digests.push_back(Hex({reinterpret_cast<const char*>(digest), size}));
    }
    EVP_MD_free(md);
  } else if (peer.tool == "cryptopp") {
    const std::map<std::string, std::function<std::string(const Bytes&)>> hashes = {
        {"MD4", [](const Bytes& m) { return CryptoppDigest(CryptoPP::Weak::MD4(), m); }},
        {"RIPEMD-128", [](const Bytes& m) { return CryptoppDigest(CryptoPP::RIPEMD128(), m); }},
        {"RIPEMD-160", [](const Bytes& m) { return CryptoppDigest(CryptoPP::RIPEMD160(), m); }},
        {"RIPEMD-256", [](const Bytes& m) { return CryptoppDigest(CryptoPP::RIPEMD256(), m); }},
        {"RIPEMD-320", [](const Bytes& m) { return CryptoppDigest(CryptoPP::RIPEMD320(), m); }},
        {"Tiger", [](const Bytes& m) { return CryptoppDigest(CryptoPP::Tiger(), m); }},
    };
    const auto hash = hashes.find(peer.name);
    if (hash == hashes.end()) return result;
    for (const std::string& text : messages.Texts())
      result.digests.push_back(Hex(hash->second(text)));
  } else if (peer.tool == "zlib" && peer.name == "crc32") {
    for (const std::string& text : messages.Texts()) {
      // A start value of 0 begins a fresh checksum for each message.
      const auto value = static_cast<std::uint32_t>(
          crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
      Bytes bytes;
      // Most significant byte first: a value 0x01020304 becomes the bytes 01 02 03 04, which Hex
      // turns into "01020304".
      for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>(value >> shift);
      result.digests.push_back(Hex(bytes));
    }
  } else if (peer.tool == "php") {
    // "--" ends PHP's own options, so the script sees the algorithm name in $argv[1] and the files
    // from $argv[2] on, and prints one digest per line.
    std::vector<std::string> args = {
        "php", "-r", "for ($i = 2; $i < $argc; $i++) echo hash_file($argv[1], $argv[$i]), \"\\n\";",
        "--", peer.name};
    args.insert(args.end(), messages.Paths().begin(), messages.Paths().end());
    const std::optional<std::string> out = ProgramOutput(args);
    // PHP missing or failing means the peer is skipped, not failed.
    if (!out) return std::nullopt;
    result.digests = LinesOf(*out);
  } else if (peer.tool == "rhash") {
    // "DIGEST  FILE" lines; the file names hold no blank.
    std::vector<std::string> args = {"rhash", "--" + peer.name, "--simple"};
    args.insert(args.end(), messages.Paths().begin(), messages.Paths().end());
    const std::optional<std::string> out = ProgramOutput(args);
    if (!out) return std::nullopt;
    for (const std::string& line : LinesOf(*out)) {
      // Keeps the text up to the first blank, which is the digest.
      result.digests.push_back(line.substr(0, line.find(' ')));
    }
  } else if (peer.tool == "hashlib") {
    // Extendable output at the class's digest length.
    std::vector<std::string> args = {
        "python3", "-c",
        "import hashlib, sys\n"
        "for path in sys.argv[3:]:\n"
        "    h = hashlib.new(sys.argv[1], open(path, 'rb').read())\n"
        "    print(h.hexdigest(int(sys.argv[2])) if h.name.startswith('shake') else "
        "h.hexdigest())\n",
        peer.name, std::to_string(digest_size)};
    args.insert(args.end(), messages.Paths().begin(), messages.Paths().end());
    const std::optional<std::string> out = ProgramOutput(args);
    if (!out) return std::nullopt;
    result.digests = LinesOf(*out);
  } else if (peer.tool == "b3sum") {
    // --no-names makes b3sum print only the hexadecimal digest, one line per file.
    std::vector<std::string> args = {"b3sum", "--no-names"};
    args.insert(args.end(), messages.Paths().begin(), messages.Paths().end());
    const std::optional<std::string> out = ProgramOutput(args);
    if (!out) return std::nullopt;
    result.digests = LinesOf(*out);
  } else if (peer.tool == "vectors") {
    const auto vectors = PublishedVectors().find(peer.name);
    // Published vectors bring their own messages; an unknown name leaves the list empty, which the
    // test's non-empty assertion catches.
    result.messages.clear();
    if (vectors == PublishedVectors().end()) return result;
    for (const auto& [message, digest] : vectors->second) {
      result.messages.push_back(message);
      result.digests.push_back(digest);
    }
  }
  return result;
}

// Each equality claim of a hash row holds for every peer it names: the
// class's digest (its bytes reversed for "reversed") is the peer's. A peer
// program that cannot be run here is reported as skipped, not passed.
TEST(Compatibility, HashRowsAgreeWithTheirPeers) {
  const Messages messages;
  std::set<std::string> missing;
  for (const Row& row : Table()) {
    const THashClass* cls = nullptr;
    // Looks the hash class up by name; cipher and mode rows leave cls null and are left to the
    // tests below.
    for (std::size_t i = 0; i < HashRegistry().Count(); ++i) {
      if (HashRegistry().ClassAt(i)->ClassName() == row.subject) cls = HashRegistry().ClassAt(i);
    }
    if (cls == nullptr || !Checked(row)) continue;
    for (const Peer& peer : row.peers) {
      SCOPED_TRACE("line " + std::to_string(row.line) + ": " + row.subject + " against " +
                   peer.tool + ":" + peer.name);
      const std::optional<PeerDigests> theirs = HashPeer(peer, messages, cls->DigestSize());
      // An unavailable tool is noted, and the remaining peers are still compared; the skip is
      // issued only after the whole table has been checked.
      if (!theirs) {
        missing.insert(peer.tool);
        continue;
      }
      ASSERT_FALSE(theirs->messages.empty());
      ASSERT_EQ(theirs->digests.size(), theirs->messages.size())
          << "the peer knows no " << peer.name;
      for (std::size_t i = 0; i < theirs->messages.size(); ++i) {
        // sfCopy yields the raw digest bytes, so reversal works byte by byte before the conversion
        // to hexadecimal.
        std::string ours = cls->DigestOfString(theirs->messages[i], nullptr, sfCopy);
        if (row.verdict == "reversed") ours = Reversed(ours);
        EXPECT_EQ(Hex(ours), theirs->digests[i]) << theirs->messages[i].size() << " bytes";
      }
    }
  }
  if (!missing.empty()) {
    std::string tools;
    for (const std::string& tool : missing) tools += " " + tool;
    // Marks the test as skipped while keeping any failure already recorded, so a mismatch is not
    // hidden by the skip.
    GTEST_SKIP() << "not installed:" << tools << " (scripts/install-deps.sh)";
  }
}

// ---------------------------------------------------------------------------
// Ciphers and modes

// A cipher of OpenSSL in a mode without padding over whole blocks.
Bytes OpenSslEncrypt(const std::string& name, const Bytes& key, const Bytes& iv,
                     const Bytes& plain) {
  // The cipher is first set up without a key, so that the key length can be set before the key
  // goes in; a variable-length cipher otherwise takes its default length.
  LoadOpenSslProviders();
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name.c_str(), nullptr);
  // A text that no ciphertext equals, so the comparison fails and shows the missing name.
  if (cipher == nullptr) return "no " + name + " in OpenSSL";
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex2(context, cipher, nullptr, nullptr, nullptr);
  EVP_CIPHER_CTX_set_key_length(context, static_cast<int>(key.size()));
  // Padding is off, so whole blocks come out at exactly their input length.
  EVP_CIPHER_CTX_set_padding(context, 0);
  // An empty vector passes null, as ECB needs.
  EVP_EncryptInit_ex2(context, nullptr, Data(key), iv.empty() ? nullptr : Data(iv), nullptr);
  // 64 spare bytes leave room for anything Final writes; out is trimmed to what Update and Final
  // actually produced.
  Bytes out(plain.size() + 64, '\0');
  int size = 0;
  int tail = 0;
  EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &size, Data(plain),
                    static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(out.data()) + size, &tail);
  EVP_CIPHER_CTX_free(context);
  EVP_CIPHER_free(cipher);
  out.resize(static_cast<std::size_t>(size + tail));
  return out;
}

// ECB by hand: each block is enciphered in place. rounds 0 keeps the cipher's default round count.
template <class Cipher>
Bytes CryptoppBlocks(const Bytes& key, const Bytes& plain, unsigned rounds = 0) {
  typename Cipher::Encryption cipher;
  if (rounds != 0) {
    cipher.SetKeyWithRounds(Data(key), key.size(), static_cast<int>(rounds));
  } else {
    cipher.SetKey(Data(key), key.size());
  }
  Bytes out = plain;
  for (std::size_t i = 0; i < out.size(); i += cipher.BlockSize()) {
    cipher.ProcessBlock(reinterpret_cast<CryptoPP::byte*>(out.data()) + i);
  }
  return out;
}

// The ciphertext of whole blocks by a peer, in ECB; nothing for a tool that
// cannot be used here. "SAFER-K/6" names the round count.
std::optional<Bytes> CipherPeer(const Peer& peer, const Bytes& key, const Bytes& plain) {
  // An empty vector makes this ECB, for whichever OpenSSL cipher the name selects.
  if (peer.tool == "openssl") return OpenSslEncrypt(peer.name, key, {}, plain);
  if (peer.tool != "cryptopp") return std::nullopt;
  const std::size_t slash = peer.name.find('/');
  const std::string name = peer.name.substr(0, slash);
  // "SAFER-K/6" gives name "SAFER-K" and 6 rounds; a name without a slash gives 0, the default.
  const unsigned rounds = slash == std::string::npos
                              ? 0
                              : static_cast<unsigned>(std::stoul(peer.name.substr(slash + 1)));
  if (name == "Blowfish") return CryptoppBlocks<CryptoPP::Blowfish>(key, plain);
  if (name == "GOST") return CryptoppBlocks<CryptoPP::GOST>(key, plain);
  if (name == "IDEA") return CryptoppBlocks<CryptoPP::IDEA>(key, plain);
  if (name == "Square") return CryptoppBlocks<CryptoPP::Square>(key, plain);
  if (name == "SAFER-K") return CryptoppBlocks<CryptoPP::SAFER_K>(key, plain, rounds);
  if (name == "SAFER-SK") return CryptoppBlocks<CryptoPP::SAFER_SK>(key, plain, rounds);
  // An unknown name returns a text that cannot match, so the row fails and names the peer.
  return "no " + peer.name + " in Crypto++";
}

// Each equality claim of a cipher row: whole blocks enciphered one by one
// under a random key of the class's largest size, as the peer enciphers them.
TEST(Compatibility, CipherRowsAgreeWithTheirPeers) {
  // Fixed seed, so every run draws the same keys and blocks.
  std::mt19937 random(17);
  for (const Row& row : Table()) {
    const TCipherClass* cls = nullptr;
    for (std::size_t i = 0; i < CipherRegistry().Count(); ++i) {
      if (CipherRegistry().ClassAt(i)->ClassName() == row.subject)
        cls = CipherRegistry().ClassAt(i);
    }
    if (cls == nullptr || !Checked(row)) continue;
    for (const Peer& peer : row.peers) {
      SCOPED_TRACE("line " + std::to_string(row.line) + ": " + row.subject + " against " +
                   peer.tool + ":" + peer.name);
      for (int round = 0; round < 3; ++round) {
        // Three rounds, each with a key of the class's largest size and four blocks of plaintext.
        const Bytes key = RandomBytes(random, static_cast<std::size_t>(cls->MaxKeySize()));
        const Bytes plain =
            RandomBytes(random, 4 * static_cast<std::size_t>(cls->Context().BlockSize));
        Owned<TCipher> cipher = cls->Create();
        cipher->Init({reinterpret_cast<const std::uint8_t*>(key.data()), key.size()});
        Bytes ours = plain;
        const auto block = static_cast<std::size_t>(cipher->BlockSize());
        // Enciphering block by block in place is ECB, as the peer does it.
        for (std::size_t i = 0; i < ours.size(); i += block) {
          cipher->EncryptBlock(reinterpret_cast<std::uint8_t*>(ours.data()) + i);
        }
        const std::optional<Bytes> theirs = CipherPeer(peer, key, plain);
        // Only a tool other than openssl or cryptopp yields no result.
        ASSERT_TRUE(theirs) << "no such peer";
        EXPECT_EQ(Hex(ours), Hex(*theirs));
      }
    }
  }
}

// The modes with Blowfish, a random 56-byte key and vector: the ciphertext
// (the MAC modes: the register after the data) of whole blocks, and of any
// length for the byte modes.
TEST(Compatibility, ModeRowsAgreeWithTheirPeers) {
  // Fixed seed, as in the cipher test.
  std::mt19937 random(23);
  const std::map<std::string, TCipherMode> modes = {
      {"cmCTS", cmCTS}, {"cmCBC", cmCBC},       {"cmCFB", cmCFB},       {"cmOFB", cmOFB},
      {"cmECB", cmECB}, {"cmCTSMAC", cmCTSMAC}, {"cmCBCMAC", cmCBCMAC}, {"cmCFBMAC", cmCFBMAC}};
  for (const Row& row : Table()) {
    if (!row.subject.starts_with("cm")) continue;
    ASSERT_TRUE(modes.contains(row.subject)) << row.subject;
    if (!Checked(row)) continue;
    const TCipherMode mode = modes.at(row.subject);
    // The enum places every MAC mode from cmCTSMAC onward, so this comparison picks out all three
    // of them.
    const bool mac = mode >= cmCTSMAC;
    for (const Peer& peer : row.peers) {
      SCOPED_TRACE("line " + std::to_string(row.line) + ": " + row.subject + " against " +
                   peer.tool + ":" + peer.name);
      const Bytes key = RandomBytes(random, 56);
      const Bytes iv = RandomBytes(random, 8);
      // CFB here works byte by byte, so 37 bytes tests a length that is not a whole number of
      // blocks; the other modes get 80 bytes, ten 8-byte Blowfish blocks.
      const Bytes plain = RandomBytes(random, mode == cmCFB ? 37 : 80);
      Owned<TCipher> cipher = CipherRegistry().FindAlgorithm("Blowfish")->Create();
      cipher->Init({reinterpret_cast<const std::uint8_t*>(key.data()), key.size()},
                   reinterpret_cast<const std::uint8_t*>(iv.data()));
      cipher->SetMode(mode);
      Bytes ours = plain;
      cipher->EncryptBuffer(reinterpret_cast<const std::uint8_t*>(plain.data()),
                            reinterpret_cast<std::uint8_t*>(ours.data()),
                            static_cast<std::int64_t>(plain.size()));
      // For a MAC mode the result is the feedback register after the data, not the output buffer.
      if (mac) ours.assign(cipher->Feedback().begin(), cipher->Feedback().end());

      Bytes theirs;
      if (peer.tool == "openssl") {
        // OpenSSL ciphers named for ECB take no vector.
        theirs = OpenSslEncrypt(peer.name, key, peer.name.ends_with("ECB") ? Bytes() : iv, plain);
      } else if (peer.tool == "cryptopp" && peer.name == "Blowfish/CBC") {
        CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Encryption chain(Data(key), key.size(), Data(iv));
        theirs = plain;
        chain.ProcessData(reinterpret_cast<CryptoPP::byte*>(theirs.data()), Data(plain),
                          plain.size());
      } else if (peer.tool == "cryptopp" && peer.name == "Blowfish/CFB-8") {
        // A feedback size of 1 byte makes this CFB-8, the peer of the byte-wise CFB.
        CryptoPP::CFB_Mode<CryptoPP::Blowfish>::Encryption chain(Data(key), key.size(), Data(iv),
                                                                 1);
        theirs = plain;
        chain.ProcessData(reinterpret_cast<CryptoPP::byte*>(theirs.data()), Data(plain),
                          plain.size());
      } else if (peer.tool == "cryptopp" && peer.name == "Blowfish/ECB") {
        theirs = CryptoppBlocks<CryptoPP::Blowfish>(key, plain);
      } else {
        FAIL() << "no such peer";
      }
      // The peer's last ciphertext block, 8 bytes for Blowfish, is the chaining value that our
      // feedback register holds after the data.
      if (mac) theirs = theirs.substr(theirs.size() - 8);
      EXPECT_EQ(Hex(ours), Hex(theirs));
    }
  }
}

}  // namespace
}  // namespace vantrel
