#include "display/Fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <algorithm>

namespace marevo {

namespace {

QFont Named(const QString& family) {
    QFont f(family);
    // Glyphs missing from the family are left out rather than taken from another font.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

} // namespace

QFont MarevoFont(double pointSize) {
    QFont f = Named(QString::fromLatin1(MarevoFontFamily));
    f.setPointSizeF(std::max(1.0, pointSize));
    return f;
}

QFont MarevoPixelFont(int pixels) {
    QFont f = Named(QString::fromLatin1(MarevoFontFamily));
    f.setPixelSize(std::max(1, pixels));
    return f;
}

QString PrintFamily(const std::string& name) {
    const QString wanted = QString::fromStdString(name).trimmed();
    // Only the families really installed: a name the system would map to a look-alike is not.
    for (const QString& family : QFontDatabase::families())
        if (!wanted.isEmpty() && family.compare(wanted, Qt::CaseInsensitive) == 0)
            return family;
    return QString::fromLatin1(MarevoFontFamily);
}

void UseMarevoFontFamily() {
    QFont f = QGuiApplication::font();
    f.setFamily(QString::fromLatin1(MarevoFontFamily));
    QGuiApplication::setFont(f);
}

} // namespace marevo
