#ifndef KORVANESETTINGS_H
#define KORVANESETTINGS_H

#include <QString>

#include <memory>

class QSettings;

// Where the window keeps its settings: the registry key
// HKEY_CURRENT_USER\Software\Korvane on Windows, the native per-user store
// of the organisation "Korvane" elsewhere.
std::unique_ptr<QSettings> openKorvaneSettings();

// The text value under key, or defaultValue when there is none. Qt's INI
// reader takes an unquoted comma for a list separator, so a hand-written
// "/home/me/gps,2026" would read as empty; here it reads whole, the spaces
// and tabs around its commas kept. Other stores read as QSettings reads them.
QString readSettingsText(const QSettings &settings, const QString &key,
                         const QString &defaultValue);

// The default for both saved paths: "c:" on Windows, the home folder elsewhere.
QString defaultSavedPath();
// Where the pickers start when nothing better is known: "c:\" on Windows,
// the home folder elsewhere.
QString defaultBrowseStart();

#endif
