#ifndef TIMERFIXTURE_H
#define TIMERFIXTURE_H

#include "perlosim.h"
#include "rowsview.h"
#include "simthread.h"
#include "timerlink.h"

#include <QTemporaryDir>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>

using Script = QList<PerloSim::Chunk>;

// A simulated timer on a thread of its own, which takes every byte as it
// comes whatever the link's thread does, published as COM1 through a link
// that goes when the timer hangs up (a freed pseudo-terminal number may soon
// be another's); and the link, its port still closed.
struct SimLink
{
    explicit SimLink(const std::function<void(PerloSim &)> &setUp = {});
    ~SimLink() { qunsetenv("RURUZIDURA_COM1"); }
    bool open() { return link.comPERLO.setPortOpen(true); }
    QByteArray received();

    QTemporaryDir dir;
    SimThread sim;
    RowsView view;
    TimerLink link{ &view };
};

// Ends the test, naming `what`, when it still runs after `seconds`: a wait
// that no watchdog ends would hold the suite until CTest's limit without
// saying where. The longest wait the tests mean ends in a few seconds.
class HangGuard
{
public:
    explicit HangGuard(const QString &what, int seconds = 15);

private:
    QTimer m_timer;
};
// A 16-byte parameter block, rows 0 to 10 first.
QByteArray blockOf(const QList<int> &rows);

#endif
