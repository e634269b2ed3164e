// The program's sentence path over a generated NMEA file against GPSBabel
// reading and writing the same file as NMEA, timed in the same run.
//
// Ours: the file cut into lines by the serial link's framer, every line
// split, validated and collected, the day that ends at each day change
// written, then the last day as at "#downcomplete": once with the plain
// functions of nmea.h, once through the window's own processDataLine.
// GPSBabel: gpsbabel -i nmea -f FILE -o nmea -F OUT.
#include "benchsupport.h"
#include "lineframer.h"
#include "mainwindowprobe.h"
#include "modalwatcher.h"
#include "nmea.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Seconds for one pass of ours, writing its day files into `folder`.
double ours(MainWindowProbe &probe, const QString &file, const QString &folder)
{
    QElapsedTimer clock;
    clock.start();

    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = in.readAll();

    // The state a download starts from.
    probe.ui()->lineEdit_Gps_Data_path->setEditText(folder);
    probe.segmentStart() = nmea::sentinel();
    probe.sentences().clear();
    probe.savedIndex() = 0;
    probe.segmentFileName() = QStringLiteral(" ");

    LineFramer framer([&](const QString &line, int) { probe.processDataLine(line); });
    framer.feed(bytes.constData(), size_t(bytes.size()));

    QFile last(nmea::dayFileName(folder, probe.segmentStart()));
    const QStringList &sentences = probe.sentences();
    if (!last.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || !nmea::writeSentences(last, sentences, probe.savedIndex(), sentences.size()))
        return -1;
    last.close();
    probe.sentences().clear();
    return double(clock.nsecsElapsed()) / 1e9;
}

// Seconds for one pass of the plain functions: the same steps as the
// window's, without its trace lines.
double plain(const QString &file, const QString &folder)
{
    QElapsedTimer clock;
    clock.start();

    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = in.readAll();

    QStringList sentences;
    int saved = 0;
    QDateTime start = nmea::sentinel(), ended;
    bool ok = true;
    auto write = [&](const QDateTime &segment, int to) {
        QFile day(nmea::dayFileName(folder, segment));
        ok = day.open(QIODevice::WriteOnly | QIODevice::Truncate)
             && nmea::writeSentences(day, sentences, saved, to) && ok;
        saved = to;
    };
    LineFramer framer([&](const QString &line, int) {
        const QStringList found = nmea::splitSentences(line);
        for (const QString &sentence : found) {
            if (!nmea::isValidSentence(sentence))
                continue;
            sentences.append(sentence);
            if (nmea::opensNewDay(sentence, start, ended))
                write(ended, sentences.size() - 1);
        }
    });
    framer.feed(bytes.constData(), size_t(bytes.size()));
    write(start, sentences.size());
    return ok ? double(clock.nsecsElapsed()) / 1e9 : -1;
}

// Seconds for one run of gpsbabel, or -1 when it failed.
double gpsbabel(const QString &file, const QString &out)
{
    const QByteArray f = file.toLocal8Bit(), o = out.toLocal8Bit();
    const char *argv[] = {"gpsbabel", "-i", "nmea", "-f", f.constData(), "-o", "nmea", "-F", o.constData(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer clock;
    clock.start();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "gpsbabel", &actions, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

bool sameAsLog(const nmeagen::Log &log, const QString &folder)
{
    if (QDir(folder).entryList(QDir::Files).size() != int(log.files.size()))
        return false;
    for (const nmeagen::DayFile &day : log.files) {
        QFile f(folder + QStringLiteral("/") + QString::fromStdString(day.name));
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != QByteArray::fromStdString(day.content))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(&bench::dropTrace);
    QApplication app(argc, argv);
    const int runs = argc > 2 && QByteArray(argv[1]) == "--runs" ? qMax(1, atoi(argv[2])) : 5;

    QTemporaryDir work, settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    const nmeagen::Log log = bench::bigLog();
    const std::string wire = bench::wireText(log);
    const QString file = work.path() + QStringLiteral("/log.nmea");
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(wire.data(), qint64(wire.size())) != qint64(wire.size())) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }

    // No port: the window's start-up Check Info shows its box, which the
    // watcher closes; the window then only serves processDataLine.
    QextSerialEnumerator::setPortSource([] { return QList<QextPortInfo>(); });
    ModalWatcher watcher;
    MainWindow window;
    MainWindowProbe probe(window);

    std::vector<double> plainTimes, windowTimes, babelTimes;
    bool filesOk = true;
    for (int run = 0; run <= runs; ++run) { // run 0 warms the caches up
        const QString folder = work.path() + QStringLiteral("/plain%1").arg(run);
        const QString windowFolder = work.path() + QStringLiteral("/window%1").arg(run);
        QDir().mkpath(folder);
        QDir().mkpath(windowFolder);
        const double a = plain(file, folder);
        filesOk = filesOk && a > 0 && sameAsLog(log, folder);
        const double w = ours(probe, file, windowFolder);
        filesOk = filesOk && w > 0 && sameAsLog(log, windowFolder);
        const double b = gpsbabel(file, work.path() + QStringLiteral("/gpsbabel%1.nmea").arg(run));
        if (a < 0 || w < 0 || b < 0) {
            std::fprintf(stderr, "a pass failed (plain %.3f, window %.3f, gpsbabel %.3f)\n", a, w, b);
            return 1;
        }
        if (run > 0) {
            plainTimes.push_back(a);
            windowTimes.push_back(w);
            babelTimes.push_back(b);
        }
        QDir(folder).removeRecursively();
        QDir(windowFolder).removeRecursively();
    }
    if (!watcher.boxTexts().isEmpty() && watcher.boxTexts() != QStringList{QStringLiteral("Please check the usb cable.")})
        filesOk = false;

    const double a = median(plainTimes), w = median(windowTimes), b = median(babelTimes);
    const double mb = double(wire.size()) / 1e6;
    std::printf("against GPSBabel: the same %.2f MB NMEA file (%zu lines, %zu day files), median of %d runs\n",
                mb, log.lines.size(), log.files.size(), runs);
    std::printf("  ours         %.3f s = %.1f MB/s (the plain functions: split, validate, segment by day,"
                " write the day files)\n", a, mb / a);
    std::printf("  window       %.3f s = %.1f MB/s (the same through the window's processDataLine, trace lines"
                " included)\n", w, mb / w);
    std::printf("  gpsbabel     %.3f s = %.1f MB/s (-i nmea -f FILE -o nmea -F OUT)\n", b, mb / b);
    std::printf("  day files    %s\n", filesOk ? "both paths wrote exactly the log's day files" : "WRONG");
    std::printf("  ratio        gpsbabel / ours = %.2f   (target >= 1: %s)\n", b / a, bench::verdict(b / a >= 1.0));
    std::printf("  ratio        gpsbabel / window = %.2f\n", b / w);
    return filesOk && b >= a ? 0 : 2;
}
