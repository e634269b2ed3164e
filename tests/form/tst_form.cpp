// The main window's form: its 35 objects in creation order with their
// classes, parents, rectangles, fonts and properties; its start-up texts
// and their translation keys; and the joins of the window's slots by name.

#include "ui_mainwindow.h"

#include <QApplication>
#include <QChildEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QMainWindow>
#include <QPointer>
#include <QTranslator>
#include <QtTest>

#include <cstddef>
#include <memory>

Q_DECLARE_METATYPE(QSizePolicy)

namespace {

// The "Firmware Update" title uses this no-break space, so texts are compared with the exact
// character.
const QString kNbsp = QString(QChar(0x00A0));

// Records every object given a parent, in order, while a form is built.
class CreationRecorder : public QObject
{
public:
    // Objects in the order they were parented.
    QVector<QObject *> created;

    // A reparented object gets ChildRemoved from its old parent and then ChildAdded from its new
    // one, so it moves to the end of the list. Returning false lets every event go on as usual.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (!created.contains(child))
                created.append(child);
        } else if (event->type() == QEvent::ChildRemoved) {
            created.removeAll(static_cast<QChildEvent *>(event)->child());
        }
        return false;
    }
};

// Records what the form asks to translate, and marks the answer.
class RecordingTranslator : public QTranslator
{
public:
    struct Call
    {
        QString context;
        QString source;
        // True whenever a disambiguation pointer was passed, even an empty one.
        bool disambiguated;
    };
    QVector<Call> calls;

    bool isEmpty() const override { return false; }
    // The int is the plural count and is ignored. const_cast is needed because translate is const.
    // Every answer is the source in angle brackets, so a shown text can be told apart from its
    // source.
    QString translate(const char *context, const char *source, const char *disambiguation,
                      int) const override
    {
        const_cast<RecordingTranslator *>(this)->calls.append(
            {QString::fromUtf8(context), QString::fromUtf8(source), disambiguation != nullptr});
        return QStringLiteral("<") + QString::fromUtf8(source) + QStringLiteral(">");
    }
};

// A window with the real window's by-name slots; each slot records its call.
class SlotWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Each entry is the slot's name, with its argument where it has one.
    QStringList calls;

private slots:
    void on_toolButton_BrowseFolder_clicked() { calls << "on_toolButton_BrowseFolder_clicked"; }
    void on_action_Korvaen_triggered() { calls << "on_action_Korvaen_triggered"; }
    void on_groupBox_5_clicked(bool checked)
    {
        calls << QStringLiteral("on_groupBox_5_clicked(%1)").arg(checked ? "true" : "false");
    }
    void on_language_comboBox_currentIndexChanged(int index)
    {
        calls << QStringLiteral("on_language_comboBox_currentIndexChanged(%1)").arg(index);
    }
    void on_firmware_upgrade_pushButton_clicked() { calls << "on_firmware_upgrade_pushButton_clicked"; }
    void on_firmware_upgrade_path_pushButton_clicked() { calls << "on_firmware_upgrade_path_pushButton_clicked"; }
    void on_erase_memory_pushButton_clicked() { calls << "on_erase_memory_pushButton_clicked"; }
    void on_stop_Button_clicked() { calls << "on_stop_Button_clicked"; }
    // A slot that returns a value still joins by name; the return value is not used.
    bool on_checkinfo_pushButton__clicked()
    {
        calls << "on_checkinfo_pushButton__clicked";
        return true;
    }
    void on_open_Button_clicked() { calls << "on_open_Button_clicked"; }
    void on_download_pushButton_clicked() { calls << "on_download_pushButton_clicked"; }
};

// How objects() checks a widget's font. NoFont inherits it; GroupFont sets family and size;
// LanguageFont sets size, underline, strike-out and kerning; TextFont sets only size.
enum FontKind { NoFont, GroupFont, LanguageFont, TextFont };

// The height-for-width flag stays false, as the failure text in show() reports.
QSizePolicy policy(QSizePolicy::Policy h, QSizePolicy::Policy v, int hs = 0, int vs = 0)
{
    QSizePolicy p(h, v);
    p.setHorizontalStretch(hs);
    p.setVerticalStretch(vs);
    return p;
}

// QWIDGETSIZE_MAX, 2^24 - 1, in both dimensions: no maximum size.
const QSize kMax(16777215, 16777215);

// Compares a property with its expected value; enums compare as numbers.
bool sameValue(const QVariant &actual, const QVariant &expected)
{
    // Size policies are compared by value.
    if (expected.userType() == qMetaTypeId<QSizePolicy>())
        return actual.value<QSizePolicy>() == expected.value<QSizePolicy>();
    // An enum or flag property is read back as its own type. It is compared as a number against
    // the int stored in the table, so int(Qt::AlignCenter) matches the alignment flags.
    if (expected.userType() == QMetaType::Int)
        return actual.toInt() == expected.toInt();
    return actual == expected;
}

// Readable text for a failed property check.
QString show(const QVariant &v)
{
    if (v.userType() == qMetaTypeId<QSizePolicy>()) {
        const QSizePolicy p = v.value<QSizePolicy>();
        return QStringLiteral("QSizePolicy(%1, %2, %3, %4, hfw %5)")
            .arg(p.horizontalPolicy()).arg(p.verticalPolicy())
            .arg(p.horizontalStretch()).arg(p.verticalStretch()).arg(p.hasHeightForWidth());
    }
    // A QSize goes through QDebug, like any value that cannot become a string.
    if (v.canConvert<QString>() && v.userType() != QMetaType::QSize)
        return v.toString();
    QString s;
    // QDebug writes into s.
    QDebug(&s) << v;
    return s;
}

} // namespace

class TestForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void objects_data();
    void objects();
    void formHoldsOnlyItsPointers();
    void creationOrder();
    void windowProperties();
    void windowName();
    void menu();
    void firmwareGroupFolded();
    void folderIcon();

    void texts_data();
    void texts();
    void translationKeys();

    void joins_data();
    void joins();
    void fillingTheLanguageListReachesNoSlot();

private:
    // Built once in initTestCase and shared by the tests that read the form, so they must not
    // change it.
    QMainWindow window;
    Ui_MainWindow ui;
    // Every object parented while the shared form was built, in order.
    QVector<QObject *> created;
};

// The filter is installed only around setupUi, so created holds the objects parented while the
// form was built.
void TestForm::initTestCase()
{
    CreationRecorder recorder;
    qApp->installEventFilter(&recorder);
    ui.setupUi(&window);
    qApp->removeEventFilter(&recorder);
    // Copied out before the recorder goes out of scope.
    created = recorder.created;
}

// The widget table, in creation order.
void TestForm::objects_data()
{
    // The offset locates the member inside Ui_MainWindow. objects() reads the pointer there, and
    // the data tag gives the expected object name.
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<int>("font");
    QTest::addColumn<QVariantMap>("props");

    using P = QSizePolicy;
    // A null rectangle means the geometry is not checked; it is used for the action, the central
    // widget and the menu.
    const QRect none;
// offsetof is only valid on a standard-layout type, which formHoldsOnlyItsPointers checks. #name
// is both the member and the row tag.
#define ROW(name, cls, parent, rect, font, ...) \
    QTest::newRow(#name) << int(offsetof(Ui_MainWindow, name)) << QStringLiteral(#cls) \
                         << QStringLiteral(parent) << rect << int(font) << QVariantMap(__VA_ARGS__)

    ROW(action_Korvaen, QAction, "MainWindow", none, NoFont, {});
    // windowType is no property; objects() reads it through windowType().
    ROW(centralWidget, QWidget, "MainWindow", none, NoFont, {{"windowType", int(Qt::Widget)}});
    ROW(groupBox_2, QGroupBox, "centralWidget", QRect(580, 0, 121, 80), GroupFont, {});
    // Three items, one for each language in the text table.
    ROW(language_comboBox, QComboBox, "groupBox_2", QRect(10, 30, 91, 31), LanguageFont,
        {{"sizePolicy", QVariant::fromValue(policy(P::Preferred, P::Preferred))},
         {"minimumSize", QSize(91, 31)},
         {"layoutDirection", int(Qt::LeftToRight)},
         {"autoFillBackground", false},
         {"sizeAdjustPolicy", int(QComboBox::AdjustToContents)},
         {"duplicatesEnabled", false},
         {"count", 3},
         {"currentIndex", 0}});
    ROW(groupBox_3, QGroupBox, "centralWidget", QRect(10, 90, 691, 80), GroupFont, {});
    ROW(groupBox_version, QGroupBox, "groupBox_3", QRect(80, 10, 191, 61), NoFont,
        {{"flat", false}, {"checkable", false}});
    ROW(version_label, QLabel, "groupBox_version", QRect(20, 20, 151, 21), TextFont,
        {{"textFormat", int(Qt::PlainText)}, {"wordWrap", false}});
    ROW(label_version, QLabel, "groupBox_3", QRect(30, 30, 51, 16), TextFont, {});
    ROW(label_flash_memory, QLabel, "groupBox_3", QRect(290, 30, 61, 16), TextFont, {});
    ROW(checkinfo_pushButton_, QPushButton, "groupBox_3", QRect(580, 20, 101, 32), TextFont, {});
    ROW(groupBox_flashmemory, QGroupBox, "groupBox_3", QRect(360, 10, 211, 61), NoFont, {});
    ROW(flashmemory_label, QLabel, "groupBox_flashmemory", QRect(13, 35, 191, 20), TextFont, {});
    ROW(flashmemory_progressBar, QProgressBar, "groupBox_flashmemory", QRect(10, 10, 194, 21), TextFont,
        {{"maximumSize", QSize(194, 32)},
         {"minimum", 1},
         {"maximum", 100},
         {"value", 1},
         {"alignment", int(Qt::AlignCenter)},
         {"invertedAppearance", false},
         {"textDirection", int(QProgressBar::TopToBottom)},
         {"format", QStringLiteral("Used: %p%")}});
    ROW(groupBox, QGroupBox, "centralWidget", QRect(10, 0, 561, 80), GroupFont,
        {{"minimumSize", QSize(0, 0)}, {"maximumSize", kMax}});
    ROW(label_port, QLabel, "groupBox", QRect(30, 35, 41, 21), TextFont,
        {{"sizePolicy", QVariant::fromValue(policy(P::Expanding, P::MinimumExpanding, 10, 20))},
         {"minimumSize", QSize(0, 0)},
         {"maximumSize", kMax},
         {"textFormat", int(Qt::PlainText)},
         {"alignment", int(Qt::AlignRight | Qt::AlignVCenter)}});
    ROW(portName_comboBox, QComboBox, "groupBox", QRect(80, 30, 91, 31), TextFont,
        {{"maximumSize", kMax}, {"count", 0}, {"editable", false}});
    ROW(open_Button, QPushButton, "groupBox", QRect(360, 30, 91, 32), TextFont, {});
    ROW(stop_Button, QPushButton, "groupBox", QRect(460, 30, 91, 32), TextFont, {});
    ROW(label_connection_state, QLabel, "groupBox", QRect(250, 20, 61, 41), NoFont, {});
    ROW(groupBox_4, QGroupBox, "centralWidget", QRect(10, 170, 691, 131), GroupFont, {});
    ROW(label_Gps_Data_path, QLabel, "groupBox_4", QRect(20, 15, 161, 21), TextFont, {});
    ROW(download_pushButton, QPushButton, "groupBox_4", QRect(290, 90, 141, 33), TextFont, {});
    ROW(erase_memory_pushButton, QPushButton, "groupBox_4", QRect(460, 90, 141, 33), TextFont, {});
    ROW(lineEdit_Gps_Data_path, QComboBox, "groupBox_4", QRect(20, 40, 611, 41), NoFont,
        {{"autoFillBackground", true},
         {"editable", true},
         {"insertPolicy", int(QComboBox::InsertBeforeCurrent)},
         {"count", 0},
         {"currentText", QString()}});
    ROW(toolButton_BrowseFolder, QToolButton, "groupBox_4", QRect(630, 40, 41, 41), NoFont,
        {{"styleSheet", QString()}, {"iconSize", QSize(64, 64)}});
    // Checkable but unchecked: the folded firmware group.
    ROW(groupBox_5, QGroupBox, "centralWidget", QRect(10, 310, 691, 181), GroupFont,
        {{"sizePolicy", QVariant::fromValue(policy(P::Preferred, P::Expanding))},
         {"checkable", true},
         {"checked", false}});
    ROW(groupBox_6, QGroupBox, "groupBox_5", QRect(10, 30, 671, 71), NoFont, {});
    ROW(label_firmware_upgrade_warning, QLabel, "groupBox_6", QRect(10, 0, 651, 71), TextFont,
        {{"textFormat", int(Qt::PlainText)}, {"wordWrap", true}});
    ROW(label_fireware_upgrade, QLabel, "groupBox_5", QRect(20, 110, 121, 16), TextFont, {});
    ROW(firmware_upgrade_path_pushButton, QPushButton, "groupBox_5", QRect(160, 105, 101, 32), TextFont, {});
    ROW(lineEdit_firmware_upgrade_path, QLineEdit, "groupBox_5", QRect(10, 140, 661, 31), TextFont,
        {{"text", QString()}});
    ROW(firmware_upgrade_pushButton, QPushButton, "groupBox_5", QRect(497, 105, 171, 32), TextFont, {});
    // -1 is the value of a reset bar.
    ROW(progressBar_MaxTimeOut, QProgressBar, "centralWidget", QRect(10, 500, 691, 23), NoFont,
        {{"enabled", true},
         {"minimum", 0},
         {"maximum", 50},
         {"value", -1},
         {"textVisible", false},
         {"invertedAppearance", false},
         {"textDirection", int(QProgressBar::TopToBottom)}});
    // The menu bar's width matches the window's width of 709.
    ROW(menuBar, QMenuBar, "MainWindow", QRect(0, 0, 709, 23), NoFont, {});
    ROW(menu_About, QMenu, "menuBar", none, NoFont, {});
#undef ROW
}

void TestForm::objects()
{
    QFETCH(int, offset);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QRect, rect);
    QFETCH(int, font);
    QFETCH(QVariantMap, props);

    // The data tag is the member's name, and also the object name it must carry.
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    // Reads the pointer stored offset bytes into the form. action_Korvaen is at offset 0, and
    // menu_About is at 34 pointer sizes, 272 bytes with 8-byte pointers.
    QObject *obj = *reinterpret_cast<QObject *const *>(reinterpret_cast<const char *>(&ui) + offset);
    QVERIFY(obj);
    QCOMPARE(obj->objectName(), name);
    QCOMPARE(QString::fromLatin1(obj->metaObject()->className()), className);
    QVERIFY(obj->parent());
    QCOMPARE(obj->parent()->objectName(), parentName);
    // The name is unique in the whole window tree.
    QCOMPARE(window.findChildren<QObject *>(name).size(), 1);

    if (auto *w = qobject_cast<QWidget *>(obj)) {
        if (!rect.isNull())
            QCOMPARE(w->geometry(), rect);

        const QFont f = w->font();
        // Each widget row has a widget parent, the window or a group, whose font is the one
        // inherited.
        const QFont inherited = w->parentWidget()->font();
        switch (font) {
        case NoFont:
            // No font of its own; its font equals the parent's.
            QVERIFY2(!w->testAttribute(Qt::WA_SetFont), "takes its parent's font");
            QCOMPARE(f, inherited);
            break;
        case GroupFont:
            QVERIFY(w->testAttribute(Qt::WA_SetFont));
            QCOMPARE(f.family(), QStringLiteral("Times New Roman"));
            QCOMPARE(f.pointSize(), 10);
            // The font's resolve mask shows which attributes were set. Only family and size are
            // set here, so every other attribute stays inherited.
            QCOMPARE(f.resolve(), uint(QFont::FamilyResolved | QFont::SizeResolved));
            break;
        case LanguageFont:
            QVERIFY(w->testAttribute(Qt::WA_SetFont));
            QCOMPARE(f.pointSize(), 10);
            QCOMPARE(f.underline(), false);
            QCOMPARE(f.strikeOut(), false);
            QCOMPARE(f.kerning(), true);
            QCOMPARE(f.resolve(), uint(QFont::SizeResolved | QFont::UnderlineResolved
                                       | QFont::StrikeOutResolved | QFont::KerningResolved
                                       | QFont::FamilyResolved));
            // The family bit in the mask is there because the widget's font is resolved against
            // its group's font.
            QCOMPARE(f.family(), QStringLiteral("Times New Roman")); // from its group
            break;
        case TextFont:
            QVERIFY(w->testAttribute(Qt::WA_SetFont));
            QCOMPARE(f.pointSize(), 10);
            QCOMPARE(f.family(), QStringLiteral("Times New Roman")); // from its group
            QCOMPARE(f.resolve(), uint(QFont::FamilyResolved | QFont::SizeResolved));
            break;
        }
    }

    // Each property is read by name. A name the object does not have gives an invalid variant, so
    // the check fails.
    for (auto it = props.cbegin(); it != props.cend(); ++it) {
        const QVariant actual = obj->property(it.key().toLatin1().constData());
        if (it.key() == "windowType")
            QCOMPARE(int(static_cast<QWidget *>(obj)->windowType()), it.value().toInt());
        else
            QVERIFY2(sameValue(actual, it.value()),
                     qPrintable(QStringLiteral("%1: %2, expected %3")
                                    .arg(it.key(), show(actual), show(it.value()))));
    }
}

// 35 pointers, 280 bytes with 8-byte pointers. The two offsets check that the first and the last
// member are at the ends.
void TestForm::formHoldsOnlyItsPointers()
{
    // 35 pointers, nothing else, no base class and no virtual operations.
    QCOMPARE(sizeof(Ui_MainWindow), 35 * sizeof(void *));
    QVERIFY(!std::is_polymorphic<Ui_MainWindow>::value);
    QVERIFY(std::is_standard_layout<Ui_MainWindow>::value);
    QCOMPARE(offsetof(Ui_MainWindow, action_Korvaen), size_t(0));
    QCOMPARE(offsetof(Ui_MainWindow, menu_About), 34 * sizeof(void *));
}

void TestForm::creationOrder()
{
    // The order in which the form gave the 35 objects their parents is the
    // order of the pointers in the form.
    const auto *slot = reinterpret_cast<QObject *const *>(&ui);
    QVector<QObject *> expected(slot, slot + 35);
    QVector<QObject *> seen;
    // Keeps only the form's own objects, dropping the other objects parented while the form was
    // built.
    for (QObject *o : created)
        if (expected.contains(o))
            seen.append(o);
    auto names = [](const QVector<QObject *> &objects) {
        QStringList n;
        for (QObject *o : objects)
            n << o->objectName();
        return n;
    };
    // Compared by name, so a failure shows readable lists.
    QCOMPARE(names(seen), names(expected));
}

void TestForm::windowProperties()
{
    QCOMPARE(window.windowModality(), Qt::WindowModal);
    QVERIFY(window.isEnabled());
    QCOMPARE(window.size(), QSize(709, 550));
    const QSizePolicy sp = window.sizePolicy();
    QCOMPARE(sp.horizontalPolicy(), QSizePolicy::Maximum);
    QCOMPARE(sp.verticalPolicy(), QSizePolicy::Maximum);
    QCOMPARE(sp.horizontalStretch(), 0);
    QCOMPARE(sp.verticalStretch(), 0);
    // The maximum width is 713, while the form sets the size to 709.
    QCOMPARE(window.maximumSize(), QSize(713, 550));
    QCOMPARE(window.layoutDirection(), Qt::LeftToRight);
    QCOMPARE(window.iconSize(), QSize(32, 32));
    QCOMPARE(window.toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    QCOMPARE(window.documentMode(), false);
    QCOMPARE(window.centralWidget(), ui.centralWidget);
    QCOMPARE(window.menuBar(), ui.menuBar);
    // placement is absolute: no form widget has a layout manager
    const auto *slot = reinterpret_cast<QObject *const *>(&ui);
    // qobject_cast skips the action, which is no widget; the menu and the menu bar are widgets and
    // are checked too.
    for (int i = 0; i < 35; ++i)
        if (auto *w = qobject_cast<QWidget *>(slot[i]))
            QVERIFY2(!w->layout(), qPrintable(w->objectName()));
}

// setupUi names the window "MainWindow" only when it has no name yet; an existing name is kept.
void TestForm::windowName()
{
    QMainWindow unnamed;
    Ui_MainWindow a;
    a.setupUi(&unnamed);
    QCOMPARE(unnamed.objectName(), QStringLiteral("MainWindow"));

    QMainWindow named;
    named.setObjectName("Logger");
    Ui_MainWindow b;
    b.setupUi(&named);
    QCOMPARE(named.objectName(), QStringLiteral("Logger"));
}

void TestForm::menu()
{
    // The bar holds only the About menu's action, and the menu holds only action_Korvaen.
    QCOMPARE(ui.menuBar->actions(), QList<QAction *>({ui.menu_About->menuAction()}));
    QCOMPARE(ui.menu_About->actions(), QList<QAction *>({ui.action_Korvaen}));
}

void TestForm::firmwareGroupFolded()
{
    // Unchecked, so everything inside stays disabled until the user checks it.
    QVERIFY(!ui.groupBox_5->isChecked());
    for (QWidget *w : {static_cast<QWidget *>(ui.groupBox_6), static_cast<QWidget *>(ui.label_firmware_upgrade_warning),
                       static_cast<QWidget *>(ui.label_fireware_upgrade),
                       static_cast<QWidget *>(ui.firmware_upgrade_path_pushButton),
                       static_cast<QWidget *>(ui.lineEdit_firmware_upgrade_path),
                       static_cast<QWidget *>(ui.firmware_upgrade_pushButton)})
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    // the time-out bar is still shown; the window's constructor hides it
    QVERIFY(!ui.progressBar_MaxTimeOut->isHidden());
}

void TestForm::folderIcon()
{
    // The tool button's icon must be exactly the folder resource.
    const QIcon icon = ui.toolButton_BrowseFolder->icon();
    QVERIFY(!icon.isNull());
    // A single 32x32 size for the normal, off state.
    QCOMPARE(icon.availableSizes(QIcon::Normal, QIcon::Off), QList<QSize>({QSize(32, 32)}));
    // Both images are converted to ARGB32, so only their pixels are compared.
    QCOMPARE(icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32),
             QImage(":/image/folder.ico").convertToFormat(QImage::Format_ARGB32));
}

// The text table, in order.
void TestForm::texts_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("text");

    // Compared character for character, spacing and punctuation included.
    const QString warning = QStringLiteral(
        "[Warning]: Updating firmware is a dangerous operation.Please confirm whether the file format "
        "of firmware is correct before updating. And make sure do not unplug the connecting cable "
        "between the device and computer during the period of downloading.");
    struct Row
    {
        const char *object;
        const char *property;
        QString text;
    };
    // The rows follow the order in which the form sets its texts.
    const Row rows[] = {
        {"MainWindow", "windowTitle", "Korvane Utility Ver2.0 Release"},
        {"MainWindow", "whatsThis", ""},
        {"action_Korvaen", "text", "&Korvane"},
        {"groupBox_2", "title", "Language"},
        {"language_comboBox", "item0", "     English"},
        {"language_comboBox", "item1", QStringLiteral("     Fran\u00e7ais")},
        {"language_comboBox", "item2", "     Deutsch"},
        {"groupBox_3", "title", ""},
        {"groupBox_version", "title", ""},
        {"version_label", "text", ""},
        {"label_version", "text", "Version:"},
        {"label_flash_memory", "text", "Memory:"},
        {"checkinfo_pushButton_", "text", "Check Info"},
        {"groupBox_flashmemory", "title", ""},
        {"flashmemory_label", "text", ""},
        {"flashmemory_progressBar", "toolTip", ""},
        {"groupBox", "title", "Port Configuration"},
        {"label_port", "text", "Port:"},
        {"open_Button", "text", "Open"},
        {"stop_Button", "text", "Stop"},
        {"label_connection_state", "text", "T"},
        {"groupBox_4", "title", "GPS Data Read"},
        {"label_Gps_Data_path", "text", "Data Saved Path :"},
        {"download_pushButton", "text", "Data Download"},
        {"erase_memory_pushButton", "text", "Erase Memory"},
        {"toolButton_BrowseFolder", "text", "..."},
        {"groupBox_5", "title", "Firmware" + kNbsp + "Update"},
        {"groupBox_6", "title", ""},
        {"label_firmware_upgrade_warning", "text", warning},
        {"label_fireware_upgrade", "text", "Firmware Path:"},
        {"firmware_upgrade_path_pushButton", "text", "Browse..."},
        {"firmware_upgrade_pushButton", "text", "Download Update"},
        {"menu_About", "title", "&About"},
    };
    // The two-digit number keeps tags unique and ordered; the sixth row, for example, is "06
    // language_comboBox.item1".
    int n = 0;
    for (const Row &r : rows)
        QTest::addRow("%02d %s.%s", ++n, r.object, r.property) << r.object << r.property << r.text;
}

void TestForm::texts()
{
    QFETCH(QString, object);
    QFETCH(QString, property);
    QFETCH(QString, text);

    // findChild searches only children, so the window itself is taken directly.
    QObject *obj = object == "MainWindow" ? &window : window.findChild<QObject *>(object);
    QVERIFY(obj);
    QString actual;
    // "itemN" names combo box entry N; for example, "item2" gives mid(4) = "2", the third
    // language.
    if (property.startsWith("item"))
        actual = static_cast<QComboBox *>(obj)->itemText(property.mid(4).toInt());
    else
        actual = obj->property(property.toLatin1().constData()).toString();
    QCOMPARE(actual, text);
}

void TestForm::translationKeys()
{
    // Every non-empty text goes through the translators under "MainWindow",
    // keyed by its exact source text; empty texts are not looked up.
    RecordingTranslator translator;
    qApp->installTranslator(&translator);
    QMainWindow w;
    Ui_MainWindow form;
    form.setupUi(&w);
    qApp->removeTranslator(&translator);

    QStringList keys;
    for (const auto &call : translator.calls) {
        // Other contexts may be asked too; only the form's context counts here.
        if (call.context != "MainWindow")
            continue;
        // No text may carry a disambiguation.
        QVERIFY2(!call.disambiguated, qPrintable(call.source));
        keys << call.source;
    }
    // 25 keys, the 33 rows of the text table minus 8 empty texts. The warning's key is its shown
    // text "<...>" with the first and last character removed.
    QCOMPARE(keys, QStringList({"Korvane Utility Ver2.0 Release", "&Korvane", "Language", "     English",
                                QStringLiteral("     Fran\u00e7ais"), "     Deutsch", "Version:", "Memory:",
                                "Check Info", "Port Configuration", "Port:", "Open", "Stop", "T",
                                "GPS Data Read", "Data Saved Path :", "Data Download", "Erase Memory",
                                "...", "Firmware" + kNbsp + "Update", form.label_firmware_upgrade_warning->text()
                                    .mid(1).chopped(1),
                                "Firmware Path:", "Browse...", "Download Update", "&About"}));
    // and the translated texts are what the widgets show
    QCOMPARE(w.windowTitle(), QStringLiteral("<Korvane Utility Ver2.0 Release>"));
    QCOMPARE(form.groupBox_5->title(), "<Firmware" + kNbsp + "Update>");
    QCOMPARE(form.language_comboBox->itemText(2), QStringLiteral("<     Deutsch>"));
    // An empty title stays empty because it is never looked up.
    QCOMPARE(form.groupBox_3->title(), QString());
    // The format string is not translated, so it keeps its plain value.
    QCOMPARE(form.flashmemory_progressBar->format(), QStringLiteral("Used: %p%")); // not translated
}

// The by-name joins: each control reaches exactly its own slot.
void TestForm::joins_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("slot");
    // Each row names a control and the one entry its slot must record.
    QTest::newRow("toolButton_BrowseFolder") << "toolButton_BrowseFolder" << "on_toolButton_BrowseFolder_clicked";
    QTest::newRow("action_Korvaen") << "action_Korvaen" << "on_action_Korvaen_triggered";
    QTest::newRow("groupBox_5") << "groupBox_5" << "on_groupBox_5_clicked(true)";
    QTest::newRow("language_comboBox") << "language_comboBox" << "on_language_comboBox_currentIndexChanged(2)";
    QTest::newRow("firmware_upgrade_pushButton") << "firmware_upgrade_pushButton"
                                                 << "on_firmware_upgrade_pushButton_clicked";
    QTest::newRow("firmware_upgrade_path_pushButton") << "firmware_upgrade_path_pushButton"
                                                      << "on_firmware_upgrade_path_pushButton_clicked";
    QTest::newRow("erase_memory_pushButton") << "erase_memory_pushButton" << "on_erase_memory_pushButton_clicked";
    QTest::newRow("stop_Button") << "stop_Button" << "on_stop_Button_clicked";
    QTest::newRow("checkinfo_pushButton_") << "checkinfo_pushButton_" << "on_checkinfo_pushButton__clicked";
    QTest::newRow("open_Button") << "open_Button" << "on_open_Button_clicked";
    QTest::newRow("download_pushButton") << "download_pushButton" << "on_download_pushButton_clicked";
}

void TestForm::joins()
{
    QFETCH(QString, object);
    QFETCH(QString, slot);

    // A fresh window for each row, so each row's call list starts empty.
    SlotWindow w;
    Ui_MainWindow form;
    form.setupUi(&w);
    // The window is shown and exposed so that the mouse and key events reach its widgets.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.calls.isEmpty());

    if (object == "groupBox_5") {
        // the user's click on the group's check box
        form.groupBox_5->setFocus();
        QTest::keyClick(form.groupBox_5, Qt::Key_Space);
    } else if (object == "language_comboBox") {
        // Moving from index 0 to 2 emits currentIndexChanged(2).
        form.language_comboBox->setCurrentIndex(2);
    } else if (object == "action_Korvaen") {
        form.action_Korvaen->trigger();
    } else {
        auto *button = w.findChild<QAbstractButton *>(object);
        QVERIFY(button);
        // The buttons inside the folded group are disabled. setChecked does not emit clicked, so
        // the group's own slot records nothing, and the list holds one entry only.
        if (button->parentWidget() == form.groupBox_5)
            form.groupBox_5->setChecked(true); // unfold without a click: its slot stays quiet
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Exactly one slot was reached, the control's own.
    QCOMPARE(w.calls, QStringList({slot}));
}

// The three languages go into the list during setupUi, before the by-name joins are made, so
// filling it reaches no slot.
void TestForm::fillingTheLanguageListReachesNoSlot()
{
    SlotWindow w;
    Ui_MainWindow form;
    form.setupUi(&w);
    QCOMPARE(form.language_comboBox->count(), 3);
    QCOMPARE(form.language_comboBox->currentIndex(), 0);
    QCOMPARE(w.calls, QStringList());
    // joined: a later change does reach the slot
    form.language_comboBox->setCurrentIndex(1);
    QCOMPARE(w.calls, QStringList({"on_language_comboBox_currentIndexChanged(1)"}));
}

QTEST_MAIN(TestForm)
#include "tst_form.moc"
