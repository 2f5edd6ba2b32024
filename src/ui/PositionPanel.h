#pragma once
// The status bar's live position during a cast: the GPS fix of the newest frame in degrees and
// minutes, "GPS: no fix" while the receiver has none, nothing without a GPS or a cast.

#include <QLabel>

#include <string>

namespace marevo {

struct TLivePosition;

// "17°58.710'S 037°13.518'W"; "GPS: no fix"; "" without a GPS.
std::string LivePositionText(const TLivePosition& position);

class TPositionPanel final : public QLabel {
public:
    explicit TPositionPanel(QWidget* parent = nullptr);
    void Show(const TLivePosition& position);
    void Clear();
};

} // namespace marevo
