#pragma once
// The start-up form: over a picture it offers the language, the drive type
// (type form), the capacity, the CPU version and, for the types that have
// them, the multi-rating and the unit of the acceleration/deceleration time.
// Closing it with OK commits the choice into CurrentInverter, the paths of
// the type's data and help files and the program ini [Default].
//
// A new form is made for every selection: at start-up (no Cancel; the other
// windows do not exist yet, so it reads its settings from the program ini
// itself) and by New (with Cancel). Its texts are fixed English; only its
// message boxes take their texts from the language file.

#include <QDialog>
#include <QString>
#include <QStringList>

#include "app/StartupChoice.h"
#include "comm/StartupSearch.h"
#include "model/Datas.h"
#include "model/TypeData.h"
#include "platform/MessageService.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace qvl {

class Ttype : public QDialog {
    Q_OBJECT

public:
    // Results of the form (its modal result).
    enum { ResultNone = 0, ResultOk = 1, ResultCancel = 2 };

    explicit Ttype(QWidget *owner = nullptr);
    ~Ttype() override;

    // 0 at creation, 1 after OK, 2 after Cancel.
    int Result = ResultNone;

    // Offer Cancel although the main window is not showing: the form is shown
    // again because the data of the type chosen before could not be loaded.
    bool Retry = false;

    // Visible controls.
    QLabel *Image1;
    QLabel *Label1;
    QComboBox *LangForm;
    QLabel *Label5;
    QComboBox *I_TypeForm;
    QComboBox *I_CapaForm;
    QPushButton *SearchBtn;
    QLabel *Label2;
    QComboBox *I_CpuForm;
    QLabel *Label_AUL;
    QComboBox *I_AULForm;
    QLabel *Label_TimeUnit;
    QComboBox *I_TimeUnitForm;
    QPushButton *OkBtn;
    QPushButton *CancelBtn;

    // The form's own catalogue and the hidden lists beside the visible ones
    // (same index): I_TypeNo and I_AreaNo beside I_TypeForm, I_CpuNo and
    // I_CpuRev beside I_CpuForm, I_CapaNo and I_CapaArea beside I_CapaForm.
    CatalogueLists Lists;
    QStringList I_AULNo;      // beside I_AULForm
    QStringList I_TimeUnitNo; // beside I_TimeUnitForm

    // Settings read by the set-up.
    int LanguageNumber = 0;
    int CheckLang = kNotInIni; // [Options] CheckLang
    bool CheckInv = false;
    QString DataFolderName = QStringLiteral("\\dat"); // [Options] DF
    bool AppendNo = false;
    bool Douhou = false;
    QString URL;
    int MemberLogin = 0;
    QString BmpPath;
    // The remembered choice: [Default] (see StartupChoice.h), or the
    // identity taken from a file.
    inverter Remembered;

    // Message texts read by key name.
    QString Message3, Message86, Message93, Message94, Message137;

    // The drive search's port lists, line indexes and link copies. Its Delay
    // is [Comms] Delay as read by the set-up (the time-out of the form's own
    // exchanges); its Protocol the protocol index, [Comms] Prtocol as read
    // again by ShowAULTimeUnit or as found by the search.
    StartupLink SearchLink;

    // Runs the set-up once the form is on screen; closes the form when the
    // start-up was aborted.
    void FormShowed();
    void TypeMain();
    // Fills the multi-rating and time-unit choices: mode 1 the remembered
    // values, 2 the first entries, 3 the values read from the drive. A
    // setting the drive did not tell (its read failed twice, the second
    // time after a late answer to the first could no longer come, or it
    // answered a value none of the
    // entries has) is left without a selection, and one box names them.
    void ShowAULTimeUnit(int mode);

    void LangFormChange();
    void I_TypeFormChange();
    void I_CpuFormChange();
    void I_CapaFormChange();
    void SelectTypeAndCpu(const QString &typeForm, int cpuIndex);
    void OkBtnClick();
    void CancelBtnClick();

    // "Search Drive": the prompt, then the search; selects what it found.
    void SearchBtnClick();
    // Searches the serial ports for the drive and identifies it (see
    // StartupSearch.h); the indexes found, or 0.
    SearchOutcome SearchDriveAtStartup(int *typeIdx, int *capaIdx, int *cpuIdx);
    // The form's copies of the link routines (SearchLink) and of the
    // identification, reading the drive through them.
    void ListCommPorts();
    void DetectDrive();
    int OpenCommPortAt(int portIndex, int speedIndex, int parityIndex);
    quint32 TransactCommNo(const QString &comNo, const QString &data, quint8 &status, int modbus,
                           const QString &command);
    int TypeXmlCheck(int *typeIdx, int *capaIdx, int *cpuIdx);

    // The form's catalogue routines: the model's routines on the form's own
    // lists and data root, reporting with the form's captions.
    void TypeFolderRead();
    void I_CpuFormSet(const QString &typeForm);
    // 1 done, -1 when a type.xml is missing or unreadable.
    int I_TypeNoSet();
    int I_CapaChk2(const QString &typeForm, const QString &cpuVer);
    QString GetTypeFolder(const QString &typeForm, const QString &cpuVer) const;

    // The commit; runs whenever the form closes.
    void FormClose();

    // Where the form's message boxes go: centred over the form.
    Placement boxPlacement() const;
    // True once the set-up has run.
    bool setUpDone() const { return m_setUpDone; }

    void done(int r) override;
    void reject() override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    void placeButtons(bool withCancel);
    // The controls the search switches off while it runs.
    QList<QWidget *> choiceControls(bool withRows) const;
    void showBox(const QString &text);
    // Selects the type, capacity and CPU at these positions (none where a
    // list is shorter), filling the CPU and capacity lists of the type.
    void selectFound(const ChoiceIndexes &found);
    // Fills the multi-rating ("AUL") or time-unit ("TimeUnit") row from the
    // type's numbered entries <property>_Val1.._Val8 and its title, selecting
    // the entry as ShowAULTimeUnit's mode says. The result of the type.xml
    // query of `property`: 1 the type has the row, 0 not, -1 missing or
    // unreadable (the row is left as it is).
    int fillChoiceRow(const QString &property, bool byCapacity, QComboBox *box, QStringList *numbers,
                      QLabel *label, const QString &remembered, int mode, QStringList *unread);
    // The shown rows that have no selection, by their titles.
    QStringList rowsWithoutChoice() const;
    void loadPicture();

    // The last search reached a drive: mode 3 has something to read.
    bool m_driveLinked = false;
    // The type, CPU version and capacity the multi-rating and time-unit
    // rows were last filled for.
    QString m_choiceRowsFor;
    bool m_setUpDone = false;
    bool m_closing = false;
    bool m_setUpRunning = false;
    TParameters *m_ownParameters = nullptr;
    // The language state before the form; a Cancel puts it back.
    QString m_savedLanguageName, m_savedLanguageCode, m_savedLangIniPath, m_savedCaption;
};

// The start-up form being shown, if any.
extern Ttype *type;

} // namespace qvl
