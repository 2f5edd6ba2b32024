#pragma once
// The one type family of the plot, the printed page and the windows' pictures. It is installed
// with the program (fonts-dejavu-core) and named, never left to the system's choice, so that text
// measures the same and pages and pictures come out the same on every machine.

#include <QFont>
#include <QString>

#include <string>

namespace marevo {

inline constexpr const char* MarevoFontFamily = "DejaVu Sans";

// The family at a point size, and at a size in pixels of the surface drawn on.
QFont MarevoFont(double pointSize);
QFont MarevoPixelFont(int pixels);

// The family a printed page uses for the layout's font name: that family when this machine has
// it (the operator chose it here), else ours; never a look-alike the system substitutes for it.
QString PrintFamily(const std::string& name);

// The application's widgets in our family, at the size the platform gives them.
void UseMarevoFontFamily();

} // namespace marevo
