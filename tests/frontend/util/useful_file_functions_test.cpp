/*
 * Table-driven tests of the path helpers addTrailingBackslash, fileNameOfPath, folderOfPath and
 * fileExists, plus engineTemporaryFiles. Most rows are written with "/" and converted by native.
 * Windows-only rows show that both separators count and that a drive prefix is kept. Rows for
 * other platforms show that a backslash there is an ordinary character. fileExists and
 * engineTemporaryFiles run against files created in a fresh QTemporaryDir for each row or test.
 */
#include "util/useful_file_functions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

}  // namespace

class UsefulFileFunctionsTest : public QObject {
    Q_OBJECT

private slots:
    void addTrailingBackslashEndsThePathInOneSeparator_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("result");
        QTest::newRow("folder") << native("/Pics") << native("/Pics/");
        QTest::newRow("already ends in one") << native("/Pics/") << native("/Pics/");
        // An empty path gets a single separator, so the result is the root.
        QTest::newRow("empty") << "" << native("/");
#ifdef Q_OS_WIN
        QTest::newRow("forward slash counts") << "C:/Pics/"
                                              << "C:/Pics/";
        QTest::newRow("drive") << "C:\\Pics"
                               << "C:\\Pics\\";
#else
        // A backslash is not a separator here, so the path is not taken as ending in one and "/"
        // is appended after it.
        QTest::newRow("backslash is no separator") << "C:\\Pics\\"
                                                   << "C:\\Pics\\/";
#endif
    }
    void addTrailingBackslashEndsThePathInOneSeparator()
    {
        QFETCH(QString, path);
        QFETCH(QString, result);
        QCOMPARE(addTrailingBackslash(path), result);
    }

    void fileNameOfPathTakesThePartAfterTheLastSeparator_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("full path") << native("/Pics/a.jpg") << "a.jpg";
        QTest::newRow("bare name") << "a.jpg"
                                   << "a.jpg";
        // A path that ends in a separator has an empty name part.
        QTest::newRow("folder with separator") << native("/Pics/") << "";
        QTest::newRow("empty") << ""
                               << "";
#ifdef Q_OS_WIN
        QTest::newRow("forward slash counts") << "C:/Pics/a.jpg"
                                              << "a.jpg";
        QTest::newRow("mixed") << "C:\\Pics/sub\\a.jpg"
                               << "a.jpg";
#else
        QTest::newRow("backslash is no separator") << "C:\\Pics\\a.jpg"
                                                   << "C:\\Pics\\a.jpg";
#endif
    }
    void fileNameOfPathTakesThePartAfterTheLastSeparator()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(fileNameOfPath(path), name);
    }

    void folderOfPathTakesThePartBeforeTheLastSeparator_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::newRow("full path") << native("/Pics/a.jpg") << native("/Pics");
        QTest::newRow("nested") << native("/Pics/2024/a.jpg") << native("/Pics/2024");
        QTest::newRow("folder with separator") << native("/Pics/") << native("/Pics");
        QTest::newRow("bare name") << "a.jpg"
                                   << "";
        // A file in the root yields "/" rather than an empty folder, so the result is still a
        // usable folder.
        QTest::newRow("file in the root keeps the root") << native("/a.jpg") << native("/");
        QTest::newRow("empty") << ""
                               << "";
#ifdef Q_OS_WIN
        // On Windows the drive root yields "C:" without a separator, unlike the "/" kept for the
        // Unix root.
        QTest::newRow("drive root") << "C:\\a.jpg"
                                    << "C:";
        QTest::newRow("drive relative") << "C:a.jpg"
                                        << "C:";
        QTest::newRow("forward slash counts") << "C:/Pics/a.jpg"
                                              << "C:/Pics";
#else
        QTest::newRow("no drive prefix") << "C:a.jpg"
                                         << "";
        // With no "/" in the path, the folder part is empty.
        QTest::newRow("backslash is no separator") << "C:\\Pics\\a.jpg"
                                                   << "";
#endif
    }
    void folderOfPathTakesThePartBeforeTheLastSeparator()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QCOMPARE(folderOfPath(path), folder);
    }

    // Rows run against a folder holding a.jpg, b.txt, x[1].jpg, .hidden and sub/c.bmp; '*' and '?'
    // are wildcards, while '[' and ']' are matched literally.
    void fileExistsMatchesFilesFoldersAndWildcards_data()
    {
        QTest::addColumn<QString>("relativePath");
        QTest::addColumn<bool>("exists");
        QTest::newRow("file") << "a.jpg" << true;
        QTest::newRow("folder") << "sub" << true;
        QTest::newRow("missing file") << "c.jpg" << false;
        QTest::newRow("star matches") << "*.jpg" << true;
        QTest::newRow("star without match") << "*.png" << false;
        QTest::newRow("question mark matches one character") << "?.txt" << true;
        QTest::newRow("question mark needs a character") << "??.txt" << false;
        QTest::newRow("bracket is an ordinary character") << "x[1].jpg" << true;
        QTest::newRow("bracket with wildcard") << "x[1]*" << true;
        // If "[1]" were a character set, "x1*" would match x[1].jpg; it must not.
        QTest::newRow("bracket is not a set") << "x1*" << false;
        QTest::newRow("wildcard in a subfolder") << "sub/*.bmp" << true;
        QTest::newRow("wildcard in a missing folder") << "none/*" << false;
        // Hidden files take part in wildcard matching too.
        QTest::newRow("hidden file") << ".h*" << true;
#ifndef Q_OS_WIN
        QTest::newRow("names are case-sensitive") << "A.JPG" << false;
        QTest::newRow("wildcards are case-sensitive") << "*.JPG" << false;
#endif
    }
    void fileExistsMatchesFilesFoldersAndWildcards()
    {
        QFETCH(QString, relativePath);
        QFETCH(bool, exists);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QVERIFY(QDir(folder.path()).mkdir("sub"));
        // sub is made first so that sub/c.bmp can be created. Each file is created empty when
        // opened for writing and closed when QFile leaves scope.
        for (const char* name : {"a.jpg", "b.txt", "x[1].jpg", "sub/c.bmp", ".hidden"}) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(fileExists(native(folder.path() + '/' + relativePath)), exists);
    }

    void fileExistsIsFalseForTheEmptyPath()
    {
        QVERIFY(!fileExists(""));
    }

    // What a stopped engine may leave: its temporary files for this output, found beside the file
    // a link leads to and under a name the engine shortened; never another output's.
    void engineTemporaryFilesAreThoseOfThisOutput()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QDir dir(folder.path());
        auto touch = [&](const QString& name) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        };
        touch(".a.jpg.fleckfix-Ab12Cd");
        touch(".a.jpg.fleckfix-Xy34Zw");
        touch(".b.jpg.fleckfix-Ab12Cd");  // another output's
        touch(".a.fleckfix-Ab12Cd");      // "a" is no shortened "a.jpg": that name is short enough
        touch("a.jpg.fleckfix-Ab12Cd");   // not hidden: not the engine's
        // Sorted because the order of the results is not fixed.
        QStringList found = engineTemporaryFiles(dir.filePath("a.jpg"));
        found.sort();
        QCOMPARE(found, QStringList({dir.filePath(".a.jpg.fleckfix-Ab12Cd"), dir.filePath(".a.jpg.fleckfix-Xy34Zw")}));

        // The temporary name below keeps only the first 119 characters of this 254-character name.
        // So a match must accept a name that is a prefix of the output's name, while
        // ".a.fleckfix-Ab12Cd" above still must not match "a.jpg".
        const QString longName = QString(250, QChar(0x00e9)) + ".jpg";  // 504 bytes of UTF-8
        const QString shortenedTemporary = "." + longName.left(119) + ".fleckfix-Ab12Cd";
        touch(shortenedTemporary);
        QCOMPARE(engineTemporaryFiles(dir.filePath(longName)), QStringList{dir.filePath(shortenedTemporary)});

#ifndef Q_OS_WIN
        // chain.jpg leads to link.jpg, which leads to real/target.jpg. The chain is followed to
        // its end even though the target is missing, and only real/ is searched.
        QVERIFY(dir.mkdir("real"));
        touch("real/.target.jpg.fleckfix-Ab12Cd");
        QVERIFY(
            QFile::link(dir.filePath("real/target.jpg"), dir.filePath("link.jpg")));  // dangling: it may not exist yet
        QVERIFY(QFile::link(dir.filePath("link.jpg"), dir.filePath("chain.jpg")));
        QCOMPARE(engineTemporaryFiles(dir.filePath("chain.jpg")),
                 QStringList{dir.filePath("real/.target.jpg.fleckfix-Ab12Cd")});
#endif
    }
};

QTEST_GUILESS_MAIN(UsefulFileFunctionsTest)
#include "useful_file_functions_test.moc"
