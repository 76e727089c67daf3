#include "cli/arguments.h"

#include <CLI/CLI.hpp>

#include "cli/errors.h"

namespace vantrel::cli {

namespace {

constexpr std::string_view kEndOfOptions = "--";

bool IsOptionWord(std::string_view word) {
  return word.size() > 1 && word.front() == '-';
}

bool TakesValue(const CLI::Option& option) {
  return option.get_items_expected_max() > 0;
}

CLI::App* CommandNamed(CLI::App& app, const std::string& name) {
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
    if (command->get_name() == name) return command;
  }
  return nullptr;
}

// The forms that give an option a value that begins with "-":
// "--key=VALUE, -k=VALUE or -kVALUE", as far as the option has the names.
std::string ValueForms(const CLI::Option& option, const std::string& name) {
  std::vector<std::string> forms;
  for (const std::string& long_name : option.get_lnames())
    forms.push_back("--" + long_name + "=VALUE");
  for (const std::string& short_name : option.get_snames()) {
    forms.push_back("-" + short_name + "=VALUE");
    forms.push_back("-" + short_name + "VALUE");
  }
  if (forms.empty()) forms.push_back(name + "=VALUE");
  std::string text;
  for (std::size_t i = 0; i < forms.size(); ++i) {
    if (i > 0) text += i + 1 == forms.size() ? " or " : ", ";
    text += forms[i];
  }
  return text;
}

// Appends the option word at words[i] (and its value) to checked; answers
// the index of the last word used.
std::size_t CheckOption(const CLI::App& command, const std::vector<std::string>& words,
                        std::size_t i, std::vector<std::string>& checked) {
  const std::string& word = words[i];
  const bool is_long = word.starts_with("--");
  const std::size_t equals = is_long ? word.find('=') : std::string::npos;
  // A short option may carry its value ("-kVALUE") or further flags ("-qr").
  const std::string name = is_long ? word.substr(0, equals) : word.substr(0, 2);
  const CLI::Option* option = command.get_option_no_throw(name);
  if (option == nullptr) throw UsageError("unknown option: " + name);
  if (!TakesValue(*option)) {
    checked.push_back(word);
    return i;
  }
  if (!is_long && word.size() > 2) {
    // "-kVALUE" carries its value; "-k=VALUE" means VALUE, as "--key=VALUE"
    // does (the parser would keep the "=" as part of the value).
    if (word[2] != '=') {
      checked.push_back(word);
    } else if (word.size() == 3) {
      checked.push_back(name);
      checked.emplace_back();
    } else {
      checked.push_back(name + word.substr(3));
    }
    return i;
  }
  if (equals != std::string::npos) {
    if (equals + 1 == word.size()) {
      // The parser would read "--opt=" as a missing value and take the next
      // word instead: it gets the empty value as a word of its own.
      checked.push_back(name);
      checked.emplace_back();
    } else {
      checked.push_back(word);
    }
    return i;
  }
  // "-" alone is a value (standard input or output), not an option.
  if (i + 1 >= words.size() || IsOptionWord(words[i + 1])) {
    throw UsageError("option " + name + " needs a value (write " + ValueForms(*option, name) +
                     " for a value that begins with \"-\")");
  }
  checked.push_back(word);
  checked.push_back(words[i + 1]);
  return i + 1;
}

}  // namespace

std::vector<std::string> CheckedArguments(CLI::App& app, int argc, char** argv) {
  const std::vector<std::string> words(argv + std::min(argc, 1), argv + argc);
  std::vector<std::string> checked;
  const CLI::App* command = &app;
  bool options_ended = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (options_ended || !IsOptionWord(word)) {
      if (command == &app && !options_ended) {
        command = CommandNamed(app, word);
        if (command == nullptr) throw UsageError("unknown command: " + word);
      }
      checked.push_back(word);
    } else if (word == kEndOfOptions) {
      options_ended = command != &app;
      checked.push_back(word);
    } else {
      i = CheckOption(*command, words, i, checked);
    }
  }
  return checked;
}

}  // namespace vantrel::cli
