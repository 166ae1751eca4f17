// The main frame: structure and texts, the splitter and focus rules, and the key-state panes.
#include "AppFixture.h"
#include "app/AboutBox.h"
#include "app/KeyStates.h"
#include "app/MainFrame.h"
#include "app/RecordListModel.h"
#include "app/StatusBarPanes.h"
#include "app/TitledChildWnd.h"
#include "app/Desktop.h"

#include <functional>

#include <QAction>
#include <QDir>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QToolBar>
#include <QUrl>

namespace {

using namespace pelmatic;
using app::CMainFrame;
using pelmatic::testing::FakeDesktop;

// Flattens a menu into its texts, with "-" for a separator, so that one list comparison checks
// wording, order and grouping together.
QStringList MenuItems(QMenu* menu)
{
    QStringList items;
    for (QAction* action : menu->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return items;
}

TEST(MainFrame, MenusToolbarAndStatusBarCarryTheirTexts)
{
    FakeDesktop desktop;
    CMainFrame frame(&desktop);
    EXPECT_EQ(frame.windowTitle(), "ОМРА - Пельматик");

    const QList<QAction*> menus = frame.menuBar()->actions();
    // A fatal check, because the lines below index the list up to 3 and would read past its end if
    // a menu were gone.
    ASSERT_EQ(menus.size(), 4);
    EXPECT_EQ(menus[0]->text(), "&Файл");
    EXPECT_EQ(menus[1]->text(), "&Работа");
    EXPECT_EQ(menus[2]->text(), "&Вид");
    EXPECT_EQ(menus[3]->text(), "&?");
    // The texts are compared character by character, with the "&" that marks the access key. The
    // ellipsis counts too: "&Открыть…" ends in the single character, while "&Получить данные..."
    // in the next menu ends in three full stops.
    EXPECT_EQ(MenuItems(menus[0]->menu()),
              QStringList({"&Открыть…", "&Недавние архивы", "-", "&Папка для документов…", "Открывать &записанные документы", "Про&верить протокол…", "-",
                           "В&ыход"}));
    EXPECT_EQ(MenuItems(menus[1]->menu()),
              QStringList({"&Получить данные...", "&Экспорт данных", "Про&токол...", "Прервать чт&ение", "-",
                           "&Убрать архив из списков", "О&чистить списки", "&Вернуть очищенные списки"}));
    EXPECT_EQ(MenuItems(menus[2]->menu()), QStringList({"Панель &инструментов", "&Строка состояния"}));
    EXPECT_EQ(MenuItems(menus[3]->menu()), QStringList({"&Справка", "&О программе"}));

    // What one command has to carry: the prompt for the status bar, the tooltip and the shortcut.
    // Empty keys mean that the command must have no shortcut, so adding one to the program needs a
    // change here as well.
    struct Row {
        app::CommandId id;
        const char* prompt;
        const char* tip;
        const char* keys;
    };
    const Row rows[] = {
        {app::ID_FILE_OPEN, "Получить список записей из файла", "Получить данные", "Ctrl+O"},
        {app::ID_OPEN_FILES, "Прочитать записи архивов ОМРА-ВТ.03", "Открыть", ""},
        {app::ID_EXPORT_DATA, "Отправить данные в Excel", "Экспорт в Excel", "Ctrl+E"},
        {app::ID_PROTOCOL, "Создать протокол по существующим данным", "Создать протокол", "Ctrl+P"},
        {app::ID_READ_CANCEL, "Прервать чтение архивов; прочитанные записи останутся в списках",
         "Прервать чтение (Esc)", "Esc"},
        {app::ID_REMOVE_ARCHIVE, "Убрать из списков все записи архива выбранной записи", "Убрать архив", "Del"},
        {app::ID_FILE_NEW, "Очистить список записей", "Очистить списки", ""},
        {app::ID_EDIT_UNDO, "Вернуть записи, убранные командой «Очистить списки»", "Вернуть списки", "Ctrl+Z"},
        {app::ID_OUTPUT_FOLDER, "Выбрать папку, в которую записываются книги и протоколы", "Папка для документов", ""},
        {app::ID_OPEN_WRITTEN, "Открывать книги и протоколы в их программах, как только задание их записало",
         "Открывать записанные документы", ""},
        {app::ID_VERIFY_PROTOCOL, "Проверить протокол по данным и правилам, которые он несёт", "Проверить протокол", ""},
        {app::ID_APP_EXIT, "Завершает работу программы", "Выход", "Ctrl+Q"},
        {app::ID_VIEW_TOOLBAR, "Скрыть/показать панель инструментов", "Панель инструментов", ""},
        {app::ID_VIEW_STATUS_BAR, "Скрыть/показать строку состояния", "Строка состояния", ""},
        {app::ID_HELP, "Клавиши программы и где лежит её руководство", "Справка", "F1"},
        {app::ID_APP_ABOUT, "Показывает информацию о программе", "О программе", ""},
    };
    for (const Row& row : rows) {
        QAction* action = frame.Action(row.id);
        ASSERT_NE(action, nullptr) << row.tip;
        // The action holds its own command number, so code that is handed just the action can tell
        // which command it is.
        EXPECT_EQ(action->data().toUInt(), static_cast<unsigned>(row.id));
        EXPECT_EQ(action->statusTip(), row.prompt);
        EXPECT_EQ(action->toolTip(), row.tip);
        // The portable form spells keys the same on each platform and in each language, such as
        // "Ctrl+O" or "Del", and gives an empty string for an action without a shortcut.
        EXPECT_EQ(action->shortcut().toString(QKeySequence::PortableText), row.keys) << row.tip;
    }

    QToolBar* toolbar = frame.ToolBar();
    EXPECT_EQ(toolbar->iconSize(), QSize(16, 15));
    const QList<QAction*> buttons = toolbar->actions();
    ASSERT_EQ(buttons.size(), 5);
    EXPECT_EQ(buttons[0], frame.Action(app::ID_FILE_NEW));
    EXPECT_EQ(buttons[1], frame.Action(app::ID_FILE_OPEN));
    // Position 2 is the separator, which has no icon; that is why the icon loop below goes over 0,
    // 1, 3 and 4.
    EXPECT_TRUE(buttons[2]->isSeparator());
    EXPECT_EQ(buttons[3], frame.Action(app::ID_EXPORT_DATA));
    EXPECT_EQ(buttons[4], frame.Action(app::ID_PROTOCOL));
    for (int i : {0, 1, 3, 4})
        EXPECT_FALSE(buttons[i]->icon().isNull());

    EXPECT_EQ(frame.statusBar()->currentMessage(), "Готово");
    // A prompt shows while a command is pointed at, then the idle text comes back.
    frame.statusBar()->showMessage(frame.Action(app::ID_FILE_OPEN)->statusTip());
    // A plain QStatusBar has an empty message after this call. The frame's bar has to put its idle
    // text back, and has to report it as the current message.
    frame.statusBar()->clearMessage();
    EXPECT_EQ(frame.statusBar()->currentMessage(), "Готово");
}

TEST(MainFrame, ViewCommandsShowAndHideTheBars)
{
    FakeDesktop desktop;
    CMainFrame frame(&desktop);
    // The frame must be on screen first: isVisible() is false for a child of a hidden window,
    // whatever the state of the child itself.
    frame.show();
    for (app::CommandId id : {app::ID_VIEW_TOOLBAR, app::ID_VIEW_STATUS_BAR}) {
        // The cast gives both branches of the conditional a common type, as a tool bar and a
        // status bar share just the QWidget base.
        QWidget* bar = id == app::ID_VIEW_TOOLBAR ? static_cast<QWidget*>(frame.ToolBar()) : frame.statusBar();
        QAction* action = frame.Action(id);
        EXPECT_TRUE(action->isChecked());
        // Each trigger flips the check mark and the bar with it. The second one brings both back,
        // so the frame is left as it was found for the next bar.
        action->trigger();
        EXPECT_FALSE(action->isChecked());
        EXPECT_FALSE(bar->isVisible());
        action->trigger();
        EXPECT_TRUE(bar->isVisible());
    }
}

TEST(MainFrame, PanesHoldTheTwoListsWithTheirColumns)
{
    FakeDesktop desktop;
    CMainFrame frame(&desktop);
    // Fatal, since the panes are then looked up by position: 0 is the left one with the voltage
    // records, 1 the right one with the harmonics.
    ASSERT_EQ(frame.Splitter()->count(), 2);
    EXPECT_EQ(frame.Splitter()->widget(0), frame.VoltagePane());
    EXPECT_EQ(frame.Splitter()->widget(1), frame.HarmonicsPane());
    EXPECT_EQ(frame.VoltagePane()->Title(), "Колебания напряжения");
    EXPECT_EQ(frame.HarmonicsPane()->Title(), "Гармоники тока");

    // Both panes go through the same checks, so a setting made for one list and forgotten for the
    // other fails here, with the pane's title in the trace.
    for (app::CTitledChildWnd* pane : {frame.VoltagePane(), frame.HarmonicsPane()}) {
        QTableView* list = pane->List();
        SCOPED_TRACE(pane->Title().toStdString());
        ASSERT_EQ(list->model()->columnCount(), 2);
        EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(), "Дата/время");
        EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal).toString(), "Файл");
        // The date column has a lower bound only, while the file column must be exactly 120 wide.
        EXPECT_GE(list->columnWidth(0), 200);
        EXPECT_EQ(list->columnWidth(1), 120);
        // pixelSize() gives -1 for a font set in points, so this also holds the lists to a size
        // given in pixels.
        EXPECT_EQ(list->font().pixelSize(), 12);
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_TRUE(list->showGrid());
        EXPECT_FALSE(list->isSortingEnabled());
        EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
        // The selection stays as visible without the focus.
        EXPECT_EQ(list->palette().color(QPalette::Inactive, QPalette::Highlight),
                  list->palette().color(QPalette::Active, QPalette::Highlight));
    }
    EXPECT_EQ(frame.VoltagePane()->List()->font(), frame.HarmonicsPane()->List()->font());
}

TEST(RecordList, TimesShowTheLongDateWithoutTheWeekday)
{
    // The fields run year, month, weekday, day, hour, minute, second, millisecond. Here 5 is the
    // Friday and 18 the day; taking one for the other would give "5 декабря".
    const archive::SystemTime time{2026, 12, 5, 18, 9, 0, 30, 0};
    EXPECT_EQ(app::FormatRecordTime(time, QLocale(QStringLiteral("ru_RU"))), "18 декабря 2026 г. 09:00:30");
    // The C locale gets an all-digit form with the year first instead of a month name.
    EXPECT_EQ(app::FormatRecordTime(time, QLocale::c()), "2026-12-18 09:00:30");
    EXPECT_EQ(app::FormatRecordTime({2026, 6, 2, 16, 23, 5, 0, 0}, QLocale(QStringLiteral("ru_RU"))),
              "16 июня 2026 г. 23:05:00");
}

TEST(TitledChildWnd, ListTakesTheAreaBelowTheStrip)
{
    // The place the list must take in a pane of the given size: its top edge and its height, with
    // the full width in each case.
    struct Case {
        const char* title;
        QSize size;
        int top;
        int height;
    };
    app::CTitledChildWnd probe(QStringLiteral("x"));
    // The strip's height is asked of a pane instead of being written down as a number, so the
    // expected values follow whatever the class works out.
    const int strip = probe.CaptionHeight();
    // With a title the list starts below the strip and gets the rest of the 200 pixels. An empty
    // title leaves no strip, so the list starts at 0 and has all 200. A pane half as high as the
    // strip would leave a negative height, which must come out as 0.
    const Case cases[] = {
        {"Заголовок", {300, 200}, strip, 200 - strip},
        {"", {300, 200}, 0, 200},
        {"Заголовок", {300, strip / 2}, strip, 0},
    };
    for (const Case& c : cases) {
        app::CTitledChildWnd pane(QString::fromUtf8(c.title));
        pane.resize(c.size);
        pane.show();
        // Lets the pending show, resize and layout events run; the geometry read before that could
        // still be the old one.
        QApplication::processEvents();
        EXPECT_EQ(pane.List()->geometry(), QRect(0, c.top, c.size.width(), c.height)) << c.title;
    }
}

TEST(MainFrame, EveryResizeSplitsThePanesInHalfTheLeftNarrowerOnAnOddWidth)
{
    FakeDesktop desktop;
    CMainFrame frame(&desktop);
    frame.show();
    QSplitter* splitter = frame.Splitter();
    // Neighbouring widths must differ, because a resize to the size a window already has sends no
    // event and the dragged split would stay. The pairs one pixel apart bring in an even and an
    // odd width to share out.
    for (int width : {640, 641, 900, 901}) {
        // The user drags the bar; the next resize brings back the halves.
        splitter->setSizes({60, splitter->width() - 60});
        frame.resize(width, 400);
        QApplication::processEvents();
        const QList<int> sizes = splitter->sizes();
        // The handle takes its pixels from neither pane, so it comes off before halving. With 635
        // left over, the left pane gets 317 and the right one 318: the difference is 635 % 2 = 1.
        const int available = splitter->width() - splitter->handleWidth();
        EXPECT_EQ(sizes[0], available / 2) << width;
        EXPECT_EQ(sizes[1] - sizes[0], available % 2) << width;
    }
}

TEST(MainFrame, ResizeToFiveOrFewerPixelsLeavesTheSplitAlone)
{
    FakeDesktop desktop;
    CMainFrame frame(&desktop);
    frame.resize(800, 400);
    frame.show();
    QApplication::processEvents();
    // An uneven split, so that a halving by mistake would show. The handle's width is taken off to
    // make the two sizes add up to the room there is.
    frame.Splitter()->setSizes({100, frame.Splitter()->width() - 100 - frame.Splitter()->handleWidth()});
    // Read back instead of reusing the numbers passed in, as a splitter may adjust them to the
    // minimum sizes of its panes.
    const QList<int> before = frame.Splitter()->sizes();
    // The event is made by hand and sent straight to the frame. The window itself keeps its 800
    // pixels, and just the frame's handling of the event sees a width of 5, the upper edge of the
    // range that must be ignored.
    QResizeEvent minimised(QSize(5, 400), frame.size());
    QApplication::sendEvent(&frame, &minimised);
    EXPECT_EQ(frame.Splitter()->sizes(), before);
}

TEST(MainFrame, FocusOnTheFrameGoesToTheLeftList)
{
    FakeDesktop desktop;
    CMainFrame frame(&desktop);
    frame.show();
    frame.activateWindow();
    // Keyboard focus needs an active window: until then setFocus() only notes the widget and
    // hasFocus() stays false.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    frame.HarmonicsPane()->List()->setFocus();
    QApplication::processEvents();
    // Proves that the right list really had the focus; otherwise the check after the next step
    // could pass without anything having moved.
    ASSERT_TRUE(frame.HarmonicsPane()->List()->hasFocus());
    frame.setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(frame.VoltagePane()->List()->hasFocus());

    // Coming back to the window after another one had it.
    frame.HarmonicsPane()->List()->setFocus();
    // A second top-level window, needed to take the activation away from the frame and give it
    // back.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    // Qt by itself returns the focus to the widget that had it last, here the right list, so the
    // left one having it shows that the frame's own rule is at work.
    EXPECT_TRUE(frame.VoltagePane()->List()->hasFocus());
}

// A probe with a canned answer, which frees the test from the real state of the keyboard. Read()
// returns an optional; this probe has a value to give each time.
class FixedKeys final : public app::KeyStateProbe {
public:
    explicit FixedKeys(app::LockKeys keys) : m_keys(keys) {}
    std::optional<app::LockKeys> Read() override { return m_keys; }

private:
    app::LockKeys m_keys;
};

TEST(MainFrame, KeyStatePanesShowTheLockKeysWhereThePlatformTellsThem)
{
    FakeDesktop desktop;
    CMainFrame frame(&desktop);
    frame.SetKeyStateProbe(nullptr);
    // Without a probe the frame may have no panes at all or may keep them hidden; both are
    // accepted.
    if (frame.Indicator(0)) {
        EXPECT_FALSE(frame.Indicator(0)->isVisibleTo(&frame));
    }
    // The frame takes ownership of the probe. The three flags go to panes 0, 1 and 2 in order, so
    // the middle key is the one that is off.
    frame.SetKeyStateProbe(std::make_unique<FixedKeys>(app::LockKeys{true, false, true}));
    // Asked for the last pane, and fatal, because the lines below use the pointers unchecked.
    ASSERT_NE(frame.Indicator(2), nullptr);
    EXPECT_EQ(frame.Indicator(0)->text(), "CAP");
    EXPECT_EQ(frame.Indicator(1)->text(), "");
    EXPECT_EQ(frame.Indicator(2)->text(), "SCRL");
    // A key that is off empties its pane but does not hide it, so the others keep their places.
    // isVisibleTo() is used because the frame is not shown in this test, where isVisible() would
    // be false in any case.
    EXPECT_TRUE(frame.Indicator(1)->isVisibleTo(&frame));
}

// Date and time are judged separately: a valid part keeps its usual form, and an invalid one is
// written in plain digits behind a word that says so.
TEST(RecordTimes, AnInvalidPartIsGivenAsTheArchiveHoldsItAndCalledSo)
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // In order: all valid, though the weekday is 0, so that field is not held against the date; a
    // good date with a bad time, 31:60:60; month 13 and day 45 with a good time; and both parts
    // bad, where zeros are padded to 00.00.0000 and hour 24 is refused.
    const struct {
        archive::SystemTime time;
        const char* text;
    } cases[] = {
        {{2006, 6, 0, 16, 9, 0, 30, 0}, "16 июня 2006 г. 09:00:30"},
        {{2010, 1, 0, 30, 31, 60, 60, 0}, "30 января 2010 г., неверное время 31:60:60"},
        {{2010, 13, 0, 45, 9, 5, 7, 0}, "неверная дата 45.13.2010 09:05:07"},
        {{0, 0, 0, 0, 24, 0, 0, 0}, "неверная дата 00.00.0000, неверное время 24:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::FormatRecordTime(c.time, russian), QString::fromUtf8(c.text));
}

TEST(RecordLists, NoFocusFrameSitsOnASingleCell)
{
    FakeDesktop desktop;
    CMainFrame frame(&desktop);
    QTableView* list = frame.VoltagePane()->List();
    // A model of one row stands in for the list's own, which spares the test from reading an
    // archive.
    QStandardItemModel model(1, 2);
    model.setItem(0, 0, new QStandardItem(QStringLiteral("16 июня 2006 г. 09:00:30")));
    list->setModel(&model);
    // A cell painted as the current one of a focused list looks as any other cell of its row.
    auto paint = [&](QStyle::State state) {
        QStyleOptionViewItem option;
        // Takes palette and font from the list, so the cell is drawn with its real colours.
        option.initFrom(list);
        option.rect = QRect(0, 0, 200, 24);
        // The state passed in is the only thing that differs between two calls, so any difference
        // between the images comes from the focus flag.
        option.state = QStyle::State_Enabled | QStyle::State_Active | state;
        QImage image(option.rect.size(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels. Without the fill, two equal paintings could compare
        // as different wherever the delegate leaves the background alone.
        image.fill(Qt::white);
        QPainter painter(&image);
        list->itemDelegate()->paint(&painter, option, model.index(0, 0));
        return image;
    };
    // QImage compares pixel by pixel, so even a dotted line around the cell would fail this.
    EXPECT_EQ(paint(QStyle::State_HasFocus), paint(QStyle::State_None));
    // The model is destroyed before the frame, being declared after it, so the list lets go of it
    // first.
    list->setModel(nullptr);
}

// The text a rich-text label shows, without its markup.
QString ShownText(const QLabel& label)
{
    // Parsing the HTML leaves the visible characters only; the label's own text() would include
    // the link tags and addresses, which take no room on screen.
    QTextDocument shown;
    shown.setHtml(label.text());
    return shown.toPlainText();
}

TEST(StatusBar, ALongMessageEndsInAnEllipsisWithTheWholeMessageAsTooltip)
{
    FakeDesktop desktop;
    CMainFrame frame(&desktop);
    frame.show();
    // As narrow as the frame allows, so the six paths added below cannot fit.
    frame.resize(frame.minimumWidth(), 400);
    QString whole = QStringLiteral("Сохранены файлы");
    for (int i = 0; i < 6; ++i)
        whole += QStringLiteral(" /home/lab/Documents/Pelmatic/Периодные значения напряжения %1.xlsx,").arg(i);
    frame.statusBar()->showMessage(whole);
    // Showing a message posts a layout request. It is delivered here, so the pane has its final
    // width before the text is measured.
    QApplication::sendPostedEvents(); // the bar's layout
    auto* pane = frame.statusBar()->findChild<QLabel*>(QStringLiteral("message"));
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->text().endsWith(u'…')) << pane->text().toStdString();
    // Without the ellipsis, its last character, the shown text must be a beginning of the message:
    // it is cut at the end, not in the middle.
    EXPECT_TRUE(whole.startsWith(pane->text().chopped(1)));
    EXPECT_LE(pane->fontMetrics().horizontalAdvance(pane->text()), pane->contentsRect().width());
    EXPECT_EQ(pane->toolTip(), whole);
    // Shortening is for display only. Code that asks the bar for its message still gets all of it,
    // which tests searching it for file names rely on.
    EXPECT_EQ(frame.statusBar()->currentMessage(), whole);
    // A message that fits is shown whole, with no tooltip repeating it.
    frame.statusBar()->showMessage(QStringLiteral("Прочитано 1 архив, 2 записи."));
    EXPECT_EQ(pane->text(), "Прочитано 1 архив, 2 записи.");
    EXPECT_TRUE(pane->toolTip().isEmpty());
}

TEST(StatusBar, FileLinksAreShortenedToThePaneAndKeepTheirWholePaths)
{
    // rootPath() makes the paths absolute on each platform, with a drive letter where there is
    // one.
    const QStringList paths = {
        QDir::rootPath() + QStringLiteral("lab/Периодные значения напряжения 2006-06-16 09-31-23.xlsx"),
        QDir::rootPath() + QStringLiteral("lab/Коэффициенты гармоник тока 2006-06-16 09-03-50.xlsx")};
    app::FileLinksLabel label;
    label.SetFiles(paths);
    label.show();
    // The first width is meant to be too small for the names, the second is the one the label asks
    // for, where nothing may be cut.
    for (const int width : {label.minimumSizeHint().width() + 80, label.sizeHint().width()}) {
        SCOPED_TRACE(width);
        label.resize(width, label.sizeHint().height());
        const QString shown = ShownText(label);
        EXPECT_LE(label.fontMetrics().horizontalAdvance(shown), label.contentsRect().width()) << shown.toStdString();
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Последние файлы: ")));
        // Checked both ways: an ellipsis must be there when the label is narrower than its wish,
        // and must be absent at full width.
        EXPECT_EQ(shown.contains(u'…'), width < label.sizeHint().width()) << shown.toStdString();
        for (const QString& path : paths) {
            // The link opens the whole path; the tooltip names it whole.
            EXPECT_TRUE(label.text().contains(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toHtmlEscaped()));
            EXPECT_TRUE(label.toolTip().contains(QDir::toNativeSeparators(path)));
        }
    }
    // With no files there is nothing to link to, so the label hides itself instead of showing its
    // heading alone.
    label.SetFiles({});
    EXPECT_FALSE(label.isVisible());
}

TEST(AboutBox, ShowsTheIconTheVersionAndOk)
{
    app::CAboutDlg box;
    EXPECT_EQ(box.windowTitle(), "О программе");
    EXPECT_EQ(box.findChild<QLabel*>("text")->text(), "Pelmatic, версия 1.0");
    EXPECT_FALSE(box.findChild<QLabel*>("icon")->pixmap().isNull());
    auto* ok = box.findChild<QPushButton*>("ok");
    EXPECT_TRUE(ok->isDefault());
    // show() returns at once, where exec() would wait for an answer that the next line has yet to
    // give.
    box.show();
    ok->click();
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

} // namespace

namespace {

// Shows `text` through the system desktop and presses Enter in the box; `look` sees the box first.
int ShowAndEnter(const QString& text, const QString& caption, unsigned style,
                 const std::function<void(QMessageBox&)>& look)
{
    // ShowMessage does not return until the box is answered, so the key press has to come from a
    // timer running in the box's own event loop.
    auto* press = new QTimer;
    press->setInterval(10);
    QObject::connect(press, &QTimer::timeout, press, [&, press] {
        // Null while no message box is up yet; the timer then tries again 10 ms later.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        look(*box);
        QTest::keyClick(box, Qt::Key_Return);
        // The timer is deleted later, not at once, because its own signal is still being handled
        // here.
        press->deleteLater();
    });
    press->start();
    return app::SystemDesktop().ShowMessage(nullptr, text, caption, style);
}

TEST(SystemMessages, EnterTakesTheDefaultAnswerAndTheTextCanBeSelected)
{
    struct Case {
        unsigned style;
        QString caption;
        int enter;
        QMessageBox::Icon icon;
    };
    // With Yes and No, Enter takes the first button unless MB_DEFBUTTON2 moves the default to No.
    // Styles without a button flag give a single OK.
    const Case cases[] = {
        {jobs::MB_YESNO | jobs::MB_ICONQUESTION, "Внимание", jobs::IDYES, QMessageBox::Question},
        {jobs::MB_YESNO | jobs::MB_ICONQUESTION | jobs::MB_DEFBUTTON2, "Внимание", jobs::IDNO, QMessageBox::Question},
        {jobs::MB_ICONERROR, "Внимание", jobs::IDOK, QMessageBox::Critical},
        {jobs::MB_ICONEXCLAMATION, "Внимание", jobs::IDOK, QMessageBox::Warning},
        // The sign follows the caption: no warning sign under "Ошибка".
        {jobs::MB_ICONEXCLAMATION, "Ошибка", jobs::IDOK, QMessageBox::Critical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        Qt::TextInteractionFlags flags;
        // Starts as a value none of the cases expects, so a callback that never ran would be
        // noticed.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        EXPECT_EQ(ShowAndEnter(QStringLiteral("/a/long/path/file.IM2"), c.caption, c.style,
                               [&](QMessageBox& box) {
                                   flags = box.textInteractionFlags();
                                   icon = box.icon();
                               }),
                  c.enter);
        EXPECT_TRUE(flags & Qt::TextSelectableByMouse);
        EXPECT_EQ(icon, c.icon);
    }
}

TEST(SystemMessages, APathOnALineOfItsOwnIsShownWhole)
{
    // Wider than a message box's usual line (where plain text breaks at a space or "/") and narrower
    // than the screen, whatever the fonts: folders with spaces added until it is.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QFontMetrics metrics(QApplication::font("QMessageBoxLabel"));
    // The width taken as usual: half the screen but at most 500 pixels. On a screen 1920 wide that
    // is 500, and the path then has to reach 500 * 6 / 5 = 600.
    const int usual = std::min(screen->availableGeometry().width() / 2, 500);
    QString path = QDir::rootPath() + QStringLiteral("home/lab/Documents");
    // Measured with the file name already on, since that is added after the loop; each pass puts
    // in one more folder with a space in its name.
    while (metrics.horizontalAdvance(path + QStringLiteral("/Периодные значения.xlsx")) < usual * 6 / 5)
        path += QStringLiteral("/Испытания 2006");
    path = QDir::toNativeSeparators(path + QStringLiteral("/Периодные значения.xlsx"));
    const QString text = QStringLiteral("Не удаётся записать книгу «Периодные значения напряжения».\n") + path +
                         QStringLiteral("\nНе удаётся создать файл. Отказано в доступе.");
    int labelWidth = 0;
    int pathWidth = 0;
    QString selectable;
    ShowAndEnter(text, QStringLiteral("Ошибка"), jobs::MB_ICONERROR, [&](QMessageBox& box) {
        auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        // A fatal failure leaves this callback only: Enter is still pressed afterwards and the box
        // closes, so the test cannot hang.
        ASSERT_NE(label, nullptr);
        labelWidth = label->contentsRect().width();
        pathWidth = label->fontMetrics().horizontalAdvance(path);
        // All of it, as a drag of the mouse over the text selects it.
        QTextDocument shown;
        shown.setHtml(label->text());
        // characterCount() includes the mark that ends the last paragraph, which cannot be
        // selected, hence one less. It is counted on the parsed text, as the markup is no part of
        // a selection.
        label->setSelection(0, shown.characterCount() - 1);
        selectable = label->selectedText();
    });
    // A condition of the test, not of the program: on too small a screen no box could show the
    // path on one line.
    ASSERT_LT(pathWidth, screen->availableGeometry().width() - 200) << "the test's path does not fit the screen";
    EXPECT_GE(labelWidth, pathWidth);
    // Selected, it is the path as given, not markup.
    EXPECT_TRUE(selectable.contains(path)) << selectable.toStdString();
    EXPECT_FALSE(selectable.contains(u'<')) << selectable.toStdString();
    // U+00A0 looks like a space but is another character, so a path pasted with it would name a
    // different file.
    EXPECT_FALSE(selectable.contains(QChar(0x00A0))) << "spaces copied as no-break spaces";
}

} // namespace
