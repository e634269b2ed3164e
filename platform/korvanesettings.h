#ifndef KORVANESETTINGS_H
#define KORVANESETTINGS_H

#include <QString>

#include <memory>

class QSettings;

// Where the window keeps its settings: the registry key
// HKEY_CURRENT_USER\Software\Korvane on Windows, the native per-user store
// of the organisation "Korvane" elsewhere.
std::unique_ptr<QSettings> openKorvaneSettings();

// The default for both saved paths: "c:" on Windows, the home folder elsewhere.
QString defaultSavedPath();
// Where the pickers start when nothing better is known: "c:\" on Windows,
// the home folder elsewhere.
QString defaultBrowseStart();

#endif
