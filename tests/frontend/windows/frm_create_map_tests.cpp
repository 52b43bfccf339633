// The create-map dialog: its opening state, the questions about existing map files, and real map
// creation by the engine through the main window's runner.

#include "modal_dialog_driver.h"
#include "window_test_support.h"

#include "settings/fleckfix_settings.h"
#include "settings/process_runner.h"
#include "windows/frm_create_map.h"
#include "windows/frm_help.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>

namespace {

// A black frame with two hot blocks: the pair (10,10)-(11,10) and the single pixel (40,30).
void writeDarkFrame(const QString &path)
{
    // The frame is 64 by 48 pixels of 32-bit RGB and black everywhere else, so only the three set
    // pixels and their compression fringe can exceed a detection threshold.
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (const QPoint &hot : {QPoint(10, 10), QPoint(11, 10), QPoint(40, 30)})
        image.setPixel(hot, qRgb(255, 255, 255));
    // The frame is saved as JPEG at the highest quality so compression alters the white pixels as
    // little as possible; the threshold tests expect both hot blocks to survive even at 255.
    QImageWriter writer(path, "jpeg");
    writer.setQuality(100);
    // A frame that cannot be written ends the whole run here, instead of letting later comparisons
    // fail against a missing file with a less telling message.
    if (!writer.write(image))
        qFatal("cannot write %s", qPrintable(path));
}

// The blocks of a map file, each as "x1|y1|x2|y2|r" without the intensity column.
QStringList mapBlocks(const QString &path)
{
    QStringList blocks;
    // Header lines start with '#', such as the detection-threshold line the tests look for. Every
    // other line is a block cut to its first five '|' fields, so "10|10|11|10|1|<intensity>"
    // becomes "10|10|11|10|1" and the comparison ignores the measured brightness.
    for (const QString &line : readLines(path))
        if (!line.startsWith('#'))
            blocks << line.section('|', 0, 4);
    return blocks;
}

QString firstLine(const QString &text)
{
    // This returns everything before the first newline, or the whole text when there is none; the
    // tests use it to pick out the command line, which the message window shows first.
    return text.section('\n', 0, 0);
}

// The main window with the real engine, a dark frame and a map name (with a blank in it, which
// must reach the engine as one argument).
struct CreateMapUnderTest {
    WindowUnderTest window;
    // This collects each message box shown while the fixture lives, with its text, caption and
    // kind, and answers questions from its answers list in the order they are asked.
    RecordingMessageBox messages;
    // The guarded pointer turns null once the dialog object is deleted, which is how
    // QTRY_VERIFY(!test.dialog) sees that the dialog has closed and gone.
    QPointer<frmCreateMap> dialog;
    QString darkFrame;
    QString mapFile;

    // The map file is only named, not created, so Create meets no overwrite question unless a test
    // makes the file itself. The engine is the real binary, so each run reads the frame for real.
    CreateMapUnderTest()
    {
        darkFrame = window.path("dark frame.jpg");
        writeDarkFrame(darkFrame);
        mapFile = window.path("hot pixels.txt");
        settings().setFleckfixLocation(FLECKFIX_BINARY);
        settings().setDarkFrameImage(darkFrame);
        settings().setPixelMapFile(mapFile);
    }

    cFleckfixSettings &settings() { return window.form->settings(); }

    // Opens the dialog as the menu command does.
    void open()
    {
        // The dialog is not modal, so trigger() returns with it still open and the test can drive
        // it.
        window.child<QAction>("mnuToolsCreateMap")->trigger();
        const auto dialogs = window.form->findChildren<frmCreateMap *>();
        // The newest dialog is taken if several exist; the pointer is left null when none opened,
        // so QVERIFY(test.dialog) fails instead of crashing.
        dialog = dialogs.isEmpty() ? nullptr : dialogs.last();
    }

    template <typename Widget>
    Widget *control(const char *name) const
    {
        // A missing control stops the run with its name, rather than returning null into a test.
        auto *widget = dialog->findChild<Widget *>(name);
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    QLineEdit *fileName(int index) const
    {
        // Index 0 is the dark-frame box and index 1 the map-file box; unlike control(), a wrong
        // index gives null.
        return dialog->findChild<QLineEdit *>(QString("txtFileName(%1)").arg(index));
    }
    QScrollBar *threshold() const { return control<QScrollBar>("hsbThreshold"); }
    // cmdControl(0) is Create; cmdControl(1), used in the first test, closes the dialog without a
    // run.
    void pressCreate() const { control<QPushButton>("cmdControl(0)")->click(); }
    void pressBrowse(int index) const
    {
        // cmdBrowse(0) picks the dark frame and cmdBrowse(1) the map file; the file dialog each
        // opens must be prepared beforehand with chooseInNextFileDialog or cancelNextFileDialog.
        dialog->findChild<QPushButton *>(QString("cmdBrowse(%1)").arg(index))->click();
    }

    QString expectedCommandLine(int thresholdValue, const QString &map) const
    {
        // This builds the expected first line: the binary, the quoted frame, -t with the
        // threshold, and -n with the quoted map. For threshold 30 and map /x/new map.txt the tail
        // is -t30 -n"/x/new map.txt", the quotes keeping the blank inside one argument.
        return QString(FLECKFIX_BINARY) + " \"" + darkFrame + "\" -t" + QString::number(thresholdValue) + " -n\"" +
               map + "\"";
    }
};

}  // namespace

// Stands in for the desktop's handler of local files.
class OpenedFiles : public QObject {
    Q_OBJECT

public:
    // Registering for the "file" scheme makes QDesktopServices::openUrl on a local file call
    // open() here instead of starting a desktop program.
    OpenedFiles() { QDesktopServices::setUrlHandler("file", this, "open"); }
    // The handler is unregistered on destruction so later tests get the normal handler back.
    ~OpenedFiles() override { QDesktopServices::unsetUrlHandler("file"); }
    // This holds every URL that would have been opened, in order.
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls << url; }
};

class FrmCreateMapTest : public QObject {
    Q_OBJECT

private slots:
    void openingStartsFromTheSettingsAndThreshold30();
    void createsAMapFromADarkFrame_data();
    void createsAMapFromADarkFrame();
    void commandLineCarriesTheThreshold_data();
    void commandLineCarriesTheThreshold();
    void missingDarkFrameIsReportedAndKeepsWhatWasTyped();
    void existingMapIsAskedAboutByBrowseAndByCreate();
    void mapBrowseAsksOnlyAboutAnExistingFile();
    void engineFailureIsReportedAndKeepsItsMessages();
    void stoppedRunIsNotReportedAsCreated();
    void dialogStaysOpenWhileTheEngineRuns();
    void escClosesAndF1OpensTheHelp();
};

void FrmCreateMapTest::openingStartsFromTheSettingsAndThreshold30()
{
    CreateMapUnderTest test;
    test.open();
    QVERIFY(test.dialog);
    QVERIFY(test.dialog->isVisible());
    // The dialog is shown modeless, so the main window stays usable beside it.
    QVERIFY(!test.dialog->isModal());
    QCOMPARE(test.dialog->windowTitle(), QString("Create Map File"));
    QCOMPARE(test.fileName(0)->text(), test.darkFrame);
    QCOMPARE(test.fileName(1)->text(), test.mapFile);
    // The threshold bar opens at 30, covers 1 to 255 and pages by 10, and its label mirrors the
    // value.
    QCOMPARE(test.threshold()->value(), 30);
    QCOMPARE(test.threshold()->minimum(), 1);
    QCOMPARE(test.threshold()->maximum(), 255);
    QCOMPARE(test.threshold()->pageStep(), 10);
    QCOMPARE(test.control<QLabel>("lblThreshold")->text(), QString("30"));
    QCOMPARE(test.control<QLabel>("lblStatus")->text(), QString());
    QCOMPARE(test.control<QLabel>("lblInstructions")->text(),
             QString("This screen allows Fleckfix to create a \"pixel map\" file (describing the "
                     "location of hot/stuck pixels) by examining a \"dark-frame\" image (taken "
                     "with the lens cap on the camera).  Once this map file has been created, it "
                     "can be used to correct hot/stuck pixels in other images.  Any pixels "
                     "brighter than the \"Hot Pixel Detection Threshold\" will be recorded in the "
                     "map file."));

    test.threshold()->setValue(200);
    QCOMPARE(test.control<QLabel>("lblThreshold")->text(), QString("200"));
    // Closing without creating deletes the dialog; reopening then shows 30 again, so a changed
    // threshold is not remembered between openings.
    test.control<QPushButton>("cmdControl(1)")->click();
    QTRY_VERIFY(!test.dialog);

    test.open();
    QCOMPARE(test.threshold()->value(), 30);
    // Neither opening nor closing shows any message box.
    QVERIFY(test.messages.shown.isEmpty());
}

void FrmCreateMapTest::createsAMapFromADarkFrame_data()
{
    QTest::addColumn<bool>("viewIt");
    QTest::addColumn<bool>("setAsDefault");
    QTest::newRow("view it, keep the default") << true << false;
    QTest::newRow("do not view it, set as default") << false << true;
}

void FrmCreateMapTest::createsAMapFromADarkFrame()
{
    QFETCH(bool, viewIt);
    QFETCH(bool, setAsDefault);

    CreateMapUnderTest test;
    OpenedFiles editor;
    test.open();
    const QString newMap = test.window.path("new map.txt");
    test.fileName(1)->setText(newMap);
    // The first answer goes to "view it now?" and the second to "set as default?"; both questions
    // are asked whatever the first answer is.
    test.messages.answers = {viewIt, setAsDefault};
    // Create runs the engine to the end before it returns, so the map file and the messages can be
    // checked straight after the click.
    test.pressCreate();

    // The adjacent pair (10,10)-(11,10) becomes one block spanning x 10 to 11 on row 10, and the
    // lone pixel (40,30) becomes a block whose two corners coincide.
    QCOMPARE(mapBlocks(newMap), QStringList({"10|10|11|10|1", "40|30|40|30|1"}));
    // The engine records the threshold it used in a '#' header line of the map.
    QVERIFY(readLines(newMap).contains("# Detection threshold: 30"));
    const QString messages = test.window.form->messageText();
    QCOMPARE(firstLine(messages), test.expectedCommandLine(30, newMap));
    // The success line names the map exactly as typed, blank included.
    QVERIFY2(messages.contains("Map file (" + newMap + ") created."), qPrintable(messages));

    QCOMPARE(test.messages.shown.size(), 2);
    QCOMPARE(test.messages.shown[0].text, QString("Map file created...do you want to view it now?"));
    QCOMPARE(test.messages.shown[0].caption, QString("Success"));
    QCOMPARE(test.messages.shown[1].text, QString("Do you want to set this pixel map file as the default for future "
                                                  "corrections?"));
    QCOMPARE(test.messages.shown[1].caption, QString("Set as default?"));
    // Only a yes to the first question opens the map, and it goes through the recording handler
    // above.
    QCOMPARE(editor.urls, viewIt ? QList<QUrl>{QUrl::fromLocalFile(newMap)} : QList<QUrl>{});
    // Only a yes to the second question makes the new map the stored default; otherwise the
    // fixture's map name stays.
    QCOMPARE(test.settings().pixelMapFile(), setAsDefault ? newMap : test.mapFile);
    // Whether the map is used for repairs stays as it was.
    QCOMPARE(test.settings().usePixelMapFile(), QString("0"));
    // After a finished run the dialog closes and is deleted, which nulls the guarded pointer.
    QTRY_VERIFY(!test.dialog);
}

void FrmCreateMapTest::commandLineCarriesTheThreshold_data()
{
    QTest::addColumn<int>("threshold");
    // These rows cover both ends of the bar's range, 1 to 255.
    QTest::newRow("lowest") << 1;
    QTest::newRow("highest") << 255;
}

void FrmCreateMapTest::commandLineCarriesTheThreshold()
{
    QFETCH(int, threshold);

    CreateMapUnderTest test;
    test.open();
    test.threshold()->setValue(threshold);
    // The label follows the bar before any run.
    QCOMPARE(test.control<QLabel>("lblThreshold")->text(), QString::number(threshold));
    test.pressCreate();

    QCOMPARE(firstLine(test.window.form->messageText()), test.expectedCommandLine(threshold, test.mapFile));
    QVERIFY(readLines(test.mapFile).contains("# Detection threshold: " + QString::number(threshold)));
    // The hot pixels pass either threshold; at 1 the faint JPEG ringing around them does too.
    const QStringList blocks = mapBlocks(test.mapFile);
    QVERIFY(blocks.contains("10|10|11|10|1"));
    QVERIFY(blocks.contains("40|30|40|30|1"));
    // Exactly two blocks appear only at 255; at threshold 1 the ringing around the hot pixels adds
    // further blocks, so the count is above two.
    QCOMPARE(blocks.size() == 2, threshold == 255);
    // The runner's buffer size after a map run is expected to be 16.
    QCOMPARE(test.window.form->processRunner().bufferSize(), 16);
}

void FrmCreateMapTest::missingDarkFrameIsReportedAndKeepsWhatWasTyped()
{
    CreateMapUnderTest test;
    // This is a marker in the message window: if it is still there afterwards, the engine never
    // started and wrote nothing.
    test.window.form->setMessageText("before");
    test.open();
    const QString absent = test.window.path("absent.jpg");
    test.fileName(0)->setText(absent);
    // The dark frame is checked for existence before any engine run.
    test.pressCreate();

    QCOMPARE(test.messages.shown.size(), 1);
    QCOMPARE(test.messages.shown[0].text,
             "Cannot find " + absent + "...a Pixel Map file cannot be created without this file.");
    QCOMPARE(test.messages.shown[0].caption, QString("Error"));
    QCOMPARE(test.window.form->messageText(), QString("before"));
    // No map file is made when the frame is missing.
    QVERIFY(!QFile::exists(test.mapFile));
    // The dialog stays open with the names as typed, so the user can mend them.
    QTest::qWait(50);
    QVERIFY(test.dialog && test.dialog->isVisible());
    QCOMPARE(test.fileName(0)->text(), absent);
    QCOMPARE(test.fileName(1)->text(), test.mapFile);
}

void FrmCreateMapTest::existingMapIsAskedAboutByBrowseAndByCreate()
{
    CreateMapUnderTest test;
    // This existing map holds the single word "keep", so the test can see whether anything
    // overwrote it.
    const QString existing = test.window.path("existing.txt");
    QFile file(existing);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep");
    file.close();
    test.window.form->setMessageText("before");
    test.open();

    // The yes goes to the question asked by Browse, which then accepts the chosen file; the no
    // goes to the one asked by Create, which abandons the run.
    test.messages.answers = {true, false};
    chooseInNextFileDialog(existing);
    test.pressBrowse(1);
    // A file picked through Browse is shown with native separators.
    QCOMPARE(test.fileName(1)->text(), QDir::toNativeSeparators(existing));
    test.pressCreate();

    QCOMPARE(test.messages.shown.size(), 2);
    // Browse and Create ask with different wording: Browse puts two spaces after "exists.", Create
    // uses "...".
    QCOMPARE(test.messages.shown[0].text,
             QDir::toNativeSeparators(existing) + " already exists.  Do you want to overwrite it?");
    QCOMPARE(test.messages.shown[0].caption, QString("Confirm"));
    QCOMPARE(test.messages.shown[1].text,
             QDir::toNativeSeparators(existing) + " already exists...Do you want to overwrite it?");
    QCOMPARE(test.messages.shown[1].caption, QString("Confirm"));
    QVERIFY(test.messages.shown[1].question);
    // Answering no left the file untouched, and the message window and stored map are unchanged.
    QCOMPARE(readLines(existing), QStringList{"keep"});
    QCOMPARE(test.window.form->messageText(), QString("before"));
    QCOMPARE(test.settings().pixelMapFile(), test.mapFile);
    QTest::qWait(50);
    // Refusing to overwrite leaves the dialog open with the chosen name still in its box.
    QVERIFY(test.dialog && test.dialog->isVisible());
    QCOMPARE(test.fileName(1)->text(), QDir::toNativeSeparators(existing));
}

void FrmCreateMapTest::mapBrowseAsksOnlyAboutAnExistingFile()
{
    CreateMapUnderTest test;
    const QString existing = test.window.path("existing.txt");
    QFile file(existing);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    test.open();

    const QString fresh = test.window.path("fresh.txt");
    // A map name that does not exist yet is taken without any question.
    chooseInNextFileDialog(fresh);
    test.pressBrowse(1);
    QCOMPARE(test.fileName(1)->text(), QDir::toNativeSeparators(fresh));
    QVERIFY(test.messages.shown.isEmpty());

    // Choosing an existing map asks once; answering no keeps the previous name in the box.
    test.messages.answers = {false};
    chooseInNextFileDialog(existing);
    test.pressBrowse(1);
    QCOMPARE(test.messages.shown.size(), 1);
    QCOMPARE(test.fileName(1)->text(), QDir::toNativeSeparators(fresh));

    // A cancelled file dialog leaves the box as it was.
    cancelNextFileDialog();
    test.pressBrowse(1);
    QCOMPARE(test.fileName(1)->text(), QDir::toNativeSeparators(fresh));

    // Browsing for the dark frame asks nothing even though the chosen file exists; only the map
    // browse warns about overwriting.
    const QString otherFrame = test.window.path("other.jpg");
    writeDarkFrame(otherFrame);
    chooseInNextFileDialog(otherFrame);
    test.pressBrowse(0);
    QCOMPARE(test.fileName(0)->text(), QDir::toNativeSeparators(otherFrame));
    // The count is still only the one question from the map browse.
    QCOMPARE(test.messages.shown.size(), 1);
    // The names typed or chosen here are not kept by the settings.
    QCOMPARE(test.settings().darkFrameImage(), test.darkFrame);
}

void FrmCreateMapTest::engineFailureIsReportedAndKeepsItsMessages()
{
    CreateMapUnderTest test;
    // This file has a .jpg name but plain text inside, so the real engine starts and then fails on
    // it.
    const QString notJpeg = test.window.path("not a picture.jpg");
    QFile file(notJpeg);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("plain text");
    file.close();
    test.open();
    test.fileName(0)->setText(notJpeg);
    // An answer is queued in case a question were asked; the failure is reported by a plain
    // notice, so the answer goes unused.
    test.messages.answers = {true};
    test.pressCreate();

    QCOMPARE(test.messages.shown.size(), 1);
    QCOMPARE(test.messages.shown[0].text,
             QString("Fleckfix encountered a problem creating a map file...check the message "
                     "window for details"));
    QCOMPARE(test.messages.shown[0].caption, QString("Problem encountered"));
    QVERIFY(!test.messages.shown[0].question);
    const QString messages = test.window.form->messageText();
    // The engine's own error text lands in the message window.
    QVERIFY2(messages.contains("Not a JPEG file"), qPrintable(messages));
    // A failed run leaves the stored map alone, and the dialog still closes afterwards.
    QCOMPARE(test.settings().pixelMapFile(), test.mapFile);
    QTRY_VERIFY(!test.dialog);
}

void FrmCreateMapTest::stoppedRunIsNotReportedAsCreated()
{
    CreateMapUnderTest test;
    // An engine that works for a long time, stopped as the main window's button would stop it.
    test.settings().setFleckfixLocation(FAKE_ENGINE);
    // The fake engine waits 30 seconds, far longer than the test, so only the stop can end the
    // run.
    qputenv("FAKE_ENGINE_SLEEP_MS", "30000");
    test.window.stopOnFirstOutput();
    test.open();
    // Answers for both success questions are queued; the check below shows that neither is asked.
    test.messages.answers = {true, true};
    test.pressCreate();
    // The variable is cleared right after the run so later tests start an engine without the
    // delay.
    qunsetenv("FAKE_ENGINE_SLEEP_MS");

    // The engine did start and print before it was stopped.
    QVERIFY2(test.window.form->messageText().contains("fake engine working on"),
             qPrintable(test.window.form->messageText()));
    // Neither "created" nor "set as default" is asked.
    QVERIFY(test.messages.shown.isEmpty());
    QCOMPARE(test.settings().pixelMapFile(), test.mapFile);
    // A stopped run also closes the dialog.
    QTRY_VERIFY(!test.dialog);
}

void FrmCreateMapTest::dialogStaysOpenWhileTheEngineRuns()
{
    CreateMapUnderTest test;
    test.open();
    // The dialog must be the active window for the Esc key clicks in the lambda to reach it.
    test.dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(test.dialog));

    bool closedDuringRun = false;
    bool statusDuringRun = false;
    // The lambda uses a copy of the guarded pointer, so it can tell whether the dialog was
    // deleted.
    QPointer<frmCreateMap> dialog = test.dialog;
    // Every piece of engine output tries Esc and the close box, and lets a deletion happen.
    const auto tryToClose = [&] {
        // This records whether the status label showed the running text at any output.
        statusDuringRun |= dialog->findChild<QLabel *>("lblStatus")->text() == "Creating map file...";
        QTest::keyClick(dialog, Qt::Key_Escape);
        dialog->close();
        // Pending deleteLater requests run now, so a dialog that accepted the close would already
        // be deleted and the guarded pointer null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The dialog counts as closed if it was deleted or merely hidden.
        closedDuringRun |= !dialog || !dialog->isVisible();
    };
    // Each stdOutArrived from the runner during the run calls the lambda; with the dialog as
    // context object, Qt drops the connection if the dialog is destroyed.
    auto connection = connect(&test.window.form->processRunner(), &cProcessRunner::stdOutArrived, dialog, tryToClose);
    test.pressCreate();
    // Disconnecting here stops output from later runs reaching the lambda.
    disconnect(connection);

    // At least one output arrived while the status showed the run, and none of the close attempts
    // closed the dialog.
    QVERIFY(statusDuringRun);
    QVERIFY(!closedDuringRun);
    // The run still finished, because the map holds its two blocks.
    QCOMPARE(mapBlocks(test.mapFile).size(), 2);
    // The dialog closes only once the run is over.
    QTRY_VERIFY(!test.dialog);
}

void FrmCreateMapTest::escClosesAndF1OpensTheHelp()
{
    CreateMapUnderTest test;
    // This puts the help file where the main window looks for it, so the help window has a page to
    // open.
    QVERIFY(QFile::copy(FLECKDESK_HELP_FILE, test.window.form->helpFilePath()));
    test.open();
    test.dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(test.dialog));

    // F1 on a control opens the help at the dialog's context; the source fragment must be the
    // anchor frmHelp gives for 10050.
    QTest::keyClick(test.fileName(0), Qt::Key_F1);
    frmHelp *help = test.window.form->findChild<frmHelp *>();
    QVERIFY(help);
    QVERIFY(help->isVisible());
    QCOMPARE(help->findChild<QTextBrowser *>()->source().fragment(), frmHelp::anchorForContext(10050));

    // The help window took the focus, so the dialog must be active again for Esc to reach it.
    test.dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(test.dialog));
    // Esc closes and deletes the dialog without any message.
    QTest::keyClick(test.fileName(1), Qt::Key_Escape);
    QTRY_VERIFY(!test.dialog);
    QVERIFY(test.messages.shown.isEmpty());
}

QTEST_MAIN(FrmCreateMapTest)
#include "frm_create_map_tests.moc"
