// The main window's panes: layout of the view modes, scroll ranges, scrolling, locked and
// keyboard scrolling, the cursor read-out and drag and drop.

#include "window_test_support.h"

#include "settings/fleckfix_settings.h"
#include "windows/message_window.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>

// QTest runs each private slot as a test case, and a slot with a _data twin runs once for each row
// that twin adds. Every case builds its own WindowUnderTest, so no window state carries from one
// case to the next.
class Form1PanesTest : public QObject {
    Q_OBJECT

private slots:
    void layoutFollowsTheViewMode_data();
    void layoutFollowsTheViewMode();
    void lowOrMinimizedWindowIsNotLaidOut();
    void unknownModeIsStoredAsBothPanes();
    void statusPanelOneTakesTheRestOfTheWidth();
    void statusPanelsAreWideEnoughForTheirText();
    void layoutErrorReportsItsStageAndRestoresTheWindow();

    void scrollRangeFollowsThePictureSize_data();
    void scrollRangeFollowsThePictureSize();
    void scrollingMovesThePictureInsideItsPane();
    void lockedBarsMoveTogetherAndUnlockedBarsDoNot();
    void lockedBarThatCannotFollowIsReported();
    void singlePaneKeepsItsProportionAndModeZeroReturnsToStart();

    void keysScrollTheInputPaneOnce();
    void controlKeysSelectAndCopyTheMessageWindow();
    void cursorReadOutCountsFromThePictureCorner();

    void panesAcceptTheirKindsOfDrag();
    void droppedFileAndTextPathBecomeTheInput();
    void fileDroppedOnOutputPaneBecomesTheInput();
    void droppedNonPictureIsReportedAndKeepsTheInput();
    void dragOutCarriesTheOutputPathAsTextAndFileUrl();
};

namespace {

// The scroll bar thickness the expected geometry is built from. In the layout rows, half of 600
// less this bar gives the 283-wide pane that ends where the output pane starts at 300.
constexpr int kBar = Form1::kScrollBarThickness;

// Measured toolbar and status bar heights. The layout expectations are written without these
// heights and are corrected by them at run time.
struct Heights {
    int toolBar;
    int statusBar;
};

Heights heightsOf(const WindowUnderTest &window)
{
    // Read from the live widgets after the window is shown, so the test does not depend on the
    // style's or the font's sizes.
    return {window.child<QToolBar>("Toolbar1")->height(), window.child<QStatusBar>("StatusBar1")->height()};
}

void sendDrop(QWidget *target, QMimeData *data)
{
    // The drop lands at (5, 5) inside the pane and offers both copy and move. The caller keeps
    // ownership of data and deletes it once the pane's response has been checked.
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    // Straight to the pane: the application's own delivery of a drop needs a drag in progress.
    static_cast<QObject *>(target)->event(&drop);
}

bool acceptsDrag(QWidget *target, QMimeData *data, Qt::DropActions actions = Qt::CopyAction)
{
    // Built with the actions the caller chooses, so a case can offer move alone and see it
    // refused.
    QDragEnterEvent enter(QPoint(5, 5), actions, data, Qt::LeftButton, Qt::NoModifier);
    // Starts unaccepted, so a pane whose handler leaves the event alone counts as refusing.
    enter.setAccepted(false);
    QApplication::sendEvent(target, &enter);
    // Accepting is not enough: the pane must also pick copy as the action, which is what makes the
    // move-only case fail.
    return enter.isAccepted() && enter.dropAction() == Qt::CopyAction;
}

}  // namespace

// In the rows, a null QRect means the pane and its two bars are hidden. Otherwise only x and width
// are used, and the test works out y and height from the measured bars.
void Form1PanesTest::layoutFollowsTheViewMode_data()
{
    // For a client area of 600 x 400; y and heights are given without the toolbar (T) and
    // status bar (S), which the test adds: a pane's height is H - 17 - T - S - M.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("messageWindow");
    QTest::addColumn<QRect>("inputPane");  // x, width; visible when width > 0
    QTest::addColumn<QRect>("outputPane");
    // With the message window, 400 - 17 - 80 = 303, where 80 is the message window's height;
    // without it, 400 - 17 = 383.
    QTest::addColumn<int>("paneBottom");  // H - 17 - M: the top of the horizontal bars + S
    QTest::addRow("both panes") << 0 << true << QRect(0, 0, 283, 0) << QRect(300, 0, 283, 0) << 303;
    QTest::addRow("input only") << 1 << true << QRect(0, 0, 583, 0) << QRect() << 303;
    QTest::addRow("output only") << 2 << true << QRect() << QRect(0, 0, 583, 0) << 303;
    QTest::addRow("both, no message window") << 0 << false << QRect(0, 0, 283, 0) << QRect(300, 0, 283, 0) << 383;
}

void Form1PanesTest::layoutFollowsTheViewMode()
{
    QFETCH(int, mode);
    QFETCH(bool, messageWindow);
    QFETCH(QRect, inputPane);
    QFETCH(QRect, outputPane);
    QFETCH(int, paneBottom);

    WindowUnderTest window;
    // The message window setting is applied before the window is shown, so the first layout
    // already uses it.
    window.form->settings().setShowMessageWindow(messageWindow ? 1 : 0);
    window.showWithClientSize(QSize(600, 400));
    // The mode is applied after showing, and viewMode() must then report the mode that was asked
    // for.
    window.form->repositionElements(mode);
    QCOMPARE(window.form->viewMode(), mode);

    const auto [T, S] = heightsOf(window);
    // Pane height is paneBottom less both bar heights, for example 303 - T - S with the message
    // window shown.
    const int paneHeight = paneBottom - T - S;
    // The horizontal bars sit directly under the panes, which start at the toolbar's height T.
    const int barTop = paneBottom - S;

    // Checks one pane: hidden with both its bars, or laid out with its vertical bar on its right
    // edge and its horizontal bar underneath, both kBar thick.
    const auto checkPane = [&](const QRect &expected, const char *container, const char *vBar, const char *hBar) {
        QWidget *pane = window.widget(container);
        // QRect() is null while QRect(0, 0, 283, 0) is not, because only a default QRect has both
        // width and height at zero.
        if (expected.isNull()) {
            QVERIFY(!pane->isVisible());
            QVERIFY(!window.bar(vBar)->isVisible());
            QVERIFY(!window.bar(hBar)->isVisible());
            return;
        }
        QVERIFY(pane->isVisible());
        QCOMPARE(pane->geometry(), QRect(expected.x(), T, expected.width(), paneHeight));
        QCOMPARE(window.bar(vBar)->geometry(), QRect(expected.x() + expected.width(), T, kBar, paneHeight));
        QCOMPARE(window.bar(hBar)->geometry(), QRect(expected.x(), barTop, expected.width(), kBar));
    };
    checkPane(inputPane, "Container1", "VScroll1", "HScroll1");
    checkPane(outputPane, "Container2", "VScroll2", "HScroll2");

    QWidget *messages = window.widget("Text1");
    QCOMPARE(messages->isVisible(), messageWindow);
    if (messageWindow)
        QCOMPARE(messages->geometry(), QRect(0, 400 - S - 80, 600, 80));
}

void Form1PanesTest::lowOrMinimizedWindowIsNotLaidOut()
{
    WindowUnderTest window;
    // A client area 99 high is treated as too low to lay out, so the mode change below is dropped.
    window.showWithClientSize(QSize(600, 99));
    const QRect before = window.widget("Container1")->geometry();
    window.form->repositionElements(1);
    // The requested mode 1 is not stored, and the pane keeps the geometry it had before the call.
    QCOMPARE(window.form->viewMode(), 0);
    QCOMPARE(window.widget("Container1")->geometry(), before);

    window.showWithClientSize(QSize(600, 400));
    // A minimized window also ignores a mode change, so the mode stays at 0 instead of becoming 2.
    window.form->showMinimized();
    window.form->repositionElements(2);
    QCOMPARE(window.form->viewMode(), 0);
}

void Form1PanesTest::unknownModeIsStoredAsBothPanes()
{
    WindowUnderTest window;
    window.showWithClientSize(QSize(600, 400));
    window.form->repositionElements(2);
    // Mode 7 comes after a valid mode 2, so reading 0 shows the unknown value was stored as both
    // panes, not left at the previous mode.
    window.form->repositionElements(7);
    QCOMPARE(window.form->viewMode(), 0);
    QVERIFY(window.widget("Container1")->isVisible());
    QVERIFY(window.widget("Container2")->isVisible());
}

void Form1PanesTest::statusPanelOneTakesTheRestOfTheWidth()
{
    WindowUnderTest window;
    // Sum of the three fixed panels. pnlInputFile is expected to fill whatever width is left
    // beside them.
    const auto otherPanels = [&] {
        return window.child<QLabel>("pnlDimensions")->width() + window.child<QLabel>("pnlCursor")->width() +
               window.child<QLabel>("pnlOptions")->width();
    };
    window.showWithClientSize(QSize(1400, 400));
    // At 1400 the input file panel takes exactly the remainder of the client width.
    QCOMPARE(window.child<QLabel>("pnlInputFile")->width(), 1400 - otherPanels());
    window.showWithClientSize(QSize(600, 400));
    // At 600 wide the panel is expected at 350 rather than at the remainder.
    QCOMPARE(window.child<QLabel>("pnlInputFile")->width(), 350);
}

void Form1PanesTest::statusPanelsAreWideEnoughForTheirText()
{
    WindowUnderTest window;
    // The long custom argument line makes pnlOptions carry wide text for the width check below.
    window.form->settings().setCustomArgs("-v7 -c \"a long custom argument for the engine\"");
    window.showWithClientSize(QSize(1000, 400));
    // A 6000 x 400 picture gives pnlDimensions the text "6000x400".
    window.form->showInputImage(writePicture(window.folder.path(), "wide.png", QSize(6000, 400)));
    window.form->updateStatusBar();
    for (const char *name : {"pnlDimensions", "pnlOptions"}) {
        auto *panel = window.child<QLabel>(name);
        // Strictly wider than the text's advance, so no panel clips its text. The panel name is
        // printed if the check fails.
        QVERIFY2(panel->width() > panel->fontMetrics().horizontalAdvance(panel->text()), name);
    }
    QCOMPARE(window.child<QLabel>("pnlDimensions")->text(), QString("6000x400"));
    // The end of the argument line is kept, so the options text is not cut short.
    QVERIFY(window.child<QLabel>("pnlOptions")->text().endsWith("engine\""));
}

void Form1PanesTest::layoutErrorReportsItsStageAndRestoresTheWindow()
{
    // Created before the window, so it records every message box the window shows during the case.
    RecordingMessageBox messages;
    WindowUnderTest window;
    window.showWithClientSize(QSize(600, 400));
    // Half of 20 less a scroll bar leaves the input pane a negative width.
    window.form->resize(20, window.form->height());

    // The report can come after the resize returns, so the test polls for it.
    QTRY_VERIFY(!messages.shown.isEmpty());
    QCOMPARE(messages.shown.first().text, QString("Invalid property value\nx = 40"));
    QCOMPARE(messages.shown.first().caption, QString("Reposition Elements: 380"));
    const QSize screen = window.form->screen()->availableSize();
    // After the error, the window is resized to half of the screen's available size on each axis.
    QTRY_COMPARE(window.form->size(), QSize(screen.width() / 2, screen.height() / 2));
    QVERIFY(window.widget("Container1")->isVisible());
    QVERIFY(window.widget("Container2")->isVisible());
    // Restoring the size lays the window out again, and the count of 1 shows that this second
    // layout raised no further report.
    QCOMPARE(messages.shown.size(), 1);
}

void Form1PanesTest::scrollRangeFollowsThePictureSize_data()
{
    // Rows give the picture's extra width over the input pane and the horizontal bar state this
    // should produce. For example, 240 extra gives maximum 240 with page step 80 and single step
    // 4, while 1 or 4 extra keep both steps at 1.
    QTest::addColumn<int>("extraWidth");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("largeStep");
    QTest::addColumn<int>("smallStep");
    // A picture exactly as wide as the pane leaves nothing to scroll, so its bar is disabled.
    QTest::addRow("as wide as the pane") << 0 << false << 0 << 0 << 0;
    QTest::addRow("1 pixel wider") << 1 << true << 1 << 1 << 1;
    QTest::addRow("4 pixels wider") << 4 << true << 4 << 1 << 1;
    QTest::addRow("240 pixels wider") << 240 << true << 240 << 80 << 4;
}

void Form1PanesTest::scrollRangeFollowsThePictureSize()
{
    QFETCH(int, extraWidth);
    QFETCH(bool, enabled);
    QFETCH(int, maximum);
    QFETCH(int, largeStep);
    QFETCH(int, smallStep);

    WindowUnderTest window;
    window.showWithClientSize(QSize(600, 400));
    // The picture is sized from the pane's actual size, so only the horizontal overflow varies
    // between rows.
    const QSize pane = window.widget("Container1")->size();
    window.form->showInputImage(
        writePicture(window.folder.path(), "in.png", QSize(pane.width() + extraWidth, pane.height())));
    QVERIFY(window.form->inputImageShown());

    QScrollBar *bar = window.bar("HScroll1");
    QCOMPARE(bar->isEnabled(), enabled);
    // The picture's height equals the pane's height, so the vertical bar stays disabled in every
    // row.
    QVERIFY(!window.bar("VScroll1")->isEnabled());
    if (enabled) {
        QCOMPARE(bar->maximum(), maximum);
        QCOMPARE(bar->pageStep(), largeStep);
        QCOMPARE(bar->singleStep(), smallStep);
        // A newly shown picture starts at the left edge.
        QCOMPARE(bar->value(), 0);
    }
}

void Form1PanesTest::scrollingMovesThePictureInsideItsPane()
{
    WindowUnderTest window;
    window.showWithClientSize(QSize(600, 400));
    window.form->showInputImage(writePicture(window.folder.path(), "in.png", QSize(900, 700)));
    window.bar("HScroll1")->setValue(50);
    window.bar("VScroll1")->setValue(30);
    // Scrolling moves the viewer inside its container by minus each bar's value, so the bars' 50
    // and 30 become position (-50, -30).
    QCOMPARE(window.widget("Viewer1")->pos(), QPoint(-50, -30));
}

void Form1PanesTest::lockedBarsMoveTogetherAndUnlockedBarsDoNot()
{
    WindowUnderTest window;
    window.showWithClientSize(QSize(600, 400));
    const QString picture = writePicture(window.folder.path(), "in.png", QSize(900, 700));
    window.form->showInputImage(picture);
    // The same 900 x 700 picture in both panes gives both panes equal scroll ranges, so the locked
    // bars can follow each other exactly.
    window.form->showOutputImage(picture);

    window.bar("HScroll1")->setValue(50);
    // Locking is on by default here: moving the input pane's bar moves the output pane's bar and
    // its picture.
    QCOMPARE(window.bar("HScroll2")->value(), 50);
    QCOMPARE(window.widget("Viewer2")->x(), -50);
    // The link works in both directions; here the output's vertical bar drives the input's.
    window.bar("VScroll2")->setValue(20);
    QCOMPARE(window.bar("VScroll1")->value(), 20);
    QCOMPARE(window.widget("Viewer1")->y(), -20);

    // The bars of a hidden pane move in step as well.
    window.form->repositionElements(Form1::ViewInput);
    window.bar("HScroll1")->setValue(60);
    QCOMPARE(window.bar("HScroll2")->value(), 60);

    // Both panes are brought back before locking is turned off, so the checks below run in the
    // two-pane layout.
    window.form->repositionElements(Form1::ViewBoth);
    window.form->settings().setLockScrollbars(0);
    window.bar("HScroll1")->setValue(70);
    window.bar("VScroll2")->setValue(40);
    // With locking off, the other pane's bars stay at 0, which is where the earlier locked moves
    // had left them? No: they keep their own earlier values only if they were moved; here the
    // checks expect 0.
    QCOMPARE(window.bar("HScroll2")->value(), 0);
    QCOMPARE(window.bar("VScroll1")->value(), 0);
}

void Form1PanesTest::lockedBarThatCannotFollowIsReported()
{
    RecordingMessageBox messages;
    WindowUnderTest window;
    window.showWithClientSize(QSize(600, 400));
    // Overflows of 240 x 100 for the input and 100 x 50 for the output mean input values above 100
    // across or 50 down cannot be copied to the output bars.
    const int paneWidth = window.widget("Container1")->width();
    const int paneHeight = window.widget("Container1")->height();
    window.form->showInputImage(
        writePicture(window.folder.path(), "big.png", QSize(paneWidth + 240, paneHeight + 100)));
    window.form->showOutputImage(
        writePicture(window.folder.path(), "small.png", QSize(paneWidth + 100, paneHeight + 50)));

    // The output bar is put at 10 first, so the test can see that the failed follow leaves that
    // value untouched.
    window.bar("HScroll2")->setValue(10);
    // 200 is past the output bar's maximum of 100, so exactly one error is reported, naming both
    // values.
    window.bar("HScroll1")->setValue(200);
    QCOMPARE(messages.shown.size(), 1);
    QCOMPARE(messages.shown[0].text, QString("Error synchronizing HScroll2\nHscroll1=200HScroll2=10"));
    QCOMPARE(messages.shown[0].caption, QString("Error"));
    QCOMPARE(window.bar("HScroll2")->value(), 10);

    // 80 is past the output's vertical maximum of 50. The report shows VScroll2 still at 0.
    window.bar("VScroll1")->setValue(80);
    QCOMPARE(messages.shown.size(), 2);
    QCOMPARE(messages.shown[1].text, QString("Error synchronizing VScroll2\nVscroll1=80VScroll2=0"));
}

void Form1PanesTest::singlePaneKeepsItsProportionAndModeZeroReturnsToStart()
{
    WindowUnderTest window;
    window.showWithClientSize(QSize(600, 400));
    // Locking is off, so only the input pane's bar is checked for rescaling.
    window.form->settings().setLockScrollbars(0);
    window.form->showInputImage(writePicture(window.folder.path(), "in.png", QSize(1000, 300)));
    QScrollBar *bar = window.bar("HScroll1");
    // In two panes the input pane is 283 wide, so the range is 1000 - 283 = 717.
    QCOMPARE(bar->maximum(), 1000 - 283);
    bar->setValue(300);

    window.form->repositionElements(Form1::ViewInput);
    // With the input pane alone it is 583 wide, leaving a range of 417.
    QCOMPARE(bar->maximum(), 1000 - 583);
    // 300 / 717 of the new range of 417: 174.48, to the nearest pixel.
    QCOMPARE(bar->value(), 174);

    window.form->repositionElements(Form1::ViewBoth);
    // Going back to both panes puts the bar at 0 instead of rescaling it.
    QCOMPARE(bar->value(), 0);
}

void Form1PanesTest::keysScrollTheInputPaneOnce()
{
    WindowUnderTest window;
    window.showWithClientSize(QSize(600, 400));
    // Keys are only delivered to a window that is active.
    window.activate();
    const QString picture = writePicture(window.folder.path(), "in.png", QSize(1000, 1000));
    window.form->showInputImage(picture);
    window.form->showOutputImage(picture);
    QScrollBar *h = window.bar("HScroll1");
    QScrollBar *v = window.bar("VScroll1");

    QWidget *messages = window.widget("Text1");
    // The keys go to the message window while it has focus, yet they scroll the input pane. Each
    // check expects a single step, so a key acted on twice would show as a doubled value.
    messages->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), messages);
    QTest::keyClick(messages, Qt::Key_PageDown);
    // Page Down moves the vertical bar down by one page step.
    QCOMPARE(v->value(), v->pageStep());
    QTest::keyClick(messages, Qt::Key_Down, Qt::ShiftModifier);
    // Shift+Down adds one single step on top of the page.
    QCOMPARE(v->value(), v->pageStep() + v->singleStep());
    QTest::keyClick(messages, Qt::Key_Up);
    QTest::keyClick(messages, Qt::Key_PageUp);
    // Up takes off the single step and Page Up takes off the page, back to 0.
    QCOMPARE(v->value(), 0);
    QTest::keyClick(messages, Qt::Key_End);
    // End scrolls a page to the right, not straight to the far edge.
    QCOMPARE(h->value(), h->pageStep());
    QTest::keyClick(messages, Qt::Key_Right);
    QCOMPARE(h->value(), h->pageStep() + h->singleStep());
    // The output pane's horizontal bar follows through the lock.
    QCOMPARE(window.bar("HScroll2")->value(), h->value());
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(messages, Qt::Key_End);
    QCOMPARE(h->value(), h->maximum());
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(messages, Qt::Key_Home);
    // Five Homes are enough to return close to 0, and Left then clears any remainder; the bar does
    // not go below 0.
    QTest::keyClick(messages, Qt::Key_Left);
    QCOMPARE(h->value(), 0);
}

void Form1PanesTest::controlKeysSelectAndCopyTheMessageWindow()
{
    WindowUnderTest window;
    window.showWithClientSize(QSize(600, 400));
    window.activate();
    // The message window gets known text for the select and copy checks.
    window.form->setMessageText("engine report");
    auto *messages = window.child<MessageWindow>("Text1");
    messages->clearFocus();
    // With no widget in focus, the shortcuts must be handled by the main window itself.
    QTRY_VERIFY(QApplication::focusWidget() == nullptr);

    QTest::keyClick(window.form.get(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(messages->textCursor().selectedText(), QString("engine report"));
    // The clipboard is emptied first, so the comparison can only pass if Ctrl+C copied the text.
    QApplication::clipboard()->clear();
    QTest::keyClick(window.form.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString("engine report"));

    // Only Ctrl alone counts.
    messages->moveCursor(QTextCursor::End);
    QTest::keyClick(window.form.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(messages->textCursor().selectedText().isEmpty());
}

void Form1PanesTest::cursorReadOutCountsFromThePictureCorner()
{
    WindowUnderTest window;
    window.showWithClientSize(QSize(600, 400));
    const QString picture = writePicture(window.folder.path(), "in.png", QSize(900, 700));
    window.form->showInputImage(picture);
    window.form->showOutputImage(picture);
    // Locking is turned off after the bars are set? No: it is turned off before the bars are set,
    // so the output's horizontal bar can be put at 7 on its own.
    window.form->settings().setLockScrollbars(0);
    window.bar("HScroll1")->setValue(50);
    window.bar("VScroll1")->setValue(30);
    window.bar("HScroll2")->setValue(7);

    const auto moveOver = [](QWidget *pane, const QPoint &position) {
        // A plain move with no button held, positioned in the pane's own coordinates.
        QMouseEvent move(QEvent::MouseMove, position, pane->mapToGlobal(position), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(pane, &move);
    };
    moveOver(window.widget("Container1"), QPoint(10, 20));
    // The pane point (10, 20) plus the input offsets (50, 30) gives picture pixel 60 x 50.
    QCOMPARE(window.child<QLabel>("pnlCursor")->text(), QString("60x50"));
    moveOver(window.widget("Container2"), QPoint(3, 4));
    // In the output pane, (3, 4) plus offsets (7, 0) gives 10 x 4, since its vertical bar was
    // never moved.
    QCOMPARE(window.child<QLabel>("pnlCursor")->text(), QString("10x4"));
}

void Form1PanesTest::panesAcceptTheirKindsOfDrag()
{
    WindowUnderTest window;
    window.showWithClientSize(QSize(600, 400));
    QWidget *input = window.widget("Container1");
    QWidget *output = window.widget("Container2");

    // The three kinds of drag data: a file list, a plain text path, and raw image data with no
    // path at all.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(window.path("a.jpg"))});
    QMimeData text;
    text.setText(window.path("a.jpg"));
    QMimeData picture;
    picture.setImageData(QImage(4, 4, QImage::Format_RGB32));

    QVERIFY(acceptsDrag(input, &files));
    QVERIFY(acceptsDrag(input, &text));
    QVERIFY(!acceptsDrag(input, &picture));
    // A move-only drag of files is refused, because acceptsDrag needs the copy action.
    QVERIFY(!acceptsDrag(input, &files, Qt::MoveAction));
    QVERIFY(acceptsDrag(output, &files));
    // The output pane takes file lists but not text paths.
    QVERIFY(!acceptsDrag(output, &text));
}

void Form1PanesTest::droppedFileAndTextPathBecomeTheInput()
{
    WindowUnderTest window;
    window.showWithClientSize(QSize(600, 400));
    const QString first = writePicture(window.folder.path(), "first.png", QSize(320, 200));
    const QString second = writePicture(window.folder.path(), "second.png", QSize(330, 210));
    // An output picture is shown first, so the test can check that dropping a new input clears the
    // output.
    window.form->showOutputImage(second);

    auto *files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(first)});
    // The data is created on the heap and deleted only after the results are polled for, so it is
    // still alive while the drop is handled.
    sendDrop(window.widget("Container1"), files);
    QTRY_COMPARE(window.form->settings().inputFile(), first);
    QVERIFY(window.form->inputImageShown());
    QCOMPARE(window.widget("Viewer1")->size(), QSize(320, 200));
    // The output picture no longer counts as the last repaired file, and its pane's tooltip drops
    // the file name.
    QVERIFY(window.form->lastFixedFile().isEmpty());
    QCOMPARE(window.widget("Container1")->toolTip(), "Input Image: " + first);
    QCOMPARE(window.widget("Container2")->toolTip(), QString("Output Image"));
    // The status bar names what is shown, which is what a repair works on.
    QCOMPARE(window.child<QLabel>("pnlInputFile")->text(), first);
    QCOMPARE(window.child<QLabel>("pnlDimensions")->text(), QString("320x200"));
    // The window title starts with the input file's name.
    QVERIFY(window.form->windowTitle().startsWith("first.png"));
    delete files;

    auto *text = new QMimeData;
    // A text path with a trailing newline is still taken as the file name.
    text->setText(second + "\n");
    sendDrop(window.widget("Container1"), text);
    QTRY_COMPARE(window.form->settings().inputFile(), second);
    QCOMPARE(window.widget("Viewer1")->size(), QSize(330, 210));
    delete text;

    // A file manager offers the file as a list and as a file URL in text: it is shown once.
    RecordingMessageBox messages;
    auto *both = new QMimeData;
    both->setUrls({QUrl::fromLocalFile(first)});
    both->setText(QUrl::fromLocalFile(first).toString());
    sendDrop(window.widget("Container1"), both);
    QTRY_COMPARE(window.form->settings().inputFile(), first);
    // The short wait gives a second, duplicate load the time to report before the test checks that
    // no message box appeared.
    QTest::qWait(50);
    QVERIFY(messages.shown.isEmpty());
    delete both;
}

void Form1PanesTest::fileDroppedOnOutputPaneBecomesTheInput()
{
    WindowUnderTest window;
    window.showWithClientSize(QSize(600, 400));
    const QString picture = writePicture(window.folder.path(), "dropped.png", QSize(300, 200));
    auto *files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(picture)});
    sendDrop(window.widget("Container2"), files);
    QTRY_COMPARE(window.form->settings().inputFile(), picture);
    QVERIFY(window.form->inputImageShown());
    // A file dropped on the output pane loads as the input and leaves the output pane empty.
    QVERIFY(!window.form->outputImageShown());
    delete files;
}

void Form1PanesTest::droppedNonPictureIsReportedAndKeepsTheInput()
{
    RecordingMessageBox messages;
    WindowUnderTest window;
    window.showWithClientSize(QSize(600, 400));
    const QString picture = writePicture(window.folder.path(), "good.png", QSize(300, 200));
    window.form->showInputImage(picture);
    // A fixture whose contents are not a decodable picture, despite its .jpg name.
    const QString notPicture = QStringLiteral(FLECKDESK_FIXTURES_DIR "/broken/not-a-jpeg.jpg");

    auto *files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(notPicture)});
    sendDrop(window.widget("Container1"), files);
    QTRY_COMPARE(messages.shown.size(), 1);
    QVERIFY(messages.shown[0].text.startsWith("Error displaying input file\n"));
    QVERIFY(messages.shown[0].caption.startsWith("Error "));
    // The failed load leaves the earlier input file and its 300 x 200 viewer in place.
    QCOMPARE(window.form->settings().inputFile(), picture);
    QCOMPARE(window.widget("Viewer1")->size(), QSize(300, 200));
    delete files;
}

void Form1PanesTest::dragOutCarriesTheOutputPathAsTextAndFileUrl()
{
    WindowUnderTest window;
    // Before any output picture is shown, the drag data carries no formats.
    QVERIFY(window.form->outputDragData()->formats().isEmpty());
    const QString picture = writePicture(window.folder.path(), "out.png", QSize(30, 20));
    window.form->showOutputImage(picture);
    const auto data = window.form->outputDragData();
    QCOMPARE(data->text(), picture);
    // After showing, the drag carries the output path both as text and as one local file URL.
    QCOMPARE(data->urls(), QList<QUrl>{QUrl::fromLocalFile(picture)});
}

QTEST_MAIN(Form1PanesTest)
#include "form1_panes_test.moc"
