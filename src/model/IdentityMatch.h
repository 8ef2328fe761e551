#pragma once
// Identification from values: which catalogue type, CPU version and capacity
// a set of identification values belongs to, judged against the type.xml
// entries of every installed type; and what the drive checks make of what
// was found. The values come from the caller: a parameter file's lists or
// a reader that asks the connected drive.

#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

#include "model/Datas.h"
#include "model/TypeData.h"
#include "platform/MessageService.h"

namespace qvl {

// How an identification value was come by: the read-error byte of
// `typeXmlInf` and `XmlValueMatch`.
enum IdReadError : quint8 {
    IdReadOk = 0,
    // The drive did not answer: there is no value, only "ERR" matches.
    IdReadFailed = 1,
    // A parameter file does not record the number (a writer-unit file holds
    // only a few): "ERR" matches, and so does an expected 0.
    IdNotInFile = 2,
};

// One cached identification read of a run.
struct typeXmlInf {
    QString ComNo;
    qint16 Value = 0;
    quint8 ReadFailed = IdReadOk;
};

// Where the identification values come from.
enum IdSource { IdFromDrive = 0, IdFromFile = 1 };

// 1 when `value` satisfies the expected-value text of a type.xml entry:
// "ERR" (any case) for a value that could not be had; a range "low-high"
// (bounds of 0 or more compare the value as unsigned 16 bits); a list
// "a,b,c" (pieces that are no whole number are skipped); a single number.
// A text holding both "," and "-" matches nothing.
int XmlValueMatch(const QString &expected, qint16 value, quint8 readError);

// Reads one identification number from the drive; false when the read
// failed, with *why (when given) saying how, in words ("no answer").
using IdDriveReader = std::function<bool(const QString &comNo, qint16 *value, QString *why)>;

// One identification run on a set of catalogue lists.
struct IdentifyRun {
    CatalogueLists &lists;
    QString dataRootName;
    // IdFromDrive asks `read` for each number; IdFromFile takes the values
    // from MainData's ParaNoList / ParaValueList.
    int source = IdFromDrive;
    IdDriveReader read;
    // The start-up form's run: indexes set to 0 first, every capacity match
    // counted, a warning when not exactly one capacity matches (or, when a
    // capacity read failed, the link failure naming that read), parse errors
    // shown as they are.
    bool startupForm = false;
    // Caption of the error boxes.
    QString routine;
    CapaListStyle capaStyle;
    Placement placement = Placement::mainWindow();
};

// The start-up form's box about identification reads that failed: the
// link failed, not the drive; each line names a number and how its read
// failed ("FB05: no answer").
void IdentificationLinkFailureBox(const QStringList &failedReads, const Placement &placement);

// Runs the identification. Each identification number is asked for once;
// a capacity number is asked for again. Result 1 found (type and CPU index
// set; the capacity index set when the capacity is found), 0 not found (the
// type index is set when some pair's type and area matched), -1 a type.xml
// missing or an error (shown, except for a missing file). Indexes are
// written only where something was found.
int IdentifyInCatalogue(const IdentifyRun &run, int *typeIdx, int *capaIdx, int *cpuIdx);

// The capacities of `lists` whose number (I_CapaNo) is `capaValue` and, with
// `areaValue`, whose area (I_CapaArea) is that value: the first of them
// (-1 for none) and how many there are (counting stops at the first with
// `stopAtFirst`).
struct CapacityMatch {
    int first = -1;
    int count = 0;
};
CapacityMatch MatchCapacity(const CatalogueLists &lists, qint16 capaValue, std::optional<qint16> areaValue,
                            bool stopAtFirst);

// What an identification found, by the items of the catalogue lists at the
// found indexes: forms and numbers. After a run that failed (-1) nothing is
// found and the numbers are empty; otherwise a number not found is "-1"
// and a capacity area not found is empty.
struct IdentifiedDrive {
    bool TypeFound = false;
    bool CpuFound = false;
    bool CapaFound = false;
    QString TypeForm, CpuForm, CapaForm;
    QString TypeNo, AreaNo, CpuNo, CapaNo, CapaArea;
};
IdentifiedDrive IdentifiedIn(const CatalogueLists &lists, int result, int typeIdx, int capaIdx, int cpuIdx);

// "<type><capacity> (<CPU>)" as the check's box names the drive, "Err." for
// whatever was not found.
QString IdentityText(const IdentifiedDrive &found);

// The check before a transfer on what was found, against `inv`: the message
// numbers of the reasons in box order (76 no type, 74 another type or area,
// 107 no CPU, 106 another CPU version, 77 no capacity, 75 another capacity
// or area); TypeCheck when type and area match, FormCheck when the capacity
// does; CpuDiffers when `checkCpuVersion` and the CPU number differs.
struct DriveCheckVerdict {
    QList<int> reasons;
    bool TypeCheck = false;
    bool FormCheck = false;
    bool CpuDiffers = false;
};
DriveCheckVerdict CompareIdentity(const inverter &inv, const IdentifiedDrive &found, bool checkCpuVersion);

// True when the drive found is of another type form than `inv`, or (with
// `checkCpuVersion`) has another CPU version label; nothing found counts as
// another type.
bool TypeChanged(const inverter &inv, const IdentifiedDrive &found, bool checkCpuVersion);

// CHECK_CPU_VER of the current type is "1" (empty or absent counts as "0").
bool CheckCpuVersion();

} // namespace qvl
