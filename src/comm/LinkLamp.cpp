/*
 * Switches the picture and signals only when it really changes. Starting a transaction restarts
 * the one-shot timer, so closely spaced transactions keep the busy picture; a failure stops the
 * timer, as a pending time-out would replace the error with idle.
 */
#include "comm/LinkLamp.h"

#include "platform/ResetForTests.h"

namespace qvl {

LinkLamp &LinkLamp::instance()
{
    static LinkLamp lamp;
    return lamp;
}
static const ResetForTests lampReset([] { LinkLamp::instance().reset(); }, ResetPhase::Link);

LinkLamp::LinkLamp()
{
    Timer1.setSingleShot(true);
    Timer1.setInterval(300);
    connect(&Timer1, &QTimer::timeout, this, &LinkLamp::Timer1Timer);
}

void LinkLamp::setImage(int image)
{
    if (m_image == image)
        return;
    m_image = image;
    Q_EMIT imageChanged(image);
}

void LinkLamp::Timer1Timer()
{
    setImage(Idle);
    Timer1.stop();
}

void LinkLamp::transactionStarted()
{
    setImage(Busy);
    Timer1.stop();
    Timer1.start();
}

void LinkLamp::failed()
{
    setImage(Error);
    Timer1.stop();
}

void LinkLamp::reset()
{
    Timer1.stop();
    setImage(Idle);
}

} // namespace qvl
