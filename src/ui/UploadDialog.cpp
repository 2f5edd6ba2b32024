/*
 * A window that lists the probe's memory casts and drives their upload. TMainForm::UploadCast
 * wakes the probe and reads its list on a background run. It then creates the dialog once, or
 * refreshes it, and shows it. Showing the dialog creates and runs a TUploadMemoryThread bound to
 * it, once. Upload confirms a new cast and hands the worker a snapshot of the list and selection.
 * The worker's steps then call back into the dialog to switch the environment, report progress and
 * results, save casts and reset the dialog. Closing or destroying the dialog stops the worker and
 * waits for it.
 */
#include "ui/UploadDialog.h"

#include "ui/HelpViewer.h"
#include "ui/MainForm.h"
#include "ui/PlotForm.h"

#include "foundation/Guard.h"
#include "foundation/Runtime.h"
#include "probelink/QvlUtil.h"
#include "processing/ParamCollection.h"
#include "shell/MainShell.h"
#include "shell/Terminal.h"
#include "shell/Upload.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace marevo {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
} // namespace

TUploadDialog::TUploadDialog(TMainForm& main)
    : QDialog(&main, Qt::Dialog | Qt::WindowStaysOnTopHint), main_(main) {
    setObjectName(QStringLiteral("UploadDialog"));
    setWindowTitle(QStringLiteral("Upload Memory Cast"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setSelectionMode(QAbstractItemView::MultiSelection);
    ListBox1->setMinimumSize(420, 160);
    layout->addWidget(ListBox1);
    ResultLabel = new QLabel(this);
    ResultLabel->setObjectName(QStringLiteral("ResultLabel"));
    // Room for two lines of result text plus a small margin.
    ResultLabel->setMinimumHeight(2 * fontMetrics().height() + 4);
    layout->addWidget(ResultLabel);
    auto* buttons = new QHBoxLayout;
    const auto button = [&](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        // Without auto-default, Enter in the list presses no button.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    UploadBtn = button("UploadBtn", "Upload");
    SkipButton = button("SkipButton", "Skip");
    AbortButton = button("AbortButton", "Abort");
    buttons->addStretch();
    BitBtn1 = button("BitBtn1", "Help");
    layout->addLayout(buttons);
    // All three stay disabled until a selection or the running worker enables them.
    UploadBtn->setEnabled(false);
    SkipButton->setEnabled(false);
    AbortButton->setEnabled(false);
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, [this] { ListBox1Click(); });
    connect(UploadBtn, &QPushButton::clicked, this, [this] { UploadBtnClick(); });
    connect(SkipButton, &QPushButton::clicked, this, [this] { SkipButtonClick(); });
    connect(AbortButton, &QPushButton::clicked, this, [this] { AbortButtonClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        THelpViewer* manual = main_.Manual();
        manual->ShowChapter(QStringLiteral("upload.md"));
        manual->show();
        manual->raise();
    });
}

TUploadDialog::~TUploadDialog() { EndWorker(); }

void TUploadDialog::SetCasts(const std::vector<std::string>& items) {
    // Signals are blocked so the refill does not run ListBox1Click once per item; it runs once at
    // the end instead.
    const QSignalBlocker quiet(ListBox1);
    ListBox1->clear();
    for (const std::string& item : items)
        ListBox1->addItem(Q(item));
    if (ListBox1->count() > 0)
        ListBox1->setCurrentRow(0, QItemSelectionModel::NoUpdate);
    // castNb_ is the 1-based current row, or 0 when the list is empty.
    castNb_ = ListBox1->count() > 0 ? ListBox1->currentRow() + 1 : 0;
    ListBox1Click();
}

void TUploadDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TUploadDialog::FormShow() {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    if (!worker_) {
        worker_ = std::make_unique<TUploadMemoryThread>(main_.Shell().CruiseFile(), *this);
        // PrepareWorker may adjust the worker before it runs.
        if (PrepareWorker)
            PrepareWorker(*worker_);
        worker_->Run();
    }
    ResultLabel->clear();
}

void TUploadDialog::closeEvent(QCloseEvent* event) {
    EndWorker();
    QDialog::closeEvent(event);
}

void TUploadDialog::EndWorker() {
    if (!worker_)
        return;
    worker_->ExitThread();
    // Blocks until the thread ends, so the worker is never destroyed while it is still running.
    worker_->WaitFor(MainThread());
    worker_.reset();
}

void TUploadDialog::ListBox1Click() {
    std::vector<bool> selected;
    for (int i = 0; i < ListBox1->count(); ++i)
        selected.push_back(ListBox1->item(i)->isSelected());
    // CountSelection decides both the cast count and whether Upload is enabled.
    const TUploadSelection s = CountSelection(selected);
    castCount_ = s.CastCount;
    UploadBtn->setEnabled(s.uploadEnabled);
}

void TUploadDialog::UploadBtnClick() {
    if (castCount_ < 1 || !worker_)
        return;
    TApplication& app = main_.Shell().App();
    // AskNewCast may change the acquisition settings; they are put back whether or not the
    // operator confirms.
    const TAcquiCfg saved = app.config.AcquiCfg;
    const bool confirmed = main_.AskNewCast(TMainForm::TNewCastUse::Upload);
    // The acquisition settings are those from before the window.
    app.config.AcquiCfg = saved;
    if (!confirmed) {
        QAction* record = main_.Action(QStringLiteral("StartStopTool"));
        // The record action is unchecked without firing its handler, then the cast is marked
        // unloaded and the probe offline.
        const QSignalBlocker quiet(record);
        record->setChecked(false);
        app.cast.Loaded.TypeLoaded = FileTypeNone;
        app.cast.Acqui.ProbeOnLine = app.cast.Acqui.RealTimeOn = false;
        StatusMessage("Probe initialization failed");
        main_.Shell().SetNormalEnv();
        return;
    }
    ResultLabel->clear();
    std::vector<std::string> items;
    std::vector<bool> selected;
    for (int i = 0; i < ListBox1->count(); ++i) {
        items.push_back(ListBox1->item(i)->text().toStdString());
        selected.push_back(ListBox1->item(i)->isSelected());
    }
    // The worker gets a copy of the names and the selection, so later changes to the list do not
    // reach it.
    worker_->SetList(std::move(items), std::move(selected));
    worker_->SetStation(main_.TakeStation());
    worker_->Start();
}

void TUploadDialog::SkipButtonClick() {
    if (worker_)
        worker_->Skip();
}

void TUploadDialog::AbortButtonClick() {
    if (worker_)
        worker_->Abort();
}

// ---- The worker's steps -----------------------------------------------------------------------------

void TUploadDialog::SetUploadEnv() {
    main_.Shell().SetAcquiEnv();
    // The worker rebuilds the collection for each cast: the plot keeps its picture meanwhile.
    main_.PlotWindow()->PlotMainFrame->Freeze(true);
    main_.Action(QStringLiteral("StartStopTool"))->setEnabled(false);
    UploadBtn->setEnabled(false);
    // The list and Upload stay off until ResetDialog turns them back on.
    ListBox1->setEnabled(false);
}

void TUploadDialog::SetNormalEnv() {
    main_.PlotWindow()->PlotMainFrame->Freeze(false);
    main_.ShowProgress(-1);
    main_.Shell().SetNormalEnv();
    main_.Action(QStringLiteral("StartStopTool"))->setEnabled(true);
}

void TUploadDialog::ResetDialog() {
    ListBox1->setEnabled(true);
    {
        const QSignalBlocker quiet(ListBox1);
        // Cleared quietly, so ListBox1Click does not run; the count and Upload are reset by hand
        // below.
        ListBox1->clearSelection();
    }
    castCount_ = 0;
    UploadBtn->setEnabled(false);
    SkipButton->setEnabled(false);
    AbortButton->setEnabled(false);
}

void TUploadDialog::UnselectItem(int index) {
    // The list is disabled while the upload runs: the selection rule waits for its end.
    const QSignalBlocker quiet(ListBox1);
    if (QListWidgetItem* item = ListBox1->item(index))
        item->setSelected(false);
}

void TUploadDialog::ReleaseCast() { main_.ClearDataWindows(); }

void TUploadDialog::EnableSkipAbort() {
    SkipButton->setEnabled(true);
    AbortButton->setEnabled(true);
}

void TUploadDialog::ShowResult(const std::string& text) {
    // Windows line ends become plain newlines for the label.
    ResultLabel->setText(Q(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void TUploadDialog::ShowProgress(int percent) { main_.ShowProgress(percent); }

bool TUploadDialog::SaveBin(const std::filesystem::path& raw, const TMemoryCast& memory) {
    return SaveUploadedCast(main_.Shell(), raw, memory);
}

// ---- The menu command ---------------------------------------------------------------------------------

void TMainForm::UploadCast() {
    // Ignored while a cast is running or an upload is under way.
    if (CastRunning() || (upload_ && upload_->Worker() && upload_->Worker()->Uploading()))
        return;
    if (!TerminalClosed(TerminalOpenMessage))
        return;
    // The wait cursor is restored in the completion step, or at once when the long run does not
    // start.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Shared so that the worker step and the completion step see the same list.
    auto list = std::make_shared<TUploadList>();
    TQvlUtil& qvl = shell_->Qvl();
    // Waking the probe and reading its list take seconds: on the worker, the commands disabled.
    const bool started = RunLong(
        [list, &qvl] {
            Guard({"Error in MainForm.Uploadcast1Click", "Upload CTD Data"}, [&] {
                // The list is filled only when the probe wakes; UpdateListBox is given a way to
                // open the port.
                if (qvl.WakeUp())
                    *list = UpdateListBox(qvl, [&qvl] { return qvl.OpenPort(); });
            });
        },
        [this, list] {
            QApplication::restoreOverrideCursor();
            app_.cast.Acqui.ProbeOnLine = false;
            // When no list was read, no dialog is shown.
            if (!list->filled)
                return;
            if (!upload_)
                upload_ = std::make_unique<TUploadDialog>(*this);
            upload_->SetCasts(list->items);
            upload_->show();
            upload_->raise();
        });
    if (!started)
        QApplication::restoreOverrideCursor();
}

} // namespace marevo
