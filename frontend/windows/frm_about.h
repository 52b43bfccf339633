#pragma once

#include <QDialog>

class QLabel;

// The About box of the Help menu. OK, Enter and Esc close it.
class frmAbout : public QDialog {
    Q_OBJECT

public:
    explicit frmAbout(QWidget *parent = nullptr);

private slots:
    void cmdSysInfo_Click();

private:
    void fillTexts();

    QLabel *lblTitle;
    QLabel *lblVersion;
    QLabel *lblThanks;
    QLabel *lblDisclaimer;
};
