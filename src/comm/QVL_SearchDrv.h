#pragma once
// The prompt of the start-up form's "Search Drive": it says what will happen
// and starts the search on Start.

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

namespace qvl {

class TSearchDrv : public QDialog {
    Q_OBJECT

public:
    explicit TSearchDrv(QWidget *owner = nullptr);

    QLabel *Label1;
    QPushButton *SetupBtn;
    QPushButton *StartBtn;
    QPushButton *CancelBtn;

    // Set by Start: the search is to run.
    quint8 Started = 0;

    // Texts of the current language file.
    void ApplySearchDrvLanguage();
    void FormShow();
    // Shows the communication settings dialog.
    void SetupBtnClick();
    void StartBtnClick();
    void CancelBtnClick();

protected:
    void showEvent(QShowEvent *e) override;
};

// The prompt of the last "Search Drive".
extern QPointer<TSearchDrv> SearchDrv;

} // namespace qvl
