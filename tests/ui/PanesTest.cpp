// The main window's panes at the size of a 1280×800 screen: the default layout with a stored cast
// shown (every pane visible, none over another or the plot, all inside the window, no panel text
// cut), the user's layout kept from one run to the next, the environment's bounds for a floating
// pane, and View › Reset position.

#include "ui/MainForm.h"

#include "records/Environ.h"
#include "support/AppEnv.h"
#include "support/Cruises.h"
#include "ui/PlotForm.h"
#include "ui/ValuesForm.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace marevo {
namespace {

namespace fs = std::filesystem;

const QString PaneNames[] = {QStringLiteral("HeaderPane"), QStringLiteral("ValuesPane"),
                             QStringLiteral("BottlesPane")};

struct TPanesTest : ::testing::Test {
    TPanesTest() { NewForm(); }

    // A run of the program on the test's data root, for the test's user, on a 1280×800 screen.
    void NewForm() {
        form = std::make_unique<TMainForm>(env);
        form->LayoutFile = env.dir / "user" / "layout.ini";
        form->OpenDataDialog = [] { return std::nullopt; };
        form->NewCruiseDialog = [](TCastInfo& c) {
            c.InfoStr[1].Set("Demo20261213171536"); // as long as the demo's names
            c.InfoStr[2].Set("Demo20261213171536");
            return true;
        };
        form->setGeometry(0, 0, 1280, 800);
        ASSERT_TRUE(form->StartUp());
        form->show();
        form->FirstShow();
        form->WaitLongWork();
    }
    // The first run: a new cruise with one imported cast, shown.
    void ImportOneCast() {
        form->Action("FileNew")->trigger();
        const auto raws = test::LoggerCopies(env.dir / "logger", 1);
        form->LoggerFilesDialog = [raws] { return raws; };
        form->Action("ImportLoggersTool")->trigger();
        form->WaitLongWork();
        ASSERT_EQ(form->Shell().LoadedCastNumber(), 1);
    }
    QDockWidget* Pane(const QString& name) const { return form->Pane(name); }
    // The next run, after this one closed.
    void Restart() {
        ASSERT_TRUE(form->close());
        form.reset();
        NewForm();
    }

    test::TAppEnv env;
    std::unique_ptr<TMainForm> form;
};

// Every pane shown, docked, inside the window, over neither another pane nor the plot.
void ExpectDefaultLayout(const TMainForm& form) {
    const QRect window = form.rect();
    std::vector<std::pair<QString, QRect>> placed{
        {QStringLiteral("plot"), form.centralWidget()->geometry()}};
    for (const QString& name : PaneNames) {
        const QDockWidget* pane = form.Pane(name);
        ASSERT_NE(pane, nullptr) << name.toStdString();
        EXPECT_TRUE(pane->isVisible()) << name.toStdString();
        EXPECT_FALSE(pane->isFloating()) << name.toStdString();
        EXPECT_TRUE(window.contains(pane->geometry())) << name.toStdString();
        EXPECT_TRUE(form.tabifiedDockWidgets(const_cast<QDockWidget*>(pane)).isEmpty())
            << name.toStdString();
        placed.emplace_back(name, pane->geometry());
    }
    for (std::size_t i = 0; i < placed.size(); ++i)
        for (std::size_t j = i + 1; j < placed.size(); ++j)
            EXPECT_FALSE(placed[i].second.intersects(placed[j].second))
                << placed[i].first.toStdString() << " over " << placed[j].first.toStdString();
    // The plot keeps room for its scales.
    EXPECT_GE(form.centralWidget()->width(), 420);
    EXPECT_GE(form.centralWidget()->height(), 420);
}

TEST_F(TPanesTest, TheDefaultLayoutFitsA1280By800ScreenWithNothingCut) {
    ImportOneCast();
    EXPECT_EQ(form->size(), QSize(1280, 800));
    ExpectDefaultLayout(*form);

    // The status bar's texts, up to the last link light.
    for (const QLabel* label : form->statusBar()->findChildren<QLabel*>()) {
        if (!label->isVisible())
            continue;
        EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
        EXPECT_LE(label->mapTo(form.get(), QPoint(label->width(), 0)).x(), form->width())
            << label->text().toStdString();
    }
    // The tool bar shows every button (no "more" arrow).
    for (const QToolBar* bar : form->findChildren<QToolBar*>())
        for (const QToolButton* more : bar->findChildren<QToolButton*>(
                 QStringLiteral("qt_toolbar_ext_button")))
            EXPECT_FALSE(more->isVisible());
    // Every column of the values table and every field of the header, without scrolling across.
    const QTableView* values = form->ValuesWindow()->Grid();
    EXPECT_FALSE(values->horizontalScrollBar()->isVisible())
        << values->horizontalHeader()->length() << " in " << values->viewport()->width();
    const auto* header = qobject_cast<const QScrollArea*>(form->HeaderWindow());
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(header->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(header->verticalScrollBar()->isVisible());
}

TEST_F(TPanesTest, TheUsersLayoutIsKeptAndResetPositionRestoresTheDefault) {
    const int headerWidth = Pane(PaneNames[0])->width();
    // The operator's layout: values and bottles tabbed, the header wider, the values' item
    // closing and reopening its pane.
    form->tabifyDockWidget(Pane(PaneNames[1]), Pane(PaneNames[2]));
    form->resizeDocks({Pane(PaneNames[0])}, {headerWidth + 120}, Qt::Horizontal);
    QAction* item = form->Action("ViewValues");
    item->trigger();
    EXPECT_FALSE(Pane(PaneNames[1])->isVisible());
    item->trigger();
    EXPECT_TRUE(Pane(PaneNames[1])->isVisible());
    const int wider = Pane(PaneNames[0])->width();
    ASSERT_GT(wider, headerWidth + 60);

    Restart();
    EXPECT_EQ(form->size(), QSize(1280, 800));
    EXPECT_EQ(form->tabifiedDockWidgets(Pane(PaneNames[1])),
              QList<QDockWidget*>{Pane(PaneNames[2])});
    EXPECT_EQ(Pane(PaneNames[0])->width(), wider);

    form->Action("ResetPosition")->trigger();
    QApplication::processEvents(); // the panes laid out as the window's next paint shows them
    ExpectDefaultLayout(*form);
    EXPECT_EQ(Pane(PaneNames[0])->width(), headerWidth);
}

TEST_F(TPanesTest, AFloatingPaneTakesTheEnvironmentsPlaceAndAClosedOneStaysClosed) {
    QDockWidget* bottles = Pane(PaneNames[2]);
    bottles->setFloating(true);
    bottles->setGeometry(120, 130, 400, 300);
    EXPECT_EQ(env.environ.BottlesRect.Left, 120);
    EXPECT_EQ(env.environ.BottlesRect.Bottom, 430);
    form->Action("ViewHeader")->trigger(); // closes the header
    Restart();
    EXPECT_EQ(env.environ.HeaderShown, 0);
    EXPECT_FALSE(Pane(PaneNames[0])->isVisible());
    EXPECT_TRUE(Pane(PaneNames[2])->isFloating());
    EXPECT_EQ(Pane(PaneNames[2])->geometry(), QRect(120, 130, 400, 300));

    // The environment's bounds rule over those of the user's layout (an environment edited or
    // copied from another workstation).
    ASSERT_TRUE(form->close());
    env.environ.BottlesRect = {50, 60, 450, 360};
    ASSERT_TRUE(env.environ.EnvToFile({}));
    form.reset();
    NewForm();
    EXPECT_EQ(Pane(PaneNames[2])->geometry(), QRect(50, 60, 400, 300));
}

} // namespace
} // namespace marevo
