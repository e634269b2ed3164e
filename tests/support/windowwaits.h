#ifndef WINDOWWAITS_H
#define WINDOWWAITS_H

// Waits of the window tests that end on a state, never on a clock: the
// limit only stops a hang, far beyond what the slowest build needs.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace windowwaits {

const int hangMs = 60000;

// Runs events until `done` holds.
inline bool waitFor(const std::function<bool()> &done, int timeoutMs = hangMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Counts the window's timer ticks, each of which runs its time-out count.
class TickCounter : public QObject
{
public:
    explicit TickCounter(QObject *window) : window(window) { window->installEventFilter(this); }
    ~TickCounter() override
    {
        if (window)
            window->removeEventFilter(this);
    }
    int ticks = 0;

    // Runs events until the window has ticked `n` more times: whatever
    // was pending has been handled, however slow the machine.
    bool waitForTicks(int n)
    {
        const int until = ticks + n;
        return waitFor([&] { return ticks >= until; });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == window && event->type() == QEvent::Timer)
            ++ticks;
        return false;
    }

private:
    QPointer<QObject> window; // a test may end the window first
};

// Runs `action` once, at the first pass of any event loop (the nested
// loops of the window's pauses and boxes included) at which `when` holds.
class WhenThen : public QObject
{
public:
    WhenThen(std::function<bool()> when, std::function<void()> action)
        : when(std::move(when)), action(std::move(action))
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            if (done || !this->when())
                return;
            done = true;
            timer.stop();
            this->action();
        });
        timer.start(0);
    }
    bool done = false;

private:
    std::function<bool()> when;
    std::function<void()> action;
    QTimer timer;
};

} // namespace windowwaits

#endif
