/*
 * Runs one modal Qt file dialog and converts paths between notations. The start name goes in with
 * Qt's forward slashes, and the chosen file comes out with the platform's separators.
 */
#include "windows/file_open_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

QString chooseFileToOpen(QWidget *parent, const QString &title, const QString &filter, const QString &startName,
                         bool mustExist)
{
    QFileDialog CommonDialog1(parent, title);
    CommonDialog1.setObjectName("CommonDialog1");
    CommonDialog1.setAcceptMode(QFileDialog::AcceptOpen);
    CommonDialog1.setFileMode(mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    CommonDialog1.setNameFilter(filter);
    if (!startName.isEmpty()) {
        // Converting first lets QFileInfo split a Windows name such as C:\pics\a.jpg into a folder
        // and a file name.
        const QFileInfo start(QDir::fromNativeSeparators(startName));
        // If the folder is missing, the dialog opens at its default folder, but the name is still
        // preselected.
        if (start.dir().exists())
            CommonDialog1.setDirectory(start.dir());
        CommonDialog1.selectFile(start.fileName());
    }
    if (CommonDialog1.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = CommonDialog1.selectedFiles();
    // Only the first entry is taken, since both file modes set above allow one file.
    return chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen.first());
}
