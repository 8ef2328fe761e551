#pragma once
// How every run of the monitoring window reads the selected channels of one
// sample: the normal run, the level-trigger run and the continuous run share
// it, so that a failed read and a reply that is no number come out the same
// in each. The channels are taken as they stand at Start; what a sample
// shows goes to the run's view.

#include <QString>
#include <QStringList>

#include "comm/LinkCheck.h"
#include "monitor/MonitorRunView.h"
#include "monitor/MonitorValues.h"
#include "monitor/RunSampleSource.h"

namespace qvl {

// The channels of a run, taken at Start.
struct RunChannels {
    // The channel's select box is checked (a row hidden for the alarm word
    // or the trip code counts too: it is still read).
    bool selected[10] = {};
    // CH1 to CH10, then the alarm word and the trip code.
    MonitorSelect items[12];
    float multiplier[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    qint16 offset[10] = {};
    // The unit of the value boxes and the chart: the free unit's factor for
    // every channel, else a channel's unit change to "(A)" or "(V)".
    bool freeUnit = false;
    double freeFactor = 0;
    bool unitChange[10] = {};
    QString unit[10];
    double currentBase = 0, voltageBase = 0;
    // The chart level of a bit item whose bit is 1.
    int bitLevel = 0;
    // A failed read stands for 0 (the option), else for the channel's value
    // before it.
    bool zeroOnError = false;
    // The alarm word and the trip code are read after the channels.
    bool alarmWord = false, tripCode = false;
    QStringList alarmBitNames, tripCodes, tripNames;
    // The name of a trip code the list lacks (message 127).
    QString unknownTrip;

    // A value of channel i in the unit it shows.
    double converted(int i, double v) const;
    // Its point on the chart: converted, times the multiplier, plus the offset.
    double plotted(int i, double v) const;
    // Its value box text, with the item's decimals.
    QString shown(int i, double v) const;
};

// The alarm word read and named; false when the read failed (the display
// then keeps what it showed).
bool ReadAlarmWord(const MonitorSelect &item, const QStringList &bitNames, QString *text);
// The trip code read and named; `tripped` for a code above 0. False when
// the read failed.
bool ReadTripCode(const MonitorSelect &item, const QStringList &codes, const QStringList &names,
                  const QString &unknownMessage, QString *text, bool *tripped);

// Reads the selected channels of one sample: a failed read shows the error
// text and stands for 0 (zero-on-error option, or no value yet in this run)
// or the channel's previous value on the chart, marked as not read; a reply
// that is no number is reported once a run and leaves that channel and the
// later ones as they were, not read. One reader serves one run: it watches
// the link for answers that keep coming after the time-out.
class SampleReader {
public:
    // `unselectedAsZero`: a channel that is not selected reads 0.
    SampleReader(const RunChannels &channels, MonitorRunView &view, bool unselectedAsZero);

    // `countErrors`: a sample with a failed read counts in the error label.
    void read(ChannelSample *s, bool countErrors);

    // True when the last read of channel i failed on the link and its
    // stand-in is 0: the normal run draws that point at 0 itself, not at the
    // channel's 0 line.
    bool standsAtZero(int i) const { return m_standsAtZero[i]; }

    // The drive keeps answering after the time-out (the run's watch of the
    // link): the reads stopped, what they did not reach of the sample is
    // marked as not read, and the run is to stop.
    bool answersLate() const { return m_late; }

private:
    // After a read: false once the drive keeps answering late; the view is
    // told once.
    bool linkHolds();

    LinkLossWatch m_link;
    bool m_late = false;
    const RunChannels &m_c;
    MonitorRunView &m_view;
    bool m_unselectedAsZero;
    bool m_conversionReported = false;
    bool m_hasValue[10] = {};
    bool m_standsAtZero[10] = {};
    int m_errors = 0;
};

// The sample table's cell of channel i: its value, or the error text for a
// sample that was not read.
QString sampleCellText(const ChannelSample &s, int i);

} // namespace qvl
