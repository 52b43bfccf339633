#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

// Runs one console program at a time as a hidden child process whose standard output and
// standard error are joined, hands its output on piece by piece through stdOutArrived, and keeps
// the program's events flowing while it waits, so that a Stop command can reach killProcess.
// Everything happens on the calling (window) thread. A runner must not be destroyed from inside
// its own run (from a stdOutArrived handler or an event processed during ExecuteApp).
class cProcessRunner : public QObject {
    Q_OBJECT

public:
    static constexpr qint32 kLargestBufferSize = 8012;
    // ExecuteApp's results when no child ran (every other value is the child's exit code).
    static constexpr int kNotStarted = -1;
    static constexpr int kAlreadyRunning = -2;

    explicit cProcessRunner(QObject* parent = nullptr);

    // Bytes asked for per read of the child's output; 256 at first, kept within
    // 1..kLargestBufferSize.
    qint32 bufferSize() const { return m_bufferSize; }
    void setBufferSize(qint32 size);

    // Starts `program` with `arguments` (no shell: every argument reaches the program as it is),
    // raises stdOutArrived for every piece of its output and returns once the child has ended and
    // all its output has been passed on: the child's exit code, 0 after killProcess, -1 when the child died of a signal
    // (or crashed) by itself. Processes pending events throughout. When the child cannot be started it shows the reason
    // in a message box and returns kNotStarted; while another run is in progress it starts nothing and returns
    // kAlreadyRunning.
    int ExecuteApp(const QString& program, const QStringList& arguments);

    // Ends the running child, if any; the ExecuteApp in progress then returns 0. When the child
    // cannot be ended, says so in a message box and the run goes on.
    void killProcess();

    // True while an ExecuteApp is in progress.
    bool isRunning() const { return m_process != nullptr; }

    // True when the last ExecuteApp returned because killProcess ended its child, which then
    // returns 0 although the child did not finish.
    bool lastRunStopped() const { return m_lastRunStopped; }

    // The system's text for a platform error number (errno values; Win32 error numbers on Windows).
    static QString GetWin32ErrorDescription(int errorCode);

signals:
    // The next piece of the child's output, at most bufferSize bytes of it, in output order. The
    // last piece of a run is empty and no other is. Raised from inside ExecuteApp.
    void stdOutArrived(const QString& message);

private:
    qint32 m_bufferSize = 256;
    QProcess* m_process = nullptr;  // the child of the run in progress
    bool m_childCounted = false;    // cleared once killProcess has ended the child
    bool m_lastRunStopped = false;
};
