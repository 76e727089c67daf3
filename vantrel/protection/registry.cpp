/*
 * Keeps class objects in enrolment order with their "Name=Remark" texts. Enrolling adds an entry
 * or rewrites the text of an existing one. Lookup ignores case and drops everything up to the
 * first underscore. It tries short class names before display names.
 */
#include "vantrel/protection/registry.h"

#include "vantrel/protection/utils.h"

namespace vantrel {

namespace {

// The part before the first '='; a text without '=' is answered whole.
std::string_view DisplayName(std::string_view entry_text) {
  return entry_text.substr(0, entry_text.find('='));
}

std::string_view AfterFirstUnderscore(std::string_view name) {
  const auto underscore = name.find('_');
  return underscore == std::string_view::npos ? name : name.substr(underscore + 1);
}

}  // namespace

bool TAlgorithmRegistry::EnrollAlgorithm(const TClass* cls, std::string_view name,
                                         std::string_view remark) {
  if (cls == nullptr) return false;
  std::string_view display = TrimText(name);
  if (display.empty()) {
    display = cls->ClassName();
    // A derived name drops a leading T and then everything up to the first underscore, so
    // "THash_MD5" becomes "MD5".
    if (display.starts_with('T')) display.remove_prefix(1);
    display = AfterFirstUnderscore(display);
  }
  std::string text;
  text.reserve(display.size() + 1 + remark.size());
  text.append(display).append("=").append(remark);

  // Enrolling a class again replaces its text where it stands, so the order of the entries stays
  // the same.
  if (const auto index = IndexOf(cls); index >= 0) {
    entries_[static_cast<std::size_t>(index)].text = std::move(text);
  } else {
    entries_.push_back({std::move(text), cls});
  }
  return true;
}

const TClass* TAlgorithmRegistry::FindAlgorithm(std::string_view name) const {
  // "THash_MD5" and "MD5" both look for "MD5".
  const std::string_view wanted = AfterFirstUnderscore(name);
  for (const Entry& entry : entries_) {
    if (SameText(ShortClassName(entry.cls), wanted)) return entry.cls;
  }
  // Display names are compared only when no short class name matched, so a class name wins over
  // another entry's display name.
  for (const Entry& entry : entries_) {
    if (SameText(DisplayName(entry.text), wanted)) return entry.cls;
  }
  return nullptr;
}

std::string TAlgorithmRegistry::AlgorithmName(const TClass* cls) const {
  if (const auto index = IndexOf(cls); index >= 0) {
    return std::string(DisplayName(entries_[static_cast<std::size_t>(index)].text));
  }
  return ShortClassName(cls);
}

// Classes are compared by address; enrolment keeps each class in at most one entry, so the first
// match is the only one.
std::ptrdiff_t TAlgorithmRegistry::IndexOf(const TClass* cls) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].cls == cls) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

}  // namespace vantrel
