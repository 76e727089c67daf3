// Ordered name-to-class registries. One implementation serves the hash and
// the cipher registry; entries keep their order of enrolment.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vantrel/protection/export.h"
#include "vantrel/protection/object.h"

namespace vantrel {

// A registry of class objects, each enrolled with a display name and a remark.
class VANTREL_EXPORT TAlgorithmRegistry {
 public:
  // Enrols a class under "Name=Remark". An empty (trimmed) name is derived
  // from the class name. A class enrolled again keeps its position and gets
  // the new text. Answers false for no class.
  bool EnrollAlgorithm(const TClass* cls, std::string_view name, std::string_view remark);

  // Finds a class by its short class name (first pass) or its display name
  // (second pass), without regard to case; everything up to the first "_" of
  // the name is dropped first. Answers nullptr when nothing matches.
  const TClass* FindAlgorithm(std::string_view name) const;

  // The display name of an enrolled class, otherwise its short class name.
  std::string AlgorithmName(const TClass* cls) const;

  // The number of entries.
  std::size_t Count() const { return entries_.size(); }
  // The entry text "Name=Remark" of entry index.
  const std::string& Text(std::size_t index) const { return entries_.at(index).text; }
  // The class of entry index; an index out of range raises std::out_of_range.
  const TClass* ClassAt(std::size_t index) const { return entries_.at(index).cls; }
  // Position of the class's entry, or -1.
  std::ptrdiff_t IndexOf(const TClass* cls) const;

 private:
  struct Entry {
    std::string text;
    const TClass* cls;
  };
  std::vector<Entry> entries_;
};

// The same registry with the class type of its entries.
template <class C>
class TAlgorithmRegistryOf : public TAlgorithmRegistry {
 public:
  // As in TAlgorithmRegistry, typed for C.
  // @{
  bool EnrollAlgorithm(const C* cls, std::string_view name, std::string_view remark) {
    return TAlgorithmRegistry::EnrollAlgorithm(cls, name, remark);
  }
  const C* FindAlgorithm(std::string_view name) const {
    return static_cast<const C*>(TAlgorithmRegistry::FindAlgorithm(name));
  }
  const C* ClassAt(std::size_t index) const {
    return static_cast<const C*>(TAlgorithmRegistry::ClassAt(index));
  }
  // @}
};

}  // namespace vantrel
