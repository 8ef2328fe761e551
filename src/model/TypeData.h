#pragma once
// Type data of the drives the program knows: the catalogue of installed type
// folders, the type.xml queries, and the loaders that turn a type's table
// and capacity files into the parameter model.
//
// The main window keeps hidden lists that these routines fill; they live
// here, in `MainData`, so that core code and tests reach them without a
// window. The start-up form keeps its own catalogue lists (`CatalogueLists`).

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/MessageService.h"

namespace qvl {

// One installed type folder.
struct typeFolderInf {
    QString TypeForm;
    QString CpuVer;
    QString CpuNo;
    QString CpuRevText;
    QString CpuRev;
    QString Folder;
};

// The catalogue lists; the main window and the start-up form each have one.
struct CatalogueLists {
    QStringList I_TypeForm, I_TypeBase, I_TypeNo, I_AreaNo;
    QStringList I_CpuForm, I_CpuNo, I_CpuRev;
    QStringList I_CapaForm, I_CapaNo, I_CapaArea;
    QList<typeFolderInf> TypeFolderList;
    // The last [Options] DF read ("\dat" by default).
    QString DataRootName = QStringLiteral("\\dat");
};

// The main window's hidden buffers used by the type data routines.
struct TMainData : CatalogueLists {
    QStringList FileBuffer1;
    QStringList CapPara;
    QStringList CapParaR;
    QStringList ListBuff;
    QStringList ParaNoList, ParaValueList;
    // CPU labels and numbers of every type looked at (not cleared by the CPU list).
    QStringList I_CpuForm_M, I_CpuNo_M;
    // [Options] DF as the catalogue scan read it last.
    QString DataFolderName = QStringLiteral("\\dat");
    // The capacity file while its rule lines are applied; empty otherwise.
    QStringList FileBuffer5;

    // Hidden check boxes of the drive checks.
    bool DrvChkAct = false; // "Drive (Sp) Check Active": check on the next table activation
    bool DrvChkd = false;   // "Drive (Sp) Checked"
    bool ParaTableAct = false; // "Parameter Table Active": the table window was activated last
    bool ComCancel = false; // "Upload/Download Cancel": the user cancelled at the type question
    bool TypeCheck = false; // the connected drive's type and area match the table
    bool FormCheck = false; // its capacity matches
    bool CPUCheck = false;  // its CPU version matches (never set)

    void reset() { *this = TMainData(); }
};

extern TMainData MainData;

// --- Catalogue of installed type folders -----------------------------------

// The type data root: AppDir + DF ("\dat"). Empty when DF would lead out of
// the program folder.
QString TypeDataRoot(const QString &dataRootName);

// The catalogue routines on any set of lists; the start-up form runs them on
// its own lists with its own DF, the main window's wrappers below on MainData.
//
// Scans the root for type folders and appends them to `lists` (I_TypeForm,
// I_TypeBase when asked, TypeFolderList), then sorts TypeFolderList by folder
// name, descending. A folder whose type.xml is missing or unreadable is
// skipped (and logged). False when the root does not exist.
bool TypeFolderScan(CatalogueLists &lists, const QString &dataRootName, bool withTypeBase);
// Folder name of a type form and CPU label in `lists`, or "0"; never rescans.
QString TypeFolderOf(const CatalogueLists &lists, const QString &typeForm, const QString &cpuVer);
// The CPU lists of one type form; also appended to MainData's I_CpuForm_M / I_CpuNo_M.
void CpuFormSetIn(CatalogueLists &lists, const QString &typeForm);

// How a capacity-list routine reports: the captions of its error boxes and
// what the capacity-file reader gives on a read error.
struct CapaListStyle {
    QString listCaption;     // other errors of the list routine
    QString readerCaption;   // read errors of the capacity-file reader
    QString readerErrorValue;
};
CapaListStyle mainCapaListStyle(); // "Ttype::I_CapaChk", "Ttype::OpenCapfile", "0"

// How the type and area number routine reports: the caption of read errors
// and of a missing value, the icon of parse errors (captioned with the box
// caption), where its boxes go, and whether it ends at the first type that
// fails (else that type gets "99"/"99" and the next one is read).
struct TypeNoSetStyle {
    QString caption;
    MsgIcon parseIcon = MsgIcon::Warning;
    Placement placement;
    bool stopAtFailure = false;
};
// Fills I_TypeNo and I_AreaNo of `lists` (appending), one entry for each
// I_TypeForm entry, from the first "Type" and "Area" entries of the type's
// first "Type" element ("99" where it has none); each type is looked up by
// its first CPU version (which leaves its CPU lists in `lists`). A missing
// type.xml fails silently. 1 when every type was read, else -1.
int TypeNoSetIn(CatalogueLists &lists, const QString &dataRootName, const TypeNoSetStyle &style);
// The start-up form's variant: clears the two lists first and ends at the
// first type that fails, its read errors and a missing value captioned
// `caption`, every box with the error icon at `placement`.
int StartupTypeNoSet(CatalogueLists &lists, const QString &dataRootName, const QString &caption,
                     const Placement &placement);

// A query failure that a caller reports itself.
struct XmlQueryError {
    enum Kind { None, Parse, Other } kind = None;
    QString text; // parse errors: path, blank line, reason
};

// The capacity list of (type form, CPU label): I_CapaForm, I_CapaNo and
// I_CapaArea of `lists`, always of the same length. 1 done, -1 when a
// capacity file has no capacity number or on an error.
int CapaChkIn(CatalogueLists &lists, const QString &dataRootName, const QString &typeForm,
              const QString &cpuVer, const CapaListStyle &style);
// Element text of "CapaDrive" (kind 1), "CapaInit" (2) or "CapaArea" (3) of
// the type's "Type" elements; empty when absent, "0" when type.xml is missing.
// Failures are returned in *error (empty result).
QString CapaParaNoIn(const CatalogueLists &lists, const QString &dataRootName, const QString &typeForm,
                     const QString &cpuVer, int kind, XmlQueryError *error);
// Value of a communication number in the head of a capacity file of the type
// (file name without the type form); "0" when the file or the number is absent.
QString OpenCapfileIn(const CatalogueLists &lists, const QString &dataRootName, const QString &typeForm,
                      const QString &cpuVer, const QString &fileName, const QString &comNo,
                      const CapaListStyle &style);

// Main window: clears its catalogue lists, reads DF and scans the root.
void I_TypeFormSet();
// Main window: reads DF and scans the root into MainData (appends).
void TypeFolderRead();
// Folder name of a type form and CPU label, or "0"; scans first when the
// catalogue is empty.
QString GetTypeFolder(const QString &typeForm, const QString &cpuVer);
bool FolderDescending(const typeFolderInf &a, const typeFolderInf &b);

// --- type.xml queries (results: 1 found, 0 not found, -1 missing or error) --

int GetXmlPara(const QString &property, const QString &typeForm, const QString &cpuVer,
               QString *value = nullptr, QString *text = nullptr);
int GetXmlCapaPara(const QString &property, const QString &typeForm, const QString &cpuVer,
                   const QString &capaForm, QString *value = nullptr, QString *text = nullptr);
int GetXmlCapaSub(const QString &property, const QString &typeForm, const QString &cpuVer,
                  const QString &key, QString *value);
// Appends the identification numbers to ParaNoList / ParaValueList; mode 1
// adds the capacity's drive values, mode 2 the capacity entries. 0 or -1.
int GetXmlTypePara(const QString &typeForm, const QString &cpuVer, const QString &capaForm, int mode);
// I_TypeNo and I_AreaNo: one entry for each I_TypeForm entry ("99" where the
// type's type.xml does not tell).
void I_TypeNoSet();
void I_CpuFormSet(const QString &typeForm);
int I_CapaChk(const QString &typeForm, const QString &cpuVer);
// As CapaParaNoIn on the main window's catalogue; without `error` a failure
// is shown in a box.
QString GetXmlCapaParaNo(const QString &typeForm, const QString &cpuVer, int kind,
                         XmlQueryError *error = nullptr);
QString OpenCapfile(const QString &typeForm, const QString &cpuVer, const QString &fileName,
                    const QString &comNo);

// --- Loaders ---------------------------------------------------------------

// Each sets App.StartupAbort on a failure the user could not mend.
void LoadInvTable();
QString TrimQuotes(const QString &text);
void LoadCapFile();
// False when a shipment reference could not be read (the message was shown):
// the caller goes back to the type selection.
bool InitUParaTable();

} // namespace qvl
