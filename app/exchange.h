#ifndef EXCHANGE_H
#define EXCHANGE_H

#include <QString>

// The one exchange with the logger that runs: which it is, how far it has
// got, and on which port. The window's flows wait in pauses, boxes and
// dialog updates, whose event loops run replies, ticks, clicks and port
// changes in the middle of them; a step takes a ticket before such a wait
// and goes on after it only while the ticket holds. The generation behind
// the tickets moves on whenever an exchange begins, begins to end, or ends.
// No widgets: the window tells it what happened and asks it what to do.
class Exchange
{
public:
    enum class Kind { None, CheckInfo, Download, Erase, Upload };
    enum class Phase {
        Idle,     // none runs
        Starting, // in its own steps, before its next command goes out
        Waiting,  // for the logger's replies
        Ending,   // in its ending's boxes and pauses
    };

    // The window's tick, and what it counts in ticks.
    static constexpr int TickMs = 200;
    // No recognised reply for this many ticks (about ten seconds) is the
    // time-out; the time-out counter's maximum.
    static constexpr int TimeOutTicks = 50;
    // The erase dialog's maximum: it resets itself on reaching it, before
    // it can pass StrayEraseLimit, so an erase never times out.
    static constexpr int EraseDialogMaximum = 19;
    // A dialog that the tick advances past this belongs to an upload or a
    // download that a stray "#StartErase" interrupted: that exchange counts
    // towards its time-out again.
    static constexpr int StrayEraseLimit = 20;
    // Ticks between a failed link seen mid-exchange and the exchange's end:
    // the port's removal, which udev reports 200 ms after the device's last
    // event, normally comes first.
    static constexpr int LostLinkTicks = 5;

    struct Ticket
    {
        unsigned long long generation = 0;
        bool inExchange = false; // taken while an exchange ran
    };

    Kind kind() const { return m_kind; }
    Phase phase() const { return m_phase; }
    bool running() const { return m_kind != Kind::None; }
    // Whether an exchange of `kind` waits for the logger now: its replies
    // count only then, and one that comes after its end, or while it is in
    // its own steps, starts nothing.
    bool awaits(Kind kind) const { return m_kind == kind && m_phase == Phase::Waiting; }
    // The port the exchange began on: the port in use.
    const QString &port() const { return m_port; }

    // The state now, for a step about to wait.
    Ticket ticket() const { return {m_generation, running()}; }
    // Whether the step that took `t` may go on: the exchange it was taken
    // in has not moved on since. A ticket taken while none ran always holds.
    bool holds(const Ticket &t) const { return !t.inExchange || t.generation == m_generation; }

    // Begins `kind` on `port`; none may be running.
    Ticket begin(Kind kind, const QString &port);
    // Back in its own steps (the download's change of speed).
    void resume() { m_phase = Phase::Starting; }
    // Its next command goes out: from now on it waits for the logger.
    void wait() { m_phase = Phase::Waiting; }
    // Its ending begins: what its earlier steps still have to do stops at
    // their next check.
    Ticket beginEnding();
    // None runs any more.
    void finish();

    // What to make of a reply that ends an exchange of `kind`.
    enum class Closing {
        Ours,    // that exchange waited for it: its ending has begun
        Ignored, // that exchange runs but waits for nothing yet, or ends already
        Stray,   // no exchange of that kind runs
    };
    Closing closingReply(Kind kind);

    // Open's and Stop's own steps when no exchange runs: they reopen and
    // close the port, so no exchange may begin in their pauses.
    void beginPortSteps() { ++m_portSteps; }
    void endPortSteps() { --m_portSteps; }

    // The window has closed: nothing begins any more.
    void shutDown() { m_shut = true; }

    // A click, or a refill's Check Info, has to wait: the exchange is in
    // its own steps, or waits for a logger that can still answer; or
    // Open or Stop is in its steps; or the window has closed.
    bool busy(bool loggerAwaited) const;

    // Called on every tick; true on the tick that must end the exchange
    // because its link has failed while the logger was awaited.
    bool linkLostTick(bool linkFailedWhileAwaited);

    // A refill of the port list came while an exchange was busy: its Check
    // Info runs once that exchange has ended. Taken by the one that runs.
    void deferCheckInfo() { m_checkInfoDeferred = true; }
    bool checkInfoDeferred() const { return m_checkInfoDeferred; }
    bool takeDeferredCheckInfo();

    // The window has told the user that the exchange's logger is lost; a
    // refill that then finds no port has nothing to add.
    void lossReported() { m_lossReported = true; }
    bool takeLossReported();

private:
    Kind m_kind = Kind::None;
    Phase m_phase = Phase::Idle;
    QString m_port;
    unsigned long long m_generation = 0;
    int m_lostTicks = 0;
    int m_portSteps = 0;
    bool m_shut = false;
    bool m_checkInfoDeferred = false;
    bool m_lossReported = false;
};

#endif
