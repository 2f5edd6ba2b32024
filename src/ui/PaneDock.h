#pragma once
// A pane of the main window: one of its views (header, values, bottles, remote depth) in a dock
// that can be moved, tabbed, floated and closed. Its title follows the view's caption. While it
// floats it is a window of its own, and its bounds are the ones the environment keeps for that
// view (ValueRect, ...), as when every view was a separate window.

#include <QDockWidget>

namespace marevo {

struct TWindowRect;

class TPaneDock : public QDockWidget {
public:
    // place: the environment's bounds of the view; minimum: the smallest floating size of use.
    TPaneDock(const QString& name, QWidget* view, TWindowRect& place, QSize minimum,
              QWidget* parent);

    // A floating pane taken to the environment's bounds (grown and kept on the screen), and
    // from then on its moves and sizes kept there.
    void ApplyPlace();
    // Whether moves and sizes of the floating pane are kept: off while a stored layout is laid
    // out, which would otherwise overwrite the environment's bounds with the layout's.
    void KeepPlace(bool keep) { keep_ = keep; }

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Store();
    TWindowRect& place_;
    QSize minimum_;
    bool keep_ = true;
};

} // namespace marevo
