// The logger's replies, the status machine and the time-out tick.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QIcon>
#include <QMessageBox>
#include <QPixmapCache>
#include <QProgressDialog>

namespace {

const QString working = QStringLiteral("working");
const QString ready = QStringLiteral("ready");
const QString complete = QStringLiteral("complete");
const QString erasing = QStringLiteral("erasing");

const QString connectedIcon = QStringLiteral(":/image/connction.ICO");
const QString disconnectedIcon = QStringLiteral(":/image/disconnction.ICO");
const QString downloadIcon = QStringLiteral(":/image/download.ICO");
const QString doingIcon = QStringLiteral(":/image/doing.ICO");
const QString upgradeIcon = QStringLiteral(":/image/upgrade.ICO");

bool begins(const QString &line, const char *prefix)
{
    return line.startsWith(QLatin1String(prefix), Qt::CaseSensitive);
}

} // namespace

// Runs for every data line: each icon file is decoded once, and a label
// that already shows the icon is left alone (setting it again queues a
// layout request, whose merging scans the whole queue of pending lines).
void MainWindow::showStatusIcon(const QString &resourcePath)
{
    const QString key = QLatin1String("korvane-status:") + resourcePath;
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = QIcon(resourcePath).pixmap(32, 32, QIcon::Normal, QIcon::Off);
        QPixmapCache::insert(key, pixmap);
    }
    if (ui->label_connection_state->pixmap(Qt::ReturnByValue).cacheKey() == pixmap.cacheKey())
        return;
    ui->label_connection_state->setPixmap(pixmap);
}

// Routes one reply line. The rows are tried in this order and the first that
// fits wins: the "#downcomplete" test comes before the data test so that the
// end of a download is seen inside the data, and the data test comes before
// "#download" so that a data line starting with it is kept as data.
void MainWindow::onLineReceived(QString data)
{
    qDebug() << "received:" << data;

    if (begins(data, "#Ver:")) {
        emit found_ready(complete, QStringLiteral("found_ver"));
        emit found_ver(data);
    } else if (begins(data, "#mem:")) {
        emit found_ready(complete, QStringLiteral("found_mem"));
        emit found_mem(data);
    } else if (data.contains(QLatin1String("#downcomplete"), Qt::CaseInsensitive)) {
        emit found_ready(complete, QStringLiteral("found_downcomplete"));
        showStatusIcon(connectedIcon);
        emit found_downcomplete();
    } else if (begins(data, "#connect")) {
        emit found_ready(ready, QStringLiteral("found_connect"));
        downloading = false;
        emit found_connect();
    } else if (downloading) {
        emit found_ready(ready, QStringLiteral("downloadstart"));
        showStatusIcon(downloadIcon);
        emit downloadstart(data);
    } else if (begins(data, "#download")) {
        emit found_ready(ready, QStringLiteral("found_download"));
        showStatusIcon(downloadIcon);
        emit found_download(data);
    } else if (begins(data, "#StartErase")) {
        // The erase has no time-out, so this goes in as an erasing event.
        emit do_waitting(erasing, QStringLiteral("found_starterase"));
        showStatusIcon(doingIcon);
        emit found_starterase();
    } else if (begins(data, "#erasecomplete")) {
        emit found_ready(complete, QStringLiteral("found_erasecomplete"));
        showStatusIcon(connectedIcon);
        emit found_erasecomplete();
    } else if (begins(data, "@lok")) {
        emit found_ready(ready, QStringLiteral("upload_firmware_found_ok"));
        // The next firmware line goes out first; the icon follows.
        emit upload_firmware_found_ok();
        showStatusIcon(upgradeIcon);
    } else if (begins(data, "@lerror")) {
        // The upload ends here, as with "@lcomplete": nothing more is
        // awaited, so no count may run on to a second, time-out failure.
        emit found_ready(complete, QStringLiteral("uplaod_firmware_found_error"));
        showStatusIcon(disconnectedIcon);
        emit uplaod_firmware_found_error();
    } else if (begins(data, "@LReady")) {
        emit found_ready(ready, QStringLiteral("upload_firmware_found_ready"));
        showStatusIcon(doingIcon);
        emit upload_firmware_found_ready();
    } else if (begins(data, "@lcomplete")) {
        emit found_ready(complete, QStringLiteral("upload_firmware_found_finish"));
        showStatusIcon(connectedIcon);
        emit upload_firmware_found_finish();
    }
}

// The counter is the hidden progress bar: values outside 0..50 are ignored
// by it, so adding one never goes past 50, and reset() leaves -1.
void MainWindow::on_timeout(QString flag, QString Sender)
{
    if (serial.hasError() || !serial.isOpen()) {
        qDebug() << "status event ignored, port not usable:" << Sender << flag;
        return;
    }

    const qint64 t = clock.elapsed();
    QProgressBar *counter = ui->progressBar_MaxTimeOut;

    if (flag == working) {
        // A command sent in the same millisecond as the last event adds
        // no step.
        if (t > lastEventMs) {
            lastEventMs = clock.elapsed();
            counter->setValue(counter->value() + 1);
            status = working;
        }
    } else if (flag == ready) {
        // More is to come: count again from the start, still waiting.
        lastEventMs = clock.elapsed();
        counter->reset();
        status = working;
    } else if (flag == complete) {
        lastEventMs = clock.elapsed();
        counter->reset();
        status = complete;
    } else if (flag == erasing) {
        // The count stands still while the logger erases.
        lastEventMs = clock.elapsed();
        status = erasing;
    }

    qDebug() << "status event" << Sender << flag << "at" << t << "ms: status" << status << "counter"
             << counter->value();
}

void MainWindow::timerEvent(QTimerEvent *event)
{
    Q_UNUSED(event);
    // The time-out runs pauses and a modal box inside the tick; their
    // nested event loops must not start another tick.
    if (inTick)
        return;
    inTick = true;

    if (status == erasing) {
        if (pd) {
            pd->setValue(pd->value() + 1);
            // The erase dialog resets itself at 19 and never gets here. A
            // dialog that does belongs to an upload or download that a stray
            // "#StartErase" interrupted: count that one to its time-out.
            // (setValue may have run events that closed the dialog.)
            if (pd && pd->value() > 20)
                status = working;
        }
    } else if (!serial.hasError() && serial.isOpen() && status == working) {
        QProgressBar *counter = ui->progressBar_MaxTimeOut;
        counter->setValue(counter->value() + 1);
        if (counter->value() > 49)
            timeOut();
    }

    inTick = false;
}

void MainWindow::timeOut()
{
    qDebug() << "time out";
    closeProgress();
    on_stop_Button_clicked();
    QMessageBox::critical(this, tr("open port failed!"), tr("Connect Device Time Out failed!"), QMessageBox::Abort);

    resetDownload();

    status = ready;
    ui->progressBar_MaxTimeOut->reset();
}
