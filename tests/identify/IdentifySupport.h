#pragma once
// A program folder with the shipped sample types, one of them loaded as the
// current drive type (as the start-up leaves it), and the simulated drive
// of a sample type on a pseudo-terminal, reached as COM1.

#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

#include "DriveProfile.h"
#include "SimulatedDrive.h"
#include "identify/AulTimeUnit.h"
#include "identify/DriveIdentity.h"
#include "support/ProgramFolder.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}
QT_END_NAMESPACE

namespace qvl::test {

// The identity the start-up gives a sample type.
struct SampleType {
    const char *folder;   // under dat/
    const char *typeForm;
    const char *cpuVer;
    const char *capaForm;
    const char *typeNo;
    const char *areaNo;
    const char *cpuNo;
    const char *capaNo;
    const char *capaArea;
};
extern const SampleType KX120_V101;
extern const SampleType KX120_V100;
extern const SampleType KX90A_V200;

// A dialog answered by a script; each question is recorded.
class ScriptedAulDialog final : public AulTimeUnitDialog {
public:
    AulTimeUnitAnswer ask(const AulTimeUnitQuestion &question) override;
    // Choices for the next questions in order (Cancel when used up). Choice
    // 1 changes the drive as the dialog's button does.
    QList<int> choices;
    QList<AulTimeUnitQuestion> asked;
};

class SampleFixture : public ::testing::Test {
protected:
    SampleFixture();
    ~SampleFixture() override;

    // Loads a sample type with one capacity as the current drive type, the
    // multi-rating and time unit at their shipment value 1.
    void loadType(const SampleType &type, const QString &capaForm = QString());
    // Starts the simulated drive of a sample type (in the program folder's
    // dat/) answering as `profile` says, maps COM1 to it and runs the link
    // check.
    void startDrive(const SampleType &type, const drivesim::IdentityProfile &profile, bool linkCheck = true);

    QString value(const QString &comNo) const;
    QString paraDat(const QString &comNo, int column) const;
    // Requests the drive logged, as "R 0311" / "W 0311=2" / "P 0311=2".
    QStringList driveLog() const;
    void clearDriveLog();
    quint32 driveValue(const char *comNo) const;
    void setDriveValue(const char *comNo, quint32 value);
    static quint16 address(const char *comNo);

    bool transfersEnabled() const;
    bool driveToolsEnabled() const;

    ProgramFolder folder;
    drivesim::TypeTable table;
    std::unique_ptr<drivesim::SimulatedDrive> drive;
    ScriptedAulDialog dialog;
    int optionsShown = 0;
    int tableFilled = 0;
};

} // namespace qvl::test
