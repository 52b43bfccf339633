// Where fleckdesk finds its help file, in a build folder and in an installation.

#include "util/program_identity.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class ProgramIdentityTest : public QObject {
    Q_OBJECT

    static void createFile(const QString& path)
    {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

private slots:
    // The folders are those that the installation uses, below one prefix.
    void helpFileIsFoundBesideTheProgramThenInTheInstalledDataFolder()
    {
        QTemporaryDir prefix;
        const QString programFolder = QDir::toNativeSeparators(prefix.filePath(INSTALL_BINDIR) + "/");
        const QString besideProgram = programFolder + "fleckdesk.html";
        const QString installed = QDir::toNativeSeparators(prefix.filePath(INSTALL_DATADIR) + "/fleckdesk.html");
        QVERIFY(QDir().mkpath(programFolder));

        QCOMPARE(helpFileLocation(programFolder), besideProgram);
        createFile(installed);
        QCOMPARE(helpFileLocation(programFolder), installed);
        createFile(besideProgram);
        QCOMPARE(helpFileLocation(programFolder), besideProgram);
    }
};

QTEST_MAIN(ProgramIdentityTest)
#include "program_identity_test.moc"
