#include "centring.h"
#include "mainwindow.h"
#include "startup.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    // A missing translation leaves the form's own texts; the translator is
    // installed anyway and stays for the whole run.
    QTranslator translator;
    loadStartupTranslator(translator);
    app.installTranslator(&translator);

    // Locals go in reverse order: the window, then the translator, then
    // the application object.
    MainWindow window;
    const QDesktopWidget *desktop = QApplication::desktop();
    window.move(centredPosition(QSize(desktop->width(), desktop->height()), window.size()));
    window.show();

    return app.exec();
}
