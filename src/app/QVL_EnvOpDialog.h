#pragma once
// The "Environment Options" dialog: five tabs of check boxes, numeric fields
// with up-down buttons and colour swatches over the settings store
// (state/QVL_EnvOp.h). Each showing starts from the store; OK checks the
// numeric fields, puts what is shown into the store and writes [Options];
// Cancel (and the close box) leaves the store and the file as they were.

#include <QDialog>
#include <QFrame>
#include <QList>
#include <functional>
#include <optional>

#include "state/QVL_EnvOp.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace qvl {

class TParametersView;

// An up-down bound to a field: its position lies in Min..Max; the buttons
// step it by Increment and show it in the field.
class OptionUpDown : public QWidget {
public:
    OptionUpDown(const QString &name, const OptionInt &range, QLineEdit *buddy, QWidget *parent);
    int Position() const { return m_position; }
    // Held inside Min..Max; the field shows the new position.
    void setPosition(int position);
    int Min, Max, Increment;
    // Runs after the position changed.
    std::function<void()> OnChange;

private:
    void step(int direction);
    QLineEdit *m_buddy;
    int m_position = 0;
    QToolButton *m_up;
    QToolButton *m_down;
};

// A colour swatch: a filled frame; a double-click (or a click, where the
// swatch asks for it) picks its colour.
class ColorSwatch : public QFrame {
public:
    ColorSwatch(const QString &name, QWidget *parent);
    BgrColor Color() const { return m_color; }
    void setColor(BgrColor color);
    std::function<void()> OnDblClick;
    std::function<void()> OnClick;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    BgrColor m_color = 0;
};

class TQVLOptionDialog : public QDialog {
public:
    explicit TQVLOptionDialog(QWidget *parent = nullptr);
    ~TQVLOptionDialog() override;

    // --- The window's events ---------------------------------------------
    void FormCreate();
    // Each opening: the store's values, then the enabling rules.
    void FormShow();
    // The close check: every numeric field's text in order, as if the user
    // had left it, one box for each that fails. True when the dialog may close.
    bool FormCloseQuery();
    // Puts what the dialog shows into the store (its check boxes run their
    // click handlers where the state changes) and writes [Options].
    void applyToStore();
    void ApplyOptionsLanguage();

    // --- Enabling rules -----------------------------------------------------
    void UpdateMonitorAlarmOptions();
    void ParaResultClick();
    void CompMsgDispClick();
    void FreeUnitMonClick();
    void CntMonClick();
    void MonTripDispClick();
    void MonInvDriveClick();

    // --- Numeric fields: false when the check failed ------------------------
    bool Edit1Exit();
    bool Edit2Exit();
    bool Edit4Exit();
    bool Edit5Exit();
    bool Edit6Exit();
    bool Edit7Exit();
    bool Edit9Exit();
    void Edit9DmyChange();

    // --- Buttons and immediate effects --------------------------------------
    void DefBtnClick();
    void Button1Click();
    void DispBufferClick();

    // Picks a colour starting from the given one; nothing when cancelled
    // (the colour dialog; replaceable for tests).
    std::function<std::optional<QColor>(const QColor &)> PickColor;

    bool FieldInvalid = false;

    QTabWidget *PageControl1;
    QWidget *TabSheet1, *TabSheet2, *TabSheet3, *TabSheet4, *TabSheet5;
    // Tab 1
    QLabel *Label4, *Label1, *Label14, *Label15;
    QCheckBox *StartLang, *StartInv, *PrinterChk, *MemberLogin, *TypCapChk, *EEPWriteEnable, *WriteNotChgPara,
        *ParaErrDisp, *ParaResult, *CompMsgDisp, *CompResult, *ReadError, *SUMode;
    QPushButton *DefBtn;
    // Tab 2
    QLabel *Label22, *Label_SaveNot1, *Label_SaveNot2, *Label2, *Label3, *Label18;
    QCheckBox *SaveNotChgPara, *ParaSkipSave, *FileRegist, *ParaEnt, *ParaShipment, *ParaDisp;
    QLineEdit *Edit1;
    OptionUpDown *UndoMaxSet;
    // Tab 3
    QLabel *Label19, *Label20, *Label5, *Label9, *Label10, *Label26, *Label16, *Label17, *Label_MonInv1,
        *Label_MonInv2;
    QLineEdit *Edit7, *Edit2, *Edit9, *Edit9Dmy, *Edit4, *Edit5, *Edit6;
    OptionUpDown *LedDispTime, *TBValSet, *ValMulti, *MonRecPoint, *CntMonTime, *CntMonSmp;
    QCheckBox *DisconAlarm, *FreeUnitMon, *CntMon, *MonAlrmDisp, *MonTripDisp, *MonTripDataDisp, *MonInvDrive,
        *MonKeep;
    ColorSwatch *MonCB;
    // Tab 4
    QLabel *Label43, *Label44, *Label45, *Label46;
    QLineEdit *Userid, *Password, *URL;
    // Tab 5
    QCheckBox *MainteClear, *DispBuffer, *CheckBox2, *CheckBox3, *WinHelpSlct, *CheckBox1;
    QPushButton *Button1;
    QLabel *Label8, *Label11, *Label21, *Label6;
    ColorSwatch *PSTextC, *PSCellC, *PNTextC, *PNCellC, *PSlctTextC, *PCVCellC, *WaitMsgC, *CTimeC, *CErrC;
    QSpinBox *ComSpMarg, *ComChkTimes;
    QPushButton *OkBtn, *CancelBtn;

    // The data window's view that "Display the Buffer Table." shows.
    TParametersView *bufferView() const { return m_bufferView; }

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent *e) override;
    // Enter in a field runs that field's check and nothing else: no button
    // of the dialog (OK, made the default by its button box) answers it too.
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Field {
        QLineEdit *edit;
        OptionUpDown *upDown;
        bool factor;
    };
    // The controls and the store's options they show.
    struct BoxOption {
        QCheckBox *w;
        OptionCheck TQVLOption::*option;
    };
    struct UpDownOption {
        OptionUpDown *w;
        OptionInt TQVLOption::*option;
    };
    struct SwatchOption {
        ColorSwatch *w;
        BgrColor TQVLOption::*option;
    };
    QList<BoxOption> boxOptions() const;
    QList<UpDownOption> upDownOptions() const;
    QList<SwatchOption> swatchOptions() const;
    // Shows the values of `o`; with `factory` the master's two switches
    // (release at New, buffer table) stay as they are.
    void showValues(const TQVLOption &o, bool factory);
    bool checkField(const Field &f);
    void pickColor(ColorSwatch *swatch);
    void showBox(int message);
    void closePort();

    QList<Field> m_allFields;
    bool m_checking = false;
    bool m_closing = false;
    // showValues is filling the controls: the boxes' rules wait.
    bool m_filling = false;
    int m_extraHeight = 0;
    TParametersView *m_bufferView = nullptr;
};

} // namespace qvl
