#include "figures.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

// What the link's waits cost and how closely it keeps its timings, against a
// timer on a thread of its own, silent for 1 to 3 and answering from 4 on.
QList<Figure> linkFigures()
{
    SimLink timer([](PerloSim &sim) { sim.setFault(PerloSim::Fault::Silent); });
    TimerLink &link = timer.link;
    if (!timer.open())
        qFatal("cannot open the simulated line: %s", qPrintable(link.comPERLO.openError()));
    // With shutter speed 0, the shutter test waits for its watchdog alone.
    auto waitOut = [&] { return link.TestShutter() == TimerLink::StatusTimedOut; };

    // 1. A 3 s "Test Shutter" wait, beside the same wait as the straightforward
    // design writes it: read the port and run what is queued, over and over,
    // never sleeping. The pairs alternate so that a change of load on the
    // machine hits both alike; a wait that spins costs as much as the loop.
    auto pollOut = [&] {
        ReplyText reply;
        link.comPERLO.Output("/S");
        for (QDeadlineTimer deadline(3000); !reply.hasMarker() && !deadline.hasExpired();
             QCoreApplication::processEvents())
            reply.append(link.comPERLO.Input());
        return !reply.hasMarker();
    };
    QList<double> blocking, ratio;
    link.tmrDog.setInterval(3000);
    for (int i = 0; i < 4; ++i) {
        blocking << coreShare(waitOut);
        ratio << coreShare(pollOut) / blocking.last();
    }
    QList<Figure> figures{ { "1a. CPU, 3 s shutter wait, link [% core]", blocking, 2 },
                           { "1b. CPU, the same wait polling / link [x]", ratio, qInf(), 50 } };

    // 2. How late the watchdog ends a wait: many short armings, and a few of
    // the real 500 ms, which it is left at. A coarse timer is up to 25 ms early
    // or late at 500 ms; a wait that sleeps in slices, a slice late.
    link.tmrDog.setInterval(20);
    QList<double> late = sampled(200, [&] { return msTaken(waitOut) - 20; });
    link.tmrDog.setInterval(500);
    late << sampled(6, [&] { return msTaken(waitOut) - 500; });
    figures << Figure{ "2. Watchdog 20 ms x 200, 500 ms x 6, late by [ms]", late, 5, 0 };

    // 3. The pauses between the bytes of a block and after "/P", each ended by
    // its timer: never shorter than asked, and Pause(5) not stretched to a
    // coarse timer's 10 ms.
    auto pause = [&](int ms) { return msTaken([&] { return link.Pause(ms), link.WaitDone; }); };
    figures << Figure{ "3a. Pause(5) [ms]", sampled(300, [&] { return pause(5); }), 7, 5 };
    figures << Figure{ "3b. Pause(100) [ms]", sampled(20, [&] { return pause(100); }), qInf(),
                       100 };

    // 5. From the timer's write of the reply to "/Z", 2 ms after the command so
    // that the link is asleep in its wait, to the version read's result. A wait
    // that sleeps in slices rather than on the port wakes up to a slice late.
    // The reads leave the link set for the 16-byte firmware.
    timer.sim.call([](PerloSim &sim) { sim.setFault(PerloSim::Fault::None); });
    timer.sim.call([](PerloSim &sim) { sim.setReplyDelay(2); });
    const QList<double> latency = sampled(300, [&] {
        QList<PerloSim::Sent> sent;
        const bool ok = link.ReadVersion() == TimerLink::StatusOk;
        const qint64 doneNs = PerloSim::nowNs();
        timer.sim.call([&](PerloSim &sim) { sent = sim.takeSent(); });
        return ok && !sent.isEmpty() ? double(doneNs - sent.last().ns) / 1e6 : qQNaN();
    });

    // 4. "Set", by the timer's own receive times: from the "P" to the last byte
    // of the block. Its pauses make a floor of 100 ms + 16 x 5 ms, and a tenth
    // over it is the limit: byte pauses stretched to a coarse 10 ms add 80 ms.
    const QList<double> setDurations = sampled(12, [&] {
        const bool written = link.WriteParams() == TimerLink::StatusOk;
        QList<PerloSim::Received> got;
        timer.sim.call([&](PerloSim &sim) { got = sim.received(); });
        const qsizetype p = got.size() - 17; // exactly "/P" and the block, last
        const bool whole = written && p > 0 && got[p].byte == 'P';
        return whole ? double(got.last().ns - got[p].ns) / 1e6 : qQNaN();
    });
    figures << Figure{ "4. Set, \"P\" to last block byte [ms]", setDurations, 198, 180 }
            << Figure{ "5. Reply latency, marker out to result [ms]", latency, 2 };

    // 6. Another timer that hangs up halfway through its reply to "/V": the
    // wait to its watchdog and an idle second after it in the event loop, on
    // the port the link has closed. A notifier left on the dead line would fire
    // without end.
    const QList<double> deadLine = sampled(4, [] {
        SimLink dying([](PerloSim &sim) { sim.setFault(PerloSim::Fault::HangUp); });
        const bool opened = dying.open();
        return coreShare([&] {
            ReplyText reply;
            dying.link.comPERLO.Output("/V");
            dying.link.WaitReply(reply);
            dying.link.Pause(1000);
            return opened && !dying.link.comPERLO.PortOpen();
        });
    });
    return figures << Figure{ "6. CPU, dead line: wait + 1 s after [% core]", deadLine, 2 };
}
