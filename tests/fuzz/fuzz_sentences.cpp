// The sentence path over arbitrary data lines, through the real window:
// split, validate, segment by day and write the day files. Lines are cut
// at "\n". Oracle: the day files worked out again on the bytes, with the
// rules spelled out here rather than taken from nmea::, so that a fault in
// those functions shows. Every kept sentence lands in the file of its day,
// in order, and no other file is written.
#include "mainwindowprobe.h"
#include "nmea.h"
#include "qextserialenumerator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// Closes whatever message box the window shows, from inside its loop.
void answerBoxes()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto box = qobject_cast<QMessageBox *>(w))
            if (box->isVisible() && !box->buttons().isEmpty())
                box->buttons().first()->click();
}

MainWindow &window()
{
    static QTemporaryDir settings;
    static MainWindow *w = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // A zone with an offset, so that a day cut at local midnight in
        // place of the logger's UTC shows.
        qputenv("TZ", "Europe/Paris");
        qInstallMessageHandler(quiet);
        static int argc = 1;
        static char name[] = "fuzz_sentences";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
        QextSerialEnumerator::setPortSource([] { return QList<QextPortInfo>(); });
        auto closer = new QTimer;
        QObject::connect(closer, &QTimer::timeout, answerBoxes);
        closer->start(0);
        return new MainWindow;
    }();
    return *w;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// --- The oracle ------------------------------------------------------------

std::vector<std::string> splitAt(const std::string &text, char separator)
{
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

size_t occurrences(const std::string &text, const std::string &word)
{
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

// Each "$" begins a sentence that runs to the next "$" or the line's end,
// and is kept with "\r\n"; text before the first "$" belongs to none.
std::vector<std::string> sentencesOf(const std::string &line)
{
    std::vector<std::string> sentences = splitAt(line, '$');
    sentences.erase(sentences.begin());
    for (std::string &s : sentences)
        s = "$" + s + "\r\n";
    return sentences;
}

// A GPRMC with 12 commas, a time of 10 characters and a date of 6; a
// PTNTHPR with 7 commas; a GPGGA with 14; else exactly one "#". A name
// that occurs more than once does not make the sentence of its kind.
bool isKept(const std::string &s)
{
    const auto commas = std::count(s.begin(), s.end(), ',');
    if (occurrences(s, "GPRMC") == 1 && commas == 12) {
        const std::vector<std::string> f = splitAt(s, ',');
        if (f[1].size() == 10 && f[9].size() == 6)
            return true;
    }
    if (occurrences(s, "PTNTHPR") == 1 && commas == 7)
        return true;
    if (occurrences(s, "GPGGA") == 1 && commas == 14)
        return true;
    return std::count(s.begin(), s.end(), '#') == 1;
}

// A fix's date and time on the logger's clock, UTC.
struct Fix
{
    enum { None, Valid, Unread } state = None;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;

    bool sameDate(const Fix &o) const { return year == o.year && month == o.month && day == o.day; }
    std::string fileName() const
    {
        char name[64];
        std::snprintf(name, sizeof name, "Korvane_%04d-%02d-%02d-%02d-%02d-%02d.nmea", year, month, day, hour,
                      minute, second);
        return name;
    }
};

int daysIn(int month, int year)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return days[month - 1] + (month == 2 && year % 4 == 0); // 2000..2099: every fourth year
}

// A sentence that names GPRMC once is a fix: field 9 followed directly by
// field 1 reads as ddMMyyhhmmss.zzz, yy standing for 20yy. Anything else
// in those 16 characters, or a date or time that does not exist, makes it
// no fix. Qt's reader also takes a "+" before a one-digit number; such a
// text is beyond this oracle (Unread) and the input is not judged.
Fix fixOf(const std::string &s)
{
    Fix fix;
    if (occurrences(s, "GPRMC") != 1)
        return fix;
    const std::vector<std::string> f = splitAt(s, ',');
    if (f.size() < 10)
        return fix;
    const std::string t = f[9] + f[1];
    if (t.size() != 16)
        return fix;
    if (t.find('+') != std::string::npos) {
        fix.state = Fix::Unread;
        return fix;
    }
    for (size_t i = 0; i < t.size(); ++i)
        if (i == 12 ? t[i] != '.' : (t[i] < '0' || t[i] > '9'))
            return fix;
    const auto number = [&t](size_t at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); };
    fix.day = number(0);
    fix.month = number(2);
    fix.year = 2000 + number(4);
    fix.hour = number(6);
    fix.minute = number(8);
    fix.second = number(10);
    if (fix.month >= 1 && fix.month <= 12 && fix.day >= 1 && fix.day <= daysIn(fix.month, fix.year)
        && fix.hour <= 23 && fix.minute <= 59 && fix.second <= 59)
        fix.state = Fix::Valid;
    return fix;
}

// The day files a download of these lines must leave, by file name; false
// when the oracle cannot tell. A segment runs from the first fix to the
// first fix of another date, which begins and names the next; a segment
// before any fix is named after 1998-01-01 00:01:02. A name that comes
// back within the download gets the later segment appended.
bool expectedFiles(const std::vector<std::string> &lines, std::map<std::string, std::string> &files)
{
    Fix start;
    std::string segment;
    for (const std::string &line : lines) {
        for (const std::string &s : sentencesOf(line)) {
            if (!isKept(s))
                continue;
            const Fix fix = fixOf(s);
            if (fix.state == Fix::Unread)
                return false;
            if (fix.state == Fix::Valid) {
                if (start.state != Fix::Valid) {
                    start = fix;
                } else if (!fix.sameDate(start)) {
                    files[start.fileName()] += segment;
                    segment.clear();
                    start = fix;
                }
            }
            segment += s;
        }
    }
    files[start.state == Fix::Valid ? start.fileName() : "Korvane_1998-01-01-00-01-02.nmea"] += segment;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MainWindow &w = window();
    MainWindowProbe probe(w);
    QTemporaryDir folder;
    probe.ui()->lineEdit_Gps_Data_path->setEditText(folder.path());

    // A download as the logger's replies drive it.
    probe.beginWaiting(Exchange::Kind::Download);
    probe.segmentStart() = nmea::sentinel();
    probe.savedIndex() = 0;
    QMetaObject::invokeMethod(&w, "on_found_download", Q_ARG(QString, QStringLiteral("#download")));
    const std::vector<std::string> lines = splitAt(std::string(reinterpret_cast<const char *>(data), size), '\n');
    for (const std::string &line : lines)
        QMetaObject::invokeMethod(&w, "on_downloadstart",
                                  Q_ARG(QString, QString::fromLatin1(line.data(), int(line.size()))));
    QMetaObject::invokeMethod(&w, "on_found_downcomplete");

    if (!probe.sentences().isEmpty() || probe.downloading() || probe.expectedBytes() != 0)
        std::abort();

    std::map<std::string, std::string> expected;
    if (!expectedFiles(lines, expected))
        return 0;
    const QStringList written = QDir(folder.path()).entryList(QDir::Files);
    if (size_t(written.size()) != expected.size())
        std::abort();
    for (const auto &file : expected)
        if (readAll(folder.filePath(QString::fromStdString(file.first))) != QByteArray::fromStdString(file.second))
            std::abort();
    return 0;
}
