// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The plot canvas: the right-hand column of the main window, one figure with
// a single plot area on QCustomPlot. It keeps what it was asked to draw and
// lays the figure out anew at every showPlot, clipping curves and lines to
// the axis ranges itself so that vector output stays inside the plot area.
// Its right-click menu offers a grid, logarithmic axes and saving the plot.

#include <qcustomplot.h>

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plotting/Canvas.h"
#include "plotting/Clip.h"

class QIODevice;
class QMenu;

namespace brovik {

class plotCanvas : public QCustomPlot, public Canvas {
    Q_OBJECT
public:
    struct Options {
        bool grid = false, xlog = false, ylog = false;
    };
    // Asks for the file to save to, starting at `start`; empty when cancelled.
    using FileChooser = std::function<QString(QWidget* parent, const QString& start)>;
    // Shows a failure to the user.
    using ErrorReporter = std::function<void(QWidget* parent, const QString& message)>;
    // Gives a menu the window's look.
    using MenuStyler = std::function<void(QMenu* menu)>;

    // basePointSize: the window's small font size, the size of all text in the figure.
    explicit plotCanvas(QWidget* parent = nullptr, double basePointSize = 9);
    ~plotCanvas() override;

    // Canvas
    void plot(const std::vector<double>& x, const std::vector<double>& y, const std::optional<std::string>& value,
              const PlotStyle& style, const ItemInfo& info = {}) override;
    void placeText(const PlacedText& text) override;
    PlotFrame frame() const override;
    std::pair<double, double> textSize(const std::string& text) const override;
    // textSize of a canvas of that base point size, touching no widget: safe
    // on any thread once the application exists (fonts are reentrant), for
    // drawings laid out away from the canvas that paints them.
    static std::pair<double, double> textSize(double basePointSize, const std::string& text);
    void textPoints(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z,
                    bool text, int prec, const PlotStyle& style) override;
    void legend(const std::vector<LegendSample>& lines, const std::vector<std::string>& labels) override;
    void hline(double y, const PlotStyle& style, const ItemInfo& info = {}) override;
    void vline(double x, const PlotStyle& style, const ItemInfo& info = {}) override;
    void title(const std::string& text) override;
    void label(const std::string& xlab, const std::string& ylab) override;
    void limits(std::pair<double, double> xlim, std::pair<double, double> ylim) override;
    void clearPlot() override;
    void showPlot() override;

    // Asks for a file ("Select File", starting at the last one chosen) and
    // writes the figure there at its on-screen size.
    void savePlot();
    // Opens the option menu at a position in the widget.
    void rightclick(const QPoint& pos);
    // The option menu: "Options" ("Grid", "log(x)", "log(y)") and "Save Plot".
    // The caller owns it.
    std::unique_ptr<QMenu> makeMenu();

    // Writes the figure at the canvas's size: ".svg" as SVG, ".png" or no
    // extension as PNG (".png" appended), another extension Qt writes as a
    // raster image in that format, any other as PNG with ".png" appended.
    // Returns the file written, or nullopt when it could not be written
    // (writeError() then names the file and the cause).
    std::optional<QString> writeImage(const QString& name);
    const QString& writeError() const { return writeError_; }
    // The file name writeImage uses for a chosen name.
    static QString imageFileName(const QString& name);

    enum class PictureFormat { Png, Svg, Pdf };
    // Writes the figure laid out at the canvas's size and drawn to fill a
    // picture of `pixels`: text, lines and markers grow with it, the way a
    // higher resolution enlarges a printed figure (keep the ratio the same
    // on both axes). PNG and SVG are that many pixels; a PDF page is the
    // canvas's size at the screen's resolution, as vector graphics. False
    // when the device could not be written.
    // PNGs carry their resolution (96 dots per inch times the enlargement),
    // SVGs and PDFs the document title and the program.
    bool writePicture(QIODevice& device, PictureFormat format, QSize pixels);
    // The PNG of writePicture in two steps, so that pictures painted one
    // after another on the canvas's thread can be encoded on others:
    // paintPng paints the figure into an image that carries its resolution
    // (a null image when it cannot), encodePng makes the file's bytes from
    // it on any thread (nullopt when it cannot).
    QImage paintPng(QSize pixels);
    static std::optional<std::string> encodePng(const QImage& image);
    // The title written into SVG and PDF files (say, the fan and the page);
    // empty: the plot's title.
    void setDocumentTitle(const QString& title) { documentTitle_ = title; }

    const Options& options() const { return options_; }
    void setOptions(const Options& options) { options_ = options; }
    const QString& filename() const { return filename_; }
    // maxlim: the largest upper limits set since the last clearPlot.
    std::pair<double, double> maxlim() const { return {limits_.maxX, limits_.maxY}; }
    double basePointSize() const { return basePointSize_; }

    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
    void setErrorReporter(ErrorReporter reporter) { reporter_ = std::move(reporter); }
    void setMenuStyler(MenuStyler styler) { styler_ = std::move(styler); }

    // QCustomPlot's legend box (its field shares the name of the Canvas operation).
    QCPLegend* legendBox() const { return QCustomPlot::legend; }

    // The axis ranges the last layout used.
    AxisRange xRange() const { return xRange_; }
    AxisRange yRange() const { return yRange_; }
    QString titleText() const { return QString::fromStdString(title_); }

    // Lays the figure out and paints it now; showPlot only queues that for
    // the next pass of the event loop, so that title, label and showPlot of
    // one drawing pass paint once.
    void layoutNow();

signals:
    // An option was toggled; the window redraws the selection, which ends in showPlot.
    void optionsChanged();

private:
    struct CurveRec {
        std::vector<double> x, y;
        std::optional<CurveLabel> label;
        PlotStyle style;
    };
    struct PointsRec {
        std::vector<PointMark> marks;
        bool text = false;
        PlotStyle style;
    };
    struct StraightRec {
        bool horizontal;
        double at;
        PlotStyle style;
    };

    void layoutScene();
    // Fewer tick labels on an axis too short for the usual five, so that
    // no two labels overprint.
    void fitTickCounts();
    void computeRanges();
    void addPolyline(const std::vector<double>& x, const std::vector<double>& y, const PlotStyle& style,
                     const QString& layerName = "main");
    void addMarkers(const std::vector<double>& x, const std::vector<double>& y, const PlotStyle& style);
    void addGrid();
    void placeLegend();
    QPen penFor(const PlotStyle& style) const;
    QColor colorFor(const PlotStyle& style) const;
    double pointsToPixels(double pt) const;
    QFont baseFont() const;
    void toggle(bool Options::*which);

    std::vector<CurveRec> curves_;
    std::vector<PointsRec> points_;
    std::vector<StraightRec> straights_;
    std::vector<PlacedText> texts_;
    std::vector<LegendSample> legendLines_;
    std::vector<std::string> legendLabels_;
    std::string title_, xlab_, ylab_;
    QString documentTitle_;
    AxisLimits limits_;
    Options options_;
    QString filename_ = "/";
    QString writeError_;  // why the last writeImage failed
    double basePointSize_;
    AxisRange xRange_, yRange_;
    QCPTextElement* titleElement_ = nullptr;
    bool dirty_ = true;  // the scene changed since the last layout
    FileChooser chooser_;
    ErrorReporter reporter_;
    MenuStyler styler_;
};

}  // namespace brovik
