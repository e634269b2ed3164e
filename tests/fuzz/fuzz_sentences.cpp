// The sentence path over arbitrary data lines, through the real window:
// split, validate, segment by day and write the day files. Invariant:
// every kept sentence lands in exactly one day file, in order, and no other
// file is written.
#include "mainwindowprobe.h"
#include "nmea.h"
#include "qextserialenumerator.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdint>
#include <cstdlib>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    MainWindow &w = window();
    MainWindowProbe probe(w);
    QTemporaryDir folder;
    probe.ui()->lineEdit_Gps_Data_path->setEditText(folder.path());

    // A download as the logger's replies drive it.
    probe.segmentStart() = nmea::sentinel();
    probe.savedIndex() = 0;
    QMetaObject::invokeMethod(&w, "on_found_download", Q_ARG(QString, QStringLiteral("#download")));
    const QStringList lines =
        QString::fromLatin1(reinterpret_cast<const char *>(data), int(size)).split(QLatin1Char('\n'));
    for (const QString &line : lines)
        QMetaObject::invokeMethod(&w, "on_downloadstart", Q_ARG(QString, line));
    QMetaObject::invokeMethod(&w, "on_found_downcomplete");

    // What the files must hold: the kept sentences cut at each new day.
    QMap<QString, QByteArray> expected;
    QDateTime start = nmea::sentinel();
    QByteArray segment;
    for (const QString &line : lines) {
        for (const QString &sentence : nmea::splitSentences(line)) {
            if (!nmea::isValidSentence(sentence))
                continue;
            QDateTime ended;
            if (nmea::opensNewDay(sentence, start, ended)) {
                expected[nmea::dayFileName(folder.path(), ended)] += segment;
                segment.clear();
            }
            segment += sentence.toLatin1();
        }
    }
    expected[nmea::dayFileName(folder.path(), start)] += segment;

    const QStringList written = QDir(folder.path()).entryList(QDir::Files);
    if (written.size() != expected.size())
        std::abort();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        if (readAll(it.key()) != it.value())
            std::abort();
    if (!probe.sentences().isEmpty() || probe.downloading() || probe.expectedBytes() != 0)
        std::abort();
    return 0;
}
