/*
 * Prints a plot page and plain text lines onto a Qt paged device, either a printer or a PDF
 * writer. For the plot page, PrintPlotPage first draws the scene through a scaled transform. It
 * then places the layout's texts and header rows in tenths of a millimetre, converting them to
 * device pixels for each call. PrintPdfFile runs any such print into an in-memory PDF and writes
 * the file only if bytes came out. TQtTextPrinter keeps one painter open from BeginDoc to EndDoc
 * and moves down the page line by line.
 */
#include "display/PrintPainter.h"

#include "display/Fonts.h"
#include "display/PlotPainter.h"
#include "display/PlotScene.h"
#include "display/PrintPage.h"
#include "foundation/Guard.h"
#include "records/OutputFiles.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <system_error>

namespace marevo {

namespace {

// Device pixels per tenth of a millimetre, across and down.
struct TUnits {
    // Device pixels per tenth of a millimetre, kept per axis because a device's horizontal and
    // vertical DPI may differ.
    double x = 1, y = 1;
};

TUnits UnitsOf(const QPaintDevice& device) {
    // An inch is 254 tenths of a millimetre, so at 600 dpi one tenth is 600 / 254 ≈ 2.36 pixels.
    return {device.logicalDpiX() / 254.0, device.logicalDpiY() / 254.0};
}

// Text with its reference at the top: its left edge, centre or right edge at x (align 0, 1, 2).
void DrawTopText(QPainter& p, double x, double top, const QString& text, int align) {
    // The metrics are taken on the device, so the widths are in device pixels and not screen
    // pixels.
    const QFontMetricsF fm(p.font(), p.device());
    const double w = fm.horizontalAdvance(text);
    // For example, with align 1, x = 100 and w = 40, the text starts at 80.
    const double left = align == 0 ? x : align == 1 ? x - w / 2 : x - w;
    // drawText places text by its baseline, so adding the ascent puts the top of the glyphs at
    // top.
    p.drawText(QPointF(left, top + fm.ascent()), text);
}

} // namespace

// FontStyle is a bit set: 1 bold, 2 italic, 4 underline, 8 strike-out. A value of 5 gives bold
// underlined text.
QFont PrintFont(const TPrintLayout& layout, double emPixels) {
    QFont f = MarevoPixelFont(static_cast<int>(std::lround(emPixels)));
    f.setFamily(PrintFamily(layout.FontName.Get()));
    f.setBold((layout.FontStyle & 1) != 0);
    f.setItalic((layout.FontStyle & 2) != 0);
    f.setUnderline((layout.FontStyle & 4) != 0);
    f.setStrikeOut((layout.FontStyle & 8) != 0);
    return f;
}

bool PrintPlotPage(QPagedPaintDevice& device, const TPrintLayout& given, TPlotScene& scene,
                   const std::vector<THeaderRow>& left, const std::vector<THeaderRow>& right,
                   std::string& error) {
    // The page is drawn from a copy that PrintableLayout has adjusted; the caller's layout is not
    // changed.
    const TPrintLayout layout = PrintableLayout(given);
    QPainter p;
    if (!p.begin(&device)) {
        error = "the printer cannot start the document";
        return false;
    }
    const double W = device.width(), H = device.height();

    // The plot picture, stretched into its rectangle as vectors.
    const TPageRect r = PrintPlotRect(layout, W, H);
    const auto& l = scene.Layout();
    // Skips the picture when the frame is one pixel or less, which would divide by zero below, or
    // when the rectangle is empty.
    if (l.width > 1 && l.height > 1 && r.right > r.left && r.bottom > r.top) {
        p.save();
        // The frame's first and last pixel lines (where the outline runs) onto the rectangle's
        // edges.
        p.translate(r.left, r.top);
        // Maps pixel 0 to r.left and pixel width-1 to r.right. With a width of 733 and a rectangle
        // 3660 wide, the scale is 3660 / 732 = 5.
        p.scale((r.right - r.left) / (l.width - 1), (r.bottom - r.top) / (l.height - 1));
        BuildPlot(p, scene, layout.Items[pi_Plot].Framed != 0);
        // Restoring the state here keeps the texts below out of the plot's scaling.
        p.restore();
    }

    // From here on in tenths of a millimetre, turned into device pixels for each call, so that
    // no text is drawn through a scaled or flipped transform.
    const TUnits u = UnitsOf(device);
    // The page size in tenths of a millimetre, the unit the layout helpers place items in.
    const double pageW = W / u.x, pageH = H / u.y;
    p.setPen(Qt::black);
    // Items 0 to 3 are the free text lines; each one takes its string from layout.Text[k].
    for (int k = 0; k < 4; ++k) {
        if (!layout.Items[k].Shown)
            continue;
        const TPrintTextPlace t = PrintTextPlace(layout, k, pageW, pageH);
        p.setFont(PrintFont(layout, t.em * u.y));
        DrawTopText(p, t.x * u.x, t.top * u.y, QString::fromStdString(layout.Text[k].Get()),
                    t.align);
    }

    if (layout.Items[pi_Header].Shown) {
        const QFont font =
            PrintFont(layout, PrintEmHeight(layout.Items[pi_Header].SizeIndex) * u.y);
        p.setFont(font);
        const QFontMetricsF fm(font, &device);
        // The row pitch is 1.2 font heights, rounded to whole tenths of a millimetre. A 60-pixel
        // font at 4.72 pixels per tenth gives round(15.25) = 15.
        const double h = std::round(1.2 * fm.height() / u.y);
        const THeaderBlockPlace b = HeaderBlockPlace(
            layout, pageW, pageH, h, static_cast<int>(left.size()), static_cast<int>(right.size()));
        // Row k is drawn at b.y0 + k·b.h: its name is left-aligned at nameX and its value
        // right-aligned at valueX.
        const auto rows = [&](const std::vector<THeaderRow>& list, double nameX, double valueX) {
            for (std::size_t k = 0; k < list.size(); ++k) {
                const double top = (b.y0 + static_cast<double>(k) * b.h) * u.y;
                DrawTopText(p, nameX * u.x, top, QString::fromStdString(list[k].Name), 0);
                DrawTopText(p, valueX * u.x, top, QString::fromStdString(list[k].Value), 2);
            }
        };
        rows(left, b.leftNameX, b.leftValueX);
        rows(right, b.rightNameX, b.rightValueX);
        if (b.framed) {
            // The frame pen is 2 tenths of a millimetre wide, about 0.2 mm.
            p.setPen(QPen(Qt::black, 2 * u.x));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(QPointF(b.frame.left * u.x, b.frame.top * u.y),
                              QPointF(b.frame.right * u.x, b.frame.bottom * u.y)));
        }
    }
    // A device can fail only at the end, for example when the output cannot be finished; that
    // failure is reported too.
    if (!p.end()) {
        error = "the printer cannot end the document";
        return false;
    }
    return true;
}

bool PrintPlot(QPagedPaintDevice& device, const TPrintLayout& layout, TPlotScene& scene,
               const std::vector<THeaderRow>& left, const std::vector<THeaderRow>& right) {
    std::string error;
    if (PrintPlotPage(device, layout, scene, left, right, error))
        return true;
    // The reason, with these context texts, goes to ReportFailure; the caller then receives only
    // false.
    ReportFailure({"Error in TPlotForm.Print ", "Print Plot"}, error);
    return false;
}

bool PrintPdfFile(const std::filesystem::path& out, const QPageSize& page, double marginMm,
                  const std::function<bool(QPagedPaintDevice&)>& print, std::string& error) {
    QByteArray bytes;
    bool printed = false;
    {
        // The buffer and the writer live only inside this block, so they are gone before the bytes
        // are checked and written.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        pdf.setPageSize(page);
        pdf.setPageMargins(QMarginsF(marginMm, marginMm, marginMm, marginMm),
                           QPageLayout::Millimeter);
        printed = print(pdf);
    }
    // A print that reports success but leaves the buffer empty is also a failure, so no empty file
    // is written.
    if (!printed || bytes.isEmpty()) {
        error = "nothing printed into " + out.string();
        return false;
    }
    return WriteOutputBytes(out, std::string_view(bytes.constData(), bytes.size()), error);
}

std::string ExpandTabs(std::string_view line) {
    std::string out;
    // Tabs advance to the next multiple of 8 output characters. For "ab\tc", 6 blanks are added
    // and 'c' lands at column 8.
    for (const char c : line) {
        if (c == '\t')
            out.append(8 - out.size() % 8, ' ');
        else
            out += c;
    }
    return out;
}

TQtTextPrinter::TQtTextPrinter(QPagedPaintDevice& device) : device_(device) {}

// Ends a document that EndDoc never closed, so the device is not left with an open painter.
TQtTextPrinter::~TQtTextPrinter() {
    if (painter_.isActive())
        painter_.end();
}

void TQtTextPrinter::BeginDoc(std::uint32_t color, int fontSize) {
    if (painter_.isActive())
        Raise(": a document is printing already");
    if (!painter_.begin(&device_))
        Raise(": the printer cannot start the document");
    // Converts points to device pixels at 72 points per inch. At 600 dpi, 10 points becomes 83
    // pixels.
    QFont font = MarevoPixelFont(static_cast<int>(std::lround(fontSize * device_.logicalDpiY() / 72.0)));
    font.setFamily(QStringLiteral("DejaVu Sans Mono")); // the tables' columns line up
    font.setStyleHint(QFont::TypeWriter);
    painter_.setFont(font);
    painter_.setPen(ToQColor(static_cast<std::int32_t>(color)));
    // The clip stops lines that are wider than the page from painting past its right edge.
    painter_.setClipRect(QRect(0, 0, device_.width(), device_.height()));
    lineHeight_ = QFontMetricsF(font, &device_).lineSpacing();
    y_ = 0;
    pages_ = 1;
}

void TQtTextPrinter::PrintLine(std::string_view line) {
    if (!painter_.isActive())
        Raise(": no document is printing");
    // A new page starts only when the page already holds a line. A line taller than the page is
    // still drawn, rather than starting new pages without end.
    if (y_ > 0 && y_ + lineHeight_ > device_.height()) {
        if (!device_.newPage())
            Raise(": the printer cannot start a new page");
        y_ = 0;
        ++pages_;
    }
    const QFontMetricsF fm(painter_.font(), &device_);
    // The text is drawn at the left edge with its top at y_, placed by the font's ascent.
    painter_.drawText(QPointF(0, y_ + fm.ascent()), QString::fromStdString(ExpandTabs(line)));
    y_ += lineHeight_;
}

void TQtTextPrinter::EndDoc() {
    if (!painter_.isActive())
        Raise(": no document is printing");
    if (!painter_.end())
        Raise(": the printer cannot end the document");
}

} // namespace marevo
