// The peers Quorvil's latency and idle footprint are held against: a minimal Qt program.
//
//   latency_qt_peer tray     a tray icon and nothing else, waiting (its resident set is read)
//   latency_qt_peer tray-shown   the same after showing a trivial window once and closing it,
//                            as Quorvil waits after its window was open
//   latency_qt_peer window   reads commands on standard input: 's' opens and shows a trivial
//                            window of Quorvil's size, 'h' closes it, 'q' quits; writes a line
//                            once it is ready; 'f' shows a window of the same size with a
//                            plain line edit where Quorvil's search field is, focused
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <memory>
#include <unistd.h>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("tray");
  std::unique_ptr<QWidget> window;
  const auto show = [&] {
    window = std::make_unique<QWidget>();
    window->setFixedSize(620, 510);
    auto* label = new QLabel(QStringLiteral("A trivial window"), window.get());
    label->setGeometry(20, 200, 580, 30);
    window->show();
  };
  const auto showField = [&] {
    window = std::make_unique<QWidget>();
    window->setFixedSize(620, 510);
    auto* field = new QLineEdit(window.get());
    field->setGeometry(20, 18, 240, 28);
    window->show();
    field->setFocus();
  };
  if (mode.startsWith("tray")) {
    QSystemTrayIcon tray(app.style()->standardIcon(QStyle::SP_ComputerIcon));
    tray.show();
    if (mode == "tray-shown") {
      show();
      QTimer::singleShot(500, [&] { window.reset(); });
    }
    return app.exec();
  }
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char command = 'q';
    if (read(STDIN_FILENO, &command, 1) != 1) command = 'q';
    if (command == 's') {
      show();
    } else if (command == 'f') {
      showField();
    } else if (command == 'h') {
      window.reset();
    } else {
      app.quit();
    }
  });
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}
