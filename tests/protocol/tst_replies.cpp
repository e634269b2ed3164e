// The logger's replies read without a window: which reply a line is, and
// what the "#download" reply's count gives.
#include "protocol.h"

#include <QtTest>

#include <climits>

class TestReplies : public QObject
{
    Q_OBJECT

private slots:
    void classify_data();
    void classify();
    void estimates_data();
    void estimates();
};

// The row each line is taken by, numbered as in the dispatch: 0 for none.
void TestReplies::classify_data()
{
    // Each row pairs a line with whether a download is in progress, because the same text can
    // classify differently in the two states.
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("downloading");
    QTest::addColumn<int>("row");

    // "#Ver:" and "#mem:" match as case-sensitive prefixes and win in either state, so they never
    // fall through to data while downloading.
    QTest::newRow("#Ver:") << "#Ver:1.0" << false << 1;
    QTest::newRow("#Ver: while downloading") << "#Ver:2" << true << 1;
    QTest::newRow("#ver: matches nothing") << "#ver:1.0" << false << 0;
    QTest::newRow("leading space matches nothing") << " #Ver:1.0" << false << 0;
    QTest::newRow("leading space is data while downloading") << " #Ver:1.0" << true << 5;
    QTest::newRow("a prefix must begin the line") << "x@lok" << false << 0;
    QTest::newRow("a prefix's start is not enough") << "#Ver" << false << 0;
    QTest::newRow("#mem:") << "#mem:1000KB of 4096KB" << false << 2;
    QTest::newRow("#mem: while downloading") << "#mem:0KB / 4096KB" << true << 2;
    QTest::newRow("#MEM:") << "#MEM:1KB" << false << 0;
    // "#Ver:" and "#mem:" are checked before the "#downcomplete" search, so a version or memory
    // line carrying that text keeps rows 1 and 2.
    QTest::newRow("#Ver: before #downcomplete") << "#Ver:#downcomplete" << true << 1;
    QTest::newRow("#mem: before #downcomplete") << "#mem:#downcomplete" << true << 2;
    QTest::newRow("#downcomplete") << "#downcomplete" << false << 3;
    QTest::newRow("#DownComplete beats data") << "#DownComplete" << true << 3;
    // "#downcomplete" is found anywhere in the line and in any letter case, and it wins over data,
    // "#connect" and firmware replies.
    QTest::newRow("#DOWNCOMPLETE inside a data line") << "$GPGGA,1*00xyz#DOWNCOMPLETE" << true << 3;
    QTest::newRow("#downcomplete before #connect") << "#connect#downcomplete" << false << 3;
    QTest::newRow("#downcomplete before a firmware reply") << "@lok#dOwNcOmPlEtE" << false << 3;
    QTest::newRow("#downcomplet is not it") << "#downcomplet" << false << 0;
    // "#connect" is a case-sensitive prefix that wins even while downloading; every other reply
    // below counts as data (row 5) then.
    QTest::newRow("#connect") << "#connect" << false << 4;
    QTest::newRow("#connect beats data") << "#connect" << true << 4;
    QTest::newRow("#connect as a prefix") << "#connected" << false << 4;
    QTest::newRow("#Connect") << "#Connect" << false << 0;
    QTest::newRow("#Connect is data while downloading") << "#Connect" << true << 5;
    QTest::newRow("data line") << "$GPGGA,1" << true << 5;
    QTest::newRow("data line without download") << "$GPGGA,1" << false << 0;
    // While downloading, any line not taken earlier is data, even an empty one; outside a download
    // the same line matches nothing.
    QTest::newRow("empty line while downloading") << "" << true << 5;
    QTest::newRow("empty line") << "" << false << 0;
    QTest::newRow("#download12 is data while downloading") << "#download12" << true << 5;
    QTest::newRow("#download12") << "#download12" << false << 6;
    QTest::newRow("#downloadcomplete is data while downloading") << "#downloadcomplete" << true << 5;
    // "#downloadcomplete" does not contain "#downcomplete", so outside a download it is taken by
    // its "#download" prefix.
    QTest::newRow("#downloadcomplete is #download") << "#downloadcomplete" << false << 6;
    QTest::newRow("#Download") << "#Download1" << false << 0;
    QTest::newRow("#StartErase") << "#StartErase" << false << 7;
    QTest::newRow("#StartErase is data while downloading") << "#StartErase" << true << 5;
    QTest::newRow("#starterase") << "#starterase" << false << 0;
    QTest::newRow("#erasecomplete") << "#erasecomplete" << false << 8;
    QTest::newRow("#EraseComplete") << "#EraseComplete" << false << 0;
    QTest::newRow("@lok") << "@lok" << false << 9;
    QTest::newRow("@lok is data while downloading") << "@lok" << true << 5;
    QTest::newRow("@LOK") << "@LOK" << false << 0;
    QTest::newRow("@lerror") << "@lerror" << false << 10;
    QTest::newRow("@LError") << "@LError" << false << 0;
    QTest::newRow("@LReady") << "@LReady" << false << 11;
    QTest::newRow("@lready") << "@lready" << false << 0;
    QTest::newRow("@lcomplete") << "@lcomplete" << false << 12;
    QTest::newRow("@LComplete") << "@LComplete" << false << 0;
}

void TestReplies::classify()
{
    QFETCH(QString, line);
    QFETCH(bool, downloading);
    QFETCH(int, row);
    // The result is cast to int so that each row can state its expected number directly.
    QCOMPARE(int(protocol::classifyReply(line, downloading)), row);
}

void TestReplies::estimates_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("freeKB");
    QTest::addColumn<int>("totalKB");
    QTest::addColumn<int>("estimate");

    // With no count, the estimate is 20480, which is 20 × 1024; a count adds count × 255, as in
    // 0x10 = 16 giving 16 × 255 + 20480 = 24560.
    QTest::newRow("no count") << "#download" << 100 << 4096 << 20480;
    QTest::newRow("count 10 hex") << "#download10" << 100 << 4096 << 24560;
    QTest::newRow("count in capitals") << "#downloadFF" << 100 << 4096 << 255 * 255 + 20480;
    QTest::newRow("count that does not convert") << "#downloadxyz" << 100 << 4096 << 20480;
    // Every "#download" is removed before the count is read, so "#download1#download0" leaves
    // "10", which is 16.
    QTest::newRow("every #download removed") << "#download1#download0" << 100 << 4096 << 0x10 * 255 + 20480;
    // With no free memory and a known total, the estimate is (4096 + 20) × 1024 = 4214784, and the
    // count is ignored.
    QTest::newRow("memory full") << "#download10" << 0 << 4096 << 4214784;
    // With a total of 0, the count path is used again, giving 24560 as for the second row.
    QTest::newRow("no memory figures yet") << "#download10" << 0 << 0 << 24560;
    // -0x51 is -81, and -81 × 255 + 20480 = -175, so the negative result is returned; -0x50 gives
    // -20400 + 20480 = 80.
    QTest::newRow("-51 hex just below zero") << "#download-51" << 100 << 4096 << -81 * 255 + 20480;
    QTest::newRow("-50 hex not below zero") << "#download-50" << 100 << 4096 << 80;
    // 8421424 × 255 + 20480 = 2147483600 fits in an int; one more makes 2147483855, which is above
    // INT_MAX and is clamped.
    QTest::newRow("count 8421424 fits") << QString("#download%1").arg(8421424, 0, 16) << 1 << 1 << 8421424 * 255 + 20480;
    QTest::newRow("count 8421425 clamped") << QString("#download%1").arg(8421425, 0, 16) << 1 << 1 << INT_MAX;
    QTest::newRow("largest count clamped") << "#download7fffffff" << 1 << 1 << INT_MAX;
    // A negative count whose product falls below INT_MIN is clamped to INT_MIN.
    QTest::newRow("most negative count clamped") << "#download-80000000" << 1 << 1 << INT_MIN;
    // (2097131 + 20) × 1024 = 2147482624 fits; a total one higher gives 2^31, which is clamped to
    // INT_MAX.
    QTest::newRow("total 2097131 fits") << "#download" << 0 << 2097131 << (2097131 + 20) * 1024;
    QTest::newRow("total 2097132 clamped") << "#download" << 0 << 2097132 << INT_MAX;
    QTest::newRow("largest total clamped") << "#download" << 0 << INT_MAX << INT_MAX;
}

void TestReplies::estimates()
{
    QFETCH(QString, line);
    QFETCH(int, freeKB);
    QFETCH(int, totalKB);
    QFETCH(int, estimate);
    QCOMPARE(protocol::estimateBytes(line, freeKB, totalKB), estimate);
}

// The test runs without creating an application object.
QTEST_APPLESS_MAIN(TestReplies)
#include "tst_replies.moc"
