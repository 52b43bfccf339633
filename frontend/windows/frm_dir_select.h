#pragma once

#include <QDialog>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QModelIndex;
class QTreeView;

// The output-folder chooser: a list of drives (or file-system roots where the platform has no
// drives) and a folder tree. The dialog is hidden, not destroyed, on OK and Cancel, so its owner
// keeps one and every later opening starts where the last one ended.
class frmDirSelect : public QDialog {
    Q_OBJECT

public:
    explicit frmDirSelect(QWidget *parent = nullptr);

    // True when the last use ended with Cancel or Esc.
    bool selectCancelled() const { return m_selectCancelled; }
    // The folder selected in the folder list, in the platform's notation.
    QString path() const;
    // Opens the folder list at `folder`, on the drive that holds it.
    void setPath(const QString &folder);

    // The drives of the machine; on platforms without drives, the roots of the mounted volumes.
    static QStringList driveRoots();

public slots:
    void accept() override;
    void reject() override;

private slots:
    void cmdOK_Click();
    void cmdCancel_Click();
    void drvDriveSelect_Change(int index);
    void dirDirSelect_Change(const QModelIndex &current);

private:
    QString driveOfPath(const QString &folder) const;
    void showDrive(const QString &root);
    void selectDriveEntry(const QString &root);

    bool m_selectCancelled = false;
    QString m_path;
    QLabel *lblDirName;
    QLabel *lblCurrentDir;
    QTreeView *dirDirSelect;
    QComboBox *drvDriveSelect;
    QFileSystemModel *m_folderModel;
};
