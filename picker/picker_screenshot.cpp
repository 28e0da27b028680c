// Renders the picker's window with a few sample printers, two of them ticked,
// into a PNG file: picker_screenshot OUTPUT.png
// It reads and writes only in a temporary folder, never the hand-off files.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "picker/ContentView.hpp"
#include "picker/ContentViewWindow.hpp"
#include "picker/SystemPlatform.hpp"

namespace {

constexpr const char* kSamplePrinters =
    "Front Desk [Level 2]\n"
    "Marketing Color [Building B, Room 214]\n"
    "Finance Mono [Level 3]\n"
    "Warehouse Labels [Dock 4]\n"
    "Board Room [Executive Floor]\n";

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: picker_screenshot OUTPUT.png\n");
    return 2;
  }
  const QString outputPath = QString::fromLocal8Bit(argv[1]);

  QTemporaryDir folder;
  if (!folder.isValid()) {
    std::fprintf(stderr, "picker_screenshot: cannot create a temporary folder\n");
    return 1;
  }
  const picker::HandOffPaths paths{
      .printerListFilePath = folder.filePath(QStringLiteral("names.txt")),
      .selectedPrintersFilePath = folder.filePath(QStringLiteral("selected.txt")),
      .doneFlagPath = folder.filePath(QStringLiteral("done.flag")),
  };
  QFile names(paths.printerListFilePath);
  if (!names.open(QIODevice::WriteOnly) || names.write(kSamplePrinters) < 0) {
    std::fprintf(stderr, "picker_screenshot: cannot write the sample names file\n");
    return 1;
  }
  names.close();

  picker::SystemPlatform platform;
  picker::ContentView contentView(platform, paths);
  picker::ContentViewWindow window(contentView);
  window.show();
  contentView.setRowSelected(0, true);
  contentView.setRowSelected(2, true);

  int status = 0;
  // Give the window system time to map and paint the window before grabbing.
  QTimer::singleShot(500, &window, [&] {
    if (!window.grab().save(outputPath, "PNG")) {
      std::fprintf(stderr, "picker_screenshot: cannot save %s\n", argv[1]);
      status = 1;
    }
    QApplication::quit();
  });
  QApplication::exec();
  return status;
}
