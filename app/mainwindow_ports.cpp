#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "protocol.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTimer>

#include <limits>

namespace {

// A port list entry is the port's name behind these four spaces.
const QLatin1String portEntryIndent("    ");

} // namespace

void MainWindow::waitWithEvents()
{
    // Poll rather than sleep, so replies, ticks and repaints go on meanwhile.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() <= 249)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

QString MainWindow::currentPortName() const
{
    return ui->portName_comboBox->currentText().mid(portEntryIndent.size());
}

// The pauses run events. A flow passes the ticket of its exchange: once
// that exchange ends or begins to end in there (Stop, the time-out, a lost
// logger), the reopening stops where it stands and returns false without a
// box, leaving the port to whatever ended the exchange.
bool MainWindow::openPort(const QString &entry, int speed, const Exchange::Ticket &ticket)
{
    waitWithEvents();
    if (!exchange.holds(ticket))
        return false;

    const QString portName = entry.mid(portEntryIndent.size());

    if (serial.isOpen()) {
        showStatusIcon(protocol::DisconnectedIcon);
        serial.close();
        waitWithEvents();
        if (!exchange.holds(ticket))
            return false;
    }

    baud = speed;
    // The list shows names; the platform layer knows the device behind
    // each (the name itself on Windows, its /dev path on Linux).
    serial.open(QextSerialEnumerator::devicePath(portName), unsigned(speed));

    if (serial.isOpen()) {
        ui->open_Button->setEnabled(false);
        ui->stop_Button->setEnabled(true);
        showStatusIcon(protocol::ConnectedIcon);
        qDebug() << "open port finish !!";
        return true;
    }

    qDebug() << "open port failed !!";
    showCheckCable();
    ui->open_Button->setEnabled(true);
    showStatusIcon(protocol::DisconnectedIcon);
    return false;
}

// Open's and Stop's pauses run events too: an exchange begun in them would
// have its port reopened or closed under it, so none may begin there.
void MainWindow::on_open_Button_clicked()
{
    exchange.beginPortSteps();
    openPort(ui->portName_comboBox->currentText(), protocol::ControlSpeed);
    endPortSteps();
}

// Stop ends the running exchange where it stands: nothing of it goes out
// after this, and its dialog goes at once.
void MainWindow::on_stop_Button_clicked()
{
    if (exchange.running()) {
        cutOff(CutOff::Stop);
        return;
    }
    exchange.beginPortSteps();
    stopPort(exchange.ticket());
    endPortSteps();
}

// A refill's Check Info that came in the steps runs now, once.
void MainWindow::endPortSteps()
{
    exchange.endPortSteps();
    postDeferredCheckInfo();
}

// Reopening first makes sure the port is in a known state before it is
// closed; a port that no longer opens has shown its box already, and the
// result is then false, as it is when the exchange of `ticket` moved on.
bool MainWindow::stopPort(const Exchange::Ticket &ticket)
{
    if (!openPort(ui->portName_comboBox->currentText(), protocol::ControlSpeed, ticket))
        return false;
    serial.close();
    showStatusIcon(protocol::DisconnectedIcon);
    ui->open_Button->setEnabled(true);
    qDebug() << "port in close";
    return true;
}

// Check Info, Data Download, Erase Memory and Download Update each ask
// this first: a click that would start an exchange while another is in its
// own steps or waiting for the logger, or while Open or Stop is in its
// steps, is dropped. Stop, the reply that ends the exchange, its failure
// box or the time-out frees the buttons again.
bool MainWindow::refuseClick(const char *button)
{
    if (!exchangeBusy())
        return false;
    qDebug() << "click on" << button << "ignored: an exchange, Open or Stop is running";
    return true;
}

// Whether the running exchange waits for the logger now: the one question
// behind the time-out count, the buttons, the refill and a lost link. It
// waits in its Waiting phase while the status is "working", or "erasing"
// where the tick carries that to an end (the erase's dialog, or an
// upload's or download's that passes StrayEraseLimit); a stray
// "#StartErase" anywhere else waits for nothing. In its own steps (pauses,
// boxes, a dialog the user opened in them) and in its ending it awaits
// nothing, so no time-out can come from there.
bool MainWindow::loggerAwaited() const
{
    const bool statusWaits = status == protocol::WorkingFlag || (status == protocol::ErasingFlag && pd);
    return exchange.phase() == Exchange::Phase::Waiting && statusWaits;
}

bool MainWindow::linkUsable()
{
    return serial.isOpen() && !serial.hasError();
}

// A logger that can no longer answer leaves its exchange waiting for
// nothing: that one keeps no click or refill waiting.
bool MainWindow::exchangeBusy()
{
    return exchange.busy(loggerAwaited() && linkUsable());
}

// Begins an exchange on the current port. One that still runs but waits
// for nothing (a stray reply stopped its wait) ends first.
Exchange::Ticket MainWindow::startExchange(Exchange::Kind kind)
{
    if (exchange.running())
        endExchange();
    return exchange.begin(kind, currentPortName());
}

bool MainWindow::on_checkinfo_pushButton__clicked()
{
    if (refuseClick("Check Info"))
        return false;
    return runCheckInfo();
}

// Check Info as an exchange of its own, ended by its first "complete".
bool MainWindow::runCheckInfo()
{
    const Exchange::Ticket ticket = startExchange(Exchange::Kind::CheckInfo);
    exchange.takeDeferredCheckInfo(); // this one serves a refill's as well
    if (checkInfo(ticket)) {
        exchange.wait();
        return true;
    }
    endExchange(ticket);
    return false;
}

// The steps of Check Info, inside whatever exchange `ticket` belongs to.
bool MainWindow::checkInfo(const Exchange::Ticket &ticket)
{
    if (!openPort(ui->portName_comboBox->currentText(), protocol::ControlSpeed, ticket))
        return false;
    emit do_waitting(protocol::WorkingFlag, protocol::commandName(protocol::VersionCommand));
    serial.write(protocol::VersionCommand);
    qDebug() << "write #ver to port";
    return true;
}

// Check Info on the current entry, at once when no exchange is busy, else
// once the busy one has ended. After the box that told of a lost logger, a
// list that is empty has nothing to add.
bool MainWindow::checkInfoWhenFree()
{
    if (exchangeBusy()) {
        exchange.deferCheckInfo();
        qDebug() << "Check Info waits for the running exchange";
        return false;
    }
    exchange.takeDeferredCheckInfo();
    if (exchange.takeLossReported() && ui->portName_comboBox->count() == 0)
        return false;
    return runCheckInfo();
}

void MainWindow::runDeferredCheckInfo()
{
    if (exchange.checkInfoDeferred())
        checkInfoWhenFree();
}

// Posted: the exchange, or Open's or Stop's steps, that kept it waiting
// must have returned first.
void MainWindow::postDeferredCheckInfo()
{
    if (exchange.checkInfoDeferred())
        QTimer::singleShot(0, this, &MainWindow::runDeferredCheckInfo);
}

// The result is Check Info's: false when the port failed to open, which
// its box has told, or when the Check Info waits for a busy exchange.
bool MainWindow::refreshPorts()
{
    // A busy exchange keeps its port: the refill must not move it.
    const QString inUse = exchangeBusy() ? exchange.port() : QString();

    ui->portName_comboBox->clear();

    const QList<QextPortInfo> ports = QextSerialEnumerator::getPorts();
    qDebug() << "List of ports:";
    for (const QextPortInfo &port : ports) {
        const QString vendor = QString::number(port.vendorID, 16);
        qDebug() << "port name:" << port.portName;
        qDebug() << "friendly name:" << port.friendName;
        qDebug() << "physical name:" << port.physName;
        qDebug() << "enumerator name:" << port.enumName;
        qDebug() << "vendor ID:" << vendor;
        qDebug() << "product ID:" << QString::number(port.productID, 16);
        qDebug().noquote() << QString(35, QLatin1Char('='));
        // Only the logger's USB-to-serial bridge is offered.
        if (vendor == QLatin1String("10c4"))
            ui->portName_comboBox->addItem(portEntryIndent + port.portName);
    }

    // The first entry of the refilled list is current now, unless the
    // port in use is listed.
    if (!inUse.isNull()) {
        const int kept = ui->portName_comboBox->findText(portEntryIndent + inUse);
        if (kept >= 0)
            ui->portName_comboBox->setCurrentIndex(kept);
    }
    return checkInfoWhenFree();
}

void MainWindow::on_DeviceDiscovered(const QextPortInfo &data)
{
    Q_UNUSED(data);
    refreshPorts();
}

void MainWindow::on_DeviceRemoved(const QextPortInfo &data)
{
    // The logger of the running exchange went with its port: nothing more
    // will come. The refreshed list's Check Info then tells the user with
    // its failure box, or, when another port answers, this box does. An
    // exchange already ending finishes its own way.
    const bool lost = data.portName == exchange.port() && exchange.phase() != Exchange::Phase::Ending
                      && exchange.busy(loggerAwaited());
    if (lost) {
        qDebug() << "logger removed mid-exchange";
        endExchange();
    }
    if (refreshPorts() && lost)
        showCheckCable();
}

void MainWindow::showCheckCable()
{
    QMessageBox::critical(this, tr(" "), tr("Please check the usb cable."), QMessageBox::Abort);
}

void MainWindow::on_found_ver(QString data)
{
    ui->version_label->setText(data.mid(protocol::VersionReply.size()).trimmed());
}

void MainWindow::on_found_mem(QString data)
{
    qDebug() << data.mid(protocol::MemoryReply.size());
    const protocol::MemoryFigures memory = protocol::readMemory(data);
    freeKB = memory.freeKB;
    qDebug() << freeKB;
    totalKB = memory.totalKB;
    qDebug() << totalKB;

    ui->flashmemory_label->setText(tr("Free:  ") + memory.freeText + QStringLiteral("KB    ") + tr("Total:  ")
                                   + memory.totalText + QStringLiteral("KB"));

    QProgressBar *bar = ui->flashmemory_progressBar;
    bar->setTextVisible(true);
    bar->setFormat(QStringLiteral("Used: %p%"));
    bar->setMinimum(0);
    bar->setMaximum(totalKB);
    qDebug() << totalKB;
    // Worked out wide: odd figures must not overflow. A value outside the
    // bar's range leaves the bar as it was.
    const qint64 used = qint64(totalKB) - qint64(freeKB);
    bar->setValue(int(qBound<qint64>(std::numeric_limits<int>::min(), used, std::numeric_limits<int>::max())));
    qDebug() << used;
}

void MainWindow::showProgress(const QString &text, int maximum)
{
    closeProgress();

    pd = new QProgressDialog(text, QString(), 0, maximum, this);
    pd->setCancelButton(nullptr);
    pd->setWindowFlags(windowFlags()
                       & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint
                           | Qt::WindowContextHelpButtonHint));
    pd->setWindowTitle(QStringLiteral("Korvane Utility"));
    pd->setWindowModality(Qt::WindowModal);
    pd->show();
}

void MainWindow::closeProgress()
{
    if (!pd) {
        qDebug() << "pd is null!!";
        return;
    }
    pd->close();
    // Deferred: closeProgress is often reached from a reply handled inside
    // the dialog's own setValue(), which processes events and then goes on
    // using the dialog. The hidden dialog goes once that call has returned.
    pd->deleteLater();
    pd = nullptr;
    qDebug() << "pd set null!!";
}
