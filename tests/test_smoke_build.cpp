/*
 * Starts the test application once and fails if that start fails.
 */
#include <QtTest>
#include "fakes/test_app.h"
class SmokeTest : public QObject { Q_OBJECT private slots: void starts() { TestApp t; QVERIFY(t.Start()); } };
QTEST_MAIN(SmokeTest)
#include "test_smoke_build.moc"
