/*
 * Renders a TPlotScene off screen as a raster image, as an SVG byte array, or as a file whose
 * extension picks PNG, PDF or SVG. Every form draws through Paint, which opens a QPainter on the
 * device and hands it to BuildPlot, so all outputs show the same plot. The picture size is the
 * scene layout's width and height. Files are drawn fully into an in-memory QByteArray first and
 * only then handed to WriteOutputBytes.
 */
#include "display/PlotRender.h"

#include "display/PlotPainter.h"
#include "display/PlotScene.h"
#include "records/OutputFiles.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <algorithm>
#include <cctype>
#include <system_error>

namespace marevo {

namespace fs = std::filesystem;

namespace {

// Screen pixels: a PDF or SVG of the plot measures what the window shows at 96 dots per inch.
constexpr int Dpi = 96;

// False when the painter cannot open on the device; otherwise the result of ending it, so a device
// that fails while drawing also reports false.
bool Paint(QPaintDevice& device, TPlotScene& scene) {
    QPainter p;
    if (!p.begin(&device))
        return false;
    BuildPlot(p, scene, true);
    return p.end();
}

// Extensions are compared in lower case, so ".PNG" and ".Png" are accepted; the unsigned char cast
// keeps tolower defined for bytes above 127.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

void Configure(QSvgGenerator& svg, int w, int h) {
    svg.setSize(QSize(w, h));
    // The view box equals the size, so one SVG unit is one layout pixel; at Dpi 96 a
    // 960-pixel-wide plot is 10 inches wide.
    svg.setViewBox(QRect(0, 0, w, h));
    svg.setResolution(Dpi);
    svg.setTitle(QStringLiteral("Plot"));
}

} // namespace

QImage RenderPlotImage(TPlotScene& scene) {
    const auto& l = scene.Layout();
    // std::max keeps at least a 1×1 image, so the painter still has a device to open before the
    // first resize.
    QImage image(std::max(1, l.width), std::max(1, l.height), QImage::Format_ARGB32_Premultiplied);
    // The QImage constructor leaves its pixels uninitialised, so the background is filled before
    // painting.
    image.fill(Qt::white);
    Paint(image, scene);
    return image;
}

QByteArray RenderPlotSvg(TPlotScene& scene) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The generator writes its document into bytes through the buffer; the bytes are complete only
    // once Paint has ended the painter.
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    Configure(svg, scene.Layout().width, scene.Layout().height);
    Paint(svg, scene);
    return bytes;
}

bool PlotFileTypeKnown(const fs::path& out) {
    const std::string ext = Lower(out.extension().string());
    return ext == ".png" || ext == ".pdf" || ext == ".svg";
}

bool RenderPlotFile(TPlotScene& scene, const fs::path& out, std::string& error) {
    const std::string ext = Lower(out.extension().string());
    if (!PlotFileTypeKnown(out)) {
        error = "unknown picture type \"" + out.extension().string() + "\" (png, pdf or svg)";
        return false;
    }
    const auto& l = scene.Layout();
    if (l.width < 1 || l.height < 1) {
        error = "empty picture size";
        return false;
    }
    // Drawn in memory, then written as every output is: a full disk or a refused name leaves
    // the previous file as it was.
    QByteArray bytes;
    bool ok = false;
    if (ext == ".png") {
        QBuffer buffer(&bytes);
        ok = buffer.open(QIODevice::WriteOnly) && RenderPlotImage(scene).save(&buffer, "PNG");
    } else if (ext == ".pdf") {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        pdf.setResolution(Dpi);
        // Page size in points (72 per inch) from pixels at 96 dpi: an 800×600 layout gives a
        // 600×450 pt page, which the picture fills because the margins are zero.
        pdf.setPageSize(QPageSize(QSizeF(l.width * 72.0 / Dpi, l.height * 72.0 / Dpi),
                                  QPageSize::Point, QString(), QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setTitle(QStringLiteral("Plot"));
        ok = Paint(pdf, scene);
    } else {
        bytes = RenderPlotSvg(scene);
        ok = true;
    }
    // An empty result also counts as a failure, so no empty file replaces an existing one.
    if (!ok || bytes.isEmpty()) {
        error = "cannot draw " + out.string();
        return false;
    }
    return WriteOutputBytes(out, std::string_view(bytes.constData(), bytes.size()), error);
}

} // namespace marevo
