// The main window's plot and panes: the plot is the centre, the header, values, bottles and
// remote depth views are panes around it. Where the panes lie (docked, tabbed, floating, their
// sizes) and the window's own place belong to the user and are kept in a file of the user's
// configuration folder; which views are shown and where a floating view lies stay in the
// environment, as when every view was a window of its own.

#include "ui/MainForm.h"

#include "foundation/EventLog.h"
#include "records/Environ.h"
#include "ui/BottlesForm.h"
#include "ui/HeaderForm.h"
#include "ui/HelpViewer.h"
#include "ui/PaneDock.h"
#include "ui/PlotForm.h"
#include "ui/ValuesForm.h"
#include "ui/WindowPlace.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>

#include <algorithm>

namespace marevo {

namespace {

// The version of the stored pane layout: a layout of another version is not restored.
constexpr int LayoutVersion = 1;

} // namespace

void TMainForm::BuildWindows() {
    LayoutFile = (QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                  QStringLiteral("/Marevo/layout.ini"))
                     .toStdString();
    setDockOptions(AnimatedDocks | AllowNestedDocks | AllowTabbedDocks);
    // The panes' own places stay theirs; the plot never leaves the centre.
    plot_ = new TPlotForm(app_.config, app_.cast, *this, nullptr, this);
    plot_->setWindowFlags(Qt::Widget);
    setCentralWidget(plot_);
    connect(plot_, &QWidget::windowTitleChanged, this, [this] { ShowPlotCaption(); });

    const auto onLine = [this] { return app_.cast.Acqui.ProbeOnLine; };
    values_ = new TValuesForm(
        app_.config, app_.cast,
        {onLine, [this] { return shell_->Tools().cursor; },
         [this] { return shell_->Tools().flaggedFilter; },
         [this](int row) { plot_->PlotMainFrame->SetCursor(row); },
         [this] { ValueParameters(); }, [this] { ExportCast(); }},
        nullptr, this);
    bottles_ = new TBottlesForm(
        app_.config, app_.cast,
        {onLine, [this] { return Action("FireBottle")->isEnabled(); },
         [this](bool again, int bottle) { FireRequest(again, bottle); },
         [this] { FireControls(); }, [this] { Action("PrintBottles")->trigger(); },
         [this] { ExportBottles(); }, [this] { BottleParameters(); },
         [this] { plot_->PlotMainFrame->SetPlot(); }},
        nullptr, this);
    // The header scrolls rather than cut its last fields in a short pane.
    auto* header = new QScrollArea(this);
    header->setWindowTitle(QStringLiteral("Header"));
    header->setFrameShape(QFrame::NoFrame);
    header->setWidgetResizable(true);
    headerForm_ = new THeaderForm(header);
    header->setWidget(headerForm_);
    header_ = header;

    TEnviron& env = app_.environ;
    headerPane_ = AddPane(QStringLiteral("HeaderPane"), header_, env.HeaderRect, {300, 200},
                          Qt::LeftDockWidgetArea);
    valuesPane_ = AddPane(QStringLiteral("ValuesPane"), values_, env.ValueRect, {300, 160},
                          Qt::RightDockWidgetArea);
    bottlesPane_ = AddPane(QStringLiteral("BottlesPane"), bottles_, env.BottlesRect, {300, 160},
                           Qt::RightDockWidgetArea);
    const std::pair<TPaneDock*, const char*> items[] = {
        {headerPane_, "Header"}, {valuesPane_, "Values"}, {bottlesPane_, "Bottles"}};
    for (const auto& [pane, text] : items) {
        QAction* toggle = pane->toggleViewAction();
        toggle->setText(QString::fromLatin1(text));
        toggle->setObjectName(QStringLiteral("View") + QString::fromLatin1(text));
        // Shown from the menu, a pane comes to the front of the panes tabbed with it.
        connect(toggle, &QAction::triggered, pane, [pane](bool shown) {
            if (shown)
                pane->raise();
        });
        AddPaneItem(toggle);
    }
}

TPaneDock* TMainForm::AddPane(const QString& name, QWidget* view, TWindowRect& place,
                              QSize minimum, Qt::DockWidgetArea area) {
    auto* pane = new TPaneDock(name, view, place, minimum, this);
    panes_.push_back(pane);
    addDockWidget(area, pane);
    pane->hide();
    return pane;
}

void TMainForm::AddPaneItem(QAction* item) {
    menus_["ViewMenu"]->insertAction(paneItems_, item);
    actions_[item->objectName()] = item;
}

QDockWidget* TMainForm::Pane(const QString& name) const {
    for (TPaneDock* pane : panes_)
        if (pane->objectName() == name)
            return pane;
    return nullptr;
}

void TMainForm::DefaultLayout() {
    for (TPaneDock* pane : panes_) {
        pane->KeepPlace(false);
        pane->setFloating(false);
    }
    const bool rdrShown = !rdrPane_->isHidden();
    for (TPaneDock* pane : panes_)
        removeDockWidget(pane);
    // The header's fields down the left; values over bottles on the right, each as wide as
    // its columns need; the plot takes what is left.
    addDockWidget(Qt::LeftDockWidgetArea, headerPane_);
    addDockWidget(Qt::LeftDockWidgetArea, rdrPane_);
    addDockWidget(Qt::RightDockWidgetArea, valuesPane_);
    addDockWidget(Qt::RightDockWidgetArea, bottlesPane_);
    for (TPaneDock* pane : {headerPane_, valuesPane_, bottlesPane_})
        pane->show();
    rdrPane_->setVisible(rdrShown);

    const int scroll = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int w = width();
    const int headerWidth = std::clamp(headerForm_->sizeHint().width(), w / 5, w * 3 / 10);
    const int valuesWidth = std::clamp(values_->ColumnsWidth() + scroll, w / 4, w * 9 / 20);
    resizeDocks({headerPane_, valuesPane_}, {headerWidth, valuesWidth}, Qt::Horizontal);
    const int h = height();
    resizeDocks({valuesPane_, bottlesPane_}, {h * 11 / 20, h * 9 / 20}, Qt::Vertical);
    for (TPaneDock* pane : panes_)
        pane->KeepPlace(true);
}

bool TMainForm::RestoreLayout() {
    QSettings stored(QString::fromStdString(LayoutFile.string()), QSettings::IniFormat);
    const QByteArray geometry = stored.value(QStringLiteral("Window/geometry")).toByteArray();
    const QByteArray state = stored.value(QStringLiteral("Window/panes")).toByteArray();
    if (!geometry.isEmpty() && restoreGeometry(geometry)) {
        // Kept on the screen: without a window manager the restored place is moved down by
        // the height of a title bar that is not there, which hides the status bar.
        TWindowRect place;
        StoreWindowRect(this, place);
        PlaceWindow(this, place, {});
    }
    // The default first: a pane the stored layout does not know keeps its default place.
    DefaultLayout();
    for (TPaneDock* pane : panes_)
        pane->KeepPlace(false);
    const bool restored = !state.isEmpty() && restoreState(state, LayoutVersion);
    ApplyEnvironPanes();
    return restored;
}

void TMainForm::ApplyEnvironPanes() {
    const TEnviron& env = app_.environ;
    headerPane_->setVisible(env.HeaderShown != 0);
    valuesPane_->setVisible(env.ValueShown != 0);
    bottlesPane_->setVisible(env.BottleShown != 0);
    rdrPane_->setVisible(false); // shown by the repeater's switch when the environment says
    for (TPaneDock* pane : panes_)
        pane->ApplyPlace();
}

void TMainForm::SaveLayout() const {
    const QString file = QString::fromStdString(LayoutFile.string());
    QSettings stored(file, QSettings::IniFormat);
    stored.setValue(QStringLiteral("Window/geometry"), saveGeometry());
    stored.setValue(QStringLiteral("Window/panes"), saveState(LayoutVersion));
    stored.sync();
    if (stored.status() != QSettings::NoError)
        WriteLog("The window layout could not be written to " + LayoutFile.string());
}

void TMainForm::ShowPlotCaption() {
    const QString plot = plot_->windowTitle();
    setWindowTitle(plot.isEmpty() || plot == QStringLiteral("Plot")
                       ? caption_
                       : caption_ + QStringLiteral(" - ") + plot);
}

void TMainForm::FirstShow() {
    RestoreLayout();
    const TEnviron& env = app_.environ;
    ApplyRemoteDepth();
    if (env.RDRShown && env.RemoteDepth.Enabled != 0)
        ShowRemoteDepthView();
    // Reopening the last cast reads its file on the worker, as every opening does.
    RunLong([this] { shell_->FirstShow(); });
}

void TMainForm::ResetPositions() {
    shell_->ResetWindowPlaces();
    DefaultLayout();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (LongWorkRunning() || !shell_->CanClose()) {
        if (LongWorkRunning())
            QApplication::beep();
        event->ignore();
        return;
    }
    TEnviron& env = app_.environ;
    env.PlotShown = 1; // the plot is the window's centre
    env.ValueShown = valuesPane_->toggleViewAction()->isChecked();
    env.BottleShown = bottlesPane_->toggleViewAction()->isChecked();
    env.HeaderShown = headerPane_->toggleViewAction()->isChecked();
    SaveLayout();
    CloseRemote();
    shell_->Close();
    if (manual_)
        manual_->close();
    event->accept();
}

} // namespace marevo
