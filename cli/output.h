// Where the results of a command go: standard output or an OUTFILE, and the
// error lines on standard error.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "vantrel/protection/string_format.h"

namespace vantrel::cli {

// Writes the bytes to standard output unchanged. A failed write raises.
void WriteStandardOutput(std::string_view bytes);

// Writes the bytes to standard output, or to the file out_path (created or
// emptied first through the library's file stream) when it is not empty.
void WriteOutput(std::string_view bytes, const std::string& out_path);

// The text followed by a newline, unless the format is copy: raw bytes are
// written as they are.
std::string TextLine(std::string text, TStringFormatCode format);

// "vantrel-cli: MESSAGE" and a newline on standard error.
void PrintError(std::string_view message);

// The message of an error, followed by the system's reason (": Is a
// directory") when the error is a file error that carries one.
std::string ErrorText(const std::exception& error);

}  // namespace vantrel::cli
