/*
 * Tests the phrase manager window, TfrmPhraseManage, against a fresh database in each test. Each
 * test seeds phrasetype and phrase rows through TdmData, builds the window, drives its buttons and
 * menu actions, and then checks the tree, the grid and the stored rows. Any prompt the window
 * raises is answered from a queue on ScriptedPrompts, which is filled before each click; the
 * prompt texts it records are compared afterwards. The helpers in the anonymous namespace read the
 * grid's first column, the type nodes under the tree root, and the first two columns of an
 * exported sheet.
 */
#include "DataModule.h"
#include "ScriptedPrompts.h"
#include "TempProgramFolder.h"
#include "TgParams.h"
#include "Workbook.h"
#include "uit_Import.h"
#include "uit_PhraseManage.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

namespace {

// A name holding quotes, a closing parenthesis and an SQL comment marker; the tests expect it to
// be stored, exported and read back exactly as written.
const QString Hostile = QStringLiteral("O'Brien'); delete from phrase; --");

// Runs `step` on the modal phrase picker as soon as it is shown.
void whenPicking(std::function<void(TfrmPhraseManage *)> step)
{
    // The zero-delay timer must be queued before the blocking PickPhrase call, so that it fires
    // inside the modal loop. If the active modal widget is not a TfrmPhraseManage, the step is
    // dropped.
    QTimer::singleShot(0, [step] {
        if (auto *picker = qobject_cast<TfrmPhraseManage *>(QApplication::activeModalWidget()))
            step(picker);
    });
}

// Collects column 0 of every model row in model order, so comparisons see the grid exactly as it
// is displayed.
QStringList gridTexts(const TfrmPhraseManage &w)
{
    QStringList out;
    const QAbstractItemModel *model = w.DBGrid1->model();
    for (int r = 0; r < model->rowCount(); ++r)
        out.append(model->index(r, 0).data().toString());
    return out;
}

// Type nodes sit one level under the first top-level item, the root; this assumes that root
// exists, which every test here relies on.
QStringList nodeTexts(const TfrmPhraseManage &w)
{
    QStringList out;
    const QTreeWidgetItem *root = w.trePhraseType->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i)
        out.append(root->child(i)->text(0));
    return out;
}

// Cells are 1-based, so rows run from 1 to the last used row, and row 1 is the header. The same
// reader serves the .xlsx, .xls and .csv exports.
QList<QStringList> sheetRows(const QString &path)
{
    nelvo::Workbook book = nelvo::Workbook::open(path);
    const nelvo::Worksheet &sheet = book.sheet(1);
    QList<QStringList> rows;
    for (int r = 1; r <= sheet.lastUsedCell().row; ++r)
        rows.append({sheet.text(r, 1), sheet.text(r, 2)});
    return rows;
}

} // namespace

class TestPhraseManage : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    // Rebuilt in init over the temporary folder's database, and reset in cleanup before the folder
    // is removed.
    std::unique_ptr<TdmData> m_data;
    // Held as a plain pointer and replaced by each init.
    ScriptedPrompts *m_prompts = nullptr;

    // Takes an explicit id, so tests control gaps and order (for example 1 and 40, or 3 before 1).
    void addType(int id, const QString &name)
    {
        m_data->Query(QStringLiteral("insert into phrasetype (phrasetypeID, phrasetypeName) values (:i, :n)"),
                      {{QStringLiteral(":i"), id}, {QStringLiteral(":n"), name}});
    }
    // Does not check that the type exists; exportsReadBack uses this to leave a phrase whose type
    // id 9 has no row.
    void addPhrase(int type, const QString &text)
    {
        m_data->Query(QStringLiteral("insert into phrase (phrasetypeID, phrasetext) values (:i, :t)"),
                      {{QStringLiteral(":i"), type}, {QStringLiteral(":t"), text}});
    }
    // Sorted by the 编号 column, so comparisons see a fixed order.
    QStringList storedPhrases(int type)
    {
        QSqlQuery q = m_data->Query(QStringLiteral("select phrasetext from phrase where phrasetypeID = :i "
                                                   "order by 编号"),
                                    {{QStringLiteral(":i"), type}});
        QStringList out;
        while (q.next())
            out.append(q.value(0).toString());
        return out;
    }
    // Matches the exact text at any depth. A failed QVERIFY here returns only from this helper,
    // not from the calling test.
    void select(TfrmPhraseManage &w, const QString &typeName)
    {
        const QList<QTreeWidgetItem *> found =
            w.trePhraseType->findItems(typeName, Qt::MatchExactly | Qt::MatchRecursive);
        QVERIFY(!found.isEmpty());
        w.trePhraseType->setCurrentItem(found.first());
    }

private Q_SLOTS:
    // Each test gets its own folder and database. gParams is reset, then ptypesequence is set to
    // 10, the counter that the new type id tests trace from.
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        m_data = std::make_unique<TdmData>(m_folder->database());
        m_prompts = ScriptedPrompts::install();
        gParams = TgParams{};
        gParams.ptypesequence = 10;
    }

    // The data module is dropped first, so nothing still holds the database when the folder goes.
    void cleanup()
    {
        m_data.reset();
        m_folder.reset();
    }

    // Types are added with id 3 before id 1. The tree still lists id 1 first and selects the last
    // node, so the grid shows only the phrase of type 3. Choosing the root then turns off the
    // phrase panel and type deletion, and empties the grid.
    void treeSelectsTheLastTypeAndShowsItsPhrases()
    {
        addType(3, QStringLiteral("节日"));
        addType(1, QStringLiteral("会议"));
        addPhrase(1, QStringLiteral("明天开会"));
        addPhrase(3, QStringLiteral("新年快乐"));
        TfrmPhraseManage w(*m_data);
        QCOMPARE(w.windowTitle(), QStringLiteral("短语"));
        QCOMPARE(w.trePhraseType->topLevelItem(0)->text(0), QStringLiteral("短语分类"));
        QCOMPARE(w.trePhraseType->indentation(), 35);
        // Table order: the key's order in SQLite.
        QCOMPARE(nodeTexts(w), (QStringList{QStringLiteral("会议"), QStringLiteral("节日")}));
        QCOMPARE(w.SelectedType()->name, QStringLiteral("节日"));
        QCOMPARE(gridTexts(w), QStringList{QStringLiteral("新年快乐")});
        QVERIFY(w.pnlButton2->isEnabled());
        w.trePhraseType->setCurrentItem(w.trePhraseType->topLevelItem(0));
        QVERIFY(!w.pnlButton2->isEnabled());
        QVERIFY(!w.btnDeletegroup->isEnabled());
        QVERIFY(gridTexts(w).isEmpty());
    }

    // A phrase of several lines shows all of them: its row grows to hold them, and the text column takes the
    // grid's width.
    void aPhraseOfSeveralLinesShowsThemAll()
    {
        addType(1, QStringLiteral("会议"));
        addPhrase(1, QStringLiteral("明天开会"));
        const QString lines = QStringLiteral("各位同事：\n明天上午九点在三楼会议室开会。\n请准时参加。");
        addPhrase(1, lines);
        TfrmPhraseManage w(*m_data);
        // The window is sized and shown so the viewport has a real width and rows are laid out
        // before heights are read.
        w.resize(800, 500);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTableView *grid = w.DBGrid1;
        QCOMPARE(grid->model()->index(1, 0).data().toString(), lines);
        QCOMPARE(grid->columnWidth(0), grid->viewport()->width());
        // Word-wrapped height at the column width less 4 px padding per side. The 1 << 20 bound
        // keeps the measured height from being clipped.
        const QRect needed =
            QFontMetrics(grid->font())
                .boundingRect(QRect(0, 0, grid->columnWidth(0) - 2 * 4, 1 << 20), Qt::TextWordWrap, lines);
        // QTRY waits for pending events, because rows may be resized after the layout pass. The
        // row must fit the text plus 2 px above and below.
        QTRY_VERIFY2(grid->rowHeight(1) >= needed.height() + 2 * 2,
                     qPrintable(QStringLiteral("%1 px for %2").arg(grid->rowHeight(1)).arg(needed.height())));
        // A one-line phrase keeps the grid's usual row.
        QVERIFY(grid->rowHeight(0) <= 31);
    }

    // Two equal phrases are two rows: each is edited and deleted on its own.
    void equalPhrasesAreEditedAndDeletedByTheirOwnRow()
    {
        addType(1, QStringLiteral("会议"));
        TfrmPhraseManage w(*m_data);
        // Each click consumes one queued answer, so two identical texts make two separate rows.
        for (int i = 0; i < 2; ++i) {
            m_prompts->queueText(QStringLiteral("  同样的话"));
            w.btnNew->click();
        }
        QCOMPARE(m_prompts->shown().first().caption, QStringLiteral("新增短语"));
        QCOMPARE(m_prompts->shown().first().text, QStringLiteral("请输入新增短语内容："));
        // Stored as typed, leading blanks included.
        QCOMPARE(storedPhrases(1), (QStringList{QStringLiteral("  同样的话"), QStringLiteral("  同样的话")}));
        // After adding, the current row is the newest one, row 1.
        QCOMPARE(w.DBGrid1->currentIndex().row(), 1);

        // Modify acts on the current row, so only the second copy changes even though both texts
        // were equal.
        m_prompts->queueText(QStringLiteral("改过的话"));
        w.btnModify->click();
        QCOMPARE(m_prompts->last()->caption, QStringLiteral("编辑短语"));
        QCOMPARE(storedPhrases(1), (QStringList{QStringLiteral("  同样的话"), QStringLiteral("改过的话")}));
        QCOMPARE(w.CurrentPhrase()->text, QStringLiteral("改过的话"));

        // Row 0 is selected first, so the Yes answer deletes only that row.
        w.DBGrid1->selectRow(0);
        m_prompts->queueYes();
        w.btnDelete->click();
        QCOMPARE(m_prompts->last()->text, QStringLiteral("真的要删除这句短语吗？"));
        QCOMPARE(storedPhrases(1), QStringList{QStringLiteral("改过的话")});
        QCOMPARE(gridTexts(w), QStringList{QStringLiteral("改过的话")});

        // No to the question keeps it.
        m_prompts->queueNo();
        w.btnDelete->click();
        QCOMPARE(storedPhrases(1), QStringList{QStringLiteral("改过的话")});
    }

    // Each case must leave the stored phrase unchanged: a cancel, an answer of only blanks, and
    // the same text with a trailing blank. New phrases, in contrast, keep leading blanks as typed.
    void editsThatChangeNothing_data()
    {
        QTest::addColumn<QVariant>("answer"); // an invalid variant cancels
        QTest::newRow("cancelled") << QVariant();
        QTest::newRow("blanks only") << QVariant(QStringLiteral("   "));
        QTest::newRow("a trailing blank added") << QVariant(QStringLiteral("明天开会 "));
    }

    void editsThatChangeNothing()
    {
        QFETCH(QVariant, answer);
        addType(1, QStringLiteral("会议"));
        addPhrase(1, QStringLiteral("明天开会"));
        TfrmPhraseManage w(*m_data);
        if (answer.isValid())
            m_prompts->queueText(answer.toString());
        else
            m_prompts->queueCancel();
        w.btnModify->click();
        QCOMPARE(storedPhrases(1), QStringList{QStringLiteral("明天开会")});
    }

    // Worked numbers: existing ids 1 and 40 with the counter at 10. The new type gets 41 and the
    // counter ends at 42, one past the id used. Two duplicate answers cause two re-asks, so three
    // prompts are recorded.
    void typesAreAddedWithBoundNamesAndFreshIds()
    {
        addType(1, QStringLiteral("会议"));
        addType(40, QStringLiteral("节日"));
        TfrmPhraseManage w(*m_data);
        // A duplicate is asked again until the name is new.
        m_prompts->queueText(QStringLiteral("会议"));
        m_prompts->queueText(QStringLiteral("节日"));
        m_prompts->queueText(Hostile);
        w.btnAddGroup->click();
        QCOMPARE(m_prompts->texts(),
                 (QStringList{QStringLiteral("请输入短语类型名称"),
                              QStringLiteral("短语类型名称重复，请重新输入短语类型名称"),
                              QStringLiteral("短语类型名称重复，请重新输入短语类型名称")}));
        QCOMPARE(m_prompts->last()->caption, QStringLiteral("添加短语类型"));
        // The counter (10) was behind the table (40): the new type goes past it.
        QSqlQuery q =
            m_data->Query(QStringLiteral("select phrasetypeID from phrasetype where phrasetypeName = :n"),
                          {{QStringLiteral(":n"), Hostile}});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 41);
        QCOMPARE(gParams.ptypesequence, 42);
        QCOMPARE(nodeTexts(w).constLast(), Hostile);
        // The new type is not selected.
        QCOMPARE(w.SelectedType()->name, QStringLiteral("节日"));

        // A rebuilt tree reads the name back verbatim.
        w.BuildTypeTree();
        QCOMPARE(w.SelectedType()->name, Hostile);

        // Blanks or a cancel add nothing.
        m_prompts->queueText(QStringLiteral("  "));
        w.btnAddGroup->click();
        w.btnAddGroup->click();
        QCOMPARE(nodeTexts(w).size(), 3);

        // The box takes 50 characters: a type name stays short enough for the tree and the menus.
        m_prompts->queueText(QString(60, QChar(0x8BED)));
        w.btnAddGroup->click();
        QCOMPARE(nodeTexts(w).constLast(), QString(50, QChar(0x8BED)));
    }

    // The initial selection is the last type, which still has a phrase, so deletion is refused
    // with a message. The empty type is then deleted, and the selection moves to the type that
    // remains.
    void deletingTypes()
    {
        addType(1, QStringLiteral("会议"));
        addType(2, QStringLiteral("节日"));
        addPhrase(2, QStringLiteral("新年快乐"));
        TfrmPhraseManage w(*m_data);
        w.btnDeletegroup->click();
        QCOMPARE(m_prompts->texts(),
                 QStringList{QStringLiteral("“节日”该短语类型下存在短语，不能删除该类型！")});
        QCOMPARE(nodeTexts(w).size(), 2);

        select(w, QStringLiteral("会议"));
        w.btnDeletegroup->click();
        QCOMPARE(nodeTexts(w), QStringList{QStringLiteral("节日")});
        QCOMPARE(w.SelectedType()->name, QStringLiteral("节日"));
        QCOMPARE(gridTexts(w), QStringList{QStringLiteral("新年快乐")});

        // Its only phrase is removed with a Yes answer first, so the last type can then be
        // deleted.
        m_prompts->queueYes();
        w.btnDelete->click();
        w.btnDeletegroup->click();
        // The last type gone: the root is selected, the phrase buttons are off, the grid is empty.
        QVERIFY(nodeTexts(w).isEmpty());
        QVERIFY(!w.SelectedType());
        QCOMPARE(w.trePhraseType->currentItem(), w.trePhraseType->topLevelItem(0));
        QVERIFY(!w.pnlButton2->isEnabled());
        QVERIFY(gridTexts(w).isEmpty());
        QSqlQuery q = m_data->Query(QStringLiteral("select count(*) from phrasetype"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    void pickerHandsBackTheCurrentPhrase()
    {
        addType(1, QStringLiteral("会议"));
        addPhrase(1, QStringLiteral("明天开会"));
        addPhrase(1, QStringLiteral("后天开会"));
        QWidget home;
        // Owned by home through the parent, so no explicit delete is needed.
        auto *w = new TfrmPhraseManage(*m_data, &home);
        w->ShowForManagement();
        QVERIFY(!w->pnlShowModal->isVisibleTo(w));

        // The panel state is captured inside the modal loop and checked after PickPhrase returns.
        // Picking shows pnlShowModal and hides both button panels.
        bool panels = false;
        whenPicking([&panels](TfrmPhraseManage *picker) {
            panels = picker->pnlShowModal->isVisible() && !picker->pnlButton1->isVisible() &&
                     !picker->pnlButton2->isVisible();
            picker->DBGrid1->selectRow(1);
            picker->btnSelect->click();
        });
        QCOMPARE(w->PickPhrase(), std::optional<QString>(QStringLiteral("后天开会")));
        QVERIFY(panels);

        // Closing through BitBtn3 returns no value.
        whenPicking([](TfrmPhraseManage *picker) { picker->BitBtn3->click(); });
        QCOMPARE(w->PickPhrase(), std::nullopt);

        // A double click chooses while picking.
        whenPicking([](TfrmPhraseManage *picker) {
            picker->DBGrid1->selectRow(0);
            Q_EMIT picker->DBGrid1->doubleClicked(picker->DBGrid1->currentIndex());
        });
        QCOMPARE(w->PickPhrase(), std::optional<QString>(QStringLiteral("明天开会")));

        // Back in management, Escape does not hide it and a double click chooses nothing.
        w->setParent(&home, Qt::Widget);
        w->ShowForManagement();
        w->show();
        home.show();
        QVERIFY(w->isVisible());
        QTest::keyClick(w->DBGrid1, Qt::Key_Escape);
        Q_EMIT w->DBGrid1->doubleClicked(w->DBGrid1->currentIndex());
        QVERIFY(w->isVisible());
    }

    void exportsReadBack()
    {
        addType(1, Hostile);
        addType(2, QStringLiteral("节日"));
        addPhrase(1, QStringLiteral("明天开会"));
        addPhrase(2, QStringLiteral("新年快乐"));
        // This phrase's type id 9 has no row, and the full export leaves it out: only two data
        // rows are expected.
        addPhrase(9, QStringLiteral("type is gone"));
        TfrmPhraseManage w(*m_data);
        select(w, Hostile);
        const QString layout = m_folder->root() + QStringLiteral("/layout.xlsx");
        const QString current = m_folder->root() + QStringLiteral("/current.xls");
        const QString all = m_folder->root() + QStringLiteral("/all.csv");
        // Each export asks for its target path through a prompt, so one path is queued per action.
        // The layout export writes only the header row.
        m_prompts->queueText(layout);
        w.miExportNull->trigger();
        m_prompts->queueText(current);
        w.miExportTheGroup->trigger();
        m_prompts->queueText(all);
        w.miExportAll->trigger();
        QCOMPARE(m_prompts->texts().count(QStringLiteral("已经成功导出！")), 3);

        const QStringList titles{QStringLiteral("短语内容"), QStringLiteral("短语类型")};
        QCOMPARE(sheetRows(layout), QList<QStringList>{titles});
        QCOMPARE(sheetRows(current), (QList<QStringList>{titles, {QStringLiteral("明天开会"), Hostile}}));
        QList<QStringList> allRows = sheetRows(all);
        // The header is kept in place and the data rows are sorted, because the test does not fix
        // the order of the full export.
        std::sort(allRows.begin() + 1, allRows.end());
        QCOMPARE(allRows, (QList<QStringList>{titles,
                                              {QStringLiteral("新年快乐"), QStringLiteral("节日")},
                                              {QStringLiteral("明天开会"), Hostile}}));

        // With the root selected the current-type export only warns.
        w.trePhraseType->setCurrentItem(w.trePhraseType->topLevelItem(0));
        // The queue and history are cleared so that the warning is the only recorded text.
        m_prompts->clear();
        w.miExportTheGroup->trigger();
        QCOMPARE(m_prompts->texts(), QStringList{QStringLiteral("您没有选中短语类型！")});
    }

    // Worked numbers: the counter is 10 and the highest id is 2, so the imported new type gets id
    // 10 and the counter ends at 11. Its two rows land under it, and that type is created once.
    void importCreatesANamedTypeOnce()
    {
        addType(1, QStringLiteral("会议"));
        addType(2, QStringLiteral("节日"));
        TfrmPhraseManage w(*m_data);
        select(w, QStringLiteral("会议"));
        const QString path = m_folder->root() + QStringLiteral("/phrases.xlsx");
        {
            nelvo::Workbook book;
            nelvo::Worksheet &sheet = book.sheet(1);
            // Row 4 has no text and is not stored. Row 5 has no type and goes to the selected
            // type, id 1. Row 7 holds 161 characters and is reported in the log as rejected.
            const QList<QStringList> rows{{QStringLiteral("短语内容"), QStringLiteral("短语类型")},
                                          {QStringLiteral("欢迎光临"), Hostile},
                                          {QStringLiteral("新年快乐"), QStringLiteral("节日")},
                                          {QString(), QStringLiteral("节日")},
                                          {QStringLiteral("明天开会"), QString()},
                                          {QStringLiteral("谢谢惠顾"), Hostile},
                                          {QString(161, QLatin1Char('x')), QStringLiteral("节日")}};
            // Sheet cells are 1-based, hence the +1 on both indices.
            for (int r = 0; r < rows.size(); ++r)
                for (int c = 0; c < 2; ++c)
                    sheet.setText(r + 1, c + 1, rows[r][c]);
            // The inner block saves the workbook and destroys it before the import reads the file.
            book.saveAs(path);
        }
        m_prompts->queueText(path);
        w.btnImport->click();

        QCOMPARE(nodeTexts(w), (QStringList{QStringLiteral("会议"), QStringLiteral("节日"), Hostile}));
        QCOMPARE(storedPhrases(10), (QStringList{QStringLiteral("欢迎光临"), QStringLiteral("谢谢惠顾")}));
        QCOMPARE(storedPhrases(2), QStringList{QStringLiteral("新年快乐")});
        QCOMPARE(storedPhrases(1), QStringList{QStringLiteral("明天开会")});
        QCOMPARE(gParams.ptypesequence, 11);
        // The rebuilt tree selects its last type, the new one.
        QCOMPARE(w.SelectedType()->name, Hostile);
        QCOMPARE(gridTexts(w), (QStringList{QStringLiteral("欢迎光临"), QStringLiteral("谢谢惠顾")}));

        // The import form's log starts with a line ending in the start marker and names row 7 as
        // rejected.
        const QStringList log = w.frmImport->memError->toPlainText().split(QLatin1Char('\n'));
        QVERIFY(log.first().endsWith(QStringLiteral("导入开始")));
        QVERIFY(log.contains(QStringLiteral("第7行数据由于数据不符合标准无法导入！")));
        w.frmImport->btnClose->click();
    }
};

// QTEST_MAIN creates the QApplication the widgets need. The moc include is required because the
// Q_OBJECT class lives in this .cpp.
QTEST_MAIN(TestPhraseManage)
#include "tst_phrasemanage.moc"
