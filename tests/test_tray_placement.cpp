// Opened from the tray, the snippet window sits next to the tray item, on the tray's screen
// and inside it, whichever edge the panel is on. Two offscreen screens side by side: the
// primary 1280 x 800 and a second 1024 x 768 to its right. The tray's place comes from the
// pointer that clicked it, as on trays that do not tell where their items are. The window
// placed is the one the user sees, with its frame.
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

// The offscreen platform draws a 2-pixel frame around a window, as a window manager would.
const QMargins kOffscreenFrame(2, 2, 2, 2);

// Each place twice: at the first opening, when no frame is known and the window is moved
// inside once it has one, and at a later opening, placed with the frame from the start.
void TrayPlacementTest::placedNextToTheTray_data() {
  QTest::addColumn<QPoint>("pointer");
  QTest::addColumn<bool>("frameKnown");
  QTest::addColumn<QPoint>("expected");
  struct Row {
    const char* name;
    QPoint pointer, firstOpening, frameKnown;
  };
  const Row rows[] = {
      {"top panel: below it, centred on the item", {640, 300}, {330, 0}, {328, 0}},
      {"bottom panel: above it", {640, 798}, {330, 284}, {328, 284}},
      {"bottom right corner: above and inside", {1275, 795}, {656, 281}, {656, 281}},
      {"left panel: beside it", {2, 400}, {3, 145}, {3, 143}},
      {"right panel: beside it", {1278, 400}, {654, 145}, {654, 143}},
      {"second screen, top right: stays on that screen", {2290, 5}, {1680, 0}, {1680, 0}},
      {"second screen, bottom panel", {1500, 765}, {1280, 251}, {1280, 251}},
  };
  for (const Row& row : rows) {
    QTest::addRow("%s, first opening", row.name) << row.pointer << false << row.firstOpening;
    QTest::addRow("%s, frame known", row.name) << row.pointer << true << row.frameKnown;
  }
}

// The window's position is that of its frame's outer corner, as the window manager places
// it; the whole frame is on the tray's screen and clear of the item that opened it.
void TrayPlacementTest::placedNextToTheTray() {
  QFETCH(QPoint, pointer);
  QFETCH(bool, frameKnown);
  QFETCH(QPoint, expected);
  QCOMPARE(QGuiApplication::screens().size(), 2);
  TestApp t;
  QVERIFY(t.Start());
  const QMargins m = kOffscreenFrame;
  if (frameKnown) t.gui.NoteFrameMargins({m.left(), m.top(), m.right(), m.bottom()});
  QCursor::setPos(pointer);
  ShowMainWindow(t.app, WindowOrigin::FromStatusItem);
  QWidget* window = WindowWidget(t.gui, window::Main);
  QVERIFY(window && window->isVisible());
  QTRY_COMPARE(window->pos(), expected);
  const QRect frame = window->frameGeometry();
  QCOMPARE(frame.size(), QSize(620, 510).grownBy(m));
  const QRect screen = QGuiApplication::screenAt(pointer)->geometry();
  QVERIFY(screen.contains(frame));
  // A panel at the bottom or the side is clear of it (a top one only where it reserves its
  // space, which the offscreen screens do not).
  const bool bottomOrSide = pointer.y() > screen.top() + 64 &&
                            (pointer.y() > screen.bottom() - 64 ||
                             pointer.x() < screen.left() + 64 || pointer.x() > screen.right() - 64);
  if (bottomOrSide) QVERIFY(!frame.contains(pointer));
  // Remembered for the next window.
  const FrameMargins known = t.gui.KnownFrameMargins();
  QCOMPARE(QMargins(known.left, known.top, known.right, known.bottom), m);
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
