/*
 * Records each message box and file dialog the application shows and answers it, so a test can run
 * code that opens a modal loop without being stuck in it. Two paths find them: an application-wide
 * event filter queues handling after each Show, and a timer polls the visible top-level widgets,
 * skipping those whose queued handling has not run yet. Answers come from queues the test fills
 * before the box appears, taken first in, first out. A box with no queued answer and a single
 * button gets that button; with several it is rejected. holdNextBox leaves one box open until
 * releaseHeld.
 */
#include "modalwatcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

ModalWatcher::ModalWatcher(QObject *parent) : QObject(parent)
{
    // Recorded when shown: a box shown inside another box's loop comes
    // after it, however late a poll would have seen either.
    qApp->installEventFilter(this);
    connect(&m_timer, &QTimer::timeout, this, &ModalWatcher::poll);
    // The poll catches top-level boxes the filter never saw shown, such as one already open when
    // the watcher was made; it only runs while some event loop runs.
    m_timer.start(10);
}

ModalWatcher::~ModalWatcher()
{
    qApp->removeEventFilter(this);
}

bool ModalWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // Taken up once the show has finished (a box adds its default button
    // only then), in the order of showing: posted calls run first in, first
    // out.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        // The guard lets the queued call skip a widget deleted before it runs; the raw pointer
        // serves only as the pending key.
        QPointer<QWidget> w = static_cast<QWidget *>(watched);
        // Pending widgets are left to the queued call, so the poll cannot take a box before its
        // show finishes.
        m_pending.insert(watched);
        QMetaObject::invokeMethod(this, [this, w, watched] {
            m_pending.remove(watched);
            if (w)
                handle(w);
        }, Qt::QueuedConnection);
    }
    // Only watches: every event goes on to its receiver.
    return false;
}

void ModalWatcher::answerNextBox(QMessageBox::StandardButton button)
{
    m_boxAnswers.append(button);
}

void ModalWatcher::answerNextPicker(const QString &path)
{
    m_pickerAnswers.append(path);
}

QList<ModalWatcher::Seen> ModalWatcher::boxes() const
{
    QList<Seen> out;
    for (const Seen &s : m_seen)
        if (s.className == QLatin1String("QMessageBox"))
            out.append(s);
    return out;
}

QStringList ModalWatcher::boxTexts() const
{
    QStringList out;
    for (const Seen &s : boxes())
        out.append(s.text);
    return out;
}

bool ModalWatcher::waitForDialogs(int count, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    // Events are processed so queued handling and answers run; dialogs of both kinds count, and
    // false means fewer than `count` were seen in time.
    while (m_seen.size() < count && t.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return m_seen.size() >= count;
}

void ModalWatcher::poll()
{
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *w : widgets)
        if (w->isVisible() && !m_pending.contains(w))
            handle(w);
}

void ModalWatcher::handle(QWidget *w)
{
    // Both paths see the same widget, so this keeps each from being recorded twice.
    if (m_handled.contains(w))
        return;
    auto box = qobject_cast<QMessageBox *>(w);
    auto dialog = qobject_cast<QFileDialog *>(w);
    if (!box && !dialog)
        return;
    m_handled.insert(w);
    // Forgotten on destruction, so a new widget at the same address is handled again.
    connect(w, &QObject::destroyed, this, [this, w] { m_handled.remove(w); });
    if (box)
        handleBox(box);
    else
        handlePicker(dialog);
}

void ModalWatcher::handleBox(QMessageBox *box)
{
    Seen s;
    s.className = QStringLiteral("QMessageBox");
    s.title = box->windowTitle();
    s.text = box->text();
    s.informativeText = box->informativeText();
    s.icon = box->icon();
    s.buttons = box->standardButtons();
    s.hasParent = box->parentWidget() != nullptr;
    m_seen.append(s);

    // Only the next box with exactly this text is held, since the text is cleared once matched; it
    // is still recorded.
    if (!m_holdText.isNull() && s.text == m_holdText) {
        m_holdText = QString();
        m_held = box;
        return;
    }
    answer(box);
}

void ModalWatcher::holdNextBox(const QString &text)
{
    m_holdText = text;
}

void ModalWatcher::releaseHeld()
{
    // Does nothing when no box is held or the held box is gone.
    if (QMessageBox *box = m_held.data()) {
        m_held.clear();
        answer(box);
    }
}

void ModalWatcher::answer(QMessageBox *box)
{
    QAbstractButton *button = nullptr;
    // A queued answer is used up even if the box lacks that button: queuing Yes for an OK-only box
    // gives a null button, and the box is rejected.
    if (!m_boxAnswers.isEmpty())
        button = box->button(m_boxAnswers.takeFirst());
    else if (box->buttons().size() == 1)
        button = box->buttons().first();
    if (button)
        QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
}

void ModalWatcher::handlePicker(QFileDialog *dialog)
{
    Seen s;
    s.className = QStringLiteral("QFileDialog");
    s.title = dialog->windowTitle();
    s.text = dialog->directory().absolutePath();
    s.hasParent = dialog->parentWidget() != nullptr;
    s.nameFilters = dialog->nameFilters();
    s.fileMode = dialog->fileMode();
    s.options = int(dialog->options());
    m_seen.append(s);

    // No queued path, or an empty one, cancels the dialog.
    const QString path = m_pickerAnswers.isEmpty() ? QString() : m_pickerAnswers.takeFirst();
    if (path.isEmpty()) {
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        return;
    }
    dialog->selectFile(path);
    // When the dialog has its own file name field, it is filled too, so accepting takes the path
    // from it.
    if (auto edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        edit->setText(path);
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
}
