// The cursor plot: values at a cursor, the statistics between the cursors, the cursors dragged,
// placed and carried along with the view, and its live graphs drawn pixel for pixel as the
// library draws its own.

#include <QTest>
#include <cmath>
#include <numeric>
#include <random>

#include "icustomplot.h"
#include "plottextitem.h"
#include "qttestbench.h"

namespace {

// Adds a named graph and passes alreadySorted as true to setData, so the keys given must be
// ascending.
QCPGraph* addSeries(QCustomPlot& plot, const QString& name, const QVector<double>& keys,
                    const QVector<double>& values) {
    QCPGraph* graph = plot.addGraph();
    graph->setName(name);
    graph->setData(keys, values, true);
    return graph;
}

double cursorKey(const ICustomPlot& plot, ICustomPlot::CursorId id) {
    // A cursor line's first point carries the cursor's key on the x axis.
    return plot.cursorLine(id)->point1->key();
}

// Mouse input through the plot's window, as the platform delivers it (buttons held across
// moves).
struct Mouse {
    ICustomPlot& plot;
    QWindow* window() { return plot.window()->windowHandle(); }
    // Maps a key to the pixel column of the x axis at the vertical centre of the axis rect, then
    // into the window's coordinates, because events are sent to the window handle.
    QPoint at(double key) {
        const QRect rect = plot.axisRect()->rect();
        return plot.mapTo(plot.window(),
                          QPoint(qRound(plot.xAxis->coordToPixel(key)), rect.center().y()));
    }
    void press(QPoint p) { QTest::mousePress(window(), Qt::LeftButton, {}, p); }
    void move(QPoint p) { QTest::mouseMove(window(), p); }
    void release(QPoint p) { QTest::mouseRelease(window(), Qt::LeftButton, {}, p); }
};

}  // namespace

class CustomPlotTest : public QObject {
    Q_OBJECT
private slots:
    void valueAtInterpolates_data();
    void valueAtInterpolates();
    void statisticsBetweenTheCursors();
    void statisticsSkipHiddenAndNameUnnamed();
    void cursorsShowAndHide();
    void cursorsTravelWithTheView();
    void draggingMovesOneCursor();
    void mouseBesideTheCursorsMovesTheView();
    void liveGraphShowsWhatTheLibraryShows_data();
    void liveGraphShowsWhatTheLibraryShows();
    void liveGraphKeepsEverySpike_data();
    void liveGraphKeepsEverySpike();
    void liveStatisticsEqualADirectComputation();
    void textItemsLookAsTheLibrarysLook_data();
    void textItemsLookAsTheLibrarysLook();
};

void CustomPlotTest::valueAtInterpolates_data() {
    QTest::addColumn<QVector<double>>("keys");
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("text");
    const QVector<double> keys{1, 2, 3};
    const QVector<double> values{10, 20, 40};
    // valueAt interpolates linearly between the two samples around x. For example, 2.75 lies
    // between (2, 20) and (3, 40), giving 20 + 0.75 × 20 = 35.
    QTest::newRow("at a sample") << keys << values << 2.0 << "20.00";
    QTest::newRow("between two") << keys << values << 2.75 << "35.00";
    QTest::newRow("halfway") << keys << values << 1.5 << "15.00";
    // Outside the samples the nearest end value is used, so 0 gives 10 and 7 gives 40.
    QTest::newRow("before the first") << keys << values << 0.0 << "10.00";
    QTest::newRow("after the last") << keys << values << 7.0 << "40.00";
    QTest::newRow("at the last") << keys << values << 3.0 << "40.00";
    // A single sample gives its own value on both sides; with two decimals -1.234 shows as
    // "-1.23".
    QTest::newRow("one sample, before")
        << QVector<double>{5} << QVector<double>{-1.234} << 1.0 << "-1.23";
    QTest::newRow("one sample, after")
        << QVector<double>{5} << QVector<double>{-1.234} << 9.0 << "-1.23";
    QTest::newRow("no samples") << QVector<double>{} << QVector<double>{} << 1.0 << "--";
}

void CustomPlotTest::valueAtInterpolates() {
    QFETCH(QVector<double>, keys);
    QFETCH(QVector<double>, values);
    QFETCH(double, x);
    QFETCH(QString, text);
    ICustomPlot plot;
    QCOMPARE(ICustomPlot::valueAt(addSeries(plot, "g", keys, values), x), text);
    // A null graph gives "--", the same text as a graph with no samples.
    QCOMPARE(ICustomPlot::valueAt(nullptr, x), QStringLiteral("--"));
}

void CustomPlotTest::statisticsBetweenTheCursors() {
    ICustomPlot plot;
    // The cursors stand at 0.333 and 0.666 of the x range: 6 × 0.333 = 1.998 and 6 × 0.666 =
    // 3.996.
    plot.xAxis->setRange(0, 6);  // cursors at 1.998 and 3.996
    addSeries(plot, "[speed]", {1, 2, 3, 4, 5}, {10, 20, 30, 40, 1000});
    addSeries(plot, "[sign]", {0.5, 5.5}, {-1, 1});
    addSeries(plot, "[none]", {}, {});
    plot.setCursorVisible(true);

    // The nearest sample outside each cursor counts, the next one does not.
    QCOMPARE(ICustomPlot::valuesBetween(plot.graph(0), 1.5, 2.5), (QVector<double>{10, 20, 30}));
    QCOMPARE(ICustomPlot::valuesBetween(plot.graph(2), 1.5, 2.5), QVector<double>{});
    // The header shows the cursor keys with two decimals. For [speed], keys 2 and 3 lie inside and
    // keys 1 and 4 are the nearest outside, giving 10, 20, 30 and 40. So Avg is 25 and Fluct is
    // (40 − 10)/(40 + 10) × 100 = 60%. For [sign], max + min is 0, so Fluct is 0.
    QCOMPARE(plot.statisticsText()->text(),
             QStringLiteral("Statistics between X1 (2.00) and X2 (4.00):"
                            "\n[speed]: Min=10.00, Max=40.00, Avg=25.00, Fluct=60.00%"
                            "\n[sign]: Min=-1.00, Max=1.00, Avg=0.00, Fluct=0.00%"
                            "\n[none]: No data"));
    // Labels show the time with three decimals, then each graph's interpolated value at the
    // cursor. [speed] at 1.998 is 10 + 0.998 × 10 = 19.98. [sign] at 1.998 is -1 + 1.498/5 × 2 ≈
    // -0.40.
    QCOMPARE(plot.cursorLabel(ICustomPlot::X1)->text(),
             QStringLiteral("time(s): 1.998\n[speed]: 19.98\n[sign]: -0.40\n[none]: --"));
}

void CustomPlotTest::statisticsSkipHiddenAndNameUnnamed() {
    ICustomPlot plot;
    plot.xAxis->setRange(0, 30);
    // The hidden graph is left out of both texts. The unnamed graph is named by its position,
    // "Graph 2" in the statistics, with a different text in the label.
    addSeries(plot, "[hidden]", {1, 2}, {1, 2})->setVisible(false);
    addSeries(plot, "", {10, 20}, {4, 6});
    plot.setCursorVisible(true);
    // From 9.99 to 19.98, key 10 lies inside and key 20 is the nearest outside, giving 4 and 6:
    // Avg 5 and Fluct 2/10 × 100 = 20%.
    QCOMPARE(plot.statisticsText()->text(),
             QStringLiteral("Statistics between X1 (9.99) and X2 (19.98):"
                            "\nGraph 2: Min=4.00, Max=6.00, Avg=5.00, Fluct=20.00%"));
    QCOMPARE(plot.cursorLabel(ICustomPlot::X2)->text(),
             QStringLiteral("time(s): 19.980\n曲线2: 6.00"));

    // With every graph hidden, the statistics keep only their header and the label keeps only the
    // time.
    plot.graph(1)->setVisible(false);
    plot.updateCursors();
    QCOMPARE(plot.statisticsText()->text(),
             QStringLiteral("Statistics between X1 (9.99) and X2 (19.98):"));
    QCOMPARE(plot.cursorLabel(ICustomPlot::X1)->text(), QStringLiteral("time(s): 9.990"));
}

void CustomPlotTest::cursorsShowAndHide() {
    ICustomPlot plot;
    plot.xAxis->setRange(0, 30);
    plot.yAxis->setRange(-10, 10);
    const QList<QCPAbstractItem*> items{plot.cursorLine(ICustomPlot::X1),
                                        plot.cursorLine(ICustomPlot::X2),
                                        plot.cursorLabel(ICustomPlot::X1),
                                        plot.cursorLabel(ICustomPlot::X2),
                                        plot.cursorArrow(ICustomPlot::X1),
                                        plot.cursorArrow(ICustomPlot::X2),
                                        plot.statisticsText()};
    // All seven cursor items start hidden, and setCursorVisible shows and hides them together.
    for (QCPAbstractItem* item : items) QVERIFY(!item->visible());

    plot.setCursorVisible(true);
    for (QCPAbstractItem* item : items) QVERIFY(item->visible());
    // 30 × 0.333 = 9.99 and 30 × 0.666 = 19.98.
    QCOMPARE(cursorKey(plot, ICustomPlot::X1), 9.99);
    QCOMPARE(cursorKey(plot, ICustomPlot::X2), 19.98);
    QCOMPARE(plot.cursorLine(ICustomPlot::X1)->pen().color(), QColor(Qt::yellow));
    QCOMPARE(plot.cursorLine(ICustomPlot::X2)->pen().color(), QColor(Qt::white));
    // Left of the middle a label stands right of its cursor, right of it left of it; the labels
    // hang 12 % and 22 % of the y span below the top.
    const QCPItemText* label1 = plot.cursorLabel(ICustomPlot::X1);
    const QCPItemText* label2 = plot.cursorLabel(ICustomPlot::X2);
    QCOMPARE(label1->positionAlignment(), Qt::AlignLeft | Qt::AlignVCenter);
    // The label stands 0.6 keys beside its cursor. For y, 10 − 0.12 × 20 = 7.6 for X1 and 10 −
    // 0.22 × 20 = 5.6 for X2.
    QCOMPARE(label1->position->coords(), QPointF(9.99 + 0.6, 10 - 0.12 * 20));
    QCOMPARE(label2->positionAlignment(), Qt::AlignRight | Qt::AlignVCenter);
    QCOMPARE(label2->position->coords(), QPointF(19.98 - 0.6, 10 - 0.22 * 20));
    // The arrow ends at the cursor's key on the top of the y range.
    QCOMPARE(plot.cursorArrow(ICustomPlot::X2)->end->coords(), QPointF(19.98, 10));

    plot.setCursorVisible(false);
    for (QCPAbstractItem* item : items) QVERIFY(!item->visible());
}

void CustomPlotTest::cursorsTravelWithTheView() {
    ICustomPlot plot;
    plot.xAxis->setRange(0, 30);
    plot.setCursorVisible(true);
    plot.xAxis->setRange(100, 160);
    // Changing the range alone does not move the cursors; updateCursors puts them back at their
    // fractions, 100 + 19.98 and 100 + 39.96.
    plot.updateCursors();
    QCOMPARE(cursorKey(plot, ICustomPlot::X1), 100 + 60 * 0.333);
    QCOMPARE(cursorKey(plot, ICustomPlot::X2), 100 + 60 * 0.666);

    // Hidden cursors are left where they were.
    plot.setCursorVisible(false);
    plot.xAxis->setRange(0, 10);
    plot.updateCursors();
    QCOMPARE(cursorKey(plot, ICustomPlot::X1), 100 + 60 * 0.333);
}

void CustomPlotTest::draggingMovesOneCursor() {
    ICustomPlot plot;
    plot.resize(800, 500);
    // The plot must be shown and exposed before mouse events sent to its window can reach it.
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    plot.xAxis->setRange(0, 30);
    plot.yAxis->setRange(0, 100);
    addSeries(plot, "[a]", {0, 30}, {0, 30});
    plot.setCursorVisible(true);
    Mouse mouse{plot};

    // X1 dragged right past X2: only X1 moves, its arrow blue while it is dragged.
    mouse.press(mouse.at(9.99));
    const QPoint target = mouse.at(25);
    mouse.move(target);
    // The expected key is read back from the pixel, because rounding to whole pixels makes it
    // differ slightly from 25.
    const double key = plot.xAxis->pixelToCoord(plot.mapFrom(plot.window(), target).x());
    QCOMPARE(cursorKey(plot, ICustomPlot::X1), key);
    QCOMPARE(cursorKey(plot, ICustomPlot::X2), 19.98);
    QCOMPARE(plot.cursorArrow(ICustomPlot::X1)->pen().color(), QColor(Qt::blue));
    // Dragging a cursor leaves the range alone; the library's range drag does not take over.
    QCOMPARE(plot.xAxis->range(), QCPRange(0, 30));
    // The statistics run from the smaller key to the larger.
    QVERIFY(plot.statisticsText()->text().startsWith(
        QStringLiteral("Statistics between X1 (19.98) and X2 (%1):").arg(key, 0, 'f', 2)));
    mouse.release(target);

    // The new place is kept as a fraction of the view, and the arrow is yellow again.
    plot.xAxis->setRange(30, 60);
    plot.updateCursors();
    QCOMPARE(cursorKey(plot, ICustomPlot::X1), 30 + key);
    QCOMPARE(plot.cursorArrow(ICustomPlot::X1)->pen().color(), QColor(Qt::yellow));

    // X2 likewise, red while dragged.
    const QPoint to35 = mouse.at(35);
    mouse.press(mouse.at(30 + 19.98));
    mouse.move(to35);
    QCOMPARE(plot.cursorArrow(ICustomPlot::X2)->pen().color(), QColor(Qt::red));
    // A pixel spans about 0.04 keys here, so the key is checked within 0.1 rather than exactly.
    QVERIFY(qAbs(cursorKey(plot, ICustomPlot::X2) - 35) < 0.1);
    mouse.release(to35);
    QCOMPARE(plot.xAxis->range(), QCPRange(30, 60));
}

void CustomPlotTest::mouseBesideTheCursorsMovesTheView() {
    ICustomPlot plot;
    plot.resize(800, 500);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    plot.xAxis->setRange(0, 30);
    plot.setCursorVisible(true);
    plot.replot();
    Mouse mouse{plot};

    // The library's range drag; the cursors keep their fractions of the moved view.
    const QPoint from = mouse.at(15);
    const QPoint to = mouse.at(10);
    mouse.press(from);
    mouse.move(to);
    mouse.release(to);
    const QCPRange range = plot.xAxis->range();
    QVERIFY(range.lower > 4 && range.lower < 6);
    QCOMPARE(cursorKey(plot, ICustomPlot::X1), range.lower + range.size() * 0.333);

    // The wheel zooms about the mouse; the cursors follow.
    QWheelEvent wheel(QPointF(from), QPointF(plot.mapToGlobal(from)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&plot, &wheel);
    const QCPRange zoomed = plot.xAxis->range();
    QVERIFY(zoomed.size() < range.size());
    QCOMPARE(cursorKey(plot, ICustomPlot::X2), zoomed.lower + zoomed.size() * 0.666);

    // Hidden cursors cannot be grabbed: the press drags the range.
    plot.setCursorVisible(false);
    plot.xAxis->setRange(0, 30);
    plot.replot();
    const QPoint onX1 = mouse.at(9.99);
    const QPoint left = mouse.at(4.99);
    mouse.press(onX1);
    mouse.move(left);
    mouse.release(left);
    // The press on X1's old place moved the range from 9.99 to 4.99, so the lower bound rose to
    // about 5 instead of a cursor moving.
    QVERIFY(plot.xAxis->range().lower > 4);
}

void CustomPlotTest::liveGraphShowsWhatTheLibraryShows_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<double>("noise");
    QTest::addColumn<double>("starSize");
    QTest::addColumn<int>("alpha");
    QTest::addColumn<int>("cap");
    QTest::addColumn<bool>("adaptive");
    QTest::addColumn<double>("xFrom");
    QTest::addColumn<double>("xTo");
    // Graphs with fewer than two points per pixel column: reduced by the library.
    QTest::newRow("zoomed in") << 30000 << 50.0 << 3.0 << 255 << int(Qt::SquareCap) << true << 10.0
                               << 10.3;
    QTest::newRow("sparse") << 60 << 3000.0 << 3.0 << 255 << int(Qt::SquareCap) << true << -1.0
                            << 31.0;
    QTest::newRow("large stars, sparse")
        << 1000 << 500.0 << 7.5 << 255 << int(Qt::RoundCap) << true << 0.0 << 30.0;
    // Stars far off the plot, so their pixels span more than is joined.
    QTest::newRow("every point") << 3000 << 1e6 << 3.0 << 255 << int(Qt::SquareCap) << false << 0.0
                                 << 30.0;
    // Stars drawn by the library itself.
    QTest::newRow("translucent") << 1000 << 500.0 << 3.0 << 128 << int(Qt::SquareCap) << true << 0.0
                                 << 30.0;
    QTest::newRow("flat cap") << 1000 << 500.0 << 3.0 << 255 << int(Qt::FlatCap) << true << 0.0
                              << 30.0;
}

void CustomPlotTest::liveGraphShowsWhatTheLibraryShows() {
    QFETCH(int, points);
    QFETCH(double, noise);
    QFETCH(double, starSize);
    QFETCH(int, alpha);
    QFETCH(int, cap);
    QFETCH(bool, adaptive);
    QFETCH(double, xFrom);
    QFETCH(double, xTo);
    // Both renders use the same fixed seed and the same sample vector, so any difference between
    // the images comes from the graph type.
    std::mt19937 random(7);
    std::normal_distribution<double> spread(0.0, noise);
    QVector<QCPGraphData> samples;
    for (int i = 0; i < points; ++i) {
        // The samples span 0 to 30 s at even steps; the sine's amplitude of 60000 plus noise stays
        // mostly within the ±65536 y range.
        const double t = 30.0 * i / points;
        samples.append(QCPGraphData(t, 60000 * std::sin(0.5 * t) + spread(random)));
    }
    // Two graphs over each other, as the page draws them.
    const auto render = [&](bool live) {
        ICustomPlot plot;
        plot.resize(859, 817);
        for (int g = 0; g < 2; ++g) {
            // Only the graph type differs between the two renders; pens, stars, sampling, data and
            // ranges are the same.
            QCPGraph* graph = live ? plot.addLiveGraph() : plot.addGraph();
            QColor color = QColor::fromHsvF(g / 2.0, 1, 1);
            color.setAlpha(alpha);
            graph->setPen(QPen(QBrush(color), 1, Qt::SolidLine, Qt::PenCapStyle(cap)));
            graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssStar, starSize));
            graph->setAdaptiveSampling(adaptive);
            QVector<QCPGraphData> shifted = samples;
            // The second graph is lifted by 5000, so the two graphs overlap without covering each
            // other.
            for (QCPGraphData& sample : shifted) sample.value += 5000 * g;
            graph->data()->set(shifted, true);
        }
        plot.xAxis->setRange(xFrom, xTo);
        plot.yAxis->setRange(-65536, 65536);
        plot.replot();
        return plot.grab().toImage();
    };
    const QImage expected = render(false);
    const QImage shown = render(true);
    QCOMPARE(shown.size(), expected.size());
    // QImage equality compares every pixel, so the live graph must match the library's drawing
    // exactly.
    QVERIFY(shown == expected);
}

void CustomPlotTest::liveGraphKeepsEverySpike_data() {
    QTest::addColumn<double>("starSize");
    QTest::addColumn<int>("cap");
    QTest::newRow("page") << 3.0 << int(Qt::SquareCap);
    QTest::newRow("large stars") << 7.5 << int(Qt::RoundCap);
}

// A dense graph, as the page draws it, drawn from its pixel-column summaries: a spike up or down
// every 97 samples (more than two pixels apart), each the extreme of the samples within a pixel
// of it, keeps its star, also after the view scrolled on with new samples and old ones dropped.
void CustomPlotTest::liveGraphKeepsEverySpike() {
    QFETCH(double, starSize);
    QFETCH(int, cap);
    constexpr int kRate = 1000;
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 50.0);
    const auto sample = [&](int i) {
        const double t = double(i) / kRate;
        double value = 30000 * std::sin(0.5 * t) + noise(random);
        // Every 97th sample is pushed by 20000, up when i/97 is odd and down when it is even: i =
        // 0 goes down and i = 97 goes up.
        if (i % 97 == 0) value += (i / 97) % 2 ? 20000 : -20000;
        return QCPGraphData(t, value);
    };
    ICustomPlot plot;
    plot.resize(859, 817);
    plot.show();
    const QColor color(255, 0, 0);
    QCPGraph* graph = plot.addLiveGraph();
    graph->setPen(QPen(QBrush(color), 1, Qt::SolidLine, Qt::PenCapStyle(cap), Qt::BevelJoin));
    graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssStar, starSize));
    plot.yAxis->setRange(-65536, 65536);
    int next = 0;
    // 30 s at kRate samples per second gives 30000 samples, one every millisecond.
    for (; next < 30 * kRate; ++next) graph->data()->add(sample(next));
    plot.xAxis->setRange(0, 30);

    for (int flush = 0; flush < 4; ++flush) {
        plot.replot();
        const QImage image = plot.grab().toImage();
        // The axis rect is shrunk by one pixel on each side, so stars cut by its border are not
        // checked.
        const QRect area = plot.axisRect()->rect().adjusted(1, 1, -1, -1);
        int spikes = 0;
        for (const QCPGraphData& point : *graph->data()) {
            // Spike samples are found by recovering i from the key; qRound absorbs the floating
            // error of i/kRate.
            if (qRound(point.key * kRate) % 97 != 0) continue;
            const QPoint centre(qRound(plot.xAxis->coordToPixel(point.key)),
                                qRound(plot.yAxis->coordToPixel(point.value)));
            if (!area.contains(centre)) continue;
            ++spikes;
            // The pixel at the star's centre must be exactly the pen colour, so a spike lost to
            // the column summaries fails here.
            QVERIFY2(
                image.pixelColor(centre) == color,
                qPrintable(QStringLiteral("spike at %1 s, flush %2").arg(point.key).arg(flush)));
        }
        // About 30000/97, or roughly 309, spikes fall in view, so fewer than 200 means most were
        // skipped.
        QVERIFY(spikes > 200);
        // A flush of the page: 50 ms of samples, 30 s kept, the view scrolled.
        for (const int end = next + 50; next < end; ++next) graph->data()->add(sample(next));
        const double now = double(next) / kRate;
        // Samples older than 30 s are dropped before the view moves to the newest 30 s, as in a
        // flush of the page.
        graph->data()->removeBefore(now - 30);
        plot.xAxis->setRange(now - 30, now);
    }
}

// The statistics of live graphs, summed from their pixel columns, say what a direct computation
// over the same samples says, while the page's flushes add samples, drop old ones and scroll,
// after a vertical zoom and after the data is set anew.
void CustomPlotTest::liveStatisticsEqualADirectComputation() {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> values(-40000, 40000);
    ICustomPlot plot;
    plot.resize(859, 817);
    plot.show();
    for (int g = 0; g < 2; ++g) {
        QCPGraph* graph = plot.addLiveGraph();
        graph->setName(QStringLiteral("[g%1]").arg(g));
        graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssStar, 3.0));
    }
    const auto fill = [&](QCPGraph* graph, int from, int to) {
        for (int i = from; i < to; ++i)
            graph->data()->add(QCPGraphData(i / 1000.0, values(random)));
    };
    for (int g = 0; g < 2; ++g) fill(plot.graph(g), 0, 30000);
    plot.xAxis->setRange(0, 30);
    plot.yAxis->setRange(-65536, 65536);
    plot.setCursorVisible(true);

    // Recomputes the expected text from valuesBetween with the same two-decimal formatting; Fluct
    // is (max − min)/(max + min) × 100, and 0 when max + min is 0.
    const auto direct = [&] {
        const double x1 = plot.cursorLine(ICustomPlot::X1)->point1->key();
        const double x2 = plot.cursorLine(ICustomPlot::X2)->point1->key();
        const double lo = std::min(x1, x2);
        const double hi = std::max(x1, x2);
        QString text = QStringLiteral("Statistics between X1 (%1) and X2 (%2):")
                           .arg(QString::number(lo, 'f', 2), QString::number(hi, 'f', 2));
        for (int g = 0; g < plot.graphCount(); ++g) {
            const QVector<double> v = ICustomPlot::valuesBetween(plot.graph(g), lo, hi);
            const double min = *std::min_element(v.begin(), v.end());
            const double max = *std::max_element(v.begin(), v.end());
            const double avg = std::accumulate(v.begin(), v.end(), 0.0) / v.size();
            const double fluct = max + min == 0 ? 0 : (max - min) / (max + min) * 100;
            text += QStringLiteral("\n%1: Min=%2, Max=%3, Avg=%4, Fluct=%5%")
                        .arg(plot.graph(g)->name(), QString::number(min, 'f', 2),
                             QString::number(max, 'f', 2), QString::number(avg, 'f', 2),
                             QString::number(fluct, 'f', 2));
        }
        return text;
    };
    int next = 30000;
    for (int flush = 0; flush < 60; ++flush) {
        for (int g = 0; g < 2; ++g) {
            fill(plot.graph(g), next, next + 50);
            // Each graph drops the samples that fall before the new lower edge of the view.
            plot.graph(g)->data()->removeBefore((next + 50) / 1000.0 - 30);
        }
        next += 50;
        plot.xAxis->setRange(next / 1000.0 - 30, next / 1000.0);
        // At flush 20 the y range shrinks to ±30000, and the statistics must not change with it.
        if (flush == 20) plot.yAxis->setRange(-30000, 30000);
        if (flush == 40) {
            QVector<QCPGraphData> anew;
            // At flush 40, graph 1 is replaced by the last 20 s only, with values i % 7 from 0 to
            // 6, so the old pixel-column summaries no longer apply.
            for (int i = next - 20000; i < next; ++i) anew.append(QCPGraphData(i / 1000.0, i % 7));
            plot.graph(1)->data()->set(anew, true);
        }
        // The cursors are moved to their fractions of the scrolled view before the statistics are
        // compared.
        plot.updateCursors();
        QCOMPARE(plot.statisticsText()->text(), direct());
    }
}

void CustomPlotTest::textItemsLookAsTheLibrarysLook_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<int>("textAlignment");
    QTest::addColumn<int>("positionAlignment");
    const QString statistics = QStringLiteral(
        "Statistics between X1 (10.14) and X2 (20.13):\n[series 0]: Min=-18808.84, "
        "Max=20126.29, Avg=4608.78, Fluct=2955.34%\n曲线2: Min=4.00, Max=6.00, Avg=5.00");
    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    QTest::newRow("statistics box")
        << statistics << 10 << left << int(Qt::AlignRight | Qt::AlignTop);
    QTest::newRow("label left of a cursor")
        << QStringLiteral("time(s): 19.980\n[a]: 6.00\n\n\ttab\rreturn") << 9 << left
        << int(Qt::AlignRight | Qt::AlignVCenter);
    QTest::newRow("one line, top")
        << QStringLiteral("AVAV Wa To 7.1") << 14 << int(Qt::AlignLeft | Qt::AlignTop)
        << int(Qt::AlignLeft | Qt::AlignBottom);
    QTest::newRow("bottom") << QStringLiteral("a\nbb\nccc") << 11
                            << int(Qt::AlignLeft | Qt::AlignBottom) << int(Qt::AlignCenter);
    // Drawn by the library.
    QTest::newRow("centred") << statistics << 10 << int(Qt::AlignCenter) << int(Qt::AlignCenter);
    // The row with empty text checks that an empty item still draws its brush and padding the same
    // way.
    QTest::newRow("empty") << QString() << 10 << left << left;
}

// The plot's text items, laid out once per replot, draw what the library's draw.
void CustomPlotTest::textItemsLookAsTheLibrarysLook() {
    QFETCH(QString, text);
    QFETCH(int, pointSize);
    QFETCH(int, textAlignment);
    QFETCH(int, positionAlignment);
    const auto render = [&](bool ours) {
        QCustomPlot plot;
        plot.resize(600, 400);
        // Both items get identical settings, and the plot takes each item as its own; only the
        // item class differs between the two renders.
        QCPItemText* item = ours ? new PlotTextItem(&plot) : new QCPItemText(&plot);
        item->setText(text);
        item->setFont(QFont(plot.font().family(), pointSize));
        item->setTextAlignment(Qt::Alignment(textAlignment));
        item->setPositionAlignment(Qt::Alignment(positionAlignment));
        // The position is a fraction of the axis rect, so 0.55 and 0.45 put the item just right of
        // and above its centre.
        item->position->setType(QCPItemPosition::ptAxisRectRatio);
        item->position->setCoords(0.55, 0.45);
        item->setBrush(QBrush(QColor(255, 255, 255, 200)));
        item->setPadding(QMargins(5, 2, 5, 2));
        item->setColor(Qt::darkBlue);
        plot.replot();
        return plot.grab().toImage();
    };
    // The two grabs must match pixel for pixel.
    QVERIFY(render(true) == render(false));
}

VK_QTEST_MAIN(CustomPlotTest)
#include "customplot_test.moc"
