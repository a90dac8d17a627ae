/*
 * Each remembered window gets a LayoutMemory that watches the window's show and hide events and
 * reads or writes an INI file, grouped by account and window name. On the first show the top-level
 * geometry is restored at once. Splitter sizes, column widths and sort columns follow one
 * event-loop turn later. Every hide writes them back. Parts are keyed by object name, or by their
 * position among the window's parts when unnamed, and parts inside another remembered window are
 * left to that window's own memory.
 */
#include "RememberedLayout.h"

#include "ScreenFit.h"
#include "TgParams.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

namespace nelvo {

namespace {

// Set on each remembered window, so partsOf can stop at windows that keep their own layout.
const char *const kNameProperty = "nelvoRememberedLayout";

// Each account keeps its own layouts: two people sharing a desktop size their windows differently.
QString accountGroup()
{
    // An empty login ID groups under a dash, so no layout is written at the file's top level.
    return gParams.LoginID.isEmpty() ? QStringLiteral("-") : gParams.LoginID;
}

// Stores a list as comma-separated text, e.g. {200, 350} as 200,350.
QString joined(const QList<int> &values)
{
    QStringList parts;
    for (const int value : values)
        parts.append(QString::number(value));
    return parts.join(QLatin1Char(','));
}

// Reads such text back; empty parts are skipped (1,,2 gives {1, 2}), and a single part that is not
// a number makes the whole list empty, which callers treat as nothing stored.
QList<int> numbers(const QVariant &stored)
{
    QList<int> out;
    for (const QString &part : stored.toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int value = part.trimmed().toInt(&ok);
        if (!ok)
            return {};
        out.append(value);
    }
    return out;
}

// Only table and tree views have column titles here; other item views give null and are skipped.
QHeaderView *titlesOf(QAbstractItemView *view)
{
    if (auto *table = qobject_cast<QTableView *>(view))
        return table->horizontalHeader();
    if (auto *tree = qobject_cast<QTreeView *>(view))
        return tree->header();
    return nullptr;
}

bool sortsByTitles(QAbstractItemView *view)
{
    if (auto *table = qobject_cast<QTableView *>(view))
        return table->isSortingEnabled();
    if (auto *tree = qobject_cast<QTreeView *>(view))
        return tree->isSortingEnabled();
    return false;
}

// A column the user sizes: stretched and self-fitting columns size themselves.
bool userSized(const QHeaderView *titles, int section)
{
    if (titles->sectionResizeMode(section) != QHeaderView::Interactive &&
        titles->sectionResizeMode(section) != QHeaderView::Fixed)
        return false;
    // With stretchLastSection on, the last visual column stretches whatever its mode, so it is not
    // counted as the user's either.
    return !(titles->stretchLastSection() && titles->visualIndex(section) == titles->count() - 1);
}

// Lives as a QObject child of its window and is destroyed with it; m_window is a QPointer so a
// late call finds it null rather than dangling.
class LayoutMemory : public QObject
{
public:
    LayoutMemory(QWidget *window, const QString &name) : QObject(window), m_window(window), m_name(name)
    {
        window->setProperty(kNameProperty, name);
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Returning false on every path lets each event reach the window unchanged.
        if (watched != m_window)
            return false;
        // m_shown limits restoring to the first show; a hide before any show writes nothing.
        if (event->type() == QEvent::Show && !m_shown) {
            m_shown = true;
            restoreGeometry();
            // After the window's own show handling, which may load its rows and size its columns.
            QTimer::singleShot(0, this, [this] { restoreParts(); });
        } else if (event->type() == QEvent::Hide && m_shown) {
            // Every hide saves, so a window hidden and shown again stores its latest layout
            // without being restored a second time.
            save();
        }
        return false;
    }

private:
    // Splitters and grids of this window, not those of a window embedded in it that keeps its own.
    template <typename T> QList<T *> partsOf() const
    {
        QList<T *> mine;
        for (T *part : m_window->findChildren<T *>()) {
            // Walks up from the part's parent; the first ancestor that is this window or another
            // remembered window decides, so a part is kept only when no remembered window lies
            // between.
            const QWidget *owner = part->parentWidget();
            while (owner && owner != m_window && !owner->property(kNameProperty).isValid())
                owner = owner->parentWidget();
            if (owner == m_window)
                mine.append(part);
        }
        return mine;
    }

    // Gives keys such as grid/<objectName> for a named part or splitter/0 for the first unnamed
    // one; unnamed indices shift when parts are added or removed.
    static QString keyOf(const QObject *part, const char *kind, int index)
    {
        return QString::fromLatin1(kind) + QLatin1Char('/') +
               (part->objectName().isEmpty() ? QString::number(index) : part->objectName());
    }

    // Account first, then window name, so keys read like account/window/geometry.
    void openGroup(QSettings &settings) const
    {
        settings.beginGroup(accountGroup());
        settings.beginGroup(m_name);
    }

    void restoreGeometry()
    {
        // A widget that is not a window keeps only its parts, never a geometry.
        if (!m_window->isWindow())
            return;
        QSettings settings(RememberedLayoutFile(), QSettings::IniFormat);
        openGroup(settings);
        const QList<int> frame = numbers(settings.value(QStringLiteral("geometry")));
        // Anything but four numbers (x, y, width, height) leaves the window where it was placed.
        if (frame.size() != 4)
            return;
        QList<QRect> screens;
        for (const QScreen *screen : QGuiApplication::screens())
            screens.append(screen->availableGeometry());
        // The frame the window manager draws around it must fit on the screen as well.
        const QMargins margins =
            m_window->windowHandle() ? m_window->windowHandle()->frameMargins() : QMargins();
        const QRect outer = QRect(frame[0], frame[1], frame[2], frame[3]).marginsAdded(margins);
        // With margins of 8 at left, right and bottom and 30 at top, a stored 100,50,800,600
        // becomes the outer 92,20,816,638; if that fits unchanged, setGeometry gets 100,50,800,600
        // back.
        m_window->setGeometry(FitOnScreens(outer, screens).marginsRemoved(margins));
        const Qt::WindowStates state = m_window->windowState();
        // Only the maximized flag changes; other state bits, such as minimized, are kept.
        m_window->setWindowState(settings.value(QStringLiteral("maximized")).toBool()
                                     ? state | Qt::WindowMaximized
                                     : state & ~Qt::WindowMaximized);
    }

    void restoreParts()
    {
        // Guards against the window being gone when the zero-delay call runs.
        if (!m_window)
            return;
        // Set before reading anything, so every later save writes the parts even when nothing was
        // stored.
        m_partsRestored = true;
        QSettings settings(RememberedLayoutFile(), QSettings::IniFormat);
        openGroup(settings);
        const QList<QSplitter *> splitters = partsOf<QSplitter>();
        for (int i = 0; i < splitters.size(); ++i) {
            const QList<int> sizes = numbers(settings.value(keyOf(splitters[i], "splitter", i)));
            // Sizes apply only when their count matches the splitter's widgets, so a splitter with
            // a changed number of panes ignores the old values.
            if (sizes.size() == splitters[i]->count())
                splitters[i]->setSizes(sizes);
        }
        const QList<QAbstractItemView *> grids = partsOf<QAbstractItemView>();
        for (int i = 0; i < grids.size(); ++i) {
            QAbstractItemView *grid = grids[i];
            QHeaderView *titles = titlesOf(grid);
            if (!titles)
                continue;
            const QString key = keyOf(grid, "grid", i);
            const QList<int> widths = numbers(settings.value(key + QStringLiteral("/widths")));
            // Stored widths of a grid whose column count has changed are ignored and the columns
            // are fitted anew.
            if (widths.size() == titles->count()) {
                for (int section = 0; section < widths.size(); ++section)
                    if (userSized(titles, section) && widths[section] > 0)
                        titles->resizeSection(section, widths[section]);
            } else {
                fitToContent(grid, titles);
            }
            const QVariant sorted = settings.value(key + QStringLiteral("/sortColumn"));
            // A stored -1 (no sort column) passes the check, and setSortIndicator with -1 shows no
            // indicator.
            if (sortsByTitles(grid) && sorted.isValid() && sorted.toInt() < titles->count())
                titles->setSortIndicator(sorted.toInt(),
                                         settings.value(key + QStringLiteral("/descending")).toBool()
                                             ? Qt::DescendingOrder
                                             : Qt::AscendingOrder);
        }
    }

    // Nothing stored yet: each column as wide as its title and what its rows show, none made wider than
    // half the grid, so that no one column pushes the others out of sight.
    static void fitToContent(QAbstractItemView *grid, QHeaderView *titles)
    {
        // An empty grid is left as laid out, since only the titles could be measured.
        if (!grid->model() || grid->model()->rowCount() == 0)
            return;
        // The cap is half the viewport but never below 80 pixels: a 600-pixel viewport caps at
        // 300, a 100-pixel one at 80.
        const int widest = qMax(80, grid->viewport()->width() / 2);
        for (int section = 0; section < titles->count(); ++section) {
            if (!userSized(titles, section) || titles->isSectionHidden(section))
                continue;
            const int before = titles->sectionSize(section);
            if (auto *table = qobject_cast<QTableView *>(grid))
                table->resizeColumnToContents(section);
            else if (auto *tree = qobject_cast<QTreeView *>(grid))
                tree->resizeColumnToContents(section);
            // A window that sized a column for its values itself (sample texts) knows better than the rows
            // loaded so far: a column only grows here.
            const int fitted = titles->sectionSize(section);
            // With before 120 and widest 300, a fitted 90 keeps 120, a fitted 200 gives 200 and a
            // fitted 500 gives 300; a column already past the cap, before 400 and fitted 500,
            // stays at 400.
            titles->resizeSection(section, fitted < before ? before : qMin(fitted, qMax(before, widest)));
        }
    }

    void save() const
    {
        QSettings settings(RememberedLayoutFile(), QSettings::IniFormat);
        openGroup(settings);
        if (m_window->isWindow()) {
            // Full screen counts as maximized, so the normal geometry is stored and the window
            // comes back maximized, not full screen.
            const bool maximized = m_window->isMaximized() || m_window->isFullScreen();
            const QRect frame = maximized ? m_window->normalGeometry() : m_window->geometry();
            // An invalid rectangle leaves whatever geometry was stored before.
            if (frame.isValid())
                settings.setValue(QStringLiteral("geometry"),
                                  joined({frame.x(), frame.y(), frame.width(), frame.height()}));
            settings.setValue(QStringLiteral("maximized"), maximized);
        }
        // Parts not restored yet would be stored as the window laid them out, not as the user left them.
        if (!m_partsRestored)
            return;
        const QList<QSplitter *> splitters = partsOf<QSplitter>();
        for (int i = 0; i < splitters.size(); ++i) {
            const QList<int> sizes = splitters[i]->sizes();
            // A splitter that was never laid out (its page not shown) has nothing to keep.
            if (std::any_of(sizes.begin(), sizes.end(), [](int size) { return size > 0; }))
                settings.setValue(keyOf(splitters[i], "splitter", i), joined(sizes));
        }
        const QList<QAbstractItemView *> grids = partsOf<QAbstractItemView>();
        for (int i = 0; i < grids.size(); ++i) {
            const QHeaderView *titles = titlesOf(grids[i]);
            if (!titles || titles->count() == 0)
                continue;
            const QString key = keyOf(grids[i], "grid", i);
            QList<int> widths;
            // Every section is stored, hidden ones too, so the count matches titles->count() when
            // restoring.
            for (int section = 0; section < titles->count(); ++section)
                widths.append(titles->sectionSize(section));
            settings.setValue(key + QStringLiteral("/widths"), joined(widths));
            if (sortsByTitles(grids[i])) {
                // sortIndicatorSection gives -1 when no column sorts, and that value restores as
                // no indicator.
                settings.setValue(key + QStringLiteral("/sortColumn"), titles->sortIndicatorSection());
                settings.setValue(key + QStringLiteral("/descending"),
                                  titles->sortIndicatorOrder() == Qt::DescendingOrder);
            }
        }
    }

    // Null once the window is destroyed.
    QPointer<QWidget> m_window;
    QString m_name;
    // True after the first show; restoring happens only then.
    bool m_shown = false;
    // False until restoreParts has run; save writes only geometry before that.
    bool m_partsRestored = false;
};

} // namespace

void RememberLayout(QWidget *window, const QString &name)
{
    // Owned by the window through its QObject parent, so the pointer need not be kept.
    new LayoutMemory(window, name);
}

bool HasRememberedGeometry(const QString &name)
{
    // Opens the same account and window groups as LayoutMemory, so it sees only what was saved for
    // the signed-in account.
    QSettings settings(RememberedLayoutFile(), QSettings::IniFormat);
    settings.beginGroup(accountGroup());
    settings.beginGroup(name);
    return settings.contains(QStringLiteral("geometry"));
}

QString RememberedLayoutFile()
{
    // The file lies in the folder of whatever path ConfigIniPath gives.
    return QFileInfo(ConfigIniPath()).absolutePath() + QStringLiteral("/layout.ini");
}

} // namespace nelvo
