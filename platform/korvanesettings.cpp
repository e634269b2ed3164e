#include "korvanesettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryFile>

namespace {

bool isIniFile(const QSettings &settings)
{
    if (settings.format() == QSettings::IniFormat)
        return true;
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    return false; // the registry, property lists
#else
    return settings.format() == QSettings::NativeFormat;
#endif
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The INI text with every comma that Qt would split at written as the escape
// \x2c, which Qt reads as a plain comma. A comma after an odd run of
// backslashes is part of an escape already and stays. Qt's hex escape runs
// on over every hex digit, so the hex digits right after are escaped too.
QByteArray escapeSeparators(const QByteArray &ini)
{
    QByteArray out;
    out.reserve(ini.size() + ini.count(',') * 8);
    int backslashes = 0;
    bool afterHexEscape = false;
    for (const char c : ini) {
        if (c == ',' && backslashes % 2 == 0) {
            out += "\\x2c";
            afterHexEscape = true;
        } else if (afterHexEscape && isHexDigit(c)) {
            out += "\\x" + QByteArray::number(uchar(c), 16);
        } else {
            out += c;
            afterHexEscape = false;
        }
        backslashes = c == '\\' ? backslashes + 1 : 0;
    }
    return out;
}

// Reads key from a copy of the file whose separators are escaped: Qt reads
// the value as one text there, and everything else (quotes, escapes,
// comments, sections, continued lines) as it reads the file itself.
bool readUnsplit(const QSettings &settings, const QString &key, QString *text)
{
    QFile file(settings.fileName());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QTemporaryFile copy;
    if (!copy.open() || copy.write(escapeSeparators(file.readAll())) < 0 || !copy.flush())
        return false;
    copy.close();

    QSettings reread(copy.fileName(), QSettings::IniFormat);
    reread.setIniCodec(settings.iniCodec());
    if (!settings.group().isEmpty())
        reread.beginGroup(settings.group());
    const QVariant value = reread.value(key);
    if (reread.status() != QSettings::NoError || value.userType() != QMetaType::QString)
        return false;
    *text = value.toString();
    return true;
}

} // namespace

std::unique_ptr<QSettings> openKorvaneSettings()
{
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\Software\\Korvane"),
                                       QSettings::NativeFormat);
#else
    auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                QStringLiteral("Korvane"));
    // A file written by hand is UTF-8 text, which Qt would read as
    // Latin-1. What Qt wrote without a codec is ASCII with escapes, and
    // reads the same either way.
    if (isIniFile(*settings))
        settings->setIniCodec("UTF-8");
    return settings;
#endif
}

QString readSettingsText(const QSettings &settings, const QString &key,
                         const QString &defaultValue)
{
    const QVariant value = settings.value(key, defaultValue);
    // A list element that begins with '@' makes a QVariantList of it.
    const int type = value.userType();
    if ((type == QMetaType::QStringList || type == QMetaType::QVariantList) && isIniFile(settings)) {
        QString text;
        if (readUnsplit(settings, key, &text))
            return text;
        // Without the copy the spaces and tabs around the commas are lost.
        return value.toStringList().join(QLatin1Char(','));
    }
    return value.toString();
}

QString defaultSavedPath()
{
#ifdef Q_OS_WIN
    return QStringLiteral("c:");
#else
    return QDir::homePath();
#endif
}

QString defaultBrowseStart()
{
#ifdef Q_OS_WIN
    return QStringLiteral("c:\\");
#else
    return QDir::homePath();
#endif
}
