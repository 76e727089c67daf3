/*
 * Builds the library's errors, fills placeholders in message patterns, and resolves liveness
 * handles, which watch the object's token weakly and read null once it is gone or cleared.
 */
#include "vantrel/protection/object.h"

#include "vantrel/protection/messages.h"

namespace vantrel {

EInvalidPointer::EInvalidPointer() : Exception(std::string(messages::kInvalidPointer)) {}

std::string FormatMessage(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 32);
  auto next = args.begin();
  // A '%' followed by anything but s or d, or met when no argument is left, is copied as it is:
  // "%s-%d" with {"A"} gives "A-%d".
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() &&
        (pattern[i + 1] == 's' || pattern[i + 1] == 'd') && next != args.end()) {
      out += *next++;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

ObjectHandle::ObjectHandle(const TObject* object) {
  if (object != nullptr) token_ = object->token_;
}

TObject* ObjectHandle::Get() const {
  auto token = token_.lock();
  // An expired weak pointer and a token that ~TObject set to null both read as nullptr.
  return token ? *token : nullptr;
}

}  // namespace vantrel
