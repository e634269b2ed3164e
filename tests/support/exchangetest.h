#ifndef EXCHANGETEST_H
#define EXCHANGETEST_H

// Helpers of the tests that run exchanges through the real window against
// the simulated logger.

#include "firmwarefiles.h"
#include "mainwindowprobe.h"
#include "modalwatcher.h"
#include "nmeagen.h"
#include "qasyncserial.h"
#include "simlogger.h"
#include "waituntil.h"
#include "windowwaits.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <memory>
#include <vector>

namespace exchangetest {

// The boxes' texts, as the window shows them (the English source texts).
inline const QString savedText = QStringLiteral("Data save finished!");
inline const QString noDataText = QStringLiteral(" No Data Download! ");
inline const QString saveFailedText = QStringLiteral(" Save file failed ! please check file permissions .");
inline const QString erasedText = QStringLiteral("Erase memory completed!");
inline const QString uploadedText = QStringLiteral("Firmware updating finished!");
inline const QString failedText = QStringLiteral("Upgrade Failed.");
inline const QString timeOutText = QStringLiteral("Connect Device Time Out failed!");
inline const QString cableText = QStringLiteral("Please check the usb cable.");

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

// The bridge port a simulated logger stands behind.
inline QextPortInfo portOf(const SimLogger &sim)
{
    QextPortInfo info;
    info.portName = QString::fromStdString(sim.portPath());
    info.vendorID = 0x10c4;
    return info;
}

// The window, shown, once its start-up Check Info has been answered; null
// if it never is.
inline std::unique_ptr<MainWindow> startedWindow()
{
    auto w = std::make_unique<MainWindow>();
    w->show();
    MainWindowProbe p(*w);
    if (!windowwaits::waitFor([&] { return p.status() == "complete" && p.totalKB() > 0; }))
        return nullptr;
    return w;
}

inline bool boxShown()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox *>(w) && w->isVisible())
            return true;
    return false;
}

// What an exchange works on: two days of logged data, a data folder to
// download them into and a firmware file.
struct Material
{
    Material(uint64_t seed, int firmwareLines) : firmware(firmwarefiles::lines(firmwareLines))
    {
        nmeagen::Options o;
        o.seed = seed;
        o.days = 2;
        o.fixesPerDay = 40;
        log = nmeagen::generate(o);
        dataFolder = files.filePath("data");
        QDir().mkpath(dataFolder);
        firmwarePath = firmwarefiles::write(files, "firmware.hex", firmware);
    }
    bool valid() const { return files.isValid() && QFileInfo(dataFolder).isDir() && !firmwarePath.isEmpty(); }

    // A logger that holds these data lines and takes this firmware.
    SimLogger::Config loggerConfig() const
    {
        SimLogger::Config c;
        c.dataLines = log.lines;
        c.firmwareLineCount = size_t(firmware.size());
        return c;
    }

    // The window set to work on it: the firmware panel unfolded, as its
    // tick box does it, and both paths filled in.
    void setUp(const MainWindowProbe &p) const
    {
        p.ui()->groupBox_5->setChecked(true);
        emit p.ui()->groupBox_5->clicked(true);
        p.ui()->lineEdit_Gps_Data_path->setEditText(dataFolder);
        p.ui()->lineEdit_firmware_upgrade_path->setText(firmwarePath);
    }

    QStringList dayFiles() const { return QDir(dataFolder).entryList(QDir::Files); }
    // Empty when the data folder holds the log's day files, each whole;
    // otherwise the first that is not.
    QString missingDayFile() const
    {
        for (const nmeagen::DayFile &f : log.files) {
            QFile file(QDir(dataFolder).filePath(QString::fromStdString(f.name)));
            if (!file.open(QIODevice::ReadOnly) || file.readAll() != QByteArray::fromStdString(f.content))
                return file.fileName();
        }
        return dayFiles().size() == int(log.files.size()) ? QString() : QStringLiteral("a stray file");
    }

    QList<QByteArray> firmware;
    nmeagen::Log log;
    QTemporaryDir files;
    QString dataFolder;
    QString firmwarePath;
};

// The window started on one simulated logger, the only port listed, and
// set up to work on `m`, the boxes of its start-up forgotten; no window if
// the start-up Check Info got no answer. The window goes before its logger.
struct StartedOnLogger
{
    StartedOnLogger(const Material &m, QList<QextPortInfo> &ports) : logger(m.loggerConfig())
    {
        ports = {portOf(logger)};
        window = startedWindow();
        if (!window)
            return;
        probe = std::make_unique<MainWindowProbe>(*window);
        m.setUp(*probe);
        watcher.clear();
    }

    SimLogger logger;
    ModalWatcher watcher; // before the window, to see all it shows
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<MainWindowProbe> probe;
};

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
