// Memory erase and firmware upload.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "firmware.h"
#include "korvanesettings.h"
#include "protocol.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopedValueRollback>

void MainWindow::on_erase_memory_pushButton_clicked()
{
    if (refuseClick("Erase Memory"))
        return;
    const QScopedValueRollback<bool> starting(inExchangeFlow, true);

    // A top-level box: it asks before anything touches the port.
    QMessageBox confirm;
    confirm.setWindowTitle(QStringLiteral(" "));
    confirm.setInformativeText(tr("Are you sure you want to erase the memory?"));
    confirm.setIcon(QMessageBox::Warning);
    QAbstractButton *yes = confirm.addButton(QMessageBox::Yes);
    confirm.addButton(QMessageBox::No);
    confirm.exec();
    if (confirm.clickedButton() != yes)
        return; // No, Escape or the box closed

    if (!openPort(ui->portName_comboBox->currentText(), protocol::ControlSpeed))
        return;
    // The command goes out first; from its "erasing" event on the tick
    // advances the dialog and no time-out runs.
    serial.write(protocol::EraseCommand);
    emit do_waitting(protocol::ErasingFlag, protocol::commandName(protocol::EraseCommand));
    showProgress(tr("Erasing memory"), 19);
    qDebug() << "write #erase port in open at speed: " << baud;
}

void MainWindow::on_found_starterase()
{
    emit do_waitting(protocol::ErasingFlag, QStringLiteral("on_found_starterase waiting "));
}

void MainWindow::on_found_erasecomplete()
{
    const QScopedValueRollback<bool> flow(inExchangeFlow, true); // the erase ends with a Check Info
    closeProgress();
    QMessageBox::information(this, QString(), tr("Erase memory completed!"), QMessageBox::Ok);
    ui->flashmemory_progressBar->reset(); // shows nothing until the next "#mem:"
    waitWithEvents();
    checkInfo();
}

void MainWindow::on_firmware_upgrade_pushButton_clicked()
{
    if (refuseClick("Download Update"))
        return;
    const QScopedValueRollback<bool> starting(inExchangeFlow, true);

    if (!openPort(ui->portName_comboBox->currentText(), protocol::TransferSpeed))
        return;

    auto refuseFile = [this](const char *trace) {
        QMessageBox::critical(this, tr(" "),
                              tr("Open firmware file failed! Please check the firmware file path."),
                              QMessageBox::Abort);
        qDebug() << trace;
    };

    const QString path = ui->lineEdit_firmware_upgrade_path->text();
    if (!QFile::exists(path)) {
        refuseFile("open firmware file failed !!");
        return;
    }
    qDebug() << "write  port in open at speed: " << baud;

    // One file object at a time: the last upload's file goes now.
    if (firmwareFile) {
        firmwareFile->close();
        delete firmwareFile;
    }
    firmwareFile = Firmware::newFile(path);
    if (!firmwareFile->open(QIODevice::ReadOnly)) {
        refuseFile("open firmware file failed !!");
        return;
    }
    const qint64 size = firmwareFile->size();
    if (size == 0) {
        QMessageBox::critical(this, tr(" "), tr("check firmware file size!"), QMessageBox::Abort);
        qDebug() << "check firmware file size!";
        return;
    }
    // A decoded line must fit firmwareLine with its zero. A file with a
    // longer line, or one that cannot be read through, is refused before
    // anything is sent, rather than sent cut or short. A read failure is a
    // file that cannot be read, as one that does not open; an overlong line
    // is a file that reads well but is no firmware this program can send.
    Firmware::Scan scan = Firmware::scanLines(firmwareFile, Firmware::MaxLineBytes);
    if (scan == Firmware::Scan::Fits && !firmwareFile->seek(0))
        scan = Firmware::Scan::ReadFailed;
    if (scan != Firmware::Scan::Fits) {
        firmwareFile->close(); // a stray "@lok" must not send from the middle of it
        if (scan == Firmware::Scan::LineTooLong) {
            QMessageBox::critical(this, tr(" "),
                                  tr("Invalid firmware file! One of its lines is longer than %1 bytes.")
                                      .arg(Firmware::MaxLineBytes),
                                  QMessageBox::Abort);
            qDebug() << "firmware file holds a line longer than" << Firmware::MaxLineBytes << "bytes";
        } else {
            refuseFile("firmware file unreadable");
        }
        return;
    }

    showProgress(tr("Firmware updating is in progress."), int(size));
    firmwareLineLength = 0;
    progress = 0;
    sendFirmwareLine(true);
}

void MainWindow::sendFirmwareLine(bool traced)
{
    readFirmwareLine(firmwareLine, &firmwareLineLength);
    emit do_waitting(protocol::WorkingFlag, QStringLiteral("#upgrading"));
    // As text the line ends at its first zero byte; its length counts them all.
    const QString text = QString::fromLatin1(firmwareLine);
    serial.write(text);
    if (traced)
        qDebug() << "write port:" << QString(text).remove(QStringLiteral("\r\n"));
    on_upload_firmware_send_data(firmwareLineLength);
}

void MainWindow::on_upload_firmware_found_ok()
{
    sendFirmwareLine(true);
}

void MainWindow::on_upload_firmware_found_ready()
{
    sendFirmwareLine(false);
}

void MainWindow::on_upload_firmware_found_error()
{
    QMessageBox::critical(this, tr(" "), tr("Upgrade Failed."), QMessageBox::Abort);
    closeProgress();
}

void MainWindow::on_upload_firmware_found_finish()
{
    QMessageBox::information(this, tr(" "), tr("Firmware updating finished!"), QMessageBox::Ok);
    // The dialog hid itself at its maximum; a finished upload keeps none.
    closeProgress();
}

void MainWindow::on_upload_firmware_send_data(int value)
{
    progress += value;
    if (pd)
        pd->setValue(progress);
}

void MainWindow::readFirmwareLine(char *buffer, int *length)
{
    // Without an opened file (no upload yet, or its file failed to open)
    // the line is empty.
    QIODevice *file = (firmwareFile && firmwareFile->isOpen()) ? firmwareFile : nullptr;
    *length = Firmware::readLine(file, buffer, int(sizeof firmwareLine));
}

void MainWindow::on_firmware_upgrade_path_pushButton_clicked()
{
    const QString chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Open File"),
                                                        defaultBrowseStart(),
                                                        QStringLiteral("firmware file (*.bin *.hex)"));
    const QString path = QDir::toNativeSeparators(chosen);
    ui->lineEdit_firmware_upgrade_path->setText(path);
    qDebug() << "firmware upgrade filename Path set in " << path;
}
