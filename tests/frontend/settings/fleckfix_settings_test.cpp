/*
 * Checks cFleckfixSettings from end to end. It covers the creation values built from the program
 * folder, the INI file written by saveToDisk and read by readFromDisk, and hand-edited, damaged or
 * non-file INI paths. It also checks the free helpers readIniValue and stripTrailingLineBreaks.
 * Every slot works in one temporary folder that init empties, and compares whole objects through
 * propertyValues, whose order matches defaultValues, so an index in one list names the same
 * property in the other. Tests that read first write raw bytes with writeFile, then count the
 * debugOutput reports with a QSignalSpy.
 */
#include "settings/fleckfix_settings.h"
#include "settings/settings.h"
#include "util/program_identity.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

// Every property of the object as text, so that whole objects compare in one step.
QStringList propertyValues(const cFleckfixSettings& s)
{
    // The order here is shared with defaultValues and with the index edits in later tests: 0 is
    // the engine location, 7 detectionAlgorithm2, 9 hotThreshold, 11 haloThreshold, 13 fixRadius,
    // 17 customArgs, and 21 and 22 the pixel map and dark frame paths. Inserting a property shifts
    // all of these.
    return {
        s.fleckfixLocation(),
        s.inputFile(),
        s.outputfileMask(),
        s.outputDirectory(),
        QString::number(s.useInputDir()),
        QString::number(s.interpolationAlgorithm()),
        QString::number(s.detectionAlgorithm1()),
        QString::number(s.detectionAlgorithm2()),
        QString::number(s.numberOfPasses()),
        QString::number(s.hotThreshold()),
        QString::number(s.veryHotThreshold()),
        QString::number(s.haloThreshold()),
        QString::number(s.detectionRadius()),
        QString::number(s.fixRadius()),
        QString::number(s.haloFixRadius()),
        QString::number(s.outputFormat()),
        QString::number(s.quality()),
        s.customArgs(),
        QString::number(s.lockScrollbars()),
        QString::number(s.showMessageWindow()),
        s.counterStartNumber(),
        s.pixelMapFile(),
        s.darkFrameImage(),
        s.useDarkFrameImage(),
        QString::number(s.darkFrameOpacity()),
        s.usePixelMapFile(),
        QString::number(s.TransferTimeStamp()),
        QString::number(s.InvertColorChannels()),
        QString::number(s.windowLeft()),
        QString::number(s.windowTop()),
        QString::number(s.windowWidth()),
        QString::number(s.windowHeight()),
        QString::number(s.viewMode()),
        QString::number(s.zoomToFit()),
    };
}

// A value for every property that differs from its creation value.
void setEveryProperty(cFleckfixSettings& s)
{
    // Each value differs from its creation value, so a round trip proves each key is really read
    // and not just left at its default. The values include spaces, non-ASCII text, an '=' inside a
    // path, quotes and a counter with leading zeros. Numbers like -1, -7 and 300 must also survive
    // the file.
    s.setFleckfixLocation("/opt/fleck fix/bin/fleckfix");
    s.setInputFile(QString::fromUtf8("/home/ana/Bilder/Grüße 01.jpg"));
    s.setOutputfileMask("%o-%x-%e.%e");
    s.setOutputDirectory("/tmp/out");
    s.setUseInputDir(0);
    s.setInterpolationAlgorithm(5);
    s.setDetectionAlgorithm1(0);
    s.setDetectionAlgorithm2(-1);
    s.setNumberOfPasses(10);
    s.setHotThreshold(255);
    s.setVeryHotThreshold(-7);
    s.setHaloThreshold(300);
    s.setDetectionRadius(4);
    s.setFixRadius(10);
    s.setHaloFixRadius(1);
    s.setOutputFormat(2);
    s.setQuality(85);
    s.setCustomArgs("-v15 -c1 \"-x 5\"");
    s.setLockScrollbars(0);
    s.setShowMessageWindow(0);
    s.setCounterStartNumber("0042");
    s.setPixelMapFile("/maps/map 1.txt");
    s.setDarkFrameImage("/darks/dark=1.jpg");
    s.setUseDarkFrameImage("1");
    s.setDarkFrameOpacity(100);
    s.setUsePixelMapFile("1");
    s.setTransferTimeStamp(0);
    s.setInvertColorChannels(1);
    // One setter fills four properties; the negative left edge checks that position survives as a
    // signed number.
    s.setWindowGeometry(-20, 40, 1200, 800);
    s.setViewMode(2);
    s.setZoomToFit(0);
}

// Keys that saveToDisk must write, in exactly this order after the [fleckdesk] header. The order
// differs from propertyValues, so the two lists are not interchangeable.
QStringList iniKeysInOrder()
{
    return {"Version",
            "EXE Location",
            "Output File Mask",
            "Output Directory",
            "Use Input Directory",
            "Last Input File",
            "Hot Pixel Threshold",
            "Very Hot Pixel Threshold",
            "Halo Threshold",
            "Detection Radius",
            "Fix Radius",
            "Halo Fix Radius",
            "Output Format",
            "JPEG Quality",
            "Custom Arguments",
            "Lock Scrollbars",
            "Show Message Window",
            "Interpolation Algorithm",
            "Detection Algorithm 1",
            "Detection Algorithm 2",
            "Number of Passes",
            "Counter Start Number",
            "Pixel Map File",
            "Use Pixel Map File",
            "Dark Frame Image",
            "Use Dark Frame Image",
            "Dark Frame Opacity",
            "Transfer Time Stamp",
            "Invert Color Channels",
            "Window Left",
            "Window Top",
            "Window Width",
            "Window Height",
            "View Mode",
            "Zoom To Fit"};
}

// Writes raw bytes so tests can put CR, NUL and invalid UTF-8 into the INI file. A failed QVERIFY
// returns only from this helper: the test is marked failed, but the caller goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

// Every slot shares one temporary folder; init rebuilds m_appFolder and m_iniFile and removes
// leftover files before each slot.
class FleckfixSettingsTest : public QObject {
    Q_OBJECT

private:
    // Created once for the whole test object, so init clears its files instead of making a new
    // folder.
    QTemporaryDir m_folder;
    QString m_appFolder;  // with its trailing separator
    QString m_iniFile;

    // Expected propertyValues of a freshly constructed object, in the same order. Three entries
    // are paths inside the program folder, so this needs m_appFolder set by init first.
    QStringList defaultValues() const
    {
        return {m_appFolder + engineFileName(),
                "",
                "%oFixed%x.%e",
                "",
                "1",
                "3",
                "1",
                "0",
                "1",
                "3",
                "40",
                "20",
                "2",
                "3",
                "2",
                "0",
                "90",
                "-v7",
                "1",
                "1",
                "0001",
                m_appFolder + "pixelmap.txt",
                m_appFolder + "darkfrme.jpg",
                "0",
                "0",
                "0",
                "1",
                "0",
                "0",
                "0",
                "0",
                "0",
                "0",
                "1"};
    }

private slots:
    // The tables of cases are built before the first init.
    void initTestCase() { init(); }

    // initTestCase also calls this because the _data tables call defaultValues, which reads
    // m_appFolder.
    void init()
    {
        QVERIFY(m_folder.isValid());
        QDir folder(m_folder.path());
        // Removes files left by the previous slot, so a stale INI or engine file cannot change
        // what readFromDisk finds.
        for (const QString& entry : folder.entryList(QDir::Files))
            QVERIFY(folder.remove(entry));
        // Every cFleckfixSettings gets this string as its program folder, so expected paths use
        // the same native separators and trailing separator.
        m_appFolder = QDir::toNativeSeparators(m_folder.path() + '/');
        m_iniFile = m_appFolder + "fleckdesk.ini";
    }

    void creationBuildsTheDefaultsFromTheProgramFolder()
    {
        // Construction alone fills every default and creates no INI file.
        const cFleckfixSettings settings(m_appFolder);
        QCOMPARE(propertyValues(settings), defaultValues());
        QVERIFY(!QFile::exists(m_iniFile));
    }

    void defaultHelpersChangeNothingInTheObject()
    {
        // setEveryProperty changes every property first, so the helpers can be shown to only fill
        // their out-parameters and leave the object alone.
        cFleckfixSettings settings(m_appFolder);
        setEveryProperty(settings);
        const QStringList before = propertyValues(settings);
        qint16 values[6] = {};
        settings.resetThresholdsAndRadiusToDefault(values[0], values[1], values[2], values[3], values[4], values[5]);
        // These are defaultValues entries 9 to 14 (3, 40, 20, 2, 3, 2), whatever the object
        // currently holds.
        QCOMPARE(QList<qint16>(values, values + 6), QList<qint16>({3, 40, 20, 2, 3, 2}));
        // Reuses the same array; only the first five slots are compared.
        settings.getDefaultAlgorithms(values[0], values[1], values[2], values[3], values[4]);
        QCOMPARE(QList<qint16>(values, values + 5), QList<qint16>({1, 0, 0, 0, 3}));
        QCOMPARE(propertyValues(settings), before);
    }

    void modeFlagsAreNumbersSeenAsText_data()
    {
        // A mode flag given text that is not a whole 16-bit number keeps its previous value.
        // Blanks around the number are dropped, so " 1 " reads back as "1".
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("read");
        QTest::newRow("on") << "1"
                            << "1";
        QTest::newRow("off") << "0"
                             << "0";
        QTest::newRow("blanks around") << " 1 "
                                       << "1";
        QTest::newRow("not a number keeps the value") << "yes"
                                                      << "7";
        QTest::newRow("fraction keeps the value") << "1.5"
                                                  << "7";
        // 65536 lies beyond both the signed and the unsigned 16-bit range.
        QTest::newRow("beyond 16 bits keeps the value") << "65536"
                                                        << "7";
    }
    void modeFlagsAreNumbersSeenAsText()
    {
        QFETCH(QString, written);
        QFETCH(QString, read);
        cFleckfixSettings settings(m_appFolder);
        // Seeds "7" so a rejected value shows as unchanged, not as a default.
        settings.setUsePixelMapFile("7");
        settings.setUseDarkFrameImage("7");
        settings.setUsePixelMapFile(written);
        settings.setUseDarkFrameImage(written);
        QCOMPARE(settings.usePixelMapFile(), read);
        QCOMPARE(settings.useDarkFrameImage(), read);
    }

    void versionKeyRunsMinorAndRevisionTogether_data()
    {
        // The key text is the major number, a dot, then minor and revision run together. For
        // 2.0.15 that is "2" + "." + "0" + "15" = "2.015".
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.2.3") << "1.2.3"
                               << "1.23";
        QTest::newRow("2.0.15") << "2.0.15"
                                << "2.015";
        QTest::newRow("1.5.0") << "1.5.0"
                               << "1.50";
    }
    void versionKeyRunsMinorAndRevisionTogether()
    {
        QFETCH(QString, version);
        QFETCH(QString, text);
        QCOMPARE(cFleckfixSettings::versionKeyText(QVersionNumber::fromString(version)), text);
    }

    void saveWritesTheKeysInOrderAsPlainText()
    {
        // Only two values change here: a negative number and quoted text, to check they are
        // written raw.
        cFleckfixSettings settings(m_appFolder);
        settings.setDetectionAlgorithm2(-1);
        settings.setCustomArgs("-v7 \"-x 5\"");
        QSignalSpy reports(&settings, &cFleckfixSettings::debugOutput);
        QVERIFY(settings.saveToDisk());
        // A successful save sends no report.
        QCOMPARE(reports.count(), 0);

        QFile file(m_iniFile);
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        // Text mode turns CR LF into LF, so splitting on LF gives clean lines whatever ending is
        // written; blank lines are skipped.
        QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.takeFirst(), QString("[fleckdesk]"));
        QStringList keys;
        for (const QString& line : lines)
            keys << line.section('=', 0, 0);
        QCOMPARE(keys, iniKeysInOrder());
        QVERIFY(lines.contains("Version=" + cFleckfixSettings::versionKeyText(programVersion())));
        // Ties the written version to the build's PROJECT_VERSION.
        QCOMPARE(programVersion(), QVersionNumber::fromString(PROJECT_VERSION));
        QVERIFY(lines.contains("Detection Algorithm 2=-1"));
        // Quotes and spaces are stored as is, with no escaping and no wrapping quotes.
        QVERIFY(lines.contains("Custom Arguments=-v7 \"-x 5\""));
        QVERIFY(lines.contains("EXE Location=" + m_appFolder + engineFileName()));
    }

    void everyPropertySurvivesSaveAndRead()
    {
        // A separate reading object must reproduce every property of the saved one.
        cFleckfixSettings saved(m_appFolder);
        setEveryProperty(saved);
        QVERIFY(saved.saveToDisk());

        cFleckfixSettings read(m_appFolder);
        QSignalSpy reports(&read, &cFleckfixSettings::debugOutput);
        read.readFromDisk();
        QCOMPARE(propertyValues(read), propertyValues(saved));
        // Reading sends exactly one report, which names the INI path that was read.
        QCOMPARE(reports.count(), 1);
        QCOMPARE(reports.first().first().toString(), " ** Settings read from " + m_iniFile + " ** ");
    }

    void roundTripExceptions()
    {
        // Values that do not round trip unchanged. Empty custom args, engine location and output
        // mask fall back to creation values on reading. Trailing line breaks are dropped from the
        // counter and the input file. The two empty paths stay empty instead of returning to their
        // defaults.
        cFleckfixSettings saved(m_appFolder);
        setEveryProperty(saved);
        saved.setCustomArgs("");
        saved.setFleckfixLocation("");
        saved.setOutputfileMask("");
        saved.setCounterStartNumber("0042\r\n");
        saved.setInputFile("/pics/a.jpg\n");
        saved.setPixelMapFile("");
        saved.setDarkFrameImage("");
        QVERIFY(saved.saveToDisk());

        cFleckfixSettings read(m_appFolder);
        read.readFromDisk();
        QCOMPARE(read.customArgs(), QString("-v7"));
        QCOMPARE(read.fleckfixLocation(), m_appFolder + engineFileName());
        QCOMPARE(read.outputfileMask(), QString("%oFixed%x.%e"));
        QCOMPARE(read.counterStartNumber(), QString("0042"));
        QCOMPARE(read.inputFile(), QString("/pics/a.jpg"));
        QCOMPARE(read.pixelMapFile(), QString());
        QCOMPARE(read.darkFrameImage(), QString());
    }

    void handEditedFileIsReadKeyByKey()
    {
        // A hand-edited file with CR LF endings, keys in a different order and an extra CR. Keys
        // that are present are taken; the rest keep creation values, except the pixel map path,
        // which becomes empty when missing.
        writeFile(m_iniFile, "[fleckdesk]\r\n"
                             "Version=9.99\r\n"
                             "Halo Threshold=300\r\n"
                             "Detection Algorithm 2=-1\r\n"
                             "Custom Arguments=-v7 -e\r\r\n"
                             "Dark Frame Image=\r\n"
                             "Output Directory=\r\n"
                             "EXE Location=/nowhere/fleckfix\r\n");
        cFleckfixSettings settings(m_appFolder);
        settings.readFromDisk();

        // Indices refer to the propertyValues order.
        QStringList expected = defaultValues();
        expected[0] = "/nowhere/fleckfix";  // taken even though no engine is there
        expected[7] = "-1";                 // detectionAlgorithm2
        expected[11] = "300";               // haloThreshold, stored as read
        expected[17] = "-v7 -e";            // customArgs without its trailing carriage return
        expected[21] = "";                  // pixelMapFile: key missing
        expected[22] = "";                  // darkFrameImage: value empty
        QCOMPARE(propertyValues(settings), expected);
    }

    void numbersThatAreNotWholeInt16KeepTheValue_data()
    {
        // Only a whole number in qint16 range, with an optional sign and surrounding blanks,
        // replaces hotThreshold's creation value 3. 40000 exceeds 32767, and fractions or trailing
        // letters are rejected rather than truncated.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<qint16>("threshold");
        QTest::newRow("plain") << QByteArray("12") << qint16(12);
        QTest::newRow("negative") << QByteArray("-1") << qint16(-1);
        QTest::newRow("plus sign") << QByteArray("+12") << qint16(12);
        QTest::newRow("blanks around") << QByteArray("  12  ") << qint16(12);
        QTest::newRow("largest") << QByteArray("32767") << qint16(32767);
        QTest::newRow("beyond 16 bits") << QByteArray("40000") << qint16(3);
        QTest::newRow("fraction") << QByteArray("3.6") << qint16(3);
        QTest::newRow("word") << QByteArray("abc") << qint16(3);
        QTest::newRow("trailing letters") << QByteArray("12px") << qint16(3);
    }
    void numbersThatAreNotWholeInt16KeepTheValue()
    {
        QFETCH(QByteArray, text);
        QFETCH(qint16, threshold);
        // A single LF ending and no other keys, so only the number parsing is tested.
        writeFile(m_iniFile, "[fleckdesk]\nHot Pixel Threshold=" + text + "\n");
        cFleckfixSettings settings(m_appFolder);
        settings.readFromDisk();
        QCOMPARE(settings.hotThreshold(), threshold);
    }

    void firstStartLooksForTheEngineInTheProgramFolder()
    {
        // Reading without an INI file and without an engine leaves the engine location empty and
        // reports that it must be set. Once a file with the engine's name sits in the program
        // folder, reading takes that path and reports where it was found.
        const QString engine = engineFileName();
        {
            cFleckfixSettings settings(m_appFolder);
            QSignalSpy reports(&settings, &cFleckfixSettings::debugOutput);
            settings.readFromDisk();
            QCOMPARE(settings.fleckfixLocation(), QString());
            QCOMPARE(reports.count(), 1);
            QCOMPARE(reports.first().first().toString(), "** Could not find " + engine +
                                                             ": You must set the location of " + engine +
                                                             " in the options screen **");
            // mid(1) skips index 0, the engine location; every other property stays at its
            // creation value.
            QCOMPARE(propertyValues(settings).mid(1), defaultValues().mid(1));
        }
        // Only the file's presence counts; its content is not a program.
        writeFile(m_appFolder + engine, "engine");
        {
            cFleckfixSettings settings(m_appFolder);
            QSignalSpy reports(&settings, &cFleckfixSettings::debugOutput);
            settings.readFromDisk();
            QCOMPARE(settings.fleckfixLocation(), m_appFolder + engine);
            QCOMPARE(reports.count(), 1);
            QCOMPARE(reports.first().first().toString(), "** Found " + engine + " at " + m_appFolder + engine + " **");
        }
    }

    void failedSaveStopsAndReports()
    {
        // This folder is never created, so the INI file cannot be opened for writing.
        const QString missingFolder = QDir::toNativeSeparators(m_folder.path() + "/missing/");
        cFleckfixSettings settings(missingFolder);
        QSignalSpy reports(&settings, &cFleckfixSettings::debugOutput);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!settings.saveToDisk());
        // The failing save takes at least 900 ms before returning false.
        QVERIFY(clock.elapsed() >= 900);
        QCOMPARE(reports.count(), 1);
        QCOMPARE(reports.first().first().toString(), QString(" ** Could not write settings to ini file ** "));
        // A failed save leaves no partial file behind.
        QVERIFY(!QFile::exists(missingFolder + "fleckdesk.ini"));
    }

    // Hand-damaged files: every key that can still be found is taken, the rest keep their
    // creation values (the two paths, as always, become empty when missing).
    void damagedFileKeepsSensibleValues_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expected");
        // Base expectation for every damaged file: creation values with both paths empty, since no
        // case provides those keys under [fleckdesk].
        QStringList missingPaths = defaultValues();
        missingPaths[21] = "";  // pixelMapFile
        missingPaths[22] = "";  // darkFrameImage

        QStringList nul = missingPaths;
        // '#' marks where NUL bytes go. A value is cut at the NUL, so "7# 9" reads 7 and "-v5#-q"
        // reads -v5, and the line after is still parsed.
        nul[9] = "7";     // hotThreshold, cut at the NUL
        nul[13] = "5";    // fixRadius, the line after
        nul[17] = "-v5";  // customArgs, cut at the NUL
        QByteArray nulBytes("[fleckdesk]\nHot Pixel Threshold=7# 9\nCustom Arguments=-v5#-q\n"
                            "Fix Radius=5\n");
        QTest::newRow("NUL bytes in values") << nulBytes.replace('#', '\0') << nul;

        QStringList badUtf8 = missingPaths;
        badUtf8[13] = "5";
        // Undecodable bytes before the header, inside the halo value and after the last line do
        // not stop Fix Radius from being read. Halo Threshold keeps its creation value because its
        // text is not a number.
        QTest::newRow("invalid UTF-8 around the keys")
            << QByteArray("\xff\xfe\x80junk\n[fleckdesk]\nHalo Threshold=\xc3\x28\n"
                          "Fix Radius=5\n\xf0\x9f\n")
            << badUtf8;

        // 64 KiB of pseudo-random bytes from a fixed seed, so every run sees the same junk.
        QByteArray junk(64 * 1024, Qt::Uninitialized);
        QRandomGenerator generator(20240611);
        for (char& byte : junk)
            byte = char(generator.bounded(256));
        // With no '[' anywhere, no section can begin, so nothing is taken.
        junk.replace('[', '{');  // no section header by chance
        QTest::newRow("binary junk only") << junk << missingPaths;

        // Keys before any header, or under another section, are ignored.
        QTest::newRow("missing section") << QByteArray("Hot Pixel Threshold=9\nFix Radius=5\n") << missingPaths;
        QTest::newRow("other section only")
            << QByteArray("[other]\nHot Pixel Threshold=9\nPixel Map File=/m.txt\n") << missingPaths;

        QStringList longLine = missingPaths;
        longLine[13] = "5";
        // A value of one million characters is cut to 8191, and the line after it is still read.
        longLine[17] = QString(8191, 'x');  // customArgs, cut to what the reader holds
        QTest::newRow("very long line") << "[fleckdesk]\nCustom Arguments=" + QByteArray(1000000, 'x') +
                                               "\nFix Radius=5\n"
                                        << longLine;
    }
    void damagedFileKeepsSensibleValues()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);
        writeFile(m_iniFile, content);
        cFleckfixSettings settings(m_appFolder);
        QSignalSpy reports(&settings, &cFleckfixSettings::debugOutput);
        settings.readFromDisk();
        QCOMPARE(propertyValues(settings), expected);
        // Damage never counts as a read failure: it gives the same single report as a good file.
        QCOMPARE(reports.count(), 1);
        QCOMPARE(reports.first().first().toString(), " ** Settings read from " + m_iniFile + " ** ");
    }

    // Something other than a readable file at the INI path is neither read (a device or a pipe
    // would never end or never answer) nor written.
    void pathThatIsNoReadableFileIsNeitherReadNorWritten_data()
    {
        // The folder case runs everywhere; the device, pipe and permission cases need POSIX calls
        // and paths.
        QTest::addColumn<QString>("kind");
        QTest::newRow("folder") << "folder";
#ifndef Q_OS_WIN
        QTest::newRow("link to an endless device") << "device";
        QTest::newRow("named pipe") << "pipe";
        QTest::newRow("file without read permission") << "unreadable";
#endif
    }
    void pathThatIsNoReadableFileIsNeitherReadNorWritten()
    {
        QFETCH(QString, kind);
        // A folder of its own, so the odd entry at the INI path does not disturb other slots.
        QTemporaryDir folder;
        const QString appFolder = QDir::toNativeSeparators(folder.path() + '/');
        const QString iniFile = appFolder + "fleckdesk.ini";
        if (kind == "folder") {
            QVERIFY(QDir(folder.path()).mkdir("fleckdesk.ini"));
        } else if (kind == "device") {
            // A symbolic link to /dev/full, which returns data without end on read and fails on
            // write.
            QVERIFY(QFile::link("/dev/full", iniFile));
        } else if (kind == "pipe") {
#ifndef Q_OS_WIN
            // A FIFO with no writer, which would block any reader that opened it.
            QCOMPARE(::mkfifo(QFile::encodeName(iniFile).constData(), 0600), 0);
#endif
        } else {
            writeFile(iniFile, "[fleckdesk]\nFix Radius=5\n");
            // Leaves only the owner's write permission.
            QVERIFY(QFile::setPermissions(iniFile, QFileDevice::WriteOwner));
            if (QFileInfo(iniFile).isReadable())
                QSKIP("this user reads files whatever their permissions say");
        }

        cFleckfixSettings settings(appFolder);
        QSignalSpy reports(&settings, &cFleckfixSettings::debugOutput);
        settings.readFromDisk();
        QCOMPARE(reports.count(), 1);
        // Reading fails with one report that names the path.
        QCOMPARE(reports.first().first().toString(), " ** Could not read settings from " + iniFile + " ** ");
        // A failed read leaves the object equal to a freshly created one.
        const cFleckfixSettings created(appFolder);
        QCOMPARE(propertyValues(settings), propertyValues(created));

        if (kind == "unreadable")
            return;  // writable, so it may be written
        // The non-file entries must also refuse a save, with a second report.
        QVERIFY(!settings.saveToDisk());
        QCOMPARE(reports.count(), 2);
        QCOMPARE(reports.last().first().toString(), QString(" ** Could not write settings to ini file ** "));
        // isFile stays false for the folder, the FIFO and the link to a device, so the save
        // replaced none of them.
        QVERIFY(!QFileInfo(iniFile).isFile());
    }

    void readIniValueCutsAtNulAndDropsTrailingLineBreaks_data()
    {
        // readIniValue removes only trailing CRs, keeps inner CRs and blanks before the breaks,
        // and ends at the first NUL. A missing key or a missing file both give a null QString.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("value");
        QTest::newRow("carriage returns at the end") << QByteArray("-v7 -e\r\r") << "-v7 -e";
        QTest::newRow("only carriage returns") << QByteArray("\r\r") << "";
        QTest::newRow("inner carriage return kept") << QByteArray("a\rb") << "a\rb";
        QTest::newRow("blank before the line breaks kept") << QByteArray("a \r\r") << "a ";
        // The explicit length 8 keeps the NUL and the bytes after it in the array.
        QTest::newRow("cut at NUL") << QByteArray("-v7\0junk", 8) << "-v7";
    }
    void readIniValueCutsAtNulAndDropsTrailingLineBreaks()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, value);
        writeFile(m_iniFile, "[fleckdesk]\nCustom Arguments=" + stored + "\n");
        QCOMPARE(readIniValue("fleckdesk", "Custom Arguments", m_iniFile), value);
        QCOMPARE(readIniValue("fleckdesk", "Missing Key", m_iniFile), QString());
        QCOMPARE(readIniValue("fleckdesk", "Custom Arguments", m_iniFile + ".missing"), QString());
    }

    void stripTrailingLineBreaksDropsOnlyTheEnd_data()
    {
        // stripTrailingLineBreaks removes any mix of CR and LF from the end only; inner breaks
        // stay, and empty input gives empty output.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stripped");
        QTest::newRow("mixed breaks at the end") << "-v7 -e\r\n\n\r"
                                                 << "-v7 -e";
        QTest::newRow("only breaks") << "\n\r"
                                     << "";
        QTest::newRow("inner break kept") << "a\nb"
                                          << "a\nb";
        QTest::newRow("empty") << ""
                               << "";
    }
    void stripTrailingLineBreaksDropsOnlyTheEnd()
    {
        QFETCH(QString, text);
        QFETCH(QString, stripped);
        QCOMPARE(stripTrailingLineBreaks(text), stripped);
    }
};

QTEST_GUILESS_MAIN(FleckfixSettingsTest)
#include "fleckfix_settings_test.moc"
