#pragma once
// The communication settings dialog: protocol, station number or broadcast,
// serial port, time-out, baud rate and parity. Its controls show and edit the
// link settings store (RSset), which stays the store every other part of the
// program reads; the dialog keeps the store in [Comms] of the program ini,
// offers the presets of the selected drive type and finds a connected drive's
// settings by itself. The logic without widgets is in comm/CommSetup.h.

#include <QDialog>
#include <QPointer>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace qvl {

class TRSset : public QDialog {
    Q_OBJECT

public:
    explicit TRSset(QWidget *owner = nullptr);

    QGroupBox *ProtocolGr1;
    QRadioButton *ProtocolItem0;
    QRadioButton *ProtocolItem1;
    QButtonGroup *ProtocolGroup;
    QGroupBox *GroupBox1;
    QCheckBox *AppendNo;
    QCheckBox *Douhou;
    QLineEdit *IdNmb;
    QSpinBox *UpDown1;
    QGroupBox *GroupBox2;
    QComboBox *ComboBox1;
    QGroupBox *GroupBox4;
    QLineEdit *Edit1;
    QSpinBox *UpDown2;
    QLabel *Label7; // "(ms)"
    QGroupBox *GroupBox3;
    QLabel *Label41; // "Baud rate"
    QComboBox *CommSpeed;
    QLabel *Label6; // "(bps)"
    QLabel *Label42; // "Parity"
    QComboBox *CommParity;
    QPushButton *Button1;
    QPushButton *Button2;
    QPushButton *Button3;
    QPushButton *OkBtn;
    QPushButton *CancelBtn;

    void ApplyRSsetLanguage();
    void FormCreate();
    void FormShow();
    // Closing asks this first: true lets the dialog close.
    bool FormCloseQuery();
    void FormClose();

    void AppendNoClick();
    void DouhouClick();
    void IdNmbExit();
    void ComboBox1Exit();
    void Edit1Exit();
    void CommSpeedExit();
    void CommParityExit();
    void OkBtnClick();
    void CancelBtnClick();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void ShowChangedSettings();

    // The store into the controls, and the controls into the store.
    void showStore();
    void takeControls();

    void reject() override;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    // A field check shows a box and gives the focus back; leaving the field
    // for the box must not run the check again.
    bool m_checking = false;
    // The search for the drive runs (Button3Click): the dialog does not
    // close meanwhile, as the search leaves the port open at the settings it
    // found until the dialog closes.
    bool m_detecting = false;
    bool runFieldCheck(QWidget *field, const std::function<bool()> &check);
    void listPorts();
};

// The one dialog of the program; made by showRSset when missing.
extern QPointer<TRSset> RSsetForm;
// Shows the dialog modally (making it, owned by `owner`, when missing).
int showRSset(QWidget *owner);

} // namespace qvl
