#ifndef PANELFOLD_H
#define PANELFOLD_H

#include <QRect>
#include <QSize>

#include "centring.h"

// The window's size with the firmware panel folded, as it starts, and
// unfolded.
constexpr QSize FoldedWindowSize(713, 400);
constexpr QSize UnfoldedWindowSize(713, 550);

// Where the window goes when the firmware panel folds or unfolds: near the
// middle of the desktop, centred as at start-up with the window's size
// before the resize (so a desktop narrower than the window gives a small
// negative x, -3 / 2 == -1).
inline QRect panelFoldWindowRect(bool unfolded, const QSize &desktop, const QSize &window)
{
    const QPoint centre = centredPosition(desktop, window);
    if (unfolded)
        return QRect(centre, UnfoldedWindowSize);
    return QRect(centre + QPoint(0, 135), FoldedWindowSize);
}

inline QRect panelFoldGroupRect(bool unfolded)
{
    return unfolded ? QRect(10, 300, 691, 189) : QRect(10, 300, 691, 30);
}

#endif
