// Test programs run with a QApplication on the offscreen platform, and with a runtime
// folder of their own: what the program keeps there (the export's work folders) stays
// out of the machine's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const QTemporaryDir Runtime;
  if (Runtime.isValid()) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Runtime.path()));
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
