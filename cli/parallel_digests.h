// The ways digest spreads its work over several threads: a file hashed on a
// worker, several files of MD5 side by side in the vector lanes, and several
// hashes of one input each on its own thread. Each gives exactly the digest
// texts that the hash classes' own digest operations give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "cli/hash_choice.h"
#include "cli/progress.h"
#include "vantrel/hash/hash.h"
#include "vantrel/protection/streams.h"

namespace vantrel::cli {

// What hashing one input gave: a digest text per class, or the library
// error that stopped it.
struct DigestOutcome {
  std::vector<std::string> digests;
  std::exception_ptr error;
};

// The digests of a file by each class, read once in blocks up to its end,
// whatever size the file reports (a file under /proc reports 0, a file that
// grows meanwhile reports less than it holds). Every block is counted in
// progress. A library error (a missing file, a folder, a read that fails) is
// kept in the outcome.
DigestOutcome DigestsOfFile(std::span<const HashChoice> classes, const std::string& path,
                            const HashKeying& keying, TStringFormatCode format,
                            SummedProgress& progress);

// Lanes of Md5DigestsOfFiles: files open and hashed side by side at most.
inline constexpr std::size_t kMd5Lanes = 16;

// The MD5 digests of files, up to kMd5Lanes of them read side by side and
// hashed in the processor's vector lanes: each lane hashes one file, and a
// lane whose file ends takes the next one. The outcomes are in the order of
// paths; each is what DigestsOfFile gives for the file.
std::vector<DigestOutcome> Md5DigestsOfFiles(std::span<const std::string> paths, TProtection* mac,
                                             TStringFormatCode format, SummedProgress& progress);

// Whether Md5DigestsOfFiles serves the classes: MD5 alone, at its own length
// and with no HMAC key.
bool HashedInLanes(std::span<const HashChoice> classes, const HashKeying& keying);

// The outcomes of files in their order: Md5DigestsOfFiles for several files
// where it serves, otherwise DigestsOfFile one file after another.
std::vector<DigestOutcome> DigestsOfFiles(std::span<const HashChoice> classes,
                                          std::span<const std::string> paths,
                                          const HashKeying& keying, TStringFormatCode format,
                                          SummedProgress& progress);

// The digests of a stream, read to its end, by each class, the classes spread
// over up to threads threads: the stream is read once on the calling thread
// into a few blocks that the hashes absorb from where they lie. Progress is
// reported through the library's ReportProgress, from the calling thread.
std::vector<std::string> DigestsSideBySide(std::span<const HashChoice> classes, TStream& source,
                                           const HashKeying& keying, TStringFormatCode format,
                                           std::size_t threads);

}  // namespace vantrel::cli
