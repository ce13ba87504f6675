// Whatever bytes sit where the snippet database should be, start-up, a search and a CSV
// export run without harm: a damaged file is a failure to report, never a crash.
#include <QApplication>
#include <QFile>

#include "fakes/test_app.h"
#include "fuzz_text.h"
#include "store/csv.h"
#include "app/library.h"
#include "store/database.h"

namespace {
TestApp* g_test = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
  static QApplication application(*argc, *argv);
  g_test = new TestApp;
  QDir().mkpath(g_test->system.applicationSupport);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  TestApp& t = *g_test;
  FuzzedDataProvider data(bytes, size);
  const QString search = TakeText(data, 20);
  const std::string file = data.ConsumeRemainingBytesAsString();
  {
    QFile out(t.DatabasePath());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) abort();
    out.write(file.data(), qint64(file.size()));
  }
  t.app.state.DatabasePath = t.DatabasePath();
  t.app.state.ResultList.Clear();
  t.app.state.SearchText = search;
  OpenOrCreateDatabase(t.app);
  RunSearch(t.app);
  t.alerts.savePaths.push_back(t.home.path() + "/export.csv");
  ExportCsv(t.app);
  Close(t.app.state.Database);
  t.alerts.shown.clear();
  return 0;
}
