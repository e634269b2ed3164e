// The logger's replies read without a window: which reply a line is, and
// what the "#download" reply's count gives.
#include "protocol.h"

#include <QtTest>

#include <climits>

class TestReplies : public QObject
{
    Q_OBJECT

private slots:
    void estimates_data();
    void estimates();
};

void TestReplies::estimates_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("freeKB");
    QTest::addColumn<int>("totalKB");
    QTest::addColumn<int>("estimate");

    QTest::newRow("no count") << "#download" << 100 << 4096 << 20480;
    QTest::newRow("count 10 hex") << "#download10" << 100 << 4096 << 24560;
    QTest::newRow("count in capitals") << "#downloadFF" << 100 << 4096 << 255 * 255 + 20480;
    QTest::newRow("count that does not convert") << "#downloadxyz" << 100 << 4096 << 20480;
    QTest::newRow("every #download removed") << "#download1#download0" << 100 << 4096 << 0x10 * 255 + 20480;
    QTest::newRow("memory full") << "#download10" << 0 << 4096 << 4214784;
    QTest::newRow("no memory figures yet") << "#download10" << 0 << 0 << 24560;
    QTest::newRow("-51 hex just below zero") << "#download-51" << 100 << 4096 << -81 * 255 + 20480;
    QTest::newRow("-50 hex not below zero") << "#download-50" << 100 << 4096 << 80;
    QTest::newRow("count 8421424 fits") << QString("#download%1").arg(8421424, 0, 16) << 1 << 1 << 8421424 * 255 + 20480;
    QTest::newRow("count 8421425 clamped") << QString("#download%1").arg(8421425, 0, 16) << 1 << 1 << INT_MAX;
    QTest::newRow("largest count clamped") << "#download7fffffff" << 1 << 1 << INT_MAX;
    QTest::newRow("most negative count clamped") << "#download-80000000" << 1 << 1 << INT_MIN;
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

QTEST_APPLESS_MAIN(TestReplies)
#include "tst_replies.moc"
