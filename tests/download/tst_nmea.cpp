// The download's line-level logic, without a window, and the generator
// the window tests feed the simulated logger from.
#include "nmea.h"
#include "nmeagen.h"
#include "protocol.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// QtTest runs initTestCase before every other slot wherever it is declared, and each slot ending
// in _data fills the rows for the slot of the same name without that suffix.
class TestNmea : public QObject
{
    Q_OBJECT

private slots:
    void validation_data();
    void validation();
    void splitting_data();
    void splitting();
    void initTestCase();
    void fixTime_data();
    void fixTime();
    void namesAcrossTheSpringGap_data();
    void namesAcrossTheSpringGap();
    void daysEndAtUtcMidnight_data();
    void daysEndAtUtcMidnight();
    void sentinelAndNames();
    void writeSentences();
    void writeSentencesToFullDisk();
    void generatorSentences();
    void generatorIsDeterministic();
    void generatorAgreesWithTheRules();
    void fuzzLines();
};

// Reference sentences with the comma counts that the validation table treats as required: 12 for
// GPRMC, 14 for GPGGA and 7 for PTNTHPR.
static const char *const rmc = "$GPRMC,080509.000,A,4851.3960,N,00221.1320,E,0.13,309.62,220611,,,A*6B\r\n";
static const char *const gga = "$GPGGA,080509.000,4851.3960,N,00221.1320,E,1,08,1.01,545.4,M,46.9,M,,0000*66\r\n";
static const char *const hpr = "$PTNTHPR,85.9,N,-0.9,N,0.8,N,0*2C\r\n";

// A kept GPRMC sentence with the given time ("hhmmss.zzz") and date ("ddMMyy") fields.
static QString rmcAt(const QString &time, const QString &date)
{
    // The checksum stays *6B whatever the fields hold, so only the time and date fields differ
    // between the rows built from this.
    return QString("$GPRMC,%1,A,4851.3960,N,00221.1320,E,0.13,309.62,%2,,,A*6B\r\n").arg(time, date);
}

void TestNmea::validation_data()
{
    QTest::addColumn<QString>("sentence");
    QTest::addColumn<bool>("valid");

    // Rows are read together: a wrong comma count, a wrong field width or a kind name written
    // twice rejects a sentence, and exactly one '#' accepts it whatever its fields are.
    QTest::newRow("GPRMC") << rmc << true;
    QTest::newRow("GPRMC time of 9 characters") << "$GPRMC,080509.00,A,4851.3960,N,00221.1320,E,0.13,309.62,220611,,,A*6B\r\n" << false;
    // The 9-character time would be rejected on its own (see the row above); the single '#' in
    // place of '*' makes it accepted.
    QTest::newRow("GPRMC time of 9 characters with one #") << "$GPRMC,080509.00,A,4851.3960,N,00221.1320,E,0.13,309.62,220611,,,A#6B\r\n" << true;
    QTest::newRow("GPRMC date of 7 characters") << "$GPRMC,080509.000,A,4851.3960,N,00221.1320,E,0.13,309.62,2206111,,,A*6B\r\n" << false;
    QTest::newRow("GPRMC 11 commas") << "$GPRMC,080509.000,A,4851.3960,N,00221.1320,E,0.13,309.62,220611,,A*6B\r\n" << false;
    QTest::newRow("GPRMC 13 commas") << "$GPRMC,080509.000,A,4851.3960,N,00221.1320,E,0.13,309.62,220611,,,,A*6B\r\n" << false;
    QTest::newRow("GPRMC twice is not tested as GPRMC") << "$GPRMC,080509.000,A,4851.3960,N,00221.1320,E,0.13,309.62,220611,,,GPRMC*6B\r\n" << false;
    QTest::newRow("gprmc in lower case") << "$gprmc,080509.000,A,4851.3960,N,00221.1320,E,0.13,309.62,220611,,,A*6B\r\n" << false;
    QTest::newRow("GPGGA 14 commas") << gga << true;
    QTest::newRow("GPGGA 13 commas") << "$GPGGA,080509.000,4851.3960,N,00221.1320,E,1,08,1.01,545.4,M,46.9,M,0000*66\r\n" << false;
    QTest::newRow("GPGGA 15 commas") << "$GPGGA,080509.000,4851.3960,N,00221.1320,E,1,08,1.01,545.4,M,46.9,M,,,0000*66\r\n" << false;
    QTest::newRow("GPGGA twice") << "$GPGGA,GPGGA,4851.3960,N,00221.1320,E,1,08,1.01,545.4,M,46.9,M,,0000*66\r\n" << false;
    QTest::newRow("PTNTHPR 7 commas") << hpr << true;
    QTest::newRow("PTNTHPR 6 commas") << "$PTNTHPR,85.9,N,-0.9,N,0.8,N*2C\r\n" << false;
    QTest::newRow("PTNTHPR 8 commas") << "$PTNTHPR,85.9,N,-0.9,N,0.8,N,0,1*2C\r\n" << false;
    // A kind not in the three known ones is rejected unless it carries a single '#' (next row).
    QTest::newRow("other kind") << "$GPGSV,3,1,12,01,05,040,,02,17,308,*7A\r\n" << false;
    QTest::newRow("other kind with one #") << "$GPGSV,3,1,#12*7A\r\n" << true;
    QTest::newRow("two #") << "$##\r\n" << false;
    QTest::newRow("just #") << "$#\r\n" << true;
    QTest::newRow("empty sentence from $$") << "$\r\n" << false;
    // Accepted although the GPRMC fields do not fit, because its comma count matches PTNTHPR's
    // seven.
    QTest::newRow("GPRMC fields wrong but 7-comma PTNTHPR") << "$GPRMC PTNTHPR,1,2,3,4,5,6,7\r\n" << true;
}

void TestNmea::validation()
{
    QFETCH(QString, sentence);
    QFETCH(bool, valid);
    QCOMPARE(nmea::isValidSentence(sentence), valid);
}

void TestNmea::splitting_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("sentences");

    // Each '$' starts a sentence and "\r\n" is appended to each one, so the number of sentences
    // equals the number of '$'; a line without '$' gives none.
    QTest::newRow("no $") << "GPS> waiting" << QStringList();
    QTest::newRow("empty line") << "" << QStringList();
    QTest::newRow("one") << "$GPGGA,1" << QStringList{"$GPGGA,1\r\n"};
    QTest::newRow("text before the first $ dropped") << "junk$A,1" << QStringList{"$A,1\r\n"};
    QTest::newRow("two in order") << "$GPGGA,1$PTNTHPR,2" << QStringList{"$GPGGA,1\r\n", "$PTNTHPR,2\r\n"};
    QTest::newRow("$$ gives an empty sentence") << "$$A" << QStringList{"$\r\n", "$A\r\n"};
    QTest::newRow("trailing $") << "$A$" << QStringList{"$A\r\n", "$\r\n"};
    // A trailing '\r' is part of the sentence's text, so the appended ending follows it and gives
    // "\r\r\n".
    QTest::newRow("carriage return kept") << "$A\r" << QStringList{"$A\r\r\n"};
}

void TestNmea::splitting()
{
    QFETCH(QString, line);
    QFETCH(QStringList, sentences);
    QCOMPARE(nmea::splitSentences(line), sentences);
}

// main() puts the test in Paris, where clocks went from 02:00 to 03:00 on
// 27 March 2011.
void TestNmea::initTestCase()
{
    // Checks both offsets, +1 h in January and +2 h in July, so a zone with no daylight saving
    // cannot pass; without it the spring-gap rows would test nothing.
    QVERIFY2(QDateTime(QDate(2011, 1, 15), QTime(12, 0), Qt::LocalTime).offsetFromUtc() == 3600
                 && QDateTime(QDate(2011, 7, 15), QTime(12, 0), Qt::LocalTime).offsetFromUtc() == 7200,
             "TZ=Europe/Paris is not in effect: is tzdata installed (scripts/setup.sh)?");
}

void TestNmea::fixTime_data()
{
    QTest::addColumn<QString>("sentence");
    // Rows whose date or time cannot form a real UTC moment expect an invalid QDateTime.
    QTest::addColumn<QDateTime>("fix"); // invalid: no date-time

    QTest::newRow("22 June 2011") << rmcAt("080509.123", "220611")
                                  << QDateTime(QDate(2011, 6, 22), QTime(8, 5, 9, 123), Qt::UTC);
    // A two-digit year yy is read as 2000 + yy: 00 gives 2000 and 99 gives 2099.
    QTest::newRow("year 00 is 2000") << rmcAt("000000.000", "010100") << QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
    QTest::newRow("year 99 is 2099") << rmcAt("235959.999", "311299")
                                     << QDateTime(QDate(2099, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
    QTest::newRow("29 February 2000") << rmcAt("120000.000", "290200") << QDateTime(QDate(2000, 2, 29), QTime(12, 0), Qt::UTC);
    // 2011 is not a leap year, so 29 February has no date and the fix is invalid, unlike the 2000
    // row above.
    QTest::newRow("29 February 2011") << rmcAt("120000.000", "290211") << QDateTime();
    QTest::newRow("day 00") << rmcAt("080509.000", "000611") << QDateTime();
    QTest::newRow("month 13") << rmcAt("080509.000", "221311") << QDateTime();
    QTest::newRow("hour 25") << rmcAt("250509.000", "220611") << QDateTime();
    QTest::newRow("letters") << rmcAt("08a509.000", "220611") << QDateTime();
    QTest::newRow("too few fields") << "$GPRMC,080509.000,A#" << QDateTime();
}

void TestNmea::fixTime()
{
    QFETCH(QString, sentence);
    QFETCH(QDateTime, fix);
    const QDateTime got = nmea::fixTime(sentence);
    // Validity is compared first because invalid rows have no fields to compare.
    QCOMPARE(got.isValid(), fix.isValid());
    if (fix.isValid()) {
        // QDateTime equality compares moments, so a local-time result for the same instant would
        // pass here; the formatted-string check below also fails unless the fields are the UTC
        // ones.
        QCOMPARE(got, fix);
        // Named as written, whatever the machine's time zone.
        QCOMPARE(got.toString("yyyy-MM-dd-hh-mm-ss.zzz"), fix.toString("yyyy-MM-dd-hh-mm-ss.zzz"));
    }
}

// Fix times are the logger's UTC, taken as written: a local hour that does
// not exist on the machine names a file all the same.
void TestNmea::namesAcrossTheSpringGap_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("name");
    // In Paris 02:00 to 03:00 local did not exist on 27 March 2011, yet 02:30 UTC still gives a
    // name with 02-30-00, because names take the UTC fields.
    QTest::newRow("before the gap") << "015959.999" << "Korvane_2011-03-27-01-59-59.nmea";
    QTest::newRow("inside the gap") << "023000.000" << "Korvane_2011-03-27-02-30-00.nmea";
    QTest::newRow("after the gap") << "030000.000" << "Korvane_2011-03-27-03-00-00.nmea";
}

void TestNmea::namesAcrossTheSpringGap()
{
    QFETCH(QString, time);
    QFETCH(QString, name);
    // As the window runs it: the fix opens the download's first segment,
    // the next day's fix ends it and names it.
    QDateTime start = nmea::sentinel(), ended;
    // With start at the sentinel, the first fix returns false and only moves start to the fix's
    // time.
    QVERIFY(!nmea::opensNewDay(rmcAt(time, "270311"), start, ended));
    // A fix on a later UTC date returns true, puts the old start into ended and starts the new
    // segment at this fix.
    QVERIFY(nmea::opensNewDay(rmcAt("120000.000", "280311"), start, ended));
    QCOMPARE(nmea::dayFileName("/data", ended), "/data/" + name);
}

// A day ends at midnight UTC, the logger's clock, not at the machine's
// midnight: in Paris the evening fixes from 22:00 UTC (23:00 in winter)
// already fall on the next local date.
void TestNmea::daysEndAtUtcMidnight_data()
{
    // Each segment is named by the first fix of its UTC date. In the summer row, 21:00 on 22 June
    // opens a segment; 22:30 and 23:59:59.999 leave it as it is; 00:00 on 23 June closes it and
    // becomes the open one; 00:30 changes nothing.
    QTest::addColumn<QStringList>("fixes"); // "hhmmss.zzz ddMMyy", in the order they arrive
    QTest::addColumn<QStringList>("ended"); // the segments they close, in order
    QTest::addColumn<QString>("open");      // the segment still open after the last

    QTest::newRow("summer evening into the night")
        << QStringList{"210000.000 220611", "223000.000 220611", "235959.999 220611", "000000.000 230611",
                       "003000.000 230611"}
        << QStringList{"Korvane_2011-06-22-21-00-00.nmea"} << "Korvane_2011-06-23-00-00-00.nmea";
    // 22:30 UTC on 31 December is already 23:30 local in winter, and it still belongs to the 2010
    // file.
    QTest::newRow("winter, into the new year")
        << QStringList{"223000.000 311210", "230100.000 311210", "003000.000 010111"}
        << QStringList{"Korvane_2010-12-31-22-30-00.nmea"} << "Korvane_2011-01-01-00-30-00.nmea";
    // A fix on an earlier date also closes the open segment, so a change of date in either
    // direction ends a day.
    QTest::newRow("back from after midnight to the evening before")
        << QStringList{"003000.000 230611", "223000.000 220611"}
        << QStringList{"Korvane_2011-06-23-00-30-00.nmea"} << "Korvane_2011-06-22-22-30-00.nmea";
}

void TestNmea::daysEndAtUtcMidnight()
{
    QFETCH(QStringList, fixes);
    QFETCH(QStringList, ended);
    QFETCH(QString, open);
    QDateTime start = nmea::sentinel(), end;
    QStringList closed;
    for (const QString &fix : fixes) {
        const QStringList fields = fix.split(' ');
        if (nmea::opensNewDay(rmcAt(fields.at(0), fields.at(1)), start, end))
            closed << nmea::dayFileName("/data", end);
    }
    // The expected names are given without a folder, so the folder is added here to match what
    // dayFileName returns.
    for (QString &name : ended)
        name.prepend("/data/");
    QCOMPARE(closed, ended);
    // The segment still open after the last fix is checked through start, which opensNewDay leaves
    // pointing at that segment's first fix.
    QCOMPARE(nmea::dayFileName("/data", start), "/data/" + open);
}

void TestNmea::sentinelAndNames()
{
    const QDateTime s = nmea::sentinel();
    QVERIFY(s.isValid());
    // The sentinel is a valid, fixed date-time, 1998-01-01 00:01:02, and it names a file like any
    // other fix.
    QCOMPARE(s.date(), QDate(1998, 1, 1));
    QCOMPARE(s.time(), QTime(0, 1, 2));
    QCOMPARE(nmea::dayFileName("/data", s), QString("/data/Korvane_1998-01-01-00-01-02.nmea"));
    // The folder is used exactly as given, with its trailing space and backslashes, and "/" is
    // placed before the name.
    QCOMPARE(nmea::dayFileName("C:\\data ", nmea::fixTime(rmc)), QString("C:\\data /Korvane_2011-06-22-08-05-09.nmea"));
    // 23:05:09 UTC on 22 June is already 23 June in Paris, but the name keeps the UTC date and
    // hour; an empty folder leaves a leading "/".
    QCOMPARE(nmea::dayFileName("", QDateTime(QDate(2011, 6, 22), QTime(23, 5, 9), Qt::UTC)),
             QString("/Korvane_2011-06-22-23-05-09.nmea"));
    QVERIFY(nmea::isFix(rmc));
    QVERIFY(!nmea::isFix(gga));
    // Naming GPRMC again in the time field's place stops the sentence from counting as a fix.
    QVERIFY(!nmea::isFix("$GPRMC,GPRMC"));
}

void TestNmea::writeSentences()
{
    QTemporaryDir dir;
    QFile file(dir.filePath("day.nmea"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QStringList all{"$A\r\n", "$B\r\n", QString::fromLatin1("$\xe9\r\n"), "$D\r\n"};
    // The range is half-open, so writing from 1 to 3 writes items 1 and 2 ("$B" and the Latin-1
    // one) but not "$D".
    QVERIFY(nmea::writeSentences(file, all, 1, 3));
    // An end index past the list is cut to its size, so this call writes "$D" alone and still
    // reports success.
    QVERIFY(nmea::writeSentences(file, all, 3, 99)); // past the end reads as nothing
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("$B\r\n$\xe9\r\n$D\r\n")); // one byte per character
}

void TestNmea::writeSentencesToFullDisk()
{
    // The test needs a device on which every write fails for lack of space; on systems without one
    // it is skipped.
    if (!QFile::exists("/dev/full"))
        QSKIP("no /dev/full");
    QFile file("/dev/full");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The failed write must be reported as false rather than lost.
    QVERIFY(!nmea::writeSentences(file, {"$A\r\n"}, 0, 1));
}

void TestNmea::generatorSentences()
{
    // Known checksums of real sentences.
    QCOMPARE(nmeagen::sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
             std::string("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47"));
    QCOMPARE(nmeagen::sentence("GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W"),
             std::string("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A"));

    // 48.8566° is 48° and 0.8566 × 60 = 51.396 minutes, hence 4851.3960; 2.3522° gives 0.3522 × 60
    // = 21.132, hence 00221.1320. The appended "\r\n" is the ending splitSentences gives every
    // sentence.
    const QString r = QString::fromStdString(nmeagen::gprmc(2011, 6, 22, 8, 5, 9, 0, 48.8566, 2.3522)) + "\r\n";
    QVERIFY2(nmea::isValidSentence(r), qPrintable(r));
    QCOMPARE(nmea::fixTime(r), QDateTime(QDate(2011, 6, 22), QTime(8, 5, 9), Qt::UTC));
    QVERIFY(r.contains(",4851.3960,N,00221.1320,E,"));
    QVERIFY(nmea::isValidSentence(QString::fromStdString(nmeagen::gpgga(8, 5, 9, 0, -33.5, -70.25)) + "\r\n"));
    QVERIFY(nmea::isValidSentence(QString::fromStdString(nmeagen::ptnthpr(85.9, -0.9, 0.8)) + "\r\n"));
}

void TestNmea::generatorIsDeterministic()
{
    nmeagen::Options o;
    o.fixesPerDay = 200;
    const nmeagen::Log a = nmeagen::generate(o), b = nmeagen::generate(o);
    // The same options must give the same lines; changing only the seed must give different ones.
    QVERIFY(a.lines == b.lines);
    o.seed = 2;
    QVERIFY(nmeagen::generate(o).lines != a.lines);
}

// The generator knows by construction what the window keeps; the rules
// must agree with it on a log full of noise.
void TestNmea::generatorAgreesWithTheRules()
{
    nmeagen::Options o;
    o.fixesPerDay = 400;
    // Sets the shares of joined, prefixed, malformed and empty lines, and asks for fixes with
    // times that do not parse, so each rule meets noise.
    o.joinPercent = 30;
    o.prefixPercent = 20;
    o.malformedPercent = 15;
    o.emptyLinePercent = 5;
    o.invalidFixes = true;
    const nmeagen::Log log = nmeagen::generate(o);

    QStringList accepted;
    int joined = 0, prefixed = 0, rejected = 0, invalidFixes = 0;
    size_t sentences = 0;
    // Each generated line goes through the same steps as a line read from the logger: split, then
    // validate each part.
    for (const std::string &l : log.lines) {
        const QString line = QString::fromStdString(l);
        // A single '#' makes any sentence valid, so such noise would be kept whatever the
        // generator expects.
        QVERIFY2(!line.contains('#'), l.c_str()); // no line may look like a reply
        const QStringList parts = nmea::splitSentences(line);
        joined += parts.size() > 1;
        // Counts lines with text before their first '$', which splitSentences drops.
        prefixed += !line.isEmpty() && !line.startsWith('$') && line.contains('$');
        for (const QString &s : parts) {
            if (nmea::isValidSentence(s)) {
                accepted << s;
                // A fix whose time does not parse is still accepted as a sentence, and it is
                // counted here.
                invalidFixes += nmea::isFix(s) && !nmea::fixTime(s).isValid();
            } else {
                ++rejected;
            }
        }
        sentences += parts.size();
    }
    QStringList expected;
    for (const std::string &s : log.accepted)
        expected << QString::fromStdString(s);
    QCOMPARE(accepted, expected);
    // Every kind of noise must have occurred at least once; otherwise the equality above would
    // prove little.
    QVERIFY(joined > 0 && prefixed > 0 && rejected > 0 && invalidFixes > 0);
    QVERIFY(sentences >= log.sentenceCount); // "$$" adds an empty one

    // Fixes over three UTC days give three files. The first is named by the log's first fix; the
    // later ones are only known to start at 08 h on their day.
    QCOMPARE(int(log.files.size()), 3);
    QCOMPARE(QString::fromStdString(log.files[0].name), QString("Korvane_2011-06-22-08-05-09.nmea"));
    QVERIFY(QString::fromStdString(log.files[1].name).startsWith("Korvane_2011-06-23-08-"));
    QVERIFY(QString::fromStdString(log.files[2].name).startsWith("Korvane_2011-06-24-08-"));
    // The files joined end to end must equal every accepted sentence in order.
    QCOMPARE(QString::fromStdString(nmeagen::concatenate(log.files)), expected.join(QString()));
}

// Random bytes and ragged lines must never trip the line logic.
void TestNmea::fuzzLines()
{
    quint32 seed = 12345;
    // Each call updates seed in place, so the 5000 lines are the same on every run.
    const auto next = [&seed]() { return seed = seed * 1664525u + 1013904223u; };
    const char alphabet[] = "$,#*GPRMCGAPTNTH0123456789.\r\t ";
    for (int round = 0; round < 5000; ++round) {
        QString line;
        const int length = next() % 120;
        for (int i = 0; i < length; ++i)
            line += (next() % 8 == 0) ? QChar(char(next() % 256)) : QChar(alphabet[next() % (sizeof alphabet - 1)]);
        const QStringList parts = nmea::splitSentences(line);
        QCOMPARE(parts.size(), line.count('$'));
        for (const QString &s : parts) {
            QVERIFY(s.startsWith('$') && s.endsWith("\r\n"));
            // The results are ignored; these calls need only return on every input.
            nmea::isValidSentence(s);
            nmea::fixTime(s);
        }
        // int() of the raw 32-bit values gives arguments across the whole int range, negatives
        // included.
        protocol::estimateBytes(line, int(next()), int(next()));
    }
}

int main(int argc, char *argv[])
{
    // A zone with daylight saving, set before Qt first reads the zone.
    qputenv("TZ", "Europe/Paris");
    // The test object is built only after TZ is set, so every QDateTime it makes sees the Paris
    // zone.
    TestNmea test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_nmea.moc"
