/*
 * Checks cProcessRunner against the helper child program built in as RUNNER_CHILD. Output arrives
 * through stdOutArrived in pieces no larger than the buffer size, ended by one empty piece, and
 * stdout and stderr merge in writing order. The tests also cover untouched arguments, start
 * failures, kill, refusal of a nested run and the buffer size limits. init installs
 * RecordingMessageBox in place of the current message box and cleanup restores it, so tests can
 * check the messages a run shows without a window. ExecuteApp returns only when the run ends,
 * delivering signals meanwhile, so checks follow it directly.
 */
#include "settings/process_runner.h"
#include "util/message_box.h"
#include "util/program_identity.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

namespace {

const QString kChild = QStringLiteral(RUNNER_CHILD);

struct ShownMessage {
    QString text;
    QString caption;
    MessageIcon icon;
};

// Sees the runner's message boxes without a window.
class RecordingMessageBox final : public cMessageBox {
public:
    void showMessage(const QString& text, const QString& caption, MessageIcon icon) override
    {
        shown.append({text, caption, icon});
    }
    // Records the question like any message and answers no.
    bool askYesNo(const QString& text, const QString& caption, MessageIcon icon) override
    {
        shown.append({text, caption, icon});
        return false;
    }
    QList<ShownMessage> shown;
};

// Collects the pieces of one run.
struct Output {
    // The runner is the connection's context, so the lambda goes away with the runner; the Output
    // object must outlive every run it watches.
    explicit Output(cProcessRunner& runner)
    {
        QObject::connect(&runner, &cProcessRunner::stdOutArrived, &runner,
                         [this](const QString& piece) { pieces.append(piece); });
    }
    QString joined() const { return pieces.join(QString()); }
    // Only the last piece is empty.
    bool endsWithTheOnlyEmptyPiece() const
    {
        // count(QString()) counts empty pieces, so an empty piece anywhere before the end fails
        // this check.
        return !pieces.isEmpty() && pieces.last().isEmpty() && pieces.count(QString()) == 1;
    }
    QStringList pieces;
};

}  // namespace

class ProcessRunnerTest : public QObject {
    Q_OBJECT

private:
    RecordingMessageBox m_messages;
    cMessageBox* m_previousMessageBox = nullptr;

private slots:
    void init()
    {
        m_messages.shown.clear();
        // install returns the box it replaces, which cleanup puts back.
        m_previousMessageBox = cMessageBox::install(&m_messages);
    }
    void cleanup() { cMessageBox::install(m_previousMessageBox); }

    void silentChildGivesOneEmptyPiece()
    {
        cProcessRunner runner;
        Output output(runner);
        QCOMPARE(runner.ExecuteApp(kChild, {"silent"}), 0);
        // Even with no output, a single empty piece arrives to mark the end.
        QCOMPARE(output.pieces, QStringList{QString()});
        QVERIFY(!runner.isRunning());
        QVERIFY(m_messages.shown.isEmpty());
    }

    void exitCodeIsReturned()
    {
        cProcessRunner runner;
        QCOMPARE(runner.ExecuteApp(kChild, {"exit", "3"}), 3);
    }

    void outputArrivesInPiecesOfAtMostBufferSize_data()
    {
        QTest::addColumn<int>("bufferSize");
        QTest::addColumn<QString>("text");
        // 40 bytes in 16-byte pieces need at least three pieces; with the final empty piece, the
        // check at the end asks for four or more.
        QTest::newRow("40 bytes in 16-byte pieces") << 16 << "0123456789abcdefghijklmnopqrstuvwxyz\r\n..";
        QTest::newRow("one byte at a time") << 1 << "line one\nline two\n";
        QTest::newRow("larger than the output") << 4096 << "short\n";
    }
    void outputArrivesInPiecesOfAtMostBufferSize()
    {
        QFETCH(int, bufferSize);
        QFETCH(QString, text);
        cProcessRunner runner;
        runner.setBufferSize(bufferSize);
        Output output(runner);
        QCOMPARE(runner.ExecuteApp(kChild, {"write", text}), 0);
        QCOMPARE(output.joined(), text);
        QVERIFY(output.endsWithTheOnlyEmptyPiece());
        for (const QString& piece : output.pieces)
            QVERIFY(piece.toUtf8().size() <= bufferSize);
        if (text.size() == 40)
            QVERIFY(output.pieces.size() >= 4);
    }

    void characterSplitBetweenReadsArrivesWhole()
    {
        const QString text = QString::fromUtf8("Grüße € 日本 ok");
        cProcessRunner runner;
        // Three-byte reads split multibyte characters such as € and 日 across reads, yet the joined
        // output equals the text, so no character is broken.
        runner.setBufferSize(3);
        Output output(runner);
        QCOMPARE(runner.ExecuteApp(kChild, {"write", text}), 0);
        QCOMPARE(output.joined(), text);
        QVERIFY(output.endsWithTheOnlyEmptyPiece());
    }

    void argumentsReachTheChildUnchanged()
    {
        // Shell metacharacters reach the child as literal text inside one argument.
        const QString text = "a b \"c\" 'd' $HOME `e` ; f | g";
        cProcessRunner runner;
        Output output(runner);
        QCOMPARE(runner.ExecuteApp(kChild, {"write", text}), 0);
        QCOMPARE(output.joined(), text);
    }

    void standardOutputAndErrorArriveInWritingOrder()
    {
        cProcessRunner runner;
        runner.setBufferSize(16);
        Output output(runner);
        QCOMPARE(runner.ExecuteApp(kChild, {"interleave"}), 0);
        // Both streams arrive through the same signal, in the order the child flushed them.
        QCOMPARE(output.joined(), QString("out1\nerr1\nout2\nerr2\nout3\nerr3\n"));
    }

    void missingProgramIsReportedWithItsErrorNumber()
    {
        cProcessRunner runner;
        Output output(runner);
        const int result = runner.ExecuteApp(kChild + "-missing", {});
        QVERIFY(result != 0);
        // A start failure returns kNotStarted and shows one message with the system error number;
        // error 2 is the missing-file code.
        QCOMPARE(result, cProcessRunner::kNotStarted);
        QVERIFY(output.pieces.isEmpty());
        QCOMPARE(m_messages.shown.size(), 1);
        QCOMPARE(m_messages.shown[0].text, "Could not start " + kChild + "-missing. Error: 2 (" +
                                               cProcessRunner::GetWin32ErrorDescription(2).trimmed() + ")");
        QCOMPARE(m_messages.shown[0].caption, programTitle());
        QVERIFY(!runner.isRunning());
    }

    void killEndsALongRunningChild()
    {
        cProcessRunner runner;
        Output output(runner);
        // Stop arrives as an event while the child is silent, as a click would.
        connect(&runner, &cProcessRunner::stdOutArrived, &runner, [&runner](const QString& piece) {
            if (piece.contains("started"))
                QTimer::singleShot(200, &runner, &cProcessRunner::killProcess);
        });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(runner.ExecuteApp(kChild, {"wait"}), 0);
        // A killed run returns 0; lastRunStopped tells it apart from a normal exit.
        QVERIFY(runner.lastRunStopped());
        // Far below the child's one-minute sleep.
        QVERIFY(clock.elapsed() < 20000);
        QCOMPARE(output.joined(), QString("started\n"));
        QVERIFY(output.endsWithTheOnlyEmptyPiece());
        QVERIFY(!runner.isRunning());
        QVERIFY(m_messages.shown.isEmpty());

        // The runner is ready for the next run, which ends by itself.
        QCOMPARE(runner.ExecuteApp(kChild, {"exit", "4"}), 4);
        QVERIFY(!runner.lastRunStopped());
        QCOMPARE(runner.ExecuteApp(kChild, {"exit", "0"}), 0);
        QVERIFY(!runner.lastRunStopped());
    }

    void killWithoutAChildDoesNothing()
    {
        cProcessRunner runner;
        // Killing with no child running shows nothing and leaves the runner usable.
        runner.killProcess();
        QVERIFY(m_messages.shown.isEmpty());
        QCOMPARE(runner.ExecuteApp(kChild, {"exit", "5"}), 5);
    }

    void secondRunIsRefusedWhileOneIsInProgress()
    {
        cProcessRunner runner;
        Output output(runner);
        int nestedResult = 0;
        Output nestedOutput(runner);
        // Tries a second ExecuteApp while the first run is still delivering output; checking
        // nestedResult for 0 limits this to one attempt.
        connect(&runner, &cProcessRunner::stdOutArrived, &runner, [&](const QString& piece) {
            if (!piece.isEmpty() && nestedResult == 0)
                nestedResult = runner.ExecuteApp(kChild, {"write", "nested"});
        });
        QCOMPARE(runner.ExecuteApp(kChild, {"write", "first"}), 0);
        // The nested call returns kAlreadyRunning at once and shows no message, and only the first
        // run's text arrives.
        QCOMPARE(nestedResult, cProcessRunner::kAlreadyRunning);
        QCOMPARE(output.joined(), QString("first"));
        QVERIFY(m_messages.shown.isEmpty());
    }

    void bufferSizeStaysWithinTheReceiveArea_data()
    {
        // setBufferSize clamps requests to the range 1 to 8012; the default is 256.
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("bufferSize");
        QTest::newRow("zero") << 0 << 1;
        QTest::newRow("negative") << -5 << 1;
        QTest::newRow("smallest") << 1 << 1;
        QTest::newRow("largest") << 8012 << 8012;
        QTest::newRow("too large") << 9000 << 8012;
    }
    void bufferSizeStaysWithinTheReceiveArea()
    {
        QFETCH(int, requested);
        QFETCH(int, bufferSize);
        cProcessRunner runner;
        QCOMPARE(runner.bufferSize(), 256);
        runner.setBufferSize(requested);
        QCOMPARE(runner.bufferSize(), bufferSize);
    }

#ifndef Q_OS_WIN
    void childRunsInItsOwnProcessGroup()
    {
        cProcessRunner runner;
        Output output(runner);
        QCOMPARE(runner.ExecuteApp(kChild, {"process-group"}), 0);
        // The child prints its process id and process group id; equal values mean it leads a group
        // of its own.
        const QStringList ids = output.joined().split(' ');
        QCOMPARE(ids.size(), 2);
        QCOMPARE(ids[1], ids[0]);
    }
#endif
};

QTEST_GUILESS_MAIN(ProcessRunnerTest)
#include "process_runner_test.moc"
