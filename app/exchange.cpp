/*
 * Holds the state of the one logger exchange; begin, beginEnding and finish each advance the
 * generation, so tickets taken earlier stop holding, while the other methods answer the window's
 * replies, ticks and clicks.
 */
#include "exchange.h"

Exchange::Ticket Exchange::begin(Kind kind, const QString &port)
{
    m_kind = kind;
    m_phase = Phase::Starting;
    m_port = port;
    m_lostTicks = 0;
    ++m_generation;
    return ticket();
}

Exchange::Ticket Exchange::beginEnding()
{
    m_phase = Phase::Ending;
    ++m_generation;
    return ticket();
}

void Exchange::finish()
{
    m_kind = Kind::None;
    m_phase = Phase::Idle;
    m_port.clear();
    m_lostTicks = 0;
    ++m_generation;
}

Exchange::Closing Exchange::closingReply(Kind kind)
{
    if (awaits(kind)) {
        beginEnding();
        return Closing::Ours;
    }
    // The same kind while starting or already ending gives Ignored; another kind, or none, gives
    // Stray.
    return m_kind == kind ? Closing::Ignored : Closing::Stray;
}

bool Exchange::busy(bool loggerAwaited) const
{
    if (m_portSteps > 0 || m_shut)
        return true;
    switch (m_phase) {
    case Phase::Idle:
        return false;
    case Phase::Starting:
    case Phase::Ending:
        return true;
    case Phase::Waiting:
        return loggerAwaited;
    }
    return false;
}

bool Exchange::linkLostTick(bool linkFailedWhileAwaited)
{
    // Counts only consecutive failing ticks; one good tick restarts it, so the fifth failing tick
    // in a row returns true.
    m_lostTicks = linkFailedWhileAwaited ? m_lostTicks + 1 : 0;
    return m_lostTicks >= LostLinkTicks;
}

bool Exchange::takeDeferredCheckInfo()
{
    // Read and cleared together, so only one caller acts on it.
    const bool deferred = m_checkInfoDeferred;
    m_checkInfoDeferred = false;
    return deferred;
}

bool Exchange::takeLossReported()
{
    const bool reported = m_lossReported;
    m_lossReported = false;
    return reported;
}
