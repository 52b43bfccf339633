/*
 * Starts the program. It names the application and gives it an icon, routes all later messages
 * through dialog boxes, and shows the main window. It then opens a photo named on the command line
 * and runs the event loop.
 */
#include "util/message_box.h"
#include "util/program_identity.h"
#include "windows/form1.h"
#include "windows/message_box_dialog.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(programTitle());
    QApplication::setApplicationVersion(programVersion().toString());
    QApplication::setWindowIcon(QIcon(":/icons/fleckdesk.svg"));

    // messageBox lives in main's frame, so it stays installed until exec() returns.
    cDialogMessageBox messageBox;
    cMessageBox::install(&messageBox);

    Form1 window;
    window.show();
    // fleckdesk PHOTO.jpg opens that photo.
    if (const QStringList arguments = QCoreApplication::arguments(); arguments.size() > 1)
        window.showInputImage(QFileInfo(arguments.at(1)).absoluteFilePath());
    return application.exec();
}
