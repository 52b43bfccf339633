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
        QTest::newRow("empty") << "" << native("/");
#ifdef Q_OS_WIN
        QTest::newRow("forward slash counts") << "C:/Pics/"
                                              << "C:/Pics/";
        QTest::newRow("drive") << "C:\\Pics"
                               << "C:\\Pics\\";
#else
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
        QTest::newRow("file in the root keeps the root") << native("/a.jpg") << native("/");
        QTest::newRow("empty") << ""
                               << "";
#ifdef Q_OS_WIN
        QTest::newRow("drive root") << "C:\\a.jpg"
                                    << "C:";
        QTest::newRow("drive relative") << "C:a.jpg"
                                        << "C:";
        QTest::newRow("forward slash counts") << "C:/Pics/a.jpg"
                                              << "C:/Pics";
#else
        QTest::newRow("no drive prefix") << "C:a.jpg"
                                         << "";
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
        QTest::newRow("bracket is not a set") << "x1*" << false;
        QTest::newRow("wildcard in a subfolder") << "sub/*.bmp" << true;
        QTest::newRow("wildcard in a missing folder") << "none/*" << false;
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
};

QTEST_GUILESS_MAIN(UsefulFileFunctionsTest)
#include "useful_file_functions_test.moc"
