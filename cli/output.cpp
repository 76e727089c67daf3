#include "cli/output.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "vantrel/protection/streams.h"

namespace vantrel::cli {

void WriteStandardOutput(std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
    throw std::runtime_error("Cannot write to standard output");
  }
}

void WriteOutput(std::string_view bytes, const std::string& out_path) {
  if (out_path.empty()) {
    WriteStandardOutput(bytes);
    return;
  }
  TFileStream file(out_path, TFileStream::OpenMode::kCreate);
  file.WriteString(bytes);
}

std::string TextLine(std::string text, TStringFormatCode format) {
  if (format != sfCopy) text += '\n';
  return text;
}

void PrintError(std::string_view message) {
  std::fflush(stdout);
  std::fprintf(stderr, "vantrel-cli: %.*s\n", static_cast<int>(message.size()), message.data());
}

}  // namespace vantrel::cli

namespace vantrel::cli {

std::string ErrorText(const std::exception& error) {
  int reason = 0;
  if (const auto* open_error = dynamic_cast<const EFOpenError*>(&error)) {
    reason = open_error->SystemError();
  } else if (const auto* create_error = dynamic_cast<const EFCreateError*>(&error)) {
    reason = create_error->SystemError();
  }
  std::string text = error.what();
  if (reason != 0) text += std::string(": ") + std::strerror(reason);
  return text;
}

}  // namespace vantrel::cli
