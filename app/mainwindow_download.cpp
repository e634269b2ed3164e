// Data download: "#down\n" at 4800, "#connect", "#down\n" again at 115200,
// "#download" with a count, the data lines, "#downcomplete"; the kept
// sentences go to one NMEA file per recorded date.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "korvanesettings.h"
#include "nmea.h"
#include "protocol.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>

namespace {

// The data folder is read afresh for every file name: changing it during
// a download sends the later files to the new folder.
QString dataFolder(Ui::MainWindow *ui)
{
    return ui->lineEdit_Gps_Data_path->currentText();
}

QString pickFolder(QWidget *parent, const QString &start)
{
    return QDir::toNativeSeparators(QFileDialog::getExistingDirectory(
        parent, MainWindow::tr("Open Directory"), start,
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks));
}

void putFolderFirst(Ui::MainWindow *ui, const QString &folder)
{
    ui->lineEdit_Gps_Data_path->insertItem(0, folder);
    ui->lineEdit_Gps_Data_path->setCurrentIndex(0);
}

// A day file is replaced, except one that this download has written
// already: two segments that start in the same second share a name, and
// the later one must not wipe out the earlier one.
bool openDayFile(QFile &file, QSet<QString> &writtenThisDownload)
{
    const bool again = writtenThisDownload.contains(file.fileName());
    if (!file.open(QIODevice::WriteOnly | (again ? QIODevice::Append : QIODevice::Truncate)))
        return false;
    writtenThisDownload.insert(file.fileName());
    return true;
}

void showSaveFailed(QWidget *parent)
{
    QMessageBox::critical(parent, MainWindow::tr("  "),
                          MainWindow::tr(" Save file failed ! please check file permissions ."),
                          QMessageBox::Abort);
}

} // namespace

void MainWindow::on_toolButton_BrowseFolder_clicked()
{
    const QString folder = dataFolder(ui);
    const QString chosen = pickFolder(this, QFileInfo::exists(folder) ? folder : defaultBrowseStart());
    if (!chosen.isEmpty())
        putFolderFirst(ui, chosen);
}

void MainWindow::on_download_pushButton_clicked()
{
    if (refuseClick("Data Download"))
        return;
    const Exchange::Ticket ticket = startExchange(Exchange::Kind::Download);
    if (!checkInfo(ticket)) {
        qDebug() << " false ";
        endExchange(ticket);
        return;
    }
    qDebug() << "true";
    waitWithEvents(); // "#Ver:" and "#mem:" are normally handled in here
    if (!exchange.holds(ticket))
        return;

    segmentStart = nmea::sentinel();
    if (!serial.isOpen()) {
        endExchange();
        return;
    }

    if (!QFileInfo::exists(dataFolder(ui))) {
        qDebug() << "Gps Data Path no set ";
        // "/home" as it stands, on every system: this picker's start folder
        // is fixed, unlike the browse button's.
        const QString chosen = pickFolder(this, QStringLiteral("/home"));
        if (!exchange.holds(ticket))
            return;
        if (chosen.isEmpty()) {
            endExchange();
            return;
        }
        putFolderFirst(ui, chosen);
        qDebug().noquote().nospace() << "Gps Data Path set in " << chosen;
    }

    exchange.wait();
    emit do_waitting(protocol::WorkingFlag, protocol::commandName(protocol::DownloadCommand));
    serial.write(protocol::DownloadCommand);
    qDebug() << "write #down to port";
}

void MainWindow::on_found_connect()
{
    if (!exchange.awaits(Exchange::Kind::Download)) {
        qDebug() << "#connect that no download awaits";
        return;
    }
    exchange.resume(); // the port is closed for a moment
    const Exchange::Ticket ticket = exchange.ticket();
    if (!openPort(ui->portName_comboBox->currentText(), protocol::TransferSpeed, ticket)) {
        endExchange(ticket); // its box has told: the user starts again
        return;
    }

    // The logger sends everything again from its first fix: a segment
    // start kept from before would file the resent sentences under its day.
    segmentStart = nmea::sentinel();
    savedIndex = 0;
    segmentFileName = QStringLiteral(" "); // no file yet
    sentences.clear();
    writtenDayFiles.clear(); // a new transfer: earlier files are replaced again

    exchange.wait();
    emit do_waitting(protocol::WorkingFlag, QStringLiteral("on_found_connect write #down"));
    serial.write(protocol::DownloadCommand);
    qDebug() << "write #down to port in open at" << protocol::TransferSpeed;
    showProgress(tr("Data download is in progress."), 100);
    progress = 0;
}

void MainWindow::on_found_download(QString data)
{
    if (!exchange.awaits(Exchange::Kind::Download)) {
        qDebug() << "#download that no download awaits";
        return;
    }
    expectedBytes = protocol::estimateBytes(data, freeKB, totalKB);
    qDebug() << expectedBytes;
    if (pd)
        pd->setMaximum(expectedBytes);
    progress = 0;
    downloading = true;
    sentences.clear();
    writtenDayFiles.clear();
}

void MainWindow::on_downloadstart(QString data)
{
    if (expectedBytes <= 0 || !exchange.awaits(Exchange::Kind::Download))
        return;
    const Exchange::Ticket ticket = exchange.ticket();
    processDataLine(data);
    if (!exchange.holds(ticket))
        return; // ended inside a failure box
    progress += data.length() + 2; // the terminator the serial link cut off
    if (pd)
        pd->setValue(progress); // handles pending events, so only after the line is done
}

// Every sentence of the line is filed before any box for it shows: the
// box runs events, and the rest of the line must not wait for it.
void MainWindow::processDataLine(const QString &line)
{
    qDebug().noquote() << line;
    const Exchange::Ticket ticket = exchange.ticket();
    const QStringList found = nmea::splitSentences(line);
    int failed = 0;
    for (const QString &sentence : found) {
        if (isValidSentence(sentence)) {
            sentences.append(sentence);
            if (!saveSegment(sentence))
                ++failed;
        }
    }
    for (int i = 0; i < failed && exchange.holds(ticket); ++i) {
        showSaveFailed(this);
        qDebug() << "save Gps Data failed!";
    }
}

bool MainWindow::isValidSentence(const QString &sentence)
{
    return nmea::isValidSentence(sentence);
}

bool MainWindow::isNewDay(const QString &sentence)
{
    QDateTime ended;
    if (!nmea::opensNewDay(sentence, segmentStart, ended))
        return false;
    segmentFileName = nmea::dayFileName(dataFolder(ui), ended); // the day just ended
    return true;
}

// False when a finished day could not be written; the caller tells.
bool MainWindow::saveSegment(const QString &sentence)
{
    if (!isNewDay(sentence))
        return true;

    const int opening = sentences.size() - 1; // the fix that opens the new day
    QFile file(segmentFileName);
    const bool saved = openDayFile(file, writtenDayFiles)
                       && nmea::writeSentences(file, sentences, savedIndex, opening);
    file.close();
    // Move on before any box: lines handled while it is open belong to the
    // new day and must not be skipped.
    savedIndex = opening;
    return saved;
}

void MainWindow::on_found_downcomplete()
{
    qDebug().noquote() << segmentStart.toString(Qt::TextDate);

    const Exchange::Closing closing = exchange.closingReply(Exchange::Kind::Download);
    if (closing == Exchange::Closing::Ignored)
        return;
    if (closing == Exchange::Closing::Stray || expectedBytes == 0) {
        qDebug() << "No Data Download!";
        if (closing == Exchange::Closing::Ours)
            endExchange();
        QMessageBox::information(this, tr(" "), tr(" No Data Download! "), QMessageBox::Ok);
        return;
    }

    // The ending has begun: lines handled inside the boxes below are filed
    // nowhere.
    const Exchange::Ticket ending = exchange.ticket();
    segmentFileName = nmea::dayFileName(dataFolder(ui), segmentStart);
    QFile file(segmentFileName);
    const bool saved = openDayFile(file, writtenDayFiles)
                       && nmea::writeSentences(file, sentences, savedIndex, sentences.size());
    if (saved) {
        qDebug() << "Save Gps Data finish!";
        QMessageBox::information(this, tr(" "), tr("Data save finished!"), QMessageBox::Ok);
        file.close();
    } else {
        file.close();
        showSaveFailed(this);
        qDebug() << "save Gps Data failed!";
    }

    endExchange(ending); // the dialog stays behind the box until now
}

// Back to idle: the collected sentences and the day go, and the next
// "#download" is needed before data lines count again.
void MainWindow::resetDownload()
{
    sentences.clear();
    downloading = false;
    savedIndex = 0;
    expectedBytes = 0;
    segmentStart = QDateTime();
    segmentFileName = QString();
    writtenDayFiles.clear();
}
