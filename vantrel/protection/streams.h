// The streams layer: an abstract byte stream, file streams with the three
// ways of opening that the drivers need, and a growable memory stream.
// Sizes and positions are 64-bit throughout.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantrel/protection/export.h"
#include "vantrel/protection/object.h"

namespace vantrel {

// A file that cannot be opened or created; the message names the file, and
// SystemError keeps the operating system's reason (an errno value, 0 when
// none is known) apart from it.
class VANTREL_EXPORT EFOpenError : public Exception {
 public:
  // The message names file_name.
  explicit EFOpenError(std::string_view file_name, int system_error = 0);
  // The errno value of the failure, or 0.
  int SystemError() const { return system_error_; }
  // The name of the file as the message gives it, at the message's end, so
  // that a front end can show it quoted.
  const std::string& FileName() const { return file_name_; }

 private:
  int system_error_;
  std::string file_name_;
};
// A file that cannot be created, in the same form as EFOpenError.
class VANTREL_EXPORT EFCreateError : public Exception {
 public:
  // The message names file_name.
  explicit EFCreateError(std::string_view file_name, int system_error = 0);
  // The errno value of the failure, or 0.
  int SystemError() const { return system_error_; }
  // The name of the file as the message gives it, at the message's end.
  const std::string& FileName() const { return file_name_; }

 private:
  int system_error_;
  std::string file_name_;
};
// A read or write that the operating system refused.
class VANTREL_EXPORT EStreamError : public Exception {
 public:
  using Exception::Exception;
};

// Whether two names designate one file: equal names, or names of the same
// existing file (links, relative and absolute forms, a file system that
// ignores letter case).
VANTREL_EXPORT bool SameFile(const std::string& a, const std::string& b);

// A byte stream with a position and a size: the source and destination of
// the stream driver.
class VANTREL_EXPORT TStream : public TObject {
 public:
  // Reads up to buffer.size() bytes; answers the count read (0 at the end).
  virtual std::int64_t Read(std::span<std::uint8_t> buffer) = 0;
  // Writes the bytes; answers the count written.
  virtual std::int64_t Write(std::span<const std::uint8_t> data) = 0;
  // The offset of the next read or write from the start.
  // @{
  virtual std::int64_t Position() const = 0;
  virtual void SetPosition(std::int64_t position) = 0;
  // @}
  // The count of bytes in the stream; SetSize cuts the stream short or
  // lengthens it.
  // @{
  virtual std::int64_t Size() const = 0;
  virtual void SetSize(std::int64_t size) = 0;
  // @}
  // Whether Size tells how many bytes a read from position 0 delivers. A
  // stream that cannot tell (a pipe, a terminal, a device) is read to its
  // end, and it is never positioned while it is read.
  virtual bool SizeKnown() const { return true; }

  // Writes the bytes of a string as they are.
  void WriteString(std::string_view bytes);
};

// Reads until the buffer is full or the stream has ended, so that a pipe
// that delivers its bytes in small pieces still fills whole chunks; answers
// the count read.
VANTREL_EXPORT std::int64_t ReadFully(TStream& stream, std::span<std::uint8_t> buffer);

// A stream over an open file. A failed read, write or positioning raises
// EStreamError.
class VANTREL_EXPORT TFileStream final : public TStream {
 public:
  // How a file is opened.
  enum class OpenMode {
    kReadShared,          // read only; others may read and write meanwhile
    kReadWriteExclusive,  // read and write; no other exclusive opener at the same time
    kCreate,              // create or empty the file, then as kReadWriteExclusive
    kWriteThrough,        // write only to an existing file as it is (a device, a FIFO, a terminal)
  };

  // Opens file_name; raises EFCreateError when kCreate or kWriteThrough
  // fails, EFOpenError when a reading mode fails.
  TFileStream(const std::string& file_name, OpenMode mode);
  // Closes the file and wipes the read-ahead block.
  ~TFileStream() override;

  // From now on every read goes straight to the file, for a caller that
  // reads in blocks of its own: no read-ahead block is allocated, and no
  // bytes are copied out of one.
  void StopReadingAhead();
  // The system's descriptor of the open file, for readers that read at their
  // own offsets (pread) and leave the stream's position alone.
  int Handle() const { return fd_; }

  std::int64_t Read(std::span<std::uint8_t> buffer) override;
  std::int64_t Write(std::span<const std::uint8_t> data) override;
  std::int64_t Position() const override;
  void SetPosition(std::int64_t position) override;
  std::int64_t Size() const override;
  void SetSize(std::int64_t size) override;
  // Only for a regular file that is not empty: pipes and devices report no
  // size, and the system's generated files report 0 whatever they hold. An
  // empty regular file read to its end gives the same nothing.
  bool SizeKnown() const override;

  // A stream opened for reading (kReadShared, or kReadWriteExclusive until it
  // is first written) reads the file in blocks of this size underneath reads
  // of any size, so that a caller working in small pieces makes one system
  // call per block instead of one per piece.
  static constexpr std::size_t kReadAheadSize = 256 << 10;
  // The temporary file of a TFileReplacement collects writes into blocks of
  // this size before it hands them to the system; Commit writes the rest.
  static constexpr std::size_t kWriteBehindSize = 256 << 10;

 private:
  friend class TFileReplacement;
  // A temporary file written only through TFileReplacement, which writes
  // behind and flushes before it commits.
  explicit TFileStream(int fd) : fd_(fd), writes_behind_(true) {}
  // Bytes still in the read-ahead block.
  std::size_t Buffered() const { return ahead_end_ - ahead_next_; }
  // Forgets the read-ahead block, putting the file position back to where
  // the reader stands.
  void DropReadAhead();
  // Hands the collected writes to the file; raises when that fails.
  void FlushWrites();

  int fd_ = -1;
  // The read-ahead block, allocated by the first read that uses it, and the
  // file offset of its first byte (-1 where the file cannot tell its
  // position: a pipe).
  bool reads_ahead_ = false;
  std::vector<std::uint8_t> ahead_;
  std::int64_t ahead_offset_ = 0;
  std::size_t ahead_next_ = 0;
  std::size_t ahead_end_ = 0;
  // The write-behind block and the count of bytes it holds.
  bool writes_behind_ = false;
  std::vector<std::uint8_t> behind_;
  std::size_t behind_used_ = 0;
};

// The destination of a file-to-file action, written so that a failure never
// leaves a half-written or half-processed file behind. A regular file, or a
// name not taken yet, is written to a temporary file in the same folder,
// which Commit renames over it: until then only the owner may read it, and
// then it takes the destination's permission bits (a new file gets those of
// any new file), so a decrypted text is never open to others. A name that
// is a symbolic link keeps the link and replaces the file it leads to.
// Without Commit the temporary file is removed and the destination stays as
// it was. An existing destination that is not a regular file (a device, a
// FIFO, a terminal) is written directly and never replaced.
class VANTREL_EXPORT TFileReplacement {
 public:
  // Opens the temporary file, or the destination itself when it is written
  // directly.
  explicit TFileReplacement(const std::string& dest_name);
  // Removes the temporary file unless Commit ran.
  ~TFileReplacement();
  TFileReplacement(const TFileReplacement&) = delete;
  TFileReplacement& operator=(const TFileReplacement&) = delete;

  // The stream that the result is written to.
  TStream& Stream() { return *stream_; }
  // Makes the written bytes the destination's: flushes them to the disk and
  // renames the temporary file over the destination.
  void Commit();

 private:
  std::string dest_name_;
  std::string target_;       // the file that is replaced
  std::string temporary_;    // empty when the destination is written directly
  unsigned final_mode_ = 0;  // the permission bits the replacement takes at Commit
  std::unique_ptr<TFileStream> stream_;
};

// A stream over a block of memory that grows as it is written; bytes it lets
// go of are wiped first.
class VANTREL_EXPORT TMemoryStream final : public TStream {
 public:
  // An empty stream.
  TMemoryStream() = default;
  ~TMemoryStream() override;  // wipes the bytes it held

  std::int64_t Read(std::span<std::uint8_t> buffer) override;
  std::int64_t Write(std::span<const std::uint8_t> data) override;
  std::int64_t Position() const override { return position_; }
  void SetPosition(std::int64_t position) override;
  std::int64_t Size() const override { return static_cast<std::int64_t>(data_.size()); }
  void SetSize(std::int64_t size) override;

  // The bytes of the stream, valid until its size changes.
  // @{
  std::span<std::uint8_t> Memory() { return data_; }
  std::span<const std::uint8_t> Memory() const { return data_; }
  // @}

 private:
  std::vector<std::uint8_t> data_;
  std::int64_t position_ = 0;
};

}  // namespace vantrel
