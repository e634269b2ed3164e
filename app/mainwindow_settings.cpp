// Settings store, language switch, firmware panel fold and the About dialog.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "aboutdlg.h"
#include "korvanesettings.h"
#include "panelfold.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopWidget>
#include <QMessageBox>
#include <QSettings>
#include <QTranslator>

namespace {

// The stored values' names, "fireware" included: settings saved by earlier
// versions are read back under them.
const QString savePathKey = QStringLiteral("last_save_path");
const QString firmwarePathKey = QStringLiteral("last_fireware_path");
const QString languageIndexKey = QStringLiteral("last_language_index");

} // namespace

QTranslator *MainWindow::languageTranslator = nullptr;

void MainWindow::loadSettings()
{
    std::unique_ptr<QSettings> settings = openKorvaneSettings();

    ui->lineEdit_Gps_Data_path->addItem(
        readSettingsText(*settings, savePathKey, defaultSavedPath()));
    ui->lineEdit_firmware_upgrade_path->setText(
        readSettingsText(*settings, firmwarePathKey, defaultSavedPath()));
    // The combo box signals only a real change: a saved 0 runs nothing, a
    // saved 1 or 2 runs the language switch from here, and an index that
    // names no item leaves no current item and runs the switch with -1.
    ui->language_comboBox->setCurrentIndex(
        settings->value(languageIndexKey, 0).toInt());
}

void MainWindow::saveSettings()
{
    std::unique_ptr<QSettings> settings = openKorvaneSettings();

    settings->setValue(savePathKey, ui->lineEdit_Gps_Data_path->currentText());
    settings->setValue(firmwarePathKey, ui->lineEdit_firmware_upgrade_path->text());
    settings->setValue(languageIndexKey, ui->language_comboBox->currentIndex());
    // Releasing the settings object writes the values out.
}

void MainWindow::on_language_comboBox_currentIndexChanged(int index)
{
    if (languageTranslator) {
        QCoreApplication::removeTranslator(languageTranslator);
        delete languageTranslator;
        languageTranslator = nullptr;
    }
    languageTranslator = new QTranslator;

    static const char *const files[] = {
        "./language/Multi_eng",
        "./language/Multi_fr",
        "./language/Multi_Ger",
    };
    if (index >= 0 && index <= 2) {
        const QString dir = QCoreApplication::applicationDirPath();
        if (!languageTranslator->load(dir + QLatin1Char('/') + QLatin1String(files[index]))) {
            QMessageBox box;
            box.setText(index == 0 ? dir : QStringLiteral("The language document has been modified."));
            box.exec();
        }
    }
    // Installed even when empty: the start-up translator and the source
    // texts then show through.
    QCoreApplication::installTranslator(languageTranslator);

    // The switch's own source texts; four differ from the form's.
    ui->groupBox_2->setTitle(QCoreApplication::translate("MainWindow", "Language"));
    ui->label_version->setText(QCoreApplication::translate("MainWindow", "Version:"));
    ui->label_flash_memory->setText(QCoreApplication::translate("MainWindow", "Memory:"));
    ui->checkinfo_pushButton_->setText(QCoreApplication::translate("MainWindow", "Check Info"));
    ui->groupBox->setTitle(QCoreApplication::translate("MainWindow", "Port Configuration"));
    ui->label_port->setText(QCoreApplication::translate("MainWindow", "Port:"));
    ui->open_Button->setText(QCoreApplication::translate("MainWindow", "Open"));
    ui->stop_Button->setText(QCoreApplication::translate("MainWindow", "Stop"));
    ui->groupBox_4->setTitle(QCoreApplication::translate("MainWindow", "GPS Data Read"));
    ui->label_Gps_Data_path->setText(QCoreApplication::translate("MainWindow", "GPS Data Path :"));
    ui->download_pushButton->setText(QCoreApplication::translate("MainWindow", "Download Data"));
    ui->erase_memory_pushButton->setText(QCoreApplication::translate("MainWindow", "Erase Memory"));
    ui->groupBox_5->setTitle(QCoreApplication::translate("MainWindow", "Firmware Upgrade"));
    ui->label_firmware_upgrade_warning->setText(QCoreApplication::translate("MainWindow",
        "[Warning]: Updating firmware is a dangerous operation.Please confirm whether the file "
        "format of firmware is correct before updating. And make sure do not unplug the connecting "
        "cable between the device and computer during the period of downloading."));
    ui->label_fireware_upgrade->setText(QCoreApplication::translate("MainWindow", "Firmware Path:"));
    ui->firmware_upgrade_path_pushButton->setText(QCoreApplication::translate("MainWindow", "Browse"));
    ui->firmware_upgrade_pushButton->setText(QCoreApplication::translate("MainWindow", "Download Update"));
}

void MainWindow::on_groupBox_5_clicked(bool checked)
{
    ui->groupBox_5->setGeometry(panelFoldGroupRect(checked));
    setGeometry(panelFoldWindowRect(checked, QApplication::desktop()->size(), size()));
}

void MainWindow::on_action_Korvaen_triggered()
{
    AboutDlg dialog(this);
    dialog.exec();
}
