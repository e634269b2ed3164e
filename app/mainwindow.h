#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QSet>
#include <QString>
#include <QStringList>

#include "exchange.h"
#include "firmware.h"
#include "qasyncserial.h"
#include "qextserialenumerator.h"

class QCloseEvent;
class QFile;
class QProgressDialog;
class QTimerEvent;
class QTranslator;

namespace Ui {
class MainWindow;
}

// The logger control window. What has no widget (the logger's vocabulary,
// the reply classifier, the reading of its lines) is in logger/: protocol.h,
// nmea.h, firmware.h. The window's implementation is split by flow:
//   mainwindow.cpp           construction, destruction
//   mainwindow_protocol.cpp  each reply's row to its status event, icon and
//                            signal; status machine, time-out tick
//   mainwindow_ports.cpp     port list, Open/Stop/Check Info, shared pause
//                            and progress dialog
//   mainwindow_download.cpp  data download into day files
//   mainwindow_firmware.cpp  memory erase and firmware upload
//   mainwindow_settings.cpp  settings, language switch, panel fold, About
// Beside it: exchange.h (which exchange with the logger runs, and the
// tick's timing), startup.h (the start-up translation), centring.h and
// panelfold.h (where the window goes).
// The order of the signals and slots below fixes their meta-object indices,
// and their names are fixed, misspellings included: do_waitting,
// uplaod_firmware_found_error, and the slots joined by name to the form's
// objects (on_action_Korvaen_triggered, on_checkinfo_pushButton__clicked).
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

signals:
    void found_ver(QString data);
    void found_mem(QString data);
    void found_connect();
    void found_download(QString data);
    void found_downcomplete();
    void downloadstart(QString data);
    void found_starterase();
    void found_erasecomplete();
    void upload_firmware_found_ok();
    void uplaod_firmware_found_error();
    void upload_firmware_found_ready();
    void upload_firmware_found_finish();
    void upload_firmware_send_data(int value);
    void found_ready(QString flag, QString Sender);
    void do_waitting(QString flag, QString Sender);

private slots:
    void on_toolButton_BrowseFolder_clicked();
    void on_action_Korvaen_triggered();
    void on_DeviceDiscovered(const QextPortInfo &data);
    void on_DeviceRemoved(const QextPortInfo &data);
    void on_groupBox_5_clicked(bool checked);
    void on_language_comboBox_currentIndexChanged(int index);
    void on_firmware_upgrade_pushButton_clicked();
    void on_firmware_upgrade_path_pushButton_clicked();
    void on_erase_memory_pushButton_clicked();
    void on_stop_Button_clicked();
    bool on_checkinfo_pushButton__clicked();
    void on_open_Button_clicked();
    void on_download_pushButton_clicked();
    void on_upload_firmware_found_ok();
    void on_upload_firmware_found_error();
    void on_upload_firmware_found_ready();
    void on_upload_firmware_found_finish();
    void on_upload_firmware_send_data(int value);
    void on_found_ver(QString data);
    void on_found_mem(QString data);
    void on_found_connect();
    void on_found_download(QString data);
    void on_found_downcomplete();
    void on_downloadstart(QString data);
    void on_found_starterase();
    void on_found_erasecomplete();
    void onLineReceived(QString data);
    void on_timeout(QString flag, QString Sender);

protected:
    void timerEvent(QTimerEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Shared window operations (mainwindow_ports.cpp). A flow passes its
    // exchange's ticket to the steps that wait: they stop once it no longer
    // holds.
    void waitWithEvents();
    bool openPort(const QString &entry, int speed, const Exchange::Ticket &ticket = {});
    void showProgress(const QString &text, int maximum);
    void closeProgress();
    bool refreshPorts();
    bool checkInfo(const Exchange::Ticket &ticket);
    bool stopPort(const Exchange::Ticket &ticket);
    void showCheckCable();
    QString currentPortName() const;

    // The running exchange (mainwindow_ports.cpp).
    bool refuseClick(const char *button);
    bool loggerAwaited() const;
    bool linkUsable();
    bool exchangeBusy();
    Exchange::Ticket startExchange(Exchange::Kind kind);
    bool runCheckInfo();
    bool checkInfoWhenFree();
    void runDeferredCheckInfo();
    void postDeferredCheckInfo();
    void endPortSteps();

    // Its endings (mainwindow_protocol.cpp).
    void completeEvent(const QString &sender, Exchange::Kind ends);
    enum class CutOff { Stop, TimeOut, LostLogger };
    void cutOff(CutOff why);
    void endExchange(const Exchange::Ticket &ticket);
    void endExchange();
    void showStatusIcon(QLatin1String resourcePath);

    // Firmware (mainwindow_firmware.cpp).
    void readFirmwareLine(char *buffer, int *length);
    void sendFirmwareLine(bool traced);

    // Settings (mainwindow_settings.cpp).
    void saveSettings();
    void loadSettings();

    // Download (mainwindow_download.cpp).
    bool isValidSentence(const QString &sentence);
    bool isNewDay(const QString &sentence);
    bool saveSegment(const QString &sentence);
    void processDataLine(const QString &line);
    void resetDownload();

    friend struct MainWindowProbe; // the tests reach the window's state through it

    Ui::MainWindow *ui;
    QAsyncSerial serial;
    bool downloading;
    QStringList sentences;
    QProgressDialog *pd;
    QDateTime segmentStart;
    QString segmentFileName;
    int savedIndex;
    QString status;
    QFile *firmwareFile;
    QBuffer firmwareCopy; // what the upload sends: firmwareFile as it was read at its start
    QextSerialEnumerator *enumerator;
    int baud;
    int expectedBytes;
    int progress;
    char firmwareLine[Firmware::MaxLineBytes + 1]; // with its zero
    int firmwareLineLength;
    int freeKB;
    int totalKB;
    qint64 lastEventMs;
    QElapsedTimer clock;

    bool inTick = false; // a tick is never entered again while one runs
    Exchange exchange;   // the one that runs, if any
    QSet<QString> writtenDayFiles; // day files the running download has written

    static QTranslator *languageTranslator; // owned by the language switch
};

#endif
