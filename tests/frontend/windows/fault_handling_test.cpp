// Faults from outside the program: a hand-damaged INI file, an INI file that cannot be written at
// exit, an engine that crashes, is killed or fails, and an output folder that disappears between
// runs. Each ends with a message, and the program goes on working.

#include "modal_dialog_driver.h"
#include "window_test_support.h"

#include "settings/fleckfix_settings.h"
#include "settings/process_runner.h"
#include "util/program_identity.h"
#include "windows/frm_options.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

// Each test builds a form or window in its own temporary folder and records message boxes with
// RecordingMessageBox. Most tests end by checking that no box was shown, so faults must appear as
// text in the form's message pane.
class FaultHandlingTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void damagedIniStillStartsAndTheSettingsDialogOpens_data();
    void damagedIniStillStartsAndTheSettingsDialogOpens();
    void unwritableIniAtExitIsReportedAndTheProgramEnds_data();
    void unwritableIniAtExitIsReportedAndTheProgramEnds();
    void engineThatDiesOrFailsIsReportedAndTheNextRunWorks_data();
    void engineThatDiesOrFailsIsReportedAndTheNextRunWorks();
    void vanishedOutputFolderIsReportedAndTheNextRunWorks();
};

namespace {

const QString engine = QStringLiteral(FLECKFIX_BINARY);
const QString fakeEngine = QStringLiteral(FAKE_ENGINE);
// The line the form puts after the engine's output when a run fails; the tests look for it at the
// end of messageText.
const QString problemLine = QStringLiteral("** Fleckfix reported that there was a problem fixing this image **");

// The INI path that a form built on this folder reads and writes, named after programTitle.
QString iniFileIn(const QString &folder)
{
    return folder + "/" + programTitle() + ".ini";
}

void clearFakeEngineSettings()
{
    for (const char *name : {"FAKE_ENGINE_SLEEP_MS", "FAKE_ENGINE_EXIT", "FAKE_ENGINE_LOG", "FAKE_ENGINE_CRASH",
                             "FAKE_ENGINE_PARTIAL_OUTPUT"})
        qunsetenv(name);
}

}  // namespace

void FaultHandlingTest::init()
{
    clearFakeEngineSettings();
}

void FaultHandlingTest::cleanup()
{
    clearFakeEngineSettings();
}

void FaultHandlingTest::damagedIniStillStartsAndTheSettingsDialogOpens_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("report");
    // With junk the file can still be read, so the report says settings were read from it; a
    // folder or an endless device at the path cannot be read at all.
    QTest::addRow("junk, bad numbers, long lines") << "junk"
                                                   << " ** Settings read from ";
    QTest::addRow("folder at the INI path") << "folder"
                                            << " ** Could not read settings from ";
#ifndef Q_OS_WIN
    QTest::addRow("link to an endless device") << "device"
                                               << " ** Could not read settings from ";
#endif
}

void FaultHandlingTest::damagedIniStillStartsAndTheSettingsDialogOpens()
{
    QFETCH(QString, damage);
    QFETCH(QString, report);
    RecordingMessageBox messages;
    QTemporaryDir folder;
    const QString iniFile = iniFileIn(folder.path());
    if (damage == "junk") {
        QFile file(iniFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Values out of range, not numbers, or carrying stray bytes. The '#' becomes a NUL below,
        // so Custom Arguments reads as "-v7".
        QByteArray content("\xff\xfe\x80 not a section\n[fleckdesk]\n"
                           "Output Format=40000\nJPEG Quality=abc\nHot Pixel Threshold=300\n"
                           "Number of Passes=-5\nDetection Algorithm 1=99\nLock Scrollbars=7\n"
                           "Custom Arguments=-v7#\x01\x02\xc3\x28\n");
        content.replace('#', '\0');
        // The 200000-character EXE Location comes back as only its first 8191 characters, as the
        // check below expects.
        file.write(content + "EXE Location=" + QByteArray(200000, 'e') + "\n" +
                   "Output File Mask=" + QByteArray(200000, 'm') + "\n");
    } else if (damage == "folder") {
        QVERIFY(QDir(folder.path()).mkdir(QFileInfo(iniFile).fileName()));
    } else {
        QVERIFY(QFile::link("/dev/full", iniFile));
    }

    Form1 form(folder.path());
    QVERIFY(form.messageText().startsWith(report));
    cFleckfixSettings &settings = form.settings();
    // Output Format 40000 falls back to 0 and the non-numeric JPEG Quality to 90.
    QCOMPARE(settings.outputFormat(), qint16(0));
    QCOMPARE(settings.quality(), qint16(90));
    QCOMPARE(settings.customArgs(), QString("-v7"));
    if (damage == "junk")
        QCOMPARE(settings.fleckfixLocation(), QString(8191, 'e'));

    bool dialogOpened = false;
    // The handler is set up before the menu is triggered, because the dialog runs modally;
    // rejecting it closes it without changing settings.
    whenModalDialogOpens<frmOptions>([&](frmOptions *dialog) {
        dialogOpened = true;
        dialog->reject();
    });
    form.findChild<QAction *>("mnuToolsOptions")->trigger();
    QVERIFY(dialogOpened);
    // The options label shows the settings' own option string, so even damaged values still format
    // into the panel.
    QCOMPARE(form.findChild<QLabel *>("pnlOptions")->text(), settings.getOptionString());
    QVERIFY(messages.shown.isEmpty());
}

// As root, permission bits do not stop a write; a folder or a full device at the INI path, or a
// program folder that is gone, stops everybody.
void FaultHandlingTest::unwritableIniAtExitIsReportedAndTheProgramEnds_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addRow("INI path became a folder") << "folder";
#ifndef Q_OS_WIN
    QTest::addRow("INI path links to a full device") << "device";
#endif
    QTest::addRow("program folder removed") << "removed";
}

void FaultHandlingTest::unwritableIniAtExitIsReportedAndTheProgramEnds()
{
    QFETCH(QString, damage);
    RecordingMessageBox messages;
    WindowUnderTest window;
    window.showWithClientSize(QSize(600, 400));
    // A changed setting gives the form something to save when it exits.
    window.form->settings().setCustomArgs("-v5");
    const QString iniFile = iniFileIn(window.folder.path());
    if (damage == "folder")
        QVERIFY(QDir(window.folder.path()).mkdir(QFileInfo(iniFile).fileName()));
    else if (damage == "device")
        QVERIFY(QFile::link("/dev/full", iniFile));
    else
        QVERIFY(QDir(window.folder.path()).removeRecursively());

    // The report stays in sight, in a window still open, for a while before the program ends.
    QString shownWhileWaiting;
    bool visibleWhileWaiting = false;
    // Fires 300 ms into the exit, while the form is still waiting, to capture what is shown and
    // whether the window is still open.
    QTimer::singleShot(300, window.form.get(), [&] {
        shownWhileWaiting = window.form->messageText();
        visibleWhileWaiting = window.form->isVisible();
    });
    QElapsedTimer clock;
    clock.start();
    window.child<QAction>("mnuFileExit")->trigger();

    // The exit waits at least 900 ms with the report in view, and must still end within 10 s.
    QVERIFY(clock.elapsed() >= 900);
    QVERIFY(clock.elapsed() < 10000);
    const QString report(" ** Could not write settings to ini file ** ");
    QCOMPARE(shownWhileWaiting, report);
    QVERIFY(visibleWhileWaiting);
    QVERIFY(!window.form->isVisible());
    QCOMPARE(window.form->messageText(), report);
    QVERIFY(!QFileInfo(iniFile).isFile());
    QVERIFY(messages.shown.isEmpty());
}

void FaultHandlingTest::engineThatDiesOrFailsIsReportedAndTheNextRunWorks_data()
{
    QTest::addColumn<QByteArray>("crash");
    QTest::addColumn<QByteArray>("exitStatus");
    QTest::addRow("abort") << QByteArray("abort") << QByteArray();
    QTest::addRow("segmentation fault") << QByteArray("segv") << QByteArray();
    QTest::addRow("killed during the run") << QByteArray("kill") << QByteArray();
    QTest::addRow("exit status 1") << QByteArray() << QByteArray("1");
    QTest::addRow("exit status -1") << QByteArray() << QByteArray("-1");
}

void FaultHandlingTest::engineThatDiesOrFailsIsReportedAndTheNextRunWorks()
{
    QFETCH(QByteArray, crash);
    QFETCH(QByteArray, exitStatus);
    RecordingMessageBox messages;
    WindowUnderTest window;
    window.showWithClientSize(QSize(800, 500));
    cFleckfixSettings &settings = window.form->settings();

    // A good run first, so that the output pane shows something a failed run must not leave
    // looking like its result.
    settings.setFleckfixLocation(engine);
    // A good run with the real engine, whose output file must survive the failed run that follows.
    settings.setInputFile(window.copyFixture("Canon_40D.jpg", "a.jpg"));
    const QString firstOutput = window.form->currentOutputPath();
    window.form->fixCurrentFile();
    QCOMPARE(window.form->lastFixedFile(), firstOutput);

    // The stand-in leaves half a picture at the output path before it dies or fails.
    settings.setFleckfixLocation(fakeEngine);
    settings.setInputFile(window.copyFixture("Nikon_D70.jpg", "b.jpg"));
    const QString output = window.form->currentOutputPath();
    qputenv("FAKE_ENGINE_PARTIAL_OUTPUT", "1");
    qputenv("FAKE_ENGINE_SLEEP_MS", "200");
    if (!crash.isEmpty())
        qputenv("FAKE_ENGINE_CRASH", crash);
    if (!exitStatus.isEmpty())
        qputenv("FAKE_ENGINE_EXIT", exitStatus);
    window.form->fixCurrentFile();

    QVERIFY(window.form->messageText().endsWith("fake engine working on " + settings.inputFile() + "\n" + problemLine));
    QVERIFY(QFileInfo::exists(output));
    // The partial file stays on disk but is not treated as output: no last fixed file, an empty
    // viewer and the default tooltip.
    QVERIFY(window.form->lastFixedFile().isEmpty());
    QVERIFY(!window.form->outputImageShown());
    QCOMPARE(window.widget("Viewer2")->size(), QSize(0, 0));
    QCOMPARE(window.widget("Container2")->toolTip(), QString("Output Image"));
    QVERIFY(QFileInfo::exists(firstOutput));
    QVERIFY(!window.form->processRunner().isRunning());
    QVERIFY(messages.shown.isEmpty());

    // The next run, through the real engine, replaces the broken file and shows its output.
    clearFakeEngineSettings();
    settings.setFleckfixLocation(engine);
    // The partial file from the failed run exists at the output path, so the one overwrite
    // question is answered yes.
    messages.answers = {true};
    window.form->fixCurrentFile();
    QCOMPARE(window.form->lastFixedFile(), output);
    QVERIFY(window.form->outputImageShown());
    QVERIFY(!window.form->messageText().contains(problemLine));
    QCOMPARE(messages.shown.size(), 1);  // the question to overwrite the broken file
}

void FaultHandlingTest::vanishedOutputFolderIsReportedAndTheNextRunWorks()
{
    RecordingMessageBox messages;
    WindowUnderTest window;
    window.showWithClientSize(QSize(800, 500));
    cFleckfixSettings &settings = window.form->settings();
    settings.setFleckfixLocation(engine);
    settings.setInputFile(window.copyFixture("Canon_40D.jpg", "a.jpg"));
    const QString outputFolder = window.path("out");
    QVERIFY(QDir().mkpath(outputFolder));
    // 0 turns off writing beside the input, so the output goes to outputFolder.
    settings.setUseInputDir(0);
    settings.setOutputDirectory(outputFolder);
    const QString output = window.form->currentOutputPath();
    window.form->fixCurrentFile();
    QCOMPARE(window.form->lastFixedFile(), output);

    // The user deletes the folder, output and all.
    QVERIFY(QDir(outputFolder).removeRecursively());
    // The command line is captured before the run; the pane must start with it, followed by the
    // engine's output.
    const QString commandLine = window.form->buildCommandLine();
    window.form->fixCurrentFile();

    const QString text = window.form->messageText();
    QVERIFY(text.startsWith(commandLine + "\n"));
    // The engine's own words name the file it could not create.
    QVERIFY(text.mid(commandLine.size() + 1).contains(output));
    QVERIFY(text.endsWith(problemLine));
    QVERIFY(!QFileInfo::exists(outputFolder));
    QVERIFY(!window.form->processRunner().isRunning());
    QVERIFY(messages.shown.isEmpty());
    // Nothing is there to delete any more, and nothing is asked.
    window.form->deleteLastFixedFile();
    QVERIFY(messages.shown.isEmpty());

    // Once the folder exists again, the same command writes a non-empty output file.
    QVERIFY(QDir().mkpath(outputFolder));
    window.form->fixCurrentFile();
    QCOMPARE(window.form->lastFixedFile(), output);
    QVERIFY(QFileInfo(output).size() > 0);
    QVERIFY(!window.form->messageText().contains(problemLine));
}

QTEST_MAIN(FaultHandlingTest)
#include "fault_handling_test.moc"
