#pragma once
// Who the simulated drive says it is and how it takes a new setting: the
// capacity it answers as (the values of one capacity file of its type),
// deliberate mismatches of its identification numbers, and the numbers
// through which its multi-rating and time unit are changed.

#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

#include "TypeTable.h"

namespace drivesim {

class DriveEngine;
class SimulatedDrive;

struct IdentityProfile {
    // Capacity form ("-0.4"): the drive holds the values of the capacity
    // file "<type form><capacity>.cap" (its lines before the first empty
    // line). Empty: the table's shipment values.
    QString capacity;
    // The area number (type.xml "Area") answers one more than the type's.
    bool wrongArea = false;
    // The CPU number (type.xml "CPU") answers 1000 more than the type's.
    bool wrongCpu = false;
    // The capacity number (type.xml "CapaDrive") answers 999.
    bool unknownCapacity = false;

    static constexpr quint32 kUnknownCapacity = 999;
};

// The (address, value) pairs that make a drive of `table` answer as the
// profile says. False with the reason (no such capacity file, a number the
// type does not name).
bool identityValues(const TypeTable &table, const IdentityProfile &profile,
                    QList<QPair<quint16, quint32>> *values, QString *error);
bool applyIdentity(DriveEngine &engine, const TypeTable &table, const IdentityProfile &profile, QString *error);
bool applyIdentity(SimulatedDrive &drive, const TypeTable &table, const IdentityProfile &profile, QString *error);

// The numbers written to change the multi-rating and the time unit
// (type.xml "AULset" and "TimeUnitset"), those the type names.
QList<quint16> settingNumbers(const TypeTable &table);


// What the drive tells of itself besides its identity: its past trips (the
// numbers type.xml names "PastTrip0", "PastTrip1", ... in that order, the
// latest first), the four parts of its serial number ("Serial1".."Serial4"),
// its sub-CPU version (FE73) and its cumulative operation time (FE14, in
// hundreds of hours). The defaults are plausible values for any type.
struct InformationProfile {
    QList<quint32> pastTrips = {16, 13, 1, 0};
    QList<quint32> serialParts = {0x00AB, 0x1234, 0x0C0F, 0x2026};
    // Below 0: the table's shipment value, or the type's CPU number when
    // that is 0.
    qint64 subCpuVersion = -1;
    quint32 operationHundredHours = 37;
};

// The (address, value) pairs of the profile for the numbers the type has;
// a past trip or serial part the type does not name is left out.
QList<QPair<quint16, quint32>> informationValues(const TypeTable &table, const InformationProfile &profile);
void applyInformation(DriveEngine &engine, const TypeTable &table, const InformationProfile &profile);
void applyInformation(SimulatedDrive &drive, const TypeTable &table, const InformationProfile &profile);

// "16,13,1,0" in `base` (10 or 16), 0 to 65535 each. False with the reason.
bool parseNumberList(const QString &text, int base, QList<quint32> *values, QString *error);

} // namespace drivesim
