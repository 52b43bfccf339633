#pragma once

#include <QDialog>

// "System Info..." of the About box: the versions of the program and of the libraries it runs
// on, and the operating system, as selectable text.
class frmSystemInfo : public QDialog {
    Q_OBJECT

public:
    explicit frmSystemInfo(QWidget *parent = nullptr);

    // One "name: value" line per item.
    static QString systemReport();
};
