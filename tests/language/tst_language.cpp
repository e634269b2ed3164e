// Settings store, language switch, firmware panel fold, About dialog and
// the translation files, against the real window on the offscreen platform.
#include "aboutdlg.h"
#include "korvanesettings.h"
#include "mainwindow.h"
#include "mainwindowprobe.h"
#include "modalwatcher.h"
#include "panelfold.h"
#include "ui_aboutdlg.h"
#include "ui_mainwindow.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDesktopWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QMetaMethod>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextLayout>
#include <QTimer>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

namespace {

// Tests the main window's saved settings, its language switch, the firmware panel fold, the About
// dialog and the translation files, all on the offscreen platform. Before each test, init points
// user-scope settings at a fresh temporary folder and starts a ModalWatcher that records every
// message box. After each test, cleanup removes and deletes the translator the switch installed,
// so the next window starts from the form's own texts. The helpers hold the expected captions per
// language, read a widget's caption, parse .ts files into a hash keyed by (context, source), and
// poll for the modal About dialog. missingFiles reruns a copy of this program in a folder without
// language/, so that missingFilesChild can see the fallback without touching the real folder.
const char kChildEnv[] = "KORVANE_LANGUAGE_CHILD";
// The parent sets this to its own folder, so the child can still load Multi_fr.qm from the real
// language/ folder while its own folder has none.
const char kRealDirEnv[] = "KORVANE_LANGUAGE_REAL_DIR";

// The source column of the warning row; it must equal the label's text character for character,
// because captions are compared with QCOMPARE.
const QString kWarning = QStringLiteral(
    "[Warning]: Updating firmware is a dangerous operation.Please confirm whether the file format "
    "of firmware is correct before updating. And make sure do not unplug the connecting cable "
    "between the device and computer during the period of downloading.");

// The 17 texts the switch sets: widget, source text, French, German.
struct SwitchText
{
    // Object name looked up with findChild on the window; a missing widget fails the row with this
    // name as the message.
    const char *widget;
    // switchTexts expects source after index 0, fr after index 1 and de after index 2.
    QString source, fr, de;
};

// Built anew on each call; the order of rows is only the order in which switchTexts checks them.
QList<SwitchText> switchTable()
{
    return {
        {"groupBox_2", "Language", "Langue", "Sprache"},
        {"label_version", "Version:", "Version :", "Version:"},
        {"label_flash_memory", "Memory:", "Mémoire :", "Speicher:"},
        {"checkinfo_pushButton_", "Check Info", "Lire infos", "Info lesen"},
        {"groupBox", "Port Configuration", "Configuration du port", "Porteinstellungen"},
        {"label_port", "Port:", "Port :", "Port:"},
        {"open_Button", "Open", "Ouvrir", "Öffnen"},
        {"stop_Button", "Stop", "Arrêter", "Stopp"},
        {"groupBox_4", "GPS Data Read", "Lecture des données GPS", "GPS-Daten lesen"},
        {"label_Gps_Data_path", "GPS Data Path :", "Dossier GPS :", "GPS-Datenpfad:"},
        {"download_pushButton", "Download Data", "Télécharger", "Daten herunterladen"},
        {"erase_memory_pushButton", "Erase Memory", "Effacer la mémoire", "Speicher löschen"},
        {"groupBox_5", "Firmware Upgrade", "Mise à niveau du firmware", "Firmware-Aktualisierung"},
        {"label_firmware_upgrade_warning", kWarning,
         "[Attention] : la mise à jour du firmware est une opération risquée. Vérifiez que le "
         "format du fichier de firmware est correct avant la mise à jour, et ne débranchez pas le "
         "câble entre l'appareil et l'ordinateur pendant le téléchargement.",
         "[Warnung]: Das Aktualisieren der Firmware ist ein riskanter Vorgang. Prüfen Sie vor dem "
         "Aktualisieren, ob das Dateiformat der Firmware stimmt, und ziehen Sie während der "
         "Übertragung das Kabel zwischen Gerät und Computer nicht ab."},
        {"label_fireware_upgrade", "Firmware Path:", "Fichier firmware :", "Firmware-Datei:"},
        {"firmware_upgrade_path_pushButton", "Browse", "Parcourir", "Durchsuchen"},
        {"firmware_upgrade_pushButton", "Download Update", "Installer la mise à jour", "Update installieren"},
    };
}

// The caption a widget shows: a group box's title, a label's or button's text.
QString caption(QWidget *w)
{
    // A widget that is neither group box, label nor button gives an empty string; captionsFit uses
    // that to leave it unmeasured, except the language combo box.
    if (auto box = qobject_cast<QGroupBox *>(w))
        return box->title();
    if (auto label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto button = qobject_cast<QAbstractButton *>(w))
        return button->text();
    return QString();
}

// For example, dir "/bin" and name "Multi_fr" give "/bin/language/Multi_fr.qm", the layout that
// missingFiles removes by running from a folder without language/.
QString qmPath(const QString &dir, const QString &name)
{
    return dir + QStringLiteral("/language/") + name + QStringLiteral(".qm");
}

// (context, source) -> translation element state, read from a .ts file.
struct TsEntry
{
    // Text of the translation element; empty for an untranslated entry.
    QString translation;
    // Empty means finished; translationsComplete counts any other value as not done.
    QString type; // "", "unfinished", "vanished", "obsolete"
};
using TsMap = QHash<QPair<QString, QString>, TsEntry>;

// Scans the XML flat: the latest name element sets the context, the latest source sets the source,
// and each translation is stored under that pair, a later duplicate overwriting an earlier one. On
// open or parse failure it returns false with error set, and entries read before a parse error
// stay in out.
bool readTs(const QString &path, TsMap *out, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open ") + path;
        return false;
    }
    // Reads straight from the file device, so the file stays open until the reader is done.
    QXmlStreamReader xml(&f);
    QString context, source;
    while (!xml.atEnd()) {
        xml.readNext();
        // Only start elements matter; readElementText below consumes up to the matching end
        // element.
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            TsEntry e;
            // The type attribute must be read first: once readElementText returns, the current
            // token is the end element, which carries no attributes.
            e.type = xml.attributes().value(QLatin1String("type")).toString();
            e.translation = xml.readElementText();
            out->insert(qMakePair(context, source), e);
        }
    }
    // A malformed file stops the loop with atEnd true, so the error is only visible here.
    if (xml.hasError()) {
        *error = path + QStringLiteral(": ") + xml.errorString();
        return false;
    }
    return true;
}

// Closes the next application-modal AboutDlg and records what it showed.
struct AboutCatcher : QObject
{
    // Polls every 10 ms. The timer fires only while an event loop runs, which the dialog's own
    // exec gives while trigger() blocks. At the first tick that finds a visible AboutDlg as the
    // active modal widget, it stores the title and the text of the child label named "label",
    // stops, and rejects the dialog so trigger() returns. seen stays false if no dialog ever
    // shows.
    QString title;
    QString text;
    bool seen = false;
    QTimer timer;
    AboutCatcher()
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            auto dlg = qobject_cast<AboutDlg *>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isVisible())
                return;
            title = dlg->windowTitle();
            text = dlg->findChild<QLabel *>(QStringLiteral("label"))->text();
            seen = true;
            // Stopped before rejecting, so no later tick can catch the dialog again while it
            // closes.
            timer.stop();
            dlg->reject();
        });
        timer.start(10);
    }
};

} // namespace

// QtTest runs the slots in declaration order, with init before and cleanup after each one.
class TestLanguage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void settingsFirstStart();
    void settingsRoundTrip();
    void settingsWithCommasReadAndSavedWhole();
    void settingsIndexOutOfRange();
    void savedIndexRunsSwitchAtConstruction();

    void switchTexts_data();
    void switchTexts();
    void frenchThenEnglish();
    void sameLanguageRunsNothing();
    void missingFiles();
    void missingFilesChild();

    void foldGeometry_data();
    void foldGeometry();
    void foldByClick();

    void aboutDialogForm();
    void aboutText_data();
    void aboutText();
    void aboutFollowsLanguageSwitch();

    void translationsComplete();
    void metaObjectMethods();
    void captionsFit_data();
    void captionsFit();

private:
    // Constructing a window reads the settings and, when no port is found, shows the usb box that
    // the watcher records.
    std::unique_ptr<MainWindow> makeWindow();
    void switchTo(MainWindow &w, int index);
    void resetTranslator();

    // Recreated for each test, so no test sees another's stored values.
    std::unique_ptr<QTemporaryDir> settingsDir;
    // Created after the settings are redirected, and reset in cleanup, so boxTexts lists only the
    // boxes of one test.
    std::unique_ptr<ModalWatcher> watcher;
};

void TestLanguage::init()
{
    settingsDir = std::make_unique<QTemporaryDir>();
    QVERIFY(settingsDir->isValid());
    // This must come before any window is built, because the window reads its saved paths and
    // language index while being constructed.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir->path());
    // Every window construction without a port shows "Please check the usb cable.".
    watcher = std::make_unique<ModalWatcher>();
}

void TestLanguage::resetTranslator()
{
    // A reference to the pointer the switch keeps; nulling it is what lets settingsFirstStart
    // check that no translator exists.
    QTranslator *&t = MainWindowProbe::languageTranslator();
    if (t) {
        // Removed from the application before deletion, so translate() never reaches a deleted
        // translator.
        QCoreApplication::removeTranslator(t);
        delete t;
        t = nullptr;
    }
}

void TestLanguage::cleanup()
{
    // The translator goes first; the watcher and then the settings folder follow, each made anew
    // by the next init.
    resetTranslator();
    watcher.reset();
    settingsDir.reset();
}

std::unique_ptr<MainWindow> TestLanguage::makeWindow()
{
    return std::make_unique<MainWindow>();
}

void TestLanguage::switchTo(MainWindow &w, int index)
{
    // QComboBox emits currentIndexChanged only when the index really changes, so setting the
    // current index again runs no switch; sameLanguageRunsNothing depends on that.
    MainWindowProbe(w).ui()->language_comboBox->setCurrentIndex(index);
}

// ---------------------------------------------------------------- settings

void TestLanguage::settingsFirstStart()
{
    // The settings folder is empty here, so every value comes from the window's defaults.
    auto w = makeWindow();
    Ui::MainWindow *ui = MainWindowProbe(*w).ui();
    // One entry means the default path is not added twice.
    QCOMPARE(ui->lineEdit_Gps_Data_path->count(), 1);
    QCOMPARE(ui->lineEdit_Gps_Data_path->currentText(), defaultSavedPath());
    QCOMPARE(ui->lineEdit_firmware_upgrade_path->text(), defaultSavedPath());
    QCOMPARE(ui->language_comboBox->currentIndex(), 0);
    QVERIFY(!MainWindowProbe::languageTranslator()); // the switch did not run
    QCOMPARE(watcher->boxTexts(), QStringList{QStringLiteral("Please check the usb cable.")});
}

void TestLanguage::settingsRoundTrip()
{
    {
        auto w = makeWindow();
        Ui::MainWindow *ui = MainWindowProbe(*w).ui();
        ui->lineEdit_Gps_Data_path->setEditText(QStringLiteral("/data/gps"));
        ui->lineEdit_firmware_upgrade_path->setText(QStringLiteral("/fw/logger.bin"));
        // Index 2 is German; the saved index is checked after the window is gone.
        switchTo(*w, 2);
        // Nothing is written before the window goes.
        std::unique_ptr<QSettings> s = openKorvaneSettings();
        QVERIFY(!s->contains(QStringLiteral("last_save_path")));
    }
    {
        // Read only after the first window is destroyed, which is when it saves.
        std::unique_ptr<QSettings> s = openKorvaneSettings();
        QCOMPARE(s->value(QStringLiteral("last_save_path")).toString(), QStringLiteral("/data/gps"));
        QCOMPARE(s->value(QStringLiteral("last_fireware_path")).toString(), QStringLiteral("/fw/logger.bin"));
        QCOMPARE(s->value(QStringLiteral("last_language_index")).toInt(), 2);
    }
    // Without this, the German translator left by the first window would make the check on the
    // third window pass even if the saved index were ignored.
    resetTranslator();
    auto w = makeWindow();
    Ui::MainWindow *ui = MainWindowProbe(*w).ui();
    QCOMPARE(ui->lineEdit_Gps_Data_path->count(), 1);
    QCOMPARE(ui->lineEdit_Gps_Data_path->currentText(), QStringLiteral("/data/gps"));
    QCOMPARE(ui->lineEdit_firmware_upgrade_path->text(), QStringLiteral("/fw/logger.bin"));
    QCOMPARE(ui->language_comboBox->currentIndex(), 2);
    // "Sprache" shows that the saved index 2 ran the switch while the window was being built.
    QCOMPARE(ui->groupBox_2->title(), QStringLiteral("Sprache"));
}

void TestLanguage::settingsWithCommasReadAndSavedWhole()
{
    // Both values hold commas. Unquoted in an INI file, such a value could be read as a list, so
    // the window must show each one whole.
    const QString folder = QStringLiteral("/home/me/gps,2026");
    const QString firmware = QStringLiteral("/home/me/firmware , v2/logger.hex");
    // The store the redirected settings use, written before any window opens it.
    const QString store = settingsDir->filePath(QStringLiteral("Korvane.conf"));
    {
        // Written by hand: the commas unquoted.
        QFile file(store);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nlast_save_path=" + folder.toUtf8() + "\nlast_fireware_path="
                   + firmware.toUtf8() + "\n");
    }
    {
        auto w = makeWindow();
        Ui::MainWindow *ui = MainWindowProbe(*w).ui();
        // Still a single entry: the whole string was read as one path, not split at its commas.
        QCOMPARE(ui->lineEdit_Gps_Data_path->count(), 1);
        QCOMPARE(ui->lineEdit_Gps_Data_path->currentText(), folder);
        QCOMPARE(ui->lineEdit_firmware_upgrade_path->text(), firmware);
    }
    // What the next start finds. This process's QSettings keeps the values
    // it wrote; a copy under a new name is read from the file itself.
    const QString copy = settingsDir->filePath(QStringLiteral("copy.conf"));
    QVERIFY(QFile::copy(store, copy));
    // An IniFormat reader on the copy sees only what was written to disk.
    QSettings saved(copy, QSettings::IniFormat);
    for (const auto &[key, value] : {std::pair{"last_save_path", folder}, {"last_fireware_path", firmware}}) {
        const QVariant read = saved.value(QLatin1String(key));
        // "QString" rather than "QStringList" shows that the window wrote each value back as a
        // single string.
        QCOMPARE(read.typeName(), "QString");
        QCOMPARE(read.toString(), value);
    }
}

void TestLanguage::settingsIndexOutOfRange()
{
    // 5 lies past the three entries of the combo box.
    openKorvaneSettings()->setValue(QStringLiteral("last_language_index"), 5);
    {
        auto w = makeWindow();
        Ui::MainWindow *ui = MainWindowProbe(*w).ui();
        QCOMPARE(ui->language_comboBox->currentIndex(), -1);
        // The switch ran with -1: an empty translator, the switch's texts set.
        QTranslator *t = MainWindowProbe::languageTranslator();
        QVERIFY(t);
        QVERIFY(t->isEmpty());
        QCOMPARE(ui->label_Gps_Data_path->text(), QStringLiteral("GPS Data Path :"));
        QCOMPARE(ui->groupBox_5->title(), QStringLiteral("Firmware Upgrade"));
        // Only the usb box: nothing was loaded, so no language box.
        QCOMPARE(watcher->boxTexts(), QStringList{QStringLiteral("Please check the usb cable.")});
    }
    // The -1 the window ended with is what its destruction saved.
    QCOMPARE(openKorvaneSettings()->value(QStringLiteral("last_language_index")).toInt(), -1);
}

void TestLanguage::savedIndexRunsSwitchAtConstruction()
{
    // Index 1 is French.
    openKorvaneSettings()->setValue(QStringLiteral("last_language_index"), 1);
    auto w = makeWindow();
    Ui::MainWindow *ui = MainWindowProbe(*w).ui();
    QVERIFY(MainWindowProbe::languageTranslator());
    QVERIFY(!MainWindowProbe::languageTranslator()->isEmpty());
    QCOMPARE(ui->groupBox_2->title(), QStringLiteral("Langue"));
    // The label takes the French text of the switch, which differs from the form's "Data Saved
    // Path :".
    QCOMPARE(ui->label_Gps_Data_path->text(), QStringLiteral("Dossier GPS :"));
    // The file was found: no language box, and the port box that follows
    // is already French.
    QCOMPARE(watcher->boxTexts(), QStringList{QStringLiteral("Veuillez vérifier le câble USB.")});
}

// ---------------------------------------------------------- language switch

void TestLanguage::switchTexts_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("English") << 0;
    QTest::newRow("French") << 1;
    QTest::newRow("German") << 2;
}

void TestLanguage::switchTexts()
{
    // Rows run in turn: 0 English, 1 French, 2 German.
    QFETCH(int, index);
    auto w = makeWindow();
    if (index == 0)
        switchTo(*w, 1); // English is already current; come back to it
    switchTo(*w, index);
    // A non-empty translator means the .qm file for that index was found and loaded.
    QVERIFY(MainWindowProbe::languageTranslator());
    QVERIFY(!MainWindowProbe::languageTranslator()->isEmpty());
    // Only the usb box: a loaded file shows no language box.
    QCOMPARE(watcher->boxTexts(), QStringList{QStringLiteral("Please check the usb cable.")});

    for (const SwitchText &t : switchTable()) {
        auto widget = w->findChild<QWidget *>(QLatin1String(t.widget));
        QVERIFY2(widget, t.widget);
        // For example, index 1 picks fr, so groupBox_2 must read "Langue".
        const QString expected = index == 0 ? t.source : index == 1 ? t.fr : t.de;
        QCOMPARE(caption(widget), expected);
    }
    // Texts the switch leaves alone keep what the form set.
    Ui::MainWindow *ui = MainWindowProbe(*w).ui();
    // The browse button, the window title and the combo's items are not among the 17 texts the
    // switch sets.
    QCOMPARE(ui->toolButton_BrowseFolder->text(), QStringLiteral("..."));
    QCOMPARE(w->windowTitle(), QStringLiteral("Korvane Utility Ver2.0 Release"));
    QCOMPARE(ui->language_comboBox->itemText(1), QStringLiteral("     Français"));
}

void TestLanguage::frenchThenEnglish()
{
    auto w = makeWindow();
    Ui::MainWindow *ui = MainWindowProbe(*w).ui();
    // Before any switch the form's own texts show; they differ from the English sources the switch
    // sets.
    QCOMPARE(ui->label_Gps_Data_path->text(), QStringLiteral("Data Saved Path :"));
    // The form's title holds a no-break space (U+00A0); the switch's English text uses a plain
    // space.
    QCOMPARE(ui->groupBox_5->title(), QStringLiteral("Firmware\u00a0Update"));
    switchTo(*w, 1);
    QCOMPARE(ui->label_Gps_Data_path->text(), QStringLiteral("Dossier GPS :"));
    // Back to English: the switch replaces the form's texts with its own sources.
    switchTo(*w, 0);
    QCOMPARE(ui->label_Gps_Data_path->text(), QStringLiteral("GPS Data Path :"));
    QCOMPARE(ui->groupBox_5->title(), QStringLiteral("Firmware Upgrade"));
    QCOMPARE(ui->firmware_upgrade_path_pushButton->text(), QStringLiteral("Browse"));
    // Exactly one switch translator is installed at a time.
    QTranslator *t = MainWindowProbe::languageTranslator();
    // With the switch translator taken out, "Language" comes back untranslated, so no second
    // translator answers for the MainWindow context.
    QCoreApplication::removeTranslator(t);
    QCOMPARE(QCoreApplication::translate("MainWindow", "Language"), QStringLiteral("Language"));
    // Put back so that cleanup's resetTranslator finds and removes it.
    QCoreApplication::installTranslator(t);
}

void TestLanguage::sameLanguageRunsNothing()
{
    auto w = makeWindow();
    Ui::MainWindow *ui = MainWindowProbe(*w).ui();
    // The index is already 0, so nothing is emitted: no translator is made and the form's texts
    // stay.
    switchTo(*w, 0);
    QVERIFY(!MainWindowProbe::languageTranslator());
    QCOMPARE(ui->label_Gps_Data_path->text(), QStringLiteral("Data Saved Path :"));

    switchTo(*w, 2);
    QTranslator *german = MainWindowProbe::languageTranslator();
    QVERIFY(german);
    // A marker that only a second run of the switch would overwrite with "Sprache".
    ui->groupBox_2->setTitle(QStringLiteral("marker"));
    switchTo(*w, 2);
    // The same pointer: no new translator was made for the repeated index.
    QCOMPARE(MainWindowProbe::languageTranslator(), german);
    QCOMPARE(ui->groupBox_2->title(), QStringLiteral("marker"));
}

// The switch looks its files up beside the program, so a copy of this test
// program in a folder without language/ finds none. The copy runs
// missingFilesChild; the real folder stays untouched for tests running
// beside this one.
void TestLanguage::missingFiles()
{
    if (qEnvironmentVariableIsSet(kChildEnv))
        QSKIP("runs in the parent only");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The copy keeps the program's file name, inside a new temporary folder.
    const QString copy = dir.filePath(QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    // The copy's folder must lack language/, or the child would find the files.
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("language"))));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kChildEnv), QStringLiteral("1"));
    env.insert(QLatin1String(kRealDirEnv), QCoreApplication::applicationDirPath());
    // The child builds real windows, so it needs the offscreen platform too.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setWorkingDirectory(dir.path());
    // Naming the function runs only missingFilesChild in the copy.
    child.start(copy, {QStringLiteral("missingFilesChild")});
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForFinished(120000));
    const QByteArray output = child.readAll();
    // The merged output is the failure message, so the child's own failure report shows here.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    // A QSKIP also exits with 0, so only the PASS line proves the child test really ran.
    QVERIFY2(output.contains("PASS   : TestLanguage::missingFilesChild()"), output.constData());
}

void TestLanguage::missingFilesChild()
{
    // A skip here keeps the normal run from failing where the files are present.
    if (!qEnvironmentVariableIsSet(kChildEnv))
        QSKIP("runs in a copy of the program without translation files");
    const QString realDir = qEnvironmentVariable(kRealDirEnv);
    QVERIFY(!QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/language")));

    // A start-up translator that is not English shows which texts the
    // fallback takes: those of the start-up translator, not the sources.
    QTranslator startup;
    // Loaded from the real folder, since the copy's folder has no language/ folder.
    QVERIFY(startup.load(qmPath(realDir, QStringLiteral("Multi_fr"))));
    QCoreApplication::installTranslator(&startup);

    // A saved index 0 runs nothing, so a missing English file shows no box.
    const QString usbBox = QStringLiteral("Veuillez vérifier le câble USB.");
    {
        auto w = makeWindow();
        // The usb box is French, from the start-up translator, and there is no language box.
        QCOMPARE(watcher->boxTexts(), QStringList{usbBox});
    }
    // Cleared so the next check counts only the boxes of the second window.
    watcher->clear();

    // A saved index 1 with the French file missing: the box comes during
    // construction, before the port list is filled.
    openKorvaneSettings()->setValue(QStringLiteral("last_language_index"), 1);
    auto w = makeWindow();
    Ui::MainWindow *ui = MainWindowProbe(*w).ui();
    // The language box comes first because the switch runs during construction, before the port
    // list.
    QCOMPARE(watcher->boxTexts(),
             (QStringList{QStringLiteral("The language document has been modified."),
                          usbBox}));
    // The first box recorded is the language box: no title, no icon, no parent and only an OK
    // button.
    const ModalWatcher::Seen box = watcher->boxes().first();
    QCOMPARE(box.title, QString());
    QCOMPARE(box.icon, int(QMessageBox::NoIcon));
    QVERIFY(!box.hasParent);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(MainWindowProbe::languageTranslator());
    // The switch installs an empty translator when the file is missing, so the start-up
    // translator's French still answers.
    QVERIFY(MainWindowProbe::languageTranslator()->isEmpty());
    QCOMPARE(ui->label_Gps_Data_path->text(), QStringLiteral("Dossier GPS :"));
    QCOMPARE(ui->groupBox_2->title(), QStringLiteral("Langue"));

    // English after another language: the box shows the program's folder.
    watcher->clear();
    switchTo(*w, 0);
    // On a missing English file after another language, the box text is the program's folder and
    // the French captions stay.
    QCOMPARE(watcher->boxTexts(), QStringList{QCoreApplication::applicationDirPath()});
    QCOMPARE(ui->groupBox_5->title(), QStringLiteral("Mise à niveau du firmware"));

    watcher->clear();
    switchTo(*w, 2);
    QCOMPARE(watcher->boxTexts(), QStringList{QStringLiteral("The language document has been modified.")});
    // German is missing too; the French captions of the start-up translator remain.
    QCOMPARE(ui->firmware_upgrade_path_pushButton->text(), QStringLiteral("Parcourir"));

    // The window is destroyed while the start-up translator is still installed; then that stack
    // translator is removed before it goes out of scope.
    w.reset();
    QCoreApplication::removeTranslator(&startup);
}

// -------------------------------------------------------------- panel fold

void TestLanguage::foldGeometry_data()
{
    QTest::addColumn<bool>("unfolded");
    QTest::addColumn<QSize>("desktop");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QRect>("expected");
    // Fold from 713x550: x = (1280 - 713) / 2 = 283 and y = (1024 - 550) / 2 + 135 = 237 + 135 =
    // 372, with height 400.
    QTest::newRow("fold on 1280x1024") << false << QSize(1280, 1024) << QSize(713, 550) << QRect(283, 372, 713, 400);
    // Unfold from 713x400: y = (1024 - 400) / 2 = 312; the new height 550 is not used in that sum.
    QTest::newRow("unfold on 1280x1024") << true << QSize(1280, 1024) << QSize(713, 400) << QRect(283, 312, 713, 550);
    // Integer division truncates toward zero, so (710 - 713) / 2 is -1, not -2.
    QTest::newRow("narrow desktop, -3 / 2 is -1") << true << QSize(710, 1024) << QSize(713, 400) << QRect(-1, 312, 713, 550);
    QTest::newRow("low desktop, -13 / 2 is -6") << true << QSize(800, 537) << QSize(713, 550) << QRect(43, -6, 713, 550);
    // y = (537 - 550) / 2 + 135 = -6 + 135 = 129; x = (800 - 713) / 2 = 43.
    QTest::newRow("low desktop folding") << false << QSize(800, 537) << QSize(713, 550) << QRect(43, 129, 713, 400);
}

void TestLanguage::foldGeometry()
{
    QFETCH(bool, unfolded);
    QFETCH(QSize, desktop);
    QFETCH(QSize, window);
    QFETCH(QRect, expected);
    // The input is the window size before the click; the result keeps the width and sets the new
    // height.
    QCOMPARE(panelFoldWindowRect(unfolded, desktop, window), expected);
    // Only the height of the group box changes between the two states: 189 unfolded, 30 folded.
    QCOMPARE(panelFoldGroupRect(unfolded), unfolded ? QRect(10, 300, 691, 189) : QRect(10, 300, 691, 30));
}

namespace {
// Where the group box draws its check box, as the group box itself works it out.
QPoint checkBoxCentre(QGroupBox *box)
{
    // Initialised from the box, so palette, font, direction and rect match what it paints with.
    QStyleOptionGroupBox opt;
    opt.initFrom(box);
    opt.text = box->title();
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = box->alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxCheckBox;
    // A title adds the label sub-control, which can move where the check box is placed.
    if (!box->title().isEmpty())
        opt.subControls |= QStyle::SC_GroupBoxLabel;
    // The check state goes into the option in the same way it does when the box is painted.
    opt.state |= box->isChecked() ? QStyle::State_On : QStyle::State_Off;
    return box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxCheckBox, box).center();
}
} // namespace

void TestLanguage::foldByClick()
{
    auto w = makeWindow();
    Ui::MainWindow *ui = MainWindowProbe(*w).ui();
    w->show();
    // The click below needs a mapped window to reach the group box.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QSize desktop = QApplication::desktop()->size();
    // The window starts folded at 713x400, with the upgrade button disabled until the panel opens.
    QCOMPARE(w->size(), QSize(713, 400));
    QVERIFY(!ui->firmware_upgrade_pushButton->isEnabled());

    QSignalSpy clicked(ui->groupBox_5, &QGroupBox::clicked);
    // A click at the check box toggles it and emits clicked exactly once, which runs the fold
    // slot.
    QTest::mouseClick(ui->groupBox_5, Qt::LeftButton, {}, checkBoxCentre(ui->groupBox_5));
    QCOMPARE(clicked.count(), 1);
    QVERIFY(ui->groupBox_5->isChecked());
    QCOMPARE(ui->groupBox_5->geometry(), QRect(10, 300, 691, 189));
    // Same rule as foldGeometry's unfold rows: centred using the old height 400, then grown to
    // 550.
    QCOMPARE(w->geometry(), QRect((desktop.width() - 713) / 2, (desktop.height() - 400) / 2, 713, 550));
    QVERIFY(ui->firmware_upgrade_pushButton->isEnabled());

    QTest::mouseClick(ui->groupBox_5, Qt::LeftButton, {}, checkBoxCentre(ui->groupBox_5));
    QCOMPARE(clicked.count(), 2);
    QVERIFY(!ui->groupBox_5->isChecked());
    QCOMPARE(ui->groupBox_5->geometry(), QRect(10, 300, 691, 30));
    // Folding centres using the old height 550 and then moves down by 135.
    QCOMPARE(w->geometry(), QRect((desktop.width() - 713) / 2, (desktop.height() - 550) / 2 + 135, 713, 400));
}

// ------------------------------------------------------------ About dialog

void TestLanguage::aboutDialogForm()
{
    AboutDlg dlg;
    QCOMPARE(dlg.objectName(), QStringLiteral("AboutDlg"));
    QCOMPARE(dlg.windowTitle(), QStringLiteral("About"));
    QCOMPARE(dlg.windowModality(), Qt::ApplicationModal);
    QVERIFY(dlg.isModal());
    QCOMPARE(dlg.size(), QSize(497, 158));
    QCOMPARE(dlg.maximumSize(), QSize(500, 200));
    QCOMPARE(dlg.sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
    QCOMPARE(dlg.sizePolicy().verticalPolicy(), QSizePolicy::Maximum);
    QCOMPARE(dlg.contextMenuPolicy(), Qt::PreventContextMenu);
    QCOMPARE(dlg.windowOpacity(), 1.0);
    QVERIFY(dlg.autoFillBackground());
    QVERIFY(dlg.isSizeGripEnabled());
    QVERIFY(!(dlg.windowFlags() & Qt::WindowContextHelpButtonHint));
    QVERIFY(dlg.windowFlags() & Qt::Dialog);

    auto label = dlg.findChild<QLabel *>(QStringLiteral("label"));
    QVERIFY(label);
    QCOMPARE(label->parentWidget(), &dlg);
    QCOMPARE(label->geometry(), QRect(30, 10, 451, 141));
    QCOMPARE(label->maximumSize(), QSize(451, 261));
    QCOMPARE(label->textFormat(), Qt::AutoText);
    QVERIFY(!label->wordWrap());

    // Enlarging stops at the maximum; the label stays where it is.
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // A request beyond the maximum is clamped to 500x200, and the label keeps its fixed geometry.
    dlg.resize(800, 600);
    QCOMPARE(dlg.size(), QSize(500, 200));
    QCOMPARE(label->geometry(), QRect(30, 10, 451, 141));
}

void TestLanguage::aboutText_data()
{
    QTest::addColumn<QString>("qm");
    QTest::addColumn<QString>("versionLine");
    const QString english = QStringLiteral("Korvane Utility Version:2.0 Release (Apply to Windows PC)");
    // An empty qm name installs nothing, so the text comes straight from the form's source.
    QTest::newRow("source") << QString() << english;
    QTest::newRow("English") << QStringLiteral("Multi_eng") << english;
    QTest::newRow("French") << QStringLiteral("Multi_fr")
                            << QStringLiteral("Utilitaire Korvane Version:2.0 Release (PC Windows)");
    QTest::newRow("German") << QStringLiteral("Multi_Ger")
                            << QStringLiteral("Korvane-Programm Version:2.0 Release (für Windows-PC)");
}

// The About text in every language: one Qt rich-text document with the logo
// drawn at 231x63 and the version line's five runs.
void TestLanguage::aboutText()
{
    QFETCH(QString, qm);
    QFETCH(QString, versionLine);
    // The text asks for SimSun, which Linux machines lack; what stands in is
    // the machine's choice. Liberation Serif (fonts-liberation, installed by
    // scripts/setup.sh) stands in here, so the fit below means the same on
    // every machine.
    QFont::insertSubstitution(QStringLiteral("SimSun"), QStringLiteral("Liberation Serif"));
    // The guard undoes the substitution even when a failing check returns early.
    const auto dropSubstitute = qScopeGuard([] { QFont::removeSubstitutions(QStringLiteral("SimSun")); });
    // If it was never installed, the removeTranslator call below does nothing.
    QTranslator translator;
    if (!qm.isEmpty()) {
        QVERIFY(translator.load(qmPath(QCoreApplication::applicationDirPath(), qm)));
        QCoreApplication::installTranslator(&translator);
    }
    AboutDlg dlg;
    // The text is read while the translator is installed; removing it right away means no later
    // failing check can leave a stack translator installed.
    const QString html = dlg.findChild<QLabel *>(QStringLiteral("label"))->text();
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("About"));

    QVERIFY(Qt::mightBeRichText(html));
    QVERIFY(html.startsWith(QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\"")));
    QVERIFY(html.contains(QStringLiteral("<meta name=\"qrichtext\" content=\"1\" />")));
    QVERIFY(html.contains(QStringLiteral("<img src=\":/image/logo.png\" width=\"231\" height=\"63\" />")));
    QVERIFY(!html.contains(QLatin1Char('@')));

    // The whole text fits the label unwrapped, in every language.
    const QString family = QFontInfo(QFont(QStringLiteral("SimSun"))).family();
    QVERIFY2(family == QLatin1String("Liberation Serif"),
             qPrintable(QStringLiteral("SimSun resolves to \"%1\"; the fit is judged in Liberation Serif "
                                       "(fonts-liberation, installed by scripts/setup.sh)").arg(family)));
    QLabel *label = dlg.findChild<QLabel *>(QStringLiteral("label"));
    // The unwrapped text's size hint must fit the label's fixed geometry.
    QVERIFY2(label->sizeHint().width() <= label->width() && label->sizeHint().height() <= label->height(),
             qPrintable(QStringLiteral("needs %1x%2").arg(label->sizeHint().width()).arg(label->sizeHint().height())));

    QTextDocument doc;
    doc.setHtml(html);
    // 451 is the label's width, so the blocks are laid out as they appear in the dialog.
    doc.setTextWidth(451);
    // Logo, version, contact, rights and one trailing empty block.
    QCOMPARE(doc.blockCount(), 5);
    QTextBlock logo = doc.begin();
    QTextBlock version = logo.next();
    QTextBlock contact = version.next();
    QTextBlock rights = contact.next();
    QTextBlock empty = rights.next();

    // The logo: one image, laid out at 231x63.
    QTextFragment image = logo.begin().fragment();
    QVERIFY(image.charFormat().isImageFormat());
    const QTextImageFormat imageFormat = image.charFormat().toImageFormat();
    QCOMPARE(imageFormat.name(), QStringLiteral(":/image/logo.png"));
    QCOMPARE(imageFormat.width(), 231.0);
    QCOMPARE(imageFormat.height(), 63.0);
    // The stored logo (461x125) is found and scaled to the size above.
    const QVariant stored = doc.resource(QTextDocument::ImageResource, QUrl(imageFormat.name()));
    QVERIFY(stored.isValid());
    const QImage storedImage = stored.type() == QVariant::ByteArray ? QImage::fromData(stored.toByteArray())
                                                                     : stored.value<QImage>();
    QCOMPARE(storedImage.size(), QSize(461, 125));
    // Forces layout; before it the block layouts hold no lines.
    doc.documentLayout()->documentSize(); // lays the document out
    QVERIFY(logo.layout()->lineCount() == 1);
    // Rounded, because the layout may report a fractional width.
    QCOMPARE(qRound(logo.layout()->lineAt(0).naturalTextWidth()), 231);
    QVERIFY(logo.layout()->lineAt(0).height() >= 63);

    // The version line: five runs, no space after "Version:".
    QCOMPARE(version.text(), versionLine);
    QList<QTextFragment> runs;
    for (auto it = version.begin(); !it.atEnd(); ++it)
        runs.append(it.fragment());
    QCOMPARE(runs.size(), 5);
    // Run 0 plain at 11 pt, "2.0 " bold at 11, "Release" bold at 9, " " bold at 11, and the rest
    // plain at 11.
    const qreal sizes[] = {11, 11, 9, 11, 11};
    const bool bold[] = {false, true, true, true, false};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(runs[i].charFormat().fontPointSize(), sizes[i]);
        QCOMPARE(runs[i].charFormat().fontWeight() > QFont::Normal, bold[i]);
    }
    QCOMPARE(runs[1].text(), QStringLiteral("2.0 "));
    QCOMPARE(runs[2].text(), QStringLiteral("Release"));
    QCOMPARE(runs[3].text(), QStringLiteral(" "));
    QCOMPARE(runs[0].charFormat().fontFamily(), QStringLiteral("SimSun"));

    // Only the horizontal bits of the alignment are compared.
    QCOMPARE(int(contact.blockFormat().alignment() & Qt::AlignHorizontal_Mask), int(Qt::AlignHCenter));
    QVERIFY(!contact.text().isEmpty());
    QVERIFY(rights.text().contains(QStringLiteral("Korvane")));
    QVERIFY(empty.text().isEmpty());
    // Every block's margins and indents are zero, so the fit above depends only on font and text.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat f = b.blockFormat();
        QCOMPARE(f.topMargin(), 0.0);
        QCOMPARE(f.bottomMargin(), 0.0);
        QCOMPARE(f.leftMargin(), 0.0);
        QCOMPARE(f.rightMargin(), 0.0);
        QCOMPARE(f.indent(), 0);
        QCOMPARE(f.textIndent(), 0.0);
    }
}

void TestLanguage::aboutFollowsLanguageSwitch()
{
    auto w = makeWindow();
    Ui::MainWindow *ui = MainWindowProbe(*w).ui();

    AboutCatcher first;
    ui->action_Korvaen->trigger(); // returns when the dialog is closed
    QVERIFY(first.seen);
    QCOMPARE(first.title, QStringLiteral("About"));
    QVERIFY(first.text.contains(QStringLiteral("Korvane Utility Version:")));
    // The About dialog lives only inside the slot; none is left as a child of the window.
    QVERIFY(w->findChildren<AboutDlg *>().isEmpty()); // gone with the slot

    // French first: the dialog is built afresh on each trigger, so its text follows the installed
    // translator.
    switchTo(*w, 1);
    AboutCatcher second;
    ui->action_Korvaen->trigger();
    QVERIFY(second.seen);
    QCOMPARE(second.title, QStringLiteral("About"));
    QVERIFY(second.text.contains(QStringLiteral("Utilitaire Korvane Version:")));
    QVERIFY(second.text.contains(QStringLiteral("Tous droits réservés.")));
}

// ------------------------------------------------------------ translations

// Every text of the program that lupdate finds must have a finished
// translation in the French and German files, and the English file must
// map it to itself.
void TestLanguage::translationsComplete()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString found = dir.filePath(QStringLiteral("found.ts"));
    QDir app(QStringLiteral(KORVANE_SOURCE_DIR "/app"));
    QStringList args;
    // Sorted by name, so the lupdate command line is the same on each run.
    for (const QString &f : app.entryList({"*.cpp", "*.h", "*.ui"}, QDir::Files, QDir::Name))
        args << app.filePath(f);
    // Guards against a wrong source folder, where lupdate would find nothing and every check below
    // would pass vacuously.
    QVERIFY(args.size() > 3);
    // No locations, and no obsolete entries, so only texts the code uses today appear in found.ts.
    args << QStringLiteral("-locations") << QStringLiteral("none") << QStringLiteral("-no-obsolete")
         << QStringLiteral("-ts") << found;
    QProcess lupdate;
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QStringLiteral(KORVANE_LUPDATE), args);
    QVERIFY(lupdate.waitForFinished(60000));
    // On failure the merged lupdate output becomes the message.
    QVERIFY2(lupdate.exitCode() == 0, lupdate.readAll().constData());

    TsMap program, eng, fr, de;
    QString error;
    QVERIFY2(readTs(found, &program, &error), qPrintable(error));
    const QString lang = QStringLiteral(KORVANE_SOURCE_DIR "/language/");
    QVERIFY2(readTs(lang + "Multi_eng.ts", &eng, &error), qPrintable(error));
    QVERIFY2(readTs(lang + "Multi_fr.ts", &fr, &error), qPrintable(error));
    QVERIFY2(readTs(lang + "Multi_Ger.ts", &de, &error), qPrintable(error));

    // lupdate must see the switch's own texts and both forms' texts.
    QVERIFY(program.contains(qMakePair(QStringLiteral("MainWindow"), QStringLiteral("GPS Data Path :"))));
    QVERIFY(program.contains(qMakePair(QStringLiteral("MainWindow"), QStringLiteral("Firmware\u00a0Update"))));
    QVERIFY(program.contains(qMakePair(QStringLiteral("AboutDlg"), QStringLiteral("Dialog"))));

    QStringList missing;
    for (auto it = program.constBegin(); it != program.constEnd(); ++it) {
        const QString where = it.key().first + QStringLiteral(": \"") + it.key().second + QLatin1Char('"');
        const struct { const char *name; const TsMap *map; } files[] = {{"fr", &fr}, {"de", &de}};
        for (const auto &file : files) {
            // A missing pair defaults to type "missing", so it is reported under that word.
            const TsEntry e = file.map->value(it.key(), TsEntry{QString(), QStringLiteral("missing")});
            // Any non-empty type (unfinished, vanished, obsolete, missing) or an empty translation
            // counts as not done.
            if (!e.type.isEmpty() || e.translation.isEmpty())
                missing << QLatin1String(file.name) + QStringLiteral(" ") + e.type + QStringLiteral(" ") + where;
        }
        const TsEntry e = eng.value(it.key(), TsEntry{QString(), QStringLiteral("missing")});
        // English must translate each text to exactly its source.
        if (!e.type.isEmpty() || e.translation != it.key().second)
            missing << QStringLiteral("en ") + where;
    }
    // All gaps are gathered first, so one run lists every one of them.
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));

    // The three files hold the same texts.
    using Keys = QSet<QPair<QString, QString>>;
    // Equal key sets: French and German hold no extra texts and lack none that English has.
    QCOMPARE(Keys(fr.keyBegin(), fr.keyEnd()), Keys(eng.keyBegin(), eng.keyEnd()));
    QCOMPARE(Keys(de.keyBegin(), de.keyEnd()), Keys(eng.keyBegin(), eng.keyEnd()));
}

// ---------------------------------------------------------------- meta-object

void TestLanguage::metaObjectMethods()
{
    struct Method
    {
        const char *signature;
        QList<QByteArray> params;
    };
    const QList<Method> signalList = {
        {"found_ver(QString)", {"data"}},
        {"found_mem(QString)", {"data"}},
        {"found_connect()", {}},
        {"found_download(QString)", {"data"}},
        {"found_downcomplete()", {}},
        {"downloadstart(QString)", {"data"}},
        {"found_starterase()", {}},
        {"found_erasecomplete()", {}},
        {"upload_firmware_found_ok()", {}},
        {"uplaod_firmware_found_error()", {}},
        {"upload_firmware_found_ready()", {}},
        {"upload_firmware_found_finish()", {}},
        {"upload_firmware_send_data(int)", {"value"}},
        {"found_ready(QString,QString)", {"flag", "Sender"}},
        {"do_waitting(QString,QString)", {"flag", "Sender"}},
    };
    const QList<Method> slotList = {
        {"on_toolButton_BrowseFolder_clicked()", {}},
        {"on_action_Korvaen_triggered()", {}},
        {"on_DeviceDiscovered(QextPortInfo)", {"data"}},
        {"on_DeviceRemoved(QextPortInfo)", {"data"}},
        {"on_groupBox_5_clicked(bool)", {"checked"}},
        {"on_language_comboBox_currentIndexChanged(int)", {"index"}},
        {"on_firmware_upgrade_pushButton_clicked()", {}},
        {"on_firmware_upgrade_path_pushButton_clicked()", {}},
        {"on_erase_memory_pushButton_clicked()", {}},
        {"on_stop_Button_clicked()", {}},
        {"on_checkinfo_pushButton__clicked()", {}},
        {"on_open_Button_clicked()", {}},
        {"on_download_pushButton_clicked()", {}},
        {"on_upload_firmware_found_ok()", {}},
        {"on_upload_firmware_found_error()", {}},
        {"on_upload_firmware_found_ready()", {}},
        {"on_upload_firmware_found_finish()", {}},
        {"on_upload_firmware_send_data(int)", {"value"}},
        {"on_found_ver(QString)", {"data"}},
        {"on_found_mem(QString)", {"data"}},
        {"on_found_connect()", {}},
        {"on_found_download(QString)", {"data"}},
        {"on_found_downcomplete()", {}},
        {"on_downloadstart(QString)", {"data"}},
        {"on_found_starterase()", {}},
        {"on_found_erasecomplete()", {}},
        {"onLineReceived(QString)", {"data"}},
        {"on_timeout(QString,QString)", {"flag", "Sender"}},
    };

    const QMetaObject &mo = MainWindow::staticMetaObject;
    QCOMPARE(QByteArray(mo.className()), QByteArray("MainWindow"));
    // Offsets leave out what QMainWindow inherits: 15 signals plus 28 slots is 43.
    QCOMPARE(mo.methodCount() - mo.methodOffset(), 43);
    QCOMPARE(mo.propertyCount() - mo.propertyOffset(), 0);
    QCOMPARE(mo.enumeratorCount() - mo.enumeratorOffset(), 0);
    QCOMPARE(mo.classInfoCount() - mo.classInfoOffset(), 0);
    for (int i = 0; i < 43; ++i) {
        const QMetaMethod m = mo.method(mo.methodOffset() + i);
        // Methods are indexed in declaration order, so the first 15 are the signals.
        const bool isSignal = i < 15;
        const Method &expected = isSignal ? signalList[i] : slotList[i - 15];
        QCOMPARE(m.methodSignature(), QByteArray(expected.signature));
        QCOMPARE(m.parameterNames(), expected.params);
        QCOMPARE(m.methodType(), isSignal ? QMetaMethod::Signal : QMetaMethod::Slot);
        // Qt 5's moc gives every signal public access; the slots are private.
        QCOMPARE(m.access(), isSignal ? QMetaMethod::Public : QMetaMethod::Private);
        // on_checkinfo_pushButton__clicked is the one slot that returns bool; every other method
        // returns void.
        const int expectedReturn = QByteArray(expected.signature) == "on_checkinfo_pushButton__clicked()"
            ? QMetaType::Bool : QMetaType::Void;
        QCOMPARE(m.returnType(), expectedReturn);
    }
}

// ----------------------------------------------------------- caption widths

void TestLanguage::captionsFit_data()
{
    QTest::addColumn<int>("index"); // -1: the form's own texts, no switch
    QTest::newRow("form") << -1;
    QTest::newRow("English") << 0;
    QTest::newRow("French") << 1;
    QTest::newRow("German") << 2;
}

// Every caption of the unfolded window fits its widget, the logger's
// replies included. Widths depend on the font by nature: the form asks for
// Times New Roman, which resolves to its metric twin Liberation Serif from
// fonts-liberation (scripts/setup.sh); measured in any other font the
// figures would mean nothing, so that fails too.
void TestLanguage::captionsFit()
{
    QFETCH(int, index);
    auto w = makeWindow();
    MainWindowProbe p(*w);
    Ui::MainWindow *ui = p.ui();
    // As in switchTexts, index 0 needs a change first, because a fresh window is already at 0; -1
    // runs no switch.
    if (index == 0)
        switchTo(*w, 1);
    if (index >= 0)
        switchTo(*w, index);
    // setChecked emits no clicked, so the fold slot is invoked directly to unfold the window, and
    // the box is then checked to match.
    QMetaObject::invokeMethod(w.get(), "on_groupBox_5_clicked", Q_ARG(bool, true));
    ui->groupBox_5->setChecked(true);
    // Four-digit figures and a version of 20 characters.
    p.onLineReceived(QStringLiteral("#Ver:KV-100 V1.0.3 110622"));
    p.onLineReceived(QStringLiteral("#mem:1024KB / 4096KB"));
    QCOMPARE(ui->version_label->text().size(), 20);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));

    // Every widget measured below has a caption and the form's font.
    QStringList wrongFont;
    for (QWidget *widget : w->findChildren<QWidget *>()) {
        // The combo box has no caption but is measured below, so its font is checked too.
        const bool measured = widget == ui->language_comboBox || !caption(widget).isEmpty();
        const QString family = QFontInfo(widget->font()).family();
        if (measured && family != QLatin1String("Liberation Serif"))
            wrongFont << QStringLiteral("%1: \"%2\" resolves to \"%3\"")
                             .arg(widget->objectName(), widget->font().family(), family);
    }
    QVERIFY2(wrongFont.isEmpty(),
             qPrintable(QStringLiteral("these widths are judged in Liberation Serif (fonts-liberation, "
                                       "installed by scripts/setup.sh), not in:\n")
                        + wrongFont.join(QLatin1Char('\n'))));

    QStringList cut;
    // The memory text needs no more room in any language than in English.
    {
        QLabel *label = ui->flashmemory_label;
        const QFontMetrics fm(label->font());
        // The English reference for the same figures; a translation may take this much room and no
        // more.
        const int english = fm.horizontalAdvance(QStringLiteral("Free:  1024KB    Total:  4096KB"));
        const int need = fm.horizontalAdvance(label->text());
        if (need > english)
            cut << QStringLiteral("flashmemory_label: \"%1\" needs %2 px, English %3")
                       .arg(label->text()).arg(need).arg(english);
    }
    for (QLabel *label : w->findChildren<QLabel *>()) {
        const QString text = label->text();
        // Labels showing a pixmap draw no text, so their text is not measured.
        if (text.isEmpty() || !label->pixmap(Qt::ReturnByValue).isNull())
            continue;
        const QFontMetrics fm(label->font());
        const QRect room = label->contentsRect();
        if (label->wordWrap()) {
            // A wrapped label may use any width it has; it fails only if the wrapped text is
            // taller than its contents.
            const QRect need = fm.boundingRect(room, Qt::TextWordWrap | int(label->alignment()), text);
            if (need.height() > room.height())
                cut << QStringLiteral("%1: \"%2\" needs %3 px high, has %4")
                           .arg(label->objectName(), text).arg(need.height()).arg(room.height());
        } else if (fm.horizontalAdvance(text) > room.width()) {
            cut << QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                       .arg(label->objectName(), text).arg(fm.horizontalAdvance(text)).arg(room.width());
        }
    }
    for (QPushButton *button : w->findChildren<QPushButton *>()) {
        if (button->text().isEmpty())
            continue;
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        // The room comes from the style, which leaves out the button's bevel and padding.
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
        const int need = button->fontMetrics().horizontalAdvance(button->text());
        if (need > room.width())
            cut << QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                       .arg(button->objectName(), button->text()).arg(need).arg(room.width());
    }
    for (QGroupBox *box : w->findChildren<QGroupBox *>()) {
        if (box->title().isEmpty())
            continue;
        QStyleOptionGroupBox opt;
        opt.initFrom(box);
        opt.text = box->title();
        opt.lineWidth = 1;
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        if (box->isCheckable())
            opt.subControls |= QStyle::SC_GroupBoxCheckBox;
        const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
        // right() is inclusive, so a label ending at width - 1 still fits; the message reports
        // right() + 1 as the end.
        if (label.right() >= box->width())
            cut << QStringLiteral("%1: \"%2\" ends at %3 px, box is %4")
                       .arg(box->objectName(), box->title()).arg(label.right() + 1).arg(box->width());
    }
    {
        QComboBox *combo = ui->language_comboBox;
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        // The edit field is what shows the current item, so each item is measured against its
        // width.
        const QRect room = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
        for (int i = 0; i < combo->count(); ++i) {
            const int need = combo->fontMetrics().horizontalAdvance(combo->itemText(i));
            if (need > room.width())
                cut << QStringLiteral("language_comboBox: \"%1\" needs %2 px, has %3")
                           .arg(combo->itemText(i)).arg(need).arg(room.width());
        }
    }
    // Every cut caption is collected before failing, so one run lists them all.
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
