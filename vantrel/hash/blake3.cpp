#include "vantrel/hash/blake3.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

#include "vantrel/hash/blake3_lanes.h"
#include "vantrel/protection/cpu_features.h"
#include "vantrel/protection/scope_exit.h"
#include "vantrel/protection/utils.h"

namespace vantrel {

namespace detail {
namespace {

using ChainValue = Blake3ChainValue;

// The largest subtree whose chunks and parents are compressed in lanes in
// one go; larger subtrees are built from such pieces.
constexpr std::size_t kLaneSubtreeChunks = 64;
// Explicit thread counts give each thread at least this many chunks, the
// automatic count this many.
constexpr std::uint64_t kMinChunksPerThread = 16;
constexpr std::uint64_t kAutomaticChunksPerThread = 256;
// Threads split a run of chunks at multiples of this many chunks, so that
// every share begins with whole lane subtrees.
constexpr std::uint64_t kSplitChunks = kLaneSubtreeChunks;
// A file is read by each thread in windows of this many chunks, small enough
// to stay in the second-level cache until they are hashed.
constexpr std::uint64_t kWindowChunks = 256;
// A stream that is not a regular file is read in blocks of this size.
constexpr std::size_t kStreamBlockSize = std::size_t{4} << 20;

// What every compression of one message shares: the key words, the mode's
// flags and the processor features, read once on the calling thread and
// handed to its workers.
struct Message {
  ChainValue key;
  std::uint32_t flags;
  CpuFeatures features;
};

ChainValue LoadChainValue(const std::uint8_t* bytes) {
  ChainValue cv;
  for (std::size_t i = 0; i < 8; ++i) cv[i] = LoadLE32(bytes + 4 * i);
  return cv;
}

void StoreChainValue(const ChainValue& cv, std::uint8_t* bytes) {
  for (std::size_t i = 0; i < 8; ++i) StoreLE32(bytes + 4 * i, cv[i]);
}

ChainValue FirstEightWords(const std::uint32_t* out) {
  ChainValue cv;
  std::copy_n(out, 8, cv.begin());
  return cv;
}

// Hashes count inputs that share everything but their data, the widest
// kernel taking as many as it can.
void HashInputs(const Message& message, const Blake3Inputs& shared,
                const std::uint8_t* const* inputs, std::size_t count, std::uint8_t* cvs) {
  using Kernel = void (*)(const Blake3Inputs&, const std::uint8_t* const*, std::uint8_t*);
  std::size_t done = 0;
  auto part_from = [&shared](std::size_t first) {
    Blake3Inputs part = shared;
    if (shared.counter_per_input) part.counter += first;
    return part;
  };
  Kernel widest = nullptr;
  std::size_t widest_lanes = 1;
  auto run = [&](std::size_t lanes, Kernel kernel) {
    if (widest == nullptr) {
      widest = kernel;
      widest_lanes = lanes;
    }
    for (; count - done >= lanes; done += lanes)
      kernel(part_from(done), inputs + done, cvs + 32 * done);
  };
  if constexpr (kBlake3LanesBuilt) {
    const CpuFeatures features = message.features;
    if (features & kCpuAvx512) run(16, HashBlake3InputsAvx512);
    if (features & kCpuAvx2) run(8, HashBlake3InputsAvx2);
    if ((features & (kCpuSsse3 | kCpuSse41)) == (kCpuSsse3 | kCpuSse41)) {
      run(4, HashBlake3InputsSse41);
    }
  }
  // The rest, fewer than the widest kernel takes: one more call of that
  // kernel, its spare lanes repeating the last input and their answers
  // dropped, costs less than the inputs one at a time.
  const std::size_t rest = count - done;
  if (rest >= 2 && widest_lanes > rest) {
    const std::uint8_t* padded[16];
    for (std::size_t lane = 0; lane < widest_lanes; ++lane) {
      padded[lane] = inputs[done + std::min(lane, rest - 1)];
    }
    alignas(64) std::uint8_t out[16 * 32];
    widest(part_from(done), padded, out);
    std::copy_n(out, 32 * rest, cvs + 32 * done);
    done = count;
  }
  for (; done < count; ++done)
    HashBlake3InputPortable(part_from(done), inputs + done, cvs + 32 * done);
}

ChainValue ParentCv(const Message& message, const ChainValue& left, const ChainValue& right) {
  std::uint8_t block[64];
  StoreChainValue(left, block);
  StoreChainValue(right, block + 32);
  std::uint32_t out[16];
  CompressBlake3Block(message.key.data(), block, 0, 64, message.flags | kBlake3Parent, out);
  return FirstEightWords(out);
}

// The chaining value of the subtree of chunks whole chunks at data (a power
// of two up to kLaneSubtreeChunks), whose first chunk has the given index:
// the chunks side by side, then each level of parents side by side.
ChainValue HashLaneSubtree(const Message& message, const std::uint8_t* data, std::size_t chunks,
                           std::uint64_t first_chunk) {
  const std::uint8_t* inputs[kLaneSubtreeChunks];
  alignas(64) std::uint8_t level[2][kLaneSubtreeChunks * 32];
  for (std::size_t i = 0; i < chunks; ++i) inputs[i] = data + i * kBlake3ChunkSize;
  const Blake3Inputs chunk_inputs = {message.key.data(),
                                     first_chunk,
                                     true,
                                     message.flags,
                                     kBlake3ChunkStart,
                                     kBlake3ChunkEnd,
                                     kBlake3ChunkSize / kBlake3BlockSize};
  HashInputs(message, chunk_inputs, inputs, chunks, level[0]);
  const Blake3Inputs parent_inputs = {
      message.key.data(), 0, false, message.flags | kBlake3Parent, 0, 0, 1};
  std::size_t current = 0;
  for (; chunks > 1; chunks /= 2) {
    for (std::size_t i = 0; i < chunks / 2; ++i) inputs[i] = level[current] + 64 * i;
    HashInputs(message, parent_inputs, inputs, chunks / 2, level[1 - current]);
    current = 1 - current;
  }
  return LoadChainValue(level[current]);
}

// Adds a subtree after those of the stack, merging it with its sibling (and
// the result with its own, and so on) wherever the sibling is complete. A
// subtree is only added while more of the message follows it, so no parent
// made here can be the root.
template <class Stack>
void PushSubtree(const Message& message, Stack& stack, Blake3Subtree subtree) {
  while (!stack.empty()) {
    const Blake3Subtree& left = stack.back();
    if (left.chunks != subtree.chunks || left.first_chunk % (2 * subtree.chunks) != 0) break;
    subtree = {ParentCv(message, left.cv, subtree.cv), left.first_chunk, 2 * subtree.chunks};
    stack.pop_back();
  }
  stack.push_back(subtree);
}

// Hashes chunks first .. first + count - 1 from source, as the largest lane
// subtrees that their positions allow, onto the stack.
template <class Source, class Stack>
void HashChunkRun(const Message& message, Source& source, std::uint64_t first, std::uint64_t count,
                  Stack& stack) {
  const std::uint64_t end = first + count;
  for (std::uint64_t chunk = first; chunk < end;) {
    std::uint64_t size = kLaneSubtreeChunks;
    while (size > 1 && (chunk % size != 0 || size > end - chunk)) size /= 2;
    const std::uint8_t* data = source.Fetch(chunk, size);
    PushSubtree(message, stack, {HashLaneSubtree(message, data, size, chunk), chunk, size});
    chunk += size;
  }
}

// Whole chunks that lie in memory.
class MemoryChunks {
 public:
  MemoryChunks(const std::uint8_t* data, std::uint64_t first) : data_(data), first_(first) {}
  const std::uint8_t* Fetch(std::uint64_t chunk, std::uint64_t /*count*/) const {
    return data_ + (chunk - first_) * kBlake3ChunkSize;
  }

 private:
  const std::uint8_t* data_;
  std::uint64_t first_;
};

// Fills buffer from the file at offset, with as many reads as it takes.
void ReadFileAt(int fd, std::int64_t offset, std::span<std::uint8_t> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t got = ::pread(fd, buffer.data() + done, buffer.size() - done,
                                static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw EStreamError(std::string("read failed: ") + std::strerror(errno));
    if (got == 0) throw EStreamError("read failed: the file ended before its size");
    done += static_cast<std::size_t>(got);
  }
}

// Whole chunks of a file, read in windows into a buffer of their own; chunk
// first lies at offset.
class FileChunks {
 public:
  FileChunks(int fd, std::int64_t offset, std::uint64_t first, std::uint64_t count)
      : fd_(fd), offset_(offset), first_(first), end_(first + count) {}
  FileChunks(const FileChunks&) = delete;
  FileChunks& operator=(const FileChunks&) = delete;
  ~FileChunks() { SecureWipe(window_.data(), window_.size()); }

  const std::uint8_t* Fetch(std::uint64_t chunk, std::uint64_t count) {
    if (chunk < window_first_ || chunk + count > window_first_ + window_chunks_) {
      window_first_ = chunk;
      window_chunks_ = std::min(kWindowChunks, end_ - chunk);
      window_.resize(kWindowChunks * kBlake3ChunkSize);
      ReadFileAt(fd_, offset_ + static_cast<std::int64_t>((chunk - first_) * kBlake3ChunkSize),
                 {window_.data(), window_chunks_ * kBlake3ChunkSize});
    }
    return window_.data() + (chunk - window_first_) * kBlake3ChunkSize;
  }

 private:
  int fd_;
  std::int64_t offset_;
  std::uint64_t first_;
  std::uint64_t end_;
  std::vector<std::uint8_t> window_;
  std::uint64_t window_first_ = 0;
  std::uint64_t window_chunks_ = 0;
};

unsigned ThreadsFor(std::uint64_t chunks, unsigned threads) {
  std::uint64_t per_thread = kMinChunksPerThread;
  if (threads == THash_BLAKE3::kAutomaticThreads) {
    threads = std::max(1u, std::thread::hardware_concurrency());
    per_thread = kAutomaticChunksPerThread;
  }
  return static_cast<unsigned>(
      std::clamp<std::uint64_t>(chunks / per_thread, 1, std::max(threads, 1u)));
}

// Hashes count whole chunks from chunk first on onto the stack, split into
// one run per thread; make_source(first, count) gives a run's chunks. Each
// thread builds the largest subtrees of its own run; this thread then adds
// them in order. A run that finds no thread to take it runs on this thread.
template <class MakeSource>
void HashChunksInThreads(const Message& message, Blake3SubtreeStack& stack, std::uint64_t first,
                         std::uint64_t count, unsigned threads, MakeSource make_source) {
  const unsigned runs = ThreadsFor(count, threads);
  if (runs == 1) {
    auto source = make_source(first, count);
    HashChunkRun(message, source, first, count, stack);
    return;
  }
  std::vector<std::uint64_t> bounds(runs + 1);
  bounds[0] = first;
  for (unsigned i = 1; i < runs; ++i) {
    const std::uint64_t bound = first + count / runs * i;
    bounds[i] = std::max(bound - bound % kSplitChunks, bounds[i - 1]);
  }
  bounds[runs] = first + count;

  std::vector<std::vector<Blake3Subtree>> results(runs);
  std::vector<std::exception_ptr> errors(runs);
  auto run = [&](unsigned i) {
    try {
      const std::uint64_t run_count = bounds[i + 1] - bounds[i];
      auto source = make_source(bounds[i], run_count);
      HashChunkRun(message, source, bounds[i], run_count, results[i]);
    } catch (...) {
      errors[i] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> workers;
    workers.reserve(runs - 1);
    unsigned started = 1;
    for (; started < runs; ++started) {
      try {
        workers.emplace_back(run, started);
      } catch (const std::system_error&) {
        break;
      }
    }
    run(0);
    for (unsigned i = started; i < runs; ++i) run(i);
  }
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }
  for (const std::vector<Blake3Subtree>& result : results) {
    for (const Blake3Subtree& subtree : result) PushSubtree(message, stack, subtree);
  }
}

// The chunk in progress.
std::size_t ChunkLength(const Blake3ChunkState& chunk) {
  return chunk.blocks_done * kBlake3BlockSize + chunk.block_size;
}

void StartChunk(Blake3ChunkState& chunk, const Message& message, std::uint64_t index) {
  chunk.cv = message.key;
  chunk.block.fill(0);
  chunk.block_size = 0;
  chunk.blocks_done = 0;
  chunk.index = index;
}

std::uint32_t ChunkStartFlag(const Blake3ChunkState& chunk) {
  return chunk.blocks_done == 0 ? kBlake3ChunkStart : 0;
}

// Closes a full chunk in progress, once more data is known to follow it: it
// becomes a subtree of its own and the next chunk begins.
void CloseFullChunk(Blake3Tree& tree, const Message& message) {
  Blake3ChunkState& chunk = tree.chunk;
  if (ChunkLength(chunk) != kBlake3ChunkSize) return;
  std::uint32_t out[16];
  CompressBlake3Block(chunk.cv.data(), chunk.block.data(), chunk.index, chunk.block_size,
                      message.flags | ChunkStartFlag(chunk) | kBlake3ChunkEnd, out);
  PushSubtree(message, tree.done, {FirstEightWords(out), chunk.index, 1});
  StartChunk(chunk, message, chunk.index + 1);
}

// Adds data, no more than fits, to the chunk in progress (not full). The
// last block given stays uncompressed until more data arrives, for it may be
// the chunk's last.
void AbsorbIntoChunk(Blake3Tree& tree, const Message& message, std::span<const std::uint8_t> data) {
  Blake3ChunkState& chunk = tree.chunk;
  std::span<const std::uint8_t> piece = data;
  while (!piece.empty()) {
    if (chunk.block_size == kBlake3BlockSize) {
      std::uint32_t out[16];
      CompressBlake3Block(chunk.cv.data(), chunk.block.data(), chunk.index, kBlake3BlockSize,
                          message.flags | ChunkStartFlag(chunk), out);
      chunk.cv = FirstEightWords(out);
      ++chunk.blocks_done;
      chunk.block.fill(0);
      chunk.block_size = 0;
    }
    const std::size_t n = std::min<std::size_t>(kBlake3BlockSize - chunk.block_size, piece.size());
    std::copy_n(piece.begin(), n, chunk.block.begin() + chunk.block_size);
    chunk.block_size += static_cast<std::uint32_t>(n);
    piece = piece.subspan(n);
  }
}

// Absorbs size bytes from a road in order: bytes that belong to the chunk in
// progress (and the last chunk, which may end the message) one chunk at a
// time through the chunk state, every run of whole chunks before them
// through HashChunksInThreads. A road offers Bytes(n), the next n bytes up to
// a chunk, and Chunks(index), the source maker of its next whole chunks,
// which Skip(bytes) steps over.
template <class Road>
void AbsorbFromRoad(Blake3Tree& tree, const Message& message, std::uint64_t size, unsigned threads,
                    Road& road) {
  while (size > 0) {
    CloseFullChunk(tree, message);
    if (ChunkLength(tree.chunk) != 0 || size <= kBlake3ChunkSize) {
      const auto n = static_cast<std::size_t>(
          std::min<std::uint64_t>(size, kBlake3ChunkSize - ChunkLength(tree.chunk)));
      AbsorbIntoChunk(tree, message, road.Bytes(n));
      size -= n;
      continue;
    }
    // Whole chunks, all but the last: it may end the message, whose last
    // chunk is compressed by Finish.
    const std::uint64_t chunks = (size - 1) / kBlake3ChunkSize;
    HashChunksInThreads(message, tree.done, tree.chunk.index, chunks, threads,
                        road.Chunks(tree.chunk.index));
    road.Skip(chunks * kBlake3ChunkSize);
    StartChunk(tree.chunk, message, tree.chunk.index + chunks);
    size -= chunks * kBlake3ChunkSize;
  }
}

class MemoryRoad {
 public:
  explicit MemoryRoad(std::span<const std::uint8_t> data) : data_(data) {}
  std::span<const std::uint8_t> Bytes(std::size_t n) {
    const std::span<const std::uint8_t> bytes = data_.first(n);
    data_ = data_.subspan(n);
    return bytes;
  }
  // The chunks that follow, chunk index first_chunk being the next.
  auto Chunks(std::uint64_t first_chunk) const {
    return [data = data_.data(), first_chunk](std::uint64_t first, std::uint64_t /*count*/) {
      return MemoryChunks(data + (first - first_chunk) * kBlake3ChunkSize, first);
    };
  }
  void Skip(std::uint64_t bytes) { data_ = data_.subspan(static_cast<std::size_t>(bytes)); }

 private:
  std::span<const std::uint8_t> data_;
};

class FileRoad {
 public:
  FileRoad(int fd, std::int64_t offset) : fd_(fd), offset_(offset) {}
  FileRoad(const FileRoad&) = delete;
  FileRoad& operator=(const FileRoad&) = delete;
  ~FileRoad() { SecureWipe(chunk_.data(), chunk_.size()); }

  std::span<const std::uint8_t> Bytes(std::size_t n) {
    ReadFileAt(fd_, offset_, {chunk_.data(), n});
    offset_ += static_cast<std::int64_t>(n);
    return {chunk_.data(), n};
  }
  // The chunks that follow, chunk index first_chunk being the next.
  auto Chunks(std::uint64_t first_chunk) const {
    return [fd = fd_, offset = offset_, first_chunk](std::uint64_t first, std::uint64_t count) {
      const auto skip = static_cast<std::int64_t>((first - first_chunk) * kBlake3ChunkSize);
      return FileChunks(fd, offset + skip, first, count);
    };
  }
  void Skip(std::uint64_t bytes) { offset_ += static_cast<std::int64_t>(bytes); }

 private:
  int fd_;
  std::int64_t offset_;
  std::array<std::uint8_t, kBlake3ChunkSize> chunk_{};
};

}  // namespace
}  // namespace detail

THash_BLAKE3::THash_BLAKE3(TProtection* successor)
    : THash(successor), digest_(static_cast<std::size_t>(kDigestSize)) {
  std::copy(detail::kBlake3Iv.begin(), detail::kBlake3Iv.end(), mode_key_.begin());
}

THash_BLAKE3::~THash_BLAKE3() {
  SecureWipe(mode_key_.data(), sizeof(mode_key_));
  SecureWipe(message_key_.data(), sizeof(message_key_));
  SecureWipe(&tree_, sizeof(tree_));
  SecureWipe(&root_, sizeof(root_));
  SecureWipe(digest_.data(), digest_.size());
}

void THash_BLAKE3::SetKey(std::span<const std::uint8_t> key) {
  if (key.size() != kKeySize) {
    throw EProtection("THash_BLAKE3 takes a key of " + std::to_string(kKeySize) + " bytes, not " +
                      std::to_string(key.size()));
  }
  mode_key_ = detail::LoadChainValue(key.data());
  mode_flags_ = detail::kBlake3KeyedHash;
}

void THash_BLAKE3::SetDeriveKeyContext(std::string_view context) {
  // The context is hashed in a mode of its own; its digest is the key of the
  // material.
  THash_BLAKE3 context_hash;
  context_hash.mode_flags_ = detail::kBlake3DeriveKeyContext;
  context_hash.Reset();
  context_hash.Absorb(context);
  context_hash.Finish();
  mode_key_ = detail::LoadChainValue(context_hash.DigestBuffer());
  mode_flags_ = detail::kBlake3DeriveKeyMaterial;
}

void THash_BLAKE3::ClearKey() {
  SecureWipe(mode_key_.data(), sizeof(mode_key_));
  std::copy(detail::kBlake3Iv.begin(), detail::kBlake3Iv.end(), mode_key_.begin());
  mode_flags_ = 0;
}

void THash_BLAKE3::Reset() {
  std::fill(digest_.begin(), digest_.end(), 0);
  detail::StoreChainValue(mode_key_, digest_.data());
  message_key_read_ = false;
  tree_ = {};
  finished_ = false;
  root_ = {};
  THash::Reset();
}

const detail::Blake3ChainValue& THash_BLAKE3::MessageKey() {
  if (!message_key_read_) {
    message_key_ = detail::LoadChainValue(digest_.data());
    message_key_read_ = true;
    detail::StartChunk(tree_.chunk, {message_key_, mode_flags_, 0}, tree_.chunk.index);
  }
  return message_key_;
}

void THash_BLAKE3::Absorb(std::span<const std::uint8_t> data) {
  AbsorbInThreads(data, 1);
}

void THash_BLAKE3::AbsorbInThreads(std::span<const std::uint8_t> data, unsigned threads) {
  const detail::Message message = {MessageKey(), mode_flags_, ActiveCpuFeatures()};
  detail::MemoryRoad road(data);
  detail::AbsorbFromRoad(tree_, message, data.size(), threads, road);
}

void THash_BLAKE3::AbsorbStream(TStream& stream, unsigned threads) {
  const detail::Message message = {MessageKey(), mode_flags_, ActiveCpuFeatures()};
  if (auto* file = dynamic_cast<TFileStream*>(&stream); file != nullptr && file->SizeKnown()) {
    const std::int64_t start = file->Position();
    const std::int64_t end = file->Size();
    if (end > start) {
      detail::FileRoad road(file->Handle(), start);
      detail::AbsorbFromRoad(tree_, message, static_cast<std::uint64_t>(end - start), threads,
                             road);
      file->SetPosition(end);
    }
    return;
  }
  std::vector<std::uint8_t> block(detail::kStreamBlockSize);
  ScopeExit wipe([&] { SecureWipe(block.data(), block.size()); });
  for (std::int64_t got; (got = ReadFully(stream, block)) > 0;) {
    detail::MemoryRoad road({block.data(), static_cast<std::size_t>(got)});
    detail::AbsorbFromRoad(tree_, message, static_cast<std::uint64_t>(got), threads, road);
  }
}

void THash_BLAKE3::AbsorbFile(const std::string& file_name, unsigned threads) {
  TFileStream file(file_name, TFileStream::OpenMode::kReadShared);
  file.StopReadingAhead();
  AbsorbStream(file, threads);
}

void THash_BLAKE3::Finish() {
  const detail::ChainValue& key = MessageKey();
  const detail::Blake3ChunkState& chunk = tree_.chunk;
  detail::Blake3Node node = {chunk.cv, chunk.block, chunk.block_size, chunk.index,
                             mode_flags_ | detail::ChunkStartFlag(chunk) | detail::kBlake3ChunkEnd};
  // Each subtree on the stack is the left sibling of everything after it.
  for (std::size_t i = tree_.done.size; i-- > 0;) {
    std::uint32_t out[16];
    detail::CompressBlake3Block(node.cv.data(), node.block.data(), node.counter, node.block_size,
                                node.flags, out);
    detail::StoreChainValue(tree_.done.entries[i].cv, node.block.data());
    detail::StoreChainValue(detail::FirstEightWords(out), node.block.data() + 32);
    node.cv = key;
    node.block_size = 64;
    node.counter = 0;
    node.flags = mode_flags_ | detail::kBlake3Parent;
  }
  root_ = node;
  finished_ = true;
  FillDigest();
  THash::Finish();
}

void THash_BLAKE3::OutputAt(std::uint64_t position, std::span<std::uint8_t> out) const {
  if (!finished_) throw EProtection("THash_BLAKE3 has no output before Finish");
  while (!out.empty()) {
    const auto skip = static_cast<std::size_t>(position % 64);
    std::uint32_t words[16];
    detail::CompressBlake3Block(root_.cv.data(), root_.block.data(), position / 64,
                                root_.block_size, root_.flags | detail::kBlake3Root, words);
    std::uint8_t bytes[64];
    for (std::size_t i = 0; i < 16; ++i) StoreLE32(bytes + 4 * i, words[i]);
    const std::size_t n = std::min(out.size(), 64 - skip);
    std::copy_n(bytes + skip, n, out.begin());
    SecureWipe(bytes, sizeof(bytes));
    SecureWipe(words, sizeof(words));
    out = out.subspan(n);
    position += n;
  }
}

void THash_BLAKE3::FillDigest() {
  const auto size = static_cast<std::size_t>(digest_size_);
  OutputAt(0, {digest_.data(), size});
  std::fill(digest_.begin() + static_cast<std::ptrdiff_t>(size), digest_.end(), 0);
}

void THash_BLAKE3::ChangeDigestSize(std::int32_t bytes) {
  // A new buffer, so that the old one (which may hold the key) is wiped
  // before it is released.
  std::vector<std::uint8_t> digest(std::max<std::size_t>(static_cast<std::size_t>(bytes), 32));
  std::copy_n(digest_.begin(), std::min(digest.size(), digest_.size()), digest.begin());
  SecureWipe(digest_.data(), digest_.size());
  digest_.swap(digest);
  digest_size_ = bytes;
  if (finished_) FillDigest();
}

}  // namespace vantrel
