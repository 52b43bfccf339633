#include "util/program_identity.h"

QString programTitle()
{
    return QStringLiteral("fleckdesk");
}

QString engineFileName()
{
#ifdef Q_OS_WIN
    return QStringLiteral("fleckfix.exe");
#else
    return QStringLiteral("fleckfix");
#endif
}

QVersionNumber programVersion()
{
    return QVersionNumber::fromString(QStringLiteral(FLECKDESK_VERSION));
}
