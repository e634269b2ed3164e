#include "startup.h"

#include <QString>
#include <QTranslator>

bool loadStartupTranslator(QTranslator &translator)
{
    return translator.load(QStringLiteral("./language/Multi_eng"), QStringLiteral("."));
}

QPoint centredPosition(const QSize &desktop, const QSize &window)
{
    // C++ integer division truncates toward zero: -13 / 2 is -6.
    return QPoint((desktop.width() - window.width()) / 2,
                  (desktop.height() - window.height()) / 2);
}
