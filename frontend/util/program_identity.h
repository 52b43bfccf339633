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

// fleckdesk's help file for a program in `appFolder` (which ends in a separator): the file next to
// the program, as in a build folder, or else the one that an installation puts in its data folder
// beside the program's folder (../share/fleckdesk from bin). When neither exists, the path next
// to the program.
QString helpFileLocation(const QString& appFolder);
