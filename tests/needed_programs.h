#pragma once
// What a test needs from the machine. A test that cannot run must not read as passed: when a
// program it needs is missing, the executable stops before its first test and reports itself
// skipped (exit status 77, CTest's SKIP_RETURN_CODE), or failed in CI (CI set), where
// scripts/setup.sh installs every program a test needs and a missing one is a fault.
#include <QStandardPaths>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

inline bool InContinuousIntegration() {
  const QByteArray ci = qgetenv("CI");
  return !ci.isEmpty() && ci != "0" && ci != "false";
}

inline QStringList MissingPrograms(const QStringList& programs) {
  QStringList missing;
  for (const QString& program : programs)
    if (QStandardPaths::findExecutable(program).isEmpty()) missing << program;
  return missing;
}

// For a test's initMain(), which runs before the application and the test object are made,
// so the process may end there. `missing` names what is not there, programs or otherwise.
inline void StopUnlessPresent(const QStringList& missing) {
  if (missing.isEmpty()) return;
  const bool failing = InContinuousIntegration();
  std::printf("%s: needs %s, which this machine lacks\n", failing ? "FAIL" : "SKIP",
              qPrintable(missing.join(QStringLiteral(", "))));
  std::fflush(stdout);
  std::exit(failing ? 1 : 77);
}

// Inside a test function, for the case at hand: failed in CI, skipped elsewhere.
#define QUORVIL_NEED_PROGRAM(program)                                              \
  do {                                                                             \
    if (QStandardPaths::findExecutable(program).isEmpty()) {                       \
      if (InContinuousIntegration()) QFAIL(qPrintable(QString(program) + " is missing")); \
      QSKIP(qPrintable(QString(program) + " is not installed"));                  \
    }                                                                              \
  } while (false)
