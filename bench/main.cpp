// ruru-bench: how closely the link keeps its timings, what its waits cost and
// how the program starts, against the simulated timer on a real
// pseudo-terminal. Prints one table, a row as soon as it is measured, and
// exits with 1 when a goal is missed.
//
//   cmake --build build --target ruru-bench && ./build/bench/ruru-bench

#include "closingsignals.h"
#include "cpuclock.h"
#include "frmmain.h"
#include "timerfixture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QtMath>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

static bool allMet = true;

// Prints a row of the table from its samples, NaN for a run that went wrong.
// Its goal: no run gone wrong, the minimum at least `atLeast` and the 99th
// percentile below `below`; an infinite bound is none and shows blank.
static void row(const char *name, double atLeast, double below, QList<double> s)
{
    const qsizetype failures = s.removeIf([](double sample) { return qIsNaN(sample); });
    std::sort(s.begin(), s.end());
    // By nearest rank; NaN, which meets no goal, when there are no samples.
    auto at = [&](qreal q) { return s.value(qMax(1, qCeil(q * s.size())) - 1, qQNaN()); };
    auto bound = [](double b) { return qIsInf(b) ? QByteArray() : QByteArray::number(b); };
    const bool met = failures == 0 && at(0) >= atLeast && at(0.99) < below;
    allMet = allMet && met;
    std::printf("%-46s %7s %7s %4d %4d %9.3f %9.3f %9.3f %9.3f  %s\n", name, bound(atLeast).data(),
                bound(below).data(), int(s.size()), int(failures), at(0), at(0.5), at(0.99), at(1),
                met ? "PASS" : "MISS");
}

// `runs` samples, each of one run.
static QList<double> sampled(int runs, const std::function<double()> &run)
{
    QList<double> samples(runs);
    std::generate(samples.begin(), samples.end(), run);
    return samples;
}

// The milliseconds `action` took, NaN when it went wrong; on the sim's steady
// clock, which its receive and send times use.
static double msTaken(const std::function<bool()> &action)
{
    const qint64 startNs = PerloSim::nowNs();
    return action() ? double(PerloSim::nowNs() - startNs) / 1e6 : qQNaN();
}

// The whole process's processor time per wall time over `work`, in % of a
// core; NaN when it went wrong.
static double coreShare(const std::function<bool()> &work)
{
    const qint64 cpuNs = processCpuNs();
    const double wallMs = msTaken(work);
    return 100 * double(processCpuNs() - cpuNs) / 1e6 / wallMs;
}

// 1 to 6: what the link's waits cost and how closely it keeps its timings,
// against a timer on a thread of its own, silent for 1 to 3 and answering
// from 4 on.
static void linkRows()
{
    SimLink timer([](PerloSim &sim) { sim.setFault(PerloSim::Fault::Silent); });
    TimerLink &link = timer.link;
    if (!timer.open())
        qFatal("cannot open the simulated line: %s", qPrintable(link.comPERLO.openError()));
    // With shutter speed 0, the shutter test waits for its watchdog alone.
    auto waitOut = [&] { return link.TestShutter() == TimerLink::StatusTimedOut; };

    // 1. A 3 s "Test Shutter" wait, beside the same wait as the straightforward
    // design writes it: read the port and run what is queued, over and over,
    // never sleeping, until the deadline (the silent timer never answers, as
    // the link's wait shows by timing out). The pairs alternate so that a
    // change of load on the machine hits both alike; a wait that spins costs
    // as much as the loop.
    auto pollOut = [&] {
        link.comPERLO.Output("/S");
        for (QDeadlineTimer end(3000); !end.hasExpired(); QCoreApplication::processEvents())
            link.comPERLO.Input();
        return link.comPERLO.PortOpen();
    };
    QList<double> blocking;
    link.tmrDog.setInterval(3000);
    const QList<double> ratio = sampled(4, [&] {
        blocking << coreShare(waitOut);
        return coreShare(pollOut) / blocking.last();
    });
    row("1a. CPU, 3 s shutter wait, link [% core]", -qInf(), 2, blocking);
    row("1b. CPU, the same wait polling / link [x]", 50, qInf(), ratio);

    // 2. How late the watchdog ends a wait: many short armings, and a few of
    // the real 500 ms, which it is left at. A coarse timer is up to 25 ms early
    // or late at 500 ms; a wait that sleeps in slices, a slice late.
    auto lateBy = [&](int ms) { return link.tmrDog.setInterval(ms), msTaken(waitOut) - ms; };
    row("2. Watchdog 20 ms x 200, 500 ms x 6, late by [ms]", 0, 5,
        sampled(200, [&] { return lateBy(20); }) << sampled(6, [&] { return lateBy(500); }));

    // 3. The pauses between the bytes of a block and after "/P", each ended by
    // its timer: never shorter than asked, and Pause(5) not stretched to a
    // coarse timer's 10 ms.
    auto pause = [&](int ms) { return msTaken([&] { return link.Pause(ms), link.WaitDone; }); };
    row("3a. Pause(5) [ms]", 5, 7, sampled(300, [&] { return pause(5); }));
    row("3b. Pause(100) [ms]", 100, qInf(), sampled(20, [&] { return pause(100); }));

    // 5, measured first. From the timer's write of the reply to "/Z", 2 ms
    // after the command so that the link is asleep in its wait, to the version
    // read's result. A wait that sleeps in slices rather than on the port
    // wakes up to a slice late. The reads leave the link set for the 16-byte
    // firmware.
    timer.sim.call([](PerloSim &sim) { sim.setFault(PerloSim::Fault::None); });
    timer.sim.call([](PerloSim &sim) { sim.setReplyDelay(2); });
    const QList<double> latency = sampled(300, [&] {
        QList<PerloSim::Sent> sent;
        // 0 when the read went wrong.
        const qint64 doneNs = link.ReadVersion() == TimerLink::StatusOk ? PerloSim::nowNs() : 0;
        timer.sim.call([&](PerloSim &sim) { sent = sim.takeSent(); });
        return doneNs && !sent.isEmpty() ? double(doneNs - sent.last().ns) / 1e6 : qQNaN();
    });

    // 4. "Set", by the timer's own receive times: from the "P" to the last byte
    // of the block. Its pauses make a floor of 100 ms + 16 x 5 ms, and a tenth
    // over it is the limit: byte pauses stretched to a coarse 10 ms add 80 ms.
    row("4. Set, \"P\" to last block byte [ms]", 180, 198, sampled(12, [&] {
            const bool written = link.WriteParams() == TimerLink::StatusOk;
            QList<PerloSim::Received> got;
            timer.sim.call([&](PerloSim &sim) { got = sim.received(); });
            // Exactly "/P" and the block come last.
            const qsizetype p = written ? got.size() - 17 : -1;
            return p > 0 && got[p].byte == 'P' ? double(got.last().ns - got[p].ns) / 1e6 : qQNaN();
        }));
    row("5. Reply latency, marker out to result [ms]", -qInf(), 2, latency);

    // 6. Another timer that hangs up halfway through its reply to "/V": the
    // wait to its watchdog and an idle second after it in the event loop, on
    // the port the link has closed. A notifier left on the dead line would fire
    // without end.
    row("6. CPU, dead line: wait + 1 s after [% core]", -qInf(), 2, sampled(4, [] {
            SimLink dying([](PerloSim &sim) { sim.setFault(PerloSim::Fault::HangUp); });
            const bool opened = dying.open();
            return coreShare([&] {
                ReplyText reply;
                dying.link.comPERLO.Output("/V");
                dying.link.WaitReply(reply);
                dying.link.Pause(1000);
                return opened && !dying.link.comPERLO.PortOpen();
            });
        }));
}

// 7 and 8: the window, and the program as a whole.
static void programRows()
{
    // 7. "Connect" in the window against a timer paced at 2400 baud, from the
    // click to the handler's return with "Test Shutter" on and "Set" off. The
    // floor is the 33 bytes of "/V", "V2.10\r\nOK", "/Z", "OK", "/D" and the
    // block at 10 bits each, 137.5 ms; 50 ms over it, a wait sleeps in coarse
    // slices or a reply waits for the watchdog. (10 ms slices measured 169 ms
    // here and pass; rows 2 to 5 catch those.)
    row("7. Connect, click to final state [ms]", -qInf(), 137.5 + 50, sampled(12, [] {
            SimLink timer([](PerloSim &sim) { sim.setLinePaced(true); });
            frmMain window;
            window.show();
            const bool exposed = QTest::qWaitForWindowExposed(&window);
            // A failure's box holds the click until then, far over the goal.
            QTimer::singleShot(3000, &window, &QApplication::closeAllWindows);
            auto find = [&](const char *name) { return window.findChild<QPushButton *>(name); };
            return msTaken([&] {
                find("btnConnect")->click();
                return exposed && find("btnShutter")->isEnabled() && !find("btnSet")->isEnabled();
            });
        }));

    // 8. The real program, off-screen as this process is, from its spawn until
    // it has ended on a SIGTERM sent at once: held from its spawn, by the mask
    // it inherits from here (the program's own, taken with its own call),
    // until its window is up to close as its close button does. Then the peak
    // resident memory of the largest of those runs. A start-up that loads or
    // computes too much shows in both. The signals stay held here: nothing
    // after this needs them, and the bench ends.
    ClosingSignals::hold();
    row("8a. ruruzidura, spawn to closed [ms]", -qInf(), 300, sampled(5, [] {
            QProcess program;
            return msTaken([&] {
                program.start(QStringLiteral(RURUZIDURA_PATH), {});
                program.terminate();
                return program.waitForFinished() && program.exitStatus() == QProcess::NormalExit
                        && program.exitCode() == 0;
            });
        }));
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    row("8b. ruruzidura, peak resident [MB]", 1, 60, { children.ru_maxrss / 1024.0 });
}

int main(int argc, char *argv[])
{
    // The program started for row 8 inherits it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("%-46s %7s %7s %4s %4s %9s %9s %9s %9s  %s\n", "Figure", "min >=", "p99 <", "n",
                "fail", "min", "median", "p99", "max", "Result");
    linkRows();
    programRows();
    return allMet ? 0 : 1;
}
