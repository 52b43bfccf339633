/*
 * Tests how settingsFolderFor chooses where the INI file and the default data files live, and how
 * canCreateFilesIn probes a folder. initTestCase points XDG_CONFIG_HOME at a temporary folder held
 * for the whole test and sets the application name, so AppConfigLocation resolves inside that
 * folder. cFleckfixSettings, built from a program folder and a settings folder, then shows which
 * paths come from which folder and that a value saved in the fallback folder is read back from it.
 */
#include "settings/fleckfix_settings.h"
#include "settings/settings_location.h"
#include "util/program_identity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Folders are compared with one trailing native separator, because the settings form file paths by
// appending a name directly, as in appFolder + "fleckdesk.ini".
QString withSeparator(const QString& folder)
{
    return QDir::toNativeSeparators(folder + '/');
}

}  // namespace

class SettingsLocationTest : public QObject {
    Q_OBJECT

private:
    // The user's configuration folder lives in here for the whole test.
    QTemporaryDir m_configHome;

private slots:
    // Must run before any QStandardPaths lookup. On Unix-like systems XDG_CONFIG_HOME moves the
    // configuration root, and the application name becomes part of AppConfigLocation.
    void initTestCase()
    {
        QVERIFY(m_configHome.isValid());
        qputenv("XDG_CONFIG_HOME", m_configHome.path().toLocal8Bit());
        QCoreApplication::setApplicationName(programTitle());
    }

    void writabilityIsWhatTheProgramCanDo()
    {
        QTemporaryDir folder;
        QVERIFY(canCreateFilesIn(folder.path()));
        QVERIFY(!canCreateFilesIn(folder.filePath("missing")));
        // No file can be made inside a file, whoever asks.
        QFile file(folder.filePath("plain"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // A path that names a plain file is never a place to create files, whatever the
        // permissions.
        QVERIFY(!canCreateFilesIn(file.fileName()));
        // The probe leaves nothing behind.
        const QDir::Filters everything = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden;
        // Only "plain" remains, which shows the probe removed whatever it created, hidden entries
        // included.
        QCOMPARE(QDir(folder.path()).entryList(everything), QStringList{"plain"});

#ifdef Q_OS_UNIX
        // Without write permission only an administrator can still write there.
        const QString readOnly = folder.filePath("read-only");
        QVERIFY(QDir().mkdir(readOnly));
        QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
        // With only read and execute for the owner, the probe succeeds only when the effective
        // user id is 0.
        QCOMPARE(canCreateFilesIn(readOnly), ::geteuid() == 0);
        // Write permission is given back so that QTemporaryDir can delete the folder afterwards.
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#endif
    }

    // Without a predicate, the real writability check runs; a fresh temporary folder passes it, so
    // the settings folder is the program folder itself.
    void writableProgramFolderKeepsEverythingBesideTheProgram()
    {
        QTemporaryDir program;
        const QString appFolder = withSeparator(program.path());
        const QString folder = settingsFolderFor(appFolder);
        QCOMPARE(folder, appFolder);

        cFleckfixSettings settings(appFolder, folder);
        QCOMPARE(settings.iniFilePath(), appFolder + "fleckdesk.ini");
        QCOMPARE(settings.pixelMapFile(), appFolder + "pixelmap.txt");
        QVERIFY(settings.saveToDisk());
        QVERIFY(QFile::exists(appFolder + "fleckdesk.ini"));
    }

    void programFolderWithoutWritesUsesTheUserConfigurationFolder()
    {
        QTemporaryDir program;
        const QString appFolder = withSeparator(program.path());
        QString askedAbout;
        // The predicate is asked about the program folder, and its refusal sends the settings to
        // AppConfigLocation, which is then created (isDir below).
        const QString folder = settingsFolderFor(appFolder, [&askedAbout](const QString& candidate) {
            askedAbout = candidate;
            return false;
        });
        QCOMPARE(askedAbout, appFolder);
        const QString expected = withSeparator(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
        QCOMPARE(folder, expected);
        QVERIFY(folder.startsWith(QDir::toNativeSeparators(m_configHome.path())));
        QVERIFY(QFileInfo(folder).isDir());

        // The INI file and the default map and dark frame live there; the engine is still
        // looked for beside the program.
        cFleckfixSettings settings(appFolder, folder);
        QCOMPARE(settings.iniFilePath(), folder + "fleckdesk.ini");
        QCOMPARE(settings.pixelMapFile(), folder + "pixelmap.txt");
        QCOMPARE(settings.darkFrameImage(), folder + "darkfrme.jpg");
        QCOMPARE(settings.fleckfixLocation(), appFolder + engineFileName());
        settings.setHotThreshold(17);
        QVERIFY(settings.saveToDisk());
        QVERIFY(!QFile::exists(appFolder + "fleckdesk.ini"));

        // A second settings object built with the same refusal resolves the same folder and reads
        // back the threshold 17 saved above.
        const auto programFolderRefusesWrites = [](const QString&) { return false; };
        cFleckfixSettings later(appFolder, settingsFolderFor(appFolder, programFolderRefusesWrites));
        later.readFromDisk();
        QCOMPARE(later.hotThreshold(), qint16(17));
    }
};

QTEST_GUILESS_MAIN(SettingsLocationTest)
#include "settings_location_test.moc"
