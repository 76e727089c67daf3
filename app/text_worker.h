// A text command of the window (encrypt or decrypt), run on a thread of its
// own so that a large text leaves the window's event loop running. The
// worker owns what it works on: a keyed cipher object, which wipes its key
// material when it goes, and the input text, which is wiped once processed.
//
// The work is in memory and ends soon, so the worker's destructor waits for
// its thread: nothing of it outlives the window.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <thread>

#include "vantrel/cipher/cipher.h"
#include "vantrel/protection/protection.h"

namespace vantrel {

class TTextWorker {
 public:
  // Starts cipher's ProcessString of input with action in format. on_end
  // runs on the worker's thread as its last step; it must not throw.
  TTextWorker(Owned<TCipher> cipher, std::string input, TProtectionAction action,
              TStringFormatCode format, std::function<void()> on_end);
  // Waits for the thread and wipes a result that was not taken.
  ~TTextWorker();
  TTextWorker(const TTextWorker&) = delete;
  TTextWorker& operator=(const TTextWorker&) = delete;

  bool Ended() const { return ended_.load(std::memory_order_acquire); }
  // After the end: the processed text, moved out to the caller (who wipes it
  // where it is secret); the error of the processing is raised again.
  std::string TakeResult();

 private:
  void Run(TProtectionAction action, TStringFormatCode format);

  Owned<TCipher> cipher_;
  std::string input_;
  std::function<void()> on_end_;
  std::string result_;
  std::exception_ptr error_;
  std::atomic<bool> ended_{false};
  std::thread thread_;  // last: starts after every other member is in place
};

}  // namespace vantrel
