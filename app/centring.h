#ifndef CENTRING_H
#define CENTRING_H

#include <QPoint>
#include <QSize>

// Where a window of the given size sits centred on a desktop of the given
// size. The halves truncate toward zero (-13 / 2 is -6), so a window wider
// than the desktop by an odd amount leans right by half a pixel, not left.
inline QPoint centredPosition(const QSize &desktop, const QSize &window)
{
    return QPoint((desktop.width() - window.width()) / 2, (desktop.height() - window.height()) / 2);
}

#endif
