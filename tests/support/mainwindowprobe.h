/*
 * Gives the tests hold of the window's own members and methods, mostly as references, so a test
 * can read a field or set it in place and call a step on its own without going through the
 * widgets. Only a reference to the window is kept, so the window must outlive the probe.
 * beginWaiting and tick stand in for a button's start of an exchange and for one timer tick, so a
 * test can drive the exchange in chosen steps.
 */
#ifndef MAINWINDOWPROBE_H
#define MAINWINDOWPROBE_H

#include "mainwindow.h"
#include "ui_mainwindow.h"

#include <QProgressDialog>
#include <QTimerEvent>

// Reaches the window's private state and members for the tests.
struct MainWindowProbe
{
    explicit MainWindowProbe(MainWindow &window) : w(window) {}
    MainWindow &w;

    Ui::MainWindow *ui() const { return w.ui; }
    QAsyncSerial &serial() const { return w.serial; }
    // A reference, not a copy: a test can write through it, as probe.downloading() = true, and the
    // window sees the new value.
    bool &downloading() const { return w.downloading; }
    QStringList &sentences() const { return w.sentences; }
    QProgressDialog *pd() const { return w.pd; }
    QDateTime &segmentStart() const { return w.segmentStart; }
    QString &segmentFileName() const { return w.segmentFileName; }
    int &savedIndex() const { return w.savedIndex; }
    QString &status() const { return w.status; }
    QFile *firmwareFile() const { return w.firmwareFile; }
    QextSerialEnumerator *enumerator() const { return w.enumerator; }
    int &baud() const { return w.baud; }
    int &expectedBytes() const { return w.expectedBytes; }
    int &progress() const { return w.progress; }
    char *firmwareLine() const { return w.firmwareLine; }
    int &firmwareLineLength() const { return w.firmwareLineLength; }
    int &freeKB() const { return w.freeKB; }
    int &totalKB() const { return w.totalKB; }
    qint64 &lastEventMs() const { return w.lastEventMs; }
    QElapsedTimer &clock() const { return w.clock; }
    // Static because the translator belongs to the class, not to one window; a reference to the
    // pointer lets a test swap or clear it.
    static QTranslator *&languageTranslator() { return MainWindow::languageTranslator; }
    Exchange &exchange() const { return w.exchange; }
    // An exchange of `kind` waiting for the logger on the current port, as
    // its button leaves it once its command is out.
    void beginWaiting(Exchange::Kind kind) const
    {
        // An exchange still running is ended first, so begin always starts from an idle exchange.
        if (w.exchange.running())
            w.endExchange();
        w.exchange.begin(kind, w.currentPortName());
        w.exchange.wait();
    }

    // The time-out counter is the hidden progress bar.
    int counter() const { return w.ui->progressBar_MaxTimeOut->value(); }
    // Writing the counter moves the time-out on without ticking, e.g. setting it near its limit
    // before a tick.
    void setCounter(int v) const { w.ui->progressBar_MaxTimeOut->setValue(v); }

    // One tick of the window's timer, without waiting for it.
    void tick() const
    {
        // Timer id 0 is passed, and the call is made directly, so the tick runs at once in the
        // test's thread with no timer started.
        QTimerEvent e(0);
        w.timerEvent(&e);
    }

    void waitWithEvents() const { w.waitWithEvents(); }
    bool openPort(const QString &entry, int speed) const { return w.openPort(entry, speed); }
    void showProgress(const QString &text, int maximum) const { w.showProgress(text, maximum); }
    void closeProgress() const { w.closeProgress(); }
    bool refreshPorts() const { return w.refreshPorts(); }
    void readFirmwareLine(char *buffer, int *length) const { w.readFirmwareLine(buffer, length); }
    void saveSettings() const { w.saveSettings(); }
    void loadSettings() const { w.loadSettings(); }
    bool isValidSentence(const QString &s) const { return w.isValidSentence(s); }
    bool isNewDay(const QString &s) const { return w.isNewDay(s); }
    void saveSegment(const QString &s) const { w.saveSegment(s); }
    void processDataLine(const QString &l) const { w.processDataLine(l); }

    // Slots, called as the dispatcher or a widget would.
    void onLineReceived(const QString &line) const { w.onLineReceived(line); }
    // Called with the flag and sender a time-out would bring, skipping the dispatcher.
    void onTimeout(const QString &flag, const QString &sender) const { w.on_timeout(flag, sender); }
    bool checkInfo() const { return w.on_checkinfo_pushButton__clicked(); }
};

#endif
