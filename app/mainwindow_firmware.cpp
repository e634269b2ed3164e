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
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>

void MainWindow::on_erase_memory_pushButton_clicked()
{
    if (refuseClick("Erase Memory"))
        return;
    const Exchange::Ticket ticket = startExchange(Exchange::Kind::Erase);

    // A top-level box: it asks before anything touches the port.
    QMessageBox confirm;
    confirm.setWindowTitle(QStringLiteral(" "));
    confirm.setInformativeText(tr("Are you sure you want to erase the memory?"));
    confirm.setIcon(QMessageBox::Warning);
    QAbstractButton *yes = confirm.addButton(QMessageBox::Yes);
    confirm.addButton(QMessageBox::No);
    confirm.exec();
    if (!exchange.holds(ticket))
        return;
    if (confirm.clickedButton() != yes) {
        endExchange(); // No, Escape or the box closed
        return;
    }

    if (!openPort(ui->portName_comboBox->currentText(), protocol::ControlSpeed, ticket)) {
        endExchange(ticket);
        return;
    }
    // The command goes out first; from its "erasing" event on the tick
    // advances the dialog and no time-out runs.
    exchange.wait();
    serial.write(protocol::EraseCommand);
    emit do_waitting(protocol::ErasingFlag, protocol::commandName(protocol::EraseCommand));
    showProgress(tr("Erasing memory"), Exchange::EraseDialogMaximum);
    qDebug() << "write #erase port in open at speed: " << baud;
}

void MainWindow::on_found_starterase()
{
    emit do_waitting(protocol::ErasingFlag, QStringLiteral("on_found_starterase waiting "));
}

// The erase's own end, or one that none asked for: that one tells the
// same, but leaves whatever else runs alone.
void MainWindow::on_found_erasecomplete()
{
    const Exchange::Closing closing = exchange.closingReply(Exchange::Kind::Erase);
    if (closing == Exchange::Closing::Ignored)
        return;
    const Exchange::Ticket ending = exchange.ticket();
    const bool ours = closing == Exchange::Closing::Ours;
    if (ours || !exchange.running())
        closeProgress();
    QMessageBox::information(this, QString(), tr("Erase memory completed!"), QMessageBox::Ok);
    if (!exchange.holds(ending))
        return;
    ui->flashmemory_progressBar->reset(); // shows nothing until the next "#mem:"
    waitWithEvents();
    if (!exchange.holds(ending))
        return;
    if (!ours) {
        checkInfoWhenFree();
        return;
    }
    endExchange();
    runCheckInfo(); // the memory display shows the emptied memory
}

void MainWindow::on_firmware_upgrade_pushButton_clicked()
{
    if (refuseClick("Download Update"))
        return;
    const Exchange::Ticket ticket = startExchange(Exchange::Kind::Upload);

    if (!openPort(ui->portName_comboBox->currentText(), protocol::TransferSpeed, ticket)) {
        endExchange(ticket);
        return;
    }

    // Each refusal ends the upload once its box has closed; the port stays
    // open at the transfer speed.
    auto refuse = [this, ticket](const QString &text, const char *trace) {
        QMessageBox::critical(this, tr(" "), text, QMessageBox::Abort);
        qDebug() << trace;
        endExchange(ticket);
    };
    const QString fileFailed = tr("Open firmware file failed! Please check the firmware file path.");

    // Only a regular file: opening a FIFO or a device would wait, with
    // the window, for whatever may never write to it.
    const QString path = ui->lineEdit_firmware_upgrade_path->text();
    if (!QFileInfo(path).isFile()) {
        refuse(fileFailed, "open firmware file failed !!");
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
        refuse(fileFailed, "open firmware file failed !!");
        return;
    }
    // The file is read once, here: what is checked is what goes out, even
    // if the file changes or goes while it is sent. A decoded line must fit
    // firmwareLine with its zero; a file with a longer line, or one that
    // cannot be read through, is refused before anything is sent rather
    // than sent cut or short. A read failure is a file that cannot be read,
    // as one that does not open; an overlong line is a file that reads well
    // but is no firmware this program can send.
    QByteArray stored;
    const Firmware::Scan scan = Firmware::readWhole(firmwareFile, &stored);
    if (scan == Firmware::Scan::ReadFailed) {
        refuse(fileFailed, "firmware file unreadable");
        return;
    }
    if (scan == Firmware::Scan::LineTooLong) {
        refuse(tr("Invalid firmware file! One of its lines is longer than %1 bytes.").arg(Firmware::MaxLineBytes),
               "firmware file holds a line longer than the limit");
        return;
    }
    if (stored.isEmpty() || scan == Firmware::Scan::TooLarge) {
        refuse(tr("check firmware file size!"), "check firmware file size!");
        return;
    }
    firmwareCopy.close();
    firmwareCopy.setData(stored);
    firmwareCopy.open(QIODevice::ReadOnly);
    const int size = stored.size();

    showProgress(tr("Firmware updating is in progress."), size);
    firmwareLineLength = 0;
    progress = 0;
    exchange.wait();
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
    if (exchange.awaits(Exchange::Kind::Upload))
        sendFirmwareLine(true);
    else
        qDebug() << "@lok that no upload awaits";
}

void MainWindow::on_upload_firmware_found_ready()
{
    if (exchange.awaits(Exchange::Kind::Upload))
        sendFirmwareLine(false);
    else
        qDebug() << "@LReady that no upload awaits";
}

// "@lerror" and "@lcomplete" end the upload once their box has closed;
// when no upload runs they still tell what the logger said.
void MainWindow::on_upload_firmware_found_error()
{
    const Exchange::Closing closing = exchange.closingReply(Exchange::Kind::Upload);
    if (closing == Exchange::Closing::Ignored)
        return;
    const Exchange::Ticket ending = exchange.ticket();
    QMessageBox::critical(this, tr(" "), tr("Upgrade Failed."), QMessageBox::Abort);
    if (closing == Exchange::Closing::Ours)
        endExchange(ending);
}

void MainWindow::on_upload_firmware_found_finish()
{
    const Exchange::Closing closing = exchange.closingReply(Exchange::Kind::Upload);
    if (closing == Exchange::Closing::Ignored)
        return;
    const Exchange::Ticket ending = exchange.ticket();
    QMessageBox::information(this, tr(" "), tr("Firmware updating finished!"), QMessageBox::Ok);
    // The dialog hid itself at its maximum; a finished upload keeps none.
    if (closing == Exchange::Closing::Ours)
        endExchange(ending);
}

void MainWindow::on_upload_firmware_send_data(int value)
{
    progress += value;
    if (pd)
        pd->setValue(progress);
}

void MainWindow::readFirmwareLine(char *buffer, int *length)
{
    // From the copy taken when the upload began; without one (no upload
    // yet, or its file refused) the line is empty.
    QIODevice *file = firmwareCopy.isOpen() ? &firmwareCopy : nullptr;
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
