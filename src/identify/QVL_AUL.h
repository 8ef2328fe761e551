#pragma once
// The dialog that settles a difference of the multi-rating or the time unit
// between the parameter table and the drive: change the drive, take the
// drive's value into the table, or cancel.

#include <QDialog>
#include <QPointer>
#include <QString>

#include "identify/AulTimeUnit.h"

class QLabel;
class QPushButton;

namespace qvl {

class TAULTimeUnit : public QDialog {
    Q_OBJECT

public:
    // `kind` 1 multi-rating, 2 time unit.
    explicit TAULTimeUnit(QWidget *owner = nullptr, int kind = 0);

    int Kind = 0;
    // 1 drive changed, 2 table to be taken from the drive, 0 cancelled.
    int Choice = 0;
    // 0 written and read back, -1 failed.
    int WriteResult = 0;
    QString ParaComNo;
    QString TableValue;
    qint16 DriveValue = 0;

    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9, *Label10;
    QPushButton *QVLtoINV, *INVtoQVL, *Cancel;

    // Placement by the main window's rule.
    void FormCreate();
    // Texts of the current language and the form's width.
    void FormActivate();
    void ApplyAULTimeUnitLanguage();

public Q_SLOTS:
    void QVLtoINVClick();
    void INVtoQVLClick();
    void CancelClick();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
};

// The check's dialog as the windows install it: one TAULTimeUnit per
// question, shown modally over `owner`.
class QtAulTimeUnitDialog final : public AulTimeUnitDialog {
public:
    explicit QtAulTimeUnitDialog(QWidget *owner = nullptr) : m_owner(owner) {}
    AulTimeUnitAnswer ask(const AulTimeUnitQuestion &question) override;

private:
    QPointer<QWidget> m_owner;
};

} // namespace qvl
