#ifndef EXCHANGETEST_H
#define EXCHANGETEST_H

// Helpers of the tests that run exchanges through the real window against
// the simulated logger.

#include "qasyncserial.h"
#include "simlogger.h"
#include "waituntil.h"

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <vector>

namespace exchangetest {

// What the logger received from `from` on, one entry per command:
// "#ver@4800".
inline QStringList commandsOf(const std::vector<SimLogger::Received> &received, size_t from = 0)
{
    QStringList out;
    for (size_t i = from; i < received.size(); ++i)
        out << QString::fromStdString(received[i].bytes).trimmed() + "@" + QString::number(received[i].speed);
    return out;
}

// A mouse click through the window system, as a user's: a modal box or
// dialog keeps it from the window.
inline void click(QWidget *button)
{
    QWidget *window = button->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      button->mapTo(window, button->rect().center()));
}

inline bool boxShown()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox *>(w) && w->isVisible())
            return true;
    return false;
}

// Tells when the link has raised a line, on its own thread: the line then
// waits in the window thread's queue for the next event loop to run, which
// is how a test puts a reply inside the next pause the window makes.
class RaisedLines
{
public:
    explicit RaisedLines(QAsyncSerial &link)
    {
        QObject::connect(&link, &QAsyncSerial::lineReceived, &receiver, [this](const QString &) { ++count; },
                         Qt::DirectConnection);
    }
    int raised() const { return count; }
    // Waits, taking no events, until `total` lines were raised in all.
    bool waitUntilRaised(int total)
    {
        return waitUntil([&] { return count >= total; });
    }

private:
    std::atomic<int> count{0};
    QObject receiver; // goes first, and the connection with it
};

} // namespace exchangetest

#endif
