/*
 * A folder picker: a tree of directories under one drive root, a combo box of drive roots and a
 * label showing the chosen folder. m_path holds the choice: showDrive resets it to a drive's root,
 * and each change of the tree's current item sets it to that folder; path() hands it out with
 * native separators. setPath moves the whole view to a folder by finding its drive with
 * driveOfPath, showing that drive and selecting the folder. accept and reject record in
 * m_selectCancelled how the dialog ended.
 */
#include "windows/frm_dir_select.h"

#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStorageInfo>
#include <QTreeView>

frmDirSelect::frmDirSelect(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("frmDirSelect");
    setWindowTitle("Select Output Directory");
    resize(463, 239);

    lblDirName = new QLabel("Selected Directory:", this);
    lblDirName->setObjectName("lblDirName");
    lblDirName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblCurrentDir = new QLabel(this);
    lblCurrentDir->setObjectName("lblCurrentDir");
    lblCurrentDir->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_folderModel = new QFileSystemModel(this);
    // Directories only, without the . and .. entries, plus the drives.
    m_folderModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_folderModel->setReadOnly(true);
    dirDirSelect = new QTreeView(this);
    dirDirSelect->setObjectName("dirDirSelect");
    dirDirSelect->setModel(m_folderModel);
    dirDirSelect->setHeaderHidden(true);
    // Only the name column stays visible.
    for (int column = 1; column < m_folderModel->columnCount(); ++column)
        dirDirSelect->hideColumn(column);

    drvDriveSelect = new QComboBox(this);
    drvDriveSelect->setObjectName("drvDriveSelect");
    for (const QString &root : driveRoots())
        drvDriveSelect->addItem(QDir::toNativeSeparators(root), root);

    auto *cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    auto *cmdCancel = new QPushButton("Cancel", this);
    cmdCancel->setObjectName("cmdCancel");

    auto *grid = new QGridLayout(this);
    grid->addWidget(lblDirName, 0, 0);
    grid->addWidget(lblCurrentDir, 0, 1, 1, 2);
    grid->addWidget(dirDirSelect, 1, 0, 1, 2);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addStretch();
    grid->addLayout(buttons, 1, 2);
    grid->addWidget(drvDriveSelect, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);

    connect(cmdOK, &QPushButton::clicked, this, &frmDirSelect::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmDirSelect::cmdCancel_Click);
    // activated comes only from the user's choice, not from setCurrentIndex in selectDriveEntry,
    // so selecting a drive in code does not re-enter drvDriveSelect_Change.
    connect(drvDriveSelect, &QComboBox::activated, this, &frmDirSelect::drvDriveSelect_Change);
    connect(dirDirSelect->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &frmDirSelect::dirDirSelect_Change);

    setPath(QDir::currentPath());
}

QStringList frmDirSelect::driveRoots()
{
    QStringList roots;
    for (const QFileInfo &drive : QDir::drives())
        roots << drive.absoluteFilePath();
    // Unix has one root; the mounted volumes stand in for drives there.
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        if (volume.isValid() && QFileInfo(root).isDir() && !roots.contains(root))
            roots << root;
    }
    roots.sort();
    return roots;
}

QString frmDirSelect::path() const
{
    return QDir::toNativeSeparators(m_path);
}

void frmDirSelect::setPath(const QString &folder)
{
    // Cleaning removes "..", "." and trailing slashes so the path compares with the roots;
    // "C:/Pics/../Out/" becomes "C:/Out".
    const QString absolute = QDir::cleanPath(QDir(folder).absolutePath());
    const QString root = driveOfPath(absolute);
    showDrive(root);
    selectDriveEntry(root);
    const QModelIndex index = m_folderModel->index(absolute);
    // The root itself is never selected in the tree, and a folder the model cannot index leaves
    // the choice at the root that showDrive set.
    if (index.isValid() && absolute != root) {
        dirDirSelect->setCurrentIndex(index);
        dirDirSelect->scrollTo(index);
    }
}

void frmDirSelect::accept()
{
    // Set before QDialog::accept, which ends exec and returns to the caller.
    m_selectCancelled = false;
    QDialog::accept();
}

void frmDirSelect::reject()
{
    m_selectCancelled = true;
    QDialog::reject();
}

void frmDirSelect::cmdOK_Click()
{
    accept();
}

void frmDirSelect::cmdCancel_Click()
{
    reject();
}

void frmDirSelect::drvDriveSelect_Change(int index)
{
    const QString root = drvDriveSelect->itemData(index).toString();
    const QDir drive(root);
    // A root that does not exist or cannot be read leaves the tree unchanged and puts the combo
    // box back on the drive of m_path.
    if (!drive.exists() || !drive.isReadable()) {
        // A drive without a medium: stay on the drive of the current folder.
        selectDriveEntry(driveOfPath(m_path));
        return;
    }
    showDrive(root);
}

void frmDirSelect::dirDirSelect_Change(const QModelIndex &current)
{
    // An invalid index comes when showDrive clears the selection; m_path is already the root then.
    if (!current.isValid())
        return;
    m_path = m_folderModel->filePath(current);
    lblCurrentDir->setText(path());
}

QString frmDirSelect::driveOfPath(const QString &folder) const
{
    // More than one drive from QDir::drives is taken as drive-letter naming, compared without
    // case.
    const Qt::CaseSensitivity caseSensitivity = QDir::drives().size() > 1 ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QString best;
    for (int i = 0; i < drvDriveSelect->count(); ++i) {
        const QString root = drvDriveSelect->itemData(i).toString();
        const QString prefix = root.endsWith('/') ? root : root + '/';
        const bool holds = folder.compare(root, caseSensitivity) == 0 || folder.startsWith(prefix, caseSensitivity);
        // The longest matching root wins: with roots "/" and "/media/usb", "/media/usb/photos"
        // gets "/media/usb"; the added slash keeps "/media/usb2" from matching "/media/usb".
        if (holds && root.size() > best.size())
            best = root;
    }
    // With no root in the list holding the folder, the file system root is used.
    return best.isEmpty() ? QDir::rootPath() : best;
}

// The drive's root is the folder list's path until a folder below it is selected.
void frmDirSelect::showDrive(const QString &root)
{
    m_folderModel->setRootPath(root);
    dirDirSelect->setRootIndex(m_folderModel->index(root));
    // Clearing the current index reaches dirDirSelect_Change as an invalid index, which it
    // ignores.
    dirDirSelect->setCurrentIndex(QModelIndex());
    m_path = root;
    lblCurrentDir->setText(path());
}

void frmDirSelect::selectDriveEntry(const QString &root)
{
    const int index = drvDriveSelect->findData(root);
    // A root missing from the list leaves the combo box where it was.
    if (index >= 0)
        drvDriveSelect->setCurrentIndex(index);
}
