// Checks on memory as the library releases it: a watch over every block freed
// through operator delete, and a memory resource for the cipher's blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <vector>

namespace vantrel::testing {

// While it lives, every block released through the global operator delete is
// searched for each of the secrets before it is freed. One watch at a time,
// in one thread.
class ReleasedMemoryWatch {
 public:
  explicit ReleasedMemoryWatch(std::vector<std::string> secrets);
  ~ReleasedMemoryWatch();
  ReleasedMemoryWatch(const ReleasedMemoryWatch&) = delete;
  ReleasedMemoryWatch& operator=(const ReleasedMemoryWatch&) = delete;

  // Per secret, the number of released blocks that held it.
  const std::vector<std::size_t>& Hits() const { return hits_; }
  bool Clean() const;

  // Called by the replaced operator delete.
  void Inspect(const void* block, std::size_t size) noexcept;

 private:
  std::vector<std::string> secrets_;
  std::vector<std::size_t> hits_;
};

// A memory resource over new_delete_resource that remembers its live blocks
// and, when a block is released, how many of its bytes were neither 0 nor 255
// (the values a wiped cipher block holds).
class WipeCheckingResource final : public std::pmr::memory_resource {
 public:
  struct Block {
    std::uint8_t* data;
    std::size_t size;
  };

  // The live blocks, oldest first.
  const std::vector<Block>& Live() const { return live_; }
  // For every released block, in order: its count of bytes other than 0 and 255.
  const std::vector<std::size_t>& UnwipedBytesAtRelease() const { return unwiped_; }

  static std::size_t UnwipedBytes(const Block& block);

 private:
  void* do_allocate(std::size_t bytes, std::size_t alignment) override;
  void do_deallocate(void* p, std::size_t bytes, std::size_t alignment) override;
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
    return this == &other;
  }

  std::vector<Block> live_;
  std::vector<std::size_t> unwiped_;
};

// Sets a resource as the default memory resource for its lifetime.
class DefaultResourceScope {
 public:
  explicit DefaultResourceScope(std::pmr::memory_resource* resource)
      : previous_(std::pmr::set_default_resource(resource)) {}
  ~DefaultResourceScope() { std::pmr::set_default_resource(previous_); }
  DefaultResourceScope(const DefaultResourceScope&) = delete;
  DefaultResourceScope& operator=(const DefaultResourceScope&) = delete;

 private:
  std::pmr::memory_resource* previous_;
};

}  // namespace vantrel::testing
