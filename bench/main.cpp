// ruru-bench: how closely the link keeps its timings, what its waits cost and
// how the program starts, against the simulated timer on a real
// pseudo-terminal. Prints one table and exits with 1 when a goal is missed.
//
//   cmake --build build --target ruru-bench && ./build/bench/ruru-bench

#include "figures.h"

#include <QApplication>
#include <QtMath>

#include <cstdio>

int main(int argc, char *argv[])
{
    // The program started for row 8 inherits it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<Figure> figures = linkFigures() << connectDuration() << startUp();

    std::printf("%-46s %7s %7s %4s %4s %9s %9s %9s %9s  %s\n", "Figure", "min >=", "p99 <", "n",
                "fail", "min", "median", "p99", "max", "Result");
    bool allMet = true;
    for (Figure &f : figures) {
        QList<double> &s = f.samples;
        const qsizetype failures = s.removeIf([](double sample) { return qIsNaN(sample); });
        std::sort(s.begin(), s.end());
        // By nearest rank; NaN, which meets no goal, when there are no samples.
        auto at = [&](qreal q) { return s.value(qMax(1, qCeil(q * s.size())) - 1, qQNaN()); };
        auto bound = [](double b) { return qIsInf(b) ? QString() : QString::number(b); };
        const bool met = failures == 0 && at(0) >= f.atLeast && at(0.99) < f.below;
        allMet = allMet && met;
        std::printf("%-46s %7s %7s %4lld %4lld %9.3f %9.3f %9.3f %9.3f  %s\n", qPrintable(f.name),
                    qPrintable(bound(f.atLeast)), qPrintable(bound(f.below)), qlonglong(s.size()),
                    qlonglong(failures), at(0), at(0.5), at(0.99), at(1), met ? "PASS" : "MISS");
    }
    return allMet ? 0 : 1;
}
