// Program start of the Vantrel window: the application title, the window
// with its components, FormCreate and the event loop.
//
//   vantrel-app                    starts the window
//   vantrel-app FILE1 [FILE2]      starts it with the files digested (and
//                                  compared) as if chosen in its dialogs
//   vantrel-app --help             describes the options and quits
//   vantrel-app --version          prints "vantrel-app VERSION" and quits
//   vantrel-app --screenshot FILE  shows the window, saves a picture of it
//                                  to FILE (PNG) and closes it again
//
// --help and --version need no display. Without one, the program says so in
// one line and ends with status 1.
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/qt_gui.h"
#include "app/unit1.h"

namespace {

// Time for the shown window to settle before it is captured.
constexpr int kScreenshotDelayMs = 300;

// A comparison takes two files.
constexpr qsizetype kMostFiles = 2;

constexpr char kProgramName[] = "vantrel-app";

// The command line as text for the parser, each byte one character, so that
// a file name comes back with the bytes it was given in (as text, a name
// that is not valid UTF-8 would lose them). Options are ASCII.
QStringList ArgumentsOf(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLatin1(argv[i]);
  return arguments;
}

// The toolkit's messages while the application starts: held back, and given
// on once it has started. A fatal one (no display, no platform that works)
// ends the program with one line of its own instead of an abort.
std::vector<std::pair<QtMsgType, QString>> held_messages;

void HoldStartMessage(QtMsgType type, const QMessageLogContext& /*context*/,
                      const QString& message) {
  if (type != QtFatalMsg) {
    held_messages.emplace_back(type, message);
    return;
  }
  const QByteArray display = qgetenv("DISPLAY");
  if (!display.isEmpty()) {
    std::fprintf(stderr, "%s: cannot open the window on display %s\n", kProgramName,
                 display.constData());
  } else if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "%s: cannot open the window: no display (DISPLAY is not set)\n",
                 kProgramName);
  } else {
    std::fprintf(stderr, "%s: cannot open the window: no display can be used\n", kProgramName);
  }
  std::fflush(stderr);
  std::_Exit(1);
}

void GiveOnHeldMessages(QtMessageHandler handler) {
  for (const auto& [type, message] : held_messages) {
    if (handler != nullptr) {
      handler(type, QMessageLogContext(), message);
    } else {
      std::fprintf(stderr, "%s\n", qPrintable(message));
    }
  }
  held_messages.clear();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setApplicationName(QString::fromLatin1(kProgramName));
  QCoreApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));
  // The desktop entry the window belongs to; the window class (WM_CLASS)
  // is the program's name, which the entry names as StartupWMClass.
  QGuiApplication::setDesktopFileName(QString::fromLatin1(vantrel::kDesktopFileName));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Compares files and encrypts text."));
  const QCommandLineOption help_option = parser.addHelpOption();
  const QCommandLineOption version_option = parser.addVersionOption();
  const QCommandLineOption screenshot_option(
      QStringLiteral("screenshot"), QStringLiteral("Saves a picture of the window and quits."),
      QStringLiteral("file"));
  parser.addOption(screenshot_option);
  parser.addPositionalArgument(QStringLiteral("FILE1"),
                               QStringLiteral("First file to digest (File #1)."),
                               QStringLiteral("[FILE1"));
  parser.addPositionalArgument(QStringLiteral("FILE2"),
                               QStringLiteral("Second file to digest and compare (File #2)."),
                               QStringLiteral("[FILE2]]"));

  // --help and --version before the toolkit looks for a display. The
  // toolkit's own options (-platform, -display, ...) are not known yet: an
  // error of this first reading is reported after the toolkit has taken them.
  parser.parse(ArgumentsOf(argc, argv));
  if (parser.isSet(version_option)) parser.showVersion();
  if (parser.isSet(help_option) || parser.isSet(QStringLiteral("help-all"))) {
    // The help names the program as it was started; that takes an
    // application object, but not one that needs a display.
    const QCoreApplication core(argc, argv);
    if (parser.isSet(help_option)) parser.showHelp(0);
    parser.process(core);
  }

  const QtMessageHandler previous_handler = qInstallMessageHandler(HoldStartMessage);
  QApplication app(argc, argv);
  qInstallMessageHandler(previous_handler);
  GiveOnHeldMessages(previous_handler);

  // The toolkit has taken its own options out of argv.
  parser.process(ArgumentsOf(argc, argv));
  const QStringList arguments = parser.positionalArguments();
  if (arguments.size() > kMostFiles) {
    std::fprintf(stderr, "%s: at most two files can be compared\nTry '%s --help'.\n", kProgramName,
                 kProgramName);
    return 1;
  }
  std::vector<std::string> files;
  for (const QString& argument : arguments) files.push_back(argument.toLatin1().toStdString());

  vantrel::QtSettings settings;
  vantrel::QtForm1Window window;
  const std::unique_ptr<vantrel::TForm1> form1 = vantrel::CreateForm1(window, settings);
  window.SetForm(form1.get());
  window.show();
  if (!files.empty()) {
    // Once the window is up, so that an error box has it as its parent.
    QTimer::singleShot(0, &window, [&form1, &files] { form1->OpenFiles(files); });
  }

  bool screenshot_saved = true;
  if (parser.isSet(screenshot_option)) {
    const QString file = QFile::decodeName(parser.value(screenshot_option).toLatin1());
    QTimer::singleShot(kScreenshotDelayMs, &window, [&window, &screenshot_saved, file] {
      screenshot_saved = window.grab().save(file, "PNG");
      if (!screenshot_saved) std::fprintf(stderr, "Cannot write %s\n", qPrintable(file));
      window.close();
    });
  }

  const int exit_code = QApplication::exec();
  window.SetForm(nullptr);
  return screenshot_saved ? exit_code : 1;
}
