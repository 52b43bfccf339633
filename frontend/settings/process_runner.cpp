#include "settings/process_runner.h"

#include "util/message_box.h"
#include "util/program_identity.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_WIN
constexpr int kOutOfMemoryError = ERROR_NOT_ENOUGH_MEMORY;
constexpr int kHighestErrorNumber = 16000;
#else
constexpr int kOutOfMemoryError = ENOMEM;
constexpr int kHighestErrorNumber = 4095;
#endif

void processPendingEvents(int times = 1)
{
    for (int i = 0; i < times; ++i)
        QCoreApplication::processEvents();
}

// Returns once output is waiting or the child has ended, handling the program's events meanwhile.
void waitForOutput(QProcess& process)
{
    while (process.bytesAvailable() == 0 && process.state() != QProcess::NotRunning)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void prepareChild(QProcess& process)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    // Its own process group, so that a console interrupt meant for fleckdesk does not reach it;
    // no console window.
#ifdef Q_OS_WIN
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* arguments) {
        arguments->flags |= CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW;
    });
#else
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
}

// QProcess gives no error number for a failed start, only a text that ends in the system's
// description of the error; the number is the one with that description (the longest that fits).
int startErrorNumber(const QProcess& process)
{
    const QString reason = process.errorString().trimmed();
    int errorNumber = -1;
    qsizetype matchedLength = 0;
    for (int candidate = 1; candidate <= kHighestErrorNumber; ++candidate) {
        const QString description = qt_error_string(candidate).trimmed();
        if (description.size() > matchedLength && reason.endsWith(description)) {
            errorNumber = candidate;
            matchedLength = description.size();
        }
    }
    return errorNumber;
}

void showStartFailure(const QString& program, int errorNumber)
{
    if (errorNumber == kOutOfMemoryError)
        showMessage(QStringLiteral("Not enough memory is available to start the process. "),
                    QStringLiteral("Error ") + QString::number(errorNumber), MessageIcon::Critical);
    else
        showMessage(QStringLiteral("Could not start ") + program + QStringLiteral(". Error: ") +
                        QString::number(errorNumber) + QStringLiteral(" (") +
                        cProcessRunner::GetWin32ErrorDescription(errorNumber).trimmed() + QStringLiteral(")"),
                    programTitle(), MessageIcon::None);
}

// 0 when the child was ended, else the platform's error number.
int terminateChild(const QProcess& process)
{
#ifdef Q_OS_WIN
    const HANDLE child = OpenProcess(PROCESS_TERMINATE, FALSE, DWORD(process.processId()));
    if (child == nullptr)
        return int(GetLastError());
    const int error = TerminateProcess(child, 0) ? 0 : int(GetLastError());
    CloseHandle(child);
    return error;
#else
    // SIGTERM lets the engine remove its unfinished output file before it ends.
    return ::kill(pid_t(process.processId()), SIGTERM) == 0 ? 0 : errno;
#endif
}

#ifndef Q_OS_WIN
// How long a child may take to end after SIGTERM before it is killed outright.
constexpr int kTerminationGraceMilliseconds = 2000;
#endif

}  // namespace

cProcessRunner::cProcessRunner(QObject* parent) : QObject(parent) {}

void cProcessRunner::setBufferSize(qint32 size)
{
    m_bufferSize = std::clamp(size, 1, kLargestBufferSize);
}

int cProcessRunner::ExecuteApp(const QString& program, const QStringList& arguments)
{
    if (m_process != nullptr)
        return kAlreadyRunning;
    processPendingEvents();
    if (m_process != nullptr)  // a run started by one of those events
        return kAlreadyRunning;

    m_lastRunStopped = false;
    QProcess process;
    prepareChild(process);
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1)) {
        showStartFailure(program, startErrorNumber(process));
        return kNotStarted;
    }
    m_process = &process;
    m_childCounted = true;
    const auto endRun = qScopeGuard([this] {
        m_process = nullptr;
        m_childCounted = false;
    });

    QByteArray readBuffer(kLargestBufferSize, Qt::Uninitialized);
    // Keeps a character whose bytes are split between two reads for the next piece.
    QStringDecoder decoder(QStringDecoder::System);
    for (;;) {
        processPendingEvents();
        waitForOutput(process);
        processPendingEvents();
        const qint64 count = std::max<qint64>(process.read(readBuffer.data(), m_bufferSize), 0);
        const bool outputEnded = count == 0 && process.state() == QProcess::NotRunning && process.bytesAvailable() == 0;
        const QString piece = decoder.decode(QByteArrayView(readBuffer.constData(), count));
        if (!piece.isEmpty() || outputEnded)
            emit stdOutArrived(piece);
        processPendingEvents(4);
        if (outputEnded)
            break;
    }

    m_lastRunStopped = !m_childCounted;
    if (m_lastRunStopped)
        return 0;  // ended by killProcess
    if (process.exitStatus() == QProcess::CrashExit)
        return -1;
    return process.exitCode();
}

void cProcessRunner::killProcess()
{
    // A child that has ended by itself keeps its own exit code.
    if (m_process == nullptr || !m_childCounted || m_process->state() == QProcess::NotRunning)
        return;
    const int error = terminateChild(*m_process);
    if (error == 0) {
        m_childCounted = false;
#ifndef Q_OS_WIN
        // A child that ignores SIGTERM is killed; the check keeps a reused process id safe.
        QTimer::singleShot(kTerminationGraceMilliseconds, this, [this, pid = m_process->processId()] {
            if (m_process != nullptr && m_process->processId() == pid && m_process->state() != QProcess::NotRunning)
                ::kill(pid_t(pid), SIGKILL);
        });
#endif
        return;
    }
    showMessage(QStringLiteral("Could not terminate process ") + QString::number(m_process->processId()) +
                    QStringLiteral("...please wait\r\n") + GetWin32ErrorDescription(error),
                programTitle(), MessageIcon::None);
}

QString cProcessRunner::GetWin32ErrorDescription(int errorCode)
{
    return qt_error_string(errorCode);
}
