#include "cli/signal_cleanup.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

namespace vantrel::cli {

namespace {

constexpr std::array kCleanupSignals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// What the handler puts right. It only reads these and calls unlink,
// tcsetattr and write, which are safe in a signal handler.
std::atomic<const char*> g_temporary_name{nullptr};
std::atomic<const termios*> g_terminal{nullptr};
std::atomic<std::size_t> g_progress_width{0};
static_assert(std::atomic<const char*>::is_always_lock_free);
static_assert(std::atomic<const termios*>::is_always_lock_free);
static_assert(std::atomic<std::size_t>::is_always_lock_free);

// Blanks out width columns of the line and goes back to its start.
void BlankProgressLine(std::size_t width) {
  static constexpr char kBlanks[] =
      "                                                                ";
  [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, "\r", 1);
  while (width > 0) {
    const std::size_t n = width < sizeof kBlanks - 1 ? width : sizeof kBlanks - 1;
    written = ::write(STDERR_FILENO, kBlanks, n);
    if (written <= 0) return;
    width -= static_cast<std::size_t>(written);
  }
  written = ::write(STDERR_FILENO, "\r", 1);
}

extern "C" void PutRightAndEnd(int signal_number) {
  const int saved_errno = errno;
  if (const char* name = g_temporary_name.load()) ::unlink(name);
  if (const termios* settings = g_terminal.load()) ::tcsetattr(STDIN_FILENO, TCSANOW, settings);
  if (const std::size_t width = g_progress_width.load()) BlankProgressLine(width);
  // The handler was installed with SA_RESETHAND: the signal, raised again,
  // ends the process as it would have without the handler once the handler
  // returns.
  ::raise(signal_number);
  errno = saved_errno;
}

}  // namespace

void InstallSignalCleanup() {
  static std::atomic<bool> installed{false};
  if (installed.exchange(true)) return;
  for (const int signal_number : kCleanupSignals) {
    struct sigaction previous {};
    if (::sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = PutRightAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal_number, &action, nullptr);
  }
}

void SetTemporaryFileOnSignal(const char* name) {
  g_temporary_name.store(name);
}

void SetTerminalOnSignal(const termios* settings) {
  g_terminal.store(settings);
}

void SetProgressWidthOnSignal(std::size_t width) {
  g_progress_width.store(width);
}

SignalsHeldBack::SignalsHeldBack() {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (const int signal_number : kCleanupSignals) sigaddset(&blocked, signal_number);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
}

SignalsHeldBack::~SignalsHeldBack() {
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace vantrel::cli
