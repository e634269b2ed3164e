// The logger's replies, the status machine and the time-out tick.
#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "protocol.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QPixmapCache>
#include <QProgressDialog>
#include <QStringBuilder>
#include <QTimer>

using namespace protocol;

// Runs for every data line: each icon file is decoded once, and a label
// that already shows the icon is left alone (setting it again queues a
// layout request, whose merging scans the whole queue of pending lines).
void MainWindow::showStatusIcon(QLatin1String resourcePath)
{
    const QString key = QLatin1String("korvane-status:") % resourcePath;
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = QIcon(QString(resourcePath)).pixmap(32, 32, QIcon::Normal, QIcon::Off);
        QPixmapCache::insert(key, pixmap);
    }
    if (ui->label_connection_state->pixmap(Qt::ReturnByValue).cacheKey() == pixmap.cacheKey())
        return;
    ui->label_connection_state->setPixmap(pixmap);
}

// Each row's effects in their fixed order: its status event first, each
// finished before the next begins; the icon, where a row has one, comes
// before the reply signal except for "@lok".
void MainWindow::onLineReceived(QString data)
{
    qDebug() << "received:" << data;

    switch (classifyReply(data, downloading)) {
    case Reply::None:
        break;
    case Reply::Version:
        completeEvent(QStringLiteral("found_ver"), Exchange::Kind::CheckInfo);
        emit found_ver(data);
        break;
    case Reply::Memory:
        completeEvent(QStringLiteral("found_mem"), Exchange::Kind::CheckInfo);
        emit found_mem(data);
        break;
    case Reply::DownComplete:
        completeEvent(QStringLiteral("found_downcomplete"), Exchange::Kind::Download);
        showStatusIcon(ConnectedIcon);
        emit found_downcomplete();
        break;
    case Reply::Connect:
        emit found_ready(ReadyFlag, QStringLiteral("found_connect"));
        downloading = false;
        emit found_connect();
        break;
    case Reply::Data:
        emit found_ready(ReadyFlag, QStringLiteral("downloadstart"));
        showStatusIcon(DownloadIcon);
        emit downloadstart(data);
        break;
    case Reply::Download:
        emit found_ready(ReadyFlag, QStringLiteral("found_download"));
        showStatusIcon(DownloadIcon);
        emit found_download(data);
        break;
    case Reply::StartErase:
        // The erase has no time-out, so this goes in as an erasing event.
        emit do_waitting(ErasingFlag, QStringLiteral("found_starterase"));
        showStatusIcon(DoingIcon);
        emit found_starterase();
        break;
    case Reply::EraseComplete:
        completeEvent(QStringLiteral("found_erasecomplete"), Exchange::Kind::Erase);
        showStatusIcon(ConnectedIcon);
        emit found_erasecomplete();
        break;
    case Reply::LineOk:
        emit found_ready(ReadyFlag, QStringLiteral("upload_firmware_found_ok"));
        // The next firmware line goes out first; the icon follows.
        emit upload_firmware_found_ok();
        showStatusIcon(UpgradeIcon);
        break;
    case Reply::LineError:
        // The upload ends here, as with "@lcomplete": nothing more is
        // awaited, so no count may run on to a second, time-out failure.
        completeEvent(QStringLiteral("uplaod_firmware_found_error"), Exchange::Kind::Upload);
        showStatusIcon(DisconnectedIcon);
        emit uplaod_firmware_found_error();
        break;
    case Reply::LineReady:
        emit found_ready(ReadyFlag, QStringLiteral("upload_firmware_found_ready"));
        showStatusIcon(DoingIcon);
        emit upload_firmware_found_ready();
        break;
    case Reply::UploadComplete:
        completeEvent(QStringLiteral("upload_firmware_found_finish"), Exchange::Kind::Upload);
        showStatusIcon(ConnectedIcon);
        emit upload_firmware_found_finish();
        break;
    }
}

// The "complete" event of a reply that ends an exchange of `ends`. One
// that does not end the exchange waiting now ("#Ver:" among a download's
// data, a stray "#erasecomplete" during an upload) resets its count but
// must not stop it: that exchange still waits, also through the reply's
// own box, and would otherwise wait for good. An erase goes on erasing,
// with no count.
void MainWindow::completeEvent(const QString &sender, Exchange::Kind ends)
{
    emit found_ready(CompleteFlag, sender);
    if (exchange.phase() == Exchange::Phase::Waiting && exchange.kind() != ends)
        status = exchange.kind() == Exchange::Kind::Erase ? ErasingFlag : WorkingFlag;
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

    if (flag == WorkingFlag) {
        // A command sent in the same millisecond as the last event adds
        // no step.
        if (t > lastEventMs) {
            lastEventMs = clock.elapsed();
            counter->setValue(counter->value() + 1);
            status = WorkingFlag;
        }
    } else if (flag == ReadyFlag) {
        // More is to come: count again from the start, still waiting.
        lastEventMs = clock.elapsed();
        counter->reset();
        status = WorkingFlag;
    } else if (flag == CompleteFlag) {
        lastEventMs = clock.elapsed();
        counter->reset();
        status = CompleteFlag;
        // Check Info ends with its first answer; the others end in the
        // slots of their last replies.
        if (exchange.awaits(Exchange::Kind::CheckInfo))
            endExchange();
    } else if (flag == ErasingFlag) {
        // The count stands still while the logger erases.
        lastEventMs = clock.elapsed();
        status = ErasingFlag;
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

    // A failed link counts no time-out, so an exchange it cuts off would
    // wait for good.
    if (exchange.linkLostTick(serial.isOpen() && serial.hasError() && loggerAwaited())) {
        cutOff(CutOff::LostLogger);
    } else if (linkUsable() && loggerAwaited()) {
        if (status == ErasingFlag) {
            pd->setValue(pd->value() + 1);
            // The erase dialog resets itself before this. A dialog that gets
            // here belongs to an upload or download that a stray
            // "#StartErase" interrupted: count that one to its time-out.
            // (setValue may have run events that closed the dialog.)
            if (pd && pd->value() > Exchange::StrayEraseLimit)
                status = WorkingFlag;
        } else {
            QProgressBar *counter = ui->progressBar_MaxTimeOut;
            counter->setValue(counter->value() + 1);
            if (counter->value() >= Exchange::TimeOutTicks)
                cutOff(CutOff::TimeOut);
        }
    }

    inTick = false;
}

// The ending of an exchange cut off by Stop, the time-out or a lost
// logger: the dialog goes at once, the port is stopped (the Stop action),
// and the user is told, Stop excepted. A Stop clicked in its pauses ends
// the exchange in its place, and tells nothing.
void MainWindow::cutOff(CutOff why)
{
    qDebug() << (why == CutOff::Stop ? "stop" : why == CutOff::TimeOut ? "time out" : "link failed mid-exchange");
    const Exchange::Ticket ending = exchange.beginEnding();
    closeProgress();
    // A device that no longer opens says so in its own box.
    const bool stopped = stopPort(ending);
    if (!exchange.holds(ending))
        return;
    switch (why) {
    case CutOff::Stop:
        break;
    case CutOff::TimeOut:
        QMessageBox::critical(this, tr("open port failed!"), tr("Connect Device Time Out failed!"),
                              QMessageBox::Abort);
        break;
    case CutOff::LostLogger:
        exchange.lossReported();
        if (stopped)
            showCheckCable();
        break;
    }
    endExchange(ending);
}

// The one ending of an exchange, whatever ends it (its last reply, its
// failure box, the time-out, Stop, a lost logger, a new exchange in place
// of one that waits for nothing, the window's close): the dialog, the
// download's state, the firmware file (nothing more of it may go out), the
// counter and any wait, each once. Nothing, once the exchange that `ticket`
// was taken in has moved on: what moved it on has ended it its own way. A
// refill's Check Info that waited for it runs next.
void MainWindow::endExchange(const Exchange::Ticket &ticket)
{
    if (!exchange.holds(ticket))
        return;
    if (pd)
        closeProgress();
    resetDownload();
    if (firmwareFile)
        firmwareFile->close();
    firmwareCopy.close();
    ui->progressBar_MaxTimeOut->reset();
    if (status == WorkingFlag || status == ErasingFlag)
        status = ReadyFlag;
    exchange.finish();
    postDeferredCheckInfo();
}

void MainWindow::endExchange()
{
    endExchange(exchange.ticket());
}

// Once the window has gone nothing more goes out: the running exchange
// ends here, its steps stop at their next check, and nothing begins after
// it, neither a click nor a refill's Check Info.
void MainWindow::closeEvent(QCloseEvent *event)
{
    exchange.shutDown();
    if (exchange.running())
        endExchange();
    QMainWindow::closeEvent(event);
}
