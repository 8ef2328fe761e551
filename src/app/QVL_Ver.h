#pragma once
// The About box: the program's name and version, the drive types installed
// in the data folder, and the machine's memory use, refreshed every second.
// The main window's About command makes one, shows it modally and deletes it.

#include <QDialog>
#include <functional>

#include "app/AboutInfo.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QTimer;
class QWidget;

namespace qvl {

class TAboutBox : public QDialog {
    Q_OBJECT

public:
    // `memory` reads the memory figures (the system's by default).
    explicit TAboutBox(QWidget *owner = nullptr, std::function<MemoryStatus()> memory = {});

    void FormCreate();
    void FormShow();
    void FormActivate();
    void Timer1Timer();
    void ListInstalledTypes();
    void ApplyAboutLanguage();
    void ShowMemoryStatus();

    QWidget *Panel1;
    QLabel *Image1, *ProductName, *Label3, *Label2, *Label1, *Label7, *lblPhysicalTotal, *lblPhysicalFree,
        *Label4, *CompanyName, *Image2;
    QComboBox *I_CpuVer;
    QProgressBar *pgsLoad, *pgsPhysical;
    QTimer *Timer1;

    // The version text of this program.
    static QString versionText() { return QStringLiteral("Ver.2.01"); }

protected:
    void showEvent(QShowEvent *e) override;
    bool event(QEvent *e) override;

private:
    std::function<MemoryStatus()> m_memory;
    bool m_shown = false;
};

// The main window's About command: a box owned by `owner`, modal, deleted after.
void ShowAboutBox(QWidget *owner);

} // namespace qvl
