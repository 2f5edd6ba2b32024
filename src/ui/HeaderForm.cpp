/*
 * Shows one header record, either a cast or the cruise header, as a form of line edits and
 * read-only labels; each widget is found again by an object name equal to its row caption. Show
 * fills the form from a TCastInfo and clears every edit's modified flag. Take then reads back only
 * what the operator changed, validates positions and sea-bed depth, and writes into the header
 * only when every field is accepted. SetEditable switches the edits between read-only and
 * editable, with Number and Vessel writable only for the cruise header, whose ID is 0. Show sets
 * that cruise flag, so it should run before SetEditable and Take give the intended result.
 */
#include "ui/HeaderForm.h"

#include "foundation/DateTime.h"
#include "records/CastInfo.h"
#include "shell/Settings.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>

#include <algorithm>

#include <cmath>
#include <limits>

namespace marevo {

namespace {

// Pairs for the start, bottom and end points: index 2i is point i's latitude and 2i+1 its
// longitude.
const char* const PositionNames[6] = {"Start latitude",  "Start longitude", "Bottom latitude",
                                      "Bottom longitude", "End latitude",   "End longitude"};
const char* const TimeNames[3] = {"Start", "Bottom", "End"};

QString Q(const std::string& s) { return QString::fromStdString(s); }

// A value that IsKnownValue rejects shows as an empty field.
QString PositionText(const TExtended& x) {
    const long double v = x.ToLongDouble();
    return IsKnownValue(v) ? Q(NumberFieldText(static_cast<double>(v), 6)) : QString();
}

// A zero, negative or non-finite time shows as empty.
QString TimeText(TDateTime t) {
    return t > 0 && std::isfinite(t) ? Q(FormatDateTime("dd/MM/yyyy HH:mm:ss", t)) : QString();
}

} // namespace

// Rows appear in this order. Captions double as object names for findChild, so no two rows may
// share a name. The form starts read-only.
THeaderForm::THeaderForm(QWidget* parent) : QWidget(parent), form_(new QFormLayout(this)) {
    AddLabel("Cruise");
    AddEdit("Number", 40);
    AddEdit("Name", 40);
    AddEdit("Operator", 40);
    AddEdit("Vessel", 40);
    for (const char* name : TimeNames)
        AddLabel(name);
    for (const char* name : PositionNames)
        AddEdit(name, 20);
    AddLabel("Max pressure [dbar]");
    AddEdit("Sea-bed depth [m]", 20);
    AddLabel("Acquisition");
    AddLabel("Frames");
    AddLabel("Extraction");
    AddEdit("Comment", 255);
    SetEditable(false);
}

QLineEdit* THeaderForm::AddEdit(const char* name, int maxLength) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(maxLength);
    form_->addRow(QString::fromLatin1(name), edit);
    return edit;
}

QLabel* THeaderForm::AddLabel(const char* name) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true); // a narrow pane shows the whole text on more lines
    form_->addRow(QString::fromLatin1(name), label);
    return label;
}

// Width is the margins, the widest row caption, the spacing, and room for twenty '0' digits plus
// two frame widths and 8 px. Height comes from the default hint.
QSize THeaderForm::sizeHint() const {
    int names = 0;
    for (int row = 0; row < form_->rowCount(); ++row)
        if (const QLayoutItem* item = form_->itemAt(row, QFormLayout::LabelRole))
            names = std::max(names, item->sizeHint().width());
    const QMargins m = form_->contentsMargins();
    const int value = fontMetrics().horizontalAdvance(QString(20, QLatin1Char('0'))) +
                      2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 8;
    return {m.left() + names + form_->horizontalSpacing() + value + m.right(),
            QWidget::sizeHint().height()};
}

// Returns null for a name not added in the constructor; callers use only those names.
QLineEdit* THeaderForm::Edit(const char* name) const {
    return findChild<QLineEdit*>(QString::fromLatin1(name));
}

// editable_ is kept so that Show can reapply the same mode after changing isCruise_.
void THeaderForm::SetEditable(bool editable) {
    editable_ = editable;
    for (QLineEdit* edit : findChildren<QLineEdit*>()) {
        edit->setReadOnly(!editable);
        edit->setFrame(editable); // read-only fields read as text
    }
    // A cast's number is its place in the cruise; the vessel belongs to the cruise header.
    Edit("Number")->setReadOnly(!editable || !isCruise_);
    Edit("Vessel")->setReadOnly(!editable || !isCruise_);
}

// With a null cast every field and label is emptied and isCruise_ is left as it was. Otherwise the
// cruise, when given for a cast, supplies the Cruise label and the vessel.
void THeaderForm::Show(const TCastInfo* cast, const TCastInfo* cruise) {
    const auto label = [this](const char* name) {
        return findChild<QLabel*>(QString::fromLatin1(name));
    };
    if (cast == nullptr) {
        for (QLineEdit* edit : findChildren<QLineEdit*>())
            edit->clear();
        for (const char* name : {"Cruise", "Start", "Bottom", "End", "Max pressure [dbar]", "Acquisition",
                                 "Frames", "Extraction"})
            label(name)->clear();
        return;
    }
    isCruise_ = cast->ID == 0;
    const TCastInfo& vessel = cruise != nullptr && !isCruise_ ? *cruise : *cast;
    label("Cruise")->setText(Q(vessel.InfoStr[1].Get()));
    // The cruise header shows InfoStr[0] as its number; a cast shows its ID.
    Edit("Number")->setText(isCruise_ ? Q(cast->InfoStr[0].Get()) : QString::number(cast->ID));
    Edit("Name")->setText(Q(cast->InfoStr[1].Get()));
    Edit("Operator")->setText(Q(cast->InfoStr[4].Get()));
    Edit("Vessel")->setText(Q(vessel.InfoStr[3].Get()));
    for (int i = 0; i < 3; ++i)
        label(TimeNames[i])->setText(TimeText(cast->CastTime[static_cast<std::size_t>(i)]));
    for (int i = 0; i < 3; ++i) {
        Edit(PositionNames[2 * i])->setText(PositionText(cast->latitude[static_cast<std::size_t>(i)]));
        Edit(PositionNames[2 * i + 1])
            ->setText(PositionText(cast->longitude[static_cast<std::size_t>(i)]));
    }
    const TFlaggedValue& maxP = cast->BottomValue[0];
    // BottomValue[0] is the maximum pressure, shown with one decimal only when Valid.
    label("Max pressure [dbar]")->setText(maxP.Valid() ? QString::number(maxP.value, 'f', 1) : "");
    const TFlaggedValue& bed = cast->BottomValue[3];
    // BottomValue[3] is the sea-bed depth; a stored 0 shows as empty.
    Edit("Sea-bed depth [m]")->setText(bed.Valid() && bed.value != 0 ? QString::number(bed.value, 'f', 1) : "");
    label("Acquisition")
        ->setText(QStringLiteral("%1, rate %2")
                      .arg(Q(std::string(RawModeName(cast->RawMode))))
                      .arg(QString::number(static_cast<double>(cast->ScanRate.ToLongDouble()), 'f',
                                           ScanRateDecimals(cast->RawMode))));
    label("Frames")->setText(QStringLiteral("%1 (%2 corrupt, %3 rejected)")
                                 .arg(cast->DataSetNb)
                                 .arg(cast->FrameError)
                                 .arg(cast->ValidateError));
    label("Extraction")
        ->setText(QStringLiteral("%1 rows, step %2")
                      .arg(cast->ExtractNb + 1)
                      .arg(Q(NumberFieldText(static_cast<double>(cast->ExtractStep.ToLongDouble()), 3))));
    if (isCruise_) // the cruise header holds no acquisition of its own
        for (const char* name : {"Max pressure [dbar]", "Acquisition", "Frames", "Extraction"})
            label(name)->clear();
    Edit("Comment")->setText(Q(cast->comment.Get()));
    // Clearing the flags lets Take tell the operator's edits from the values loaded here.
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->setModified(false);
    // Reapplies the mode because isCruise_ may have changed above.
    SetEditable(editable_);
}

// On any refused field it returns false with the reason in refusal and leaves header untouched.
bool THeaderForm::Take(TCastInfo& header, std::string& refusal) const {
    TFieldReader reader;
    const auto text = [this](const char* name) { return Edit(name)->text().trimmed().toStdString(); };
    // A position left empty stays unknown; only positions the operator typed are read.
    long double positions[6];
    bool typed[6];
    for (int i = 0; i < 6; ++i) {
        QLineEdit* edit = Edit(PositionNames[i]);
        typed[i] = edit->isModified();
        // Even indices are latitudes, limited to ±90, and odd indices are longitudes, limited to
        // ±180.
        const bool latitude = i % 2 == 0;
        const TExtended& stored = latitude ? header.latitude[static_cast<std::size_t>(i / 2)]
                                           : header.longitude[static_cast<std::size_t>(i / 2)];
        positions[i] = stored.ToLongDouble();
        if (!typed[i])
            continue;
        // An edited field left empty stores NaN as an unknown position.
        if (text(PositionNames[i]).empty())
            positions[i] = std::numeric_limits<long double>::quiet_NaN();
        else
            positions[i] = reader.Read(text(PositionNames[i]),
                                       {PositionNames[i], latitude ? -90.0 : -180.0,
                                        latitude ? 90.0 : 180.0},
                                       0);
    }
    // The depth is read only when it was edited and is not empty, so emptying it keeps the stored
    // value. The allowed range is 0 to 12000 m.
    const bool bedTyped = Edit("Sea-bed depth [m]")->isModified() && !text("Sea-bed depth [m]").empty();
    const double bed = bedTyped ? reader.Read(text("Sea-bed depth [m]"), {"Sea-bed depth [m]", 0, 12000}, 0) : 0;
    if (!reader.Ok()) {
        refusal = reader.Message();
        return false;
    }
    // Number and Vessel are taken only for the cruise header, matching what SetEditable lets the
    // operator change.
    if (header.ID == 0) {
        header.InfoStr[0].Set(text("Number"));
        header.InfoStr[3].Set(text("Vessel"));
    }
    header.InfoStr[1].Set(text("Name"));
    header.InfoStr[4].Set(text("Operator"));
    // Unlike the other text fields, the comment is stored untrimmed.
    header.comment.Set(Edit("Comment")->text().toStdString());
    for (int i = 0; i < 6; ++i)
        if (typed[i])
            (i % 2 == 0 ? header.latitude : header.longitude)[static_cast<std::size_t>(i / 2)] =
                TExtended::FromLongDouble(positions[i]);
    // Stores the depth with the other TFlaggedValue fields set to zero.
    if (bedTyped)
        header.BottomValue[3] = TFlaggedValue{static_cast<float>(bed), 0, {0, 0, 0}};
    return true;
}

} // namespace marevo
