// What a signal that ends the process (SIGINT, SIGTERM, SIGHUP, SIGPIPE)
// puts right first: the temporary file of an output file is removed, the
// terminal that was told not to echo echoes again, and a progress bar is
// blanked out. Then the signal ends the process as it would have without
// the handler (exit status 128 + signal in the shell).
#pragma once

#include <signal.h>
#include <termios.h>

#include <cstddef>

namespace vantrel::cli {

// Installs the handler once, for each of the signals that the process does
// not ignore (a run under nohup keeps ignoring SIGHUP).
void InstallSignalCleanup();

// The temporary file that a signal removes, or null for none. The name must
// stay valid until it is taken back.
void SetTemporaryFileOnSignal(const char* name);

// The terminal settings that a signal restores on standard input, or null
// for none. The settings must stay valid until they are taken back.
void SetTerminalOnSignal(const termios* settings);

// The width of the progress bar drawn on standard error that a signal
// blanks out; 0 when none is drawn.
void SetProgressWidthOnSignal(std::size_t width);

// Holds the signals back while it lives, so that what the handler puts
// right and what it is told about change together.
class SignalsHeldBack {
 public:
  SignalsHeldBack();
  ~SignalsHeldBack();
  SignalsHeldBack(const SignalsHeldBack&) = delete;
  SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace vantrel::cli
