#include "nmea.h"

#include <QDate>
#include <QFile>
#include <QStringBuilder>
#include <QTextStream>
#include <QTime>

namespace nmea {

namespace {

bool digitsAt(const QString &text, int from, int count)
{
    for (int i = from; i < from + count; ++i)
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return false;
    return true;
}

int number(const QString &text, int from, int count)
{
    int value = 0;
    for (int i = from; i < from + count; ++i)
        value = value * 10 + (text.at(i).unicode() - '0');
    return value;
}

} // namespace

QStringList splitSentences(const QString &line)
{
    QStringList sentences;
    const QStringList sections = line.split(QLatin1Char('$')); // empty sections kept
    // Built in one allocation of the exact size: every kept sentence stays
    // in memory until the download ends, and appending piece by piece
    // would leave each one with up to twice the room it needs.
    for (int i = 1; i < sections.size(); ++i)
        sentences << QString(QLatin1Char('$') % sections.at(i) % QLatin1String("\r\n"));
    return sentences;
}

bool isValidSentence(const QString &sentence)
{
    const int commas = sentence.count(QLatin1Char(','));
    if (sentence.count(QLatin1String("GPRMC")) == 1 && commas == 12) {
        const QStringList fields = sentence.split(QLatin1Char(','));
        if (fields.at(1).size() == 10 && fields.at(9).size() == 6)
            return true;
    }
    if (sentence.count(QLatin1String("PTNTHPR")) == 1 && commas == 7)
        return true;
    if (sentence.count(QLatin1String("GPGGA")) == 1 && commas == 14)
        return true;
    return sentence.count(QLatin1Char('#')) == 1;
}

bool isFix(const QString &sentence)
{
    return sentence.count(QLatin1String("GPRMC")) == 1;
}

QDateTime fixTime(const QString &sentence)
{
    const QStringList fields = sentence.split(QLatin1Char(','));
    if (fields.size() < 10)
        return QDateTime();
    // "ddMMyy" then "hhmmss.zzz". The date and the time are read apart and
    // joined in UTC: read as local time, a fix inside a daylight-saving gap
    // would move by an hour, and reading yy as 1900 + yy first would lose
    // 29 February 2000.
    const QString &day = fields.at(9), &clock = fields.at(1);
    // The fields as a logger writes them, read directly: the date-time
    // parser costs more than the rest of a line. The same result as the
    // general reading below, which takes every other form.
    if (day.size() == 6 && clock.size() == 10 && clock.at(6) == QLatin1Char('.')
        && digitsAt(day, 0, 6) && digitsAt(clock, 0, 6) && digitsAt(clock, 7, 3)) {
        const QDate date(2000 + number(day, 4, 2), number(day, 2, 2), number(day, 0, 2));
        const QTime time(number(clock, 0, 2), number(clock, 2, 2), number(clock, 4, 2), number(clock, 7, 3));
        if (!date.isValid() || !time.isValid())
            return QDateTime();
        return QDateTime(date, time, Qt::UTC);
    }
    const QString text = day + clock;
    const QDate date = QDate::fromString(text.left(4) + QLatin1String("20") + text.mid(4, 2),
                                         QStringLiteral("ddMMyyyy"));
    const QTime time = QTime::fromString(text.mid(6), QStringLiteral("hhmmss.zzz"));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

QDateTime sentinel()
{
    // Qt 5 reads the two-digit year 98 as 1998. Read once: every fix is
    // compared with it.
    static const QDateTime value = QDateTime::fromString(QStringLiteral("M1d1y9800:01:02"),
                                                         QStringLiteral("'M'M'd'd'y'yyhh:mm:ss"));
    return value;
}

bool opensNewDay(const QString &sentence, QDateTime &start, QDateTime &ended)
{
    if (!isFix(sentence))
        return false;
    const QDateTime fix = fixTime(sentence);
    if (!fix.isValid())
        return false;
    if (start == sentinel())
        start = fix;
    if (fix.date() == start.date())
        return false;
    ended = start;
    start = fix;
    return true;
}

QString dayFileName(const QString &folder, const QDateTime &start)
{
    return folder + QLatin1String("/Korvane_") + start.toString(QStringLiteral("yyyy-MM-dd-hh-mm-ss"))
           + QLatin1String(".nmea");
}

bool writeSentences(QFile &file, const QStringList &sentences, int from, int to)
{
    QTextStream out(&file);
    // One byte per character: the bytes go back out as the logger sent them.
    out.setCodec("ISO-8859-1");
    for (int i = qMax(from, 0); i < to && i < sentences.size(); ++i)
        out << sentences.at(i);
    out.flush();
    const bool streamed = out.status() == QTextStream::Ok;
    const bool flushed = file.flush();
    return streamed && flushed && file.error() == QFileDevice::NoError;
}

} // namespace nmea
