// The tray icon's right-click menu on a real X11 tray. A second right click soon after the
// first reaches Qt as a double click, which Qt's tray icon answers for the left button alone;
// it must open the menu as every right click does. Run by e2e/test_tray_conventions.sh on
// its Xvfb with a tray; skipped where there is no tray (offscreen).
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QtTest>

#include "toolkit_access.h"

namespace {

constexpr int kTrayMenu = 1;

// Qt's own widget for the icon in an X11 tray.
QWidget* TrayIconWidget() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == QLatin1String("QSystemTrayIconSys")) return widget;
  return nullptr;
}

}  // namespace

class X11TrayTest : public QObject {
  Q_OBJECT
 private slots:
  void everyRightClickOpensTheMenu_data() {
    QTest::addColumn<int>("type");
    QTest::newRow("right click") << int(QEvent::MouseButtonPress);
    QTest::newRow("right click soon after another") << int(QEvent::MouseButtonDblClick);
  }
  void everyRightClickOpensTheMenu() {
    QFETCH(int, type);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) QSKIP("no tray on this display");
    Toolkit gui;
    QPixmap picture(22, 22);
    picture.fill(Qt::darkCyan);
    QVERIFY(gui.CreateStatusItem(QIcon(picture)));
    gui.CreatePopupMenu(kTrayMenu);
    gui.AddMenuItem(kTrayMenu, 14, QStringLiteral("Show Snippets"));
    gui.SetStatusItemMenu(kTrayMenu);
    QWidget* icon = nullptr;
    QTRY_VERIFY((icon = TrayIconWidget()) && icon->isVisible());
    const QPointF centre = QRectF(icon->rect()).center();
    QMouseEvent click(QEvent::Type(type), centre, icon->mapToGlobal(centre), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(icon, &click);
    QTRY_VERIFY(MenuOf(gui, kTrayMenu)->isVisible());
    MenuOf(gui, kTrayMenu)->close();
  }
};

QTEST_MAIN(X11TrayTest)
#include "test_x11_tray.moc"
