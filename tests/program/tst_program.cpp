// The built program, started as a user starts it, in a working folder and
// with a settings store of the test's own, against the simulated logger on
// a pseudo-terminal. The user plug-in (userplugin.cpp) acts inside it and
// reports what it saw; the program must exit with 0 and leave what the user
// entered in its settings.
#include "simlogger.h"

#include <QDir>
#include <QFile>
#include <QMultiMap>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class TestProgram : public QObject
{
    Q_OBJECT

private slots:
    void startAndClose_data();
    void startAndClose();
};

void TestProgram::startAndClose_data()
{
    QTest::addColumn<QString>("startupFile"); // copied to <working folder>/language/Multi_eng.qm
    QTest::addColumn<QString>("open");        // the Open button's text
    QTest::addColumn<QString>("memory");
    QTest::addColumn<int>("language");        // what the user picks

    // Any translation proves the start-up one in use; French tells itself
    // apart from the form's own English texts.
    QTest::newRow("a translation in the working folder")
        << "Multi_fr" << "Ouvrir" << "Libre : 1000KB    sur 4096KB" << 2;
    // One beside the program does not count at start-up.
    QTest::newRow("no translation in the working folder")
        << QString() << "Open" << "Free:  1000KB    Total:  4096KB" << 1;
}

void TestProgram::startAndClose()
{
    QFETCH(QString, startupFile);
    QFETCH(QString, open);
    QFETCH(QString, memory);
    QFETCH(int, language);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir dir(root.path());
    for (const char *sub : {"home", "config", "runtime", "work", "data"})
        QVERIFY(dir.mkpath(QLatin1String(sub)));
    QVERIFY(QFile::setPermissions(dir.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    if (!startupFile.isEmpty()) {
        QVERIFY(dir.mkpath("work/language"));
        QVERIFY(QFile::copy(QCoreApplication::applicationDirPath() + "/language/" + startupFile + ".qm",
                            dir.filePath("work/language/Multi_eng.qm")));
    }
    const QString settingsFile = dir.filePath("config/Korvane.conf");
    const QString report = dir.filePath("report.txt");
    const QString folder = dir.filePath("data");
    const QString firmware = dir.filePath("data/logger.bin");

    SimLogger sim;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", dir.filePath("home"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", dir.filePath("runtime"));
    env.insert("QT_PLUGIN_PATH", KORVANE_PLUGIN_DIR);
    env.insert("KORVANE_USER_PORT", QString::fromStdString(sim.portPath()));
    env.insert("KORVANE_USER_REPORT", report);
    env.insert("KORVANE_USER_SETTINGS", settingsFile);
    env.insert("KORVANE_USER_FOLDER", folder);
    env.insert("KORVANE_USER_FIRMWARE", firmware);
    env.insert("KORVANE_USER_LANGUAGE", QString::number(language));

    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(dir.filePath("work"));
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(KORVANE_PROGRAM, {"-plugin", "korvaneuser"});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    // Only stops a program that hangs; a run takes a few seconds.
    const bool finished = program.waitForFinished(240000);
    const QByteArray output = program.readAll();
    if (!finished)
        program.kill();
    QVERIFY2(finished, output.constData());
    QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0, output.constData());

    QFile reportFile(report);
    QVERIFY2(reportFile.open(QIODevice::ReadOnly), "the user plug-in wrote no report");
    QMultiMap<QString, QString> seen;
    for (const QByteArray &line : reportFile.readAll().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            seen.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }

    // No box at all: the port opened, and a missing start-up translation is
    // passed over in silence.
    QCOMPARE(seen.values("box"), QStringList());
    QCOMPARE(seen.value("open"), open);
    QCOMPARE(seen.value("memory"), memory);
    QCOMPARE(seen.value("version"), QString::fromStdString(sim.config().version));
    // Centred on the desktop, the halves truncated.
    const QStringList desktop = seen.value("desktop").split('x');
    QCOMPARE(desktop.size(), 2);
    QCOMPARE(seen.value("position"),
             QString("%1,%2").arg((desktop[0].toInt() - 713) / 2).arg((desktop[1].toInt() - 400) / 2));

    // The port listed as "ttyUSB0" was the logger's, opened at 4800.
    const auto versions = sim.received("#ver\n");
    QVERIFY(!versions.empty());
    QCOMPARE(versions[0].speed, 4800u);
    QVERIFY(versions[0].answered);

    // Written once the window has gone, from what the user left in it.
    QCOMPARE(seen.value("settings before closing"), QString("no"));
    QVERIFY2(QFile::exists(settingsFile), qPrintable(QDir(dir.filePath("config")).entryList().join(' ')));
    QSettings settings(settingsFile, QSettings::IniFormat);
    QCOMPARE(settings.value("last_save_path").toString(), folder);
    QCOMPARE(settings.value("last_fireware_path").toString(), firmware);
    QCOMPARE(settings.value("last_language_index").toInt(), language);
}

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"
