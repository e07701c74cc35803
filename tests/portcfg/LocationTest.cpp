// The library and its run time copied into a folder of their own load from there, by a
// program that has neither loaded, whether or not the build folder still exists.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Loaded {
  int Exit = -1;
  QString Out, Err;
};

Loaded LoadFrom(const QString& Library) {
  QProcess loader;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("LD_LIBRARY_PATH"));
  loader.setProcessEnvironment(env);
  loader.start(QStringLiteral(PORVEX_LOAD), {Library});
  Loaded r;
  if (!loader.waitForFinished(20000)) return r;
  r.Exit = loader.exitStatus() == QProcess::NormalExit ? loader.exitCode() : -1;
  r.Out = QString::fromLocal8Bit(loader.readAllStandardOutput()).trimmed();
  r.Err = QString::fromLocal8Bit(loader.readAllStandardError());
  return r;
}

TEST(PorvexLocation, FindsItsRunTimeBesideItselfWhereverItIs) {
  QTemporaryDir installed, alone;
  ASSERT_TRUE(installed.isValid() && alone.isValid());
  ASSERT_TRUE(QFile::copy(PORVEX_FILE, installed.filePath("libPorvex.so")));
  ASSERT_TRUE(QFile::copy(OLEAUT_FILE, installed.filePath("libOleAut.so")));
  ASSERT_TRUE(QFile::copy(PORVEX_FILE, alone.filePath("libPorvex.so")));

  const Loaded beside = LoadFrom(installed.filePath("libPorvex.so"));
  EXPECT_EQ(beside.Exit, 0) << beside.Err.toStdString();
  EXPECT_EQ(beside.Out, "7");

  // Without its run time beside it, nothing else (the build folder) stands in for it.
  const Loaded without = LoadFrom(alone.filePath("libPorvex.so"));
  EXPECT_EQ(without.Exit, 1);
  EXPECT_TRUE(without.Err.contains("libOleAut.so")) << without.Err.toStdString();
}

}  // namespace
