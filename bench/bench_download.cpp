// A whole download through the real window, serial link and pseudo-terminal.
//
//   bench_download --end2end   a multi-day log of 5 MiB or more, sent as fast
//                              as the pseudo-terminal takes it: speed against
//                              the line rate, memory per downloaded byte and
//                              the longest gap between the window's ticks
//   bench_download --linerate  a 200 KB log paced at 11,520 B/s: wall time
//                              over the ideal time
//   --pace N                   with --end2end: the logger paced at N times the
//                              line rate instead of as fast as it goes
//   --small                    with --end2end: the 200 KB log, unpaced, to
//                              run under a profiler
//
// The simulated logger runs in a child process, so the memory figures are
// the window's own and not the simulator's copy of the log.
#include "benchsupport.h"
#include "mainwindowprobe.h"
#include "modalwatcher.h"
#include "simlogger.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// ---- the logger's side, in the child process ------------------------------

std::string readLine(FILE *in)
{
    char buffer[4096];
    if (!std::fgets(buffer, sizeof buffer, in))
        return std::string();
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    return line;
}

std::string compareDayFiles(const nmeagen::Log &log, const std::string &folder)
{
    size_t found = 0;
    for (const nmeagen::DayFile &f : log.files) {
        std::ifstream in(folder + "/" + f.name, std::ios::binary);
        if (!in)
            return "missing " + f.name;
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (content != f.content)
            return "differs " + f.name;
        ++found;
    }
    return "OK " + std::to_string(found) + " day files equal to the log";
}

// Serves one download, then answers "CHECK <folder>" with the comparison
// of the day files against the log, and ends at end of input.
int runLogger(bool paced, bool small, double pace, int commands, int answers)
{
    const nmeagen::Log log = paced || small ? bench::smallLog() : bench::bigLog();
    SimLogger::Config config;
    config.dataLines = log.lines;
    if (paced)
        config.bytesPerSecond = size_t(bench::lineRate);
    else if (pace > 0)
        config.bytesPerSecond = size_t(pace * bench::lineRate);
    SimLogger sim(config);

    FILE *out = fdopen(answers, "w");
    FILE *in = fdopen(commands, "r");
    std::fprintf(out, "%s\n%zu\n%zu\n", sim.portPath().c_str(), bench::dataBytes(log), log.files.size());
    std::fflush(out);
    for (;;) {
        const std::string line = readLine(in);
        if (line.empty())
            break;
        if (line.compare(0, 6, "CHECK ") == 0) {
            std::fprintf(out, "%s\n", compareDayFiles(log, line.substr(6)).c_str());
            std::fflush(out);
        }
    }
    return 0;
}

// ---- the window's side ----------------------------------------------------

double loggerPace = 0; // times the line rate; 0 = as fast as the pty takes it

// Records every timer event the window gets.
class TickRecorder : public QObject
{
public:
    explicit TickRecorder(const QElapsedTimer &clock) : clock(clock) {}
    QHash<int, QVector<qint64>> ticks; // timer id -> times in ns

    // The window's 200 ms timer is the one that ticked most.
    QVector<qint64> windowTicks() const
    {
        QVector<qint64> best;
        for (const QVector<qint64> &t : ticks)
            if (t.size() > best.size())
                best = t;
        return best;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            ticks[static_cast<QTimerEvent *>(event)->timerId()].append(clock.nsecsElapsed());
        return false;
    }

private:
    const QElapsedTimer &clock;
};

// Notes when the first message box shows.
class BoxClock : public QObject
{
public:
    explicit BoxClock(const QElapsedTimer &clock) : clock(clock) {}
    qint64 shownAt = -1;
    QString text;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (shownAt < 0 && event->type() == QEvent::Show) {
            if (auto *box = qobject_cast<QMessageBox *>(object)) {
                shownAt = clock.nsecsElapsed();
                text = box->text();
            }
        }
        return false;
    }

private:
    const QElapsedTimer &clock;
};

bool runUntil(const std::function<bool()> &done, int timeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || waited.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    return done();
}

// Longest interval between consecutive ticks that overlaps [from, to]; the
// end of the transfer closes the last interval.
qint64 longestGap(QVector<qint64> ticks, qint64 from, qint64 to, int *inside)
{
    ticks.append(to);
    std::sort(ticks.begin(), ticks.end());
    qint64 longest = 0;
    *inside = 0;
    for (int i = 1; i < ticks.size(); ++i) {
        if (ticks[i] < from || ticks[i - 1] > to)
            continue;
        if (ticks[i] <= to)
            ++*inside;
        longest = std::max(longest, ticks[i] - ticks[i - 1]);
    }
    return longest;
}

int runWindow(int argc, char **argv, bool paced, FILE *toLogger, FILE *fromLogger)
{
    const std::string portPath = readLine(fromLogger);
    const double bytes = std::stod(readLine(fromLogger));
    const int dayFiles = std::stoi(readLine(fromLogger));
    if (portPath.empty())
        return 1;

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(&bench::dropTrace);
    QApplication app(argc, argv);

    QTemporaryDir settingsDir, dataDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QextPortInfo port;
    port.portName = QString::fromStdString(portPath);
    port.vendorID = 0x10c4;
    QextSerialEnumerator::setPortSource([port] { return QList<QextPortInfo>{port}; });

    ModalWatcher watcher;
    MainWindow window;
    window.show();
    MainWindowProbe probe(window);
    if (!runUntil([&] { return probe.totalKB() > 0; }, 10000)) {
        std::fprintf(stderr, "the start-up Check Info got no \"#mem:\" reply\n");
        return 1;
    }
    probe.ui()->lineEdit_Gps_Data_path->setEditText(dataDir.path());
    runUntil([] { return false; }, 300); // let the start-up settle

    QElapsedTimer clock;
    clock.start();
    TickRecorder ticks(clock);
    window.installEventFilter(&ticks);
    BoxClock box(clock);
    app.installEventFilter(&box);
    qint64 downloadAt = -1;
    QObject::connect(&window, &MainWindow::found_download, &window,
                     [&] { downloadAt = clock.nsecsElapsed(); });

    // How far the window falls behind the serial link: lines raised on the
    // input/output thread against lines the window has routed.
    std::atomic<long> raised{0};
    std::atomic<qint64> lastLineAt{-1};
    long routed = 0, peakBacklog = 0;
    QObject::connect(&probe.serial(), &QAsyncSerial::lineReceived, &window,
                     [&](const QString &line) {
                         ++raised;
                         if (line.startsWith(QLatin1String("#downcomplete")))
                             lastLineAt = clock.nsecsElapsed();
                     },
                     Qt::DirectConnection);
    QObject::connect(&window, &MainWindow::found_ready, &window, [&] {
        ++routed;
        peakBacklog = std::max(peakBacklog, raised.load() - routed);
    });

    const bool wasOpen = probe.serial().isOpen();
    const long rssBeforeKB = bench::currentRssKB();
    const bool peakReset = bench::resetPeakRss();
    const long peakBeforeKB = bench::peakRssKB();

    const qint64 clickAt = clock.nsecsElapsed();
    probe.ui()->download_pushButton->click();
    const bool finished = runUntil(
        [&] { return box.shownAt >= 0 && !probe.downloading() && !probe.pd(); }, 600000);

    const long peakKB = bench::peakRssKB();
    const QStringList boxes = watcher.boxTexts();
    if (!finished || boxes != QStringList{QStringLiteral("Data save finished!")} || downloadAt < 0) {
        std::fprintf(stderr, "download did not finish as it should: boxes [%s]\n",
                     qPrintable(boxes.join(" | ")));
        return 1;
    }

    std::fprintf(toLogger, "CHECK %s\n", qPrintable(dataDir.path()));
    std::fflush(toLogger);
    const std::string check = readLine(fromLogger);
    const int written = QDir(dataDir.path()).entryList(QDir::Files).size();

    const double transfer = double(box.shownAt - downloadAt) / 1e9;
    const double wall = double(box.shownAt - clickAt) / 1e9;
    std::printf("day files: %d written, %d expected; %s\n", written, dayFiles, check.c_str());
    const bool filesOk = check.compare(0, 2, "OK") == 0 && written == dayFiles;

    if (!paced) {
        const double rate = bytes / transfer;
        const double ratio = rate / bench::lineRate;
        const double perByte = double(peakKB - rssBeforeKB) * 1024.0 / bytes;
        int inside = 0;
        const double gapMs = double(longestGap(ticks.windowTicks(), downloadAt, box.shownAt, &inside)) / 1e6;
        if (loggerPace > 0)
            std::printf("end to end, the logger paced at %.0f x the line rate:", loggerPace);
        else
            std::printf("end to end, the logger as fast as the pseudo-terminal takes it:");
        std::printf(" %.0f bytes in %.3f s (\"#download\" handled to \"Data save finished!\" shown)\n",
                    bytes, transfer);
        std::printf("  speed        %.0f B/s = %.1f x the line rate of 11,520 B/s   (target >= 100 x: %s)\n",
                    rate, ratio, bench::verdict(ratio >= 100.0));
        std::printf("  memory       peak RSS %ld KB - %ld KB before = %.2f bytes per downloaded byte"
                    "   (target < 4: %s)%s\n",
                    peakKB, rssBeforeKB, perByte, bench::verdict(perByte < 4.0),
                    peakReset ? "" : " [peak could not be reset; start-up peak included]");
        std::printf("  (peak before the download after reset: %ld KB)\n", peakBeforeKB);
        std::printf("  ticks        longest gap %.1f ms between the window's timer ticks, %d ticks during"
                    " the transfer, %.1f ms each on average   (target <= 250 ms: %s)\n",
                    gapMs, inside, inside ? transfer * 1000.0 / inside : 0.0, bench::verdict(gapMs <= 250.0));
        std::printf("  (the serial link had raised the last line %.3f s after \"#download\"; at most %ld lines"
                    " waited for the window)\n",
                    double(lastLineAt - downloadAt) / 1e9, peakBacklog);
        return filesOk && ratio >= 100.0 && perByte < 4.0 && gapMs <= 250.0 ? 0 : 2;
    }

    // The pauses the flow prescribes: Check Info's openPort (250 ms, and
    // 250 ms more to close a port that is open), the pause after Check Info
    // (250 ms), and the reopen at 115200 on "#connect" (250 + 250 ms, the
    // port being open at 4800 then).
    const double pauses = 0.250 + (wasOpen ? 0.250 : 0.0) + 0.250 + 0.500;
    const double ideal = bytes / bench::lineRate + pauses;
    const double ratio = wall / ideal;
    std::printf("at the line rate: %.0f bytes paced at 11,520 B/s\n", bytes);
    std::printf("  wall time    %.3f s from the click to \"Data save finished!\"\n", wall);
    std::printf("  ideal time   %.3f s = %.3f s of data + %.3f s of prescribed pauses\n", ideal,
                bytes / bench::lineRate, pauses);
    std::printf("  ratio        %.4f (%+.2f %%)   (target within 2 %%: %s)\n", ratio, (ratio - 1) * 100,
                bench::verdict(std::abs(ratio - 1) <= 0.02));
    std::printf("  (click to \"#download\" handled %.3f s, \"#download\" to the box %.3f s)\n",
                double(downloadAt - clickAt) / 1e9, transfer);
    return filesOk && std::abs(ratio - 1) <= 0.02 ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    bool paced = false, small = false;
    double pace = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pace") == 0 && i + 1 < argc)
            pace = std::atof(argv[i + 1]);
        paced = paced || std::strcmp(argv[i], "--linerate") == 0;
        small = small || std::strcmp(argv[i], "--small") == 0; // for profiling
    }
    int toLogger[2], fromLogger[2];
    if (pipe(toLogger) != 0 || pipe(fromLogger) != 0) {
        std::perror("pipe");
        return 1;
    }
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        close(toLogger[1]);
        close(fromLogger[0]);
        _exit(runLogger(paced, small, pace, toLogger[0], fromLogger[1]));
    }
    close(toLogger[0]);
    close(fromLogger[1]);
    loggerPace = pace;
    FILE *out = fdopen(toLogger[1], "w");
    FILE *in = fdopen(fromLogger[0], "r");
    int rc = runWindow(argc, argv, paced, out, in);
    std::fclose(out); // the logger ends at end of input
    int status = 0;
    waitpid(child, &status, 0);
    std::fclose(in);
    return rc;
}
