/*
 * Shows the configuration's value parameters in a QTableView whose model, TValuesModel, formats
 * each cell only when the view asks for it. The model holds references to the form's content_ and
 * scroll_ and reads them on every call. Its own cleared, loaded and panelRecord flags choose
 * between a blank grid, a name/value panel for one record, a single live row and the table of
 * binned records. Every view change sets those flags or content_, then calls Reset and
 * ApplyLayout. Row selection and the plot cursor are linked through content_'s row/record maps,
 * and selecting_ stops a selection made in code from moving the cursor back.
 */
#include "ui/ValuesForm.h"

#include "foundation/Guard.h"
#include "processing/ParamCollection.h"
#include "records/Config.h"
#include "records/Environ.h"
#include "ui/WindowPlace.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace marevo {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
QColor Colour(std::uint32_t rgb) {
    return QColor::fromRgb(static_cast<QRgb>(rgb));
}

constexpr int DefaultColumnWidth = 80;
// The table view before it is loaded, as laid out.
constexpr int EmptyTableRows = 100;
// A cleared window.
constexpr int ClearedRows = 3;

} // namespace

// The cells, formatted when the view asks for them.
class TValuesModel : public QAbstractTableModel {
public:
    // Both arguments are held by reference, not copied, so a change to the form's content or view
    // is seen on the next call without any notification.
    TValuesModel(const TValuesContent& content, const bool& scroll)
        : content_(content), scroll_(scroll) {}

    bool cleared = true;
    bool loaded = false; // the table holds the binned records
    int panelRecord = 1; // the record the panel shows

    // The reset has nothing between begin and end, so the view asks again for every count and
    // cell, which is how the flags and the content take effect.
    void Reset() {
        beginResetModel();
        endResetModel();
    }

    // Cleared: 3 blank rows. Panel: the panel's row count. Scroll while live: one row. Scroll
    // table: its rows once loaded, else 100 blank rows.
    int rowCount(const QModelIndex& parent = {}) const override {
        if (parent.isValid())
            return 0;
        if (cleared)
            return ClearedRows;
        if (!scroll_)
            return PanelRows(content_.EntryCount());
        if (content_.Live)
            return 1;
        return loaded ? content_.RowCount() : EmptyTableRows;
    }

    int columnCount(const QModelIndex& parent = {}) const override {
        if (parent.isValid())
            return 0;
        // In scroll mode column 0 is "N." and each entry takes one column after it, so entry k is
        // in column k+1.
        return scroll_ ? content_.EntryCount() + 1 : PanelColumns;
    }

    QString Text(int row, int column) const {
        if (cleared)
            return {};
        if (scroll_) {
            // The record label in "N." appears only in a loaded table, never in the live row.
            if (column == 0)
                return content_.Live || !loaded ? QString() : Q(content_.Label(row));
            const auto entry = static_cast<std::size_t>(column - 1);
            if (content_.Live)
                return row == 0 && entry < content_.LiveTexts.size() ? Q(content_.LiveTexts[entry])
                                                                     : QString();
            return loaded ? Q(content_.Cell(row, column - 1)) : QString();
        }
        // Panel columns come in pairs: an even column holds an entry's name and the next odd
        // column holds its value.
        const int entry = PanelEntry(row, column);
        if (entry < 0)
            return {};
        if (column % 2 == 0)
            return Q(content_.Entries()[static_cast<std::size_t>(entry)].name);
        if (content_.Live)
            return static_cast<std::size_t>(entry) < content_.LiveTexts.size()
                       ? Q(content_.LiveTexts[static_cast<std::size_t>(entry)])
                       : QString();
        // Off line the panel shows the values of panelRecord, the record ShowCursorValue chose.
        return Q(content_.RecordText(panelRecord, entry));
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        const int row = index.row(), column = index.column();
        switch (role) {
        case Qt::DisplayRole: return Text(row, column);
        case Qt::TextAlignmentRole:
            // Values are right-aligned. In the panel, the even (name) columns are left-aligned.
            return QVariant::fromValue(Qt::Alignment(
                (scroll_ || column % 2 == 1 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
        case Qt::BackgroundRole:
        case Qt::ForegroundRole: {
            // Only the panel's name cells are coloured, shaded by whether the entry is available.
            if (cleared || scroll_ || column % 2 != 0)
                return {};
            const int entry = PanelEntry(row, column);
            const bool avail =
                entry >= 0 && content_.Entries()[static_cast<std::size_t>(entry)].avail;
            const TCellColours c = PanelNameColours(avail);
            return role == Qt::BackgroundRole ? QVariant(Colour(c.background))
                                              : QVariant(Colour(c.text));
        }
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal || !scroll_)
            return {};
        if (section == 0)
            return QStringLiteral("N.");
        const auto entry = static_cast<std::size_t>(section - 1);
        return entry < content_.Entries().size() ? Q(content_.Entries()[entry].name) : QString();
    }

private:
    // The entry of a panel cell; -1 beyond the list.
    int PanelEntry(int row, int column) const {
        const int rows = PanelRows(content_.EntryCount());
        // Entries run down each name/value pair of columns. With 5 panel rows, column 2 or 3 at
        // row 1 gives 2/2*5+1 = 6, so both cells of a pair map to the same entry.
        const int entry = column / 2 * rows + row;
        return entry < content_.EntryCount() ? entry : -1;
    }

    const TValuesContent& content_;
    const bool& scroll_;
};

TValuesForm::TValuesForm(TConfig& config, TParamCollection& cast, TValuesWindowHost host,
                         TEnviron* environ, QWidget* parent)
    : QWidget(parent, Qt::Window), config_(config), cast_(cast), host_(std::move(host)),
      environ_(environ), content_(config, cast),
      model_(std::make_unique<TValuesModel>(content_, scroll_)) {
    setWindowTitle(QString::fromLatin1(InitialValuesCaption));
    // Set after the model is built; the model's reference still sees this value.
    scroll_ = config_.GenCfg.ValueMode == vm_scroll;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("ValuesGrid"));
    grid_->setModel(model_.get());
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setMinimumSectionSize(0);
    grid_->verticalHeader()->setDefaultSectionSize(20);
    grid_->horizontalHeader()->setDefaultSectionSize(DefaultColumnWidth);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(grid_);
    resize(360, 180);

    Popup = new QMenu(this);
    ParameterAction = Popup->addAction(QStringLiteral("Parameter"));
    ScrollAction = Popup->addAction(QStringLiteral("Scroll View"));
    ScrollAction->setCheckable(true);
    ScrollAction->setChecked(scroll_);
    ExportAction = Popup->addAction(QStringLiteral("Export"));
    ExtractedAction = Popup->addAction(QStringLiteral("Show Extracted only"));
    ExtractedAction->setCheckable(true);
    connect(ParameterAction, &QAction::triggered, this, [this] {
        if (host_.parameters)
            host_.parameters();
    });
    connect(ScrollAction, &QAction::triggered, this, [this](bool on) { SetScrollMode(on); });
    connect(ExportAction, &QAction::triggered, this, [this] {
        if (host_.exportText)
            host_.exportText();
    });
    connect(ExtractedAction, &QAction::triggered, this, [this](bool on) {
        // Here this action only changes the title; UpdateCurValue reads its checked state on every
        // refresh.
        setWindowTitle(QString::fromLatin1(on ? RealTimeExtractedCaption : RealTimeCaption));
    });
    connect(grid_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { Popup->popup(grid_->viewport()->mapToGlobal(p)); });
    // This fires for selections made in code too; RowSelected uses selecting_ to tell them apart.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid())
                    RowSelected(current.row());
            });
    ApplyLayout();
}

TValuesForm::~TValuesForm() = default;

void TValuesForm::ApplyLayout() {
    QHeaderView* header = grid_->horizontalHeader();
    header->setVisible(scroll_);
    // Widths are set again on each call because the column count differs between the panel and the
    // table.
    for (int c = 0; c < model_->columnCount(); ++c)
        grid_->setColumnWidth(c, DefaultColumnWidth);
    // The "N." column stays hidden until a table is loaded.
    if (scroll_)
        grid_->setColumnWidth(0, model_->loaded ? DefaultColumnWidth / 2 : 0);
    // The "N." column is hidden in an empty table and shown when the panel is used.
    grid_->setColumnHidden(0, scroll_ && !model_->loaded);
}

void TValuesForm::Select(int tableRow) {
    // The bound comes from the current row count, so a cleared grid accepts rows 0 to 2, and a -1
    // from RowOfRecord is ignored.
    if (tableRow < 0 || tableRow >= model_->rowCount())
        return;
    // selectRow emits currentRowChanged synchronously; this flag makes RowSelected ignore it, so
    // the plot cursor is not moved.
    selecting_ = true;
    grid_->selectRow(tableRow);
    grid_->scrollTo(model_->index(tableRow, 0));
    selecting_ = false;
}

void TValuesForm::RowSelected(int tableRow) {
    // Only a user's choice in a loaded table moves the cursor.
    if (selecting_ || model_->cleared || !scroll_ || !model_->loaded)
        return;
    const int record = content_.RecordOfRow(tableRow);
    if (record < 0)
        return;
    // Stored relative to the table's first record: with FirstIndex 10 and record 14, SelectIndex
    // is 4.
    SelectIndex = record - content_.FirstIndex;
    // Only the active window drives the cursor, and only while the host shows one.
    if (isActiveWindow() && host_.cursorOn && host_.cursorOn() && host_.moveCursor)
        host_.moveCursor(SelectIndex);
}

int TValuesForm::SelectedRow() const {
    return SelectIndex;
}

void TValuesForm::TakeConfigView() {
    const bool scroll = config_.GenCfg.ValueMode == vm_scroll;
    // Only the flag and the checkmark change here; the caller's DrawFixedField does the layout.
    if (scroll == scroll_)
        return;
    scroll_ = scroll;
    ScrollAction->setChecked(scroll);
}

void TValuesForm::ApplyExtractedState(const TElementState& state) {
    ExtractedAction->setEnabled(state.enabled);
    ExtractedAction->setChecked(state.checked);
}

void TValuesForm::DrawFixedField() {
    TakeConfigView();
    // Loaded and live are reset, so the table or panel must be filled again afterwards.
    content_.LayOut();
    model_->cleared = false;
    model_->loaded = false;
    content_.Live = false;
    model_->Reset();
    ApplyLayout();
}

void TValuesForm::LoadSortedValue() {
    Guard({"ValuesForm.LoadSortedValue ", "Load Sorted Values in Values Form"}, [&] {
        const bool shown =
            FlaggedRowsShown(config_.DataValidation, host_.filterDown && host_.filterDown());
        const bool onLine = host_.onLine && host_.onLine();
        setWindowTitle(Q(ValuesCaption(onLine, config_.GenCfg.Direction, shown)));
        // With at most one entry only the title is updated; the grid is left as DrawFixedField
        // made it.
        if (content_.EntryCount() <= 1)
            return;
        model_->cleared = false;
        if (!scroll_) {
            content_.Load(false, shown);
            // The panel shows record 1; ShowCursorValue resets the model.
            SelectIndex = 1;
            ShowCursorValue(1);
            return;
        }
        content_.Load(true, shown);
        model_->loaded = true;
        model_->Reset();
        ApplyLayout();
        // The first row is selected only when the cast has more than one binned index and the
        // table has rows.
        if (cast_.Bin.SortInfo.MaxIndex > 1 && content_.RowCount() > 0) {
            SelectIndex = content_.RecordOfRow(0) - content_.FirstIndex;
            Select(0);
        }
    });
}

void TValuesForm::ShowCursorValue(int row) {
    SelectIndex = row;
    if (scroll_) {
        // Table mode maps the record to its row; a hidden flagged record gives a row that Select
        // ignores.
        Select(content_.RowOfRecord(content_.FirstIndex + row));
        return;
    }
    model_->panelRecord = content_.FirstIndex + row;
    model_->Reset();
}

void TValuesForm::UpdateCurValue() {
    Guard({"ValuesForm.UpdateCurValue ", "Update Current Values"}, [&] {
        // The model is reset only when the content reports a change.
        if (content_.UpdateCurValue(ExtractedAction->isChecked(),
                                    host_.cursorOn && host_.cursorOn())) {
            model_->cleared = false;
            model_->Reset();
        }
    });
}

void TValuesForm::ShowData() {
    TakeConfigView();
    if (scroll_)
        ShowScroll();
    else
        ShowNormal();
}

void TValuesForm::ShowNormal() {
    Clear();
    DrawFixedField();
    // On line the panel is filled by live updates, so nothing is loaded here.
    if (!(host_.onLine && host_.onLine()))
        content_.Load(false, FlaggedRowsShown(config_.DataValidation,
                                              host_.filterDown && host_.filterDown()));
    ShowCursorValue(1);
}

void TValuesForm::ShowScroll() {
    DrawFixedField();
    if (host_.cursorOn && host_.cursorOn()) {
        // LoadSortedValue moves SelectIndex to the first row, so the cursor's row is saved first
        // and restored afterwards.
        const int row = SelectIndex;
        LoadSortedValue();
        ShowCursorValue(row);
    } else if (!(host_.onLine && host_.onLine())) {
        LoadSortedValue();
    }
}

void TValuesForm::Clear() {
    model_->cleared = true;
    model_->loaded = false;
    content_.Live = false;
    model_->Reset();
    ApplyLayout();
    Select(0);
}

void TValuesForm::SetScrollMode(bool scroll) {
    scroll_ = scroll;
    ScrollAction->setChecked(scroll);
    // Stored in the configuration so that TakeConfigView in ShowData finds the same mode.
    config_.GenCfg.ValueMode = scroll ? vm_scroll : vm_normal;
    ShowData();
}

int TValuesForm::ColumnsWidth() const {
    // From the configuration's list: the table's columns are laid out only with a cast.
    const int entries = std::clamp(config_.GenCfg.CurParaList.count, 0, MaxParaListCount);
    const int columns = scroll_ ? entries * DefaultColumnWidth + DefaultColumnWidth / 2
                                : model_->columnCount() * DefaultColumnWidth;
    return columns + 2 * grid_->frameWidth();
}

QString TValuesForm::CellText(int row, int column) const {
    return model_->Text(row, column);
}

void TValuesForm::showEvent(QShowEvent* event) {
    // Placed from the stored bounds only on the first show.
    if (environ_ && !applied_)
        PlaceWindow(this, environ_->ValueRect, {300, 160});
    applied_ = true;
    QWidget::showEvent(event);
}

void TValuesForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Bounds are stored only after the first placement, so the constructor's resize cannot
    // overwrite them.
    if (environ_ && applied_)
        StoreWindowRect(this, environ_->ValueRect);
}

void TValuesForm::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (environ_ && applied_)
        StoreWindowRect(this, environ_->ValueRect);
}

} // namespace marevo
