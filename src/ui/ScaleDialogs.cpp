/*
 * The dialog behind a click on a plot scale. The constructor fills the choice list with the probe
 * collection's parameters, and for a horizontal entry also the derived columns. Each item carries
 * its parameter number as item data. Picking an item runs ShowParameter, which loads that
 * parameter's current scale into the edits. accept first checks the range with ScaleRangeRefusal.
 * It then writes the scale into every record found under the chosen number, puts the number into
 * the plot list entry and recomputes its availability and the plot pointers. XScaleDlg and
 * YScaleDlg run the dialog modally.
 */
#include "ui/ScaleDialogs.h"

#include "display/PlotPainter.h"
#include "foundation/Guard.h"
#include "foundation/Runtime.h"
#include "shell/Settings.h"
#include "app/AppContext.h"
#include "processing/Collections.h"
#include "processing/DerivedColumns.h"
#include "processing/ParamCollection.h"
#include "records/Config.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>

namespace marevo {

namespace {

QString Number(long double v) {
    // General format with ten significant digits, so very large or very small ends switch to
    // exponent notation.
    return QString::number(static_cast<double>(v), 'g', 10);
}

void ShowColour(QPushButton* button, std::int32_t colour) {
    // The packed colour is shown as the button's background through ToQColor.
    button->setStyleSheet(QStringLiteral("background-color: %1").arg(ToQColor(colour).name()));
}

} // namespace

QString DerivedChoiceName(std::int32_t number) {
    const TParameter* p = DerivedColumnDefinition(number);
    // Without a definition the choice list shows the bare number.
    if (!p)
        return QString::number(number);
    return QStringLiteral("%1 %2 [%3]")
        .arg(QString::fromStdString(p->ParaGeneral.IDStr.Get()).trimmed(),
             QString::fromStdString(p->ParaGeneral.OrigName.Get()).trimmed(),
             QString::fromStdString(p->ParaGeneral.OrigUnit.Get()).trimmed());
}

TScaleDialog::TScaleDialog(TConfig& config, TParamCollection& cast, int entry, QWidget* parent)
    : QDialog(parent), config_(config), cast_(cast), entry_(entry) {
    setWindowTitle(entry == 0 ? QStringLiteral("Vertical scale") : QStringLiteral("Horizontal scale"));
    auto* form = new QFormLayout(this);
    Parameter = new QComboBox(this);
    std::vector<std::pair<std::string, TParameter*>> names;
    ProbeParamCol().CreateStrings(names);
    for (const auto& [name, p] : names)
        Parameter->addItem(QString::fromStdString(name), p->GetParaNb());
    // A horizontal axis may also show a derived column of the binned table.
    if (entry > 0)
        for (const std::int32_t number : DerivedColumnNumbers())
            Parameter->addItem(DerivedChoiceName(number), number);
    form->addRow(QStringLiteral("Parameter"), Parameter);
    Min = new QLineEdit(this);
    Max = new QLineEdit(this);
    Min->setValidator(new QDoubleValidator(Min));
    Max->setValidator(new QDoubleValidator(Max));
    form->addRow(QStringLiteral("Minimum"), Min);
    form->addRow(QStringLiteral("Maximum"), Max);
    if (entry > 0) {
        Log = new QCheckBox(QStringLiteral("Logarithmic"), this);
        ManualOnly = new QCheckBox(QStringLiteral("Not in the automatic scales"), this);
        ColourButton = new QPushButton(QStringLiteral("Colour..."), this);
        form->addRow(QString(), Log);
        form->addRow(QString(), ManualOnly);
        form->addRow(QStringLiteral("Colour"), ColourButton);
        connect(ColourButton, &QPushButton::clicked, this, [this] {
            const QColor c = QColorDialog::getColor(ToQColor(colour_), this);
            if (c.isValid()) {
                // Packs red into the low byte, green into the next and blue into the third: pure
                // red is 255, pure blue 16711680.
                colour_ = c.red() | (c.green() << 8) | (c.blue() << 16);
                ShowColour(ColourButton, colour_);
            }
        });
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected before the stored entry is selected, so setCurrentIndex below loads the scale when
    // the index moves away from the first item.
    connect(Parameter, &QComboBox::currentIndexChanged, this,
            [this](int) { ShowParameter(Parameter->currentData().toInt()); });

    const int number = config.GenCfg.ParaPlotList.List[entry];
    // findData gives -1 when the stored number is not listed; the first item is then shown
    // instead.
    Parameter->setCurrentIndex(std::max(0, Parameter->findData(number)));
    // Called explicitly because no signal fires when the stored parameter is already the first
    // item. It uses the stored number, not the shown item.
    ShowParameter(number);
}

void TScaleDialog::ShowParameter(int number) {
    const TParameter* p = TConfigCollections(cast_, ProbeParamCol()).FindListedPara(number);
    if (!p)
        return;
    const TParaScale& s = p->ParaScale;
    Min->setText(Number(s.CurMin.ToLongDouble()));
    Max->setText(Number(s.CurMax.ToLongDouble()));
    colour_ = s.Color;
    if (Log)
        Log->setChecked(s.ScaleType == st_Log);
    // The box is checked exactly when EnableXAutoScale is nonzero, and accept writes it back the
    // same way.
    if (ManualOnly)
        ManualOnly->setChecked(s.EnableXAutoScale != 0);
    if (ColourButton)
        ShowColour(ColourButton, colour_);
}

std::string ScaleRangeRefusal(const std::string& min, const std::string& max) {
    // The reader's defaults are 0 and 1; a field that is no number marks the reader not Ok, and
    // its message names the field.
    TFieldReader reader;
    const double lo = reader.Read(min, {"Minimum"}, 0);
    const double hi = reader.Read(max, {"Maximum"}, 1);
    // An axis needs two different ends; a reversed one (a depth axis) is drawn as asked.
    if (reader.Ok() && lo == hi)
        reader.Refuse("\"Minimum\" and \"Maximum\" must differ: an axis needs two different ends.");
    return reader.Message();
}

void TScaleDialog::accept() {
    refusal_ = ScaleRangeRefusal(Min->text().toStdString(), Max->text().toStdString());
    if (!refusal_.empty()) {
        Operator().Message(refusal_, windowTitle().toStdString(), TMessageKind::Warning);
        Min->setFocus();
        return;
    }
    // The texts passed the check above, so they convert without loss of meaning.
    const double lo = Min->text().trimmed().toDouble(), hi = Max->text().trimmed().toDouble();
    const int number = Parameter->currentData().toInt();
    Guard({"Error in TPlotForm.XScaleDlg"}, [&] {
        std::vector<TParameter*> targets;
        // The same number can exist in the probe collection, the cast and as a derived column;
        // each record gets the same scale.
        for (TParamCollection* col : {&ProbeParamCol(), &cast_})
            if (TParameter* p = col->FindPara(number))
                targets.push_back(p);
        if (TParameter* d = DerivedColumnDefinition(number))
            targets.push_back(d);
        for (TParameter* p : targets) {
            TParaScale& s = p->ParaScale;
            s.CurMin = TExtended::FromDouble(lo);
            s.CurMax = TExtended::FromDouble(hi);
            if (Log)
                s.ScaleType = Log->isChecked() ? st_Log : st_Linear;
            if (ManualOnly)
                s.EnableXAutoScale = ManualOnly->isChecked() ? 1 : 0;
            if (ColourButton)
                s.Color = colour_;
        }
        TParaList& list = config_.GenCfg.ParaPlotList;
        list.List[entry_] = number;
        // The entry is marked available when the cast holds the parameter or the derived column
        // can be computed from it.
        list.Avail[entry_] = cast_.ExistParaNb(number) || DerivedColumnAvailable(cast_, number);
        // Rebuilds PlotParaPtr from the updated list.
        config_.SetParaPtr(list, config_.PlotParaPtr, TConfigCollections(cast_, ProbeParamCol()));
    });
    QDialog::accept();
}

bool XScaleDlg(TConfig& config, TParamCollection& cast, int entry, QWidget* parent) {
    TScaleDialog dialog(config, cast, entry, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool YScaleDlg(TConfig& config, TParamCollection& cast, QWidget* parent) {
    // The vertical axis is plot entry 0, so it shows neither the derived columns nor the
    // horizontal-only controls.
    TScaleDialog dialog(config, cast, 0, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace marevo
