<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>AboutDlg</name>
    <message>
        <source>Dialog</source>
        <translation>Dialogue</translation>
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
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;span style=&quot; font-size:11pt;&quot;&gt;Utilitaire Korvane Version:&lt;/span&gt;&lt;span style=&quot; font-size:11pt; font-weight:600;&quot;&gt;2.0 &lt;/span&gt;&lt;span style=&quot; font-weight:600;&quot;&gt;Release&lt;/span&gt;&lt;span style=&quot; font-size:11pt; font-weight:600;&quot;&gt; &lt;/span&gt;&lt;span style=&quot; font-size:11pt;&quot;&gt;(PC Windows)&lt;/span&gt;&lt;/p&gt;
&lt;p align=&quot;center&quot; style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;Assistance Korvane : voir la documentation de votre enregistreur&lt;/p&gt;
&lt;p style=&quot; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;Copyright (C) Korvane. Tous droits réservés.&lt;/p&gt;
&lt;p style=&quot;-qt-paragraph-type:empty; margin-top:0px; margin-bottom:0px; margin-left:0px; margin-right:0px; -qt-block-indent:0; text-indent:0px;&quot;&gt;&lt;br /&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Korvane Utility Ver2.0 Release</source>
        <translation>Utilitaire Korvane Ver2.0 Release</translation>
    </message>
    <message>
        <source>&amp;Korvane</source>
        <translation>&amp;Korvane</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Langue</translation>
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
        <translation>Version :</translation>
    </message>
    <message>
        <source>Memory:</source>
        <translation>Mémoire :</translation>
    </message>
    <message>
        <source>Check Info</source>
        <translation>Lire infos</translation>
    </message>
    <message>
        <source>Port Configuration</source>
        <translation>Configuration du port</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port :</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Ouvrir</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>T</source>
        <translation>T</translation>
    </message>
    <message>
        <source>GPS Data Read</source>
        <translation>Lecture des données GPS</translation>
    </message>
    <message>
        <source>Data Saved Path :</source>
        <translation>Dossier des données :</translation>
    </message>
    <message>
        <source>Data Download</source>
        <translation>Télécharger</translation>
    </message>
    <message>
        <source>Erase Memory</source>
        <translation>Effacer la mémoire</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Firmware Update</source>
        <translation>Mise à jour du firmware</translation>
    </message>
    <message>
        <source>[Warning]: Updating firmware is a dangerous operation.Please confirm whether the file format of firmware is correct before updating. And make sure do not unplug the connecting cable between the device and computer during the period of downloading.</source>
        <translation>[Attention] : la mise à jour du firmware est une opération risquée. Vérifiez que le format du fichier de firmware est correct avant la mise à jour, et ne débranchez pas le câble entre l&apos;appareil et l&apos;ordinateur pendant le téléchargement.</translation>
    </message>
    <message>
        <source>Firmware Path:</source>
        <translation>Fichier firmware :</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>Parcourir...</translation>
    </message>
    <message>
        <source>Download Update</source>
        <translation>Installer la mise à jour</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>À &amp;propos</translation>
    </message>
    <message>
        <source>GPS Data Path :</source>
        <translation>Dossier GPS :</translation>
    </message>
    <message>
        <source>Download Data</source>
        <translation>Télécharger</translation>
    </message>
    <message>
        <source>Firmware Upgrade</source>
        <translation>Mise à niveau du firmware</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Parcourir</translation>
    </message>
    <message>
        <source>Please check the usb cable.</source>
        <translation>Veuillez vérifier le câble USB.</translation>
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
        <translation>échec de l&apos;ouverture du port !</translation>
    </message>
    <message>
        <source>Connect Device Time Out failed!</source>
        <translation>Délai de connexion à l&apos;appareil dépassé !</translation>
    </message>
    <message>
        <source>Free:  </source>
        <translation>Libre : </translation>
    </message>
    <message>
        <source>Total:  </source>
        <translation>sur </translation>
    </message>
    <message>
        <source>Open Directory</source>
        <translation>Choisir un dossier</translation>
    </message>
    <message>
        <source>Data download is in progress.</source>
        <translation>Téléchargement des données en cours.</translation>
    </message>
    <message>
        <source> No Data Download! </source>
        <translation> Aucune donnée téléchargée ! </translation>
    </message>
    <message>
        <source>Data save finished!</source>
        <translation>Données enregistrées !</translation>
    </message>
    <message>
        <source> Save file failed ! please check file permissions .</source>
        <translation> Échec de l&apos;enregistrement du fichier ! Vérifiez les droits d&apos;accès. </translation>
    </message>
    <message>
        <source>Are you sure you want to erase the memory?</source>
        <translation>Voulez-vous vraiment effacer la mémoire ?</translation>
    </message>
    <message>
        <source>Erasing memory</source>
        <translation>Effacement de la mémoire</translation>
    </message>
    <message>
        <source>Erase memory completed!</source>
        <translation>Mémoire effacée !</translation>
    </message>
    <message>
        <source>Open firmware file failed! Please check the firmware file path.</source>
        <translation>Impossible d&apos;ouvrir le fichier de firmware ! Vérifiez son chemin.</translation>
    </message>
    <message>
        <source>Invalid firmware file! One of its lines is longer than %1 bytes.</source>
        <translation>Fichier de firmware non valide ! L&apos;une de ses lignes dépasse %1 octets.</translation>
    </message>
    <message>
        <source>check firmware file size!</source>
        <translation>Vérifiez la taille du fichier de firmware !</translation>
    </message>
    <message>
        <source>Firmware updating is in progress.</source>
        <translation>Mise à jour du firmware en cours.</translation>
    </message>
    <message>
        <source>Upgrade Failed.</source>
        <translation>Échec de la mise à jour.</translation>
    </message>
    <message>
        <source>Firmware updating finished!</source>
        <translation>Mise à jour du firmware terminée !</translation>
    </message>
</context>
</TS>
