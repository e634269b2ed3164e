#ifndef PANELFOLD_H
#define PANELFOLD_H

#include <QRect>
#include <QSize>

// Where the window goes when the firmware panel folds or unfolds: near the
// middle of the desktop, measured with the window's size before the resize.
// The divisions are C++ integer divisions, which truncate toward zero, so a
// desktop narrower than the window gives a small negative x (-3 / 2 == -1).
inline QRect panelFoldWindowRect(bool unfolded, const QSize &desktop, const QSize &window)
{
    const int x = (desktop.width() - window.width()) / 2;
    const int y = (desktop.height() - window.height()) / 2;
    if (unfolded)
        return QRect(x, y, 713, 550);
    return QRect(x, y + 135, 713, 400);
}

// The firmware group's own rectangle in each state.
inline QRect panelFoldGroupRect(bool unfolded)
{
    return unfolded ? QRect(10, 300, 691, 189) : QRect(10, 300, 691, 30);
}

#endif
