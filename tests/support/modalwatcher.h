#ifndef MODALWATCHER_H
#define MODALWATCHER_H

#include <QFileDialog>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

// Answers the modal boxes and file pickers that the window opens, and
// records what each one showed, in the order they were shown. It sees a
// dialog the moment it is shown; a timer, which the nested event loop of
// every modal dialog keeps running, catches any it missed.
class ModalWatcher : public QObject
{
    Q_OBJECT

public:
    struct Seen
    {
        QString className;       // "QMessageBox", "QFileDialog", ...
        QString title;
        QString text;            // message box text, or the picker's directory
        QString informativeText;
        int icon = 0;            // QMessageBox::Icon
        QMessageBox::StandardButtons buttons;
        bool hasParent = false;
        QStringList nameFilters; // file picker only
        int fileMode = -1;       // file picker only
        int options = 0;         // file picker only
    };

    explicit ModalWatcher(QObject *parent = nullptr);
    ~ModalWatcher() override;

    // The next message box is closed with this button (a box with a
    // single button is closed with it when nothing is queued; otherwise
    // it is rejected, as with Escape).
    void answerNextBox(QMessageBox::StandardButton button);
    // The next file picker returns this path; an empty path cancels it.
    // Unqueued pickers are cancelled.
    void answerNextPicker(const QString &path);
    // The next box with this text stays open, its nested event loop
    // running, until releaseHeld() answers it as any other.
    void holdNextBox(const QString &text);
    bool holding() const { return !m_held.isNull(); }
    void releaseHeld();

    const QList<Seen> &seen() const { return m_seen; }
    QList<Seen> boxes() const;     // message boxes only, in order
    QStringList boxTexts() const;  // their texts, in order
    void clear() { m_seen.clear(); }

    // Processes events until `count` dialogs of any kind were seen.
    bool waitForDialogs(int count, int timeoutMs = 15000);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void poll();
    void handle(QWidget *w);
    void handleBox(QMessageBox *box);
    void handlePicker(QFileDialog *dialog);
    void answer(QMessageBox *box);

    QTimer m_timer;
    QList<Seen> m_seen;
    QList<QMessageBox::StandardButton> m_boxAnswers;
    QStringList m_pickerAnswers;
    QSet<QObject *> m_handled;
    QSet<QObject *> m_pending; // shown, to be taken up in order
    QString m_holdText;
    QPointer<QMessageBox> m_held;
};

#endif
