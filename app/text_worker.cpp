/*
 * Runs the cipher's ProcessString on a thread that the constructor starts, keeps its result or
 * error for TakeResult, and wipes the input and the key material once the work is done.
 */
#include "app/text_worker.h"

#include <utility>

#include "vantrel/protection/utils.h"

namespace vantrel {

TTextWorker::TTextWorker(Owned<TCipher> cipher, std::string input, TProtectionAction action,
                         TStringFormatCode format, std::function<void()> on_end)
    : cipher_(std::move(cipher)), input_(std::move(input)), on_end_(std::move(on_end)) {
  thread_ = std::thread([this, action, format] { Run(action, format); });
}

TTextWorker::~TTextWorker() {
  if (thread_.joinable()) thread_.join();
  SecureWipe(result_);
}

std::string TTextWorker::TakeResult() {
  if (error_) std::rethrow_exception(error_);
  // Leaves result_ empty, so the destructor's wipe finds nothing of the text handed out.
  return std::exchange(result_, {});
}

void TTextWorker::Run(TProtectionAction action, TStringFormatCode format) {
  try {
    result_ = cipher_->ProcessString(input_, action, format);
  } catch (...) {
    error_ = std::current_exception();
  }
  SecureWipe(input_);
  cipher_.reset();  // wipes the key material
  // The release pairs with the acquire in Ended: a caller that sees true also sees result_ and
  // error_ as they were set.
  ended_.store(true, std::memory_order_release);
  if (on_end_) on_end_();
}

}  // namespace vantrel
