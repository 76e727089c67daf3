// The window with 10 MB of plain text: for Encrypt, Decrypt and Clipboard,
// the time from the click until the result is shown in full (the memos have
// taken all of it), and the longest pause of the event loop meanwhile. A
// timer that fires on every turn of the event loop measures the pauses; the
// click itself, which reads the window, counts as one. longest_pause_ms is
// wall time and grows with the machine's load; longest_turn_cpu_ms is the
// processor time the window's thread spent in that longest turn, which the
// load of other processes leaves alone.
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM or a display says
// otherwise: xvfb-run -a build/bench/window_bench measures with X drawing.
//
//   window/encrypt/lines     10 MB of lines of text, into Memo2 and Memo3
//   window/decrypt/lines     its ciphertext back into Memo4
//   window/clipboard/lines   the ciphertext of Memo3 onto the clipboard
//   .../one_line             the same for 10 MB without a line end
#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "app/qt_gui.h"
#include "app/qt_memo.h"
#include "app/unit1.h"

namespace vantrel {
namespace {

constexpr std::size_t kPlainTextBytes = 10'000'000;

class DefaultKey final : public TSettings {
 public:
  std::string InitialKeyText() override { return std::string(kDefaultInitialKeyText); }
};

std::string PlainText(bool lines) {
  const std::string_view line =
      "The quick brown fox jumps over the lazy dog, and again, 0123456789.\n";
  std::string text;
  text.reserve(kPlainTextBytes + line.size());
  while (text.size() < kPlainTextBytes) text += line;
  text.resize(kPlainTextBytes);
  if (!lines) std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// The window as the program shows it, with the plain text in Memo1 and,
// after one encryption, its ciphertext in Memo3.
struct Window {
  explicit Window(bool lines) {
    form = CreateForm1(window, settings);
    window.SetForm(form.get());
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    window.SetText(TTextControl::kMemo1, PlainText(lines));
    WaitUntilShown();
  }
  ~Window() { window.SetForm(nullptr); }

  bool Busy() {
    if (form->TextCommandsPending()) return true;
    for (const char* name : {"Memo1", "Memo2", "Memo3", "Memo4"}) {
      if (dynamic_cast<QtMemo*>(window.findChild<QWidget*>(QString::fromLatin1(name)))->Filling()) {
        return true;
      }
    }
    return false;
  }
  void WaitUntilShown() {
    while (Busy()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  void Click(const char* button) {
    QTest::mouseClick(window.findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
  }

  DefaultKey settings;
  QtForm1Window window;
  std::unique_ptr<TForm1> form;
};

// The processor time of the calling thread, in seconds.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The longest turn of the event loop: its wall time and the processor time
// of the window's thread in it.
struct Turn {
  double wall = 0;
  double cpu = 0;
};

// Clicks the button and answers the time until the result is shown, in
// seconds; longest gets the longest time between two turns of the event loop.
double ClickAndWait(Window& window, const char* button, Turn& longest) {
  QElapsedTimer since_turn;
  double cpu_at_turn = 0;
  const auto end_turn = [&] {
    const double cpu = ThreadSeconds();
    const Turn turn{since_turn.nsecsElapsed() * 1e-9, cpu - cpu_at_turn};
    longest.wall = std::max(longest.wall, turn.wall);
    longest.cpu = std::max(longest.cpu, turn.cpu);
    since_turn.restart();
    cpu_at_turn = cpu;
  };
  QTimer turns;
  turns.setInterval(0);
  QObject::connect(&turns, &QTimer::timeout, end_turn);
  turns.start();
  QElapsedTimer clock;
  clock.start();
  since_turn.start();
  cpu_at_turn = ThreadSeconds();
  window.Click(button);
  window.WaitUntilShown();
  const double seconds = clock.nsecsElapsed() * 1e-9;
  end_turn();
  turns.stop();
  return seconds;
}

void BM_Command(benchmark::State& state, const char* button, bool lines) {
  Window window(lines);
  if (std::string_view(button) != "Button3") {
    Turn ignored;
    ClickAndWait(window, "Button3", ignored);  // a ciphertext to decrypt and copy
  }
  Turn longest;
  for (auto _ : state) state.SetIterationTime(ClickAndWait(window, button, longest));
  state.counters["longest_pause_ms"] = longest.wall * 1e3;
  state.counters["longest_turn_cpu_ms"] = longest.cpu * 1e3;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPlainTextBytes));
}

void RegisterCommands() {
  const struct {
    const char* name;
    const char* button;
  } kCommands[] = {{"encrypt", "Button3"}, {"decrypt", "Button4"}, {"clipboard", "Button5"}};
  for (const bool lines : {true, false}) {
    for (const auto& command : kCommands) {
      const std::string name =
          std::string("window/") + command.name + (lines ? "/lines" : "/one_line");
      benchmark::RegisterBenchmark(name.c_str(), BM_Command, command.button, lines)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(3);
    }
  }
}

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication application(argc, argv);
  vantrel::RegisterCommands();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
