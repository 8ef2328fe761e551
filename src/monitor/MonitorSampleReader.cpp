/*
 * Turns the replies of the monitor items into one sample at a time for a sampling run.
 * SampleReader::read walks the ten channels, then the alarm word and the trip code, sending texts
 * to the run's view and values with their fresh and unread marks to the caller's ChannelSample.
 * The same sample object should come back on the next call, since a failed read can fall back on
 * the value still in it. Late answers latch in linkHolds, after which nothing more is read.
 */
#include "monitor/MonitorSampleReader.h"

#include <algorithm>

#include "comm/CommState.h"
#include "comm/Link.h"
#include "model/CellNumbers.h"
#include "model/Datas.h"
#include "monitor/MonitorFile.h"
#include "monitor/MonitorRun.h"
#include "platform/MessageService.h"
#include "state/AppState.h"

namespace qvl {

double RunChannels::converted(int i, double v) const
{
    return ConvertMonitorValue(v, freeUnit, freeFactor, unitChange[i], unit[i], currentBase, voltageBase);
}

double RunChannels::plotted(int i, double v) const
{
    // The offset is added after the scaling and is not scaled itself: a converted value of 2.5
    // with multiplier 10 and offset -5 plots at 20.
    return converted(i, v) * multiplier[i] + offset[i];
}

QString RunChannels::shown(int i, double v) const
{
    const int k = items[i].ParaIndex;
    const QString mul = Model.Parameters ? Model.Parameters->ParaDat.Cells(PD::Mul, k + 1) : QString();
    return FormatMonitorValue(mul, converted(i, v));
}

bool ReadAlarmWord(const MonitorSelect &item, const QStringList &bitNames, QString *text)
{
    QString t;
    if (!ReadMonitorItemText(item, &t))
        return false;
    int word = 0;
    parseCellInt(t, &word);
    *text = AlarmWordText(word, bitNames);
    return true;
}

bool ReadTripCode(const MonitorSelect &item, const QStringList &codes, const QStringList &names,
                  const QString &unknownMessage, QString *text, bool *tripped)
{
    // The outputs are written after a successful read, so on false the caller's text and flag stay
    // as they were.
    QString t;
    if (!ReadMonitorItemText(item, &t))
        return false;
    int code = 0;
    parseCellInt(t, &code);
    *tripped = code > 0;
    *text = TripCodeText(t, codes, names, unknownMessage);
    return true;
}

SampleReader::SampleReader(const RunChannels &channels, MonitorRunView &view, bool unselectedAsZero)
    : m_c(channels), m_view(view), m_unselectedAsZero(unselectedAsZero)
{
}

bool SampleReader::linkHolds()
{
    // Once m_late is set the link is not asked again, so later calls return false without telling
    // the view a second time.
    if (!m_late && m_link.answersLate()) {
        m_late = true;
        m_view.answersLate(m_link.answersLateText());
    }
    return !m_late;
}

void SampleReader::read(ChannelSample *s, bool countErrors)
{
    bool failed = false;
    // Nothing of this sample is fresh until it is read (a reply that is no
    // number leaves the later channels unread).
    std::fill(std::begin(s->fresh), std::end(s->fresh), false);
    std::fill(std::begin(s->unread), std::end(s->unread), false);
    std::fill(std::begin(m_standsAtZero), std::end(m_standsAtZero), false);
    for (int i = 0; i < 10; ++i) {
        if (!m_c.selected[i]) {
            if (m_unselectedAsZero)
                s->value[i] = 0;
            continue;
        }
        if (!linkHolds()) {
            // Nothing more is read: the rest of the sample is not read, and
            // its value boxes say so.
            for (int j = i; j < 10; ++j) {
                s->unread[j] = m_c.selected[j];
                if (m_c.selected[j])
                    m_view.showValue(j, notReadText());
            }
            break;
        }
        QString t;
        if (!ReadMonitorItemText(m_c.items[i], &t)) {
            failed = true;
            // m_hasValue must be consulted before it is set below. With zeroOnError off, a failure
            // on the channel's first read stands at zero; a failure after a value of 7 does not,
            // and hands that 7 to FailedReadValue.
            m_standsAtZero[i] = m_c.zeroOnError || !m_hasValue[i];
            s->value[i] = FailedReadValue(m_c.zeroOnError, m_hasValue[i], s->value[i]);
            s->unread[i] = true;
            m_hasValue[i] = true;
            m_view.showValue(i, notReadText());
            continue;
        }
        double v = 0;
        if (!SampleTableValue(t, m_c.items[i], m_c.bitLevel, &v)) {
            if (!m_conversionReported) {
                m_conversionReported = true;
                showMessage(Model.InvalidInputMessage, Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::Ok,
                            Placement::mainWindow());
            }
            // Marking starts at i itself: if channel index 3 gives no number, the selected ones of
            // 3 to 9 are unread, while 0 to 2 keep their result.
            for (int j = i; j < 10; ++j)
                s->unread[j] = m_c.selected[j];
            break;
        }
        s->value[i] = v;
        s->fresh[i] = true;
        m_hasValue[i] = true;
        m_view.showValue(i, m_c.shown(i, v));
    }
    // The alarm word and the trip code keep their display when their read
    // fails; the sample then counts once, as for a channel.
    QString text;
    if (m_c.alarmWord && linkHolds()) {
        if (ReadAlarmWord(m_c.items[10], m_c.alarmBitNames, &text))
            m_view.showAlarm(text);
        else
            failed = true;
    }
    if (m_c.tripCode && linkHolds()) {
        bool tripped = false;
        if (ReadTripCode(m_c.items[11], m_c.tripCodes, m_c.tripNames, m_c.unknownTrip, &text, &tripped))
            m_view.showTrip(text, tripped);
        else
            failed = true;
    }
    // One count per sample, however many reads failed: two failed channels and a failed alarm word
    // raise m_errors by 1. A reply that is no number does not set `failed`.
    if (failed && countErrors)
        m_view.showErrors(++m_errors);
    // Checks once more after the last read, so that answersLate() is up to date when the caller
    // asks before its next sample.
    linkHolds();
}

QString sampleCellText(const ChannelSample &s, int i)
{
    return s.unread[i] ? notReadText() : GeneralNumberText(s.value[i]);
}

} // namespace qvl
