// Program start of the Vantrel window: the application title, the window
// with its components, FormCreate and the event loop.
//
//   vantrel-app                    starts the window
//   vantrel-app FILE1 [FILE2]      starts it with the files digested (and
//                                  compared) as if chosen in its dialogs
//   vantrel-app --version          prints "vantrel-app VERSION" and quits
//   vantrel-app --screenshot FILE  shows the window, saves a picture of it
//                                  to FILE (PNG) and closes it again
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/qt_gui.h"
#include "app/unit1.h"

namespace {

// Time for the shown window to settle before it is captured.
constexpr int kScreenshotDelayMs = 300;

// A comparison takes two files.
constexpr qsizetype kMostFiles = 2;

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationVersion(QStringLiteral(VANTREL_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Compares files and encrypts text."));
  parser.addHelpOption();
  parser.addVersionOption();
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
  parser.process(app);

  const QStringList arguments = parser.positionalArguments();
  if (arguments.size() > kMostFiles) {
    std::fprintf(stderr, "%s: at most two files can be compared\nTry '%s --help'.\n",
                 qPrintable(QCoreApplication::applicationName()),
                 qPrintable(QCoreApplication::applicationName()));
    return 1;
  }
  std::vector<std::string> files;
  for (const QString& argument : arguments) {
    files.push_back(QFile::encodeName(argument).toStdString());
  }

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
    const QString file = parser.value(screenshot_option);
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
