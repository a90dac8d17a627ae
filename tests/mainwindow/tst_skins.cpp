#include "ScheduleControls.h"
#include "SkinEngine.h"
#include "WidgetHelpers.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionComboBox>
#include <QtTest>

#include <functional>

namespace {

int distance(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}

// The colour most of `area` has: the background a control's text is drawn on.
QRgb background(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb most = 0;
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > best) {
            best = it.value();
            most = it.key();
        }
    return most;
}

// The colour in `area` that stands out most from its background: the colour of the text drawn there.
QRgb ink(const QImage &image, const QRect &area)
{
    const QRgb ground = background(image, area);
    QRgb strongest = ground;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (distance(image.pixel(x, y), ground) > distance(strongest, ground))
                strongest = image.pixel(x, y);
    return strongest;
}

// How wide the text drawn in `area` is: from its first to its last column that differs from the ground.
int inkWidth(const QImage &image, const QRect &area)
{
    const QRgb ground = background(image, area);
    int first = -1;
    int last = -1;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (distance(image.pixel(x, y), ground) > 150) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}

// How wide `text` is when drawn whole in `font`, measured as inkWidth measures a control.
int textInkWidth(const QString &text, const QFont &font)
{
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(text) + 20, metrics.height() + 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(10, 2 + metrics.ascent(), text);
    painter.end();
    return inkWidth(image, image.rect());
}

QString colour(QRgb c)
{
    return QColor(c).name();
}

// The part of a control where its text is, leaving out a check box's or radio button's indicator.
QRect textArea(const QWidget *control)
{
    const QRect all = control->rect();
    // A drop-down's text is at its left, its button at its right.
    if (qobject_cast<const QComboBox *>(control))
        return QRect(0, 0, all.width() * 3 / 5, all.height());
    return QRect(all.width() * 2 / 5, 0, all.width() * 3 / 5, all.height());
}

} // namespace

// Every skin, rendered offscreen: values show whole, the entry under the mouse stands out, what is disabled
// is greyed, and section bands keep their colour. Each case measures what a person would see.
class TestSkins : public QObject
{
    Q_OBJECT

    static QString skinFile(int index) { return QStringLiteral(NELVO_SKINS_DIR "/skin%1.skn").arg(index); }

private Q_SLOTS:
    void init()
    {
        // A skin Qt cannot read falls back to the bare style without a word; here it fails the case.
        QTest::failOnWarning(
            QRegularExpression(QStringLiteral("style ?sheet"), QRegularExpression::CaseInsensitiveOption));
        QFETCH(int, skin);
        QVERIFY(SkinEngine::LoadAndActivate(skinFile(skin)));
    }
    void cleanup() { SkinEngine::SwitchOff(); }

    void dropDownsShowWholeValues_data() { skins(); }
    // The 时 and 分 boxes of the send pages and boxes like the address book's 查询字段 and 匹配方式: the
    // closed box shows each value ("00", "15", "手机号", "大于等于") whole, and so does every entry of the
    // open list.
    void dropDownsShowWholeValues()
    {
        QWidget panel;
        auto *schedule = new QWidget(&panel);
        const ScheduleControls controls = BuildScheduleControls(schedule);
        auto *field = new QComboBox(&panel);
        field->setObjectName(QStringLiteral("cbbQueryField"));
        field->addItems({QStringLiteral("手机号"), QStringLiteral("姓名"), QStringLiteral("生日")});
        auto *match = new QComboBox(&panel);
        match->setObjectName(QStringLiteral("cbbQueryType"));
        match->addItems({QStringLiteral("等于"), QStringLiteral("大于等于"), QStringLiteral("小于等于"),
                         QStringLiteral("包含")});
        auto *layout = new QHBoxLayout(&panel);
        layout->addWidget(schedule);
        layout->addWidget(field);
        layout->addWidget(match);
        layout->addStretch();
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        for (QComboBox *box : {controls.hour, controls.minute, field, match}) {
            for (int i = 0; i < box->count(); ++i) {
                box->setCurrentIndex(i);
                QStyleOptionComboBox option;
                option.initFrom(box);
                option.currentText = box->currentText();
                option.subControls = QStyle::SC_All;
                const QRect editField = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                                     QStyle::SC_ComboBoxEditField, box);
                const int drawn = inkWidth(box->grab().toImage(), editField);
                const int whole = textInkWidth(box->currentText(), box->font());
                QVERIFY2(drawn >= whole - 1, qPrintable(QStringLiteral("%1 \"%2\": %3 px drawn of %4")
                                                            .arg(box->objectName(), box->currentText())
                                                            .arg(drawn)
                                                            .arg(whole)));
            }
            box->showPopup();
            QAbstractItemView *list = box->view();
            QTRY_VERIFY(list->isVisible());
            const QImage entries = list->viewport()->grab().toImage();
            for (int i = 0; i < box->count(); ++i) {
                const QRect entry = list->visualRect(list->model()->index(i, 0)) & list->viewport()->rect();
                if (entry.height() < box->fontMetrics().height())
                    continue; // scrolled out of sight
                const QString text = box->itemText(i);
                const int drawn = inkWidth(entries, entry);
                const int whole = textInkWidth(text, list->font());
                QVERIFY2(drawn >= whole - 1, qPrintable(QStringLiteral("%1 list \"%2\": %3 px drawn of %4")
                                                            .arg(box->objectName(), text)
                                                            .arg(drawn)
                                                            .arg(whole)));
            }
            box->hidePopup();
        }
    }

    void menuEntriesStandOut_data() { skins(); }
    // The entry under the mouse or the arrow keys has its own colour; a disabled entry is greyed.
    void menuEntriesStandOut()
    {
        QMenu menu;
        QAction *current = menu.addAction(QStringLiteral("写短信"));
        QAction *disabled = menu.addAction(QStringLiteral("接收短信"));
        QAction *normal = menu.addAction(QStringLiteral("短信日志"));
        disabled->setEnabled(false);
        menu.popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        menu.setActiveAction(current);
        const QImage image = menu.grab().toImage();
        const QRect currentRect = menu.actionGeometry(current).adjusted(2, 2, -2, -2);
        const QRect normalRect = menu.actionGeometry(normal).adjusted(2, 2, -2, -2);
        const QRect disabledRect = menu.actionGeometry(disabled).adjusted(2, 2, -2, -2);
        const QRgb currentGround = background(image, currentRect);
        const QRgb normalGround = background(image, normalRect);
        QVERIFY2(
            distance(currentGround, normalGround) > 60,
            qPrintable(colour(currentGround) + QStringLiteral(" under the mouse, ") + colour(normalGround)));
        const QRgb normalInk = ink(image, normalRect);
        const QRgb disabledInk = ink(image, disabledRect);
        QVERIFY2(distance(normalInk, disabledInk) > 60,
                 qPrintable(colour(disabledInk) + QStringLiteral(" disabled, ") + colour(normalInk)));
    }

    void disabledControlsAreGrey_data()
    {
        QTest::addColumn<int>("skin");
        QTest::addColumn<QString>("kind");
        for (int skin = 0; skin < 8; ++skin)
            for (const char *kind :
                 {"button", "check box", "radio button", "label", "group", "line edit", "combo box"})
                QTest::addRow("skin%d %s", skin, kind) << skin << QString::fromLatin1(kind);
    }
    // A disabled control's text is another colour than an enabled one's, and nearer its background.
    void disabledControlsAreGrey()
    {
        QFETCH(QString, kind);
        const std::function<QWidget *(QWidget *)> make = [&kind](QWidget *parent) -> QWidget * {
            if (kind == QLatin1String("button"))
                return new QPushButton(QStringLiteral("发送短信"), parent);
            if (kind == QLatin1String("check box"))
                return new QCheckBox(QStringLiteral("使用签名使用签名"), parent);
            if (kind == QLatin1String("radio button"))
                return new QRadioButton(QStringLiteral("限制内容长度"), parent);
            if (kind == QLatin1String("label"))
                return new QLabel(QStringLiteral("手机号码个数"), parent);
            if (kind == QLatin1String("line edit"))
                return new QLineEdit(QStringLiteral("13800138000"), parent);
            if (kind == QLatin1String("combo box")) {
                auto *box = new QComboBox(parent);
                box->addItem(QStringLiteral("大于等于"));
                return box;
            }
            auto *group = new QGroupBox(QStringLiteral("定时发送定时发送"), parent);
            group->setMinimumSize(160, 60);
            return group;
        };
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        QWidget *enabled = make(&window);
        QWidget *disabled = make(&window);
        disabled->setEnabled(false);
        layout->addWidget(enabled);
        layout->addWidget(disabled);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QRect area = textArea(enabled);
        if (kind == QLatin1String("group"))
            area.setHeight(enabled->fontMetrics().height());
        const QImage on = enabled->grab().toImage();
        const QImage off = disabled->grab().toImage();
        const QRgb onInk = ink(on, area);
        const QRgb offInk = ink(off, area);
        QVERIFY2(distance(onInk, offInk) > 60, qPrintable(colour(offInk) + QStringLiteral(" disabled, ") +
                                                          colour(onInk) + QStringLiteral(" enabled")));
        QVERIFY2(distance(offInk, background(off, area)) < distance(onInk, background(on, area)),
                 qPrintable(QStringLiteral("disabled text stands out as much as enabled text")));
    }

    void sectionBandsKeepTheirColour_data() { skins(); }
    // The account panel's section titles are bands of their own colour, not text on the window's ground.
    void sectionBandsKeepTheirColour()
    {
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        QLabel *band = SectionBand(QStringLiteral("帐户充值"), &window);
        layout->addWidget(band);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage image = window.grab().toImage();
        const QRgb bandGround = background(image, band->geometry());
        const QRgb windowGround = image.pixel(1, 1);
        QVERIFY2(distance(bandGround, windowGround) > 60,
                 qPrintable(colour(bandGround) + QStringLiteral(" band on ") + colour(windowGround)));
    }

private:
    static void skins()
    {
        QTest::addColumn<int>("skin");
        for (int skin = 0; skin < 8; ++skin)
            QTest::addRow("skin%d", skin) << skin;
    }
};

QTEST_MAIN(TestSkins)
#include "tst_skins.moc"
