/*
 * Builds the application's main window (menus, toolbar, status bar with progress and link lights,
 * and the panes) and routes each command to the TMainShell made in the constructor. Every action
 * is registered by object name in actions_, so Action, SetAction, ToolsChanged and ModeChanged can
 * find it later and apply the shell's per-mode enabled and visible states. Slow commands go
 * through RunLong, which allows one worker thread at a time, locks the menus and toolbars, and
 * queues its ending back onto the GUI thread, where the worker is joined. The shell's callbacks
 * wrap their widget work in RunOnGuiThread, since the shell may call them from that worker. The
 * dialogs are std::function members set in the constructor, so a command's logic does not depend
 * on the concrete dialog.
 */
#include "ui/MainForm.h"

#include "foundation/DateTime.h"
#include "foundation/EventLog.h"
#include "foundation/FileNames.h"
#include "foundation/Guard.h"
#include "foundation/Runtime.h"
#include "processing/ParamCollection.h"
#include "records/CastInfo.h"
#include "records/Config.h"
#include "records/Environ.h"
#include "ui/ConfigForm.h"
#include "ui/BottlesForm.h"
#include "ui/DataDialogs.h"
#include "ui/CruiseEditorDialog.h"
#include "ui/EnvironmentDialog.h"
#include "ui/HeaderForm.h"
#include "ui/HelpViewer.h"
#include "ui/ParameterEditor.h"
#include "ui/ParaListDialog.h"
#include "ui/PlotForm.h"
#include "ui/PrintDialogs.h"
#include "ui/QtSeams.h"
#include "ui/UploadDialog.h"
#include "ui/ValuesForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <fmt/core.h>

namespace marevo {

namespace fs = std::filesystem;

namespace {

// Converts a path through its narrow string() form, so a path reaches Qt the same way as a
// std::string.
QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

// Shared by OpenConfig and SaveConfigAs, so both dialogs offer the same file types.
const QString ConfigFilter = QStringLiteral("Marevo Configuration files (*.cfg *.CFG)");

// The cast export's filters, in the order of TExportFormat.
const QStringList& ExportFilters() {
    // Built once on first use. Two entries share "*.txt", so ExportCastDialog tells Text from ODV
    // by which filter was selected, not by the file's extension.
    static const QStringList filters{QStringLiteral("Text (*.txt)"), QStringLiteral("NetCDF (*.nc)"),
                                     QStringLiteral("ODV spreadsheet (*.txt)")};
    return filters;
}

// The link indicator colours by state: offline, good, error, white.
const char* const LinkColours[] = {"#9a9a9a", "#1fa83a", "#d22a2a", "#ffffff"};

} // namespace

TMainForm::TMainForm(TApplication& app, QWidget* parent)
    : QMainWindow(parent), app_(app), shell_(std::make_unique<TMainShell>(app, *this)) {
    // caption_ is replaced with the shell's caption once StartUp succeeds.
    setWindowTitle(caption_);
    // The whole screen: the plot and the panes share it (a stored layout replaces this). Moved
    // by its frame's corner, so that without a window manager nothing is pushed off the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        resize(screen->availableGeometry().size());
        move(screen->availableGeometry().topLeft());
    }
    // The acquisition items look up alarm_ and "StartStopTool" only when they are triggered, so
    // the menus can be built before the toolbar that makes them.
    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    BuildWindows();
    InitBatch();
    InitAcqui();
    InitRemote();

    // The dialogs; tests replace them.
    OpenDataDialog = [this]() -> std::optional<std::pair<std::string, int>> {
        // Proposes the configured cruise and the loaded cast, and fetches each cruise's cast list
        // through the shell only when the dialog asks for it. A rejected dialog or a cast number
        // of 0 or less gives nullopt.
        TOpenDataDialog dialog(
            shell_->Cruises(), [this](const std::string& c) { return shell_->Casts(c); },
            app_.config.GenCfg.CruiseName.Get(), shell_->LoadedCastNumber(), this);
        if (dialog.exec() != QDialog::Accepted || dialog.Cast() <= 0)
            return std::nullopt;
        return std::make_pair(dialog.Cruise(), dialog.Cast());
    };
    FileDialog = [this](bool save, const QString& title, const fs::path& proposed,
                        const QString& filter) -> fs::path {
        // A cancelled Qt dialog returns an empty string, which becomes an empty path; every caller
        // treats an empty path as "nothing chosen".
        const QString chosen = save ? QFileDialog::getSaveFileName(this, title, Q(proposed), filter)
                                    : QFileDialog::getOpenFileName(this, title, Q(proposed), filter);
        return chosen.toStdString();
    };
    ExportCastDialog = [this](const fs::path& proposed)
        -> std::optional<std::pair<fs::path, TExportFormat>> {
        const std::unique_ptr<QFileDialog> dialog = NewExportCastDialog(this, proposed);
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            return std::nullopt;
        // indexOf gives -1 for a filter not in the list, and the max turns that into 0, the first
        // format (Text). For example, with "NetCDF (*.nc)" selected the index is 1.
        const auto format = static_cast<TExportFormat>(
            std::max<qsizetype>(0, ExportFilters().indexOf(dialog->selectedNameFilter())));
        return std::pair{fs::path(dialog->selectedFiles().front().toStdString()), format};
    };
    LoggerFilesDialog = [this]() {
        // The dialog opens in the data root's "uMvo" folder. A cancelled dialog yields an empty
        // vector, which ImportLoggers takes as nothing to do.
        std::vector<fs::path> files;
        const QStringList chosen = QFileDialog::getOpenFileNames(
            this, QStringLiteral("Open MicroMarevo/Vandrel files"),
            Q(shell_->DataRoot() / "uMvo"),
            QStringLiteral("MicroMarevo/Vandrel files (*.raw *.RAW)"));
        for (const QString& f : chosen)
            files.emplace_back(f.toStdString());
        return files;
    };
    // Runs the dialog modally and reports only acceptance. Commands use this instead of calling
    // exec themselves.
    RunDialog = [](QDialog& dialog) { return dialog.exec() == QDialog::Accepted; };
    NewCruiseDialog = [this](TCastInfo& header) {
        TNewCruiseForm dialog(header, shell_->DataRoot(), this);
        return dialog.exec() == QDialog::Accepted;
    };
    ParaListDialog = [this](const QString& title, TParaList& list) {
        // The values window may show the derived columns of the binned table.
        const bool values = &list == &app_.config.GenCfg.CurParaList;
        TParaListDialog dialog(title, list, app_.probe, app_.cast, this, values);
        return dialog.exec() == QDialog::Accepted;
    };
    InitFiring();
}

TMainForm::~TMainForm() {
    // An upload still running ends (and its worker with it) before the windows it uses go.
    upload_.reset();
    // A cast still running ends unstored before the windows its worker refreshes go.
    rtcast_.reset();
    // A std::thread destroyed while joinable terminates the program, so a worker still running is
    // waited for. Its queued ending is what joins it, which needs the event loop that WaitLongWork
    // serves.
    if (worker_.joinable())
        WaitLongWork();
}

// ---- Building -------------------------------------------------------------------------------------

QAction* TMainForm::Add(QMenu* menu, const QString& name, const QString& text,
                        std::function<void()> slot, const QKeySequence& key) {
    // The action is parented to the form, so Qt deletes it. It is registered under its name, so
    // Action and SetAction can reach it, and a later Add with the same name replaces the map
    // entry. The action is returned so callers can disable or hide it at once.
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    if (!key.isEmpty())
        a->setShortcut(key);
    connect(a, &QAction::triggered, this, [slot] { slot(); });
    menu->addAction(a);
    actions_[name] = a;
    return a;
}

void TMainForm::BuildMenus() {
    QMenuBar* bar = menuBar();
    // Registers each menu's own action under the menu's name. ModeChanged can then enable or hide
    // a whole menu with one SetAction call.
    const auto menu = [&](const QString& name, const QString& title) {
        QMenu* m = bar->addMenu(title);
        m->menuAction()->setObjectName(name);
        menus_[name] = m;
        actions_[name] = m->menuAction();
        return m;
    };
    QMenu* file = menu("FileMenu", "&File");
    Add(file, "FileNew", "&New Cruise", [this] { FileNew(); }, QKeySequence(Qt::CTRL | Qt::Key_N));
    Add(file, "FileOpen", "&Open", [this] { FileOpen(); }, QKeySequence(Qt::CTRL | Qt::Key_O));
    Add(file, "FileSave", "&Save", [this] { FileSave(); }, QKeySequence(Qt::CTRL | Qt::Key_S));
    QMenu* exportMenu = file->addMenu("Export As &Text");
    QMenu* current = exportMenu->addMenu("Current Cast");
    Add(current, "ExportCast", "Extract cast data", [this] { ExportCast(); });
    Add(current, "ExportSmoothed", "Smoothed cast data", [] {})->setEnabled(false);
    Add(current, "ExportRaw", "Raw cast data", [] {})->setEnabled(false);
    Add(exportMenu, "ExportHeader", "Header", [this] { ExportHeader(); });
    Add(exportMenu, "ExportBottles", "Bottle List", [this] { ExportBottles(); });
    QMenu* import = file->addMenu("&Import");
    Add(import, "ImportRaw", "Raw", [this] { OpenRawFile(); });
    Add(import, "ImportLoggers", "MicroMarevo/Vandrel files", [this] { ImportLoggers(); });
    file->addSeparator();
    Add(file, "PrinterSetup", "Printer Setup", [this] { PrinterSetup(this); });
    Add(file, "PlotSetup", "Plot Setup", [this] {
        EditPlotSetup(app_, [this] { ShowManual(QStringLiteral("printing.md")); }, this);
    });
    QMenu* print = file->addMenu("&Print");
    Add(print, "PrintPlotItem", "Plot", [this] { PrintPlot(); });
    Add(print, "PrintBottles", "Bottles", [this] {
        Guarded("PrintBottlesClick", "Print Bottle",
                [this] { PrintBottlesCommand(app_, *shell_, PdfChooser()); });
    });
    file->addSeparator();
    Add(file, "Quit", "&Quit", [this] { close(); });

    QMenu* view = menu("ViewMenu", "&View");
    // The plot is the window's centre: its item brings the window to the front.
    Add(view, "ViewPlot", "Plot", [this] { raise(), activateWindow(), plot_->setFocus(); });
    // The panes' items come before this separator when the panes are made.
    paneItems_ = view->addSeparator();
    Add(view, "ViewProbe", "Probe", [this] {
        TParameterEditor view(app_.cast, false, this);
        RunDialog(view);
    });
    view->addSeparator();
    Add(view, "ResetPosition", "Reset position", [this] { ResetPositions(); });

    QMenu* tools = menu("ToolsMenu", "&Tools");
    Add(tools, "CastEditor", "Cast Editor", [this] { EditCruises(); });
    Add(tools, "ParameterEditor", "Parameter Editor", [this] { EditParameters(); });
    Add(tools, "Terminal", "Terminal", [this] { StartTerminal(); });
    Add(tools, "ClearLogs", "Clear log files", [this] { ClearLogs(); });
    Add(tools, "RebuildCruise", "Rebuild Cruise File", [this] { RebuildCruise(); });

    QMenu* acq = menu("AcquisitionMenu", "&Acquisition");
    // Both items only set the check state of the toolbar's alarm button, which BuildToolBar makes.
    Add(acq, "AlarmSet", "Alarm Set", [this] { alarm_->setChecked(true); });
    Add(acq, "AlarmStop", "Alarm Stop", [this] { alarm_->setChecked(false); });
    acq->addSeparator();
    // The items press and release the record button.
    Add(acq, "StartCast", "Start Cast", [this] {
        // Triggering the checkable toolbar action flips its check state and passes the new state
        // to its slot, so the menu item starts the cast by the same path as the button. The test
        // keeps a second Start from flipping it back up.
        if (!RecordButtonDown())
            Action("StartStopTool")->trigger();
    });
    Add(acq, "StopCast", "Stop Cast", [this] {
        if (RecordButtonDown())
            Action("StartStopTool")->trigger();
    });
    Add(acq, "FireBottle", "Fire Bottle", [this] { SBFireClick(); }, QKeySequence(Qt::Key_F8));

    QMenu* cfg = menu("ConfigurationMenu", "&Configuration");
    Add(cfg, "Configuration", "Configuration", [this] { EditConfiguration(); });
    Add(cfg, "ValuesParameters", "Values Window", [this] { ValueParameters(); });
    Add(cfg, "BottlesParameters", "Bottles Window", [this] { BottleParameters(); });
    cfg->addSeparator();
    Add(cfg, "OpenConfig", "Open Config", [this] { OpenConfig(); });
    Add(cfg, "SaveConfigAs", "Save Config As", [this] { SaveConfigAs(); });
    cfg->addSeparator();
    Add(cfg, "Environment", "Environment", [this] { EditEnvironment(); });

    QMenu* remote = menu("RemoteMenu", "&Remote");
    Add(remote, "UploadCast", "Upload cast", [this] { UploadCast(); });
    Add(remote, "ClearMemory", "Clear Memory", [this] { ClearMemoryCommand(); });
    Add(remote, "StopDataFlow", "Stop Data Flow", [this] { StopDataFlowCommand(); });

    QMenu* batch = menu("BatchMenu", "&Batch");
    Add(batch, "BatchCastList", "Cast List", [this] { BatchCastList(); });
    Add(batch, "BatchCommandList", "Command List", [this] { BatchCommandList(); });
    Add(batch, "BatchExecute", "Execute", [this] { RunBatch(); });
    // Made hidden. ModeChanged does not list "Overlay", so nothing here ever shows it, although
    // Action can still trigger it.
    Add(batch, "Overlay", "Overlay", [this] { RunBatch(true); })->setVisible(false);

    QMenu* help = menu("HelpMenu", "&Help");
    Add(help, "HelpContent", "Content", [this] { ShowManual(); }, QKeySequence(Qt::CTRL | Qt::Key_H));
    Add(help, "About", "About", [this] { About(); });
}

QAction* TMainForm::Tool(const QString& name, const QString& tip, const QIcon& icon,
                         std::function<void(bool)> slot, bool checkable) {
    // Unlike Add, puts the action in no menu; the caller places it on the bar. triggered passes
    // the new checked state, which checkable tools use and others ignore.
    auto* a = new QAction(icon, tip, this);
    a->setObjectName(name);
    a->setToolTip(tip);
    a->setCheckable(checkable);
    connect(a, &QAction::triggered, this, [slot](bool on) { slot(on); });
    actions_[name] = a;
    return a;
}

void TMainForm::BuildToolBar() {
    QToolBar* bar = addToolBar(QStringLiteral("Tools"));
    bar->setObjectName("ToolBar");
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->setIconSize(QSize(20, 20));
    QStyle* s = style();
    const auto add = [&](QAction* a, const QString& text) {
        a->setIconText(text);
        bar->addAction(a);
    };
    add(Tool("OpenTool", "Open a Binary File", s->standardIcon(QStyle::SP_DialogOpenButton),
             [this](bool) { FileOpen(); }),
        "Open");
    add(Tool("SaveTool", "Save as Binary file", s->standardIcon(QStyle::SP_DialogSaveButton),
             [this](bool) { FileSave(); }),
        "Save");
    add(Tool("ImportRawTool", "Import Current Raw File", s->standardIcon(QStyle::SP_BrowserReload),
             [this](bool) { ImportRaw(); }),
        "Raw");
    add(Tool("ImportLoggersTool", "Import MicroMarevo/Vandrel files",
             s->standardIcon(QStyle::SP_DriveHDIcon), [this](bool) { ImportLoggers(); }),
        "Import");
    add(Tool("PrintPlotTool", "Print plot", s->standardIcon(QStyle::SP_FileDialogDetailedView),
             [this](bool) { PrintPlot(); }),
        "Print");
    bar->addSeparator();
    // Checkable: pressing it down passes true and starts a cast, releasing it passes false and
    // stops it.
    add(Tool("StartStopTool", "Start/Stop Cast", QIcon(),
             [this](bool down) { down ? StartCast() : StopCast(); }, true),
        "Cast");
    add(Tool("FireTool", "Fire a Bottle", s->standardIcon(QStyle::SP_MediaSeekForward),
             [this](bool) { SBFireClick(); }, true),
        "Fire");
    bar->addSeparator();
    add(Tool("CfgTool", "Cfg", QIcon(), [this](bool) { EditConfiguration(); }),
        "Cfg");
    add(Tool("SaveConfigTool", "Save Configuration", QIcon(), [this](bool) {
                 Guarded("SaveConfigurationClick", "Saving configuration",
                         [this] { shell_->SaveConfiguration(); });
             }),
        "Save Cfg");
    add(Tool("OpenConfigTool", "Open Configuration", QIcon(), [this](bool) { OpenConfig(); }),
        "Open Cfg");
    bar->addSeparator();
    // Navigation runs on the worker. If long work is already running, RunLong refuses and the
    // click does nothing.
    add(Tool("PrecTool", "Prec Cast", s->standardIcon(QStyle::SP_ArrowLeft),
             [this](bool) { RunLong([this] { shell_->Previous(); }); }),
        "Prec");
    add(Tool("NextTool", "Next Cast", s->standardIcon(QStyle::SP_ArrowRight),
             [this](bool) { RunLong([this] { shell_->Next(); }); }),
        "Next");
    // The three direction tools are independent checkable actions. Only ToolsChanged, by checking
    // the one that matches the shell's direction, keeps a single one down.
    add(Tool("DownTool", "Down Cast", s->standardIcon(QStyle::SP_ArrowDown),
             [this](bool) { shell_->SetDirection(Direction_Down); }, true),
        "Down");
    add(Tool("UpTool", "Up Cast", s->standardIcon(QStyle::SP_ArrowUp),
             [this](bool) { shell_->SetDirection(Direction_Up); }, true),
        "Up");
    add(Tool("BothTool", "Up & Down", QIcon(), [this](bool) { shell_->SetDirection(Direction_Both); }, true),
        "Both");
    bar->addSeparator();
    add(Tool("AutoXTool", "Auto Scales (horizontal)", QIcon(), [this](bool on) { shell_->SetAutoScale(true, on); }, true),
        "Auto X");
    add(Tool("AutoYTool", "Auto Scales (vertical)", QIcon(), [this](bool on) { shell_->SetAutoScale(false, on); }, true),
        "Auto Y");
    add(Tool("SmoothTool", "Smooth", QIcon(), [this](bool on) { shell_->SetSmooth(on); }, true),
        "Smooth");
    add(Tool("BottlesTool", "Show Bottles", QIcon(), [this](bool on) { shell_->SetShowBottles(on); }, true),
        "Bottles");
    add(Tool("CursorTool", "Show Cursor", QIcon(), [this](bool on) { shell_->SetShowCursor(on); }, true),
        "Cursor");
    add(Tool("FlaggedTool", "Change 'Show' flagged data filter",
             QIcon(), [this](bool on) { shell_->SetFlaggedFilter(on); }, true),
        "Flagged");
    bar->addSeparator();
    // A plain button rather than an action, so it is not in actions_ and ModeChanged enables it
    // directly. It starts disabled until a mode allows the alarm items.
    alarm_ = new QToolButton(this);
    alarm_->setObjectName("AlarmButton");
    alarm_->setText(QStringLiteral("Alarm"));
    alarm_->setToolTip(QStringLiteral("Alarm"));
    alarm_->setIcon(s->standardIcon(QStyle::SP_MessageBoxCritical));
    alarm_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    alarm_->setCheckable(true);
    alarm_->setEnabled(false);
    bar->addWidget(alarm_);
}

void TMainForm::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(false);
    // Even panels are grey right-aligned captions, odd ones framed value boxes. Panels 1 and 5 get
    // at least 70 pixels and the other framed ones 24; panel 3, for example, gets 24.
    for (int i = 0; i < StatusPanelCount; ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("Panel%1").arg(i));
        if (i % 2 == 0) {
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            label->setStyleSheet(QStringLiteral("color: #555"));
        } else {
            label->setFrameShape(QFrame::StyledPanel);
            label->setMinimumWidth(i == 1 || i == 5 ? 70 : 24);
        }
        panels_.push_back(label);
        if (i == StatusTextPanel) {
            // A long message is cut at the window's edge (its whole text in the tip) rather
            // than widen the window past the screen and push the link lights off it.
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            // Page 0 is the status text and page 1 the progress bar; ShowProgress switches between
            // them. The stretch of 1 gives this panel the bar's spare width.
            lastPanel_ = new QStackedWidget(this);
            progress_ = new QProgressBar(this);
            progress_->setRange(0, 100);
            progress_->setTextVisible(false);
            progress_->setStyleSheet(
                QStringLiteral("QProgressBar::chunk { background-color: #1e5bd8; }"));
            lastPanel_->addWidget(label);
            lastPanel_->addWidget(progress_);
            bar->addWidget(lastPanel_, 1);
        } else {
            bar->addWidget(label);
        }
    }
    // Three lights, each a 12-pixel square placed as a permanent widget on the bar's right. Each
    // starts in state 0, the offline colour.
    const char* names[] = {"CTD", "GPS", "PAR"};
    for (int i = 0; i < 3; ++i) {
        auto* box = new QWidget(this);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(4, 0, 0, 0);
        layout->setSpacing(3);
        links_[i] = new QLabel(box);
        links_[i]->setFixedSize(12, 12);
        layout->addWidget(links_[i]);
        layout->addWidget(new QLabel(QString::fromLatin1(names[i]), box));
        bar->addPermanentWidget(box);
        SetLinkState(i, 0);
    }
}

THelpViewer* TMainForm::Manual() {
    // Made on first use and kept, parented to the form, so later calls reuse the same viewer.
    if (!manual_)
        manual_ = new THelpViewer(ManualFolder(), this);
    return manual_;
}

// ---- Start and end ---------------------------------------------------------------------------------

bool TMainForm::StartUp() {
    const TStartUpResult r = shell_->StartUp();
    // When the shell does not complete its start-up, the caption, batch settings and panels are
    // left as built.
    if (!r.completed)
        return false;
    caption_ = Q(TMainShell::Caption());
    ShowPlotCaption();
    batch_->FromEnviron();
    StatusChanged();
    return true;
}

// ---- Long work -------------------------------------------------------------------------------------

bool TMainForm::RunLong(std::function<void()> work, std::function<void()> done) {
    // Only one worker at a time. This also refuses while a finished worker's queued ending has not
    // yet joined it, and the caller then gets false with the work not run.
    if (worker_.joinable())
        return false;
    menuBar()->setEnabled(false);
    // Every toolbar among the form's children is locked, not only the main one, so no command can
    // start a second job.
    for (QToolBar* bar : findChildren<QToolBar*>())
        bar->setEnabled(false);
    plot_->PlotMainFrame->Freeze(true);
    ShowProgress(0);
    worker_ = std::thread([this, work = std::move(work), done = std::move(done)] {
        Guard({"Error in MainForm.LongWork "}, work);
        // The ending runs on the GUI thread once the worker is joined.
        QMetaObject::invokeMethod(this, [this, done] {
            if (worker_.joinable())
                worker_.join();
            // Unlocking enables every action wholesale, so ModeChanged then reapplies the current
            // mode's states. done runs last, after the window is usable again.
            plot_->PlotMainFrame->Freeze(false, !keepPlotImage_);
            menuBar()->setEnabled(true);
            for (QToolBar* bar : findChildren<QToolBar*>())
                bar->setEnabled(true);
            ShowProgress(-1);
            ModeChanged();
            if (done)
                done();
        }, Qt::QueuedConnection);
    });
    return true;
}

void TMainForm::WaitLongWork() {
    // The ending joins the worker on the GUI thread, so the loop serves events until then.
    while (worker_.joinable())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// ---- Commands --------------------------------------------------------------------------------------

void TMainForm::Guarded(const char* handler, const char* box, const std::function<void()>& body) {
    // The prefix names the handler. For example, "FileNew1Execute" gives "Error in
    // MainForm.FileNew1Execute", and box is passed as the second element.
    const std::string prefix = std::string("Error in MainForm.") + handler;
    Guard({prefix, box}, body);
}

void TMainForm::FileNew() {
    Guarded("FileNew1Execute", "Create new cruise", [this] { shell_->NewCruise(NewCruiseDialog); });
}

void TMainForm::FileOpen() {
    Guarded("FileOpenExecute", "Opening file", [this] {
        // OpenCast only starts the load on the worker, so this guard covers the dialog and the
        // start, not the loading itself.
        const auto chosen = OpenDataDialog();
        if (chosen)
            OpenCast(chosen->first, chosen->second);
    });
}

bool TMainForm::OpenCast(const std::string& cruise, int cast) {
    // False when other long work is still running; the cast is then not opened.
    return RunLong([this, cruise, cast] { shell_->OpenCast(cruise, cast); });
}

void TMainForm::FileSave() {
    Guarded("FileSave1Execute", "Saving binary file", [this] { shell_->Save(); });
}

// Shared by the header and bottle exports. write is a TMainShell member called on shell_, and the
// status line reports the file only when one was chosen and write returned true. needsCast is true
// for bottles and false for the header.
void TMainForm::ExportText(const char* handler, bool needsCast, const fs::path& proposed,
                           bool (TMainShell::*write)(const fs::path&)) {
    Guarded(handler, "Exporting data as text", [&] {
        if (needsCast && !shell_->CastLoaded()) {
            Operator().Message("No Data Loaded!", "", TMessageKind::Information);
            return;
        }
        const fs::path file = FileDialog(true, QStringLiteral("Save As Text File"), proposed,
                                         QStringLiteral("Marevo Text files (*.txt *.TXT)"));
        if (!file.empty() && (shell_.get()->*write)(file))
            StatusMessage("Exported " + file.string());
    });
}

std::unique_ptr<QFileDialog> NewExportCastDialog(QWidget* parent, const fs::path& proposed) {
    // The dialog opens in the proposed file's folder with its name preselected. For example,
    // "/data/C1/cast3.txt" opens "/data/C1" with "cast3.txt". The caller owns the dialog.
    auto dialog = std::make_unique<QFileDialog>(parent, QStringLiteral("Save As Text File"),
                                                Q(proposed.parent_path()));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilters(ExportFilters());
    dialog->selectFile(Q(proposed.filename()));
    return dialog;
}

void TMainForm::ExportCast() {
    Guarded("SaveAsTextClick", "Exporting data as text", [&] {
        if (!shell_->CastLoaded()) {
            Operator().Message("No Data Loaded!", "", TMessageKind::Information);
            return;
        }
        const fs::path proposed = shell_->ProposedCastText();
        const auto chosen = ExportCastDialog(proposed);
        if (!chosen)
            return;
        fs::path file = chosen->first;
        const TExportFormat format = chosen->second;
        if (format == TExportFormat::Text) {
            // Text is written on the GUI thread at once; NetCDF and ODV go through RunLong below.
            if (shell_->ExportCastText(file))
                StatusMessage("Exported " + file.string());
            return;
        }
        // The name the dialog proposed is the text export's: the other formats get their own.
        if (format == TExportFormat::NetCdf && file.extension() != ".nc")
            file.replace_extension(".nc");
        // For example, the proposed "cast3.txt" becomes "cast3.nc" for NetCDF, and "cast3_odv.txt"
        // for ODV when left unchanged. A name the operator typed for ODV is kept.
        if (format == TExportFormat::Odv && file == proposed)
            file.replace_filename(proposed.stem().string() + "_odv.txt");
        // Shared because both lambdas outlive this call: the work sets it on the worker, and done
        // reads it later on the GUI thread. If RunLong refuses, neither runs and no message
        // appears.
        auto written = std::make_shared<bool>(false);
        RunLong([this, file, format, written] { *written = shell_->ExportCast(file, format); },
                [this, file, written] {
                    if (*written)
                        StatusMessage("Exported " + file.string());
                });
    });
}

void TMainForm::ExportHeader() {
    ExportText("HeaderTextClick", false, shell_->ProposedHeaderText(),
               &TMainShell::ExportHeaderText);
}

void TMainForm::ExportBottles() {
    ExportText("BottleTextClick", true, shell_->ProposedBottleText(),
               &TMainShell::ExportBottleText);
}

void TMainForm::ImportRaw() {
    // The toolbar's import takes the shell's current raw file with no dialog, whereas the menu's
    // Import Raw goes through OpenRawFile and its cast choice.
    RunLong([this] { shell_->ImportCurrentRaw(); });
}

void TMainForm::ImportLoggers() {
    // A cancelled dialog gives no files, and then no work is started.
    const std::vector<fs::path> files = LoggerFilesDialog();
    if (files.empty())
        return;
    RunLong([this, files] { shell_->ImportLoggerFiles(files); });
}

void TMainForm::RebuildCruise() {
    // Opens in the data root; the rebuild itself runs on the worker.
    const fs::path file = FileDialog(false, QStringLiteral("Rebuild cruise file"),
                                     shell_->DataRoot(), QStringLiteral("Cruise file (*.cru *.CRU)"));
    if (file.empty())
        return;
    RunLong([this, file] { shell_->RebuildCruise(file); });
}

void TMainForm::OpenRawFile() {
    // Reuses the open-data dialog to choose the cruise and cast, then opens the raw cast on the
    // worker.
    const auto chosen = OpenDataDialog();
    if (!chosen)
        return;
    RunLong([this, chosen] { shell_->OpenRawCast(chosen->first, chosen->second); });
}

void TMainForm::ClearLogs() {
    Guarded("ClearLogFilesClick", "Clear log files", [this] {
        const int n = shell_->ClearLogFiles();
        // A negative count means there is nothing to report. Zero still reports "0 log files
        // deleted".
        if (n >= 0)
            StatusMessage(std::to_string(n) + " log files deleted");
    });
}

void TMainForm::OpenConfig() {
    Guarded("OpenConfigClick", "Open configuration", [this] {
        const fs::path file = FileDialog(false, QStringLiteral("Open Configuration File"),
                                         app_.environ.ConfigFolder(),
                                         ConfigFilter);
        if (!file.empty())
            shell_->OpenConfig(file);
    });
}

void TMainForm::SaveConfigAs() {
    Guarded("SaveConfigAsClick", "Save configuration", [this] {
        // Proposes the current configuration file's name.
        const fs::path file = FileDialog(true, QStringLiteral("Save Configuration"),
                                         app_.environ.ConfigFileName(),
                                         ConfigFilter);
        if (!file.empty())
            shell_->SaveConfigAs(file);
    });
}

void TMainForm::ShowManual(const QString& chapter) {
    // Creates the viewer on first call; raise brings one that is already open to the front.
    THelpViewer* viewer = Manual();
    viewer->ShowChapter(chapter);
    viewer->show();
    viewer->raise();
}

void TMainForm::About() {
    QMessageBox::about(this, QStringLiteral("About Marevo"),
                       Q(TMainShell::Caption()) +
                           QStringLiteral("\n\nCTD profiling: real-time acquisition, processing, "
                                          "display and storage of oceanographic casts."));
}

void TMainForm::EditParameters() {
    Guarded("ParameterListClick", "Parameter list", [this] {
        // Edits app_.probe. The collection is written to its file only when the dialog is
        // accepted.
        TParameterEditor editor(app_.probe, true, this);
        if (RunDialog(editor)) // a failure to write is told by the collection
            app_.probe.SaveToStreamName(app_.environ.ParamColFileName());
    });
}

void TMainForm::EditCruises() {
    // The cruise and loaded cast are read before the windows are cleared, since the editor may
    // change them.
    const std::string cruise = app_.config.GenCfg.CruiseName.Get();
    const int loaded = shell_->LoadedCastNumber();
    ClearDataWindows();
    {
        TCruiseEditor editor(app_);
        TCruiseEditorDialog dialog(editor, this);
        RunDialog(dialog);
    }
    // The cast in hand again, with the header as edited.
    if (loaded > 0)
        OpenCast(cruise, loaded);
}

void TMainForm::EditConfiguration() {
    // Owned here and destroyed on return. A rejected dialog leaves the configuration and shell
    // untouched.
    std::unique_ptr<TSettingsForm> form(NewConfigForm(app_.config, ParaListDialog, this));
    if (!RunDialog(*form))
        return;
    app_.config.UpdateAllParaPtr(app_.Collections()); // the export lists may be new
    // With "Config Auto Save" the settings reach their file at once, not only at closing.
    if (app_.environ.Preferences.AutoCfgCheck == 1)
        shell_->SaveConfiguration();
    shell_->ConfigurationChanged();
    // While a cast is running, the alarms are applied again so the edited settings reach it.
    if (CastRunning())
        ApplyAlarms();
}

void TMainForm::EditEnvironment() {
    // The port pages are offered only when the shell's mode enables them. Device detection is
    // passed in as a callback, so it runs only when the dialog asks.
    const bool ports = At(shell_->States(), TModeElement::EnvironmentPortPages).enabled;
    TEnvironmentDialog dialog(app_.environ, ports, [] { return DetectSerialDevices(); }, this);
    if (RunDialog(dialog)) {
        ApplyRemoteDepth(); // before the environment is written: a port that fails disables it
        shell_->EnvironmentChanged();
    }
}

// ---- What the shell asks -----------------------------------------------------------------------------

void TMainForm::ClearDataWindows() {
    RunOnGuiThread([this] {
        // Passing nullptr to the header form clears it; the plot's title goes back to "Plot".
        headerForm_->Show(nullptr);
        values_->Clear();
        bottles_->Clear();
        plot_->setWindowTitle(QStringLiteral("Plot"));
    });
}

void TMainForm::SetBusy(bool busy) {
    // Qt keeps override cursors on a stack. Restoring only when one is set makes a surplus
    // SetBusy(false) do nothing.
    RunOnGuiThread([busy] {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    });
}

void TMainForm::HidePlotCursor() {
    RunOnGuiThread([this] {
        // The plot draws its cursor only while the host allows it (the button is down).
        plot_->PlotMainFrame->update();
        // setChecked does not emit triggered, so unchecking the tool here does not call the
        // shell's SetShowCursor back.
        actions_["CursorTool"]->setChecked(false);
    });
}

void TMainForm::ShowPlotCursor(int row) {
    RunOnGuiThread([this, row] {
        // Turns the cursor on in the configuration before moving it to row, so the plot draws it
        // at that row.
        app_.config.GenCfg.CursorOn = 1;
        plot_->PlotMainFrame->SetCursor(row);
    });
}

void TMainForm::SetPlotCaption(const std::string& caption) {
    RunOnGuiThread([this, caption] { plot_->setWindowTitle(Q(caption)); });
}

void TMainForm::RebuildPlot() {
    RunOnGuiThread([this] { plot_->PlotMainFrame->myresize(); });
}

void TMainForm::RedrawPlot() {
    RunOnGuiThread([this] { plot_->PlotMainFrame->SetPlot(); });
}

void TMainForm::RefreshHeader() {
    RunOnGuiThread([this] {
        const TCastInfo* cast = app_.cast.Loaded.CastHeader;
        // The header is shown while a cast or any file type is loaded, and cleared otherwise. The
        // cruise header goes along for the vessel.
        headerForm_->Show(shell_->CastLoaded() || app_.cast.Loaded.TypeLoaded != FileTypeNone
                              ? cast
                              : nullptr,
                          app_.cast.Loaded.CruiseHeader);
    });
}

void TMainForm::RefreshValues(bool reloadRows) {
    RunOnGuiThread([this, reloadRows] {
        // true reloads every row of the values window; false only redraws its fixed field.
        if (reloadRows)
            values_->ShowData();
        else
            values_->DrawFixedField();
    });
}

void TMainForm::RefreshBottles() {
    RunOnGuiThread([this] { bottles_->UpdateCurValue(); });
}

int TMainForm::ValuesSelectedRow() const { return values_->SelectedRow(); }
int TMainForm::ValuesFirstRow() const { return values_->FirstRow(); }
void TMainForm::ShowValuesRow(int row) { values_->ShowCursorValue(row); }
int TMainForm::BottlesSelectedRow() const { return bottles_->SelectedRow(); }

void TMainForm::ValueParameters() {
    Guarded("ParameterClick", "Values parameters", [this] {
        // A rejected list changes nothing. Calculations are rebuilt only when the cast holds data;
        // then the pointers are refreshed. With the probe online only the fixed field is redrawn,
        // otherwise the rows are reloaded.
        if (!ParaListDialog(QStringLiteral("Values Window"), app_.config.GenCfg.CurParaList))
            return;
        if (app_.cast.Count() > 0)
            app_.cast.BuildCalcList();
        app_.config.UpdateAllParaPtr(app_.Collections());
        if (app_.cast.Acqui.ProbeOnLine)
            values_->DrawFixedField();
        else
            values_->ShowData();
    });
}

void TMainForm::BottleParameters() {
    Guarded("BottleParametersClick", "Bottles parameters", [this] {
        // Same order as the values list: rebuild the calculations when there is data, refresh the
        // pointers, then redraw the bottle values.
        if (!ParaListDialog(QStringLiteral("Bottles Window"), app_.config.GenCfg.BottleParaList))
            return;
        if (app_.cast.Count() > 0)
            app_.cast.BuildCalcList();
        app_.config.UpdateAllParaPtr(app_.Collections());
        bottles_->UpdateCurValue();
    });
}

void TMainForm::ToolsChanged() {
    RunOnGuiThread([this] {
        // setChecked does not emit triggered, so mirroring the shell's state here does not feed
        // back into the shell. Prec, Next and Save are touched only in Normal mode, leaving other
        // modes to ModeChanged.
        const TToolState& t = shell_->Tools();
        actions_["DownTool"]->setChecked(t.direction == Direction_Down);
        actions_["UpTool"]->setChecked(t.direction == Direction_Up);
        actions_["BothTool"]->setChecked(t.direction == Direction_Both);
        actions_["AutoXTool"]->setChecked(t.autoX);
        actions_["AutoYTool"]->setChecked(t.autoY);
        actions_["SmoothTool"]->setChecked(t.smooth);
        actions_["BottlesTool"]->setChecked(t.bottles);
        actions_["CursorTool"]->setChecked(t.cursor);
        actions_["FlaggedTool"]->setChecked(t.flaggedFilter);
        if (shell_->Mode() == TShellMode::Normal) {
            actions_["PrecTool"]->setEnabled(t.precEnabled);
            actions_["NextTool"]->setEnabled(t.nextEnabled);
            actions_["SaveTool"]->setVisible(t.saveVisible);
        }
    });
}

void TMainForm::SetAction(const QString& name, bool enabled, bool visible) {
    // An unknown name does nothing.
    if (QAction* a = Action(name)) {
        a->setEnabled(enabled);
        a->setVisible(visible);
    }
}

void TMainForm::ModeChanged() {
    RunOnGuiThread([this] {
        // Each mode element sets enabled and visible on every name listed with it. A menu name
        // controls the whole menu through its menu action, and a menu item and tool listed
        // together share one state.
        const TModeStates& s = shell_->States();
        const auto st = [&](TModeElement e) { return At(s, e); };
        const auto apply = [&](TModeElement e, std::initializer_list<const char*> names) {
            for (const char* n : names)
                SetAction(n, st(e).enabled, st(e).visible);
        };
        using E = TModeElement;
        apply(E::FileMenu, {"FileMenu"});
        apply(E::ViewMenu, {"ViewMenu"});
        apply(E::ToolsMenu, {"ToolsMenu"});
        apply(E::AcquisitionMenu, {"AcquisitionMenu"});
        apply(E::StartCastItem, {"StartCast"});
        apply(E::StopCastItem, {"StopCast"});
        apply(E::AlarmItems, {"AlarmSet", "AlarmStop"});
        apply(E::ConfigurationMenu, {"ConfigurationMenu"});
        apply(E::OpenConfigItem, {"OpenConfig"});
        apply(E::EnvironmentItem, {"Environment"});
        apply(E::RemoteMenu, {"RemoteMenu"});
        apply(E::BatchMenu, {"BatchMenu"});
        apply(E::OpenCommand, {"FileOpen", "OpenTool"});
        apply(E::PrintPlot, {"PrintPlotItem", "PrintPlotTool"});
        apply(E::Terminal, {"Terminal"});
        apply(E::ShowCursor, {"CursorTool"});
        apply(E::SaveButton, {"SaveTool"});
        apply(E::PrecNext, {"PrecTool", "NextTool"});
        apply(E::AutoScales, {"AutoXTool", "AutoYTool"});
        apply(E::CfgButton, {"CfgTool"});
        apply(E::SaveConfigButton, {"SaveConfigTool"});
        apply(E::OpenConfigButton, {"OpenConfigTool"});
        apply(E::StartStopButton, {"StartStopTool"});
        apply(E::Fire, {"FireBottle", "FireTool"});
        apply(E::RawImport, {"ImportRawTool", "ImportLoggersTool"});
        // The bottle print and export actions take only the enabled flag, never visibility.
        values_->ApplyExtractedState(st(E::ValuesShowExtracted));
        for (QAction* a : {bottles_->PrintAction, bottles_->ExportAction})
            a->setEnabled(st(E::BottlesPrintExport).enabled);
        alarm_->setEnabled(st(E::AlarmItems).enabled);
        // Disabling the indicators also resets all three lights to the offline colour.
        if (!st(E::LinkIndicators).enabled)
            for (int i = 0; i < 3; ++i)
                SetLinkState(i, 0);
        // Runs after the element loop and so overrides it in Normal mode. For example, SaveTool
        // first gets the SaveButton state, then is enabled with visibility from t.saveVisible.
        if (shell_->Mode() == TShellMode::Normal) {
            const TToolState& t = shell_->Tools();
            SetAction("PrecTool", t.precEnabled);
            SetAction("NextTool", t.nextEnabled);
            SetAction("SaveTool", true, t.saveVisible);
        }
    });
}

void TMainForm::StatusChanged() {
    RunOnGuiThread([this] {
        // The stored status text is passed in so its panel keeps the text across refreshes. One
        // text is read for each of the StatusPanelCount panels.
        const auto texts = shell_->Panels(statusText_);
        for (int i = 0; i < StatusPanelCount; ++i)
            panels_[i]->setText(Q(texts[i]));
        ApplyAcquiPanels();
    });
}

void TMainForm::ShowStatusText(const std::string& text) {
    // Stored so StatusChanged can put it back. repaint rather than update draws it at once, even
    // before control returns to the event loop.
    statusText_ = text;
    panels_[StatusTextPanel]->setText(Q(text));
    panels_[StatusTextPanel]->setToolTip(Q(text));
    panels_[StatusTextPanel]->repaint();
}

void TMainForm::ShowProgress(int pos) {
    // A negative position shows the status text again. Otherwise the value is capped at the
    // range's top; for example, 130 shows as 100.
    if (pos < 0) {
        lastPanel_->setCurrentIndex(0);
    } else {
        progress_->setValue(std::min(pos, 100));
        lastPanel_->setCurrentIndex(1);
    }
}

// Page 1 of the stacked panel is the progress bar.
bool TMainForm::ProgressShown() const { return lastPanel_->currentIndex() == 1; }
int TMainForm::ProgressValue() const { return progress_->value(); }
QString TMainForm::PanelText(int panel) const { return panels_.at(panel)->text(); }

QAction* TMainForm::Action(const QString& name) const {
    const auto it = actions_.find(name);
    // nullptr for a name never registered.
    return it == actions_.end() ? nullptr : it->second;
}

void TMainForm::SetLinkState(int link, int state) {
    // Links outside 0 to 2 are ignored. The state is clamped, so 7 shows white (3) and -1 the
    // offline grey (0). A radius of half the 12-pixel size draws the light as a circle.
    if (link < 0 || link > 2)
        return;
    state = std::clamp(state, 0, 3);
    linkStates_[link] = state;
    links_[link]->setStyleSheet(
        QStringLiteral("background-color: %1; border: 1px solid #555; border-radius: 6px;")
            .arg(QLatin1String(LinkColours[state])));
}

// ---- What the plot asks --------------------------------------------------------------------------

bool TMainForm::CursorAllowed() const { return shell_->Tools().cursor; }
// Without a print queue a print goes into the PDF the operator chooses.
std::function<fs::path(const fs::path&)> TMainForm::PdfChooser() {
    // The returned callable offers a save dialog at the proposed path and yields an empty path
    // when cancelled.
    return [this](const fs::path& proposed) {
        return FileDialog(true, QStringLiteral("Save as PDF"), proposed,
                          QStringLiteral("PDF files (*.pdf *.PDF)"));
    };
}

void TMainForm::PrintPlot() {
    Guarded("PrintPlotClick", "Print Plot", [this] {
        // The plot picture is the plot window's client size and 2 pixels more each way.
        const bool window = plot_ && plot_->isVisible();
        PrintPlotCommand(app_, *shell_, window ? plot_->PlotMainFrame->width() : 731,
                         window ? plot_->PlotMainFrame->height() : 704, PdfChooser());
    });
}

} // namespace marevo
