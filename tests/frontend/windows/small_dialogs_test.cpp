// The wait cursor, the folder chooser, the About box and the help window.

#include "window_test_support.h"

#include "util/program_identity.h"
#include "windows/frm_about.h"
#include "windows/frm_dir_select.h"
#include "windows/frm_help.h"
#include "windows/frm_system_info.h"
#include "windows/hour_glass.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTreeView>

// Qt Test runs each private slot below as a separate test function, in the order declared.
class SmallDialogsTest : public QObject {
    Q_OBJECT

private slots:
    void waitCursorLastsUntilAnyGuardEnds();

    void dirSelectReportsOkAndCancel();
    void dirSelectFollowsTheFolderList();
    void dirSelectStaysOnItsDriveWhenAnotherFails();

    void aboutBoxShowsTheProgramsTexts();
    void systemReportNamesVersionsAndSystem();

    void helpFileHasATopicForEveryContext();
    void helpOpensAtTheTopicOfItsContext();
    void missingHelpFileIsReported();
};

namespace {

// True only while an override cursor is set and has the wait shape; with none set the check stops
// at the first test, so a null cursor is never read.
bool waitCursorShown()
{
    return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
}

}  // namespace

void SmallDialogsTest::waitCursorLastsUntilAnyGuardEnds()
{
    {
        cHourGlass outer;
        QVERIFY(waitCursorShown());
        {
            cHourGlass inner;
            QVERIFY(waitCursorShown());
        }
        // Guards are not counted: the inner one's end restores the normal cursor.
        QVERIFY(QApplication::overrideCursor() == nullptr);
    }
    // The outer guard's end must not bring the wait cursor back, though it outlived the inner
    // guard.
    QVERIFY(QApplication::overrideCursor() == nullptr);
}

// One dialog object serves three openings, so each check also shows what a closing leaves for the
// next one.
void SmallDialogsTest::dirSelectReportsOkAndCancel()
{
    QTemporaryDir folder;
    frmDirSelect dialog;
    dialog.setPath(folder.path());
    QCOMPARE(dialog.windowTitle(), QString("Select Output Directory"));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));

    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(dialog.selectCancelled());
    QVERIFY(!dialog.isVisible());

    dialog.show();
    dialog.findChild<QPushButton *>("cmdOK")->click();
    QVERIFY(!dialog.selectCancelled());
    QVERIFY(!dialog.isVisible());
    // The path comes back in the platform's separators: on Windows a folder set as C:/Temp/x reads
    // C:\Temp\x, elsewhere it is unchanged.
    QCOMPARE(dialog.path(), QDir::toNativeSeparators(folder.path()));

    dialog.show();
    dialog.findChild<QPushButton *>("cmdCancel")->click();
    QVERIFY(dialog.selectCancelled());
    // Hidden, not destroyed: the next opening starts where this one ended.
    QCOMPARE(dialog.path(), QDir::toNativeSeparators(folder.path()));
}

// One subfolder is made so the list shows exactly one child, at row 0, under the starting folder.
void SmallDialogsTest::dirSelectFollowsTheFolderList()
{
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkpath("inner"));
    frmDirSelect dialog;
    dialog.setPath(folder.path());
    auto *label = dialog.findChild<QLabel *>("lblCurrentDir");
    QCOMPARE(label->text(), QDir::toNativeSeparators(folder.path()));
    QCOMPARE(dialog.findChild<QLabel *>("lblDirName")->text(), QString("Selected Directory:"));

    auto *list = dialog.findChild<QTreeView *>("dirDirSelect");
    auto *model = list->model();
    const QModelIndex current = list->currentIndex();
    // The model may fill children on demand and later, so they are asked for and QTRY_COMPARE
    // polls until the single child appears or it times out.
    model->fetchMore(current);
    QTRY_COMPARE(model->rowCount(current), 1);
    // Choosing the child must move both the dialog's path and the label to it.
    list->setCurrentIndex(model->index(0, 0, current));
    const QString inner = QDir::toNativeSeparators(folder.filePath("inner"));
    QCOMPARE(dialog.path(), inner);
    QCOMPARE(label->text(), inner);
}

void SmallDialogsTest::dirSelectStaysOnItsDriveWhenAnotherFails()
{
    QTemporaryDir folder;
    frmDirSelect dialog;
    dialog.setPath(folder.path());
    auto *drives = dialog.findChild<QComboBox *>("drvDriveSelect");
    QVERIFY(drives->count() >= 1);
    const int before = drives->currentIndex();

    // A drive without a medium: its root cannot be opened.
    drives->addItem("Z:", folder.filePath("no-medium"));
    // QComboBox sends activated only for user choices, not for setCurrentIndex, so the signal is
    // emitted by hand with the new row.
    drives->setCurrentIndex(drives->count() - 1);
    emit drives->activated(drives->count() - 1);

    // The failed switch puts the list back on its earlier row and leaves the path as it was.
    QCOMPARE(drives->currentIndex(), before);
    QCOMPARE(dialog.path(), QDir::toNativeSeparators(folder.path()));
}

void SmallDialogsTest::aboutBoxShowsTheProgramsTexts()
{
    frmAbout about;
    const QString title = programTitle();
    const QVersionNumber version = programVersion();
    QCOMPARE(about.windowTitle(), "About " + title);
    QCOMPARE(about.findChild<QLabel *>("lblTitle")->text(), title);
    // Three numbers are shown; QVersionNumber gives 0 for a missing part, so version 1.2 reads as
    // 1.2.0.
    QCOMPARE(about.findChild<QLabel *>("lblVersion")->text(),
             title + " Version " + QString::number(version.majorVersion()) + "." +
                 QString::number(version.minorVersion()) + "." + QString::number(version.microVersion()));
    const QString thanks = about.findChild<QLabel *>("lblThanks")->text();
    QVERIFY(thanks.startsWith(title + " is a graphical \"front-end\" for Fleckfix.  Fleckfix is a "
                                      "command-line tool that removes hot and stuck pixels"));
    QVERIFY(thanks.contains("to load and save JPEG files.\n\nPlease send comments, suggestions "
                            "or bug reports to: "));
    QCOMPARE(about.findChild<QLabel *>("lblDisclaimer")->text(),
             "Disclaimer: " + title +
                 " is provided as is, with no warranty (express or implied) "
                 "of any kind.  Use at your own risk.");
    QCOMPARE(about.findChild<QPushButton *>("cmdSysInfo")->text(), QString("&System Info..."));

    auto *ok = about.findChild<QPushButton *>("cmdOK");
    QVERIFY(ok->isDefault());
}

void SmallDialogsTest::systemReportNamesVersionsAndSystem()
{
    const QString report = frmSystemInfo::systemReport();
    // The report uses the version's own toString, so unlike the About box a version of 1.2 stays
    // 1.2.
    QVERIFY(report.contains(programTitle() + ": " + programVersion().toString()));
    QVERIFY(report.contains("Qt: " + QString::fromLatin1(qVersion())));
    QVERIFY(report.contains("Operating system: " + QSysInfo::prettyProductName()));
}

void SmallDialogsTest::helpFileHasATopicForEveryContext()
{
    QFile help(QStringLiteral(FLECKDESK_HELP_FILE));
    QVERIFY(help.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(help.readAll());
    // Each of the six help contexts must map through anchorForContext to a named anchor; a failure
    // names the context number.
    for (int context : {10010, 10020, 10030, 10040, 10050, 10060})
        QVERIFY2(html.contains("<a name=\"" + frmHelp::anchorForContext(context) + "\">"),
                 qPrintable(QString::number(context)));

    // Every link within the file leads to a topic of it.
    static const QRegularExpression link("<a href=\"#([^\"]+)\">");
    // Only links written exactly as <a href="#name"> are matched, and each name needs an anchor of
    // the same name.
    for (const QRegularExpressionMatch &match : link.globalMatch(html))
        QVERIFY2(html.contains("<a name=\"" + match.captured(1) + "\">"), qPrintable(match.captured(1)));
}

void SmallDialogsTest::helpOpensAtTheTopicOfItsContext()
{
    WindowUnderTest window;
    // The window's help file starts absent, so the build's file is copied to the path the window
    // reads.
    QVERIFY(QFile::copy(QStringLiteral(FLECKDESK_HELP_FILE), window.form->helpFilePath()));
    window.showWithClientSize(QSize(600, 400));

    window.child<QAction>("mnuHelpContents")->trigger();
    auto *help = window.form->findChild<frmHelp *>("frmHelp");
    QVERIFY(help);
    QVERIFY(help->isVisible());
    auto *browser = help->findChild<QTextBrowser *>("helpBrowser");
    QCOMPARE(browser->source().toLocalFile(), window.form->helpFilePath());
    QCOMPARE(browser->verticalScrollBar()->value(), 0);

    window.form->showHelp(10050);
    QCOMPARE(browser->source().fragment(), QString("context-10050"));
    // The browser scrolls to the anchor some time after its source changes, so the test polls for
    // the move.
    QTRY_VERIFY(browser->verticalScrollBar()->value() > 0);
    // A second request reuses the open help window rather than adding one.
    QCOMPARE(window.form->findChildren<frmHelp *>().size(), 1);
}

void SmallDialogsTest::missingHelpFileIsReported()
{
    // The recorder is installed before the window exists and no help file is copied, so asking for
    // help finds nothing to open.
    RecordingMessageBox messages;
    WindowUnderTest window;
    window.form->actionShowHelp();
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY(messages.shown[0].text.contains(window.form->helpFilePath()));
    QVERIFY(window.form->findChild<frmHelp *>() == nullptr);
}

// QTEST_MAIN supplies main with an application object; the .moc include is needed because the
// Q_OBJECT class is declared in this file.
QTEST_MAIN(SmallDialogsTest)
#include "small_dialogs_test.moc"
