// Compiled with the BMI1 and BMI2 instruction sets enabled for this file only
// (see hash/CMakeLists.txt); nothing here runs unless the processor has them.
#include "vantrel/hash/keccak_kernels.h"

#if defined(__x86_64__) || defined(__i386__)
namespace vantrel::detail {

void KeccakPermuteWithBmi(std::uint64_t* state) {
  PermuteLanes(state);
}

void KeccakAbsorbBlocksWithBmi(std::uint64_t* state, const std::uint8_t* data, std::size_t count,
                               std::size_t rate_lanes) {
  AbsorbLaneBlocks(state, data, count, rate_lanes);
}

}  // namespace vantrel::detail
#endif
