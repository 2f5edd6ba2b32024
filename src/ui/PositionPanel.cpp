#include "ui/PositionPanel.h"

#include "acquisition/AcquiTypes.h"

#include <fmt/core.h>

#include <cmath>

namespace marevo {

namespace {

// Degrees and decimal minutes as a chart reads them; the minutes rounded first, so 59.9996'
// carries into the next degree instead of showing as 60.000'.
std::string Angle(double degrees, int degreeDigits, const char* positive, const char* negative) {
    const long long thousandths = std::llround(std::abs(degrees) * 60'000.0);
    return fmt::format("{:0{}d}\u00b0{:06.3f}'{}", thousandths / 60'000, degreeDigits,
                       static_cast<double>(thousandths % 60'000) / 1000.0,
                       degrees < 0 ? negative : positive);
}

} // namespace

std::string LivePositionText(const TLivePosition& position) {
    if (!position.gps)
        return {};
    if (!position.fix)
        return "GPS: no fix";
    return Angle(position.latitude, 2, "N", "S") + " " + Angle(position.longitude, 3, "E", "W");
}

TPositionPanel::TPositionPanel(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("LivePosition"));
    setFrameShape(QFrame::StyledPanel);
    setToolTip(QStringLiteral("The ship's position from the GPS"));
    hide(); // shown by a cast with a GPS
}

void TPositionPanel::Show(const TLivePosition& position) {
    const std::string text = LivePositionText(position);
    setText(QString::fromStdString(text));
    setVisible(!text.empty());
}

void TPositionPanel::Clear() {
    clear();
    hide();
}

} // namespace marevo
