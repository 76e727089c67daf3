// Known-answer records of the algorithm classes, read from the data files
// under tests/data: one file per algorithm family, sections named by class
// name, one record per group of "field = value" lines.
//
//   # comment
//   [TCipher_Blowfish]
//   key    = 00000000 00000000
//   plain  = 0000000000000000
//   cipher = 4EF99745 6198DD78
//
// Blank lines separate records. Hexadecimal fields may hold blanks. A hash
// record's input is "text = ..." (the rest of the line, taken literally) or
// "hex = ...", repeated "repeat = N" times (default once). "pieces = even"
// marks a digest that holds only when the input is cut into even-length
// pieces, "pieces = whole" one that holds only for the input in one piece.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::testing {

struct KnownAnswer {
  std::string origin;  // "file:line" of the record's first line
  std::map<std::string, std::string, std::less<>> fields;

  bool Has(std::string_view name) const { return fields.find(name) != fields.end(); }
  // The field as bytes; a missing field or anything but pairs of hexadecimal
  // digits and blanks throws std::runtime_error naming the record.
  std::vector<std::uint8_t> Bytes(std::string_view name) const;
  // The message of a hash record: text or hex, repeated.
  std::string Input() const;
};

// Records by class name.
using KnownAnswerTable = std::map<std::string, std::vector<KnownAnswer>, std::less<>>;

// Reads every *.txt file of the folder, in name order. A malformed line throws
// std::runtime_error naming the file and line.
KnownAnswerTable LoadKnownAnswers(const std::filesystem::path& folder);

// The folder of the data files of one kind ("cipher", "hash").
std::filesystem::path KnownAnswerFolder(std::string_view kind);

// Where the table and the registered classes disagree: every class without
// records and every section that names no registered class, one message each.
std::vector<std::string> SectionMismatches(const KnownAnswerTable& table,
                                           const std::vector<std::string_view>& class_names);

// The classes of a registry, in its order.
template <class Registry>
auto ClassesOf(const Registry& registry) {
  std::vector<decltype(registry.ClassAt(0))> classes;
  for (std::size_t i = 0; i < registry.Count(); ++i) classes.push_back(registry.ClassAt(i));
  return classes;
}

// The class names of classes.
template <class Class>
std::vector<std::string_view> NamesOf(const std::vector<const Class*>& classes) {
  std::vector<std::string_view> names;
  for (const Class* cls : classes) names.push_back(cls->ClassName());
  return names;
}

}  // namespace vantrel::testing
