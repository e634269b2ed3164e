<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>AboutDlg</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>&lt;!DOCTYPE HTML PUBLIC &quot;-//W3C//DTD HTML 4.0//EN&quot; &quot;http://www.w3.org/TR/REC-html40/strict.dtd&quot;&gt;
&lt;html&gt;&lt;head&gt;&lt;meta name=&quot;qrichtext&quot; content=&quot;1&quot; /&gt;&lt;style type=&quot;text/css&quot;&gt;
p, li { white-space: pre-wrap; }
&lt;/style&gt;&lt;/head&gt;&lt;body style=&quot; font-family:&apos;SimSun&apos;; font-size:9pt; font-weight:400; font-style:normal;&quot;&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;img src=&quot;:/image/logo.png&quot; width=&quot;231&quot; height=&quot;63&quot; /&gt;&lt;/p&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:11pt;&quot;&gt;Korvane Utility Version:&lt;/span&gt;&lt;span style=&quot; font-size:11pt; font-weight:600;&quot;&gt;2.0 &lt;/span&gt;&lt;span style=&quot; font-weight:600;&quot;&gt;Release&lt;/span&gt;&lt;span style=&quot; font-size:11pt; font-weight:600;&quot;&gt; &lt;/span&gt;&lt;span style=&quot; font-size:11pt;&quot;&gt;(Apply to Windows PC)&lt;/span&gt;&lt;/p&gt;
&lt;p align=&quot;center&quot; style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;Korvane support: see the documentation shipped with your logger&lt;/p&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;Copyright (C) Korvane. All rights reserved.&lt;/p&gt;
&lt;p style=&quot;-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;br /&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;!DOCTYPE HTML PUBLIC &quot;-//W3C//DTD HTML 4.0//EN&quot; &quot;http://www.w3.org/TR/REC-html40/strict.dtd&quot;&gt;
&lt;html&gt;&lt;head&gt;&lt;meta name=&quot;qrichtext&quot; content=&quot;1&quot; /&gt;&lt;style type=&quot;text/css&quot;&gt;
p, li { white-space: pre-wrap; }
&lt;/style&gt;&lt;/head&gt;&lt;body style=&quot; font-family:&apos;SimSun&apos;; font-size:9pt; font-weight:400; font-style:normal;&quot;&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;img src=&quot;:/image/logo.png&quot; width=&quot;231&quot; height=&quot;63&quot; /&gt;&lt;/p&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:11pt;&quot;&gt;Korvane-Programm Version:&lt;/span&gt;&lt;span style=&quot; font-size:11pt; font-weight:600;&quot;&gt;2.0 &lt;/span&gt;&lt;span style=&quot; font-weight:600;&quot;&gt;Release&lt;/span&gt;&lt;span style=&quot; font-size:11pt; font-weight:600;&quot;&gt; &lt;/span&gt;&lt;span style=&quot; font-size:11pt;&quot;&gt;(für Windows-PC)&lt;/span&gt;&lt;/p&gt;
&lt;p align=&quot;center&quot; style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;Korvane-Support: siehe die Dokumentation Ihres Loggers&lt;/p&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;Copyright (C) Korvane. Alle Rechte vorbehalten.&lt;/p&gt;
&lt;p style=&quot;-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;br /&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Korvane Utility Ver2.0 Release</source>
        <translation>Korvane Dienstprogramm Ver2.0 Release</translation>
    </message>
    <message>
        <source>&amp;Korvane</source>
        <translation>&amp;Korvane</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>     English</source>
        <translation>     English</translation>
    </message>
    <message>
        <source>     Français</source>
        <translation>     Français</translation>
    </message>
    <message>
        <source>     Deutsch</source>
        <translation>     Deutsch</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Memory:</source>
        <translation>Speicher:</translation>
    </message>
    <message>
        <source>Check Info</source>
        <translation>Info lesen</translation>
    </message>
    <message>
        <source>Port Configuration</source>
        <translation>Porteinstellungen</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>T</source>
        <translation>T</translation>
    </message>
    <message>
        <source>GPS Data Read</source>
        <translation>GPS-Daten lesen</translation>
    </message>
    <message>
        <source>Data Saved Path :</source>
        <translation>Datenordner:</translation>
    </message>
    <message>
        <source>Data Download</source>
        <translation>Daten laden</translation>
    </message>
    <message>
        <source>Erase Memory</source>
        <translation>Speicher löschen</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Firmware Update</source>
        <translation>Firmware-Update</translation>
    </message>
    <message>
        <source>[Warning]: Updating firmware is a dangerous operation.Please confirm whether the file format of firmware is correct before updating. And make sure do not unplug the connecting cable between the device and computer during the period of downloading.</source>
        <translation>[Warnung]: Das Aktualisieren der Firmware ist ein riskanter Vorgang. Prüfen Sie vor dem Aktualisieren, ob das Dateiformat der Firmware stimmt, und ziehen Sie während der Übertragung das Kabel zwischen Gerät und Computer nicht ab.</translation>
    </message>
    <message>
        <source>Firmware Path:</source>
        <translation>Firmware-Datei:</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Durchsuchen...</translation>
    </message>
    <message>
        <source>Download Update</source>
        <translation>Update installieren</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;Info</translation>
    </message>
    <message>
        <source>GPS Data Path :</source>
        <translation>GPS-Datenpfad:</translation>
    </message>
    <message>
        <source>Download Data</source>
        <translation>Daten herunterladen</translation>
    </message>
    <message>
        <source>Firmware Upgrade</source>
        <translation>Firmware-Aktualisierung</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Durchsuchen</translation>
    </message>
    <message>
        <source>Please check the usb cable.</source>
        <translation>Bitte prüfen Sie das USB-Kabel.</translation>
    </message>
    <message>
        <source> </source>
        <translation> </translation>
    </message>
    <message>
        <source>  </source>
        <translation>  </translation>
    </message>
    <message>
        <source>open port failed!</source>
        <translation>Öffnen des Ports fehlgeschlagen!</translation>
    </message>
    <message>
        <source>Connect Device Time Out failed!</source>
        <translation>Zeitüberschreitung bei der Verbindung zum Gerät!</translation>
    </message>
    <message>
        <source>Free:  </source>
        <translation>Frei: </translation>
    </message>
    <message>
        <source>Total:  </source>
        <translation>von </translation>
    </message>
    <message>
        <source>Open Directory</source>
        <translation>Ordner wählen</translation>
    </message>
    <message>
        <source>Data download is in progress.</source>
        <translation>Datenübertragung läuft.</translation>
    </message>
    <message>
        <source> No Data Download! </source>
        <translation> Keine Daten übertragen! </translation>
    </message>
    <message>
        <source>Data save finished!</source>
        <translation>Daten gespeichert!</translation>
    </message>
    <message>
        <source> Save file failed ! please check file permissions .</source>
        <translation> Speichern der Datei fehlgeschlagen! Bitte prüfen Sie die Zugriffsrechte. </translation>
    </message>
    <message>
        <source>Are you sure you want to erase the memory?</source>
        <translation>Wollen Sie den Speicher wirklich löschen?</translation>
    </message>
    <message>
        <source>Erasing memory</source>
        <translation>Speicher wird gelöscht</translation>
    </message>
    <message>
        <source>Erase memory completed!</source>
        <translation>Speicher gelöscht!</translation>
    </message>
    <message>
        <source>Open firmware file failed! Please check the firmware file path.</source>
        <translation>Firmware-Datei konnte nicht geöffnet werden! Bitte prüfen Sie den Pfad.</translation>
    </message>
    <message>
        <source>Invalid firmware file! One of its lines is longer than %1 bytes.</source>
        <translation>Ungültige Firmware-Datei! Eine ihrer Zeilen ist länger als %1 Byte.</translation>
    </message>
    <message>
        <source>check firmware file size!</source>
        <translation>Prüfen Sie die Größe der Firmware-Datei!</translation>
    </message>
    <message>
        <source>Firmware updating is in progress.</source>
        <translation>Firmware wird aktualisiert.</translation>
    </message>
    <message>
        <source>Upgrade Failed.</source>
        <translation>Aktualisierung fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Firmware updating finished!</source>
        <translation>Firmware-Aktualisierung abgeschlossen!</translation>
    </message>
</context>
</TS>
