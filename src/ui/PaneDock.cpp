#include "ui/PaneDock.h"

#include "ui/WindowPlace.h"

namespace marevo {

TPaneDock::TPaneDock(const QString& name, QWidget* view, TWindowRect& place, QSize minimum,
                     QWidget* parent)
    : QDockWidget(view->windowTitle(), parent), place_(place), minimum_(minimum) {
    setObjectName(name); // saveState and restoreState know the panes by name
    // The views were made as windows of their own; in a pane they are plain widgets.
    view->setWindowFlags(Qt::Widget);
    setWidget(view);
    connect(view, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
    connect(this, &QDockWidget::topLevelChanged, this, [this](bool floating) {
        if (floating)
            Store();
    });
}

void TPaneDock::ApplyPlace() {
    if (isFloating())
        PlaceWindow(this, place_, minimum_);
    keep_ = true;
    Store();
}

void TPaneDock::Store() {
    if (keep_ && isFloating())
        StoreWindowRect(this, place_);
}

void TPaneDock::moveEvent(QMoveEvent* event) {
    QDockWidget::moveEvent(event);
    Store();
}

void TPaneDock::resizeEvent(QResizeEvent* event) {
    QDockWidget::resizeEvent(event);
    Store();
}

} // namespace marevo
