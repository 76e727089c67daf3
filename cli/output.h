// Where the results of a command go: standard output or an OUTFILE, and the
// error lines on standard error.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "cli/inputs.h"
#include "vantrel/protection/streams.h"
#include "vantrel/protection/string_format.h"

namespace vantrel::cli {

// Writes the bytes to standard output unchanged. A failed write raises.
void WriteStandardOutput(std::string_view bytes);

// The pattern of the temporary files that OutputFile leaves behind only when
// the process is killed outright (SIGKILL, a power cut): ".NAME.XXXXXXXX.tmp"
// beside NAME, eight hexadecimal digits.
inline constexpr std::string_view kTemporaryPattern = ".NAME.XXXXXXXX.tmp";

// Whether an OUTFILE names standard output: empty, or "-".
bool IsStandardOutput(std::string_view out_path);

// The destination of a command's result: all or nothing.
//
// - An empty path and "-" are standard output.
// - A regular file, or a name not taken yet, is written to a temporary file
//   in the same folder, created with mode 0600 so that nobody else can read
//   it meanwhile. Commit gives it the destination's owner and permission bits
//   (a new file those of any new file) and renames it over the destination;
//   until then the destination stays as it was and may still be read as the
//   input. A name that is a symbolic link keeps the link and the file it
//   leads to is replaced, or created when it does not exist yet. Without Commit, and when the
//   process ends on SIGINT, SIGTERM, SIGHUP or SIGPIPE, the temporary file is removed.
// - An existing file that is not regular (/dev/null, a terminal, a FIFO,
//   /dev/stdout on a pipe) is written directly; it cannot be replaced.
class OutputFile {
 public:
  explicit OutputFile(const std::string& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  TStream& Stream() { return *stream_; }
  // Hands every written byte on and, for a temporary file, syncs it and
  // renames it over the destination. A failure raises and keeps the
  // destination as it was.
  void Commit();

 private:
  class Descriptor;

  std::string path_;
  std::string target_;     // the file that is replaced
  std::string temporary_;  // empty unless a temporary file is written
  bool existed_ = false;
  unsigned existing_mode_ = 0;
  unsigned existing_owner_ = 0;
  unsigned existing_group_ = 0;
  std::unique_ptr<TStream> stream_;
  Descriptor* descriptor_ = nullptr;  // the stream, when it is a file
};

// Writes the bytes to standard output, or to the file out_path through an
// OutputFile when it names a file.
void WriteOutput(std::string_view bytes, const std::string& out_path);

// Checks an OUTFILE against the input before anything is opened, and answers
// whether the input file is to be processed in place (it is OUTFILE itself).
// Raises UsageError for an empty OUTFILE, for an OUTFILE that is the input
// but no regular file (a FIFO would read what it writes), and for processing
// in place in any format but copy: "OUTFILE is the input file: " and
// text_in_place, which says what to do instead.
bool CheckOutfile(const Input& input, const std::string& out_path, bool out_given,
                  TStringFormatCode format, std::string_view text_in_place);

// The text followed by a newline, unless the format is copy: raw bytes are
// written as they are.
std::string TextLine(std::string text, TStringFormatCode format);

// "vantrel-cli: MESSAGE" and a newline on standard error.
void PrintError(std::string_view message);

// A file name as md5sum shows it in its messages, so that no name can split
// a message or pass for part of it: the name itself when a shell takes it
// literally; otherwise in single quotes, with a single quote written '\''
// and control characters (and bytes that are no UTF-8) as $'\n' or
// $'\ooo' outside the quotes; or in double quotes when single quotes and
// blanks are all it holds that a shell would not take literally.
std::string QuotedName(std::string_view name);

// The message of an error, followed by the system's reason (": Is a
// directory") when the error is a file error that carries one, or by what
// --lenient would do when it is text that the strict reading refused. The
// name in a file error is quoted by QuotedName.
std::string ErrorText(const std::exception& error);

}  // namespace vantrel::cli
