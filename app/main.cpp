// Program start of the Vantrel window: the application title, the window
// with its components, FormCreate and the event loop.
//
//   vantrel-app                    starts the window
//   vantrel-app --version          prints "vantrel-app VERSION" and quits
//   vantrel-app --screenshot FILE  shows the window, saves a picture of it
//                                  to FILE (PNG) and closes it again
#include <QApplication>
#include <QCommandLineParser>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/qt_gui.h"
#include "app/unit1.h"

namespace {

// Time for the shown window to settle before it is captured.
constexpr int kScreenshotDelayMs = 300;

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
  parser.process(app);

  vantrel::QtSettings settings;
  vantrel::QtForm1Window window;
  const std::unique_ptr<vantrel::TForm1> form1 = vantrel::CreateForm1(window, settings);
  window.SetForm(form1.get());
  window.show();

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
