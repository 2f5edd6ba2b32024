/*
 * A settings editor built from a table of fields. The builders make TFormField records that carry
 * get and set closures. TFieldPanel lays the fields into tabs and group boxes and remembers the
 * text or state each widget showed at first. Apply compares every widget with that baseline and
 * reads only the changed ones. It checks the ordered pairs, stores the values, runs the verifier
 * and only then moves the baseline. TSettingsForm wraps the panel in an OK/Cancel dialog: it runs
 * onCheck before the panel's Apply, onVerify inside it and onApply after it, and shows any refusal
 * to the operator.
 */
#include "ui/SettingsForm.h"

#include "foundation/Runtime.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <optional>

namespace marevo {

using Kind = TFormField::Kind;

TFormField NumberField(QString page, QString group, QString label, TNumberField range,
                       std::function<double()> get, std::function<void(double)> set) {
    TFormField f;
    f.kind = Kind::Number;
    f.page = std::move(page);
    f.group = std::move(group);
    f.label = std::move(label);
    f.number = std::move(range);
    // The range gets the label as its name, so the reader's messages name the field as the
    // operator sees it.
    f.number.name = f.label.toStdString();
    f.get = std::move(get);
    f.set = std::move(set);
    return f;
}

TFormField CheckField(QString page, QString group, QString label, std::uint8_t& flag) {
    TFormField f;
    f.kind = Kind::Check;
    f.page = std::move(page);
    f.group = std::move(group);
    f.label = std::move(label);
    // The flag is captured by reference, so it must outlive the form; any nonzero flag reads as 1.
    f.get = [&flag] { return flag != 0 ? 1.0 : 0.0; };
    f.set = [&flag](double v) { flag = v != 0 ? 1 : 0; };
    return f;
}

TFormField ChoiceField(QString page, QString group, QString label, QStringList choices,
                       std::function<double()> get, std::function<void(double)> set) {
    TFormField f;
    f.kind = Kind::Choice;
    f.page = std::move(page);
    f.group = std::move(group);
    f.label = std::move(label);
    // For a choice, get and set exchange the list index as a double.
    f.choices = std::move(choices);
    f.get = std::move(get);
    f.set = std::move(set);
    return f;
}

TFormField TextField(QString page, QString group, QString label, int maxLength,
                     std::function<std::string()> get,
                     std::function<void(const std::string&)> set) {
    TFormField f;
    f.kind = Kind::Text;
    f.page = std::move(page);
    f.group = std::move(group);
    f.label = std::move(label);
    f.maxLength = maxLength;
    f.getText = std::move(get);
    f.setText = std::move(set);
    return f;
}

TFieldPanel::TFieldPanel(std::vector<TFormField> fields, QWidget* parent) : QTabWidget(parent) {
    std::map<QString, QVBoxLayout*> pageLayouts;
    std::map<std::pair<QString, QString>, QFormLayout*> groups;
    for (TFormField& f : fields) {
        // Tabs and group boxes are made when the first field naming them arrives, so the table's
        // order of fields sets the order of pages and groups.
        QVBoxLayout*& pageLayout = pageLayouts[f.page];
        if (pageLayout == nullptr) {
            auto* page = new QWidget;
            pageLayout = new QVBoxLayout(page);
            // Each page sits in a scroll area, so long pages scroll instead of growing the window.
            auto* scroll = new QScrollArea(this);
            scroll->setWidget(page);
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            addTab(scroll, f.page);
        }
        QFormLayout*& form = groups[{f.page, f.group}];
        if (form == nullptr) {
            auto* box = new QGroupBox(f.group);
            form = new QFormLayout(box);
            pageLayout->addWidget(box);
        }
        // f is moved into the bound record here; only field is used from now on.
        TBound b{std::move(f), nullptr, {}};
        const TFormField& field = b.field;
        switch (field.kind) {
        case Kind::Number: {
            // The shown text doubles as the baseline, so a number left alone is never read back
            // through the text and keeps its stored value exactly.
            auto* edit = new QLineEdit(QString::fromStdString(NumberFieldText(field.get(), 10)));
            edit->setMaximumWidth(160);
            b.widget = edit;
            form->addRow(field.label, edit);
            break;
        }
        case Kind::Check: {
            auto* check = new QCheckBox(field.label);
            check->setChecked(field.get() != 0);
            b.widget = check;
            form->addRow(check);
            break;
        }
        case Kind::Choice: {
            auto* box = new QComboBox;
            box->addItems(field.choices);
            box->setCurrentIndex(static_cast<int>(field.get()));
            b.widget = box;
            form->addRow(field.label, box);
            break;
        }
        case Kind::Text: {
            auto* edit = new QLineEdit(QString::fromStdString(field.getText()));
            edit->setMaxLength(field.maxLength);
            b.widget = edit;
            form->addRow(field.label, edit);
            break;
        }
        }
        b.shown = Shown(b);
        // Keyed by key, or by label when key is empty; a duplicate name makes the later widget
        // win.
        byLabel_[field.key.isEmpty() ? field.label : field.key] = b.widget;
        bound_.push_back(std::move(b));
    }
    for (auto& [name, layout] : pageLayouts)
        layout->addStretch();
}

void TFieldPanel::SetReadOnly(bool readOnly) {
    for (const TBound& b : bound_) {
        // Line edits stay selectable when read-only; the other widgets are disabled.
        if (auto* edit = qobject_cast<QLineEdit*>(b.widget))
            edit->setReadOnly(readOnly);
        else
            b.widget->setEnabled(!readOnly);
    }
}

TSettingsForm::TSettingsForm(const QString& title, std::vector<TFormField> fields, QWidget* parent)
    : QDialog(parent), panel_(new TFieldPanel(std::move(fields), this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel_);
    layout->addWidget(buttons_);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(880, 600); // every page's tab in sight
}

QString TFieldPanel::Shown(const TBound& b) const {
    switch (b.field.kind) {
    case Kind::Number:
    case Kind::Text: return static_cast<QLineEdit*>(b.widget)->text();
    case Kind::Check: return static_cast<QCheckBox*>(b.widget)->isChecked() ? "1" : "0";
    case Kind::Choice: return QString::number(static_cast<QComboBox*>(b.widget)->currentIndex());
    }
    return {};
}

QWidget* TFieldPanel::Field(const QString& label) const {
    const auto it = byLabel_.find(label);
    return it == byLabel_.end() ? nullptr : it->second;
}

void TSettingsForm::AddPage(QWidget* page, const QString& title) { panel_->addTab(page, title); }

void TFieldPanel::RequireOrdered(const QString& low, const QString& high) {
    // Only the labels are kept here; Apply checks the pair.
    ordered_.emplace_back(low, high);
}

bool TFieldPanel::Apply(std::string& refusal, const std::function<std::string()>& verify) {
    TFieldReader reader;
    std::vector<std::pair<const TBound*, double>> numbers;
    std::vector<const TBound*> texts;
    for (const TBound& b : bound_) {
        // Each field is read in full before anything is stored, so a bad field leaves every value
        // untouched.
        const QString now = Shown(b);
        if (now == b.shown)
            continue; // left alone: the stored value stays as it is
        switch (b.field.kind) {
        case Kind::Number:
            // The field's range governs the read; a failure is kept in the reader and shows up in
            // the Ok check below.
            numbers.emplace_back(&b, reader.Read(now.toStdString(), b.field.number, 0));
            break;
        case Kind::Check:
        case Kind::Choice: numbers.emplace_back(&b, now.toDouble()); break;
        case Kind::Text: texts.push_back(&b); break;
        }
    }
    // The value a field will hold: the one read when changed, else the stored one.
    const auto changed = [&](const QString& label) -> std::optional<double> {
        for (const auto& [b, v] : numbers)
            if (b->field.label == label)
                return v;
        return std::nullopt;
    };
    const auto stored = [&](const QString& label) {
        for (const TBound& b : bound_)
            if (b.field.label == label)
                return b.field.get();
        // A label that matches no field counts as 0.
        return 0.0;
    };
    for (const auto& [low, high] : ordered_) {
        const std::optional<double> lo = changed(low), hi = changed(high);
        // A pair is skipped after an earlier error, or when the operator changed neither side.
        if (!reader.Ok() || (!lo && !hi))
            continue;
        // Example: low stored as 5, high edited to 3, gives a = 5 and z = 3, so the OK is refused.
        const double a = lo.value_or(stored(low)), z = hi.value_or(stored(high));
        if (a > z)
            reader.Refuse("\"" + low.toStdString() + "\" (" + NumberFieldText(a) +
                          ") must not be above \"" + high.toStdString() + "\" (" +
                          NumberFieldText(z) + ").");
    }
    if (!reader.Ok()) {
        refusal = reader.Message();
        return false;
    }
    for (const auto& [b, value] : numbers)
        b->field.set(value);
    for (const TBound* b : texts)
        b->field.setText(Shown(*b).trimmed().toStdString());
    // The verifier runs after storing. On refusal the baseline stays, so the same edits still
    // count as changed at the next OK.
    if (verify) {
        refusal = verify();
        if (!refusal.empty())
            return false;
    }
    // The new baseline makes a later Apply store only edits made after this one.
    for (TBound& b : bound_)
        b.shown = Shown(b);
    return true;
}

bool TSettingsForm::Apply() {
    refusal_.clear();
    // Once a check refuses, later checks are not called, and the first refusal is kept.
    for (const auto& check : onCheck)
        if (refusal_.empty())
            refusal_ = check();
    const auto verify = [this] {
        for (const auto& check : onVerify)
            if (std::string refusal = check(); !refusal.empty())
                return refusal;
        return std::string();
    };
    if (refusal_.empty() && panel_->Apply(refusal_, verify)) {
        // Runs only after a full success.
        for (const auto& step : onApply)
            step();
        return true;
    }
    Operator().Message(refusal_, windowTitle().toStdString(), TMessageKind::Warning);
    return false;
}

void TSettingsForm::accept() {
    // On refusal the dialog stays open with the edits in place.
    if (Apply())
        QDialog::accept();
}

} // namespace marevo
