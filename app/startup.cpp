/*
 * Loads the English start-up translation into the translator the caller passes in.
 */
#include "startup.h"

#include <QString>
#include <QTranslator>

bool loadStartupTranslator(QTranslator &translator)
{
    // QTranslator::load tries the name with ".qm" appended as well as without it.
    return translator.load(QStringLiteral("./language/Multi_eng"), QStringLiteral("."));
}
