// The line framer: splitting as "\r\n|\n" does, the bound on the pending
// text, cutting long data lines between sentences, and linear cost.
#include "lineframer.h"
#include "nmea.h"
#include "nmeagen.h"

#include <QRandomGenerator>
#include <QRegExp>
#include <QtTest>

namespace {

struct Raised
{
    QStringList lines;
    QList<int> separators;
};

// Lines raised, each followed by its separator, then the pending text.
QByteArray rebuilt(const Raised &r, const QString &pending)
{
    QByteArray out;
    for (int i = 0; i < r.lines.size(); ++i) {
        out += r.lines.at(i).toLatin1();
        if (r.separators.at(i) == 2)
            out += "\r\n";
        else if (r.separators.at(i) == 1)
            out += "\n";
    }
    return out + pending.toLatin1();
}

// Within the bound, or one CR past it that the next read may pair with LF.
bool pendingBounded(const LineFramer &f)
{
    const QString &p = f.pending();
    return p.size() <= f.limit() || (p.size() == f.limit() + 1 && p.endsWith(QLatin1Char('\r')));
}

} // namespace

class TestLineFramer : public QObject
{
    Q_OBJECT

private slots:
    void splits_data();
    void splits();
    void matchesTheRegularExpressionOnRandomInput();
    void boundCutsLongLinesIntoPieces_data();
    void boundCutsLongLinesIntoPieces();
    void bothEndingsCutALineAlike_data();
    void bothEndingsCutALineAlike();
    void longDataLinesKeepEverySentence_data();
    void longDataLinesKeepEverySentence();
    void megabytesWithoutLineFeedStayBounded_data();
    void megabytesWithoutLineFeedStayBounded();
    void longLineCostsLinearTime();
    void clearEmptiesThePendingText();
};

void TestLineFramer::splits_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("pending");

    using B = QList<QByteArray>;
    QTest::newRow("a CR LF") << B{"a\r\n"} << QStringList{"a"} << "";
    QTest::newRow("a, then b LF") << B{"a", "b\n"} << QStringList{"ab"} << "";
    QTest::newRow("CR ends a read, LF begins the next") << B{"a\r", "\nb"} << QStringList{"a"} << "b";
    QTest::newRow("CR LF alone") << B{"\r\n"} << QStringList{""} << "";
    QTest::newRow("empty lines kept") << B{"a\n\nb\r\nc"} << QStringList{"a", "", "b"} << "c";
    QTest::newRow("lone CR stays") << B{"a\rb\n"} << QStringList{"a\rb"} << "";
    QTest::newRow("CR CR LF") << B{"a\r\r\n"} << QStringList{"a\r"} << "";
    QTest::newRow("LF CR") << B{"\n\r"} << QStringList{""} << "\r";
    QTest::newRow("no line feed") << B{"abc", "\rdef", "\r"} << QStringList{} << "abc\rdef\r";
    QTest::newRow("one byte at a time")
        << B{"x", "\r", "\n", "\n", "y", "\r", "\r", "\n"} << QStringList{"x", "", "y\r"} << "";
    QTest::newRow("Latin-1: zero byte and 0xE9")
        << B{QByteArray("a\0b\xe9\n", 5)} << QStringList{QString(QChar(u'a')) + QChar(0) + u'b' + QChar(0xe9)}
        << "";
    QTest::newRow("empty read") << B{"", "a\n", ""} << QStringList{"a"} << "";
}

void TestLineFramer::splits()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, lines);
    QFETCH(QString, pending);

    Raised r;
    LineFramer f([&](const QString &line, int sep) {
        r.lines << line;
        r.separators << sep;
    });
    QByteArray all;
    for (const QByteArray &read : reads) {
        f.feed(read.constData(), size_t(read.size()));
        all += read;
        QVERIFY(!f.pending().contains(QLatin1Char('\n')));
    }
    QCOMPARE(r.lines, lines);
    QCOMPARE(f.pending(), pending);
    QCOMPARE(rebuilt(r, f.pending()), all);
}

void TestLineFramer::matchesTheRegularExpressionOnRandomInput()
{
    QRandomGenerator rng(20240611);
    const char alphabet[] = {'a', 'b', '\r', '\n', '\0', '\xff'};
    for (int round = 0; round < 300; ++round) {
        QByteArray input;
        const int len = int(rng.bounded(200));
        for (int i = 0; i < len; ++i)
            input += alphabet[rng.bounded(int(sizeof alphabet))];

        Raised r;
        LineFramer f([&](const QString &line, int sep) {
            r.lines << line;
            r.separators << sep;
        });
        for (int pos = 0; pos < input.size();) {
            const int n = qMin(int(rng.bounded(1, 20)), input.size() - pos);
            f.feed(input.constData() + pos, size_t(n));
            pos += n;
        }

        QStringList expected = QString::fromLatin1(input.constData(), input.size()).split(QRegExp("\r\n|\n"));
        const QString expectedPending = expected.takeLast();
        QCOMPARE(r.lines, expected);
        QCOMPARE(f.pending(), expectedPending);
        QCOMPARE(rebuilt(r, f.pending()), input);
    }
}

void TestLineFramer::boundCutsLongLinesIntoPieces_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<int>>("separators");
    QTest::addColumn<QString>("pending");

    using B = QList<QByteArray>;
    using S = QList<int>;
    QTest::newRow("line at the bound is whole") << 4 << B{"abcd\n"} << QStringList{"abcd"} << S{1} << "";
    QTest::newRow("pending at the bound waits") << 4 << B{"abcd"} << QStringList{} << S{} << "abcd";
    QTest::newRow("one past the bound") << 4 << B{"abcde"} << QStringList{"abcd"} << S{0} << "e";
    QTest::newRow("cut across reads") << 4 << B{"abc", "def", "ghij"} << QStringList{"abcd", "efgh"} << S{0, 0} << "ij";
    QTest::newRow("pieces, then the rest of the line")
        << 3 << B{"abcdefgh\r\nxy"} << QStringList{"abc", "def", "gh"} << S{0, 0, 2} << "xy";
    QTest::newRow("CR LF right at the bound, across reads")
        << 3 << B{"abc\r", "\n"} << QStringList{"abc"} << S{2} << "";
    QTest::newRow("CR LF at twice the bound") << 3 << B{"abcdef\r\n"} << QStringList{"abc", "def"} << S{0, 2} << "";
    QTest::newRow("CR at the bound waits for the next read") << 3 << B{"abc\r"} << QStringList{} << S{} << "abc\r";
    QTest::newRow("lone CR past the bound") << 3 << B{"abc\r", "x"} << QStringList{"abc"} << S{0} << "\rx";
    // A "$" begins a sentence: a piece ends before the last one it can.
    QTest::newRow("cut before the last $ within the bound")
        << 6 << B{"$ab$cdefg\n"} << QStringList{"$ab", "$cdefg"} << S{0, 1} << "";
    QTest::newRow("$ just past the bound begins the next piece")
        << 6 << B{"$ab$de$g\n"} << QStringList{"$ab$de", "$g"} << S{0, 1} << "";
    QTest::newRow("$ only first: cut at the bound") << 4 << B{"$abcdef"} << QStringList{"$abc"} << S{0} << "def";
    QTest::newRow("sentence longer than the bound alone")
        << 4 << B{"ab$cdefg$h\n"} << QStringList{"ab", "$cde", "fg$h"} << S{0, 0, 1} << "";
    QTest::newRow("cut before $ across reads")
        << 4 << B{"x$ab", "c$de", "fg"} << QStringList{"x", "$abc", "$def"} << S{0, 0, 0} << "g";
}

void TestLineFramer::boundCutsLongLinesIntoPieces()
{
    QFETCH(int, limit);
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QStringList, lines);
    QFETCH(QList<int>, separators);
    QFETCH(QString, pending);

    Raised r;
    LineFramer f(
        [&](const QString &line, int sep) {
            r.lines << line;
            r.separators << sep;
        },
        limit);
    QByteArray all;
    for (const QByteArray &read : reads) {
        f.feed(read.constData(), size_t(read.size()));
        all += read;
        QVERIFY(pendingBounded(f));
    }
    QCOMPARE(r.lines, lines);
    QCOMPARE(r.separators, separators);
    QCOMPARE(f.pending(), pending);
    QCOMPARE(rebuilt(r, f.pending()), all);
}

void TestLineFramer::bothEndingsCutALineAlike_data()
{
    QTest::addColumn<int>("length");
    const int bound = LineFramer::defaultLimit;
    QTest::newRow("one short of the bound") << bound - 1;
    QTest::newRow("the bound") << bound;
    QTest::newRow("one past the bound") << bound + 1;
    QTest::newRow("twice the bound") << 2 * bound;
}

// A line comes out in the same pieces whether CR LF or LF ends it, as the
// device's reads of 512 bytes deliver it.
void TestLineFramer::bothEndingsCutALineAlike()
{
    QFETCH(int, length);
    QByteArray line(length, 'x');
    for (int i = 0; i < length; i += 1000)
        line[i] = 'y'; // a shifted cut shows
    auto frame = [&](const QByteArray &ending) {
        Raised r;
        LineFramer f([&](const QString &l, int sep) {
            r.lines << l;
            r.separators << sep;
        });
        const QByteArray input = line + ending + "next\n";
        for (int pos = 0; pos < input.size(); pos += 512)
            f.feed(input.constData() + pos, size_t(qMin(512, input.size() - pos)));
        return r;
    };
    const Raised lf = frame("\n"), crlf = frame("\r\n");
    QCOMPARE(crlf.lines, lf.lines);
    QCOMPARE(lf.lines.size(), length / LineFramer::defaultLimit + (length % LineFramer::defaultLimit ? 1 : 0) + 1);
    QCOMPARE(lf.lines.join(QString()), QString::fromLatin1(line) + "next");
    QCOMPARE(crlf.separators.at(crlf.lines.size() - 2), 2);
    QCOMPARE(lf.separators.at(lf.lines.size() - 2), 1);
}

void TestLineFramer::longDataLinesKeepEverySentence_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QList<int>>("ends");   // where a sentence must end
    QTest::addColumn<QList<int>>("pieces"); // the lengths the line comes out in
    QTest::addColumn<QByteArray>("ending");
    QTest::addColumn<int>("readSize");

    struct Case
    {
        const char *name;
        int length;
        QList<int> ends, pieces;
    };
    const int bound = LineFramer::defaultLimit;
    const Case cases[] = {
        {"64 Ki - 1", bound - 1, {}, {bound - 1}},
        {"64 Ki", bound, {}, {bound}},
        {"64 Ki + 1, a sentence across the bound", bound + 1, {}, {65412, 125}},
        // Sentences of 69 characters: neither 65,536 nor 131,072 falls
        // between two.
        {"138,000, sentences across both cuts", 138000, {}, {65481, 65481, 7038}},
        {"138,000, sentences beginning at both cuts", 138000, {bound, 2 * bound}, {bound, bound, 6928}},
    };
    for (const Case &c : cases) {
        for (const QByteArray &ending : {QByteArray("\r\n"), QByteArray("\n")}) {
            // Reads as the port delivers them, and all at once.
            for (int readSize : {512, c.length + 200}) {
                const QString name = QString("%1, %2, %3").arg(c.name, ending == "\n" ? "LF" : "CR LF",
                                                              readSize == 512 ? "reads of 512" : "one read");
                QTest::newRow(qPrintable(name)) << c.length << c.ends << c.pieces << ending << readSize;
            }
        }
    }
}

// A data line of GPGGA sentences, then a short one: every sentence comes
// out of the pieces whole and valid, in order, as the download reads them.
void TestLineFramer::longDataLinesKeepEverySentence()
{
    QFETCH(int, length);
    QFETCH(QList<int>, ends);
    QFETCH(QList<int>, pieces);
    QFETCH(QByteArray, ending);
    QFETCH(int, readSize);

    std::vector<std::string> made;
    const std::string line = nmeagen::ggaLine(size_t(length), std::vector<size_t>(ends.begin(), ends.end()), made);
    const std::string next = nmeagen::ggaLine(69, {}, made);
    QCOMPARE(int(line.size()), length);
    const QByteArray input = QByteArray::fromStdString(line) + ending + QByteArray::fromStdString(next) + ending;

    Raised r;
    LineFramer f([&](const QString &l, int sep) {
        r.lines << l;
        r.separators << sep;
    });
    for (int pos = 0; pos < input.size(); pos += readSize) {
        f.feed(input.constData() + pos, size_t(qMin(readSize, input.size() - pos)));
        QVERIFY(pendingBounded(f));
    }
    QCOMPARE(rebuilt(r, f.pending()), input);
    QVERIFY(f.pending().isEmpty());

    QStringList kept, expected;
    for (const QString &l : r.lines)
        for (const QString &sentence : nmea::splitSentences(l))
            if (nmea::isValidSentence(sentence))
                kept << sentence;
    for (const std::string &sentence : made)
        expected << QString::fromStdString(sentence) + "\r\n";
    QCOMPARE(kept, expected);

    QList<int> lengths;
    for (const QString &l : r.lines)
        lengths << l.size();
    QCOMPARE(lengths, pieces + QList<int>{69});
}

void TestLineFramer::megabytesWithoutLineFeedStayBounded_data()
{
    QTest::addColumn<int>("readSize");
    QTest::newRow("reads of 512") << 512;
    // Where the search for a "$" looking back past its piece would show.
    QTest::newRow("one read") << 8 * 1024 * 1024;
}

void TestLineFramer::megabytesWithoutLineFeedStayBounded()
{
    QFETCH(int, readSize);
    const qint64 total = 8 * 1024 * 1024;
    qint64 raisedChars = 0;
    int pieces = 0;
    bool piecesWhole = true;
    bool inOrder = true;
    qint64 expectedNext = 0;
    LineFramer f([&](const QString &line, int sep) {
        ++pieces;
        raisedChars += line.size();
        piecesWhole = piecesWhole && sep == 0 && line.size() == LineFramer::defaultLimit;
        // Each byte carries its position, so any loss or reordering shows.
        for (QChar c : line) {
            if (c.unicode() != quint16('a' + expectedNext % 26))
                inOrder = false;
            ++expectedNext;
        }
    });

    QByteArray input(int(total), Qt::Uninitialized);
    for (int i = 0; i < input.size(); ++i)
        input[i] = char('a' + i % 26);
    int maxPending = 0;
    for (int pos = 0; pos < input.size(); pos += readSize) {
        f.feed(input.constData() + pos, size_t(qMin(readSize, input.size() - pos)));
        maxPending = qMax(maxPending, f.pending().size());
    }
    // Each byte is scanned twice, for a line feed and, as no "$" comes,
    // once by its piece's search for one; and copied at most three times:
    // taken in, raised, and moved to the front once when a cut leaves it
    // pending.
    QVERIFY2(f.work().scanned <= 2 * total, qPrintable(QString::number(f.work().scanned)));
    QVERIFY(f.work().copied <= 3 * total);

    QVERIFY(maxPending <= LineFramer::defaultLimit);
    QVERIFY(piecesWhole);
    QVERIFY(inOrder);
    QCOMPARE(raisedChars + f.pending().size(), total);
    QCOMPARE(pieces, int(total / LineFramer::defaultLimit) - (f.pending().isEmpty() ? 0 : 1));

    // A line feed after it all ends the last piece as a line of its own.
    int lastSep = -1;
    QString last;
    LineFramer g([&](const QString &line, int sep) { last = line, lastSep = sep; });
    g.feed("xy", 2);
    g.feed("\n", 1);
    QCOMPARE(last, QString("xy"));
    QCOMPARE(lastSep, 1);
}

// The cost in characters scanned and copied, not in time: with the bound
// out of the way, a long line in reads of 512 bytes shows whether each read
// rescans the text already pending (quadratic: N * N / 1024) or only its
// own bytes, and many lines in one feed show whether the consumed text is
// dropped once or once per line (N * lines / 2).
void TestLineFramer::longLineCostsLinearTime()
{
    const int total = 1024 * 1024;
    QString line;
    LineFramer f([&](const QString &l, int) { line = l; }, total + 1);
    const QByteArray read(512, 'z');
    for (int pos = 0; pos < total; pos += read.size())
        f.feed(read.constData(), size_t(read.size()));
    f.feed("\r\n", 2);
    QCOMPARE(line.size(), total);
    QVERIFY(f.pending().isEmpty());
    const qint64 input = total + 2;
    QVERIFY2(f.work().scanned <= input, qPrintable(QString::number(f.work().scanned)));
    QVERIFY2(f.work().copied <= 3 * input, qPrintable(QString::number(f.work().copied)));

    QByteArray many;
    const int count = 20000;
    for (int i = 0; i < count; ++i)
        many += "a\n";
    many += "tail";
    int lines = 0;
    LineFramer g([&](const QString &, int) { ++lines; });
    g.feed(many.constData(), size_t(many.size()));
    QCOMPARE(lines, count);
    QCOMPARE(g.pending(), QString("tail"));
    QVERIFY2(g.work().scanned <= many.size(), qPrintable(QString::number(g.work().scanned)));
    QVERIFY2(g.work().copied <= 3 * many.size(), qPrintable(QString::number(g.work().copied)));
}

void TestLineFramer::clearEmptiesThePendingText()
{
    QStringList lines;
    LineFramer f([&](const QString &l, int) { lines << l; });
    QVERIFY(f.pending().isNull());
    f.feed("part\r", 5);
    f.clear();
    QVERIFY(f.pending().isNull());
    f.feed("\nrest\n", 6);
    QCOMPARE(lines, (QStringList{"", "rest"}));
}

QTEST_APPLESS_MAIN(TestLineFramer)
#include "tst_lineframer.moc"
