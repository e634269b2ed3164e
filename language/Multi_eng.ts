<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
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
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:11pt;&quot;&gt;Korvane Utility Version:&lt;/span&gt;&lt;span style=&quot; font-size:11pt; font-weight:600;&quot;&gt;2.0 &lt;/span&gt;&lt;span style=&quot; font-weight:600;&quot;&gt;Release&lt;/span&gt;&lt;span style=&quot; font-size:11pt; font-weight:600;&quot;&gt; &lt;/span&gt;&lt;span style=&quot; font-size:11pt;&quot;&gt;(Apply to Windows PC)&lt;/span&gt;&lt;/p&gt;
&lt;p align=&quot;center&quot; style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;Korvane support: see the documentation shipped with your logger&lt;/p&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;Copyright (C) Korvane. All rights reserved.&lt;/p&gt;
&lt;p style=&quot;-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;br /&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Korvane Utility Ver2.0 Release</source>
        <translation>Korvane Utility Ver2.0 Release</translation>
    </message>
    <message>
        <source>&amp;Korvane</source>
        <translation>&amp;Korvane</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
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
        <translation>Memory:</translation>
    </message>
    <message>
        <source>Check Info</source>
        <translation>Check Info</translation>
    </message>
    <message>
        <source>Port Configuration</source>
        <translation>Port Configuration</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>T</source>
        <translation>T</translation>
    </message>
    <message>
        <source>GPS Data Read</source>
        <translation>GPS Data Read</translation>
    </message>
    <message>
        <source>Data Saved Path :</source>
        <translation>Data Saved Path :</translation>
    </message>
    <message>
        <source>Data Download</source>
        <translation>Data Download</translation>
    </message>
    <message>
        <source>Erase Memory</source>
        <translation>Erase Memory</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Firmware Update</source>
        <translation>Firmware Update</translation>
    </message>
    <message>
        <source>[Warning]: Updating firmware is a dangerous operation.Please confirm whether the file format of firmware is correct before updating. And make sure do not unplug the connecting cable between the device and computer during the period of downloading.</source>
        <translation>[Warning]: Updating firmware is a dangerous operation.Please confirm whether the file format of firmware is correct before updating. And make sure do not unplug the connecting cable between the device and computer during the period of downloading.</translation>
    </message>
    <message>
        <source>Firmware Path:</source>
        <translation>Firmware Path:</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>Download Update</source>
        <translation>Download Update</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>GPS Data Path :</source>
        <translation>GPS Data Path :</translation>
    </message>
    <message>
        <source>Download Data</source>
        <translation>Download Data</translation>
    </message>
    <message>
        <source>Firmware Upgrade</source>
        <translation>Firmware Upgrade</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>Please check the usb cable.</source>
        <translation>Please check the usb cable.</translation>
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
        <translation>open port failed!</translation>
    </message>
    <message>
        <source>Connect Device Time Out failed!</source>
        <translation>Connect Device Time Out failed!</translation>
    </message>
    <message>
        <source>Free:  </source>
        <translation>Free:  </translation>
    </message>
    <message>
        <source>Total:  </source>
        <translation>Total:  </translation>
    </message>
    <message>
        <source>Open Directory</source>
        <translation>Open Directory</translation>
    </message>
    <message>
        <source>Data download is in progress.</source>
        <translation>Data download is in progress.</translation>
    </message>
    <message>
        <source> No Data Download! </source>
        <translation> No Data Download! </translation>
    </message>
    <message>
        <source>Data save finished!</source>
        <translation>Data save finished!</translation>
    </message>
    <message>
        <source> Save file failed ! please check file permissions .</source>
        <translation> Save file failed ! please check file permissions .</translation>
    </message>
    <message>
        <source>Are you sure you want to erase the memory?</source>
        <translation>Are you sure you want to erase the memory?</translation>
    </message>
    <message>
        <source>Erasing memory</source>
        <translation>Erasing memory</translation>
    </message>
    <message>
        <source>Erase memory completed!</source>
        <translation>Erase memory completed!</translation>
    </message>
    <message>
        <source>Open firmware file failed! Please check the firmware file path.</source>
        <translation>Open firmware file failed! Please check the firmware file path.</translation>
    </message>
    <message>
        <source>Invalid firmware file! One of its lines is longer than %1 bytes.</source>
        <translation>Invalid firmware file! One of its lines is longer than %1 bytes.</translation>
    </message>
    <message>
        <source>check firmware file size!</source>
        <translation>check firmware file size!</translation>
    </message>
    <message>
        <source>Firmware updating is in progress.</source>
        <translation>Firmware updating is in progress.</translation>
    </message>
    <message>
        <source>Upgrade Failed.</source>
        <translation>Upgrade Failed.</translation>
    </message>
    <message>
        <source>Firmware updating finished!</source>
        <translation>Firmware updating finished!</translation>
    </message>
</context>
</TS>
