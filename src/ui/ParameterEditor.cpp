/*
 * Lets the operator browse every parameter of a collection and edit one at a time, or only view
 * them when not editable. ParameterFields builds a list of form fields whose getter and setter
 * lambdas point straight into one TParameter, and a TFieldPanel shows that list. Before a row is
 * shown for the first time in editable mode, its definition is saved as bytes. Leaving a row or
 * pressing OK applies the shown panel first and stays put if the panel refuses. Cancel reads each
 * saved definition back into its parameter.
 */
#include "ui/ParameterEditor.h"

#include "foundation/Runtime.h"
#include "foundation/Stream.h"
#include "processing/ParamCollection.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QVBoxLayout>

namespace marevo {

namespace {

// The value goes through double both ways: ToLongDouble is narrowed on read and FromDouble
// rebuilds it on write, so any precision beyond double is lost once the setter runs. The lambdas
// capture the referenced value itself, so the field must not outlive it.
TFormField Ext(const QString& page, const QString& group, const QString& label, TExtended& x,
               TNumberField range = {}) {
    return NumberField(
        page, group, label, std::move(range), [&x] { return static_cast<double>(x.ToLongDouble()); },
        [&x](double v) { x = TExtended::FromDouble(v); });
}
// The setter truncates through long long before casting to T, so 3.7 becomes 3. min and max bound
// the field.
template <class T>
TFormField Whole(const QString& page, const QString& group, const QString& label, T& x,
                 double min, double max) {
    return NumberField(page, group, label, {{}, min, max, true},
                       [&x] { return static_cast<double>(x); },
                       [&x](double v) { x = static_cast<T>(static_cast<long long>(v)); });
}
// The field's value is the index into choices, so entry k of the list stands for the value k of T,
// and the two orders must agree.
template <class T>
TFormField Choice(const QString& page, const QString& group, const QString& label, T& x,
                  QStringList choices) {
    return ChoiceField(page, group, label, std::move(choices),
                       [&x] { return static_cast<double>(x); },
                       [&x](double v) { x = static_cast<T>(static_cast<int>(v)); });
}
// The field's length limit is the string's capacity N.
template <std::size_t N>
TFormField Text(const QString& page, const QString& group, const QString& label, TStr<N>& s) {
    return TextField(page, group, label, static_cast<int>(N), [&s] { return s.Get(); },
                     [&s](const std::string& v) { s.Set(v); });
}

// Serializes the parameter with WritePara; reject feeds these bytes to ReadPara, so the two must
// read and write the same layout.
std::vector<std::uint8_t> Definition(const TParameter& p) {
    TMemoryStream stream;
    p.WritePara(stream);
    return stream.Bytes();
}

} // namespace

// Fields come out grouped by page and group in the order pushed here. Each getter and setter
// refers into p, so p must outlive the returned fields.
std::vector<TFormField> ParameterFields(TParameter& p) {
    std::vector<TFormField> f;
    QString page = QStringLiteral("Identity"), group = QStringLiteral("Names");
    f.push_back(Text(page, group, "Identifier", p.ParaGeneral.IDStr));
    f.push_back(Text(page, group, "Unit", p.ParaText.ParaStr[0]));
    f.push_back(Text(page, group, "List name", p.ParaText.ParaStr[1]));
    f.push_back(Text(page, group, "Screen name", p.ParaText.ParaStr[2]));
    f.push_back(Text(page, group, "File name", p.ParaText.ParaStr[3]));
    f.push_back(CheckField(page, group, "Hidden from the lists", p.ParaGeneral.Hidden));

    page = QStringLiteral("Conversion");
    group = QStringLiteral("From the probe frame");
    f.push_back(Whole(page, group, "Probe channel code", p.paraRaw.PrbCross[0], 0, 999));
    f.push_back(Choice(page, group, "Frame decoding", p.paraRaw.ConvType,
                       {"None", "Byte", "Word", "Single", "SB3", "SBAD", "3 bytes", "Header DF4",
                        "Header DF5", "Header DF6", "Header DF7"}));
    f.push_back(Choice(page, group, "Calibration formula", p.paraRaw.CalibType,
                       {"Dummy", "None", "Linear", "Polynomial 3", "Polynomial 5", "Polynomial 8",
                        "Logarithmic", "Elapsed time", "Probe time", "Pressure zero",
                        "Fresh water", "PAR", "WetLabs"}));

    page = QStringLiteral("Calibration");
    group = QStringLiteral("Coefficients");
    for (int k = 0; k < CalibCoefCount; ++k) {
        const std::string name = p.ParaGeneral.CalibStr[k].Get();
        const QString key = QStringLiteral("c%1").arg(k);
        // The label gets the coefficient's name only when one is set: with name "offset"
        // coefficient 3 reads "c3 (offset)", without a name just "c3".
        f.push_back(Ext(page, group,
                        name.empty() ? key : key + " (" + QString::fromStdString(name) + ")",
                        p.ParaCalib.calib[k]));
        // The key stays "c%1" whatever the label, so a coefficient is found by the same key
        // whether or not it has a name.
        f.back().key = key;
    }
    group = QStringLiteral("Sensor");
    f.push_back(Text(page, group, "Sensor type", p.ParaCalib.SensorType));
    f.push_back(Text(page, group, "Sensor serial number", p.ParaCalib.SensorSN));

    page = QStringLiteral("Limits");
    group = QStringLiteral("Limits");
    f.push_back(Ext(page, group, "Absolute minimum", p.ParaGeneral.AbsoMin));
    f.push_back(Ext(page, group, "Absolute maximum", p.ParaGeneral.AbsoMax));
    // The range keeps the span from going negative.
    f.push_back(Ext(page, group, "Smallest automatic span", p.ParaGeneral.MinExt, {{}, 0, 1e300}));
    f.push_back(Choice(page, group, "Validation", p.ParaSmooth.ValidType, {"Off", "On"}));
    // These two are stored as float, so an entered double is narrowed on write.
    f.push_back(NumberField(page, group, "Validation minimum", {},
                            [&p] { return static_cast<double>(p.ParaSmooth.ValidMin); },
                            [&p](double v) { p.ParaSmooth.ValidMin = static_cast<float>(v); }));
    f.push_back(NumberField(page, group, "Validation maximum", {},
                            [&p] { return static_cast<double>(p.ParaSmooth.ValidMax); },
                            [&p](double v) { p.ParaSmooth.ValidMax = static_cast<float>(v); }));

    page = QStringLiteral("Display");
    group = QStringLiteral("Values");
    f.push_back(Whole(page, group, "Screen decimals", p.ParaText.Decimal[2], 0, 10));
    f.push_back(Whole(page, group, "File decimals", p.ParaText.Decimal[3], 0, 10));
    f.push_back(Choice(page, group, "Smoothing", p.ParaSmooth.SmoothType, {"None", "Mean", "Low pass"}));
    // Whole takes a non-const T&, so FilterLength must return a reference into the smoothing
    // settings.
    f.push_back(Whole(page, group, "Mean length", p.ParaSmooth.FilterLength(Smo_Mean), 2, 100));
    f.push_back(Whole(page, group, "Low-pass length", p.ParaSmooth.FilterLength(Smo_LP1stOrder), 2, 100));
    group = QStringLiteral("Plot scale");
    f.push_back(Choice(page, group, "Scale", p.ParaScale.ScaleType, {"None", "Linear", "Logarithmic", "Other"}));
    f.push_back(Ext(page, group, "Scale minimum", p.ParaScale.CurMin));
    f.push_back(Ext(page, group, "Scale maximum", p.ParaScale.CurMax));
    f.push_back(Ext(page, group, "Axis step", p.ParaScale.TrackStep));
    f.push_back(CheckField(page, group, "Automatic scale", p.ParaScale.AutoScale));
    return f;
}

// List row i shows parameter i: its number right-aligned in 4 characters, then its screen name
// (ParaStr[2]). editable chooses the title and OK/Cancel versus Close.
TParameterEditor::TParameterEditor(TParamCollection& collection, bool editable, QWidget* parent)
    : QDialog(parent), collection_(collection), editable_(editable), list_(new QListWidget(this)),
      columns_(new QHBoxLayout) {
    setWindowTitle(editable ? QStringLiteral("Parameter Editor") : QStringLiteral("Probe"));
    for (int i = 0; i < collection_.Count(); ++i) {
        const TParameter* p = collection_.Items(i);
        list_->addItem(QStringLiteral("%1  %2")
                           .arg(p->GetParaNb(), 4)
                           .arg(QString::fromStdString(p->ParaText.ParaStr[2].Get())));
    }
    list_->setMaximumWidth(260);
    columns_->addWidget(list_);
    auto* buttons = new QDialogButtonBox(
        editable ? QDialogButtonBox::Ok | QDialogButtonBox::Cancel : QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns_);
    layout->addWidget(buttons);
    resize(900, 640);
    // Row -1 comes from a cleared selection and is ignored. When the shown panel refuses, the
    // selection is put back with signals blocked so the change does not re-enter this handler.
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row == shown_ || row < 0)
            return;
        if (!TakeShown()) { // stay on the parameter whose field is refused
            const QSignalBlocker block(list_);
            list_->setCurrentRow(shown_);
            return;
        }
        Show(row);
    });
    // The selection goes through the handler above, as a user's click does.
    if (collection_.Count() > 0)
        list_->setCurrentRow(0);
}

// The snapshot is taken only on the first visit to a row, so Cancel restores the state from before
// this dialog, not from a later visit.
void TParameterEditor::Show(int row) {
    TParameter& p = *collection_.Items(row);
    if (editable_ && before_.count(row) == 0)
        before_[row] = Definition(p);
    auto* panel = new TFieldPanel(ParameterFields(p), this);
    // The two fields are named by their labels, which must match those in ParameterFields.
    panel->RequireOrdered(QStringLiteral("Absolute minimum"), QStringLiteral("Absolute maximum"));
    panel->SetReadOnly(!editable_);
    if (panel_ != nullptr) {
        panel->setCurrentIndex(panel_->currentIndex()); // the same page for the next parameter
        // replaceWidget hands back the old layout item, which the caller must delete; the old
        // panel is deleted separately.
        delete columns_->replaceWidget(panel_, panel); // the layout item is ours to free
        delete panel_;
    } else {
        columns_->addWidget(panel, 1);
    }
    panel_ = panel;
    shown_ = row;
}

// Writes the shown panel into its parameter. It passes at once when the dialog is read-only or
// nothing is shown yet; otherwise a refusal goes to the operator as a warning under the window
// title, and the caller must stay on the row.
bool TParameterEditor::TakeShown() {
    refusal_.clear();
    if (!editable_ || panel_ == nullptr || panel_->Apply(refusal_))
        return true;
    Operator().Message(refusal_, windowTitle().toStdString(), TMessageKind::Warning);
    return false;
}

// Rows left earlier were applied on leaving, so only the shown one remains.
void TParameterEditor::accept() {
    if (TakeShown())
        QDialog::accept();
}

// Only rows shown while editable have snapshots. Clearing the map means a second reject restores
// nothing.
void TParameterEditor::reject() {
    // Every parameter edited goes back to its definition as it was.
    for (const auto& [row, bytes] : before_) {
        TMemoryStream stream(bytes);
        collection_.Items(row)->ReadPara(stream);
    }
    before_.clear();
    QDialog::reject();
}

} // namespace marevo
