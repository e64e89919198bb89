// Where the program keeps what the operator makes: beside itself in a program
// folder of its own, never inside the build that made it.
#include "foundation/app_paths.h"
#include "support/globals_scope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
class DataPathTest : public ::testing::Test {
protected:
    static bool Inside(const QString& path, const QString& folder)
    {
        const QString canonical = QDir(path).canonicalPath();
        const QString root = QDir(folder).canonicalPath();
        return canonical == root || canonical.startsWith(root + QLatin1Char('/'));
    }

    ProgramGlobalsScope globals;  // no folders afterwards
};
}  // namespace

// A build folder (CMakeCache.txt in it or up to three folders above) is never
// the data folder; a writable program folder of its own is, with or without a
// main.ini in it yet.
TEST_F(DataPathTest, ProgramFolderIsUsedUnlessItLiesInABuild)
{
    const QString userData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    ASSERT_FALSE(userData.isEmpty());
    const struct {
        const char* name;
        const char* cacheAt;  // where CMakeCache.txt lies, relative to the root; null: nowhere
        const char* program;  // the program's folder, relative to the root
        const char* mainIni;  // a main.ini the operator left there; null: none
        bool dataBeside;
    } cases[] = {
        {"a program folder set up by the operator", nullptr, "prog", "[General]\n", true},
        {"a fresh program folder without main.ini", nullptr, "prog", nullptr, true},
        {"the top of a build", ".", ".", nullptr, false},
        {"a build with an older main.ini in it", ".", ".", "[General]\n", false},
        {"a folder two levels inside a build", ".", "bin/x", nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QString program = QDir(root.path()).filePath(QString::fromLatin1(c.program));
        ASSERT_TRUE(QDir().mkpath(program));
        if (c.cacheAt) {
            QFile cache(QDir(root.path()).filePath(QString::fromLatin1(c.cacheAt))
                        + "/CMakeCache.txt");
            ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
        }
        if (c.mainIni) {
            QFile ini(program + "/main.ini");
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(c.mainIni);
        }
        SetAppPath(program);
        SetDataPath({});
        const QString data = DataPath();
        if (c.dataBeside) {
            EXPECT_EQ(data, program);
        } else {
            EXPECT_FALSE(Inside(data, root.path())) << data.toStdString();
            EXPECT_EQ(data, QDir::cleanPath(userData));
            EXPECT_TRUE(QFileInfo(data).isDir());
        }
    }
}

// The program as this build made it: its data folder lies outside the build.
TEST_F(DataPathTest, ProgramRunFromThisBuildKeepsItsDataOutsideIt)
{
    SetAppPath(QStringLiteral(CAM_BINARY_DIR));
    SetDataPath({});
    EXPECT_FALSE(Inside(DataPath(), QStringLiteral(CAM_BINARY_DIR))) << DataPath().toStdString();
}
