#pragma once

#include <QString>
#include <QVersionNumber>

// "fleckdesk": names the INI file and its section, the help file and the runner's message boxes.
QString programTitle();

// The engine's file name on this platform: "fleckfix.exe" on Windows, "fleckfix" elsewhere.
// Messages that name the engine's file use it too.
QString engineFileName();

// The version of this build (the project's version).
QVersionNumber programVersion();
