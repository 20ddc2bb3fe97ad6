#ifndef FIGURES_H
#define FIGURES_H

#include "cpuclock.h"
#include "timerfixture.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <functional>

// A row of the table: its samples, NaN for a run that went wrong, and its
// goal: no run gone wrong, the minimum at least `atLeast` and the 99th
// percentile below `below`.
struct Figure
{
    QString name;
    QList<double> samples;
    double below = qInf(), atLeast = -qInf();
};

QList<Figure> linkFigures();
QList<Figure> connectDuration();
QList<Figure> startUp();

// `runs` samples, each of one run.
inline QList<double> sampled(int runs, const std::function<double()> &run)
{
    QList<double> samples(runs);
    std::generate(samples.begin(), samples.end(), run);
    return samples;
}

// The milliseconds `action` took, NaN when it went wrong; on the sim's steady
// clock, which its receive and send times use.
inline double msTaken(const std::function<bool()> &action)
{
    const qint64 startNs = PerloSim::nowNs();
    return action() ? double(PerloSim::nowNs() - startNs) / 1e6 : qQNaN();
}

// The whole process's processor time per wall time over `work`, in % of a
// core; NaN when it went wrong.
inline double coreShare(const std::function<bool()> &work)
{
    const qint64 cpuNs = processCpuNs();
    const double wallMs = msTaken(work);
    return 100 * double(processCpuNs() - cpuNs) / 1e6 / wallMs;
}

#endif
