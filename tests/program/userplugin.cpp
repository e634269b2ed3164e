// Plays the user inside the real program. Qt loads it through the
// program's own arguments ("-plugin korvaneuser"; they all go to the Qt
// application object), before the main window is built. It lists the test's
// simulated logger as the one bridge port, answers every message box with
// its button, waits until the logger's replies show, enters a data folder,
// a firmware path and a language, and closes the window through the window
// system, as the title bar's close button does. Each thing it sees goes to
// the report file at once, one "key=value" line.
#include "qextserialenumerator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDesktopWidget>
#include <QFile>
#include <QGenericPlugin>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

namespace {

QString setting(const char *name)
{
    return qEnvironmentVariable(name);
}

class User : public QObject
{
public:
    User()
    {
        QextPortInfo bridge;
        bridge.portName = QStringLiteral("ttyUSB0");
        bridge.physName = setting("KORVANE_USER_PORT");
        bridge.vendorID = 0x10c4;
        bridge.productID = 0xea60;
        QextSerialEnumerator::setPortSource([bridge] { return QList<QextPortInfo>{bridge}; });

        // Ticks come in every event loop, the modal boxes' included.
        connect(&timer, &QTimer::timeout, this, &User::step);
        timer.start(10);
    }

private:
    void note(const QString &line)
    {
        QFile out(setting("KORVANE_USER_REPORT"));
        if (out.open(QIODevice::WriteOnly | QIODevice::Append))
            out.write(line.toUtf8() + '\n');
    }

    void step()
    {
        if (auto box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            if (box->isVisible() && !box->buttons().isEmpty()) {
                note(QStringLiteral("box=") + box->text());
                box->buttons().first()->click();
            }
            return;
        }
        if (closing)
            return;

        QWidget *window = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("MainWindow") && w->isVisible())
                window = w;
        if (!window)
            return;
        if (!seen) {
            seen = true;
            const QRect desktop = QApplication::desktop()->geometry();
            note(QStringLiteral("title=") + window->windowTitle());
            note(QStringLiteral("open=") + window->findChild<QPushButton *>(QStringLiteral("open_Button"))->text());
            note(QStringLiteral("desktop=%1x%2").arg(desktop.width()).arg(desktop.height()));
            note(QStringLiteral("position=%1,%2").arg(window->x()).arg(window->y()));
        }

        const auto version = window->findChild<QLabel *>(QStringLiteral("version_label"));
        const auto memory = window->findChild<QLabel *>(QStringLiteral("flashmemory_label"));
        if (version->text().isEmpty() || memory->text().isEmpty())
            return; // the logger's replies are on their way
        note(QStringLiteral("version=") + version->text());
        note(QStringLiteral("memory=") + memory->text());

        window->findChild<QComboBox *>(QStringLiteral("lineEdit_Gps_Data_path"))
            ->setEditText(setting("KORVANE_USER_FOLDER"));
        window->findChild<QLineEdit *>(QStringLiteral("lineEdit_firmware_upgrade_path"))
            ->setText(setting("KORVANE_USER_FIRMWARE"));
        window->findChild<QComboBox *>(QStringLiteral("language_comboBox"))
            ->setCurrentIndex(setting("KORVANE_USER_LANGUAGE").toInt());
        note(QStringLiteral("settings before closing=")
             + (QFile::exists(setting("KORVANE_USER_SETTINGS")) ? QStringLiteral("yes") : QStringLiteral("no")));

        closing = true;
        window->windowHandle()->close();
    }

    QTimer timer;
    bool seen = false;
    bool closing = false;
};

class UserPlugin : public QGenericPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "userplugin.json")

public:
    QObject *create(const QString &key, const QString &) override
    {
        return key == QLatin1String("korvaneuser") ? new User : nullptr;
    }
};

} // namespace

#include "userplugin.moc"
