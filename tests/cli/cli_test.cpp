// vantrel-cli as scripts see it: the built binary is run with arguments and
// standard input, and its standard output, standard error and exit status
// are checked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "vantrel/cipher/cipher.h"
#include "vantrel/hash/checksum.h"
#include "vantrel/hash/hash.h"
#include "vantrel/hash/mac.h"
#include "vantrel/hash/md4_family.h"
#include "vantrel/hash/sapphire.h"
#include "vantrel/hash/snefru.h"
#include "vantrel/protection/string_format.h"
#include "vantrel/protection/utils.h"

extern char** environ;

namespace vantrel {
namespace {

namespace fs = std::filesystem;

struct RunResult {
  int status = -1;  // the exit status; -1 when a signal ended the run
  int signal = 0;   // the signal that ended the run, or 0
  std::string out;
  std::string err;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Bytes(std::string_view hex) {
  return TextToBinary(hex, sfHex);
}

// Reproducible bytes of every value, zero included.
std::string PatternBytes(std::size_t size, unsigned seed = 1) {
  std::string bytes(size, '\0');
  std::uint32_t state = seed;
  for (char& byte : bytes) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 23);
  }
  return bytes;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Each test gets a fresh working folder for its files; the captured
// standard streams live beside it, not in it.
class Cli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vantrel-cli-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    dir_ = root_ / "work";
    fs::create_directory(dir_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path Path(std::string_view name) const { return dir_ / name; }
  void Write(std::string_view name, std::string_view bytes) const { WriteFile(Path(name), bytes); }
  std::string Read(std::string_view name) const { return ReadFile(Path(name)); }

  // Runs vantrel-cli in the working folder.
  RunResult Run(const std::vector<std::string>& args, std::string_view input = {}) const {
    return Finish(Start(VANTREL_CLI, args, StartOptions().Input(input)));
  }
  // Runs vantrel-cli with standard input on a pipe (which reports the size
  // 0) that holds the input; the pipe's buffer is grown to hold it, up to
  // the system's limit for a pipe (1 MiB).
  RunResult RunPiped(const std::vector<std::string>& args, std::string_view input) const {
    return Finish(Start(VANTREL_CLI, args, StartOptions().Input(input).Piped()));
  }
  // Runs vantrel-cli with standard input on a pipe into which the input is
  // written one byte at a time, each only once the one before has been
  // read: every read of the program gets a single byte.
  RunResult RunTrickled(const std::vector<std::string>& args, std::string_view input) const {
    return Finish(Start(VANTREL_CLI, args, StartOptions().Input(input).Trickled()));
  }
  // Runs a program found on the PATH in the working folder.
  RunResult RunTool(const std::string& program, const std::vector<std::string>& args) const {
    return Finish(Start(program, args, StartOptions().SearchPath()));
  }

  struct StartOptions {
    std::string_view input;
    bool piped = false;                    // standard input on a pipe that holds the input
    bool trickled = false;                 // standard input on a pipe fed one byte per read
    bool keep_input = false;               // standard input on a pipe that the test keeps open
    bool search_path = false;              // the program is found on the PATH
    std::string stdout_path;               // where standard output goes; empty: captured
    bool stdout_piped = false;             // standard output on a pipe, captured
    std::string terminal;                  // a terminal for standard input and error, not captured
    std::vector<std::string> environment;  // NAME=VALUE added to the test's own

    StartOptions& Input(std::string_view bytes) { return input = bytes, *this; }
    StartOptions& Piped() { return piped = true, *this; }
    StartOptions& Trickled() { return trickled = true, *this; }
    StartOptions& KeepInput() { return keep_input = true, *this; }
    StartOptions& SearchPath() { return search_path = true, *this; }
    StartOptions& StdoutTo(std::string path) { return stdout_path = std::move(path), *this; }
    StartOptions& StdoutPiped() { return stdout_piped = true, *this; }
    StartOptions& OnTerminal(std::string name) { return terminal = std::move(name), *this; }
    StartOptions& Environment(std::string entry) {
      return environment.push_back(std::move(entry)), *this;
    }
  };
  // A run that has been started: its process, the pipe ends the test holds.
  struct Running {
    pid_t pid = -1;
    int input = -1;               // with keep_input: the write end of standard input
    int output = -1;              // with stdout_piped: the read end of standard output
    bool stdout_captured = true;  // standard output went to the capture file
    bool stderr_captured = true;  // standard error went to the capture file
  };

  Running Start(const std::string& program, const std::vector<std::string>& args,
                const StartOptions& options) const {
    const fs::path in = root_ / "stdin", out = root_ / "stdout", err = root_ / "stderr";
    WriteFile(in, options.input);
    Running running;
    running.stdout_captured = options.stdout_path.empty() && !options.stdout_piped;
    running.stderr_captured = options.terminal.empty();
    int input_pipe[2] = {-1, -1}, output_pipe[2] = {-1, -1};
    if (options.piped || options.keep_input || options.trickled) {
      EXPECT_EQ(::pipe2(input_pipe, O_CLOEXEC), 0);
      if (!options.trickled) {
        // The whole input goes in before the program starts: the pipe is
        // made large enough to hold it, or the write would wait for ever.
        if (options.input.size() > 65536) {
          EXPECT_GE(::fcntl(input_pipe[1], F_SETPIPE_SZ, static_cast<int>(options.input.size())),
                    static_cast<int>(options.input.size()));
        }
        EXPECT_EQ(::write(input_pipe[1], options.input.data(), options.input.size()),
                  static_cast<ssize_t>(options.input.size()));
      }
      if (options.keep_input) {
        running.input = input_pipe[1];
      } else if (!options.trickled) {
        ::close(input_pipe[1]);
      }
    }
    if (options.stdout_piped) {
      EXPECT_EQ(::pipe2(output_pipe, O_CLOEXEC), 0);
      running.output = output_pipe[0];
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input_pipe[0] >= 0) {
      posix_spawn_file_actions_adddup2(&actions, input_pipe[0], STDIN_FILENO);
    } else if (!options.terminal.empty()) {
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, options.terminal.c_str(), O_RDWR, 0);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.c_str(), O_RDONLY, 0);
    }
    if (options.stdout_piped) {
      posix_spawn_file_actions_adddup2(&actions, output_pipe[1], STDOUT_FILENO);
    } else {
      const std::string target = options.stdout_path.empty() ? out.string() : options.stdout_path;
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, target.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    const std::string error_target = options.terminal.empty() ? err.string() : options.terminal;
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_target.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    if (program == VANTREL_CLI && args.size() > 0 && args.front() == "digest") {
      words.insert(words.begin() + 2, digest_jobs_.begin(), digest_jobs_.end());
    }
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> entries = options.environment;
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry) envp.push_back(*entry);
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const int spawned = options.search_path ? posix_spawnp(&running.pid, program.c_str(), &actions,
                                                           nullptr, argv.data(), envp.data())
                                            : posix_spawn(&running.pid, program.c_str(), &actions,
                                                          nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (input_pipe[0] >= 0) ::close(input_pipe[0]);
    if (output_pipe[1] >= 0) ::close(output_pipe[1]);
    if (options.trickled) {
      if (spawned == 0) Trickle(running.pid, input_pipe[1], options.input);
      ::close(input_pipe[1]);
    }
    if (spawned != 0) {
      ADD_FAILURE() << "cannot run " << program;
      running.pid = -1;
    }
    return running;
  }

  // Writes input into the pipe one byte at a time, each only once the one
  // before has been read or the program has ended.
  static void Trickle(pid_t pid, int pipe_end, std::string_view input) {
    ::signal(SIGPIPE, SIG_IGN);  // the program may end before it has read everything
    const auto running = [pid] {
      siginfo_t info{};
      return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
             info.si_pid == 0;
    };
    for (const char byte : input) {
      if (::write(pipe_end, &byte, 1) != 1) break;
      for (int unread = 1; unread > 0 && running();) {
        if (::ioctl(pipe_end, FIONREAD, &unread) != 0) break;
        if (unread > 0) ::usleep(10);
      }
    }
  }

  // Waits for the run to end, at most timeout_seconds; a run that takes
  // longer is killed and fails the test (a hang must not hang the suite).
  RunResult Finish(Running running, int timeout_seconds = 60) const {
    RunResult result;
    if (running.input >= 0) ::close(running.input);
    if (running.pid < 0) return result;
    int wait_status = 0;
    bool ended = false;
    for (int waited = 0; !ended && waited < timeout_seconds * 100; ++waited) {
      if (running.output >= 0) {
        pollfd ready = {running.output, POLLIN, 0};
        if (::poll(&ready, 1, 0) > 0) {
          char buffer[4096];
          const ssize_t got = ::read(running.output, buffer, sizeof buffer);
          if (got > 0) result.out.append(buffer, static_cast<std::size_t>(got));
        }
      }
      ended = ::waitpid(running.pid, &wait_status, WNOHANG) == running.pid;
      if (!ended) ::usleep(10000);
    }
    if (!ended) {
      ::kill(running.pid, SIGKILL);
      ::waitpid(running.pid, &wait_status, 0);
      ADD_FAILURE() << "still running after " << timeout_seconds << " s: killed";
    }
    if (running.output >= 0) {
      char buffer[4096];
      for (ssize_t got; (got = ::read(running.output, buffer, sizeof buffer)) > 0;) {
        result.out.append(buffer, static_cast<std::size_t>(got));
      }
      ::close(running.output);
    } else if (running.stdout_captured) {
      result.out = ReadFile(root_ / "stdout");
    }
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    result.signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
    if (running.stderr_captured) result.err = ReadFile(root_ / "stderr");
    return result;
  }

 protected:
  // Put after "digest" in every run of vantrel-cli digest (-j N).
  std::vector<std::string> digest_jobs_;

 private:
  fs::path root_;
  fs::path dir_;
};

// The digest tests run with the default number of jobs (one per hardware
// thread), with -j 1 (one input after another) and with -j 4: each must give
// the same lines, warnings and exit status.
class CliDigest : public Cli, public ::testing::WithParamInterface<std::vector<std::string>> {
 protected:
  void SetUp() override {
    Cli::SetUp();
    digest_jobs_ = GetParam();
  }
};

INSTANTIATE_TEST_SUITE_P(Jobs, CliDigest,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"-j", "1"},
                                           std::vector<std::string>{"-j", "4"}),
                         [](const auto& info) {
                           return info.param.empty() ? std::string("Default") : "J" + info.param[1];
                         });

// ---------------------------------------------------------------------------
// digest and compare

TEST_P(CliDigest, DigestGivesPublishedVectors) {
  const std::string two_block_message = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  const Case cases[] = {
      {{"digest", "--text", ""}, "d41d8cd98f00b204e9800998ecf8427e\n"},
      {{"digest", "--text", "abc"}, "900150983cd24fb0d6963f7d28e17f72\n"},
      {{"digest", "--text", "message digest"}, "f96b697d7cb7938d525a2f31aaf161d0\n"},
      {{"digest", "-a", "Message Digest 5", "-f", "base64", "--text", "abc"},
       "kAFQmDzST7DWlj99KOF/cg==\n"},
      {{"digest", "-f", "hex", "--hex", "61 62 63"}, "900150983CD24FB0D6963F7D28E17F72\n"},
      {{"digest", "-f", "16", "--hex", "616263"}, "900150983CD24FB0D6963F7D28E17F72\n"},
      {{"digest", "-a", "THash_MD4", "--text", "abc"}, "a448017aaf21d8525fc10ae87aa6729d\n"},
      {{"digest", "-a", "sha1", "--text", "abc"}, "a9993e364706816aba3e25717850c26c9cd0d89d\n"},
      {{"digest", "-a", "SHA1", "--text", two_block_message},
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1\n"},
      {{"digest", "-a", "RipeMD160", "--text", "abc"},
       "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc\n"},
  };
  for (const Case& c : cases) {
    const RunResult result = Run(c.args);
    EXPECT_EQ(result.status, 0) << c.args.back();
    EXPECT_EQ(result.out, c.expected) << c.args.back();
    EXPECT_EQ(result.err, "");
  }
}

TEST_P(CliDigest, DigestOfStandardInputIsNamedDash) {
  EXPECT_EQ(Run({"digest"}, "abc").out, "900150983cd24fb0d6963f7d28e17f72  -\n");
  EXPECT_EQ(Run({"digest", "-"}, "abc").out, "900150983cd24fb0d6963f7d28e17f72  -\n");
}

TEST_P(CliDigest, DigestOfFilesPrintsWhatCoreutilsPrint) {
  // Larger than one read piece, not a multiple of the block, every byte value.
  Write("data one.bin", PatternBytes(100003, 1));
  Write("two.bin", PatternBytes(4096, 2));
  Write("empty.bin", "");

  const RunResult md5 = Run({"digest", "data one.bin", "two.bin", "empty.bin"});
  EXPECT_EQ(md5.status, 0);
  EXPECT_EQ(md5.out, RunTool("md5sum", {"data one.bin", "two.bin", "empty.bin"}).out);

  const RunResult sha1 = Run({"digest", "-a", "SHA1", "data one.bin", "two.bin"});
  EXPECT_EQ(sha1.status, 0);
  EXPECT_EQ(sha1.out, RunTool("sha1sum", {"data one.bin", "two.bin"}).out);
}

TEST_P(CliDigest, DigestWithPasswordIsTheMacKeyedDigest) {
  Write("abc.txt", "abc");
  Owned<TMAC> mac = MakeOwned<TMAC>("secret");
  const std::string keyed = HashClassOf<THash_MD5>().DigestOfString("abc", mac.get(), sfHexLower);
  ASSERT_NE(keyed, "900150983cd24fb0d6963f7d28e17f72");

  EXPECT_EQ(Run({"digest", "-p", "secret", "--text", "abc"}).out, keyed + "\n");
  EXPECT_EQ(Run({"digest", "-p", "secret", "abc.txt"}).out, keyed + "  abc.txt\n");
  EXPECT_EQ(Run({"digest", "-p", "secret"}, "abc").out, keyed + "  -\n");
}

TEST_P(CliDigest, DigestGoesOnAfterAnInputThatFails) {
  Write("a.txt", "abc");
  Write("b.txt", "");
  const RunResult result = Run({"digest", "a.txt", "nosuch.bin", "b.txt"});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out,
            "900150983cd24fb0d6963f7d28e17f72  a.txt\n"
            "d41d8cd98f00b204e9800998ecf8427e  b.txt\n");
  EXPECT_EQ(result.err, "vantrel-cli: Cannot open file nosuch.bin: No such file or directory\n");
}

TEST_F(Cli, CompareAnswersLikeTheWindow) {
  Write("a.txt", "abc");
  Write("same.txt", "abc");
  Write("other.txt", "abd");

  const RunResult same = Run({"compare", "a.txt", "same.txt"});
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(same.out, "kAFQmDzST7DWlj99KOF/cg==\nkAFQmDzST7DWlj99KOF/cg==\nTrue\n");

  const RunResult different = Run({"compare", "a.txt", "other.txt"});
  EXPECT_EQ(different.status, 1);
  EXPECT_EQ(different.out, "kAFQmDzST7DWlj99KOF/cg==\nSRHlFuWqIdMnUS4Mixl2Fg==\nFalse\n");

  const RunResult sha1 = Run({"compare", "-a", "SHA1", "a.txt", "same.txt"});
  EXPECT_EQ(sha1.status, 0);
  EXPECT_EQ(Lines(sha1.out).front(), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
}

// ---------------------------------------------------------------------------
// encrypt and decrypt

// The window's road: key text "TopAsh" hashed with MD5, Blowfish, cmCTS,
// Base64. The value is computed outside the library (scripts/cipher_vectors.py).
constexpr std::string_view kWindowPlain = "Hello, World! 123";
constexpr std::string_view kWindowCipher = "Vy6mHuVvehMDQQFhwgVv7yo=";

TEST_F(Cli, EncryptGivesTheWindowsCiphertext) {
  for (const std::string name : {"Blowfish", "blowfish", "TCipher_Blowfish"}) {
    const RunResult result =
        Run({"encrypt", "-c", name, "-k", "TopAsh", "--text", std::string(kWindowPlain)});
    EXPECT_EQ(result.status, 0) << name;
    EXPECT_EQ(result.out, std::string(kWindowCipher) + "\n") << name;
  }
  const RunResult back =
      Run({"decrypt", "-c", "Blowfish", "-k", "TopAsh", "--text", std::string(kWindowCipher)});
  EXPECT_EQ(back.status, 0);
  EXPECT_EQ(back.out, kWindowPlain);
}

TEST_F(Cli, PassPhraseFromTheFirstLineOfAFile) {
  Write("key.txt", "TopAsh\n");
  Write("key-crlf.txt", "TopAsh\r\nnot this line\n");
  Write("key-bare.txt", "TopAsh");
  for (const std::string file : {"key.txt", "key-crlf.txt", "key-bare.txt"}) {
    const RunResult result =
        Run({"encrypt", "-c", "Blowfish", "-k", "@" + file, "--text", std::string(kWindowPlain)});
    EXPECT_EQ(result.out, std::string(kWindowCipher) + "\n") << file;
  }
}

// Published Blowfish known answers (ECB), and CBC and 8-bit CFB from an
// independent implementation (scripts/cipher_vectors.py), through raw keys,
// given vectors and hexadecimal text in both directions.
TEST_F(Cli, RawKeyAndVectorGiveKnownCiphertexts) {
  struct Case {
    std::string mode, key, iv, plain, cipher;
  };
  const std::string modes_key = "0123456789ABCDEFF0E1D2C3B4A59687";
  const std::string modes_iv = "FEDCBA9876543210";
  const std::string message = "202122232425262728292A2B2C2D2E2F3031323334353637";
  const Case cases[] = {
      {"ecb", "0000000000000000", "", "0000000000000000", "4EF997456198DD78"},
      {"ecb", "FFFFFFFFFFFFFFFF", "", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"ecb", "3000000000000000", "", "1000000000000001", "7D856F9A613063F2"},
      {"cbc", modes_key, modes_iv, message, "C8D75B1E4D6CAF47D316CDCA54A53E8EC1CA24983AC51192"},
      {"cfb", modes_key, modes_iv, message.substr(0, 34), "F0ABFFCA2392C7681CA1DD4F4DA1D9BA04"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> key_args = {"-c", "Blowfish", "-m", c.mode, "--key-hex", c.key};
    if (!c.iv.empty()) key_args.insert(key_args.end(), {"--iv-hex", c.iv});

    std::vector<std::string> encrypt = {"encrypt", "-f", "hex", "--hex", c.plain};
    encrypt.insert(encrypt.end(), key_args.begin(), key_args.end());
    const RunResult enciphered = Run(encrypt);
    EXPECT_EQ(enciphered.status, 0) << c.mode << " " << c.key;
    EXPECT_EQ(enciphered.out, c.cipher + "\n") << c.mode << " " << c.key;

    std::vector<std::string> decrypt = {"decrypt", "-f", "hex", "--text", c.cipher};
    decrypt.insert(decrypt.end(), key_args.begin(), key_args.end());
    EXPECT_EQ(Run(decrypt).out, Bytes(c.plain)) << c.mode << " " << c.key;
  }
}

TEST_F(Cli, EveryEncipheringModeRoundTrips) {
  // Four full blocks and a partial one, with zero bytes in it.
  const std::string plain = PatternBytes(37);
  const std::string plain_hex = BinaryToText(plain, sfHex);
  std::set<std::string> ciphertexts;
  for (const std::string mode : {"cts", "cbc", "cfb", "ofb", "ecb", "CBC"}) {
    const RunResult enciphered =
        Run({"encrypt", "-c", "Blowfish", "-k", "pw", "-m", mode, "-f", "hex", "--hex", plain_hex});
    ASSERT_EQ(enciphered.status, 0) << mode << enciphered.err;
    const std::string cipher_hex = enciphered.out.substr(0, enciphered.out.size() - 1);
    EXPECT_EQ(Bytes(cipher_hex).size(), plain.size()) << mode;
    EXPECT_NE(cipher_hex, plain_hex) << mode;
    ciphertexts.insert(cipher_hex);

    // The encrypt output, line end included, is decrypt's input.
    const RunResult deciphered =
        Run({"decrypt", "-c", "Blowfish", "-k", "pw", "-m", mode, "-f", "hex"}, enciphered.out);
    EXPECT_EQ(deciphered.status, 0) << mode;
    EXPECT_EQ(deciphered.out, plain) << mode;
  }
  EXPECT_EQ(ciphertexts.size(), 5u) << "\"CBC\" names the same mode as \"cbc\"";
}

TEST_F(Cli, EveryFormatCarriesTheCiphertext) {
  const std::string plain = PatternBytes(50);
  for (const std::string format : {"base64", "hex", "hexl", "uu", "xx", "copy", "4196"}) {
    const RunResult enciphered =
        Run({"encrypt", "-c", "Blowfish", "-k", "pw", "-f", format}, plain);
    ASSERT_EQ(enciphered.status, 0) << format;
    const RunResult deciphered =
        Run({"decrypt", "-c", "Blowfish", "-k", "pw", "-f", format}, enciphered.out);
    EXPECT_EQ(deciphered.status, 0) << format << deciphered.err;
    EXPECT_EQ(deciphered.out, plain) << format;
  }
  // copy writes the raw enciphered bytes without a line end.
  EXPECT_EQ(Run({"encrypt", "-c", "Blowfish", "-k", "pw", "-f", "copy"}, plain).out.size(),
            plain.size());
}

// The MAC modes change no data; the MAC is the chaining register after it.
// CBC-MAC is the last CBC block, and the 8-bit CFB MAC the last eight CFB
// ciphertext bytes, of the independent vectors above.
TEST_F(Cli, MacModesPrintTheRegisterAfterTheData) {
  const std::vector<std::string> key = {
      "-c",       "Blowfish",         "--key-hex", "0123456789ABCDEFF0E1D2C3B4A59687",
      "--iv-hex", "FEDCBA9876543210", "-f",        "hex"};
  auto mac = [&](const std::string& mode, const std::string& hex) {
    std::vector<std::string> args = {"encrypt", "-m", mode, "--hex", hex};
    args.insert(args.end(), key.begin(), key.end());
    return Run(args).out;
  };
  EXPECT_EQ(mac("cbcmac", "202122232425262728292A2B2C2D2E2F3031323334353637"),
            "C1CA24983AC51192\n");
  EXPECT_EQ(mac("cfbmac", "202122232425262728292A2B2C2D2E2F30"), "A1DD4F4DA1D9BA04\n");

  // ctsmac over the whole data: one block, and only full blocks count.
  const std::string data = PatternBytes(8 * 600 + 5);
  Write("data.bin", data);
  const RunResult from_file =
      Run({"encrypt", "-c", "Blowfish", "-k", "pw", "-m", "ctsmac", "-f", "hex", "data.bin"});
  EXPECT_EQ(from_file.status, 0);
  EXPECT_EQ(from_file.out.size(), 17u);
  EXPECT_EQ(Run({"encrypt", "-c", "Blowfish", "-k", "pw", "-m", "ctsmac", "-f", "hex"}, data).out,
            from_file.out);
  std::string changed_tail = data;
  changed_tail.back() ^= 1;
  EXPECT_EQ(
      Run({"encrypt", "-c", "Blowfish", "-k", "pw", "-m", "ctsmac", "-f", "hex"}, changed_tail).out,
      from_file.out);
  std::string changed_block = data;
  changed_block[100] ^= 1;
  EXPECT_NE(
      Run({"encrypt", "-c", "Blowfish", "-k", "pw", "-m", "ctsmac", "-f", "hex"}, changed_block)
          .out,
      from_file.out);
}

TEST_F(Cli, FileToFileRoundTrip) {
  // More than two pieces of the file driver, ending in a partial block.
  const std::string plain = PatternBytes(2 * 4096 + 1811);
  Write("plain.bin", plain);
  const std::vector<std::string> key = {"-c", "Blowfish", "-k", "pw", "-m", "cbc"};
  auto with_key = [&](std::vector<std::string> args) {
    args.insert(args.begin() + 1, key.begin(), key.end());
    return Run(args);
  };

  const RunResult enciphered = with_key({"encrypt", "-f", "copy", "plain.bin", "-o", "cipher.bin"});
  EXPECT_EQ(enciphered.status, 0);
  EXPECT_EQ(enciphered.out, "");
  const std::string cipher = Read("cipher.bin");
  EXPECT_EQ(cipher.size(), plain.size());
  EXPECT_NE(cipher, plain);
  // The same bytes as the raw text output of the same input.
  EXPECT_EQ(with_key({"encrypt", "-f", "copy", "plain.bin"}).out, cipher);

  EXPECT_EQ(with_key({"decrypt", "-f", "copy", "cipher.bin", "-o", "back.bin"}).status, 0);
  EXPECT_EQ(Read("back.bin"), plain);

  // Without a file input, -o takes what standard output would get.
  const std::string text = with_key({"encrypt", "--text", "short"}).out;
  EXPECT_EQ(with_key({"encrypt", "--text", "short", "-o", "text.out"}).status, 0);
  EXPECT_EQ(Read("text.out"), text);
  EXPECT_EQ(with_key({"decrypt", "--text", text, "-o", "short.out"}).status, 0);
  EXPECT_EQ(Read("short.out"), "short");
}

// ---------------------------------------------------------------------------
// Errors

TEST_F(Cli, ErrorsGiveTheirStatusAndMessage) {
  Write("plain.bin", "plain");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;  // the whole of standard error; empty: any "vantrel-cli: " message
  };
  const Case cases[] = {
      {{"encrypt", "-c", "Rijndael", "-k", "x", "--text", "a"},
       2,
       "vantrel-cli: unknown cipher: Rijndael\n"},
      {{"decrypt", "-c", "Blowfish", "-k", "x", "--text", "!!!"},
       3,
       "vantrel-cli: invalid Base64 text: \"!\" at line 1, column 1 (character 1): not a Base64 "
       "character\n"},
      {{"decrypt", "-c", "Blowfish", "-k", "x", "--lenient", "--text", "!!!"},
       3,
       "vantrel-cli: invalid MIME Base 64 text\n"},
      {{"digest", "nosuch.bin"},
       3,
       "vantrel-cli: Cannot open file nosuch.bin: No such file or directory\n"},
      {{"encrypt", "-c", "Blowfish", "-k", "x", "nosuch.bin"},
       3,
       "vantrel-cli: Cannot open file nosuch.bin: No such file or directory\n"},
      {{"digest", "."}, 3, "vantrel-cli: Cannot open file .: Is a directory\n"},
      {{"encrypt", "-c", "Blowfish", "-k", "x", "--iv-hex", "0102", "--text", "a"},
       2,
       "vantrel-cli: --iv-hex must give 8 bytes for Blowfish, not 2\n"},
      {{"encrypt", "-c", "Blowfish", "-k", "x", "--iv-hex", "00112233445566778899", "--text", "a"},
       2,
       "vantrel-cli: --iv-hex must give 8 bytes for Blowfish, not 10\n"},
      {{"digest", "-a", "NoSuchHash", "--text", "a"}, 2, "vantrel-cli: unknown hash: NoSuchHash\n"},
      {{"encrypt", "-c", "Blowfish", "-k", "x", "--hash", "NoSuchHash", "--text", "a"},
       2,
       "vantrel-cli: unknown hash: NoSuchHash\n"},
      {{"encrypt", "-c", "Blowfish", "-k", "x", "-m", "xyz", "--text", "a"},
       2,
       "vantrel-cli: unknown mode: xyz\n"},
      {{"encode", "-f", "base32", "--text", "a"}, 2, "vantrel-cli: unknown format: base32\n"},
      {{"encode", "-f", "12345", "--text", "a"}, 2, "vantrel-cli: unknown format: 12345\n"},
      {{"decode", "-f", "uu", "--text", " #86)C"}, 3, "vantrel-cli: invalid UU Coding text\n"},
      {{"encrypt", "-c", "Blowfish", "-k", "@nokey.txt", "--text", "a"},
       3,
       "vantrel-cli: Cannot open file nokey.txt: No such file or directory\n"},
      {{"encrypt", "-c", "Blowfish", "--text", "a"},
       2,
       "vantrel-cli: a key is needed: -k PASSPHRASE or --key-hex HEX\n"},
      {{"decrypt", "-c", "Blowfish", "-k", "x", "-m", "cbcmac", "--text", "AAAA"}, 2, ""},
      {{"encrypt", "-c", "Blowfish", "-k", "x", "--key-hex", "00", "--text", "a"}, 2, ""},
      {{"encrypt", "-c", "Blowfish", "-k", "x", "--text", "a", "plain.bin"}, 2, ""},
      {{"encrypt", "-k", "x", "--text", "a"}, 2, ""},
      {{"compare", "plain.bin"}, 2, ""},
      {{"list", "modes"}, 2, ""},
      {{"frobnicate"}, 2, "vantrel-cli: unknown command: frobnicate\n"},
      {{"dig", "--text", "a"}, 2, "vantrel-cli: unknown command: dig\n"},
      {{"digest", "--algoritm", "MD5", "--text", "a"},
       2,
       "vantrel-cli: unknown option: --algoritm\n"},
      {{"encrypt", "-c", "Blowfish", "-x", "--text", "a"}, 2, "vantrel-cli: unknown option: -x\n"},
      {{"compare", "-", "-"}, 2, ""},
      {{}, 2, ""},
  };
  for (const Case& c : cases) {
    const std::string shown =
        c.args.empty() ? "(nothing)" : c.args.front() + " ... " + c.args.back();
    const RunResult result = Run(c.args);
    EXPECT_EQ(result.status, c.status) << shown;
    EXPECT_EQ(result.out, "") << shown;
    if (c.message.empty()) {
      EXPECT_EQ(result.err.rfind("vantrel-cli: ", 0), 0u) << shown << ": " << result.err;
    } else {
      EXPECT_EQ(result.err, c.message) << shown;
    }
  }
}

TEST_F(Cli, NothingIsWrittenToOutfileWhenSetupFails) {
  Write("plain.bin", "plain");
  Write("kept.bin", "kept");
  const std::vector<std::string> failing[] = {
      {"-c", "Rijndael", "-k", "x", "plain.bin"},
      {"-c", "Blowfish", "-k", "x", "-m", "xyz", "plain.bin"},
      {"-c", "Blowfish", "-k", "x", "--iv-hex", "01", "plain.bin"},
      {"-c", "Blowfish", "-k", "@nokey.txt", "plain.bin"},
      {"-c", "Blowfish", "--key-hex", "zz", "plain.bin"},
      {"-c", "Blowfish", "-k", "x", "nosuch.bin"},
      {"-c", "Blowfish", "-k", "x", "--text", "a", "-f", "12345"},
  };
  for (const auto& args : failing) {
    for (const std::string command : {"encrypt", "decrypt"}) {
      for (const std::string out : {"new.bin", "kept.bin"}) {
        std::vector<std::string> full = {command, "-o", out};
        full.insert(full.end(), args.begin(), args.end());
        EXPECT_NE(Run(full).status, 0) << command << " " << args[1] << " " << args.back();
        EXPECT_FALSE(fs::exists(Path("new.bin"))) << command << " " << args.back();
        EXPECT_EQ(Read("kept.bin"), "kept") << command << " " << args.back();
      }
    }
  }
}

// ---------------------------------------------------------------------------
// encode, decode, list, selftest, help

TEST_F(Cli, EncodeAndDecodeEveryFormat) {
  struct Case {
    std::string format;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"hex", "abc", "616263"},  {"hexl", "\xAB\x01", "ab01"},     {"16", "\xAB\x01", "AB01"},
      {"base64", "abc", "YWJj"}, {"Base64", "a", "YQ=="},          {"uu", "abc", "#86)C"},
      {"xx", "abc", "1MK7X"},    {"uu", std::string(46, 'x'), ""},
  };
  for (const Case& c : cases) {
    const RunResult encoded = Run({"encode", "-f", c.format}, c.bytes);
    EXPECT_EQ(encoded.status, 0) << c.format;
    if (!c.text.empty()) {
      EXPECT_EQ(encoded.out, c.text + "\n") << c.format;
    }
    // The encode output, line end included, decodes back.
    const RunResult decoded = Run({"decode", "-f", c.format}, encoded.out);
    EXPECT_EQ(decoded.status, 0) << c.format << decoded.err;
    EXPECT_EQ(decoded.out, c.bytes) << c.format;
  }
  // Text the decoder skips: blanks and line breaks inside hexadecimal and Base64.
  EXPECT_EQ(Run({"decode", "-f", "hex", "--text", "(61 62)\r\n[63]"}).out, "abc");
  EXPECT_EQ(Run({"decode", "-f", "base64", "--lenient", "--text", "QU JD\r\n"}).out, "ABC");
  // copy passes the bytes unchanged, line ends included, and adds none.
  EXPECT_EQ(Run({"encode", "-f", "copy"}, "a\n").out, "a\n");
  EXPECT_EQ(Run({"decode", "-f", "copy"}, "a\n").out, "a\n");
}

TEST_F(Cli, ListShowsEveryEntryInOrder) {
  const RunResult formats = Run({"list", "formats"});
  EXPECT_EQ(formats.status, 0);
  EXPECT_EQ(formats.out,
            "1\tTStringFormat\tcopy Input to Output\n"
            "16\tTStringFormat_HEX\tHexadecimal\n"
            "1016\tTStringFormat_HEXL\tHexadecimal lowercase\n"
            "4196\tTStringFormat_MIME64\tMIME Base 64\n"
            "21845\tTStringFormat_UU\tUU Coding\n"
            "22616\tTStringFormat_XX\tXX Coding\n");

  auto first_columns = [](const std::string& out) {
    std::vector<std::string> names;
    for (const std::string& line : Lines(out)) names.push_back(line.substr(0, line.find('\t')));
    return names;
  };
  const RunResult hashes = Run({"list", "hashes"});
  EXPECT_EQ(hashes.status, 0);
  std::vector<std::string> hash_names;
  for (std::size_t i = 0; i < HashRegistry().Count(); ++i) {
    hash_names.emplace_back(HashRegistry().ClassAt(i)->ClassName());
  }
  EXPECT_EQ(first_columns(hashes.out), hash_names);
  EXPECT_NE(hashes.out.find("THash_MD5\tMessage Digest 5\tHash, 128bit Digestsize\n"),
            std::string::npos);
  EXPECT_NE(hashes.out.find("THash_SHA1\tSecure Hash Algorithm 1\tHash, 160bit Digestsize\n"),
            std::string::npos);

  const RunResult ciphers = Run({"list", "ciphers"});
  EXPECT_EQ(ciphers.status, 0);
  std::vector<std::string> cipher_names;
  for (std::size_t i = 0; i < CipherRegistry().Count(); ++i) {
    cipher_names.emplace_back(CipherRegistry().ClassAt(i)->ClassName());
  }
  EXPECT_EQ(first_columns(ciphers.out), cipher_names);
  EXPECT_NE(ciphers.out.find("TCipher_Blowfish\tBlowfish\t448bit Key\n"), std::string::npos);
}

TEST_F(Cli, SelfTestPassesForEveryRegisteredClass) {
  const RunResult result = Run({"selftest"});
  EXPECT_EQ(result.status, 0) << result.out;
  const std::vector<std::string> lines = Lines(result.out);
  EXPECT_EQ(lines.size(), HashRegistry().Count() + CipherRegistry().Count());
  for (const std::string& line : lines) EXPECT_TRUE(line.ends_with(" ok")) << line;
  EXPECT_NE(result.out.find("THash_MD5 ok\n"), std::string::npos);
  EXPECT_NE(result.out.find("TCipher_Blowfish ok\n"), std::string::npos);
}

TEST_F(Cli, HelpDocumentsEveryCommandAndOption) {
  const RunResult help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* command :
       {"list", "digest", "compare", "encrypt", "decrypt", "encode", "decode", "selftest"}) {
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
    EXPECT_EQ(Run({command, "--help"}).status, 0) << command;
  }
  const RunResult encrypt = Run({"encrypt", "--help"});
  for (const char* option : {"--cipher", "--mode", "--key", "--key-hex", "--iv-hex", "--hash",
                             "--format", "--text", "--hex", "--output", "INPUT", "ctsmac"}) {
    EXPECT_NE(encrypt.out.find(option), std::string::npos) << option;
  }
}

// ---------------------------------------------------------------------------
// Answers that used to be wrong with exit status 0

// A pipe reports the size 0; its bytes were taken for no bytes at all.
TEST_F(Cli, PipesAreReadToTheirEnd) {
  Write("a.txt", "abc");
  const RunResult digest = RunPiped({"digest", "/dev/stdin"}, "abc");
  EXPECT_EQ(digest.status, 0);
  EXPECT_EQ(digest.out, "900150983cd24fb0d6963f7d28e17f72  /dev/stdin\n");

  const RunResult same = RunPiped({"compare", "/dev/stdin", "a.txt"}, "abc");
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(same.out, "kAFQmDzST7DWlj99KOF/cg==\nkAFQmDzST7DWlj99KOF/cg==\nTrue\n");
  const RunResult different = RunPiped({"compare", "/dev/stdin", "a.txt"}, "abd");
  EXPECT_EQ(different.status, 1);
  EXPECT_TRUE(different.out.ends_with("False\n")) << different.out;
  // "-" is standard input too.
  EXPECT_EQ(RunPiped({"compare", "a.txt", "-"}, "abc").out, same.out);

  // More than two pieces of the file driver, ending in a partial block.
  const std::string plain = PatternBytes(2 * 4096 + 1811);
  Write("plain.bin", plain);
  const std::vector<std::string> key = {"-c", "Blowfish", "-k", "pw", "-f", "copy", "-o"};
  auto encrypt = [&](const std::string& input, const std::string& out) {
    std::vector<std::string> args = {"encrypt"};
    args.insert(args.end(), key.begin(), key.end());
    args.insert(args.end(), {out, input});
    return input == "/dev/stdin" ? RunPiped(args, plain) : Run(args);
  };
  EXPECT_EQ(encrypt("/dev/stdin", "piped.bin").status, 0);
  EXPECT_EQ(encrypt("plain.bin", "file.bin").status, 0);
  EXPECT_EQ(Read("piped.bin").size(), plain.size());
  EXPECT_EQ(Read("piped.bin"), Read("file.bin"));
}

// "--opt=" gives the empty value, and a value never comes from a following
// word that begins with "-".
TEST_F(Cli, EmptyValuesAndValuesThatLookLikeOptions) {
  Write("h.txt", "abc");
  const std::string empty_md5 = "d41d8cd98f00b204e9800998ecf8427e\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {{"digest", "--text="}, 0, empty_md5},
      {{"digest", "--hex="}, 0, empty_md5},
      {{"encode", "-f", "base64", "--text="}, 0, "\n"},
      {{"encrypt", "-c", "Blowfish", "-k", "pw", "--text="}, 0, "\n"},
      {{"decrypt", "-c", "Blowfish", "-k", "pw", "--text="}, 0, ""},
      // Not the digest of the text "h.txt": the text and a file exclude each other.
      {{"digest", "--text=", "h.txt"}, 2, ""},
      // "--text" is no key, and no algorithm name.
      {{"encrypt", "-c", "Blowfish", "--key=", "--text", "abc"}, 2, ""},
      {{"encrypt", "-c", "Blowfish", "-k", "--text", "abc"}, 2, ""},
      {{"digest", "-a", "--text", "abc"}, 2, ""},
      {{"encrypt", "-c", "Blowfish", "-k", "pw", "--text", "-x"}, 2, ""},
  };
  for (const Case& c : cases) {
    const std::string shown = c.args.front() + " ... " + c.args.back();
    const RunResult result = Run(c.args);
    EXPECT_EQ(result.status, c.status) << shown << ": " << result.err;
    EXPECT_EQ(result.out, c.out) << shown;
  }
  // A value that begins with "-" is written with "=" or attached to its
  // short option.
  EXPECT_EQ(Run({"digest", "--text=-x"}).out,
            HashClassOf<THash_MD5>().DigestOfString("-x", nullptr, sfHexLower) + "\n");
  Write("key.txt", "-pw\n");
  const std::string from_file =
      Run({"encrypt", "-c", "Blowfish", "-k", "@key.txt", "--text=abc"}).out;
  EXPECT_EQ(Run({"encrypt", "-c", "Blowfish", "--key=-pw", "--text", "abc"}).out, from_file);
  EXPECT_EQ(Run({"encrypt", "-c", "Blowfish", "-k-pw", "--text", "abc"}).out, from_file);
  EXPECT_NE(Run({"encrypt", "-c", "Blowfish", "-k", "pw", "--text", "abc"}).out, from_file);
}

// One default format on every road: Base64 text, to standard output and to
// an OUTFILE alike, so that whatever encrypt writes, decrypt reads back.
// Raw bytes only with -f copy.
TEST_F(Cli, OneDefaultFormatOnEveryRoad) {
  const std::string plain = PatternBytes(5000);
  Write("plain.bin", plain);
  auto with_key = [&](std::vector<std::string> args) {
    args.insert(args.begin() + 1, {"-c", "Blowfish", "-k", "pw"});
    return Run(args);
  };
  const std::string text = with_key({"encrypt", "plain.bin"}).out;
  ASSERT_TRUE(text.ends_with('\n'));
  EXPECT_EQ(text, with_key({"encrypt", "-f", "base64", "plain.bin"}).out);

  // Every pairing of the roads: standard output or OUTFILE on each side.
  EXPECT_EQ(with_key({"encrypt", "plain.bin", "-o", "c.b64"}).status, 0);
  EXPECT_EQ(Read("c.b64"), text);
  EXPECT_EQ(with_key({"decrypt", "c.b64", "-o", "back.bin"}).status, 0);
  EXPECT_EQ(Read("back.bin"), plain);
  EXPECT_EQ(with_key({"decrypt", "c.b64"}).out, plain);
  Write("piped.b64", text);
  EXPECT_EQ(with_key({"decrypt", "piped.b64", "-o", "back2.bin"}).status, 0);
  EXPECT_EQ(Read("back2.bin"), plain);

  EXPECT_EQ(with_key({"encrypt", "-f", "copy", "plain.bin", "-o", "c.raw"}).status, 0);
  EXPECT_EQ(Read("c.raw"), with_key({"encrypt", "-f", "copy", "plain.bin"}).out);
  EXPECT_EQ(with_key({"decrypt", "-f", "copy", "c.raw", "-o", "raw-back.bin"}).status, 0);
  EXPECT_EQ(Read("raw-back.bin"), plain);

  // In place only with -f copy; without it the file stays and the message
  // says what to do: add -f copy, or (encode) write to another file.
  for (const std::vector<std::string>& args : {
           std::vector<std::string>{"encrypt", "plain.bin", "-o", "plain.bin"},
           {"decrypt", "c.b64", "-o", "c.b64"},
           {"encrypt", "-f", "hex", "plain.bin", "-o", "plain.bin"},
           {"encode", "-f", "base64", "plain.bin", "-o", "plain.bin"},
       }) {
    const std::string before = Read(args[args.size() - 1]);
    const RunResult refused = args[0] == "encode" ? Run(args) : with_key(args);
    EXPECT_EQ(refused.status, 2) << args[0] << " " << args[1];
    EXPECT_NE(refused.err.find(args[0] == "encode" ? "another file" : "-f copy"), std::string::npos)
        << refused.err;
    EXPECT_EQ(Read(args[args.size() - 1]), before) << args[0] << " " << args[1];
  }
  EXPECT_EQ(with_key({"encrypt", "-f", "copy", "plain.bin", "-o", "plain.bin"}).status, 0);
  EXPECT_EQ(Read("plain.bin"), Read("c.raw"));
  EXPECT_EQ(with_key({"decrypt", "-f", "copy", "plain.bin", "-o", "plain.bin"}).status, 0);
  EXPECT_EQ(Read("plain.bin"), plain);
}

// Keys that are no keys are refused with a usage error: an unset variable or
// a wrong file must not key silently.
TEST_F(Cli, KeysThatAreNoKeysAreRefused) {
  Write("plain.bin", "plain");
  Write("empty-line.txt", "\nsecond line\n");
  Write("empty.txt", "");
  const std::vector<std::string> refused[] = {
      {"--key-hex", ""},
      {"--key-hex=", "--text", "a"},
      {"--key-hex", "6x1"},
      {"--key-hex", "abc"},
      {"--key-hex", "  "},
      {"-k", ""},
      {"-k", "@empty-line.txt"},
      {"-k", "@empty.txt"},
      {"-k", "pw", "--iv-hex", "00112233445566zz"},
      {"-k", "pw", "--iv-hex", ""},
      {"-k", "pw", "--iv-hex", "0011223344556677 8"},
  };
  for (const auto& key : refused) {
    for (const std::string command : {"encrypt", "decrypt"}) {
      std::vector<std::string> args = {command, "-c", "Blowfish", "plain.bin"};
      args.insert(args.end(), key.begin(), key.end());
      const RunResult result = Run(args);
      EXPECT_EQ(result.status, 2) << command << " " << key.back();
      EXPECT_EQ(result.out, "") << command << " " << key.back();
      EXPECT_EQ(result.err.rfind("vantrel-cli: ", 0), 0u) << result.err;
    }
  }
  for (const std::string password : {"", "@empty.txt"}) {
    EXPECT_EQ(Run({"digest", "-p", password, "--text", "abc"}).status, 2) << password;
  }
  // Blanks between the digits are allowed.
  EXPECT_EQ(Run({"encrypt", "-c", "Blowfish", "--key-hex", "01 23 45\t67", "--text", "abc"}).out,
            Run({"encrypt", "-c", "Blowfish", "--key-hex", "01234567", "--text", "abc"}).out);
}

// Format 0 converts to nothing at all: a digest or ciphertext of no characters.
TEST_F(Cli, FormatZeroIsRefusedEverywhere) {
  const std::vector<std::string> commands[] = {
      {"digest", "--text", "abc"},
      {"encrypt", "-c", "Blowfish", "-k", "pw", "--text", "abc"},
      {"encrypt", "-c", "Blowfish", "-k", "pw", "-m", "cbcmac", "--text", "abc"},
      {"decrypt", "-c", "Blowfish", "-k", "pw", "--text", "abc"},
      {"encode", "--text", "abc"},
      {"decode", "--text", "abc"},
  };
  for (std::vector<std::string> args : commands) {
    args.insert(args.end(), {"-f", "0"});
    const RunResult result = Run(args);
    EXPECT_EQ(result.status, 2) << args.front();
    EXPECT_EQ(result.out, "") << args.front();
  }
}

// ---------------------------------------------------------------------------
// Streaming

// Inputs larger than the pieces in which text is written and read, in every
// format: the pieces join to the text of the whole.
TEST_F(Cli, LargeInputsStreamInEveryFormat) {
  const std::string plain = PatternBytes(200003);
  Write("plain.bin", plain);
  Owned<TCipher> cipher = CipherRegistry().FindAlgorithm("Blowfish")->Create();
  cipher->SetHashClass(&HashClassOf<THash_MD5>());
  cipher->InitKey("pw");
  for (const std::string format : {"base64", "hex", "uu", "xx", "copy"}) {
    const TStringFormatCode code = format == "base64" ? sfBase64
                                   : format == "hex"  ? sfHex
                                   : format == "uu"   ? sfUU
                                   : format == "xx"   ? sfXX
                                                      : sfCopy;
    const std::string line_end = code == sfCopy ? "" : "\n";
    const RunResult enciphered =
        Run({"encrypt", "-c", "Blowfish", "-k", "pw", "-f", format, "plain.bin"});
    EXPECT_EQ(enciphered.status, 0) << format;
    EXPECT_EQ(enciphered.out, cipher->ProcessString(plain, actEncode, code) + line_end) << format;
    Write("cipher.txt", enciphered.out);
    const RunResult deciphered =
        Run({"decrypt", "-c", "Blowfish", "-k", "pw", "-f", format, "cipher.txt"});
    EXPECT_EQ(deciphered.status, 0) << format << deciphered.err;
    EXPECT_TRUE(deciphered.out == plain) << format;

    const RunResult encoded = Run({"encode", "-f", format, "plain.bin"});
    EXPECT_TRUE(encoded.out == BinaryToText(plain, code) + line_end) << format;
    EXPECT_TRUE(Run({"decode", "-f", format}, encoded.out).out == plain) << format;
  }
}

// Base64 texts joined together, a padded group in the middle, decode to the
// bytes of both, wherever the reads cut them.
TEST_F(Cli, JoinedBase64TextsDecodeAtAnySize) {
  const std::string body = BinaryToText(PatternBytes(60000), sfBase64);  // 80000 characters
  for (const std::string& text : {"YQ==" + body, body + "YQ==" + body}) {
    const RunResult decoded = Run({"decode", "-f", "base64"}, text);
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_TRUE(decoded.out == TextToBinary(text, sfBase64));
  }
  // As base64 writes them: lines of 76 characters, each text with its own
  // padding, line ends LF or CR LF.
  const std::string first = PatternBytes(100001, 3);
  const std::string second = PatternBytes(70000, 4);
  for (const std::string line_end : {"\n", "\r\n"}) {
    std::string text;
    for (const std::string* bytes : {&first, &second}) {
      const std::string encoded = BinaryToText(*bytes, sfBase64);
      for (std::size_t at = 0; at < encoded.size(); at += 76) {
        text += encoded.substr(at, 76) + line_end;
      }
    }
    const RunResult decoded = Run({"decode", "-f", "base64"}, text);
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_TRUE(decoded.out == first + second);
  }
}

// Text decodes to the bytes of the whole text however the input is cut:
// given whole, or through a pipe that delivers one byte per read.
TEST_F(Cli, TextDecodesAsAWholeHoweverThePipeDeliversIt) {
  struct Case {
    std::string format;
    std::string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"hex", "AbCdEf", "\xAB\xCD\xEF"},
      {"hex", "12x", ""},  // the first marker discards what came before it
      {"hexl", "0Ah0Bh", "\x0A\x0B"},
      {"hexl", "aBcDeF", "\xAB\xCD\xEF"},
      {"hex", "12 34x56$78\r\n", "\x56\x78"},
      {"base64", "QUJD\r\nQQ==\r\nQUI=\r\n", "ABCAAB"},
      {"uu", "#86)C\r\n", "abc"},
      {"xx", "1MK7X\n", "abc"},
  };
  for (const Case& c : cases) {
    const RunResult whole = Run({"decode", "-f", c.format, "--text=" + c.text});
    EXPECT_EQ(whole.status, 0) << c.format << " " << c.text << ": " << whole.err;
    EXPECT_EQ(whole.out, c.bytes) << c.format << " " << c.text;
    const RunResult trickled = RunTrickled({"decode", "-f", c.format}, c.text);
    EXPECT_EQ(trickled.status, 0) << c.format << " " << c.text << ": " << trickled.err;
    EXPECT_EQ(trickled.out, c.bytes) << c.format << " " << c.text;
  }
}

// The first marker of a hexadecimal text discards the bytes before it, also
// when it comes after the first 64 KiB of text; bytes cannot be taken back
// once written, so a marker after more than a megabyte of them is an error.
TEST_F(Cli, LateFirstHexMarkerDiscardsTheBytesBeforeIt) {
  std::string text;
  while (text.size() < 70000) text += "0123456789abcdef ";
  text += "\r\nx0102 0304";
  const RunResult trickled = RunTrickled({"decode", "-f", "hex"}, text);
  EXPECT_EQ(trickled.status, 0) << trickled.err;
  EXPECT_EQ(trickled.out, "\x01\x02\x03\x04");

  const std::string too_late = std::string(2 * 1024 * 1024 + 2, 'A') + "$01";
  const RunResult refused = Run({"decode", "-f", "hex"}, too_late);
  EXPECT_EQ(refused.status, 3);
  EXPECT_TRUE(refused.err.starts_with("vantrel-cli: the hexadecimal text's first prefix marker"))
      << refused.err;
}

// Text that is refused half-way ends the command with status 3 and the
// error's message, after the bytes of the text before it.
TEST_F(Cli, RefusedTextEndsWithStatus3AfterTheBytesBeforeIt) {
  const std::string plain = PatternBytes(300000);
  const struct {
    std::vector<std::string> args;
    std::string text;
    std::string message;
  } cases[] = {
      {{"decode", "-f", "base64", "--lenient"},
       BinaryToText(plain, sfBase64) + "!",
       "vantrel-cli: invalid MIME Base 64 text\n"},
      {{"decode", "-f", "base64"},
       BinaryToText(plain, sfBase64) + "\n!",
       "vantrel-cli: invalid Base64 text: \"!\" at line 2, column 1 (character 400002): not a "
       "Base64 character\n"},
      {{"decode", "-f", "hex"},
       "0x" + BinaryToText(plain, sfHex) + "G",
       "vantrel-cli: invalid Hexadecimal text\n"},
      {{"decode", "-f", "uu"},
       BinaryToText(plain, sfUU) + " ",
       "vantrel-cli: invalid UU Coding text\n"},
  };
  for (const auto& c : cases) {
    const RunResult result = Run(c.args, c.text);
    EXPECT_EQ(result.status, 3) << c.args[2];
    EXPECT_EQ(result.err, c.message) << c.args[2];
    EXPECT_FALSE(result.out.empty()) << c.args[2];
    EXPECT_TRUE(plain.starts_with(result.out)) << c.args[2];
  }
}

// Base64 input is what base64 -d reads unless --lenient asks for the
// library's forgiving decoding; the message names the first character that
// is wrong and what the text probably is.
TEST_F(Cli, Base64IsReadStrictlyUnlessLenient) {
  const struct {
    std::string text;
    std::string message;  // after "vantrel-cli: invalid Base64 text: "
  } refused[] = {
      {"YWJjZGV",
       "it ends inside a group of four characters (3 after the last whole group), so it is cut "
       "short or not Base64 (--lenient decodes the short group)"},
      {"YW-jZA==",
       "\"-\" at line 1, column 3 (character 3): this looks like base64url text, whose \"-\" and "
       "\"_\" stand for \"+\" and \"/\"; it is not this format"},
      {"YWJj\nZA_h",
       "\"_\" at line 2, column 3 (character 8): this looks like base64url text, whose \"-\" and "
       "\"_\" stand for \"+\" and \"/\"; it is not this format"},
      {"-----BEGIN PUBLIC KEY-----\nYWJj\n-----END PUBLIC KEY-----\n",
       "\"-\" at line 1, column 1 (character 1): this looks like an armour line (-----BEGIN "
       "...-----), which is not Base64; remove the armour lines"},
      {"QU JD",
       "\"J\" at line 1, column 4 (character 4): blanks are allowed only at the start or end of "
       "a line"},
      {"QQ=A",
       "\"A\" at line 1, column 4 (character 4): a group cannot go on after its padding \"=\""},
      {"Q===",
       "\"=\" at line 1, column 2 (character 2): \"=\" may only pad the third or fourth place "
       "of a group"},
      {"QUJD\rQUJD",
       "byte 0x0D at line 1, column 5 (character 5): a carriage return is allowed only before "
       "a line feed"},
  };
  for (const auto& c : refused) {
    const RunResult strict = Run({"decode", "-f", "base64"}, c.text);
    EXPECT_EQ(strict.status, 3) << c.text;
    EXPECT_EQ(strict.err, "vantrel-cli: invalid Base64 text: " + c.message + "\n") << c.text;
    const RunResult decrypted = Run({"decrypt", "-c", "Blowfish", "-k", "pw", "--text=" + c.text});
    EXPECT_EQ(decrypted.status, 3) << c.text;
    EXPECT_EQ(decrypted.err, strict.err) << c.text;

    const RunResult lenient = Run({"decode", "-f", "base64", "--lenient"}, c.text);
    EXPECT_EQ(lenient.status, 0) << c.text << lenient.err;
    EXPECT_EQ(lenient.out, TextToBinary(c.text, sfBase64)) << c.text;
  }
  EXPECT_EQ(Run({"decode", "-f", "base64", "--lenient", "--text", "YWJjZGV"}).out, "abcde");

  // Blanks around lines, blank lines, CR LF and no line end at all pass.
  const std::string accepted[] = {"", "\n", "  QUJD  \n\n\tQUJD\r\n", "QUJDQQ==", "QUI=QUJD\n"};
  for (const std::string& text : accepted) {
    const RunResult decoded = Run({"decode", "-f", "base64"}, text);
    EXPECT_EQ(decoded.status, 0) << text << decoded.err;
    EXPECT_EQ(decoded.out, TextToBinary(text, sfBase64)) << text;
  }
}

// ---------------------------------------------------------------------------
// Checksum lines

// Names with a blank, a backslash and a line end: our lines are md5sum's,
// and each program checks the other's.
TEST_P(CliDigest, ChecksumLinesAreThoseOfMd5sum) {
  const std::vector<std::string> names = {"a b.txt", "back\\slash.txt", "new\nline.txt",
                                          "plain.txt"};
  for (std::size_t i = 0; i < names.size(); ++i) Write(names[i], PatternBytes(100 + i, i + 1));
  struct Case {
    std::vector<std::string> ours;
    std::string tool;
    std::vector<std::string> tool_options;
  };
  const Case cases[] = {
      {{"digest"}, "md5sum", {}},
      {{"digest", "--tag"}, "md5sum", {"--tag"}},
      {{"digest", "-a", "SHA1", "--tag"}, "sha1sum", {"--tag"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> ours = c.ours, theirs = c.tool_options;
    ours.insert(ours.end(), names.begin(), names.end());
    theirs.insert(theirs.end(), names.begin(), names.end());
    const RunResult our_lines = Run(ours);
    const RunResult their_lines = RunTool(c.tool, theirs);
    EXPECT_EQ(our_lines.status, 0);
    EXPECT_EQ(our_lines.out, their_lines.out) << c.tool << " " << ours[1];

    Write("ours.sum", our_lines.out);
    Write("theirs.sum", their_lines.out);
    const RunResult their_check = RunTool(c.tool, {"-c", "ours.sum"});
    EXPECT_EQ(their_check.status, 0) << c.tool << their_check.err;
    std::vector<std::string> check = {"digest", "-c", "theirs.sum"};
    if (c.tool == "sha1sum") check.insert(check.end(), {"-a", "SHA1"});
    const RunResult our_check = Run(check);
    EXPECT_EQ(our_check.status, 0) << c.tool << our_check.err;
    EXPECT_EQ(our_check.out, their_check.out) << c.tool;
  }
}

// The lines of the warnings that both programs print, from "WARNING" on.
std::vector<std::string> Warnings(const std::string& err) {
  std::vector<std::string> warnings;
  for (const std::string& line : Lines(err)) {
    const std::size_t start = line.find("WARNING");
    if (start != std::string::npos) warnings.push_back(line.substr(start));
  }
  return warnings;
}

// A changed file, a missing one and a line in neither layout: the results,
// warnings and exit status of md5sum, with each of its check options.
TEST_P(CliDigest, CheckReportsLikeMd5sum) {
  Write("good.txt", "good");
  Write("bad.txt", "bad");
  Write("gone.txt", "gone");
  const std::string sums = RunTool("md5sum", {"good.txt", "bad.txt", "gone.txt"}).out;
  Write("sums.md5", sums + "no checksum here\n");
  Write("clean.md5", sums);
  Write("bad.txt", "changed");
  fs::remove(Path("gone.txt"));

  const std::vector<std::string> option_sets[] = {
      {}, {"--quiet"}, {"--status"}, {"--strict"}, {"--ignore-missing"}, {"--quiet", "--strict"},
  };
  for (const std::string list : {"sums.md5", "clean.md5"}) {
    for (const auto& options : option_sets) {
      std::vector<std::string> ours = {"digest", "-c", list}, theirs = {"-c", list};
      ours.insert(ours.end(), options.begin(), options.end());
      theirs.insert(theirs.end(), options.begin(), options.end());
      const RunResult our_check = Run(ours);
      const RunResult their_check = RunTool("md5sum", theirs);
      const std::string shown = list + (options.empty() ? "" : " " + options.front());
      EXPECT_EQ(our_check.status, their_check.status) << shown;
      EXPECT_EQ(our_check.out, their_check.out) << shown;
      EXPECT_EQ(Warnings(our_check.err), Warnings(their_check.err)) << shown;
    }
  }
  Write("good.md5", RunTool("md5sum", {"good.txt"}).out);
  const RunResult all_good = Run({"digest", "-c", "good.md5"});
  EXPECT_EQ(all_good.status, 0);
  EXPECT_EQ(all_good.out, "good.txt: OK\n");
  EXPECT_EQ(all_good.err, "");
  Write("nothing.md5", "no checksum here\n");
  EXPECT_EQ(Run({"digest", "-c", "nothing.md5"}).status, 1);
}

// One pass over each input gives a line per class: standard input, which can
// be read only once, shows it.
TEST_P(CliDigest, SeveralAlgorithmsInOnePass) {
  const std::string data = PatternBytes(10000);
  Write("data.bin", data);
  const RunResult file = Run({"digest", "-a", "MD5,SHA1", "data.bin"});
  EXPECT_EQ(file.status, 0);
  EXPECT_EQ(file.out, RunTool("md5sum", {"data.bin"}).out + RunTool("sha1sum", {"data.bin"}).out);

  const RunResult piped = RunPiped({"digest", "--tag", "-a", "MD5,SHA1,MD4"}, data);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(
      piped.out,
      "MD5 (-) = " + HashClassOf<THash_MD5>().DigestOfString(data, nullptr, sfHexLower) +
          "\nSHA1 (-) = " + HashClassOf<THash_SHA1>().DigestOfString(data, nullptr, sfHexLower) +
          "\nMD4 (-) = " + HashClassOf<THash_MD4>().DigestOfString(data, nullptr, sfHexLower) +
          "\n");

  // Tagged lines name their class, so one list checks all of them.
  Write("both.sum", Run({"digest", "--tag", "-a", "MD5,SHA1", "data.bin"}).out);
  const RunResult check = Run({"digest", "-c", "both.sum"});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_EQ(check.out, "data.bin: OK\ndata.bin: OK\n");
}

// XOR-32 pairs its bytes anew in every piece it absorbs, so its digest
// depends on the cut: every road through digest (one file, several files on
// workers, several classes in one pass, standard input) cuts as the class's
// own digest of a file does.
TEST_P(CliDigest, XorThirtyTwoIsCutAsTheClassCutsAFile) {
  const std::string data = PatternBytes(3 * 65536 + 4097);  // odd, past the blocks of each road
  Write("a.bin", data);
  Write("b.bin", data);
  TMemoryStream file;
  file.WriteString(data);
  const std::string digest =
      HashClassOf<THash_XOR32>().DigestOfStream(file, -1, nullptr, sfHexLower);
  ASSERT_NE(digest, HashClassOf<THash_XOR32>().DigestOfString(data, nullptr, sfHexLower));
  EXPECT_EQ(Run({"digest", "-a", "XOR32", "a.bin"}).out, digest + "  a.bin\n");
  EXPECT_EQ(Run({"digest", "-a", "XOR32", "a.bin", "b.bin"}).out,
            digest + "  a.bin\n" + digest + "  b.bin\n");
  EXPECT_EQ(Run({"digest", "-a", "XOR32,MD5", "a.bin"}).out.substr(0, digest.size()), digest);
  EXPECT_EQ(RunPiped({"digest", "-a", "MD5,XOR32"}, data).out.substr(36, digest.size()), digest);
  EXPECT_EQ(RunPiped({"digest", "-a", "XOR32"}, data).out, digest + "  -\n");
}

TEST_P(CliDigest, RecursiveDigestsEveryFileBelowInSortedOrder) {
  fs::create_directories(Path("tree/a/deep"));
  Write("tree/b.txt", "b");
  Write("tree/B.txt", "B");
  Write("tree/a/z.txt", "z");
  Write("tree/a/deep/c.txt", "c");
  const RunResult result = Run({"digest", "-r", "tree"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(
      result.out,
      RunTool("md5sum", {"tree/B.txt", "tree/a/deep/c.txt", "tree/a/z.txt", "tree/b.txt"}).out);
  const RunResult folder = Run({"digest", "tree"});
  EXPECT_EQ(folder.status, 3);
  EXPECT_EQ(folder.err, "vantrel-cli: Cannot open file tree: Is a directory\n");
}

// ---------------------------------------------------------------------------
// Conventions

TEST_F(Cli, SecretsFromFilesStandardInputAndLiterally) {
  Write("pw.txt", "secret\nnot this line\n");
  auto keyed = [](std::string_view password) {
    Owned<TMAC> mac = MakeOwned<TMAC>(password);
    return HashClassOf<THash_MD5>().DigestOfString("abc", mac.get(), sfHexLower) + "\n";
  };
  EXPECT_EQ(Run({"digest", "-p", "@pw.txt", "--text", "abc"}).out, keyed("secret"));
  EXPECT_EQ(Run({"digest", "-p", "@-", "--text", "abc"}, "secret\n").out, keyed("secret"));
  EXPECT_EQ(Run({"digest", "-p", "@@pw.txt", "--text", "abc"}).out, keyed("@pw.txt"));
  // The first line of standard input is the pass phrase, the rest the data.
  const RunResult from_input =
      Run({"encrypt", "-c", "Blowfish", "-k", "@-"}, "TopAsh\n" + std::string(kWindowPlain));
  EXPECT_EQ(from_input.status, 0);
  EXPECT_EQ(from_input.out, std::string(kWindowCipher) + "\n");
}

TEST_F(Cli, NamesOfFormatsAndListsInAnyLetterCase) {
  for (const std::string name : {"TStringFormat_MIME64", "tstringformat_mime64", "MIME64",
                                 "MIME Base 64", "mime base 64", "BASE64", "4196"}) {
    const RunResult result = Run({"encode", "-f", name, "--text", "abc"});
    EXPECT_EQ(result.status, 0) << name;
    EXPECT_EQ(result.out, "YWJj\n") << name;
  }
  EXPECT_EQ(Run({"digest", "-f", "Hexadecimal", "--text", "abc"}).out,
            "900150983CD24FB0D6963F7D28E17F72\n");
  const RunResult upper = Run({"list", "HASHES"});
  EXPECT_EQ(upper.status, 0);
  EXPECT_EQ(upper.out, Run({"list", "hashes"}).out);
}

// ---------------------------------------------------------------------------
// Progress

TEST_F(Cli, NoProgressWhenStandardErrorIsNoTerminal) {
  Write("big.bin", PatternBytes((1 << 20) + 4096));
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"digest", "big.bin"},
           {"encrypt", "-c", "Blowfish", "-k", "pw", "big.bin", "-o", "big.enc"},
           {"decrypt", "-c", "Blowfish", "-k", "pw", "big.enc", "-o", "big.dec"}}) {
    const RunResult result = Run(args);
    EXPECT_EQ(result.status, 0) << args.front();
    EXPECT_EQ(result.err, "") << args.front();
  }
  EXPECT_EQ(Read("big.dec"), Read("big.bin"));
}

// With standard error on a terminal, a large file draws a bar that reaches
// 100% and is blanked out again; a small one draws nothing.
TEST_F(Cli, ProgressBarOnATerminalForLargeFiles) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    if (master >= 0) ::close(master);
    GTEST_SKIP() << "no pseudo terminal";
  }
  const std::string terminal = ::ptsname(master);
  // Held open here too, so that the terminal stays up between the runs.
  const int slave = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  Write("big.bin", PatternBytes((1 << 20) + 1));
  Write("small.bin", PatternBytes(1 << 20));

  auto stderr_on_terminal = [&](const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, terminal.c_str(), O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, Path("").c_str());
    std::vector<std::string> words = {VANTREL_CLI, "digest"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string& program = words.front();
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Read while the program runs, so that it never waits for the terminal,
    // and after it has ended until the terminal has passed everything on.
    std::string drawn;
    int status = 0;
    bool exited = false;
    for (;;) {
      pollfd ready = {master, POLLIN, 0};
      if (::poll(&ready, 1, exited ? 200 : 20) > 0 && (ready.revents & POLLIN) != 0) {
        char buffer[4096];
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got > 0) {
          drawn.append(buffer, static_cast<std::size_t>(got));
          continue;
        }
      }
      if (exited) break;
      exited = ::waitpid(pid, &status, WNOHANG) == pid;
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    return drawn;
  };

  // Files hashed side by side share one bar that sums their bytes: it is
  // drawn when the sum is more than the size of a large file.
  Write("big2.bin", PatternBytes((1 << 20) + 2));
  Write("tiny.bin", "t");
  Write("half.bin", PatternBytes(1 << 19));
  const std::pair<std::vector<std::string>, std::string> bars[] = {
      {{"big.bin"}, "big.bin ["},
      {{"-j", "2", "big.bin", "small.bin", "big2.bin"}, "3 files ["},
      {{"-j", "2", "small.bin", "tiny.bin"}, "2 files ["},
  };
  for (const auto& [args, label] : bars) {
    const std::string drawn = stderr_on_terminal(args);
    EXPECT_NE(drawn.find(label), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("100%"), std::string::npos);
    const std::size_t last_bar = drawn.rfind("100%");
    EXPECT_EQ(drawn.find_first_not_of(" \r", last_bar + 4), std::string::npos) << drawn;
    EXPECT_TRUE(drawn.ends_with('\r'));
  }
  EXPECT_EQ(stderr_on_terminal({"small.bin"}), "");
  EXPECT_EQ(stderr_on_terminal({"-j", "2", "half.bin", "half.bin"}), "");
  ::close(slave);
  ::close(master);
}

// ---------------------------------------------------------------------------
// Options

// "-k=VALUE" is VALUE, as "--key=VALUE" is: a value that begins with "-" is
// written either way, and both directions agree.
TEST_F(Cli, ShortOptionsTakeTheValueAfterTheEqualsSign) {
  const std::string plain = "short options";
  auto encrypt = [&](const std::string& key) {
    return Run({"encrypt", "-c", "Blowfish", key, "--text", plain});
  };
  const RunResult attached = encrypt("-k-secret");
  ASSERT_EQ(attached.status, 0);
  for (const std::string key : {"-k=-secret", "--key=-secret"}) {
    EXPECT_EQ(encrypt(key).out, attached.out) << key;
  }
  EXPECT_NE(encrypt("--key==-secret").out, attached.out);
  EXPECT_EQ(encrypt("-k==-secret").out, encrypt("--key==-secret").out);
  for (const auto& [encrypting, decrypting] :
       {std::pair<std::string, std::string>{"-k=-secret", "--key=-secret"},
        {"--key=-secret", "-k=-secret"}}) {
    const RunResult back =
        Run({"decrypt", "-c", "Blowfish", decrypting, "--text", encrypt(encrypting).out});
    EXPECT_EQ(back.status, 0);
    EXPECT_EQ(back.out, plain) << encrypting << " then " << decrypting;
  }
  EXPECT_EQ(Run({"digest", "-p=-pw", "--text", "abc"}).out,
            Run({"digest", "--password=-pw", "--text", "abc"}).out);
  EXPECT_EQ(Run({"encode", "-f=hex", "--text", "abc"}).out, "616263\n");
  EXPECT_EQ(Run({"encrypt", "-c", "Blowfish", "-k=", "--text", "abc"}).status, 2);

  // The message names forms that work.
  const RunResult missing = Run({"encrypt", "-c", "Blowfish", "-k", "-secret", "--text", "a"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("--key=VALUE"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("-kVALUE"), std::string::npos) << missing.err;
}

// After "--" every word is an input, also one that begins with "-".
TEST_F(Cli, DoubleDashEndsTheOptionsOfEveryCommand) {
  Write("-a.txt", "abc");
  const std::string md5 = "900150983cd24fb0d6963f7d28e17f72";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::string cipher = Run({"encrypt", "-c", "Blowfish", "-k", "pw", "--text", "abc"}).out;
  const Case cases[] = {
      {{"digest", "--", "-a.txt"}, md5 + "  -a.txt\n"},
      {{"compare", "--", "-a.txt", "-a.txt"},
       "kAFQmDzST7DWlj99KOF/cg==\nkAFQmDzST7DWlj99KOF/cg==\nTrue\n"},
      {{"encode", "-f", "hex", "--", "-a.txt"}, "616263\n"},
      {{"decode", "-f", "copy", "--", "-a.txt"}, "abc"},
      {{"encrypt", "-c", "Blowfish", "-k", "pw", "--", "-a.txt"}, cipher},
  };
  for (const Case& c : cases) {
    const RunResult result = Run(c.args);
    EXPECT_EQ(result.status, 0) << c.args.front() << ": " << result.err;
    EXPECT_EQ(result.out, c.out) << c.args.front();
  }
  Write("-c.b64", cipher);
  EXPECT_EQ(Run({"decrypt", "-c", "Blowfish", "-k", "pw", "--", "-c.b64"}).out, "abc");
}

// Small refusals: no digit dropped, no unregistered format code, no help
// lost on a full disk.
TEST_F(Cli, MalformedValuesAreUsageErrors) {
  const std::vector<std::string> refused[] = {
      {"digest", "--hex", "616"},
      {"digest", "--hex", "61 6"},
      {"digest", "--hex", "61zz"},
      {"encode", "-f", "hex", "--hex", "abc"},
      {"encrypt", "-c", "Blowfish", "-k", "pw", "--hex", "0"},
      {"encode", "-f", "12345", "--text", "a"},
      {"digest", "-f", "17", "--text", "a"},
      {"digest", "-j", "0", "--text", "a"},
      {"digest", "-j=", "--text", "a"},
      {"digest", "-j", "x", "--text", "a"},
      {"digest", "-j", "2x", "--text", "a"},
      {"digest", "-j=-1", "--text", "a"},
      {"digest", "--jobs", "1025", "--text", "a"},
  };
  for (const auto& args : refused) {
    const RunResult result = Run(args);
    EXPECT_EQ(result.status, 2) << args[1] << " " << args.back();
    EXPECT_EQ(result.out, "") << args[1] << " " << args.back();
  }
  EXPECT_EQ(Run({"digest", "--hex", "61 62\t63"}).out, "900150983cd24fb0d6963f7d28e17f72\n");
}

TEST_F(Cli, HelpIntoAFullDiskFails) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"digest", "--help"}, {"--version"}}) {
    const RunResult result = Finish(Start(VANTREL_CLI, args, StartOptions().StdoutTo("/dev/full")));
    EXPECT_NE(result.status, 0) << args.front();
    EXPECT_NE(result.err, "") << args.front();
  }
}

// ---------------------------------------------------------------------------
// Output files

// The temporary files of OUTFILE in the working folder.
std::vector<std::string> TemporaryFiles(const fs::path& folder, const std::string& outfile) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("." + outfile + ".") && name.ends_with(".tmp")) names.push_back(name);
  }
  return names;
}

// A signal halfway leaves neither the temporary file (plain text after a
// decrypt) nor a changed OUTFILE behind, and still ends the process by the
// signal. The temporary file is readable by its owner only while it is
// written; the result gets the permission bits of the file it replaces.
TEST_F(Cli, SignalsRemoveTheTemporaryFile) {
  const std::string plain = PatternBytes(100000);
  const std::string cipher =
      Run({"encrypt", "-c", "Blowfish", "-k", "pw", "-f", "copy"}, plain).out;
  Write("out.bin", "old");
  fs::permissions(Path("out.bin"), fs::perms(0640));
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    // Standard input stays open: the run waits for more in the middle of its work.
    Running running =
        Start(VANTREL_CLI, {"decrypt", "-c", "Blowfish", "-k", "pw", "-f", "copy", "-o", "out.bin"},
              StartOptions().Input(std::string_view(cipher).substr(0, 8192)).KeepInput());
    std::vector<std::string> temporary;
    for (int tries = 0; tries < 1000 && temporary.empty(); ++tries) {
      ::usleep(10000);
      temporary = TemporaryFiles(Path(""), "out.bin");
    }
    ASSERT_EQ(temporary.size(), 1u) << signal_number;
    EXPECT_EQ(fs::status(Path(temporary.front())).permissions() & fs::perms::all, fs::perms(0600));
    ::kill(running.pid, signal_number);
    const RunResult result = Finish(running);
    EXPECT_EQ(result.signal, signal_number);
    EXPECT_EQ(TemporaryFiles(Path(""), "out.bin"), std::vector<std::string>{}) << signal_number;
    EXPECT_EQ(Read("out.bin"), "old") << signal_number;
  }
  // A whole run replaces the file and keeps its permission bits; a new file
  // gets those of any new file.
  EXPECT_EQ(
      Run({"decrypt", "-c", "Blowfish", "-k", "pw", "-f", "copy", "-o", "out.bin"}, cipher).status,
      0);
  EXPECT_TRUE(Read("out.bin") == plain);
  EXPECT_EQ(fs::status(Path("out.bin")).permissions() & fs::perms::all, fs::perms(0640));
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(Run({"encode", "-f", "hex", "--text", "a", "-o", "new.txt"}).status, 0);
  EXPECT_EQ(fs::status(Path("new.txt")).permissions() & fs::perms::all, fs::perms(0666 & ~mask));
}

// Every road writes a regular OUTFILE all or nothing, so the old file stays
// readable as the input until the end; other destinations are written
// directly.
TEST_F(Cli, EveryOutfileIsAllOrNothing) {
  const std::vector<std::string> key = {"-c", "Blowfish", "-k", "pw"};
  auto with_key = [&](std::vector<std::string> args, std::string_view input = {}) {
    args.insert(args.begin() + 1, key.begin(), key.end());
    return Run(args, input);
  };
  // A failure keeps the old file, on every road.
  Write("keep.bin", "keep");
  const std::vector<std::string> failing[] = {
      {"decrypt", "--text", "!!!", "-o", "keep.bin"},
      {"decrypt", "-f", "hex", "--text", "zz", "-o", "keep.bin"},
      {"decode", "-f", "base64", "--text", "!!!", "-o", "keep.bin"},
  };
  for (const auto& args : failing) {
    const RunResult result = args[0] == "decode" ? Run(args) : with_key(args);
    EXPECT_EQ(result.status, 3) << args[0] << " " << args[2];
    EXPECT_EQ(Read("keep.bin"), "keep") << args[0] << " " << args[2];
    EXPECT_EQ(TemporaryFiles(Path(""), "keep.bin"), std::vector<std::string>{});
  }

  // OUTFILE is also standard input: the result is that of the old contents.
  const std::string plain = PatternBytes(20000);
  for (const std::string format : {"copy", "base64", "hex"}) {
    Write("s.bin", plain);
    const std::string expected = with_key({"encrypt", "-f", format}, plain).out;
    EXPECT_EQ(with_key({"encrypt", "-f", format, "-o", "s.bin"}, plain).status, 0);
    Write("s.bin", plain);
    const RunResult result = with_key({"encrypt", "-f", format, "-o", "s.bin"}, Read("s.bin"));
    EXPECT_EQ(result.status, 0) << format;
    EXPECT_TRUE(Read("s.bin") == expected) << format;
  }
  Write("e.txt", "abc");
  EXPECT_EQ(Finish(Start(VANTREL_CLI, {"encode", "-f", "hex", "-o", "e.txt", "-"},
                         StartOptions().Input("abc")))
                .status,
            0);
  EXPECT_EQ(Read("e.txt"), "616263\n");

  // Destinations that are no regular files are written as they are.
  Write("plain.bin", plain);
  for (const std::vector<std::string>& args : {
           std::vector<std::string>{"encrypt", "plain.bin"},
           {"encrypt", "-f", "hex", "plain.bin"},
           {"encrypt", "-m", "cbcmac", "plain.bin"},
           {"encrypt", "-f", "copy", "plain.bin"},
       }) {
    std::vector<std::string> full = args;
    full.insert(full.begin() + 1, key.begin(), key.end());
    const std::string expected = Run(full).out;
    full.insert(full.end(), {"-o", "/dev/null"});
    const RunResult to_null = Run(full);
    EXPECT_EQ(to_null.status, 0) << args[1] << ": " << to_null.err;
    full.back() = "/dev/stdout";
    const RunResult to_pipe = Finish(Start(VANTREL_CLI, full, StartOptions().StdoutPiped()));
    EXPECT_EQ(to_pipe.status, 0) << args[1] << ": " << to_pipe.err;
    EXPECT_TRUE(to_pipe.out == expected) << args[1];
  }
  EXPECT_EQ(
      Finish(Start(VANTREL_CLI, {"decode", "-f", "hex", "--text", "6162", "-o", "/dev/stdout"},
                   StartOptions().StdoutPiped()))
          .out,
      "ab");

  // A FIFO as input and OUTFILE would read what it writes.
  ASSERT_EQ(::mkfifo(Path("ff").c_str(), 0600), 0);
  for (const std::string format : {"copy", "base64"}) {
    const RunResult fifo =
        Finish(Start(VANTREL_CLI,
                     {"encrypt", "-c", "Blowfish", "-k", "pw", "-f", format, "ff", "-o", "ff"}, {}),
               20);
    EXPECT_EQ(fifo.status, 2) << format;
    EXPECT_NE(fifo.err.find("ff"), std::string::npos) << fifo.err;
  }
}

TEST_F(Cli, FileErrorsSayWhatStandsInTheWay) {
  // Another run processing the file in place holds it.
  Write("locked.bin", "locked");
  const int held = ::open(Path("locked.bin").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const RunResult locked = Run(
      {"encrypt", "-c", "Blowfish", "-k", "pw", "-f", "copy", "locked.bin", "-o", "locked.bin"});
  ::close(held);
  EXPECT_EQ(locked.status, 3);
  EXPECT_NE(locked.err.find("another run holds the file"), std::string::npos) << locked.err;
  EXPECT_EQ(Read("locked.bin"), "locked");

  if (::geteuid() == 0) GTEST_SKIP() << "every folder is writable for root";
  fs::create_directory(Path("closed"));
  Write("closed/old.txt", "old");
  fs::permissions(Path("closed"), fs::perms(0555));
  for (const std::string name : {"closed/new.txt", "closed/old.txt"}) {
    const RunResult result = Run({"encode", "-f", "hex", "--text", "a", "-o", name});
    EXPECT_EQ(result.status, 3) << name;
    EXPECT_NE(result.err.find("the folder closed cannot be written"), std::string::npos)
        << result.err;
  }
  fs::permissions(Path("closed"), fs::perms(0755));
  EXPECT_EQ(Read("closed/old.txt"), "old");
}

// ---------------------------------------------------------------------------
// Names

// The words in "_vantrel_cli_NAME='...'" of the generated completion.
std::vector<std::string> CompletionWords(const std::string& completion, const std::string& name) {
  const std::string start = "_vantrel_cli_" + name + "='";
  const std::size_t begin = completion.find(start);
  if (begin == std::string::npos) return {};
  const std::size_t first = begin + start.size();
  std::istringstream words(completion.substr(first, completion.find('\'', first) - first));
  return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
}

// Every name that the CLI writes for a class (list, --tag, the completion,
// messages) is taken by every option that takes a name, for every class of
// both registries.
TEST_F(Cli, EveryNameTheCliWritesIsAccepted) {
  Write("a.txt", "abc");
  const std::string completion = ReadFile(VANTREL_CLI_COMPLETION);
  ASSERT_FALSE(completion.empty());

  const RunResult hash_list = Run({"list", "hashes"});
  const std::vector<std::string> completed_hashes = CompletionWords(completion, "hashes");
  for (std::size_t i = 0; i < HashRegistry().Count(); ++i) {
    const THashClass* cls = HashRegistry().ClassAt(i);
    const std::string expected = cls->DigestOfString("abc", nullptr, sfHexLower) + "\n";
    const std::string tagged =
        Run({"digest", "--tag", "-a", std::string(cls->ClassName()), "a.txt"}).out;
    std::vector<std::string> names = {
        std::string(cls->ClassName()), HashRegistry().AlgorithmName(cls),
        tagged.substr(0, tagged.find(' ')),
        Lines(hash_list.out).at(i).substr(0, Lines(hash_list.out).at(i).find('\t'))};
    names.push_back(completed_hashes.at(i));
    for (const std::string& name : names) {
      EXPECT_EQ(Run({"digest", "-a", name, "--text", "abc"}).out, expected) << name;
      EXPECT_EQ(
          Run({"encrypt", "-c", "Blowfish", "-k", "pw", "--hash", name, "--text", "a"}).status, 0)
          << name;
    }
    // The tagged line is checked, by a list of its own and among the others.
    Write("tagged.sum", tagged);
    const RunResult check = Run({"digest", "-c", "tagged.sum"});
    EXPECT_EQ(check.status, 0) << tagged << check.err;
    EXPECT_EQ(check.out, "a.txt: OK\n") << tagged;
  }

  const RunResult cipher_list = Run({"list", "ciphers"});
  const std::vector<std::string> completed_ciphers = CompletionWords(completion, "ciphers");
  for (std::size_t i = 0; i < CipherRegistry().Count(); ++i) {
    const TCipherClass* cls = CipherRegistry().ClassAt(i);
    const std::vector<std::string> columns = [&] {
      std::vector<std::string> fields;
      std::istringstream line(Lines(cipher_list.out).at(i));
      for (std::string field; std::getline(line, field, '\t');) fields.push_back(field);
      return fields;
    }();
    const std::string expected =
        Run({"encrypt", "-c", std::string(cls->ClassName()), "-k", "pw", "--text", "abc"}).out;
    ASSERT_FALSE(expected.empty()) << cls->ClassName();
    for (const std::string& name : {columns.at(0), columns.at(1), completed_ciphers.at(i),
                                    CipherRegistry().AlgorithmName(cls)}) {
      const RunResult result = Run({"encrypt", "-c", name, "-k", "pw", "--text", "abc"});
      EXPECT_EQ(result.status, 0) << name << ": " << result.err;
      EXPECT_EQ(result.out, expected) << name;
    }
  }
}

// ---------------------------------------------------------------------------
// digest -r and -c

// What cannot be read is reported and the walk goes on; a FIFO is never
// opened (it would wait for a writer for ever).
TEST_P(CliDigest, RecursiveDigestWalksOnPastWhatItCannotRead) {
  fs::create_directories(Path("tree/sub"));
  Write("tree/a.txt", "a");
  Write("tree/sub/b.txt", "b");
  fs::create_symlink("a.txt", Path("tree/link.txt"));
  fs::create_symlink("nowhere", Path("tree/dangling"));
  fs::create_directory_symlink("sub", Path("tree/sublink"));
  ASSERT_EQ(::mkfifo(Path("tree/fifo").c_str(), 0600), 0);
  const bool root = ::geteuid() == 0;
  if (!root) {
    fs::create_directory(Path("tree/closed"));
    Write("tree/closed/c.txt", "c");
    fs::permissions(Path("tree/closed"), fs::perms::none);
  }
  const RunResult result = Finish(Start(VANTREL_CLI, {"digest", "-r", "tree"}, {}), 20);
  if (!root) fs::permissions(Path("tree/closed"), fs::perms(0755));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, RunTool("md5sum", {"tree/a.txt", "tree/link.txt", "tree/sub/b.txt"}).out);
  EXPECT_NE(result.err.find("vantrel-cli: tree/dangling: No such file or directory\n"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("tree/fifo: not a regular file, skipped"), std::string::npos);
  EXPECT_NE(result.err.find("tree/sublink: not a regular file, skipped"), std::string::npos);
  if (!root) {
    EXPECT_NE(result.err.find("vantrel-cli: tree/closed: Permission denied\n"), std::string::npos)
        << result.err;
  }
  // Only notes, no error: status 0.
  fs::remove(Path("tree/dangling"));
  EXPECT_EQ(Finish(Start(VANTREL_CLI, {"digest", "-r", "tree"}, {}), 20).status, root ? 0 : 1);
}

// Each list, as md5sum 9.1 reads it: the same results, warnings and status.
TEST_P(CliDigest, CheckReadsListsAsMd5sumDoes) {
  Write("a.txt", "abc");
  const std::string d = "900150983cd24fb0d6963f7d28e17f72";
  std::string upper = d;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string lists[] = {
      d + "  a.txt\r\n",
      "MD5(a.txt)= " + d + "\n",
      "MD5 (a.txt) = " + d + "\n",
      "MD5(a.txt)=" + d + "\n",
      " " + d + "  a.txt\n",
      "\t" + d + "  a.txt\n",
      d + "\ta.txt\n",
      d + "\t a.txt\n",
      d + " a.txt\n",
      d + " *a.txt\n",
      upper + "  a.txt\n",
      "\n" + d + "  a.txt\n\n",
      "  \n" + d + "  a.txt\n",
      d + "0  a.txt\n",
      d.substr(1) + "  a.txt\n",
      d.substr(0, 31) + "g  a.txt\n",
      d + "  a.txt\n" + d.substr(0, 31) + "g  b.txt\n",
      PatternBytes(5000, 7),
  };
  for (const std::string& list : lists) {
    Write("list", list);
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--strict"}}) {
      std::vector<std::string> ours = {"digest", "-c", "list"}, theirs = {"-c", "list"};
      ours.insert(ours.end(), options.begin(), options.end());
      theirs.insert(theirs.end(), options.begin(), options.end());
      const RunResult our_check = Finish(Start(VANTREL_CLI, ours, {}), 20);
      const RunResult their_check = RunTool("md5sum", theirs);
      const std::string shown =
          BinaryToText(list.substr(0, 48), sfHex) + " " + (options.empty() ? "" : options.front());
      EXPECT_EQ(our_check.status, their_check.status) << shown;
      EXPECT_EQ(our_check.out, their_check.out) << shown;
      EXPECT_EQ(Warnings(our_check.err), Warnings(their_check.err)) << shown;
      EXPECT_EQ(our_check.err.find("no properly formatted") == std::string::npos,
                their_check.err.find("no properly formatted") == std::string::npos)
          << shown;
    }
  }

  // --ignore-missing skips a link that leads nowhere; --status still names
  // what could not be opened.
  fs::create_symlink("nowhere", Path("dangling"));
  Write("links.md5", d + "  dangling\n" + d + "  a.txt\n");
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--ignore-missing"}, {"--status"}}) {
    std::vector<std::string> ours = {"digest", "-c", "links.md5"}, theirs = {"-c", "links.md5"};
    ours.insert(ours.end(), options.begin(), options.end());
    theirs.insert(theirs.end(), options.begin(), options.end());
    const RunResult our_check = Run(ours);
    const RunResult their_check = RunTool("md5sum", theirs);
    EXPECT_EQ(our_check.status, their_check.status) << options.front();
    EXPECT_EQ(our_check.out, their_check.out) << options.front();
    EXPECT_EQ(our_check.err.find("dangling") == std::string::npos,
              their_check.err.find("dangling") == std::string::npos)
        << options.front() << ": " << our_check.err;
  }
}

// ---------------------------------------------------------------------------
// digest on several workers: the lines, warnings and exit status of one job

// Lines of md5sum's layout for the files, computed by the library.
std::string Md5Lines(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string lines;
  for (const auto& [name, bytes] : files) {
    lines +=
        HashClassOf<THash_MD5>().DigestOfString(bytes, nullptr, sfHexLower) + "  " + name + "\n";
  }
  return lines;
}

// A big first file holds the lines after it back, and empty files, small
// ones and the lengths around MD5's block and padding edges (more files than
// there are vector lanes, so that lanes take new files as theirs end) come
// in the order named, with the digests of one stream each.
TEST_P(CliDigest, ManyFilesOfEveryLengthInTheOrderNamed) {
  std::vector<std::pair<std::string, std::string>> files;
  files.emplace_back("big.bin", PatternBytes(3 << 20, 99));
  const std::size_t lengths[] = {0,   1,   55,  56,   63,    64,    65,
                                 127, 128, 129, 4095, 65536, 65537, 200003};
  for (int round = 0; round < 3; ++round) {
    for (const std::size_t length : lengths) {
      files.emplace_back("f" + std::to_string(files.size()) + ".bin",
                         PatternBytes(length, static_cast<unsigned>(files.size())));
    }
  }
  std::vector<std::string> args = {"digest"};
  for (const auto& [name, bytes] : files) {
    Write(name, bytes);
    args.push_back(name);
  }
  const RunResult md5 = Run(args);
  EXPECT_EQ(md5.status, 0);
  EXPECT_EQ(md5.out, Md5Lines(files));
  EXPECT_EQ(md5.err, "");

  // Keyed by a password, every lane starts from the keyed state.
  args.insert(args.begin() + 1, {"-p", "secret"});
  Owned<TMAC> mac = MakeOwned<TMAC>("secret");
  std::string keyed;
  for (const auto& [name, bytes] : files) {
    keyed +=
        HashClassOf<THash_MD5>().DigestOfString(bytes, mac.get(), sfHexLower) + "  " + name + "\n";
  }
  EXPECT_EQ(Run(args).out, keyed);
}

// What cannot be read is reported in its place, between the lines of the
// files before and after it, with the status of one job.
TEST_P(CliDigest, FailuresInTheMiddleAreReportedInTheirPlace) {
  Write("a.txt", PatternBytes(300000, 1));
  Write("b.txt", "b");
  Write("c.txt", "");
  Write("closed.txt", "closed");
  fs::create_directory(Path("folder"));
  const bool root = ::geteuid() == 0;
  fs::permissions(Path("closed.txt"), fs::perms::none);
  const RunResult result =
      Run({"digest", "a.txt", "nosuch", "b.txt", "folder", "closed.txt", "c.txt", "nosuch"});
  fs::permissions(Path("closed.txt"), fs::perms(0644));
  EXPECT_EQ(result.status, 3);
  const std::string missing = "vantrel-cli: Cannot open file nosuch: No such file or directory\n";
  EXPECT_EQ(result.err, missing + "vantrel-cli: Cannot open file folder: Is a directory\n" +
                            (root ? ""
                                  : "vantrel-cli: Cannot open file closed.txt: Permission "
                                    "denied\n") +
                            missing);
  const RunResult lines = Run({"digest", "a.txt", "b.txt"});
  EXPECT_EQ(result.out, lines.out + (root ? Run({"digest", "closed.txt"}).out : "") +
                            Run({"digest", "c.txt"}).out);
}

// Four classes over several inputs, standard input among them: one line per
// class and input, in the order of the inputs, standard input read once.
TEST_P(CliDigest, SeveralClassesOverSeveralInputs) {
  const std::string one = PatternBytes(700001, 3), two = PatternBytes(64, 4),
                    piped = PatternBytes(30000, 5);
  Write("one.bin", one);
  Write("two.bin", two);
  const RunResult result = RunPiped(
      {"digest", "--tag", "-a", "MD5,SHA1,RIPEMD160,Tiger", "one.bin", "-", "two.bin", "-"}, piped);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  std::string expected;
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"one.bin", one}, {"-", piped}, {"two.bin", two}, {"-", ""}}) {
    for (const THashClass* hash : {&HashClassOf<THash_MD5>(), &HashClassOf<THash_SHA1>(),
                                   &HashClassOf<THash_RipeMD160>(), &HashClassOf<THash_Tiger>()}) {
      expected += ShortClassName(hash) + " (" + name +
                  ") = " + hash->DigestOfString(bytes, nullptr, sfHexLower) + "\n";
    }
  }
  EXPECT_EQ(result.out, expected);
}

// A FIFO among the files is read once, in its place.
TEST_P(CliDigest, AFifoAmongFilesIsReadOnceInItsPlace) {
  Write("a.txt", PatternBytes(100000, 6));
  Write("b.txt", "b");
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  const std::string through_fifo = PatternBytes(50000, 7);
  std::thread writer([&] {
    std::ofstream fifo(Path("fifo"), std::ios::binary);
    fifo.write(through_fifo.data(), static_cast<std::streamsize>(through_fifo.size()));
  });
  const RunResult result = Finish(Start(VANTREL_CLI, {"digest", "a.txt", "fifo", "b.txt"}, {}), 20);
  writer.join();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            Md5Lines({{"a.txt", PatternBytes(100000, 6)}, {"fifo", through_fifo}, {"b.txt", "b"}}));
}

// A folder tree with files of many sizes, -r beside named files: md5sum's
// lines over the same files in the same order.
TEST_P(CliDigest, RecursiveTreesBesideFiles) {
  fs::create_directories(Path("tree/a/b/c"));
  fs::create_directories(Path("tree/d"));
  std::vector<std::string> names = {"tree/a/b/c/deep.bin", "tree/a/b/mid.bin", "tree/a/one.bin",
                                    "tree/d/empty.bin", "tree/top.bin"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    Write(names[i], PatternBytes(i == 3 ? 0 : 1000 * i * i * i + 7, static_cast<unsigned>(i)));
  }
  Write("single.bin", PatternBytes(12345));
  const RunResult result = Run({"digest", "-r", "single.bin", "tree", "single.bin"});
  EXPECT_EQ(result.status, 0);
  names.insert(names.begin(), "single.bin");
  names.push_back("single.bin");
  EXPECT_EQ(result.out, RunTool("md5sum", names).out);
}

// A long list with changed, missing and unreadable files among good ones,
// and a listed "-": md5sum's results, warnings and status.
TEST_P(CliDigest, CheckListsWithFailuresAmongManyFiles) {
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    names.push_back("f" + std::to_string(i));
    Write(names.back(), PatternBytes(static_cast<std::size_t>(i * 977), static_cast<unsigned>(i)));
  }
  Write("list.md5", RunTool("md5sum", names).out);
  Write("f7", "changed");
  Write("f30", "changed too");
  fs::remove(Path("f12"));
  fs::create_directory(Path("f12"));
  fs::remove(Path("f25"));
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, {"--quiet"}, {"--ignore-missing"}}) {
    std::vector<std::string> ours = {"digest", "-c", "list.md5"}, theirs = {"-c", "list.md5"};
    ours.insert(ours.end(), options.begin(), options.end());
    theirs.insert(theirs.end(), options.begin(), options.end());
    const RunResult our_check = Run(ours);
    const RunResult their_check = RunTool("md5sum", theirs);
    const std::string shown = options.empty() ? "" : options.front();
    EXPECT_EQ(our_check.status, their_check.status) << shown;
    EXPECT_EQ(our_check.out, their_check.out) << shown;
    EXPECT_EQ(Warnings(our_check.err), Warnings(their_check.err)) << shown;
  }
  // "-" in a list reads standard input in its turn.
  Write("stdin.md5", RunTool("md5sum", {"f1", "f2"}).out + Md5Lines({{"-", "abc"}}) +
                         RunTool("md5sum", {"f3"}).out);
  const RunResult with_stdin = Run({"digest", "-c", "stdin.md5"}, "abc");
  EXPECT_EQ(with_stdin.status, 0) << with_stdin.err;
  EXPECT_EQ(with_stdin.out, "f1: OK\nf2: OK\n-: OK\nf3: OK\n");
}

// ---------------------------------------------------------------------------
// Files whose size says nothing

// The bytes of a file as a reader gets them up to its end.
std::string WholeFile(const std::string& path) {
  return ReadFile(path);
}

std::string Md5Hex(std::string_view bytes) {
  return HashClassOf<THash_MD5>().DigestOfString(bytes, nullptr, sfHexLower);
}

// Files under /proc report the size 0 whatever they hold: every road reads
// them to their end, one class or several, named, found with -r or listed
// for -c.
TEST_P(CliDigest, FilesThatReportNoSizeAreReadToTheirEnd) {
  const std::vector<std::string> files = {"/proc/version", "/proc/filesystems"};
  for (const std::string& file : files) {
    if (!fs::exists(file) || fs::file_size(file) != 0 || WholeFile(file).empty()) {
      GTEST_SKIP() << file << " is no file of the system's own that reports the size 0";
    }
  }
  const std::string md5_lines = RunTool("md5sum", files).out;
  ASSERT_FALSE(md5_lines.empty());
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  std::string two_classes;
  for (const std::string& file : files) {
    two_classes += HashClassOf<THash_MD4>().DigestOfString(WholeFile(file), nullptr, sfHexLower) +
                   "  " + file + "\n" + Md5Hex(WholeFile(file)) + "  " + file + "\n";
  }
  fs::create_directory(Path("tree"));
  fs::create_symlink(files[0], Path("tree/a"));
  fs::create_symlink(files[1], Path("tree/b"));
  Write("list.md5", md5_lines);
  const Case cases[] = {
      {{"digest", files[0], files[1]}, md5_lines},
      {{"digest", files[0]}, Lines(md5_lines).at(0) + "\n"},
      {{"digest", "-a", "MD4,MD5", files[0], files[1]}, two_classes},
      {{"digest", "-r", "tree"},
       Md5Hex(WholeFile(files[0])) + "  tree/a\n" + Md5Hex(WholeFile(files[1])) + "  tree/b\n"},
      {{"digest", "-c", "list.md5"}, files[0] + ": OK\n" + files[1] + ": OK\n"},
  };
  for (const Case& c : cases) {
    const RunResult result = Run(c.args);
    EXPECT_EQ(result.status, 0) << c.args[1] << ": " << result.err;
    EXPECT_EQ(result.out, c.expected) << c.args[1];
  }
}

// The descriptor of path that the process holds open, or -1.
int OpenDescriptor(pid_t pid, const fs::path& path) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code link_error;
    if (fs::read_symlink(entry.path(), link_error) == path) {
      return std::stoi(entry.path().filename().string());
    }
  }
  return -1;
}

// The offset up to which the process has read its descriptor fd.
std::int64_t ReadOffset(pid_t pid, int fd) {
  std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
  std::string field;
  std::int64_t offset = -1;
  while (info >> field) {
    if (field == "pos:") info >> offset;
  }
  return offset;
}

// A file that grows while it is read holds more than it reported when it was
// opened: every road reads it to its end. Each run is stopped once it holds
// the file open and has not read it to its end, the file grows, and the run
// goes on; a run that is never caught so is tried again with a larger file.
TEST_P(CliDigest, AFileThatGrowsWhileItIsReadIsReadToItsEnd) {
  Write("small.txt", "small");
  struct Road {
    std::vector<std::string> args;
    bool listed;  // the arguments check list.md5, which names the grown file
  };
  const Road roads[] = {
      {{"digest", "grow.bin"}, false},
      {{"digest", "grow.bin", "small.txt"}, false},
      {{"digest", "-a", "MD4,MD5", "grow.bin", "small.txt"}, false},
      {{"digest", "-c", "list.md5"}, true},
  };
  const std::string more = PatternBytes(100000, 77);
  for (const Road& road : roads) {
    bool caught = false;
    for (std::size_t size = std::size_t{16} << 20; !caught && size <= (std::size_t{256} << 20);
         size *= 4) {
      const std::string start = PatternBytes(size, 5);
      const std::string grown = start + more;
      Write("grow.bin", start);
      Write("list.md5", Md5Hex(grown) + "  grow.bin\n" + Md5Hex("small") + "  small.txt\n");
      Running running = Start(VANTREL_CLI, road.args, {});
      for (int tries = 0; tries < 200000 && !caught; ++tries) {
        const int fd = OpenDescriptor(running.pid, Path("grow.bin"));
        if (fd < 0) {
          siginfo_t info{};
          if (::waitid(P_PID, static_cast<id_t>(running.pid), &info, WEXITED | WNOHANG | WNOWAIT) ==
                  0 &&
              info.si_pid != 0) {
            break;  // it ended before it was caught
          }
          continue;
        }
        ::kill(running.pid, SIGSTOP);
        const std::int64_t offset = ReadOffset(running.pid, fd);
        if (offset >= 0 && offset < static_cast<std::int64_t>(start.size())) {
          std::ofstream(Path("grow.bin"), std::ios::binary | std::ios::app) << more;
          caught = true;
        }
        ::kill(running.pid, SIGCONT);
        if (!caught) break;
      }
      const RunResult result = Finish(running);
      if (!caught) continue;
      SCOPED_TRACE(road.args[1]);
      EXPECT_EQ(result.status, 0) << result.err;
      if (road.listed) {
        EXPECT_EQ(result.out, "grow.bin: OK\nsmall.txt: OK\n");
      } else {
        EXPECT_EQ(Lines(result.out).front(),
                  (road.args[1] == "-a"
                       ? HashClassOf<THash_MD4>().DigestOfString(grown, nullptr, sfHexLower)
                       : Md5Hex(grown)) +
                      "  grow.bin");
      }
    }
    EXPECT_TRUE(caught) << road.args[1] << ": never caught while reading";
  }
}

// ---------------------------------------------------------------------------
// Checking the lists this program and others write

// Every list that digest writes is checked OK with the same options,
// whichever classes share a digest length, whatever the format, tagged or
// not; a changed file still fails.
TEST_P(CliDigest, ListsTheProgramWroteCheckWithTheSameOptions) {
  std::string every_class;
  for (std::size_t i = 0; i < HashRegistry().Count(); ++i) {
    every_class += (i > 0 ? "," : "") + std::string(HashRegistry().ClassAt(i)->ClassName());
  }
  // Some bytes whose Sapphire II-224 digest in UU holds ")=", which a tagged
  // line must not take for the end of its name.
  std::string awkward;
  for (unsigned seed = 1; awkward.empty(); ++seed) {
    const std::string bytes = PatternBytes(20, seed);
    if (HashClassOf<THash_Sapphire224>().DigestOfString(bytes, nullptr, sfUU).find(")=") !=
        std::string::npos) {
      awkward = bytes;
    }
  }
  Write("a.txt", awkward);
  Write("b c.txt", PatternBytes(3000, 9));
  const std::vector<std::string> option_sets[] = {
      {"-a", "MD4,MD5"},
      {"-a", "MD5,MD4"},
      {"-a", "MD4,RipeMD128,Haval128,Sapphire128,MD5"},
      {"-a", every_class},
      {"-a", every_class, "--tag"},
      {"-a", every_class, "-f", "base64"},
      {"-a", every_class, "-f", "hex", "--tag"},
      {"-a", "Sapphire224", "-f", "uu", "--tag"},
      {"-a", every_class, "-f", "uu", "--tag"},
      {"-a", every_class, "-f", "xx"},
  };
  for (const auto& options : option_sets) {
    const std::string shown = options[1].substr(0, 40) + " " + options.back();
    std::vector<std::string> write = {"digest"};
    write.insert(write.end(), options.begin(), options.end());
    write.insert(write.end(), {"a.txt", "b c.txt"});
    Write("a.txt", awkward);
    const RunResult written = Run(write);
    ASSERT_EQ(written.status, 0) << shown << written.err;
    Write("list", written.out);
    const std::size_t lines = Lines(written.out).size();

    std::vector<std::string> check = {"digest", "-c", "list"};
    check.insert(check.end(), options.begin(), options.end());
    const RunResult checked = Run(check);
    EXPECT_EQ(checked.status, 0) << shown << ": " << checked.err;
    std::string all_ok;
    for (std::size_t i = 0; i < lines; ++i)
      all_ok += i < lines / 2 ? "a.txt: OK\n" : "b c.txt: OK\n";
    EXPECT_EQ(checked.out, all_ok) << shown;

    Write("a.txt", "changed");
    const RunResult failed = Run(check);
    EXPECT_EQ(failed.status, 1) << shown;
    std::string half_failed;
    for (std::size_t i = 0; i < lines; ++i) {
      half_failed += i < lines / 2 ? "a.txt: FAILED\n" : "b c.txt: OK\n";
    }
    EXPECT_EQ(failed.out, half_failed) << shown;
  }
  // The layout of a tagged line decides its class, not -a; a tag of a
  // published algorithm that no class computes to the byte is no checksum
  // line (rhash's Snefru-256 is not THash_Snefru).
  Write("a.txt", awkward);
  Write("tags", "RMD160 (a.txt) = " +
                    HashClassOf<THash_RipeMD160>().DigestOfString(awkward, nullptr, sfHexLower) +
                    "\nSNEFRU-256 (a.txt) = " +
                    HashClassOf<THash_Snefru>().DigestOfString(awkward, nullptr, sfHexLower) +
                    "\n");
  const RunResult tags = Run({"digest", "-c", "tags"});
  EXPECT_EQ(tags.status, 0) << tags.err;
  EXPECT_EQ(tags.out, "a.txt: OK\n");
  EXPECT_NE(tags.err.find("1 line is improperly formatted"), std::string::npos) << tags.err;
}

// CRC-32 lists of other programs: rhash's tagged lines and SFV lists, which
// write the value most significant byte first, and cksum -a crc32b's lines
// (the value in decimal, then the size). Debian's cksum predates crc32b, so
// its list is built here by hand from rhash's values. Intact files check OK,
// a changed one fails.
TEST_P(CliDigest, Crc32ListsOfOtherProgramsCheck) {
  if (RunTool("rhash", {"--version"}).status != 0) GTEST_SKIP() << "no rhash";
  Write("abc.txt", "abc");
  Write("a b.txt", PatternBytes(70000, 3));
  Write("empty", "");
  const std::vector<std::string> names = {"abc.txt", "a b.txt", "empty"};
  std::vector<std::string> bsd_args = {"--crc32", "--bsd"}, sfv_args = {"--crc32"};
  bsd_args.insert(bsd_args.end(), names.begin(), names.end());
  sfv_args.insert(sfv_args.end(), names.begin(), names.end());
  Write("list.bsd", RunTool("rhash", bsd_args).out);
  Write("list.sfv", RunTool("rhash", sfv_args).out);
  std::string cksum_lines;
  for (const std::string& name : names) {
    const std::string hex = RunTool("rhash", {"--crc32", "--printf", "%{crc32}", name}).out;
    cksum_lines += std::to_string(std::stoul(hex, nullptr, 16)) + " " +
                   std::to_string(fs::file_size(Path(name))) + " " + name + "\n";
  }
  Write("list.cksum", cksum_lines);
  ASSERT_EQ(Lines(ReadFile(Path("list.cksum"))).front(), "891568578 3 abc.txt");
  ASSERT_NE(Read("list.sfv").find("abc.txt 352441C2"), std::string::npos) << Read("list.sfv");

  const std::string all_ok = "abc.txt: OK\na b.txt: OK\nempty: OK\n";
  for (const std::string list : {"list.bsd", "list.sfv", "list.cksum"}) {
    for (const std::string options : {"-a", "--strict"}) {
      std::vector<std::string> args = {"digest", "-c", list, "-a", "CRC32"};
      if (options == "--strict") args.push_back("--strict");
      const RunResult checked = Run(args);
      EXPECT_EQ(checked.status, 0) << list << " " << options << ": " << checked.err;
      EXPECT_EQ(checked.out, all_ok) << list;
      EXPECT_EQ(checked.err, "") << list;
    }
  }
  // The rhash list names its class; the other two are read for -a CRC32.
  EXPECT_EQ(Run({"digest", "-c", "list.bsd"}).out, all_ok);
  EXPECT_EQ(Run({"digest", "-c", "list.sfv"}).status, 1);
  Write("abc.txt", "abd");
  for (const std::string list : {"list.bsd", "list.sfv", "list.cksum"}) {
    const RunResult failed = Run({"digest", "-a", "CRC32", "-c", list});
    EXPECT_EQ(failed.status, 1) << list;
    EXPECT_EQ(failed.out, "abc.txt: FAILED\na b.txt: OK\nempty: OK\n") << list;
  }
}

// A list that is missing or cannot be read is reported, the other lists
// are still checked, and the exit status is 1: md5sum's lines and status.
TEST_P(CliDigest, CheckGoesOnPastAListItCannotRead) {
  Write("a.txt", "a");
  Write("b.txt", "b");
  Write("one.md5", RunTool("md5sum", {"a.txt"}).out);
  Write("two.md5", RunTool("md5sum", {"b.txt"}).out);
  fs::create_directory(Path("folder"));
  const std::vector<std::string> lists = {"one.md5", "nosuch.md5", "folder", "two.md5"};
  std::vector<std::string> ours = {"digest", "-c"}, theirs = {"-c"};
  ours.insert(ours.end(), lists.begin(), lists.end());
  theirs.insert(theirs.end(), lists.begin(), lists.end());
  const RunResult our_check = Run(ours);
  const RunResult their_check = RunTool("md5sum", theirs);
  EXPECT_EQ(our_check.status, their_check.status);
  EXPECT_EQ(our_check.status, 1);
  EXPECT_EQ(our_check.out, their_check.out);
  EXPECT_EQ(our_check.out, "a.txt: OK\nb.txt: OK\n");
  EXPECT_NE(our_check.err.find("nosuch.md5: No such file or directory"), std::string::npos)
      << our_check.err;
  EXPECT_NE(our_check.err.find("folder: Is a directory"), std::string::npos) << our_check.err;
}

// ---------------------------------------------------------------------------
// Secrets

// A pseudo terminal whose other end a run gets as standard input and error.
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    name_ = ::ptsname(master_);
    // Held open here too, so that the terminal stays up between runs.
    slave_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY);
  }
  ~PseudoTerminal() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool Usable() const { return slave_ >= 0; }
  const std::string& Name() const { return name_; }

  // What the terminal shows within the time, or as soon as until appears.
  std::string Shown(int milliseconds, std::string_view until = {}) {
    std::string shown;
    for (int waited = 0; waited < milliseconds; waited += 10) {
      pollfd ready = {master_, POLLIN, 0};
      if (::poll(&ready, 1, 10) > 0 && (ready.revents & POLLIN) != 0) {
        char buffer[4096];
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got > 0) shown.append(buffer, static_cast<std::size_t>(got));
        if (!until.empty() && shown.find(until) != std::string::npos) break;
      }
    }
    return shown;
  }
  // What the terminal shows until the run ends, and the run's wait status.
  std::string ShownUntilExit(pid_t pid, int& status) {
    std::string shown;
    while (::waitpid(pid, &status, WNOHANG) != pid) shown += Shown(20);
    return shown + Shown(100);
  }
  void Type(std::string_view text) {
    EXPECT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  bool Echoes() const {
    termios settings{};
    return ::tcgetattr(slave_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
  }
  void SetColumns(unsigned short columns) {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    ::ioctl(slave_, TIOCSWINSZ, &size);
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string name_;
};

// env:NAME reads the secret from the environment; env::TEXT is the text
// env:TEXT, as @@TEXT is @TEXT; a variable that is not set is refused.
TEST_F(Cli, SecretsFromTheEnvironment) {
  const std::vector<std::string> key = {"encrypt", "-c", "Blowfish", "--text",
                                        std::string(kWindowPlain)};
  auto run = [&](const std::string& secret,
                 const std::string& entry = "VANTREL_TEST_SECRET=TopAsh") {
    std::vector<std::string> args = key;
    args.insert(args.end(), {"-k", secret});
    return Finish(Start(VANTREL_CLI, args, StartOptions().Environment(entry)));
  };
  const RunResult from_environment = run("env:VANTREL_TEST_SECRET");
  EXPECT_EQ(from_environment.status, 0) << from_environment.err;
  EXPECT_EQ(from_environment.out, std::string(kWindowCipher) + "\n");

  Write("literal.txt", "env:VANTREL_TEST_SECRET\n");
  const std::string literal =
      Run({"encrypt", "-c", "Blowfish", "-k", "@literal.txt", "--text", std::string(kWindowPlain)})
          .out;
  EXPECT_EQ(run("env::VANTREL_TEST_SECRET").out, literal);
  EXPECT_NE(literal, from_environment.out);

  const RunResult unset = run("env:VANTREL_TEST_UNSET");
  EXPECT_EQ(unset.status, 2);
  EXPECT_EQ(unset.err,
            "vantrel-cli: pass phrase from the environment: VANTREL_TEST_UNSET is not set\n");
  EXPECT_EQ(run("env:VANTREL_TEST_SECRET", "VANTREL_TEST_SECRET=").status, 2);
  EXPECT_EQ(run("env:").err, "vantrel-cli: env: needs the name of an environment variable\n");

  Owned<TMAC> mac = MakeOwned<TMAC>("TopAsh");
  const RunResult password = Finish(Start(VANTREL_CLI, {"digest", "-p", "env:PW", "--text", "abc"},
                                          StartOptions().Environment("PW=TopAsh")));
  EXPECT_EQ(password.out,
            HashClassOf<THash_MD5>().DigestOfString("abc", mac.get(), sfHexLower) + "\n");
}

// @- on a terminal asks for the secret and does not show what is typed; the
// terminal echoes again however the run ends: keyed, refused (an empty
// line), or ended by SIGINT while it waits.
TEST_F(Cli, SecretsTypedOnATerminalAreNotShown) {
  PseudoTerminal terminal;
  if (!terminal.Usable()) GTEST_SKIP() << "no pseudo terminal";
  ASSERT_TRUE(terminal.Echoes());
  Owned<TMAC> mac = MakeOwned<TMAC>("TopAsh");
  struct Case {
    std::vector<std::string> args;
    std::string prompt;
    std::string typed;  // empty: the run is ended by SIGINT
    int status;
    int signal;
    std::string out;
  };
  const Case cases[] = {
      {{"encrypt", "-c", "Blowfish", "-k", "@-", "--text", std::string(kWindowPlain)},
       "Pass phrase: ",
       "TopAsh\n",
       0,
       0,
       std::string(kWindowCipher) + "\n"},
      {{"digest", "-p", "@-", "--text", "abc"},
       "Password: ",
       "TopAsh\n",
       0,
       0,
       HashClassOf<THash_MD5>().DigestOfString("abc", mac.get(), sfHexLower) + "\n"},
      {{"encrypt", "-c", "Blowfish", "-k", "@-", "--text", "a"}, "Pass phrase: ", "\n", 2, 0, ""},
      {{"encrypt", "-c", "Blowfish", "-k", "@-", "--text", "a"},
       "Pass phrase: ",
       "",
       -1,
       SIGINT,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.typed.empty() ? "SIGINT" : c.typed));
    Running running = Start(VANTREL_CLI, c.args, StartOptions().OnTerminal(terminal.Name()));
    const std::string prompt = terminal.Shown(5000, c.prompt);
    EXPECT_EQ(prompt, c.prompt);
    EXPECT_FALSE(terminal.Echoes());
    if (c.typed.empty()) {
      ::kill(running.pid, SIGINT);
    } else {
      terminal.Type(c.typed);
    }
    const RunResult result = Finish(running);
    const std::string shown = terminal.Shown(200);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.signal, c.signal);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(shown.find("TopAsh"), std::string::npos) << shown;
    EXPECT_TRUE(terminal.Echoes());
  }
}

// ---------------------------------------------------------------------------
// Manners

// What stands in the way of a write is named with the file: a device that
// is full, a file beyond what the system lets the process write (as a full
// disk refuses it), standard output closed or full. The old OUTFILE stays.
TEST_F(Cli, WriteErrorsNameTheFileAndTheReason) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Write("plain.bin", PatternBytes(100000));
  Write("kept.txt", "kept");
  struct Case {
    std::string shell;  // run by sh in the working folder; $CLI is the program
    std::string message;
  };
  const Case cases[] = {
      {"\"$CLI\" encode -f hex plain.bin -o /dev/full",
       "vantrel-cli: Cannot write to file /dev/full: No space left on device\n"},
      {"trap '' XFSZ; ulimit -f 8; exec \"$CLI\" encode -f hex plain.bin -o kept.txt",
       "vantrel-cli: Cannot write to file kept.txt: File too large\n"},
      {"\"$CLI\" encode -f hex plain.bin > /dev/full",
       "vantrel-cli: Cannot write to standard output: No space left on device\n"},
      {"\"$CLI\" digest --text abc >&-",
       "vantrel-cli: Cannot write to standard output: Bad file descriptor\n"},
      {"\"$CLI\" encode -f hex plain.bin >&-",
       "vantrel-cli: Cannot write to standard output: Bad file descriptor\n"},
  };
  for (const Case& c : cases) {
    const RunResult result =
        Finish(Start("sh", {"-c", c.shell},
                     StartOptions().SearchPath().Environment("CLI=" + std::string(VANTREL_CLI))));
    EXPECT_EQ(result.status, 3) << c.shell;
    EXPECT_EQ(result.err, c.message) << c.shell;
    EXPECT_EQ(Read("kept.txt"), "kept") << c.shell;
    EXPECT_EQ(TemporaryFiles(Path(""), "kept.txt"), std::vector<std::string>{}) << c.shell;
  }
}

// Names in messages are quoted as md5sum quotes them, so that no name can
// split a message into two lines or pass for part of it.
TEST_P(CliDigest, NamesInMessagesAreQuotedAsMd5sumQuotesThem) {
  const std::vector<std::string> names = {
      "plain.txt", "a b",       "it's",  "it's here", "x\"y",        "a$b",   "back\\slash",
      "tab\there", "new\nline", "cr\rx", "\tlead",    "a\n\nb",      "a\n'b", "#start",
      "mid#",      "~home",     "a=b",   "q?",        "a%b+c,d-e.f", "{",     "x}",
      "a'b\"c",    "\x7f",      "a'!b",  "dir/a b",
  };
  for (const std::string& name : names) {
    const RunResult ours = Run({"digest", "--", name});
    const RunResult theirs = RunTool("md5sum", {"--", name});
    EXPECT_EQ(ours.status, 3) << name;
    const std::string theirs_quoted =
        theirs.err.substr(std::string("md5sum: ").size(),
                          theirs.err.rfind(": No such file") - std::string("md5sum: ").size());
    EXPECT_EQ(ours.err,
              "vantrel-cli: Cannot open file " + theirs_quoted + ": No such file or directory\n")
        << name;
    EXPECT_EQ(std::count(ours.err.begin(), ours.err.end(), '\n'), 1) << name;
  }
  // The messages of -c and -r quote their names alike.
  Write("new\nlist", "no checksum here\n");
  const RunResult list = Run({"digest", "-c", "new\nlist"});
  EXPECT_EQ(list.err,
            "vantrel-cli: 'new'$'\\n''list': no properly formatted checksum lines found\n");
  fs::create_directories(Path("tree"));
  fs::create_symlink("nowhere", Path("tree/a b\nc"));
  const RunResult walk = Run({"digest", "-r", "tree"});
  EXPECT_EQ(walk.err, "vantrel-cli: 'tree/a b'$'\\n''c': No such file or directory\n");
}

// A file found with -r that cannot be read ends the run with status 1, as
// a folder that cannot be read does (and as the documentation says); one
// named on the command line with status 3. /proc/self/mem opens but cannot
// be read from its start, also by root.
TEST_P(CliDigest, RecursiveDigestOfAnUnreadableFileExitsWithOne) {
  if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem";
  fs::create_directories(Path("tree"));
  Write("tree/a.txt", "a");
  fs::create_symlink("/proc/self/mem", Path("tree/mem"));
  const RunResult walked = Run({"digest", "-r", "tree"});
  EXPECT_EQ(walked.status, 1) << walked.err;
  EXPECT_EQ(walked.out, Md5Lines({{"tree/a.txt", "a"}}));
  EXPECT_NE(walked.err.find("tree/mem"), std::string::npos) << walked.err;
  EXPECT_EQ(Run({"digest", "-r", "tree/mem", "tree/a.txt"}).status, 3);
}

// Small refusals and outputs that used to mislead.
TEST_F(Cli, RefusalsSayWhatToDo) {
  Write("plain.bin", PatternBytes(3000));
  const std::string raw =
      Run({"encrypt", "-c", "Blowfish", "-k", "pw", "-f", "copy", "plain.bin"}).out;
  Write("cipher.raw", raw);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;  // standard error
  };
  const Case cases[] = {
      {{"digest", "-a", "md5,", "--text", "a"},
       2,
       "vantrel-cli: empty name in the hash list 'md5,' (-a takes names separated by single "
       "commas)\n"},
      {{"digest", "-a", "md5,,sha1", "--text", "a"},
       2,
       "vantrel-cli: empty name in the hash list 'md5,,sha1' (-a takes names separated by "
       "single commas)\n"},
      {{"decode", "-f", "hex", "--text", "616"},
       3,
       "vantrel-cli: invalid Hexadecimal text: an odd number of digits, so the last digit makes "
       "no byte\n"},
      {{"decode", "-f", "hexl", "--text", "x61 62 6"},
       3,
       "vantrel-cli: invalid Hexadecimal lowercase text: an odd number of digits, so the last "
       "digit makes no byte\n"},
      {{"decode", "-f", "uu", "--text", " #86)C"}, 3, "vantrel-cli: invalid UU Coding text\n"},
      {{"encode", "-f", "hex", "plain.bin", "-o", "plain.bin"},
       2,
       "vantrel-cli: OUTFILE is the input file: encode would write the text over the bytes it "
       "reads; write it to another file\n"},
      {{"decrypt", "-c", "Blowfish", "-k", "pw", "cipher.raw"}, 3, ""},
      {{"encode", "-f", "hex", "a", "b"},
       2,
       "vantrel-cli: too many INPUT arguments: 2 given, at most 1 taken\n"
       "Run with --help for more information.\n"},
      {{"encode", "-f", "hex", "--text", "a", "--text", "b"},
       2,
       "vantrel-cli: --text is given 2 times; give it once\n"
       "Run with --help for more information.\n"},
      {{"list", "modes"},
       2,
       "vantrel-cli: WHAT must be one of hashes, ciphers, formats, names, not modes\n"
       "Run with --help for more information.\n"},
      {{"compare", "a", "b", "c"},
       2,
       "vantrel-cli: unexpected argument: c\nRun with --help for more information.\n"},
      {{}, 2, "vantrel-cli: a command is needed\nRun with --help for more information.\n"},
  };
  for (const Case& c : cases) {
    const std::string shown = c.args.empty() ? "(nothing)" : c.args.front() + " " + c.args.back();
    const RunResult result = Run(c.args);
    EXPECT_EQ(result.status, c.status) << shown;
    if (!c.message.empty()) {
      EXPECT_EQ(result.err, c.message) << shown;
    }
    for (const char* raw_wording : {"At Most", "The following", "not in {", "an valid"}) {
      EXPECT_EQ(result.err.find(raw_wording), std::string::npos) << shown << ": " << result.err;
    }
  }
  // Raw ciphertext given to decrypt without -f: the hint says to add -f copy.
  const RunResult raw_refused = Run({"decrypt", "-c", "Blowfish", "-k", "pw", "cipher.raw"});
  EXPECT_TRUE(raw_refused.err.starts_with("vantrel-cli: invalid Base64 text: ")) << raw_refused.err;
  EXPECT_TRUE(raw_refused.err.ends_with("add -f copy for raw ciphertext\n")) << raw_refused.err;
  EXPECT_EQ(Run({"decrypt", "-c", "Blowfish", "-k", "pw", "-f", "base64", "cipher.raw"})
                .err.find("-f copy"),
            std::string::npos);
  EXPECT_EQ(Read("plain.bin"), PatternBytes(3000));
}

// -o - is standard output; a symbolic link as OUTFILE stays a link, and the
// file it leads to is replaced, or created when it does not exist yet.
TEST_F(Cli, OutfileDashAndLinksThatLeadNowhere) {
  const RunResult dash = Run({"encode", "-f", "hex", "--text", "abc", "-o", "-"});
  EXPECT_EQ(dash.status, 0) << dash.err;
  EXPECT_EQ(dash.out, "616263\n");
  EXPECT_FALSE(fs::exists(Path("-")));
  const RunResult encrypted =
      Run({"encrypt", "-c", "Blowfish", "-k", "pw", "--text", "abc", "-o", "-"});
  EXPECT_EQ(encrypted.out, Run({"encrypt", "-c", "Blowfish", "-k", "pw", "--text", "abc"}).out);

  fs::create_directory(Path("sub"));
  fs::create_symlink("sub/target.txt", Path("dangling"));
  fs::create_symlink("dangling", Path("chain"));
  for (const std::string link : {"dangling", "chain"}) {
    fs::remove(Path("sub/target.txt"));
    const RunResult result = Run({"encode", "-f", "hex", "--text", link, "-o", link});
    EXPECT_EQ(result.status, 0) << link << ": " << result.err;
    EXPECT_TRUE(fs::is_symlink(Path(link))) << link;
    EXPECT_EQ(Read("sub/target.txt"), BinaryToText(link, sfHex) + "\n") << link;
    EXPECT_EQ(TemporaryFiles(Path("sub"), "target.txt"), std::vector<std::string>{});
  }
}

// ---------------------------------------------------------------------------
// Help, man page and terminal

// The help of the program and of every command ends with the exit statuses,
// and the help of list points to the table of compatibility.
TEST_F(Cli, EveryHelpEndsWithTheExitStatuses) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                               {"list", "--help"},
                                               {"digest", "--help"},
                                               {"compare", "--help"},
                                               {"encrypt", "--help"},
                                               {"decrypt", "--help"},
                                               {"encode", "--help"},
                                               {"decode", "--help"},
                                               {"selftest", "--help"}}) {
    const RunResult help = Run(args);
    EXPECT_EQ(help.status, 0) << args.front();
    const std::vector<std::string> lines = Lines(help.out);
    ASSERT_FALSE(lines.empty()) << args.front();
    EXPECT_TRUE(lines.back().starts_with("Exit status: 0 success; 1 ")) << args.front();
    EXPECT_NE(lines.back().find("3 error raised by the library"), std::string::npos);
    EXPECT_EQ(std::ranges::count_if(
                  lines, [](const std::string& line) { return line.starts_with("Exit status:"); }),
              1)
        << args.front();
  }
  EXPECT_NE(Run({"list", "--help"}).out.find("compatibility.md"), std::string::npos);
}

// Help shown on a terminal is wrapped to its width, an option's description
// under its column; help that goes elsewhere keeps one line per option.
TEST_F(Cli, HelpIsWrappedToTheTerminal) {
  PseudoTerminal terminal;
  if (!terminal.Usable()) GTEST_SKIP() << "no pseudo terminal";
  terminal.SetColumns(60);
  for (const auto& [command, long_option] :
       {std::pair<std::string, std::string>{"digest", "  -c,--check"}, {"encrypt", "  -k,--key"}}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, terminal.Name().c_str(), O_WRONLY, 0);
    std::vector<std::string> words = {VANTREL_CLI, command, "--help"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, VANTREL_CLI, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    const std::string shown = terminal.ShownUntilExit(pid, status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string unwrapped = Run({command, "--help"}).out;
    std::size_t longest = 0;
    std::string words_shown, words_unwrapped;
    std::istringstream lines(shown);
    for (std::string line; std::getline(lines, line);) {
      if (line.ends_with('\r')) line.pop_back();
      longest = std::max(longest, line.size());
      words_shown += line + " ";
    }
    EXPECT_LE(longest, 60u) << shown;
    EXPECT_GT(Lines(shown).size(), Lines(unwrapped).size());
    // Nothing is lost: the same words in the same order.
    const auto words_of = [](const std::string& text) {
      std::istringstream in(text);
      return std::vector<std::string>(std::istream_iterator<std::string>(in),
                                      std::istream_iterator<std::string>());
    };
    EXPECT_EQ(words_of(words_shown), words_of(unwrapped));
    // The continuation of an option's description starts under it.
    const std::size_t option = shown.find(long_option);
    ASSERT_NE(option, std::string::npos);
    const std::size_t next = shown.find('\n', option);
    EXPECT_EQ(shown.substr(next + 1, 31).find_first_not_of(' '), 30u) << shown.substr(option, 200);
  }
}

// The progress bar is blanked out when Ctrl-C (SIGINT) ends the run, so that
// the shell's prompt does not land behind it.
TEST_F(Cli, ProgressBarIsClearedWhenTheRunIsInterrupted) {
  PseudoTerminal terminal;
  if (!terminal.Usable()) GTEST_SKIP() << "no pseudo terminal";
  // A large file that takes no room: a slow hash works on it for a while.
  { std::ofstream(Path("sparse.bin")); }
  fs::resize_file(Path("sparse.bin"), std::uintmax_t{4} << 30);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"digest", "-a", "Snefru", "sparse.bin"},
        {"encrypt", "-c", "SCOP", "-k", "pw", "-f", "copy", "sparse.bin", "-o", "/dev/null"}}) {
    SCOPED_TRACE(args.front());
    Running running = Start(VANTREL_CLI, args, StartOptions().OnTerminal(terminal.Name()));
    std::string shown = terminal.Shown(20000, "%");
    ASSERT_NE(shown.find("sparse.bin ["), std::string::npos) << shown;
    ::kill(running.pid, SIGINT);
    const RunResult result = Finish(running);
    shown += terminal.Shown(300);
    EXPECT_EQ(result.signal, SIGINT);
    // After the last bar drawn: blanks over its whole width, and back to
    // the start of the line.
    const std::size_t last_bar = shown.rfind('%');
    const std::size_t bar_start = shown.rfind('\r', last_bar);
    ASSERT_NE(bar_start, std::string::npos);
    const std::string after = shown.substr(last_bar + 1);
    EXPECT_EQ(after.find_first_not_of(" \r"), std::string::npos) << shown;
    EXPECT_GE(std::count(after.begin(), after.end(), ' '),
              static_cast<std::ptrdiff_t>(last_bar - bar_start))
        << shown;
    EXPECT_TRUE(shown.ends_with('\r')) << shown;
  }
}

// ---------------------------------------------------------------------------
// The published hashes under the names, lines and keys of the checksum tools

// The digest of bytes by a class at a digest length (0: the class's own), in
// lower-case hexadecimal, as the library computes it.
std::string LibraryDigest(const THashClass& cls, std::string_view bytes, std::int32_t size = 0) {
  Owned<THash> hash = cls.Create();
  if (size != 0) hash->SetDigestSize(size);
  hash->Reset();
  hash->Absorb(bytes);
  hash->Finish();
  return BinaryToText(hash->DigestBuffer(), hash->DigestSize(), sfHexLower);
}

const THashClass& HashNamed(std::string_view class_name) {
  for (std::size_t i = 0; i < HashRegistry().Count(); ++i) {
    if (HashRegistry().ClassAt(i)->ClassName() == class_name) return *HashRegistry().ClassAt(i);
  }
  throw std::runtime_error("no class " + std::string(class_name));
}

// The hexadecimal digest of each line of a tool that writes "TAG(NAME)= HEX"
// or "HEX  NAME", one per line.
std::vector<std::string> HexOfLines(const std::string& out) {
  std::vector<std::string> hex;
  for (const std::string& line : Lines(out)) {
    const std::size_t equals = line.find(")= ");
    hex.push_back(equals != std::string::npos ? line.substr(equals + 3)
                                              : line.substr(0, line.find(' ')));
  }
  return hex;
}

// Every spelling the checksum tools use for a class names it, at the length
// the name carries.
TEST_F(Cli, DigestTakesTheNamesOfTheChecksumTools) {
  struct Case {
    std::string name;
    std::string_view class_name;
    std::int32_t size;
  };
  const Case cases[] = {
      {"sha256", "THash_SHA256", 0},         {"SHA-256", "THash_SHA256", 0},
      {"SHA256", "THash_SHA256", 0},         {"SHA2-256", "THash_SHA256", 0},
      {"sha224", "THash_SHA224", 0},         {"sha384", "THash_SHA384", 0},
      {"sha512", "THash_SHA512", 0},         {"sha512-224", "THash_SHA512_224", 0},
      {"sha512_224", "THash_SHA512_224", 0}, {"SHA2-512/224", "THash_SHA512_224", 0},
      {"sha512-256", "THash_SHA512_256", 0}, {"sha3-256", "THash_SHA3_256", 0},
      {"sha3_256", "THash_SHA3_256", 0},     {"SHA3-512", "THash_SHA3_512", 0},
      {"shake128", "THash_SHAKE128", 0},     {"shake_128", "THash_SHAKE128", 0},
      {"SHAKE-256", "THash_SHAKE256", 0},    {"blake2b", "THash_BLAKE2b", 0},
      {"BLAKE2b-256", "THash_BLAKE2b", 32},  {"blake2b-512", "THash_BLAKE2b", 0},
      {"blake2b256", "THash_BLAKE2b", 32},   {"blake2s", "THash_BLAKE2s", 0},
      {"blake2s-128", "THash_BLAKE2s", 16},  {"BLAKE3", "THash_BLAKE3", 0},
      {"blake3", "THash_BLAKE3", 0},
  };
  for (const Case& c : cases) {
    const RunResult result = Run({"digest", "-a", c.name, "--text", "abc"});
    EXPECT_EQ(result.status, 0) << c.name << result.err;
    EXPECT_EQ(result.out, LibraryDigest(HashNamed(c.class_name), "abc", c.size) + "\n") << c.name;
  }
}

// Names that find no class, lengths a class does not take, and --length
// where it cannot apply are usage errors that print no digest.
TEST_F(Cli, DigestRefusesUnknownNamesAndLengths) {
  const std::vector<std::vector<std::string>> cases = {
      {"-a", "sha257"},
      {"-a", "blake2b-"},
      {"-a", "sha--256"},
      {"-a", "-sha256"},
      {"-a", "blake2b-12"},    // not whole bytes
      {"-a", "blake2b-1024"},  // beyond BLAKE2b's 64 bytes
      {"-a", "blake2s-512"},   // beyond BLAKE2s's 32 bytes
      {"-a", "sha256-128"},    // a class of one length
      {"-a", "sha256", "--length", "128"},
      {"-a", "MD5", "--length", "128"},
      {"-a", "blake2b", "--length", "0"},
      {"-a", "blake2b", "--length", "12"},
      {"-a", "blake2b", "--length", "520"},
      {"-a", "blake2b", "--length", "-8"},
      {"-a", "blake2b", "--length", "256x"},
      {"-a", "blake2b", "--length="},
      {"-a", "blake3", "--length", "99999999999999999999"},
      {"-a", "blake2b-256", "--length", "128"},  // two lengths
      {"-a", "blake2b,sha256", "--length", "256"},
  };
  for (std::vector<std::string> args : cases) {
    args.insert(args.begin(), "digest");
    args.insert(args.end(), {"--text", "abc"});
    const RunResult result = Run(args);
    std::string shown;
    for (const std::string& arg : args) shown += arg + ' ';
    EXPECT_EQ(result.status, 2) << shown << result.err;
    EXPECT_EQ(result.out, "") << shown;
    EXPECT_NE(result.err, "") << shown;
  }
}

// The lines of every class against the tool that writes them, over lengths
// around the block sizes and one of a few MiB, several files in one run.
TEST_F(Cli, DigestLinesAreThoseOfThePeers) {
  const std::size_t lengths[] = {0, 1, 63, 64, 65, 1000, (3 << 20) + 17};
  std::vector<std::string> files;
  for (const std::size_t length : lengths) {
    files.push_back("f" + std::to_string(length));
    Write(files.back(), PatternBytes(length, static_cast<unsigned>(length) + 7));
  }
  struct Case {
    std::vector<std::string> ours;
    std::string tool;
    std::vector<std::string> theirs;
    bool hex_only;  // the tool writes lines of its own layout: the digests are compared
  };
  const Case cases[] = {
      {{"-a", "sha224"}, "sha224sum", {}, false},
      {{"-a", "sha256"}, "sha256sum", {}, false},
      {{"-a", "SHA-384", "--tag"}, "sha384sum", {"--tag"}, false},
      {{"-a", "sha512", "--tag"}, "sha512sum", {"--tag"}, false},
      {{"-a", "sha256", "--tag"}, "cksum", {"-a", "sha256"}, false},
      {{"-a", "blake2b"}, "b2sum", {}, false},
      {{"-a", "blake2b", "--tag"}, "b2sum", {"--tag"}, false},
      {{"-a", "blake2b", "--length", "256", "--tag"}, "b2sum", {"-l", "256", "--tag"}, false},
      {{"-a", "blake2b-160"}, "b2sum", {"-l", "160"}, false},
      {{"-a", "blake2b", "-l", "8"}, "b2sum", {"-l", "8"}, false},
      {{"-a", "blake3"}, "b3sum", {}, false},
      {{"-a", "blake3", "--length", "520"}, "b3sum", {"-l", "65"}, false},
      {{"-a", "sha3-224"}, "rhash", {"--sha3-224"}, false},
      {{"-a", "sha3-256", "--tag"}, "rhash", {"--sha3-256", "--bsd"}, false},
      {{"-a", "sha3_384"}, "rhash", {"--sha3-384"}, false},
      {{"-a", "sha3-512"}, "rhash", {"--sha3-512"}, false},
      {{"-a", "blake2s", "--tag"}, "rhash", {"--blake2s", "--bsd"}, false},
      {{"-a", "sha512-224"}, "openssl", {"dgst", "-sha512-224"}, true},
      {{"-a", "sha512-256"}, "openssl", {"dgst", "-sha512-256"}, true},
      {{"-a", "blake2s-256"}, "openssl", {"dgst", "-blake2s256"}, true},
      {{"-a", "shake128"}, "openssl", {"dgst", "-shake128", "-xoflen", "32"}, true},
      {{"-a", "shake128", "--length", "128"}, "openssl", {"dgst", "-shake128"}, true},
      {{"-a", "shake256", "--length", "1000"},
       "openssl",
       {"dgst", "-shake256", "-xoflen", "125"},
       true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> ours = {"digest"}, theirs = c.theirs;
    ours.insert(ours.end(), c.ours.begin(), c.ours.end());
    ours.insert(ours.end(), files.begin(), files.end());
    theirs.insert(theirs.end(), files.begin(), files.end());
    const RunResult our_lines = Run(ours);
    const RunResult their_lines = RunTool(c.tool, theirs);
    const std::string shown = c.tool + " " + c.ours[1];
    ASSERT_EQ(their_lines.status, 0) << shown << their_lines.err;
    EXPECT_EQ(our_lines.status, 0) << shown << our_lines.err;
    if (c.hex_only) {
      EXPECT_EQ(HexOfLines(our_lines.out), HexOfLines(their_lines.out)) << shown;
    } else {
      EXPECT_EQ(our_lines.out, their_lines.out) << shown;
    }
  }
  // One file of BLAKE3, read on one thread and on several.
  const std::string big = files.back();
  const std::string one = Run({"digest", "-a", "blake3", "-j", "1", big}).out;
  EXPECT_EQ(one, RunTool("b3sum", {big}).out);
  EXPECT_EQ(Run({"digest", "-a", "blake3", "-j", "3", big}).out, one);
  EXPECT_EQ(Run({"digest", "-a", "blake3", "-j", "2", "-"}, Read(big)).out,
            one.substr(0, 64) + "  -\n");
}

// Each tool's list is checked, its algorithm taken from the tag of a tagged
// line; a changed file fails.
TEST_F(Cli, CheckReadsTheListsOfThePeers) {
  const std::vector<std::string> files = {"a.bin", "b.bin", "empty.bin"};
  Write("a.bin", PatternBytes(1000, 3));
  Write("b.bin", PatternBytes(65, 4));
  Write("empty.bin", "");
  struct Case {
    std::string tool;
    std::vector<std::string> theirs;
    std::vector<std::string> ours;  // what an untagged list needs
  };
  const Case cases[] = {
      {"sha256sum", {}, {"-a", "sha256"}},
      {"sha256sum", {"--tag"}, {}},
      {"sha512sum", {"--tag"}, {}},
      {"sha224sum", {}, {"-a", "MD5,sha224"}},
      {"cksum", {"-a", "sha256"}, {}},
      {"cksum", {"-a", "blake2b", "-l", "256"}, {}},
      {"b2sum", {}, {"-a", "blake2b"}},
      {"b2sum", {"--tag"}, {}},
      {"b2sum", {"-l", "256"}, {"-a", "blake2b"}},
      {"b2sum", {"-l", "128", "--tag"}, {}},
      {"b3sum", {}, {"-a", "blake3"}},
      {"rhash", {"--sha256", "--bsd"}, {}},
      {"rhash", {"--sha3-256"}, {"-a", "sha3-256"}},
      {"rhash", {"--sha3-512", "--bsd"}, {}},
      {"rhash", {"--blake2s", "--bsd"}, {}},
      {"openssl", {"dgst", "-sha256"}, {}},
      {"openssl", {"dgst", "-sha3-256"}, {}},
      {"openssl", {"dgst", "-sha512-224"}, {}},
      {"openssl", {"dgst", "-blake2b512"}, {}},
      {"openssl", {"dgst", "-blake2s256"}, {}},
      {"openssl", {"dgst", "-shake128"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> theirs = c.theirs;
    theirs.insert(theirs.end(), files.begin(), files.end());
    const RunResult list = RunTool(c.tool, theirs);
    const std::string shown = c.tool + " " + (c.theirs.empty() ? "" : c.theirs.back());
    ASSERT_EQ(list.status, 0) << shown << list.err;
    Write("list", list.out);
    std::vector<std::string> check = {"digest", "-c", "list"};
    check.insert(check.end(), c.ours.begin(), c.ours.end());
    const RunResult good = Run(check);
    EXPECT_EQ(good.status, 0) << shown << good.err;
    EXPECT_EQ(good.out, "a.bin: OK\nb.bin: OK\nempty.bin: OK\n") << shown << list.out;

    Write("b.bin", PatternBytes(65, 5));
    const RunResult bad = Run(check);
    EXPECT_EQ(bad.status, 1) << shown;
    EXPECT_EQ(bad.out, "a.bin: OK\nb.bin: FAILED\nempty.bin: OK\n") << shown;
    Write("b.bin", PatternBytes(65, 4));
  }
}

// HMAC of every class that takes it, with the key in each form that the
// other secrets take, against openssl's.
TEST_F(Cli, HmacKeyGivesTheTagsOfOpenssl) {
  Write("a.bin", PatternBytes(1000, 9));
  Write("empty.bin", "");
  Write("key.txt", "the key\n");
  const std::string long_key(200, 'k');  // longer than the blocks: hashed first
  struct Case {
    std::string ours;
    std::string theirs;
  };
  const Case classes[] = {{"sha256", "-sha256"},     {"SHA-224", "-sha224"},
                          {"sha512", "-sha512"},     {"sha384", "-sha384"},
                          {"sha3-256", "-sha3-256"}, {"sha512-256", "-sha512-256"},
                          {"MD5", "-md5"},           {"SHA1", "-sha1"}};
  for (const Case& c : classes) {
    for (const std::string& key : {std::string("the key"), long_key}) {
      const RunResult ours = Run({"digest", "-a", c.ours, "--hmac-key", key, "a.bin", "empty.bin"});
      const RunResult theirs =
          RunTool("openssl", {"dgst", c.theirs, "-hmac", key, "a.bin", "empty.bin"});
      ASSERT_EQ(theirs.status, 0) << c.theirs << theirs.err;
      EXPECT_EQ(ours.status, 0) << c.ours << ours.err;
      EXPECT_EQ(HexOfLines(ours.out), HexOfLines(theirs.out)) << c.ours << " " << key.size();
    }
  }
  const std::string expected =
      HexOfLines(RunTool("openssl", {"dgst", "-sha256", "-hmac", "the key", "a.bin"}).out).at(0) +
      "  a.bin\n";
  EXPECT_EQ(Run({"digest", "-a", "sha256", "--hmac-key", "@key.txt", "a.bin"}).out, expected);
  EXPECT_EQ(Run({"digest", "-a", "sha256", "--hmac-key", "@-", "a.bin"}, "the key\n").out,
            expected);
  EXPECT_EQ(
      Finish(Start(VANTREL_CLI, {"digest", "-a", "sha256", "--hmac-key", "env:HMAC_KEY", "a.bin"},
                   StartOptions().Environment("HMAC_KEY=the key")))
          .out,
      expected);
  // Several classes in one pass, and the check of the lines written.
  const RunResult both =
      Run({"digest", "-a", "sha256,sha3-256", "--tag", "--hmac-key", "@key.txt", "a.bin"});
  EXPECT_EQ(Lines(both.out).at(0), "SHA256 (a.bin) = " + expected.substr(0, 64));
  Write("tags", both.out);
  EXPECT_EQ(Run({"digest", "-c", "--hmac-key", "@key.txt", "tags"}).out, "a.bin: OK\na.bin: OK\n");
  EXPECT_EQ(Run({"digest", "-c", "--hmac-key", "other", "tags"}).status, 1);
}

// What HMAC cannot key, and keys that are not there, are refused before
// any digest is printed.
TEST_F(Cli, HmacKeyRefusals) {
  Write("a.bin", "abc");
  Write("empty.key", "");
  Write("newline.key", "\n");
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {{"-a", "sha256", "--hmac-key", ""}, 2},
      {{"-a", "sha256", "--hmac-key="}, 2},
      {{"-a", "sha256", "--hmac-key", "@empty.key"}, 2},
      {{"-a", "sha256", "--hmac-key", "@newline.key"}, 2},
      {{"-a", "sha256", "--hmac-key", "@missing.key"}, 3},
      {{"-a", "sha256", "--hmac-key", "env:VANTREL_NOT_SET_ANYWHERE"}, 2},
      {{"-a", "shake128", "--hmac-key", "k"}, 2},
      {{"-a", "blake3", "--hmac-key", "k"}, 2},
      {{"-a", "blake2b", "--hmac-key", "k"}, 2},
      {{"-a", "sha256,CRC32", "--hmac-key", "k"}, 2},
      {{"-a", "sha256", "--hmac-key", "k", "-p", "pw"}, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"digest"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("a.bin");
    const RunResult result = Run(args);
    std::string shown;
    for (const std::string& arg : c.args) shown += arg + ' ';
    EXPECT_EQ(result.status, c.status) << shown << result.err;
    EXPECT_EQ(result.out, "") << shown;
    EXPECT_NE(result.err, "") << shown;
  }
}

// BLAKE3's keyed and key derivation modes against b3sum's, the key from a
// file and from standard input.
TEST_F(Cli, Blake3KeyAndDeriveKeyAreThoseOfB3sum) {
  const std::string key = PatternBytes(32, 11);  // a line end and a zero among the bytes
  Write("key.bin", key);
  Write("a.bin", PatternBytes(5000, 12));
  Write("empty.bin", "");
  const std::vector<std::string> files = {"a.bin", "empty.bin"};
  auto b3sum = [&](std::vector<std::string> args, std::string_view input = {}) {
    args.insert(args.end(), files.begin(), files.end());
    return Finish(Start("b3sum", args, StartOptions().SearchPath().Input(input)));
  };
  auto ours = [&](std::vector<std::string> args, std::string_view input = {}) {
    args.insert(args.begin(), {"digest", "-a", "blake3"});
    args.insert(args.end(), files.begin(), files.end());
    return Run(args, input);
  };
  const RunResult keyed = b3sum({"--keyed"}, key);
  ASSERT_EQ(keyed.status, 0) << keyed.err;
  EXPECT_EQ(ours({"--key", "@key.bin"}).out, keyed.out);
  EXPECT_EQ(ours({"--key", "@-"}, key).out, keyed.out);
  EXPECT_EQ(ours({"--key", "@key.bin", "--length", "800"}).out,
            b3sum({"--keyed", "-l", "100"}, key).out);
  for (const std::string context : {"vantrel test 2026-12-17 context", ""}) {
    const RunResult derived = b3sum({"--derive-key", context});
    ASSERT_EQ(derived.status, 0) << derived.err;
    EXPECT_EQ(ours({"--derive-key", context}).out, derived.out) << context;
  }
  EXPECT_NE(keyed.out, b3sum({}).out);

  // The keyed lines check under the key, and fail without it; a line of
  // another class fails rather than passes unkeyed.
  Write("keyed.sum", keyed.out);
  EXPECT_EQ(Run({"digest", "-c", "-a", "blake3", "--key", "@key.bin", "keyed.sum"}).out,
            "a.bin: OK\nempty.bin: OK\n");
  EXPECT_EQ(Run({"digest", "-c", "-a", "blake3", "keyed.sum"}).status, 1);
  Write("other.sum", Run({"digest", "-a", "sha256", "--tag", "a.bin"}).out);
  const RunResult other = Run({"digest", "-c", "-a", "blake3", "--key", "@key.bin", "other.sum"});
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(other.out, "a.bin: FAILED open or read\n");
}

TEST_F(Cli, Blake3KeyRefusals) {
  Write("a.bin", "abc");
  Write("short.key", std::string(31, 'k'));
  Write("long.key", std::string(33, 'k'));
  Write("good.key", std::string(32, 'k'));
  struct Case {
    std::vector<std::string> args;
    std::string input;
  };
  const Case cases[] = {
      {{"-a", "blake3", "--key", "@short.key"}, ""},
      {{"-a", "blake3", "--key", "@long.key"}, ""},
      {{"-a", "blake3", "--key", "@missing.key"}, ""},
      {{"-a", "blake3", "--key", std::string(32, 'k')}, ""},  // never from the command line
      {{"-a", "blake3", "--key", "@-"}, ""},
      {{"-a", "blake3", "--key", "@-"}, std::string(31, 'k')},
      {{"-a", "blake3", "--key", "@-", "-"}, std::string(32, 'k')},  // no input left
      {{"-a", "blake3", "--key", "@"}, ""},
      {{"-a", "blake3", "--key="}, ""},
      {{"-a", "sha256", "--key", "@good.key"}, ""},
      {{"-a", "blake3,sha256", "--derive-key", "context"}, ""},
      {{"-a", "blake2b", "--derive-key", "context"}, ""},
      {{"-a", "blake3", "--key", "@good.key", "--derive-key", "context"}, ""},
      {{"-a", "blake3", "--key", "@good.key", "-p", "pw"}, ""},
      {{"-a", "blake3", "--key", "@good.key", "--hmac-key", "k"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"digest"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("a.bin");
    const RunResult result = Run(args, c.input);
    std::string shown = std::to_string(c.input.size()) + " bytes in:";
    for (const std::string& arg : c.args) shown += ' ' + arg;
    EXPECT_EQ(result.status, 2) << shown << result.err;
    EXPECT_EQ(result.out, "") << shown;
    EXPECT_NE(result.err, "") << shown;
  }
}

// Every other name of a class that list names writes is taken, and completed
// (in the letter case of the short class name where only that differs).
TEST_F(Cli, ListNamesAreTakenAndCompleted) {
  const RunResult names = Run({"list", "names"});
  ASSERT_EQ(names.status, 0);
  const std::string completion = ReadFile(VANTREL_CLI_COMPLETION);
  const std::vector<std::string> completed = CompletionWords(completion, "hashes");
  ASSERT_FALSE(Lines(names.out).empty());
  for (const std::string& line : Lines(names.out)) {
    const std::string name = line.substr(0, line.find('\t'));
    const THashClass& cls = HashNamed(line.substr(line.find('\t') + 1));
    EXPECT_EQ(Run({"digest", "-a", name, "--text", "abc"}).out, LibraryDigest(cls, "abc") + "\n")
        << name;
    EXPECT_TRUE(std::ranges::any_of(completed,
                                    [&](const std::string& word) { return SameText(word, name); }))
        << name;
  }
  for (const std::string option : {"--hmac-key", "--key", "--derive-key", "--length"}) {
    EXPECT_NE(completion.find(option), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace vantrel
