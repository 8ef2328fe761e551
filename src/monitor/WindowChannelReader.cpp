#include "monitor/WindowChannelReader.h"

#include <QCheckBox>
#include <QLabel>
#include <algorithm>

#include "comm/Link.h"
#include "model/Datas.h"
#include "monitor/MonitorFile.h"
#include "monitor/MonitorRun.h"
#include "monitor/MonitorValues.h"
#include "monitor/QVL_Mon.h"
#include "platform/MessageService.h"
#include "state/AppState.h"
#include "state/QVL_EnvOp.h"

namespace qvl {

WindowChannelReader::WindowChannelReader(TMonitoring &m, bool unselectedAsZero)
    : m_m(m), m_unselectedAsZero(unselectedAsZero), m_zeroOnError(QVLOption.CheckBox1.Checked())
{
}

void WindowChannelReader::read(ChannelSample *s, bool countErrors)
{
    bool failed = false;
    // Nothing of this sample is fresh until it is read (a reply that is no
    // number leaves the later channels unread).
    std::fill(std::begin(s->fresh), std::end(s->fresh), false);
    std::fill(std::begin(s->unread), std::end(s->unread), false);
    std::fill(std::begin(m_standsAtZero), std::end(m_standsAtZero), false);
    for (int i = 0; i < 10; ++i) {
        if (!m_m.AryCheckBox[i]->isChecked()) {
            if (m_unselectedAsZero)
                s->value[i] = 0;
            continue;
        }
        const QString t = m_m.ReadMonitorItem(i);
        if (Link.CommError) {
            failed = true;
            m_standsAtZero[i] = m_zeroOnError || !m_hasValue[i];
            s->value[i] = FailedReadValue(m_zeroOnError, m_hasValue[i], s->value[i]);
            s->unread[i] = true;
            m_hasValue[i] = true;
            m_m.ShowValue(i, notReadText());
            continue;
        }
        double v = 0;
        if (!SampleTableValue(t, m_m.MonSelect[i], m_m.BitLevel, &v)) {
            if (!m_conversionReported) {
                m_conversionReported = true;
                showMessage(Model.InvalidInputMessage, Model.MsgBoxCaption, MsgIcon::Warning, MsgButtons::Ok,
                            TMonitoring::boxPlacement());
            }
            // If channel 3 gives the bad reply, channels 0 to 2 keep their results and the
            // selected ones among 3 to 9 become unread.
            for (int j = i; j < 10; ++j)
                s->unread[j] = m_m.AryCheckBox[j]->isChecked();
            break;
        }
        s->value[i] = v;
        s->fresh[i] = true;
        m_hasValue[i] = true;
        m_m.ShowValue(i, m_m.FormatMonitorValue(m_m.MonSelect[i].ParaIndex, m_m.ConvertMonitorUnit(i, v)));
    }
    if (m_m.AlarmChk || m_m.TripChk) {
        // The alarm word and trip code count their own failures; here a
        // sample counts once.
        const int before = m_m.m_errors;
        if (m_m.AlarmChk)
            m_m.ShowAlarmWord();
        if (m_m.TripChk)
            m_m.ShowTripCode();
        if (m_m.m_errors != before) {
            // With 4 errors before and both reads failing, the count goes from 6 back to 4, and
            // the increment below makes it 5.
            m_m.m_errors = before;
            if (countErrors) {
                failed = true;
            } else {
                m_m.Label_Err->setVisible(before > 0);
                m_m.Label_ErrNo->setVisible(before > 0);
                m_m.SetChartLabel(m_m.Label_ErrNo, QString::number(before));
            }
        }
    }
    // A reply that is no number does not set `failed`, so by itself it adds no error.
    if (failed && countErrors)
        m_m.showError(++m_m.m_errors);
}

double plottedY(const TMonitoring &m, int i, double v)
{
    // The offset is added after scaling: a converted value of 20 with multiplier 2 and offset 5
    // gives 45.
    return m.ConvertMonitorUnit(i, v) * m.MonMulti[i] + m.MonOffset[i];
}

QString sampleCellText(const ChannelSample &s, int i)
{
    return s.unread[i] ? notReadText() : GeneralNumberText(s.value[i]);
}

} // namespace qvl
