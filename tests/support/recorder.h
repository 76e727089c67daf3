// A protection object that records the calls it receives and, for every
// action but actCalc and actDecode, adds one to each byte so that processed
// data is recognisable (actDecode subtracts one again).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vantrel/protection/protection.h"

namespace vantrel::testing {

class Recorder : public TProtection {
 public:
  using TProtection::TProtection;

  struct Call {
    std::string what;  // "begin", "chunk", "end"
    TProtectionAction action;
    std::size_t size = 0;
    bool operator==(const Call&) const = default;
  };

  void BeginAction(TProtectionAction action) override {
    calls.push_back({"begin", action, 0});
    TProtection::BeginAction(action);
  }
  void EndAction(TProtectionAction action) override {
    calls.push_back({"end", action, 0});
    TProtection::EndAction(action);
  }
  void ProcessChunk(std::span<std::uint8_t> data, TProtectionAction action) override {
    calls.push_back({"chunk", action, data.size()});
    if (fail_at_chunk > 0 && ++chunks_seen == fail_at_chunk) throw Exception("chunk failed");
    if (action == actEncode || action == actScramble || action == actWipe) {
      for (auto& b : data) ++b;
    } else if (action == actDecode) {
      for (auto& b : data) --b;
    }
    TProtection::ProcessChunk(data, action);
  }

  std::vector<Call> calls;
  int fail_at_chunk = 0;
  int chunks_seen = 0;
};

inline std::span<std::uint8_t> AsBytes(std::string& s) {
  return {reinterpret_cast<std::uint8_t*>(s.data()), s.size()};
}

}  // namespace vantrel::testing
