// The entry point's pieces: the start-up translation and the centring.
#include "centring.h"
#include "startup.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void centring_data();
    void centring();
    void translatorFromWorkingDirectory();
    void translatorIgnoresProgramFolder();
};

void TestStartup::centring_data()
{
    QTest::addColumn<QSize>("desktop");
    QTest::addColumn<QPoint>("expected");
    QTest::newRow("1280x1024") << QSize(1280, 1024) << QPoint(283, 312);
    QTest::newRow("1024x768") << QSize(1024, 768) << QPoint(155, 184);
    // -13 / 2 truncates to -6, not -7.
    QTest::newRow("narrower than the window") << QSize(700, 600) << QPoint(-6, 100);
}

void TestStartup::centring()
{
    QFETCH(QSize, desktop);
    QFETCH(QPoint, expected);
    QCOMPARE(centredPosition(desktop, QSize(713, 400)), expected);
}

void TestStartup::translatorFromWorkingDirectory()
{
    // Tests run from the programs' folder, which holds language/*.qm.
    QVERIFY2(QFile::exists(QStringLiteral("language/Multi_eng.qm")),
             qPrintable(QDir::currentPath()));
    QTranslator translator;
    QVERIFY(loadStartupTranslator(translator));
    QVERIFY(!translator.isEmpty());
}

void TestStartup::translatorIgnoresProgramFolder()
{
    // The file lies beside the program, but the working directory is elsewhere.
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    QTranslator translator;
    const bool loaded = loadStartupTranslator(translator);
    QDir::setCurrent(before);
    QVERIFY(!loaded);
    QVERIFY(translator.isEmpty());
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
