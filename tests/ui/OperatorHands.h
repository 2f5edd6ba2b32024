#pragma once
// The operator's hands for the tests that drive the real windows: the modal dialogs the program
// opens are answered in the order the test expects them, by their titles, with what a person
// does in them (typing into a labelled field, ticking a box, pressing a button). A dialog nobody
// expected is recorded with its text and closed, so a run that goes wrong ends instead of waiting
// for a click that never comes.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace marevo::test {

// The visible, enabled button of w with that text (mnemonic marks ignored), or null.
inline QAbstractButton* ButtonIn(QWidget* w, const QString& text) {
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->isEnabled() && b->text().remove(QLatin1Char('&')) == text)
            return b;
    return nullptr;
}

// The field of a form row labelled label (QFormLayout), or null.
inline QWidget* LabelledField(QWidget* w, const QString& label) {
    for (QFormLayout* form : w->findChildren<QFormLayout*>())
        for (int row = 0; row < form->rowCount(); ++row) {
            QLayoutItem* l = form->itemAt(row, QFormLayout::LabelRole);
            QLayoutItem* f = form->itemAt(row, QFormLayout::FieldRole);
            const auto* text = l ? qobject_cast<QLabel*>(l->widget()) : nullptr;
            if (text && f && f->widget() && text->text().remove(QLatin1Char('&')) == label)
                return f->widget();
        }
    return nullptr;
}

// Clicks the button as a mouse would; false when there is none.
inline bool Press(QWidget* w, const QString& text) {
    QAbstractButton* b = ButtonIn(w, text);
    if (b)
        QTest::mouseClick(b, Qt::LeftButton);
    return b != nullptr;
}

// Clicks a check box or a radio button on its indicator: a box stretched across a form takes
// clicks only on its indicator and text, not at its middle.
inline void Tick(QAbstractButton* b) {
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
}

// Replaces the text of an edit as a keyboard would: select all, type.
inline void Type(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

class TOperatorHands : public QObject {
public:
    using TAct = std::function<void(QWidget* dialog)>;

    TOperatorHands() {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { Look(); });
        timer_.start();
    }

    // The next dialog expected: its title contains title; act answers it.
    void Expect(const QString& title, TAct act) { expected_.push_back({title, std::move(act)}); }
    bool AllAnswered() const { return expected_.empty(); }
    // Dialogs that came unexpected: "title: text", closed with their escape.
    const std::vector<std::string>& Unexpected() const { return unexpected_; }
    std::string Pending() const {
        return expected_.empty() ? std::string() : expected_.front().title.toStdString();
    }
    // After a step that went wrong: what it still expected is forgotten.
    void Reset() {
        unexpected_.clear();
        expected_.clear();
    }

private:
    struct TExpected {
        QString title;
        TAct act;
    };

    static QWidget* OpenDialog() {
        if (QWidget* modal = QApplication::activeModalWidget())
            return modal;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->isModal())
                return w;
        return nullptr;
    }

    void Look() {
        // A dialog being answered may open another (a refusal, a question): that one is looked
        // at like any other.
        QWidget* dialog = OpenDialog();
        if (!dialog || dialog == answering_) {
            waited_ = 0;
            return;
        }
        if (std::getenv("MAREVO_HANDS_DEBUG"))
            std::fprintf(stderr, "hands: \"%s\" (%s) expecting \"%s\"\n", qPrintable(dialog->windowTitle()),
                         dialog->metaObject()->className(), expected_.empty() ? "" : qPrintable(expected_.front().title));
        if (!expected_.empty() && dialog->windowTitle().contains(expected_.front().title)) {
            const TExpected next = expected_.front();
            expected_.pop_front();
            waited_ = 0;
            QWidget* outer = answering_;
            answering_ = dialog;
            next.act(dialog);
            answering_ = outer;
            return;
        }
        // A dialog that is not the next expected gets three seconds (it may be on its way out).
        if (++waited_ < 60)
            return;
        waited_ = 0;
        QString text;
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
            text = box->text();
        unexpected_.push_back((dialog->windowTitle() + QStringLiteral(": ") + text).toStdString());
        if (auto* d = qobject_cast<QDialog*>(dialog))
            d->reject();
        else
            dialog->close();
    }

    QTimer timer_;
    std::deque<TExpected> expected_;
    std::vector<std::string> unexpected_;
    int waited_ = 0;
    QWidget* answering_ = nullptr;
};

} // namespace marevo::test
