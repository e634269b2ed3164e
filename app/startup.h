#ifndef STARTUP_H
#define STARTUP_H

#include <QPoint>
#include <QSize>

class QTranslator;

// Loads the start-up translation "./language/Multi_eng" against the working
// directory (not the program's folder). Returns whether a file was loaded;
// the entry point installs the translator either way.
bool loadStartupTranslator(QTranslator &translator);

// Where a window of the given size sits centred on a desktop of the given
// size. The halves truncate toward zero, so a window wider than the desktop
// by an odd amount leans right by half a pixel rather than left.
QPoint centredPosition(const QSize &desktop, const QSize &window);

#endif
