// The engine runs the desktop program starts (map creation, version query, the busy run) and the
// reading of the engine's progress lines.
#include "settings/engine_progress.h"
#include "settings/engine_run.h"
#include "settings/fleckfix_settings.h"
#include "settings/process_runner.h"
#include "util/busy_indicator.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Records every change of the busy indicator.
QList<bool> busyChanges;
// Installed as the busy indicator during the version run. It appends each state change in order,
// so the test can see both when busy turned on and when it turned off.
void recordBusy(bool busy)
{
    busyChanges.append(busy);
}

}  // namespace

class EngineRunTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_folder;

private slots:
    // The photo, the threshold and -n joined to the map name each reach the engine as one argument
    // with no quoting. Only the display line quotes the names, and the command reads in 16-byte
    // pieces.
    void mapCreationKeepsEachNameOneArgument()
    {
        cFleckfixSettings settings(m_folder.path() + '/');
        settings.setFleckfixLocation("/opt/fleckfix");
        const EngineCommand command =
            mapCreationCommand(settings, "/photos/dark frame.jpg", 255, "/maps/hot \"1\".txt");
        QCOMPARE(command.program, QString("/opt/fleckfix"));
        QCOMPARE(command.arguments, QStringList({"/photos/dark frame.jpg", "-t255", "-n/maps/hot \"1\".txt"}));
        QVERIFY(command.displayLine.startsWith("/opt/fleckfix \"/photos/dark frame.jpg\" -t255 -n\""));
        QCOMPARE(command.readSize, 16);
    }

    // The map comes first as -l joined to its name. A relative photo name gets the current folder
    // put in front, so "-t9.jpg" cannot be read as a threshold switch, while an absolute name
    // passes as given.
    void learningAMapNamesTheMapThenEveryPhotoByItsFullPath()
    {
        cFleckfixSettings settings(m_folder.path() + '/');
        settings.setFleckfixLocation("/opt/fleckfix");
        // A relative name that looks like a switch must reach the engine as a file.
        const QString here = QDir::toNativeSeparators(QDir::currentPath() + '/');
        const QString photo = QDir::toNativeSeparators("/photos/night 1.jpg");
        const EngineCommand command = learnMapCommand(settings, "/maps/my map.txt", {photo, "-t9.jpg"});
        QCOMPARE(command.program, QString("/opt/fleckfix"));
        QCOMPARE(command.arguments, QStringList({"-l/maps/my map.txt", photo, here + "-t9.jpg"}));
        QCOMPARE(command.displayLine, "/opt/fleckfix -l\"/maps/my map.txt\" \"" + photo + "\" \"" + here + "-t9.jpg\"");
        QCOMPARE(command.readSize, 16);
    }

    // Runs the version command with its arguments swapped for a known exit status. While output
    // arrives, busy must have been switched on once and not yet off. After the run, busy must be
    // off again, and the runner must be back at its 1024-byte buffer rather than the command's
    // read size.
    void versionRunKeepsTheReadSizeAndShowsBusyOnlyWhileItRuns()
    {
        cFleckfixSettings settings(m_folder.path() + '/');
        settings.setFleckfixLocation(RUNNER_CHILD);
        EngineCommand command = versionCommand(settings);
        QCOMPARE(command.arguments, QStringList{"-version"});
        // The stand-in child ends with the status its arguments ask for.
        command.arguments = {"exit", "3"};

        cProcessRunner runner;
        runner.setBufferSize(1024);
        bool busyDuringRun = false;
        busyChanges.clear();
        const auto previous = cBusyIndicator::install(&recordBusy);
        connect(&runner, &cProcessRunner::stdOutArrived, this,
                [&] { busyDuringRun |= busyChanges == QList<bool>{true}; });
        const int exitCode = runEngineCommand(runner, command);
        // Puts the earlier indicator back, so later tests do not record into busyChanges.
        cBusyIndicator::install(previous);

        QCOMPARE(exitCode, 3);
        QCOMPARE(runner.bufferSize(), 1024);
        QVERIFY(busyDuringRun);
        QCOMPARE(busyChanges, QList<bool>({true, false}));
    }

    // A progress value comes only from a whole line that is just a number and "percent complete";
    // \r\n also ends a line. The last such line in a piece wins, a partial line waits for its end
    // in a later piece, and other lines that contain "percent" report nothing.
    void progressComesFromWholeProgressLines_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QList<int>>("reported");  // -1: the piece reports nothing
        QTest::newRow("one line per piece")
            << QStringList{"12 percent complete\n", "40 percent complete\n"} << QList<int>{12, 40};
        QTest::newRow("a line split across pieces")
            << QStringList{"Processing hot pixels...Pass #1\n7", "5 percent co", "mplete\r\n"}
            << QList<int>{-1, -1, 75};
        QTest::newRow("the last of several lines in a piece")
            << QStringList{"10 percent complete\n20 percent complete\nHot pixels found: 3\n"} << QList<int>{20};
        QTest::newRow("other lines that mention percent")
            << QStringList{"Dark frame opacity = 100 percent\n", "Replaced: 5 (0.1 percent complete)\n"}
            << QList<int>{-1, -1};
    }

    void progressComesFromWholeProgressLines()
    {
        QFETCH(QStringList, pieces);
        QFETCH(QList<int>, reported);
        cEngineProgress progress;
        for (qsizetype i = 0; i < pieces.size(); ++i)
            QCOMPARE(progress.take(pieces[i]).value_or(-1), reported[i]);
    }

    // Without reset, the buffered "5" would join the next piece and read as 50; after reset the
    // line reads 0.
    void resetDropsAPartialLine()
    {
        cEngineProgress progress;
        QVERIFY(!progress.take("5").has_value());
        progress.reset();
        QCOMPARE(progress.take("0 percent complete\n").value_or(-1), 0);
    }
};

QTEST_GUILESS_MAIN(EngineRunTest)
#include "engine_run_test.moc"
