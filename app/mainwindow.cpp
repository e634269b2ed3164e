#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "panelfold.h"
#include "protocol.h"

#include <QFile>
#include <QProgressDialog>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent),
      ui(new Ui::MainWindow),
      downloading(false),
      pd(nullptr),
      savedIndex(0),
      firmwareFile(nullptr),
      enumerator(nullptr),
      baud(protocol::ControlSpeed),
      expectedBytes(0),
      progress(0),
      firmwareLine{},
      firmwareLineLength(0),
      freeKB(0),
      totalKB(0),
      lastEventMs(0)
{
    ui->setupUi(this);

    // The tick drives the time-out count for the window's whole life.
    // Precise: a coarse timer may fire up to 5% early, and 50 early ticks
    // would end the wait before the ten seconds are up.
    startTimer(Exchange::TickMs, Qt::PreciseTimer);

    showStatusIcon(protocol::DisconnectedIcon);

    // May run the language switch, so the form must be set up by now.
    loadSettings();

    clock.start();
    ui->progressBar_MaxTimeOut->setRange(0, Exchange::TimeOutTicks); // keeps its -1
    ui->progressBar_MaxTimeOut->hide();
    ui->groupBox_5->setGeometry(panelFoldGroupRect(false)); // the firmware panel starts folded
    setGeometry(QRect(QPoint(100, 100), FoldedWindowSize));

    // Connected before the first "#ver\n" goes out, so no reply is lost.
    connect(&serial, &QAsyncSerial::lineReceived, this, &MainWindow::onLineReceived);

    // Takes its list before the window lists the ports: a port plugged in
    // while the first Check Info's box is open arrives once it has closed.
    enumerator = new QextSerialEnumerator();

    // The first Check Info runs before the window's own signals are wired:
    // its "working" event reaches no slot and the status stays empty.
    refreshPorts();

    enumerator->setUpNotifications();

    connect(enumerator, &QextSerialEnumerator::deviceDiscovered, this, &MainWindow::on_DeviceDiscovered);
    connect(enumerator, &QextSerialEnumerator::deviceRemoved, this, &MainWindow::on_DeviceRemoved);

    connect(this, &MainWindow::found_ready, this, &MainWindow::on_timeout);
    connect(this, &MainWindow::do_waitting, this, &MainWindow::on_timeout);
    connect(this, &MainWindow::found_ver, this, &MainWindow::on_found_ver);
    connect(this, &MainWindow::found_mem, this, &MainWindow::on_found_mem);
    connect(this, &MainWindow::found_connect, this, &MainWindow::on_found_connect);
    connect(this, &MainWindow::found_download, this, &MainWindow::on_found_download);
    connect(this, &MainWindow::found_downcomplete, this, &MainWindow::on_found_downcomplete);
    connect(this, &MainWindow::downloadstart, this, &MainWindow::on_downloadstart, Qt::DirectConnection);
    connect(this, &MainWindow::found_starterase, this, &MainWindow::on_found_starterase);
    connect(this, &MainWindow::found_erasecomplete, this, &MainWindow::on_found_erasecomplete);
    connect(this, &MainWindow::upload_firmware_found_ok, this, &MainWindow::on_upload_firmware_found_ok);
    connect(this, &MainWindow::uplaod_firmware_found_error, this, &MainWindow::on_upload_firmware_found_error);
    connect(this, &MainWindow::upload_firmware_found_ready, this, &MainWindow::on_upload_firmware_found_ready);
    connect(this, &MainWindow::upload_firmware_found_finish, this, &MainWindow::on_upload_firmware_found_finish);
    connect(this, &MainWindow::upload_firmware_send_data, this, &MainWindow::on_upload_firmware_send_data);
}

MainWindow::~MainWindow()
{
    saveSettings(); // reads the widgets, so before anything goes
    delete enumerator;
    delete ui;
    delete firmwareFile;
    // The members go next: serial closes the port and joins its thread
    // before the base class destroys the widgets.
}
