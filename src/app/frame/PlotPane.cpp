#include "frame/PlotPane.h"

#include "MainWindow.h"

namespace brovik {

namespace {
PlotPaneFactory& paneFactory() {
    static PlotPaneFactory factory;
    return factory;
}
PlotDrawer& plotDrawer() {
    static PlotDrawer drawer;
    return drawer;
}
}  // namespace

PlotPaneRegistrar::PlotPaneRegistrar(PlotPaneFactory factory) { paneFactory() = std::move(factory); }
PlotDrawerRegistrar::PlotDrawerRegistrar(PlotDrawer drawer) { plotDrawer() = std::move(drawer); }

PlotPaneParts createPlotPane(MainWindow& commander, QWidget* parent) {
    if (paneFactory()) return paneFactory()(commander, parent);
    auto* pane = new QWidget(parent);
    pane->setAutoFillBackground(true);
    QPalette pal = pane->palette();
    pal.setColor(QPalette::Window, commander.color("bglight"));
    pal.setColor(QPalette::WindowText, commander.color("text"));
    pane->setPalette(pal);
    return {pane, nullptr};
}

void drawPlot(MainWindow& commander, const TagPath& config, const std::optional<std::string>& type) {
    if (plotDrawer()) plotDrawer()(commander, config, type);
}

}  // namespace brovik
