// The main window's commands: repair runs through the real engine and through a stand-in that
// waits or fails, the checks before a run, Stop, batches, the progress bar, deleting the last
// output, the message window, the status bar, the version box and shutting down.

#include "modal_dialog_driver.h"
#include "window_test_support.h"

#include "settings/fleckfix_settings.h"
#include "settings/process_runner.h"
#include "util/program_identity.h"
#include "util/useful_file_functions.h"
#include "util/utilities.h"
#include "windows/message_window.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

class Form1CommandsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void repairsARealPhotographThroughTheEngine();
    void missingEngineIsReportedInTheMessageWindow();
    void outputThatIsTheInputIsRefused_data();
    void outputThatIsTheInputIsRefused();
    void existingOutputIsOverwrittenOnlyAfterYes();
    void failedRunIsReportedAndShowsNoOutput();
    void stopEndsTheRunAndTheRestOfTheFiles();
    void stopSaysSoAndRemovesThePartialOutput();
    void batchGoesOnPastFailuresAndKeepsEveryReport();
    void afterABatchTheShownFileIsTheOneRepaired();
    void openingTheFolderWithoutAFileManagerSaysSo();
    void openDialogListsJpegFilesInAnyCase();
    void progressBarFollowsTheEnginesPercentages();
    void secondRunIsRefusedWhileTheEngineRuns();
    void readSizeFollowsTheVerbosity_data();
    void readSizeFollowsTheVerbosity();
    void deleteLastFixedFileAsksFirst();
    void outputPathFollowsTheFolderSettings_data();
    void outputPathFollowsTheFolderSettings();

    void messageWindowKeepsTheLastHalfWhenFull_data();
    void messageWindowKeepsTheLastHalfWhenFull();
    void engineVersionGoesToAMessageBox();
    void startUpShowsTheLastInputFileAndNoDimensions();
    void exitShortcutSavesTheSettingsWhateverHasTheFocus_data();
    void exitShortcutSavesTheSettingsWhateverHasTheFocus();
};

namespace {

// Path of the real engine, taken from the FLECKFIX_BINARY build macro; the tests that use it
// depend on the engine's actual report and output.
const QString engine = QStringLiteral(FLECKFIX_BINARY);
// Path of the fake engine, taken from the FAKE_ENGINE build macro; the FAKE_ENGINE_* environment
// variables set by the tests steer its sleeping, exit code and run log.
const QString fakeEngine = QStringLiteral(FAKE_ENGINE);

// Reads the text of one status-bar panel, found by object name, such as "pnlOptions" or
// "pnlInputFile".
QString statusText(const WindowUnderTest &window, const char *panel)
{
    return window.child<QLabel>(panel)->text();
}

// Returns one entry per line of the fake engine's run log, so each start of the engine counts
// once; a log that cannot be opened, because no run wrote it, gives an empty list.
QStringList loggedInputs(const QString &log)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// A file with a picture's name that the engine cannot read.
QString writeNonPicture(const QString &path)
{
    // A failed open or write ends the whole test program through qFatal instead of letting the
    // later checks fail for an unrelated reason.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("not a picture") < 0)
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

}  // namespace

// Clears the fake engine's variables so each test starts from its default behaviour: no sleep, a
// zero exit code and no log.
void Form1CommandsTest::init()
{
    qunsetenv("FAKE_ENGINE_SLEEP_MS");
    qunsetenv("FAKE_ENGINE_EXIT");
    qunsetenv("FAKE_ENGINE_LOG");
}

void Form1CommandsTest::cleanup()
{
    // Runs the same clearing after each test, so a test that stops at a failed check does not
    // leave a sleep or exit code for the next one.
    init();
}

void Form1CommandsTest::repairsARealPhotographThroughTheEngine()
{
    WindowUnderTest window;
    // The window must be shown at a real size for the viewer and scroll bars checked below to take
    // their sizes.
    window.showWithClientSize(QSize(800, 500));
    cFleckfixSettings &settings = window.form->settings();
    settings.setFleckfixLocation(engine);
    const QString input = window.copyFixture("exif-org_canon-ixus.jpg", "canon.jpg");
    window.form->showInputImage(input);
    window.form->updateStatusBar();
    const QString expectedOutput = window.path(settings.outputFile());
    // The output path is computed from the settings before any run, so it can be compared with the
    // file the engine then writes.
    QCOMPARE(window.form->currentOutputPath(), expectedOutput);

    window.form->fixCurrentFile();

    QVERIFY(QFile::exists(expectedOutput));
    QCOMPARE(window.form->lastFixedFile(), expectedOutput);
    QVERIFY(window.form->outputImageShown());
    // The output viewer takes the picture's own 640x480 size, and the horizontal scroll bar is
    // enabled to move across it.
    QCOMPARE(window.widget("Viewer2")->size(), QSize(640, 480));
    QVERIFY(window.bar("HScroll2")->isEnabled());
    // The engine's changes are there to be walked through.
    QVERIFY(!window.form->repairedSpots().isEmpty());
    // The command line first, then the engine's report as it arrived.
    const QString messages = window.form->messageText();
    QVERIFY(messages.startsWith(window.form->buildCommandLine() + "\n"));
    QVERIFY(messages.contains("hot pixels found"));
    QVERIFY(!messages.contains("problem"));
    // The status bar shows the options again, not "Processing...".
    QCOMPARE(statusText(window, "pnlOptions"), settings.getOptionString());
    QCOMPARE(statusText(window, "pnlInputFile"), input);
    QCOMPARE(statusText(window, "pnlDimensions"), QString("640x480"));
    // With these default settings the read size stays at 16, the same value as the "default -v7"
    // and "no -v" rows of readSizeFollowsTheVerbosity.
    QCOMPARE(window.form->processRunner().bufferSize(), 16);
}

void Form1CommandsTest::missingEngineIsReportedInTheMessageWindow()
{
    RecordingMessageBox messages;
    WindowUnderTest window;
    // The engine location points into a folder that does not exist, so the run fails before any
    // process is started.
    window.form->settings().setFleckfixLocation(window.path("nowhere/" + engineFileName()));
    window.form->settings().setInputFile(window.copyFixture("Canon_40D.jpg", "a.jpg"));
    window.form->fixCurrentFile();
    QCOMPARE(window.form->messageText(), "** Could not find " + engineFileName() + ".  Set the location of " +
                                             engineFileName() + " in the options screen. **");
    // The missing engine is reported only in the message window; no message box is raised and no
    // output is recorded.
    QVERIFY(messages.shown.isEmpty());
    QVERIFY(window.form->lastFixedFile().isEmpty());
}

void Form1CommandsTest::outputThatIsTheInputIsRefused_data()
{
    QTest::addColumn<QString>("inputName");
    QTest::addColumn<QString>("mask");
    // The mask gives the output the same name as the input in the same folder.
    QTest::addRow("same name") << "a.jpg"
                               << "%o.%e";
    // A link to the output file: the same file under another name.
    QTest::addRow("link to the output") << "link.jpg"
                                        << "a.%e";
}

void Form1CommandsTest::outputThatIsTheInputIsRefused()
{
    QFETCH(QString, inputName);
    QFETCH(QString, mask);
    RecordingMessageBox messages;
    WindowUnderTest window;
    cFleckfixSettings &settings = window.form->settings();
    settings.setFleckfixLocation(fakeEngine);
    const QString target = window.copyFixture("Canon_40D.jpg", "a.jpg");
    // Only the link row needs a second name; the "same name" row uses the copied file as it is.
    if (inputName != "a.jpg")
        QVERIFY(QFile::link(target, window.path(inputName)));
    settings.setInputFile(window.path(inputName));
    settings.setOutputfileMask(mask);
    // The target's bytes are read before the run so the final comparison proves the refused run
    // left the file unchanged.
    const QByteArray before = [&] {
        QFile f(target);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    window.form->fixCurrentFile();

    // Exactly one warning is shown, so the check happens before any other question, such as the
    // one about overwriting.
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].text, QString("Output file name must be different from input file name."));
    QCOMPARE(messages.shown[0].caption, QString("Warning"));
    QCOMPARE(messages.shown[0].icon, MessageIcon::Information);
    QFile after(target);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
}

void Form1CommandsTest::existingOutputIsOverwrittenOnlyAfterYes()
{
    RecordingMessageBox messages;
    WindowUnderTest window;
    cFleckfixSettings &settings = window.form->settings();
    settings.setFleckfixLocation(engine);
    settings.setInputFile(window.copyFixture("Canon_40D.jpg", "a.jpg"));
    const QString output = window.form->currentOutputPath();
    {
        QFile existing(output);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        // "keep me" is 7 bytes, so a size of 7 afterwards proves the file was not touched.
        existing.write("keep me");
    }
    window.form->setMessageText("before");

    // The recorded message box answers No to the next question.
    messages.answers = {false};
    window.form->fixCurrentFile();
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].text, output + " file exists.  Overwrite?");
    QCOMPARE(messages.shown[0].caption, QString("Overwrite"));
    QVERIFY(messages.shown[0].question);
    // The message window still reads "before", so answering No stops the run before the command
    // line or any report is written.
    QCOMPARE(window.form->messageText(), QString("before"));
    QCOMPARE(QFileInfo(output).size(), 7);

    messages.answers = {true};
    window.form->fixCurrentFile();
    // After Yes the real engine replaces the 7-byte placeholder with a full picture, which is
    // larger.
    QVERIFY(QFileInfo(output).size() > 7);
    QCOMPARE(window.form->lastFixedFile(), output);
}

void Form1CommandsTest::failedRunIsReportedAndShowsNoOutput()
{
    WindowUnderTest window;
    cFleckfixSettings &settings = window.form->settings();
    settings.setFleckfixLocation(fakeEngine);
    settings.setInputFile(window.copyFixture("Canon_40D.jpg", "a.jpg"));
    // Makes the fake engine exit with code 1, which the window must treat as a failed repair.
    qputenv("FAKE_ENGINE_EXIT", "1");

    window.form->fixCurrentFile();

    // The report ends with the fake engine's own line for this input followed by the window's
    // problem notice, in that order.
    QVERIFY(
        window.form->messageText().endsWith("fake engine working on " + settings.inputFile() +
                                            "\n** Fleckfix reported that there was a problem fixing this image **"));
    QVERIFY(window.form->lastFixedFile().isEmpty());
    QVERIFY(!window.form->outputImageShown());
}

void Form1CommandsTest::stopEndsTheRunAndTheRestOfTheFiles()
{
    RecordingMessageBox messages;
    WindowUnderTest window;
    window.form->settings().setFleckfixLocation(fakeEngine);
    const QString log = window.path("runs.log");
    qputenv("FAKE_ENGINE_LOG", log.toLocal8Bit());
    // Each run of the fake engine sleeps 30 s, far longer than the test waits, so only a working
    // Stop can end it in time.
    qputenv("FAKE_ENGINE_SLEEP_MS", "30000");
    const QStringList inputs = {window.copyFixture("Canon_40D.jpg", "a.jpg"),
                                window.copyFixture("Nikon_D70.jpg", "b.jpg")};

    QElapsedTimer clock;
    clock.start();
    // The timer fires through the event loop while fixFiles is still running, so fixFiles must
    // keep processing events while it waits for the engine.
    QTimer::singleShot(500, window.form.get(), [&] { window.form->stopProcessing(); });
    window.form->fixFiles(inputs);

    // Finishing well under the 30 s sleep shows the engine was ended, not waited out.
    QVERIFY(clock.elapsed() < 20000);
    // Only the first input was logged, so Stop also dropped the second file instead of starting
    // it.
    QCOMPARE(loggedInputs(log), QStringList{inputs[0]});
    // A stopped run is not reported as a problem fixing the image.
    QVERIFY(!window.form->messageText().contains("problem"));
    QVERIFY(window.form->lastFixedFile().isEmpty());
    QVERIFY(!window.form->processRunner().isRunning());

    // The next repair starts as usual.
    qputenv("FAKE_ENGINE_SLEEP_MS", "0");
    window.form->settings().setInputFile(inputs[1]);
    window.form->fixCurrentFile();
    QCOMPARE(loggedInputs(log), inputs);
}

void Form1CommandsTest::stopSaysSoAndRemovesThePartialOutput()
{
    RecordingMessageBox messages;
    WindowUnderTest window;
    window.showWithClientSize(QSize(800, 500));
    cFleckfixSettings &settings = window.form->settings();
    settings.setFleckfixLocation(fakeEngine);
    settings.setInputFile(window.copyFixture("Canon_40D.jpg", "a.jpg"));
    const QString output = window.form->currentOutputPath();
    // This variable is not cleared by init, so it is unset right after the run to keep it from
    // reaching later tests.
    qputenv("FAKE_ENGINE_PARTIAL_OUTPUT", "1");
    qputenv("FAKE_ENGINE_SLEEP_MS", "30000");
    QTimer::singleShot(500, window.form.get(), [&] { window.form->stopProcessing(); });

    // fixCurrentFile reports through its result that the run was stopped, not that it failed or
    // finished.
    QCOMPARE(window.form->fixCurrentFile(), Form1::RepairResult::Stopped);
    qunsetenv("FAKE_ENGINE_PARTIAL_OUTPUT");

    QVERIFY(!QFile::exists(output));
    QVERIFY(window.form->messageText().endsWith("** Processing was stopped; the partial output was removed **\n"));
    // After the stop the options panel is back in place of the processing notice and the progress
    // bar is hidden again.
    QCOMPARE(statusText(window, "pnlOptions"), settings.getOptionString());
    QVERIFY(!window.child<QProgressBar>("progressBar")->isVisible());
    QVERIFY(messages.shown.isEmpty());
}

void Form1CommandsTest::batchGoesOnPastFailuresAndKeepsEveryReport()
{
    RecordingMessageBox messages;
    WindowUnderTest window;
    window.showWithClientSize(QSize(800, 500));
    cFleckfixSettings &settings = window.form->settings();
    settings.setFleckfixLocation(engine);
    const QString first = window.copyFixture("exif-org_canon-ixus.jpg", "first.jpg");
    // A file named like a picture that the engine cannot read, placed between two good ones to
    // prove the batch goes on past it.
    const QString broken = writeNonPicture(window.path("broken.jpg"));
    const QString last = window.copyFixture("exif-org_nikon-e950.jpg", "last.jpg");

    // Every file's place in the batch shows while it runs.
    QStringList positions;
    // Records the progress bar's format each time engine output arrives, adding it only when it
    // changes, so each file's position appears once.
    connect(&window.form->processRunner(), &cProcessRunner::stdOutArrived, window.form.get(), [&] {
        const QString shown = window.child<QProgressBar>("progressBar")->format();
        if (positions.isEmpty() || positions.last() != shown)
            positions << shown;
    });
    window.form->fixFiles({first, broken, last});

    QVERIFY(messages.shown.isEmpty());
    // Three positions in order show that the failed second file also had its place shown while it
    // ran.
    QCOMPARE(positions, QStringList({"File 1 of 3: %p%", "File 2 of 3: %p%", "File 3 of 3: %p%"}));
    const QString report = window.form->messageText();
    for (const QString &input : {first, broken, last})
        QVERIFY2(report.contains(quoteText(input)), qPrintable(input));
    QCOMPARE(report.count("hot/very hot pixels replaced"), 2);
    QCOMPARE(report.count("** Fleckfix reported that there was a problem fixing this image **"), 1);
    // The closing line counts 2 good files and 1 failed one, and names the failed file by its file
    // name alone.
    QVERIFY(report.endsWith("** Batch finished: 2 repaired, 1 failed (broken.jpg) **\n"));
}

void Form1CommandsTest::afterABatchTheShownFileIsTheOneRepaired()
{
    RecordingMessageBox messages;
    WindowUnderTest window;
    window.showWithClientSize(QSize(800, 500));
    cFleckfixSettings &settings = window.form->settings();
    settings.setFleckfixLocation(engine);
    const QString shown = window.copyFixture("Nikon_D70.jpg", "shown.jpg");
    // A different picture is shown before the batch, so the checks below prove the batch replaced
    // it.
    QVERIFY(window.form->showInputImage(shown));
    const QString repaired = window.copyFixture("exif-org_canon-ixus.jpg", "repaired.jpg");
    const QString broken = writeNonPicture(window.path("broken.jpg"));

    // The last file repaired is shown with its output, named in the status bar and repaired by F3.
    window.form->fixFiles({repaired});
    QCOMPARE(settings.inputFile(), repaired);
    QCOMPARE(statusText(window, "pnlInputFile"), repaired);
    QCOMPARE(window.widget("Container1")->toolTip(), "Input Image: " + repaired);
    // The last fixed file equals the output path derived from the current settings, so the
    // repaired file's input and output belong together.
    QCOMPARE(window.form->lastFixedFile(), window.form->currentOutputPath());
    QVERIFY(window.form->outputImageShown());

    // A batch that repairs nothing leaves the shown file the current one.
    window.form->fixFiles({broken});
    QCOMPARE(settings.inputFile(), repaired);
    QCOMPARE(statusText(window, "pnlInputFile"), repaired);
    QCOMPARE(window.widget("Container1")->toolTip(), "Input Image: " + repaired);
}

void Form1CommandsTest::openingTheFolderWithoutAFileManagerSaysSo()
{
    // Where xdg-open is found a file manager could actually start, so the test only runs where the
    // failure message can appear.
    if (!QStandardPaths::findExecutable("xdg-open").isEmpty())
        QSKIP("a file manager can be started here");
    RecordingMessageBox messages;
    WindowUnderTest window;
    window.form->settings().setInputFile(window.path("a.jpg"));
    window.child<QAction>("mnuFileExplorer")->trigger();
    QCOMPARE(messages.shown.size(), 1);
    // The message names the folder of the input file, not the file itself.
    QCOMPARE(messages.shown[0].text, "No file manager could be started to show " + folderOfPath(window.path("a.jpg")));
}

void Form1CommandsTest::openDialogListsJpegFilesInAnyCase()
{
    WindowUnderTest window;
    QStringList patterns;
    // Handles the open dialog when it appears: it reads the selected name filter, takes the
    // patterns between the parentheses, and closes the dialog.
    whenModalDialogOpens<QFileDialog>([&patterns](QFileDialog *dialog) {
        const QString filter = dialog->selectedNameFilter();
        // For a filter like "Text (*.a *.b)", section after '(' gives "*.a *.b)", chopped(1) drops
        // the ')', and the split gives "*.a" and "*.b".
        patterns = filter.section('(', 1).chopped(1).split(' ', Qt::SkipEmptyParts);
        dialog->reject();
    });
    window.child<QAction>("mnuFileOpen")->trigger();
    QVERIFY(!patterns.isEmpty());

    const auto listed = [&patterns](const QString &name) {
        return std::any_of(patterns.begin(), patterns.end(), [&name](const QString &pattern) {
            // Each pattern is turned into a wildcard regular expression; a name is listed if any
            // pattern matches all of it.
            return QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)).match(name).hasMatch();
        });
    };
    // Lower, upper and mixed case of both .jpg and .jpeg must be listed.
    for (const char *name : {"a.jpg", "B.JPG", "c.jpeg", "D.JPEG", "e.Jpeg"})
        QVERIFY2(listed(name), name);
    // Other extensions, a .jpg in the middle of a name and the short .jpe form must not be listed.
    for (const char *name : {"f.png", "g.jpg.txt", "h.jpe"})
        QVERIFY2(!listed(name), name);
}

void Form1CommandsTest::progressBarFollowsTheEnginesPercentages()
{
    WindowUnderTest window;
    window.showWithClientSize(QSize(800, 500));
    cFleckfixSettings &settings = window.form->settings();
    settings.setFleckfixLocation(engine);
    settings.setInputFile(window.copyFixture("exif-org_canon-ixus.jpg", "canon.jpg"));
    auto *progress = window.child<QProgressBar>("progressBar");
    // The progress bar stays hidden until a run starts.
    QVERIFY(!progress->isVisible());

    QList<int> values;
    bool shownDuringRun = true;
    connect(&window.form->processRunner(), &cProcessRunner::stdOutArrived, window.form.get(), [&] {
        // The flag stays true only if the bar was visible at every piece of engine output.
        shownDuringRun &= progress->isVisible();
        // Only changes are recorded, so repeated equal values appear once in the list.
        if (values.isEmpty() || values.last() != progress->value())
            values << progress->value();
    });
    window.form->fixCurrentFile();

    QVERIFY(shownDuringRun);
    QVERIFY(!progress->isVisible());
    // The bar took the engine's "N percent complete" lines as they arrived, each sweep from 0.
    QStringList reported;
    // The engine's percentages are taken from the message window's lines of the form "N percent
    // complete", using the first word as the number.
    for (const QString &line : window.form->messageText().split('\n'))
        if (line.endsWith(" percent complete"))
            reported << line.section(' ', 0, 0);
    QVERIFY(reported.size() >= 3);
    // The first value recorded is 0, and the last equals the engine's last reported percentage.
    QCOMPARE(values.first(), 0);
    QCOMPARE(QString::number(values.last()), reported.last());
    // Every later value must be one the engine reported, so the bar shows no values of its own
    // making.
    for (int value : values.mid(1))
        QVERIFY(reported.contains(QString::number(value)));
}

void Form1CommandsTest::secondRunIsRefusedWhileTheEngineRuns()
{
    WindowUnderTest window;
    window.showWithClientSize(QSize(800, 500));
    window.form->settings().setFleckfixLocation(fakeEngine);
    window.form->settings().setInputFile(window.copyFixture("Canon_40D.jpg", "a.jpg"));
    const QString log = window.path("runs.log");
    qputenv("FAKE_ENGINE_LOG", log.toLocal8Bit());
    qputenv("FAKE_ENGINE_SLEEP_MS", "30000");

    QString note;
    QString panelDuringRun;
    // Runs while the first repair is still sleeping in the fake engine, so every action here is
    // tried during a run.
    QTimer::singleShot(500, window.form.get(), [&] {
        panelDuringRun = statusText(window, "pnlOptions");
        // Asks for a second repair of the current file and for the engine's version while the
        // first run is still going.
        window.child<QAction>("mnuToolsFixCurrent")->trigger();
        window.child<QAction>("mnuHelpAboutFleckfix")->trigger();
        note = window.child<QStatusBar>("StatusBar1")->currentMessage();
        // Everything else keeps working during a run.
        window.form->repositionElements(Form1::ViewInput);
        window.form->stopProcessing();
    });
    window.form->fixCurrentFile();

    QCOMPARE(panelDuringRun, QString("Processing..."));
    // The log holds one start only, so neither the second repair nor the version request started
    // the engine again.
    QCOMPARE(loggedInputs(log).size(), 1);
    // The refusal is shown as a status bar note, not as a message box.
    QVERIFY(note.contains("still running"));
    QCOMPARE(window.form->viewMode(), int(Form1::ViewInput));
}

void Form1CommandsTest::readSizeFollowsTheVerbosity_data()
{
    QTest::addColumn<QString>("customArgs");
    QTest::addColumn<int>("readSize");
    // -v7 and a missing -v give 16, -v8 to -v15 give 1024, and -v16 gives 4096.
    QTest::addRow("default -v7") << "-v7" << 16;
    QTest::addRow("no -v") << "-e" << 16;
    QTest::addRow("-v8") << "-v8" << 1024;
    QTest::addRow("-v14") << "-v14" << 1024;
    QTest::addRow("-v15") << "-v15" << 1024;
    QTest::addRow("-v16") << "-v16" << 4096;
}

void Form1CommandsTest::readSizeFollowsTheVerbosity()
{
    QFETCH(QString, customArgs);
    QFETCH(int, readSize);
    RecordingMessageBox messages;
    WindowUnderTest window;
    cFleckfixSettings &settings = window.form->settings();
    settings.setFleckfixLocation(fakeEngine);
    settings.setInputFile(window.copyFixture("Canon_40D.jpg", "a.jpg"));
    settings.setCustomArgs(customArgs);
    window.form->fixCurrentFile();
    // The read size the process runner was set to for this run, checked after the run has
    // finished.
    QCOMPARE(window.form->processRunner().bufferSize(), readSize);
}

void Form1CommandsTest::deleteLastFixedFileAsksFirst()
{
    RecordingMessageBox messages;
    WindowUnderTest window;
    // With no fixed file shown there is nothing to delete, and no question is asked.
    window.form->deleteLastFixedFile();
    QVERIFY(messages.shown.isEmpty());

    // Showing a picture as the output makes it the last fixed file, which is what the delete
    // command removes.
    const QString output = writePicture(window.folder.path(), "out.png", QSize(40, 30));
    window.form->showOutputImage(output);
    messages.answers = {false};
    window.form->deleteLastFixedFile();
    QCOMPARE(messages.shown.size(), 1);
    // The question names the full path of the file to be deleted.
    QCOMPARE(messages.shown[0].text, "Delete " + output);
    QCOMPARE(messages.shown[0].caption, QString("Delete"));
    QVERIFY(QFile::exists(output));
    // After No both the file and the shown output stay.
    QVERIFY(window.form->outputImageShown());

    messages.answers = {true};
    window.form->deleteLastFixedFile();
    QVERIFY(!QFile::exists(output));
    QVERIFY(window.form->lastFixedFile().isEmpty());
    QVERIFY(!window.form->outputImageShown());
    // After deletion the output viewer is emptied: its tooltip loses the file name and the viewer
    // shrinks to 0x0.
    QCOMPARE(window.widget("Container2")->toolTip(), QString("Output Image"));
    QCOMPARE(window.widget("Viewer2")->size(), QSize(0, 0));
}

void Form1CommandsTest::outputPathFollowsTheFolderSettings_data()
{
    QTest::addColumn<int>("useInputDir");
    QTest::addColumn<QString>("outputDirectory");
    QTest::addColumn<QString>("inputFile");
    QTest::addColumn<QString>("expectedFolder");
    // With useInputDir 1 the output goes into the input's folder, /photos/, whatever the output
    // folder says.
    QTest::addRow("next to the input") << 1 << "/elsewhere"
                                       << "/photos/a.jpg"
                                       << "/photos/";
    // With useInputDir 0 the output folder is used, with a separator added when it lacks one.
    QTest::addRow("into the output folder") << 0 << "/elsewhere"
                                            << "/photos/a.jpg"
                                            << "/elsewhere/";
    QTest::addRow("output folder with separator") << 0 << "/elsewhere/"
                                                  << "/photos/a.jpg"
                                                  << "/elsewhere/";
    // An empty output folder gives a bare file name with no folder.
    QTest::addRow("no output folder") << 0 << ""
                                      << "/photos/a.jpg"
                                      << "";
    // An input without a folder also gives a bare file name.
    QTest::addRow("input without folder") << 1 << "/elsewhere"
                                          << "a.jpg"
                                          << "";
    // An input in the root gives "/" as the folder.
    QTest::addRow("input in the root") << 1 << ""
                                       << "/a.jpg"
                                       << "/";
}

void Form1CommandsTest::outputPathFollowsTheFolderSettings()
{
    QFETCH(int, useInputDir);
    QFETCH(QString, outputDirectory);
    QFETCH(QString, inputFile);
    QFETCH(QString, expectedFolder);
    WindowUnderTest window;
    cFleckfixSettings &settings = window.form->settings();
    settings.setUseInputDir(useInputDir);
    settings.setOutputDirectory(outputDirectory);
    settings.setInputFile(inputFile);
    // The expected path is the folder part joined directly to the output file name the settings
    // derive.
    QCOMPARE(window.form->currentOutputPath(), expectedFolder + settings.outputFile());
}

void Form1CommandsTest::messageWindowKeepsTheLastHalfWhenFull_data()
{
    QTest::addColumn<int>("currentLength");
    QTest::addColumn<int>("pieceLength");
    QTest::addColumn<int>("keptOfCurrent");
    // 100 plus 20 characters fits, so nothing is dropped.
    QTest::addRow("fits") << 100 << 20 << 100;
    // 32000 plus 768 is 32768 characters, which still fits in full.
    QTest::addRow("exactly full") << 32000 << 768 << 32000;
    // 32000 plus 769 is 32769, one over, so the current text is cut to its last 16384 characters
    // before the piece is added.
    QTest::addRow("one over") << 32000 << 769 << 16384;
    // A 10-character text is kept whole even though a 40000-character piece takes the total far
    // over the limit.
    QTest::addRow("short text, long piece") << 10 << 40000 << 10;
}

void Form1CommandsTest::messageWindowKeepsTheLastHalfWhenFull()
{
    QFETCH(int, currentLength);
    QFETCH(int, pieceLength);
    QFETCH(int, keptOfCurrent);
    WindowUnderTest window;
    // Numbered characters, so that the kept part can be told from the dropped part.
    QString current;
    // The repeating a to z sequence makes each kept tail differ from the text's start, so a cut at
    // the wrong place fails the comparison.
    for (int i = 0; i < currentLength; ++i)
        current += QChar('a' + i % 26);
    const QString piece(pieceLength, QChar('#'));
    window.form->setMessageText(current);

    // Sends the piece through the same handler that receives the engine's output.
    window.form->myProcessHandler(piece);

    QCOMPARE(window.form->messageText(), current.right(keptOfCurrent) + piece);
    // The window's own text must match what the form reports, so the cut also reaches the shown
    // text.
    QCOMPARE(window.child<MessageWindow>("Text1")->toPlainText(), window.form->messageText());
}

void Form1CommandsTest::engineVersionGoesToAMessageBox()
{
    RecordingMessageBox messages;
    WindowUnderTest window;
    window.form->settings().setFleckfixLocation(engine);
    window.form->setMessageText("kept");
    window.child<QAction>("mnuHelpAboutFleckfix")->trigger();
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].caption, QString("Fleckfix"));
    // The engine's answer goes into the message box, and the message window text stays unchanged.
    QVERIFY(messages.shown[0].text.contains("Version 1.5"));
    QCOMPARE(window.form->messageText(), QString("kept"));

    // Without an engine nothing answers, and the next run's words still reach the window.
    window.form->settings().setFleckfixLocation(window.path("missing"));
    window.child<QAction>("mnuHelpAboutFleckfix")->trigger();
    window.form->myProcessHandler("next run");
    QCOMPARE(window.form->messageText(), QString("keptnext run"));
}

void Form1CommandsTest::startUpShowsTheLastInputFileAndNoDimensions()
{
    QTemporaryDir folder;
    {
        // The first window is closed inside its own scope, so its settings are written to the
        // folder before the second window reads them.
        Form1 first(folder.path());
        first.settings().setInputFile("/photos/last.jpg");
        first.close();
    }
    Form1 second(folder.path());
    QCOMPARE(second.settings().inputFile(), QString("/photos/last.jpg"));
    QCOMPARE(second.findChild<QLabel *>("pnlInputFile")->text(), QString("/photos/last.jpg"));
    // The last input file is named in the status bar, but its picture is not loaded, so no
    // dimensions or input image are shown.
    QVERIFY(second.findChild<QLabel *>("pnlDimensions")->text().isEmpty());
    QVERIFY(!second.inputImageShown());
    QVERIFY(second.messageText().contains("Settings read from"));
}

void Form1CommandsTest::exitShortcutSavesTheSettingsWhateverHasTheFocus_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Ctrl+X") << int(Qt::Key_X);
    QTest::newRow("Ctrl+Q") << int(Qt::Key_Q);
}

void Form1CommandsTest::exitShortcutSavesTheSettingsWhateverHasTheFocus()
{
    QFETCH(int, key);
    WindowUnderTest window;
    window.showWithClientSize(QSize(600, 400));
    window.activate();
    window.form->settings().setCustomArgs("-v5");
    // Focus is put in the message window so the test shows the shortcut reaches the main window
    // from a child that has its own key handling.
    QWidget *messages = window.widget("Text1");
    messages->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), messages);

    QTest::keyClick(messages, Qt::Key(key), Qt::ControlModifier);

    // QTRY waits until the window has closed, which follows the shortcut through the event loop.
    QTRY_VERIFY(!window.form->isVisible());
    // The settings file, named after the program title, must hold the custom arguments set just
    // before the shortcut.
    QFile ini(window.path(programTitle() + ".ini"));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(ini.readAll().contains("Custom Arguments=-v5"));
}

QTEST_MAIN(Form1CommandsTest)
#include "form1_commands_test.moc"
