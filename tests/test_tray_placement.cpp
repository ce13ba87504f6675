// Opened from the tray, the snippet window sits next to the tray item, on the tray's screen
// and inside it, whichever edge the panel is on. Two offscreen screens side by side: the
// primary 1280 x 800 and a second 1024 x 768 to its right. The tray's place comes from the
// pointer that clicked it, as on trays that do not tell where their items are.
#include <QApplication>
#include <QTemporaryFile>
#include <QtTest>

#include "fakes/test_app.h"
#include "ui/identifiers.h"

class TrayPlacementTest : public QObject {
  Q_OBJECT
 private slots:
  void placedNextToTheTray_data();
  void placedNextToTheTray();
};

void TrayPlacementTest::placedNextToTheTray_data() {
  QTest::addColumn<QPoint>("pointer");
  QTest::addColumn<QPoint>("expected");
  QTest::newRow("top panel: below it, centred on the item") << QPoint(640, 300) << QPoint(330, 0);
  QTest::newRow("bottom panel: above it") << QPoint(640, 798) << QPoint(330, 288);
  QTest::newRow("bottom right corner: above and inside") << QPoint(1275, 795) << QPoint(660, 285);
  QTest::newRow("left panel: beside it") << QPoint(2, 400) << QPoint(3, 145);
  QTest::newRow("right panel: beside it") << QPoint(1278, 400) << QPoint(658, 145);
  QTest::newRow("second screen, top right: stays on that screen")
      << QPoint(2290, 5) << QPoint(1684, 0);
  QTest::newRow("second screen, bottom panel") << QPoint(1500, 765) << QPoint(1280, 255);
}

void TrayPlacementTest::placedNextToTheTray() {
  QFETCH(QPoint, pointer);
  QFETCH(QPoint, expected);
  QCOMPARE(QGuiApplication::screens().size(), 2);
  TestApp t;
  QVERIFY(t.Start());
  QCursor::setPos(pointer);
  ShowMainWindow(t.app, WindowOrigin::FromStatusItem);
  QWidget* window = WindowWidget(t.gui, window::Main);
  QVERIFY(window && window->isVisible());
  QCOMPARE(window->pos(), expected);
  const QRect screen = QGuiApplication::screenAt(pointer)->geometry();
  QVERIFY(screen.contains(QRect(window->pos(), QSize(620, 510))));
}

int main(int argc, char** argv) {
  // Two screens side by side, described to the offscreen platform before it starts.
  QTemporaryFile config;
  if (!config.open()) return 1;
  config.write(R"({"screens": [
      {"name": "primary", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96},
      {"name": "second", "x": 1280, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96}]})");
  config.flush();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
  QApplication application(argc, argv);
  TrayPlacementTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_tray_placement.moc"
