#ifndef STARTUP_H
#define STARTUP_H

class QTranslator;

// Loads the start-up translation "./language/Multi_eng" against the working
// directory (not the program's folder). Returns whether a file was loaded;
// the entry point installs the translator either way.
bool loadStartupTranslator(QTranslator &translator);

#endif
