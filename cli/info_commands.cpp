// list and selftest: what the registries and the format list hold, and
// whether each registered class reproduces its known-answer data.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/errors.h"
#include "cli/names.h"
#include "cli/output.h"
#include "vantrel/cipher/cipher.h"
#include "vantrel/hash/hash.h"
#include "vantrel/managers/hcmngr.h"
#include "vantrel/protection/string_format.h"

namespace vantrel::cli {

namespace {

// CLASSNAME <tab> REGISTERED NAME <tab> DESCRIPTION, in registry order.
template <class Registry, class Describe>
std::string RegistryLines(const Registry& registry, Describe describe) {
  std::string lines;
  for (std::size_t i = 0; i < registry.Count(); ++i) {
    const auto* cls = registry.ClassAt(i);
    lines += std::string(cls->ClassName()) + '\t' + registry.AlgorithmName(cls) + '\t' +
             describe(cls) + '\n';
  }
  return lines;
}

// The descriptions are the ones a manager holding the class gives.
std::string HashLines() {
  THashManager manager;
  return RegistryLines(HashRegistry(), [&manager](const THashClass* cls) {
    manager.SetHashClass(cls);
    return manager.Description();
  });
}

std::string CipherLines() {
  TCipherManager manager;
  return RegistryLines(CipherRegistry(), [&manager](const TCipherClass* cls) {
    manager.SetCipherClass(cls);
    return manager.Description();
  });
}

// CODE <tab> CLASSNAME <tab> DISPLAY NAME, in format-list order.
std::string FormatLines() {
  std::string lines;
  for (const TStringFormat* format : StringFormats()) {
    lines += std::to_string(format->Code()) + '\t' + std::string(format->ClassName()) + '\t' +
             format->DisplayName() + '\n';
  }
  return lines;
}

// NAME <tab> CLASSNAME for every other name a hash class goes by.
std::string HashNameLines() {
  std::string lines;
  for (const auto& [name, cls] : HashAliasNames()) {
    lines += name + '\t' + std::string(cls->ClassName()) + '\n';
  }
  return lines;
}

int RunList(const std::string& what) {
  if (what == "names") {
    WriteStandardOutput(HashNameLines());
  } else if (what == "hashes") {
    WriteStandardOutput(HashLines());
  } else if (what == "ciphers") {
    WriteStandardOutput(CipherLines());
  } else {
    WriteStandardOutput(FormatLines());
  }
  return kExitSuccess;
}

// One line "CLASSNAME ok" or "CLASSNAME FAILED" per registered class; a
// class whose test raises has failed too. Answers whether all passed.
template <class Registry>
bool SelfTestLines(const Registry& registry, std::string& lines) {
  bool all_passed = true;
  for (std::size_t i = 0; i < registry.Count(); ++i) {
    const auto* cls = registry.ClassAt(i);
    bool passed = false;
    try {
      passed = cls->SelfTest();
    } catch (const std::exception&) {
      passed = false;
    }
    lines += std::string(cls->ClassName()) + (passed ? " ok\n" : " FAILED\n");
    all_passed = all_passed && passed;
  }
  return all_passed;
}

int RunSelfTest() {
  std::string lines;
  const bool hashes_passed = SelfTestLines(HashRegistry(), lines);
  const bool ciphers_passed = SelfTestLines(CipherRegistry(), lines);
  WriteStandardOutput(lines);
  return hashes_passed && ciphers_passed ? kExitSuccess : kExitNegative;
}

}  // namespace

Command AddListCommand(CLI::App& app) {
  auto what = std::make_shared<std::string>();
  CLI::App* command = app.add_subcommand(
      "list",
      "List the registered hash classes or cipher classes (CLASSNAME, REGISTERED NAME and "
      "DESCRIPTION), the string formats (CODE, CLASSNAME and DISPLAY NAME) or the other names "
      "of hash classes, as checksum tools spell them (NAME and CLASSNAME), one per line, "
      "separated by tabs");
  command->add_option("WHAT", *what, "hashes, ciphers, formats or names")
      ->required()
      ->transform(CLI::IsMember({"hashes", "ciphers", "formats", "names"}, CLI::ignore_case));
  command->footer(
      "Not every class computes the published algorithm of its name to the byte. Which do, "
      "which peer (OpenSSL, Crypto++, PHP, rhash, zlib) confirms it, and how the others differ: "
      "compatibility.md in the documentation (share/doc/vantrel-cli).");
  return {command, [what] { return RunList(*what); }};
}

Command AddSelfTestCommand(CLI::App& app) {
  CLI::App* command = app.add_subcommand(
      "selftest",
      "Check every registered hash and cipher class against its known-answer data: one line "
      "\"CLASSNAME ok\" or \"CLASSNAME FAILED\" each; exit status 1 if any failed");
  return {command, [] { return RunSelfTest(); }};
}

}  // namespace vantrel::cli
